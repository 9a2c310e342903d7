// The control's members and private routines, for tests and tools that look inside a control; no
// product code uses this header.
#pragma once

#include "progres/progress_control.h"

namespace progres {

struct ProgressInternals {
    explicit ProgressInternals(Progress& p) : p(p) {}
    Progress& p;

    std::int32_t& mColor() { return p.mColor; }
    gdi::HDC& mHdc() { return p.mHdc; }
    gdi::HWND& mHwnd() { return p.mHwnd; }
    std::int32_t& mMax() { return p.mMax; }
    std::int32_t& mMin() { return p.mMin; }
    std::int32_t& mPercent() { return p.mPercent; }
    bool& mShowText() { return p.mShowText; }
    std::int32_t& mScrolling() { return p.mScrolling; }
    std::int32_t& mOrientation() { return p.mOrientation; }
    std::int32_t& mBrushStyle() { return p.mBrushStyle; }
    com::ComPtr<com::IPicture>& mImage() { return p.mImage; }
    bool& mBuffered() { return p.mBuffered; }
    gdi::HDC& mMemDC() { return p.mMemDC; }
    gdi::HBITMAP& mBitmap() { return p.mBitmap; }
    gdi::HGDIOBJ& mOldBitmap() { return p.mOldBitmap; }
    com::ComPtr<com::IFont>& mFontRef() { return p.mFontRef; }
    com::ComPtr<com::IFont>& mFont() { return p.mFont; }
    gdi::HGDIOBJ& mOldFont() { return p.mOldFont; }
    std::int32_t& mBufWidth() { return p.mBufWidth; }
    std::int32_t& mBufHeight() { return p.mBufHeight; }
    gdi::RECT& mTextRect() { return p.mTextRect; }
    // The geometry the last redraw worked out (client rectangle, bar, gaps, block measures).
    BarGeometry& redraw() { return p.lastRedraw_; }

    gdi::HDC EnsureBackBuffer(std::int32_t w, std::int32_t h) { return p.EnsureBackBuffer(w, h); }
    void CreateBackBuffer(std::int32_t w, std::int32_t h) { p.CreateBackBuffer(w, h); }
    void FreeBackBuffer() { p.FreeBackBuffer(); }
    // The caption steps on the client rectangle of the last redraw (redraw().client).
    void DrawCaption() { p.DrawCaption(p.lastRedraw_.client); }
    void CenterCaption(const std::string& text) { p.CenterCaption(text, p.lastRedraw_.client); }
    void DrawCaptionOverlay(const std::string& text) { p.DrawCaptionOverlay(text, p.lastRedraw_.client); }
    gdi::HFONT CaptionFont() { return p.CaptionFont(); }
};

}  // namespace progres
