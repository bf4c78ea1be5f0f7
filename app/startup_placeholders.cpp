#include "app/startup_placeholders.h"

#include "core/config.h"
#include "platform/cusdll.h"
#include "app/engine_placeholders.h"
#include "app/entry.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/placeholders.h"
#include "platform/fileio.h"
#include "app/startup_progress.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "mapdb/road_records.h"
#include "port/win_window.h"

#include <cstdio>
#include <cstring>

// ---- Route planning ----

int32_t AllocPlannedRoute(NavContext*) {
    return 3;
}
// The planner's set-up installs the road hooks before its first road query.
void InitRoutePlan(NavContext* nav) {
    InstallRoadCellHooks(nav);
}
void SetRoutePlanMode(int32_t) {}
void RoutePlan_GetWaypointTable(RouteRequest** table) {
    *table = nullptr;
}

// ---- Route guidance and voice prompts ----

void InitGuidanceContext(NavContext* nav) {
    InstallRoadCellHooks(nav);
}
int32_t SetGuidanceSetting(NavContext*, int32_t, MapPainterFn) {
    return -1;
}
int32_t SetGuidanceSetting(NavContext*, int32_t, int32_t) {
    return -1;
}
void RefreshGuidanceAfterSettings(NavContext*) {}
uint16_t g_AllCameraTypesEnabled;
uint16_t g_CameraAlertsEnabled;

// ---- Map screens and guidance display ----

// The map screens' painters answer "not drawn", so the renderer's own drawing applies.
int32_t DrawResourceSymbol(const int32_t*, int32_t, uint32_t, uint32_t, int32_t, uint32_t, uint32_t,
                           int16_t) {
    return 0;
}
int32_t DrawDirectionArrow(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int16_t) {
    return -1;
}
void DrawCameraPointHook(const ViewTransform*, int32_t, int32_t, int32_t, int32_t, int16_t) {}
void CameraAlert() {}
void FormatRoadLabelText() {}
int32_t IsPluginSymbolKind(const char16_t*, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
void SetLabelLayerMode() {}
void ApplyMapViewOption() {}
void CreatePictureEvents() {}
void StartPictureThread() {}

namespace {
void CreateScreen(int32_t id) {
    const ScreenRecord* record = FindScreenRecord(id);
    if (record != nullptr && record->Create != nullptr) record->Create();
}
} // namespace

void CreateStartupNoticeScreen() {
    if (g_CusDll.CusDLL_Mode_Init != nullptr) g_CusDll.CusDLL_Mode_Init(632, 0);
    CreateScreen(632);
}

void InitMainMapScreen() {
    CreateScreen(MAIN_MAP_SCREEN);
}

// ---- Search engine ----

void InitCategoryNames() {}
// No worker is started: the searches run on the main thread.
void StartSearchWorker() {}
void OnSearchProgress() {}
void OnSearchDone() {}
void OnSearchStep() {}

// ---- Search screens and text entry ----

void StartHandwritingEngine() {}

// ---- Route, places and settings screens ----

void LoadMapInfoFile() {}
void InitEngineeringOptions() {}

// ---- 3D view ----

int32_t Init3DMode() {
    g_Render3DAvailable = 0;
    if (g_MainSettings != nullptr) g_MainSettings->TransitionEffectsOn = 0;
    return 0;
}

// ---- Connected services ----

void LoadFmLibrary() {}
int32_t LoadNetLibrary() {
    return 0;
}
void TrafficInit() {}
void VksInit() {}
