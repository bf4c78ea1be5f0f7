// The start of matching: the first usable GPS fix seeds the GPS track and the heading, and
// from then on the positioning step runs sensor fusion first.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

struct NavContext;

// 1 when matching was started from this fix (a valid position, 3 satellites or more), else 0.
int32_t StartMatchingFromFix(NavContext* nav, GpsFix* fix);
