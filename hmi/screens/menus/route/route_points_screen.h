// The route points screen (634) and the stored route plans (635) share one working copy of the
// route points: the start, two via points (the screen shows the first), the avoid point, the
// destination and the criterion. It reaches the settings only when a route is planned; the
// point-on-map screen sets its fields after a name search. Main thread.
#pragma once

#include <cstdint>

#include "core/mainsettings.h"

constexpr int32_t ROUTE_POINTS_SCREEN = 634;
constexpr int32_t ROUTE_OPTION_LIST_SCREEN = 635;

// The fields of 634 a name search sets (the search's caller parameter).
enum RoutePointField : int32_t {
    RP_FIELD_START = 3,
    RP_FIELD_VIA = 5,
    RP_FIELD_AVOID = 7,
    RP_FIELD_DESTINATION = 9,
};

struct RoutePointEdit {
    RoutePoint start;
    RoutePoint via1;
    RoutePoint via2; // carried through plans and the settings, not shown
    RoutePoint avoid;
    RoutePoint destination;
    uint32_t criterionValue; // 1, 8, 16 or 2 as last loaded
    int16_t criterionIndex;  // 0 recommended, 1 shortest, 2 least toll, 3 expressway first
};
extern RoutePointEdit g_RoutePointEdit;
extern int16_t g_EditViaPointCount;
extern int16_t g_EditAvoidPointCount;

// The settings' points, counts and the request's criterion into the working copy; an unset
// start becomes the car's position first (named after it while the car has a fix).
void LoadRoutePointEdit();
// The working copy back into the settings and the request's criterion.
void StoreRoutePointEdit();

// Which point a set avoid point lies within 50 m of (50 included), checked start, destination,
// then the via points.
enum AvoidPointConflict : int32_t {
    AVOID_CONFLICT_NONE = 0,
    AVOID_NEAR_START = 1,
    AVOID_NEAR_DESTINATION = 2,
    AVOID_NEAR_VIA = 3,
};
int32_t FindAvoidPointConflict();

// Criterion values by index and back: 0 -> 1, 1 -> 8, 2 -> 16, 3 -> 2 (others 1); 1 -> 0,
// 8 -> 1, 16 -> 2, anything else 3.
uint32_t RouteCriterionOfIndex(int32_t index);
int16_t RouteCriterionIndexOf(uint32_t criterion);
