// The redraw of the progress bar and its ten styles.
//
// Progress::DrawProgressBar clears the client area (black for MediaPlayer, white for the rest),
// lets the renderer of mScrolling paint, writes the caption and copies the back buffer to the
// control's window. Styles 3 to 9 have renderers of their own; every other value of mScrolling
// (0 Standard, 1 Smooth, 2 Search, negative, above 9) draws the block bar:
//   ComputeBlockBar -> DrawCylinderFill -> DrawBlockGaps (Standard only) -> DrawRoundedFrame.
//
// The renderers work on one Redraw: the control's state as the redraw reads it and the geometry
// the redraw works out, and paint into its DC only. Any arithmetic failure (ArithmeticError)
// abandons the redraw where it happens; the back buffer is then not copied to the window by that
// redraw.
#pragma once

#include "progres/gdi/gdi.h"

#include <cstdint>

namespace progres {

// The geometry of a redraw: the client rectangle (its left shifted by 3 while a block bar or the
// Metallic style draws), the extent of the filled bar, the work rectangle of the gaps between
// blocks, and the block-bar measures.
struct BarGeometry {
    gdi::RECT client;
    gdi::RECT bar;
    gdi::RECT gap;
    double fraction = 0;  // the part of the track covered, block bars
    std::int32_t blockWidth = 0;
    std::int32_t blockGap = 0;
};

// One redraw as the renderers see it.
struct Redraw : BarGeometry {
    gdi::HDC dc = 0;  // where every step paints (mHdc)
    std::int32_t color = 0;
    std::int32_t percent = 0;
    std::int32_t scrolling = 0;
    std::int32_t orientation = 0;
    std::int32_t brushStyle = 0;
    bool hasImage = false;  // the Picture style has a picture
    gdi::HBITMAP imageBitmap = 0;  // its bitmap, 0 when it is not one
};

// The middle of the redraw, between sizing and the caption: the cleared client area and the
// style's picture.
void PaintBar(Redraw& r);

// The renderers, one per style; the block bar in its four steps.
void ComputeBlockBar(Redraw& r);
void DrawCylinderFill(Redraw& r);
void DrawSearchBlocks(Redraw& r);
void DrawBlockGaps(Redraw& r, bool painted = false);
// Sets the gaps that DrawBlockGaps works out on the DC, for the cylinder to be painted with them
// (gdi::SetSpanGaps); false, setting nothing, when that cannot be done the same way.
bool SetGapsForCylinder(const Redraw& r);
void DrawRoundedFrame(Redraw& r);
void DrawOfficeXPStyle(Redraw& r);
void DrawPastelStyle(Redraw& r);
void DrawJavTStyle(Redraw& r);
void DrawMediaPlayerStyle(Redraw& r);
void DrawCustomBrushStyle(Redraw& r);
void DrawPictureStyle(Redraw& r);
void DrawMetallicStyle(Redraw& r);

}  // namespace progres
