#include "routeplan/route_locate.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"
#include "routeplan/road_levels.h"

namespace {

constexpr int32_t LOCATE_SHAPE_POINTS = 256;

// What a record of each level is compared with: the link's own number in its own cell, or its
// counterpart's in the cell of that level.
struct LevelKeys {
    uint32_t cell[6];
    int16_t link[6];
};

bool LinkRefIs(const LinkListEntry& e, uint32_t cell, int16_t link) {
    return e.cell == cell && int16_t(e.link) == link && link != 0;
}

bool KeyMatches(const LevelKeys& k, const RouteLinkRecord& r) {
    const uint32_t level = RouteLinkLevel(r);
    if (level != 1 && level != 2 && level != 4 && level != 5) return false;
    return r.cell == k.cell[level] && int16_t(r.link) == k.link[level] && k.link[level] != 0;
}

int32_t FindKeyInSection(const RouteSectionList* list, const RouteSection& s, const LevelKeys& k,
                         int32_t first) {
    const int32_t n = int32_t(RouteSectionLinkCount(s));
    for (int32_t i = first < 0 ? 0 : first; i < n; ++i)
        if (KeyMatches(k, *RouteSectionLink(*list, s, uint32_t(i)))) return i;
    return -1;
}

// Whether the car has passed the via point that ends section s on the record's link (levels 1
// and 2): its side of the section's end on the link's shape, in driving order. -1 when the shape
// cannot be had.
int32_t CarPassedSectionEnd(const RouteSection& s, const RouteLinkRecord& r,
                            const VehicleState* car) {
    void* block = MapAlloc(LOCATE_SHAPE_POINTS * sizeof(GeoPoint));
    if (block == nullptr) return -1;
    auto* shape = static_cast<GeoPoint*>(block);
    int32_t n = LOCATE_SHAPE_POINTS;
    GetLinkShapePoints(int32_t(r.cell), int32_t(r.link), &n, shape);
    int32_t passed = -1;
    GeoPoint foot{};
    int32_t k = -1;
    if (n >= 2 && car != nullptr &&
        NearestPointOnPolyline(n, shape, GeoPoint{car->x, car->y}, &foot, &k) == 0 && k >= 0 &&
        k < n - 1) {
        const GeoPoint end{s.lastPointX, s.lastPointY};
        const int32_t e = s.lastSegment;
        if (RouteLinkDirection(r) == 0) {
            passed = k > e || (k == e && IsNearerOrEqual(&shape[k], nullptr, &foot, &end) == 0);
        } else {
            // Driven against its shape: the segment's far point comes first.
            passed = k < e || (k == e && IsNearerOrEqual(&shape[k + 1], nullptr, &foot, &end) == 0);
        }
    }
    MapFree(block);
    return passed;
}

} // namespace

int32_t IsNearerOrEqual(const GeoPoint* p, const GeoPoint*, const GeoPoint* a, const GeoPoint* b) {
    return PointDistance(p->x, p->y, a->x, a->y) <= PointDistance(p->x, p->y, b->x, b->y) ? 1 : 0;
}

int32_t FindRecordInSection(const RouteSectionList* list, const RouteSection* section,
                            uint32_t cell, int16_t link, int32_t first, uint16_t* index) {
    *index = ROUTE_INDEX_NONE;
    if (list == nullptr || section == nullptr || list->links == nullptr) return 0;
    const int32_t n = int32_t(RouteSectionLinkCount(*section));
    for (int32_t i = first < 0 ? 0 : first; i < n; ++i) {
        const RouteLinkRecord* r = RouteSectionLink(*list, *section, uint32_t(i));
        if (r->cell == cell && int16_t(r->link) == link) {
            *index = uint16_t(i);
            return 1;
        }
    }
    return 0;
}

int32_t FindRecordOnRoute(const PlannedRoute* route, uint32_t cell, int16_t link, uint16_t* section,
                          uint16_t* record) {
    *section = ROUTE_INDEX_NONE;
    *record = ROUTE_INDEX_NONE;
    if (route == nullptr || route->list == nullptr) return -1;
    const RouteSectionList* list = route->list;
    for (uint32_t s = 0; s < list->count; ++s) {
        uint16_t at = 0;
        if (FindRecordInSection(list, &list->sections[s], cell, link, 0, &at) == 1) {
            *section = uint16_t(s);
            *record = at;
            return 0;
        }
    }
    return -1;
}

int32_t LocateLinkOnRoute(uint32_t cell, int16_t link, int32_t direction, uint16_t* section,
                          uint16_t* record) {
    if (section == nullptr || record == nullptr) return -1;
    *section = ROUTE_INDEX_NONE;
    *record = ROUTE_INDEX_NONE;
    NavContext* nav = GetNavContext();
    if (nav == nullptr || nav->route == nullptr || nav->route->present == 0 ||
        nav->route->list == nullptr || nav->route->list->links == nullptr)
        return -1;
    const RouteSectionList* list = nav->route->list;
    RoadLinkDetail d{};
    const int32_t rc = ReadRoadLink(link, cell, &d, 0, nullptr, nullptr);
    if (rc != 0) return rc;
    LevelKeys k{};
    k.cell[1] = cell;
    k.link[1] = link;
    k.cell[2] = uint32_t(CellIdAtLevel(2, int32_t(cell), nullptr));
    k.link[2] = d.level2LinkId;
    k.cell[4] = uint32_t(CellIdAtLevel(4, int32_t(cell), nullptr));
    k.link[4] = d.level4LinkId;
    k.cell[5] = uint32_t(CellIdAtLevel(5, int32_t(cell), nullptr));
    k.link[5] = d.level5LinkId;

    int32_t s = -1, r = -1;
    for (uint32_t i = 0; i < list->count && s < 0; ++i) {
        const RouteSection& sec = list->sections[i];
        if (RouteSectionMarks(sec) != 0) continue;
        const int32_t at = FindKeyInSection(list, sec, k, 0);
        if (at >= 0) {
            s = int32_t(i);
            r = at;
        }
    }
    if (s < 0) return -1;
    *section = uint16_t(s);
    *record = uint16_t(r);

    // A second occurrence: later in the same section, or the next section's first record.
    int32_t s2 = s, r2 = FindKeyInSection(list, list->sections[s], k, r + 1);
    if (r2 < 0) {
        if (uint32_t(s) + 1 >= list->count) return 0;
        const RouteSection& next = list->sections[s + 1];
        if (RouteSectionLinkCount(next) < 1 || !KeyMatches(k, *RouteSectionLink(*list, next, 0)))
            return 0;
        s2 = s + 1;
        r2 = 0;
    }
    const RouteLinkRecord& first = *RouteSectionLink(*list, list->sections[s], uint32_t(r));
    const uint32_t level = RouteLinkLevel(first);
    auto takeSecond = [&] {
        *section = uint16_t(s2);
        *record = uint16_t(r2);
    };
    if (s2 == s + 1 && (level == 1 || level == 2)) {
        // A via point on the link: the car's side of the leg's end decides.
        if (CarPassedSectionEnd(list->sections[s], first, nav->vehicle) == 1) takeSecond();
        return 0;
    }
    const uint32_t e = direction != 1 ? 1u : 0u;
    uint32_t expected;
    if (level == 1) {
        expected = e;
    } else if (level == 2) {
        expected = LinksShareEndNode(cell, link, first.cell, int16_t(first.link)) == 1 ? e : 1 - e;
    } else {
        const RouteLinkExpansion* x = nullptr;
        if (RoadSvc_ExpandRouteLink(nav, first.cell, int16_t(first.link), 0, cell, link, &x) != 0 ||
            x == nullptr)
            return -1;
        const RouteExpansionCache* cache = RoadServiceExpansionCache();
        const LinkListEntry* bases = nullptr;
        int32_t count = 0;
        if (level == 5) {
            const RouteLinkSubEntry* subs = ExpansionSubEntries(cache, x);
            for (int32_t g = 0; subs != nullptr && g < ExpansionCountOf(*x) && bases == nullptr;
                 ++g)
                if (subs[g].link.cell == k.cell[4] && int16_t(subs[g].link.link) == k.link[4] &&
                    subs[g].count > 0) {
                    bases = SubEntryBaseLinks(cache, &subs[g]);
                    count = subs[g].count;
                }
        } else {
            bases = ExpansionBaseLinks(cache, x);
            count = ExpansionCountOf(*x);
        }
        if (bases == nullptr) return 0;
        // The base link's own entry (a level-4 link of a divided map lists base links), else
        // its level-2 link's: the record runs with that entry unless it is reversed in it.
        // An entry that is not reversed keeps the base link's own sense, so the record then
        // expects what a level-1 or level-2 record would (the rule the other way round would
        // send a car driving with the route to the link's second pass).
        const LinkListEntry* own = nullptr;
        uint32_t along = e;
        for (int32_t i = 0; i < count && own == nullptr; ++i)
            if (LinkRefIs(bases[i], cell, link)) own = &bases[i];
        if (own == nullptr) {
            for (int32_t i = 0; i < count && own == nullptr; ++i)
                if (LinkRefIs(bases[i], k.cell[2], k.link[2])) own = &bases[i];
            if (own == nullptr) return 0;
            along = LinksShareEndNode(cell, link, k.cell[2], k.link[2]) == 1 ? e : 1 - e;
        }
        expected = along ^ (own->direction & 1u);
    }
    if (RouteLinkDirection(first) != expected) takeSecond();
    return 0;
}
