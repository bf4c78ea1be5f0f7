// Where the runs of a leg begin and end: the leg's points snapped onto road links (mapped to
// their level-2 counterparts when the search starts above level 1), the end link turned into
// the target list, the entries or node of the start link (and, for the backward run, of the end
// link) the search starts from, and the portal lists: the nodes at which one level's network is
// entered from, or left towards, the level above, around the start and around the end.
#pragma once

#include "routeplan/route_net.h"
#include "routeplan/route_plan.h"

#include <cstdint>

constexpr int32_t SNAP_RADIUS = 175000;
constexpr int32_t AT_NODE_UNITS = 1000; // a point this near an end node is at the node

int32_t RoutePlan_FindLegEnds(NavContext* nav, int32_t snapMode, int32_t keepLevel1);
int32_t RoutePlan_MapLinkToLevel2(NavContext* nav, int32_t link, uint32_t cell, int32_t* link2,
                                  uint32_t* cell2);
// A leg end on roads that the route network cannot be reached from (its level-1 expansion
// collected no junction): the leg begins (startSide 1) or ends on the nearest road of the level-2
// network instead, with its start list or end targets built anew. 0, 5 or 4 (no such road near),
// or a map error.
int32_t RoutePlan_MoveLegEndToLevel2(NavContext* nav, int32_t startSide);
int32_t RoutePlan_SetEndTargets(RoutePlanContext* plan, uint32_t cell, int32_t link,
                                SearchDescriptor* target);

// The end nodes of a link (from: where driving starts, to: where it ends) and the entries that
// drive it forwards (listed at its start node) and backwards (at its end node), 0 when not
// usable. With one usable direction from and to follow it. 0, -1 (no view) or ROUTE_LINK_MISSING.
int32_t RoutePlan_LinkEntries(const RoadUnits* view, int32_t link, int32_t* from, int32_t* to,
                              int32_t* forward, int32_t* backward);
int32_t RoutePlan_LinkEntriesAnyWay(const RoadUnits* view, int32_t link, int32_t* from, int32_t* to,
                                    int32_t* forward, int32_t* backward);
// As the first, but from and to are always the link's own start and end node.
int32_t RoutePlan_LinkEntriesGeometric(const RoadUnits* view, int32_t link, int32_t* from,
                                       int32_t* to, int32_t* forward, int32_t* backward);

// directionBit: the car's direction on the start link while re-planning (bit 29 of its flag
// word as it holds for that link), 2 when unknown: then both ways are open as for a plan.
int32_t RoutePlan_ChooseStartEntries(NavContext* nav, const RoadUnits& view, int32_t startLink,
                                     SearchDescriptor* source, uint32_t replanMode,
                                     uint32_t criterion, uint32_t directionBit, int32_t* atNode,
                                     int32_t* first, int32_t* second, int32_t* node);
int32_t RoutePlan_ChooseEndEntries(RoutePlanContext* plan, const RoadUnits& view, uint32_t cell,
                                   SearchDescriptor* source, int32_t* atNode, int32_t* first,
                                   int32_t* second, int32_t* node);

int32_t RoutePlan_BuildPortalList(NavContext* nav, int32_t level, int32_t kind,
                                  SearchEndpointList* list);

// Without a caller in this system.
int32_t RoutePlan_EntriesBetweenNodes(const RoadUnits& view, int32_t a, int32_t b, int32_t* ab,
                                      int32_t* ba);
int32_t RoutePlan_LinkDrivable(uint32_t cell, int32_t link, int32_t forward);
int32_t RoutePlan_CountEnterableLinks(int32_t link, uint32_t cell, int32_t end, uint32_t options,
                                      uint32_t criterion, int32_t* node);
int32_t RoutePlan_CellInSourceList(const SearchDescriptor* source, uint32_t cell);
