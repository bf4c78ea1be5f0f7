#include "hmi/screens/map/route_simulation_screen.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/guidance_updates.h"
#include "guidance/itinerary.h"
#include "guidance/layer_profile.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/junction_pictures.h"
#include "hmi/keybind.h"
#include "hmi/map_buttons.h"
#include "hmi/map_geometry.h"
#include "hmi/map_pan.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/position_queue.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/maneuver_box.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/menus/route/route_details.h"
#include "locate/engine/matched_track.h"
#include "locate/gps/demo_drive.h"
#include "port/win_debug.h"

namespace {

constexpr int32_t DETAILS_MIN_METRES = 20;
constexpr uint16_t NONE = 65535;

struct RouteSimulationState {
    uint32_t opener, openerParam; // the opener is g_SimulationScreenFrom
    bool demoOpener;
    int32_t *pausedX, *pausedY; // the map centre of the settings, or s_OwnPosition
    uint16_t running;
    int16_t speedIndex;
    uint16_t folded;
    uint16_t panelShown;
    uint16_t pictureCount;
    int16_t keptPictureCount;
};
int32_t s_OwnPosition[2]; // without settings
RouteSimulationState s_State{0, 0, false, &s_OwnPosition[0], &s_OwnPosition[1], 0, 2, 0, 1, 0, -1};
uint16_t s_Focus = NO_FOCUS;
ControlList s_List = {int16_t(SIMULATION_FIRST_SHARED + MAP_BUTTON_COUNT), g_ControlArray};

bool RoutePresent() {
    return g_NavContext != nullptr && g_NavContext->route != nullptr &&
           g_NavContext->route->present == 1;
}

bool Paused() {
    return g_DemoDrivePaused.load() != 0;
}

ControlRecord& Control(int32_t i) {
    return g_ControlArray[i];
}

SkinPicture Picture(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_ROUTE_SIMULATION, index, &p);
    return p;
}

SkinPicture Place(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_ROUTE_SIMULATION_PLACES, index, &p);
    return p;
}

void PlaceAt(ControlRecord& c, const SkinPicture& at) {
    c.left = at.x;
    c.top = at.y;
    c.right = int16_t(at.x + at.w - 1);
    c.bottom = int16_t(at.y + at.h - 1);
}

void UsePictures(int32_t control, int32_t first) {
    for (int32_t k = 0; k < 4; ++k)
        Control(control).bitmap[k] = Picture(first + k).picture;
}

// A button at the place of its first picture, or at `place` when given.
void LayButton(int32_t control, int32_t first, int32_t place = -1) {
    ControlRecord& c = Control(control);
    UsePictures(control, first);
    PlaceAt(c, place >= 0 ? Place(place) : Picture(first));
    c.enabled = 1;
    c.state = 0;
}

void LayPlace(int32_t control, int32_t place, uint8_t enabled) {
    ControlRecord& c = Control(control);
    for (uint32_t& b : c.bitmap)
        b = 0;
    PlaceAt(c, Place(place));
    c.enabled = enabled;
    c.state = 0;
}

void Ungrey(int32_t control) {
    if (Control(control).state == 3) Control(control).state = 0;
}

void Grey(int32_t control) {
    Control(control).state = 3;
}

void CarPosition(int32_t* x, int32_t* y) {
    *x = g_VehicleState.x;
    *y = g_VehicleState.y;
    if ((*x == 0 || *y == 0) && g_EngineParams != nullptr) {
        *x = g_EngineParams->start.x;
        *y = g_EngineParams->start.y;
    }
}

void KeepCarForPausedView() {
    int32_t x = 0, y = 0;
    CarPosition(&x, &y);
    *s_State.pausedX = x;
    *s_State.pausedY = y;
}

void PanPausedView() {
    PaintRouteSimulationScreen();
}

int32_t Stop() {
    EndSimulationDrive();
    const int32_t opener = int32_t(s_State.opener);
    if (opener == 609 || opener == 610) return SwitchScreen(ROUTE_SIMULATION_SCREEN_ID, opener);
    if (opener != 650) return ReturnToMap();
    MainSettings* s = g_MainSettings;
    if (s != nullptr) {
        if (g_DemoSavedViewMode != 2 && g_DemoSavedViewMode != NONE)
            s->MapViewMode = g_DemoSavedViewMode;
        // A saved level of 3 is the demonstration's own: the current level stays.
        if (g_DemoSavedScaleLevel != 3 && g_DemoSavedScaleLevel != NONE)
            s->ScaleLevel = int16_t(g_DemoSavedScaleLevel);
        if (g_DemoSavedLayerProfile != -1 &&
            uint32_t(g_DemoSavedLayerProfile) != s->LayerProfileMode) {
            s->LayerProfileMode = uint32_t(g_DemoSavedLayerProfile);
            ApplyMapLayerProfile(g_DemoSavedLayerProfile);
        }
    }
    g_DemoSavedViewMode = NONE;
    g_DemoSavedScaleLevel = NONE;
    g_DemoSavedLayerProfile = -1;
    return SwitchScreen(ROUTE_SIMULATION_SCREEN_ID, 650);
}

int32_t OpenDetails() {
    if (s_State.demoOpener || !RoutePresent()) return ROUTE_SIMULATION_SCREEN_ID;
    int32_t metres = 0, seconds = 0;
    GetRemainingToWaypoint(-1, &metres, &seconds);
    if (metres <= DETAILS_MIN_METRES) return ROUTE_SIMULATION_SCREEN_ID;
    g_RouteDetailToggle = g_RouteDetailToggle != 0 ? 0 : 1;
    StopScreenTimer(ROUTE_SIMULATION_SCREEN_ID);
    OpenRouteDetailScreen(ROUTE_SIMULATION_SCREEN_ID, 0);
    return 636;
}

int32_t ChangeSpeed(int32_t step) {
    MainSettings* s = g_MainSettings;
    const int32_t next = s_State.speedIndex + step;
    if (next < 0 || next > 4) return ROUTE_SIMULATION_SCREEN_ID;
    s_State.speedIndex = int16_t(next);
    if (s != nullptr) s->DemoSpeed = kSimulationSpeeds[next];
    return ROUTE_SIMULATION_SCREEN_ID;
}

} // namespace

void LayoutRouteSimulationScreen() {
    ClearControlArray();
    if (!s_State.demoOpener) {
        LayButton(SIM_SLOWER, RS_SLOWER);
        LayButton(SIM_SPEED, RS_SPEEDS + s_State.speedIndex);
        for (uint32_t& b : Control(SIM_SPEED).bitmap)
            b = Picture(RS_SPEEDS + s_State.speedIndex).picture;
        Grey(SIM_SPEED);
        LayButton(SIM_FASTER, RS_FASTER);
        LayButton(SIM_PAUSE, RS_PAUSE);
        LayButton(SIM_STOP, RS_STOP);
        LayButton(SIM_REPEAT, RS_REPEAT);
        LayButton(SIM_ZOOM_OUT, RS_ZOOM_OUT);
        LayButton(SIM_ZOOM_IN, RS_ZOOM_IN);
        LayButton(SIM_FOLD, RS_FOLD_OPEN);
        Control(SIM_FOLD).enabled = 0;
    } else {
        LayButton(SIM_PAUSE, RS_PAUSE, RS_DEMO_PAUSE);
        LayButton(SIM_STOP, RS_STOP, RS_DEMO_PAUSE + 1);
        LayButton(SIM_ZOOM_OUT, RS_ZOOM_OUT, RS_DEMO_PAUSE + 2);
        LayButton(SIM_ZOOM_IN, RS_ZOOM_IN, RS_DEMO_PAUSE + 3);
        LayButton(SIM_FOLD, RS_FOLD_OPEN, RS_DEMO_PAUSE + 4);
    }
    LayPlace(SIM_AREA, RS_AREA_PLACE, 0);
    LayButton(SIM_HIDE_PANEL, RS_HIDE_PANEL);
    Control(SIM_HIDE_PANEL).enabled = 0;
    LayButton(SIM_SHOW_PANEL, RS_SHOW_PANEL);
    Control(SIM_SHOW_PANEL).enabled = 0;
    const int32_t opener = int32_t(s_State.opener);
    LayPlace(SIM_DETAILS, RS_DETAILS_PLACE, opener == 609 || opener == 610 ? 0 : 1);
    s_List.count = SIMULATION_FIRST_SHARED;
    s_List.count = int16_t(MapScreenLayout(ROUTE_SIMULATION_SCREEN_ID, SIMULATION_FIRST_SHARED));
    RegisterControlGroup(&s_Focus, FOCUS_SCREEN, &s_List);
}

void RelayoutSimulationByPictures(int32_t count, int32_t highway) {
    RouteSimulationState& st = s_State;
    const bool paused = Paused(), route = RoutePresent();
    for (int32_t c : {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_STOP, SIM_REPEAT, SIM_FOLD})
        Control(c).enabled = 1;
    PlaceAt(Control(SIM_AREA),
            Place(highway != 0 && !paused ? RS_AREA_HIGHWAY_PLACE : RS_AREA_PLACE));
    Control(SIM_AREA).enabled = 1;
    if (!paused) {
        Ungrey(SIM_SLOWER);
        Ungrey(SIM_FASTER);
        if (st.speedIndex == 0) Grey(SIM_SLOWER);
        if (st.speedIndex == 4) Grey(SIM_FASTER);
        UsePictures(SIM_PAUSE, RS_PAUSE);
    } else {
        Grey(SIM_SLOWER);
        Grey(SIM_FASTER);
        UsePictures(SIM_PAUSE, RS_RESUME);
    }
    Grey(SIM_SPEED);
    if (count != 0) {
        if (st.panelShown != 0) {
            Control(SIM_SHOW_PANEL).enabled = 0;
            Control(SIM_HIDE_PANEL).enabled = 1;
            PlaceJunctionPanelButton(SIM_HIDE_PANEL);
        } else {
            Control(SIM_HIDE_PANEL).enabled = 0;
            Control(SIM_SHOW_PANEL).enabled = 1;
        }
    } else {
        st.panelShown = 1;
        Control(SIM_HIDE_PANEL).enabled = 0;
        Control(SIM_SHOW_PANEL).enabled = 0;
    }
    if (count == 0 || g_JunctionPanelDrawn == 0) {
        for (int32_t c : {SIM_ZOOM_OUT, SIM_ZOOM_IN, SIM_FOLD})
            Control(c).enabled = 1;
        Control(SIM_AREA).enabled = route ? 1 : 0;
        Control(SIM_DETAILS).enabled = route && highway == 0 ? 1 : 0;
    } else {
        Control(SIM_AREA).enabled = 0;
        Control(SIM_DETAILS).enabled = 0;
        if (g_SidePanelWidth > g_ScreenWidth / 2) {
            Control(SIM_ZOOM_OUT).enabled = 0;
            Control(SIM_ZOOM_IN).enabled = 0;
            LayoutMapButtonBar(SIMULATION_FIRST_SHARED, 0);
            Control(SIM_FOLD).alwaysPaint = 1;
        } else {
            Control(SIM_ZOOM_OUT).enabled = 1;
            Control(SIM_ZOOM_IN).enabled = 1;
            if (st.demoOpener) Control(SIM_FOLD).alwaysPaint = 1;
        }
    }
    if (st.demoOpener) {
        if (st.folded == 0) {
            Control(SIM_PAUSE).enabled = 1;
            Control(SIM_STOP).enabled = 1;
            UsePictures(SIM_FOLD, RS_FOLD_OPEN);
            PlaceAt(Control(SIM_FOLD), Place(RS_DEMO_PAUSE + 4));
        } else {
            Control(SIM_PAUSE).enabled = 0;
            Control(SIM_STOP).enabled = 0;
            UsePictures(SIM_FOLD, RS_FOLDED);
            PlaceAt(
                Control(SIM_FOLD),
                Place(g_NaviConfig.LayoutVariant == 1 ? RS_DEMO_PAUSE + 4 : RS_DEMO_FOLDED_PLACE));
        }
        // The route screens' own buttons are not laid out for a demonstration.
        for (int32_t c : {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_REPEAT})
            Control(c).enabled = 0;
    } else {
        for (uint32_t& b : Control(SIM_SPEED).bitmap)
            b = Picture(RS_SPEEDS + st.speedIndex).picture;
    }
    if (count != 0 && st.panelShown != 0)
        for (int32_t c :
             {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_STOP, SIM_REPEAT, SIM_FOLD})
            Control(c).enabled = 0;
}

void MarkSimulationRepaint(int32_t count, int32_t junctionDrawn) {
    for (int32_t c : {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_STOP, SIM_REPEAT, SIM_FOLD,
                      SIM_HIDE_PANEL})
        Control(c).alwaysPaint = 0;
    if (count == 0 || junctionDrawn == 0) return;
    for (int32_t c :
         {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_REPEAT, SIM_FOLD, SIM_HIDE_PANEL})
        Control(c).alwaysPaint = 1;
    if (g_SidePanelWidth >= g_ScreenWidth || s_State.demoOpener) Control(SIM_STOP).alwaysPaint = 1;
}

void OpenRouteSimulationScreen(int32_t from, int32_t param) {
    s_State.opener = uint32_t(from);
    s_State.openerParam = uint32_t(param);
    s_State.demoOpener = from == 609 || from == 610 || from == 650;
    g_RouteDetailToggle = 0;
    InitRouteSimulationScreen();
    s_Focus = 0;
    if (s_State.demoOpener) {
        s_Focus = SIM_FOLD;
        s_State.folded = 0;
    }
}

void InitRouteSimulationScreen() {
    s_State.pausedX = g_MainSettings != nullptr ? &g_MainSettings->MapCentreX : &s_OwnPosition[0];
    s_State.pausedY = g_MainSettings != nullptr ? &g_MainSettings->MapCentreY : &s_OwnPosition[1];
    g_DemoDrivePaused = 0;
    s_State.speedIndex = 2;
    s_State.running = 1;
    s_State.panelShown = 1;
    s_State.keptPictureCount = -1;
    if (g_MainSettings != nullptr) g_MainSettings->DemoSpeed = kSimulationSpeeds[2];
    LayoutRouteSimulationScreen();
    DisableZoomButtonsAtLimits(SIM_ZOOM_OUT, SIM_ZOOM_IN);
    ShowWaitCursor();
    StartSimulationView();
    HideWaitCursor();
}

void EnterRouteSimulationScreen(int32_t) {
    LayoutRouteSimulationScreen();
}

void DrawRouteSimulationScreen() {
    if (g_PaintSuspended == 1) {
        MapScreenVoiceStep();
        return;
    }
    ApplyMapViewOption();
    if (g_NaviConfig.CameraAlertMode == 1 && g_MainSettings != nullptr)
        g_MainSettings->MapRedrawRequest = 1;
    const bool paused = Paused();
    uint8_t highway = 0;
    int32_t count = 0;
    if (paused)
        g_SidePanelWidth = 0;
    else
        count = DrawGuidancePictures(&highway);
    s_State.pictureCount = uint16_t(count);
    if (s_State.keptPictureCount != count) {
        SetRedrawMode(1);
        s_State.keptPictureCount = int16_t(count);
    }
    const int32_t shown = s_State.panelShown != 0 ? count : 0;
    int32_t carX = 0, carY = 0;
    CarPosition(&carX, &carY);
    int32_t noticeFlag = 0;
    const char16_t* notice = nullptr;
    if (paused) {
        MapScreenRefresh(*s_State.pausedX, *s_State.pausedY, 0, 0);
    } else {
        notice = UpdateDistrictFmText(carX, carY, 1, &noticeFlag);
        MapScreenRefresh(carX, carY, shown, highway);
    }
    DrawJunctionPanel(carX, carY, shown, highway);
    UpdateZoomButtons(SIM_ZOOM_OUT, SIM_ZOOM_IN);
    MapScreenDraw(SIMULATION_FIRST_SHARED, count);
    RelayoutSimulationByPictures(count, highway);
    MarkSimulationRepaint(count, g_JunctionPanelDrawn);
    if (!paused && (count == 0 || g_JunctionPanelDrawn == 0 || s_State.panelShown == 0))
        DrawNextManeuverBox(count != 0 && s_State.panelShown != 0 ? 1 : 0, int8_t(highway));
    if (paused)
        DrawMapInfoPanel(*s_State.pausedX, *s_State.pausedY, 0, int16_t(count),
                         GetDisplaySurface());
    else
        DrawMapInfoPanel(carX, carY, 0, int16_t(count), GetDisplaySurface());
    SetFocusControl(&s_List, s_Focus == NO_FOCUS ? -1 : s_Focus, GetDisplaySurface());
    PaintControls(&s_List);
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

int32_t HandleRouteSimulationCommand(int32_t index) {
    const int32_t shared =
        MapScreenCommand(int16_t(index), SIMULATION_FIRST_SHARED, ROUTE_SIMULATION_SCREEN_ID);
    if (shared != NOT_A_MAP_COMMAND) return shared;
    switch (index) {
    case SIM_SLOWER:
        return ChangeSpeed(-1);
    case SIM_FASTER:
        return ChangeSpeed(1);
    case SIM_PAUSE:
        if (!Paused()) {
            g_DemoDrivePaused = 1;
            KeepCarForPausedView();
        } else {
            g_DemoDrivePaused = 0;
        }
        SetRedrawMode(1);
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_STOP:
        return Stop();
    case SIM_REPEAT:
        RepeatGuidancePrompt();
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_ZOOM_OUT:
        if (ZoomStep(0) == 0)
            Grey(SIM_ZOOM_OUT);
        else
            Control(SIM_ZOOM_IN).state = 0;
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_ZOOM_IN:
        if (ZoomStep(ZOOM_IN) == 0)
            Grey(SIM_ZOOM_IN);
        else
            Control(SIM_ZOOM_OUT).state = 0;
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_FOLD:
        s_State.folded = s_State.folded != 0 ? 0 : 1;
        SetRedrawMode(1);
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_HIDE_PANEL:
        s_State.panelShown = 0;
        SetRedrawMode(1);
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_SHOW_PANEL:
        s_State.panelShown = 1;
        SetRedrawMode(1);
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_DETAILS:
        return OpenDetails();
    default:
        return ROUTE_SIMULATION_SCREEN_ID;
    }
}

int32_t HandleRouteSimulationKey(InputEvent* e) {
    const int32_t k = e->key;
    const bool paused = Paused();
    if (k == 0) {
        if (s_Focus == NO_FOCUS) {
            s_Focus = 0;
            return ROUTE_SIMULATION_SCREEN_ID;
        }
        return HandleRouteSimulationCommand(s_Focus);
    }
    if (k == 1) {
        if (paused) s_Focus = NO_FOCUS;
        return ROUTE_SIMULATION_SCREEN_ID;
    }
    if (k >= 2 && k <= 9) {
        if (paused && s_Focus == NO_FOCUS)
            return RunKeyBinding(ROUTE_SIMULATION_SCREEN_ID, 0, k, PaintRouteSimulationScreen);
        if (s_Focus != NO_FOCUS) {
            const int32_t next =
                MoveFocus(FOCUS_SCREEN, s_Focus, KeyToDirection(k), &g_FocusGroupTable);
            if (next != -1) s_Focus = uint16_t(next);
        }
        return ROUTE_SIMULATION_SCREEN_ID;
    }
    if (k == 13)
        return paused ? ROUTE_SIMULATION_SCREEN_ID : HandleRouteSimulationCommand(SIM_SLOWER);
    if (k == 11 || k == 12 || k == 16 || k == 17 || k == 55 || (k >= 57 && k <= 60))
        return RunKeyBinding(ROUTE_SIMULATION_SCREEN_ID, 0, k, PaintRouteSimulationScreen);
    return ROUTE_SIMULATION_SCREEN_ID;
}

int32_t OnRouteSimulationInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_SIMULATION_SCREEN_ID;
    if (e->type == 0) return HandleRouteSimulationKey(e);
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(&s_List, e);
        if (!Paused()) {
            if (hit >= 0) {
                s_Focus = uint16_t(hit);
                PressControl(int16_t(hit), &s_List);
            }
            return ROUTE_SIMULATION_SCREEN_ID;
        }
        if (hit == -1 && IsOnMapArea(int16_t(e->x), int16_t(e->y)) == 1) {
            s_Focus = NO_FOCUS;
            MapPanInput(e, s_State.pausedX, s_State.pausedY, PanPausedView);
            return ROUTE_SIMULATION_SCREEN_ID;
        }
        if (hit >= 0) {
            s_Focus = uint16_t(hit);
            PressControl(int16_t(hit), &s_List);
        } else if (hit == -2) {
            s_Focus = NO_FOCUS;
        }
        return ROUTE_SIMULATION_SCREEN_ID;
    }
    if (e->type == 2 && s_Focus != NO_FOCUS) {
        const int32_t hit = ControlHitTest(&s_List, e);
        const int32_t focus = s_Focus;
        if (hit == focus) {
            const int32_t next = HandleRouteSimulationCommand(focus);
            if (next == ROUTE_SIMULATION_SCREEN_ID) ReleaseControl(focus, &s_List);
            return next;
        }
        ReleaseControl(focus, &s_List);
    }
    return ROUTE_SIMULATION_SCREEN_ID;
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

void PauseSimulationDrive() {
    if (GetCurrentScreen() != ROUTE_SIMULATION_SCREEN_ID || s_State.running == 0 || Paused())
        return;
    g_DemoDrivePaused = 1;
    KeepCarForPausedView();
}

int32_t GetSimulationOpener() {
    return int32_t(s_State.opener);
}

int32_t RouteSimulationRunning() {
    return s_State.running;
}

int32_t RouteSimulationPanelOn() {
    return s_State.panelShown;
}

int32_t RouteSimulationFolded() {
    return s_State.folded;
}

int32_t RouteSimulationSpeedIndex() {
    return s_State.speedIndex;
}

void RouteSimulationPausedPosition(int32_t* x, int32_t* y) {
    *x = s_State.pausedX != nullptr ? *s_State.pausedX : s_OwnPosition[0];
    *y = s_State.pausedY != nullptr ? *s_State.pausedY : s_OwnPosition[1];
}

bool OpenSimulationOnHostRequest() {
    if (!port::DebugSwitchOn("simulate") || !RoutePresent()) return false;
    port::SetDebugSwitch("simulate", false); // once per start
    OpenRouteSimulationScreen(MAIN_MAP_SCREEN, 0);
    SetCurrentScreen(ROUTE_SIMULATION_SCREEN_ID);
    return true;
}
