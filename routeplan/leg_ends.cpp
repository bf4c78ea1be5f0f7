/*
 * Turns the two points of a route leg into what the search starts from and aims at: a road link,
 * the foot on it, and lists of endpoints. RoutePlan_FindLegEnds comes first and fills plan->source
 * and plan->target; RoutePlan_ChooseStartEntries and RoutePlan_ChooseEndEntries then use these to
 * pick a node or the directed entries of a link. RoutePlan_BuildPortalList takes the same two
 * points and collects links that cross the edge of a search area. Entry, link and node numbers
 * count from 1 within a cell, so 0 means none and a link is passed on together with its cell.
 */
#include "routeplan/leg_ends.h"

#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "routeplan/leg_planning.h"
#include "routeplan/route_cost.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t LAYER_ROUTE_NETWORK = 4;
constexpr int32_t LAYER_ROAD_RECORDS = 6;
constexpr int32_t CLASS0_BONUS = 150000; // portals on class-0 roads rank this much nearer
constexpr int32_t PORTAL_CELLS_MAX = 128;

void ClearList(SearchEndpointList* list) {
    std::memset(list, 0, sizeof *list);
}

// The link's entries at its start node (direction bit 0) and end node (direction bit 1).
bool FindLinkEntries(const RoadUnits& view, int32_t link, NetEntry* atStart, NetEntry* atEnd) {
    bool any = false;
    atStart->index = atEnd->index = 0;
    for (int32_t i = 1; i <= view.entryCount; ++i) {
        NetEntry e{};
        // The first entry of each direction wins. An index left at 0 tells the caller that this
        // direction has no entry.
        if (!NetEntryAt(view, i, &e) || e.link != link) continue;
        if (e.dir == 0 && atStart->index == 0) *atStart = e;
        if (e.dir == 1 && atEnd->index == 0) *atEnd = e;
        any = true;
        if (atStart->index != 0 && atEnd->index != 0) break;
    }
    return any;
}

// Driving drops closed directions and turns from and to along a one-way link. AnyWay keeps closed
// directions too. Geometric drops closed directions but leaves from and to in the link's own
// order.
enum class EntriesMode { Driving, AnyWay, Geometric };

int32_t LinkEntriesOf(const RoadUnits* view, int32_t link, int32_t* from, int32_t* to,
                      int32_t* forward, int32_t* backward, EntriesMode mode) {
    *from = *to = *forward = *backward = 0;
    if (view == nullptr || view->topo == nullptr) return -1;
    NetEntry a{}, b{};
    NetLink l{};
    if (!FindLinkEntries(*view, link, &a, &b) || !NetLinkAt(*view, link, &l))
        return ROUTE_LINK_MISSING;
    // An entry runs from near to far, so one entry is enough to know both nodes. For a link from
    // node 3 to node 7 with only the backward entry, b.near is 7 and b.far is 3, which gives start
    // 3 and end 7.
    const int32_t startNode = a.index != 0 ? a.near : b.far;
    const int32_t endNode = b.index != 0 ? b.near : a.far;
    const bool any = mode == EntriesMode::AnyWay;
    if (a.index != 0 && (any || RoutePlan_DirectionOpen(1, a, l))) *forward = a.index;
    if (b.index != 0 && (any || RoutePlan_DirectionOpen(1, b, l))) *backward = b.index;
    *from = startNode;
    *to = endNode;
    // Open only against its own direction: a link from node 3 to node 7 is reported as from 7 to
    // 3, so that from and to follow the traffic.
    if (mode == EntriesMode::Driving && *forward == 0 && *backward != 0) {
        *from = endNode;
        *to = startNode;
    }
    return 0;
}

// Snaps a point to a road link of the given snap level, once a leg: snapping takes as long as
// a short leg's search, and a leg that falls back to another strategy asks again.
int32_t SnapLink(RoutePlanContext* plan, int32_t snapMode, int32_t x, int32_t y, int32_t* link,
                 uint32_t* cell) {
    const LegSnap* known = nullptr;
    for (int32_t i = 0; i < plan->legSnapCount && known == nullptr; ++i) {
        const LegSnap& s = plan->legSnaps[i];
        // The snap mode is part of the key, because the same point can snap to different links on
        // different levels.
        if (s.mode == snapMode && s.x == x && s.y == y) known = &s;
    }
    LegSnap fresh{snapMode, x, y, 0, -1, 0xFFFFFFFFu};
    if (known == nullptr) {
        int16_t l = -1;
        int32_t c = -1;
        fresh.rc = SnapPointToLink(snapMode, x, y, SNAP_RADIUS, &l, &c);
        fresh.link = l;
        fresh.cell = uint32_t(c);
        // Failures are stored as well, so a point without a road is not searched for again. When
        // the table is full the result is still used, only not kept.
        if (plan->legSnapCount < LEG_SNAPS) plan->legSnaps[plan->legSnapCount++] = fresh;
        known = &fresh;
    }
    // The caller's link and cell stay untouched on failure.
    if (known->rc != 0) return known->rc;
    *link = known->link;
    *cell = known->cell;
    return 0;
}

void MapToLevel2(NavContext* nav, int32_t keepLevel1, int32_t* link, uint32_t* cell) {
    // A pair that is not on level 1 stays as it is, and so does any pair when the caller wants to
    // stay on level 1.
    if (keepLevel1 || CellLevel(int32_t(*cell)) != 1) return;
    int32_t l2 = 0;
    uint32_t c2 = 0;
    // Link and cell are replaced together or not at all, since the new link number belongs to the
    // new cell. Without a level 2 counterpart the leg goes on with the level 1 pair.
    if (RoutePlan_MapLinkToLevel2(nav, *link, *cell, &l2, &c2) == 0 && l2 > 0 && c2 != 0) {
        *link = l2;
        *cell = c2;
    }
}

void FootOf(int32_t link, uint32_t cell, SearchDescriptor* d) {
    GeoPoint p{d->pointX, d->pointY}, foot{};
    int32_t segment = 0, points = 0, metres = 0;
    // When no foot can be computed, the point itself takes its place with footKnown 0, so the
    // later distance tests against the nodes still have coordinates to work with.
    if (RoutePlan_LinkDistanceAlong(link, cell, &p, &foot, &segment, &points, &metres) == 0) {
        d->footX = foot.x;
        d->footY = foot.y;
        d->metres = metres;
        d->footKnown = 1;
    } else {
        d->footX = d->pointX;
        d->footY = d->pointY;
        d->metres = 0;
        d->footKnown = 0;
    }
}

const RouteSection* PreviousSection(const RoutePlanContext* plan) {
    // The last stored section is where the previous leg ended. Null means that nothing has been
    // stored yet.
    if (plan->route == nullptr || plan->route->list == nullptr || plan->route->list->count == 0)
        return nullptr;
    return &plan->route->list->sections[plan->route->list->count - 1];
}

const RouteLinkRecord* LastRecordOf(const RoutePlanContext* plan, const RouteSection* s) {
    // A section without links gives null, which callers treat like having no previous leg to
    // continue from.
    const uint32_t n = RouteSectionLinkCount(*s);
    return n > 0 ? RouteSectionLink(*plan->route->list, *s, n - 1) : nullptr;
}

int64_t Dist(const NetNode& n, int32_t x, int32_t y) {
    return PointDistance(n.x, n.y, x, y);
}

} // namespace

// A return of 0 does not mean that a link was found: with no counterpart on level 2 both outputs
// stay 0. Other values mean that the cell or the link could not be read.
int32_t RoutePlan_MapLinkToLevel2(NavContext*, int32_t link, uint32_t cell, int32_t* link2,
                                  uint32_t* cell2) {
    *link2 = 0;
    *cell2 = 0;
    RoadView hv;
    int32_t rc = hv.Open(int32_t(cell), LAYER_ROAD_RECORDS);
    if (rc != 0) return rc;
    TopologyLinkInfo t{};
    LinkAttrInfo a{};
    if (link < 1 || link > hv.u.linkCount || !ReadTopologyLink(hv.u, link, &t)) return -1;
    // Bits 3 to 5 of w0 must hold a value below 4. With w0 = 0x20 they hold 4, and the link is
    // reported as having no counterpart.
    if (((t.w0 >> 3) & 7u) >= 4 || !ReadLinkAttr(hv.u, link, &a) || a.level2 <= 0) return 0;
    int32_t upper = -1;
    CellIdAtLevel(2, int32_t(cell), &upper);
    if (upper <= 0) return 0;
    *link2 = a.level2;
    *cell2 = uint32_t(upper);
    return 0;
}

// Fills target->list with the one or two nodes at which the leg may end. The list pointer and the
// foot must be set before, since the choice depends on the distance from the foot to each node.
int32_t RoutePlan_SetEndTargets(RoutePlanContext* plan, uint32_t cell, int32_t link,
                                SearchDescriptor* target) {
    RoadView hv;
    if (hv.Open(int32_t(cell), LAYER_ROUTE_NETWORK) != 0) return -1;
    NetEntry first{};
    bool found = false;
    // Any entry of the link will do, as its near and far nodes are the two ends in either
    // direction.
    for (int32_t i = 1; i <= hv.u.entryCount && !found; ++i)
        found = NetEntryAt(hv.u, i, &first) && first.link == link;
    NetNode a{}, b{};
    if (!found || !NetNodeAt(hv.u, first.near, &a) || !NetNodeAt(hv.u, first.far, &b)) return -1;
    SearchEndpointList* list = target->list;
    ClearList(list);
    const int64_t d1 = Dist(a, target->footX, target->footY);
    const int64_t d2 = Dist(b, target->footX, target->footY);
    auto put = [&](const NetNode& n, int32_t number, uint8_t atNode) {
        SearchEndpoint& e = list->entries[list->count++];
        e.x = n.x;
        e.y = n.y;
        e.node = uint16_t(number);
        e.atNode = atNode;
        // Both cells are the same here because these endpoints do not lead from one level to
        // another.
        e.upperCell = cell;
        e.lowerCell = cell;
    };
    // A foot close to a node ends the leg at that node alone. If both nodes are within the limit
    // the nearer one wins: distances 3 and 1 choose b, equal distances choose a.
    if (d1 < AT_NODE_UNITS && d2 >= d1) {
        put(a, first.near, 1);
    } else if (d2 < AT_NODE_UNITS) {
        put(b, first.far, 1);
    } else {
        // Between the nodes both ends are listed, and atNode 0 tells RoutePlan_ChooseEndEntries to
        // work with the link's entries instead.
        put(a, first.near, 0);
        put(b, first.far, 0);
    }
    (void)plan;
    return 0;
}

// Finds the end first, then the start, and leaves link, cell, foot and endpoint list in
// plan->source and plan->target. A snap result of 1 becomes the code for a missing road on that
// side; other failures are passed on unchanged.
int32_t RoutePlan_FindLegEnds(NavContext* nav, int32_t snapMode, int32_t keepLevel1) {
    RoutePlanContext* plan = nav->routePlan;
    SearchDescriptor* source = &plan->source;
    SearchDescriptor* target = &plan->target;
    ClearList(&plan->lists[LIST_START]);
    ClearList(&plan->lists[LIST_END]);
    source->list = &plan->lists[LIST_START];
    source->kind = 0;
    source->collected = 0;
    target->list = &plan->lists[LIST_END];
    target->kind = 0;
    target->collected = 0;

    int32_t endLink = 0;
    uint32_t endCell = 0;
    int32_t rc = SnapLink(plan, snapMode, target->pointX, target->pointY, &endLink, &endCell);
    if (rc == 1) return ROUTE_NO_END_ROAD;
    if (rc != 0) return rc;
    MapToLevel2(nav, keepLevel1, &endLink, &endCell);

    int32_t startLink = 0;
    uint32_t startCell = 0;
    SearchEndpointList* starts = source->list;
    // With these settings the link already held in source is used without snapping, so the start
    // is not moved to a neighbouring road.
    const bool preset = plan->replanMode == 1 || (source->legIndex == 0 && plan->startHeading == 1);
    if (preset && source->link != NO_START_LINK) {
        startLink = source->link;
        startCell = source->cell;
        MapToLevel2(nav, keepLevel1, &startLink, &startCell);
        // The single entry is the position itself. The count of 1 also keeps
        // RoutePlan_ChooseStartEntries from replacing it with the nodes of the link.
        starts->count = 1;
        starts->entries[0].x = source->pointX;
        starts->entries[0].y = source->pointY;
        source->footX = source->pointX;
        source->footY = source->pointY;
        source->metres = 0;
        source->footKnown = 0;
    } else {
        // From the second leg on, the start is the link on which the previous section ended, so
        // the two legs join. Snapping the point again could pick another link there.
        const RouteSection* previous = source->legIndex > 0 ? PreviousSection(plan) : nullptr;
        const RouteLinkRecord* last = previous != nullptr ? LastRecordOf(plan, previous) : nullptr;
        if (last != nullptr) {
            startLink = last->link;
            startCell = last->cell;
        } else {
            rc = SnapLink(plan, snapMode, source->pointX, source->pointY, &startLink, &startCell);
            if (rc == 1) return ROUTE_NO_START_ROAD;
            if (rc != 0) return rc;
            MapToLevel2(nav, keepLevel1, &startLink, &startCell);
        }
        // Room for both nodes of the link; their coordinates and numbers are filled in later by
        // RoutePlan_ChooseStartEntries.
        starts->count = 2;
        FootOf(startLink, startCell, source);
    }
    for (int32_t i = 0; i < starts->count; ++i) {
        starts->entries[i].upperCell = startCell;
        starts->entries[i].lowerCell = startCell;
    }
    source->link = uint16_t(startLink);
    source->cell = startCell;

    // The foot has to be known before RoutePlan_SetEndTargets, which measures from it.
    FootOf(endLink, endCell, target);
    if (RoutePlan_SetEndTargets(plan, endCell, endLink, target) != 0) return ROUTE_NO_END_ROAD;
    target->link = uint16_t(endLink);
    target->cell = endCell;
    return 0;
}

// Snaps one end of the leg again, with snap mode 2, and rebuilds its foot and list. The other end
// is left alone. The new link and cell are stored last, after the steps that can fail.
int32_t RoutePlan_MoveLegEndToLevel2(NavContext* nav, int32_t startSide) {
    RoutePlanContext* plan = nav->routePlan;
    SearchDescriptor* d = startSide ? &plan->source : &plan->target;
    int32_t link = 0;
    uint32_t cell = 0;
    const int32_t rc = SnapLink(plan, 2, d->pointX, d->pointY, &link, &cell);
    if (rc == 1) return startSide ? ROUTE_NO_START_ROAD : ROUTE_NO_END_ROAD;
    if (rc != 0) return rc;
    FootOf(link, cell, d);
    if (startSide) {
        SearchEndpointList* starts = &plan->lists[LIST_START];
        ClearList(starts);
        // As in RoutePlan_FindLegEnds, the two nodes are filled in when the start entries are
        // chosen.
        starts->count = 2;
        for (int32_t i = 0; i < starts->count; ++i) {
            starts->entries[i].upperCell = cell;
            starts->entries[i].lowerCell = cell;
        }
        d->list = starts;
    } else {
        d->list = &plan->lists[LIST_END];
        if (RoutePlan_SetEndTargets(plan, cell, link, d) != 0) return ROUTE_NO_END_ROAD;
    }
    d->link = uint16_t(link);
    d->cell = cell;
    return 0;
}

int32_t RoutePlan_LinkEntries(const RoadUnits* view, int32_t link, int32_t* from, int32_t* to,
                              int32_t* forward, int32_t* backward) {
    return LinkEntriesOf(view, link, from, to, forward, backward, EntriesMode::Driving);
}

int32_t RoutePlan_LinkEntriesAnyWay(const RoadUnits* view, int32_t link, int32_t* from, int32_t* to,
                                    int32_t* forward, int32_t* backward) {
    return LinkEntriesOf(view, link, from, to, forward, backward, EntriesMode::AnyWay);
}

int32_t RoutePlan_LinkEntriesGeometric(const RoadUnits* view, int32_t link, int32_t* from,
                                       int32_t* to, int32_t* forward, int32_t* backward) {
    return LinkEntriesOf(view, link, from, to, forward, backward, EntriesMode::Geometric);
}

// Answers in one of two ways: atNode 1 with a node to start from, or atNode 0 with one or two
// entries to start along. For entries, first is set and second stays 0 unless both directions are
// to be tried.
int32_t RoutePlan_ChooseStartEntries(NavContext* nav, const RoadUnits& view, int32_t startLink,
                                     SearchDescriptor* source, uint32_t replanMode,
                                     uint32_t criterion, uint32_t directionBit, int32_t* atNode,
                                     int32_t* first, int32_t* second, int32_t* node) {
    RoutePlanContext* plan = nav->routePlan;
    *atNode = *first = *second = *node = 0;
    int32_t from = 0, to = 0, forward = 0, backward = 0;
    const int32_t rc =
        (criterion & 32)
            ? RoutePlan_LinkEntriesAnyWay(&view, startLink, &from, &to, &forward, &backward)
            : RoutePlan_LinkEntries(&view, startLink, &from, &to, &forward, &backward);
    if (rc != 0) return rc;
    // A link closed in both directions is treated like one that does not exist.
    if (forward == 0 && backward == 0) return ROUTE_LINK_MISSING;
    NetNode a{}, b{};
    NetNodeAt(view, from, &a);
    NetNodeAt(view, to, &b);
    SearchEndpointList* list = source->list;
    // A car's own link holds one entry (the car); a start list of two takes the link's ends.
    if (list != nullptr && list->count >= 2) {
        list->entries[0].x = a.x;
        list->entries[0].y = a.y;
        list->entries[0].node = uint16_t(from);
        list->entries[1].x = b.x;
        list->entries[1].y = b.y;
        list->entries[1].node = uint16_t(to);
    }
    const RouteSection* previous = source->legIndex > 0 ? PreviousSection(plan) : nullptr;
    const RouteLinkRecord* last = previous != nullptr ? LastRecordOf(plan, previous) : nullptr;
    const bool previousAtNode = previous != nullptr && previous->endFlag != 0;
    const int64_t d1 = Dist(a, source->footX, source->footY);
    const int64_t d2 = Dist(b, source->footX, source->footY);
    auto startAt = [&](int32_t n) {
        *atNode = 1;
        *node = n;
        return 0;
    };
    if (forward != 0 && backward != 0) {
        // A known direction decides at once: bit 0 takes the backward entry, bit 1 the forward
        // one. A value of 2 or more means no direction and goes on to the tests below.
        if ((replanMode == 1 || replanMode == 2) && directionBit < 2) {
            *first = directionBit == 0 ? backward : forward;
            return 0;
        }
        // The previous section ended at a node, so this one starts at the same node. It is
        // recognised by exact coordinates; if from does not match, to is taken.
        if (previousAtNode)
            return startAt(a.x == previous->lastPointX && a.y == previous->lastPointY ? from : to);
        // A foot close to a node starts there. If both are close the nearer one is chosen, from on
        // a tie.
        if (d1 < AT_NODE_UNITS && d1 <= d2) return startAt(from);
        if (d2 < AT_NODE_UNITS) return startAt(to);
        // Continues in one direction only. If the last record's point is the from node, the
        // backward entry is taken, which runs towards that node; otherwise the forward one.
        if (last != nullptr) {
            *first = last->x == a.x && last->y == a.y ? backward : forward;
            return 0;
        }
        *first = forward;
        *second = backward;
        return 0;
    }
    // One direction: from and to follow it.
    if (previousAtNode)
        return startAt(a.x == previous->lastPointX && a.y == previous->lastPointY ? from : to);
    // The same node test as for two directions: to must be strictly nearer, so a tie goes to from.
    if (d2 < d1 && d2 < AT_NODE_UNITS) return startAt(to);
    if (d1 < AT_NODE_UNITS) return startAt(from);
    *first = forward != 0 ? forward : backward;
    return 0;
}

// Counterpart of RoutePlan_ChooseStartEntries for a search that runs backwards from the end. The
// descriptor passed in supplies the endpoint list, while the link is read from plan->target.
int32_t RoutePlan_ChooseEndEntries(RoutePlanContext* plan, const RoadUnits& view, uint32_t,
                                   SearchDescriptor* source, int32_t* atNode, int32_t* first,
                                   int32_t* second, int32_t* node) {
    *atNode = *first = *second = *node = 0;
    const SearchEndpointList* ends = source->list;
    if (ends != nullptr && ends->count == 1 && ends->entries[0].atNode) {
        *node = NetNodeAtPoint(view, ends->entries[0].x, ends->entries[0].y);
        if (*node == 0) return ROUTE_LINK_MISSING;
        *atNode = 1;
        return 0;
    }
    NetEntry a{}, b{};
    NetLink l{};
    const int32_t link = plan->target.link;
    if (!FindLinkEntries(view, link, &a, &b) || !NetLinkAt(view, link, &l))
        return ROUTE_LINK_MISSING;
    // Backwards an entry stands for driving from its far node to the node listing it.
    const bool criterion32 = plan->waypoints != nullptr && (plan->waypoints->criterion & 32);
    // One of the two may stay 0 when that direction is closed, so first can be 0 while second is
    // set. Only both at 0 is a failure.
    if (b.index != 0 && (criterion32 || RoutePlan_DirectionOpen(0, b, l))) *first = b.index;
    if (a.index != 0 && (criterion32 || RoutePlan_DirectionOpen(0, a, l))) *second = a.index;
    if (*first == 0 && *second == 0) return ROUTE_LINK_MISSING;
    return 0;
}

// ---- Portal lists ----

namespace {

bool Inside(const int32_t* r, int32_t x, int32_t y) {
    // The borders count as inside; r holds the lower x, lower y, upper x and upper y.
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

} // namespace

// Lists the links that cross the edge of the search area in the driving direction, best first, for
// kinds 3 to 6. If none is found the area is enlarged and searched again, up to three passes in
// all.
int32_t RoutePlan_BuildPortalList(NavContext* nav, int32_t level, int32_t kind,
                                  SearchEndpointList* list) {
    RoutePlanContext* plan = nav->routePlan;
    SearchDescriptor* source = &plan->source;
    SearchDescriptor* target = &plan->target;
    int32_t r[4] = {};
    if (!RoutePlan_SearchBounds(nav, 0, kind, source, target, r)) return ROUTE_BAD_ARGUMENT;
    const bool outwards = kind == 3 || kind == 5; // from the start; 4 and 6 towards the end
    const int32_t sx = source->pointX, sy = source->pointY;
    const int32_t ex = target->pointX, ey = target->pointY;
    {
        const int64_t hw = (int64_t(r[2]) - r[0]) / 2, hh = (int64_t(r[3]) - r[1]) / 2;
        const int64_t dx = std::llabs(int64_t(ex) - sx), dy = std::llabs(int64_t(ey) - sy);
        const int64_t ovx = 2 * hw - dx, ovy = 2 * hh - dy;
        // The start's and the end's areas then meet half way between the two points.
        if (ovx > 0 && ovy > 0) {
            // The areas are narrowed along the axis on which the points lie further apart; the
            // other side keeps its full length, so fewer crossings are lost.
            if (dx >= dy) {
                // With hw = 1000 and points 1200 apart, ovx is 800 and the cut 400, leaving a half
                // width of 600; two such areas just meet. The cap of hw - 1 keeps some width when
                // the points nearly coincide.
                const int64_t cut = std::min<int64_t>(ovx / 2, hw - 1);
                r[0] = int32_t(r[0] + cut);
                r[2] = int32_t(r[2] - cut);
            } else {
                const int64_t cut = std::min<int64_t>(ovy / 2, hh - 1);
                r[1] = int32_t(r[1] + cut);
                r[3] = int32_t(r[3] - cut);
            }
        }
    }
    // Portals are ranked by their distance to the other end of the leg, so those leading towards
    // it come first.
    const int32_t farX = outwards ? ex : sx, farY = outwards ? ey : sy;
    int32_t keys[ENDPOINTS_MAX] = {};
    // At least 1, because the full-list test below reads keys[list->count - 1].
    const int32_t limit = std::clamp<int32_t>(plan->endpointLimit, 1, ENDPOINTS_MAX);
    int32_t cells[PORTAL_CELLS_MAX];
    for (int32_t attempt = 0;; ++attempt) {
        // Each pass starts with an empty list, and the sort keys left from before are not read
        // while the count is 0.
        std::memset(list, 0, sizeof *list);
        int32_t count = PORTAL_CELLS_MAX;
        ListCellsInRect(1, level, r[0], r[1], r[2], r[3], &count, cells);
        if (count < 1) return ROUTE_LINK_MISSING;
        count = std::min(count, PORTAL_CELLS_MAX);
        for (int32_t c = 0; c < count; ++c) {
            RoadView hv;
            if (hv.Open(cells[c], LAYER_ROUTE_NETWORK) != 0) continue;
            const RoadUnits& u = hv.u;
            for (int32_t n = 1; n <= u.nodeCount; ++n) {
                NetNode node{};
                NetNodeAt(u, n, &node);
                // Outwards the near node must be inside and the far node outside; towards the end
                // it is the other way round. The driving direction is thus from near to far in
                // both cases.
                if (Inside(r, node.x, node.y) != outwards) continue;
                for (int32_t k = 0; k < NetNodeEntryCount(node); ++k) {
                    NetEntry e{};
                    NetLink l{};
                    NetNode far{};
                    if (!NetEntryAt(u, NetNodeFirstEntry(node) + k, &e) ||
                        !NetLinkAt(u, e.link, &l) || !NetNodeAt(u, e.far, &far))
                        continue;
                    if (Inside(r, far.x, far.y) == outwards) continue;
                    if (!RoutePlan_DirectionOpen(1, e, l)) continue;
                    // In both cases the portal is the node inside the area.
                    const NetNode& at = outwards ? node : far;
                    const int32_t atNumber = outwards ? n : e.far;
                    bool listed = false;
                    // The entry is part of the comparison, so one node can be listed several
                    // times, once for each link that crosses there.
                    for (int32_t i = 0; i < list->count && !listed; ++i)
                        listed = list->entries[i].upperCell == uint32_t(cells[c]) &&
                                 list->entries[i].node == atNumber &&
                                 list->entries[i].crossEntry == e.index;
                    if (listed) continue;
                    int64_t key64 = PointDistance(at.x, at.y, farX, farY);
                    // A class-0 portal at distance 400000 gets the key 250000 and ranks before
                    // another road at 300000. The key may become negative, which does not disturb
                    // the order.
                    if (NetLinkClass(l) == 0) key64 -= CLASS0_BONUS;
                    const int32_t key = int32_t(key64);
                    // In a full list a worse key is dropped at once; an equal one replaces the
                    // last entry.
                    if (list->count >= limit && key > keys[list->count - 1]) continue;
                    // Insertion into a sorted list. With limit 4 and keys 10, 20, 30, 40, a new 25
                    // starts at slot 3, moves 30 there, stops at slot 2 and gives 10, 20, 25, 30;
                    // the 40 falls out.
                    int32_t pos = list->count < limit ? list->count : limit - 1;
                    while (pos > 0 && keys[pos - 1] > key) {
                        if (pos < ENDPOINTS_MAX) {
                            list->entries[pos] = list->entries[pos - 1];
                            keys[pos] = keys[pos - 1];
                        }
                        --pos;
                    }
                    SearchEndpoint& p = list->entries[pos];
                    // The slot may still hold the entry that was moved up, so old fields such as
                    // lowerCell have to go.
                    std::memset(&p, 0, sizeof p);
                    p.upperCell = uint32_t(cells[c]);
                    p.x = at.x;
                    p.y = at.y;
                    p.node = uint16_t(atNumber);
                    p.crossEntry = int16_t(e.index);
                    p.crossLink = int16_t(e.link);
                    keys[pos] = key;
                    if (list->count < limit) ++list->count;
                }
            }
        }
        if (list->count > 0) break;
        if (attempt == 2) return ROUTE_NO_PORTAL;
        // Half the size is added on each side, which doubles width and height: 1000 becomes 2000.
        // The new half sizes are handed on so that the stored extent matches the area searched.
        const int32_t w = r[2] - r[0], h = r[3] - r[1];
        r[0] -= w / 2;
        r[2] += w / 2;
        r[1] -= h / 2;
        r[3] += h / 2;
        RoutePlan_SetLevelExtent(nav, kind, (r[2] - r[0]) / 2, (r[3] - r[1]) / 2);
    }
    if (!outwards) {
        // Towards the end the search goes down a level at the portal, so each one also needs its
        // cell there: level 2 below level 4, otherwise level 4.
        const int32_t lower = level == 4 ? 2 : 4;
        int32_t lowerCells[PORTAL_CELLS_MAX];
        int32_t n = PORTAL_CELLS_MAX;
        ListCellsInRect(1, lower, r[0], r[1], r[2], r[3], &n, lowerCells);
        n = std::clamp(n, 0, PORTAL_CELLS_MAX);
        for (int32_t i = 0; i < list->count; ++i) {
            SearchEndpoint& p = list->entries[i];
            int32_t c[4] = {-1, -1, -1, -1};
            CellsNearPoint(lower, p.x, p.y, &c[0], &c[1], &c[2], &c[3]);
            // A point on a cell border can belong to several cells. The first one taken lies under
            // the portal's upper cell and within the area; if none fits, lowerCell stays 0.
            for (int32_t cand : c) {
                if (cand <= 0) continue;
                int32_t up = -1;
                CellIdAtLevel(level, cand, &up);
                if (up != int32_t(p.upperCell)) continue;
                if (std::find(lowerCells, lowerCells + n, cand) == lowerCells + n) continue;
                p.lowerCell = uint32_t(cand);
                break;
            }
        }
    }
    for (int32_t i = 0; i < list->count; ++i)
        list->entries[i].state = 0;
    // Kinds 3 to 6 use slots 0 to 3. What is kept is the final area, after narrowing and
    // enlarging.
    std::memcpy(plan->portalAreas[kind - 3], r, sizeof r);
    return 0;
}

// ---- Without a caller in this system ----

int32_t RoutePlan_EntriesBetweenNodes(const RoadUnits& view, int32_t a, int32_t b, int32_t* ab,
                                      int32_t* ba) {
    *ab = *ba = 0;
    NetNode na{}, nb{};
    if (!NetNodeAt(view, a, &na)) return ROUTE_LINK_MISSING;
    for (int32_t i = 0; i < NetNodeEntryCount(na) && *ab == 0; ++i) {
        NetEntry e{};
        if (NetEntryAt(view, NetNodeFirstEntry(na) + i, &e) && e.far == b) *ab = e.index;
    }
    // Only the way from a to b is required. The way back is optional, and ba stays 0 when b has no
    // entry leading to a.
    if (*ab == 0) return ROUTE_LINK_MISSING;
    if (NetNodeAt(view, b, &nb))
        for (int32_t i = 0; i < NetNodeEntryCount(nb) && *ba == 0; ++i) {
            NetEntry e{};
            if (NetEntryAt(view, NetNodeFirstEntry(nb) + i, &e) && e.far == a) *ba = e.index;
        }
    return 0;
}

int32_t RoutePlan_LinkDrivable(uint32_t cell, int32_t link, int32_t forward) {
    RoadView hv;
    NetLink l{};
    if (hv.Open(int32_t(cell), LAYER_ROUTE_NETWORK) != 0 || !NetLinkAt(hv.u, link, &l)) return -1;
    // Code 3 closes both directions, 2 only forward and 1 only backward. A link with code 2
    // therefore gives -1 for forward and 0 for backward.
    const uint32_t blocked = forward ? 2u : 1u;
    return l.code == 3 || l.code == blocked ? -1 : 0;
}

// A count of 0 can also mean that the cell, link or node could not be read; in that case node is 0
// too.
int32_t RoutePlan_CountEnterableLinks(int32_t link, uint32_t cell, int32_t end, uint32_t options,
                                      uint32_t criterion, int32_t* node) {
    *node = 0;
    RoadView hv;
    if (hv.Open(int32_t(cell), LAYER_ROUTE_NETWORK) != 0) return 0;
    NetEntry a{}, b{};
    if (!FindLinkEntries(hv.u, link, &a, &b)) return 0;
    // If the entry at the wanted end is missing, the far node of the opposite entry is the same
    // node.
    const int32_t at = end != 0 ? (b.index != 0 ? b.near : a.far) : (a.index != 0 ? a.near : b.far);
    NetNode n{};
    if (!NetNodeAt(hv.u, at, &n)) return 0;
    *node = at;
    // A node marked as border counts as 1 without looking at its entries.
    if (NetNodeBorder(n)) return 1;
    int32_t count = 0;
    for (int32_t i = 0; i < NetNodeEntryCount(n); ++i) {
        NetEntry e{};
        if (NetEntryAt(hv.u, NetNodeFirstEntry(n) + i, &e) &&
            RoutePlan_LinkAdmissible(hv.u, 1, options, criterion, &e, nullptr, at, 0))
            ++count;
    }
    return count;
}

int32_t RoutePlan_CellInSourceList(const SearchDescriptor* source, uint32_t cell) {
    // For other kinds the list does not restrict the cells, so every cell is accepted. For kinds 3
    // to 6 a missing or empty list accepts none.
    if (source->kind < 3 || source->kind > 6) return 1;
    for (int32_t i = 0; source->list != nullptr && i < source->list->count; ++i)
        if (source->list->entries[i].lowerCell == cell) return 1;
    return 0;
}
