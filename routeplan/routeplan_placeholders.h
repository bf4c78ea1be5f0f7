// Placeholders for route planning, under the names the planner will give them. None plans or
// stores a route: each does the least its caller needs and reports nothing done (where the
// real step can fail, as the failed step would). A line goes away when its part lands.
#pragma once

#include <cstdint>

#include "core/mainsettings.h"

struct NavContext;
struct ViewTransform;

// No route points exist to clear.
void ResetRoutePoints();
// The route commands' copy of the start point.
extern RoutePoint g_SavedStartPoint;
// Noted in the placeholder log; nothing is planned.
void RerouteFromCurrentPosition();
// The map view's stage hook for the route's overlays (traffic and alternative routes at
// stage 2): nothing to draw.
void DrawRouteOverlays(int16_t surface, const ViewTransform* view, int32_t stage);
// Planning from the route points of the settings is not built: nothing is planned (-1).
int32_t PlanRouteFromSettings(int32_t screen, int32_t a, int32_t b);
void ClearAlternativeRoutes();
