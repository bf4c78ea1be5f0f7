#include "routeplan/route_cost.h"

#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"

#include <algorithm>

const int32_t RouteCostTable[6][9] = {
    {-38, -26, 0, 38, 88, 153, 230, 1280, 12800}, // 1 recommended (and no bit)
    {-64, -26, 0, 38, 88, 153, 230, 1280, 12800}, // 2 expressway first
    {13, 0, 0, 0, 0, 0, 0, 128, 1280},            // 4
    {0, 0, 0, 0, 0, 0, 0, 128, 1280},             // 8 shortest
    {18, 23, 30, 36, 46, 61, 93, 1000, 10000},    // 16 least toll
    {0, 0, 0, 0, 0, 0, 0, 0, 1280},               // 32
};

namespace {

constexpr uint32_t KIND_RAMP = 5; // takes the ninth column

int32_t Column(const NetLink& l) {
    return NetLinkKind(l) == KIND_RAMP ? 8 : int32_t(NetLinkClass(l));
}

uint32_t Saturate(int64_t v) {
    return v <= 0 ? 0u : v >= int64_t(MARK_COST_MAX) ? MARK_COST_MAX : uint32_t(v);
}

// Heading into the link at the entry's near node and at its far node (degrees).
uint32_t HeadingAtNear(const NetEntry& e, const NetLink& l) {
    return 2 * (e.dir != 0 ? l.headingEnd : l.headingStart);
}
uint32_t HeadingAtFar(const NetEntry& e, const NetLink& l) {
    return 2 * (e.dir != 0 ? l.headingStart : l.headingEnd);
}

} // namespace

int32_t RoutePlan_CriterionRow(uint32_t criterion) {
    static const uint32_t kBits[6] = {1, 2, 4, 8, 16, 32};
    for (int32_t row = 0; row < 6; ++row)
        if (criterion & kBits[row]) return row;
    return 0;
}

uint32_t AddCost(uint64_t a, uint64_t b) {
    return Saturate(int64_t(std::min<uint64_t>(a + b, MARK_COST_MAX)));
}

uint32_t RoutePlan_LinkCost(const RoutePlanContext* plan, const NetLink* link, const LinkMark* mark,
                            uint32_t criterion) {
    if (link == nullptr) return 0;
    int64_t length = NetLinkLength(*link);
    if (mark != nullptr && MarkAvoidLevel(*mark) != 0) length <<= MarkAvoidLevel(*mark);
    const int64_t v =
        int64_t(RouteCostTable[RoutePlan_CriterionRow(criterion)][Column(*link)]) * length;
    int64_t cost = (criterion & 16) ? (v >> 5) : length + (v >> 7);
    if (plan != nullptr && plan->waypoints != nullptr && plan->waypoints->tollFlag != 0 &&
        !(criterion & 32) && NetLinkToll(*link))
        cost *= 3;
    return Saturate(cost);
}

int32_t RoutePlan_ScaledPenalty(int32_t penalty, int32_t column, uint32_t kind,
                                uint32_t criterion) {
    if (kind == KIND_RAMP) column = 8;
    if (column < 0 || column > 8) column = 8;
    const int32_t v = RouteCostTable[RoutePlan_CriterionRow(criterion)][column] * penalty;
    return (criterion & 16) ? (v >> 5) : penalty + (v >> 7);
}

uint32_t RoutePlan_TurnCost(const RoutePlanContext*, const NetEntry* arrivalEntry,
                            const NetLink* arrivalLink, const NetEntry* departureEntry,
                            const NetLink* departureLink, uint32_t criterion, int32_t regionMode) {
    if (arrivalEntry == nullptr || arrivalLink == nullptr || departureEntry == nullptr ||
        departureLink == nullptr)
        return 0;
    if ((criterion & 8) || (criterion & 32) || regionMode == 3) return 0;
    const int32_t h1 = int32_t(HeadingAtFar(*arrivalEntry, *arrivalLink));
    const int32_t h2 = int32_t(HeadingAtNear(*departureEntry, *departureLink));
    int32_t back = h1 - 180;
    if (back < 0) back += 360;
    int32_t a = h2 - back;
    if (a < 0) a += 360;
    int32_t penalty = 0;
    const bool side = regionMode == 0   ? (a > 45 && a < 135)
                      : regionMode == 1 ? (a >= 225 && a <= 315)
                                        : false;
    if (side) {
        const bool major = NetLinkClass(*arrivalLink) <= 1 && NetLinkClass(*departureLink) <= 1;
        penalty = major ? 0 : (criterion & 16) ? 45 : 50;
    }
    if (a >= 135 && a < 225) penalty = (criterion & 16) ? 90 : 100;
    if (penalty == 0) return 0;
    if (criterion & 16) return uint32_t(penalty);
    const int32_t scaled =
        RoutePlan_ScaledPenalty(penalty, 3, NetLinkKind(*arrivalLink), criterion);
    return scaled > 0 ? uint32_t(scaled) : 0u;
}

int32_t RoutePlan_TurnCostAtNode(const RoutePlanContext* plan, const RoadUnits& view,
                                 int32_t prevNode, int32_t node, int32_t arrivalIndex,
                                 int32_t linkRef, int32_t mode, uint32_t criterion,
                                 int32_t regionMode) {
    NetNode n{}, p{};
    NetEntry arrival{}, departure{};
    NetLink arrivalLink{}, departureLink{};
    if (mode < 1 || mode > 3 || view.topo == nullptr || arrivalIndex < 1 ||
        !NetNodeAt(view, prevNode, &p) || !NetNodeAt(view, node, &n) || NetNodeBorder(n) ||
        !NetEntryAt(view, arrivalIndex, &arrival) || !NetLinkAt(view, arrival.link, &arrivalLink))
        return 0;
    int32_t departureIndex = 0;
    if (mode == 1) {
        for (int32_t i = 0; i < NetNodeEntryCount(n) && departureIndex == 0; ++i) {
            NetEntry e{};
            if (NetEntryAt(view, NetNodeFirstEntry(n) + i, &e) && e.link == linkRef)
                departureIndex = e.index;
        }
    } else {
        departureIndex = RoutePlan_FindNodeLinkByNumber(view, node, linkRef, 1);
    }
    if (!NetEntryAt(view, departureIndex, &departure) ||
        !NetLinkAt(view, departure.link, &departureLink))
        return 0;
    return int32_t(RoutePlan_TurnCost(plan, &arrival, &arrivalLink, &departure, &departureLink,
                                      criterion, regionMode));
}

uint32_t RoutePlan_Estimate(const RoutePlanContext* plan, const RoadUnits& view, uint32_t viewCell,
                            const NetEntry* entry, uint32_t criterion) {
    if (plan == nullptr || entry == nullptr || entry->far == 0) return 0;
    const SearchEndpointList* targets = plan->target.list;
    if (targets != nullptr && targets->count > 0 && entry->link == plan->target.link &&
        viewCell == targets->entries[0].upperCell)
        return 0;
    NetNode n{};
    if (!NetNodeAt(view, entry->far, &n)) return 0;
    // A run that costs its end link up to the foot aims at the foot: the point can lie off the
    // road, farther than the road's remaining metres.
    const bool foot = plan->runEnd != nullptr;
    const int64_t d =
        ApproxDistanceMetres(n.x, n.y, foot ? plan->runEnd->footX : plan->target.pointX,
                             foot ? plan->runEnd->footY : plan->target.pointY);
    int64_t e = d;
    if (criterion & 16)
        e = d * 18 >> 5;
    else if (criterion & 1)
        e = d + (d * -38 >> 7);
    else if (criterion & 2)
        e = d + (-d * 64 >> 7);
    return e <= 0 ? 0u : e >= INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(e);
}

int32_t RoutePlan_AvoidedByOptions(uint32_t options, const NetLink& link, const NetNode* fromNode) {
    if ((options & 1) && NetLinkToll(link)) return 1;
    if ((options & 2) && fromNode != nullptr && NetNodeType(*fromNode) == 4) return 1;
    return 0;
}

int32_t RoutePlan_DirectionOpen(int32_t forward, const NetEntry& entry, const NetLink& link) {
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

int32_t RoutePlan_TurnBanned(const RoadUnits& view, int32_t node, int32_t fromNode,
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

int32_t RoutePlan_MarkBlocked(const LinkMark* mark) {
    return mark != nullptr && MarkAvoidLevel(*mark) == 7;
}

int32_t RoutePlan_LinkAdmissible(const RoadUnits& view, int32_t forward, uint32_t options,
                                 uint32_t criterion, const NetEntry* entry, const LinkMark* mark,
                                 int32_t fromNode, int32_t prevNode) {
    NetLink link{};
    if (entry == nullptr || !NetLinkAt(view, entry->link, &link)) return 0;
    NetNode from{};
    const bool haveFrom = NetNodeAt(view, fromNode, &from);
    return RoutePlan_DecodedLinkAdmissible(view, forward, options, criterion, *entry, link, mark,
                                           haveFrom ? &from : nullptr, fromNode, prevNode);
}

int32_t RoutePlan_DecodedLinkAdmissible(const RoadUnits& view, int32_t forward, uint32_t options,
                                        uint32_t criterion, const NetEntry& entry,
                                        const NetLink& link, const LinkMark* mark,
                                        const NetNode* from, int32_t fromNode, int32_t prevNode) {
    const NetEntry* const e = &entry;
    if (criterion & 32) return !((link.w1 >> 4) & 1u) && NetLinkAttrLow(link) != 3;
    const bool haveFrom = from != nullptr;
    if (RoutePlan_AvoidedByOptions(options, link, from)) return 0;
    if (!RoutePlan_DirectionOpen(forward, *e, link)) return 0;
    if (haveFrom && NetNodeBanCount(*from) > 0) {
        NetNode prev{};
        if (NetNodeAt(view, prevNode, &prev)) {
            if (forward) {
                if (RoutePlan_TurnBanned(view, fromNode, NetNodeNumber(prev), e->far)) return 0;
            } else {
                NetNode far{};
                if (NetNodeAt(view, e->far, &far) &&
                    RoutePlan_TurnBanned(view, fromNode, NetNodeNumber(far), prevNode))
                    return 0;
            }
        }
    }
    return !RoutePlan_MarkBlocked(mark);
}

int32_t RoutePlan_FindNodeLinkByNumber(const RoadUnits& view, int32_t node, int32_t upperLink,
                                       int32_t forward) {
    NetNode n{};
    if (!NetNodeAt(view, node, &n)) return 0;
    for (int32_t i = 0; i < NetNodeEntryCount(n); ++i) {
        NetEntry e{};
        NetLink l{};
        if (NetEntryAt(view, NetNodeFirstEntry(n) + i, &e) && NetLinkAt(view, e.link, &l) &&
            NetLinkUpper(l) == upperLink && RoutePlan_DirectionOpen(forward, e, l))
            return e.index;
    }
    return 0;
}

int32_t RoutePlan_FindNodeLinkToNode(const RoadUnits& view, int32_t node, int32_t upperLink) {
    for (int32_t i = 1; i <= view.entryCount; ++i) {
        NetEntry e{};
        NetLink l{};
        if (NetEntryAt(view, i, &e) && e.far == node && NetLinkAt(view, e.link, &l) &&
            NetLinkUpper(l) == upperLink)
            return i;
    }
    return 0;
}

int32_t RoutePlan_LevelCellOfCell(int32_t cell, int32_t level) {
    int32_t x0, y0, x1, y1;
    if (CellRect(cell, &x0, &y0, &x1, &y1) < 1) return -1;
    int32_t id = -1;
    GetCellIdAtPoint(level, int32_t((int64_t(x0) + x1) / 2), int32_t((int64_t(y0) + y1) / 2), &id);
    return id;
}

int32_t RoutePlan_ApplyAvoidedLinks(NavContext* nav, const RoadUnits& view, uint32_t viewCell,
                                    LinkMark* marks, int32_t slots, int32_t level) {
    RoutePlanContext* plan = nav != nullptr ? nav->routePlan : nullptr;
    const RouteRequest* request = plan != nullptr ? plan->waypoints : nullptr;
    if (request == nullptr || request->avoidedLinks == nullptr || request->avoidedLinkCount == 0)
        return 0;
    const int32_t slot = level == 1 ? 0 : level == 2 ? 1 : level == 4 ? 2 : level == 5 ? 3 : -1;
    if (slot < 0) return 0;
    auto* table = static_cast<AvoidedLinkEntry*>(request->avoidedLinks);
    for (int32_t k = 0; k < request->avoidedLinkCount; ++k) {
        AvoidedLinkEntry& a = table[k];
        if (slot >= 2 && (a.cells[slot] == 0 || a.cells[slot] == 0xFFFFFFFFu)) {
            const int32_t derived = RoutePlan_LevelCellOfCell(int32_t(a.cells[1]), level);
            a.cells[slot] = uint32_t(derived);
        }
        const uint32_t cell = a.cells[slot];
        if (cell == 0 || cell == 0xFFFFFFFFu || cell != viewCell) continue;
        for (int32_t i = 1; i <= view.entryCount; ++i) {
            NetEntry e{};
            if (!NetEntryAt(view, i, &e) || e.link != a.links[slot]) continue;
            if (a.direction != 2 && e.dir != a.direction) continue;
            if (e.mark < 1 || e.mark >= slots) continue;
            marks[e.mark].w1 = (marks[e.mark].w1 & 0x1FFFFFFFu) | uint32_t(a.avoidLevel & 7u) << 29;
        }
    }
    return 0;
}
