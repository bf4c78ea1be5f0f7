/*
 * Plans a single leg by calling the planner's level search directly. The request becomes the
 * plan's own, the old route and search state are cleared, and the level parameters and end points
 * are set before the search runs.
 */
#include "tools/routekit/level_strategy.h"

#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "routeplan/leg_planning.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"

#include <cstring>

int32_t KitPlanLevelStrategy(NavContext* nav, const RouteRequest& request, int32_t topLevel) {
    RoutePlanContext* plan = nav->routePlan;
    // Copying the request also overwrites the points pointer, so the plan's own buffer is kept,
    // put back and filled. It must have room for pointCount points.
    RoutePointXY* own = plan->waypoints->points;
    *plan->waypoints = request;
    plan->waypoints->points = own;
    std::memcpy(own, request.points, size_t(request.pointCount) * sizeof(RoutePointXY));
    RoutePlan_ClearRoute(nav);
    RoutePlan_AllocSearchBuffers(nav);
    std::memset(plan->lists, 0, sizeof plan->lists);
    std::memset(&plan->source, 0, sizeof plan->source);
    std::memset(&plan->target, 0, sizeof plan->target);
    plan->source.link = NO_START_LINK;
    RoutePlan_SetLevelParams(nav);
    plan->source.pointX = request.startX;
    plan->source.pointY = request.startY;
    plan->target.pointX = request.pointCount > 0 ? request.points[0].x : 0;
    plan->target.pointY = request.pointCount > 0 ? request.points[0].y : 0;
    const int32_t rc = RoutePlan_SearchLevels(nav, &plan->source, topLevel);
    MapFree(plan->arena);
    plan->arena = nullptr;
    return rc;
}
