/*
 * Picks the origin of a search, runs it and keeps the hits in the shared result rows. A search
 * along the route turns the links ahead of the car into one polyline, drops repeated points,
 * widens the line to a closed corridor and asks the POI index what lies inside; the same polyline
 * then gives each hit its side. g_SearchResults and g_AroundResultDirections match row by row, so
 * code that moves a result must move its mark too. ComputeResultDirections works on rows already
 * stored, so it has to follow the search that filled them. The category filter uses the searches
 * only to learn which kinds are present.
 */
#include "search/around_search.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "mapdb/corridor.h"
#include "mapdb/geodesic.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"
#include "search/category_map.h"
#include "search/direction_sector.h"
#include "search/district_directory.h"
#include "search/index/poi_search.h"
#include "search/nearby_search.h"
#include "search/poi_categories.h"
#include "search/search_slots.h"

#include <cstring>

// Holds sectors after ComputeResultDirections and side marks after a mode 1 route search. Rows
// past the result count keep old values.
int8_t g_AroundResultDirections[AROUND_RESULT_ROWS];

namespace {

// As a caller kind this does not settle the origin: GetSearchOrigin replaces it with the answer of
// IsNearbyMenuFromMap.
constexpr int32_t NEARBY_MENU = 585;

const VehicleState* Car() {
    const NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->vehicle : nullptr;
}

// A route that is not present or has no section list counts as none, so callers may use list
// unchecked; list->sections still needs its own test.
const PlannedRoute* Route() {
    const NavContext* nav = GetNavContext();
    const PlannedRoute* r = nav != nullptr ? nav->route : nullptr;
    return r != nullptr && r->present != 0 && r->list != nullptr ? r : nullptr;
}

// Pool blocks freed when they go out of scope.
struct ScopedMapBlock {
    // Null when the pool had no room, so test it before use. The early returns of
    // SearchPoiAlongRoute rely on the destructor to give the blocks back.
    void* p;
    explicit ScopedMapBlock(uint32_t bytes) : p(MapAlloc(bytes)) {}
    ~ScopedMapBlock() {
        if (p != nullptr) MapFree(p);
    }
};

// Appends the link's shape in driving order; false when the room is used up.
int32_t AppendLink(const RouteLinkRecord& r, GeoPoint* points, int32_t n) {
    // The room left goes in and the number of points comes out: with n at 3990, at most 10 more
    // fit. The function returns the points added, and 0 also for a link without a shape.
    int32_t got = ALONG_ROUTE_MAX_POINTS - n;
    if (got <= 0 || GetLinkShapePoints(int32_t(r.cell), r.link, &got, points + n) == 0 || got <= 0)
        return 0;
    // Capped again because the reversal below and the caller's running total both index the array
    // with it.
    if (got > ALONG_ROUTE_MAX_POINTS - n) got = ALONG_ROUTE_MAX_POINTS - n;
    // A link driven against its shape: the sides are the driver's.
    if (RouteLinkDirection(r) != 0)
        for (int32_t i = 0, j = got - 1; i < j; ++i, --j) {
            // Swapping works inward from both ends; of three points the outer two change places
            // and the middle one stays.
            const GeoPoint t = points[n + i];
            points[n + i] = points[n + j];
            points[n + j] = t;
        }
    return got;
}

// The route ahead of the car as one polyline: its number of points.
int32_t CollectRouteAhead(const PlannedRoute& route, GeoPoint* points) {
    int32_t carSection = -1, carIndex = -1;
    // Without a known car link both stay -1, which matches no section, so the first leg used is
    // taken from its start.
    if (g_SearchSlots.CarRouteLink == nullptr ||
        g_SearchSlots.CarRouteLink(&carSection, &carIndex) == 0)
        carSection = carIndex = -1;
    const RouteSectionList& list = *route.list;
    int32_t n = 0;
    // 64 bits, so adding a link's length to the total cannot overflow before it is compared with
    // the limit.
    int64_t metres = 0;
    bool first = true;
    for (uint32_t s = 0; s < list.count && list.sections != nullptr; ++s) {
        const RouteSection& leg = list.sections[s];
        // A skipped leg leaves first set, so the next leg can still be the one that starts at the
        // car's link.
        if (RouteSectionMarks(leg) == 1) continue;
        const uint32_t links = RouteSectionLinkCount(leg);
        // The car's index counts in its own leg only: later legs are driven whole.
        uint32_t k = 0;
        if (first && int32_t(s) == carSection && carIndex >= 0 && uint32_t(carIndex) < links)
            k = uint32_t(carIndex);
        first = false;
        for (; k < links; ++k) {
            const RouteLinkRecord* r = RouteSectionLink(list, leg, k);
            // A missing record ends the polyline here; what was collected so far is still used.
            if (r == nullptr) return n;
            const int32_t before = n;
            const int32_t got = AppendLink(*r, points, n);
            n += got;
            const int32_t length = RouteLinkLengthM(*r);
            if (metres + length > ALONG_ROUTE_MAX_METRES) {
                // Keep the link's points up to the last within 10,000 m of route.
                int64_t d = metres;
                // The link's first point lies at the distance already driven, so it is kept if
                // there is one. Example: metres is 9,800 and the link's points follow at 150 m
                // steps; the second brings d to 9,950 and stays, the third brings it to 10,100 and
                // ends the loop, so two points of this link remain.
                int32_t keep = before + (got > 0 ? 1 : 0);
                for (int32_t i = before + 1; i < n; ++i) {
                    d += GeoDistance(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
                    if (d > ALONG_ROUTE_MAX_METRES) break;
                    keep = i + 1;
                }
                return keep;
            }
            metres += length;
            if (n >= ALONG_ROUTE_MAX_POINTS) return n;
        }
    }
    return n;
}

// Drops every point that repeats an earlier one.
int32_t DropRepeats(GeoPoint* points, int32_t n) {
    // Works in place: kept never passes i, so no unread point is overwritten. The first occurrence
    // stays and the order holds, so A B C B D becomes A B C D. The cost is quadratic, about 8
    // million comparisons for 4,000 different points.
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool seen = false;
        for (int32_t j = 0; j < kept && !seen; ++j)
            seen = points[j].x == points[i].x && points[j].y == points[i].y;
        if (!seen) points[kept++] = points[i];
    }
    return kept;
}

bool Holds(const uint32_t* kinds, int32_t n, uint32_t code) {
    for (int32_t i = 0; i < n; ++i)
        if (kinds[i] == code) return true;
    return false;
}

} // namespace

int32_t GetAroundSearchRadius() {
    return 10099;
}

int32_t GetSearchOrigin(int32_t* x, int32_t* y) {
    int32_t caller = g_SearchSlots.AroundSearchCallerKind();
    if (caller == NEARBY_MENU) caller = g_SearchSlots.IsNearbyMenuFromMap();
    const MainSettings* s = g_MainSettings;
    // With DisplayOption set, the map menu's answer replaces any caller kind, not just
    // NEARBY_MENU.
    if (s != nullptr && s->DisplayOption != 0) caller = g_SearchSlots.IsNearbyMenuFromMap();
    // With a route present the setting outranks the caller: 1 gives the destination, other nonzero
    // values the route. Without a route the setting is ignored and the choice falls to the car or
    // the map centre.
    if (s != nullptr && s->NearbySearchOrigin != 0 && Route() != nullptr) {
        if (s->NearbySearchOrigin != 1) return SEARCH_ORIGIN_ALONG_ROUTE;
        if (x != nullptr) *x = s->Destination.x;
        if (y != nullptr) *y = s->Destination.y;
        return SEARCH_ORIGIN_DESTINATION;
    }
    const VehicleState* car = Car();
    // A caller of 1 without vehicle data falls through to the map centre.
    if (caller == 1 && car != nullptr) {
        if (x != nullptr) *x = car->x;
        if (y != nullptr) *y = car->y;
        return SEARCH_ORIGIN_CAR;
    }
    if (x != nullptr) *x = s != nullptr ? s->MapCentreX : 0;
    if (y != nullptr) *y = s != nullptr ? s->MapCentreY : 0;
    return SEARCH_ORIGIN_MAP_CENTRE;
}

uint32_t GetDirectionIcon(int32_t sector) {
    if (sector < 0 || sector > SIDE_OTHER || g_SearchSlots.DirectionArrow == nullptr) return 0;
    return g_SearchSlots.DirectionArrow(sector);
}

void ComputeResultDirections(int32_t x, int32_t y, int32_t northUp) {
    const VehicleState* car = Car();
    // Only the low 16 bits count: 0x10000 is still heading up. Without vehicle data the result is
    // -1, the same as for north up.
    const int16_t heading = (northUp & 0xFFFF) != 0 || car == nullptr ? int16_t(-1) : car->heading;
    const int32_t n =
        g_SearchResultCount < AROUND_RESULT_ROWS ? g_SearchResultCount : AROUND_RESULT_ROWS;
    for (int32_t i = 0; i < n; ++i) {
        const PoiResultFields f = ReadResultFields(g_SearchResults[i]);
        g_AroundResultDirections[i] = int8_t(DirectionSector(f.x, f.y, x, y, heading));
    }
}

int32_t SearchPoiAlongRoute(int32_t kind, const char16_t* keyword, int32_t mode, int32_t* count,
                            uint32_t* out) {
    // Read the capacity before clearing *count; the clearing makes each early return below report
    // nothing found.
    const int32_t capacity = count != nullptr ? *count : 0;
    if (count != nullptr) *count = 0;
    const PlannedRoute* route = Route();
    if (route == nullptr) return 0;
    ScopedMapBlock pointBlock(sizeof(GeoPoint) * ALONG_ROUTE_MAX_POINTS);
    ScopedMapBlock corridorBlock(ALONG_ROUTE_CORRIDOR_BYTES);
    if (pointBlock.p == nullptr || corridorBlock.p == nullptr) return 0;
    auto* points = static_cast<GeoPoint*>(pointBlock.p);
    auto* corridor = static_cast<int32_t*>(corridorBlock.p);
    // The cleaned points serve twice, for the corridor and later for the side test, so they must
    // stay unchanged until the rows are marked.
    int32_t n = DropRepeats(points, CollectRouteAhead(*route, points));
    const int32_t outline = BuildCorridorOutline(n, points, ALONG_ROUTE_HALF_WIDTH,
                                                 ALONG_ROUTE_CORRIDOR_WORDS, corridor);
    // Fewer than three points enclose no area. The outline's words are then read as GeoPoint pairs
    // without copying.
    if (outline < 3) return 0;
    const auto* ring = reinterpret_cast<const GeoPoint*>(corridor);
    // This branch ignores kind and keyword and does not write the result rows itself;
    // FilterCategoriesAround comes this way.
    if (mode != 1) {
        int32_t found = capacity;
        ListPoiKindsInArea(outline, ring, &found, out);
        if (count != nullptr) *count = found;
        return found;
    }
    // Keywords: two characters at least; an ASCII one is matched in the letter keys.
    const void* word = nullptr;
    int32_t wordMode = 0;
    char narrow[64] = {};
    int32_t length = 0;
    while (keyword != nullptr && keyword[length] != 0)
        ++length;
    // With a shorter keyword word stays null and wordMode 0, so the kind alone selects.
    if (length >= 2) {
        bool ascii = true;
        for (int32_t i = 0; i < length; ++i)
            ascii = ascii && keyword[i] <= 127;
        if (ascii) {
            // Stopping at 63 leaves the last zero of narrow as the terminator; a 70-character
            // keyword is matched by its first 63.
            for (int32_t i = 0; i < length && i < 63; ++i)
                narrow[i] = char(keyword[i]);
            word = narrow;
            wordMode = 1;
        } else {
            word = keyword;
            wordMode = 2;
        }
    }
    uint32_t kinds[5] = {uint32_t(kind)};
    int32_t kindCount = 1;
    if (kind == -1) {
        kindCount = 0;
    } else if (uint32_t(kind) == CATEGORY_TOILETS) {
        // The list fills kinds exactly; a longer one needs both arrays enlarged.
        const uint32_t five[5] = {2407, 1201, 1401, 1920, 1912};
        std::memcpy(kinds, five, sizeof five);
        kindCount = 5;
    }
    // In this mode the shared rows set the limit, not the capacity the caller passed in *count.
    int32_t found = AROUND_RESULT_ROWS;
    AreaPoiSearch(outline, ring, kindCount, kinds, word, wordMode, &found, g_SearchResults);
    const VehicleState* car = Car();
    const int32_t cx = car != nullptr ? car->x : 0, cy = car != nullptr ? car->y : 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < found; ++i) {
        PoiResultFields f = ReadResultFields(g_SearchResults[i]);
        f.distance = GeoDistance(cx, cy, f.x, f.y);
        if (f.distance > ALONG_ROUTE_RESULT_METRES) continue;
        // kept is at most i, so closing the gaps never overwrites an unread row. The whole row is
        // copied first, then its fields are written back with the new distance.
        const SearchResultRecord row = g_SearchResults[i];
        g_SearchResults[kept] = row;
        WriteResultFields(&g_SearchResults[kept], f);
        g_AroundResultDirections[kept] =
            SideOfPolyline(f.x, f.y, n, points) == 1 ? SIDE_RIGHT : SIDE_OTHER;
        ++kept;
    }
    // Nearest the car first; the marks move with their rows.
    for (int32_t pass = 0; pass + 1 < kept; ++pass)
        for (int32_t j = 0; j + 1 < kept - pass; ++j) {
            // Equal distances are not swapped, so ties keep their order. Each pass moves the
            // farthest remaining row to the end: 300, 100, 200 becomes 100, 200, 300 in the first.
            if (ReadResultFields(g_SearchResults[j]).distance <=
                ReadResultFields(g_SearchResults[j + 1]).distance)
                continue;
            const SearchResultRecord t = g_SearchResults[j];
            g_SearchResults[j] = g_SearchResults[j + 1];
            g_SearchResults[j + 1] = t;
            const int8_t m = g_AroundResultDirections[j];
            g_AroundResultDirections[j] = g_AroundResultDirections[j + 1];
            g_AroundResultDirections[j + 1] = m;
        }
    g_SearchResultCount = kept;
    if (count != nullptr) *count = kept;
    return kept;
}

void FilterCategoriesAround(int32_t originKind, int32_t x, int32_t y, int32_t* count,
                            SearchListItem* items) {
    if (count == nullptr || items == nullptr) return;
    uint32_t kinds[AROUND_KIND_LIST] = {};
    // Goes in as the room in kinds and comes back as the number listed; without a route it comes
    // back 0.
    int32_t present = AROUND_KIND_LIST;
    if (originKind == SEARCH_ORIGIN_ALONG_ROUTE)
        SearchPoiAlongRoute(0, nullptr, 0, &present, kinds);
    else
        ListPoiKindsAround(x, y, GetAroundSearchRadius(), &present, kinds);
    const uint32_t special = uint32_t(g_NaviConfig.SpecialPoiKind);
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
        const uint32_t code = items[i].code;
        bool keep;
        if (code == CATEGORY_BRAND_SERVICE) {
            keep = false;
            const int32_t ids = g_CategoryMapCount;
            // Room for the whole map, which ListCategoryMapIds cannot exceed when it starts at 0.
            auto* list = ids > 0
                             ? static_cast<uint32_t*>(MapAlloc(sizeof(uint32_t) * uint32_t(ids)))
                             : nullptr;
            if (list != nullptr) {
                const int32_t listed = ListCategoryMapIds(list, 0);
                SearchResultRecord nearest{};
                // One hit proves presence. If the list is empty or cannot be allocated, the item
                // is dropped.
                int32_t one = 1;
                keep = listed > 0 &&
                       NearbyPoiSearch(x, y, GetAroundSearchRadius(), listed, list, nullptr, 0, 1,
                                       &one, &nearest) == 0 &&
                       one > 0;
                MapFree(list);
            }
        } else if (code == special) {
            // The special kind counts as present under its mapped code or its own.
            keep = Holds(kinds, present, LookupCategoryMap(code)) || Holds(kinds, present, code);
        } else {
            keep = Holds(kinds, present, code);
        }
        if (keep) items[kept++] = items[i];
    }
    *count = kept;
}
