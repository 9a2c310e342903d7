// The Progress control: its properties, persistence, life cycle and back buffer.
#include "progres/progress_control.h"

#include "progres/arith.h"
#include "progres/enums.h"
#include "progres/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace progres {
namespace {

using com::FAILED;
using com::SUCCEEDED;

constexpr std::int32_t kHighlight = std::int32_t(0x8000000D);

// The value under `name` in the bag, or nothing.
bool ReadBag(com::IPropertyBag* bag, const char* name, com::Variant* out)
{
    // ReadProperties passes the same variant for each property, so the previous value is cleared
    // first. Any failure to read counts as "not there" and makes the caller use its default.
    VariantClear(out);
    return SUCCEEDED(bag->Read(name, out));
}

std::int32_t ToLong(const com::VARIANT& v)
{
    com::Variant r;
    if (const com::HRESULT hr = com::VariantChangeType(&r, &v, com::VT_I4); FAILED(hr)) throw ControlError(hr);
    return r.lVal;
}

bool ToBoolean(const com::VARIANT& v)
{
    com::Variant r;
    if (const com::HRESULT hr = com::VariantChangeType(&r, &v, com::VT_BOOL); FAILED(hr)) throw ControlError(hr);
    return r.boolVal != 0;
}

// The object in a variant as interface `iid`; null for an empty variant or Nothing.
template <class T> com::ComPtr<T> ToObject(const com::VARIANT& v, const com::IID& iid)
{
    com::Variant u;
    if (const com::HRESULT hr = com::VariantChangeType(&u, &v, com::VT_UNKNOWN); FAILED(hr)) throw ControlError(hr);
    if (!u.punkVal) return {};
    auto p = com::ComPtr<T>::query(u.punkVal, iid);
    // An object that lacks the wanted interface is an error, unlike a null one, which gives an
    // empty pointer.
    if (!p) throw ControlError(com::DISP_E_TYPEMISMATCH);
    return p;
}

void WriteBag(com::IPropertyBag* bag, const char* name, const com::VARIANT& v)
{
    if (const com::HRESULT hr = bag->Write(name, &v); FAILED(hr)) throw ControlError(hr);
}

void WriteObject(com::IPropertyBag* bag, const char* name, com::IUnknown* object)
{
    com::Variant v;
    v.vt = com::VT_DISPATCH;
    v.pdispVal = nullptr;
    if (object) object->QueryInterface(com::IID_IDispatch, reinterpret_cast<void**>(&v.pdispVal));
    if (!v.pdispVal) {
        v.vt = com::VT_UNKNOWN;
        v.punkVal = object;
        // The QueryInterface route above already yields a counted reference. This AddRef gives the
        // fallback route one too, so the variant owns a reference either way.
        if (object) object->AddRef();
    }
    WriteBag(bag, name, v);
}

}  // namespace

Progress::Progress()
{
    try {
        Create();
    } catch (...) {
        // C++ runs no destructor for an object whose constructor throws, so whatever Create() had
        // made by then is released here.
        ReleaseResources();
        throw;
    }
}

void Progress::Create()
{
    // The window comes first because let_hdc reads its client size to make the back buffer, and
    // the first picture needs that surface.
    window_ = gdi::CreateWindowSurface(kDefaultWidthTwips / kTwipsPerPixel, kDefaultHeightTwips / kTwipsPerPixel);
    // The caption's font until the container gives one: the platform's default face and size.
    mFont = com::ComPtr<com::IFont>(com::CreateStdFont(), false);
    // A white window, measured in pixels.
    gdi::SetWindowBackground(window_, 0xFFFFFF);
    // A back buffer of the client size becomes the drawing surface.
    let_hdc(ControlDC());
    // Redraws size themselves on the control's own window.
    mHwnd = window_;
    // The default range (0 to 100, the bar empty) and style (Standard, horizontal).
    mMax = 100;
    mMin = 0;
    mPercent = 0;
    mOrientation = 0;
    mScrolling = 0;
    // The bar in the desktop's highlight colour, resolved to its RGB now.
    mColor = ResolveColor(kHighlight);
    // The first picture.
    DrawProgressBar();
}

Progress::~Progress() { ReleaseResources(); }

void Progress::ReleaseResources()
{
    FreeBackBuffer();
    if (gdiFont_) gdi::DeleteObject(gdiFont_);
    if (imageBitmap_) gdi::DeleteObject(imageBitmap_);
    // Handles are zeroed once deleted, so a later call does not delete them again.
    gdiFont_ = 0;
    imageBitmap_ = 0;
    gdi::DestroyWindow(std::exchange(window_, 0));
}

// ---- properties ---------------------------------------------------------------------------------

std::int32_t Progress::get_Value() const
{
    const double d = mMin > 0 ? double(mMin) : 1.0;
    // The stored state is a percentage, and the value is worked out from it on each read. With Min
    // 0 and Max 200, a percentage of 25 gives 0.25 * 200 / 1 = 50.
    return RoundToInt32(Divide(double(mPercent) / 100.0 * double(mMax), d));
}

void Progress::let_Value(std::int32_t cValue)
{
    // The 32-bit product fails on overflow, from 21474837 upward, before mPercent has changed.
    const std::int32_t product = Mul32(cValue, 100);
    // With Min 0 and Max 200, a value of 50 is stored as 5000 / 200 = 25. The percentage is whole,
    // so small steps are lost: 1 of 300 is stored as 0. A Max of 0 makes the division fail.
    mPercent = RoundToInt32(Divide(double(product), double(mMax)) + double(mMin));
    DrawProgressBar();
}

void Progress::let_ShowText(bool bShowText) { ChangeAndDraw(mShowText, bShowText, "ShowText"); }

void Progress::let_Scrolling(std::int32_t lScrolling) { ChangeAndDraw(mScrolling, lScrolling, "Scrolling"); }

void Progress::let_Orientation(std::int32_t cOrientation) { ChangeAndDraw(mOrientation, cOrientation, "Orientation"); }

void Progress::let_Max(std::int32_t cMax)
{
    // Only the limit changes here: mPercent stays and nothing is redrawn. At 50 percent with Min
    // 0, raising Max from 100 to 200 moves the value read back from 50 to 100.
    mMax = cMax;
    PropertyChanged("Max");
}

void Progress::let_Min(std::int32_t cMin)
{
    mMin = cMin;
    PropertyChanged("Min");
}

void Progress::set_Image(com::IPicture* handle)
{
    mImage = com::ComPtr<com::IPicture>(handle);
    // This must come before the redraw, so that ImageBitmap() builds its bitmap from the new
    // picture.
    ForgetImageBitmap();
    PropertyChanged("Image");
    DrawProgressBar();
}

void Progress::let_hdc(std::int32_t /*cHdc: the surface is always re-established on our own*/)
{
    const std::int32_t w = ScaleWidth();
    const std::int32_t h = ScaleHeight();
    const gdi::HDC dc = EnsureBackBuffer(w, h);
    if (dc) {
        mHdc = dc;
        mBuffered = true;
    } else {
        // Without a memory DC, as when the client area is empty and no buffer was made yet,
        // drawing goes straight to the window.
        mHdc = ControlDC();
    }
}

// The handle is only noted. The control still owns window_, and that is the one ReleaseResources
// destroys.
void Progress::let_hwnd(std::int32_t chWnd) { mHwnd = chWnd; }

// Nothing is redrawn here; the next caption drawn copies mFont to mFontRef and so picks up the new
// font.
void Progress::set_Font(com::IFont* fnt) { mFont = com::ComPtr<com::IFont>(fnt); }

void Progress::let_Color(std::int32_t lColor)
{
    // A system-colour reference is resolved once, here, so a later change of the desktop's colours
    // does not reach the bar by itself.
    mColor = ResolveColor(lColor);
    DrawProgressBar();
}

void Progress::let_BrushStyle(std::int32_t Style)
{
    mBrushStyle = Style;
    PropertyChanged("BrushStyle");
}

// ---- the container's side ----------------------------------------------------------------

void Progress::SetChangeListener(ChangeListener listener) { changed_ = std::move(listener); }

void Progress::PropertyChanged(const char* name) const
{
    if (changed_) changed_(name);
}

void Progress::Resize(int width, int height)
{
    // Negative sizes become 0. The window is resized before let_hdc, which reads the new client
    // size from it to decide whether the buffer must grow.
    gdi::SetWindowClientSize(window_, std::max(width, 0), std::max(height, 0));
    let_hdc(ControlDC());
}

com::HRESULT Progress::Paint()
{
    try {
        DrawProgressBar();
        return com::S_OK;
    } catch (const ControlError& e) {
        // Errors become results here rather than leaving as exceptions; a ControlError keeps its
        // own code, other standard exceptions give E_FAIL.
        return e.result();
    } catch (const std::exception&) {
        return com::E_FAIL;
    }
}

gdi::HDC Progress::ControlDC() const { return gdi::GetDC(window_); }

std::int32_t Progress::ScaleWidth() const
{
    gdi::RECT r;
    gdi::GetClientRect(window_, &r);
    return r.right;
}

std::int32_t Progress::ScaleHeight() const
{
    gdi::RECT r;
    gdi::GetClientRect(window_, &r);
    return r.bottom;
}

void Progress::ForgetImageBitmap()
{
    if (imageBitmap_) gdi::DeleteObject(std::exchange(imageBitmap_, 0));
    // The pointer is only compared and holds no reference. A new picture could get the address of
    // a freed one, so the cache has to be dropped whenever mImage is replaced.
    imageBitmapOf_ = nullptr;
}

gdi::HBITMAP Progress::ImageBitmap()
{
    if (!mImage || mImage->Type() != com::PICTYPE_BITMAP) {
        if (imageBitmap_) gdi::DeleteObject(std::exchange(imageBitmap_, 0));
        imageBitmapOf_ = nullptr;
        return 0;
    }
    // The bitmap is made once per picture and stays owned by the control; callers must not delete
    // it.
    if (imageBitmap_ && imageBitmapOf_ == mImage.get()) return imageBitmap_;
    if (imageBitmap_) gdi::DeleteObject(std::exchange(imageBitmap_, 0));
    int stride = 0;
    const std::uint32_t* pixels = mImage->Pixels(&stride);
    imageBitmap_ = pixels ? gdi::CreateBitmapFromPixels(mImage->Width(), mImage->Height(), pixels, stride) : 0;
    imageBitmapOf_ = mImage.get();
    return imageBitmap_;
}

gdi::HFONT Progress::CaptionFont()
{
    // This reads mFontRef, not mFont, so the caption routines set it first. The stock font is not
    // put in gdiFont_ and is therefore not deleted with it.
    if (!mFontRef) return gdi::GetStockObject(gdi::DEFAULT_GUI_FONT);
    const std::string name = mFontRef->Name();
    const double points = mFontRef->Size();
    // Points are 1/72 inch and the surface counts 96 pixels to the inch: 9 points make 12 pixels.
    const int pixels = int(std::lround(std::fabs(points) * 96.0 / 72.0));
    std::string key = name + '\n' + std::to_string(pixels) + '\n' + std::to_string(mFontRef->Weight()) + '\n'
        + std::to_string(mFontRef->Italic()) + std::to_string(mFontRef->Underline())
        + std::to_string(mFontRef->Strikethrough()) + '\n' + std::to_string(mFontRef->Charset());
    // Comparing the attributes rather than the font's address also catches a font object changed
    // in place. A new key deletes the old handle, so callers must not keep one across calls.
    if (gdiFont_ && key == gdiFontKey_) return gdiFont_;
    if (gdiFont_) gdi::DeleteObject(gdiFont_);
    gdi::LOGFONT lf;
    // In a LOGFONT a negative height asks for the character height, without internal leading. Zero
    // would mean a default size, hence the minimum of 1.
    lf.lfHeight = -std::max(pixels, 1);
    lf.lfWeight = mFontRef->Weight();
    lf.lfItalic = mFontRef->Italic();
    lf.lfUnderline = mFontRef->Underline();
    lf.lfStrikeOut = mFontRef->Strikethrough();
    lf.lfCharSet = std::uint8_t(mFontRef->Charset());
    std::strncpy(lf.lfFaceName, name.c_str(), gdi::LF_FACESIZE - 1);
    gdiFont_ = gdi::CreateFontIndirect(&lf);
    gdiFontKey_ = std::move(key);
    return gdiFont_;
}

// ---- persistence --------------------------------------------------------------------------

void Progress::WriteProperties(com::IPropertyBag* bag) const
{
    WriteObject(bag, "Font", mFont.get());
    // From here on a property is written only when it differs from its default. These defaults
    // must match those in ReadProperties, or an omitted property would come back changed.
    if (mBrushStyle != 4) WriteBag(bag, "BrushStyle", com::MakeI4(mBrushStyle));
    if (mColor != kHighlight) WriteBag(bag, "Color", com::MakeI4(mColor));
    if (mImage) WriteObject(bag, "Image", mImage.get());
    if (mMax != 100) WriteBag(bag, "Max", com::MakeI4(mMax));
    if (mMin != 0) WriteBag(bag, "Min", com::MakeI4(mMin));
    if (mOrientation != 0) WriteBag(bag, "Orientation", com::MakeI4(mOrientation));
    if (mScrolling != 0) WriteBag(bag, "Scrolling", com::MakeI4(mScrolling));
    if (mShowText) WriteBag(bag, "ShowText", com::MakeBool(mShowText));
    if (mPercent != 0) WriteBag(bag, "Value", com::MakeI4(mPercent));
}

void Progress::ReadProperties(com::IPropertyBag* bag)
{
    com::Variant v;
    // A bag without a font keeps the font made at creation: the caption needs one.
    if (ReadBag(bag, "Font", &v)) set_Font(ToObject<com::IFont>(v, com::IID_IFont).get());
    mBrushStyle = ReadBag(bag, "BrushStyle", &v) ? ToLong(v) : 4;
    let_Color(ReadBag(bag, "Color", &v) ? ToLong(v) : kHighlight);
    mImage = ReadBag(bag, "Image", &v) ? ToObject<com::IPicture>(v, com::IID_IPicture) : com::ComPtr<com::IPicture>();
    ForgetImageBitmap();
    // Max and Min are set before Value because let_Value computes the percentage from both. A
    // value that cannot be converted throws, and the properties read before it stay set.
    let_Max(ReadBag(bag, "Max", &v) ? ToLong(v) : 100);
    let_Min(ReadBag(bag, "Min", &v) ? ToLong(v) : 0);
    let_Orientation(ReadBag(bag, "Orientation", &v) ? ToLong(v) : 0);
    let_Scrolling(ReadBag(bag, "Scrolling", &v) ? ToLong(v) : 0);
    let_ShowText(ReadBag(bag, "ShowText", &v) ? ToBoolean(v) : false);
    let_Value(ReadBag(bag, "Value", &v) ? ToLong(v) : 0);
}

// ---- the back buffer ---------------------------------------------------------------------------

gdi::HDC Progress::EnsureBackBuffer(std::int32_t w, std::int32_t h)
{
    if (mMemDC == 0) {
        if (w > 0 && h > 0) CreateBackBuffer(w, h);
    } else if (w > mBufWidth || h > mBufHeight) {
        CreateBackBuffer(w, h);
    }
    return mMemDC;
}

void Progress::CreateBackBuffer(std::int32_t w, std::int32_t h)
{
    // If the old buffer was the drawing surface, mHdc names a deleted DC from here until let_hdc
    // stores a new one.
    FreeBackBuffer();
    const gdi::HDC display = gdi::CreateDC("DISPLAY", "", "", nullptr);
    if (!display) return;
    mMemDC = gdi::CreateCompatibleDC(display);
    // The bitmap is matched to the display, not to mMemDC: a new memory DC holds a monochrome
    // bitmap of one pixel, and a match to that would be monochrome too.
    mBitmap = mMemDC ? gdi::CreateCompatibleBitmap(display, w, h) : 0;
    mOldBitmap = mBitmap ? gdi::SelectObject(mMemDC, mBitmap) : 0;
    if (!mMemDC || !mBitmap || !mOldBitmap) {
        gdi::DeleteDC(display);
        // FreeBackBuffer tests each handle by itself, so it can clear up after a failure at any of
        // the three steps.
        FreeBackBuffer();
        return;
    }
    mBufWidth = w;
    mBufHeight = h;
    gdi::DeleteDC(display);
}

void Progress::FreeBackBuffer()
{
    if (mOldBitmap) {
        // GDI does not delete a bitmap that is still selected into a DC, so the original one goes
        // back in first and the DC is deleted last.
        gdi::SelectObject(mMemDC, mOldBitmap);
        mOldBitmap = 0;
    }
    if (mBitmap) {
        gdi::DeleteObject(mBitmap);
        mBitmap = 0;
    }
    if (mMemDC) {
        gdi::DeleteDC(mMemDC);
        mMemDC = 0;
    }
    mBufWidth = 0;
    mBufHeight = 0;
}

}  // namespace progres
