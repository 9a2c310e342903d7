// Variants, identifiers and the small dispatch helpers for callers.
#include "progres/com/com.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace com {

// Supplies the value handling beneath late-bound calls: variants are released, copied and
// converted, class ids are turned to and from text, and thin helpers pack arguments for Invoke. A
// conversion first follows any reference to a plain borrowed value, then reads it as a double or
// takes it as text or an object, and builds the result apart from the destination. The destination
// is replaced only once that has succeeded, so a failed conversion leaves it intact. Owned strings
// and object references are the caller's to release with VariantClear.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

const char* DescribeResult(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "success";
    case S_FALSE: return "success (false)";
    case E_NOTIMPL: return "not implemented";
    case E_NOINTERFACE: return "the object does not support that interface";
    case E_POINTER: return "a required pointer is missing";
    case E_FAIL: return "unspecified failure";
    case E_UNEXPECTED: return "unexpected failure";
    case E_OUTOFMEMORY: return "out of memory";
    case E_INVALIDARG: return "invalid argument";
    case CLASS_E_NOAGGREGATION: return "the class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE: return "the library does not provide that class";
    case REGDB_E_CLASSNOTREG: return "class not registered";
    case CO_E_CLASSSTRING: return "invalid class string";
    case CO_E_DLLNOTFOUND: return "the control library could not be loaded";
    case CO_E_ERRORINDLL: return "the file is not a control library";
    case SELFREG_E_CLASS: return "the class could not be registered";
    case DISP_E_MEMBERNOTFOUND: return "member not found";
    case DISP_E_PARAMNOTFOUND: return "parameter not found";
    case DISP_E_TYPEMISMATCH: return "type mismatch";
    case DISP_E_UNKNOWNNAME: return "unknown name";
    case DISP_E_BADVARTYPE: return "bad variable type";
    case DISP_E_OVERFLOW: return "overflow";
    case DISP_E_BADPARAMCOUNT: return "wrong number of arguments";
    case DISP_E_PARAMNOTOPTIONAL: return "argument not optional";
    case DISP_E_DIVBYZERO: return "division by zero";
    // A code not listed is described by its success or failure alone, so the result is never null.
    default: return SUCCEEDED(hr) ? "success" : "failure";
    }
}

// The text is 38 characters plus the terminator, which is why the buffer holds 39. IID_IDispatch,
// for example, comes out as {00020400-0000-0000-C000-000000000046}.
void GuidToString(const GUID& g, char out[39])
{
    std::snprintf(out, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

bool GuidFromString(const char* text, GUID* guid)
{
    // The exact length is checked first, so the fixed positions read below all lie inside the
    // text.
    if (!text || !guid || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}') return false;
    // Signs, spaces and prefixes such as 0x are refused because each character must be a hex digit
    // of either case. The longest field has 8 digits, so v cannot overflow.
    auto hex = [&](int from, int digits, std::uint64_t* value) {
        std::uint64_t v = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = text[from + i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v * 16 + std::uint64_t(d);
        }
        *value = v;
        return true;
    };
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
    std::uint64_t v;
    GUID g {};
    if (!hex(1, 8, &v)) return false;
    g.Data1 = std::uint32_t(v);
    if (!hex(10, 4, &v)) return false;
    g.Data2 = std::uint16_t(v);
    if (!hex(15, 4, &v)) return false;
    g.Data3 = std::uint16_t(v);
    // Start of each two-digit byte. The step from 22 to 25 skips the dash at 24, and the last
    // pair, at 35 and 36, ends just before the closing brace.
    const int at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hex(at[i], 2, &v)) return false;
        g.Data4[i] = std::uint8_t(v);
    }
    *guid = g;
    return true;
}

// Whatever the variant held is forgotten, not released, so this suits fresh storage; a variant
// that may own something goes through VariantClear.
void VariantInit(VARIANT* v)
{
    v->vt = VT_EMPTY;
    v->raw = 0;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v) return E_POINTER;
    // Only the plain string and object types own something. A by-reference type carries an extra
    // flag, matches none of these cases, and so leaves the storage it points to alone.
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
    default: break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src)
{
    if (!dst || !src) return E_POINTER;
    if (dst == src) return S_OK;
    // The bitwise copy is enough for numbers and for by-reference variants, which go on pointing
    // to the same storage. Strings are then duplicated and objects gain a reference, so that both
    // variants can be cleared independently.
    VARIANT copy = *src;
    switch (src->vt) {
    case VT_BSTR: copy.bstrVal = SysAllocString(src->bstrVal); break;
    case VT_DISPATCH:
        if (copy.pdispVal) copy.pdispVal->AddRef();
        break;
    case VT_UNKNOWN:
        if (copy.punkVal) copy.punkVal->AddRef();
        break;
    default: break;
    }
    // The old value goes only after the new one is secured. Releasing it earlier could destroy an
    // object that was keeping the source alive.
    VariantClear(dst);
    *dst = copy;
    return S_OK;
}

VARIANT MakeDispatch(IDispatch* object)
{
    VARIANT r;
    r.vt = VT_DISPATCH;
    r.pdispVal = object;
    // The variant holds a reference of its own, so the caller still owns the one it came with and
    // must clear the result.
    if (object) object->AddRef();
    return r;
}

namespace {

// The value behind a by-reference variant, as a plain variant (no ownership taken).
bool Deref(const VARIANT* src, VARIANT* out)
{
    // The result shares strings and objects with the source in either branch, so it must never be
    // cleared and is valid only while the source is.
    if (!(src->vt & VT_BYREF)) {
        *out = *src;
        return true;
    }
    VARIANT v;
    const std::uint16_t base = src->vt & ~VT_BYREF;
    v.vt = base;
    switch (base) {
    case VT_I2: v.iVal = *src->piVal; break;
    case VT_I4: v.lVal = *src->plVal; break;
    case VT_R4: v.fltVal = *src->pfltVal; break;
    case VT_R8: v.dblVal = *src->pdblVal; break;
    case VT_BOOL: v.boolVal = *src->pboolVal; break;
    case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
    case VT_DISPATCH: v.pdispVal = *src->ppdispVal; break;
    // A referenced variant may itself be a reference, so the chain is followed until a plain value
    // is reached.
    case VT_VARIANT: return Deref(src->pvarVal, out);
    default: return false;
    }
    *out = v;
    return true;
}

// The numeric value of a variant, or an error.
HRESULT NumberOf(const VARIANT& v, double* d)
{
    switch (v.vt) {
    // An empty variant counts as zero, whereas VT_NULL falls to the default and is a type
    // mismatch.
    case VT_EMPTY: *d = 0; return S_OK;
    case VT_I2: *d = v.iVal; return S_OK;
    case VT_I4: *d = v.lVal; return S_OK;
    case VT_UI1: *d = v.bVal; return S_OK;
    case VT_R4: *d = v.fltVal; return S_OK;
    case VT_R8: *d = v.dblVal; return S_OK;
    // True is -1, following the automation convention, so it converts to -1 as a VT_I2 but
    // overflows as a VT_UI1, whose range starts at 0.
    case VT_BOOL: *d = v.boolVal ? -1 : 0; return S_OK;
    case VT_BSTR: {
        if (!v.bstrVal) return DISP_E_TYPEMISMATCH;
        std::string s(v.bstrVal);
        const auto first = s.find_first_not_of(" \t");
        const auto last = s.find_last_not_of(" \t");
        if (first == std::string::npos) return DISP_E_TYPEMISMATCH;
        s = s.substr(first, last - first + 1);
        if (s == "True" || s == "true" || s == "TRUE") {
            *d = -1;
            return S_OK;
        }
        if (s == "False" || s == "false" || s == "FALSE") {
            *d = 0;
            return S_OK;
        }
        double value = 0;
        const char* b = s.data();
        const char* e = b + s.size();
        // from_chars does not accept a leading plus sign, so it is stepped over here.
        if (*b == '+') ++b;
        const auto res = std::from_chars(b, e, value);
        // The number must fill the whole trimmed text: " 12 " is accepted, "12 px" is not.
        // from_chars ignores the locale, so the decimal separator is always a point.
        if (res.ec != std::errc() || res.ptr != e) return DISP_E_TYPEMISMATCH;
        *d = value;
        return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(const VARIANT& v, double lo, double hi, double* out)
{
    double d;
    if (HRESULT hr = NumberOf(v, &d); FAILED(hr)) return hr;
    // Rounding comes before the range check, so the limits apply to the final integer. 2.5 gives 2
    // and 3.5 gives 4, while 32767.5 rounds to 32768 and overflows a VT_I2.
    const double r = std::nearbyint(d);  // the default rounding: halves to even
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(r >= lo && r <= hi)) return DISP_E_OVERFLOW;
    *out = r;
    return S_OK;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, std::uint16_t vt)
{
    if (!dst || !src) return E_POINTER;
    VARIANT v;
    if (!Deref(src, &v)) return DISP_E_BADVARTYPE;
    VARIANT r;
    // ToInteger leaves d alone when it fails, so the integer casts below then convert this zero
    // instead of a value outside their range.
    double d = 0;
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_I2:
        hr = ToInteger(v, -32768.0, 32767.0, &d);
        r.vt = VT_I2;
        r.iVal = std::int16_t(d);
        break;
    case VT_I4:
        hr = ToInteger(v, -2147483648.0, 2147483647.0, &d);
        r.vt = VT_I4;
        r.lVal = std::int32_t(d);
        break;
    case VT_UI1:
        hr = ToInteger(v, 0.0, 255.0, &d);
        r.vt = VT_UI1;
        r.bVal = std::uint8_t(d);
        break;
    case VT_R8:
        hr = NumberOf(v, &d);
        r.vt = VT_R8;
        r.dblVal = d;
        break;
    case VT_R4:
        hr = NumberOf(v, &d);
        if (SUCCEEDED(hr) && std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
        r.vt = VT_R4;
        r.fltVal = float(d);
        break;
    case VT_BOOL:
        hr = NumberOf(v, &d);
        r.vt = VT_BOOL;
        r.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_BSTR: {
        std::string text;
        if (v.vt == VT_BSTR) {
            text = v.bstrVal ? v.bstrVal : "";
        } else if (v.vt == VT_BOOL) {
            text = v.boolVal ? "True" : "False";
        } else if (SUCCEEDED(hr = NumberOf(v, &d))) {
            // Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 is
            // written as 0.3. Whole numbers get no decimal point.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.15g", d);
            text = buf;
        }
        r.vt = VT_BSTR;
        r.bstrVal = SUCCEEDED(hr) ? SysAllocString(text.c_str()) : nullptr;
        break;
    }
    case VT_DISPATCH:
        r.vt = VT_DISPATCH;
        r.pdispVal = nullptr;
        if (v.vt == VT_DISPATCH) {
            r.pdispVal = v.pdispVal;
            // v only borrows the object, so the result needs a reference of its own.
            if (r.pdispVal) r.pdispVal->AddRef();
        } else if (v.vt == VT_UNKNOWN) {
            // QueryInterface already adds the reference for the pointer it returns, so none is
            // added here as in the branch above.
            if (v.punkVal && FAILED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&r.pdispVal))))
                hr = DISP_E_TYPEMISMATCH;
        } else if (v.vt != VT_EMPTY && v.vt != VT_NULL) {
            hr = DISP_E_TYPEMISMATCH;
        }
        break;
    case VT_UNKNOWN:
        r.vt = VT_UNKNOWN;
        r.punkVal = nullptr;
        if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
            // Both types convert by a plain upcast and a new reference, without asking the object.
            // Empty and null variants become a null pointer, just as for VT_DISPATCH.
            r.punkVal = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
            if (r.punkVal) r.punkVal->AddRef();
        } else if (v.vt != VT_EMPTY && v.vt != VT_NULL) {
            hr = DISP_E_TYPEMISMATCH;
        }
        break;
    // The target type here means any plain value: references are resolved and the value is copied
    // with its type unchanged.
    case VT_VARIANT: return VariantCopy(dst, &v);
    default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) {
        if (r.vt == VT_BSTR) SysFreeString(r.bstrVal);
        return hr;
    }
    // Clearing last allows dst and src to be the same variant, since v still relies on the
    // source's string or object while r is being built.
    VariantClear(dst);
    *dst = r;
    return S_OK;
}

// ---- dispatch helpers --------------------------------------------------------------------------

HRESULT GetProperty(IDispatch* object, DISPID id, VARIANT* value)
{
    if (!object) return E_POINTER;
    DISPPARAMS p;
    return object->Invoke(id, DISPATCH_PROPERTYGET, &p, value);
}

HRESULT PutProperty(IDispatch* object, DISPID id, const VARIANT& value)
{
    if (!object) return E_POINTER;
    // A shallow copy, made because the argument list needs a variant that is not const. The
    // caller's value keeps ownership, so arg must not be cleared.
    VARIANT arg = value;
    DISPPARAMS p {&arg, 1};
    return object->Invoke(id, DISPATCH_PROPERTYPUT, &p, nullptr);
}

HRESULT PutRefProperty(IDispatch* object, DISPID id, IDispatch* value)
{
    if (!object) return E_POINTER;
    // The object is lent for the length of the call without an added reference, so an
    // implementation that keeps it must take its own.
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    arg.pdispVal = value;
    DISPPARAMS p {&arg, 1};
    return object->Invoke(id, DISPATCH_PROPERTYPUTREF, &p, nullptr);
}

HRESULT CallMethod(IDispatch* object, DISPID id, VARIANT* args, unsigned count, VARIANT* result)
{
    if (!object) return E_POINTER;
    // The arguments are handed on in the order given, without conversion, and they remain the
    // caller's to clear after the call.
    DISPPARAMS p {args, count};
    return object->Invoke(id, DISPATCH_METHOD, &p, result);
}

}  // namespace com
