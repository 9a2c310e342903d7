// The drawing primitives every picture of the progress bar is built from: the colour routines, a
// solid fill and frame, a one-pixel line, a line-by-line gradient.
//
// Colours are 32-bit signed values as the control's interface carries them: 0x00BBGGRR, or with
// the top bit set a reference to the system colour of that index (0x8000000D is the highlight).
// Routines that take an "OLE colour" resolve such a reference; the others take the value as it is.
//
// The routines that need the control's own state (the back-buffer copy pDraw and the caption) are
// members of Progress, in progress_control.h; DrawLine and DrawGradient are also public methods of
// the control, which forward here.
#pragma once

#include "progres/gdi/gdi.h"

#include <cstdint>

namespace progres {

// r + g * 256 + b * 65536, 32-bit arithmetic that fails on overflow.
std::int32_t RGB(std::int32_t r, std::int32_t g, std::int32_t b);

// The current RGB of a system-colour reference (top bit set); any other value unchanged.
std::int32_t ResolveColor(std::int32_t oleColor);

// Mixes each channel toward white: v' = base + ((255 - base) * v) \ 255, capped at 255.
// The input is not resolved. LightenColor(0xC56A31, 150) == 0xE7C1AA.
std::int32_t LightenColor(std::int32_t color, std::int32_t base);

// Resolves a and b, then per channel round-half-even((255 - w) * b / 255 + a * w / 255) as a 16-bit
// integer. BlendColors(0xC56A31, 0, 200) == 0x9B5326.
std::int32_t BlendColors(std::int32_t a, std::int32_t b, std::int32_t w);

// Resolves the colour, fills rect with a solid brush of it.
void FillRectColor(const gdi::RECT& rect, std::int32_t oleColor, gdi::HDC dc);
// Frames rect (one pixel inside) with a solid brush of the colour as given, not resolved.
void FrameRectColor(const gdi::RECT& rect, std::int32_t color, gdi::HDC dc);

// A one-pixel line from (X, Y) to the point (Width, Height), which itself is not painted; Color
// is resolved first. Selects its own pen and puts the previous one back.
void DrawLine(std::int32_t X, std::int32_t Y, std::int32_t Width, std::int32_t Height, gdi::HDC cHdc,
              std::int32_t Color);

// A run of N + 1 one-pixel lines from lEndColor (first line) to lStartcolor (last line). With bH
// true, N is X2 and the lines stand at x = X ... X + N, each from y = Y toward Y2 (not reaching
// it); with bH false (or omitted: nullptr), N is Y2 and the lines lie at y = Y ... Y + N, each from
// x = X toward X2. Both colours are resolved and written back to the caller's variables. A failing
// statement is skipped and the next one runs; the routine itself never fails.
void DrawGradient(std::int32_t& lEndColor, std::int32_t& lStartcolor, std::int32_t X, std::int32_t Y, std::int32_t X2,
                  std::int32_t Y2, gdi::HDC hdc, bool* bH = nullptr);

}  // namespace progres
