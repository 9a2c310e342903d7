// progres-render, the command-line tool that draws the control to a PNG: run as a user would,
// with a fresh class registry (so it registers the library beside itself first), and compared
// with the same bar drawn in this process.
#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"
#include "progres/progress_control.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The tool is looked for in the directory that holds the library named by the build-time macro
// PROGRES_LIBRARY_PATH, so the two have to be built into the same place.
QString ToolPath()
{
    return QFileInfo(QStringLiteral(PROGRES_LIBRARY_PATH)).absolutePath() + QStringLiteral("/progres-render");
}

// What one call of the tool left behind. The -1 stays when the process could not be started or did
// not finish in time; it equals neither the 0 nor the 2 that the tests expect, so such a run fails
// them.
struct Run {
    int status = -1;
    QString errors;
};

}  // namespace

// Two kinds of check share runTool(): badFlags() looks at exit status and error text, while the
// others load the PNG that was written. For the expected picture a progres::Progress is set up in
// this process and its surface read directly, so tool and control are held to the same pixels
// instead of to stored images.
class TestRender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so a build without the tool reports
        // skipped tests and not failed ones.
        if (!QFileInfo::exists(ToolPath()))
            QSKIP("progres-render is not built (the tools area is not part of this build)");
        QVERIFY(m_dir.isValid());
        // Sets the colours for this process; runTool() passes the matching setting to the child
        // through its environment. Both sides need it, or bars drawn in system colours could
        // differ from one desktop to another.
        gdi::UseFixedSysColors(true);
    }

    void badFlags_data();
    void badFlags();
    void picturesMatchTheControl_data();
    void picturesMatchTheControl();
    void defaultsAreTheControls();
    void gallery();

private:
    Run runTool(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The registry file lives in the test's own temporary directory, so the user's settings
        // play no part. m_dir lasts as long as the test object, hence later runs see what the
        // first one registered.
        env.insert(QStringLiteral("VORLAN_CLASS_REGISTRY"), m_dir.filePath(QStringLiteral("classes.reg")));
        env.insert(QStringLiteral("VORLAN_GDI_SYSCOLORS"), QStringLiteral("fixed"));
        p.setProcessEnvironment(env);
        p.start(ToolPath(), args);
        // False also when the program never started, in which case there is no exit code to read
        // and the default Run goes back.
        if (!p.waitForFinished(60000)) return {};
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
    }

    QTemporaryDir m_dir;
};

void TestRender::badFlags_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString out = QStringLiteral("--out");
    // No row may produce this file; badFlags() looks for it after each run.
    const QString png = QStringLiteral("/tmp/never-written.png");
    QTest::newRow("unknown flag") << QStringList {"--colour", "5", out, png} << "unknown flag \"--colour\"";
    QTest::newRow("style not a number") << QStringList {"--style", "Metallic", out, png}
                                        << "bad value \"Metallic\" for --style";
    // One more than the largest signed 32-bit number, 2147483647.
    QTest::newRow("value beyond 32 bits")
        << QStringList {"--value", "2147483648", out, png} << "bad value \"2147483648\" for --value";
    QTest::newRow("size without x") << QStringList {"--size", "657", out, png} << "bad value \"657\" for --size";
    // Read as WIDTHxHEIGHT this is 0 by 33, not the hexadecimal number 0x33.
    QTest::newRow("size zero") << QStringList {"--size", "0x33", out, png} << "bad value \"0x33\" for --size";
    // Nine hexadecimal digits starting with 1 need 33 bits.
    QTest::newRow("color too long") << QStringList {"--color", "0x123456789", out, png}
                                    << "bad value \"0x123456789\" for --color";
    // Here --out comes first so that --value is the last argument and has nothing after it.
    QTest::newRow("missing value") << QStringList {out, png, "--value"} << "--value needs a value";
    QTest::newRow("no out") << QStringList {"--style", "1"} << "--out FILE.png is required";
    QTest::newRow("missing image") << QStringList {"--image", "/no/such/file.bmp", out, png}
                                   << "bad value \"/no/such/file.bmp\" for --image";
    // A value the control itself refuses: the CustomBrush hatch index overflows 16 bits.
    QTest::newRow("refused by the control")
        << QStringList {"--style", "7", "--brush-style", "70000", out, png} << "overflow";
}

void TestRender::badFlags()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = runTool(args);
    // Errors in the flags and a refusal by the control end with the same status; the message tells
    // them apart.
    QCOMPARE(run.status, 2);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/never-written.png")));
}

void TestRender::picturesMatchTheControl_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("showText");
    // The columns after the flags repeat them as plain numbers for setting up the control. The
    // colour has no column and is taken from the flags: 12937777 here and 0xC56A31 in the next row
    // are the same value, once in decimal and once in hexadecimal.
    QTest::newRow("Metallic 37% at the splash's size")
        << QStringList {"--style", "9", "--value", "37", "--size", "657x33", "--color", "12937777"} << 9 << 37 << 657
        << 33 << 0 << false;
    QTest::newRow("vertical Standard with caption")
        << QStringList {"--style", "0",        "--value",       "64", "--size",     "40x180",
                        "--color", "0xC56A31", "--orientation", "1",  "--show-text"}
        << 0 << 64 << 40 << 180 << 1 << true;
    QTest::newRow("MediaPlayer hex colour")
        << QStringList {"--style", "6", "--value", "80", "--size", "300x20", "--color", "0x00FF00"} << 6 << 80 << 300
        << 20 << 0 << false;
}

void TestRender::picturesMatchTheControl()
{
    QFETCH(QStringList, args);
    QFETCH(int, style);
    QFETCH(int, value);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, orientation);
    QFETCH(bool, showText);
    const QString out = m_dir.filePath(QStringLiteral("bar.png"));
    // All rows write to the same name, so the picture of the row before must go first, or it could
    // pass for this one's.
    QFile::remove(out);
    const Run run = runTool(args + QStringList {QStringLiteral("--out"), out});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    const QImage written(out);
    QCOMPARE(written.size(), QSize(width, height));

    // The same bar drawn here.
    progres::Progress bar;
    bar.Resize(width, height);
    // The value is the argument after --color, so a row must contain that flag. Base 0 lets
    // toLongLong() take both the decimal and the 0x form.
    const QStringList::const_iterator color = std::find(args.begin(), args.end(), "--color");
    bar.let_Color(std::int32_t(color[1].toLongLong(nullptr, 0)));
    bar.let_Orientation(orientation);
    bar.let_ShowText(showText);
    bar.let_Scrolling(style);
    bar.let_Value(value);
    const gdi::SurfaceView v = gdi::GetSurface(bar.ControlDC());
    // The surface's stride counts pixels of four bytes, while QImage wants bytes per line. This
    // constructor only wraps the bits; copy() cuts out the bar and gives the image its own memory.
    const QImage expected =
        QImage(reinterpret_cast<const uchar*>(v.bits), v.width, v.height, v.stride * 4, QImage::Format_RGB32)
            .copy(0, 0, width, height);
    const QImage actual = written.convertToFormat(QImage::Format_RGB32);
    // Compared pixel by pixel so that a failure names the place and both colours; the mask leaves
    // out the alpha byte.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("first difference at (%1, %2): tool %3, control %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(actual.pixel(x, y) & 0xFFFFFF, 6, 16)
                                     .arg(expected.pixel(x, y) & 0xFFFFFF, 6, 16)));
}

// With no property flags the picture is a newly placed control: 238 x 24, Standard at 0 % in the
// highlight colour.
void TestRender::defaultsAreTheControls()
{
    const QString out = m_dir.filePath(QStringLiteral("default.png"));
    const Run run = runTool({QStringLiteral("--out"), out});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    const QImage written = QImage(out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), QSize(238, 24));
    progres::Progress bar;
    const gdi::SurfaceView v = gdi::GetSurface(bar.ControlDC());
    const QImage expected =
        QImage(reinterpret_cast<const uchar*>(v.bits), v.width, v.height, v.stride * 4, QImage::Format_RGB32)
            .copy(0, 0, 238, 24);
    QCOMPARE(written, expected);
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the colour is
    // rebuilt channel by channel before comparing.
    const gdi::COLORREF highlight = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT);
    QCOMPARE(written.pixel(6, 12) & 0xFFFFFF,
             qRgb(gdi::GetRValue(highlight), gdi::GetGValue(highlight), gdi::GetBValue(highlight)) & 0xFFFFFFu);
}

void TestRender::gallery()
{
    const QString out = m_dir.filePath(QStringLiteral("gallery.png"));
    const Run run = runTool({QStringLiteral("--gallery"), QStringLiteral("--out"), out});
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    // The sums below come to 1126 x 396: for the width 20 + 130 + 960 + 16, for the height 20 + 24
    // + 280 + 72.
    const QImage sheet(out);
    // Ten rows of three 320 x 28 cells with labels, a header and margins.
    QCOMPARE(sheet.size(), QSize(10 * 2 + 130 + 3 * 320 + 2 * 8, 10 * 2 + 24 + 10 * 28 + 9 * 8));
    // MediaPlayer's row is the only one cleared to black.
    const int mediaRow = 10 + 24 + 6 * (28 + 8) + 14;
    // Row 6 is style 6. Its middle is at y = 10 + 24 + 6 * 36 + 14 = 264, and x = 143 lies three
    // pixels inside the first cell, past the margin and the label column.
    QCOMPARE(sheet.pixel(10 + 130 + 3, mediaRow) & 0xFFFFFF, 0u);
    // Style 9 in the same way: y = 34 + 324 + 14 = 372. The pixel 100 into the first cell only has
    // to be something other than white, which shows that a bar was drawn there.
    const int metallicRow = 10 + 24 + 9 * (28 + 8) + 14;
    QVERIFY((sheet.pixel(10 + 130 + 100, metallicRow) & 0xFFFFFF) != 0xFFFFFF);
}

QTEST_MAIN(TestRender)
#include "tst_styles_render.moc"
