/*
 * Runs the screen on which the car is driven along the planned route as a simulation, with buttons
 * for speed, pause, zoom and the junction panel. Opening resets the drive state, lays out the
 * controls and starts the simulation view; each draw then refreshes the map, works out anew which
 * controls are enabled, and paints them. Keys and touches become a control index, and the command
 * handler returns the id of the screen to show next. The flag g_DemoDrivePaused switches between
 * following the car and showing a map centre that the user can pan. Openers 609, 610 and 650 count
 * as demonstrations and get a smaller set of buttons.
 */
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
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/demo/demo_routes.h"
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

// With this distance or less left to drive, the route details do not open.
constexpr int32_t DETAILS_MIN_METRES = 20;

struct RouteSimulationState {
    uint32_t opener, openerParam; // the opener is g_SimulationScreenFrom
    bool demoOpener;
    int32_t *pausedX, *pausedY; // the map centre of the settings, or s_OwnPosition
    uint16_t running;
    // Index into kSimulationSpeeds, kept in 0..4 by ChangeSpeed; a drive starts at 2.
    int16_t speedIndex;
    uint16_t folded;
    uint16_t panelShown;
    uint16_t pictureCount;
    // The picture count of the previous draw. It starts at -1, which differs from a count of 0 or
    // more, so the first draw also asks for redraw mode 1.
    int16_t keptPictureCount;
};
int32_t s_OwnPosition[2]; // without settings
RouteSimulationState s_RouteSimulationState{
    0, 0, false, &s_OwnPosition[0], &s_OwnPosition[1], 0, 2, 0, 1, 0, -1};
uint16_t s_RouteSimulationFocus = NO_FOCUS;
ControlList s_RouteSimulationList = {int16_t(SIMULATION_FIRST_SHARED + MAP_BUTTON_COUNT),
                                     g_ControlArray};

bool Paused() {
    return g_DemoDrivePaused.load() != 0;
}

ControlRecord& RouteSimulationControlAt(int32_t i) {
    return g_ControlArray[i];
}

SkinPicture RouteSimulationPicture(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_ROUTE_SIMULATION, index, &p);
    return p;
}

SkinPicture RouteSimulationPlaceAt(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_ROUTE_SIMULATION_PLACES, index, &p);
    return p;
}

// Control rectangles include their right and bottom edges: a picture 40 wide at x 100 covers
// 100..139.
void RouteSimulationPlaceAt(ControlRecord& c, const SkinPicture& at) {
    c.left = at.x;
    c.top = at.y;
    c.right = int16_t(at.x + at.w - 1);
    c.bottom = int16_t(at.y + at.h - 1);
}

// first must begin a run of four pictures, one for each bitmap slot of the control.
void RouteSimulationUsePictures(int32_t control, int32_t first) {
    for (int32_t k = 0; k < 4; ++k)
        RouteSimulationControlAt(control).bitmap[k] = RouteSimulationPicture(first + k).picture;
}

// A button at the place of its first picture, or at `place` when given.
void LayButton(int32_t control, int32_t first, int32_t place = -1) {
    ControlRecord& c = RouteSimulationControlAt(control);
    RouteSimulationUsePictures(control, first);
    RouteSimulationPlaceAt(c, place >= 0 ? RouteSimulationPlaceAt(place)
                                         : RouteSimulationPicture(first));
    c.enabled = 1;
    c.state = 0;
}

// Gives a control a rectangle but no pictures; the rectangle comes from the separate skin of
// places.
void LayPlace(int32_t control, int32_t place, uint8_t enabled) {
    ControlRecord& c = RouteSimulationControlAt(control);
    for (uint32_t& b : c.bitmap)
        b = 0;
    RouteSimulationPlaceAt(c, RouteSimulationPlaceAt(place));
    c.enabled = enabled;
    c.state = 0;
}

// Touches only state 3, the one RouteSimulationGrey sets, so that another state survives the
// relayout done on each draw.
void RouteSimulationUngrey(int32_t control) {
    if (RouteSimulationControlAt(control).state == 3) RouteSimulationControlAt(control).state = 0;
}

void RouteSimulationGrey(int32_t control) {
    RouteSimulationControlAt(control).state = 3;
}

// A zero in either coordinate counts as no position yet, and the start point of the route engine
// stands in for both. Without engine parameters the values stay as read.
void RouteSimulationCarPosition(int32_t* x, int32_t* y) {
    *x = g_VehicleState.x;
    *y = g_VehicleState.y;
    if ((*x == 0 || *y == 0) && g_EngineParams != nullptr) {
        *x = g_EngineParams->start.x;
        *y = g_EngineParams->start.y;
    }
}

// Starts the paused view at the car. With settings present the pointers lead to their map centre,
// so this moves that centre itself.
void KeepCarForPausedView() {
    int32_t x = 0, y = 0;
    RouteSimulationCarPosition(&x, &y);
    *s_RouteSimulationState.pausedX = x;
    *s_RouteSimulationState.pausedY = y;
}

void PanPausedView() {
    PaintRouteSimulationScreen();
}

int32_t Stop() {
    // Must come before the screen switch: its cleanup runs only while this screen is still the
    // current one.
    EndSimulationDrive();
    const int32_t opener = int32_t(s_RouteSimulationState.opener);
    // Openers 609 and 610 get their screen back with the saved demonstration values left in place;
    // only the 650 path restores and clears them here.
    if (opener == 609 || opener == 610) return SwitchScreen(ROUTE_SIMULATION_SCREEN_ID, opener);
    if (opener != 650) return ReturnToMap();
    MainSettings* s = g_MainSettings;
    if (s != nullptr) {
        if (g_DemoSavedViewMode != 2 && g_DemoSavedViewMode != DEMO_NOTHING_KEPT)
            s->MapViewMode = g_DemoSavedViewMode;
        // A saved level of 3 is the demonstration's own: the current level stays.
        if (g_DemoSavedScaleLevel != 3 && g_DemoSavedScaleLevel != DEMO_NOTHING_KEPT)
            s->ScaleLevel = int16_t(g_DemoSavedScaleLevel);
        // The profile is applied only when it differs from the current one; -1 means that none was
        // saved.
        if (g_DemoSavedLayerProfile != -1 &&
            uint32_t(g_DemoSavedLayerProfile) != s->LayerProfileMode) {
            s->LayerProfileMode = uint32_t(g_DemoSavedLayerProfile);
            ApplyMapLayerProfile(g_DemoSavedLayerProfile);
        }
    }
    // Cleared even when there were no settings to restore, so that a later stop does not pick up
    // old values.
    g_DemoSavedViewMode = DEMO_NOTHING_KEPT;
    g_DemoSavedScaleLevel = DEMO_NOTHING_KEPT;
    g_DemoSavedLayerProfile = -1;
    return SwitchScreen(ROUTE_SIMULATION_SCREEN_ID, 650);
}

int32_t OpenDetails() {
    if (s_RouteSimulationState.demoOpener || !RoutePresent()) return ROUTE_SIMULATION_SCREEN_ID;
    int32_t metres = 0, seconds = 0;
    GetRemainingToWaypoint(-1, &metres, &seconds);
    // metres starts at 0, so the details also stay closed if the query leaves it unset.
    if (metres <= DETAILS_MIN_METRES) return ROUTE_SIMULATION_SCREEN_ID;
    g_RouteDetailToggle = g_RouteDetailToggle != 0 ? 0 : 1;
    StopScreenTimer(ROUTE_SIMULATION_SCREEN_ID);
    OpenRouteDetailScreen(ROUTE_SIMULATION_SCREEN_ID, 0);
    return 636;
}

int32_t ChangeSpeed(int32_t step) {
    MainSettings* s = g_MainSettings;
    // A step past either end is ignored: at index 4, a step of 1 gives 5 and the speed stays as it
    // is. Without settings the index still moves, and only the shown speed changes.
    const int32_t next = s_RouteSimulationState.speedIndex + step;
    if (next < 0 || next > 4) return ROUTE_SIMULATION_SCREEN_ID;
    s_RouteSimulationState.speedIndex = int16_t(next);
    if (s != nullptr) s->DemoSpeed = kSimulationSpeeds[next];
    return ROUTE_SIMULATION_SCREEN_ID;
}

} // namespace

void LayoutRouteSimulationScreen() {
    // g_ControlArray is emptied first, so each control this screen uses has to be laid out again
    // below.
    ClearControlArray();
    if (!s_RouteSimulationState.demoOpener) {
        LayButton(SIM_SLOWER, RS_SLOWER);
        LayButton(SIM_SPEED, RS_SPEEDS + s_RouteSimulationState.speedIndex);
        // LayButton filled the four slots from consecutive pictures, which here would belong to
        // other speeds. At index 2 it took RS_SPEEDS + 2 to RS_SPEEDS + 5; the loop puts RS_SPEEDS
        // + 2 in all four.
        for (uint32_t& b : RouteSimulationControlAt(SIM_SPEED).bitmap)
            b = RouteSimulationPicture(RS_SPEEDS + s_RouteSimulationState.speedIndex).picture;
        // The speed control is an indicator only: it is kept grey, and the command handler has no
        // case for it.
        RouteSimulationGrey(SIM_SPEED);
        LayButton(SIM_FASTER, RS_FASTER);
        LayButton(SIM_PAUSE, RS_PAUSE);
        LayButton(SIM_STOP, RS_STOP);
        LayButton(SIM_REPEAT, RS_REPEAT);
        LayButton(SIM_ZOOM_OUT, RS_ZOOM_OUT);
        LayButton(SIM_ZOOM_IN, RS_ZOOM_IN);
        LayButton(SIM_FOLD, RS_FOLD_OPEN);
        RouteSimulationControlAt(SIM_FOLD).enabled = 0;
    } else {
        // The demonstration uses the ordinary button pictures but other places: RS_DEMO_PAUSE and
        // the four entries after it hold pause, stop, zoom out, zoom in and fold, in that order.
        LayButton(SIM_PAUSE, RS_PAUSE, RS_DEMO_PAUSE);
        LayButton(SIM_STOP, RS_STOP, RS_DEMO_PAUSE + 1);
        LayButton(SIM_ZOOM_OUT, RS_ZOOM_OUT, RS_DEMO_PAUSE + 2);
        LayButton(SIM_ZOOM_IN, RS_ZOOM_IN, RS_DEMO_PAUSE + 3);
        LayButton(SIM_FOLD, RS_FOLD_OPEN, RS_DEMO_PAUSE + 4);
    }
    LayPlace(SIM_AREA, RS_AREA_PLACE, 0);
    LayButton(SIM_HIDE_PANEL, RS_HIDE_PANEL);
    RouteSimulationControlAt(SIM_HIDE_PANEL).enabled = 0;
    LayButton(SIM_SHOW_PANEL, RS_SHOW_PANEL);
    RouteSimulationControlAt(SIM_SHOW_PANEL).enabled = 0;
    const int32_t opener = int32_t(s_RouteSimulationState.opener);
    LayPlace(SIM_DETAILS, RS_DETAILS_PLACE, opener == 609 || opener == 610 ? 0 : 1);
    // The list first covers only this screen's own controls. MapScreenLayout adds the shared map
    // buttons from SIMULATION_FIRST_SHARED on, and its result becomes the count that hit tests,
    // focus and painting work with.
    s_RouteSimulationList.count = SIMULATION_FIRST_SHARED;
    s_RouteSimulationList.count =
        int16_t(MapScreenLayout(ROUTE_SIMULATION_SCREEN_ID, SIMULATION_FIRST_SHARED));
    RegisterControlGroup(&s_RouteSimulationFocus, FOCUS_SCREEN, &s_RouteSimulationList);
}

// Runs on each full draw and derives the enabled flags afresh. The blocks override one another
// from top to bottom: a general enable, then pause, hide and show buttons, drawn junction panel,
// demonstration set, and last the shown panel. Moving a block changes which rule wins.
void RelayoutSimulationByPictures(int32_t count, int32_t highway) {
    RouteSimulationState& st = s_RouteSimulationState;
    const bool paused = Paused(), route = RoutePresent();
    for (int32_t c : {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_STOP, SIM_REPEAT, SIM_FOLD})
        RouteSimulationControlAt(c).enabled = 1;
    RouteSimulationPlaceAt(
        RouteSimulationControlAt(SIM_AREA),
        RouteSimulationPlaceAt(highway != 0 && !paused ? RS_AREA_HIGHWAY_PLACE : RS_AREA_PLACE));
    RouteSimulationControlAt(SIM_AREA).enabled = 1;
    if (!paused) {
        // Both are freed first and then the end that was reached is greyed again, so at index 4
        // only SIM_FASTER stays grey.
        RouteSimulationUngrey(SIM_SLOWER);
        RouteSimulationUngrey(SIM_FASTER);
        if (st.speedIndex == 0) RouteSimulationGrey(SIM_SLOWER);
        if (st.speedIndex == 4) RouteSimulationGrey(SIM_FASTER);
        RouteSimulationUsePictures(SIM_PAUSE, RS_PAUSE);
    } else {
        RouteSimulationGrey(SIM_SLOWER);
        RouteSimulationGrey(SIM_FASTER);
        RouteSimulationUsePictures(SIM_PAUSE, RS_RESUME);
    }
    RouteSimulationGrey(SIM_SPEED);
    if (count != 0) {
        // With pictures present, just one of the hide and show buttons is enabled.
        if (st.panelShown != 0) {
            RouteSimulationControlAt(SIM_SHOW_PANEL).enabled = 0;
            RouteSimulationControlAt(SIM_HIDE_PANEL).enabled = 1;
            PlaceJunctionPanelButton(SIM_HIDE_PANEL);
        } else {
            RouteSimulationControlAt(SIM_HIDE_PANEL).enabled = 0;
            RouteSimulationControlAt(SIM_SHOW_PANEL).enabled = 1;
        }
    } else {
        // Without pictures a hidden panel is forgotten, so the next junction opens it again. A
        // pause has the same effect, because the draw passes a count of 0 while paused.
        st.panelShown = 1;
        RouteSimulationControlAt(SIM_HIDE_PANEL).enabled = 0;
        RouteSimulationControlAt(SIM_SHOW_PANEL).enabled = 0;
    }
    // Pictures alone are not enough to take the area and details controls away; the panel must
    // really have been drawn.
    if (count == 0 || g_JunctionPanelDrawn == 0) {
        for (int32_t c : {SIM_ZOOM_OUT, SIM_ZOOM_IN, SIM_FOLD})
            RouteSimulationControlAt(c).enabled = 1;
        RouteSimulationControlAt(SIM_AREA).enabled = route ? 1 : 0;
        RouteSimulationControlAt(SIM_DETAILS).enabled = route && highway == 0 ? 1 : 0;
    } else {
        RouteSimulationControlAt(SIM_AREA).enabled = 0;
        RouteSimulationControlAt(SIM_DETAILS).enabled = 0;
        // The zoom buttons go only when the panel takes more than half the width: on a screen 800
        // wide, 400 keeps them and 401 disables them.
        if (g_SidePanelWidth > g_ScreenWidth / 2) {
            RouteSimulationControlAt(SIM_ZOOM_OUT).enabled = 0;
            RouteSimulationControlAt(SIM_ZOOM_IN).enabled = 0;
            LayoutMapButtonBar(SIMULATION_FIRST_SHARED, 0);
            RouteSimulationControlAt(SIM_FOLD).alwaysPaint = 1;
        } else {
            RouteSimulationControlAt(SIM_ZOOM_OUT).enabled = 1;
            RouteSimulationControlAt(SIM_ZOOM_IN).enabled = 1;
            if (st.demoOpener) RouteSimulationControlAt(SIM_FOLD).alwaysPaint = 1;
        }
    }
    if (st.demoOpener) {
        // Folding takes pause and stop away and leaves the fold button, which changes its pictures
        // and moves to a place of its own unless LayoutVariant is 1.
        if (st.folded == 0) {
            RouteSimulationControlAt(SIM_PAUSE).enabled = 1;
            RouteSimulationControlAt(SIM_STOP).enabled = 1;
            RouteSimulationUsePictures(SIM_FOLD, RS_FOLD_OPEN);
            RouteSimulationPlaceAt(RouteSimulationControlAt(SIM_FOLD),
                                   RouteSimulationPlaceAt(RS_DEMO_PAUSE + 4));
        } else {
            RouteSimulationControlAt(SIM_PAUSE).enabled = 0;
            RouteSimulationControlAt(SIM_STOP).enabled = 0;
            RouteSimulationUsePictures(SIM_FOLD, RS_FOLDED);
            RouteSimulationPlaceAt(RouteSimulationControlAt(SIM_FOLD),
                                   RouteSimulationPlaceAt(g_NaviConfig.LayoutVariant == 1
                                                              ? RS_DEMO_PAUSE + 4
                                                              : RS_DEMO_FOLDED_PLACE));
        }
        // The route screens' own buttons are not laid out for a demonstration.
        for (int32_t c : {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_REPEAT})
            RouteSimulationControlAt(c).enabled = 0;
    } else {
        // ChangeSpeed alters only the index; the new speed picture reaches the control here, on
        // the next draw.
        for (uint32_t& b : RouteSimulationControlAt(SIM_SPEED).bitmap)
            b = RouteSimulationPicture(RS_SPEEDS + st.speedIndex).picture;
    }
    // Kept last so that it wins over the enables above: while the panel is shown with pictures,
    // the drive buttons are off for both kinds of opener.
    if (count != 0 && st.panelShown != 0)
        for (int32_t c :
             {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_STOP, SIM_REPEAT, SIM_FOLD})
            RouteSimulationControlAt(c).enabled = 0;
}

// Raises alwaysPaint only for a frame with pictures and a drawn junction panel. The flags are
// cleared first so that they do not outlast the panel. SIM_STOP is added only when the panel
// covers the full width or in a demonstration.
void MarkSimulationRepaint(int32_t count, int32_t junctionDrawn) {
    for (int32_t c : {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_STOP, SIM_REPEAT, SIM_FOLD,
                      SIM_HIDE_PANEL})
        RouteSimulationControlAt(c).alwaysPaint = 0;
    if (count == 0 || junctionDrawn == 0) return;
    for (int32_t c :
         {SIM_SLOWER, SIM_SPEED, SIM_FASTER, SIM_PAUSE, SIM_REPEAT, SIM_FOLD, SIM_HIDE_PANEL})
        RouteSimulationControlAt(c).alwaysPaint = 1;
    if (g_SidePanelWidth >= g_ScreenWidth || s_RouteSimulationState.demoOpener)
        RouteSimulationControlAt(SIM_STOP).alwaysPaint = 1;
}

void OpenRouteSimulationScreen(int32_t from, int32_t param) {
    s_RouteSimulationState.opener = uint32_t(from);
    s_RouteSimulationState.openerParam = uint32_t(param);
    // Has to be set before InitRouteSimulationScreen, whose layout chooses the button set by it.
    s_RouteSimulationState.demoOpener = from == 609 || from == 610 || from == 650;
    g_RouteDetailToggle = 0;
    InitRouteSimulationScreen();
    s_RouteSimulationFocus = 0;
    if (s_RouteSimulationState.demoOpener) {
        s_RouteSimulationFocus = SIM_FOLD;
        // The relayout reads folded only for a demonstration, so it is reset only there.
        s_RouteSimulationState.folded = 0;
    }
}

void InitRouteSimulationScreen() {
    // The pointers are taken anew on each start. With settings they point into that object, so
    // panning the paused view changes the stored map centre directly.
    s_RouteSimulationState.pausedX =
        g_MainSettings != nullptr ? &g_MainSettings->MapCentreX : &s_OwnPosition[0];
    s_RouteSimulationState.pausedY =
        g_MainSettings != nullptr ? &g_MainSettings->MapCentreY : &s_OwnPosition[1];
    g_DemoDrivePaused = 0;
    // Set before the layout below, which picks the speed picture by this index.
    s_RouteSimulationState.speedIndex = 2;
    s_RouteSimulationState.running = 1;
    s_RouteSimulationState.panelShown = 1;
    s_RouteSimulationState.keptPictureCount = -1;
    if (g_MainSettings != nullptr) g_MainSettings->DemoSpeed = kSimulationSpeeds[2];
    LayoutRouteSimulationScreen();
    // Must follow the layout, because LayButton sets the state of each button back to 0 and would
    // undo the greying.
    DisableZoomButtonsAtLimits(SIM_ZOOM_OUT, SIM_ZOOM_IN);
    ShowWaitCursor();
    StartSimulationView();
    HideWaitCursor();
}

// Only rebuilds the controls; speed, pause and the paused position are kept, unlike in
// InitRouteSimulationScreen.
void EnterRouteSimulationScreen(int32_t) {
    LayoutRouteSimulationScreen();
}

void DrawRouteSimulationScreen() {
    // While painting is suspended only the voice step runs, and no control or map state is touched
    // here.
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
    // A paused frame draws no guidance pictures. The side panel width is zeroed so that the width
    // of an earlier junction does not linger, and count stays 0.
    if (paused)
        g_SidePanelWidth = 0;
    else
        count = DrawGuidancePictures(&highway);
    s_RouteSimulationState.pictureCount = uint16_t(count);
    // Redraw mode 1 is requested only when the number of pictures changes, not on each frame.
    if (s_RouteSimulationState.keptPictureCount != count) {
        SetRedrawMode(1);
        s_RouteSimulationState.keptPictureCount = int16_t(count);
    }
    // The map and the junction panel get 0 when the user has hidden the panel, while the relayout
    // still gets the real count and can offer the show button.
    const int32_t shown = s_RouteSimulationState.panelShown != 0 ? count : 0;
    int32_t carX = 0, carY = 0;
    RouteSimulationCarPosition(&carX, &carY);
    int32_t noticeFlag = 0;
    const char16_t* notice = nullptr;
    // The paused map stays at the panned centre and asks for no district notice. In a running
    // drive the notice and its flag are fetched here and handed to the voice near the end of the
    // draw.
    if (paused) {
        MapScreenRefresh(*s_RouteSimulationState.pausedX, *s_RouteSimulationState.pausedY, 0, 0);
    } else {
        notice = UpdateDistrictFmText(carX, carY, 1, &noticeFlag);
        MapScreenRefresh(carX, carY, shown, highway);
    }
    DrawJunctionPanel(carX, carY, shown, highway);
    UpdateZoomButtons(SIM_ZOOM_OUT, SIM_ZOOM_IN);
    MapScreenDraw(SIMULATION_FIRST_SHARED, count);
    // The controls are settled here, after the junction panel has been drawn and before they are
    // painted, since both calls depend on g_JunctionPanelDrawn.
    RelayoutSimulationByPictures(count, highway);
    MarkSimulationRepaint(count, g_JunctionPanelDrawn);
    // The next-manoeuvre box appears only in a running drive whose junction panel is not in view:
    // no pictures, not drawn, or hidden by the user.
    if (!paused &&
        (count == 0 || g_JunctionPanelDrawn == 0 || s_RouteSimulationState.panelShown == 0))
        DrawNextManeuverBox(count != 0 && s_RouteSimulationState.panelShown != 0 ? 1 : 0,
                            int8_t(highway));
    // While paused the bar is given the panned centre, so it names the road there and not the one
    // the car is on.
    if (paused)
        DrawMapInfoPanel(*s_RouteSimulationState.pausedX, *s_RouteSimulationState.pausedY, 0,
                         int16_t(count), GetDisplaySurface());
    else
        DrawMapInfoPanel(carX, carY, 0, int16_t(count), GetDisplaySurface());
    // The focus is kept as an unsigned 16-bit value, so NO_FOCUS has to be turned into the -1
    // passed for no control.
    SetFocusControl(&s_RouteSimulationList,
                    s_RouteSimulationFocus == NO_FOCUS ? -1 : s_RouteSimulationFocus,
                    GetDisplaySurface());
    PaintControls(&s_RouteSimulationList);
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
    // The shared map buttons are tried first; NOT_A_MAP_COMMAND means that the index belongs to
    // this screen.
    const int32_t shared =
        MapScreenCommand(int16_t(index), SIMULATION_FIRST_SHARED, ROUTE_SIMULATION_SCREEN_ID);
    if (shared != NOT_A_MAP_COMMAND) return shared;
    switch (index) {
    case SIM_SLOWER:
        return ChangeSpeed(-1);
    case SIM_FASTER:
        return ChangeSpeed(1);
    case SIM_PAUSE:
        // Pausing stores the car's position as the starting centre for panning. Resuming needs no
        // position, because the next draw follows the car again.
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
        // A step that returns 0 could not be made, so its own button is greyed. A step that worked
        // frees the opposite button, since there is now room in that direction.
        if (ZoomStep(0) == 0)
            RouteSimulationGrey(SIM_ZOOM_OUT);
        else
            RouteSimulationControlAt(SIM_ZOOM_IN).state = 0;
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_ZOOM_IN:
        if (ZoomStep(ZOOM_IN) == 0)
            RouteSimulationGrey(SIM_ZOOM_IN);
        else
            RouteSimulationControlAt(SIM_ZOOM_OUT).state = 0;
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_FOLD:
        s_RouteSimulationState.folded = s_RouteSimulationState.folded != 0 ? 0 : 1;
        SetRedrawMode(1);
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_HIDE_PANEL:
        s_RouteSimulationState.panelShown = 0;
        SetRedrawMode(1);
        return ROUTE_SIMULATION_SCREEN_ID;
    case SIM_SHOW_PANEL:
        s_RouteSimulationState.panelShown = 1;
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
        // Without a focus, key 0 only brings the focus back to control 0; a second press runs the
        // command.
        if (s_RouteSimulationFocus == NO_FOCUS) {
            s_RouteSimulationFocus = 0;
            return ROUTE_SIMULATION_SCREEN_ID;
        }
        return HandleRouteSimulationCommand(s_RouteSimulationFocus);
    }
    if (k == 1) {
        // Dropping the focus, possible only while paused, hands keys 2 to 9 over to the key
        // bindings used below.
        if (paused) s_RouteSimulationFocus = NO_FOCUS;
        return ROUTE_SIMULATION_SCREEN_ID;
    }
    if (k >= 2 && k <= 9) {
        if (paused && s_RouteSimulationFocus == NO_FOCUS)
            return RunKeyBinding(ROUTE_SIMULATION_SCREEN_ID, 0, k, PaintRouteSimulationScreen);
        if (s_RouteSimulationFocus != NO_FOCUS) {
            const int32_t next = MoveFocus(FOCUS_SCREEN, s_RouteSimulationFocus, KeyToDirection(k),
                                           &g_FocusGroupTable);
            // A result of -1 means no neighbour in that direction, and the focus stays where it
            // is.
            if (next != -1) s_RouteSimulationFocus = uint16_t(next);
        }
        return ROUTE_SIMULATION_SCREEN_ID;
    }
    // Ignored while paused, in step with the slower button, which is grey then.
    if (k == 13)
        return paused ? ROUTE_SIMULATION_SCREEN_ID : HandleRouteSimulationCommand(SIM_SLOWER);
    if (k == 11 || k == 12 || k == 16 || k == 17 || k == 55 || (k >= 57 && k <= 60))
        return RunKeyBinding(ROUTE_SIMULATION_SCREEN_ID, 0, k, PaintRouteSimulationScreen);
    return ROUTE_SIMULATION_SCREEN_ID;
}

int32_t OnRouteSimulationInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_SIMULATION_SCREEN_ID;
    if (e->type == 0) return HandleRouteSimulationKey(e);
    // A press only moves the focus and shows the control as pressed; the command waits for the
    // release.
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(&s_RouteSimulationList, e);
        // A running drive cannot be panned: a touch beside the controls has no effect and keeps
        // the focus.
        if (!Paused()) {
            if (hit >= 0) {
                s_RouteSimulationFocus = uint16_t(hit);
                PressControl(int16_t(hit), &s_RouteSimulationList);
            }
            return ROUTE_SIMULATION_SCREEN_ID;
        }
        // Only a paused map can be dragged. MapPanInput gets the centre by pointer and a function
        // that repaints the screen from it.
        if (hit == -1 && IsOnMapArea(int16_t(e->x), int16_t(e->y)) == 1) {
            s_RouteSimulationFocus = NO_FOCUS;
            MapPanInput(e, s_RouteSimulationState.pausedX, s_RouteSimulationState.pausedY,
                        PanPausedView);
            return ROUTE_SIMULATION_SCREEN_ID;
        }
        if (hit >= 0) {
            s_RouteSimulationFocus = uint16_t(hit);
            PressControl(int16_t(hit), &s_RouteSimulationList);
        } else if (hit == -2) {
            s_RouteSimulationFocus = NO_FOCUS;
        }
        return ROUTE_SIMULATION_SCREEN_ID;
    }
    if (e->type == 2 && s_RouteSimulationFocus != NO_FOCUS) {
        const int32_t hit = ControlHitTest(&s_RouteSimulationList, e);
        const int32_t focus = s_RouteSimulationFocus;
        // The command runs only if the pen is lifted on the control that has the focus; lifted
        // elsewhere, the control is just released.
        if (hit == focus) {
            const int32_t next = HandleRouteSimulationCommand(focus);
            // The control is released only when the screen stays. After a switch the shared
            // control array may already hold another screen's controls at this index.
            if (next == ROUTE_SIMULATION_SCREEN_ID) ReleaseControl(focus, &s_RouteSimulationList);
            return next;
        }
        ReleaseControl(focus, &s_RouteSimulationList);
    }
    return ROUTE_SIMULATION_SCREEN_ID;
}

void EndSimulationDrive() {
    // Both flags are cleared whatever screen is current; the cleanup below runs only while this
    // one is.
    g_DemoDrivePaused = 0;
    s_RouteSimulationState.running = 0;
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
    // Also does nothing when already paused, since storing the car's position again would throw
    // away the centre the user has panned to.
    if (GetCurrentScreen() != ROUTE_SIMULATION_SCREEN_ID || s_RouteSimulationState.running == 0 ||
        Paused())
        return;
    g_DemoDrivePaused = 1;
    KeepCarForPausedView();
}

int32_t GetSimulationOpener() {
    return int32_t(s_RouteSimulationState.opener);
}

int32_t RouteSimulationRunning() {
    return s_RouteSimulationState.running;
}

int32_t RouteSimulationPanelOn() {
    return s_RouteSimulationState.panelShown;
}

int32_t RouteSimulationFolded() {
    return s_RouteSimulationState.folded;
}

int32_t RouteSimulationSpeedIndex() {
    return s_RouteSimulationState.speedIndex;
}

void RouteSimulationPausedPosition(int32_t* x, int32_t* y) {
    *x = s_RouteSimulationState.pausedX != nullptr ? *s_RouteSimulationState.pausedX
                                                   : s_OwnPosition[0];
    *y = s_RouteSimulationState.pausedY != nullptr ? *s_RouteSimulationState.pausedY
                                                   : s_OwnPosition[1];
}

bool OpenSimulationOnHostRequest() {
    // Without a route the switch stays on, so a later call can still start the simulation once
    // there is one.
    if (!port::DebugSwitchOn("simulate") || !RoutePresent()) return false;
    port::SetDebugSwitch("simulate", false); // once per start
    OpenRouteSimulationScreen(MAIN_MAP_SCREEN, 0);
    SetCurrentScreen(ROUTE_SIMULATION_SCREEN_ID);
    return true;
}
