// Planning one leg over the road levels. The leg's points are snapped onto road links, a
// strategy is chosen by the leg's straight distance, and search runs are chained over the
// levels, the targets reached by one run being the sources of the next:
//
//   kind  level  sources                        targets                    estimate  direction
//    9     1     start list                     end list                   yes       forward
//    7     1     start list                     start junctions (collected) no       forward
//    8     1     end list                       end junctions (collected)  no        backward
//    0     2     start list or start junctions  end list or end junctions  yes       forward
//    3     2     start list or start junctions  level-4 start portals      no        forward
//    1     4     level-4 start portals          level-4 end portals        yes       forward
//    5     4     level-4 start portals          level-5 start portals      no        forward
//    2     5     level-5 start portals          level-5 end portals        yes       forward
//    6     4     level-5 end portals            level-4 end portals        yes       forward
//    4     2     level-4 end portals            end list or end junctions  yes       forward
//
// A short leg is searched on level 1 alone (kind 9) or on level 2 between junctions collected
// at level 1 (kinds 7, 8, 0); a medium leg goes up to level 4, a long one to level 5.
#pragma once

#include "routeplan/route_plan.h"

#include <cstdint>

int32_t RoutePlan_PlanLeg(NavContext* nav, int32_t legIndex, const RoutePointXY* start,
                          const RoutePointXY* end);
int32_t RoutePlan_DistanceClass(NavContext* nav, int32_t distance);
void RoutePlan_SetLevelParams(NavContext* nav);
int32_t RoutePlan_SetLevelExtent(NavContext* nav, int32_t kind, int32_t halfWidth,
                                 int32_t halfHeight);
int32_t RoutePlan_GetLevelExtent(NavContext* nav, int32_t kind, int32_t* halfWidth,
                                 int32_t* halfHeight);
int32_t RoutePlan_SearchShort(NavContext* nav, SearchDescriptor* descriptor);
// topLevel 4 or 5 (the strategy descriptor's level).
int32_t RoutePlan_SearchLevels(NavContext* nav, SearchDescriptor* descriptor, int32_t topLevel);
// forRun 1: the bounds of a run into the source descriptor; 0: the area of a portal list into
// rect (x0, y0, x1, y1). 1, or 0 for a kind without a slot.
int32_t RoutePlan_SearchBounds(NavContext* nav, int32_t forRun, int32_t kind,
                               SearchDescriptor* source, SearchDescriptor* target, int32_t* rect);
int32_t RoutePlan_ExpandAtLevel1(NavContext* nav, int32_t startSide);
// After every strategy failed with `failed` (no route, no portal, no cell): one level-1 run
// over the whole leg; its result, or `failed` when the leg's ends are not both on level 1.
int32_t RoutePlan_SearchLevelOne(NavContext* nav, int32_t failed);
int32_t RoutePlan_FixSingleLinkLeg(NavContext* nav);
// Reports a progress code through the planner's callback, when one is set.
void RoutePlan_Progress(NavContext* nav, int32_t code);
