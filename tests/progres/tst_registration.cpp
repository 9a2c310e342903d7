// The real libprogres.so seen from a container: self-registration into the class registry,
// creation by ProgID, driving the control by dispatch id only, unregistration, and hosting the
// control in a widget.
#include "progres/host/host.h"
#include "progres/host/host_widget.h"
#include "progres/server/progress_class.h"
#include "progres/com/registry.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <dlfcn.h>
#include <thread>

using namespace com;

namespace {

// The build supplies this path; the registry is expected to hold its canonical form, so the checks
// below resolve it first and do not compare this string directly.
const std::string kLibrary = PROGRES_LIBRARY_PATH;

// Returns the whole file as raw bytes, so that two states of the registry can be compared byte for
// byte as well as parsed.
std::string ReadFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// Reads a property by dispatch id and hands back two results: the call's outcome in *hr and the
// number from lVal. The number means something only when *hr is a success and the property is a
// 32-bit integer.
std::int32_t GetLong(IDispatch* d, DISPID id, HRESULT* hr)
{
    Variant v;
    *hr = GetProperty(d, id, &v);
    return v.lVal;
}

// One of many programs starting at once (see registersFromSixteenProcessesAtOnce): waits for the
// start signal, then registers the library and creates the control `count` times.
int RegisterChild(int argc, char** argv)
{
    // Five arguments: program name, mode switch, registry path, start file, count. The exit codes
    // tell the failures apart: 1 for a failed registration or creation, 2 for a wrong call, 3 for
    // a start signal that never came.
    if (argc != 5) return 2;
    QCoreApplication app(argc, argv);
    // Must come before the first registration, so that all the children write to the one file the
    // parent chose.
    SetClassRegistryPath(argv[2]);
    const QString start = QString::fromLocal8Bit(argv[3]);
    const int count = std::atoi(argv[4]);
    // The start signal is the mere existence of a file. The loop polls about once a millisecond
    // and gives up after some 30 seconds, so a parent that failed early leaves no child waiting
    // forever.
    for (int waited = 0; !QFileInfo::exists(start); ++waited) {
        if (waited > 30000) return 3;
        QThread::msleep(1);
    }
    for (int i = 0; i < count; ++i) {
        std::string error;
        if (FAILED(RegisterServer(kLibrary, &error))) {
            std::fprintf(stderr, "registration %d: %s\n", i, error.c_str());
            return 1;
        }
        // Declared inside the loop, so each pass starts with an empty pointer and creates a new
        // object instead of keeping the one from the pass before.
        ComPtr<IDispatch> bar;
        if (FAILED(CreateObject(progres::kProgId, bar.put(), &error))) {
            std::fprintf(stderr, "creation %d: %s\n", i, error.c_str());
            return 1;
        }
    }
    return 0;
}

// A copy of this program in a folder of its own (see ownLibraryBeforeTheRegistry): creates the
// control by ProgID and prints the file of the library whose code the object runs.
int BesideChild()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are locals that outlast app.
    int argc = 1;
    char name[] = "beside-child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::string error;
    ComPtr<IDispatch> bar;
    if (FAILED(CreateObject(progres::kProgId, bar.put(), &error))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The first entry of the object's table of functions lies in the library that made it.
    Dl_info info {};
    // The object begins with a pointer to its function table, so two dereferences give the address
    // of a function. dladdr then maps that address to the shared library containing it, which
    // shows where the code came from whatever the registry says.
    void* first = (*reinterpret_cast<void***>(bar.get()))[0];
    if (!dladdr(first, &info) || !info.dli_fname) return 2;
    // Printed without a newline, because the parent takes the entire output as the path.
    std::printf("%s", info.dli_fname);
    return 0;
}

}  // namespace

// Qt Test runs the private slots as tests in the order of declaration: initTestCase once at the
// start, init before each test and before each data row. A slot ending in _data supplies the rows
// for the test of the same name. The tests share one registry path, and init puts its file back to
// a known state.
class TestRegistration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        registry_ = (dir_.path() + "/classes.reg").toStdString();
        // Points this process at a file in the temporary folder, so that registering and
        // unregistering leave the user's own registry alone.
        SetClassRegistryPath(registry_);
        QCOMPARE(ClassRegistryPath(), registry_);
        QVERIFY(QFileInfo::exists(QString::fromStdString(kLibrary)));
    }

    // The test framework's watchdog and the library read the environment on other threads while
    // a program (or a test) points the registry elsewhere; other parts of the program set their
    // own variables meanwhile, which makes the environment grow and move.
    void registryPathWhileAnotherThreadReads()
    {
        // An empty path selects the default location. It is read once before the reader starts,
        // since the reader must be able to recognise it as one of the two legitimate answers.
        const std::string defaultPath = [] {
            SetClassRegistryPath({});
            return ClassRegistryPath();
        }();
        std::atomic<bool> stop {false};
        std::atomic<int> strange {0};
        std::thread reader([&] {
            while (!stop.load()) {
                const std::string path = ClassRegistryPath();
                // A good answer is either the default path or one that begins with registry_, as
                // every path set below does. Anything else would be a torn or stale string. It is
                // only counted here and judged on the main thread.
                if (path != defaultPath && path.rfind(registry_, 0) != 0) ++strange;
                qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT");
                qEnvironmentVariableIsSet("VORLAN_GDI_SYSCOLORS");
            }
        });
        for (int round = 0; round < 1500; ++round) {
            for (int k = 0; k < 40; ++k) {
                // Every fourth step goes back to the default, and the others use a path not used
                // before: round 2 with k = 5 gives the suffix ".85". The changing text keeps the
                // writer from storing the same value again and again.
                SetClassRegistryPath(k % 4 == 3 ? std::string() : registry_ + "." + std::to_string(round * 40 + k));
                qputenv(("VORLAN_TEST_PAD_" + std::to_string(k)).c_str(), "x");
            }
            // Removing the padding lets the environment grow afresh in the next round.
            for (int k = 0; k < 40; ++k) qunsetenv(("VORLAN_TEST_PAD_" + std::to_string(k)).c_str());
        }
        // The flag has to be set before the join, or the reader would never end. The join in turn
        // comes before the checks: a failing QCOMPARE returns from the function, and destroying a
        // thread that is still joinable terminates the program.
        stop = true;
        reader.join();
        // The last step of the loop, k = 39, has 39 % 4 = 3 and so leaves the default path
        // selected. The following tests need the temporary one again.
        SetClassRegistryPath(registry_);
        QCOMPARE(ClassRegistryPath(), registry_);
        QCOMPARE(strange.load(), 0);
    }

    // Two clerks' first start, parallel renders: every registration succeeds, every creation
    // finds the class, and the file ends with one well-formed entry of each key.
    void registersFromSixteenProcessesAtOnce()
    {
        const QString registry = dir_.filePath(QStringLiteral("parallel.reg"));
        const QString start = dir_.filePath(QStringLiteral("parallel.go"));
        // Both files must be absent: an old start file would release the first children before the
        // others are running, and an old registry would hide a lost entry.
        QFile::remove(registry);
        QFile::remove(start);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 16; ++i) {
            auto child = std::make_unique<QProcess>();
            // Only standard output is passed through. Standard error stays captured, so a child's
            // message can be shown if its exit code is not 0.
            child->setProcessChannelMode(QProcess::ForwardedOutputChannel);
            // Starts this same program again; main sees the switch and runs RegisterChild instead
            // of the tests. Each child registers and creates 25 times, which makes 400
            // registrations on one file.
            child->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--register-child"), registry, start, QStringLiteral("25")});
            QVERIFY(child->waitForStarted());
            children.push_back(std::move(child));
        }
        // Creating this file releases all sixteen children at nearly the same moment. It comes
        // only after each of them has started.
        QFile go(start);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        for (auto& child : children) {
            QVERIFY(child->waitForFinished(120000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QVERIFY2(child->exitCode() == 0, qPrintable(child->readAllStandardError()));
        }

        // The raw text is examined first, because a parser might merge or skip what a damaged
        // write leaves behind.
        const std::string text = ReadFile(registry.toStdString());
        QStringList sections;
        for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(';')) continue;
            if (line.startsWith('[') && line.endsWith(']')) {
                // Strips the brackets: "[Other.Thing]" has 13 characters, and the 11 from position
                // 1 are the name. Lower case makes two spellings of one key count as a repeat.
                sections << line.mid(1, line.size() - 2).toLower();
                continue;
            }
            // The equals sign must not be the first character, so a value without a name counts as
            // malformed too.
            QVERIFY2(line.indexOf('=') > 0, qPrintable("malformed line: " + line));
        }
        QCOMPARE(sections.count(QString(progres::kProgId).toLower()), 1);
        // The set drops repeats, so equal sizes mean that no section occurs twice.
        QCOMPARE(QSet<QString>(sections.begin(), sections.end()).size(), sections.size());
        QCOMPARE(sections.size(), 5);
        ClassRegistry reg;
        QVERIFY(reg.load(registry.toStdString()));
        // A missing value becomes an empty string, which cannot equal the expected text, so the
        // comparison fails with a readable message.
        QCOMPARE(reg.value(progres::kProgId, "CLSID").value_or(""), std::string(progres::kClassId));
        QCOMPARE(reg.value(std::string("CLSID\\") + progres::kClassId, "InprocServer32").value_or(""),
                 QFileInfo(QString::fromStdString(kLibrary)).canonicalFilePath().toStdString());
    }

    // A program finds its own library beside itself before the one the user's class registry
    // names (another build's, an older install's, a file that is not a library at all); the
    // registry still serves a program that has none beside it.
    void ownLibraryBeforeTheRegistry_data()
    {
        QTest::addColumn<QString>("beside");  // what the program folder holds: library, text, none
        QTest::addColumn<QString>("registered");  // what the registry names: library, text
        QTest::addColumn<QString>("served");  // beside, registered, or the start of the error
        const auto row = [](const char* name, const char* beside, const char* registered, const char* served) {
            QTest::newRow(name) << QString(beside) << QString(registered) << QString(served);
        };
        // Both places hold copies of the same library here, so only the file path can show which
        // one was loaded. That is why the child reports a path.
        row("another build registered", "library", "library", "beside");
        row("registered file not a library", "library", "text", "beside");
        row("none beside", "none", "library", "registered");
        row("beside file not a library", "text", "library", "registered");
        row("neither", "none", "text", "cannot load the control library");
    }
    void ownLibraryBeforeTheRegistry()
    {
        QFETCH(QString, beside);
        QFETCH(QString, registered);
        QFETCH(QString, served);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath("program") && dir.mkpath("other") && dir.mkpath("home/.local/share/Vorlan1"));
        const QString program =
            dir.filePath("program/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        // The program itself is copied, since "beside" refers to the folder of the running
        // executable. The build folder stays as it is.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString own = dir.filePath("program/libprogres.so");
        const QString other = dir.filePath("other/libprogres.so");
        // Puts the wanted content at a path and tells whether that worked. "none" writes nothing
        // and counts as success, so the file is simply absent.
        const auto place = [](const QString& what, const QString& path) {
            if (what == "library") return QFile::copy(QString::fromStdString(kLibrary), path);
            if (what != "text") return true;
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("not a library\n") > 0;
        };
        QVERIFY(place(beside, own));
        QVERIFY(place(registered, other));
        ClassRegistry reg;
        reg.setValue(progres::kProgId, "CLSID", progres::kClassId);
        // The registry names the file in "other" in every row; what varies is whether that file is
        // a real library.
        reg.setValue(std::string("CLSID\\") + progres::kClassId, "InprocServer32", other.toStdString());
        QVERIFY(reg.save(dir.filePath("home/.local/share/Vorlan1/classes.reg").toStdString()));

        // The user-wide registry of a temporary home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With these two variables gone and HOME replaced, the child arrives at the registry saved
        // above. A value inherited from this process could send it to a different file.
        env.remove("VORLAN_CLASS_REGISTRY");
        env.remove("XDG_DATA_HOME");
        env.insert("HOME", dir.filePath("home"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(program, {QStringLiteral("--beside-child")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        if (served == "beside" || served == "registered") {
            QVERIFY2(child.exitCode() == 0, qPrintable(err));
            // Both sides are made canonical, because the loader may report a path that differs in
            // spelling, for example through a symbolic link to the temporary folder.
            QCOMPARE(QFileInfo(out).canonicalFilePath(),
                     QFileInfo(served == "beside" ? own : other).canonicalFilePath());
        } else {
            QCOMPARE(child.exitCode(), 1);
            // The message must also name the registered file, so that a user can see which entry
            // is at fault.
            QVERIFY2(err.contains(served) && err.contains(other), qPrintable(err));
        }
    }

    void init()
    {
        // Another program's class, which our registration must leave alone.
        QFile f(QString::fromStdString(registry_));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Other.Thing]\nCLSID={11111111-2222-3333-4444-555555555555}\n");
    }

    void registerCreateDriveUnregister()
    {
        std::string error;
        ComPtr<IDispatch> bar;
        // Only Other.Thing is in the registry at this point, so the creation has to fail, and the
        // message has to name the ProgID asked for.
        QCOMPARE(CreateObject(progres::kProgId, bar.put(), &error), REGDB_E_CLASSNOTREG);
        QVERIFY2(error.find("Vorlan1.Progress") != std::string::npos
                     && error.find("not registered") != std::string::npos,
                 error.c_str());

        QCOMPARE(RegisterServer(kLibrary, &error), S_OK);
        ClassRegistry reg;
        QVERIFY(reg.load(registry_));
        const std::string cls = std::string("CLSID\\") + progres::kClassId;
        // Registration stores the resolved path, so the expected value is resolved in the same
        // way.
        const std::string path = QFileInfo(QString::fromStdString(kLibrary)).canonicalFilePath().toStdString();
        QCOMPARE(reg.value(progres::kProgId, "CLSID").value_or(""), std::string(progres::kClassId));
        QCOMPARE(reg.value(cls, "InprocServer32").value_or(""), path);
        QCOMPARE(reg.value(cls, "Control").value_or(""), std::string("1"));
        QCOMPARE(reg.value(cls, "DefaultInterface").value_or(""), std::string(progres::kDefaultInterfaceId));
        QCOMPARE(reg.value(cls, "EventInterface").value_or(""), std::string(progres::kEventInterfaceId));
        QCOMPARE(reg.value(std::string("TypeLib\\") + progres::kTypeLibId, "Name").value_or(""),
                 std::string("Vorlan1"));
        QVERIFY(reg.hasKey("Other.Thing"));

        const std::string once = ReadFile(registry_);
        QCOMPARE(RegisterServer(kLibrary, &error), S_OK);  // twice is harmless
        QCOMPARE(ReadFile(registry_), once);

        // Created by ProgID and driven by the member id of Value alone.
        QCOMPARE(CreateObject(progres::kProgId, bar.put(), &error), S_OK);
        QVERIFY(bar);
        HRESULT hr;
        QCOMPARE(GetLong(bar.get(), progres::dispid::Value, &hr), 0);
        QCOMPARE(hr, S_OK);
        // The reads give 0, 1 and 2 and the writes 1, 2 and 3, so the value ends at 3.
        for (int v = 1; v <= 3; ++v) {  // as the splash does it: read, add one, write
            const std::int32_t now = GetLong(bar.get(), progres::dispid::Value, &hr);
            QCOMPARE(PutProperty(bar.get(), progres::dispid::Value, MakeI4(now + 1)), S_OK);
        }
        QCOMPARE(GetLong(bar.get(), progres::dispid::Value, &hr), 3);
        // The number fits a 32-bit integer, yet the control refuses it with an overflow error. The
        // read that follows shows that a refused assignment leaves the old value, 3, in place.
        QCOMPARE(PutProperty(bar.get(), progres::dispid::Value, MakeI4(21474837)), DISP_E_OVERFLOW);
        QCOMPARE(GetLong(bar.get(), progres::dispid::Value, &hr), 3);

        // A second interface of the same object, which holds a reference of its own. No size has
        // been set, so the dimensions checked below are the control's initial ones.
        auto control = ComPtr<IControlObject>::query(bar.get(), IID_IControlObject);
        QVERIFY(control);
        const std::uint32_t* bits = nullptr;
        int w = 0, h = 0, stride = 0;
        QCOMPARE(control->GetWindowPixels(&bits, &w, &h, &stride), S_OK);
        QVERIFY(bits);
        QCOMPARE(w, 238);
        QCOMPARE(h, 24);

        // The library stays while an object of it lives.
        CoFreeUnusedLibraries();
        QCOMPARE(PutProperty(bar.get(), progres::dispid::Value, MakeI4(4)), S_OK);
        // RTLD_NOLOAD loads nothing: it returns a handle only if the library is already in memory.
        // That handle adds to the loader's count, so it has to be closed, or the library could not
        // go away below.
        void* loaded = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(loaded);
        dlclose(loaded);
        // Both pointers refer to the one object, so both must be released before the library is
        // free of objects.
        control.reset();
        bar.reset();
        CoFreeUnusedLibraries();  // no object left: the library goes
        QVERIFY(!dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD));

        QCOMPARE(UnregisterServer(kLibrary, &error), S_OK);
        // reg still holds what was loaded after the registration. A count of 1 therefore shows
        // both that the entries are gone from the file and that load replaces the earlier content.
        QVERIFY(reg.load(registry_));
        QCOMPARE(int(reg.keys().size()), 1);
        QCOMPARE(reg.keys()[0].name, std::string("Other.Thing"));
        // Cleared so that the text checked below can come only from this call.
        error.clear();
        QCOMPARE(CreateObject(progres::kProgId, bar.put(), &error), REGDB_E_CLASSNOTREG);
        QVERIFY(!bar);
        QVERIFY2(error.find("not registered") != std::string::npos, error.c_str());
    }

    void brokenRegistrations_data()
    {
        // Each row gives the registered server path, the class id, the expected result code and a
        // part of the message. The codes travel as int and are turned back into HRESULT for the
        // comparison.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("classId");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const QString ours = progres::kClassId;
        QTest::newRow("missing file") << "/nonexistent/libprogres.so" << ours << int(CO_E_DLLNOTFOUND) << "cannot load";
        QTest::newRow("relative path") << "libprogres.so" << ours << int(CO_E_DLLNOTFOUND) << "not an absolute path";
        QTest::newRow("not a control library")
            << QString::fromStdString(ReadlinkLibm()) << ours << int(CO_E_ERRORINDLL) << "not a control library";
        // The library itself is good and can be loaded; the failure comes one step later, when it
        // is asked for a class id it does not know.
        QTest::newRow("class not in the library")
            << QString::fromStdString(kLibrary) << "{11111111-2222-3333-4444-555555555555}"
            << int(CLASS_E_CLASSNOTAVAILABLE) << "does not provide";
    }
    void brokenRegistrations()
    {
        QFETCH(QString, server);
        QFETCH(QString, classId);
        QFETCH(int, result);
        QFETCH(QString, message);
        ClassRegistry reg;
        // The lookup takes two steps, from the ProgID to the class id and from there to the server
        // path. Both entries are written, so the failure comes from the server and not from a
        // missing key.
        reg.setValue("Broken.Thing", "CLSID", classId.toStdString());
        reg.setValue("CLSID\\" + classId.toStdString(), "InprocServer32", server.toStdString());
        QVERIFY(reg.save(registry_));
        ComPtr<IDispatch> object;
        std::string error;
        QCOMPARE(CreateObject("Broken.Thing", object.put(), &error), HRESULT(result));
        QVERIFY2(error.find(message.toStdString()) != std::string::npos, error.c_str());
        // A closing bracket ends a section line in the registry file, so a name containing one is
        // rejected as a bad class string rather than reported as not registered.
        QCOMPARE(CreateObject("Bad]Name", object.put(), &error), CO_E_CLASSSTRING);
    }

    // The widget a window puts the control in: it loads the saved data, shows the control's
    // pixels and repaints when the control redraws on an assignment.
    void hostedInAWidget()
    {
        std::string error;
        QCOMPARE(RegisterServer(kLibrary, &error), S_OK);
        ComPtr<PropertyBag> bag(NewPropertyBag(), false);
        ComPtr<IFont> font(NewFont("Arial", 8.25, 178), false);
        Variant f(MakeDispatch(ComPtr<IDispatch>::query(font.get(), IID_IDispatch).get()));
        bag->Write("font", &f);
        // 12937777 is 0xC56A31 with blue in the high byte: blue 0xC5, green 0x6A, red 0x31. Hence
        // the QColor(0x31, 0x6A, 0xC5) expected further down.
        const VARIANT color = MakeI4(12937777), scrolling = MakeI4(9), brush = MakeI4(0);
        bag->Write("brushstyle", &brush);
        bag->Write("color", &color);
        bag->Write("scrolling", &scrolling);

        QWidget window;
        // The window is the parent and deletes the host, so there is no delete here.
        auto* host = new ControlWidget(&window);
        host->setGeometry(0, 0, 657, 33);
        QVERIFY2(host->create(progres::kProgId, bag.get(), &error), error.c_str());
        // Attached before the first assignment, so that the counts below cover both the change of
        // Value and that of ShowText.
        QSignalSpy changes(host, &ControlWidget::propertyChanged);
        window.resize(657, 33);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(PutProperty(host->object(), progres::dispid::Value, MakeI4(50)), S_OK);
        QCoreApplication::processEvents();
        // Converted to the format of the control's own buffer, so the two images can be compared
        // pixel by pixel.
        const QImage shown = host->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(657, 33));
        auto control = ComPtr<IControlObject>::query(host->object(), IID_IControlObject);
        const std::uint32_t* bits = nullptr;
        int w = 0, h = 0, stride = 0;
        control->GetWindowPixels(&bits, &w, &h, &stride);
        QCOMPARE(QSize(w, h), QSize(657, 33));
        // QImage only wraps the buffer and does not copy it, so the control must stay alive and
        // unchanged until the comparison is done. The stride counts pixels, and the factor 4 turns
        // it into bytes: 657 pixels would be 2628.
        const QImage pixels(reinterpret_cast<const uchar*>(bits), w, h, stride * 4, QImage::Format_RGB32);
        QCOMPARE(shown, pixels);
        // At 50 % the bar's lower half ends in the bar colour 0xC56A31 just above the bottom.
        QCOMPARE(QColor(shown.pixel(100, 30)), QColor(0x31, 0x6A, 0xC5));
        // Half of 657 is about 328, so x = 100 lies in the filled part and x = 600 in the empty
        // part, which shows the background.
        QCOMPARE(QColor(shown.pixel(600, 30)), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(changes.count(), 0);  // Value reports no change
        PutProperty(host->object(), progres::dispid::ShowText, MakeBool(true));
        QCOMPARE(changes.count(), 1);
        host->release();
        QVERIFY(!host->object());
        QCOMPARE(UnregisterServer(kLibrary, &error), S_OK);
    }

private:
    // Finds a real shared library that is not a control library. The path must be absolute, since
    // a relative one would be refused earlier with a different error.
    static std::string ReadlinkLibm()
    {
        for (const char* p :
             {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib64/libm.so.6"})
            if (QFileInfo::exists(p)) return p;
        return "/lib/libm.so.6";
    }

    // Deletes the folder and the registry files in it when the test object is destroyed.
    QTemporaryDir dir_;
    std::string registry_;
};

int main(int argc, char** argv)
{
    // The child modes are handled before QApplication and the test framework are set up, so a
    // child does its one job and never runs the tests, which would start further children.
    if (argc > 1 && std::strcmp(argv[1], "--register-child") == 0) return RegisterChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--beside-child") == 0) return BesideChild();
    QApplication app(argc, argv);
    TestRegistration test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_registration.moc"
