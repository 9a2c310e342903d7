// Switches and counters of the raster layer for tests, benchmarks and tools; no product code
// uses them.
#pragma once

namespace gdi {

void UseFixedSysColors(bool fixed);  // the fixed table instead of the desktop palette
void ResetSysColors();  // forget SetSysColors overrides
int LiveObjectCount();  // pens, brushes, fonts, bitmaps, DCs and windows alive

// Faults a test can switch on to take the failure paths of back-buffer creation.
struct Faults {
    bool createDC = false;
    bool createCompatibleDC = false;
    bool createCompatibleBitmap = false;
    bool selectBitmap = false;
};
void SetFaults(const Faults& faults);

}  // namespace gdi
