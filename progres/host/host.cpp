// The container's side: class registry look-ups, loading control libraries, creating objects.
#include "progres/host/host.h"

#include "progres/com/registry.h"
#include "progres/com/entry_points.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QString>
#include <cstdlib>
#include <memory>
#include <map>

namespace com {
namespace {

// One entry of the table of loaded libraries, with the entry points looked up once at load time.
// getClassObject is never null in a stored entry, because LoadLibrary refuses a library without
// it; canUnloadNow may be null, and such a library stays loaded.
struct Library {
    std::shared_ptr<QLibrary> handle;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

// The table is keyed by the path string exactly as given, so two spellings of one file make two
// entries. A map keeps its elements in place when others are added, which lets LoadLibrary hand
// out pointers into it; such a pointer ends when CoFreeUnusedLibraries erases the entry.
std::map<std::string, Library>& Libraries()
{
    static std::map<std::string, Library> libs;
    return libs;
}

void SetError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

// Accepts a name that can serve as one registry key. A backslash joins the parts of a key, as in
// "CLSID\" followed by the class id, so refusing it keeps a program id from reaching into another
// key's subtree. Null and empty names are refused too.
bool ValidName(const char* s)
{
    if (!s || !*s) return false;
    for (; *s; ++s)
        if (*s == '[' || *s == ']' || *s == '\n' || *s == '\r' || *s == '=' || *s == '\\') return false;
    return true;
}

// Loads a control library once; later calls give the same one.
HRESULT LoadLibrary(const std::string& path, Library** out, std::string* error)
{
    auto& libs = Libraries();
    if (auto it = libs.find(path); it != libs.end()) {
        *out = &it->second;
        return S_OK;
    }
    // Only a full path: never a search of the loader's library folders for a bare name.
    if (path.empty() || !QDir::isAbsolutePath(QString::fromStdString(path))) {
        SetError(error, "the control library path \"" + path + "\" is not an absolute path");
        return CO_E_DLLNOTFOUND;
    }
    // Every symbol resolved at once, none of them lent to libraries loaded later.
    auto handle = std::make_shared<QLibrary>(QString::fromStdString(path));
    handle->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    // The file test comes first because QLibrary, given a name it cannot find, goes on to try it
    // with the platform's prefixes and suffixes; only the file named may be loaded.
    if (!QFileInfo(handle->fileName()).isFile() || !handle->load()) {
        const QString why =
            QFileInfo(handle->fileName()).isFile() ? handle->errorString() : QStringLiteral("no such file");
        SetError(error, "cannot load the control library " + path + ": " + why.toStdString());
        return CO_E_DLLNOTFOUND;
    }
    Library lib;
    lib.handle = handle;
    lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(handle->resolve("DllGetClassObject"));
    lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(handle->resolve("DllCanUnloadNow"));
    if (!lib.getClassObject) {
        // Destroying a QLibrary does not unload its library, so a file turned down here has to be
        // unloaded explicitly. Nothing is stored, and a later call with the same path tries again.
        handle->unload();
        SetError(error, path + " is not a control library (it has no DllGetClassObject)");
        return CO_E_ERRORINDLL;
    }
    *out = &libs.emplace(path, lib).first->second;
    return S_OK;
}

// Runs one parameterless entry point of the library at `path`, for both registering and
// unregistering. The library stays in the table afterwards, until CoFreeUnusedLibraries lets it
// go.
HRESULT CallRegistration(const std::string& path, const char* entry, std::string* error)
{
    Library* lib = nullptr;
    if (HRESULT hr = LoadLibrary(path, &lib, error); FAILED(hr)) return hr;
    auto fn = reinterpret_cast<DllRegisterServerFn>(lib->handle->resolve(entry));
    if (!fn) {
        SetError(error, path + " has no " + entry);
        return CO_E_ERRORINDLL;
    }
    const HRESULT hr = fn();
    if (FAILED(hr))
        SetError(error,
                 std::string(entry) + " of " + path + " failed: " + DescribeResult(hr) + " (class registry "
                     + ClassRegistryFile() + ")");
    return hr;
}

// The class factory of `clsid`, from the library that serves the class: the control library
// beside the program when it is there and provides the class, else the library the class registry
// names. A registration left by another build or an older install never wins over the program's
// own library; the registry still serves whatever is not beside the program.
HRESULT ServingClassFactory(REFCLSID clsid, IClassFactory** factory, std::string* error)
{
    *factory = nullptr;
    // applicationDirPath needs an application object, so without one the search goes straight to
    // the class registry.
    if (QCoreApplication::instance()) {
        const std::string own = QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QString::fromStdString(ControlLibraryName()))
                                    .toStdString();
        Library* lib = nullptr;
        // Passing no error string keeps this attempt silent: a missing library, or one that lacks
        // the class, only means that the registry is asked next.
        if (SUCCEEDED(LoadLibrary(own, &lib, nullptr))
            && SUCCEEDED(lib->getClassObject(&clsid, &IID_IClassFactory, reinterpret_cast<void**>(factory)))
            && *factory)
            return S_OK;
        *factory = nullptr;
    }

    // Room for a braced class id: 38 characters ({8-4-4-4-12} hex digits) and the terminating NUL.
    char text[39];
    GuidToString(clsid, text);
    ClassRegistry reg;
    std::string why;
    if (!ReadClassRegistry(ClassRegistryFile(), &reg, &why)) {
        SetError(error, why);
        return REGDB_E_CLASSNOTREG;
    }
    const auto path = reg.value(std::string("CLSID\\") + text, "InprocServer32");
    if (!path) {
        SetError(error,
                 std::string("class ") + text + " is not registered (class registry " + ClassRegistryFile() + ")");
        return REGDB_E_CLASSNOTREG;
    }
    Library* lib = nullptr;
    if (HRESULT hr = LoadLibrary(*path, &lib, error); FAILED(hr)) return hr;
    const HRESULT hr = lib->getClassObject(&clsid, &IID_IClassFactory, reinterpret_cast<void**>(factory));
    // Success with a null factory counts as failure too, and is reported as
    // CLASS_E_CLASSNOTAVAILABLE, so callers may use the factory after any success code.
    if (FAILED(hr) || !*factory) {
        *factory = nullptr;
        SetError(error, *path + " does not provide class " + text + ": " + DescribeResult(hr));
        return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
    }
    return S_OK;
}

}  // namespace

std::string ControlLibraryName()
{
#ifdef Q_OS_WIN
    return "libprogres.dll";
#else
    return "libprogres.so";
#endif
}

std::string ClassRegistryPath() { return ClassRegistryFile(); }

void SetClassRegistryPath(const std::string& path)
{
    // Through the toolkit's locked environment functions: a plain setenv may free the
    // environment under another thread that is reading it at the same moment.
    if (path.empty())
        qunsetenv("VORLAN_CLASS_REGISTRY");
    else
        qputenv("VORLAN_CLASS_REGISTRY", QByteArray::fromStdString(path));
}

// An unreadable registry, an unknown program id and a malformed class id all give
// REGDB_E_CLASSNOTREG; only a name that ValidName refuses gives CO_E_CLASSSTRING.
HRESULT CLSIDFromProgID(const char* progId, CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    if (!ValidName(progId)) return CO_E_CLASSSTRING;
    ClassRegistry reg;
    if (!ReadClassRegistry(ClassRegistryFile(), &reg)) return REGDB_E_CLASSNOTREG;
    const auto id = reg.value(progId, "CLSID");
    if (!id || !GuidFromString(id->c_str(), clsid)) return REGDB_E_CLASSNOTREG;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, REFIID iid, void** object, std::string* error)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    if (HRESULT hr = ServingClassFactory(clsid, &factory, error); FAILED(hr)) return hr;
    const HRESULT hr = factory->CreateInstance(nullptr, iid, object);
    // The factory reference is given back whether or not creation succeeded; it was needed for
    // this one call only.
    factory->Release();
    if (FAILED(hr)) {
        char text[39];
        GuidToString(clsid, text);
        SetError(error, std::string("creating an object of class ") + text + " failed: " + DescribeResult(hr));
    }
    return hr;
}

// The program id is always resolved through the class registry, even when the library beside the
// program then serves the class. CLSIDFromProgID gives no text, so its failures are described
// here; later ones are described by CoCreateInstance.
HRESULT CreateObject(const char* progId, IDispatch** object, std::string* error)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    CLSID clsid;
    if (HRESULT hr = CLSIDFromProgID(progId, &clsid); FAILED(hr)) {
        SetError(error,
                 std::string(progId ? progId : "(null)") + ": " + DescribeResult(hr) + " (class registry "
                     + ClassRegistryFile() + ")");
        return hr;
    }
    return CoCreateInstance(clsid, IID_IDispatch, reinterpret_cast<void**>(object), error);
}

HRESULT RegisterServer(const std::string& libraryPath, std::string* error)
{
    return CallRegistration(libraryPath, "DllRegisterServer", error);
}

HRESULT UnregisterServer(const std::string& libraryPath, std::string* error)
{
    return CallRegistration(libraryPath, "DllUnregisterServer", error);
}

void CoFreeUnusedLibraries()
{
    auto& libs = Libraries();
    for (auto it = libs.begin(); it != libs.end();) {
        // Compared with S_OK itself because S_FALSE, the answer of a library still in use, also
        // passes SUCCEEDED.
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            it->second.handle->unload();
            // The entry must go with the library, since its function pointers are dead after the
            // unload; the next LoadLibrary of this path loads it afresh. erase returns the
            // following entry, so the loop does not advance again.
            it = libs.erase(it);
        } else {
            ++it;
        }
    }
}

IFont* NewFont(const char* name, double points, int charset, bool bold, bool italic)
{
    IFont* f = CreateStdFont(name, points, charset);
    f->SetBold(bold);
    f->SetItalic(italic);
    return f;
}

IPicture* LoadPicture(const std::string& path, std::string* error)
{
    QImage image(QString::fromStdString(path));
    if (image.isNull()) {
        SetError(error, "cannot read the picture " + path);
        return nullptr;
    }
    // Format_RGB32 gives four bytes per pixel whatever the file held, which makes the division
    // below a row stride in pixels: 640 pixels take 2560 bytes, and 2560 / 4 = 640.
    image = image.convertToFormat(QImage::Format_RGB32);
    return CreateStdPicture(PICTYPE_BITMAP, image.width(), image.height(),
                            reinterpret_cast<const std::uint32_t*>(image.constBits()), int(image.bytesPerLine() / 4));
}

PropertyBag* NewPropertyBag() { return PropertyBag::Create(); }

}  // namespace com
