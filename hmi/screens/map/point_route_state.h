// The road under the shown point of the point-on-map screens: whether it belongs to the planned
// route (kept for the screens), its highlight when it does, and the road description the route
// planner takes for an avoided road. Main thread.
#pragma once

#include <cstdint>

#include "routeplan/route_plan.h"

constexpr int32_t POINT_ROAD_METRES = 20;       // the road at a point lies this near it
constexpr int32_t ROUTE_POINT_ROAD_METRES = 60; // a route point off the screen, its road's reach
constexpr int32_t HIGHLIGHT_SHAPE_POINTS = 200;
constexpr uint32_t HIGHLIGHT_COLOUR = 0xDC0A50; // colour word 0x00BBGGRR

// 0 a route exists and the road at the centre is not on it (or no road, or a route point's),
// 1 on the route, 2 no route or not a point screen, 3 scale level 4 or more.
enum PointRouteState : int32_t {
    POINT_ROAD_OFF_ROUTE = 0,
    POINT_ROAD_ON_ROUTE = 1,
    POINT_ROAD_NO_ROUTE = 2,
    POINT_ROAD_TOO_FAR_OUT = 3,
};

extern AvoidedLinkEntry g_PointLinkRecord;
extern int32_t g_PointRouteState;

int32_t GetPointRouteState();
void ClearPointLinkRecord();
// 1 with the record filled (kind 7, both directions); 0 when the road is a route point's, no
// road lies there or the planner cannot describe it.
int32_t DescribeLinkAtPoint(int32_t x, int32_t y, AvoidedLinkEntry* record);
// 1 when (cell, link) is the road of the start, the destination or the first via point.
int32_t IsRoutePointRoad(uint32_t cell, int32_t link, int32_t centreX, int32_t centreY);
int32_t ComputePointRouteState();
// After the map view is drawn: the state, and the highlight of a road of the route.
void DrawAreaOverlay(int32_t centreX, int32_t centreY, int32_t ignored1, int32_t ignored2);
