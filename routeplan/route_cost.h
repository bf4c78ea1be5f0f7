// The route cost model: what entering a link costs under a route criterion, what a turn costs,
// how much at least remains to the leg's end (the A* estimate), which links may be entered at
// all, and how the request's avoided links mark the search marks of a freshly opened cell.
//
// Costs are integers in metre-like units from one table of six criteria over nine road columns.
// They are computed in 64 bits and saturate: a mark holds at most MARK_COST_MAX, an endpoint
// ENDPOINT_COST_MAX; a saturated path never beats one that is not.
#pragma once

#include "routeplan/route_net.h"
#include "routeplan/route_plan.h"

#include <cstdint>

// RouteCostTable[row][column]: row by criterion, column by road class (8 for kind 5).
extern const int32_t RouteCostTable[6][9];

int32_t RoutePlan_CriterionRow(uint32_t criterion);
// Saturating sum of two costs at the mark limit.
uint32_t AddCost(uint64_t a, uint64_t b);

uint32_t RoutePlan_LinkCost(const RoutePlanContext* plan, const NetLink* link, const LinkMark* mark,
                            uint32_t criterion);
int32_t RoutePlan_ScaledPenalty(int32_t penalty, int32_t column, uint32_t kind, uint32_t criterion);
// The turn at the node the two entries share: arrivalEntry is listed at the node the car comes
// from (its far node is the turn's node), departureEntry at the turn's node.
uint32_t RoutePlan_TurnCost(const RoutePlanContext* plan, const NetEntry* arrivalEntry,
                            const NetLink* arrivalLink, const NetEntry* departureEntry,
                            const NetLink* departureLink, uint32_t criterion, int32_t regionMode);
// mode 1: linkRef is a link index, looked up among the node's entries; modes 2 and 3: an upper
// link number (RoutePlan_FindNodeLinkByNumber). 0 for a border node or anything missing.
int32_t RoutePlan_TurnCostAtNode(const RoutePlanContext* plan, const RoadUnits& view,
                                 int32_t prevNode, int32_t node, int32_t arrivalIndex,
                                 int32_t linkRef, int32_t mode, uint32_t criterion,
                                 int32_t regionMode);
uint32_t RoutePlan_Estimate(const RoutePlanContext* plan, const RoadUnits& view, uint32_t viewCell,
                            const NetEntry* entry, uint32_t criterion);

int32_t RoutePlan_LinkAdmissible(const RoadUnits& view, int32_t forward, uint32_t options,
                                 uint32_t criterion, const NetEntry* entry, const LinkMark* mark,
                                 int32_t fromNode, int32_t prevNode);
// The same with the entry's link and the node it is entered from already read (from: null when
// there is none), as the search has them at hand.
int32_t RoutePlan_DecodedLinkAdmissible(const RoadUnits& view, int32_t forward, uint32_t options,
                                        uint32_t criterion, const NetEntry& entry,
                                        const NetLink& link, const LinkMark* mark,
                                        const NetNode* from, int32_t fromNode, int32_t prevNode);
int32_t RoutePlan_AvoidedByOptions(uint32_t options, const NetLink& link, const NetNode* fromNode);
int32_t RoutePlan_DirectionOpen(int32_t forward, const NetEntry& entry, const NetLink& link);
int32_t RoutePlan_TurnBanned(const RoadUnits& view, int32_t node, int32_t fromNode,
                             int32_t toNodeIndex);
int32_t RoutePlan_MarkBlocked(const LinkMark* mark);

// The first entry of node whose link has that upper number and is open in the search's
// direction; 0 when none.
int32_t RoutePlan_FindNodeLinkByNumber(const RoadUnits& view, int32_t node, int32_t upperLink,
                                       int32_t forward);
// The first entry of the view (from 1) whose far node is node and whose link has that upper
// number; 0 when none.
int32_t RoutePlan_FindNodeLinkToNode(const RoadUnits& view, int32_t node, int32_t upperLink);

int32_t RoutePlan_ApplyAvoidedLinks(NavContext* nav, const RoadUnits& view, uint32_t viewCell,
                                    LinkMark* marks, int32_t slots, int32_t level);
int32_t RoutePlan_LevelCellOfCell(int32_t cell, int32_t level);
