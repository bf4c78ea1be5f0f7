// What the parameter files' layer asks of the layers above it: installed by start-up
// (InstallLayerSlots), each starting at a default that does nothing.
#pragma once

#include <cstdint>

struct ParamsSlots {
    // 1 while the map follows the car, 0 while the user browses it elsewhere (default 0).
    int32_t (*MapFollowsVehicle)();
};
extern ParamsSlots g_ParamsSlots;
extern const ParamsSlots g_DefaultParamsSlots;
