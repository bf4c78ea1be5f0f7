/*
 * Shows the route menu and carries out its commands, which open other screens or delete or replan
 * the route itself. Input goes through the button screen model to RouteMenuCommand, which answers
 * the next screen. The focus and control list are kept in s_RouteMenu, but the control records lie
 * in the shared g_ControlArray, so both create and enter lay them out again. Which controls are
 * enabled is worked out from the route and the settings at each draw.
 */
#include "hmi/screens/menus/route/route_menu_screen.h"

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "guidance/guidance_updates.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/popups.h"
#include "hmi/route_commands.h"
#include "hmi/route_points.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/screens/menus/tracks/track_recording_switch.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/skin_map.h"
#include "locate/engine/matched_track.h"
#include "params/saveparams.h"
#include "render3d/transitions/screen_transitions.h"
#include "routeplan/route_store.h"

namespace {

constexpr int32_t kFrequentPlacesScreen = 603;
constexpr int32_t kDistrictSearchScreen = 621;

struct RouteMenuState {
    int32_t opener = MAIN_MAP_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{0, g_ControlArray};
};
RouteMenuState s_RouteMenu;

PlannedRoute* RouteMenuRoute() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->route : nullptr;
}

bool RouteMenuRouteExists() {
    const PlannedRoute* r = RouteMenuRoute();
    return r != nullptr && r->present != 0;
}

void SetRoutePresent(uint16_t present) {
    if (PlannedRoute* r = RouteMenuRoute()) r->present = present;
}

bool StartAndDestinationSet() {
    const MainSettings* s = g_MainSettings;
    return s != nullptr && s->StartPoint.valid == 1 && s->Destination.valid == 1;
}

void RaiseMapRefresh() {
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
}

void RouteMenuLayOut() {
    LayMenuControls(SKIN_ROUTE_MENU, ROUTE_MENU_CONTROLS);
    // Controls 6 and 9 have no touch area in any skin.
    g_ControlArray[RM_NONE_6] = ControlRecord{};
    g_ControlArray[RM_NONE_9] = ControlRecord{};
    // Without the district search the count is 10, so 10 <= 10 clears record 10; with it the count
    // is 11 and the record stays.
    if (RouteMenuControlCount() <= RM_DISTRICT_SEARCH)
        g_ControlArray[RM_DISTRICT_SEARCH] = ControlRecord{};
    s_RouteMenu.list = {int16_t(RouteMenuControlCount()), g_ControlArray};
    RegisterControlGroup(&s_RouteMenu.focus, FOCUS_SCREEN, &s_RouteMenu.list);
}

// Way back depends on the two points and not on a present route, since WayBack plans a new one
// from the settings.
void RouteMenuApplyStateRules() {
    const bool route = RouteMenuRouteExists();
    SetMenuControlEnabled(RM_DETAILS, route);
    SetMenuControlEnabled(RM_SIMULATION, route);
    SetMenuControlEnabled(RM_DELETE_ROUTE, route);
    SetMenuControlEnabled(RM_WAY_BACK, StartAndDestinationSet());
}

// Takes the route down in order: the route first, then guidance restarted on the emptied context,
// then the points. The save comes after the valid flags are cleared, so the stored settings have
// no valid start or destination.
int32_t DeleteRoute() {
    NavContext* nav = GetNavContext();
    PaintCurrentScreenAndWait();
    RoutePlan_ClearRoute(nav);
    ResetVehicleFlags();
    RestartGuidance(nav);
    RaiseMapRefresh();
    ResetRoutePoints();
    if (MainSettings* s = g_MainSettings) {
        s->StartPoint.valid = 0;
        s->Destination.valid = 0;
    }
    SaveParamsLogged(SAVE_ROUTE_AND_SETTINGS);
    SetMenuControlEnabled(RM_DETAILS, false);
    SetMenuControlEnabled(RM_SIMULATION, false);
    return ReturnToMap();
}

// Swaps the ends and plans again. The old route is cleared before planning, and neither failure
// exit here brings it back or undoes the swap.
int32_t WayBack() {
    NavContext* nav = GetNavContext();
    ClearAlternativeRoutes();
    // The old route goes whatever state it was in.
    SetRoutePresent(1);
    RoutePlan_ClearRoute(nav);
    ResetVehicleFlags();
    RestartGuidance(nav);
    // Cleared so that the RouteMenuRouteExists check after planning tells about the new route and
    // not the old one.
    SetRoutePresent(0);
    SwapStartAndDestination();
    ShowWaitCursor();
    // A nonzero result answers whatever screen is current by then. A zero result is not enough
    // either: without a present route the next check stays in the menu.
    if (PlanRouteFromSettings(ROUTE_MENU_SCREEN, 0, 0) != 0) {
        HideWaitCursor();
        return GetCurrentScreen();
    }
    if (!RouteMenuRouteExists()) {
        HideWaitCursor();
        return ROUTE_MENU_SCREEN;
    }
    MultiRouteSet* set = g_MultiRouteSet;
    KeepRouteInSlot(0);
    // The new route becomes the only alternative, selected in slot 0; without a buffer there the
    // count and selection are left alone.
    if (set != nullptr && set->buffers[0] != nullptr) {
        set->count = 1;
        set->selected = 0;
    }
    SaveParamsLogged(SAVE_ROUTE_AND_CAR);
    RaiseMapRefresh();
    HideWaitCursor();
    OpenMainMapScreen(ROUTE_MENU_SCREEN, 0);
    return MAIN_MAP_SCREEN;
}

} // namespace

// Dropping one from the count leaves out exactly the district search, because it has the highest
// index: 10 controls cover 0 to 9.
int32_t RouteMenuControlCount() {
    return g_NaviConfig.ListOption != 0 ? ROUTE_MENU_CONTROLS : ROUTE_MENU_CONTROLS - 1;
}

void OpenRouteMenuScreen(int32_t from, int32_t param) {
    s_RouteMenu.opener = from;
    s_RouteMenu.param = param;
    CreateRouteMenuScreen();
    // Only the low byte of TrackRecording reaches the switch, as a signed value: 0x0102 gives 2.
    if (g_MainSettings != nullptr)
        SetTrackRecordingSwitch(int8_t(g_MainSettings->TrackRecording & 0xFF));
}

void CreateRouteMenuScreen() {
    s_RouteMenu.focus = RM_BACK;
    RouteMenuLayOut();
    ResetPopupLayers(ROUTE_MENU_SCREEN);
    RegisterControlGroup(&s_RouteMenu.focus, FOCUS_SCREEN, &s_RouteMenu.list);
}

// Unlike CreateRouteMenuScreen this does not set the focus back to Back.
void EnterRouteMenuScreen(int32_t) {
    RouteMenuLayOut();
}

void DrawRouteMenuScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_ROUTE_MENU, RM_PICTURE_TITLE);
    SetFocusControl(&s_RouteMenu.list, s_RouteMenu.focus == NO_FOCUS ? -1 : s_RouteMenu.focus,
                    surface);
    // Has to precede PaintControls, so that a route planned or deleted since the last paint shows
    // in the controls.
    RouteMenuApplyStateRules();
    PaintControls(&s_RouteMenu.list);
}

void PaintRouteMenuScreen() {
    DrawRouteMenuScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RouteMenuCommand(int32_t index) {
    const int32_t screen = ROUTE_MENU_SCREEN;
    if (index < 0 || index > RM_DISTRICT_SEARCH) return screen;
    s_RouteMenu.focus = uint16_t(index);
    switch (index) {
    case RM_BACK:
        RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        return SwitchScreen(screen, s_RouteMenu.opener);
    case RM_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case RM_ROUTE_POINTS:
        RequestScreenTransition(TRANSITION_CUBE);
        OpenRoutePointsScreen(screen, 0);
        return ROUTE_POINTS_SCREEN;
    case RM_DETAILS:
        // Details and way back rely on the enabled state set earlier by the draw; simulation and
        // delete ask for the route itself.
        if (IsMenuControlDisabled(index)) return screen;
        RequestScreenTransition(TRANSITION_CUBE);
        OpenRouteDetailScreen(screen, 0);
        return 636;
    case RM_SIMULATION:
        if (!RouteMenuRouteExists()) return screen;
        ReturnToMap();
        OpenRouteSimulationScreen(screen, 0);
        return ROUTE_SIMULATION_SCREEN_ID;
    case RM_DELETE_ROUTE:
        if (!RouteMenuRouteExists()) return ReturnToMap();
        return DeleteRoute();
    case RM_FREQUENT_PLACES:
        RequestScreenTransition(TRANSITION_CUBE);
        OpenFrequentPlacesScreen(screen, 0);
        return kFrequentPlacesScreen;
    case RM_WAY_BACK:
        if (IsMenuControlDisabled(index)) return screen;
        return WayBack();
    case RM_DISTRICT_SEARCH:
        // Index 10 passes the range check even when the control is not laid out, so the option is
        // tested again here.
        if (g_NaviConfig.ListOption == 0) return screen;
        ClearNameSearchCaller();
        OpenDistrictNameSearchScreen(screen, 0);
        return kDistrictSearchScreen;
    default:
        return screen;
    }
}

int32_t OnRouteMenuInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_MENU_SCREEN;
    const ButtonScreen model{ROUTE_MENU_SCREEN,
                             &s_RouteMenu.focus,
                             &s_RouteMenu.list,
                             RouteMenuCommand,
                             PaintRouteMenuScreen,
                             54,
                             nullptr};
    return ButtonScreenInput(model, e);
}
