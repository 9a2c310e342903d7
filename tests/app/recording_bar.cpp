// The recording control library of the splash's tests (see recording_bar.h).
#include "tests/app/recording_bar.h"

#include "progres/com/entry_points.h"
#include "progres/com/objects.h"

#include <dlfcn.h>

// Wraps a real control library so that a test can see what a container asks of its control.
// DllGetClassObject loads the library named in the log and wraps its factory; that factory wraps
// the control it makes in a recorder, which logs dispatch calls and forwards them. All of them
// share the one log that RecordingBarLog hands out, so realLibrary must be set there before a
// class object is requested.
#define RECORDING_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace com;

RecordingLog& Log()
{
    static RecordingLog log;
    return log;
}

std::string IidText(REFIID iid)
{
    char text[39];
    GuidToString(iid, text);
    return text;
}

// Stands between the container and the real control: what it is asked as a dispatch interface
// it writes down and passes on; any other interface is the real control's own.
class RecordingDispatch final : public IDispatch {
public:
    // Takes over the caller's reference to inner without an AddRef; the destructor gives it back.
    // The recorder itself starts with one reference, which belongs to whoever created it.
    explicit RecordingDispatch(IDispatch* inner) : inner_(inner) { ++Log().live; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        Log().other.push_back("QueryInterface " + IidText(iid));
        // Both interfaces must answer with the recorder: passing IUnknown on would give the
        // container a pointer whose calls bypass the log.
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return inner_->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is copied first because refs_ no longer exists after delete this.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT Invoke(DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result) override
    {
        std::int32_t value = 0;
        // Dispatch arguments are stored in reverse, so the last element is the first argument:
        // with cArgs 2 it is rgvarg[1]. Without a VT_I4 there, 0 is logged.
        if (params && params->cArgs > 0 && params->rgvarg[params->cArgs - 1].vt == VT_I4)
            value = params->rgvarg[params->cArgs - 1].lVal;
        RecordingLog& log = Log();
        log.calls.push_back({id, flags, value});
        // The call is logged before this test, so a refused call is recorded too. With failFrom 2,
        // two calls pass and the third makes the size 3 and fails; a negative failFrom refuses
        // none.
        if (log.failFrom >= 0 && int(log.calls.size()) > log.failFrom) return E_FAIL;  // stops answering
        return inner_->Invoke(id, flags, params, result);
    }
    HRESULT GetIDOfName(const char* name, DISPID* id) override
    {
        Log().other.push_back(std::string("GetIDOfName ") + (name ? name : "(null)"));
        return inner_->GetIDOfName(name, id);
    }

private:
    // Private, so that an instance can end only through Release.
    ~RecordingDispatch()
    {
        inner_->Release();
        --Log().live;
    }
    IDispatch* inner_;
    ULONG refs_ = 1;
};

// Makes the real control through the real library's factory, and hands out its recorder.
class RecordingFactory final : public IClassFactory {
public:
    explicit RecordingFactory(IClassFactory* real) : real_(real) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IDispatch || iid == IID_IUnknown)) return E_NOINTERFACE;
        IDispatch* inner = nullptr;
        // Asks for IDispatch even when the caller wants IUnknown, since that is what the recorder
        // wraps.
        const HRESULT hr = real_->CreateInstance(outer, IID_IDispatch, reinterpret_cast<void**>(&inner));
        if (FAILED(hr)) return hr;
        *object = static_cast<IDispatch*>(new RecordingDispatch(inner));
        return S_OK;
    }
    HRESULT LockServer(bool lock) override { return real_->LockServer(lock); }

private:
    ~RecordingFactory() { real_->Release(); }
    IClassFactory* real_;
    ULONG refs_ = 1;
};

}  // namespace

RECORDING_EXPORT RecordingLog* RecordingBarLog() { return &Log(); }

RECORDING_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)
{
    if (!clsid || !iid || !object) return E_POINTER;
    *object = nullptr;
    // The real library stays loaded as long as this one.
    void* real = dlopen(Log().realLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!real) return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(real, "DllGetClassObject"));
    if (!getClassObject) return CO_E_ERRORINDLL;
    IClassFactory* factory = nullptr;
    if (const HRESULT hr = getClassObject(clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory)); FAILED(hr))
        return hr;
    auto* recording = new RecordingFactory(factory);
    const HRESULT hr = recording->QueryInterface(*iid, object);
    // Drops the creation reference. After a successful QueryInterface the count goes from 2 to 1,
    // the caller's; after a failed one it reaches 0 and the factory is deleted, releasing the real
    // one.
    recording->Release();
    return hr;
}

RECORDING_EXPORT HRESULT DllCanUnloadNow() { return Log().live > 0 ? S_FALSE : S_OK; }
