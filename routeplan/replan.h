// Re-planning from the car. The leg the car is on is planned again from its position to the next
// route point not yet passed (mode 1), or only to a point of the old leg near the car, the rest
// of the old leg kept (mode 2, rejoin); the later legs stay and the passed ones are dropped. The
// old route goes to a backup first (a map-pool block, or BkRoute.pxd for the small memory class)
// and comes back whole when the new leg cannot be had, so a failed re-plan never leaves the
// driver without a route. A third entry re-plans avoiding, one by one, the roads that leave the
// next junction ahead.
#pragma once

#include "core/navcontext.h"
#include "routeplan/route_plan.h"

#include <cstdint>

// Straight distance (map units) from the car within which a rejoin plans the whole leg again,
// by the planner's memory class.
int32_t RoutePlan_RejoinDistance(const RoutePlanContext* plan);

// 0 done or no route; -1 every leg passed; 0x80041103 no waypoint table; 3 no backup or mark
// arena; else the failed leg's code with the old route read back (or the code of the step that
// put the kept legs back, which then failed too and read it back).
int32_t RoutePlan_Replan(uint32_t mode);
int32_t RoutePlan_ReplanFull();
int32_t RoutePlan_ReplanJoin();
// 1 while the car follows its route (route-state bits 25-26 of the car's flag word hold 1).
int32_t RoutePlan_IsReplanBlocked(NavContext* nav);
// -1 (no planner, car not on its route, no route, no junction ahead) or the re-plan's result.
int32_t RoutePlan_ReplanAvoidingAhead();
// 1 when a branching node lies between record `from` (-1: the car's) and `to`, else 0; -1 without
// planner or route.
int32_t RoutePlan_JunctionAhead(int32_t from, int32_t to);

// The backup: a map-pool block of the saved route's size (isFile 0) or the open BkRoute.pxd
// (isFile 1); null when it cannot be had.
void* RoutePlan_OpenBackupStore(NavContext* nav, int32_t* isFile, uint32_t* size);
void RoutePlan_CloseBackupStore(NavContext* nav, void* store, int32_t isFile);
// Appends the backup's records that followed record r of leg k to the store's leg k (the last
// leg with records): 0, -1 or 0x80041102.
int32_t RoutePlan_RestoreRoute(NavContext* nav, int32_t isFile, int32_t leg, int32_t record,
                               void* store, uint32_t size, uint32_t* bytes);
