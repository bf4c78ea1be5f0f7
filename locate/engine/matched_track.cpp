#include "locate/engine/matched_track.h"

#include "core/navcontext.h"
#include "locate/engine/positioning_context.h"

void StoreLastSample(NavContext* nav, int32_t x, int32_t y, uint32_t clock, int32_t odometer,
                     int32_t gyro) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    // Marked stored apart from its clock: a fix at 00:00:00 has clock 0.
    nav->positioning->lastFix = LastSample{x, y, clock, odometer, gyro, 1};
}
