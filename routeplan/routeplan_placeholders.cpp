/*
 * Empty or log-only bodies that let callers link and run: nothing is cleared or drawn, and
 * planning answers -1.
 */
#include "routeplan/routeplan_placeholders.h"

#include "platform/placeholder_log.h"

void ResetRoutePoints() {}

RoutePoint g_SavedStartPoint;

void RerouteFromCurrentPosition() {
    NotePlaceholderCall("RerouteFromCurrentPosition");
}

void DrawRouteOverlays(int16_t, const ViewTransform*, int32_t) {}
int32_t PlanRouteFromSettings(int32_t, int32_t, int32_t) {
    return -1;
}
void ClearAlternativeRoutes() {}
