/*
 * Keeps the speed callback, zero by default, and converts to km/h by truncating: 59999 gives 59.
 */
#include "guidance/guidance_slots.h"

namespace {

int32_t NoSpeed(NavContext*) {
    return 0;
}

} // namespace

const GuidanceSlots g_DefaultGuidanceSlots = {NoSpeed};
GuidanceSlots g_GuidanceSlots = g_DefaultGuidanceSlots;

int32_t GuidanceSpeedKmh(NavContext* nav) {
    return g_GuidanceSlots.EstimatedSpeed(nav) / 1000;
}
