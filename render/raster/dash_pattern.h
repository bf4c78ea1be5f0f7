// The two-colour pattern of a dashed band: the band drawing fills it from the pen and the style
// word, the scanline pen walks it phase by phase across the segments of a polyline.
#pragma once

#include <cstdint>

struct DashPhase {
    uint16_t outlineColour; // RGB565
    uint16_t lineColour;
    uint16_t length; // pixels along the segment's major axis
};

// kind 0: phases 0 and 1 alternate, both drawn, with round joins; 2: the same without joins;
// 1: phases 0, 3, 2, 4 in turn, 3 and 4 gaps.
struct DashPattern {
    uint32_t kind;
    uint16_t elementCount;
    DashPhase phases[5];
};
