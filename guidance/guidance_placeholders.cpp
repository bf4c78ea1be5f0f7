#include "guidance/guidance_placeholders.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "platform/placeholder_log.h"

namespace {

SimulateAlongRouteFn s_SimulateScript = nullptr;

} // namespace

uint16_t g_AllCameraTypesEnabled;
uint16_t g_CameraAlertsEnabled;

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
    const NavContext* nav = GetNavContext();
    const PlannedRoute* route = nav != nullptr ? nav->route : nullptr;
    if (route == nullptr || route->present != 1 || route->links == nullptr)
        return GetRemainingToWaypoint(-1, metres, seconds);
    int64_t m = 0, tenths = 0;
    for (int32_t i = 0; i < route->linkCount && i < route->linkCapacity; ++i) {
        m += RouteLinkLengthM(route->links[i]);
        tenths += route->links[i].flags & 0xFFFFu;
    }
    if (metres != nullptr) *metres = int32_t(m);
    if (seconds != nullptr) *seconds = int32_t((tenths + 5) / 10);
    return 0;
}
