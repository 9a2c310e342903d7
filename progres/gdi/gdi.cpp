// Objects, device contexts and the raster operations of our GDI layer.
#include "progres/gdi/gdi_internal.h"

#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace gdi {
namespace detail {
namespace {

// A handle is (generation << 20) | slot index. Generations start at 1, so no handle is below
// 1 << 20 and the small values FillRect reads as system-colour brushes never name an object.
constexpr int kIndexBits = 20;
constexpr std::int32_t kIndexMask = (1 << kIndexBits) - 1;
constexpr int kMaxGeneration = 1000;
constexpr int kMaxBitmapSide = 16384;

struct Slot {
    Kind kind = Kind::Free;
    std::uint16_t generation = 1;
    bool stock = false;
    bool pendingDelete = false;
    int selectCount = 0;  // DCs that hold this pen, brush or font
    Pen pen;
    Brush brush;
    std::unique_ptr<Font> font;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Dc> dc;
    std::unique_ptr<Window> window;
};

struct Table {
    std::vector<Slot> entries;
    std::vector<std::int32_t> freeList;
    HGDIOBJ stock[18] = {};
    HBITMAP stockBitmap = 0;
    Faults faults;
};

// Constant-initialised, so it is ready before any other static object could draw.
constinit Table g_table;

inline Table& table() { return g_table; }

HANDLE HandleOf(std::int32_t index) { return (std::int32_t(table().entries[index].generation) << kIndexBits) | index; }

inline Slot* Lookup(HANDLE h)
{
    if (h < (1 << kIndexBits)) return nullptr;
    const std::int32_t index = h & kIndexMask;
    Table& t = table();
    if (index >= std::int32_t(t.entries.size())) return nullptr;
    Slot& s = t.entries[index];
    if (s.kind == Kind::Free || std::int32_t(s.generation) != (h >> kIndexBits)) return nullptr;
    return &s;
}

inline Slot* Lookup(HANDLE h, Kind kind)
{
    Slot* s = Lookup(h);
    return s && s->kind == kind ? s : nullptr;
}

// Ends the sharing of a bitmap's picture with a window (Bitmap::mirrors). With `keep` the bitmap
// gets the picture back, a copy of the window's pixels; without it the caller is about to paint
// every pixel of the bitmap, and what it holds now does not matter.
void Unmirror(Bitmap& b, bool keep)
{
    if (!b.mirrors) return;
    if (Slot* w = Lookup(b.mirrors, Kind::Window)) {
        const Pixels& shown = w->window->pixels;
        // The sizes match: a shared picture ends before either side changes size.
        if (keep && shown.width == b.pixels.width && shown.height == b.pixels.height)
            std::memcpy(b.pixels.bits.data(), shown.bits.data(), shown.bits.size() * sizeof(std::uint32_t));
        w->window->mirror = 0;
    }
    b.mirrors = 0;
}

// Gives the bitmap that shares a window's picture its own copy, before the window changes.
void UnmirrorWindow(Window& w)
{
    if (Slot* b = Lookup(w.mirror, Kind::Bitmap)) Unmirror(*b->bitmap, true);
    w.mirror = 0;
}

HANDLE Allocate(Kind kind, Slot** out)
{
    Table& t = table();
    std::int32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        if (t.entries.size() >= std::size_t(kIndexMask)) return 0;
        index = std::int32_t(t.entries.size());
        t.entries.emplace_back();
    }
    Slot& s = t.entries[index];
    s.kind = kind;
    s.stock = false;
    s.pendingDelete = false;
    s.selectCount = 0;
    *out = &s;
    return HandleOf(index);
}

void Free(HANDLE h)
{
    Slot* s = Lookup(h);
    if (!s) return;
    switch (s->kind) {
    case Kind::Font: s->font.reset(); break;
    case Kind::Bitmap:
        Unmirror(*s->bitmap, false);
        s->bitmap.reset();
        break;
    case Kind::Dc: s->dc.reset(); break;
    case Kind::Window:
        UnmirrorWindow(*s->window);
        s->window.reset();
        break;
    case Kind::Brush: s->brush.pattern.reset(); break;
    default: break;
    }
    s->kind = Kind::Free;
    s->generation = std::uint16_t(s->generation >= kMaxGeneration ? 1 : s->generation + 1);
    table().freeList.push_back(h & kIndexMask);
}

void MakeStock();

HGDIOBJ Stock(int index)
{
    Table& t = table();
    if (!t.stockBitmap) MakeStock();
    return index >= 0 && index < 18 ? t.stock[index] : 0;
}

HANDLE NewStock(Kind kind, Slot** out)
{
    HANDLE h = Allocate(kind, out);
    (*out)->stock = true;
    return h;
}

void MakeStock()
{
    Table& t = table();
    Slot* s;
    auto brush = [&](int index, Brush::Type type, COLORREF c) {
        t.stock[index] = NewStock(Kind::Brush, &s);
        s->brush.type = type;
        s->brush.color = c;
    };
    brush(WHITE_BRUSH, Brush::Solid, 0xFFFFFF);
    brush(LTGRAY_BRUSH, Brush::Solid, 0xC0C0C0);
    brush(GRAY_BRUSH, Brush::Solid, 0x808080);
    brush(DKGRAY_BRUSH, Brush::Solid, 0x404040);
    brush(BLACK_BRUSH, Brush::Solid, 0x000000);
    brush(NULL_BRUSH, Brush::Null, 0);
    auto pen = [&](int index, int style, COLORREF c) {
        t.stock[index] = NewStock(Kind::Pen, &s);
        s->pen.style = style;
        s->pen.color = c;
    };
    pen(WHITE_PEN, PS_SOLID, 0xFFFFFF);
    pen(BLACK_PEN, PS_SOLID, 0);
    pen(NULL_PEN, PS_NULL, 0);
    auto font = [&](int index) {
        t.stock[index] = NewStock(Kind::Font, &s);
        s->font = std::make_unique<Font>();
        s->font->lf.lfHeight = -11;
        std::strcpy(s->font->lf.lfFaceName, "MS Sans Serif");
    };
    font(SYSTEM_FONT);
    font(DEFAULT_GUI_FONT);
    t.stockBitmap = NewStock(Kind::Bitmap, &s);
    s->bitmap = std::make_unique<Bitmap>();
    s->bitmap->pixels.width = 1;
    s->bitmap->pixels.height = 1;
    s->bitmap->pixels.bits.assign(1, 0xFF000000u);
}

// Drops one DC's hold on an object and frees it when it was deleted while selected.
void Deselect(HGDIOBJ h)
{
    Slot* s = Lookup(h);
    if (!s || s->stock) return;
    if (s->kind == Kind::Bitmap)
        s->bitmap->selectedIn = 0;
    else if (s->selectCount > 0)
        --s->selectCount;
    const bool held = s->kind == Kind::Bitmap ? false : s->selectCount > 0;
    if (s->pendingDelete && !held) Free(h);
}

HDC NewDc(Dc::Type type, HWND window)
{
    Stock(0);
    Slot* s;
    HDC h = Allocate(Kind::Dc, &s);
    if (!h) return 0;
    s->dc = std::make_unique<Dc>();
    Dc& dc = *s->dc;
    dc.type = type;
    dc.window = window;
    Table& t = table();
    dc.pen = t.stock[BLACK_PEN];
    dc.brush = t.stock[WHITE_BRUSH];
    dc.font = t.stock[SYSTEM_FONT];
    dc.bitmap = type == Dc::Memory ? t.stockBitmap : 0;
    return h;
}

// The wider vector units' builds of a loop, the best of which the processor has is chosen when
// the library loads. The loader of Windows cannot choose (no indirect functions): there the
// loops are built for the baseline only.
#if defined(__ELF__)
#define WIDER_VECTOR_BUILDS [[gnu::target_clones("avx512f", "avx2", "default")]]
#else
#define WIDER_VECTOR_BUILDS
#endif

// n pixels of one colour from p: the loop of every solid fill and line. Built for the wider
// vector units as well.
WIDER_VECTOR_BUILDS void Fill32(std::uint32_t* p, std::size_t n, std::uint32_t value)
{
    for (std::size_t i = 0; i < n; ++i) p[i] = value;
}

// n pixels from p repeating a pattern of 16, one 64-byte store each: the blocks and gaps of a
// bar in one pass.
WIDER_VECTOR_BUILDS void FillPattern16(std::uint32_t* p, std::size_t n, const std::uint32_t* pattern)
{
    // Pixel by pixel up to the first 64-byte boundary, so that no store straddles two cache
    // lines; from there the pattern turned by as many pixels.
    std::size_t head = (64 - (reinterpret_cast<std::uintptr_t>(p) & 63)) / sizeof(std::uint32_t) & 15;
    if (head > n) head = n;
    for (std::size_t i = 0; i < head; ++i) p[i] = pattern[i];
    alignas(64) std::uint32_t period[16];
    for (std::size_t k = 0; k < 16; ++k) period[k] = pattern[(head + k) & 15];
    std::size_t i = head;
    for (; i + 16 <= n; i += 16) std::memcpy(p + i, period, sizeof period);
    for (std::size_t k = 0; i < n; ++i, ++k) p[i] = period[k];
}

// Paints [left, right) of a row in `pixel`, the DC's span gaps in theirs (Dc::gaps).
void WriteSpan(const Dc& dc, std::uint32_t* row, std::int64_t left, std::int64_t right, std::uint32_t pixel)
{
    const Dc::SpanGaps& g = dc.gaps;
    if (g.count <= 0) {
        Fill32(row + left, std::size_t(right - left), pixel);
        return;
    }
    // From the first gap to the end of the last, a gap wherever the distance from the first one,
    // modulo the pitch (a power of two that divides 16), is under the width.
    const std::int64_t end = g.left + std::int64_t(g.count - 1) * g.pitch + g.width;
    const std::int64_t from = std::clamp<std::int64_t>(g.left, left, right);
    const std::int64_t to = std::clamp<std::int64_t>(end, from, right);
    const std::int64_t mask = g.pitch - 1;
    if (right - left <= 64) {
        // A short span pixel by pixel, cheaper than the calls below.
        for (std::int64_t x = left; x < right; ++x)
            row[x] = x >= from && x < to && ((x - g.left) & mask) < g.width ? g.pixel : pixel;
        return;
    }
    if (from > left) Fill32(row + left, std::size_t(from - left), pixel);
    if (from < to) {
        std::uint32_t pattern[16];
        for (std::int64_t i = 0; i < 16; ++i) pattern[i] = ((from + i - g.left) & mask) < g.width ? g.pixel : pixel;
        FillPattern16(row + from, std::size_t(to - from), pattern);
    }
    if (right > to) Fill32(row + to, std::size_t(right - to), pixel);
}

// Writes the whole fill still owed to the bitmap's rows (Bitmap::unfilled).
void WriteFill(Bitmap& b)
{
    if (b.unfilledRows == 0) return;
    Pixels& p = b.pixels;
    for (int y = 0; y < p.height; ++y) {
        Bitmap::Unfilled& u = b.unfilled[std::size_t(y)];
        if (u.left < u.right)
            Fill32(p.bits.data() + std::size_t(y) * p.width + u.left, std::size_t(u.right - u.left), b.fillPixel);
        u = {};
    }
    b.unfilledRows = 0;
    b.unfilledPixels = 0;
}

// Before a primitive paints [left, right) of row y of a surface got with Access::Spans (a span
// on the surface, possibly empty): the row's part still owed the whole fill shrinks by the span
// where the span covers one end of it; a span inside it has the rest of it filled now. With
// `whole` the row gets all it is owed, for a primitive that paints only some pixels of a span.
inline void PrepareSpan(const Surface& s, std::int64_t y, std::int64_t left, std::int64_t right, bool whole = false)
{
    if (!s.lazy) return;
    Bitmap& b = *s.lazy;
    Bitmap::Unfilled& u = b.unfilled[std::size_t(y)];
    if (u.left >= u.right) return;
    // Once little is owed it is written at once, so that later primitives skip this bookkeeping.
    struct WriteRestWhenSmall {
        Bitmap& b;
        ~WriteRestWhenSmall()
        {
            if (b.unfilledRows > 0 && b.unfilledPixels <= std::int64_t(b.pixels.height) * 8) WriteFill(b);
        }
    } writeRest {b};
    std::uint32_t* row = s.bits + std::size_t(y) * s.stride;
    if (whole) {
        Fill32(row + u.left, std::size_t(u.right - u.left), s.lazy->fillPixel);
    } else {
        if (right <= u.left || left >= u.right || left >= right)
            return;  // the span is outside the owed part: it changes nothing there
        if (left > u.left && right < u.right) {
            // Inside: the owed pixels on either side of the span get the fill now.
            Fill32(row + u.left, std::size_t(left - u.left), s.lazy->fillPixel);
            Fill32(row + right, std::size_t(u.right - right), s.lazy->fillPixel);
        } else if (right < u.right) {
            b.unfilledPixels -= right - u.left;
            u.left = int(right);  // over the left end
            return;
        } else if (left > u.left) {
            b.unfilledPixels -= u.right - left;
            u.right = int(left);  // over the right end
            return;
        }
    }
    b.unfilledPixels -= u.right - u.left;
    u = {};
    --b.unfilledRows;
}

int PositiveMod(int v, int m)
{
    const int r = v % m;
    return r < 0 ? r + m : r;
}

bool HatchBit(int hatch, int x, int y)
{
    const int hx = x & 7;
    const int hy = y & 7;
    const bool horizontal = hy == 7;
    const bool vertical = hx == 7;
    const bool fdiag = ((hx - hy) & 7) == 0;
    const bool bdiag = ((hx + hy) & 7) == 7;
    switch (hatch) {
    case HS_HORIZONTAL: return horizontal;
    case HS_VERTICAL: return vertical;
    case HS_FDIAGONAL: return fdiag;
    case HS_BDIAGONAL: return bdiag;
    case HS_CROSS: return horizontal || vertical;
    case HS_DIAGCROSS: return fdiag || bdiag;
    default: return false;
    }
}

// Fills a box already clipped to the surface with a brush as the DC would paint it.
void PaintRect(const Surface& s, const Dc& dc, const Brush& brush, const Box& box)
{
    const int l = int(box.left), t = int(box.top), r = int(box.right), b = int(box.bottom);
    if (s.lazy && brush.type != Brush::Null) {
        // A see-through hatch paints only some pixels of its span: its rows get the whole fill.
        const bool opaque = brush.type != Brush::Hatch || dc.bkMode == OPAQUE;
        for (int y = t; y < b; ++y)
            if (opaque)
                PrepareSpan(s, y, l, r);
            else
                PrepareSpan(s, y, 0, 0, true);
    }
    switch (brush.type) {
    case Brush::Null: return;
    case Brush::Solid: {
        const std::uint32_t p = ToPixel(brush.color);
        if (dc.gaps.count > 0) {
            for (int y = t; y < b; ++y) WriteSpan(dc, s.bits + std::size_t(y) * s.stride, l, r, p);
            return;
        }
        const int n = r - l;
        std::uint32_t* row = s.bits + std::size_t(t) * s.stride + l;
        if (n == 2) {
            // The gaps between blocks: one 8-byte store a row.
            const std::uint64_t pair = std::uint64_t(p) << 32 | p;
            for (int y = t; y < b; ++y, row += s.stride) std::memcpy(row, &pair, sizeof pair);
            return;
        }
        if (n <= 4) {
            // Other narrow rectangles: plain stores beat a fill call per row.
            for (int y = t; y < b; ++y, row += s.stride)
                for (int x = 0; x < n; ++x) row[x] = p;
            return;
        }
        if (n == s.stride) {  // whole rows: one run
            Fill32(row, std::size_t(n) * std::size_t(b - t), p);
            return;
        }
        for (int y = t; y < b; ++y, row += s.stride) Fill32(row, std::size_t(n), p);
        return;
    }
    case Brush::Hatch: {
        const std::uint32_t fg = ToPixel(brush.color);
        const std::uint32_t bg = ToPixel(dc.bkColor);
        const bool opaque = dc.bkMode == OPAQUE;
        for (int y = t; y < b; ++y) {
            std::uint32_t* row = s.bits + std::size_t(y) * s.stride;
            // The row's eight pixels of the pattern, once; then the row from them.
            bool line[8];
            for (int i = 0; i < 8; ++i) line[i] = HatchBit(brush.hatch, i, y - dc.brushOrigin.y);
            const int shift = dc.brushOrigin.x;
            if (opaque) {
                // The first period by hand, then the row copies itself in growing blocks.
                const int n = r - l;
                const int first = std::min(n, 8);
                for (int x = l; x < l + first; ++x) row[x] = line[(x - shift) & 7] ? fg : bg;
                for (int done = first; done < n;) {
                    const int k = std::min(done, n - done);
                    std::copy_n(row + l, k, row + l + done);
                    done += k;
                }
            } else {
                for (int i = 0; i < 8; ++i) {
                    if (!line[i]) continue;
                    int x = l + (((i + shift - l) % 8) + 8) % 8;  // first x >= l on this phase
                    for (; x < r; x += 8) row[x] = fg;
                }
            }
        }
        return;
    }
    case Brush::Pattern: {
        const Pixels& pat = *brush.pattern;
        if (pat.width <= 0 || pat.height <= 0) return;
        for (int y = t; y < b; ++y) {
            std::uint32_t* row = s.bits + std::size_t(y) * s.stride;
            const std::uint32_t* prow =
                pat.bits.data() + std::size_t(PositiveMod(y - dc.brushOrigin.y, pat.height)) * pat.width;
            // One period of the pattern row from where the fill starts in it, then the row
            // copies itself in growing blocks (each a whole number of periods).
            const int n = r - l;
            const int first = std::min(n, pat.width);
            int px = PositiveMod(l - dc.brushOrigin.x, pat.width);
            for (int x = l; x < l + first;) {
                const int k = std::min(l + first - x, pat.width - px);
                std::copy_n(prow + px, k, row + x);
                x += k;
                px = 0;
            }
            for (int done = first; done < n;) {
                const int k = std::min(done, n - done);
                std::copy_n(row + l, k, row + l + done);
                done += k;
            }
        }
        return;
    }
    }
}

const Brush* BrushFor(HBRUSH h, Brush& sysBrush)
{
    if (h > 0 && h <= SYS_COLOR_COUNT) {
        sysBrush.type = Brush::Solid;
        sysBrush.color = GetSysColor(h - 1);
        return &sysBrush;
    }
    Slot* s = Lookup(h, Kind::Brush);
    return s ? &s->brush : nullptr;
}

void FillWith(const Dc& dc, const Brush& brush, Box box)
{
    // A solid fill of a whole bitmap paints over every pixel: a picture it shares with a window
    // is not copied back first, and the fill itself is written row by row with whatever paints
    // each row next (Bitmap::unfilled).
    if (brush.type == Brush::Solid && dc.type == Dc::Memory && dc.gaps.count == 0)
        if (Slot* b = Lookup(dc.bitmap, Kind::Bitmap); b && !b->stock) {
            Bitmap& bm = *b->bitmap;
            const Pixels& p = bm.pixels;
            if (box.left <= 0 && box.top <= 0 && box.right >= p.width && box.bottom >= p.height && !p.bits.empty()) {
                Unmirror(bm, false);
                bm.unfilled.assign(std::size_t(p.height), Bitmap::Unfilled {0, p.width});
                bm.unfilledRows = p.height;
                bm.unfilledPixels = std::int64_t(p.width) * p.height;
                bm.fillPixel = ToPixel(brush.color);
                return;
            }
        }
    const Surface s = SurfaceOf(dc, Access::Spans);
    if (!ClipToSurface(s, box)) return;
    PaintRect(s, dc, brush, box);
    Touch(dc);
}

void SolidRect(const Dc& dc, COLORREF c, const Box& box)
{
    Brush brush;
    brush.color = c;
    FillWith(dc, brush, box);
}

}  // namespace

Dc* GetDcObject(HDC hdc)
{
    Slot* s = Lookup(hdc, Kind::Dc);
    return s ? s->dc.get() : nullptr;
}

Font* GetFontObject(HFONT font)
{
    Slot* s = Lookup(font, Kind::Font);
    return s ? s->font.get() : nullptr;
}

Font* SelectedFont(const Dc& dc)
{
    if (Font* f = GetFontObject(dc.font)) return f;
    return GetFontObject(Stock(SYSTEM_FONT));
}

Surface SurfaceOf(const Dc& dc, Access access)
{
    Surface s;
    Pixels* p = nullptr;
    if (dc.type == Dc::Memory) {
        if (Slot* b = Lookup(dc.bitmap, Kind::Bitmap)) {
            Unmirror(*b->bitmap, true);
            if (b->bitmap->unfilledRows > 0) {
                if (access == Access::Spans)
                    s.lazy = b->bitmap.get();
                else
                    WriteFill(*b->bitmap);
            }
            p = &b->bitmap->pixels;
        }
    } else if (dc.type == Dc::WindowDc) {
        if (Slot* w = Lookup(dc.window, Kind::Window)) {
            if (access != Access::Read) UnmirrorWindow(*w->window);
            p = &w->window->pixels;
        }
    }
    if (p && !p->bits.empty()) {
        s.bits = p->bits.data();
        s.width = p->width;
        s.height = p->height;
        s.stride = p->width;
    }
    return s;
}

void Touch(const Dc& dc)
{
    if (dc.type == Dc::WindowDc)
        if (Slot* w = Lookup(dc.window, Kind::Window)) ++w->window->paints;
}

}  // namespace detail

using namespace detail;

// ---- device contexts --------------------------------------------------------------------------

HDC CreateDC(const char* driver, const char*, const char*, const void*)
{
    if (table().faults.createDC || !driver || std::strcmp(driver, "DISPLAY") != 0) return 0;
    return NewDc(Dc::Display, 0);
}

HDC CreateCompatibleDC(HDC hdc)
{
    if (table().faults.createCompatibleDC) return 0;
    if (hdc != 0 && !GetDcObject(hdc)) return 0;
    return NewDc(Dc::Memory, 0);
}

BOOL DeleteDC(HDC hdc)
{
    Slot* s = Lookup(hdc, Kind::Dc);
    if (!s || s->dc->type == Dc::WindowDc) return 0;
    const Dc dc = *s->dc;
    Free(hdc);
    Deselect(dc.pen);
    Deselect(dc.brush);
    Deselect(dc.font);
    Deselect(dc.bitmap);
    return 1;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    if (table().faults.createCompatibleBitmap || !GetDcObject(hdc)) return 0;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 0;
    Slot* s;
    HBITMAP h = Allocate(Kind::Bitmap, &s);
    if (!h) return 0;
    s->bitmap = std::make_unique<Bitmap>();
    s->bitmap->pixels.width = width;
    s->bitmap->pixels.height = height;
    s->bitmap->pixels.bits.assign(std::size_t(width) * height, 0xFF000000u);
    return h;
}

HBITMAP CreateBitmapFromPixels(int width, int height, const std::uint32_t* pixels, int stride)
{
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide || !pixels || stride < width)
        return 0;
    Slot* s;
    HBITMAP h = Allocate(Kind::Bitmap, &s);
    if (!h) return 0;
    s->bitmap = std::make_unique<Bitmap>();
    Pixels& p = s->bitmap->pixels;
    p.width = width;
    p.height = height;
    p.bits.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.bits[std::size_t(y) * width + x] = 0xFF000000u | pixels[std::size_t(y) * stride + x];
    return h;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj)
{
    Dc* dc = GetDcObject(hdc);
    Slot* s = Lookup(obj);
    if (!dc || !s) return 0;
    HGDIOBJ* field = nullptr;
    switch (s->kind) {
    case Kind::Pen: field = &dc->pen; break;
    case Kind::Brush: field = &dc->brush; break;
    case Kind::Font: field = &dc->font; break;
    case Kind::Bitmap:
        if (dc->type != Dc::Memory || table().faults.selectBitmap) return 0;
        if (!s->stock && s->bitmap->selectedIn != 0 && s->bitmap->selectedIn != hdc) return 0;
        field = &dc->bitmap;
        break;
    default: return 0;
    }
    const HGDIOBJ previous = *field;
    if (previous == obj) return previous;
    *field = obj;
    if (s->kind == Kind::Bitmap) {
        if (!s->stock) s->bitmap->selectedIn = hdc;
    } else if (!s->stock) {
        ++s->selectCount;
    }
    Deselect(previous);
    return previous;
}

BOOL DeleteObject(HGDIOBJ obj)
{
    Slot* s = Lookup(obj);
    if (!s || s->kind == Kind::Dc || s->kind == Kind::Window) return 0;
    if (s->stock) return 1;
    const bool selected = s->kind == Kind::Bitmap ? s->bitmap->selectedIn != 0 : s->selectCount > 0;
    if (selected)
        s->pendingDelete = true;
    else
        Free(obj);
    return 1;
}

HGDIOBJ GetStockObject(int index) { return Stock(index); }

HGDIOBJ GetCurrentObject(HDC hdc, int kind)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return 0;
    switch (kind) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return 0;
    }
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    Slot* s;
    HPEN h = Allocate(Kind::Pen, &s);
    if (!h) return 0;
    s->pen.style = style;
    s->pen.width = width;
    s->pen.color = color & 0xFFFFFF;
    return h;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    Slot* s;
    HBRUSH h = Allocate(Kind::Brush, &s);
    if (!h) return 0;
    s->brush.type = Brush::Solid;
    s->brush.color = color & 0xFFFFFF;
    return h;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch == HS_SOLID) return CreateSolidBrush(color);
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
    Slot* s;
    HBRUSH h = Allocate(Kind::Brush, &s);
    if (!h) return 0;
    s->brush.type = Brush::Hatch;
    s->brush.hatch = hatch;
    s->brush.color = color & 0xFFFFFF;
    return h;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    Slot* b = Lookup(bitmap, Kind::Bitmap);
    if (!b) return 0;
    Unmirror(*b->bitmap, true);
    WriteFill(*b->bitmap);
    auto pattern = std::make_shared<Pixels>(b->bitmap->pixels);
    Slot* s;
    HBRUSH h = Allocate(Kind::Brush, &s);
    if (!h) return 0;
    s->brush.type = Brush::Pattern;
    s->brush.pattern = std::move(pattern);
    return h;
}

HFONT CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf) return 0;
    Slot* s;
    HFONT h = Allocate(Kind::Font, &s);
    if (!h) return 0;
    s->font = std::make_unique<Font>();
    s->font->lf = *lf;
    s->font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return h;
}

// ---- drawing ---------------------------------------------------------------------------------

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    Dc* dc = GetDcObject(hdc);
    Brush sys;
    const Brush* b = BrushFor(brush, sys);
    if (!dc || !rect || !b) return 0;
    FillWith(*dc, *b, Box::Of(*rect));
    return 1;
}

int FillRects(HDC hdc, const RECT* rects, int count, HBRUSH brush)
{
    Dc* dc = GetDcObject(hdc);
    Brush sys;
    const Brush* b = BrushFor(brush, sys);
    if (!dc || !b || (count > 0 && !rects)) return 0;
    // A solid brush paints each pixel it covers alike, so the order of the rectangles changes no
    // pixel; the row-at-a-time path takes rectangles of the same rows that cover no whole bitmap
    // (that fill is owed, not written; see FillWith).
    bool rowwise = b->type == Brush::Solid && count > 1 && dc->gaps.count == 0;
    for (int i = 1; rowwise && i < count; ++i)
        rowwise = rects[i].top == rects[0].top && rects[i].bottom == rects[0].bottom;
    Surface s;
    if (rowwise) {
        s = SurfaceOf(*dc, Access::Spans);
        rowwise = bool(s) && (dc->type != Dc::Memory || std::none_of(rects, rects + count, [&](const RECT& r) {
                                  return r.left <= 0 && r.top <= 0 && r.right >= s.width && r.bottom >= s.height;
                              }));
    }
    if (!rowwise) {
        for (int i = 0; i < count; ++i) FillWith(*dc, *b, Box::Of(rects[i]));
        return 1;
    }
    // The rows [top, bottom) of them all, and each one's columns [left, right), clipped to the
    // surface; on the stack unless there are hundreds.
    const std::int64_t top = std::max<std::int64_t>(rects[0].top, 0);
    const std::int64_t bottom = std::min<std::int64_t>(rects[0].bottom, s.height);
    if (top >= bottom) return 1;
    std::int32_t onStack[512];
    std::vector<std::int32_t> onHeap;
    std::int32_t* const span =
        std::size_t(count) * 2 <= std::size(onStack) ? onStack : (onHeap.resize(std::size_t(count) * 2), onHeap.data());
    std::size_t n = 0;
    std::int32_t spanLeft = s.width, spanRight = 0;
    bool pairsOnly = true;  // all two pixels wide (the usual gaps): one 8-byte store a row each
    for (int i = 0; i < count; ++i) {
        const std::int32_t l = std::max(rects[i].left, 0), r = std::min(rects[i].right, s.width);
        if (l >= r) continue;
        span[n++] = l;
        span[n++] = r;
        pairsOnly = pairsOnly && r - l == 2;
        spanLeft = std::min(spanLeft, l);
        spanRight = std::max(spanRight, r);
    }
    if (n == 0) return 1;
    const std::uint32_t p = ToPixel(b->color);
    const std::uint64_t pair = std::uint64_t(p) << 32 | p;
    // A row still owed a whole fill of the rectangles' colour across all of them is left as it
    // is: the fill gives them their pixels. A row owed some other part of a fill where the
    // rectangles stand gets the rest of it first; the rectangles then paint over their part of it.
    auto owed = [&](std::int64_t y) {
        if (!s.lazy) return false;
        const Bitmap::Unfilled& u = s.lazy->unfilled[std::size_t(y)];
        if (u.left >= u.right || u.left >= spanRight || u.right <= spanLeft) return false;
        if (s.lazy->fillPixel == p && u.left <= spanLeft && u.right >= spanRight) return true;
        PrepareSpan(s, y, 0, 0, true);
        return false;
    };
    for (std::int64_t y = top; y < bottom; ++y) {
        if (owed(y)) continue;
        std::uint32_t* row = s.bits + std::size_t(y) * s.stride;
        if (pairsOnly) {
            for (std::size_t i = 0; i < n; i += 2) std::memcpy(row + span[i], &pair, sizeof pair);
        } else {
            for (std::size_t i = 0; i < n; i += 2) Fill32(row + span[i], std::size_t(span[i + 1] - span[i]), p);
        }
    }
    Touch(*dc);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    Dc* dc = GetDcObject(hdc);
    Brush sys;
    const Brush* b = BrushFor(brush, sys);
    if (!dc || !rect || !b) return 0;
    const Box r = Box::Of(*rect);
    if (r.empty()) return 1;
    FillWith(*dc, *b, {r.left, r.top, r.right, r.top + 1});
    FillWith(*dc, *b, {r.left, r.bottom - 1, r.right, r.bottom});
    FillWith(*dc, *b, {r.left, r.top, r.left + 1, r.bottom});
    FillWith(*dc, *b, {r.right - 1, r.top, r.right, r.bottom});
    return 1;
}

namespace {

// One of a DC's two points, the pen's position and the brush's origin, set; the one before
// goes to `previous` when it is not null.
BOOL SetDcPoint(HDC hdc, POINT Dc::*which, int x, int y, POINT* previous)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return 0;
    if (previous) *previous = dc->*which;
    dc->*which = {x, y};
    return 1;
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) { return SetDcPoint(hdc, &Dc::position, x, y, previous); }

namespace {
// A one-pixel line from `from` to (x, y), (x, y) itself left out.
void PaintLine(const Dc& dc, POINT from, int x, int y, COLORREF color)
{
    // A straight line paints whole spans; a slanted one only some pixels of each row it crosses,
    // so the bitmap's rows get any fill they are owed first.
    const bool straight = from.y == y || from.x == x;
    const Surface s = SurfaceOf(dc, straight ? Access::Spans : Access::Write);
    if (!s) return;
    const std::uint32_t p = ToPixel(color);
    if (straight) {  // the common cases, either direction
        // The pixels from the start up to the end, as a box one pixel thick.
        Box line;
        if (from.y == y)
            line = from.x <= x ? Box {from.x, y, x, std::int64_t(y) + 1}
                               : Box {std::int64_t(x) + 1, y, std::int64_t(from.x) + 1, std::int64_t(y) + 1};
        else
            line = from.y <= y ? Box {x, from.y, std::int64_t(x) + 1, y}
                               : Box {x, std::int64_t(y) + 1, std::int64_t(x) + 1, std::int64_t(from.y) + 1};
        if (!ClipToSurface(s, line)) return;
        for (std::int64_t row = line.top; row < line.bottom; ++row) PrepareSpan(s, row, line.left, line.right);
        std::uint32_t* q = s.bits + std::size_t(line.top) * s.stride + std::size_t(line.left);
        if (from.y == y)
            Fill32(q, std::size_t(line.right - line.left), p);
        else
            for (std::int64_t n = line.bottom - line.top; n > 0; --n, q += s.stride) *q = p;
        Touch(dc);
        return;
    }
    // Bresenham from the start, stopping before the end point.
    const Box bounds = Bounds(s);
    std::int64_t x0 = from.x, y0 = from.y;
    const std::int64_t dx = std::abs(std::int64_t(x) - x0), sx = x0 < x ? 1 : -1;
    const std::int64_t dy = -std::abs(std::int64_t(y) - y0), sy = y0 < y ? 1 : -1;
    std::int64_t err = dx + dy;
    while (!(x0 == x && y0 == y)) {
        if (bounds.contains(x0, y0)) s.bits[std::size_t(y0) * s.stride + std::size_t(x0)] = p;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    Touch(dc);
}
}  // namespace

BOOL LineTo(HDC hdc, int x, int y)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return 0;
    const POINT from = dc->position;
    dc->position = {x, y};
    Slot* pen = Lookup(dc->pen, Kind::Pen);
    if (pen && pen->pen.style != PS_NULL) PaintLine(*dc, from, x, y, pen->pen.color);
    return 1;
}

BOOL DrawSolidLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return 0;
    dc->position = {x1, y1};
    PaintLine(*dc, POINT {x0, y0}, x1, y1, color & 0xFFFFFF);
    return 1;
}

BOOL DrawSolidColumns(HDC hdc, int x0, int y0, int y1, const COLORREF* colors, int count)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return 0;
    if (count <= 0) return 1;
    dc->position = {int(std::int64_t(x0) + count - 1), y1};
    const Surface s = SurfaceOf(*dc, Access::Spans);
    if (y0 == y1) return 1;
    Box box = y0 <= y1 ? Box {x0, y0, std::int64_t(x0) + count, y1}
                       : Box {x0, std::int64_t(y1) + 1, std::int64_t(x0) + count, std::int64_t(y0) + 1};
    if (!ClipToSurface(s, box)) return 1;
    // The first row from the colours, every other row a copy of it.
    const std::size_t n = std::size_t(box.right - box.left);
    std::uint32_t* const first = s.bits + std::size_t(box.top) * s.stride + std::size_t(box.left);
    PrepareSpan(s, box.top, box.left, box.right);
    for (std::size_t i = 0; i < n; ++i) first[i] = ToPixel(colors[std::size_t(box.left - x0) + i] & 0xFFFFFF);
    for (std::int64_t y = box.top + 1; y < box.bottom; ++y) {
        PrepareSpan(s, y, box.left, box.right);
        std::memcpy(s.bits + std::size_t(y) * s.stride + std::size_t(box.left), first, n * sizeof(std::uint32_t));
    }
    Touch(*dc);
    return 1;
}

BOOL DrawSolidRows(HDC hdc, int x0, int x1, int y0, const COLORREF* colors, int count)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return 0;
    if (count <= 0) return 1;
    dc->position = {x1, int(std::int64_t(y0) + count - 1)};
    const Surface s = SurfaceOf(*dc, Access::Spans);
    if (x0 == x1) return 1;
    Box box = x0 <= x1 ? Box {x0, y0, x1, std::int64_t(y0) + count}
                       : Box {std::int64_t(x1) + 1, y0, std::int64_t(x0) + 1, std::int64_t(y0) + count};
    if (!ClipToSurface(s, box)) return 1;
    for (std::int64_t y = box.top; y < box.bottom; ++y) {
        PrepareSpan(s, y, box.left, box.right);
        WriteSpan(*dc, s.bits + std::size_t(y) * s.stride, box.left, box.right, ToPixel(colors[y - y0] & 0xFFFFFF));
    }
    Touch(*dc);
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return CLR_INVALID;
    const Surface s = SurfaceOf(*dc, Access::Spans);
    if (!s || !Bounds(s).contains(x, y)) return CLR_INVALID;
    PrepareSpan(s, y, x, std::int64_t(x) + 1);
    s.bits[std::size_t(y) * s.stride + x] = ToPixel(color);
    Touch(*dc);
    return color & 0xFFFFFF;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return CLR_INVALID;
    const Surface s = SurfaceOf(*dc, Access::Read);
    if (!s || !Bounds(s).contains(x, y)) return CLR_INVALID;
    return ToColor(s.bits[std::size_t(y) * s.stride + x]);
}

namespace {
// One border of DrawEdge on the outermost pixels of r.
void EdgeBorder(const Dc& dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight, UINT flags)
{
    const Box b = Box::Of(r);
    const std::int64_t rightEnd = (flags & BF_RIGHT) ? b.right - 1 : b.right;
    const std::int64_t bottomEnd = (flags & BF_BOTTOM) ? b.bottom - 1 : b.bottom;
    if (flags & BF_TOP) SolidRect(dc, topLeft, {b.left, b.top, rightEnd, b.top + 1});
    if (flags & BF_LEFT) SolidRect(dc, topLeft, {b.left, b.top, b.left + 1, bottomEnd});
    if (flags & BF_BOTTOM) SolidRect(dc, bottomRight, {b.left, b.bottom - 1, b.right, b.bottom});
    if (flags & BF_RIGHT) SolidRect(dc, bottomRight, {b.right - 1, b.top, b.right, b.bottom});
}

void Deflate(RECT& r, UINT flags)
{
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
}
}  // namespace

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc || !rect) return 0;
    RECT r = *rect;
    if (edge & BDR_RAISEDOUTER)
        EdgeBorder(*dc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW), flags);
    else if (edge & BDR_SUNKENOUTER)
        EdgeBorder(*dc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT), flags);
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) Deflate(r, flags);
    if (edge & BDR_RAISEDINNER)
        EdgeBorder(*dc, r, GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW), flags);
    else if (edge & BDR_SUNKENINNER)
        EdgeBorder(*dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT), flags);
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) Deflate(r, flags);
    if (flags & BF_MIDDLE) SolidRect(*dc, GetSysColor(COLOR_3DFACE), Box::Of(r));
    if (flags & BF_ADJUST) *rect = r;
    return 1;
}

namespace {
// The raster operations that need no source.
bool PatternOp(Dc& dc, int x, int y, int w, int h, DWORD rop)
{
    // A rectangle of no width or height, or a negative one, is empty, as for FillRect.
    const Box box = w > 0 && h > 0 ? Box {x, y, std::int64_t(x) + w, std::int64_t(y) + h} : Box {};
    switch (rop) {
    case PATCOPY: {
        Brush sys;
        if (const Brush* brush = BrushFor(dc.brush, sys)) FillWith(dc, *brush, box);
        return true;
    }
    case BLACKNESS: SolidRect(dc, 0, box); return true;
    case WHITENESS: SolidRect(dc, 0xFFFFFF, box); return true;
    case DSTINVERT: {
        const Surface s = SurfaceOf(dc);
        Box c = box;
        if (ClipToSurface(s, c)) {
            for (std::int64_t yy = c.top; yy < c.bottom; ++yy)
                for (std::int64_t xx = c.left; xx < c.right; ++xx)
                    s.bits[std::size_t(yy) * s.stride + std::size_t(xx)] ^= 0x00FFFFFFu;
            Touch(dc);
        }
        return true;
    }
    default: return false;
    }
}
}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc) return 0;
    return PatternOp(*dc, x, y, width, height, rop) ? 1 : 0;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop)
{
    Dc* d = GetDcObject(dst);
    if (!d) return 0;
    if (rop != SRCCOPY) return PatternOp(*d, x, y, width, height, rop) ? 1 : 0;
    Dc* sdc = GetDcObject(src);
    if (!sdc || width <= 0 || height <= 0) return 0;
    Surface ds = SurfaceOf(*d);
    Surface ss = SurfaceOf(*sdc, Access::Read);
    if (!ds || !ss) return 1;
    // The destination box clipped to the destination and to where the source has pixels.
    const std::int64_t offX = std::int64_t(xSrc) - x, offY = std::int64_t(ySrc) - y;
    Box box =
        Box {x, y, std::int64_t(x) + width, std::int64_t(y) + height}.intersected(Bounds(ss).translated(-offX, -offY));
    if (!ClipToSurface(ds, box)) return 1;
    const std::size_t n = std::size_t(box.right - box.left);
    if (ds.bits != ss.bits && offX == 0 && offY == 0 && box.top == 0 && box.bottom == ds.height
        && ds.height == ss.height && n == std::size_t(ds.stride) && n == std::size_t(ss.stride)
        && d->type == Dc::WindowDc && sdc->type == Dc::Memory) {
        // A whole bitmap onto a window of its size (a back buffer shown): the window takes the
        // bitmap's pixels and the bitmap the window's old ones; until the bitmap is used again
        // both show one picture, and then it gets its own (see Bitmap::mirrors).
        Slot* w = Lookup(d->window, Kind::Window);
        Slot* b = Lookup(sdc->bitmap, Kind::Bitmap);
        if (w && b && !b->stock) {
            std::swap(w->window->pixels.bits, b->bitmap->pixels.bits);
            w->window->mirror = sdc->bitmap;
            b->bitmap->mirrors = d->window;
            Touch(*d);
            return 1;
        }
    }
    if (ds.bits != ss.bits && offX == 0 && n == std::size_t(ds.stride) && n == std::size_t(ss.stride)) {
        // Whole rows of two surfaces (a back buffer onto its window): one run.
        std::memcpy(ds.bits + std::size_t(box.top) * n, ss.bits + std::size_t(box.top + offY) * n,
                    n * std::size_t(box.bottom - box.top) * sizeof(std::uint32_t));
        Touch(*d);
        return 1;
    }
    const bool sameDown = ds.bits == ss.bits && offY < 0;  // copy bottom-up when rows overlap
    for (std::int64_t i = 0; i < box.bottom - box.top; ++i) {
        const std::int64_t row = sameDown ? box.bottom - 1 - i : box.top + i;
        std::memmove(ds.bits + std::size_t(row) * ds.stride + std::size_t(box.left),
                     ss.bits + std::size_t(row + offY) * ss.stride + std::size_t(box.left + offX),
                     n * sizeof(std::uint32_t));
    }
    Touch(*d);
    return 1;
}

BOOL SetSpanGaps(HDC hdc, int left, int pitch, int width, int count, COLORREF color)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc || count < 0) return 0;
    if (count > 0 && (width < 1 || pitch <= width || 16 % pitch != 0)) return 0;
    dc->gaps = count > 0 ? Dc::SpanGaps {left, pitch, width, count, ToPixel(color & 0xFFFFFF)} : Dc::SpanGaps {};
    return 1;
}

int SetBkMode(HDC hdc, int mode)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->bkMode, mode);
}

int GetBkMode(HDC hdc)
{
    Dc* dc = GetDcObject(hdc);
    return dc ? dc->bkMode : 0;
}

namespace {

// One of a DC's two colours, set (the one before is returned) and read; CLR_INVALID for a
// handle that is no DC.
COLORREF SetDcColor(HDC hdc, COLORREF Dc::*which, COLORREF color)
{
    Dc* dc = GetDcObject(hdc);
    return dc ? std::exchange(dc->*which, color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetDcColor(HDC hdc, COLORREF Dc::*which)
{
    Dc* dc = GetDcObject(hdc);
    return dc ? dc->*which : CLR_INVALID;
}

}  // namespace

COLORREF SetBkColor(HDC hdc, COLORREF color) { return SetDcColor(hdc, &Dc::bkColor, color); }
COLORREF GetBkColor(HDC hdc) { return GetDcColor(hdc, &Dc::bkColor); }
COLORREF SetTextColor(HDC hdc, COLORREF color) { return SetDcColor(hdc, &Dc::textColor, color); }
COLORREF GetTextColor(HDC hdc) { return GetDcColor(hdc, &Dc::textColor); }

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous) { return SetDcPoint(hdc, &Dc::brushOrigin, x, y, previous); }

// ---- windows ---------------------------------------------------------------------------------

HWND CreateWindowSurface(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 0;
    Slot* s;
    HWND h = Allocate(Kind::Window, &s);
    if (!h) return 0;
    s->window = std::make_unique<Window>();
    Window& w = *s->window;
    w.pixels.width = width;
    w.pixels.height = height;
    w.pixels.bits.assign(std::size_t(width) * height, ToPixel(w.background));
    const HDC dc = NewDc(Dc::WindowDc, h);
    // NewDc may have grown the table: look the window up again.
    Lookup(h, Kind::Window)->window->dc = dc;
    return h;
}

BOOL DestroyWindow(HWND hwnd)
{
    Slot* s = Lookup(hwnd, Kind::Window);
    if (!s) return 0;
    const HDC hdc = s->window->dc;
    if (Slot* d = Lookup(hdc, Kind::Dc)) {
        const Dc dc = *d->dc;
        Free(hdc);
        Deselect(dc.pen);
        Deselect(dc.brush);
        Deselect(dc.font);
    }
    Free(hwnd);
    return 1;
}

BOOL SetWindowClientSize(HWND hwnd, int width, int height)
{
    Slot* s = Lookup(hwnd, Kind::Window);
    if (!s || width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 0;
    Window& w = *s->window;
    if (w.pixels.width == width && w.pixels.height == height) return 1;
    UnmirrorWindow(w);
    Pixels next;
    next.width = width;
    next.height = height;
    next.bits.assign(std::size_t(width) * height, ToPixel(w.background));
    const int cw = std::min(width, w.pixels.width), ch = std::min(height, w.pixels.height);
    for (int y = 0; y < ch; ++y)
        std::copy_n(w.pixels.bits.data() + std::size_t(y) * w.pixels.width, cw,
                    next.bits.data() + std::size_t(y) * width);
    w.pixels = std::move(next);
    ++w.paints;
    return 1;
}

BOOL SetWindowBackground(HWND hwnd, COLORREF color)
{
    Slot* s = Lookup(hwnd, Kind::Window);
    if (!s) return 0;
    s->window->background = color & 0xFFFFFF;
    return 1;
}

BOOL IsWindow(HWND hwnd) { return Lookup(hwnd, Kind::Window) ? 1 : 0; }

HDC GetDC(HWND hwnd)
{
    Slot* s = Lookup(hwnd, Kind::Window);
    return s ? s->window->dc : 0;
}

int ReleaseDC(HWND hwnd, HDC hdc) { return GetDC(hwnd) == hdc && hdc ? 1 : 0; }

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Slot* s = Lookup(hwnd, Kind::Window);
    if (!s || !rect) return 0;
    *rect = RECT {0, 0, s->window->pixels.width, s->window->pixels.height};
    return 1;
}

// ---- access for hosts and tests ------------------------------------------------------------

SurfaceView GetSurface(HDC hdc)
{
    SurfaceView v;
    if (Dc* dc = GetDcObject(hdc)) {
        // The view of a window is for reading.
        Surface s = SurfaceOf(*dc, Access::Read);
        v.bits = s.bits;
        v.width = s.width;
        v.height = s.height;
        v.stride = s.stride;
    }
    return v;
}

void GetSurfaceSize(HDC hdc, int* width, int* height)
{
    const Pixels* p = nullptr;
    if (Dc* dc = GetDcObject(hdc)) {
        if (dc->type == Dc::Memory) {
            if (Slot* b = Lookup(dc->bitmap, Kind::Bitmap)) p = &b->bitmap->pixels;
        } else if (dc->type == Dc::WindowDc) {
            if (Slot* w = Lookup(dc->window, Kind::Window)) p = &w->window->pixels;
        }
    }
    const bool any = p && !p->bits.empty();
    *width = any ? p->width : 0;
    *height = any ? p->height : 0;
}

SurfaceView GetBitmapBits(HBITMAP bitmap)
{
    SurfaceView v;
    if (Slot* s = Lookup(bitmap, Kind::Bitmap)) {
        Unmirror(*s->bitmap, true);
        WriteFill(*s->bitmap);
        Pixels& p = s->bitmap->pixels;
        v.bits = p.bits.data();
        v.width = p.width;
        v.height = p.height;
        v.stride = p.width;
    }
    return v;
}

std::uint64_t WindowPaintCount(HWND hwnd)
{
    Slot* s = Lookup(hwnd, Kind::Window);
    return s ? s->window->paints : 0;
}

int LiveObjectCount()
{
    int n = 0;
    for (const Slot& s : table().entries)
        if (s.kind != Kind::Free && !s.stock) ++n;
    return n;
}

void SetFaults(const Faults& faults) { table().faults = faults; }

}  // namespace gdi
