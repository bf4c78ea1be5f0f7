/*
 * Prices links and turns under a route criterion and answers the lookups that go with them. The
 * criterion picks a table row; the preparation step puts that row and a few flags into a cost
 * model, which the header's inline functions read, so a single query and the search agree. The
 * lookups take indices into a decoded road view, where entries count from 1 and 0 stands for none.
 * Avoided links of the request end up as bits in the search marks, so they must be applied before
 * costs and admission read those marks.
 */
#include "routeplan/route_cost.h"

#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"

#include <algorithm>

// Weights are 128ths added to the length, but in the row for 16 they are 32nds that replace it:
// 1000 at weight 38 costs 1000 + 296 = 1296, at -38 it costs 703, at 18 in the least-toll row 562.
// EstimateBetween repeats the smallest weights of the rows for 1, 2 and 16, so lowering one here
// without changing it there breaks the lower bound.
const int32_t RouteCostTable[6][9] = {
    {-38, -26, 0, 38, 88, 153, 230, 1280, 12800}, // 1 recommended (and no bit)
    {-64, -26, 0, 38, 88, 153, 230, 1280, 12800}, // 2 expressway first
    {13, 0, 0, 0, 0, 0, 0, 128, 1280},            // 4
    {0, 0, 0, 0, 0, 0, 0, 128, 1280},             // 8 shortest
    {18, 23, 30, 36, 46, 61, 93, 1000, 10000},    // 16 least toll
    {0, 0, 0, 0, 0, 0, 0, 0, 1280},               // 32
};

int32_t RoutePlan_CriterionRow(uint32_t criterion) {
    static const uint32_t kBits[6] = {1, 2, 4, 8, 16, 32};
    // The lowest set bit wins: 12 (4 and 8) gives row 2.
    for (int32_t row = 0; row < 6; ++row)
        if (criterion & kBits[row]) return row;
    return 0;
}

void RoutePlan_PrepareCosts(const RoutePlanContext* plan, uint32_t criterion, int32_t regionMode,
                            CostModel* out) {
    *out = CostModel{};
    out->row = RouteCostTable[RoutePlan_CriterionRow(criterion)];
    out->criterion = criterion;
    out->regionMode = regionMode;
    out->leastToll = (criterion & 16) ? 1 : 0;
    // Applies on top of whichever row was picked: LinkCostIn multiplies a toll link's finished
    // cost by 3.
    out->tripleToll = plan != nullptr && plan->waypoints != nullptr &&
                      plan->waypoints->tollFlag != 0 && !(criterion & 32);
    // With turns off TurnCostIn returns 0 before it reads a heading. Otherwise the region mode
    // selects which side's turns are charged; turning back is charged in either case.
    out->turns = !(criterion & 8) && !(criterion & 32) && regionMode != 3;
}

uint32_t RoutePlan_LinkCost(const RoutePlanContext* plan, const NetLink* link, const LinkMark* mark,
                            uint32_t criterion) {
    if (link == nullptr) return 0;
    CostModel m;
    // The region mode matters to turns alone, so 0 serves here.
    RoutePlan_PrepareCosts(plan, criterion, 0, &m);
    return LinkCostIn(m, *link, mark);
}

int32_t RoutePlan_ScaledPenalty(int32_t penalty, int32_t column, uint32_t kind,
                                uint32_t criterion) {
    if (kind == 5) column = 8; // a ramp takes the ninth column
    // A column outside the table is priced as the dearest one.
    if (column < 0 || column > 8) column = 8;
    const int32_t v = RouteCostTable[RoutePlan_CriterionRow(criterion)][column] * penalty;
    // Penalty 100 in column 3 under criterion 1 gives 100 + (3800 >> 7) = 129.
    return (criterion & 16) ? (v >> 5) : penalty + (v >> 7);
}

uint32_t RoutePlan_TurnCost(const RoutePlanContext* plan, const NetEntry* arrivalEntry,
                            const NetLink* arrivalLink, const NetEntry* departureEntry,
                            const NetLink* departureLink, uint32_t criterion, int32_t regionMode) {
    if (arrivalEntry == nullptr || arrivalLink == nullptr || departureEntry == nullptr ||
        departureLink == nullptr)
        return 0;
    CostModel m;
    RoutePlan_PrepareCosts(plan, criterion, regionMode, &m);
    // Worked case: arrival heading 90 units is 180 degrees, so the car travels towards 0; a
    // departure heading of 45 units is 90 degrees, a turn of 90. Region mode 0 charges 50 for it
    // unless both links have class 0 or 1, and criterion 1 scales that to 50 + (1900 >> 7) = 64.
    return TurnCostIn(m, *arrivalEntry, *arrivalLink, *departureEntry, *departureLink);
}

int32_t RoutePlan_TurnCostAtNode(const RoutePlanContext* plan, const RoadUnits& view,
                                 int32_t prevNode, int32_t node, int32_t arrivalIndex,
                                 int32_t linkRef, int32_t mode, uint32_t criterion,
                                 int32_t regionMode) {
    NetNode n{}, p{};
    NetEntry arrival{}, departure{};
    NetLink arrivalLink{}, departureLink{};
    // prevNode only has to exist; the arrival itself is taken from arrivalIndex.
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

int32_t RoutePlan_BannedFrom(const RoadUnits& view, int32_t forward, int32_t far, int32_t fromNode,
                             int32_t prevNode) {
    NetNode prev{};
    // Without a previous node there is no turn, hence no ban.
    if (!NetNodeAt(view, prevNode, &prev)) return 0;
    if (forward) return RoutePlan_TurnBanned(view, fromNode, NetNodeNumber(prev), far);
    NetNode farNode{};
    // A ban names its from node by number and its to node by index. Backwards the car comes from
    // far, so far is the one turned into a number and prevNode stays an index.
    return NetNodeAt(view, far, &farNode) &&
           RoutePlan_TurnBanned(view, fromNode, NetNodeNumber(farNode), prevNode);
}

int32_t RoutePlan_LinkAdmissible(const RoadUnits& view, int32_t forward, uint32_t options,
                                 uint32_t criterion, const NetEntry* entry, const LinkMark* mark,
                                 int32_t fromNode, int32_t prevNode) {
    NetLink link{};
    if (entry == nullptr || !NetLinkAt(view, entry->link, &link)) return 0;
    NetNode from{};
    const bool haveFrom = NetNodeAt(view, fromNode, &from);
    // A from node that can't be read does not refuse the link; it only skips the checks that need
    // it, the turn bans and option 2.
    return RoutePlan_DecodedLinkAdmissible(view, forward, options, criterion, *entry, link, mark,
                                           haveFrom ? &from : nullptr, fromNode, prevNode);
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
    // Entries are grouped under the node they leave, so finding those that lead to a node takes a
    // scan of the whole view. Direction is not checked here.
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
    // The centre is used because a corner could fall to a neighbouring cell. The sums are 64-bit
    // as two large coordinates can exceed 32 bits.
    GetCellIdAtPoint(level, int32_t((int64_t(x0) + x1) / 2), int32_t((int64_t(y0) + y1) / 2), &id);
    return id;
}

int32_t RoutePlan_ApplyAvoidedLinks(NavContext* nav, const RoadUnits& view, uint32_t viewCell,
                                    LinkMark* marks, int32_t slots, int32_t level) {
    RoutePlanContext* plan = nav != nullptr ? nav->routePlan : nullptr;
    const RouteRequest* request = plan != nullptr ? plan->waypoints : nullptr;
    if (request == nullptr || request->avoidedLinks == nullptr || request->avoidedLinkCount == 0)
        return 0;
    // Slot order is that of RoutePlan_DescribeLink: levels 1, 2, 4, 5. Other levels mark nothing.
    const int32_t slot = level == 1 ? 0 : level == 2 ? 1 : level == 4 ? 2 : level == 5 ? 3 : -1;
    if (slot < 0) return 0;
    auto* table = static_cast<AvoidedLinkEntry*>(request->avoidedLinks);
    for (int32_t k = 0; k < request->avoidedLinkCount; ++k) {
        AvoidedLinkEntry& a = table[k];
        if (slot >= 2 && (a.cells[slot] == 0 || a.cells[slot] == 0xFFFFFFFFu)) {
            // Derived from the level 2 cell and kept in the request's table for later calls. A
            // failure stores -1, which reads as 0xFFFFFFFF: skipped below and tried again next
            // time.
            const int32_t derived = RoutePlan_LevelCellOfCell(int32_t(a.cells[1]), level);
            a.cells[slot] = uint32_t(derived);
        }
        const uint32_t cell = a.cells[slot];
        if (cell == 0 || cell == 0xFFFFFFFFu || cell != viewCell) continue;
        for (int32_t i = 1; i <= view.entryCount; ++i) {
            NetEntry e{};
            if (!NetEntryAt(view, i, &e) || e.link != a.links[slot]) continue;
            // Direction 2 matches both entries of the link, which is why the scan goes on after a
            // hit.
            if (a.direction != 2 && e.dir != a.direction) continue;
            if (e.mark < 1 || e.mark >= slots) continue;
            // The avoid level takes the top three bits and the other 29 stay. Level 3 makes
            // LinkCostIn count the length eightfold; level 7 blocks the link. If two table entries
            // hit the same mark, the later one wins.
            marks[e.mark].w1 = (marks[e.mark].w1 & 0x1FFFFFFFu) | uint32_t(a.avoidLevel & 7u) << 29;
        }
    }
    return 0;
}
