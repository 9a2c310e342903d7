// The Progress control: a progress bar that paints itself into a back buffer with the raster
// layer, in one of ten styles.
//
// Progress holds the control's state and behaviour; ProgressObject (server/progress_object.h) puts it
// behind the dispatch interface _Progress, its window and its persistence. Calls come from the
// container's user-interface thread only.
//
// Where each member comes from:
//   mColor        bar colour, always a resolved RGB             (Color)
//   mHdc          the DC every drawing step paints into: the back buffer's memory DC, or the
//                 control window's own DC when there is no back buffer   (hdc)
//   mHwnd         the window whose client rectangle sizes each redraw     (hwnd)
//   mMax, mMin    Max, Min
//   mPercent      the bar position in percent, what Value stores; capped at 100 by each redraw
//   mShowText     ShowText
//   mScrolling    drawing style (cScrolling)                  (Scrolling)
//   mOrientation  cOrientation                                (Orientation)
//   mBrushStyle   hatch of the CustomBrush style              (BrushStyle, let only)
//   mImage        picture of the Picture style                (Image)
//   mBuffered     True once a back buffer has been the drawing surface; never cleared
//   mMemDC, mBitmap, mOldBitmap, mBufWidth, mBufHeight   the back buffer, owned by
//                 EnsureBackBuffer / CreateBackBuffer / FreeBackBuffer alone
//   mFontRef      the font fetched from Font for each caption draw
//   mFont         the Font property
//   mOldFont      the font selected in mHdc before the caption font
//   mTextRect     caption rectangle, kept from one redraw to the next
// The geometry of a redraw (client rectangle, bar extent, block measures) is worked out by that
// redraw (Redraw, styles.h); the control keeps the last one, and the next redraw starts from it.
//
// Every redraw may fail with an ArithmeticError (arith.h), which abandons it.
#pragma once

#include "progres/com/com.h"
#include "progres/com/objects.h"
#include "progres/gdi/gdi.h"
#include "progres/styles.h"

#include <cstdint>
#include <functional>
#include <string>

namespace progres {

class Progress {
public:
    // The creation steps: a window of the default size (3570 x 360 twips), a new font, a back
    // buffer as drawing surface, the default members, the highlight colour, one redraw.
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // ---- the members of _Progress ---------------------------------------------------------------
    std::int32_t get_Value() const;
    void let_Value(std::int32_t cValue);
    bool get_ShowText() const { return mShowText; }
    void let_ShowText(bool bShowText);
    std::int32_t get_Scrolling() const { return mScrolling; }
    void let_Scrolling(std::int32_t lScrolling);
    std::int32_t get_Orientation() const { return mOrientation; }
    void let_Orientation(std::int32_t cOrientation);
    std::int32_t get_Max() const { return mMax; }
    void let_Max(std::int32_t cMax);
    std::int32_t get_Min() const { return mMin; }
    void let_Min(std::int32_t cMin);
    com::IPicture* get_Image() const { return mImage.get(); }  // not AddRef'ed; null when none
    void set_Image(com::IPicture* handle);
    gdi::HDC get_hdc() const { return mHdc; }
    void let_hdc(std::int32_t cHdc);  // re-establishes the drawing surface; the value is ignored
    gdi::HWND get_hwnd() const { return mHwnd; }
    void let_hwnd(std::int32_t chWnd);
    com::IFont* get_Font() const { return mFont.get(); }  // not AddRef'ed
    void set_Font(com::IFont* fnt);
    void let_Font(com::IFont* fnt) { set_Font(fnt); }
    std::int32_t get_Color() const { return mColor; }
    void let_Color(std::int32_t lColor);
    void let_BrushStyle(std::int32_t Style);

    // The whole redraw (defined with the bar styles).
    void DrawProgressBar();
    void DrawLine(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height, std::int32_t cHdc,
                  std::int32_t Color);
    void DrawGradient(std::int32_t& lEndColor, std::int32_t& lStartcolor, std::int32_t X, std::int32_t Y,
                      std::int32_t X2, std::int32_t Y2, std::int32_t hdc, bool* bH = nullptr);
    // Copies the back buffer to hdc; a width or height not above 0 means the buffer's own.
    void pDraw(std::int32_t hdc, std::int32_t xSrc = 0, std::int32_t ySrc = 0, std::int32_t WidthSrc = 0,
               std::int32_t HeightSrc = 0, std::int32_t xDst = 0, std::int32_t yDst = 0);

    // ---- the container's side ----------------------------------------------------------------
    // Reports of changed properties, by property name (the container's side adds the member id).
    using ChangeListener = std::function<void(const char* name)>;
    void SetChangeListener(ChangeListener listener);
    // The container resized the control's window: the back buffer grows when the window did.
    void Resize(int width, int height);
    // A paint request: redraws; a failure abandons that redraw and is returned, never thrown.
    com::HRESULT Paint();
    // Saving and loading the properties (ArithmeticError and bag errors thrown; members already
    // assigned keep their new values).
    void WriteProperties(com::IPropertyBag* bag) const;
    void ReadProperties(com::IPropertyBag* bag);

    // The control's own window and its DC, and its client size in pixels.
    gdi::HWND ControlWindow() const { return window_; }
    gdi::HDC ControlDC() const;
    std::int32_t ScaleWidth() const;
    std::int32_t ScaleHeight() const;

    // The raster bitmap of mImage for CreatePatternBrush: 0 when there is no picture or it is
    // not a bitmap. Owned by the control (do not delete it).
    gdi::HBITMAP ImageBitmap();

private:
    void Create();
    void ReleaseResources();

    // The back buffer.
    gdi::HDC EnsureBackBuffer(std::int32_t w, std::int32_t h);
    void CreateBackBuffer(std::int32_t w, std::int32_t h);
    void FreeBackBuffer();

    // The caption, written over the bar at the end of each redraw.
    // `client` is the client rectangle of the redraw.
    void DrawCaption(const gdi::RECT& client);
    void CenterCaption(const std::string& text, const gdi::RECT& client);
    void DrawCaptionOverlay(const std::string& text, const gdi::RECT& client);
    std::string CaptionText() const;

    void PropertyChanged(const char* name) const;
    // A property whose change shows at once: stored, reported to the container, drawn.
    template <class T> void ChangeAndDraw(T& member, T value, const char* name)
    {
        member = value;
        PropertyChanged(name);
        DrawProgressBar();
    }
    gdi::HFONT CaptionFont();  // the GDI font of mFontRef
    void ForgetImageBitmap();

    // ---- the control's members, in their order ---------------------------------------------------
    std::int32_t mColor = 0;
    gdi::HDC mHdc = 0;
    gdi::HWND mHwnd = 0;
    std::int32_t mMax = 0;
    std::int32_t mMin = 0;
    std::int32_t mPercent = 0;
    bool mShowText = false;
    std::int32_t mScrolling = 0;  // cScrolling
    std::int32_t mOrientation = 0;  // cOrientation
    std::int32_t mBrushStyle = 0;  // BrushStyle
    com::ComPtr<com::IPicture> mImage;
    bool mBuffered = false;
    gdi::HDC mMemDC = 0;
    gdi::HBITMAP mBitmap = 0;
    gdi::HGDIOBJ mOldBitmap = 0;
    com::ComPtr<com::IFont> mFontRef;
    com::ComPtr<com::IFont> mFont;
    gdi::HGDIOBJ mOldFont = 0;
    std::int32_t mBufWidth = 0;
    std::int32_t mBufHeight = 0;
    gdi::RECT mTextRect;

    // ---- what the control keeps besides ----------------------------------------------------------
    gdi::HWND window_ = 0;  // the control's own window
    BarGeometry lastRedraw_;  // what the last redraw worked out; the next one starts from it
    ChangeListener changed_;
    gdi::HFONT gdiFont_ = 0;  // GDI font made from the last caption font's description
    std::string gdiFontKey_;
    gdi::HBITMAP imageBitmap_ = 0;  // raster copy of mImage
    const com::IPicture* imageBitmapOf_ = nullptr;
};

// The default size of a newly placed control, in twips and in pixels (15 twips a pixel).
inline constexpr int kDefaultWidthTwips = 3570;
inline constexpr int kDefaultHeightTwips = 360;
inline constexpr int kTwipsPerPixel = 15;

}  // namespace progres
