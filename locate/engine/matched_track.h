// The last sensor sample the positioning modes keep: the position, fix clock and sensor counts
// of the last fix they took. Publishing the matched position joins it here when matching lands.
#pragma once

#include <cstdint>

struct NavContext;

void StoreLastSample(NavContext* nav, int32_t x, int32_t y, uint32_t clock, int32_t odometer,
                     int32_t gyro);
