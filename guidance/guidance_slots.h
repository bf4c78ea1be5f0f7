// What guidance asks of the layers above it: installed by start-up (InstallLayerSlots), each
// starting at a default that knows nothing.
#pragma once

#include <cstdint>

struct NavContext;

struct GuidanceSlots {
    // The car's speed in metres per hour from the positioning step's speed ring (0: none).
    int32_t (*EstimatedSpeed)(NavContext* nav);
};
extern GuidanceSlots g_GuidanceSlots;
extern const GuidanceSlots g_DefaultGuidanceSlots;

// km/h through the slot.
int32_t GuidanceSpeedKmh(NavContext* nav);
