// The back buffer the screens draw into: the display surface named in MapDrawParams.
#pragma once

#include <cstdint>

struct BackBuffer {
    int16_t surface;
    uint16_t* pixels; // rows of width pixels, top row first
    int32_t width;
    int32_t height;
};

// False without the surface, or for a screen larger than the 800 x 480 snapshots.
bool GetBackBuffer(BackBuffer* out);
// One step of a 2D effect (kinds 1-5) into the back buffer, between the snapshots
// g_TransitionOld and g_TransitionNew; value within what the kind's rule takes.
void Play2DStep(int32_t kind, uint16_t value, const BackBuffer& b);
