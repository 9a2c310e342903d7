// The standard objects a container hands to its controls: font and picture objects, the property
// bag, and the two interfaces by which a container hosts a control (its site, and the control's
// window and persistence as the container sees them).
#pragma once

#include "progres/com/com.h"

#include <string>
#include <vector>

namespace com {

// ---- font object ------------------------------------------------------------------------------
// Its dispatch members: Name 0, Size 2 (points), Bold 3, Italic 4, Underline 5, Strikethrough 6,
// Weight 7, Charset 8.
struct IFont : IUnknown {
    virtual std::string Name() const = 0;
    virtual double Size() const = 0;  // points
    virtual bool Bold() const = 0;
    virtual bool Italic() const = 0;
    virtual bool Underline() const = 0;
    virtual bool Strikethrough() const = 0;
    virtual int Weight() const = 0;
    virtual int Charset() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual void SetSize(double points) = 0;
    virtual void SetBold(bool bold) = 0;
    virtual void SetItalic(bool italic) = 0;
    virtual void SetUnderline(bool underline) = 0;
    virtual void SetStrikethrough(bool strike) = 0;
    virtual void SetWeight(int weight) = 0;
    virtual void SetCharset(int charset) = 0;

protected:
    ~IFont() = default;
};
extern const IID IID_IFont;

constexpr int FONT_DEFAULT_WEIGHT = 400;
// A new font object, its reference owned by the caller. The default is the face and size a new
// control starts with.
IFont* CreateStdFont(const char* name = "MS Sans Serif", double points = 8.25, int charset = 0);

// ---- picture object ------------------------------------------------------------------------------
constexpr int PICTYPE_NONE = 0;
constexpr int PICTYPE_BITMAP = 1;
constexpr int PICTYPE_METAFILE = 2;
constexpr int PICTYPE_ICON = 3;

// Its dispatch members: Type 3, Width 4, Height 5 (pixels).
struct IPicture : IUnknown {
    virtual int Type() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The picture's pixels, 0xFFRRGGBB, rows `stride` pixels apart; null for an empty picture.
    virtual const std::uint32_t* Pixels(int* stride) const = 0;

protected:
    ~IPicture() = default;
};
extern const IID IID_IPicture;

// A picture of `type` holding a copy of the pixels, its reference owned by the caller.
IPicture* CreateStdPicture(int type, int width, int height, const std::uint32_t* pixels, int stride);

// ---- property bag --------------------------------------------------------------------------------
struct IPropertyBag : IUnknown {
    // The value stored under `name` (matched without regard to case) copied into *value;
    // E_INVALIDARG when there is none.
    virtual HRESULT Read(const char* name, VARIANT* value) = 0;
    // Stores a copy of *value under `name`, replacing an entry of the same name.
    virtual HRESULT Write(const char* name, const VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};
extern const IID IID_IPropertyBag;

// A bag in memory that keeps its entries in the order they were first written.
class PropertyBag final : public RefCounted<IPropertyBag> {
public:
    static PropertyBag* Create();  // reference count 1

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT Read(const char* name, VARIANT* value) override;
    HRESULT Write(const char* name, const VARIANT* value) override;

    struct Entry {
        std::string name;
        Variant value;
    };
    const std::vector<Entry>& Entries() const { return entries_; }
    const VARIANT* Find(const char* name) const;

private:
    PropertyBag() = default;
    ~PropertyBag() override;
    std::vector<Entry> entries_;
};

// ---- hosting a control ------------------------------------------------------------------------
// Implemented by the container.
struct IControlSite : IUnknown {
    // A property of the control changed: the container's saved state is out of date.
    virtual void OnPropertyChanged(DISPID id, const char* name) = 0;
    // The control painted its window: show the window's pixels again.
    virtual void OnViewChanged() = 0;

protected:
    ~IControlSite() = default;
};
extern const IID IID_IControlSite;

// Implemented by a control.
struct IControlObject : IUnknown {
    virtual HRESULT SetSite(IControlSite* site) = 0;
    // The container sizes the control's window (client pixels).
    virtual HRESULT SetClientSize(int width, int height) = 0;
    virtual HRESULT GetClientSize(int* width, int* height) = 0;
    // A paint request from the system or the container. A failure abandons that redraw only; the
    // result says how it went, for the record.
    virtual HRESULT Paint() = 0;
    // The pixels of the control's window, 0xFFRRGGBB, rows `stride` pixels apart; valid until the
    // next call into the control.
    virtual HRESULT GetWindowPixels(const std::uint32_t** bits, int* width, int* height, int* stride) = 0;
    // Persistence in a property bag.
    virtual HRESULT Load(IPropertyBag* bag) = 0;
    virtual HRESULT Save(IPropertyBag* bag) = 0;

protected:
    ~IControlObject() = default;
};
extern const IID IID_IControlObject;

}  // namespace com
