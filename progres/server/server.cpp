// The library side: the class factory of Progress and the four library entry points.
#include "progres/com/entry_points.h"

#include "progres/arith.h"
#include "progres/server/progress_class.h"
#include "progres/com/registry.h"
#include "progres/server/progress_object.h"
#include "platform/platform_files.h"

#include <QFileInfo>
#include <QString>
#include <atomic>
#include <string>

namespace com {
// Read by DllCanUnloadNow, so that a font, picture or bag still held by a client keeps the library
// loaded after the last control is gone.
extern std::atomic<int> g_liveObjects;  // font and picture objects and bags of this module
}

namespace progres {
namespace {

using namespace com;

// LockServer(true) calls less LockServer(false) calls. Atomic, so that calls from different
// threads lose no count.
std::atomic<int> g_serverLocks {0};

// The library's version record, which tells setup tools that it registers itself
// (readelf -p .vorlan.version libprogres.so).
[[gnu::used, gnu::section(".vorlan.version")]] const char kVersionInfo[] =
    "FileDescription=Vorlan1 progress bar control\nOriginalFilename=libprogres.so\nOLESelfRegister\n";

class ProgressFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryOwn(static_cast<IClassFactory*>(this), IID_IClassFactory, iid, object);
    }
    // The factory lives as long as the library.
    ULONG AddRef() override { return 2; }
    // The counts are constants because the factory is a static object that must never be deleted.
    // References to it are therefore not counted: a client that holds nothing but the factory
    // needs LockServer(true) to make DllCanUnloadNow answer S_FALSE.
    ULONG Release() override { return 1; }

    // Exceptions must not cross the COM boundary, so each one caught here becomes an HRESULT.
    // ControlError carries its own result; bad_alloc has to be caught before std::exception, its
    // base class.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ProgressObject* p = nullptr;
        try {
            p = ProgressObject::Create();
        } catch (const ControlError& e) {
            return e.result();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::exception&) {
            return E_FAIL;
        }
        // Create hands over one reference. QueryInterface adds the caller's, and Release then
        // drops the first: 1, 2, 1 on success. When the interface is refused, the count goes from
        // 1 to 0 and the new control is destroyed.
        const HRESULT hr = p->QueryInterface(iid, object);
        p->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) override
    {
        g_serverLocks += lock ? 1 : -1;
        return S_OK;
    }
};

ProgressFactory g_factory;

// The absolute path of this library, as the loader found it.
std::string OwnPath() { return platform::modulePathOf(reinterpret_cast<const void*>(&OwnPath)).toStdString(); }

// Register and Unregister both take their keys from these helpers, so what one writes the other
// finds.
std::string ClassKey() { return std::string("CLSID\\") + kClassId; }
std::string TypeLibKey() { return std::string("TypeLib\\") + kTypeLibId; }
std::string InterfaceKey(const char* id) { return std::string("Interface\\") + id; }

// `arg` must point to a std::string with the library's path. It is a local of DllRegisterServer,
// so it must not be kept beyond the call.
bool Register(ClassRegistry& reg, void* arg)
{
    const std::string& path = *static_cast<const std::string*>(arg);
    const std::string cls = ClassKey();
    reg.setValue(cls, "@", kClassName);
    reg.setValue(cls, "InprocServer32", path);
    reg.setValue(cls, "ProgID", kProgId);
    reg.setValue(cls, "TypeLib", kTypeLibId);
    reg.setValue(cls, "Control", "1");
    reg.setValue(cls, "DefaultInterface", kDefaultInterfaceId);
    reg.setValue(cls, "EventInterface", kEventInterfaceId);
    reg.setValue(kProgId, "@", kClassName);
    reg.setValue(kProgId, "CLSID", kClassId);
    reg.setValue(TypeLibKey(), "Name", kTypeLibName);
    reg.setValue(TypeLibKey(), "Path", path);
    reg.setValue(InterfaceKey(kDefaultInterfaceId), "@", "_Progress");
    reg.setValue(InterfaceKey(kDefaultInterfaceId), "TypeLib", kTypeLibId);
    reg.setValue(InterfaceKey(kEventInterfaceId), "@", "__Progress");
    reg.setValue(InterfaceKey(kEventInterfaceId), "TypeLib", kTypeLibId);
    return true;
}

bool Unregister(ClassRegistry& reg, void*)
{
    // These are the five keys Register writes to; a key added there must be added here too. `|=`
    // does not short-circuit, so removeKey runs for each key even after one has reported a change.
    bool changed = false;
    for (const std::string& key : {ClassKey(), std::string(kProgId), TypeLibKey(), InterfaceKey(kDefaultInterfaceId),
                                   InterfaceKey(kEventInterfaceId)})
        changed |= reg.removeKey(key);
    return changed;
}

}  // namespace
}  // namespace progres

#ifdef Q_OS_WIN
#define PROGRES_EXPORT extern "C" __declspec(dllexport)
#else
// C linkage keeps the names unmangled for lookup by name; default visibility exports them even
// when the build hides symbols.
#define PROGRES_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PROGRES_EXPORT com::HRESULT DllGetClassObject(const com::CLSID* clsid, const com::IID* iid, void** object)
{
    if (!clsid || !iid || !object) return com::E_POINTER;
    *object = nullptr;
    // The out pointer is already null here, so a refused class leaves the caller no stale pointer.
    if (!(*clsid == progres::CLSID_Progress)) return com::CLASS_E_CLASSNOTAVAILABLE;
    return progres::g_factory.QueryInterface(*iid, object);
}

PROGRES_EXPORT com::HRESULT DllCanUnloadNow()
{
    // One count above zero is enough for S_FALSE: with no control alive and no lock, a single font
    // still gives it. After S_OK the library may be unloaded, and with it the code that living
    // objects run.
    const bool busy = progres::ProgressObject::LiveCount() > 0 || com::g_liveObjects > 0 || progres::g_serverLocks > 0;
    return busy ? com::S_FALSE : com::S_OK;
}

PROGRES_EXPORT com::HRESULT DllRegisterServer()
{
    // Not const, because its address is passed to Register as a plain void*.
    std::string path = progres::OwnPath();
    // Without a path there is nothing to store under InprocServer32, so the registry is left
    // untouched.
    if (path.empty()) return com::SELFREG_E_CLASS;
    return com::UpdateClassRegistry(com::ClassRegistryFile(), &progres::Register, &path) ? com::S_OK
                                                                                         : com::SELFREG_E_CLASS;
}

PROGRES_EXPORT com::HRESULT DllUnregisterServer()
{
    // Unregister ignores its argument, hence the null.
    return com::UpdateClassRegistry(com::ClassRegistryFile(), &progres::Unregister, nullptr) ? com::S_OK
                                                                                             : com::SELFREG_E_CLASS;
}
