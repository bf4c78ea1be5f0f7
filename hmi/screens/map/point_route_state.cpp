/*
 * Finds out whether the road under the map centre belongs to the planned route and highlights it
 * on the map if so. DrawAreaOverlay runs ComputePointRouteState, which describes the road at the
 * centre into g_PointLinkRecord and looks for it among the links of the route's sections. The
 * overlay then takes the link's shape from that same record and clears it once the line is drawn.
 * The state itself stays in g_PointRouteState for GetPointRouteState until the next overlay.
 */
#include "hmi/screens/map/point_route_state.h"

#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "hmi/map_geometry.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/map_frame.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "render/view/map_services.h"
#include "render/view/style_tables.h"
#include "routeplan/route_expand.h"

AvoidedLinkEntry g_PointLinkRecord;
int32_t g_PointRouteState = POINT_ROAD_NO_ROUTE;

namespace {

constexpr int32_t FIXED_SCREEN_W = 800, FIXED_SCREEN_H = 480;

bool RouteWithSectionsPresent() {
    const NavContext* nav = GetNavContext();
    return nav != nullptr && nav->route != nullptr && nav->route->present == 1 &&
           nav->route->sectionList.count > 0;
}

// The level-1 link of the road network nearest the point within metres: 1, else 0.
int32_t RoadAt(int32_t x, int32_t y, int32_t metres, uint32_t* cell, int32_t* link) {
    int32_t ux = 0, uy = 0;
    UnitsPerMetre(x, y, &ux, &uy);
    // The larger of the two scales is used, so the search reaches at least the wanted distance
    // along both axes: with 3 and 4 units per metre, 20 m become 80 units.
    const int32_t radius = metres * (ux > uy ? ux : uy);
    int32_t l = -1, c = -1, quality = 0;
    // Link 0 is a valid find, cell 0 is not.
    if (radius <= 0 || FindNearestLink(1, x, y, radius, &l, &c, &quality) != 0 || l < 0 || c <= 0)
        return 0;
    *cell = uint32_t(c);
    *link = l;
    return 1;
}

// 572 and 577 are left out, so on them the state comes out as POINT_ROAD_NO_ROUTE.
bool IsPointScreen(int32_t id) {
    return id == 571 || (id >= 573 && id <= 576);
}

// The record's index of a network level (1, 2, 4, 5), -1 for another.
int32_t LevelSlot(uint32_t level) {
    switch (level) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    default:
        return -1;
    }
}

} // namespace

int32_t GetPointRouteState() {
    return g_PointRouteState;
}

void ClearPointLinkRecord() {
    std::memset(&g_PointLinkRecord, 0, sizeof g_PointLinkRecord);
}

int32_t IsRoutePointRoad(uint32_t cell, int32_t link, int32_t centreX, int32_t centreY) {
    const MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    // Only the via point is tested for validity; the start and the destination are looked up as
    // they stand.
    const RoutePoint* points[3] = {&s->StartPoint, &s->Destination,
                                   s->ViaPoints[0].valid == 1 ? &s->ViaPoints[0] : nullptr};
    for (const RoutePoint* p : points) {
        if (p == nullptr) continue;
        int16_t sx = 0, sy = 0;
        // The bounds are those of the unit's screen, whatever the screen is.
        const bool onScreen = MapPointToScreenAt(centreX, centreY, p->x, p->y, &sx, &sy) == 0 &&
                              sx >= 1 && sx < FIXED_SCREEN_W && sy >= 1 && sy < FIXED_SCREEN_H;
        uint32_t c = 0;
        int32_t l = -1;
        // A point on the screen is matched to a road within 20 m, one off it within 60 m. With the
        // bounds above, a destination projected to (400, 240) gets 20 m and one at (900, 240) gets
        // 60 m.
        if (RoadAt(p->x, p->y, onScreen ? POINT_ROAD_METRES : ROUTE_POINT_ROAD_METRES, &c, &l) ==
                1 &&
            c == cell && l == link)
            return 1;
    }
    return 0;
}

int32_t DescribeLinkAtPoint(int32_t x, int32_t y, AvoidedLinkEntry* record) {
    if (record == nullptr) return 0;
    uint32_t cell = 0;
    int32_t link = -1;
    if (RoadAt(x, y, POINT_ROAD_METRES, &cell, &link) != 1) return 0;
    // The point itself serves as the map centre here, so the route points count as on or off a
    // screen centred on it.
    if (IsRoutePointRoad(cell, link, x, y) == 1) return 0;
    // Filled in a local first, so the caller's record is untouched whenever 0 is returned.
    AvoidedLinkEntry e{};
    if (RoutePlan_DescribeLink(GetNavContext(), cell, int16_t(link), &e) != 0) return 0;
    e.avoidLevel = 7;
    e.direction = 2;
    *record = e;
    return 1;
}

// The scale is tested before the screen, so level 4 and more gives POINT_ROAD_TOO_FAR_OUT on other
// screens too. The record is left filled only when the result is POINT_ROAD_ON_ROUTE; the returns
// ahead of the clearing do not touch it.
int32_t ComputePointRouteState() {
    if (!RouteWithSectionsPresent()) return POINT_ROAD_NO_ROUTE;
    if (g_MainSettings == nullptr) return POINT_ROAD_NO_ROUTE;
    if (g_MainSettings->ScaleLevel >= 4) return POINT_ROAD_TOO_FAR_OUT;
    if (!IsPointScreen(GetCurrentScreen())) return POINT_ROAD_NO_ROUTE;
    ClearPointLinkRecord();
    if (DescribeLinkAtPoint(g_MainSettings->MapCentreX, g_MainSettings->MapCentreY,
                            &g_PointLinkRecord) == 1) {
        const RouteSectionList& list = GetNavContext()->route->sectionList;
        for (uint32_t s = 0; s < list.count; ++s) {
            const RouteSection& section = list.sections[s];
            for (uint32_t k = 0; k < RouteSectionLinkCount(section); ++k) {
                const RouteLinkRecord* r = RouteSectionLink(list, section, k);
                if (r == nullptr) break;
                // A route link is compared with the record's entry for its own network level: a
                // level 4 link against links[2] and cells[2]. Link and cell must both agree.
                const int32_t slot = LevelSlot(RouteLinkLevel(*r));
                if (slot >= 0 && r->link == g_PointLinkRecord.links[slot] &&
                    r->cell == g_PointLinkRecord.cells[slot])
                    return POINT_ROAD_ON_ROUTE;
            }
        }
    }
    ClearPointLinkRecord();
    return POINT_ROAD_OFF_ROUTE;
}

void DrawAreaOverlay(int32_t centreX, int32_t centreY, int32_t, int32_t) {
    g_PointRouteState = ComputePointRouteState();
    if (g_PointRouteState != POINT_ROAD_ON_ROUTE) return;
    // The coarser road at level 3, as the map shows it there.
    const int32_t slot = g_MainSettings->ScaleLevel == 3 ? 1 : 0;
    std::vector<GeoPoint> shape(HIGHLIGHT_SHAPE_POINTS);
    int32_t count = HIGHLIGHT_SHAPE_POINTS;
    // count goes in as the room in shape and comes back as the number of points; a line needs two.
    // On failure nothing is highlighted, though the state still says the road is on the route.
    if (GetLinkShapePoints(int32_t(g_PointLinkRecord.cells[slot]), g_PointLinkRecord.links[slot],
                           &count, shape.data()) < 0 ||
        count < 2) {
        ClearPointLinkRecord();
        return;
    }
    NavContext* nav = GetNavContext();
    const ScaleStyle* style = GetStyleForScale(nav, 0, 10001, 0, 1);
    // Width 6 and a white outline stand in when the style or one of its records is missing.
    int32_t width = 6;
    uint32_t outline = 0xFFFFFFFFu;
    if (style != nullptr) {
        const auto* line = static_cast<const LineStyle*>(GetStyleRecord(nav, 1, style->lineIndex));
        const auto* edge =
            static_cast<const LineStyle*>(GetStyleRecord(nav, 1, style->outlineIndex));
        if (line != nullptr) width = line->width;
        if (edge != nullptr) outline = GetPaletteColor(edge->colourIndex);
    }
    const int32_t scale = int32_t(g_NaviConfig.ScaleLevelTable[g_MainSettings->ScaleLevel]);
    std::vector<int32_t> points;
    points.reserve(size_t(count) * 2);
    bool previousStored = false;
    for (int32_t i = 0; i + 1 < count; ++i) {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ProjectClippedSegment(&g_MapViewport, scale, shape[i].x, shape[i].y, shape[i + 1].x,
                              shape[i + 1].y, centreX, centreY, &x1, &y1, &x2, &y2);
        // A start left at (0, 0) means the segment has nothing to draw. Forgetting the previous
        // end keeps the next segment from removing a stored point.
        if (x1 == 0 && y1 == 0) {
            previousStored = false;
            continue;
        }
        // A continuing segment replaces the previous end, so the line stays whole.
        if (previousStored) points.resize(points.size() - 2);
        points.push_back(x1);
        points.push_back(y1);
        if (x2 == 0 && y2 == 0) break;
        points.push_back(x2);
        points.push_back(y2);
        previousStored = true;
    }
    if (points.size() >= 4)
        DrawOverlayPolyline(HIGHLIGHT_COLOUR, outline, width, 1, points.data(),
                            int32_t(points.size() / 2), GetDisplaySurface());
    ClearPointLinkRecord();
}
