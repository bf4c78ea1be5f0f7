/*
 * Points the five guidance queries at route guidance's own functions and starts the replaceable
 * table as a copy of them.
 */
#include "hmi/screens/map/guidance_feed.h"

#include "guidance/guidance_updates.h"
#include "guidance/itinerary.h"

const GuidanceFeed g_DefaultGuidanceFeed = {GetUpcomingManeuverCount, GetUpcomingManeuver,
                                            GetRemainingToWaypoint, GetRouteRemaining,
                                            GetManeuverExitLink};
GuidanceFeed g_GuidanceFeed = g_DefaultGuidanceFeed;
