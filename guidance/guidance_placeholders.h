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
