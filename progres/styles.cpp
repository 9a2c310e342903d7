// The redraw of the progress bar: clearing, the ten styles, the caption and the final copy.
//
// Every integer step follows the control's arithmetic rules (arith.h): sums and differences of
// coordinates are checked 32-bit operations, fractions become integers by round-half-even, and a
// failure throws and abandons the redraw where it happens.
#include "progres/styles.h"

#include "progres/arith.h"
#include "progres/com/progress_class.h"
#include "progres/primitives.h"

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
void Gradient(std::int32_t endColor, std::int32_t startColor, std::int32_t x, std::int32_t y,
              std::int32_t x2, std::int32_t y2, gdi::HDC dc, bool horizontal)
{
    DrawGradient(endColor, startColor, x, y, x2, y2, dc, &horizontal);
}

gdi::COLORREF Colorref(std::int32_t color)
{
    return static_cast<gdi::COLORREF>(color);
}

}  // namespace

void Progress::DrawProgressBar()
{
    // 1. The bar never stands past 100 %; the member keeps the capped value.
    if (mPercent > 100)
        mPercent = 100;

    // 2. Each redraw sizes itself on the client rectangle of mHwnd.
    gdi::GetClientRect(mHwnd, &mClientRect);

    // 3. MediaPlayer draws on black, every other style on white.
    FillRectColor(mClientRect, mScrolling == tlb::ccScrollingMediaPlayer ? kBlack : kWhite, mHdc);

    // 4. The style.
    switch (mScrolling) {
    case tlb::ccScrollingOfficeXP: StyleDrawer::DrawOfficeXPStyle(*this); break;
    case tlb::ccScrollingPastel: StyleDrawer::DrawPastelStyle(*this); break;
    case tlb::ccScrollingJavT: StyleDrawer::DrawJavTStyle(*this); break;
    case tlb::ccScrollingMediaPlayer: StyleDrawer::DrawMediaPlayerStyle(*this); break;
    case tlb::ccScrollingCustomBrush: StyleDrawer::DrawCustomBrushStyle(*this); break;
    case tlb::ccScrollingPicture: StyleDrawer::DrawPictureStyle(*this); break;
    case tlb::ccScrollingMetallic: StyleDrawer::DrawMetallicStyle(*this); break;
    default:
        StyleDrawer::ComputeBlockBar(*this);
        StyleDrawer::DrawCylinderFill(*this);
        if (mScrolling == tlb::ccScrollingStandard)
            StyleDrawer::DrawBlockGaps(*this);
        StyleDrawer::DrawRoundedFrame(*this);
        break;
    }

    // 5. The caption over the bar.
    DrawCaption();

    // 6. One copy of the finished picture onto the control; without a back buffer the picture
    //    is already there.
    if (mBuffered)
        pDraw(ControlDC(), 0, 0, ScaleWidth(), ScaleHeight(), 0, 0);
}

// ---- block bar -----------------------------------------------------------------------------------

void StyleDrawer::ComputeBlockBar(Progress& p)
{
    p.mBlockWidth = p.mScrolling == tlb::ccScrollingStandard ? 6 : 0;
    p.mBlockGap = 2;
    const std::int32_t pitch = Add32(p.mBlockWidth, p.mBlockGap);

    p.mClientRect.left = Add32(p.mClientRect.left, kTrackIndent);
    p.mBarRect = p.mClientRect;

    // Not capped at 1: above 98 % the bar runs past the client area, under the frame.
    p.mFraction = Divide(p.mPercent, 98);
    if (p.mFraction < 0)
        p.mFraction = 0;

    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    if (p.mOrientation == tlb::ccOrientationHorizontal) {
        std::int32_t r = RoundToInt32(double(Sub32(W, p.mClientRect.left)) * p.mFraction
                                      + p.mClientRect.left);
        // Snap back to a whole number of pitches from the bar's left edge.
        r = Sub32(r, Mod32(Sub32(r, p.mBarRect.left), pitch));
        p.mBarRect.right = r < p.mClientRect.left ? p.mClientRect.left : r;
    } else {
        // Vertical bars fill from the bottom.
        p.mFraction = 1 - p.mFraction;
        std::int32_t t = RoundToInt32(double(Sub32(H, p.mClientRect.top)) * p.mFraction
                                      + p.mClientRect.top);
        // The remainder is negative here (t is above the bottom), so t moves down.
        t = Sub32(t, Mod32(Sub32(t, p.mBarRect.bottom), pitch));
        p.mBarRect.top = t > H ? H : t;
    }
}

void StyleDrawer::DrawCylinderFill(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    gdi::RECT body;

    if (p.mOrientation == tlb::ccOrientationHorizontal) {
        // Even an empty bar shows a stub.
        if (p.mBarRect.right <= 14)
            p.mBarRect.right = 12;
        body.left = 4;
        body.top = 8;
        body.bottom = Sub32(H, 8);
        body.right = Add32(p.mBarRect.right, 4) > W ? Sub32(p.mBarRect.right, 4) : p.mBarRect.right;
        if (p.mScrolling == tlb::ccScrollingSearch) {
            DrawSearchBlocks(p);
            return;
        }
        const std::int32_t light = LightenColor(p.mColor, 150);
        Gradient(light, p.mColor, 4, 3, body.right, 6, p.mHdc, false);
        FillRectColor(body, p.mColor, p.mHdc);
        Gradient(p.mColor, light, 4, Sub32(H, 10), body.right, 6, p.mHdc, false);
    } else {
        body.left = 9;
        body.top = p.mBarRect.top;
        body.right = Sub32(W, 8);
        body.bottom = H;
        if (p.mScrolling == tlb::ccScrollingSearch) {
            DrawSearchBlocks(p);
            return;
        }
        const std::int32_t light = LightenColor(p.mColor, 150);
        Gradient(light, p.mColor, 4, p.mBarRect.top, 4, H, p.mHdc, true);
        FillRectColor(body, p.mColor, p.mHdc);
        Gradient(p.mColor, light, Sub32(W, 8), p.mBarRect.top, 4, H, p.mHdc, true);
    }
}

// Three blocks, palest first, twelve pixels apart. Horizontally the train trails the bar end by
// 45 pixels at 0 % and reaches it at 100 %; vertically it hangs from the bar's top.
void StyleDrawer::DrawSearchBlocks(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    const std::int32_t spacing = Add32(p.mBlockGap, 10);
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::int32_t c1 = LightenColor(p.mColor, 220 - 40 * k);
        const std::int32_t c2 = LightenColor(p.mColor, 200 - 40 * k);
        if (p.mOrientation == tlb::ccOrientationHorizontal) {
            const std::int32_t left =
                RoundToInt32(double(Add32(p.mBarRect.right, Mul32(spacing, k)))
                             - double(Sub32(100, p.mPercent)) / 100 * 45);
            Gradient(c1, c2, left, 3, 9, Sub32(H, 2), p.mHdc, true);
        } else {
            const std::int32_t top = Add32(p.mBarRect.top, Mul32(spacing, k));
            Gradient(c1, c2, Sub32(W, 2), top, 2, 9, p.mHdc, false);
        }
    }
}

// White two-pixel gaps between the blocks of the Standard style.
void StyleDrawer::DrawBlockGaps(Progress& p)
{
    const gdi::HBRUSH white = gdi::CreateSolidBrush(Colorref(kWhite));
    p.mGapRect = p.mClientRect;
    const std::int32_t pitch = Add32(p.mBlockWidth, p.mBlockGap);
    if (p.mOrientation == tlb::ccOrientationHorizontal) {
        const std::int32_t last = p.mBarRect.right;
        for (std::int32_t x = Add32(p.mBarRect.left, p.mBlockWidth); x <= last;) {
            p.mGapRect.left = Add32(x, 1);
            p.mGapRect.right = Add32(Add32(x, 1), p.mBlockGap);
            gdi::FillRect(p.mHdc, &p.mGapRect, white);
            x = Add32(x, pitch);
        }
    } else {
        const std::int32_t last = Add32(p.mBarRect.top, p.mBlockWidth);
        for (std::int32_t y = p.mBarRect.bottom; y >= last;) {
            p.mGapRect.top = Sub32(y, 2);
            p.mGapRect.bottom = Add32(Sub32(y, 2), p.mBlockGap);
            gdi::FillRect(p.mHdc, &p.mGapRect, white);
            y = Sub32(y, pitch);
        }
    }
    gdi::DeleteObject(white);
}

// The grey frame with shaded corners around the block bar and the Metallic style.
void StyleDrawer::DrawRoundedFrame(Progress& p)
{
    p.mClientRect.left = Sub32(p.mClientRect.left, kTrackIndent);
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    const gdi::HDC dc = p.mHdc;
    const std::int32_t W1 = Sub32(W, 1), W2 = Sub32(W, 2), W3 = Sub32(W, 3);
    const std::int32_t H1 = Sub32(H, 1), H2 = Sub32(H, 2), H3 = Sub32(H, 3);

    DrawLine(2, 1, W2, 1, dc, kFrameShadow);
    DrawLine(2, H2, W2, H2, dc, kFrameLight);
    DrawLine(1, 2, 1, H2, dc, kFrameShadow);
    DrawLine(2, 2, 2, H2, dc, kFrameLight);
    DrawLine(2, 2, W2, 2, dc, kFrameLight);
    DrawLine(W2, 2, W2, H2, dc, kFrameLight);

    FrameRectColor(p.mClientRect, kFrameDark, dc);

    struct CornerPixel {
        std::int32_t x, y, color;
    };
    // Left column of the corner table first, then the right one; the order matters where two
    // entries meet on a tiny control.
    const CornerPixel corners[] = {
        {0, 0, 0xFFFFFF},   {0, 1, 0xA6ABAC},   {0, 2, 0x7D7E7F},   {1, 0, 0xA7ABAC},
        {1, 1, 0x777777},   {2, 0, 0x7D7E7F},   {2, 2, 0xBEBEBE},   {0, H1, 0xFFFFFF},
        {1, H1, 0xA6ABAC},  {2, H1, 0x7D7E7F},  {0, H3, 0x7D7E7F},  {0, H2, 0xA7ABAC},
        {1, H2, 0x777777},
        {W1, 0, 0xFFFFFF},  {W1, 1, 0xBEBEBE},  {W1, 2, 0x7D7E7F},  {W2, 2, 0xBEBEBE},
        {W2, 1, 0x686868},  {W1, H1, 0xFFFFFF}, {W1, H2, 0xBEBEBE}, {W1, H3, 0x7D7E7F},
        {W2, H2, 0x777777}, {W2, H1, 0xBEBEBE}, {W3, H1, 0x7D7E7F},
    };
    for (const CornerPixel& c : corners)
        gdi::SetPixelV(dc, c.x, c.y, Colorref(ResolveColor(c.color)));
}

// ---- themed styles ---------------------------------------------------------------------------------

// A flat pale bar inside a thin frame of a stronger tint.
void StyleDrawer::DrawOfficeXPStyle(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    FrameRectColor(p.mClientRect, LightenColor(p.mColor, 100), p.mHdc);
    p.mBarRect.left = 1;
    p.mBarRect.top = 1;
    p.mBarRect.bottom = Sub32(H, 1);
    p.mBarRect.right = RoundToInt32(p.mPercent / 100.0 * W);
    FillRectColor(p.mBarRect, LightenColor(p.mColor, 180), p.mHdc);
}

// An etched track; the bar fades from a stronger tint at the left to a paler one at its end.
void StyleDrawer::DrawPastelStyle(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    gdi::DrawEdge(p.mHdc, &p.mClientRect, gdi::EDGE_ETCHED, gdi::BF_RECT);
    const std::int32_t a = LightenColor(p.mColor, 140);
    const std::int32_t b = LightenColor(p.mColor, 200);
    const std::int32_t n = RoundToInt32(p.mPercent / 100.0 * Sub32(W, 4));
    Gradient(a, b, 2, 2, n, Sub32(H, 3), p.mHdc, true);
}

// A shaded track, the bar shaded the other way round, and a marker at the bar's end.
void StyleDrawer::DrawJavTStyle(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    FrameRectColor(p.mClientRect, LightenColor(p.mColor, 10), p.mHdc);
    p.mBarRect.right = RoundToInt32(p.mPercent / 101.0 * W);
    Gradient(p.mColor, LightenColor(p.mColor, 100), 2, 2, Sub32(W, 2), Sub32(H, 5), p.mHdc, false);
    Gradient(LightenColor(p.mColor, 250), p.mColor, 3, 3, p.mBarRect.right, Sub32(H, 6), p.mHdc,
             false);
    DrawLine(p.mBarRect.right, 2, p.mBarRect.right, Sub32(H, 2), p.mHdc, LightenColor(p.mColor, 25));
}

// On black: a dark frame and a bar glowing from black to a darkened tint at its end.
void StyleDrawer::DrawMediaPlayerStyle(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    FrameRectColor(p.mClientRect, BlendColors(p.mColor, kBlack, 200), p.mHdc);
    const std::int32_t e = LightenColor(ResolveColor(BlendColors(p.mColor, kBlack, 100)), 10);
    const std::int32_t n = RoundToInt32(p.mPercent / 100.0 * Sub32(W, 5));
    Gradient(kBlack, e, 2, 2, n, Sub32(H, 2), p.mHdc, true);
}

// A bumped edge and a hatched bar. The spaces of the hatch take the tint set here while the DC
// is still OPAQUE, i.e. until the first caption has made it TRANSPARENT for good.
void StyleDrawer::DrawCustomBrushStyle(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    gdi::DrawEdge(p.mHdc, &p.mClientRect, gdi::EDGE_BUMP, gdi::BF_RECT);
    p.mBarRect.left = 2;
    p.mBarRect.top = 2;
    p.mBarRect.bottom = Sub32(H, 2);
    p.mBarRect.right = RoundToInt32(p.mPercent / 101.0 * W);
    // HS_SOLID makes a solid brush of the colour; an index outside the range of a 16-bit integer
    // fails here and abandons the redraw.
    const std::int16_t hatch = ToInt16(p.mBrushStyle);
    const gdi::HBRUSH brush = gdi::CreateHatchBrush(hatch, Colorref(ResolveColor(p.mColor)));
    gdi::SetBkColor(p.mHdc, Colorref(LightenColor(p.mColor, 140)));
    gdi::FillRect(p.mHdc, &p.mBarRect, brush);
    gdi::DeleteObject(brush);
}

// A sunken edge and the picture tiled over the filled width.
void StyleDrawer::DrawPictureStyle(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    gdi::DrawEdge(p.mHdc, &p.mClientRect, gdi::BDR_SUNKENOUTER, gdi::BF_RECT);
    if (!p.mImage || p.mImage->Type() == com::PICTYPE_NONE)
        return;
    // A picture that is not a bitmap gives no brush; the steps below then run with whatever
    // brush the DC holds, as the platform would.
    const gdi::HBRUSH pattern = gdi::CreatePatternBrush(p.ImageBitmap());
    const gdi::HGDIOBJ previous = gdi::SelectObject(p.mHdc, pattern);
    p.mBarRect.right = RoundToInt32(p.mPercent / 101.0 * W);
    gdi::PatBlt(p.mHdc, 2, 2, p.mBarRect.right, Sub32(H, 4), gdi::PATCOPY);
    gdi::SelectObject(p.mHdc, previous);
    gdi::DeleteObject(pattern);
}

// A silver track, upper half shading from white, and a bar lit from above, in the rounded frame.
void StyleDrawer::DrawMetallicStyle(Progress& p)
{
    const std::int32_t W = p.mClientRect.right;
    const std::int32_t H = p.mClientRect.bottom;
    p.mBarRect.right = RoundToInt32(p.mPercent / 100.0 * Sub32(W, 4));
    const std::int32_t m = RoundToInt32(Sub32(H, 3) / 2.0);
    const std::int32_t W3 = Sub32(W, 3);
    Gradient(kWhite, kSilver, 2, 2, W3, m, p.mHdc, false);
    Gradient(BlendColors(kSilver, kBlack, 255), kSilver, 2, m, W3, m, p.mHdc, false);
    Gradient(LightenColor(p.mColor, 150), BlendColors(p.mColor, kBlack, 180), 2, 2,
             p.mBarRect.right, m, p.mHdc, false);
    Gradient(BlendColors(p.mColor, kBlack, 190), p.mColor, 2, m, p.mBarRect.right, m, p.mHdc,
             false);
    p.mClientRect.left = Add32(p.mClientRect.left, kTrackIndent);
    DrawRoundedFrame(p);
}

StyleDrawer::Geometry StyleDrawer::GeometryOf(const Progress& p)
{
    Geometry g;
    g.clientRect = p.mClientRect;
    g.barRect = p.mBarRect;
    g.gapRect = p.mGapRect;
    g.fraction = p.mFraction;
    g.blockWidth = p.mBlockWidth;
    g.blockGap = p.mBlockGap;
    g.percent = p.mPercent;
    g.buffered = p.mBuffered;
    return g;
}

}  // namespace progres
