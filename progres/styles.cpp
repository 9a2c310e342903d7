// The redraw of the progress bar: clearing, the ten styles, the caption and the final copy.
//
// Every integer step follows the control's arithmetic rules (arith.h): sums and differences of
// coordinates are checked 32-bit operations, fractions become integers by round-half-even, and a
// failure throws and abandons the redraw where it happens.
#include "progres/styles.h"

#include "progres/arith.h"
#include "progres/enums.h"
#include "progres/primitives.h"
#include "progres/progress_control.h"

#include <iterator>

namespace progres {

namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlack = 0;
constexpr std::int32_t kSilver = 0xC0C0C0;

// The grey shades of the rounded frame.
constexpr std::int32_t kFrameDark = 0x686868;
constexpr std::int32_t kFrameShadow = 0xBEBEBE;
constexpr std::int32_t kFrameLight = 0xEFEFEF;

// The block-bar styles draw inside a track that starts this far from the left edge.
constexpr std::int32_t kTrackIndent = 3;

// Gradients take their colours by reference and write the resolved values back; the renderers
// hand them temporaries.
void Gradient(std::int32_t endColor, std::int32_t startColor, std::int32_t x, std::int32_t y, std::int32_t x2,
              std::int32_t y2, gdi::HDC dc, bool horizontal)
{
    DrawGradient(endColor, startColor, x, y, x2, y2, dc, &horizontal);
}

gdi::COLORREF Colorref(std::int32_t color) { return static_cast<gdi::COLORREF>(color); }

}  // namespace

void Progress::DrawProgressBar()
{
    // The bar never stands past 100 %; the member keeps the capped value.
    if (mPercent > 100) mPercent = 100;

    Redraw r;
    static_cast<BarGeometry&>(r) = lastRedraw_;
    r.dc = mHdc;
    r.color = mColor;
    r.percent = mPercent;
    r.scrolling = mScrolling;
    r.orientation = mOrientation;
    r.brushStyle = mBrushStyle;
    if (mScrolling == tlb::ccScrollingPicture) {
        r.hasImage = mImage && mImage->Type() != com::PICTYPE_NONE;
        r.imageBitmap = r.hasImage ? ImageBitmap() : 0;
    }
    // Each redraw sizes itself on the client rectangle of mHwnd.
    gdi::GetClientRect(mHwnd, &r.client);
    // What the redraw worked out stays for the next redraw to start from, also when a
    // step fails half-way.
    struct Keep {
        BarGeometry& to;
        const Redraw& from;
        ~Keep() { to = from; }
    } keep {lastRedraw_, r};

    // The cleared client area and the style's picture.
    PaintBar(r);

    // The caption over the bar.
    DrawCaption(r.client);

    // One copy of the finished picture onto the control; without a back buffer the picture
    // is already there.
    if (mBuffered) pDraw(ControlDC(), 0, 0, ScaleWidth(), ScaleHeight(), 0, 0);
}

void PaintBar(Redraw& r)
{
    // The cleared client area: black for MediaPlayer, white for every other style.
    FillRectColor(r.client, r.scrolling == tlb::ccScrollingMediaPlayer ? kBlack : kWhite, r.dc);

    // The style's renderer, chosen by Scrolling.
    switch (r.scrolling) {
    case tlb::ccScrollingOfficeXP: DrawOfficeXPStyle(r); break;
    case tlb::ccScrollingPastel: DrawPastelStyle(r); break;
    case tlb::ccScrollingJavT: DrawJavTStyle(r); break;
    case tlb::ccScrollingMediaPlayer: DrawMediaPlayerStyle(r); break;
    case tlb::ccScrollingCustomBrush: DrawCustomBrushStyle(r); break;
    case tlb::ccScrollingPicture: DrawPictureStyle(r); break;
    case tlb::ccScrollingMetallic: DrawMetallicStyle(r); break;
    default:
        ComputeBlockBar(r);
        if (r.scrolling == tlb::ccScrollingStandard && SetGapsForCylinder(r)) {
            // The cylinder is painted with its gaps; what they would paint beside it is white
            // already.
            {
                struct EndGaps {
                    gdi::HDC dc;
                    ~EndGaps() { gdi::SetSpanGaps(dc, 0, 0, 0, 0, 0); }
                } endGaps {r.dc};
                DrawCylinderFill(r);
            }
            DrawBlockGaps(r, true);
        } else {
            DrawCylinderFill(r);
            if (r.scrolling == tlb::ccScrollingStandard) DrawBlockGaps(r);
        }
        DrawRoundedFrame(r);
        break;
    }
}

bool SetGapsForCylinder(const Redraw& r)
{
    // Only rows are painted with gaps, so only a horizontal bar; its gaps stand where
    // DrawBlockGaps puts them, on the bar's end as DrawCylinderFill leaves it (a stub when empty).
    if (r.orientation != tlb::ccOrientationHorizontal || r.blockGap <= 0) return false;
    const std::int64_t last = r.bar.right <= 14 ? 12 : r.bar.right;
    const std::int64_t first = std::int64_t(r.bar.left) + r.blockWidth;
    const std::int64_t pitch = std::int64_t(r.blockWidth) + r.blockGap;
    // Far from the 32-bit limits, where none of DrawBlockGaps' steps can fail.
    constexpr std::int64_t kRoom = std::int64_t(1) << 30;
    if (first > last || last > kRoom || first < -kRoom || pitch > 16 || 16 % pitch != 0) return false;
    const std::int64_t count = (last - first) / pitch + 1;
    return gdi::SetSpanGaps(r.dc, std::int32_t(first + 1), std::int32_t(pitch), r.blockGap, std::int32_t(count),
                            Colorref(kWhite))
        != 0;
}

// ---- block bar -----------------------------------------------------------------------------------

void ComputeBlockBar(Redraw& r)
{
    r.blockWidth = r.scrolling == tlb::ccScrollingStandard ? 6 : 0;
    r.blockGap = 2;
    const std::int32_t pitch = Add32(r.blockWidth, r.blockGap);

    r.client.left = Add32(r.client.left, kTrackIndent);
    r.bar = r.client;

    // Not capped at 1: above 98 % the bar runs past the client area, under the frame.
    r.fraction = Divide(r.percent, 98);
    if (r.fraction < 0) r.fraction = 0;

    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    if (r.orientation == tlb::ccOrientationHorizontal) {
        std::int32_t end = RoundToInt32(double(Sub32(W, r.client.left)) * r.fraction + r.client.left);
        // Snap back to a whole number of pitches from the bar's left edge.
        end = Sub32(end, Mod32(Sub32(end, r.bar.left), pitch));
        r.bar.right = end < r.client.left ? r.client.left : end;
    } else {
        // Vertical bars fill from the bottom.
        r.fraction = 1 - r.fraction;
        std::int32_t t = RoundToInt32(double(Sub32(H, r.client.top)) * r.fraction + r.client.top);
        // The remainder is negative here (t is above the bottom), so t moves down.
        t = Sub32(t, Mod32(Sub32(t, r.bar.bottom), pitch));
        r.bar.top = t > H ? H : t;
    }
}

void DrawCylinderFill(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    gdi::RECT body;

    if (r.orientation == tlb::ccOrientationHorizontal) {
        // Even an empty bar shows a stub.
        if (r.bar.right <= 14) r.bar.right = 12;
        body.left = 4;
        body.top = 8;
        body.bottom = Sub32(H, 8);
        body.right = Add32(r.bar.right, 4) > W ? Sub32(r.bar.right, 4) : r.bar.right;
        if (r.scrolling == tlb::ccScrollingSearch) {
            DrawSearchBlocks(r);
            return;
        }
        const std::int32_t light = LightenColor(r.color, 150);
        Gradient(light, r.color, 4, 3, body.right, 6, r.dc, false);
        FillRectColor(body, r.color, r.dc);
        Gradient(r.color, light, 4, Sub32(H, 10), body.right, 6, r.dc, false);
    } else {
        body.left = 9;
        body.top = r.bar.top;
        body.right = Sub32(W, 8);
        body.bottom = H;
        if (r.scrolling == tlb::ccScrollingSearch) {
            DrawSearchBlocks(r);
            return;
        }
        const std::int32_t light = LightenColor(r.color, 150);
        Gradient(light, r.color, 4, r.bar.top, 4, H, r.dc, true);
        FillRectColor(body, r.color, r.dc);
        Gradient(r.color, light, Sub32(W, 8), r.bar.top, 4, H, r.dc, true);
    }
}

// Three blocks, palest first, twelve pixels apart. Horizontally the train trails the bar end by
// 45 pixels at 0 % and reaches it at 100 %; vertically it hangs from the bar's top.
void DrawSearchBlocks(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    const std::int32_t spacing = Add32(r.blockGap, 10);
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::int32_t c1 = LightenColor(r.color, 220 - 40 * k);
        const std::int32_t c2 = LightenColor(r.color, 200 - 40 * k);
        if (r.orientation == tlb::ccOrientationHorizontal) {
            const std::int32_t left =
                RoundToInt32(double(Add32(r.bar.right, Mul32(spacing, k))) - double(Sub32(100, r.percent)) / 100 * 45);
            Gradient(c1, c2, left, 3, 9, Sub32(H, 2), r.dc, true);
        } else {
            const std::int32_t top = Add32(r.bar.top, Mul32(spacing, k));
            Gradient(c1, c2, Sub32(W, 2), top, 2, 9, r.dc, false);
        }
    }
}

// White two-pixel gaps between the blocks of the Standard style, filled a batch at a time; with
// `painted` only worked out, the cylinder having been painted with them.
void DrawBlockGaps(Redraw& r, bool painted)
{
    const gdi::HBRUSH white = gdi::CreateSolidBrush(Colorref(kWhite));
    r.gap = r.client;
    const std::int32_t pitch = Add32(r.blockWidth, r.blockGap);
    // The gaps worked out so far; those worked out before a step that fails are painted all the
    // same, as one call each would have painted them.
    struct Gaps {
        gdi::HDC dc;
        gdi::HBRUSH brush;
        gdi::RECT batch[128];
        int count = 0;
        bool painted;
        void add(const gdi::RECT& gap)
        {
            if (painted) return;
            if (count == int(std::size(batch))) flush();
            batch[count++] = gap;
        }
        void flush()
        {
            gdi::FillRects(dc, batch, count, brush);
            count = 0;
        }
        ~Gaps()
        {
            flush();
            gdi::DeleteObject(brush);
        }
    } gaps {r.dc, white, {}, 0, painted};
    // The gap in the making is worked on here and left in r.gap at the end, also when a step
    // fails half-way.
    gdi::RECT gap = r.gap;
    struct Keep {
        gdi::RECT& to;
        const gdi::RECT& from;
        ~Keep() { to = from; }
    } keep {r.gap, gap};
    if (r.orientation == tlb::ccOrientationHorizontal) {
        const std::int32_t last = r.bar.right;
        for (std::int32_t x = Add32(r.bar.left, r.blockWidth); x <= last;) {
            gap.left = Add32(x, 1);
            gap.right = Add32(Add32(x, 1), r.blockGap);
            gaps.add(gap);
            x = Add32(x, pitch);
        }
    } else {
        const std::int32_t last = Add32(r.bar.top, r.blockWidth);
        for (std::int32_t y = r.bar.bottom; y >= last;) {
            gap.top = Sub32(y, 2);
            gap.bottom = Add32(Sub32(y, 2), r.blockGap);
            gaps.add(gap);
            y = Sub32(y, pitch);
        }
    }
}

// The grey frame with shaded corners around the block bar and the Metallic style.
void DrawRoundedFrame(Redraw& r)
{
    r.client.left = Sub32(r.client.left, kTrackIndent);
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    const gdi::HDC dc = r.dc;
    const std::int32_t W1 = Sub32(W, 1), W2 = Sub32(W, 2), W3 = Sub32(W, 3);
    const std::int32_t H1 = Sub32(H, 1), H2 = Sub32(H, 2), H3 = Sub32(H, 3);

    DrawLine(2, 1, W2, 1, dc, kFrameShadow);
    DrawLine(2, H2, W2, H2, dc, kFrameLight);
    DrawLine(1, 2, 1, H2, dc, kFrameShadow);
    DrawLine(2, 2, 2, H2, dc, kFrameLight);
    DrawLine(2, 2, W2, 2, dc, kFrameLight);
    DrawLine(W2, 2, W2, H2, dc, kFrameLight);

    FrameRectColor(r.client, kFrameDark, dc);

    struct CornerPixel {
        std::int32_t x, y, color;
    };
    // Left column of the corner table first, then the right one; the order matters where two
    // entries meet on a tiny control.
    const CornerPixel corners[] = {
        {0, 0, 0xFFFFFF},   {0, 1, 0xA6ABAC},   {0, 2, 0x7D7E7F},   {1, 0, 0xA7ABAC},   {1, 1, 0x777777},
        {2, 0, 0x7D7E7F},   {2, 2, 0xBEBEBE},   {0, H1, 0xFFFFFF},  {1, H1, 0xA6ABAC},  {2, H1, 0x7D7E7F},
        {0, H3, 0x7D7E7F},  {0, H2, 0xA7ABAC},  {1, H2, 0x777777},  {W1, 0, 0xFFFFFF},  {W1, 1, 0xBEBEBE},
        {W1, 2, 0x7D7E7F},  {W2, 2, 0xBEBEBE},  {W2, 1, 0x686868},  {W1, H1, 0xFFFFFF}, {W1, H2, 0xBEBEBE},
        {W1, H3, 0x7D7E7F}, {W2, H2, 0x777777}, {W2, H1, 0xBEBEBE}, {W3, H1, 0x7D7E7F},
    };
    for (const CornerPixel& c : corners) gdi::SetPixelV(dc, c.x, c.y, Colorref(ResolveColor(c.color)));
}

// ---- themed styles ---------------------------------------------------------------------------------

// A flat pale bar inside a thin frame of a stronger tint.
void DrawOfficeXPStyle(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    FrameRectColor(r.client, LightenColor(r.color, 100), r.dc);
    r.bar.left = 1;
    r.bar.top = 1;
    r.bar.bottom = Sub32(H, 1);
    r.bar.right = RoundToInt32(r.percent / 100.0 * W);
    FillRectColor(r.bar, LightenColor(r.color, 180), r.dc);
}

// An etched track; the bar fades from a stronger tint at the left to a paler one at its end.
void DrawPastelStyle(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    gdi::DrawEdge(r.dc, &r.client, gdi::EDGE_ETCHED, gdi::BF_RECT);
    const std::int32_t a = LightenColor(r.color, 140);
    const std::int32_t b = LightenColor(r.color, 200);
    const std::int32_t n = RoundToInt32(r.percent / 100.0 * Sub32(W, 4));
    Gradient(a, b, 2, 2, n, Sub32(H, 3), r.dc, true);
}

// A shaded track, the bar shaded the other way round, and a marker at the bar's end.
void DrawJavTStyle(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    FrameRectColor(r.client, LightenColor(r.color, 10), r.dc);
    r.bar.right = RoundToInt32(r.percent / 101.0 * W);
    Gradient(r.color, LightenColor(r.color, 100), 2, 2, Sub32(W, 2), Sub32(H, 5), r.dc, false);
    Gradient(LightenColor(r.color, 250), r.color, 3, 3, r.bar.right, Sub32(H, 6), r.dc, false);
    DrawLine(r.bar.right, 2, r.bar.right, Sub32(H, 2), r.dc, LightenColor(r.color, 25));
}

// On black: a dark frame and a bar glowing from black to a darkened tint at its end.
void DrawMediaPlayerStyle(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    FrameRectColor(r.client, BlendColors(r.color, kBlack, 200), r.dc);
    const std::int32_t e = LightenColor(ResolveColor(BlendColors(r.color, kBlack, 100)), 10);
    const std::int32_t n = RoundToInt32(r.percent / 100.0 * Sub32(W, 5));
    Gradient(kBlack, e, 2, 2, n, Sub32(H, 2), r.dc, true);
}

// A bumped edge and a hatched bar. The spaces of the hatch take the tint set here while the DC
// is still OPAQUE, i.e. until the first caption has made it TRANSPARENT for good.
void DrawCustomBrushStyle(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    gdi::DrawEdge(r.dc, &r.client, gdi::EDGE_BUMP, gdi::BF_RECT);
    r.bar.left = 2;
    r.bar.top = 2;
    r.bar.bottom = Sub32(H, 2);
    r.bar.right = RoundToInt32(r.percent / 101.0 * W);
    // HS_SOLID makes a solid brush of the colour; an index outside the range of a 16-bit integer
    // fails here and abandons the redraw.
    const std::int16_t hatch = ToInt16(r.brushStyle);
    const gdi::HBRUSH brush = gdi::CreateHatchBrush(hatch, Colorref(ResolveColor(r.color)));
    gdi::SetBkColor(r.dc, Colorref(LightenColor(r.color, 140)));
    gdi::FillRect(r.dc, &r.bar, brush);
    gdi::DeleteObject(brush);
}

// A sunken edge and the picture tiled over the filled width.
void DrawPictureStyle(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    gdi::DrawEdge(r.dc, &r.client, gdi::BDR_SUNKENOUTER, gdi::BF_RECT);
    if (!r.hasImage) return;
    // A picture that is not a bitmap gives no brush; the steps below then run with whatever
    // brush the DC holds, as the platform would.
    const gdi::HBRUSH pattern = gdi::CreatePatternBrush(r.imageBitmap);
    const gdi::HGDIOBJ previous = gdi::SelectObject(r.dc, pattern);
    r.bar.right = RoundToInt32(r.percent / 101.0 * W);
    gdi::PatBlt(r.dc, 2, 2, r.bar.right, Sub32(H, 4), gdi::PATCOPY);
    gdi::SelectObject(r.dc, previous);
    gdi::DeleteObject(pattern);
}

// A silver track, upper half shading from white, and a bar lit from above, in the rounded frame.
void DrawMetallicStyle(Redraw& r)
{
    const std::int32_t W = r.client.right;
    const std::int32_t H = r.client.bottom;
    r.bar.right = RoundToInt32(r.percent / 100.0 * Sub32(W, 4));
    const std::int32_t m = RoundToInt32(Sub32(H, 3) / 2.0);
    const std::int32_t W3 = Sub32(W, 3);
    // The colours, worked out from the colour alone (they never fail).
    const std::int32_t lowSilver = BlendColors(kSilver, kBlack, 255);
    const std::int32_t barTop = LightenColor(r.color, 150);
    const std::int32_t barMiddle = BlendColors(r.color, kBlack, 180);
    const std::int32_t barLow = BlendColors(r.color, kBlack, 190);
    // The bar's two gradients lie on the rows of the track's two and cover it from x = 2 to the
    // bar's end: the track is drawn only beyond that (not at all when the bar reaches its end).
    // A bar that ends before x = 2 is drawn backwards and leaves the track whole.
    const std::int32_t trackFrom = r.bar.right >= 2 && W3 >= 2 ? (r.bar.right < W3 ? r.bar.right : W3) : 2;
    Gradient(kWhite, kSilver, trackFrom, 2, W3, m, r.dc, false);
    Gradient(lowSilver, kSilver, trackFrom, m, W3, m, r.dc, false);
    Gradient(barTop, barMiddle, 2, 2, r.bar.right, m, r.dc, false);
    Gradient(barLow, r.color, 2, m, r.bar.right, m, r.dc, false);
    r.client.left = Add32(r.client.left, kTrackIndent);
    DrawRoundedFrame(r);
}

}  // namespace progres
