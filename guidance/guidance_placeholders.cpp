#include "guidance/guidance_placeholders.h"

#include "core/navcontext.h"
#include "mapdb/road_records.h"
#include "platform/placeholder_log.h"

namespace {

SimulateAlongRouteFn s_SimulateScript = nullptr;

} // namespace

uint32_t GuidanceContextSize() {
    return sizeof(GuidanceContext);
}
GuidanceSettings* GetGuidanceSettingsRecord(NavContext* nav) {
    return nav != nullptr && nav->guidance != nullptr ? &nav->guidance->settings : nullptr;
}
// The engine's set-up installs the road hooks before its first road query.
void InitGuidanceContext(NavContext* nav) {
    InstallRoadCellHooks(nav);
}
void FreeGuidanceContext(NavContext*) {}

int32_t SetGuidanceSetting(NavContext*, int32_t, MapPainterFn) {
    return -1;
}
int32_t SetGuidanceSetting(NavContext*, int32_t, RoadLabelFn) {
    return -1;
}
int32_t SetGuidanceSetting(NavContext*, int32_t, int32_t) {
    return -1;
}
void RefreshGuidanceAfterSettings(NavContext*) {}
uint16_t g_AllCameraTypesEnabled;
uint16_t g_CameraAlertsEnabled;

void UpdateGuidanceAtPosition(NavContext*) {
    NotePlaceholderCall("UpdateGuidanceAtPosition");
}
void RestartGuidance(NavContext*) {}
void ResetCameraAlerts() {}
int32_t GetJunctionViewMode() {
    return 0;
}
int32_t GetUpcomingManeuverCount(NavContext*) {
    return 0;
}
int32_t GetUpcomingManeuver(NavContext*, int16_t, ManeuverInfo*) {
    return -1;
}
int32_t GetGuidancePointSteps(NavContext*, int16_t, int16_t* count, ManeuverInfo*) {
    if (count != nullptr) *count = 0;
    return -1;
}
int32_t GetNextManeuverRoadInfo(NavContext*, ManeuverRoadInfo*) {
    return -1;
}

int32_t StartRouteSimulation() {
    return 13; // no route
}
int32_t StepRouteSimulation(int32_t, int32_t, int32_t*) {
    return 13;
}
int32_t StopRouteSimulation() {
    return 13;
}
int32_t SimulateAlongRoute(int32_t distance, int32_t mode, int32_t* x, int32_t* y, int32_t* heading,
                           StopCallbackFn stop) {
    if (s_SimulateScript != nullptr) return s_SimulateScript(distance, mode, x, y, heading, stop);
    return stop == nullptr ? -1 : 13;
}
void ScriptSimulateAlongRoute(SimulateAlongRouteFn script) {
    s_SimulateScript = script;
}
int32_t GetRemainingToWaypoint(int32_t, int32_t* metres, int32_t* seconds) {
    if (metres != nullptr) *metres = 0;
    if (seconds != nullptr) *seconds = 0;
    return -1;
}
int32_t GetRouteRemaining(int32_t* metres, int32_t* seconds) {
    return GetRemainingToWaypoint(-1, metres, seconds);
}
int32_t GetManeuverExitLink(int32_t, int32_t*, int32_t*) {
    return -1;
}
