#include "hmi/screens/map/route_simulation_screen.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/junction_pictures.h"
#include "hmi/keybind.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/position_queue.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/screens/map/maneuver_box.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/screens/map/road_name_bar.h"
#include "locate/engine/matched_track.h"
#include "locate/gps/demo_drive.h"
#include "port/win_debug.h"

namespace {

struct RouteSimulationState {
    uint32_t opener, openerParam;
    uint16_t running;
    uint16_t panelShown;
    int16_t keptPictureCount;
};
RouteSimulationState s_State;
uint16_t s_Focus = 0xFFFF;

bool RoutePresent() {
    return g_NavContext != nullptr && g_NavContext->route != nullptr &&
           *reinterpret_cast<const uint16_t*>(g_NavContext->route) == 1;
}

void CarPosition(int32_t* x, int32_t* y) {
    *x = g_VehicleState.x;
    *y = g_VehicleState.y;
    if ((*x == 0 || *y == 0) && g_EngineParams != nullptr) {
        *x = g_EngineParams->start.x;
        *y = g_EngineParams->start.y;
    }
}

} // namespace

void OpenRouteSimulationScreen(int32_t from, int32_t param) {
    s_State.opener = uint32_t(from);
    s_State.openerParam = uint32_t(param);
    InitRouteSimulationScreen();
}

void InitRouteSimulationScreen() {
    ClearControlArray();
    static ControlList none = {0, g_ControlArray};
    RegisterControlGroup(&s_Focus, 0, &none);
    g_DemoDrivePaused = 0;
    s_State.running = 1;
    s_State.panelShown = 1;
    s_State.keptPictureCount = -1;
    if (g_MainSettings != nullptr) g_MainSettings->DemoSpeed = 4;
    ShowWaitCursor();
    StartSimulationView();
    HideWaitCursor();
}

void EnterRouteSimulationScreen(int32_t) {}

void DrawRouteSimulationScreen() {
    if (g_PaintSuspended == 1) {
        MapScreenVoiceStep();
        return;
    }
    ApplyMapViewOption();
    if (g_NaviConfig.CameraAlertMode == 1 && g_MainSettings != nullptr)
        g_MainSettings->MapRedrawRequest = 1;
    const bool paused = g_DemoDrivePaused.load() != 0;
    uint8_t highway = 0;
    int32_t count = 0;
    if (paused)
        g_SidePanelWidth = 0;
    else
        count = DrawGuidancePictures(&highway);
    if (count == 0) s_State.panelShown = 1;
    const int32_t shown = s_State.panelShown != 0 ? count : 0;
    if (s_State.keptPictureCount != count) {
        SetRedrawMode(1);
        s_State.keptPictureCount = int16_t(count);
    }
    int32_t carX = 0, carY = 0;
    CarPosition(&carX, &carY);
    int32_t noticeFlag = 0;
    const char16_t* notice = nullptr;
    if (!paused) notice = UpdateDistrictFmText(carX, carY, 1, &noticeFlag);
    MapScreenRefresh(carX, carY, shown, highway);
    DrawJunctionPanel(carX, carY, shown, highway);
    if (!paused && (count == 0 || g_JunctionPanelDrawn == 0 || s_State.panelShown == 0))
        DrawNextManeuverBox(0, int8_t(highway));
    DrawMapInfoPanel(carX, carY, 0, int16_t(count), GetDisplaySurface());
    if (!paused) {
        RunGuidanceVoice();
        PlayNoticeDeferred(noticeFlag, 1, &notice);
    }
    DrawGuidancePanel(1, int8_t(count != 0 && g_JunctionPanelDrawn != 0 ? 1 : 0), int8_t(highway));
}

void PaintRouteSimulationScreen() {
    DrawRouteSimulationScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void EndSimulationDrive() {
    g_DemoDrivePaused = 0;
    s_State.running = 0;
    if (GetCurrentScreen() != ROUTE_SIMULATION_SCREEN_ID) return;
    ResetPositionQueue();
    StopSimulationView();
    // The demonstration's last fix is still in the fix block, as if from the receiver: without
    // this the car would jump back to where the simulation stopped.
    if (g_MainSettings != nullptr) g_MainSettings->GpsFixState = 1;
    if (g_EngineParams != nullptr) g_EngineParams->gpsFix.satellites = 0;
    ResetVehicleFlags();
    RestartGuidance(g_NavContext);
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
}

int32_t OnRouteSimulationInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return ROUTE_SIMULATION_SCREEN_ID;
    const bool stop = event->type == 2 || (event->type == 0 && event->key == 1);
    if (!stop) return ROUTE_SIMULATION_SCREEN_ID;
    EndSimulationDrive();
    return ReturnToMap();
}

int32_t RouteSimulationRunning() {
    return s_State.running;
}

int32_t RouteSimulationPanelOn() {
    return s_State.panelShown;
}

bool OpenSimulationOnHostRequest() {
    if (!port::DebugSwitchOn("simulate") || !RoutePresent()) return false;
    port::SetDebugSwitch("simulate", false); // once per start
    OpenRouteSimulationScreen(MAIN_MAP_SCREEN, 0);
    SetCurrentScreen(ROUTE_SIMULATION_SCREEN_ID);
    return true;
}
