/*
 * Runs two button menus that write the same setting, the origin of the nearby search: 0 for the
 * near entry, 1 for the destination, 2 for the route. The first menu goes on to the around search
 * after a choice, while the second returns to the screen that opened it. Both use the same control
 * numbers for their common buttons, and share the key handling and the rules for which choices are
 * enabled. Which pictures they show depends in both cases on who opened the first menu. Their
 * controls lie in one global array, so a menu has to be created before it is drawn.
 */
#include "hmi/screens/menus/settings/nearby_menus.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/popups.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/map_browse_screen.h"
#include "hmi/screens/menus/menu_looks.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/search/around_search_screen.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "render3d/transitions/screen_transitions.h"

namespace {

constexpr int32_t kNearbyMenusAroundResultScreen = 626;

struct NearbyMenuState {
    // Never opened: no caller, so a search before the menu has been shown is not "from the map".
    int32_t from = 0;
    int32_t param = 0;
    uint16_t focus = 0;
    uint8_t showMenu = 1; // the settings' switch as the menu last saw it
    ControlList list{NEARBY_MENU_CONTROLS, g_ControlArray};
};
NearbyMenuState s_NearbyMenusMenu;

struct NearbyOptionsState {
    int32_t from = AROUND_SEARCH_SCREEN;
    int32_t param = 0;
    uint16_t focus = 0;
    ControlList list{NEARBY_OPTIONS_CONTROLS, g_ControlArray};
};
NearbyOptionsState s_NearbyMenusOptions;

bool FromMap(int32_t from) {
    return from == MAIN_MAP_SCREEN || from == MAP_BROWSE_SCREEN_ID;
}

bool DestinationValid() {
    const MainSettings* s = g_MainSettings;
    // Only the value 1 counts as a destination; missing settings mean there is none.
    return s != nullptr && s->Destination.valid == 1;
}

bool RoutePlanned() {
    const NavContext* nav = GetNavContext();
    // Each pointer is tested before the next is followed, so the route entry is simply disabled
    // while no navigation context or route exists.
    return nav != nullptr && nav->route != nullptr && nav->route->present != 0;
}

uint8_t ShowMenuSetting() {
    // Without settings the menu counts as switched on, matching the default of showMenu.
    return g_MainSettings != nullptr ? g_MainSettings->DisplayOption : 1;
}

void SetOrigin(uint8_t origin) {
    // Changes the value in memory; writing it to storage is left to the caller, since the two
    // menus differ in when they save.
    if (g_MainSettings != nullptr) g_MainSettings->NearbySearchOrigin = origin;
}

// The choices' states: the destination and the route entries need their target; the near
// entry's pictures say whether it means the car or the map cursor.
void ApplyChoiceRules(int32_t nearElement, int32_t nearCursorPicture) {
    // Run on each draw, so the entries follow a destination or route that has come or gone since
    // the last one. The commands rely on the enabled state set here when they refuse a disabled
    // choice.
    SetMenuControlEnabled(NB_DESTINATION, DestinationValid());
    SetMenuControlEnabled(NB_ALONG_ROUTE, RoutePlanned());
    // Tests the opener of the nearby menu even when the options page is being drawn. The control's
    // own pictures start at 4 * 4 = 16; the cursor set is passed in because its place differs
    // between the two skins.
    if (FromMap(s_NearbyMenusMenu.from))
        SetMenuControlLooks(NB_NEAR_CAR, nearElement, 4 * NB_NEAR_CAR);
    else
        SetMenuControlLooks(NB_NEAR_CAR, nearElement, nearCursorPicture);
}

// Keys of both menus: Enter runs the focused control (nothing without a focus), Esc goes to the
// map, the arrows move the focus, the rest is ignored.
int32_t MenuKey(int32_t screen, uint16_t& focus, int32_t (*command)(int32_t), int32_t key) {
    if (key == 0) return focus == NO_FOCUS ? screen : command(focus);
    // Goes through the command instead of straight to the map, so that Esc gets the same clean-up
    // as the map button, such as leaving the around search.
    if (key == 1) return command(NB_MAP);
    if (key >= 2 && key <= 9 && focus != NO_FOCUS) {
        // A negative result means there is no control in that direction, and the focus stays where
        // it is.
        const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
        if (next >= 0) focus = uint16_t(next);
    }
    return screen;
}

// The control array is shared, so the layout must run again after another screen has used it. The
// registration takes the addresses of the focus and the list, which works because both sit in a
// static state object.
void LayOutMenu() {
    LayMenuControls(SKIN_NEARBY_MENU, NEARBY_MENU_CONTROLS);
    s_NearbyMenusMenu.list = {NEARBY_MENU_CONTROLS, g_ControlArray};
    ResetPopupLayers(NEARBY_MENU_SCREEN);
    RegisterControlGroup(&s_NearbyMenusMenu.focus, FOCUS_SCREEN, &s_NearbyMenusMenu.list);
}

void NearbyMenusLayOutOptions() {
    LayMenuControls(SKIN_NEARBY_OPTIONS, NEARBY_OPTIONS_CONTROLS);
    s_NearbyMenusOptions.list = {NEARBY_OPTIONS_CONTROLS, g_ControlArray};
    ResetPopupLayers(NEARBY_OPTIONS_SCREEN);
    RegisterControlGroup(&s_NearbyMenusOptions.focus, FOCUS_SCREEN, &s_NearbyMenusOptions.list);
}

void DrawMenuPicture(int32_t element, int32_t fromMapPicture, int32_t otherPicture) {
    // Outside redraw mode 1 the picture is left as it stands on the surface.
    if (GetRedrawMode() != 1) return;
    DrawSkinPicture(element, FromMap(s_NearbyMenusMenu.from) ? fromMapPicture : otherPicture,
                    GetDisplaySurface());
}

} // namespace

// ---- 585 ----

void OpenNearbyMenuScreen(int32_t from, int32_t param) {
    // The opener is kept after the menu closes: Back returns to it, and later questions about a
    // start from the map are answered from it until the next opening.
    s_NearbyMenusMenu.from = from;
    s_NearbyMenusMenu.param = param;
    s_NearbyMenusMenu.showMenu = ShowMenuSetting();
    s_NearbyMenusMenu.focus = 0;
    CreateNearbyMenuScreen();
}

// Leaves the opener and the focus alone, so the menu can be laid out again without losing where it
// came from.
void CreateNearbyMenuScreen() {
    LayOutMenu();
}

int32_t IsNearbyMenuFromMap() {
    return FromMap(s_NearbyMenusMenu.from) ? 1 : 0;
}

int32_t NearbyMenuOpener() {
    return s_NearbyMenusMenu.from;
}

void DrawNearbyMenuScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_NEARBY_MENU, NB_PICTURE_TITLE);
    DrawMenuPicture(SKIN_NEARBY_MENU, NB_PICTURE_FROM_MAP, NB_PICTURE_ELSEWHERE);
    // Looks and enabled states have to be set before PaintControls below, which paints the
    // controls from them.
    ApplyChoiceRules(SKIN_NEARBY_MENU, NB_PICTURE_NEAR_CURSOR);
    // The on set is the control's own run at 4 * 5 = 20, the off set starts at 28 + 4 = 32. A
    // setting other than 1 shows as off.
    if (ShowMenuSetting() == 1)
        SetMenuControlLooks(NB_SWITCH, SKIN_NEARBY_MENU, 4 * NB_SWITCH);
    else
        SetMenuControlLooks(NB_SWITCH, SKIN_NEARBY_MENU, NB_PICTURE_SWITCH_OFF);
    // The state marks a missing focus with NO_FOCUS, while the call is given -1 for it.
    SetFocusControl(&s_NearbyMenusMenu.list,
                    s_NearbyMenusMenu.focus == NO_FOCUS ? -1 : s_NearbyMenusMenu.focus, surface);
    PaintControls(&s_NearbyMenusMenu.list);
}

void PaintNearbyMenuScreen() {
    DrawNearbyMenuScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Returns the screen to show next; this menu's own number means stay. The focus moves to the
// control before the action runs, so it also lands on a choice that is then refused as disabled.
int32_t NearbyMenuCommand(int32_t index) {
    const int32_t screen = NEARBY_MENU_SCREEN;
    if (index < 0 || index >= NEARBY_MENU_CONTROLS) return screen;
    s_NearbyMenusMenu.focus = uint16_t(index);
    switch (index) {
    case NB_BACK:
        RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        return SwitchScreen(screen, s_NearbyMenusMenu.from);
    case NB_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case NB_DESTINATION:
    case NB_ALONG_ROUTE:
    case NB_NEAR_CAR: {
        if (IsMenuControlDisabled(index)) return screen;
        SetOrigin(index == NB_DESTINATION ? 1 : index == NB_ALONG_ROUTE ? 2 : 0);
        // With the menu off the choice is what the next nearby command uses: keep it.
        if (ShowMenuSetting() == 0) SaveParamsLogged(SAVE_SETTINGS);
        OpenAroundSearchScreen(screen, 0);
        return AROUND_SEARCH_SCREEN;
    }
    case NB_SWITCH:
    case NB_SWITCH_LABEL:
        if (g_MainSettings != nullptr) {
            // A value of 1 becomes 0 and anything else becomes 1. The box and its label act alike,
            // and the menu stays open after being switched off.
            g_MainSettings->DisplayOption = ShowMenuSetting() == 1 ? 0 : 1;
            s_NearbyMenusMenu.showMenu = g_MainSettings->DisplayOption;
        }
        SaveParamsLogged(SAVE_SETTINGS);
        return screen;
    default:
        return screen;
    }
}

int32_t OnNearbyMenuInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return NEARBY_MENU_SCREEN;
    // Keys are handled here; the other event types go to the shared button handling, which gets
    // this menu's focus, list, command and paint functions.
    if (e->type == 0)
        return MenuKey(NEARBY_MENU_SCREEN, s_NearbyMenusMenu.focus, NearbyMenuCommand, e->key);
    const ButtonScreen model{NEARBY_MENU_SCREEN,
                             &s_NearbyMenusMenu.focus,
                             &s_NearbyMenusMenu.list,
                             NearbyMenuCommand,
                             PaintNearbyMenuScreen,
                             61,
                             nullptr};
    return ButtonScreenInput(model, e);
}

// ---- 587 ----

void OpenNearbyOptionsScreen(int32_t from, int32_t param) {
    // This page has its own opener and focus, so opening it does not change where the nearby menu
    // returns to.
    s_NearbyMenusOptions.from = from;
    s_NearbyMenusOptions.param = param;
    s_NearbyMenusOptions.focus = 0;
    CreateNearbyOptionsScreen();
}

void CreateNearbyOptionsScreen() {
    NearbyMenusLayOutOptions();
}

void DrawNearbyOptionsScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_NEARBY_OPTIONS, NO_PICTURE_TITLE);
    DrawMenuPicture(SKIN_NEARBY_OPTIONS, NO_PICTURE_FROM_MAP, NO_PICTURE_ELSEWHERE);
    // The cursor set of this skin starts at 4 * 5 = 20, as the page has five controls and no
    // switch.
    ApplyChoiceRules(SKIN_NEARBY_OPTIONS, NO_PICTURE_NEAR_CURSOR);
    SetFocusControl(&s_NearbyMenusOptions.list,
                    s_NearbyMenusOptions.focus == NO_FOCUS ? -1 : s_NearbyMenusOptions.focus,
                    surface);
    PaintControls(&s_NearbyMenusOptions.list);
}

void PaintNearbyOptionsScreen() {
    DrawNearbyOptionsScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t NearbyOptionsCommand(int32_t index) {
    const int32_t screen = NEARBY_OPTIONS_SCREEN;
    if (index < 0 || index >= NEARBY_OPTIONS_CONTROLS) return screen;
    s_NearbyMenusOptions.focus = uint16_t(index);
    switch (index) {
    case NB_BACK:
        return SwitchScreen(screen, s_NearbyMenusOptions.from);
    case NB_MAP:
        // Going to the map from the result screen abandons the search, so it is closed first. With
        // another opener this step is skipped.
        if (s_NearbyMenusOptions.from == kNearbyMenusAroundResultScreen) LeaveAroundSearch();
        return ReturnToMap();
    case NB_DESTINATION:
    case NB_ALONG_ROUTE:
    case NB_NEAR_CAR:
        if (IsMenuControlDisabled(index)) return screen;
        SetOrigin(index == NB_DESTINATION ? 1 : index == NB_ALONG_ROUTE ? 2 : 0);
        // Saves on every choice, whatever the state of the menu switch, and then goes back to the
        // opener without starting a new search here.
        SaveParamsLogged(SAVE_SETTINGS);
        return SwitchScreen(screen, s_NearbyMenusOptions.from);
    default:
        return screen;
    }
}

int32_t OnNearbyOptionsInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return NEARBY_OPTIONS_SCREEN;
    if (e->type == 0)
        return MenuKey(NEARBY_OPTIONS_SCREEN, s_NearbyMenusOptions.focus, NearbyOptionsCommand,
                       e->key);
    const ButtonScreen model{NEARBY_OPTIONS_SCREEN,
                             &s_NearbyMenusOptions.focus,
                             &s_NearbyMenusOptions.list,
                             NearbyOptionsCommand,
                             PaintNearbyOptionsScreen,
                             61,
                             nullptr};
    return ButtonScreenInput(model, e);
}
