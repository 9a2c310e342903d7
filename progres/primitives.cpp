// The drawing primitives and the caption.
#include "progres/primitives.h"

#include <algorithm>
#include <limits>

#include "progres/arith.h"
#include "progres/progress_control.h"

#include <string>

namespace progres {
namespace {

// Channel v of a colour: (c \ 256^k) mod 256, truncating toward zero.
std::int32_t Channel(std::int32_t c, int k)
{
    if (k == 0) return c & 0xFF;
    return (k == 1 ? c / 256 : c / 65536) % 256;
}

gdi::COLORREF AsColorRef(std::int32_t c) { return gdi::COLORREF(std::uint32_t(c)); }

// Adding and taking away 1.5 * 2^52 rounds to the nearest integer, halves to even, as
// RoundHalfEven does for every value this small.
constexpr double kRoundShift = 6755399441055744.0;

// The colours of gradient lines i0 .. i0 + n - 1: each channel c is round-half-even(e[c] + d[c] *
// i), packed as RGB. False, with `out` undefined, when a channel leaves 0 .. 255 (the caller then
// takes the checked path, which fails as the rules say); with channels of 0 .. 255 at both ends
// and steps of (start - end) / N for i <= N that never happens.
bool LineColors(const double e[3], const double d[3], std::int64_t i0, int n, gdi::COLORREF* out)
{
    auto channel = [&](int c, std::int64_t i) { return (e[c] + d[c] * double(i) + kRoundShift) - kRoundShift; };
    if (n <= 0) return true;
    // Each channel is a rounded e + d * i, which never decreases or never increases with i: its
    // smallest and largest values over the run are at the two ends.
    for (int c = 0; c < 3; ++c)
        for (const std::int64_t i : {i0, i0 + n - 1}) {
            const double v = channel(c, i);
            if (!(v >= 0 && v <= 255)) return false;
        }
    for (int k = 0; k < n; ++k)
        out[k] = gdi::COLORREF(int(channel(0, i0 + k))) | gdi::COLORREF(int(channel(1, i0 + k))) << 8
            | gdi::COLORREF(int(channel(2, i0 + k))) << 16;
    return true;
}

// Runs one statement of a routine that goes on after a failing statement.
template <class F> void Attempt(F&& statement)
{
    try {
        statement();
    } catch (const ControlError&) {
    }
}

}  // namespace

std::int32_t RGB(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return Add32(Add32(r, Mul32(g, 256)), Mul32(b, 65536));
}

std::int32_t ResolveColor(std::int32_t oleColor)
{
    if (std::uint32_t(oleColor) & 0x80000000u)
        return std::int32_t(gdi::GetSysColor(int(std::uint32_t(oleColor) & 0x7FFFFFFFu)));
    return oleColor;
}

std::int32_t LightenColor(std::int32_t color, std::int32_t base)
{
    std::int32_t v[3];
    for (int k = 0; k < 3; ++k) {
        const std::int32_t c = Channel(color, k);
        std::int32_t out = Add32(base, IntDiv32(Mul32(Sub32(255, base), c), 255));
        if (out > 255) out = 255;
        v[k] = out;
    }
    return RGB(v[0], v[1], v[2]);
}

std::int32_t BlendColors(std::int32_t a, std::int32_t b, std::int32_t w)
{
    a = ResolveColor(a);
    b = ResolveColor(b);
    std::int32_t v[3];
    for (int k = 0; k < 3; ++k) {
        const double fromB = Divide(Mul32(Sub32(255, w), Channel(b, k)), 255);
        const double fromA = Divide(Mul32(Channel(a, k), w), 255);
        v[k] = RoundToInt16(fromB + fromA);
    }
    return RGB(v[0], v[1], v[2]);
}

void FillRectColor(const gdi::RECT& rect, std::int32_t oleColor, gdi::HDC dc)
{
    const std::int32_t color = ResolveColor(oleColor);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(AsColorRef(color));
    gdi::FillRect(dc, &rect, brush);
    gdi::DeleteObject(brush);
}

void FrameRectColor(const gdi::RECT& rect, std::int32_t color, gdi::HDC dc)
{
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(AsColorRef(color));
    gdi::FrameRect(dc, &rect, brush);
    gdi::DeleteObject(brush);
}

void DrawLine(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height, gdi::HDC cHdc,
              std::int32_t Color)
{
    const std::int32_t color = ResolveColor(Color);
    // A solid pen of width 1 in that colour selected into cHdc, MoveToEx (X, Y), LineTo (Width,
    // Height), the previous pen selected back and the new one deleted: the raster layer does the
    // sequence in one call, with the same pixels and the same DC afterwards (gradients draw one
    // line per pixel, so this is the hot path of most styles).
    gdi::DrawSolidLine(cHdc, X, Y, Width, Height, AsColorRef(color));
}

void DrawGradient(std::int32_t& lEndColor, std::int32_t& lStartcolor, std::int32_t X, std::int32_t Y, std::int32_t X2,
                  std::int32_t Y2, gdi::HDC hdc, bool* bH)
{
    const bool horizontal = bH ? *bH : false;
    Attempt([&] { lEndColor = ResolveColor(lEndColor); });
    Attempt([&] { lStartcolor = ResolveColor(lStartcolor); });

    const float sR = float(lStartcolor & 0xFF);
    const float sG = float((lStartcolor / 256) & 0xFF);
    const float sB = float(double(lStartcolor & 0xFF0000) / 65536.0);
    const float eR = float(lEndColor & 0xFF);
    const float eG = float((lEndColor / 256) & 0xFF);
    const float eB = float(double(lEndColor & 0xFF0000) / 65536.0);

    const std::int32_t N = horizontal ? X2 : Y2;
    float dR = 0, dG = 0, dB = 0;
    // The divisions fail only for N 0 (and are skipped then, leaving the steps 0): a redraw of an
    // empty bar need not raise and catch three errors to learn that.
    if (N != 0) {
        Attempt([&] { dR = float(Divide(double(sR - eR), N)); });
        Attempt([&] { dG = float(Divide(double(sG - eG), N)); });
        Attempt([&] { dB = float(Divide(double(sB - eB), N)); });
    }

    if (N < 0) return;  // the loop runs for no step at all

    // Line i stands at base + i (x for columns, y for rows). Its statement fails once that leaves
    // the 32-bit range, and so does every later one: the run ends at `last`. The colour
    // statements never fail for 0 <= i <= N (|dR * i| stays within |sR - eR|), so the colour of
    // a line depends on i alone, and a line off the surface changes nothing but the current
    // position. Only the lines on the surface are worked out and painted, a bounded batch at a
    // time, which gives the same pixels and the same DC afterwards in memory and time that do
    // not grow with N.
    const std::int64_t base = horizontal ? X : Y;
    const std::int64_t last = std::min<std::int64_t>(N, std::numeric_limits<std::int32_t>::max() - base);
    auto colorOf = [&](std::int64_t i) {
        const double step = double(i);
        return AsColorRef(RGB(RoundToInt16(double(eR) + double(dR) * step),
                              RoundToInt16(double(eG) + double(dG) * step),
                              RoundToInt16(double(eB) + double(dB) * step)));
    };
    // colorOf for lines i0 .. i0 + n - 1 at once, in a loop without branches.
    auto colorsOf = [&](std::int64_t i0, int n, gdi::COLORREF* out) {
        const double e[3] = {eR, eG, eB}, d[3] = {dR, dG, dB};
        if (!LineColors(e, d, i0, n, out))
            for (int k = 0; k < n; ++k) out[k] = colorOf(i0 + k);
    };
    int surfaceWidth = 0, surfaceHeight = 0;
    gdi::GetSurfaceSize(hdc, &surfaceWidth, &surfaceHeight);
    const std::int64_t extent = horizontal ? surfaceWidth : surfaceHeight;
    const std::int64_t first = std::max<std::int64_t>(0, -base);
    const std::int64_t end = std::min<std::int64_t>(last, extent - 1 - base);  // inclusive
    constexpr int kBatch = 512;
    gdi::COLORREF colors[kBatch];
    if (horizontal) {
        for (std::int64_t i = first; i <= end;) {
            const int n = int(std::min<std::int64_t>(kBatch, end - i + 1));
            colorsOf(i, n, colors);
            gdi::DrawSolidColumns(hdc, std::int32_t(base + i), Y, Y2, colors, n);
            i += n;
        }
        gdi::MoveToEx(hdc, std::int32_t(base + last), Y2, nullptr);
    } else {
        for (std::int64_t i = first; i <= end;) {
            const int n = int(std::min<std::int64_t>(kBatch, end - i + 1));
            colorsOf(i, n, colors);
            gdi::DrawSolidRows(hdc, X, X2, std::int32_t(base + i), colors, n);
            i += n;
        }
        gdi::MoveToEx(hdc, X2, std::int32_t(base + last), nullptr);
    }
}

// ---- the members of the control that draw with its own state -------------------------------

void Progress::DrawLine(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height, std::int32_t cHdc,
                        std::int32_t Color)
{
    progres::DrawLine(X, Y, Width, Height, cHdc, Color);
}

void Progress::DrawGradient(std::int32_t& lEndColor, std::int32_t& lStartcolor, std::int32_t X, std::int32_t Y,
                            std::int32_t X2, std::int32_t Y2, std::int32_t hdc, bool* bH)
{
    progres::DrawGradient(lEndColor, lStartcolor, X, Y, X2, Y2, hdc, bH);
}

void Progress::pDraw(std::int32_t hdc, std::int32_t xSrc, std::int32_t ySrc, std::int32_t WidthSrc,
                     std::int32_t HeightSrc, std::int32_t xDst, std::int32_t yDst)
{
    const std::int32_t width = WidthSrc > 0 ? WidthSrc : mBufWidth;
    const std::int32_t height = HeightSrc > 0 ? HeightSrc : mBufHeight;
    gdi::BitBlt(hdc, xDst, yDst, width, height, mMemDC, xSrc, ySrc, gdi::SRCCOPY);
}

std::string Progress::CaptionText() const
{
    if (mScrolling == 2) return "Searching... The File For Taxi Service Program";
    return std::to_string(mPercent) + " %";
}

void Progress::DrawCaption(const gdi::RECT& client)
{
    const bool twoPass = mScrolling == 6 || mScrolling == 9;
    const std::string text = CaptionText();
    if (!mShowText) return;
    mFontRef = mFont;
    mOldFont = gdi::SelectObject(mHdc, CaptionFont());
    gdi::SetBkMode(mHdc, gdi::TRANSPARENT);
    const std::int32_t color = mScrolling == 6 ? ResolveColor(0xC0C0C0) : 0;
    gdi::SetTextColor(mHdc, AsColorRef(color));
    CenterCaption(text, client);
    const double x = double(mPercent) / 100.0 * double(client.right);
    if (!(twoPass && x > double(mTextRect.right)))
        gdi::DrawText(mHdc, text.c_str(), int(text.size()), &mTextRect, gdi::DT_SINGLELINE);
    gdi::SelectObject(mHdc, mOldFont);
    if (twoPass) DrawCaptionOverlay(text, client);
}

void Progress::CenterCaption(const std::string& text, const gdi::RECT& client)
{
    gdi::DrawText(mHdc, text.c_str(), int(text.size()), &mTextRect, gdi::DT_CALCRECT);
    const std::int32_t w = Sub32(mTextRect.right, mTextRect.left);
    const std::int32_t h = Sub32(mTextRect.bottom, mTextRect.top);
    mTextRect.left = RoundToInt32(double(client.right) / 2.0 - double(w) / 2.0);
    mTextRect.top = RoundToInt32(double(client.bottom) / 2.0 - double(h) / 2.0);
    mTextRect.right = Add32(mTextRect.left, w);
    mTextRect.bottom = Add32(mTextRect.top, h);
}

void Progress::DrawCaptionOverlay(const std::string& text, const gdi::RECT& client)
{
    mFontRef = mFont;
    mOldFont = gdi::SelectObject(mHdc, CaptionFont());
    gdi::SetBkMode(mHdc, gdi::TRANSPARENT);
    const double x = double(mPercent) / 100.0 * double(client.right);
    if (x < double(mTextRect.left)) {
        gdi::SelectObject(mHdc, mOldFont);
        return;
    }
    const std::int32_t color = ResolveColor(mScrolling == 6 ? LightenColor(mColor, 80) : 0xFFFFFF);
    gdi::SetTextColor(mHdc, AsColorRef(color));
    const std::int32_t width = Sub32(mTextRect.right, mTextRect.left);
    mTextRect.left = RoundToInt32(double(client.right) / 2.0 - double(width) / 2.0);
    mTextRect.right = RoundToInt32(double(mPercent) / 100.0 * double(client.right));
    gdi::DrawText(mHdc, text.c_str(), int(text.size()), &mTextRect, gdi::DT_SINGLELINE);
    gdi::SelectObject(mHdc, mOldFont);
}

}  // namespace progres
