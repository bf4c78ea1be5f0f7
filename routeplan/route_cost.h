// The route cost model: what entering a link costs under a route criterion, what a turn costs,
// how much at least remains to the leg's end (the A* estimate), which links may be entered at
// all, and how the request's avoided links mark the search marks of a freshly opened cell.
//
// Costs are integers in metre-like units from one table of six criteria over nine road columns.
// They are computed in 64 bits and saturate: a mark holds at most MARK_COST_MAX, an endpoint
// ENDPOINT_COST_MAX; a saturated path never beats one that is not.
#pragma once

#include "mapdb/geom_int.h"
#include "routeplan/route_net.h"
#include "routeplan/route_plan.h"

#include <cstdint>

// RouteCostTable[row][column]: row by criterion, column by road class (8 for kind 5).
extern const int32_t RouteCostTable[6][9];

int32_t RoutePlan_CriterionRow(uint32_t criterion);

inline uint32_t SaturateCost(int64_t v) {
    return v <= 0 ? 0u : v >= int64_t(MARK_COST_MAX) ? MARK_COST_MAX : uint32_t(v);
}
// Saturating sum of two costs at the mark limit.
inline uint32_t AddCost(uint64_t a, uint64_t b) {
    return SaturateCost(int64_t(a + b < MARK_COST_MAX ? a + b : MARK_COST_MAX));
}

// A criterion's costs as a run uses them (CostModel), prepared once: the search asks for a link's
// and a turn's cost several times an item, and these are the same answers as
// RoutePlan_LinkCost's and RoutePlan_TurnCost's without looking the criterion up each time.
void RoutePlan_PrepareCosts(const RoutePlanContext* plan, uint32_t criterion, int32_t regionMode,
                            CostModel* out);

inline int32_t CostColumn(const NetLink& l) {
    return NetLinkKind(l) == 5 ? 8 : int32_t(NetLinkClass(l)); // kind 5 takes the ninth column
}

[[gnu::always_inline]] inline uint32_t LinkCostIn(const CostModel& m, const NetLink& link,
                                                  const LinkMark* mark) {
    int64_t length = NetLinkLength(link);
    if (mark != nullptr && MarkAvoidLevel(*mark) != 0) length <<= MarkAvoidLevel(*mark);
    const int64_t v = int64_t(m.row[CostColumn(link)]) * length;
    int64_t cost = m.leastToll ? (v >> 5) : length + (v >> 7);
    if (m.tripleToll && NetLinkToll(link)) cost *= 3;
    return SaturateCost(cost);
}

// The turn at the node the two entries share: arrivalEntry is listed at the node the car comes
// from (its far node is the turn's node), departureEntry at the turn's node.
[[gnu::always_inline]] inline uint32_t TurnCostIn(const CostModel& m, const NetEntry& arrivalEntry,
                                                  const NetLink& arrivalLink,
                                                  const NetEntry& departureEntry,
                                                  const NetLink& departureLink) {
    if (!m.turns) return 0;
    // Headings into the links (2-degree units): the arrival's at its far node, the departure's
    // at its near node.
    const int32_t h1 =
        2 * int32_t(arrivalEntry.dir != 0 ? arrivalLink.headingStart : arrivalLink.headingEnd);
    const int32_t h2 = 2 * int32_t(departureEntry.dir != 0 ? departureLink.headingEnd
                                                           : departureLink.headingStart);
    int32_t back = h1 - 180;
    if (back < 0) back += 360;
    int32_t a = h2 - back;
    if (a < 0) a += 360;
    int32_t penalty = 0;
    const bool side = m.regionMode == 0   ? (a > 45 && a < 135)
                      : m.regionMode == 1 ? (a >= 225 && a <= 315)
                                          : false;
    if (side) {
        const bool major = NetLinkClass(arrivalLink) <= 1 && NetLinkClass(departureLink) <= 1;
        penalty = major ? 0 : m.leastToll ? 45 : 50;
    }
    if (a >= 135 && a < 225) penalty = m.leastToll ? 90 : 100;
    if (penalty == 0) return 0;
    if (m.leastToll) return uint32_t(penalty);
    // Scaled by the cost table's column 3 (8 for a ramp), as RoutePlan_ScaledPenalty does.
    const int32_t v = m.row[NetLinkKind(arrivalLink) == 5 ? 8 : 3] * penalty;
    const int32_t scaled = penalty + (v >> 7);
    return scaled > 0 ? uint32_t(scaled) : 0u;
}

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
// Defined here, as the operations the search runs for every relaxation below: inlined there.
// The lower bound of the criterion's cost over the metres from (x, y) to (tx, ty).
[[gnu::always_inline]] inline uint32_t EstimateBetween(int32_t x, int32_t y, int32_t tx, int32_t ty,
                                                       uint32_t criterion) {
    const int64_t d = ApproxDistanceMetres(x, y, tx, ty);
    int64_t e = d;
    if (criterion & 16)
        e = d * 18 >> 5;
    else if (criterion & 1)
        e = d + (d * -38 >> 7);
    else if (criterion & 2)
        e = d + (-d * 64 >> 7);
    return e <= 0 ? 0u : e >= INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(e);
}

// The point a run's estimate aims at: a run that costs its end link up to the foot aims at the
// foot, as the point can lie off the road, farther than the road's remaining metres.
inline void EstimateTarget(const RoutePlanContext* plan, int32_t* x, int32_t* y) {
    const bool foot = plan->runEnd != nullptr;
    *x = foot ? plan->runEnd->footX : plan->target.pointX;
    *y = foot ? plan->runEnd->footY : plan->target.pointY;
}

// Whether the estimate of an entry over link in the view's cell is 0: the search stands on the
// end link.
inline bool OnEndLinkForEstimate(const RoutePlanContext* plan, int32_t link, uint32_t viewCell) {
    const SearchEndpointList* targets = plan->target.list;
    return targets != nullptr && targets->count > 0 && link == plan->target.link &&
           viewCell == targets->entries[0].upperCell;
}

// The estimate from the far node (x, y) of an entry over link in the view's cell.
[[gnu::always_inline]] inline uint32_t EstimateFrom(const RoutePlanContext* plan, int32_t link,
                                                    uint32_t viewCell, int32_t x, int32_t y,
                                                    uint32_t criterion) {
    if (OnEndLinkForEstimate(plan, link, viewCell)) return 0;
    int32_t tx = 0, ty = 0;
    EstimateTarget(plan, &tx, &ty);
    return EstimateBetween(x, y, tx, ty, criterion);
}

inline uint32_t RoutePlan_Estimate(const RoutePlanContext* plan, const RoadUnits& view,
                                   uint32_t viewCell, const NetEntry* entry, uint32_t criterion) {
    if (plan == nullptr || entry == nullptr || entry->far == 0) return 0;
    NetNode n{};
    if (!NetNodeAt(view, entry->far, &n)) return 0;
    return EstimateFrom(plan, entry->link, viewCell, n.x, n.y, criterion);
}

inline int32_t RoutePlan_AvoidedByOptions(uint32_t options, const NetLink& link,
                                          const NetNode* fromNode) {
    if ((options & 1) && NetLinkToll(link)) return 1;
    if ((options & 2) && fromNode != nullptr && NetNodeType(*fromNode) == 4) return 1;
    return 0;
}

inline int32_t RoutePlan_DirectionOpen(int32_t forward, const NetEntry& entry,
                                       const NetLink& link) {
    switch (link.code) {
    case 0:
        return 1;
    case 1:
        return forward ? entry.dir == 0 : entry.dir == 1;
    case 2:
        return forward ? entry.dir == 1 : entry.dir == 0;
    default:
        return 0;
    }
}

inline int32_t RoutePlan_TurnBanned(const RoadUnits& view, int32_t node, int32_t fromNode,
                                    int32_t toNodeIndex) {
    NetNode n{};
    if (!NetNodeAt(view, node, &n)) return 0;
    const int32_t first = NetNodeFirstBan(n);
    for (int32_t b = 0; b < NetNodeBanCount(n); ++b) {
        int32_t from = 0, to = 0;
        if (NetBanAt(view, first + b, &from, &to) && from == fromNode && to == toNodeIndex)
            return 1;
    }
    return 0;
}

inline int32_t RoutePlan_MarkBlocked(const LinkMark* mark) {
    return mark != nullptr && MarkAvoidLevel(*mark) == 7;
}

// Whether a turn ban of fromNode forbids entering there the link of an entry whose far node is
// far, coming from prevNode (backwards: driving from far through fromNode to prevNode). The far
// node alone, by value: the search's entry then stays in registers on the ban-free path.
int32_t RoutePlan_BannedFrom(const RoadUnits& view, int32_t forward, int32_t far, int32_t fromNode,
                             int32_t prevNode);

// Whether the entry's link may be entered from fromNode, with the link and that node already
// read (from: null when there is none), as the search has them at hand.
[[gnu::always_inline]] inline int32_t
RoutePlan_DecodedLinkAdmissible(const RoadUnits& view, int32_t forward, uint32_t options,
                                uint32_t criterion, const NetEntry& entry, const NetLink& link,
                                const LinkMark* mark, const NetNode* from, int32_t fromNode,
                                int32_t prevNode) {
    const NetEntry* const e = &entry;
    if (criterion & 32) return !((link.w1 >> 4) & 1u) && NetLinkAttrLow(link) != 3;
    const bool haveFrom = from != nullptr;
    if (RoutePlan_AvoidedByOptions(options, link, from)) return 0;
    if (!RoutePlan_DirectionOpen(forward, *e, link)) return 0;
    if (haveFrom && NetNodeBanCount(*from) > 0 &&
        RoutePlan_BannedFrom(view, forward, e->far, fromNode, prevNode))
        return 0;
    return !RoutePlan_MarkBlocked(mark);
}

int32_t RoutePlan_LinkAdmissible(const RoadUnits& view, int32_t forward, uint32_t options,
                                 uint32_t criterion, const NetEntry* entry, const LinkMark* mark,
                                 int32_t fromNode, int32_t prevNode);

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
