/*
 * Keeps ctx->routeCursor, the place of the driven link among the planned route's link records.
 * LocateCarOnRoute sets it from the matched link; AdvanceRouteCursor starts from that place, so it
 * needs an earlier success, and steps over the node at the link's far end. Both get the route
 * through Route, read links with ReadLinkIntoShape and look them up with FindOnRoute. Both
 * overwrite ctx->linkShape, and advancing also overwrites ctx->nearLinks, so neither buffer keeps
 * its contents across a call.
 */
#include "locate/match/route_cursor.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "locate/engine/road_links.h"
#include "mapdb/cell_grid.h"
#include "mapdb/road_topology.h"

namespace {

// A link with its counterparts on the upper road levels and their cells.
struct LevelLinks {
    // Index 0 is the link's own level, 1 level 2, 2 level 4 and 3 level 5; links[c] is meaningful
    // only together with cells[c].
    int32_t links[4];
    int32_t cells[4];
};

// A non-null result also proves that nav->positioning is set, which is why callers use it
// unchecked. The present field is read as signed, so 0x8000 and above count as no route.
const RouteSectionList* Route(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return nullptr;
    const PlannedRoute* route = nav->route;
    if (route == nullptr || nav->routeHeaderSize == 0 || int16_t(route->present) <= 0 ||
        route->list == nullptr)
        return nullptr;
    const RouteSectionList* list = route->list;
    if (list->sections == nullptr || list->links == nullptr) return nullptr;
    return list;
}

LevelLinks LevelsOf(const PositionLinkRecord& r) {
    // The upper cells start at -1, which RecordMatches skips, so a level whose cell id is not
    // filled in cannot match.
    LevelLinks l{{r.link, r.linkLevel2, r.word12, r.word14}, {int32_t(r.cell), -1, -1, -1}};
    CellIdAtLevel(2, int32_t(r.cell), &l.cells[1]);
    CellIdAtLevel(4, int32_t(r.cell), &l.cells[2]);
    CellIdAtLevel(5, int32_t(r.cell), &l.cells[3]);
    return l;
}

// A record of level 1 is compared with the link itself and then as level 2, level 2 with the
// level-2 pair and then as level 4, and so on; the car's sense must differ from the record's
// direction bit.
bool RecordMatches(const RouteLinkRecord& r, const LevelLinks& l, int32_t sense) {
    // A car driving along the link (sense 1) therefore matches a record whose direction bit is 0,
    // and one driving against it (sense 0) a record whose bit is 1.
    if (uint32_t(sense) == RouteLinkDirection(r)) return false;
    const uint32_t level = RouteLinkLevel(r);
    // A level 4 record starts at index 2 and is compared as level 4 and level 5. An unknown level
    // gives 4, so the loop does not run and nothing matches.
    const int32_t from = level == 1 ? 0 : level == 2 ? 1 : level == 4 ? 2 : level == 5 ? 3 : 4;
    for (int32_t c = from; c < 4; ++c)
        if (l.links[c] > 0 && l.cells[c] != -1 && r.link == uint16_t(l.links[c]) &&
            r.cell == uint32_t(l.cells[c]))
            return true;
    return false;
}

struct RoutePlace {
    uint32_t section;
    uint32_t record;
    bool last;
};

// The first record of the route (legs passed and empty legs skipped) that matches.
bool FindOnRoute(const RouteSectionList& list, const LevelLinks& l, int32_t sense,
                 RoutePlace* place) {
    // When the route uses a link twice in the same sense, the earlier record is returned. The
    // place is written only on a match.
    for (uint32_t s = 0; s < list.count; ++s) {
        const RouteSection& section = list.sections[s];
        const uint32_t records = RouteSectionLinkCount(section);
        if (RouteSectionMarks(section) == 1 || records == 0) continue;
        for (uint32_t j = 0; j < records; ++j) {
            const RouteLinkRecord* r = RouteSectionLink(list, section, j);
            if (r == nullptr || !RecordMatches(*r, l, sense)) continue;
            *place = RoutePlace{s, j, j + 1 == records};
            return true;
        }
    }
    return false;
}

RouteCursor NoLink() {
    RouteCursor c{};
    c.link = 0xFFFF;
    c.cell = 0xFFFFFFFFu;
    c.lastInSection = 0;
    return c;
}

} // namespace

// The count goes in as the room in linkShape and comes back as the points read. It is set to 0 on
// failure so that nobody takes the previous link's points for this one's.
bool ReadLinkIntoShape(PositioningContext* ctx, uint32_t cell, uint16_t link,
                       PositionLinkRecord* record) {
    int32_t count = LINK_SHAPE_POINTS;
    if (ReadLinkForPositioning(int16_t(link), cell, record, 0, ctx->linkShape, &count) != 0 ||
        count <= 0) {
        ctx->linkShapeCount = 0;
        return false;
    }
    ctx->linkShapeCount = count;
    return true;
}

// On failure routeCursor keeps its old value, but linkShape may already hold the matched link.
int32_t LocateCarOnRoute() {
    NavContext* nav = GetNavContext();
    const RouteSectionList* list = Route(nav);
    if (list == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    PositionLinkRecord record;
    if (ctx->matchedLink < 1 ||
        !ReadLinkIntoShape(ctx, ctx->matchedCell, uint16_t(ctx->matchedLink), &record))
        return -1;
    RoutePlace place{};
    if (!FindOnRoute(*list, LevelsOf(record), ctx->alongLinkDirection, &place)) return -1;
    ctx->routeCursor = RouteCursor{uint16_t(ctx->matchedLink),
                                   uint16_t(ctx->alongLinkDirection),
                                   uint16_t(LinkDirectionCode(record.attributes)),
                                   uint16_t(place.last ? 1 : 0),
                                   uint16_t(place.section),
                                   uint16_t(place.record),
                                   ctx->matchedCell};
    return 0;
}

// The output is cleared first, so each -1 return leaves it without a link while ctx->routeCursor
// keeps the old place. The argument must not be ctx->routeCursor itself, since it would be cleared
// before it is read.
int32_t AdvanceRouteCursor(RouteCursor* cursor) {
    if (cursor != nullptr) *cursor = NoLink();
    NavContext* nav = GetNavContext();
    const RouteSectionList* list = Route(nav);
    if (list == nullptr || cursor == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    const RouteCursor from = ctx->routeCursor;
    PositionLinkRecord record;
    if (!ReadLinkIntoShape(ctx, from.cell, from.link, &record)) return -1;
    const bool along = from.direction == 1;
    const int16_t node = along ? record.endNode : record.startNode;
    // The far end is copied because the loop below reads each neighbour into the same linkShape.
    const LinkPoint p = along ? ctx->linkShape[ctx->linkShapeCount - 1] : ctx->linkShape[0];
    int32_t n = 0;
    if (GetLinksAtNode(int32_t(from.cell), node, NEAR_LINK_SLOTS, &n, ctx->nearLinks) != 0) n = 0;
    ctx->nearLinkCount = n;
    if (n <= 0) return -1;

    bool found = false;
    RouteCursor best{};
    for (int32_t i = 0; i < n && i < NEAR_LINK_SLOTS; ++i) {
        const LinkSlot k = ctx->nearLinks[i];
        if (int16_t(k.link) < 1) continue;
        PositionLinkRecord kr;
        if (!ReadLinkIntoShape(ctx, k.cell, k.link, &kr)) continue;
        const uint32_t code = LinkDirectionCode(kr.attributes);
        const LinkPoint first = ctx->linkShape[0];
        int32_t sense;
        // A link whose first point lies at the node would be driven along, which direction code 2
        // forbids; otherwise it would be driven against, which code 1 forbids. The link just
        // driven is not excluded: it gets the sense leading back from the node, so it matches only
        // a record that runs it the other way.
        if (first.x == p.x && first.y == p.y) {
            if (code == 2) continue;
            sense = 1;
        } else {
            if (code == 1) continue;
            sense = 0;
        }
        RoutePlace place{};
        if (!FindOnRoute(*list, LevelsOf(kr), sense, &place)) continue;
        // The earliest section wins; in one section the first found.
        if (found && place.section >= best.section) continue;
        found = true;
        best = RouteCursor{k.link,
                           uint16_t(sense),
                           uint16_t(code),
                           uint16_t(place.last ? 1 : 0),
                           uint16_t(place.section),
                           uint16_t(place.record),
                           k.cell};
    }
    // By now linkShape holds the last neighbour read, which need not be the chosen link.
    if (!found) return -1;
    *cursor = best;
    ctx->routeCursor = best;
    return 0;
}
