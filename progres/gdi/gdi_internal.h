// Internals of the raster layer shared by its source files.
#pragma once

#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"

#include <QFont>
#include <QFontMetrics>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gdi::detail {

enum class Kind : std::uint8_t { Free, Pen, Brush, Font, Bitmap, Dc, Window };

inline std::uint32_t ToPixel(COLORREF c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF ToColor(std::uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> bits;  // stride == width
};

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Brush {
    enum Type : std::uint8_t { Solid, Hatch, Pattern, Null } type = Solid;
    int hatch = 0;
    COLORREF color = 0;
    std::shared_ptr<const Pixels> pattern;
};

struct Font {
    LOGFONT lf;
    std::optional<QFont> qfont;  // made on first use (needs a QGuiApplication)
    std::optional<QFontMetrics> metrics;
};

struct Bitmap {
    Pixels pixels;
    HDC selectedIn = 0;
    // A window whose pixels are this bitmap's true picture, 0 for none: a copy of the whole
    // bitmap onto a window of its size hands the window the bitmap's pixels and takes the
    // window's old ones, which are then out of date here. The next access puts the picture back
    // (see SurfaceOf); a fill of the whole bitmap needs no copy for that.
    HWND mirrors = 0;
    // A solid fill of the whole bitmap that is still to be written: for each row the part that
    // has neither had it yet nor been painted over since (left, right; empty when left >= right),
    // and its pixel. Primitives that paint whole spans shrink a row's part, or write the rest of
    // it with their own pixels, so what they paint is written once; every other access writes
    // the fill first (see SurfaceOf).
    struct Unfilled {
        int left = 0;
        int right = 0;
    };
    std::vector<Unfilled> unfilled;
    int unfilledRows = 0;
    std::int64_t unfilledPixels = 0;  // the owed parts of all rows together
    std::uint32_t fillPixel = 0;
};

struct Window {
    Pixels pixels;
    COLORREF background = 0xFFFFFF;
    HDC dc = 0;
    std::uint64_t paints = 0;  // see WindowPaintCount
    HBITMAP mirror = 0;  // the bitmap whose picture these pixels also are (Bitmap::mirrors)
};

struct Dc {
    enum Type : std::uint8_t { Memory, WindowDc, Display } type = Memory;
    HWND window = 0;
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;
    int bkMode = OPAQUE;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0;
    POINT position;
    POINT brushOrigin;
    // Columns that solid fills and DrawSolidRows leave in their own pixel (SetSpanGaps): at
    // left + k * pitch, width wide, for k = 0 .. count - 1; none while count is 0.
    struct SpanGaps {
        int left = 0;
        int pitch = 0;
        int width = 0;
        int count = 0;
        std::uint32_t pixel = 0;
    } gaps;
};

// What a DC draws on.
struct Surface {
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // With Access::Spans: the bitmap whose rows may still lack a whole fill; the caller calls
    // PrepareSpan for every row it paints, before painting it.
    Bitmap* lazy = nullptr;
    explicit operator bool() const { return bits && width > 0 && height > 0; }
};

// A rectangle of pixels, right and bottom exclusive, in 64-bit coordinates: wide enough that no
// edge worked out from 32-bit ones (an end point + 1, a position + a size) overflows. Every
// primitive clips the same way: its box intersected with the surface's, nothing to do when empty.
struct Box {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;

    static Box Of(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
    bool empty() const { return left >= right || top >= bottom; }
    bool contains(std::int64_t x, std::int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    Box intersected(const Box& o) const
    {
        return {left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
                bottom < o.bottom ? bottom : o.bottom};
    }
    Box translated(std::int64_t dx, std::int64_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

// The box of a surface's pixels.
inline Box Bounds(const Surface& s) { return {0, 0, s.width, s.height}; }

// The clip step of every primitive: `box` becomes its part on the surface; false when none is.
inline bool ClipToSurface(const Surface& s, Box& box)
{
    if (!s) return false;
    box = box.intersected(Bounds(s));
    return !box.empty();
}

Dc* GetDcObject(HDC hdc);
Font* GetFontObject(HFONT font);
// How a primitive uses the pixels of a DC: reading a window's pixels leaves a bitmap that shares
// its picture alone; every other access gives the bitmap its own copy first.
// Spans: the caller paints every pixel of the spans it names to PrepareSpan and nothing else.
enum class Access : std::uint8_t { Read, Write, Spans };
Surface SurfaceOf(const Dc& dc, Access access = Access::Write);
// The font a DC draws text with (its selected font, or the stock font).
Font* SelectedFont(const Dc& dc);
QFont& QFontOf(Font& font);
const QFontMetrics& MetricsOf(Font& font);
bool HaveGuiApplication();
// Counts a painting of the pixels of the DC's window, if it has one (see WindowPaintCount).
void Touch(const Dc& dc);

}  // namespace gdi::detail
