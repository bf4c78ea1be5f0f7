#include "hmi/map_screen_placeholders.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "platform/cusdll.h"

// ---- Map screens and guidance display ----

SelectedPoint g_SelectedPoint;

void ComputeMapViewFrame(MapViewport* v, int32_t, int32_t) {
    if (v == nullptr) return;
    int32_t left = g_SidePanelWidth > 0 && g_SidePanelWidth < g_ScreenWidth ? g_SidePanelWidth : 0;
    v->left = left;
    v->top = 0;
    v->right = g_ScreenWidth - 1;
    v->bottom = g_ScreenHeight - 1;
    v->anchorX = int16_t((v->left + v->right) / 2);
    v->anchorY = int16_t((v->top + v->bottom) / 2);
    uint16_t mode = g_MainSettings != nullptr ? g_MainSettings->MapViewMode : 0;
    // Heading-up turns the map so that the car's heading points up the screen.
    v->angle = mode == 1 ? int16_t((360 - g_VehicleState.heading % 360) % 360) : 0;
    v->birdsEye = 0;
    v->tilt = 0;
    v->split = 0;
}

int32_t FitRouteInView(int32_t*, int32_t*, int32_t*, int32_t) {
    return 0;
}
int32_t IsAutoZoomActive() {
    return 0;
}
void RunAutoZoom() {}
int32_t GetMapTopMargin() {
    return 40;
}
void DrawAreaOverlay(int32_t, int32_t, int32_t, int32_t) {}
void DrawTargetLine(int32_t, int32_t) {}
void DrawPositionMark(int32_t, int32_t) {}
void DrawPointMap574Info() {}
void DrawClockText() {}
int16_t DrawRouteCameraWarning(int32_t) {
    return 0;
}
int16_t DrawUserCameraWarning(int32_t) {
    return 0;
}
void DrawMarkerByType(int16_t, int16_t, int32_t, int16_t) {}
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
ManeuverInfo g_ManeuverSnapshot[MANEUVER_SNAPSHOT_LIMIT];
int32_t g_ManeuverSnapshotCount;
int32_t SnapshotUpcomingManeuvers(int32_t) {
    g_ManeuverSnapshotCount = 0;
    return 0;
}
void UpdateDistrictFmText(int32_t, int32_t, int32_t, int32_t* out) {
    if (out != nullptr) *out = 0;
}

void RequestPictureDecode() {}
int32_t IsPictureDecoded() {
    return 0;
}
void ResetPictureDone() {}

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
void StopPictureThread() {}
void ClosePictureEvents() {}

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
