// The start-up splash Fo: its layout, its bar made by ProgID from the saved properties, the 100
// ticks that open the main window once, what it calls of the control, and the ways it still
// reaches the main window when the bar cannot be made.
#include "app/splash.h"

#include "data_access/database.h"
#include "forms/form.h"
#include "forms/form_internal.h"
#include "tests/app/recording_bar.h"
#include "tests/support/test_database.h"  // processEvents

#include "progres/host/host.h"
#include "progres/host/host_widget.h"
#include "progres/com/objects.h"
#include "progres/com/registry.h"
#include "progres/server/progress_class.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>

namespace {

// The built control library: build/app beside build/tests/app.
QString BuiltLibrary()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../app/libprogres.so"));
}

std::int32_t ReadLong(com::IDispatch* object, com::DISPID id)
{
    com::Variant v;
    if (com::FAILED(com::GetProperty(object, id, &v))) return -1;
    com::Variant l;
    com::VariantChangeType(&l, &v, com::VT_I4);
    return l.lVal;
}

// DllCanUnloadNow of the loaded library: S_OK once it holds no objects.
com::HRESULT LibraryCanUnload(const QString& path)
{
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return com::S_OK;  // not loaded at all
    using Fn = com::HRESULT (*)();
    auto fn = reinterpret_cast<Fn>(dlsym(handle, "DllCanUnloadNow"));
    const com::HRESULT hr = fn ? fn() : com::E_FAIL;
    dlclose(handle);
    return hr;
}

std::string IidText(const com::IID& iid)
{
    char text[39];
    com::GuidToString(iid, text);
    return text;
}

// Points the class registry's Progress class at the recording library (recording_bar.h).
bool RegisterRecordingBar(std::string* error)
{
    return com::UpdateClassRegistry(
        com::ClassRegistryPath(),
        [](com::ClassRegistry& reg, void*) {
            reg.setValue(progres::kProgId, "CLSID", progres::kClassId);
            reg.setValue(std::string("CLSID\\") + progres::kClassId, "InprocServer32", RECORDING_BAR);
            return true;
        },
        nullptr, error);
}

}  // namespace

class TestSplash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void barMadeFromSavedProperties();
    void hundredTicksOpenMainOnce();
    void timerFillsTheBar();
    void failingBarStillOpensMain();
    void withoutLibraryMainOpensAtOnce();
    void closedEarlyEndsTheRun();

private:
    // Every splash from now on gets its bar through the recording library; Invoke fails once
    // failFrom calls were made (-1: never).
    void recordBar(int failFrom = -1);

    RecordingLog* m_log = nullptr;
    QTemporaryDir m_registryDir;
    QTemporaryDir m_programDir;  // holds the library, as the program folder does
    QTemporaryDir m_emptyDir;  // a program folder without it
    int m_mainBuilt = 0;
    int m_endCalls = 0;
};

void TestSplash::initTestCase()
{
    if (!QFileInfo::exists(BuiltLibrary())) QSKIP("libprogres.so is not built in this build");
    QVERIFY(m_registryDir.isValid() && m_programDir.isValid() && m_emptyDir.isValid());
    // One place for the library for the whole run: a loaded library keeps the path it was
    // first loaded from.
    QVERIFY(QFile::link(BuiltLibrary(), m_programDir.filePath(QStringLiteral("libprogres.so"))));
    // The recording library, loaded for the whole run so that its log stays.
    void* recording = dlopen(RECORDING_BAR, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(recording, dlerror());
    auto log = reinterpret_cast<RecordingBarLogFn>(dlsym(recording, "RecordingBarLog"));
    QVERIFY(log);
    m_log = log();
    m_log->realLibrary = m_programDir.filePath(QStringLiteral("libprogres.so")).toStdString();
    forms::registerForm(QStringLiteral("main"), [this] {
        ++m_mainBuilt;
        return new forms::Form(QStringLiteral("main"));
    });
    forms::setEndProgramHandler([this] { ++m_endCalls; });
}

void TestSplash::init()
{
    // An empty class registry: the splash registers the library beside the program itself.
    data::Database::setProgramFolder(m_programDir.path());
    const QString registry = m_registryDir.filePath(QStringLiteral("classes.reg"));
    QFile::remove(registry);
    com::SetClassRegistryPath(registry.toStdString());
    m_mainBuilt = 0;
    m_endCalls = 0;
    m_log->failFrom = -1;
    m_log->calls.clear();
    m_log->other.clear();
}

void TestSplash::cleanup()
{
    forms::unloadAll();
    testing_support::processEvents();
}

void TestSplash::recordBar(int failFrom)
{
    std::string error;
    QVERIFY2(RegisterRecordingBar(&error), error.c_str());
    m_log->failFrom = failFrom;
}

void TestSplash::layout()
{
    app::Fo fo;
    QCOMPARE(fo.objectName(), QStringLiteral("Fo"));
    QCOMPARE(fo.caption(), QStringLiteral("Loading..."));
    QVERIFY(fo.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(fo.windowType(), Qt::SplashScreen);  // no taskbar entry
    // 2715, 3075, 10020 x 1200 twips.
    QCOMPARE(fo.pos(), QPoint(181, 205));
    QCOMPARE(fo.size(), QSize(668, 80));
    QCOMPARE(fo.palette().color(fo.backgroundRole()), QGuiApplication::palette().color(QPalette::WindowText));

    QLabel* label = fo.label1();
    QCOMPARE(label->objectName(), QStringLiteral("Label1"));
    QCOMPARE(label->text(), QStringLiteral(" در حال بارگذاري..."));
    QCOMPARE(label->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute),
             Qt::AlignRight | Qt::AlignAbsolute);  // right on the screen, in any direction
    QCOMPARE(label->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(label->geometry(), QRect(216, 48, 161, 25));
    QCOMPARE(label->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(label->font().pointSizeF(), 8.25);
    QCOMPARE(label->palette().color(label->foregroundRole()),
             QGuiApplication::palette().color(QPalette::HighlightedText));

    QVERIFY(fo.hasBar());
    QCOMPARE(fo.progress1()->objectName(), QStringLiteral("Progress1"));
    QCOMPARE(fo.progress1()->geometry(), QRect(8, 8, 657, 33));
    QCOMPARE(fo.timer1()->interval(), 10);
    QVERIFY(fo.timer1()->isActive());
}

// The four saved properties reach the control; everything else keeps its default.
void TestSplash::barMadeFromSavedProperties()
{
    app::Fo fo;
    QVERIFY2(fo.hasBar(), qPrintable(fo.barError()));
    com::IDispatch* bar = fo.progress1()->object();
    QCOMPARE(ReadLong(bar, progres::dispid::Color), 12937777);
    QCOMPARE(ReadLong(bar, progres::dispid::Scrolling), 9);
    QCOMPARE(ReadLong(bar, progres::dispid::Value), 0);
    QCOMPARE(ReadLong(bar, progres::dispid::Max), 100);
    QCOMPARE(ReadLong(bar, progres::dispid::Min), 0);
    com::Variant font;
    QVERIFY(com::SUCCEEDED(com::GetProperty(bar, progres::dispid::Font, &font)));
    auto f = com::ComPtr<com::IFont>::query(font.punkVal, com::IID_IFont);
    QVERIFY(f);
    QCOMPARE(QString::fromStdString(f->Name()), QStringLiteral("Arial"));
    QCOMPARE(f->Size(), 8.25);
    QCOMPARE(f->Charset(), 178);

    // The empty Metallic bar: the silver track, no caption.
    const QImage shot = fo.progress1()->grab().toImage();
    QCOMPARE(shot.pixel(300, 28) & 0xFFFFFF, 0xC0C0C0u);
    QCOMPARE(shot.pixel(328, 16) & 0xFFFFFF, 0xC0C0C0u);
}

void TestSplash::hundredTicksOpenMainOnce()
{
    recordBar();
    app::showSplash();
    app::Fo* fo = forms::findForm<app::Fo>(QStringLiteral("Fo"));
    QVERIFY(fo);
    QVERIFY2(fo->hasBar(), qPrintable(fo->barError()));
    QVERIFY(fo->isVisible());
    const QString library = data::Database::programFolder() + "/libprogres.so";
    QCOMPARE(LibraryCanUnload(library), com::S_FALSE);  // the control is alive
    fo->timer1()->stop();  // the test ticks by hand

    for (int tick = 1; tick < 100; ++tick) {
        fo->tick();
        QCOMPARE(m_mainBuilt, 0);
    }
    QCOMPARE(ReadLong(fo->progress1()->object(), progres::dispid::Value), 99);
    std::vector<RecordedCall>& calls = m_log->calls;
    calls.clear();
    fo->tick();
    QCOMPARE(m_mainBuilt, 1);
    QVERIFY(forms::findForm(QStringLiteral("main"))->isVisible());
    QCOMPARE(forms::findForm(QStringLiteral("Fo")), nullptr);

    // The hundredth tick: read 99, write 100, read 100; then the bar is let go.
    QCOMPARE(calls.size(), 3u);
    QCOMPARE(calls[0].flags, com::DISPATCH_PROPERTYGET);
    QCOMPARE(calls[1].flags, com::DISPATCH_PROPERTYPUT);
    QCOMPARE(calls[1].value, 100);
    QCOMPARE(calls[2].flags, com::DISPATCH_PROPERTYGET);
    QCOMPARE(m_log->live, 0);
    testing_support::processEvents();
    QCOMPARE(LibraryCanUnload(library), com::S_OK);  // the control was destroyed
    QCOMPARE(m_endCalls, 0);
    // Nothing but the host's own look for the control's window side: no other interface, no
    // member by name.
    QCOMPARE(m_log->other, std::vector<std::string> {"QueryInterface " + IidText(com::IID_IControlObject)});
}

// Timer1 itself fills the bar: about a second of 10-millisecond ticks.
void TestSplash::timerFillsTheBar()
{
    recordBar();
    app::showSplash();
    QTRY_COMPARE_WITH_TIMEOUT(m_mainBuilt, 1, 20000);
    QTRY_VERIFY(forms::findForm(QStringLiteral("Fo")) == nullptr);
    QCOMPARE(m_log->calls.size(), 300u);
    for (const RecordedCall& c : m_log->calls) QCOMPARE(c.id, progres::dispid::Value);
    QCOMPARE(m_log->other, std::vector<std::string> {"QueryInterface " + IidText(com::IID_IControlObject)});
    QCOMPARE(m_log->live, 0);
}

// A bar whose Value calls start failing ends the splash early: the program still starts.
void TestSplash::failingBarStillOpensMain()
{
    recordBar(3);
    app::showSplash();
    app::Fo* fo = forms::findForm<app::Fo>(QStringLiteral("Fo"));
    QVERIFY(fo && fo->hasBar());
    fo->timer1()->stop();
    fo->tick();  // read, write, read: all answered
    QCOMPARE(m_mainBuilt, 0);
    fo->tick();  // the read fails
    QCOMPARE(m_mainBuilt, 1);
    QCOMPARE(forms::findForm(QStringLiteral("Fo")), nullptr);
    QCOMPARE(m_log->calls.size(), 4u);
    QCOMPARE(m_log->live, 0);
    QCOMPARE(m_endCalls, 0);
}

// No library beside the program and nothing registered: the main window opens at once.
void TestSplash::withoutLibraryMainOpensAtOnce()
{
    data::Database::setProgramFolder(m_emptyDir.path());
    app::showSplash();
    QCOMPARE(m_mainBuilt, 1);
    QVERIFY(forms::findForm(QStringLiteral("main"))->isVisible());
    testing_support::processEvents();
    QCOMPARE(forms::findForm(QStringLiteral("Fo")), nullptr);
    QCOMPARE(m_endCalls, 0);
}

// Closing the splash before the bar is full (Alt+F4) leaves no window: the run ends.
void TestSplash::closedEarlyEndsTheRun()
{
    app::showSplash();
    app::Fo* fo = forms::findForm<app::Fo>(QStringLiteral("Fo"));
    QVERIFY(fo && fo->hasBar());
    fo->timer1()->stop();
    fo->tick();
    QVERIFY(fo->close());
    QCOMPARE(m_endCalls, 1);
    QCOMPARE(m_mainBuilt, 0);
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
