// The redraw and the ten bar styles, checked pixel by pixel on what reaches the control's window.
//
// Most cases use the splash window's bar: 657 x 33 client pixels in 0xC56A31. A failing table
// prints every differing pixel and writes the actual picture and a diff picture (wrong pixels in
// red) to <temp>/progres-styles/.
#include "progres/arith.h"
#include "progres/com/objects.h"
#include "progres/host/host.h"
#include "progres/server/progress_class.h"
#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"
#include "progres/primitives.h"
#include "progres/progress_control.h"
#include "progres/styles.h"

#include <QDir>
#include <QImage>
#include <QtTest>

#include <memory>
#include <vector>

using namespace progres;

namespace {

constexpr std::int32_t kBar = 0xC56A31;  // the splash's bar colour
constexpr gdi::COLORREF kWhite = 0xFFFFFF;
constexpr gdi::COLORREF kBlack = 0x000000;
constexpr gdi::COLORREF kLight150 = 0xE7C1AA;  // LightenColor(kBar, 150)

struct Probe {
    int x;
    int y;
    gdi::COLORREF color;
};
using Probes = QList<Probe>;

struct BarSetup {
    int width = 657;
    int height = 33;
    int style = 0;
    int value = 0;
    int orientation = 0;
    bool showText = false;
};

std::unique_ptr<Progress> MakeBar(const BarSetup& s)
{
    auto p = std::make_unique<Progress>();
    p->Resize(s.width, s.height);
    p->let_Color(kBar);
    p->let_Orientation(s.orientation);
    p->let_ShowText(s.showText);
    p->let_Scrolling(s.style);
    p->let_Value(s.value);
    return p;
}

// The bar's position in percent as the control saves it ("Value"; left out when 0).
std::int32_t SavedPercent(Progress& p)
{
    com::ComPtr<com::PropertyBag> bag(com::PropertyBag::Create(), false);
    p.WriteProperties(bag.get());
    const com::VARIANT* v = bag->Find("Value");
    return v ? v->lVal : 0;
}

QImage Snapshot(gdi::HDC dc)
{
    const gdi::SurfaceView v = gdi::GetSurface(dc);
    if (!v.bits) return {};
    return QImage(reinterpret_cast<const uchar*>(v.bits), v.width, v.height, v.stride * 4, QImage::Format_RGB32).copy();
}

QImage ClientSnapshot(Progress& p)
{
    gdi::RECT r;
    gdi::GetClientRect(p.ControlWindow(), &r);
    return Snapshot(p.ControlDC()).copy(0, 0, r.right, r.bottom);
}

QString Hex(gdi::COLORREF c) { return QStringLiteral("0x%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(); }

void WriteFailureImages(const QString& name, const QImage& actual, const QList<Probe>& wrong)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/progres-styles");
    QDir().mkpath(dir);
    actual.save(dir + '/' + name + QStringLiteral("-actual.png"));
    QImage diff = actual.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < diff.height(); ++y)
        for (int x = 0; x < diff.width(); ++x)
            diff.setPixel(x, y,
                          qRgb(qGray(diff.pixel(x, y)) / 2, qGray(diff.pixel(x, y)) / 2, qGray(diff.pixel(x, y)) / 2));
    for (const Probe& w : wrong)
        if (diff.valid(w.x, w.y)) diff.setPixel(w.x, w.y, qRgb(255, 0, 0));
    diff.save(dir + '/' + name + QStringLiteral("-diff.png"));
    qWarning("pictures written to %s", qPrintable(dir));
}

// Compares the window's pixels with the table; reports every mismatch, not just the first.
void CheckProbes(Progress& p, const Probes& probes, const QString& name)
{
    QStringList failures;
    QList<Probe> wrong;
    for (const Probe& pr : probes) {
        const gdi::COLORREF actual = gdi::GetPixel(p.ControlDC(), pr.x, pr.y) & 0xFFFFFF;
        if (actual != pr.color) {
            failures << QStringLiteral("(%1, %2): expected %3, actual %4")
                            .arg(pr.x)
                            .arg(pr.y)
                            .arg(Hex(pr.color), Hex(actual));
            wrong << pr;
        }
    }
    if (!failures.isEmpty()) {
        WriteFailureImages(QString(name).replace(' ', '_'), ClientSnapshot(p), wrong);
        QFAIL(qPrintable(QStringLiteral("%1 pixel(s) differ:\n  ").arg(failures.size())
                         + failures.join(QStringLiteral("\n  "))));
    }
}

void CheckSameImage(Progress& a, Progress& b, const QString& name)
{
    const QImage ia = ClientSnapshot(a);
    const QImage ib = ClientSnapshot(b);
    QCOMPARE(ia.size(), ib.size());
    QList<Probe> wrong;
    QStringList failures;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = 0; x < ia.width(); ++x)
            if (ia.pixel(x, y) != ib.pixel(x, y)) {
                wrong << Probe {x, y, 0};
                if (failures.size() < 20)
                    failures << QStringLiteral("(%1, %2): %3 vs %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(ia.pixel(x, y) & 0xFFFFFF, 6, 16)
                                    .arg(ib.pixel(x, y) & 0xFFFFFF, 6, 16);
            }
    if (!wrong.isEmpty()) {
        WriteFailureImages(name, ib, wrong);
        QFAIL(qPrintable(QStringLiteral("%1 pixel(s) differ, first ones:\n  ").arg(wrong.size())
                         + failures.join(QStringLiteral("\n  "))));
    }
}

// The grey frame of the block bar and the Metallic style at 657 x 33, without the corners.
Probes FrameSides()
{
    return {
        {0, 16, 0x686868},   {656, 16, 0x686868}, {300, 0, 0x686868}, {300, 32, 0x686868}, {300, 1, 0xBEBEBE},
        {300, 31, 0xEFEFEF}, {1, 16, 0xBEBEBE},   {2, 16, 0xEFEFEF},  {300, 2, 0xEFEFEF},  {655, 16, 0xEFEFEF},
    };
}

}  // namespace

Q_DECLARE_METATYPE(BarSetup)
Q_DECLARE_METATYPE(Probes)

class TestStyles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { gdi::UseFixedSysColors(true); }

    void pixels_data();
    void pixels();
    // The extent of the bar and the block measures that the renderers work out.
    void geometry_data();
    void geometry();
    void roundedFrameCorners();
    void standardGapsPaintedWithTheCylinder_data();
    void standardGapsPaintedWithTheCylinder();
    void metallicTrackUnderTheBar_data();
    void metallicTrackUnderTheBar();
    void cornerOrderOnTinyControl();
    void sameAsOtherStyle_data();
    void sameAsOtherStyle();
    void redrawCapsPercent();
    void customBrushBackgroundFollowsFirstCaption();
    void hatchIndexes_data();
    void hatchIndexes();
    void brushStyleOverflowAbandonsRedraw();
    void pictureStyle();
    void pictureThatIsNotABitmap();
    void pictureWithoutExtentPaintsNothing_data();
    void pictureWithoutExtentPaintsNothing();
    void overflowAbandonsRedrawAndCopy();
    void paintRequestSwallowsFailure();
    void noBackBufferPaintsWindowDirectly();
    void searchCaption();
    void redrawCreatesNoLastingObjects();
};

void TestStyles::pixels_data()
{
    QTest::addColumn<BarSetup>("setup");
    QTest::addColumn<Probes>("probes");

    const std::int32_t L220 = 0xF7EAE2, L200 = 0xF2DED2, L180 = 0xEDD3C2, L160 = 0xE9C7B2, L140 = 0xE4BBA2,
                       L120 = 0xE0B091;

    // Standard 50 %: the bar end 337 snaps back to 331; body ends at column 330; gaps every
    // eight columns from 10-11 up to 330-331.
    QTest::newRow("Standard 50%")
        << BarSetup {657, 33, 0, 50, 0}
        << Probes {
               {3, 16, kWhite},   {4, 16, kBar},      {9, 16, kBar},     {10, 16, kWhite},    {11, 16, kWhite},
               {12, 16, kBar},    {10, 5, kWhite},    {322, 16, kWhite}, {323, 16, kWhite},   {324, 16, kBar},
               {329, 16, kBar},   {330, 16, kWhite},  {331, 16, kWhite}, {332, 16, kWhite},   {5, 3, kLight150},
               {5, 4, 0xE1B296},  {5, 8, kBar},       {5, 22, kBar},     {5, 23, kBar},       {5, 24, 0xCB7845},
               {5, 27, 0xDCA482}, {5, 29, kLight150}, {5, 30, kWhite},   {329, 3, kLight150}, {329, 29, kLight150},
           } + FrameSides();

    // Standard 0 %: the stub of columns 4-11 cut by the gap at 10-11: one block shows.
    QTest::newRow("Standard 0%")
        << BarSetup {657, 33, 0, 0, 0}
        << Probes {
               {3, 16, kWhite},  {4, 16, kBar},     {9, 16, kBar},      {10, 16, kWhite}, {11, 16, kWhite},
               {12, 16, kWhite}, {9, 3, kLight150}, {9, 29, kLight150}, {12, 3, kWhite},
           } + FrameSides();

    // Standard 100 %: the bar runs to 667, past the right edge; the frame lies over it.
    QTest::newRow("Standard 100%")
        << BarSetup {657, 33, 0, 100, 0}
        << Probes {
               {640, 16, kBar},   {642, 16, kWhite}, {643, 16, kWhite}, {644, 16, kBar},     {650, 16, kWhite},
               {651, 16, kWhite}, {652, 16, kBar},   {654, 16, kBar},   {654, 3, kLight150}, {654, 29, kLight150},
           } + FrameSides();

    // Smooth 50 %: the bar ends at 337, no gaps.
    QTest::newRow("Smooth 50%")
        << BarSetup {657, 33, 1, 50, 0}
        << Probes {
               {3, 16, kWhite}, {4, 16, kBar},     {10, 16, kBar},      {11, 16, kBar},       {330, 16, kBar},
               {336, 16, kBar}, {337, 16, kWhite}, {336, 3, kLight150}, {336, 29, kLight150}, {337, 3, kWhite},
           } + FrameSides();

    // Search: three ten-column blocks, palest first, 12 apart, trailing the bar end by 45
    // columns at 0 % (all off the left), reaching it at 100 % (all off the right).
    QTest::newRow("Search 0%") << BarSetup {
        657, 33, 2, 0, 0} << Probes {{3, 16, kWhite}, {5, 16, kWhite}, {12, 16, kWhite}, {3, 3, kWhite}} + FrameSides();
    QTest::newRow("Search 50%")
        << BarSetup {657, 33, 2, 50, 0}
        << Probes {
               {313, 16, kWhite}, {314, 3, L220},    {314, 30, L220},   {318, 16, 0xF5E5DB},
               {323, 16, L200},   {324, 16, kWhite}, {325, 16, kWhite}, {326, 16, L180},
               {335, 16, L160},   {336, 16, kWhite}, {337, 16, kWhite}, {338, 16, L140},
               {347, 16, L120},   {348, 16, kWhite}, {5, 16, kWhite},   {330, 16, 0xEBCEBB},
           } + FrameSides();
    QTest::newRow("Search 100%") << BarSetup {657, 33, 2, 100, 0}
                                 << Probes {{600, 16, kWhite}, {650, 16, kWhite}, {654, 16, kWhite}} + FrameSides();

    // Vertical Standard 33 x 200 at 50 %: the top 98 moves down to 104; the body rows 104 to
    // 199 between two gradients at columns 4-8 and 25-29; gaps two rows high every 8 rows up
    // from the bottom, from column 3.
    QTest::newRow("vertical Standard 50%")
        << BarSetup {33, 200, 0, 50, 1}
        << Probes {
               {16, 103, kWhite},   {16, 104, kBar},     {16, 109, kBar},     {16, 110, kWhite}, {16, 111, kWhite},
               {16, 112, kBar},     {16, 149, kBar},     {16, 150, kWhite},   {16, 151, kWhite}, {16, 189, kBar},
               {16, 190, kWhite},   {16, 191, kWhite},   {16, 197, kBar},     {3, 148, kWhite},  {4, 148, kLight150},
               {8, 148, kBar},      {9, 148, kBar},      {24, 148, kBar},     {25, 148, kBar},   {29, 148, kLight150},
               {30, 148, kWhite},   {4, 110, kWhite},    {29, 111, kWhite},   {4, 103, kWhite},  {0, 100, 0x686868},
               {32, 100, 0x686868}, {16, 199, 0x686868}, {16, 198, 0xEFEFEF},
           };

    // Vertical Search: ten-row blocks hanging from the bar top, each row from column W - 2
    // leftward to column 3.
    QTest::newRow("vertical Search 50%") << BarSetup {33, 200, 2, 50, 1}
                                         << Probes {
                                                {16, 97, kWhite}, {16, 98, L220},    {3, 98, L220},     {30, 98, L220},
                                                {16, 107, L200},  {16, 108, kWhite}, {16, 110, L180},   {16, 122, L140},
                                                {16, 131, L120},  {16, 132, kWhite}, {16, 180, kWhite},
                                            };

    // OfficeXP 50 %: a pale fill (1, 1, 328, 32) in a frame of a stronger tint.
    QTest::newRow("OfficeXP 50%") << BarSetup {657, 33, 3, 50, 0}
                                  << Probes {
                                         {0, 0, 0xDBA481},    {656, 32, 0xDBA481}, {300, 0, 0xDBA481}, {1, 1, 0xEDD3C2},
                                         {327, 31, 0xEDD3C2}, {328, 16, kWhite},   {655, 16, kWhite},
                                     };

    // JavT 100 %: the track shades from the colour down to its tint; the bar the other way;
    // the end marker at column 650.
    QTest::newRow("JavT 100%") << BarSetup {657, 33, 5, 100, 0}
                               << Probes {
                                      {0, 16, 0xC76F39},   {656, 16, 0xC76F39}, {1, 16, kWhite},
                                      {2, 2, kBar},        {100, 2, kBar},      {651, 2, kBar},
                                      {651, 30, 0xDBA481}, {651, 16, 0xD08759}, {654, 16, 0xD08759},
                                      {655, 16, kWhite},   {100, 3, 0xFDFCFA},  {100, 16, 0xE2B699},
                                      {100, 30, kBar},     {649, 30, kBar},     {650, 2, 0xCA7845},
                                      {650, 30, 0xCA7845}, {650, 31, kWhite},   {100, 31, kWhite},
                                  };

    // Pastel 0 %: one line at column 2 inside the etched edge.
    QTest::newRow("Pastel 0%") << BarSetup {657, 33, 4, 0, 0}
                               << Probes {
                                      {2, 2, 0xE4BBA2},
                                      {2, 29, 0xE4BBA2},
                                      {2, 30, kWhite},
                                      {3, 16, kWhite},
                                      {0, 16, gdi::GetSysColor(gdi::COLOR_3DSHADOW)},
                                      {1, 16, gdi::GetSysColor(gdi::COLOR_3DHILIGHT)},
                                  };
    QTest::newRow("Pastel 50%") << BarSetup {
        657, 33, 4, 50, 0} << Probes {{2, 16, 0xE4BBA2}, {100, 16, 0xE8C6B0}, {328, 16, 0xF2DED2}, {329, 16, kWhite}};

    // MediaPlayer 100 %: on black, columns 2 to 654 from black to 0x53321C.
    QTest::newRow("MediaPlayer 100%") << BarSetup {657, 33, 6, 100, 0}
                                      << Probes {
                                             {0, 16, 0x9B5326},   {656, 0, 0x9B5326},  {1, 16, kBlack},
                                             {2, 16, kBlack},     {300, 16, 0x26170D}, {654, 2, 0x53321C},
                                             {654, 30, 0x53321C}, {654, 31, kBlack},   {655, 16, kBlack},
                                             {300, 1, kBlack},
                                         };
    QTest::newRow("MediaPlayer 0%") << BarSetup {657, 33, 6, 0, 0}
                                    << Probes {{2, 16, kBlack}, {3, 16, kBlack}, {300, 16, kBlack}, {0, 16, 0x9B5326}};

    // Metallic, H = 33: m = 15; bar halves 0xE7C1AA -> 0x8B4B23 and 0x934F25 -> 0xC56A31 over
    // columns 2-325; the silver track to column 653; the rounded frame over the edges.
    QTest::newRow("Metallic 50% H=33")
        << BarSetup {657, 33, 9, 50, 0}
        << Probes {
               {100, 3, 0xE1B9A1},  {100, 15, 0x934F25}, {100, 20, 0xA45829}, {100, 30, kBar},
               {325, 30, kBar},     {326, 30, 0xC0C0C0}, {400, 3, 0xFBFBFB},  {400, 14, 0xCDCDCD},
               {400, 15, 0xC0C0C0}, {400, 30, 0xC0C0C0}, {653, 16, 0xC0C0C0}, {654, 16, kWhite},
           } + FrameSides();
    QTest::newRow("Metallic 50% H=24") << BarSetup {657, 24, 9, 50, 0}
                                       << Probes {
                                              {100, 10, 0x934F25}, {100, 20, kBar},     {100, 21, kWhite},
                                              {400, 10, 0xC0C0C0}, {400, 20, 0xC0C0C0}, {400, 21, kWhite},
                                              {100, 22, 0xEFEFEF}, {100, 23, 0x686868},
                                          };
    QTest::newRow("Metallic 100%") << BarSetup {657, 33, 9, 100, 0}
                                   << Probes {{652, 30, kBar}, {653, 30, 0xC0C0C0}, {652, 15, 0x934F25}};

    // The block bar's default branch: any value of Scrolling outside 3..9.
    QTest::newRow("Scrolling 12 is Smooth")
        << BarSetup {657, 33, 12, 50, 0} << Probes {{10, 16, kBar}, {336, 16, kBar}, {337, 16, kWhite}};
}

void TestStyles::pixels()
{
    QFETCH(BarSetup, setup);
    QFETCH(Probes, probes);
    auto bar = MakeBar(setup);
    CheckProbes(*bar, probes, QString::fromLatin1(QTest::currentDataTag()));
}

void TestStyles::geometry_data()
{
    QTest::addColumn<BarSetup>("setup");
    QTest::addColumn<gdi::RECT>("barRect");
    QTest::addColumn<double>("fraction");

    QTest::newRow("Standard 50%") << BarSetup {657, 33, 0, 50, 0} << gdi::RECT {3, 0, 331, 33} << 50 / 98.0;
    QTest::newRow("Standard 0% stub") << BarSetup {657, 33, 0, 0, 0} << gdi::RECT {3, 0, 12, 33} << 0.0;
    QTest::newRow("Standard 100% past the edge")
        << BarSetup {657, 33, 0, 100, 0} << gdi::RECT {3, 0, 667, 33} << 100 / 98.0;
    QTest::newRow("Smooth 50%") << BarSetup {657, 33, 1, 50, 0} << gdi::RECT {3, 0, 337, 33} << 50 / 98.0;
    QTest::newRow("Search 100%") << BarSetup {657, 33, 2, 100, 0} << gdi::RECT {3, 0, 669, 33} << 100 / 98.0;
    QTest::newRow("negative value") << BarSetup {657, 33, 1, -5, 0} << gdi::RECT {3, 0, 12, 33} << 0.0;
    QTest::newRow("vertical Standard 50%")
        << BarSetup {33, 200, 0, 50, 1} << gdi::RECT {3, 104, 33, 200} << 1 - 50 / 98.0;
    QTest::newRow("vertical above 98%") << BarSetup {33, 200, 0, 100, 1} << gdi::RECT {3, 0, 33, 200} << 1 - 100 / 98.0;
    QTest::newRow("vertical 0%") << BarSetup {33, 200, 1, 0, 1} << gdi::RECT {3, 200, 33, 200} << 1.0;
    QTest::newRow("orientation 5 is vertical")
        << BarSetup {33, 200, 0, 50, 5} << gdi::RECT {3, 104, 33, 200} << 1 - 50 / 98.0;
    QTest::newRow("OfficeXP 50%") << BarSetup {657, 33, 3, 50, 0} << gdi::RECT {1, 1, 328, 32} << 0.0;
    QTest::newRow("CustomBrush 50%") << BarSetup {657, 33, 7, 50, 0} << gdi::RECT {2, 2, 325, 31} << 0.0;
}

void TestStyles::geometry()
{
    QFETCH(BarSetup, setup);
    QFETCH(gdi::RECT, barRect);
    QFETCH(double, fraction);
    // The style's renderers on a surface of the setup's size, as the control's redraw runs them.
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(dc, setup.width, setup.height);
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
    Redraw r;
    r.dc = dc;
    r.color = kBar;
    r.percent = setup.value;
    r.scrolling = setup.style;
    r.orientation = setup.orientation;
    r.client = {0, 0, setup.width, setup.height};
    PaintBar(r);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
    const BarGeometry& g = r;
    QCOMPARE(g.client, (gdi::RECT {0, 0, setup.width, setup.height}));  // the shift undone
    QCOMPARE(g.bar, barRect);
    if (setup.style == 3 || setup.style == 7) return;  // the themed styles leave the block geometry alone
    QCOMPARE(g.fraction, fraction);
    QCOMPARE(g.blockGap, 2);
    QCOMPARE(g.blockWidth, setup.style == 0 ? 6 : 0);
}

void TestStyles::roundedFrameCorners()
{
    const int W = 657, H = 33;
    auto bar = MakeBar({W, H, 1, 50, 0});
    CheckProbes(*bar,
                {
                    {0, 0, 0xFFFFFF},
                    {0, 1, 0xA6ABAC},
                    {0, 2, 0x7D7E7F},
                    {1, 0, 0xA7ABAC},
                    {1, 1, 0x777777},
                    {2, 0, 0x7D7E7F},
                    {2, 2, 0xBEBEBE},
                    {0, H - 1, 0xFFFFFF},
                    {1, H - 1, 0xA6ABAC},
                    {2, H - 1, 0x7D7E7F},
                    {0, H - 3, 0x7D7E7F},
                    {0, H - 2, 0xA7ABAC},
                    {1, H - 2, 0x777777},
                    {W - 1, 0, 0xFFFFFF},
                    {W - 1, 1, 0xBEBEBE},
                    {W - 1, 2, 0x7D7E7F},
                    {W - 2, 2, 0xBEBEBE},
                    {W - 2, 1, 0x686868},
                    {W - 1, H - 1, 0xFFFFFF},
                    {W - 1, H - 2, 0xBEBEBE},
                    {W - 1, H - 3, 0x7D7E7F},
                    {W - 2, H - 2, 0x777777},
                    {W - 2, H - 1, 0xBEBEBE},
                    {W - 3, H - 1, 0x7D7E7F},
                    // next to the corners, the lines and the frame show
                    {3, 1, 0xBEBEBE},
                    {W - 3, 1, 0xBEBEBE},
                    {3, 0, 0x686868},
                    {1, 3, 0xBEBEBE},
                    {W - 3, H - 2, 0xEFEFEF},
                    {W - 2, H - 3, 0xEFEFEF},
                },
                QStringLiteral("corners"));
}

// A horizontal Standard bar is painted with its gaps in the cylinder's own rows: the picture and the
// geometry are those of the steps one after the other, the cylinder and then every gap.
void TestStyles::standardGapsPaintedWithTheCylinder_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("orientation");
    for (const QSize size : {QSize(657, 33), QSize(657, 12), QSize(200, 40), QSize(75, 33), QSize(20, 18),
                             QSize(16, 33), QSize(13, 9), QSize(8, 20), QSize(3, 33)})
        QTest::addRow("%dx%d", size.width(), size.height()) << size.width() << size.height() << 0;
    QTest::addRow("vertical 33x200") << 33 << 200 << 1;
}

void TestStyles::standardGapsPaintedWithTheCylinder()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, orientation);
    struct Canvas {
        gdi::HDC dc = gdi::CreateCompatibleDC(0);
        gdi::HBITMAP bitmap;
        gdi::HGDIOBJ old;
        Canvas(int w, int h) : bitmap(gdi::CreateCompatibleBitmap(dc, w, h)), old(gdi::SelectObject(dc, bitmap)) {}
        ~Canvas()
        {
            gdi::SelectObject(dc, old);
            gdi::DeleteObject(bitmap);
            gdi::DeleteDC(dc);
        }
    };
    for (int value : {0, 1, 2, 3, 49, 50, 51, 96, 97, 98, 99, 100, 117}) {
        Canvas a(width, height), b(width, height);
        Redraw r;
        r.color = kBar;
        r.percent = value;
        r.scrolling = 0;
        r.orientation = orientation;
        r.client = {0, 0, width, height};
        Redraw steps = r;
        r.dc = a.dc;
        steps.dc = b.dc;
        PaintBar(r);
        FillRectColor(steps.client, 0xFFFFFF, steps.dc);
        ComputeBlockBar(steps);
        DrawCylinderFill(steps);
        DrawBlockGaps(steps);
        DrawRoundedFrame(steps);
        const QString at = QStringLiteral("%1x%2 at %3%").arg(width).arg(height).arg(value);
        QVERIFY2(Snapshot(a.dc) == Snapshot(b.dc), qPrintable(at));
        for (const auto& [got, want] : {std::pair {r.client, steps.client}, {r.bar, steps.bar}, {r.gap, steps.gap}})
            QVERIFY2(got.left == want.left && got.top == want.top && got.right == want.right
                         && got.bottom == want.bottom,
                     qPrintable(at));
        QVERIFY2(r.fraction == steps.fraction && r.blockWidth == steps.blockWidth && r.blockGap == steps.blockGap,
                 qPrintable(at));
        // The same position is current.
        gdi::POINT pa, pb;
        gdi::MoveToEx(a.dc, 0, 0, &pa);
        gdi::MoveToEx(b.dc, 0, 0, &pb);
        QVERIFY2(pa.x == pb.x && pa.y == pb.y, qPrintable(at));
    }
    // The splash's bar does take the one pass.
    Canvas c(657, 33);
    Redraw r;
    r.dc = c.dc;
    r.percent = 100;
    r.client = {0, 0, 657, 33};
    ComputeBlockBar(r);
    QVERIFY(SetGapsForCylinder(r));
    gdi::SetSpanGaps(c.dc, 0, 0, 0, 0, 0);
}

// The Metallic style draws its track only where the bar does not cover it: the picture is the one
// of the whole track with the bar drawn over it, at every size and value, tiny ones included.
void TestStyles::metallicTrackUnderTheBar_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("value");
    for (const QSize size :
         {QSize(657, 33), QSize(20, 9), QSize(7, 5), QSize(6, 6), QSize(5, 4), QSize(4, 12), QSize(2, 3)})
        for (int value : {0, 1, 40, 97, 100})
            QTest::addRow("%dx%d at %d%%", size.width(), size.height(), value)
                << size.width() << size.height() << value;
}

void TestStyles::metallicTrackUnderTheBar()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, value);
    auto bar = MakeBar({width, height, 9, value, 0});

    // The same picture drawn step by step: the clear, the whole track, the bar, the frame.
    const gdi::HDC dc = gdi::CreateCompatibleDC(0);
    const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(dc, width, height);
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
    Redraw r;
    r.dc = dc;
    r.color = kBar;
    r.percent = value;
    r.scrolling = 9;
    r.client = {0, 0, width, height};
    FillRectColor(r.client, 0xFFFFFF, dc);
    const std::int32_t W = width, H = height;
    std::int32_t barRight = RoundToInt32(value / 100.0 * (W - 4));
    const std::int32_t m = RoundToInt32((H - 3) / 2.0);
    auto gradient = [&](std::int32_t a, std::int32_t b, std::int32_t x, std::int32_t y, std::int32_t x2) {
        bool horizontal = false;
        DrawGradient(a, b, x, y, x2, m, dc, &horizontal);
    };
    gradient(0xFFFFFF, 0xC0C0C0, 2, 2, W - 3);
    gradient(BlendColors(0xC0C0C0, 0, 255), 0xC0C0C0, 2, m, W - 3);
    gradient(LightenColor(kBar, 150), BlendColors(kBar, 0, 180), 2, 2, barRight);
    gradient(BlendColors(kBar, 0, 190), kBar, 2, m, barRight);
    r.bar.right = barRight;
    r.client.left += 3;
    DrawRoundedFrame(r);
    const QImage expected = Snapshot(dc);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
    QCOMPARE(ClientSnapshot(*bar), expected);
}

// On a 3 x 3 control the entries of the corner table land on the same pixels; the left column
// of the table is painted before the right one.
void TestStyles::cornerOrderOnTinyControl()
{
    auto bar = MakeBar({3, 3, 1, 0, 0});
    CheckProbes(*bar,
                {
                    {0, 0, 0x7D7E7F},
                    {1, 0, 0xA7ABAC},
                    {2, 0, 0x7D7E7F},
                    {0, 1, 0xA7ABAC},
                    {1, 1, 0x777777},
                    {2, 1, 0xBEBEBE},
                    {0, 2, 0x7D7E7F},
                    {1, 2, 0xBEBEBE},
                    {2, 2, 0xFFFFFF},
                },
                QStringLiteral("tiny"));
}

void TestStyles::sameAsOtherStyle_data()
{
    QTest::addColumn<BarSetup>("a");
    QTest::addColumn<BarSetup>("b");
    QTest::newRow("Scrolling 12 = Smooth") << BarSetup {657, 33, 1, 50, 0} << BarSetup {657, 33, 12, 50, 0};
    QTest::newRow("Scrolling 12 = Smooth, with the percentage")
        << BarSetup {657, 33, 1, 50, 0, true} << BarSetup {657, 33, 12, 50, 0, true};
    QTest::newRow("Scrolling -1 = Smooth") << BarSetup {657, 33, 1, 73, 0} << BarSetup {657, 33, -1, 73, 0};
    QTest::newRow("orientation 5 = vertical") << BarSetup {33, 200, 0, 50, 1} << BarSetup {33, 200, 0, 50, 5};
    QTest::newRow("orientation -1 = vertical") << BarSetup {33, 200, 2, 30, 1} << BarSetup {33, 200, 2, 30, -1};
    for (int style = 3; style <= 9; ++style)
        QTest::addRow("style %d ignores orientation", style)
            << BarSetup {657, 33, style, 60, 0} << BarSetup {657, 33, style, 60, 1};
}

void TestStyles::sameAsOtherStyle()
{
    QFETCH(BarSetup, a);
    QFETCH(BarSetup, b);
    auto barA = MakeBar(a);
    auto barB = MakeBar(b);
    CheckSameImage(*barA, *barB, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
}

void TestStyles::redrawCapsPercent()
{
    auto bar = MakeBar({657, 33, 0, 150, 0});
    QCOMPARE(SavedPercent(*bar), 100);
    QCOMPARE(bar->get_Value(), 100);
    auto same = MakeBar({657, 33, 0, 100, 0});
    CheckSameImage(*bar, *same, QStringLiteral("capped"));
}

// Until a caption has been drawn the DC is OPAQUE and the hatch spaces take the tint; the first
// caption leaves it TRANSPARENT for good, and the spaces show the white background.
void TestStyles::customBrushBackgroundFollowsFirstCaption()
{
    auto bar = std::make_unique<Progress>();
    bar->Resize(657, 33);
    bar->let_Color(kBar);
    bar->let_BrushStyle(gdi::HS_CROSS);
    bar->let_Scrolling(7);
    bar->let_Value(50);
    // HS_CROSS: x mod 8 == 7 or y mod 8 == 7 is a hatch line.
    const Probes before {
        {7, 5, kBar}, {5, 7, kBar}, {5, 5, 0xE4BBA2}, {300, 20, 0xE4BBA2}, {324, 20, 0xE4BBA2}, {325, 20, kWhite},
    };
    CheckProbes(*bar, before, QStringLiteral("hatch before caption"));

    bar->let_ShowText(true);  // this redraw still paints the tint, then writes the caption
    bar->DrawProgressBar();  // the next one finds the DC transparent
    const Probes after {{7, 5, kBar}, {5, 7, kBar}, {5, 5, kWhite}, {200, 20, kWhite}};
    CheckProbes(*bar, after, QStringLiteral("hatch after caption"));

    bar->let_ShowText(false);
    CheckProbes(*bar, after, QStringLiteral("hatch after caption off"));
}

void TestStyles::hatchIndexes_data()
{
    QTest::addColumn<int>("brushStyle");
    QTest::addColumn<Probes>("probes");
    const gdi::COLORREF tint = 0xE4BBA2;
    QTest::newRow("HS_HORIZONTAL") << 0 << Probes {{5, 7, kBar}, {7, 5, tint}, {5, 5, tint}};
    QTest::newRow("HS_VERTICAL") << 1 << Probes {{7, 5, kBar}, {5, 7, tint}};
    QTest::newRow("HS_FDIAGONAL") << 2 << Probes {{5, 5, kBar}, {6, 5, tint}};
    QTest::newRow("HS_BDIAGONAL") << 3 << Probes {{5, 2, kBar}, {5, 5, tint}};
    QTest::newRow("HS_DIAGCROSS") << 5 << Probes {{5, 5, kBar}, {5, 2, kBar}, {6, 5, tint}};
    // HS_SOLID is a solid fill in the bar colour.
    QTest::newRow("HS_SOLID") << 6
                              << Probes {{5, 5, kBar}, {6, 5, kBar}, {7, 7, kBar}, {324, 30, kBar}, {325, 16, kWhite}};
    // An index the platform has no hatch for gives no brush: the bar stays empty.
    QTest::newRow("index 7") << 7 << Probes {{5, 5, kWhite}, {7, 7, kWhite}};
    QTest::newRow("index -1") << -1 << Probes {{5, 5, kWhite}, {7, 7, kWhite}};
}

void TestStyles::hatchIndexes()
{
    QFETCH(int, brushStyle);
    QFETCH(Probes, probes);
    auto bar = std::make_unique<Progress>();
    bar->Resize(657, 33);
    bar->let_Color(kBar);
    bar->let_BrushStyle(brushStyle);
    bar->let_Scrolling(7);
    bar->let_Value(50);
    CheckProbes(*bar, probes, QString::fromLatin1(QTest::currentDataTag()));
}

// A hatch index beyond a 16-bit integer overflows: the redraw stops and the window keeps the
// previous picture.
void TestStyles::brushStyleOverflowAbandonsRedraw()
{
    auto bar = MakeBar({657, 33, 7, 50, 0});
    const QImage before = ClientSnapshot(*bar);
    for (std::int32_t style : {32768, -32769, 70000}) {
        bar->let_BrushStyle(style);  // stored, no redraw
        bool failed = false;
        try {
            bar->let_Value(80);
        } catch (const ArithmeticError& e) {
            failed = true;
            QCOMPARE(e.result(), com::DISP_E_OVERFLOW);
        }
        QVERIFY2(failed, qPrintable(QStringLiteral("BrushStyle %1 did not overflow").arg(style)));
        QCOMPARE(ClientSnapshot(*bar), before);
    }
    bar->let_BrushStyle(32767);  // the largest 16-bit index is no hatch: an empty bar, no error
    bar->DrawProgressBar();
    CheckProbes(*bar, {{5, 5, kWhite}, {0, 0, gdi::GetSysColor(gdi::COLOR_3DLIGHT)}},
                QStringLiteral("BrushStyle 32767"));
}

void TestStyles::pictureStyle()
{
    // A 4 x 4 picture of distinct colours, tiled from the DC origin.
    std::uint32_t pixels[16];
    for (int i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | std::uint32_t(i * 0x0F0A05 + 0x102030);
    auto tile = [&](int x, int y) {
        const std::uint32_t argb = pixels[(y % 4) * 4 + (x % 4)];
        return gdi::RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    };
    com::ComPtr<com::IPicture> picture;
    *picture.put() = com::CreateStdPicture(com::PICTYPE_BITMAP, 4, 4, pixels, 4);

    auto bar = MakeBar({657, 33, 8, 50, 0});
    // Without a picture, only the sunken edge.
    CheckProbes(*bar,
                {{5, 16, kWhite},
                 {100, 16, kWhite},
                 {0, 16, gdi::GetSysColor(gdi::COLOR_3DSHADOW)},
                 {656, 16, gdi::GetSysColor(gdi::COLOR_3DHILIGHT)}},
                QStringLiteral("picture none"));

    bar->set_Image(picture.get());
    // The tiles cover x = 2 .. 326 (the width 325 from column 2) and rows 2 .. 30.
    CheckProbes(*bar,
                {{2, 2, tile(2, 2)},
                 {3, 2, tile(3, 2)},
                 {5, 7, tile(5, 7)},
                 {100, 16, tile(100, 16)},
                 {326, 30, tile(326, 30)},
                 {327, 16, kWhite},
                 {100, 31, kWhite},
                 {1, 16, kWhite},
                 {100, 1, kWhite}},
                QStringLiteral("picture tiled"));
    const int before = gdi::LiveObjectCount();
    bar->DrawProgressBar();
    QCOMPARE(gdi::LiveObjectCount(), before);  // the pattern brush is freed each time

    bar->set_Image(nullptr);
    CheckProbes(*bar, {{5, 16, kWhite}, {100, 16, kWhite}}, QStringLiteral("picture cleared"));
}

// The tiles cover x = 2 to 1 + mBarRect.right and rows 2 to H - 3: nothing at all when the bar
// has no width (0 % or below) or the control is 4 pixels high or less. The picture is then
// exactly the bar without a picture: the sunken edge on white.
void TestStyles::pictureWithoutExtentPaintsNothing_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("value");
    QTest::newRow("negative width") << 33 << -5;
    QTest::newRow("zero width") << 33 << 0;
    QTest::newRow("height 4") << 4 << 50;
    QTest::newRow("height 3") << 3 << 50;
    QTest::newRow("height 2, negative width") << 2 << -40;
}

void TestStyles::pictureWithoutExtentPaintsNothing()
{
    QFETCH(int, height);
    QFETCH(int, value);
    std::uint32_t pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    com::ComPtr<com::IPicture> picture;
    *picture.put() = com::CreateStdPicture(com::PICTYPE_BITMAP, 2, 2, pixels, 2);
    auto plain = MakeBar({657, height, 8, value, 0});
    auto tiled = MakeBar({657, height, 8, value, 0});
    tiled->set_Image(picture.get());
    CheckSameImage(*plain, *tiled, QStringLiteral("picture-without-extent"));
}

// An icon gives no pattern brush; the fill runs anyway with the DC's own brush and nothing
// fails or leaks.
void TestStyles::pictureThatIsNotABitmap()
{
    std::uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};
    com::ComPtr<com::IPicture> icon;
    *icon.put() = com::CreateStdPicture(com::PICTYPE_ICON, 2, 2, pixels, 2);
    auto bar = MakeBar({657, 33, 8, 50, 0});
    bar->set_Image(icon.get());
    const int before = gdi::LiveObjectCount();
    bar->DrawProgressBar();
    QCOMPARE(gdi::LiveObjectCount(), before);
    // Not the icon's colours: the DC's current (white stock) brush.
    CheckProbes(*bar, {{2, 2, kWhite}, {3, 2, kWhite}, {100, 16, kWhite}}, QStringLiteral("icon"));
}

// Search with a value far below 0: 100 - mPercent overflows 32 bits. The redraw stops, the window
// keeps the previous picture, and the member keeps its new value.
void TestStyles::overflowAbandonsRedrawAndCopy()
{
    auto bar = MakeBar({657, 33, 2, 50, 0});
    const QImage before = ClientSnapshot(*bar);
    bar->let_Max(1);
    QVERIFY_THROWS_EXCEPTION(ArithmeticError, bar->let_Value(-21474836));
    QCOMPARE(SavedPercent(*bar), -2147483600);
    QCOMPARE(ClientSnapshot(*bar), before);

    // The same percentage overflows OfficeXP's bar end (-2147483600 / 100 * 657).
    QVERIFY_THROWS_EXCEPTION(ArithmeticError, bar->let_Scrolling(3));
    QCOMPARE(ClientSnapshot(*bar), before);
    // Smooth copes: the fraction is raised to 0.
    bar->let_Scrolling(1);
    CheckProbes(*bar, {{4, 16, kBar}, {12, 16, kWhite}}, QStringLiteral("smooth negative"));
}

void TestStyles::paintRequestSwallowsFailure()
{
    auto bar = MakeBar({657, 33, 7, 50, 0});
    bar->let_BrushStyle(100000);
    const com::HRESULT hr = bar->Paint();
    QCOMPARE(hr, com::DISP_E_OVERFLOW);
    bar->let_BrushStyle(4);
    QCOMPARE(bar->Paint(), com::S_OK);
}

// Without a back buffer every step paints straight into the window's DC.
void TestStyles::noBackBufferPaintsWindowDirectly()
{
    gdi::Faults faults;
    faults.createCompatibleBitmap = true;
    gdi::SetFaults(faults);
    auto bar = std::make_unique<Progress>();
    bar->Resize(657, 33);  // still no back buffer
    gdi::SetFaults({});
    QCOMPARE(bar->get_hdc(), bar->ControlDC());
    bar->let_Color(kBar);
    bar->let_Scrolling(0);
    bar->let_Value(50);
    CheckProbes(*bar, Probes {{4, 16, kBar}, {10, 16, kWhite}, {330, 16, kWhite}} + FrameSides(),
                QStringLiteral("direct"));
}

// Search writes its own caption instead of the percentage; black over the white track.
void TestStyles::searchCaption()
{
    auto bar = MakeBar({657, 33, 2, 50, 0});
    const QImage plain = ClientSnapshot(*bar);
    bar->let_ShowText(true);
    const QImage captioned = ClientSnapshot(*bar);
    int black = 0;
    QRect box;
    for (int y = 0; y < captioned.height(); ++y)
        for (int x = 0; x < captioned.width(); ++x)
            if (captioned.pixel(x, y) != plain.pixel(x, y)) {
                QCOMPARE(captioned.pixel(x, y) & 0xFFFFFF, 0u);
                ++black;
                box |= QRect(x, y, 1, 1);
            }
    QVERIFY(black > 0);
    // A long text centred on the control, wider than a percentage would be.
    QVERIFY2(box.width() > 150, qPrintable(QString::number(box.width())));
    QVERIFY(qAbs(box.center().x() - 328) < 12);
}

void TestStyles::redrawCreatesNoLastingObjects()
{
    for (int style = -1; style <= 10; ++style) {
        auto bar = MakeBar({657, 33, style, 50, 0});
        bar->let_ShowText(true);
        const int before = gdi::LiveObjectCount();
        bar->DrawProgressBar();
        bar->DrawProgressBar();
        QVERIFY2(gdi::LiveObjectCount() == before, qPrintable(QString::number(style)));
    }
}

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
