#include "hmi/screens/map/guidance_feed.h"

#include "guidance/guidance_placeholders.h"
#include "guidance/guidance_updates.h"

namespace {

int32_t ExitLinkOfSlot(int32_t slot, int32_t* cell, int32_t* link) {
    uint32_t c = 0, l = 0;
    const int32_t rc = GetManeuverExitLink(g_NavContext, slot, &c, &l);
    if (rc == 0) {
        *cell = int32_t(c);
        *link = int32_t(l);
    }
    return rc;
}

} // namespace

const GuidanceFeed g_DefaultGuidanceFeed = {GetUpcomingManeuverCount, GetUpcomingManeuver,
                                            GetRemainingToWaypoint, GetRouteRemaining,
                                            ExitLinkOfSlot};
GuidanceFeed g_GuidanceFeed = g_DefaultGuidanceFeed;
