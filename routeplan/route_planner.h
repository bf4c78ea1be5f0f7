// The route planner: its engine record, its set-up and memory class, and the driver that turns a
// RouteRequest (a start, up to maxViaPoints + 1 further points, a criterion with options and the
// avoided links) into a route in the planned-route store, one leg per point. The driver copies the
// request into the planner's waypoint table (which re-planning works on), clears the store and
// plans each leg in turn; a failed leg leaves the legs before it stored.
//
// Memory: the waypoint table comes from the map pool at set-up; the mark arena (a fifth of the
// map memory, at most 2 MiB) is taken at the start of every plan and given back at its end, the
// path buffer (128 or 200 KiB by memory class) at the start and end of every leg. Nothing comes
// from the heap.
#pragma once

#include "routeplan/route_plan.h"

#include <cstdint>

constexpr uint32_t ROUTE_ARENA_MAX = 2097152;
// A heap record names a mark by its offset in eighths, in 25 bits (OpenListEntry).
static_assert(ROUTE_ARENA_MAX <= 0x2000000u * 8u);
constexpr uint32_t ROUTE_PATH_BUFFER_LARGE = 204800;
constexpr uint32_t ROUTE_PATH_BUFFER_SMALL = 131072;

uint32_t RoutePlanContextSize();
int32_t InitRoutePlan(NavContext* nav);
void FreeRoutePlan(NavContext* nav);
void SetRoutePlanMode(uint32_t mode);
// Plans the request's legs into the store: 0, or the failing leg's code (see route_result.h);
// -1 for a point count below 0 or above maxViaPoints + 1, before anything changes.
int32_t StartRoutePlan(RouteRequest* request);
uint32_t RoutePlan_AllocSearchBuffers(NavContext* nav);
uint32_t RoutePlan_AllocPathBuffer(NavContext* nav);
void RoutePlan_SetCallbacks(RoutePlanVisitHook visitHook, RoutePlanCellHook cellHook,
                            RoutePlanProgressFn progress);
void RoutePlan_CancelSearch();
int32_t RoutePlan_UseStartHeading(NavContext* nav);
int32_t RoutePlan_SetRegionMode(int32_t mode);
int32_t RoutePlan_SetScaleWord(uint32_t value);
int32_t RoutePlan_GetWaypointTable(RouteRequest** out);
// Set when a plan leaves a route in the store; the guidance panel clears it when it first takes
// the new totals.
extern uint32_t g_NewRouteFlag;
uint32_t RoutePlan_GetRouteCost(NavContext* nav);
int32_t RoutePlan_FindRoadNear(int32_t x, int32_t y, uint32_t* cell, int32_t* link);
