// The dispatch interface _Progress, the control's window and its persistence.
#include "progres/server/progress_object.h"

#include "progres/arith.h"
#include "progres/server/progress_class.h"

#include <cctype>
#include <cmath>
#include <optional>

namespace progres {

// Turns calls by member id into calls on the Progress control and lets its container site, host,
// paint, load and save it. Invoke hands each call to Dispatch, which finds the member in the
// kMembers table, checks the argument count for gets and puts, and runs the entry's function; Args
// converts the caller's variants on the way. Failures travel as exceptions up to the interface
// methods, which turn them into HRESULTs. Calls that may paint end in NotifyView, which compares
// the window's paint count with the last one reported and tells the site when it moved.
const com::CLSID CLSID_Progress = {0xC37D4249, 0xC6A5, 0x46A2, {0x90, 0xF8, 0x67, 0x0E, 0x72, 0x47, 0x5B, 0x24}};
// The same ids stand as text in progress_class.h. server.cpp registers the text, while
// QueryInterface and DllGetClassObject compare these binary forms, so both must change together.
const com::IID IID__Progress = {0x6B784A1B, 0x56D0, 0x491E, {0x80, 0xB6, 0x47, 0x80, 0x19, 0x6B, 0x39, 0x7C}};
const com::IID IID___Progress = {0x41DCF3D6, 0x0E85, 0x4E6F, {0x87, 0xC8, 0x33, 0x1B, 0xA4, 0xED, 0xB7, 0x57}};

namespace {

// Raised at the end of a successful construction and lowered in the destructor; DllCanUnloadNow
// reads it through LiveCount to keep the library loaded while a control exists.
std::atomic<int> g_liveControls {0};

using namespace com;

// The arguments of one call, in declaration order.
class Args {
public:
    explicit Args(DISPPARAMS* p) : p_(p) {}
    unsigned count() const { return p_ ? p_->cArgs : 0; }
    // Argument i is rgvarg[i] itself, with no reversal, so the caller must fill the array in
    // declaration order. There is no bounds check here: callers go through missing() or expect()
    // first.
    VARIANT& at(unsigned i) const { return p_->rgvarg[i]; }
    // An argument counts as missing when the array is too short or when the caller passed the
    // "parameter not found" error as a placeholder. The length test comes first so that at() never
    // reads past the end.
    bool missing(unsigned i) const
    {
        return i >= count() || (at(i).vt == VT_ERROR && at(i).scode == DISP_E_PARAMNOTFOUND);
    }
    // Only the first min arguments are tested for the placeholder; a later one may be a
    // placeholder and then takes its fallback in Long or Bool.
    void expect(unsigned min, unsigned max) const
    {
        if (count() < min || count() > max) throw ControlError(DISP_E_BADPARAMCOUNT);
        for (unsigned i = 0; i < min; ++i)
            if (missing(i)) throw ControlError(DISP_E_PARAMNOTOPTIONAL);
    }
    std::int32_t Long(unsigned i, std::int32_t fallback = 0) const
    {
        if (missing(i)) return fallback;
        Variant r;
        if (const HRESULT hr = VariantChangeType(&r, &at(i), VT_I4); FAILED(hr)) throw ControlError(hr);
        return r.lVal;
    }
    bool Bool(unsigned i, bool fallback = false) const
    {
        if (missing(i)) return fallback;
        Variant r;
        if (const HRESULT hr = VariantChangeType(&r, &at(i), VT_BOOL); FAILED(hr)) throw ControlError(hr);
        return r.boolVal != 0;
    }
    // An OLE colour: a 32-bit value, given signed or unsigned.
    std::int32_t Color(unsigned i) const
    {
        Variant r;
        HRESULT hr = VariantChangeType(&r, &at(i), VT_I4);
        // A colour such as 4278190335 (0xFF0000FF) does not fit a signed 32-bit integer, so it is
        // read again as a double. Values from 0 to 4294967295 after rounding keep their 32-bit
        // pattern, here -16776961. Anything else falls through and throws the overflow result.
        if (hr == DISP_E_OVERFLOW) {
            Variant d;
            if (SUCCEEDED(VariantChangeType(&d, &at(i), VT_R8)) && d.dblVal >= 0
                && std::nearbyint(d.dblVal) <= 4294967295.0)
                return std::int32_t(std::uint32_t(std::nearbyint(d.dblVal)));
        }
        if (FAILED(hr)) throw ControlError(hr);
        return r.lVal;
    }
    template <class T> ComPtr<T> Object(unsigned i, const IID& iid) const
    {
        Variant u;
        if (const HRESULT hr = VariantChangeType(&u, &at(i), VT_UNKNOWN); FAILED(hr)) throw ControlError(hr);
        // A null object is a valid argument and reaches the setter as a null pointer; only a real
        // object without the wanted interface is a type mismatch.
        if (!u.punkVal) return {};
        auto p = ComPtr<T>::query(u.punkVal, iid);
        if (!p) throw ControlError(DISP_E_TYPEMISMATCH);
        return p;
    }

private:
    DISPPARAMS* p_;
};

// A by-reference integer argument: the member works on a local copy, written back afterwards.
class LongByRef {
public:
    // The address of the caller's variant is kept for writeBack, so the DISPPARAMS must outlive
    // this object, as it does within one Invoke.
    LongByRef(const Args& args, unsigned i) : v_(&args.at(i)), value(args.Long(i)) {}
    void writeBack() const
    {
        switch (v_->vt) {
        case VT_BYREF | VT_I4: *v_->plVal = value; break;
        case VT_BYREF | VT_I2: *v_->piVal = ToInt16(value); break;
        case VT_BYREF | VT_R8: *v_->pdblVal = value; break;
        case VT_BYREF | VT_R4: *v_->pfltVal = float(value); break;
        case VT_BYREF | VT_VARIANT:
            // The old content is cleared before it is overwritten, so that a string or object held
            // there is released.
            VariantClear(v_->pvarVal);
            *v_->pvarVal = MakeI4(value);
            break;
        default: break;  // passed by value: the caller keeps nothing
        }
    }

private:
    VARIANT* v_;

public:
    std::int32_t value;
};

// Hands a get's value or a method's result to the caller, who may not want it.
HRESULT Answer(VARIANT* result, const VARIANT& v)
{
    if (result) {
        VariantClear(result);
        *result = v;
    } else {
        // The value may hold a reference, as ObjectResult's does; with nobody to take it over,
        // clearing a copy releases it.
        VARIANT copy = v;
        VariantClear(&copy);
    }
    return S_OK;
}

// The control's getters return pointers without a reference of their own. QueryInterface adds the
// one that the caller will own, and a null object gives a VT_DISPATCH result holding null.
VARIANT ObjectResult(IUnknown* object)
{
    VARIANT r;
    r.vt = VT_DISPATCH;
    r.pdispVal = nullptr;
    if (object) object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&r.pdispVal));
    return r;
}

// The members of _Progress: name, member id, and what each kind of call does. A kind the member
// does not have is null. A get takes no argument, a let or set exactly one (checked before the
// call); a method checks its own arguments.
struct Member {
    const char* name;
    DISPID id;
    VARIANT (*get)(Progress&);
    void (*let)(Progress&, const Args&);  // DISPATCH_PROPERTYPUT
    void (*set)(Progress&, const Args&);  // DISPATCH_PROPERTYPUTREF
    void (*call)(Progress&, const Args&);  // DISPATCH_METHOD
};

// The temporary ComPtr keeps the font alive until set_Font returns. Font uses this for both kinds
// of put, while Image accepts only PROPERTYPUTREF.
void SetFont(Progress& c, const Args& a) { c.set_Font(a.Object<IFont>(0, IID_IFont).get()); }

const Member kMembers[] = {
    {"Value", dispid::Value, [](Progress& c) { return MakeI4(c.get_Value()); },
     [](Progress& c, const Args& a) { c.let_Value(a.Long(0)); }, nullptr, nullptr},
    {"ShowText", dispid::ShowText, [](Progress& c) { return MakeBool(c.get_ShowText()); },
     [](Progress& c, const Args& a) { c.let_ShowText(a.Bool(0)); }, nullptr, nullptr},
    {"Scrolling", dispid::Scrolling, [](Progress& c) { return MakeI4(c.get_Scrolling()); },
     [](Progress& c, const Args& a) { c.let_Scrolling(a.Long(0)); }, nullptr, nullptr},
    {"Orientation", dispid::Orientation, [](Progress& c) { return MakeI4(c.get_Orientation()); },
     [](Progress& c, const Args& a) { c.let_Orientation(a.Long(0)); }, nullptr, nullptr},
    {"Max", dispid::Max, [](Progress& c) { return MakeI4(c.get_Max()); },
     [](Progress& c, const Args& a) { c.let_Max(a.Long(0)); }, nullptr, nullptr},
    {"Min", dispid::Min, [](Progress& c) { return MakeI4(c.get_Min()); },
     [](Progress& c, const Args& a) { c.let_Min(a.Long(0)); }, nullptr, nullptr},
    {"Image", dispid::Image, [](Progress& c) { return ObjectResult(c.get_Image()); }, nullptr,
     [](Progress& c, const Args& a) { c.set_Image(a.Object<IPicture>(0, IID_IPicture).get()); }, nullptr},
    {"hdc", dispid::hdc, [](Progress& c) { return MakeI4(c.get_hdc()); },
     [](Progress& c, const Args& a) { c.let_hdc(a.Long(0)); }, nullptr, nullptr},
    {"hwnd", dispid::hwnd, [](Progress& c) { return MakeI4(c.get_hwnd()); },
     [](Progress& c, const Args& a) { c.let_hwnd(a.Long(0)); }, nullptr, nullptr},
    {"Font", dispid::Font, [](Progress& c) { return ObjectResult(c.get_Font()); }, SetFont, SetFont, nullptr},
    {"Color", dispid::Color, [](Progress& c) { return MakeI4(c.get_Color()); },
     [](Progress& c, const Args& a) { c.let_Color(a.Color(0)); }, nullptr, nullptr},
    {"BrushStyle", dispid::BrushStyle, nullptr, [](Progress& c, const Args& a) { c.let_BrushStyle(a.Long(0)); },
     nullptr, nullptr},
    {"DrawProgressBar", dispid::DrawProgressBar, nullptr, nullptr, nullptr,
     [](Progress& c, const Args& a) {
         a.expect(0, 0);
         c.DrawProgressBar();
     }},
    {"DrawLine", dispid::DrawLine, nullptr, nullptr, nullptr,
     [](Progress& c, const Args& a) {
         a.expect(6, 6);
         c.DrawLine(a.Long(0), a.Long(1), a.Long(2), a.Long(3), a.Long(4), a.Long(5));
     }},
    {"DrawGradient", dispid::DrawGradient, nullptr, nullptr, nullptr,
     [](Progress& c, const Args& a) {
         a.expect(7, 8);
         LongByRef end(a, 0), start(a, 1);
         const std::int32_t X = a.Long(2), Y = a.Long(3), X2 = a.Long(4), Y2 = a.Long(5), hdc = a.Long(6);
         // An omitted bH must stay distinguishable from False, so it is passed on as a null
         // pointer.
         std::optional<bool> bH;
         if (!a.missing(7)) bH = a.Bool(7);
         c.DrawGradient(end.value, start.value, X, Y, X2, Y2, hdc, bH ? &*bH : nullptr);
         // Reached only when DrawGradient returns normally; if it throws, the caller's two colours
         // stay untouched.
         end.writeBack();
         start.writeBack();
     }},
    {"pDraw", dispid::pDraw, nullptr, nullptr, nullptr,
     [](Progress& c, const Args& a) {
         a.expect(1, 7);
         // Omitted arguments arrive as 0, which for the width and height selects the back buffer's
         // own size.
         c.pDraw(a.Long(0), a.Long(1), a.Long(2), a.Long(3), a.Long(4), a.Long(5), a.Long(6));
     }},
};

const Member* MemberOf(DISPID id)
{
    for (const Member& m : kMembers)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace

ProgressObject* ProgressObject::Create() { return new ProgressObject(); }

ProgressObject::ProgressObject() : control_(std::make_unique<Progress>())
{
    // The control names the property; the container hears its member id as well.
    control_->SetChangeListener([this](const char* name) {
        DISPID id = 0;
        // With no site attached the change goes unreported. The name lookup goes through kMembers,
        // so a property name that is not in the table is dropped as well.
        if (site_ && SUCCEEDED(GetIDOfName(name, &id))) site_->OnPropertyChanged(id, name);
    });
    ++g_liveControls;
    // Starting from the current count keeps the painting done during creation from being reported
    // as a view change.
    shownPaints_ = gdi::WindowPaintCount(control_->ControlWindow());
}

ProgressObject::~ProgressObject()
{
    // The listener captures this and uses site_, so it is detached and the control destroyed while
    // the other members still exist.
    control_->SetChangeListener({});
    control_.reset();
    --g_liveControls;
}

int ProgressObject::LiveCount() { return g_liveControls; }

HRESULT ProgressObject::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    // IUnknown is answered through the IDispatch base, one of two candidates, so that each query
    // for it yields the same pointer, as COM identity requires.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__Progress)
        *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IControlObject)
        *object = static_cast<IControlObject*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ProgressObject::AddRef() { return ++refs_; }

ULONG ProgressObject::Release()
{
    // The count is copied to a local because refs_ no longer exists after the delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT ProgressObject::GetIDOfName(const char* name, DISPID* id)
{
    if (!name || !id) return E_POINTER;
    for (const Member& m : kMembers) {
        const char* a = m.name;
        const char* b = name;
        while (*a && *b
               && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        // Both strings must end together: "HDC" finds hdc, but "Mi" does not find Min. The case of
        // letters is ignored.
        if (!*a && !*b) {
            *id = m.id;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT ProgressObject::Invoke(DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result)
{
    HRESULT hr;
    try {
        hr = Dispatch(id, flags, params, result);
    } catch (const ControlError& e) {
        hr = e.result();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::exception&) {
        hr = E_FAIL;
    }
    // Runs after failures too, since a call may have painted before it failed.
    NotifyView();
    return hr;
}

HRESULT ProgressObject::Dispatch(DISPID id, std::uint16_t flags, DISPPARAMS* params, VARIANT* result)
{
    const Member* m = MemberOf(id);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    Progress& c = *control_;
    const Args args(params);
    // The kinds are tried in this order, and a kind the member lacks is passed over. Flags
    // combining METHOD and PROPERTYGET therefore run the get of Value but the call of DrawLine,
    // whose get is null.
    if ((flags & DISPATCH_PROPERTYGET) && m->get) {
        args.expect(0, 0);
        return Answer(result, m->get(c));
    }
    if ((flags & DISPATCH_PROPERTYPUT) && m->let) {
        args.expect(1, 1);
        m->let(c, args);
        return S_OK;
    }
    if ((flags & DISPATCH_PROPERTYPUTREF) && m->set) {
        args.expect(1, 1);
        m->set(c, args);
        return S_OK;
    }
    if ((flags & DISPATCH_METHOD) && m->call) {
        m->call(c, args);
        return Answer(result, VARIANT {});
    }
    return DISP_E_MEMBERNOTFOUND;
}

void ProgressObject::NotifyView()
{
    const std::uint64_t paints = gdi::WindowPaintCount(control_->ControlWindow());
    if (paints == shownPaints_) return;
    // Stored before the site is told, so that a call the site makes back into this object does not
    // report the same painting again. It is stored without a site too, so earlier painting is not
    // reported to one attached later.
    shownPaints_ = paints;
    if (site_) site_->OnViewChanged();
}

HRESULT ProgressObject::SetSite(IControlSite* site)
{
    // A null site detaches the container; the listener and NotifyView both test site_ before using
    // it.
    site_ = ComPtr<IControlSite>(site);
    return S_OK;
}

HRESULT ProgressObject::SetClientSize(int width, int height)
{
    // Zero is accepted as a size; only negative values are refused, before the control is touched.
    if (width < 0 || height < 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    try {
        control_->Resize(width, height);
    } catch (const ControlError& e) {
        hr = e.result();
    }
    NotifyView();
    return hr;
}

HRESULT ProgressObject::GetClientSize(int* width, int* height)
{
    if (!width || !height) return E_POINTER;
    *width = control_->ScaleWidth();
    *height = control_->ScaleHeight();
    return S_OK;
}

HRESULT ProgressObject::Paint()
{
    // No try block is needed, because the control's Paint returns its failure instead of throwing
    // it.
    const HRESULT hr = control_->Paint();
    NotifyView();
    return hr;
}

HRESULT ProgressObject::GetWindowPixels(const std::uint32_t** bits, int* width, int* height, int* stride)
{
    if (!bits || !width || !height || !stride) return E_POINTER;
    // The pixels are not copied: the caller gets the pointer and stride just as GetSurface reports
    // them for the control's own DC, not for the back buffer.
    const gdi::SurfaceView s = gdi::GetSurface(control_->ControlDC());
    *bits = s.bits;
    *width = s.width;
    *height = s.height;
    *stride = s.stride;
    return S_OK;
}

HRESULT ProgressObject::Load(IPropertyBag* bag)
{
    if (!bag) return E_POINTER;
    HRESULT hr = S_OK;
    try {
        control_->ReadProperties(bag);
    } catch (const ControlError& e) {
        hr = e.result();
    } catch (const std::exception&) {
        hr = E_FAIL;
    }
    // Also runs after a failed load, because properties read before the failure keep their new
    // values and may already have been drawn.
    NotifyView();
    return hr;
}

HRESULT ProgressObject::Save(IPropertyBag* bag)
{
    if (!bag) return E_POINTER;
    try {
        // Writing leaves the control unchanged and paints nothing, so no NotifyView follows.
        control_->WriteProperties(bag);
    } catch (const ControlError& e) {
        return e.result();
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace progres
