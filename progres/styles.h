// The redraw of the progress bar and its ten styles.
//
// Progress::DrawProgressBar clears the client area (black for MediaPlayer, white for the rest),
// lets the renderer of mScrolling paint, writes the caption and copies the back buffer to the
// control's window. Styles 3 to 9 have renderers of their own; every other value of mScrolling
// (0 Standard, 1 Smooth, 2 Search, negative, above 9) draws the block bar:
//   ComputeBlockBar -> DrawCylinderFill -> DrawBlockGaps (Standard only) -> DrawRoundedFrame.
//
// The renderers paint into mHdc only. Any arithmetic failure (ArithmeticError) abandons the redraw
// where it happens; the back buffer is then not copied to the window by that redraw.
#pragma once

#include "progres/gdi/gdi.h"
#include "progres/progress_control.h"

#include <cstdint>

namespace progres {

struct StyleDrawer {
    // Block-bar geometry and rendering (Standard, Smooth, Search and any unknown style).
    static void ComputeBlockBar(Progress& p);
    static void DrawCylinderFill(Progress& p);
    static void DrawSearchBlocks(Progress& p);
    static void DrawBlockGaps(Progress& p);
    static void DrawRoundedFrame(Progress& p);

    // The themed styles.
    static void DrawOfficeXPStyle(Progress& p);
    static void DrawPastelStyle(Progress& p);
    static void DrawJavTStyle(Progress& p);
    static void DrawMediaPlayerStyle(Progress& p);
    static void DrawCustomBrushStyle(Progress& p);
    static void DrawPictureStyle(Progress& p);
    static void DrawMetallicStyle(Progress& p);

    // The geometry a redraw leaves behind, for tests and tools that look at a control.
    struct Geometry {
        gdi::RECT clientRect;
        gdi::RECT barRect;
        gdi::RECT gapRect;
        double fraction = 0;
        std::int32_t blockWidth = 0;
        std::int32_t blockGap = 0;
        std::int32_t percent = 0;
        bool buffered = false;
    };
    static Geometry GeometryOf(const Progress& p);
};

}  // namespace progres
