#include "hmi/map_screen_placeholders.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_player.h"
#include "platform/cusdll.h"
#include "platform/le_bytes.h"

// ---- Map screens and guidance display ----

SelectedPoint g_SelectedPoint;

void DrawAreaOverlay(int32_t, int32_t, int32_t, int32_t) {}
void DrawPointMap574Info() {}
int16_t DrawRouteCameraWarning(int32_t) {
    return 0;
}
int16_t DrawUserCameraWarning(int32_t) {
    return 0;
}
void AddUserCamera() {}
int32_t GetPointMap575Origin() {
    return 0;
}
int32_t GetPointMap577Origin() {
    return 0;
}
int32_t IsPointMap573FromSearchMode3() {
    return 0;
}
void RunPendingGestureRoute() {}
int32_t DescribePosition(int32_t, int32_t, char16_t* out) {
    if (out != nullptr) out[0] = 0;
    return -1;
}
int32_t DistrictPathAtPoint(int32_t, int32_t, char16_t* province, char16_t* city,
                            char16_t* district, int32_t* levels) {
    for (char16_t* name : {province, city, district})
        if (name != nullptr) name[0] = 0;
    if (levels != nullptr) *levels = 0;
    return -1;
}
int32_t DescribeGpsPosition() {
    return -1;
}
int32_t RouteSimulationOpener() {
    return 0;
}
int32_t RouteSimulationPanelOn() {
    return 0;
}
int32_t RouteSimulationToggleOn() {
    return 0;
}
void SearchAroundPoiCategories(int32_t, int32_t) {
    if (g_MainSettings == nullptr) return;
    for (uint32_t& n : g_MainSettings->AroundPoiSettings.resultCount)
        n = 0;
}
void RestoreMapCenter() {}
void OpenFmPanel(int32_t) {}
void SetFmPanelShown(int32_t) {}

void Draw3DMapFrame() {
    Draw3DViewBackground(0);
}

// ---- Route, places and settings screens ----

void SaveMapCenter() {}
int32_t IsMapViewScreen(int32_t id) {
    return id >= 568 && id <= 577 ? 1 : 0;
}
int32_t IsPointMap577NotFromSearchMode3() {
    return 0;
}
int32_t GetNameSearchCaller() {
    return 0;
}

// ---- Connected services' screens ----

void ShowFmPanel() {}
void RefreshFmPanelShown(int32_t) {}

int32_t g_PointMap571From = -1;

int32_t GetPointMap571Origin() {
    return g_PointMap571From;
}

// ---- Renderer callbacks, pictures and the first screens ----

void DrawCameraPointHook(const ViewTransform*, int32_t, int32_t, int32_t, int32_t, int16_t) {}
namespace {

int32_t SpeedLimitPrompt(int32_t v) {
    if (v >= 10 && v <= 39) return 247 + (v - 10) / 10;
    if (v >= 40 && v <= 89) return 208 + (v - 40) / 10;
    if (v >= 90 && v <= 99) return 263;
    if (v >= 100 && v <= 129) return 213 + (v - 100) / 10;
    if (v >= 130 && v <= 139) return 264;
    if (v >= 140 && v <= 169) return 216 + (v - 140) / 10;
    return -1;
}

char s_CameraWavePath[512];

} // namespace

int32_t CameraAlert(const uint8_t* object, int32_t mode, PromptItem* items, int32_t capacity) {
    if (object == nullptr || items == nullptr || capacity < 1 || mode < 0 || mode > 2) return 0;
    if (mode == 1) return 0;
    if (mode == 2) {
        CameraTonePath(s_CameraWavePath, sizeof s_CameraWavePath);
        items[0] = PromptItem{PROMPT_ITEM_WAVE, reinterpret_cast<intptr_t>(s_CameraWavePath)};
        return 1;
    }
    const int32_t type = int32_t(GetLe32(object));
    const int32_t limit = int32_t(GetLe32(object + 20));
    if (type < 1 || type > 13) return 0;
    items[0] = PromptItemOf(249 + type);
    if (capacity < 2) return 1;
    const int32_t id = SpeedLimitPrompt(limit);
    if (id < 0) return 1;
    items[1] = PromptItemOf(id);
    return 2;
}
int32_t PluginPoiDraw(const ViewTransform*, const int32_t[4], const int32_t[4], int32_t, int32_t,
                      int16_t) {
    return 0;
}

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
