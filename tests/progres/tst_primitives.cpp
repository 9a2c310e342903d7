// The drawing primitives and the caption: worked colour values and exact pixels.
#include "pixel_check.h"

#include "progres/arith.h"
#include "progres/com/objects.h"
#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"
#include "progres/primitives.h"
#include "progres/progress_control.h"

#include <QtTest>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <functional>
#include <set>
#include <vector>

using namespace progres;
using pixel_check::Compare;
using pixel_check::CompareRect;
using pixel_check::Pixel;

namespace {

// COLORREF keeps red in the low byte, so this is blue 0xC5, green 0x6A, red 0x31. It also has to
// equal the highlight colour of the fixed system palette, since the tests expect the reference
// 0x8000000D to resolve to it.
constexpr std::int32_t kBar = 0xC56A31;
constexpr gdi::COLORREF kWhite = 0xFFFFFF;
constexpr gdi::COLORREF kGrey = 0x808080;

// A memory DC with its own bitmap, filled with one colour so that a test can tell drawn pixels
// from untouched ones. It owns both handles and frees them at scope end, which the live-object
// check in cleanup() relies on.
struct Canvas {
    gdi::HDC dc = 0;
    gdi::HBITMAP bitmap = 0;
    gdi::HGDIOBJ old = 0;
    Canvas(int w, int h, gdi::COLORREF fill = kWhite)
    {
        dc = gdi::CreateCompatibleDC(0);
        bitmap = gdi::CreateCompatibleBitmap(dc, w, h);
        old = gdi::SelectObject(dc, bitmap);
        FillRectColor(gdi::RECT {0, 0, w, h}, std::int32_t(fill), dc);
    }
    ~Canvas()
    {
        // The bitmap goes out of the DC before it is deleted, because GDI does not delete a bitmap
        // that is still selected into one.
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(bitmap);
        gdi::DeleteDC(dc);
    }
};

// Must give the same face, size and character set as the font CaptionBench sets on the control, or
// the expected glyphs would not line up with the drawn ones. The caller deletes the handle.
gdi::HFONT Arial11()
{
    gdi::LOGFONT lf;
    // A negative height asks for the character height in pixels, without internal leading. It
    // corresponds to the 8.25 points of CaptionBench at 96 dpi: 8.25 * 96 / 72 = 11.
    lf.lfHeight = -11;
    lf.lfCharSet = 178;
    std::strcpy(lf.lfFaceName, "Arial");
    return gdi::CreateFontIndirect(&lf);
}

// The glyph pixels of `text` drawn at `rect` (clipped to it), as a set of points.
std::set<std::pair<int, int>> GlyphMask(const std::string& text, gdi::RECT rect)
{
    // Larger than the 657 x 33 control, so a rectangle in control coordinates can be used here
    // unchanged.
    Canvas c(700, 40);
    const gdi::HFONT font = Arial11();
    const gdi::HGDIOBJ old = gdi::SelectObject(c.dc, font);
    // With a transparent background only the strokes change the white canvas, and black text lets
    // the loop below pick them out by comparing with 0.
    gdi::SetBkMode(c.dc, gdi::TRANSPARENT);
    gdi::SetTextColor(c.dc, 0);
    // No centring flags: the text starts at the top left corner of `rect`, so the position comes
    // wholly from the caller, normally from Centred().
    gdi::DrawText(c.dc, text.c_str(), int(text.size()), &rect, gdi::DT_SINGLELINE);
    gdi::SelectObject(c.dc, old);
    gdi::DeleteObject(font);
    std::set<std::pair<int, int>> mask;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 700; ++x)
            if (gdi::GetPixel(c.dc, x, y) == 0) mask.insert({x, y});
    return mask;
}

// The caption's centred rectangle on a 657 x 33 control.
gdi::RECT Centred(const std::string& text)
{
    // Only lends a DC to measure with. DT_CALCRECT widens the rectangle to the text's extent and
    // draws nothing, so the small size does not matter.
    Canvas c(10, 10);
    const gdi::HFONT font = Arial11();
    const gdi::HGDIOBJ old = gdi::SelectObject(c.dc, font);
    gdi::RECT m {0, 0, 0, 0};
    gdi::DrawText(c.dc, text.c_str(), int(text.size()), &m, gdi::DT_CALCRECT);
    gdi::SelectObject(c.dc, old);
    gdi::DeleteObject(font);
    const int w = m.right, h = m.bottom;
    // Halves go to the even neighbour, so the position does not always move the same way. A width
    // of 30 gives 328.5 - 15 = 313.5 and rounds to 314, while 32 gives 328.5 - 16 = 312.5 and
    // rounds to 312.
    const int left = RoundToInt32(657 / 2.0 - w / 2.0);
    const int top = RoundToInt32(33 / 2.0 - h / 2.0);
    return {left, top, left + w, top + h};
}

// A control of the splash's size in the Arial caption font, its bar drawn in `style` at
// `percent` without a caption; caption() switches ShowText on, which redraws with the caption.
// bare() is what the back buffer showed before, so the caption is what changed.
struct CaptionBench {
    Progress p;
    std::vector<gdi::COLORREF> bare_;
    CaptionBench(int style, int percent)
    {
        p.Resize(657, 33);
        // CreateStdFont hands over a reference that the bench must give back, hence the Release()
        // once the control has been given the font.
        com::IFont* font = com::CreateStdFont("Arial", 8.25, 178);
        p.set_Font(font);
        font->Release();
        p.let_Color(kBar);
        p.let_Scrolling(style);
        p.let_Value(percent);
        // The snapshot comes after the last setter and before caption(). A setter that redraws
        // after this point would make bare() describe an older picture.
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 657; ++x) bare_.push_back(gdi::GetPixel(dc(), x, y));
    }
    gdi::HDC dc() const { return p.get_hdc(); }
    // The pixels were stored row by row, 657 to a row, so (3, 2) is found at 2 * 657 + 3 = 1317.
    gdi::COLORREF bare(int x, int y) const { return bare_[std::size_t(y) * 657 + std::size_t(x)]; }
    void caption() { p.let_ShowText(true); }
};

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus `_data`, if there is one. init() and cleanup() surround every row, so each row is checked
// for leaked GDI objects on its own.
class TestPrimitives : public QObject {
    Q_OBJECT

private slots:
    // Pins the system colours before the first test, so the expected values that come from colour
    // references do not depend on the desktop's settings.
    void initTestCase() { gdi::UseFixedSysColors(true); }
    void init() { baseline_ = gdi::LiveObjectCount(); }
    // A test's locals are already destroyed when this runs, so any difference from the baseline is
    // an object that was created and not freed.
    void cleanup() { QCOMPARE(gdi::LiveObjectCount(), baseline_); }

    void colourRoutines_data()
    {
        QTest::addColumn<std::function<std::int32_t()>>("routine");
        QTest::addColumn<std::int32_t>("expected");
        // Each row stores the call itself and not its result, so the routine runs inside
        // colourRoutines(), between init() and cleanup().
        auto row = [](const char* tag, std::function<std::int32_t()> f, std::int32_t v) {
            QTest::newRow(tag) << f << v;
        };
        // The high bit marks a system-colour reference and the low byte is its index: 0x0F is
        // COLOR_BTNFACE. Values without that bit pass through unchanged, as the plain RGB row
        // shows.
        row(
            "resolve button face", [] { return ResolveColor(std::int32_t(0x8000000F)); },
            std::int32_t(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
        row(
            "resolve highlight", [] { return ResolveColor(std::int32_t(0x8000000D)); }, kBar);
        row(
            "resolve plain RGB", [] { return ResolveColor(kBar); }, kBar);
        // The expected values fit c + (255 - c) * base / 255 for each channel, with the fraction
        // dropped. For green, 106 + 149 * 150 / 255 = 193.6, which gives 193 or 0xC1. Base 0
        // therefore keeps the colour and base 255 gives white.
        row(
            "lighten 150", [] { return LightenColor(kBar, 150); }, 0xE7C1AA);
        row(
            "lighten 100", [] { return LightenColor(kBar, 100); }, 0xDBA481);
        row(
            "lighten 140", [] { return LightenColor(kBar, 140); }, 0xE4BBA2);
        row(
            "lighten 180", [] { return LightenColor(kBar, 180); }, 0xEDD3C2);
        row(
            "lighten black 100", [] { return LightenColor(0, 100); }, 0x646464);
        row(
            "lighten base 0", [] { return LightenColor(kBar, 0); }, kBar);
        row(
            "lighten base 255", [] { return LightenColor(kBar, 255); }, 0xFFFFFF);
        row(
            "lighten dark 10", [] { return LightenColor(0x4D2A13, 10); }, 0x53321C);
        // A system-colour reference is taken apart as the plain (negative) number it is.
        row(
            "lighten is not resolved", [] { return LightenColor(std::int32_t(0x8000000D), 0); },
            std::int32_t(0xFF00010D));
        // The weight belongs to the first colour: (a * w + b * (255 - w)) / 255, here rounded to
        // nearest, unlike the lighten rows. For blue, 197 * 200 / 255 = 154.5098 gives 155 or
        // 0x9B.
        row(
            "blend 200", [] { return BlendColors(kBar, 0, 200); }, 0x9B5326);
        row(
            "blend 100", [] { return BlendColors(kBar, 0, 100); }, 0x4D2A13);
        row(
            "blend 180", [] { return BlendColors(kBar, 0, 180); }, 0x8B4B23);
        row(
            "blend 190", [] { return BlendColors(kBar, 0, 190); }, 0x934F25);
        row(
            "blend silver 255", [] { return BlendColors(0xC0C0C0, 0, 255); }, 0xC0C0C0);
        row(
            "blend weight 0 gives b", [] { return BlendColors(kBar, 0x102030, 0); }, 0x102030);
        // The full weight of 255 returns the first colour alone, so the result shows directly that
        // the reference was resolved before blending.
        row(
            "blend resolves a", [] { return BlendColors(std::int32_t(0x8000000D), 0, 255); }, kBar);
    }
    void colourRoutines()
    {
        QFETCH(std::function<std::int32_t()>, routine);
        QFETCH(std::int32_t, expected);
        const std::int32_t actual = routine();
        // A plain comparison macro would print both colours in decimal; the message gives them in
        // hex, where the channels can be read off.
        QVERIFY2(actual == expected,
                 qPrintable(QString::asprintf("got 0x%06X, expected 0x%06X", unsigned(actual), unsigned(expected))));
    }

    // Conversions round half to even and fail with an overflow beyond the target width.
    void conversions_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("to32");  // INT64_MIN: overflow
        QTest::addColumn<qint64>("to16");
        // Stands for "overflow" in the expected columns. It lies outside both the 16-bit and the
        // 32-bit range, so no successful conversion can produce it.
        const qint64 over = std::numeric_limits<qint64>::min();
        QTest::newRow("2.5") << 2.5 << qint64(2) << qint64(2);
        QTest::newRow("3.5") << 3.5 << qint64(4) << qint64(4);
        QTest::newRow("-2.5") << -2.5 << qint64(-2) << qint64(-2);
        QTest::newRow("0.5") << 0.5 << qint64(0) << qint64(0);
        QTest::newRow("127.5") << 127.5 << qint64(128) << qint64(128);
        // The largest double below 0.5. Rounding done as floor(x + 0.5) would return 1 here,
        // because the sum itself rounds up to 1.0.
        QTest::newRow("0.49999999999999994") << 0.49999999999999994 << qint64(0) << qint64(0);
        // The range is tested after rounding. 32767.5 goes to the even 32768, one past the 16-bit
        // maximum, while -32768.5 in the next row goes to -32768 and still fits.
        QTest::newRow("32767.5") << 32767.5 << qint64(32768) << over;
        QTest::newRow("-32768.5") << -32768.5 << qint64(-32768) << qint64(-32768);
        QTest::newRow("2147483646.5") << 2147483646.5 << qint64(2147483646) << over;
        // The tie goes up to the even 2147483648, one past the 32-bit maximum; the row above ties
        // down to 2147483646 and fits.
        QTest::newRow("2147483647.5") << 2147483647.5 << over << over;
        QTest::newRow("-2147483648.5") << -2147483648.5 << qint64(-2147483648LL) << over;
        QTest::newRow("3e15 + 0.5") << 3000000000000000.5 << over << over;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << over << over;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << over << over;
    }
    void conversions()
    {
        QFETCH(double, value);
        QFETCH(qint64, to32);
        QFETCH(qint64, to16);
        auto attempt = [](auto f) -> qint64 {
            try {
                return qint64(f());
            } catch (const ArithmeticError& e) {
                // Only the overflow code becomes the marker, so a conversion that fails for
                // another reason does not satisfy a row that expects an overflow.
                return e.result() == com::DISP_E_OVERFLOW ? std::numeric_limits<qint64>::min() : 0;
            }
        };
        QCOMPARE(attempt([&] { return RoundToInt32(value); }), to32);
        QCOMPARE(attempt([&] { return RoundToInt16(value); }), to16);
        // RoundHalfEven returns a double and has no integer range to respect. Near 3e15 a double
        // still holds halves exactly, so these are true ties: one goes down to an even number and
        // the other up.
        QCOMPARE(RoundHalfEven(3000000000000000.5), 3000000000000000.0);
        QCOMPARE(RoundHalfEven(3000000000000001.5), 3000000000000002.0);
    }

    void integerArithmetic()
    {
        auto attempt = [](auto f) -> qint64 {
            try {
                return qint64(f());
            } catch (const ArithmeticError& e) {
                // Returns the error code itself, so that a check can tell an overflow from a
                // division by zero.
                return e.result();
            }
        };
        const qint64 overflow = com::DISP_E_OVERFLOW, byZero = com::DISP_E_DIVBYZERO;
        // The product is 47 below the 32-bit maximum of 2147483647; one more in the first factor
        // gives 2147483700 and has to fail.
        QCOMPARE(attempt([] { return Mul32(21474836, 100); }), qint64(2147483600));
        QCOMPARE(attempt([] { return Mul32(21474837, 100); }), overflow);
        QCOMPARE(attempt([] { return Add32(2147483647, 1); }), overflow);
        // The smallest 32-bit value is written as a subtraction because the literal 2147483648
        // does not fit an int before the minus is applied.
        QCOMPARE(attempt([] { return Sub32(-2147483647 - 1, 1); }), overflow);
        // The remainder takes the sign of the dividend: -102 = -12 * 8 - 6. Integer division goes
        // with it and truncates towards zero, so -7 / 2 is -3 and not -4.
        QCOMPARE(attempt([] { return Mod32(-102, 8); }), qint64(-6));
        QCOMPARE(attempt([] { return IntDiv32(-7, 2); }), qint64(-3));
        QCOMPARE(attempt([] { return IntDiv32(1, 0); }), byZero);
        QCOMPARE(attempt([] { return Divide(5, 0); }), byZero);
        // Zero over zero reports an overflow, not a division by zero; only a non-zero dividend
        // gives the latter. Code that sorts errors by their result depends on the difference.
        QCOMPARE(attempt([] { return Divide(0, 0); }), overflow);
        QCOMPARE(attempt([] { return Divide(1e308, 1e-308); }), overflow);
    }

    void colourRoutinesOverflow()
    {
        auto fails = [](auto f) {
            try {
                f();
            } catch (const ArithmeticError& e) {
                return e.result() == com::DISP_E_OVERFLOW;
            }
            return false;
        };
        // With this weight the blue channel would come to about 197 * 100000 / 255 = 77255, far
        // beyond 32767.
        QVERIFY(fails([] { BlendColors(kBar, 0, 100000); }));  // a 16-bit channel overflows
        QVERIFY(fails([] { LightenColor(kBar, std::numeric_limits<std::int32_t>::min()); }));
    }

    void fillResolvesFrameDoesNot()
    {
        Canvas c(5, 4);
        FillRectColor(gdi::RECT {0, 0, 2, 4}, std::int32_t(0x8000000D), c.dc);
        // Right and bottom edges are exclusive, so the frame covers columns 2 to 4 and rows 0 to
        // 3. It is one pixel thick, which leaves (3, 1) and (3, 2) white.
        FrameRectColor(gdi::RECT {2, 0, 5, 4}, std::int32_t(0x8000000D), c.dc);
        std::vector<Pixel> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                gdi::COLORREF color = kWhite;
                if (x < 2)
                    color = gdi::COLORREF(kBar);
                else if (x == 2 || x == 4 || y == 0 || y == 3)
                    color = 0x00000D;  // the reference taken as a plain colour
                expected.push_back({x, y, color});
            }
        CHECK_PIXELS(Compare(c.dc, expected, "fill and frame"));
    }

    void drawLineLeavesEndPoint()
    {
        Canvas c(12, 8);
        const gdi::HGDIOBJ pen = gdi::GetCurrentObject(c.dc, gdi::OBJ_PEN);
        // The line stops before its end point, so x runs from 0 to 9 and pixel 10 stays white. The
        // colour reference is resolved, and the DC must have its earlier pen back afterwards.
        DrawLine(0, 5, 10, 5, c.dc, std::int32_t(0x8000000D));
        QCOMPARE(gdi::GetCurrentObject(c.dc, gdi::OBJ_PEN), pen);
        CHECK_PIXELS(CompareRect(
            c.dc, gdi::RECT {0, 0, 12, 8}, [](int x, int y) { return y == 5 && x <= 9 ? gdi::COLORREF(kBar) : kWhite; },
            "DrawLine(0, 5, 10, 5)"));
    }

    // Rows (bH false) or columns (bH true) from lEndColor to lStartcolor.
    void gradient_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<std::int32_t>("endColor");
        QTest::addColumn<std::int32_t>("startColor");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<gdi::COLORREF>>("lines");
        using L = QList<gdi::COLORREF>;
        // A count of N gives N + 1 lines, both end colours included. The middle channel here is
        // 127.5, which rounds to the even 128 or 0x80.
        QTest::newRow("rows, N 2") << false << 0 << 0xFFFFFF << 2 << L {0x000000, 0x808080, 0xFFFFFF};
        QTest::newRow("columns, N 2") << true << 0 << 0xFFFFFF << 2 << L {0x000000, 0x808080, 0xFFFFFF};
        // Each step is 255 / 4 = 63.75. Red falls through 191.25, 127.5 and 63.75, giving BF, 80
        // and 40, while blue rises through the same values.
        QTest::newRow("rows, N 4") << false << 0x0000FF << 0xFF0000 << 4
                                   << L {0x0000FF, 0x4000BF, 0x800080, 0xBF0040, 0xFF0000};
        QTest::newRow("N 0: one line in the end colour") << false << 0x123456 << 0xFFFFFF << 0 << L {0x123456};
        QTest::newRow("N negative: nothing") << false << 0 << 0xFFFFFF << -3 << L {};
    }
    void gradient()
    {
        QFETCH(bool, horizontal);
        QFETCH(std::int32_t, endColor);
        QFETCH(std::int32_t, startColor);
        QFETCH(int, count);
        QFETCH(QList<gdi::COLORREF>, lines);
        Canvas c(8, 8, kGrey);
        // DrawGradient takes both colours by reference and may write to them, so it gets copies.
        // The checks at the end show that plain colours come back unchanged.
        std::int32_t end = endColor, start = startColor;
        bool bH = horizontal;
        // Along the gradient the count, across it an end coordinate: 1 .. 5 (exclusive) here.
        if (horizontal)
            DrawGradient(end, start, 1, 1, count, 5, c.dc, &bH);
        else
            DrawGradient(end, start, 1, 1, 5, count, c.dc, &bH);
        CHECK_PIXELS(CompareRect(
            c.dc, gdi::RECT {0, 0, 8, 8},
            [&](int x, int y) {
                const int along = (horizontal ? x : y) - 1;
                const int across = horizontal ? y : x;
                // The gradient starts at coordinate 1, hence the shift in `along`. Positions past
                // the last listed line must stay grey, which also catches a line too many.
                if (along >= 0 && along < lines.size() && across >= 1 && across < 5) return lines[along];
                return kGrey;
            },
            QTest::currentDataTag()));
        QCOMPARE(end, endColor);
        QCOMPARE(start, startColor);
    }

    // Every column of a gradient has the colour of the rule, worked out here one line at a time:
    // channel = round-half-even(end + step * i), step = (start - end) / N in single precision.
    void gradientColoursFollowTheRule()
    {
        Canvas c(700, 3, kGrey);
        // A fixed seed and unsigned wrap-around give the same 300 gradients on every run, so a
        // reported failure can be repeated.
        std::uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int run = 0; run < 300; ++run) {
            const std::int32_t endColor = std::int32_t(next() & 0xFFFFFF);
            const std::int32_t startColor = std::int32_t(next() & 0xFFFFFF);
            // The first ten runs cover the counts 0 to 9, where steps are large and ties likely.
            // Later counts stay below 700, so even the last line is on the canvas.
            const int count = run < 10 ? run : int(next() % 700);
            std::int32_t end = endColor, start = startColor;
            bool bH = true;
            DrawGradient(end, start, 0, 0, count, 1, c.dc, &bH);
            const auto channel = [](std::int32_t color, int shift) { return float((color >> shift) & 0xFF); };
            for (int i = 0; i <= count && i < 700; ++i) {
                std::int32_t rgb[3];
                for (int k = 0; k < 3; ++k) {
                    const float e = channel(endColor, 8 * k), s = channel(startColor, 8 * k);
                    const float step = count == 0 ? 0.0f : float(double(s - e) / count);
                    rgb[k] = RoundToInt16(double(e) + double(step) * double(i));
                }
                const gdi::COLORREF expected = gdi::RGB(rgb[0], rgb[1], rgb[2]);
                if (gdi::GetPixel(c.dc, i, 0) != expected)
                    QFAIL(qPrintable(QString::asprintf("gradient %06X -> %06X over %d: column %d is %06X, not %06X",
                                                       endColor, startColor, count, i, gdi::GetPixel(c.dc, i, 0),
                                                       expected)));
            }
        }
    }

    void gradientWritesResolvedColoursBack()
    {
        Canvas c(4, 4);
        for (int count : {0, -1, 2}) {
            // Set anew for each count, since the call replaces both references with the resolved
            // colours. That happens even for -1, where no line is drawn.
            std::int32_t end = std::int32_t(0x8000000D);
            std::int32_t start = std::int32_t(0x80000005);
            DrawGradient(end, start, 0, 0, 3, count, c.dc);  // bH omitted: rows
            QCOMPARE(end, kBar);
            QCOMPARE(start, std::int32_t(0xFFFFFF));
        }
        QCOMPARE(gdi::GetPixel(c.dc, 0, 0), gdi::COLORREF(kBar));  // N 0 drew the first row
    }

    // A failing statement is skipped and the rest runs, on lines that show:
    // - N 0: the three step divisions fail; the one line is still drawn, in lEndColor;
    // - a run from line 1 over the whole 32-bit range: the lines on the canvas are drawn, the
    //   last statement (1 + 2^31 - 1 is past the range) is skipped, and the routine returns.
    void gradientSkipsFailingStatements_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("count");
        QTest::newRow("columns, N 0") << true << 0;
        QTest::newRow("rows, N 0") << false << 0;
        QTest::newRow("columns past the 32-bit range") << true << std::numeric_limits<std::int32_t>::max();
        QTest::newRow("rows past the 32-bit range") << false << std::numeric_limits<std::int32_t>::max();
    }
    void gradientSkipsFailingStatements()
    {
        QFETCH(bool, horizontal);
        QFETCH(int, count);
        Canvas c(6, 6, kGrey);
        std::int32_t end = 0x123456, start = 0xFFFFFF;
        bool bH = horizontal;
        try {
            if (horizontal)
                DrawGradient(end, start, 1, 1, count, 4, c.dc, &bH);
            else
                DrawGradient(end, start, 1, 1, 4, count, c.dc, &bH);
        } catch (...) {
            QFAIL("DrawGradient failed");
        }
        // Over the canvas the steps are too small to move the colour off lEndColor.
        CHECK_PIXELS(CompareRect(
            c.dc, gdi::RECT {0, 0, 6, 6},
            [&](int x, int y) {
                const int along = horizontal ? x : y;
                const int across = horizontal ? y : x;
                const bool drawn = count == 0 ? along == 1 : along >= 1;
                return drawn && across >= 1 && across < 4 ? gdi::COLORREF(0x123456) : kGrey;
            },
            QTest::currentDataTag()));
        QCOMPARE(end, 0x123456);
        QCOMPARE(start, 0xFFFFFF);
    }

    // The number of steps costs neither memory nor time beyond the lines on the surface: with
    // the address space held to a little above what the process uses, a gradient of 2^31 - 1
    // columns paints its first columns and leaves the DC where its last line ends.
    void gradientWithHugeCountStaysBounded()
    {
        Canvas c(8, 4, kGrey);
        const long pages = sysconf(_SC_PAGESIZE);
        long size = 0;
        // The first number in statm is the size of the whole address space in pages, the same
        // quantity that RLIMIT_AS limits.
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &size) != 1) size = 0;
            std::fclose(f);
        }
        QVERIFY(size > 0);
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        rlimit tight = old;
        // Leaves 512 MiB of headroom. Even one byte for each of the roughly 2^31 columns would
        // need 2 GiB and fail. Only the soft limit is lowered, so the process may raise it again.
        tight.rlim_cur = rlim_t(size) * rlim_t(pages) + (rlim_t(512) << 20);
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        bool threw = false;
        const std::int32_t n = std::numeric_limits<std::int32_t>::max() - 1;
        std::int32_t end = 0x0000FF, start = 0xFF0000;
        bool bH = true;
        try {
            DrawGradient(end, start, 0, 0, n, 4, c.dc, &bH);
        } catch (...) {
            threw = true;
        }
        // The limit is restored before any check, because a failing check returns at once and
        // would leave the following tests short of memory. For the same reason the exception is
        // only noted above.
        setrlimit(RLIMIT_AS, &old);
        QVERIFY2(!threw, "DrawGradient failed");
        CHECK_PIXELS(CompareRect(
            c.dc, gdi::RECT {0, 0, 8, 4}, [](int, int) { return gdi::COLORREF(0x0000FF); },
            QStringLiteral("huge count")));
        gdi::POINT at;
        // MoveToEx reports the previous position, which is how the end of the last line is read.
        // That line lies at column n, far off the surface, so the position has to advance even
        // where nothing is painted.
        gdi::MoveToEx(c.dc, 0, 0, &at);
        QCOMPARE(at.x, n);
        QCOMPARE(at.y, 4);
    }

    void pDrawFallsBackToTheBufferSize_data()
    {
        QTest::addColumn<QList<int>>("args");  // xSrc, ySrc, WidthSrc, HeightSrc, xDst, yDst
        QTest::addColumn<QRect>("copied");  // in destination coordinates
        QTest::addColumn<QPoint>("offset");  // source minus destination
        QTest::newRow("all omitted") << QList<int> {} << QRect(0, 0, 238, 24) << QPoint(0, 0);
        QTest::newRow("all zero") << QList<int> {0, 0, 0, 0, 0, 0} << QRect(0, 0, 238, 24) << QPoint(0, 0);
        // A width or height that is not positive counts as missing, and the buffer's own size
        // takes its place.
        QTest::newRow("negative size") << QList<int> {0, 0, -5, -1, 0, 0} << QRect(0, 0, 238, 24) << QPoint(0, 0);
        // The offset is source minus destination: 2 - 10 = -8 and 3 - 1 = 2. Destination pixel
        // (10, 1) must therefore show buffer pixel (2, 3).
        QTest::newRow("part") << QList<int> {2, 3, 4, 5, 10, 1} << QRect(10, 1, 4, 5) << QPoint(-8, 2);
    }
    void pDrawFallsBackToTheBufferSize()
    {
        QFETCH(QList<int>, args);
        QFETCH(QRect, copied);
        QFETCH(QPoint, offset);
        Progress p;  // a back buffer of the default size, 238 x 24
        const gdi::SurfaceView buffer = gdi::GetSurface(p.get_hdc());
        QCOMPARE(buffer.width, 238);
        QCOMPARE(buffer.height, 24);
        // Every pixel encodes its own position, so a copy shifted by a single pixel is noticed.
        // The width of 238 keeps x within one channel, and blue 7 differs from the grey of the
        // destination.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 238; ++x) gdi::SetPixelV(p.get_hdc(), x, y, gdi::RGB(x % 256, y, 7));
        Canvas dst(260, 30, kGrey);
        while (args.size() < 6) args << 0;
        // This row leaves the arguments out of the call to exercise the declared defaults; the
        // "all zero" row passes the same geometry explicitly.
        if (QTest::currentDataTag() == QByteArray("all omitted"))
            p.pDraw(dst.dc);
        else
            p.pDraw(dst.dc, args[0], args[1], args[2], args[3], args[4], args[5]);
        CHECK_PIXELS(CompareRect(
            dst.dc, gdi::RECT {0, 0, 260, 30},
            [&](int x, int y) {
                if (!copied.contains(x, y)) return kGrey;
                return gdi::RGB((x + offset.x()) % 256, y + offset.y(), 7);
            },
            QTest::currentDataTag()));
    }

    void pDrawWithoutBackBufferCopiesNothing()
    {
        gdi::Faults noBitmap;
        noBitmap.createCompatibleBitmap = true;
        // The fault has to be active while the control is constructed and cleared right after,
        // since the Canvas below needs a working bitmap of its own.
        gdi::SetFaults(noBitmap);
        Progress p;  // no back buffer could be made
        gdi::SetFaults({});
        // Without a back buffer the control hands out its own DC, which is how the test confirms
        // that the fault took effect.
        QCOMPARE(p.get_hdc(), p.ControlDC());
        Canvas dst(10, 10, kGrey);
        p.pDraw(dst.dc);
        QCOMPARE(gdi::GetPixel(dst.dc, 0, 0), kGrey);
    }

    // "45 %" in black, centred on the control, in the control's font; the same on every redraw;
    // the DC's previous font is back afterwards and the background mode stays TRANSPARENT.
    void captionCentred()
    {
        CaptionBench b(0, 45);
        const gdi::HGDIOBJ fontBefore = gdi::GetCurrentObject(b.dc(), gdi::OBJ_FONT);
        b.caption();
        const gdi::RECT where = Centred("45 %");
        const auto mask = GlyphMask("45 %", where);
        // An empty mask would make the expected picture equal the bare one, and a caption that was
        // never drawn would then pass.
        QVERIFY(mask.size() > 20);
        const auto expected = [&](int x, int y) { return mask.count({x, y}) ? gdi::COLORREF(0) : b.bare(x, y); };
        CHECK_PIXELS(CompareRect(b.dc(), gdi::RECT {0, 0, 657, 33}, expected, "caption 45 %"));
        QCOMPARE(gdi::GetCurrentObject(b.dc(), gdi::OBJ_FONT), fontBefore);
        QCOMPARE(gdi::GetBkMode(b.dc()), gdi::TRANSPARENT);

        // Setting the same value still redraws. The caption must replace the old one exactly,
        // without leaving traces or shifting.
        b.p.let_Value(45);
        CHECK_PIXELS(CompareRect(b.dc(), gdi::RECT {0, 0, 657, 33}, expected, "caption 45 %, second redraw"));
    }

    // The searching message and a negative percentage, each centred.
    void captionTexts_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        // In this style the fixed message takes the place of the percentage, so the 50 does not
        // appear in the text.
        QTest::newRow("search") << 2 << 50 << "Searching... The File For Taxi Service Program";
        QTest::newRow("negative") << 0 << -5 << "-5 %";
    }
    void captionTexts()
    {
        QFETCH(int, style);
        QFETCH(int, percent);
        QFETCH(QString, text);
        CaptionBench b(style, percent);
        b.caption();
        const auto mask = GlyphMask(text.toStdString(), Centred(text.toStdString()));
        CHECK_PIXELS(CompareRect(
            b.dc(), gdi::RECT {0, 0, 657, 33},
            [&](int x, int y) {
                return mask.count({x, y}) ? gdi::COLORREF(0) : b.bare(x, y);
            },
            QTest::currentDataTag()));
    }

    // ShowText False: a redraw writes no caption and leaves the background mode OPAQUE.
    void noCaptionWithoutShowText()
    {
        CaptionBench b(8, 45);  // Picture without a picture: the sunken edge alone
        b.p.let_Value(45);
        QCOMPARE(gdi::GetBkMode(b.dc()), gdi::OPAQUE);
        // The rectangle leaves out the two-pixel sunken edge, so any glyph pixel inside it would
        // show against the white.
        CHECK_PIXELS(CompareRect(
            b.dc(), gdi::RECT {2, 2, 655, 31}, [](int, int) { return kWhite; }, "no caption"));
    }

    // The two-pass styles: the first pass in the caption colour unless the bar's end is past the
    // caption; the overlay over the filled part only, clipped at the bar's end.
    void twoPassCaption_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("percent");
        QTest::addColumn<gdi::COLORREF>("firstColor");
        QTest::addColumn<gdi::COLORREF>("overlayColor");
        QTest::addColumn<int>("overlayRight");  // -1: no overlay
        QTest::newRow("metallic 0 %") << 9 << 0 << gdi::COLORREF(0) << kWhite << -1;
        // The bar ends at 657 * 0.5 = 328.5, which rounds to the even 328. The overlay's right
        // edge is exclusive, so column 327 is the last one in the overlay colour.
        QTest::newRow("metallic 50 %") << 9 << 50 << gdi::COLORREF(0) << kWhite << 328;
        QTest::newRow("metallic 100 %") << 9 << 100 << gdi::COLORREF(0) << kWhite << 657;
        QTest::newRow("media player 0 %")
            << 6 << 0 << gdi::COLORREF(0xC0C0C0) << gdi::COLORREF(LightenColor(kBar, 80)) << -1;
        QTest::newRow("media player 100 %")
            << 6 << 100 << gdi::COLORREF(0xC0C0C0) << gdi::COLORREF(LightenColor(kBar, 80)) << 657;
    }
    void twoPassCaption()
    {
        QFETCH(int, style);
        QFETCH(int, percent);
        QFETCH(gdi::COLORREF, firstColor);
        QFETCH(gdi::COLORREF, overlayColor);
        QFETCH(int, overlayRight);
        CaptionBench b(style, percent);
        const gdi::HGDIOBJ fontBefore = gdi::GetCurrentObject(b.dc(), gdi::OBJ_FONT);
        b.caption();
        const std::string text = std::to_string(percent) + " %";
        const gdi::RECT where = Centred(text);
        const auto mask = GlyphMask(text, where);
        // The first pass is skipped when the bar's end lies right of the caption.
        const bool firstPass = percent / 100.0 * 657 <= where.right;
        CHECK_PIXELS(CompareRect(
            b.dc(), gdi::RECT {0, 0, 657, 33},
            [&](int x, int y) {
                if (!mask.count({x, y})) return b.bare(x, y);
                // The overlay is tested first because it is painted over the first pass. At 100 %
                // every caption pixel lies left of 657 and takes the overlay colour.
                if (overlayRight >= 0 && x < overlayRight) return overlayColor;
                return firstPass ? firstColor : b.bare(x, y);
            },
            QTest::currentDataTag()));
        QCOMPARE(gdi::GetCurrentObject(b.dc(), gdi::OBJ_FONT), fontBefore);
    }

private:
    // Live GDI objects counted by init() before the current test or row, and compared by cleanup()
    // afterwards.
    int baseline_ = 0;
};

// Supplies main(). The generated moc file has to be included after it because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestPrimitives)
#include "tst_primitives.moc"
