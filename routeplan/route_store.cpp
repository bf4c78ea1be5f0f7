/*
 * Keeps one planned route in three map-pool blocks: a head, a link buffer and a leg array, reached
 * through the navigation context's route pointer. AllocPlannedRoute must have succeeded before the
 * other calls find anything; without a route they report nothing, zero or an error code. Clearing
 * works together with the planner's backLow, which says how far down the back of the link buffer
 * records were written. The geometry functions end in SectionGeometry, which projects a leg's end
 * points onto its first and last links and passes one leg's end on as the next one's beginning, so
 * legs are built in driving order.
 */
#include "routeplan/route_store.h"

#include "core/mainsettings.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_result.h"

#include <algorithm>
#include <cstring>

namespace {

// The map-pool block behind the head (the head itself is aligned inside it).
void* s_HeadBlock = nullptr;

// A route has one leg more than it has via points; a negative limit still leaves room for one leg.
int32_t SectionCapacity(const NavContext* nav) {
    return nav->viaPointLimit + 1 > 0 ? nav->viaPointLimit + 1 : 1;
}

PlannedRoute* Route() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->route : nullptr;
}

// Null for a leg without links, which SectionGeometry treats as having nothing to take over.
const RouteLinkRecord* LastRecord(const RouteSectionList& list, const RouteSection& s) {
    uint32_t n = RouteSectionLinkCount(s);
    return n > 0 ? RouteSectionLink(list, s, n - 1) : nullptr;
}

// A link number counts only together with its cell, and the same link driven the other way is a
// different one here.
bool SameLink(const RouteLinkRecord& a, const RouteLinkRecord& b) {
    return a.link == b.link && a.cell == b.cell && RouteLinkDirection(a) == RouteLinkDirection(b);
}

// Leg geometry of one section; `previous` is the section before it in the run (null for the
// first of the run).
int32_t SectionGeometry(const RouteSectionList& list, RouteSection* s,
                        const RouteSection* previous) {
    const uint32_t n = RouteSectionLinkCount(*s);
    // An empty leg has no first or last link to project on, so it fails before a record is read.
    if (n == 0) return -1;
    const RouteLinkRecord& first = *RouteSectionLink(list, *s, 0);
    const RouteLinkRecord& last = *RouteSectionLink(list, *s, n - 1);
    const int32_t firstLength = RouteLinkLengthM(first);
    const int32_t lastLength = RouteLinkLengthM(last);
    const RouteLinkRecord* before = previous != nullptr ? LastRecord(list, *previous) : nullptr;
    // The leg goes on where the previous one stopped. That leg's lastMetres is the part of the
    // link already driven, so the rest is length minus it: with 380 m of 500 m driven, 120 m
    // remain.
    auto takeOverPrevious = [&] {
        s->firstPointX = previous->lastPointX;
        s->firstPointY = previous->lastPointY;
        s->firstSegment = previous->lastSegment;
        s->firstMetres = RouteLinkLengthM(*before) - previous->lastMetres;
    };
    GeoPoint foot{};
    int32_t segment = 0, points = 0, metres = 0;
    // A leg that starts at a node covers its first link whole, unless the previous leg ended on
    // that same link in the same direction. The call without a point is made just for the point
    // count, which places the start at the last point when the link is driven against its points.
    if (s->startFlag != 0) {
        int32_t rc = RoutePlan_LinkDistanceAlong(first.link, first.cell, nullptr, nullptr, nullptr,
                                                 &points, nullptr);
        if (rc != 0) return rc;
        s->firstSegment = RouteLinkDirection(first) != 0 ? points - 1 : 0;
        if (before != nullptr && SameLink(*before, first)) {
            takeOverPrevious();
        } else {
            s->firstPointX = s->startNodeX;
            s->firstPointY = s->startNodeY;
            s->firstMetres = firstLength;
        }
    } else if (previous == nullptr) {
        // The first leg of a run projects its own start point. The projection measures to the
        // shape's last point, so a link driven against its points needs the complement: with 500 m
        // of link and 120 m measured, 120 m remain in direction 0 and 380 m otherwise.
        GeoPoint p{s->startX, s->startY};
        int32_t rc = RoutePlan_LinkDistanceAlong(first.link, first.cell, &p, &foot, &segment,
                                                 &points, &metres);
        if (rc != 0) return rc;
        s->firstPointX = foot.x;
        s->firstPointY = foot.y;
        s->firstSegment = segment;
        s->firstMetres = RouteLinkDirection(first) != 0 ? firstLength - metres : metres;
    } else if (before != nullptr) {
        takeOverPrevious();
    }
    // The end is projected even when endFlag is set, because the override below still needs the
    // point count. It runs after the start part since both share the same locals.
    GeoPoint p{s->endX, s->endY};
    int32_t rc =
        RoutePlan_LinkDistanceAlong(last.link, last.cell, &p, &foot, &segment, &points, &metres);
    if (rc != 0) return rc;
    s->lastPointX = foot.x;
    s->lastPointY = foot.y;
    s->lastSegment = segment;
    // Metres driven on the last link up to the end point, the opposite sense to firstMetres: with
    // 500 m of link and 120 m to the last point, 380 in direction 0 and 120 otherwise.
    s->lastMetres = RouteLinkDirection(last) != 0 ? metres : lastLength - metres;
    if (s->endFlag != 0) {
        s->lastPointX = last.x;
        s->lastPointY = last.y;
        s->lastMetres = lastLength;
        s->lastSegment = RouteLinkDirection(last) != 0 ? 0 : points - 1;
    }
    return 0;
}

} // namespace

int32_t RouteLinkCapacityFor(int32_t viaLimit) {
    return viaLimit <= 0 ? 2048 : viaLimit == 1 ? 4096 : 8192;
}

uint32_t RoutePlan_DefaultSpeed(uint32_t roadClass) {
    static const uint32_t kSpeeds[8] = {100, 80, 60, 50, 40, 20, 10, 8};
    // A class beyond the table takes the slowest speed, so the divisor in RouteTravelTime is not
    // zero.
    return roadClass < 8 ? kSpeeds[roadClass] : 8;
}

uint32_t RouteTravelTime(uint32_t lengthM, uint32_t speedKmh, uint32_t roadClass) {
    const uint32_t speed = speedKmh != 0 ? speedKmh : RoutePlan_DefaultSpeed(roadClass);
    // 500 m at 50 km/h: 500 * 3600 / 50 = 36000, / 100 = 360 tenths, or 36 s. The product is taken
    // in 64 bits so that long links don't overflow, and the mask keeps the result out of the
    // direction bit that WriteRecord puts at bit 16.
    return uint32_t((uint64_t(lengthM) * 3600 / speed) / 100) & 0xFFFFu;
}

int32_t AllocPlannedRoute(NavContext* nav) {
    if (nav == nullptr) return -1;
    const int32_t capacity = RouteLinkCapacityFor(nav->viaPointLimit);
    // The head pointer may lie inside its block, so s_HeadBlock, not the head, is what has to be
    // given back to the pool.
    PlannedRoute* head =
        static_cast<PlannedRoute*>(MapAllocAligned8(sizeof(PlannedRoute), &s_HeadBlock));
    if (head == nullptr) return ROUTE_NO_MEMORY;
    std::memset(head, 0, sizeof *head);
    auto* links =
        static_cast<RouteLinkRecord*>(MapAlloc(uint32_t(capacity) * sizeof(RouteLinkRecord)));
    auto* sections =
        static_cast<RouteSection*>(MapAlloc(uint32_t(SectionCapacity(nav)) * sizeof(RouteSection)));
    // Either both arrays exist or none of the three blocks is kept; nav->route is not touched on
    // this way out.
    if (links == nullptr || sections == nullptr) {
        if (links != nullptr) MapFree(links);
        if (sections != nullptr) MapFree(sections);
        MapFree(s_HeadBlock);
        s_HeadBlock = nullptr;
        return ROUTE_NO_MEMORY;
    }
    std::memset(links, 0, uint32_t(capacity) * sizeof(RouteLinkRecord));
    std::memset(sections, 0, uint32_t(SectionCapacity(nav)) * sizeof(RouteSection));
    // The list is part of the head itself, and head and list point at the same link buffer, which
    // is therefore freed once.
    head->list = &head->sectionList;
    head->links = links;
    head->linkCapacity = uint16_t(capacity);
    head->sectionList.sections = sections;
    head->sectionList.links = links;
    nav->route = head;
    nav->routeHeaderSize = sizeof(PlannedRoute);
    return 0;
}

void FreePlannedRoute(NavContext* nav) {
    if (nav == nullptr || nav->route == nullptr) return;
    // The arrays too: a store set up again on the same map took the pool's room each time.
    if (nav->route->links != nullptr) MapFree(nav->route->links);
    if (nav->route->sectionList.sections != nullptr) MapFree(nav->route->sectionList.sections);
    if (s_HeadBlock != nullptr) MapFree(s_HeadBlock);
    s_HeadBlock = nullptr;
    nav->route = nullptr;
    nav->routeHeaderSize = 0;
}

int32_t MarkRouteSectionPassed(int32_t section) {
    PlannedRoute* route = Route();
    if (route == nullptr || route->list == nullptr || section < 0 ||
        uint32_t(section) >= route->list->count)
        return 0;
    RouteSection& s = route->list->sections[section];
    // The marks word holds the start node number in bits 0..15, a two-bit mark in 16..17 and the
    // link count from bit 18. Setting the mark to 1 turns 0xCA1234 into 0xC91234 and leaves the
    // count of 50.
    s.marks = (s.marks & ~(3u << 16)) | 1u << 16;
    return 0;
}

int32_t RoutePlan_ClearRoute(NavContext* nav) {
    if (nav == nullptr || nav->route == nullptr || nav->route->list == nullptr) return 0;
    PlannedRoute* route = nav->route;
    RouteSectionList* list = route->list;
    // Goes over the whole array, not just the legs counted: a leg that WriteLeg gave up may have
    // left its link count in the entry after the last one. The low 16 bits stay.
    for (int32_t i = 0; i < SectionCapacity(nav); ++i)
        list->sections[i].marks &= 0xFFFFu;
    route->present = 0;
    list->count = 0;
    // Zero the whole buffer: records can lie only in the part in use and, written there by the
    // planner's legs, in its back part.
    RoutePlanContext* plan = nav->routePlan;
    const int32_t capacity = route->linkCapacity;
    // Without a planner bound to this route nothing is known of the back part, and 0 forces the
    // full clear below. With 2,048 records, 300 in use and backLow 1700, records 0..299 and
    // 1700..2047 are zeroed.
    const int32_t back = plan != nullptr && plan->route == route ? plan->backLow : 0;
    if (back <= route->linkCount) {
        std::memset(route->links, 0, size_t(capacity) * sizeof(RouteLinkRecord));
    } else {
        std::memset(route->links, 0,
                    size_t(std::max<int16_t>(route->linkCount, 0)) * sizeof(RouteLinkRecord));
        std::memset(route->links + back, 0, size_t(capacity - back) * sizeof(RouteLinkRecord));
    }
    // The capacity stands for an untouched back part; WriteRecord lowers it again as it fills
    // records.
    if (plan != nullptr && plan->route == route) plan->backLow = capacity;
    route->linkCount = 0;
    return 0;
}

void ClearRouteMarks() {
    PlannedRoute* route = Route();
    if (route == nullptr || route->list == nullptr || route->present == 0) return;
    // Clears just the two mark bits; node numbers and link counts survive, so the route stays
    // usable.
    for (uint32_t i = 0; i < route->list->count; ++i)
        route->list->sections[i].marks &= ~(3u << 16);
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
}

int32_t RoutePlan_ClearSection(NavContext* nav, int32_t section) {
    if (nav == nullptr || nav->routePlan == nullptr || nav->route == nullptr ||
        nav->route->list == nullptr || section < 0 || section >= SectionCapacity(nav))
        return -1;
    // Any entry within the capacity may be cleared, in use or not. Neither the leg count nor the
    // link buffer changes.
    std::memset(&nav->route->list->sections[section], 0, sizeof(RouteSection));
    return 0;
}

int32_t RoutePlan_CountRouteLinks(const RouteSectionList* list) {
    // A null list asks for the current route's running total; a list passed in is summed leg by
    // leg.
    if (list == nullptr) {
        NavContext* nav = GetNavContext();
        if (nav == nullptr || nav->routePlan == nullptr || nav->route == nullptr) return 0;
        return nav->route->linkCount;
    }
    int32_t sum = 0;
    for (uint32_t i = 0; i < list->count; ++i)
        sum += int32_t(RouteSectionLinkCount(list->sections[i]));
    return sum;
}

int32_t RoutePlan_GetRouteLinks(RouteLinkRecord** out) {
    NavContext* nav = GetNavContext();
    if (out != nullptr) *out = nullptr;
    if (nav == nullptr || nav->routePlan == nullptr || nav->route == nullptr) return 0;
    // Hands out the store's own buffer, not a copy, so the pointer ends with FreePlannedRoute.
    if (out != nullptr) *out = nav->route->links;
    return nav->route->linkCount;
}

int32_t RoutePlan_LinkDistanceAlong(int32_t link, uint32_t cell, const GeoPoint* point,
                                    GeoPoint* foot, int32_t* segment, int32_t* pointCount,
                                    int32_t* metres) {
    auto* shape = static_cast<GeoPoint*>(MapAlloc(ROUTE_SHAPE_SCRATCH_BYTES));
    if (shape == nullptr) return ROUTE_NO_MEMORY;
    // Goes in as the room in the scratch buffer and comes back as the number of points.
    int32_t n = ROUTE_SHAPE_POINTS_MAX;
    GetLinkShapePoints(int32_t(cell), link, &n, shape);
    int32_t rc = 0;
    if (n < 1 || n > ROUTE_SHAPE_POINTS_MAX) {
        rc = ROUTE_BAD_SHAPE;
    } else {
        if (pointCount != nullptr) *pointCount = n;
        if (point != nullptr) {
            GeoPoint f = shape[0];
            int32_t seg = 0;
            if (n >= 2) NearestPointOnPolyline(n, shape, *point, &f, &seg);
            if (seg < 0) seg = 0;
            if (seg > n - 1) seg = n - 1;
            // The rest of the foot's own segment, then the whole segments after it. With four
            // points and the foot on segment 1 that is foot to point 2 plus point 2 to point 3; a
            // one-point shape gives 0.
            double sum = 0;
            if (seg < n - 1) sum = DistanceMetres(f.x, f.y, shape[seg + 1].x, shape[seg + 1].y);
            for (int32_t i = seg + 1; i + 1 < n; ++i)
                sum += DistanceMetres(shape[i].x, shape[i].y, shape[i + 1].x, shape[i + 1].y);
            if (foot != nullptr) *foot = f;
            if (segment != nullptr) *segment = seg;
            if (metres != nullptr) *metres = int32_t(sum + 0.5);
        }
    }
    MapFree(shape);
    return rc;
}

int32_t RoutePlan_BuildSegmentGeometry(NavContext* nav, int32_t section) {
    if (nav == nullptr || nav->route == nullptr || nav->route->list == nullptr) return -1;
    RouteSectionList& list = *nav->route->list;
    // A leg named by the caller is built first, joined to the one before it; then the run below is
    // built in either case.
    if (section >= 0) {
        if (uint32_t(section) >= list.count) return -1;
        int32_t rc = SectionGeometry(list, &list.sections[section],
                                     section > 0 ? &list.sections[section - 1] : nullptr);
        if (rc != 0) return rc;
    }
    // The run begins at the first leg without marks. It gets no previous leg and so starts from
    // its own start point; each later leg relies on the end fields just filled in the one before
    // it.
    uint32_t from = 0;
    while (from < list.count && RouteSectionMarks(list.sections[from]) != 0)
        ++from;
    for (uint32_t i = from; i < list.count; ++i) {
        int32_t rc =
            SectionGeometry(list, &list.sections[i], i > from ? &list.sections[i - 1] : nullptr);
        if (rc != 0) return rc;
    }
    return 0;
}

int32_t RoutePlan_SegmentGeometryOver(RouteSection* section, RouteLinkRecord* records) {
    if (section == nullptr || records == nullptr || RouteSectionLinkCount(*section) == 0) return -1;
    RouteSectionList list{};
    list.links = records;
    // The leg's firstLink indexes the shared buffer, while these records begin at 0. It is set to
    // 0 for the call and put back even when the call fails.
    const uint32_t first = section->firstLink;
    section->firstLink = 0;
    const int32_t rc = SectionGeometry(list, section, nullptr);
    section->firstLink = first;
    return rc;
}

int32_t RoutePlan_SegmentGeometryOf(RouteSection* section) {
    NavContext* nav = GetNavContext();
    if (section == nullptr || nav == nullptr || nav->route == nullptr ||
        nav->route->list == nullptr || RouteSectionLinkCount(*section) == 0)
        return -1;
    // Treated as the first leg of a run, so its start doesn't depend on a neighbour; its firstLink
    // must index the store's buffer.
    return SectionGeometry(*nav->route->list, section, nullptr);
}
