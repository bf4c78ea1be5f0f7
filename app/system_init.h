// The ordered start-up of every subsystem once the main window exists: 0, -1 when memory runs
// out, -2 when required data is missing.
#pragma once

#include "core/config.h"
#include "port/wintypes.h"
#include "search/search_request.h"

#include <cstdint>

constexpr int32_t STARTUP_OK = 0;
constexpr int32_t STARTUP_NO_MEMORY = -1; // also message texts, map instance memory, 3D set-up
constexpr int32_t STARTUP_NO_DATA = -2;

extern uint32_t g_TickIntervalMs;
extern int32_t g_RouteStartPromptPending;

int32_t SystemInit(win::HWND window);
// Fills the slots through which the lower layers reach up (platform/platform_slots.h,
// locate/gps/locate_slots.h): the first step of SystemInit.
void InstallLayerSlots();

// "(SP<n>)" for a map patch number n, an empty text without patches.
// The planner's waypoint table set up again for the route that was in progress.
void PrepareRestoredRouteRequest();

// Milestones of the start-up as they happen (tests); 0 = none.
using StartupStepObserver = void (*)(const char* step);
extern StartupStepObserver g_StartupStepObserver;
