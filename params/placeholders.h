// Stand-ins for what the parameter files need of subsystems and files not built yet. Each one
// does the least its caller needs and never claims a save or load it did not do; each goes
// away when its owner lands.
#pragma once

#include <cstdint>

struct NavContext;
struct AroundPoiSettings;
struct RoutePoint;
struct PackedDate;

constexpr int32_t PARAMS_NOT_BUILT = -3; // the file's format is not built yet: nothing written

// Parameter files of their own (route in progress and position, address book, update
// information, route plans, tracks, cameras, search history, previous destinations,
// one-key service, traffic, alternative routes, plug-in POI layer).
int32_t LoadPluginPoiLayer();

// Map rendering: the screen-mode code (low 4 bits of the first render-options word) and the
// two draw-parameter halfwords the defaults clear.
uint32_t GetScreenModeCode();
void SetScreenModeCode(uint32_t code);
void ClearDrawParamsHalfwords();
int32_t TmcSetTrafficRecords(NavContext* nav, const void* records, int32_t count);

// Route planning: the route commands' copy of the start point.
extern RoutePoint g_SavedStartPoint;

// Search engine and settings screens.
void ResetCategoryUsage();
int32_t SetAroundPoiDefaults(AroundPoiSettings* settings);

// 3D view.
extern int32_t g_Render3DAvailable;

// Connected services.
void TrafficRestoreCostCount();
void TrafficStopPolling();
int32_t TrafficServiceRequest(int32_t kind);
int32_t TrafficEntryCount();
