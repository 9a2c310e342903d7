// Our raster layer: the GDI and User32 calls the progress control draws with, over 32-bit pixel
// buffers in memory.
//
// The calls keep their Win32 names, parameters and results so that drawing code reads like the
// control's own drawing code always has. Objects are 32-bit handles into one table of the
// process; 0 is "no object". Only the user-interface thread draws: there are no locks.
//
// Pixels. Every surface (a bitmap, a window's client area) is a row-major buffer of 32-bit
// pixels 0xFFRRGGBB (the layout of QImage::Format_RGB32), rows `stride` pixels apart. Colours in
// the API are COLORREF values 0x00BBGGRR; only their low 24 bits count.
//
// Coordinates are pixels from the top-left of the surface; a RECT's right and bottom are
// exclusive. Everything is clipped to the surface; nothing fails for being off the surface.
//
// Device state (pen, brush, font, bitmap, text colour, background colour and mode, current
// position) lives in the device context and stays until changed.
//
// Text. DrawText hands its glyphs to Qt's font rasteriser without anti-aliasing, so each pixel is
// either the text colour or left as it was. Text needs a QGuiApplication in the process; without
// one, DrawText measures an empty text and paints nothing.
//
// System colours. GetSysColor reads the desktop palette of the running QGuiApplication. Setting
// the environment variable VORLAN_GDI_SYSCOLORS=fixed (or UseFixedSysColors, diagnostics.h) swaps
// in a fixed table (the classic desktop colours listed in syscolors.cpp), which pixel tests use.
// SetSysColors overrides single entries, as the desktop settings would.
#pragma once

#include <cstdint>

namespace gdi {

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using COLORREF = std::uint32_t;

using HANDLE = std::int32_t;
using HGDIOBJ = HANDLE;
using HDC = HANDLE;
using HBITMAP = HANDLE;
using HPEN = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using HWND = HANDLE;

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---- pens, brushes, hatches ---------------------------------------------------------------
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Hatch patterns repeat every 8 pixels from the DC origin; pixel (x, y) belongs to a hatch line when
//   HS_HORIZONTAL  y mod 8 == 7          HS_VERTICAL  x mod 8 == 7
//   HS_FDIAGONAL   (x - y) mod 8 == 0   (a "\" line)
//   HS_BDIAGONAL   (x + y) mod 8 == 7   (a "/" line)
//   HS_CROSS       horizontal or vertical      HS_DIAGCROSS  fdiagonal or bdiagonal
// (mod giving 0..7). Hatch lines take the brush colour; the pixels between them take the DC's
// background colour when its background mode is OPAQUE and stay untouched when it is TRANSPARENT.
// CreateHatchBrush with HS_SOLID (6) makes a solid brush; any other index outside 0..6 fails (0).
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;
constexpr int HS_SOLID = 6;

// ---- background modes ---------------------------------------------------------------------
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// ---- raster operations (BitBlt, PatBlt) ---------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// ---- DrawText ------------------------------------------------------------------------------
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;

// ---- DrawEdge ------------------------------------------------------------------------------
// Each border is one pixel: the left and top lines in the "top-left" colour, the right and bottom
// lines in the "bottom-right" colour; the bottom-right lines own the top-right and bottom-left
// corner pixels. The outer border runs on the rectangle's outermost pixels, the inner border one
// pixel further in. Colours:
//   BDR_RAISEDOUTER  top-left COLOR_3DLIGHT,      bottom-right COLOR_3DDKSHADOW
//   BDR_SUNKENOUTER  top-left COLOR_3DSHADOW,     bottom-right COLOR_3DHILIGHT
//   BDR_RAISEDINNER  top-left COLOR_3DHILIGHT,    bottom-right COLOR_3DSHADOW
//   BDR_SUNKENINNER  top-left COLOR_3DDKSHADOW,   bottom-right COLOR_3DLIGHT
// BF_MIDDLE fills the inside with COLOR_3DFACE; BF_ADJUST shrinks *rect by the borders drawn.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_ADJUST = 0x2000;

// ---- system colours (GetSysColor indexes) ---------------------------------------------------
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int SYS_COLOR_COUNT = 31;

// ---- stock objects ------------------------------------------------------------------------
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// ---- fonts ----------------------------------------------------------------------------------
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int ARABIC_CHARSET = 178;
constexpr int LF_FACESIZE = 32;

// lfHeight < 0: the character (em) height in pixels; > 0: the cell height (ascent + descent);
// 0: the default size.
struct LOGFONT {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = FW_NORMAL;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = DEFAULT_CHARSET;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

// ---- device contexts --------------------------------------------------------------------------
// CreateDC("DISPLAY", "", "", nullptr) opens a DC on the whole display: it has no pixels of its
// own and serves as the reference for compatible DCs and bitmaps. A memory DC starts with a
// 1 x 1 stock bitmap selected; select a bitmap into it to draw.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* devmode);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

// Bitmaps are 32 bits per pixel, cleared to black. Fails (0) for a size <= 0 or above
// 16384 x 16384.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// A bitmap made from 0xFFRRGGBB pixels (rows `stride` pixels apart), copied.
HBITMAP CreateBitmapFromPixels(int width, int height, const std::uint32_t* pixels, int stride);

// Selects a pen, brush, font or bitmap and returns the object of that kind selected before
// (0 on failure: a bitmap already selected into another DC, a bitmap into a window DC, a stale
// handle). An object deleted while selected is freed when it is deselected.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);
HGDIOBJ GetCurrentObject(HDC hdc, int kind);
constexpr int OBJ_PEN = 1;
constexpr int OBJ_BRUSH = 2;
constexpr int OBJ_FONT = 6;
constexpr int OBJ_BITMAP = 7;

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// The pattern is copied from the bitmap (the bitmap may be deleted afterwards); 0 when the
// handle is not a bitmap. The pattern tiles from the DC origin.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HFONT CreateFontIndirect(const LOGFONT* lf);

// FillRect also takes a system-colour brush (HBRUSH)(COLOR_xxx + 1).
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// count FillRect calls with one brush in one call: the same pixels and the same DC afterwards as
// FillRect(hdc, &rects[i], brush) for each i in turn, with one look-up for them all; solid
// rectangles of the same rows are painted a row at a time (the gaps of a block bar are dozens of
// two-pixel columns). 0, painting nothing, when FillRect would refuse the first one.
int FillRects(HDC hdc, const RECT* rects, int count, HBRUSH brush);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// Draws with the selected pen from the current position to (x, y), not painting (x, y) itself,
// and makes (x, y) the current position.
BOOL LineTo(HDC hdc, int x, int y);
// In one call what a routine drawing one line with a pen of its own does: CreatePen(PS_SOLID, 1,
// color), SelectObject, MoveToEx(x0, y0), LineTo(x1, y1), SelectObject of the previous pen,
// DeleteObject. Same pixels, same current position (x1, y1) afterwards, same pen selected, and
// no pen object made.
BOOL DrawSolidLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color);
// count vertical lines side by side, at x0, x0 + 1, ..., each from y0 to y1 (y1 left out) in
// colors[i]: the same pixels and the same DC afterwards as count DrawSolidLine calls, painted
// a row at a time (a horizontal gradient is hundreds of one-pixel columns).
BOOL DrawSolidColumns(HDC hdc, int x0, int y0, int y1, const COLORREF* colors, int count);
// count horizontal lines one below the other, at y0, y0 + 1, ..., each from x0 to x1 (x1 left out)
// in colors[i]: the same pixels and the same DC afterwards as count DrawSolidLine calls, with one
// look-up and one clip for them all (a vertical gradient is a line per row). Lines leave no span
// gaps; these rows do (SetSpanGaps).
BOOL DrawSolidRows(HDC hdc, int x0, int x1, int y0, const COLORREF* colors, int count);
// Gaps that solid fills (FillRect, FillRects, FrameRect, PatBlt with a solid brush) and
// DrawSolidRows on this DC leave in `color`: the columns [left + k * pitch, left + k * pitch +
// width) for k = 0 .. count - 1. Such a call then paints what it paints without them followed by
// FillRect of those columns in `color`, on its own rectangle only: a block bar's blocks and the
// gaps between them in one pass. The pitch divides 16 and exceeds the width; count 0 ends the
// gaps. 0, changing nothing, for a bad DC or measures.
BOOL SetSpanGaps(HDC hdc, int left, int pitch, int width, int count, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);  // CLR_INVALID off the surface
BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
// PatBlt paints width x height pixels from (x, y); a width or height of 0 or less paints nothing.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);

int SetBkMode(HDC hdc, int mode);  // returns the previous mode, 0 on failure
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);  // returns the previous colour
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous);

// DrawText in the 8-bit code page: `text` holds `count` characters (-1: up to the terminating
// NUL), one byte each (Latin-1). Supports DT_SINGLELINE, DT_CALCRECT, DT_NOCLIP and the
// alignments; the text is clipped to *rect unless DT_NOCLIP. With DT_CALCRECT it only measures:
// rect->right becomes left + the text's width and rect->bottom top + its height. Returns the
// text height. In OPAQUE mode the text's own cell is filled with the background colour first.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format);

// ---- windows ---------------------------------------------------------------------------------
// A window of ours is a client area of pixels that its host shows on screen. It has its own
// device context for its whole life (GetDC gives it; ReleaseDC does nothing), state kept between
// calls. Growing a window paints the new parts in its background colour (white unless set).
HWND CreateWindowSurface(int width, int height);
BOOL DestroyWindow(HWND hwnd);
BOOL SetWindowClientSize(HWND hwnd, int width, int height);
BOOL SetWindowBackground(HWND hwnd, COLORREF color);
BOOL IsWindow(HWND hwnd);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
BOOL GetClientRect(HWND hwnd, RECT* rect);  // left/top 0; fails and leaves *rect on a bad handle

// ---- system colours ---------------------------------------------------------------------------
DWORD GetSysColor(int index);  // 0 for an unknown index
BOOL SetSysColors(int count, const int* indexes, const COLORREF* colors);

// ---- access for hosts ----------------------------------------------------------------------
struct SurfaceView {
    std::uint32_t* bits = nullptr;  // 0xFFRRGGBB, nullptr when the DC has no pixels
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
};
SurfaceView GetSurface(HDC hdc);  // what the DC draws on; a window's pixels only to be read
SurfaceView GetBitmapBits(HBITMAP bitmap);
// The width and height of what the DC draws on (0 x 0 for none), without touching its pixels.
void GetSurfaceSize(HDC hdc, int* width, int* height);
// Grows whenever anything paints this window's pixels (0 for no window): its host compares it to
// know when to show them again.
std::uint64_t WindowPaintCount(HWND hwnd);

}  // namespace gdi
