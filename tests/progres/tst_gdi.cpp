// The raster layer, call by call, on tiny surfaces checked pixel by pixel.
#include "pixel_check.h"

#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"

#include <QFont>
#include <QFontMetrics>
#include <QtTest>
#include <limits>
#include <map>

using namespace gdi;
using pixel_check::Compare;
using pixel_check::Pixel;

namespace {

// A memory DC with a w x h bitmap, filled with `fill`; frees both at the end of the scope.
struct Canvas {
    gdi::HDC dc = 0;
    gdi::HBITMAP bitmap = 0;
    // The bitmap the DC held when it was made. The destructor selects it again, because a bitmap
    // deleted while still selected would live on until it is deselected.
    HGDIOBJ old = 0;
    // The bitmap is filled by one FillRect over its whole area, so its pixels may still be owed
    // when the constructor returns. Tests that need them written first read one pixel with
    // GetPixel.
    Canvas(int w, int h, COLORREF fill = 0xFFFFFF)
    {
        dc = CreateCompatibleDC(0);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bitmap);
        gdi::HBRUSH b = CreateSolidBrush(fill);
        RECT r {0, 0, w, h};
        FillRect(dc, &r, b);
        // FillRect takes the brush as an argument and leaves the DC's selected brush alone, so the
        // brush can be deleted straight away.
        DeleteObject(b);
    }
    // The order matters: the old bitmap goes back in first, which releases `bitmap` from the DC,
    // then the bitmap is deleted, then the DC.
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Expected pixels from a picture drawn in letters, each letter a colour; '.' is `dot`.
std::vector<Pixel> FromMap(const QStringList& rows, const std::map<QChar, COLORREF>& colors, int x0 = 0, int y0 = 0)
{
    // Every letter used in a picture needs an entry in `colors`, '.' included: map::at throws on a
    // missing one, so a mistyped picture stops the test instead of comparing against black. x0 and
    // y0 shift the picture on the surface.
    std::vector<Pixel> out;
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x) out.push_back({x0 + x, y0 + y, colors.at(rows[y][x])});
    return out;
}

// A COLORREF keeps red in its lowest byte and blue in its third, so 0x0000FF is red. QRgb-style
// pixels, such as the tile in patternBrushAndPatBlt(), have them the other way round.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

// QtTest runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. Most tests paint one surface through the call under test and a second through
// simpler calls, then demand equal pixels; the others compare against pictures written by hand.
class TestGdi : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. With the fixed table, system colours don't depend on the desktop
    // the tests run on; systemColoursFollowTheDesktop() turns it off for a moment and must turn it
    // on again.
    void initTestCase() { UseFixedSysColors(true); }
    // Runs before each test and before each data row, so the count is taken afresh and a leak in
    // one row isn't charged to the next.
    void init() { baseline_ = LiveObjectCount(); }
    // A test must free what it creates. Canvas objects local to the test are already gone here,
    // since the function has returned. When a check fails half way and returns early, handles not
    // owned by a Canvas stay alive and this comparison fails too.
    void cleanup() { QCOMPARE(LiveObjectCount(), baseline_); }

    void lineLeavesItsEndPoint_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QList<QPoint>>("painted");
        // A line paints its first pixel but not its last: from x = 0 to x = 10 it paints 0 to 9.
        QTest::newRow("right") << QPoint(0, 5) << QPoint(10, 5)
                               << QList<QPoint> {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5},
                                                 {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}};
        // Direction matters: drawn from 4 to 0 the pixel left out is 0, while the same line drawn
        // from 0 to 4 would leave out 4.
        QTest::newRow("left") << QPoint(4, 1) << QPoint(0, 1) << QList<QPoint> {{4, 1}, {3, 1}, {2, 1}, {1, 1}};
        QTest::newRow("down") << QPoint(3, 0) << QPoint(3, 4) << QList<QPoint> {{3, 0}, {3, 1}, {3, 2}, {3, 3}};
        QTest::newRow("up") << QPoint(2, 6) << QPoint(2, 3) << QList<QPoint> {{2, 6}, {2, 5}, {2, 4}};
        QTest::newRow("diagonal") << QPoint(0, 0) << QPoint(3, 3) << QList<QPoint> {{0, 0}, {1, 1}, {2, 2}};
        QTest::newRow("zero length") << QPoint(5, 5) << QPoint(5, 5) << QList<QPoint> {};
        // The line covers x = -5 to 1, and clipping leaves 0 and 1. Clipping must not bring back
        // the end point at 2.
        QTest::newRow("off the surface") << QPoint(-5, 2) << QPoint(2, 2) << QList<QPoint> {{0, 2}, {1, 2}};
    }
    void lineLeavesItsEndPoint()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QList<QPoint>, painted);
        Canvas c(12, 8);
        gdi::HPEN pen = CreatePen(PS_SOLID, 1, kRed);
        HGDIOBJ old = SelectObject(c.dc, pen);
        MoveToEx(c.dc, from.x(), from.y(), nullptr);
        LineTo(c.dc, to.x(), to.y());
        // MoveToEx hands back the position it replaces, which is how the test reads it. The
        // position must be the line's end even though that pixel isn't painted, and also when the
        // line has no length.
        POINT now;
        MoveToEx(c.dc, 0, 0, &now);
        QCOMPARE(QPoint(now.x, now.y), to);
        // Deselect before deleting, or the pen would stay alive in the DC and be freed later than
        // this line suggests.
        SelectObject(c.dc, old);
        DeleteObject(pen);
        // The whole 12 x 8 surface is compared, so a pixel painted outside the expected list fails
        // as surely as a missing one.
        CHECK_PIXELS(pixel_check::CompareRect(
            c.dc, RECT {0, 0, 12, 8}, [&](int x, int y) { return painted.contains(QPoint(x, y)) ? kRed : kWhite; },
            QTest::currentDataTag()));
    }

    // The one-call line draws what the pen sequence draws and leaves the DC the same.
    void solidLineEqualsThePenSequence()
    {
        // `a` gets the pen sequence and serves as the reference; `b` gets the single call.
        Canvas a(20, 12), b(20, 12);
        // Remembered to check at the end that DrawSolidLine leaves the DC's own pen selected,
        // whatever it uses inside.
        const HGDIOBJ penA = GetCurrentObject(a.dc, OBJ_PEN);
        const HGDIOBJ penB = GetCurrentObject(b.dc, OBJ_PEN);
        // Each entry is from x, from y, to x, to y. The last two are 2147483647 pixels long, the
        // largest int. On the surface the first of them paints x = 1 to 19 and leaves out its end
        // at 0, and the second paints x = 0 alone.
        const int lines[][4] = {{0, 5, 10, 5},   {10, 5, 0, 5},         {3, 0, 3, 11},         {3, 11, 3, 0},
                                {-4, -4, 25, 9}, {19, 0, 0, 11},        {5, 5, 5, 5},          {-50, 3, 50, 3},
                                {7, -9, 7, 40},  {2147483647, 1, 0, 1}, {0, 2, -2147483647, 2}};
        COLORREF color = 0x102030;
        for (const auto& l : lines) {
            // A new colour for each line shows, where lines cross, which one was painted last.
            color += 0x030507;
            gdi::HPEN pen = CreatePen(PS_SOLID, 1, color);
            HGDIOBJ old = SelectObject(a.dc, pen);
            MoveToEx(a.dc, l[0], l[1], nullptr);
            LineTo(a.dc, l[2], l[3]);
            SelectObject(a.dc, old);
            DeleteObject(pen);
            QVERIFY(DrawSolidLine(b.dc, l[0], l[1], l[2], l[3], color));
            // Moving both DCs to the line's end reads back their positions and also gives them the
            // same start for the next round.
            POINT pa, pb;
            MoveToEx(a.dc, l[2], l[3], &pa);
            MoveToEx(b.dc, l[2], l[3], &pb);
            QCOMPARE(QPoint(pb.x, pb.y), QPoint(pa.x, pa.y));
        }
        // The expected picture is read from `a` pixel by pixel, so this test depends on GetPixel,
        // MoveToEx and LineTo being right; lineLeavesItsEndPoint() checks those against written
        // lists.
        std::vector<Pixel> expected;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) expected.push_back({x, y, GetPixel(a.dc, x, y)});
        CHECK_PIXELS(Compare(b.dc, expected, "one-call lines"));
        QCOMPARE(GetCurrentObject(a.dc, OBJ_PEN), penA);
        QCOMPARE(GetCurrentObject(b.dc, OBJ_PEN), penB);
    }

    // Columns side by side paint what one line per column paints, clipped the same way.
    void solidRowsEqualOneLineEach()
    {
        // Each entry is from x, to x, first y, for nine rows going down. With {0, 22, -3} the
        // first three colours fall above the surface, so colors[3] has to land on row 0. {19, 4,
        // 5} runs right to left and paints x = 5 to 19, and {6, 6, 1} paints nothing.
        const int spans[][3] = {{1, 9, 2}, {0, 22, -3}, {19, 4, 5}, {6, 6, 1}, {-5, 40, -7}, {3, 8, 10}};
        for (const auto& span : spans) {
            Canvas a(20, 12), b(20, 12);
            std::vector<COLORREF> colors;
            // Nine different colours, so a row painted with its neighbour's colour is caught.
            for (int i = 0; i < 9; ++i) colors.push_back(COLORREF(0x102030 + i * 0x050301));
            for (int i = 0; i < int(colors.size()); ++i)
                DrawSolidLine(a.dc, span[0], span[2] + i, span[1], span[2] + i, colors[i]);
            QVERIFY(DrawSolidRows(b.dc, span[0], span[1], span[2], colors.data(), int(colors.size())));
            std::vector<Pixel> expected;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 20; ++x) expected.push_back({x, y, GetPixel(a.dc, x, y)});
            CHECK_PIXELS(Compare(b.dc, expected, "rows"));
            // The current position must also end where the last single line leaves it. For {1, 9,
            // 2} that is (9, 10): the to x, on the ninth row.
            POINT pa, pb;
            MoveToEx(a.dc, 0, 0, &pa);
            MoveToEx(b.dc, 0, 0, &pb);
            QCOMPARE(QPoint(pb.x, pb.y), QPoint(pa.x, pa.y));
        }
    }

    void solidColumnsEqualOneLineEach()
    {
        // Each entry is first x, from y, to y, for nine columns going right. {15, 11, 2} runs
        // upwards and paints y = 3 to 11, and its columns 20 to 23 are clipped. {-9, -5, 40}
        // covers columns -9 to -1, so nothing shows.
        const int spans[][3] = {{2, 1, 9}, {-3, 0, 12}, {15, 11, 2}, {4, 6, 6}, {-9, -5, 40}, {18, 3, 8}};
        for (const auto& span : spans) {
            Canvas a(20, 12), b(20, 12);
            std::vector<COLORREF> colors;
            for (int i = 0; i < 9; ++i) colors.push_back(COLORREF(0x102030 + i * 0x050301));
            for (int i = 0; i < int(colors.size()); ++i)
                DrawSolidLine(a.dc, span[0] + i, span[1], span[0] + i, span[2], colors[i]);
            QVERIFY(DrawSolidColumns(b.dc, span[0], span[1], span[2], colors.data(), int(colors.size())));
            std::vector<Pixel> expected;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 20; ++x) expected.push_back({x, y, GetPixel(a.dc, x, y)});
            CHECK_PIXELS(Compare(b.dc, expected, "columns"));
            // Even when nothing is visible the position has to move: after {-9, -5, 40} it is (-1,
            // 40), the end of the ninth column.
            POINT pa, pb;
            MoveToEx(a.dc, 0, 0, &pa);
            MoveToEx(b.dc, 0, 0, &pb);
            QCOMPARE(QPoint(pb.x, pb.y), QPoint(pa.x, pa.y));
        }
    }

    // A batch of rectangles paints what one FillRect each paints, on a bitmap still owed its
    // fill and on one already written, with any brush.
    void fillRectsEqualOneFillEach_data()
    {
        QTest::addColumn<QList<QRect>>("rects");  // left, top, right, bottom in x, y, width, height
        QTest::addColumn<int>("brush");  // 0 solid, 1 see-through hatch, 2 system colour, 3 the canvas's
        QTest::addColumn<bool>("written");  // the canvas's fill written before the batch
        // Strips two pixels wide, four apart. The lefts run -3, 1, 5 and so on to 25, so on a
        // canvas 20 wide the first and the last two fall outside and those at 1, 5, 9, 13 and 17
        // show.
        auto gaps = [](int top, int bottom) {
            QList<QRect> r;
            for (int x = -3; x < 26; x += 4) r << QRect(x, top, x + 2, bottom);
            return r;
        };
        QTest::newRow("gaps, owed fill") << gaps(0, 12) << 0 << false;
        QTest::newRow("gaps, written fill") << gaps(0, 12) << 0 << true;
        QTest::newRow("gaps clipped above and below") << gaps(-4, 30) << 0 << false;
        QTest::newRow("gaps inside the rows") << gaps(3, 8) << 0 << false;
        QTest::newRow("gaps off the surface") << gaps(14, 20) << 0 << false;
        // The third rectangle has no width and the fourth has its right before its left. What
        // FillRect does with them on the other canvas is the rule the batch is held to. The last
        // overlaps the first two.
        QTest::newRow("wide, narrow, empty and turned round")
            << QList<QRect> {{1, 2, 9, 6}, {12, 2, 13, 6}, {15, 2, 15, 6}, {19, 2, 17, 6}, {5, 2, 14, 6}} << 0 << false;
        // The middle rectangle reaches past every edge, so the result is one colour and the green
        // rows painted before the batch must vanish under it.
        QTest::newRow("one covers the whole bitmap")
            << QList<QRect> {{2, 0, 4, 12}, {-1, 0, 25, 12}, {7, 0, 9, 12}} << 0 << false;
        QTest::newRow("rows differ") << QList<QRect> {{2, 1, 4, 5}, {3, 4, 9, 11}, {0, 9, 20, 10}} << 0 << false;
        QTest::newRow("hatch") << gaps(1, 11) << 1 << false;
        QTest::newRow("system colour") << gaps(2, 9) << 2 << true;
        // Filling in the colour already owed looks like no work, but inside the strips the green
        // rows painted earlier still have to be covered.
        QTest::newRow("the colour of the owed fill") << gaps(0, 12) << 3 << false;
        QTest::newRow("the colour of the owed fill, some wide") << (gaps(1, 10) << QRect(6, 1, 15, 10)) << 3 << false;
        // An empty vector may hand over a null pointer; with a count of 0 the call must still
        // return 1 and paint nothing.
        QTest::newRow("none") << QList<QRect> {} << 0 << false;
    }
    void fillRectsEqualOneFillEach()
    {
        QFETCH(QList<QRect>, rects);
        QFETCH(int, brush);
        QFETCH(bool, written);
        std::vector<RECT> batch;
        // The QRect only carries four numbers here: its width and height hold right and bottom, so
        // they go into the RECT unchanged.
        for (const QRect& q : rects) batch.push_back({q.x(), q.y(), q.width(), q.height()});
        // Both canvases start the same and get the same rows below; from then on they differ only
        // in one FillRects against many FillRect calls.
        Canvas a(20, 12, 0x405060), b(20, 12, 0x405060);
        for (gdi::HDC dc : {a.dc, b.dc}) {
            // Reading a pixel makes the layer write the fill it still owes, which gives the second
            // starting state without changing the picture.
            if (written) GetPixel(dc, 0, 0);
            // Rows painted before the batch: whole, at either end (the rest still owed) and inside.
            DrawSolidLine(dc, 0, 3, 20, 3, kGreen);
            DrawSolidLine(dc, 0, 5, 9, 5, kGreen);
            DrawSolidLine(dc, 12, 7, 20, 7, kGreen);
            DrawSolidLine(dc, 5, 8, 9, 8, kGreen);
        }
        // Choice 2 isn't an object: a system colour index plus one stands in for a brush handle.
        // That is why it is not deleted after the batch.
        gdi::HBRUSH h = brush == 0 ? CreateSolidBrush(kRed)
            : brush == 1           ? CreateHatchBrush(HS_CROSS, kGreen)
            : brush == 2           ? gdi::HBRUSH(COLOR_HIGHLIGHT + 1)
                                   : CreateSolidBrush(0x405060);
        // This matters for the hatch, whose spaces must let the canvas and the green rows show
        // through; solid brushes ignore the mode.
        SetBkMode(a.dc, TRANSPARENT);
        SetBkMode(b.dc, TRANSPARENT);
        for (const RECT& r : batch) FillRect(a.dc, &r, h);
        QCOMPARE(FillRects(b.dc, batch.data(), int(batch.size()), h), 1);
        if (brush != 2) DeleteObject(h);
        QCOMPARE(pixel_check::Picture(b.dc), pixel_check::Picture(a.dc));
        // A second batch over the first paints as the calls would.
        gdi::HBRUSH white = CreateSolidBrush(kWhite);
        // Strips at the left edge, the right edge and in the middle, so parts of the first batch
        // are covered and the rest must survive.
        const RECT more[] = {{0, 0, 2, 12}, {18, 0, 20, 12}, {9, 0, 11, 12}};
        for (const RECT& r : more) FillRect(a.dc, &r, white);
        FillRects(b.dc, more, 3, white);
        DeleteObject(white);
        QCOMPARE(pixel_check::Picture(b.dc), pixel_check::Picture(a.dc));
    }

    // Without a DC, a brush or, when the count is not 0, an array, the result is 0. A null array
    // with a count of 0 is an empty batch and succeeds.
    void fillRectsRefusesWhatFillRectRefuses()
    {
        Canvas c(4, 4);
        gdi::HBRUSH red = CreateSolidBrush(kRed);
        const RECT r {0, 0, 2, 2};
        QCOMPARE(FillRects(0, &r, 1, red), 0);
        QCOMPARE(FillRects(c.dc, nullptr, 1, red), 0);
        QCOMPARE(FillRects(c.dc, &r, 1, 0), 0);
        QCOMPARE(FillRects(c.dc, nullptr, 0, red), 1);
        DeleteObject(red);
        // None of the calls above may have touched the canvas, the successful empty one included.
        QCOMPARE(GetPixel(c.dc, 0, 0), kWhite);
    }

    // With span gaps set, a solid fill or a run of rows paints as it would without them and then
    // FillRect of each gap column, in the gaps' colour, within what it painted.
    void spanGapsEqualFillThenGaps_data()
    {
        QTest::addColumn<int>("operation");  // 0 FillRect, 1 DrawSolidRows, 2 FrameRect, 3 PatBlt
        QTest::addColumn<QRect>("box");  // left, top, right, bottom in x, y, width, height
        QTest::addColumn<QList<int>>("gaps");  // left, pitch, width, count
        QTest::addColumn<bool>("written");  // the canvas's fill written before
        // The gaps start at 10, 18, 26 and so on. The sixteenth is at 10 + 15 * 8 = 130 and covers
        // columns 130 and 131, still inside the fill, which ends before 140.
        QTest::newRow("long fill, gaps inside") << 0 << QRect(5, 1, 140, 5) << QList<int> {10, 8, 2, 16} << false;
        QTest::newRow("long fill, written canvas") << 0 << QRect(5, 1, 140, 5) << QList<int> {10, 8, 2, 16} << true;
        // The gap at 3 + 2 * 8 = 19 covers columns 19 and 20, but the fill starts at 20, so just
        // one of its columns shows.
        QTest::newRow("gaps past both ends") << 0 << QRect(20, 0, 101, 6) << QList<int> {3, 8, 2, 30} << false;
        QTest::newRow("rows, first gap before them") << 1 << QRect(7, 0, 147, 6) << QList<int> {2, 8, 2, 19} << false;
        // Drawn from 140 towards 9, the rows paint columns 10 to 140, since the end point is left
        // out.
        QTest::newRow("rows right to left") << 1 << QRect(140, 1, 9, 5) << QList<int> {11, 4, 1, 33} << true;
        QTest::newRow("short span") << 0 << QRect(3, 1, 30, 4) << QList<int> {4, 4, 1, 10} << false;
        // The five gaps stand at 2, 6, 10, 14 and 18. The first lies before the fill, and from 19
        // on the fill must stay whole.
        QTest::newRow("short span, gaps end inside") << 0 << QRect(3, 1, 40, 4) << QList<int> {2, 4, 1, 5} << false;
        QTest::newRow("short span, gaps begin inside") << 1 << QRect(3, 2, 60, 3) << QList<int> {41, 2, 1, 40} << false;
        QTest::newRow("pitch 16, width 3") << 0 << QRect(0, 0, 150, 6) << QList<int> {5, 16, 3, 9} << false;
        // The gaps at 137 and 145 show; those from 153 on lie inside the box but beyond the 150
        // columns of the surface.
        QTest::newRow("gaps cut by the surface") << 0 << QRect(-5, 0, 160, 6) << QList<int> {137, 8, 2, 5} << false;
        // The last gap covers 72 and 73 and the fill starts at 90, so the gaps must change
        // nothing.
        QTest::newRow("gaps left of the span") << 0 << QRect(90, 0, 150, 6) << QList<int> {0, 8, 2, 10} << false;
        // The first gap covers columns 1 and 2, so the frame's left side at column 2 turns white
        // over its full height. Its right side at 147 stays red, one column past the last gap at
        // 145 and 146.
        QTest::newRow("frame") << 2 << QRect(2, 0, 148, 6) << QList<int> {1, 8, 2, 19} << false;
        QTest::newRow("pattern copy") << 3 << QRect(4, 1, 120, 4) << QList<int> {6, 8, 2, 15} << true;
    }
    void spanGapsEqualFillThenGaps()
    {
        QFETCH(int, operation);
        QFETCH(QRect, box);
        QFETCH(QList<int>, gaps);
        QFETCH(bool, written);
        const RECT r {box.x(), box.y(), box.width(), box.height()};
        const int rows = r.bottom - r.top;
        std::vector<COLORREF> colors;
        // Each row has its own colour, and with at most six rows the channels stay within 0 to
        // 255. Beyond seven rows 40 * i would pass 255 and 200 - 30 * i would go below 0.
        for (int i = 0; i < rows; ++i) colors.push_back(RGB(40 * i, 200 - 30 * i, 90));
        gdi::HBRUSH red = CreateSolidBrush(kRed);
        Canvas a(150, 6, 0x405060), b(150, 6, 0x405060);
        // The brush is selected because PatBlt takes it from the DC; FillRect and FrameRect get it
        // as an argument. PatBlt also wants a width and height where the others take edges.
        auto paint = [&](gdi::HDC dc) {
            const HGDIOBJ old = SelectObject(dc, red);
            switch (operation) {
            case 0: FillRect(dc, &r, red); break;
            case 1: DrawSolidRows(dc, r.left, r.right, r.top, colors.data(), rows); break;
            case 2: FrameRect(dc, &r, red); break;
            case 3: PatBlt(dc, r.left, r.top, r.right - r.left, rows, PATCOPY); break;
            }
            SelectObject(dc, old);
        };
        for (gdi::HDC dc : {a.dc, b.dc})
            if (written) GetPixel(dc, 0, 0);
        // a: the call, then each gap column within what it painted.
        paint(a.dc);
        // The rectangles the call really paints. Gaps may show only inside them, so the reference
        // needs them to know where to put the gap colour.
        std::vector<RECT> painted;
        if (operation == 2) {
            // The four sides, each one pixel thick. Gaps must not reach the inside of the frame,
            // which the call leaves alone.
            painted = {{r.left, r.top, r.right, r.top + 1},
                       {r.left, r.bottom - 1, r.right, r.bottom},
                       {r.left, r.top, r.left + 1, r.bottom},
                       {r.right - 1, r.top, r.right, r.bottom}};
        } else if (operation == 1 && r.left > r.right) {
            // A row drawn right to left includes its start and leaves out its end: from 140 to 9
            // gives the half-open range 10 to 141.
            painted = {{r.right + 1, r.top, r.left + 1, r.bottom}};
        } else {
            painted = {r};
        }
        gdi::HBRUSH white = CreateSolidBrush(kWhite);
        for (int k = 0; k < gaps[3]; ++k)
            for (const RECT& p : painted) {
                // Cuts gap k to the painted rectangle. With gaps from 3, pitch 8, width 2 and a
                // box from 20, k = 2 gives 19 to 21, cut to 20 to 21; k = 0 gives an empty range,
                // which the check below skips.
                RECT g {std::max(gaps[0] + k * gaps[1], int(p.left)), p.top,
                        std::min(gaps[0] + k * gaps[1] + gaps[2], int(p.right)), p.bottom};
                if (g.left < g.right) FillRect(a.dc, &g, white);
            }
        DeleteObject(white);
        // b: the call with the gaps set.
        QCOMPARE(SetSpanGaps(b.dc, gaps[0], gaps[1], gaps[2], gaps[3], kWhite), 1);
        paint(b.dc);
        // All zeros ends the gaps and counts as success, unlike a width of 0 with a count of 4,
        // which spanGapsRefusesBadMeasures() expects to be refused.
        QCOMPARE(SetSpanGaps(b.dc, 0, 0, 0, 0, 0), 1);
        QCOMPARE(pixel_check::Picture(b.dc), pixel_check::Picture(a.dc));
        // Ended, they change nothing.
        paint(a.dc);
        // Both canvases are painted once more with the same call. A gap setting still active on
        // `b` would leave white columns that `a` doesn't have.
        paint(b.dc);
        DeleteObject(red);
        QCOMPARE(pixel_check::Picture(b.dc), pixel_check::Picture(a.dc));
    }

    void spanGapsRefusesBadMeasures()
    {
        Canvas c(20, 2);
        QCOMPARE(SetSpanGaps(0, 0, 8, 2, 3, kRed), 0);
        // In order: a pitch of 3, a pitch of 32, a width as large as the pitch, a width of 0 and a
        // negative count. The rows of the test above use pitches of 2, 4, 8 and 16, which are
        // accepted.
        for (const QList<int>& g : {QList<int> {0, 3, 1, 4}, QList<int> {0, 32, 2, 4}, QList<int> {0, 8, 8, 4},
                                    QList<int> {0, 8, 0, 4}, QList<int> {0, 8, 2, -1}})
            QCOMPARE(SetSpanGaps(c.dc, g[0], g[1], g[2], g[3], kRed), 0);
        // Nothing was set: a fill is whole.
        gdi::HBRUSH green = CreateSolidBrush(kGreen);
        const RECT all {0, 0, 20, 2};
        FillRect(c.dc, &all, green);
        DeleteObject(green);
        for (int x = 0; x < 20; ++x) QCOMPARE(GetPixel(c.dc, x, 1), kGreen);
    }

    void fillFrameAndPixel()
    {
        Canvas c(6, 5);
        gdi::HBRUSH red = CreateSolidBrush(kRed);
        RECT fill {1, 1, 3, 3};
        FillRect(c.dc, &fill, red);
        gdi::HBRUSH green = CreateSolidBrush(kGreen);
        // The frame's left side at column 2 overlaps the fill, which covers columns 1 and 2, so
        // green must win there as the later call. The pixel at (3, 2) lies inside the frame and
        // shows that the inside stays free.
        RECT frame {2, 0, 6, 5};
        FrameRect(c.dc, &frame, green);
        SetPixelV(c.dc, 3, 2, kRed);
        SetPixelV(c.dc, 99, 99, kRed);  // off the surface: ignored
        DeleteObject(red);
        DeleteObject(green);
        CHECK_PIXELS(Compare(c.dc,
                             FromMap({"..GGGG",  //
                                      ".RG..G",  //
                                      ".RGR.G",  //
                                      "..G..G",  //
                                      "..GGGG"},
                                     {{'.', kWhite}, {'R', kRed}, {'G', kGreen}}),
                             "fill, frame, pixel"));
    }

    // Every primitive clips the same way, to the last pixel of the 32-bit range and past it:
    // nothing wraps around, nothing is painted off the surface.
    void extremeCoordinatesClip_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QStringList>("picture");
        const QStringList row1 {"....", "RRRR", "...."};
        QTest::newRow("FillRect over the whole range") << 0 << QStringList {"RRRR", "RRRR", "RRRR"};
        // With a height of one, the top and bottom sides are the same row. The left and right
        // sides lie at the ends of the range, far off the surface.
        QTest::newRow("FrameRect, one row high") << 1 << row1;
        // From the largest int to the smallest, the length is 4294967295, more than an int holds.
        QTest::newRow("line right to left over the range") << 2 << row1;
        QTest::newRow("line down over the range") << 3 << QStringList {"..R.", "..R.", "..R."};
        QTest::newRow("PatBlt to the end of the range") << 4 << row1;
        // Destination (0, 0) would read the source at the smallest int, and the 2 x 2 source would
        // only be reached at 2147483648, far off the canvas. The second copy starts one before the
        // largest int, where left plus width no longer fits an int.
        QTest::newRow("BitBlt from the far end of the source") << 5 << QStringList {"....", "....", "...."};
        // The two columns are at 2147483646 and 2147483647, so the position just past them doesn't
        // fit an int. If it wrapped round, red could appear on the canvas.
        QTest::newRow("columns at the end of the range") << 6 << QStringList {"....", "....", "...."};
        QTest::newRow("pixels at the ends of the range") << 7 << QStringList {"....", "....", "...."};
    }
    void extremeCoordinatesClip()
    {
        QFETCH(int, operation);
        QFETCH(QStringList, picture);
        constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
        Canvas c(4, 3);
        // The source is red all over, so a pixel copied by mistake shows on the white canvas.
        Canvas source(2, 2, kRed);
        gdi::HBRUSH red = CreateSolidBrush(kRed);
        // Only the PatBlt case paints with the selected brush; the other cases pass their brush or
        // colour.
        const HGDIOBJ oldBrush = SelectObject(c.dc, red);
        switch (operation) {
        case 0: {
            RECT r {kMin, kMin, kMax, kMax};
            FillRect(c.dc, &r, red);
            break;
        }
        case 1: {
            RECT r {kMin, 1, kMax, 2};
            FrameRect(c.dc, &r, red);
            break;
        }
        case 2: DrawSolidLine(c.dc, kMax, 1, kMin, 1, kRed); break;
        case 3: DrawSolidLine(c.dc, 2, kMin, 2, kMax, kRed); break;
        case 4: PatBlt(c.dc, -10, 1, kMax, 1, PATCOPY); break;
        case 5:
            BitBlt(c.dc, 0, 0, kMax, kMax, source.dc, kMin, kMin, SRCCOPY);
            BitBlt(c.dc, kMax - 1, 0, kMax, 3, source.dc, 0, 0, SRCCOPY);
            break;
        case 6: {
            const COLORREF colors[2] = {kRed, kRed};
            DrawSolidColumns(c.dc, kMax - 1, 0, 3, colors, 2);
            break;
        }
        case 7:
            SetPixelV(c.dc, kMin, 0, kRed);
            SetPixelV(c.dc, 0, kMax, kRed);
            // Reading off the surface gives CLR_INVALID, not a colour.
            QCOMPARE(GetPixel(c.dc, kMax, kMax), CLR_INVALID);
            break;
        }
        SelectObject(c.dc, oldBrush);
        DeleteObject(red);
        CHECK_PIXELS(Compare(c.dc, FromMap(picture, {{'.', kWhite}, {'R', kRed}}), QTest::currentDataTag()));
    }

    // The hatch lines in the brush colour, the spaces in the background colour when OPAQUE and
    // untouched when TRANSPARENT; the pattern repeats every 8 pixels from the origin.
    void hatchBrushes_data()
    {
        QTest::addColumn<int>("hatch");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("picture");
        // Lines run where x or y is 7, counted within each 8 x 8 tile. The pictures are 10 x 9,
        // just over one tile each way, so the repeat is seen as well.
        QTest::newRow("cross opaque") << HS_CROSS << OPAQUE << QStringList {"GGGGGGGRGG", "GGGGGGGRGG", "GGGGGGGRGG",
                                                                            "GGGGGGGRGG", "GGGGGGGRGG", "GGGGGGGRGG",
                                                                            "GGGGGGGRGG", "RRRRRRRRRR", "GGGGGGGRGG"};
        // Red falls where x - y is a multiple of 8: in row 1 at x = 1 and x = 9. Everything else
        // keeps the canvas's white.
        QTest::newRow("fdiagonal transparent")
            << HS_FDIAGONAL << TRANSPARENT
            << QStringList {"R.......R.", ".R.......R", "..R.......", "...R......", "....R.....",
                            ".....R....", "......R...", ".......R..", "R.......R."};
        // Red falls where x + y leaves 7 when divided by 8: in row 6 at x = 1 and x = 9.
        QTest::newRow("bdiagonal opaque")
            << HS_BDIAGONAL << OPAQUE
            << QStringList {"GGGGGGGRGG", "GGGGGGRGGG", "GGGGGRGGGG", "GGGGRGGGGG", "GGGRGGGGGG",
                            "GGRGGGGGGG", "GRGGGGGGGR", "RGGGGGGGRG", "GGGGGGGRGG"};
        // This index has no spaces, so the whole area is painted even in TRANSPARENT mode.
        QTest::newRow("solid index") << HS_SOLID << TRANSPARENT << QStringList(9, QString(10, QChar('R')));
    }
    void hatchBrushes()
    {
        QFETCH(int, hatch);
        QFETCH(int, mode);
        QFETCH(QStringList, picture);
        Canvas c(10, 9);
        SetBkColor(c.dc, kGreen);
        SetBkMode(c.dc, mode);
        gdi::HBRUSH b = CreateHatchBrush(hatch, kRed);
        QVERIFY(b);
        RECT r {0, 0, 10, 9};
        FillRect(c.dc, &r, b);
        DeleteObject(b);
        CHECK_PIXELS(
            Compare(c.dc, FromMap(picture, {{'.', kWhite}, {'R', kRed}, {'G', kGreen}}), QTest::currentDataTag()));
    }

    // A fill that starts anywhere keeps the pattern's phase from the DC origin.
    void hatchPhaseFromTheOrigin()
    {
        for (int mode : {OPAQUE, TRANSPARENT}) {
            Canvas c(30, 12);
            SetBkColor(c.dc, kGreen);
            SetBkMode(c.dc, mode);
            gdi::HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, kRed);
            // The corner (3, 1) isn't a multiple of 8. By the origin it lies on no line, as x - y
            // = 2 and x + y = 4; a pattern started at the corner would paint it red.
            RECT r {3, 1, 29, 11};
            FillRect(c.dc, &r, b);
            DeleteObject(b);
            CHECK_PIXELS(pixel_check::CompareRect(
                c.dc, RECT {0, 0, 30, 12},
                [&](int x, int y) {
                    if (x < 3 || x >= 29 || y < 1 || y >= 11) return kWhite;
                    // The two diagonals together. & 7 gives 0 to 7 for negative values too: at (3,
                    // 10), x - y = -7 gives 1, which is not on a line.
                    const bool on = ((x - y) & 7) == 0 || ((x + y) & 7) == 7;
                    return on ? kRed : mode == OPAQUE ? kGreen : kWhite;
                },
                mode == OPAQUE ? "diagcross opaque" : "diagcross transparent"));
        }
    }

    void hatchIndexOutOfRangeMakesNoBrush()
    {
        // A refused index gives handle 0 and must leave no live object, or the count in cleanup()
        // would be off.
        QCOMPARE(CreateHatchBrush(7, kRed), 0);
        QCOMPARE(CreateHatchBrush(-1, kRed), 0);
    }

    // A pattern brush tiles its bitmap from the DC origin, wherever the fill starts.
    void patternBrushAndPatBlt()
    {
        // Rows run from the top, two pixels each, as 0xAARRGGBB, so red is 0xFFFF0000 here but
        // 0x0000FF as a COLORREF.
        const std::uint32_t tile[] = {0xFFFF0000u, 0xFF00FF00u,  // red, green
                                      0xFF0000FFu, 0xFFFFFFFFu};  // blue, white
        gdi::HBITMAP bmp = CreateBitmapFromPixels(2, 2, tile, 2);
        gdi::HBRUSH pattern = CreatePatternBrush(bmp);
        DeleteObject(bmp);  // the brush keeps its own copy
        QVERIFY(pattern);
        Canvas c(5, 4, 0);
        HGDIOBJ old = SelectObject(c.dc, pattern);
        // Tiling from the DC origin makes (1, 1) take tile pixel (1, 1), which is white, and (2,
        // 1) take (0, 1), blue. Tiling from the corner of the fill would have started with red.
        PatBlt(c.dc, 1, 1, 3, 2, PATCOPY);
        SelectObject(c.dc, old);
        DeleteObject(pattern);
        CHECK_PIXELS(Compare(c.dc,
                             FromMap({"KKKKK", "KWBWK", "KGRGK", "KKKKK"},
                                     {{'K', 0}, {'R', kRed}, {'G', kGreen}, {'B', 0xFF0000}, {'W', kWhite}}),
                             "pattern brush"));
        QCOMPARE(CreatePatternBrush(12345), 0);  // not a bitmap
    }

    // The borders of DrawEdge in the system colours (fixed table): S shadow, H highlight,
    // L light, D dark shadow.
    void drawEdge_data()
    {
        QTest::addColumn<uint>("edge");
        QTest::addColumn<QStringList>("picture");
        // Two rings, each a pixel thick. The outer has shadow at the top and left and highlight at
        // the bottom and right; the inner has them swapped. The shared corners at top right and
        // bottom left go to the bottom and right sides.
        QTest::newRow("etched") << uint(EDGE_ETCHED) << QStringList {"SSSSSH", "SHHHSH", "SH..SH", "SSSSSH", "HHHHHH"};
        QTest::newRow("bump") << uint(EDGE_BUMP) << QStringList {"LLLLLD", "LDDDLD", "LD..LD", "LLLLLD", "DDDDDD"};
        QTest::newRow("sunken outer") << uint(BDR_SUNKENOUTER)
                                      << QStringList {"SSSSSH", "S....H", "S....H", "S....H", "HHHHHH"};
    }
    void drawEdge()
    {
        QFETCH(uint, edge);
        QFETCH(QStringList, picture);
        // A colour that stands for untouched pixels. It must differ from the four border colours,
        // or paint inside the border would go unnoticed.
        Canvas c(6, 5, 0x123456);
        RECT r {0, 0, 6, 5};
        QVERIFY(DrawEdge(c.dc, &r, edge, BF_RECT));
        QCOMPARE(r, (RECT {0, 0, 6, 5}));  // BF_ADJUST not given
        CHECK_PIXELS(Compare(c.dc,
                             FromMap(picture,
                                     {{'.', 0x123456},
                                      {'S', GetSysColor(COLOR_3DSHADOW)},
                                      {'H', GetSysColor(COLOR_3DHILIGHT)},
                                      {'L', GetSysColor(COLOR_3DLIGHT)},
                                      {'D', GetSysColor(COLOR_3DDKSHADOW)}}),
                             QTest::currentDataTag()));
    }

    void bitBltCopiesClipped()
    {
        Canvas src(4, 3);
        // Each source pixel spells out its own position, x in red and y in green, so a copy that
        // is one pixel off gives a wrong colour.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) SetPixelV(src.dc, x, y, RGB(x * 10, y * 10, 0));
        Canvas dst(5, 4, 0x777777);
        // From (1, 1) of the source, 5 x 5 asked: only the 3 x 2 that exist arrive.
        QVERIFY(BitBlt(dst.dc, 2, 1, 5, 5, src.dc, 1, 1, SRCCOPY));
        std::vector<Pixel> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // Destination (2, 1) comes from source (1, 1), so the source x is one less and the
                // y is the same. Source columns 1 to 3 land on 2 to 4, rows 1 and 2 on themselves.
                const bool copied = x >= 2 && y >= 1 && y <= 2;
                expected.push_back({x, y, copied ? RGB((x - 1) * 10, y * 10, 0) : COLORREF(0x777777)});
            }
        CHECK_PIXELS(Compare(dst.dc, expected, "bitblt"));
        QVERIFY(!BitBlt(dst.dc, 0, 0, 2, 2, 0, 0, 0, SRCCOPY));  // no source DC: nothing
        QCOMPARE(GetPixel(dst.dc, 0, 0), COLORREF(0x777777));
    }

    void bitBltWithinOneSurface()
    {
        Canvas c(4, 4, 0);
        for (int y = 0; y < 4; ++y) SetPixelV(c.dc, 0, y, RGB(0, y * 50, 0));
        // Source and destination share rows 1 and 2. Copied from the top down without care, row 1
        // would be overwritten before it is read and row 0 would spread to the bottom; the right
        // result for rows 1 to 3 is 0, 50, 100.
        QVERIFY(BitBlt(c.dc, 0, 1, 1, 3, c.dc, 0, 0, SRCCOPY));  // rows overlap, moving down
        for (int y = 1; y < 4; ++y) QCOMPARE(GetPixel(c.dc, 0, y), RGB(0, (y - 1) * 50, 0));
    }

    // Selecting returns the object of the same kind selected before; an object deleted while
    // selected lives on until it is deselected; a bitmap lives in one DC at a time.
    void selectAndDelete()
    {
        // Counted inside the test as well, so the balance can be checked before the last call,
        // which must fail without creating anything.
        const int before = LiveObjectCount();
        gdi::HDC dc = CreateCompatibleDC(0);
        gdi::HPEN a = CreatePen(PS_SOLID, 1, kRed);
        gdi::HPEN b = CreatePen(PS_SOLID, 1, kGreen);
        const HGDIOBJ stockPen = SelectObject(dc, a);
        QCOMPARE(stockPen, GetStockObject(BLACK_PEN));
        // `a` leaves the DC here, so deleting it further down frees it at once.
        QCOMPARE(SelectObject(dc, b), a);
        QVERIFY(DeleteObject(b));  // still selected: kept
        QCOMPARE(GetCurrentObject(dc, OBJ_PEN), b);
        QCOMPARE(SelectObject(dc, stockPen), b);  // now freed
        QCOMPARE(SelectObject(dc, b), 0);  // a stale handle
        DeleteObject(a);

        gdi::HBITMAP bmp = CreateCompatibleBitmap(dc, 2, 2);
        gdi::HDC other = CreateCompatibleDC(0);
        const HGDIOBJ stockBitmap = SelectObject(dc, bmp);
        QVERIFY(stockBitmap);
        // The bitmap is still in `dc`, so selecting it into a second DC fails with 0. Once `dc`
        // has its stock bitmap back, the same call succeeds.
        QCOMPARE(SelectObject(other, bmp), 0);
        QCOMPARE(SelectObject(dc, stockBitmap), bmp);
        QVERIFY(SelectObject(other, bmp));
        DeleteDC(other);  // deselects the bitmap, which survives
        QVERIFY(DeleteObject(bmp));
        DeleteDC(dc);
        QCOMPARE(LiveObjectCount(), before);
        QCOMPARE(CreateCompatibleBitmap(dc, 2, 2), 0);  // the DC is gone
    }

    // Text colour, background colour and mode stay in the DC until changed.
    void stateKeepsBetweenCalls()
    {
        Canvas c(2, 2);
        // A new DC starts with an OPAQUE background, black text and white background colour. Each
        // setter returns the value it replaces, which is how the next lines see the defaults.
        QCOMPARE(GetBkMode(c.dc), OPAQUE);
        QCOMPARE(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
        QCOMPARE(SetTextColor(c.dc, kRed), COLORREF(0));
        QCOMPARE(SetBkColor(c.dc, kGreen), kWhite);
        gdi::HBRUSH b = CreateSolidBrush(0);
        // Painting between setting and reading makes sure a fill doesn't reset the state.
        RECT r {0, 0, 1, 1};
        FillRect(c.dc, &r, b);
        DeleteObject(b);
        QCOMPARE(GetBkMode(c.dc), TRANSPARENT);
        QCOMPARE(GetTextColor(c.dc), kRed);
        QCOMPARE(GetBkColor(c.dc), kGreen);
        // 0 is no mode, so it tells a refused value from a previous one.
        QCOMPARE(SetBkMode(c.dc, 99), 0);
    }

    void drawTextMeasuresAndClips()
    {
        LOGFONT lf;
        // A negative height gives the size of the letters themselves in pixels, which corresponds
        // to setPixelSize(11) on the Qt font below.
        lf.lfHeight = -11;
        std::strcpy(lf.lfFaceName, "Arial");
        gdi::HFONT font = CreateFontIndirect(&lf);
        Canvas c(80, 20);
        HGDIOBJ old = SelectObject(c.dc, font);

        // The same font built directly in Qt, with smoothing and kerning off, gives the expected
        // widths and heights without fixing them as numbers that depend on the machine's fonts.
        QFont qf("Arial");
        qf.setPixelSize(11);
        qf.setStyleStrategy(QFont::NoAntialias);
        qf.setKerning(false);
        const QFontMetrics fm(qf);
        // DT_CALCRECT keeps left and top and sets right and bottom from the text, so an empty
        // rectangle is enough to start with.
        RECT measure {5, 3, 5, 3};
        const int h = DrawText(c.dc, "45 %", -1, &measure, DT_CALCRECT);
        QCOMPARE(h, fm.height());
        QCOMPARE(measure, (RECT {5, 3, 5 + fm.horizontalAdvance("45 %"), 3 + fm.height()}));
        QCOMPARE(GetPixel(c.dc, 5, 3), kWhite);  // measuring paints nothing

        // Drawn in the text colour only, inside the rectangle only.
        SetTextColor(c.dc, kRed);
        SetBkMode(c.dc, TRANSPARENT);
        // Ten pixels wide, too narrow for eight W, so the text must be cut at the right edge.
        RECT clip {10, 2, 20, 15};
        DrawText(c.dc, "WWWWWWWW", -1, &clip, DT_SINGLELINE);
        int red = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x) {
                const COLORREF p = GetPixel(c.dc, x, y);
                const bool inside = x >= 10 && x < 20 && y >= 2 && y < 15;
                // Without smoothing a pixel is either plain white or plain red. A blended shade
                // fails here just as red outside the rectangle does.
                QVERIFY2(p == kWhite || (p == kRed && inside),
                         qPrintable(QString("(%1, %2) is %3").arg(x).arg(y).arg(pixel_check::ColorText(p))));
                red += p == kRed;
            }
        // Without this, a DrawText that paints nothing would pass the loop above.
        QVERIFY(red > 10);

        // OPAQUE fills the text's own cell with the background colour first.
        Canvas o(80, 20);
        SelectObject(o.dc, font);
        SetBkColor(o.dc, kGreen);
        // The rectangle is much larger than the one character, so the checks can tell the text's
        // cell from the whole rectangle: the first pixel right of the cell and the first one below
        // it must stay white.
        RECT at {2, 2, 80, 20};
        DrawText(o.dc, "1", 1, &at, DT_SINGLELINE);
        QCOMPARE(GetPixel(o.dc, 2, 2), kGreen);
        QCOMPARE(GetPixel(o.dc, 2 + fm.horizontalAdvance("1"), 2), kWhite);
        QCOMPARE(GetPixel(o.dc, 2, 2 + fm.height()), kWhite);
        // `o` lives to the end of the function. The font has to leave both DCs before it is
        // deleted, or it would stay alive in one of them.
        SelectObject(o.dc, GetStockObject(SYSTEM_FONT));

        SelectObject(c.dc, old);
        DeleteObject(font);
    }

    void windowSurface()
    {
        gdi::HWND w = CreateWindowSurface(3, 2);
        gdi::HDC dc = GetDC(w);
        QVERIFY(dc);
        QCOMPARE(GetDC(w), dc);  // its own DC for its whole life
        RECT r;
        QVERIFY(GetClientRect(w, &r));
        QCOMPARE(r, (RECT {0, 0, 3, 2}));
        gdi::HWND other = CreateWindowSurface(3, 2);
        // Both counts are read before painting. The test asks only that the painted window's count
        // goes up, not by how much, and that the other's stands still.
        const std::uint64_t paints = WindowPaintCount(w);
        const std::uint64_t otherPaints = WindowPaintCount(other);
        SetPixelV(dc, 2, 1, kRed);
        QVERIFY(WindowPaintCount(w) > paints);
        QCOMPARE(WindowPaintCount(other), otherPaints);  // each window counts its own
        QVERIFY(DestroyWindow(other));
        // Growing keeps the old picture at the top left, so the red pixel stays at (2, 1), and the
        // new column and row are white.
        QVERIFY(SetWindowClientSize(w, 4, 3));
        CHECK_PIXELS(Compare(dc, FromMap({"....", "..R.", "...."}, {{'.', kWhite}, {'R', kRed}}), "grown window"));
        QVERIFY(DestroyWindow(w));
        QVERIFY(!GetClientRect(w, &r));
        // The window's DC ends with the window, so its handle no longer reads anything.
        QCOMPARE(GetPixel(dc, 0, 0), CLR_INVALID);
    }

    // A whole bitmap copied onto a window of its size: afterwards each keeps its own picture,
    // whatever is painted, read, resized or freed first, on either side.
    void backBufferShownOnAWindow_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("paint a pixel of the bitmap") << 0;
        QTest::newRow("paint a pixel of the window") << 1;
        QTest::newRow("fill the whole bitmap") << 2;
        QTest::newRow("resize the window") << 3;
        QTest::newRow("destroy the window") << 4;
        QTest::newRow("delete the bitmap") << 5;
        QTest::newRow("show it twice, then paint the bitmap") << 6;
        QTest::newRow("a pattern brush of the bitmap") << 7;
    }
    void backBufferShownOnAWindow()
    {
        QFETCH(int, step);
        gdi::HWND w = CreateWindowSurface(3, 2);
        gdi::HDC wdc = GetDC(w);
        // On the heap so that step 5 can free the bitmap and its DC while the window is still in
        // use.
        auto* buffer = new Canvas(3, 2, kGreen);
        // One pixel differs from the rest, so the buffer isn't one plain colour when it is copied.
        SetPixelV(buffer->dc, 0, 0, kRed);
        const QStringList shown {"RGG", "GGG"};
        const std::map<QChar, COLORREF> colors {{'R', kRed}, {'G', kGreen}, {'W', kWhite}, {'B', 0}};
        QVERIFY(BitBlt(wdc, 0, 0, 3, 2, buffer->dc, 0, 0, SRCCOPY));
        CHECK_PIXELS(Compare(wdc, FromMap(shown, colors), "window shown"));
        CHECK_PIXELS(Compare(buffer->dc, FromMap(shown, colors), "bitmap shown"));
        // What each side should show at the end. A step changes only the side it paints, so a
        // change that leaks through to the other is caught.
        QStringList window = shown, bitmap = shown;
        switch (step) {
        case 0:
            SetPixelV(buffer->dc, 2, 1, kWhite);
            bitmap[1][2] = 'W';
            break;
        case 1:
            SetPixelV(wdc, 2, 1, kWhite);
            window[1][2] = 'W';
            break;
        case 2: {
            gdi::HBRUSH black = CreateSolidBrush(0);
            // Reaches one pixel past each edge, so after clipping it covers the whole bitmap. The
            // window must still show the old picture.
            RECT all {-1, -1, 4, 3};
            FillRect(buffer->dc, &all, black);
            DeleteObject(black);
            bitmap = {"BBB", "BBB"};
            break;
        }
        case 3:
            QVERIFY(SetWindowClientSize(w, 4, 2));
            window = {"RGGW", "GGGW"};
            break;
        case 4:
            QVERIFY(DestroyWindow(w));
            // Clears the handle so that the window is neither compared nor destroyed again below.
            w = 0;
            break;
        case 5:
            delete buffer;
            buffer = nullptr;
            break;
        case 6:
            QVERIFY(BitBlt(wdc, 0, 0, 3, 2, buffer->dc, 0, 0, SRCCOPY));
            SetPixelV(buffer->dc, 1, 0, kWhite);
            bitmap[0][1] = 'W';
            break;
        case 7: {
            // The bitmap is still selected in its own DC when the brush is made from it. As the
            // tile has the window's size and starts at the origin, painting it gives the picture
            // already there, and neither expectation changes.
            gdi::HBRUSH pattern = CreatePatternBrush(buffer->bitmap);
            HGDIOBJ old = SelectObject(wdc, pattern);
            PatBlt(wdc, 0, 0, 3, 2, PATCOPY);
            SelectObject(wdc, old);
            DeleteObject(pattern);
            break;
        }
        }
        if (w) CHECK_PIXELS(Compare(wdc, FromMap(window, colors), "window"));
        if (buffer) CHECK_PIXELS(Compare(buffer->dc, FromMap(bitmap, colors), "bitmap"));
        // After step 5 the pointer is null, and deleting null does nothing.
        delete buffer;
        if (w) DestroyWindow(w);
    }

    // A fill of a whole bitmap followed by other painting gives the pixels it gives after a fill
    // of the same bitmap in two halves, whatever paints next and wherever.
    void wholeFillThenPainting_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("frame, then rows inside") << 0;
        QTest::newRow("see-through hatch") << 1;
        QTest::newRow("slanted line") << 2;
        QTest::newRow("gradient columns") << 3;
        QTest::newRow("pixels set and read") << 4;
        QTest::newRow("copied to another bitmap") << 5;
        QTest::newRow("pattern brush of it") << 6;
        QTest::newRow("text") << 7;
        QTest::newRow("fill again, then lines at both ends") << 8;
    }
    void wholeFillThenPainting()
    {
        QFETCH(int, step);
        constexpr int kW = 12, kH = 5;
        // `whole` gets its colour from one fill over everything. `halves` gets the same colour
        // from two fills, neither of which covers the bitmap, and is the reference.
        Canvas whole(kW, kH, 0x102030);
        Canvas halves(kW, kH, 0);
        {
            gdi::HBRUSH b = CreateSolidBrush(0x102030);
            RECT top {0, 0, kW, 2}, bottom {0, 2, kW, kH};
            FillRect(halves.dc, &top, b);
            FillRect(halves.dc, &bottom, b);
            DeleteObject(b);
        }
        for (gdi::HDC dc : {whole.dc, halves.dc}) {
            // Made anew for each of the two DCs, so nothing left by the first round can reach the
            // second.
            Canvas other(kW, kH, kWhite);
            const COLORREF colors[kW] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            gdi::HBRUSH red = CreateSolidBrush(kRed);
            switch (step) {
            case 0: {
                RECT all {0, 0, kW, kH};
                FrameRect(dc, &all, red);
                // Rows 1 to 3, columns 3 to 6, all inside the frame, so fill colour must remain
                // between the two.
                DrawSolidRows(dc, 3, 7, 1, colors, 3);
                break;
            }
            case 1: {
                gdi::HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kGreen);
                // In TRANSPARENT mode the spaces show what was there before, so the earlier fill
                // has to appear between the hatch lines.
                SetBkMode(dc, TRANSPARENT);
                RECT part {2, 1, 9, 4};
                FillRect(dc, &part, hatch);
                DeleteObject(hatch);
                break;
            }
            case 2:
                DrawSolidLine(dc, 1, 0, 10, 4, kGreen);
                DrawSolidLine(dc, 4, 2, 8, 2, kRed);
                break;
            case 3:
                DrawSolidColumns(dc, 5, 1, 4, colors, 4);
                // Columns -2 to 1: the first two colours are clipped away and column 0 must get
                // the third. Only rows 0 and 1 are painted, as the end row is left out.
                DrawSolidColumns(dc, -2, 0, 2, colors, 4);
                break;
            case 4:
                SetPixelV(dc, 6, 2, kRed);
                // The neighbour of a pixel just set must read as the fill's colour.
                QCOMPARE(GetPixel(dc, 7, 2), COLORREF(0x102030));
                QCOMPARE(GetPixel(dc, 6, 2), kRed);
                break;
            case 5:
                SetPixelV(dc, 0, 0, kRed);
                // The picture goes to the other bitmap and back, so an error in either direction
                // ends up in `dc`, the one compared at the end.
                BitBlt(other.dc, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
                BitBlt(dc, 0, 0, kW, kH, other.dc, 0, 0, SRCCOPY);
                break;
            case 6: {
                gdi::HBRUSH pattern = CreatePatternBrush(dc == whole.dc ? whole.bitmap : halves.bitmap);
                HGDIOBJ old = SelectObject(other.dc, pattern);
                PatBlt(other.dc, 0, 0, kW, kH, PATCOPY);
                SelectObject(other.dc, old);
                DeleteObject(pattern);
                // The final comparison looks only at the two DCs of the loop, so what the pattern
                // painted on `other` is brought back here.
                BitBlt(dc, 0, 0, kW, kH, other.dc, 0, 0, SRCCOPY);
                break;
            }
            case 7: {
                RECT r {0, 0, kW, kH};
                SetBkMode(dc, TRANSPARENT);
                DrawText(dc, "Ag", 2, &r, DT_SINGLELINE);
                break;
            }
            case 8: {
                RECT all {0, 0, kW, kH};
                FillRect(dc, &all, red);
                // Row 1 is painted at both ends, x = 0 to 2 and x = 9 to 11, and x = 3 to 8 must
                // keep the red fill. The last line goes up column 2 through rows 3 to 1, crossing
                // the left piece.
                DrawSolidLine(dc, 0, 1, 3, 1, kGreen);
                DrawSolidLine(dc, 11, 1, 8, 1, kWhite);
                DrawSolidLine(dc, 2, 3, 2, 0, kGreen);
                break;
            }
            }
            DeleteObject(red);
        }
        const QImage expected = pixel_check::Picture(halves.dc);
        QCOMPARE(pixel_check::Picture(whole.dc), expected);
    }

    void systemColours()
    {
        // Colours read as 0xBBGGRR, so 0xC56A31 has red 0x31, green 0x6A and blue 0xC5. An index
        // outside the table gives 0.
        QCOMPARE(GetSysColor(COLOR_HIGHLIGHT), DWORD(0xC56A31));
        QCOMPARE(GetSysColor(COLOR_WINDOW), DWORD(0xFFFFFF));
        QCOMPARE(GetSysColor(COLOR_BTNFACE), DWORD(0xD8E9EC));
        QCOMPARE(GetSysColor(99), DWORD(0));
        const int index = COLOR_HIGHLIGHT;
        const COLORREF color = 0x112233;
        QVERIFY(SetSysColors(1, &index, &color));
        QCOMPARE(GetSysColor(COLOR_HIGHLIGHT), DWORD(0x112233));
        // Drops the override and brings back the fixed table's value, which later tests rely on.
        ResetSysColors();
        QCOMPARE(GetSysColor(COLOR_HIGHLIGHT), DWORD(0xC56A31));
    }

    // The desktop palette decides when the fixed table is off.
    void systemColoursFollowTheDesktop()
    {
        UseFixedSysColors(false);
        qunsetenv("VORLAN_GDI_SYSCOLORS");
        const QColor h = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
        // RGB() puts red in the low byte, turning the Qt colour into the order GetSysColor
        // returns.
        QCOMPARE(GetSysColor(COLOR_HIGHLIGHT), DWORD(RGB(h.red(), h.green(), h.blue())));
        // Puts back what initTestCase() set, since that runs only once.
        UseFixedSysColors(true);
    }

private:
    // The number of live objects when the current row began, written by init() and compared by
    // cleanup().
    int baseline_ = 0;
};

// Provides main() with the Qt application object that the fonts and the palette need. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestGdi)
#include "tst_gdi.moc"
