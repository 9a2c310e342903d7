// Font and picture objects and the property bag.
#include "progres/com/objects.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace com {

// Implements a font, a picture and a named-value store as reference-counted objects behind the
// interface ids defined here. Font and picture share one template that answers interface queries;
// callers reach them through typed methods or through IDispatch, where GetIDOfName turns a name
// into the number that Invoke switches on. Font members can be written through a put, which
// converts the argument first; the picture is read-only. The store keeps its own copies of the
// values written to it. Constructors, PropertyBag::Create and the destructors keep one shared
// count of living objects.
const IID IID_IFont = {0xC04DB4B5, 0xE48D, 0x4936, {0xBD, 0xE5, 0x34, 0x88, 0xE6, 0xF7, 0x8E, 0x14}};
const IID IID_IPicture = {0xA58859E9, 0x2FE1, 0x4A4A, {0x99, 0xE5, 0xD7, 0xE4, 0x55, 0x71, 0xB8, 0xB9}};
const IID IID_IPropertyBag = {0xF56CF535, 0xC0EA, 0x420C, {0x93, 0xE1, 0x20, 0xA5, 0x9D, 0xF4, 0xB8, 0xF8}};
const IID IID_IControlSite = {0x42AD5938, 0xCCF7, 0x44F7, {0xBC, 0x56, 0x17, 0xBD, 0xEF, 0x4D, 0xC5, 0xD4}};
const IID IID_IControlObject = {0x5101FE90, 0x4402, 0x4EB2, {0xAB, 0xAD, 0xE4, 0xCA, 0x4E, 0xCB, 0x4F, 0x7C}};

// Objects of this module alive, for DllCanUnloadNow.
std::atomic<int> g_liveObjects {0};

namespace {

// Walks both strings until they differ or one ends. The cast to unsigned char is needed because
// tolower is undefined for negative values, which the bytes of UTF-8 text can be.
bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // At least one string has ended here, so this holds only if both have: "Size" against "Siz"
    // compares 'e' with the terminator and fails.
    return *a == *b;
}

// The value of a put: the last argument, converted.
HRESULT PutArg(DISPPARAMS* p, std::uint16_t vt, VARIANT* out)
{
    // Exactly one argument is accepted, so the last argument is also the one at index 0.
    if (!p || p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    return VariantChangeType(out, &p->rgvarg[0], vt);
}

// The IUnknown part of an object that answers to its own interface and to IDispatch.
template <class Own, const IID& OwnId> class DualObject : public RefCounted<Own, IDispatch> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        // IUnknown is answered through the Own base so that repeated queries give the same
        // pointer. The casts matter: each base has its own address inside the object, and void**
        // would hide a wrong one.
        if (iid == IID_IUnknown || iid == OwnId)
            *object = static_cast<Own*>(this);
        else if (iid == IID_IDispatch)
            *object = static_cast<IDispatch*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Both interfaces share the single count in RefCounted, so a reference taken through one
        // may be released through the other.
        this->AddRef();
        return S_OK;
    }
};

class StdFont final : public DualObject<IFont, IID_IFont> {
public:
    StdFont(const char* name, double points, int charset) : name_(name ? name : ""), size_(points), charset_(charset)
    {
        ++g_liveObjects;
    }

    std::string Name() const override { return name_; }
    double Size() const override { return size_; }
    // Bold is not stored but derived from the weight: SetWeight(600) makes this true, and
    // SetBold(false) then sets the weight to 400, whatever it was before.
    bool Bold() const override { return weight_ >= 600; }
    bool Italic() const override { return italic_; }
    bool Underline() const override { return underline_; }
    bool Strikethrough() const override { return strike_; }
    int Weight() const override { return weight_; }
    int Charset() const override { return charset_; }
    void SetName(const char* name) override { name_ = name ? name : ""; }
    void SetSize(double points) override { size_ = points; }
    void SetBold(bool bold) override { weight_ = bold ? 700 : 400; }
    void SetItalic(bool italic) override { italic_ = italic; }
    void SetUnderline(bool underline) override { underline_ = underline; }
    void SetStrikethrough(bool strike) override { strike_ = strike; }
    void SetWeight(int weight) override { weight_ = weight; }
    void SetCharset(int charset) override { charset_ = charset; }

    HRESULT GetIDOfName(const char* name, DISPID* id) override
    {
        // These ids must agree with both switches in Invoke and with its types table; 1 is left
        // unused.
        static const struct {
            const char* name;
            DISPID id;
        } members[] = {{"Name", 0},      {"Size", 2},          {"Bold", 3},   {"Italic", 4},
                       {"Underline", 5}, {"Strikethrough", 6}, {"Weight", 7}, {"Charset", 8}};
        for (const auto& m : members)
            if (name && EqualNoCase(name, m.name)) {
                *id = m.id;
                return S_OK;
            }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, std::uint16_t flags, DISPPARAMS* p, VARIANT* result) override
    {
        VARIANT v;
        // Get is tested first, so a call whose flags combine it with other kinds is handled as a
        // get.
        if (flags & DISPATCH_PROPERTYGET) {
            VARIANT r;
            switch (id) {
            case 0:
                r.vt = VT_BSTR;
                r.bstrVal = SysAllocString(name_.c_str());
                break;
            case 2: r = MakeR8(size_); break;
            case 3: r = MakeBool(Bold()); break;
            case 4: r = MakeBool(italic_); break;
            case 5: r = MakeBool(underline_); break;
            case 6: r = MakeBool(strike_); break;
            case 7:
                r.vt = VT_I2;
                r.iVal = std::int16_t(weight_);
                break;
            case 8:
                r.vt = VT_I2;
                r.iVal = std::int16_t(charset_);
                break;
            default: return DISP_E_MEMBERNOTFOUND;
            }
            // The plain copy hands the name's string over to the caller, who must clear it; with
            // no result wanted it is freed here. *result is overwritten without being cleared, so
            // it must not own anything on entry.
            if (result)
                *result = r;
            else
                VariantClear(&r);
            return S_OK;
        }
        if (!(flags & DISPATCH_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
        // Indexed by member id, giving the type each put is converted to: id 2 becomes VT_R8, id 7
        // VT_I2. The 0 fills the slot of the unused id 1, which the next check refuses.
        static const std::uint16_t types[] = {VT_BSTR, 0, VT_R8, VT_BOOL, VT_BOOL, VT_BOOL, VT_BOOL, VT_I2, VT_I2};
        if (id < 0 || id > 8 || id == 1) return DISP_E_MEMBERNOTFOUND;
        // A failed conversion returns before any field is touched, so the font keeps its old
        // value.
        if (HRESULT hr = PutArg(p, types[id], &v); FAILED(hr)) return hr;
        switch (id) {
        case 0:
            SetName(v.bstrVal);
            // SetName has copied the text, so the converted string is freed here. The other
            // members convert to plain numbers, which own nothing.
            VariantClear(&v);
            break;
        case 2: size_ = v.dblVal; break;
        case 3: SetBold(v.boolVal != 0); break;
        case 4: italic_ = v.boolVal != 0; break;
        case 5: underline_ = v.boolVal != 0; break;
        case 6: strike_ = v.boolVal != 0; break;
        case 7: weight_ = v.iVal; break;
        case 8: charset_ = v.iVal; break;
        }
        return S_OK;
    }

private:
    // Being private, this leaves Release as the way to destroy a font.
    ~StdFont() { --g_liveObjects; }
    std::string name_;
    double size_;
    int charset_;
    int weight_ = FONT_DEFAULT_WEIGHT;
    bool italic_ = false;
    bool underline_ = false;
    bool strike_ = false;
};

class StdPicture final : public DualObject<IPicture, IID_IPicture> {
public:
    StdPicture(int type, int width, int height, const std::uint32_t* pixels, int stride) : type_(type)
    {
        ++g_liveObjects;
        // stride counts pixels, not bytes. If the input fails this test, the object still exists
        // with its type, but with size 0 x 0 and no pixels.
        if (pixels && width > 0 && height > 0 && stride >= width) {
            width_ = width;
            height_ = height;
            pixels_.resize(std::size_t(width) * height);
            // Copies row by row to drop any padding: with width 3 and stride 4, row 1 is read from
            // pixel 4 and stored at pixel 3.
            for (int y = 0; y < height; ++y)
                std::memcpy(pixels_.data() + std::size_t(y) * width, pixels + std::size_t(y) * stride,
                            std::size_t(width) * 4);
        }
    }

    int Type() const override { return type_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    const std::uint32_t* Pixels(int* stride) const override
    {
        // Rows are stored without gaps, so the stride is the width. The pointer returned below
        // belongs to the picture and is valid only while the picture lives.
        if (stride) *stride = width_;
        return pixels_.empty() ? nullptr : pixels_.data();
    }

    HRESULT GetIDOfName(const char* name, DISPID* id) override
    {
        if (name && EqualNoCase(name, "Type"))
            *id = 3;
        else if (name && EqualNoCase(name, "Width"))
            *id = 4;
        else if (name && EqualNoCase(name, "Height"))
            *id = 5;
        else
            return DISP_E_UNKNOWNNAME;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, std::uint16_t flags, DISPPARAMS*, VARIANT* result) override
    {
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        VARIANT r;
        switch (id) {
        case 3:
            r.vt = VT_I2;
            r.iVal = std::int16_t(type_);
            break;
        case 4: r = MakeI4(width_); break;
        case 5: r = MakeI4(height_); break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        // These results are plain numbers, so nothing needs freeing when the caller passes no
        // result.
        if (result) *result = r;
        return S_OK;
    }

private:
    ~StdPicture() { --g_liveObjects; }
    int type_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace

// The new object starts with a count of 1, which is the caller's reference to release.
IFont* CreateStdFont(const char* name, double points, int charset) { return new StdFont(name, points, charset); }

IPicture* CreateStdPicture(int type, int width, int height, const std::uint32_t* pixels, int stride)
{
    return new StdPicture(type, width, height, pixels, stride);
}

// ---- property bag ------------------------------------------------------------------------------

PropertyBag* PropertyBag::Create()
{
    // Counted here, while the destructor takes it off again, so a bag has to be made through
    // Create for the live count to balance.
    ++g_liveObjects;
    return new PropertyBag();
}

PropertyBag::~PropertyBag() { --g_liveObjects; }

HRESULT PropertyBag::QueryInterface(REFIID iid, void** object)
{
    return QueryOwn(static_cast<IPropertyBag*>(this), IID_IPropertyBag, iid, object);
}

// Linear search ignoring case. The returned value still belongs to the bag; null means the name is
// null or not stored.
const VARIANT* PropertyBag::Find(const char* name) const
{
    if (!name) return nullptr;
    for (const Entry& e : entries_)
        if (EqualNoCase(e.name.c_str(), name)) return &e.value;
    return nullptr;
}

HRESULT PropertyBag::Read(const char* name, VARIANT* value)
{
    if (!value) return E_POINTER;
    const VARIANT* found = Find(name);
    // An unknown name leaves *value untouched. On a hit VariantCopy clears *value first, so the
    // caller must pass an initialised variant.
    if (!found) return E_INVALIDARG;
    return VariantCopy(value, found);
}

HRESULT PropertyBag::Write(const char* name, const VARIANT* value)
{
    if (!name || !value) return E_POINTER;
    // An existing entry is overwritten in place and keeps its first spelling: writing "Caption"
    // and then "CAPTION" leaves one entry, named "Caption".
    for (Entry& e : entries_)
        if (EqualNoCase(e.name.c_str(), name)) return VariantCopy(&e.value, value);
    entries_.push_back(Entry {name, Variant(*value)});
    return S_OK;
}

}  // namespace com
