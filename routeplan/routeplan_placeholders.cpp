#include "routeplan/routeplan_placeholders.h"

#include "mapdb/road_records.h"
#include "platform/placeholder_log.h"

uint32_t RoutePlanContextSize() {
    return sizeof(RoutePlanContext);
}
// The planner's set-up installs the road hooks before its first road query.
void InitRoutePlan(NavContext* nav) {
    InstallRoadCellHooks(nav);
}
void FreeRoutePlan(NavContext*) {}
int32_t AllocPlannedRoute(NavContext*) {
    return 3;
}
void FreePlannedRoute(NavContext*) {}
void SetRoutePlanMode(int32_t) {}
void RoutePlan_GetWaypointTable(RouteRequest** table) {
    *table = nullptr;
}
void RoutePlan_ClearRoute() {}
void ClearRouteMarks() {}
void ResetRoutePoints() {}

RoutePoint g_SavedStartPoint;

void RerouteFromCurrentPosition() {
    NotePlaceholderCall("RerouteFromCurrentPosition");
}

void DrawRouteOverlays(int16_t, const ViewTransform*, int32_t) {}
