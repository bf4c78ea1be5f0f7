#include "locate/match/route_membership.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "mapdb/cell_grid.h"
#include "mapdb/road_topology.h"

namespace {

// Where the matching record lies and how the car stands to the route there.
struct Match {
    uint32_t section;
    uint32_t record;
    const RouteLinkRecord* link;
};

int32_t Whole(double d) {
    return int32_t(d);
}

// The car's foot F and segment f on the route record's link; false when they cannot be had.
bool FootOnRouteLink(NavContext* nav, const RouteLinkRecord& r, const PositionLinkRecord& piece,
                     int32_t footX, int32_t footY, int32_t segment, LinkPoint* F, int32_t* f) {
    PositioningContext* ctx = nav->positioning;
    GeoPoint shape[LINK_SHAPE_POINTS];
    int32_t count = LINK_SHAPE_POINTS;
    // The query answers with the number of points it delivered.
    if (GetLinkShapePoints(int32_t(r.cell), r.link, &count, shape) <= 0 || count <= 0) return false;
    for (int32_t i = 0; i < count; ++i)
        ctx->linkShape[i] = LinkPoint{shape[i].x, shape[i].y};
    ctx->linkShapeCount = count;
    if (r.cell == piece.cell) {
        *F = LinkPoint{footX, footY};
        *f = segment;
    } else {
        int32_t fx = 0, fy = 0;
        uint16_t seg = 0;
        if (ProjectOntoPolyline(nav, count, ctx->linkShape, 0, count - 1, footX, footY, &fx, &fy,
                                &seg, nullptr, nullptr, nullptr) != 1)
            return false;
        *F = LinkPoint{fx, fy};
        *f = seg;
    }
    return *f >= 0 && *f < count;
}

double Dist(const LinkPoint& a, int32_t x, int32_t y) {
    return PlainDistance(a.x, a.y, x, y);
}

// True when the car stands beyond the route's end point (end) or before its start point on
// the route's first or last link by more than the tolerance.
bool BeyondRouteEnd(const LinkPoint& F, const LinkPoint& P, int32_t f, int32_t k, int32_t x,
                    int32_t y, uint32_t directionBit, bool atStart, int32_t tolerance) {
    int32_t fromEnd = Whole(Dist(F, x, y));
    int32_t pToEnd = Whole(Dist(P, x, y));
    int32_t pToFoot = Whole(Dist(P, F.x, F.y));
    // Before the start along the route is behind the end point in the link's own order when the
    // route runs along the link; the end check mirrors the start check.
    bool earlierSegmentIsOutside = (directionBit == 0) == atStart;
    if (earlierSegmentIsOutside) {
        if (k > f && fromEnd > tolerance) return true;
        if (k == f && pToEnd - pToFoot > tolerance) return true;
    } else {
        if (k < f && fromEnd > tolerance) return true;
        if (k == f && pToFoot - pToEnd > tolerance) return true;
    }
    return false;
}

} // namespace

void RouteMembership(NavContext* nav, const PositionLinkRecord* link, int32_t direction,
                     int32_t segment, int32_t footX, int32_t footY, int16_t* routeSide,
                     int16_t* routeIndex) {
    int16_t side = -1, index = -1;
    if (routeSide != nullptr) *routeSide = -1;
    if (routeIndex != nullptr) *routeIndex = -1;
    if (nav == nullptr || nav->positioning == nullptr || direction == -1 || link == nullptr ||
        int16_t(link->link) < 1)
        return;
    const PlannedRoute* route = nav->route;
    if (route == nullptr || nav->routeHeaderSize == 0 || route->present == 0 ||
        route->list == nullptr)
        return;
    const RouteSectionList& list = *route->list;
    if (list.sections == nullptr || list.links == nullptr) return;

    int32_t level2 = -1, level4 = -1, level5 = -1;
    CellIdAtLevel(2, int32_t(link->cell), &level2);
    CellIdAtLevel(4, int32_t(link->cell), &level4);
    CellIdAtLevel(5, int32_t(link->cell), &level5);
    auto same = [](const RouteLinkRecord& r, int32_t l, int32_t cell) {
        return l > 0 && cell != -1 && r.link == uint16_t(l) && r.cell == uint32_t(cell);
    };

    Match at{0, 0, nullptr};
    int32_t n = 0;
    for (uint32_t s = 0; s < list.count; ++s) {
        const RouteSection& section = list.sections[s];
        if (RouteSectionMarks(section) == 1) continue; // a leg already passed
        uint32_t records = RouteSectionLinkCount(section);
        for (uint32_t j = 0; j < records; ++j) {
            const RouteLinkRecord& r = *RouteSectionLink(list, section, j);
            uint32_t level = RouteLinkLevel(r);
            // The cascade: a record is compared at its own level and every level above it.
            const int32_t links[4] = {link->link, link->linkLevel2, link->word12, link->word14};
            const int32_t cells[4] = {int32_t(link->cell), level2, level4, level5};
            int32_t from = level == 1 ? 0 : level == 2 ? 1 : level == 4 ? 2 : level == 5 ? 3 : 4;
            for (int32_t c = from; c < 4; ++c) {
                if (!same(r, links[c], cells[c])) continue;
                index = int16_t(n + int32_t(j));
                at = Match{s, j, &r};
                if (uint32_t(direction) != RouteLinkDirection(r)) {
                    side = 1;
                    break;
                }
                side = 0;
            }
        }
        n += int32_t(records);
    }
    if (routeIndex != nullptr) *routeIndex = index;
    if (side == -1) return;

    PositioningContext* ctx = nav->positioning;
    int32_t u = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) >> 1;
    int32_t tolerance = 20 * u;
    const RouteSection& section = list.sections[at.section];
    uint32_t bit = RouteLinkDirection(*at.link);
    LinkPoint F{0, 0};
    int32_t f = 0;
    if (at.section == 0 && at.record == 0 &&
        FootOnRouteLink(nav, *at.link, *link, footX, footY, segment, &F, &f)) {
        if (BeyondRouteEnd(F, ctx->linkShape[f], f, section.firstSegment, section.firstPointX,
                           section.firstPointY, bit, true, tolerance))
            side = -1;
    }
    if (side != -1 && at.section == list.count - 1 &&
        at.record == RouteSectionLinkCount(section) - 1 &&
        FootOnRouteLink(nav, *at.link, *link, footX, footY, segment, &F, &f)) {
        if (BeyondRouteEnd(F, ctx->linkShape[f], f, section.lastSegment, section.lastPointX,
                           section.lastPointY, bit, false, tolerance))
            side = -1;
    }
    if (routeSide != nullptr) *routeSide = side;
}
