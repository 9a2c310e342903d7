// Our stand-in for the COM plumbing between a container and the controls it hosts: reference
// counted objects with interface query, a dispatch interface invoked by member id, variants,
// class factories.
//
// Everything here crosses the boundary of a loaded library as plain structs and pure virtual
// interfaces, so the program and the control library only need to agree on this header.
// Ownership follows the usual rules: a returned interface pointer is AddRef'ed for the caller; a
// VARIANT owns the interface or string it holds and VariantClear releases it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace com {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using ULONG = std::uint32_t;
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = HRESULT(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = HRESULT(0x800401F9);
constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);
constexpr HRESULT DISP_E_BADVARTYPE = HRESULT(0x80020008);
constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = HRESULT(0x8002000F);
constexpr HRESULT DISP_E_DIVBYZERO = HRESULT(0x80020012);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A short English description of a result, for messages and test output.
const char* DescribeResult(HRESULT hr);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case; and back (false on a malformed text).
void GuidToString(const GUID& guid, char out[39]);
bool GuidFromString(const char* text, GUID* guid);

// ---- interfaces ---------------------------------------------------------------------------
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct VARIANT;

// Arguments in the order the member declares them (first parameter first). A trailing optional
// argument may be left off, or passed as VT_ERROR with DISP_E_PARAMNOTFOUND, or as VT_EMPTY.
// A by-reference argument is VT_BYREF | type with the pointer to the caller's variable, which
// the member may write.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    unsigned cArgs = 0;
};

constexpr std::uint16_t DISPATCH_METHOD = 0x1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;  // let: the value is the last argument
constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;  // set: the object is the last argument

struct IDispatch : IUnknown {
    // Calls member `id`. `result` (may be null) receives a get's value or a method's result.
    // Errors: DISP_E_MEMBERNOTFOUND for an unknown id or a kind the member does not have,
    // DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW and
    // DISP_E_DIVBYZERO for the arithmetic of the member, E_FAIL for any other failure.
    virtual HRESULT Invoke(DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result) = 0;
    // The member id of a name, matched without regard to case.
    virtual HRESULT GetIDOfName(const char* name, DISPID* id) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// {00000000-0000-0000-C000-000000000046} and friends.
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;

// ---- variants -------------------------------------------------------------------------------
enum VARENUM : std::uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_BYREF = 0x4000,
};

// Strings are UTF-8, allocated with SysAllocString and freed with SysFreeString (malloc/free,
// shared by every module of the process).
using BSTR = char*;
inline BSTR SysAllocString(const char* text)
{
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    BSTR s = static_cast<BSTR>(std::malloc(n));
    if (s) std::memcpy(s, text, n);
    return s;
}
inline void SysFreeString(BSTR s) { std::free(s); }

struct VARIANT {
    std::uint16_t vt = VT_EMPTY;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        std::uint8_t bVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        std::int64_t raw = 0;
    };
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
// Copies src into dst (cleared first), AddRef'ing an interface and duplicating a string; a
// by-reference source is copied by reference.
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
// Converts src (by-reference followed) to type vt into dst. Numbers round half to even and fail
// with DISP_E_OVERFLOW outside the target range; True is -1; a string converts when it is a
// number; an object converts to an interface. Anything else is DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, std::uint16_t vt);

// Small makers for callers.
inline VARIANT MakeI4(std::int32_t v)
{
    VARIANT r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
inline VARIANT MakeBool(bool b)
{
    VARIANT r;
    r.vt = VT_BOOL;
    r.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}
inline VARIANT MakeR8(double d)
{
    VARIANT r;
    r.vt = VT_R8;
    r.dblVal = d;
    return r;
}
inline VARIANT MakeMissing()
{
    VARIANT r;
    r.vt = VT_ERROR;
    r.scode = DISP_E_PARAMNOTFOUND;
    return r;
}
inline VARIANT MakeByRef(std::int32_t* p)
{
    VARIANT r;
    r.vt = VT_BYREF | VT_I4;
    r.plVal = p;
    return r;
}
inline VARIANT MakeByRef(VARIANT_BOOL* p)
{
    VARIANT r;
    r.vt = VT_BYREF | VT_BOOL;
    r.pboolVal = p;
    return r;
}
// Takes a reference (AddRef) to the object.
VARIANT MakeDispatch(IDispatch* object);

// A VARIANT that clears itself.
class Variant : public VARIANT {
public:
    Variant() = default;
    explicit Variant(const VARIANT& v) { VariantCopy(this, &v); }
    Variant(const Variant& other) : VARIANT() { VariantCopy(this, &other); }
    Variant& operator=(const Variant& other)
    {
        if (this != &other) VariantCopy(this, &other);
        return *this;
    }
    ~Variant() { VariantClear(this); }
};

// ---- a smart pointer for interfaces -------------------------------------------------------------
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* p, bool addRef = true) : p_(p)
    {
        if (p_ && addRef) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : p_(o.p_)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(const ComPtr& o)
    {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset()
    {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** put()
    {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    T* detach() { return std::exchange(p_, nullptr); }
    void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

    // The interface `iid` of any object, or null.
    template <class U> static ComPtr query(U* object, REFIID iid)
    {
        ComPtr r;
        if (object) object->QueryInterface(iid, r.putVoid());
        return r;
    }

private:
    T* p_ = nullptr;
};

// ---- implementing IUnknown ------------------------------------------------------------------------
// QueryInterface of an object that answers only to `own` (and to IUnknown), as `self`.
template <class I> HRESULT QueryOwn(I* self, REFIID own, REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == own) {
        *object = self;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The reference count of an object of one or more interfaces: 1 for its creator's reference
// when it is made; the last Release deletes it.
template <class... Interfaces> class RefCounted : public Interfaces... {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    ULONG refs_ = 1;
};

// ---- dispatch helpers for callers ------------------------------------------------------------
HRESULT GetProperty(IDispatch* object, DISPID id, VARIANT* value);
HRESULT PutProperty(IDispatch* object, DISPID id, const VARIANT& value);
HRESULT PutRefProperty(IDispatch* object, DISPID id, IDispatch* value);
HRESULT CallMethod(IDispatch* object, DISPID id, VARIANT* args, unsigned count, VARIANT* result);

}  // namespace com
