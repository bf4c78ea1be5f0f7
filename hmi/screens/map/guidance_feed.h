// What the guidance displays ask of route guidance: the upcoming manoeuvres, the totals left
// and a manoeuvre's exit link. The defaults are guidance's calls; tests put in a scripted feed.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

struct NavContext;

struct GuidanceFeed {
    int32_t (*GetUpcomingManeuverCount)(NavContext* nav);
    // 0 with a copy of manoeuvre i, -1 when there is none.
    int32_t (*GetUpcomingManeuver)(NavContext* nav, int16_t i, ManeuverInfo* out);
    // 0 with metres and seconds to waypoint i (-1 the destination), -1 without a route.
    int32_t (*GetRemainingToWaypoint)(int32_t i, int32_t* metres, int32_t* seconds);
    int32_t (*GetRouteRemaining)(int32_t* metres, int32_t* seconds);
    int32_t (*GetManeuverExitLink)(NavContext* nav, int32_t i, uint32_t* cell, uint32_t* link);
};
extern GuidanceFeed g_GuidanceFeed;
extern const GuidanceFeed g_DefaultGuidanceFeed;
