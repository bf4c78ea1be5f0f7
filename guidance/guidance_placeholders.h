// Placeholders for route guidance, under the names the guidance engine will give them. None
// guides or simulates anything: each does the least its caller needs, reports nothing done and,
// where tests follow the request, notes it in the placeholder log (platform/placeholder_log.h).
// A line goes away when its part of guidance lands.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

struct NavContext;

// The guidance context and the settings record the engine parameters point into.
struct GuidanceSettings {
    uint32_t words[4];
};
struct GuidanceContext {
    GuidanceSettings settings;
};
uint32_t GuidanceContextSize();
GuidanceSettings* GetGuidanceSettingsRecord(NavContext* nav);
void InitGuidanceContext(NavContext* nav);
void FreeGuidanceContext(NavContext* nav);

// Guidance callbacks of the map screens.
using MapPainterFn = void (*)();
// The road-label callback (setting 302): joins the link's road number to the name in text, which
// holds capacity characters.
using RoadLabelFn = int32_t (*)(int32_t cell, int32_t link, char16_t* text, int32_t capacity);
// -1: no guidance engine takes the setting.
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, MapPainterFn value);
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, RoadLabelFn value);
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, int32_t value);
void RefreshGuidanceAfterSettings(NavContext* nav);
// Switches of the layer profiles, read by speech substitution, camera alerts and notices.
extern uint16_t g_AllCameraTypesEnabled;
extern uint16_t g_CameraAlertsEnabled;

// Guidance along the route: nothing is guided.
void UpdateGuidanceAtPosition(NavContext* nav);
void RestartGuidance(NavContext* nav);
void ResetCameraAlerts();
// No route is guided, so no junction view, no manoeuvre, no sentence and no voice step.
int32_t GetJunctionViewMode();
int32_t GetUpcomingManeuverCount(NavContext* nav); // 0
// -1: no manoeuvre in the slot (nothing copied).
int32_t GetUpcomingManeuver(NavContext* nav, int16_t slot, ManeuverInfo* out);
// -1: no steps (count set to 0).
int32_t GetGuidancePointSteps(NavContext* nav, int16_t slot, int16_t* count, ManeuverInfo* out);
// -1: no next manoeuvre (nothing written).
int32_t GetNextManeuverRoadInfo(NavContext* nav, ManeuverRoadInfo* out);
// -1: no route (metres and seconds 0).
int32_t GetRemainingToWaypoint(int32_t index, int32_t* metres, int32_t* seconds);
int32_t GetRouteRemaining(int32_t* metres, int32_t* seconds);
// -1: no manoeuvre, so no exit link (nothing written).
int32_t GetManeuverExitLink(int32_t index, int32_t* cell, int32_t* link);

// The route simulation: without a route there is nothing to drive (13).
int32_t StartRouteSimulation();
int32_t StepRouteSimulation(int32_t speed, int32_t step, int32_t* out);
int32_t StopRouteSimulation();
// The simulated drive along the route: mode 1 probes a start at (x, y), mode 0 moves on by
// distance map units; 0 done, 1 route end, 13 no route links, -1 no stop callback. Without
// guidance there is no route: 13 (-1 without a callback). Tests may script an answer.
using StopCallbackFn = int32_t (*)(int32_t);
using SimulateAlongRouteFn = int32_t (*)(int32_t distance, int32_t mode, int32_t* x, int32_t* y,
                                         int32_t* heading, StopCallbackFn stop);
int32_t SimulateAlongRoute(int32_t distance, int32_t mode, int32_t* x, int32_t* y, int32_t* heading,
                           StopCallbackFn stop);
void ScriptSimulateAlongRoute(SimulateAlongRouteFn script);
