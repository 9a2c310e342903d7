// The control's enumerations, which its type library publishes: the hatch of the CustomBrush
// style, the drawing styles and the orientations. Names and values are part of the interface.
#pragma once

namespace progres {

// The enumerations of the type library (in their own namespace: the hatch names match the raster
// layer's constants).
namespace tlb {
enum BrushStyle : int {
    HS_HORIZONTAL = 0,
    HS_VERTICAL = 1,
    HS_FDIAGONAL = 2,
    HS_BDIAGONAL = 3,
    HS_CROSS = 4,
    HS_DIAGCROSS = 5,
    HS_SOLID = 6,
};
enum cScrolling : int {
    ccScrollingStandard = 0,
    ccScrollingSmooth = 1,
    ccScrollingSearch = 2,
    ccScrollingOfficeXP = 3,
    ccScrollingPastel = 4,
    ccScrollingJavT = 5,
    ccScrollingMediaPlayer = 6,
    ccScrollingCustomBrush = 7,
    ccScrollingPicture = 8,
    ccScrollingMetallic = 9,
};
enum cOrientation : int {
    ccOrientationHorizontal = 0,
    ccOrientationVertical = 1,
};
}  // namespace tlb

}  // namespace progres
