// Placeholders for route guidance, under the names the guidance engine will give them. None
// guides or simulates anything: each does the least its caller needs, reports nothing done and,
// where tests follow the request, notes it in the placeholder log (platform/placeholder_log.h).
// A line goes away when its part of guidance lands.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"
#include "guidance/guidance_updates.h"
#include "guidance/road_links.h"

struct NavContext;

struct GuidanceContext;
struct UpcomingManeuver;
struct PromptItem;

// Switches of the layer profiles, read by speech substitution, camera alerts and notices.
extern uint16_t g_AllCameraTypesEnabled;
extern uint16_t g_CameraAlertsEnabled;

// -1: no route (metres and seconds 0).
int32_t GetRemainingToWaypoint(int32_t index, int32_t* metres, int32_t* seconds);
// The whole route's length and time: the sum of its records (-1 and 0 without a route).
int32_t GetRouteRemaining(int32_t* metres, int32_t* seconds);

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
