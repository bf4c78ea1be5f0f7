/*
 * Drives two map screens that take turns on one shared control array: one offers the entries of
 * g_MultiRouteSet, the other shows the route picked from them. Opening a screen stores its opener,
 * takes a working copy of its option, lays out the controls and sets the focus. Input then runs
 * through ButtonScreenInput into the screen's command function, whose answer is the id of the next
 * screen. Painting the alternatives clears the planner's route, so whatever leaves that screen
 * must install an alternative again or leave the planner empty on purpose. The working option
 * reaches the settings when the input handler sees a different screen id come back.
 */
#include "hmi/screens/route/route_alternatives.h"

#include <cstdio>

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/map_buttons.h"
#include "hmi/map_geometry.h"
#include "hmi/map_pan.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/screens/menus/route/route_details.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/engine/matched_track.h"
#include "params/routetemp.h"
#include "params/saveparams.h"
#include "platform/debuglog.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"

namespace {

constexpr int32_t kRouteDetailScreen = 636;
// g_SavedScaleLevel is set to int16_t(-1) once its level is used up; cast to uint16_t that reads
// as 65535, so the comparison must keep the cast.
constexpr uint16_t kNoSavedLevel = 65535;
constexpr uint32_t kSaveOptions = SAVE_SETTINGS; // 512

// What a screen remembers from its opening to its exit. Focus and list are handed out by address
// to the focus and input code, which works on this state directly.
struct MapScreenState {
    int32_t opener, openerParam;
    uint8_t option;           // the working copy of the screen's route option
    uint16_t focus;           // NO_FOCUS when none
    int32_t keptRoutePresent; // the alternatives screen: the route-present word at Create
    ControlList list;
};
// Both lists point at g_ControlArray, so only the screen laid out last has valid controls there.
// Coming back to a screen therefore has to run its layout again.
MapScreenState s_Alternatives{MAIN_MAP_SCREEN, 0, 0, NO_FOCUS, 0, {0, g_ControlArray}};
MapScreenState s_Overview{MAIN_MAP_SCREEN, 0, 0, NO_FOCUS, 0, {0, g_ControlArray}};
// A 0 in either word means that no centre is kept.
int32_t s_KeptCentreX, s_KeptCentreY;

// May be null; the functions here test the answer before they read or write through it.
MainSettings* RouteAlternativesSettings() {
    return g_MainSettings;
}

PlannedRoute* RouteAlternativesRoute() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->route : nullptr;
}

// A missing route answers 0, the same as a route that is not marked present, so callers need one
// test for both.
int32_t RoutePresentWord() {
    const PlannedRoute* r = RouteAlternativesRoute();
    return r != nullptr ? r->present : 0;
}

// Only a route that holds sections can be marked present.
void SetRoutePresentWord(int32_t present) {
    PlannedRoute* r = RouteAlternativesRoute();
    // Writing 0 needs no sections. A nonzero word for a route without sections is dropped
    // silently, so a caller that must know reads RoutePresentWord again.
    if (r != nullptr && (present == 0 || (r->list != nullptr && r->list->count > 0)))
        r->present = uint16_t(present);
}

void RouteAlternativesMarkMapRefresh() {
    if (RouteAlternativesSettings() != nullptr) RouteAlternativesSettings()->MapRedrawRequest = 1;
}

// Alternative k becomes the planner's route when it is one of the set's count and its slot
// holds a copy, else alternative 0 the same way; else the planner is left without a route.
// The slot installed, -1 none.
int32_t InstallAlternative(int32_t k) {
    MultiRouteSet* set = g_MultiRouteSet;
    NavContext* nav = GetNavContext();
    // Without a set the count is 0: both tries below are skipped and the planner ends up cleared.
    const int32_t count = set != nullptr ? set->count : 0;
    // k = 2 tries slot 2, then slot 0. k = -1, the answer for nothing selected, fails the range
    // test and goes on to slot 0.
    for (const int32_t slot : {k, 0}) {
        // The range tests come first because the later ones index the set's arrays with the slot.
        if (slot < 0 || slot >= count || slot >= ROUTE_ALTERNATIVE_COUNT ||
            set->buffers[slot] == nullptr || set->headers[slot].words[0] == 0)
            continue;
        const int32_t rc = RoutePlan_CopyRouteIn(nav, &set->headers[slot], set->buffers[slot],
                                                 set->bufferSizes[slot]);
        // The answer may differ from k after the fallback, and a negative one tells RA_BACK not to
        // mark a route present.
        if (rc == 0) return slot;
        RunLog("route screens: alternative %d could not be installed: %d", int(slot), int(rc));
    }
    // Clearing keeps the planner's former route from passing for the chosen alternative.
    RoutePlan_ClearRoute(nav);
    return -1;
}

// Follows each InstallAlternative in this file, also when that ended without a route, since
// guidance must not go on with the route that was replaced. The vehicle flags are reset before
// guidance restarts.
void RestartAfterInstall() {
    ResetVehicleFlags();
    RestartGuidance(GetNavContext());
}

// -1 stands for a missing set as well as for a set in which nothing is selected yet;
// OpenRouteAlternativesRow picks a start value on seeing it.
int16_t RouteAlternativesSelected() {
    return g_MultiRouteSet != nullptr ? g_MultiRouteSet->selected : int16_t(-1);
}

// Without a set the choice is dropped, and RouteAlternativesSelected goes on answering -1.
void SetSelected(int32_t k) {
    if (g_MultiRouteSet != nullptr) g_MultiRouteSet->selected = int16_t(k);
}

SkinPicture RouteAlternativesPicture(int32_t element, int32_t index) {
    SkinPicture p{};
    GetSkinPicture(element, index, &p);
    return p;
}

void RouteAlternativesPlaceControl(ControlRecord& c, const SkinPicture& at) {
    c.left = at.x;
    c.top = at.y;
    // Right and bottom are inclusive: a picture at x 10 that is 40 wide ends at 49. A width of 0
    // gives right = left - 1, an empty rectangle.
    c.right = int16_t(at.x + at.w - 1);
    c.bottom = int16_t(at.y + at.h - 1);
}

// A button whose four states start at picture `first`.
void RouteAlternativesPlaceButton(int32_t element, int32_t control, int32_t first) {
    // The rectangle comes from the first state's picture alone, so the other three must share its
    // place and size. Control 3 with first = 12 uses pictures 12 to 15.
    ControlRecord& c = g_ControlArray[control];
    RouteAlternativesPlaceControl(c, RouteAlternativesPicture(element, first));
    for (int32_t k = 0; k < 4; ++k)
        c.bitmap[k] = RouteAlternativesPicture(element, first + k).picture;
    c.enabled = 1;
    c.state = 0;
}

// A picture that is not pressed: the same in every state, disabled or enabled as given.
void RouteAlternativesPlaceStill(int32_t element, int32_t control, int32_t index, uint8_t enabled) {
    ControlRecord& c = g_ControlArray[control];
    const SkinPicture p = RouteAlternativesPicture(element, index);
    RouteAlternativesPlaceControl(c, p);
    // With one picture in all the slots, a change of state does not change the look.
    for (uint32_t& b : c.bitmap)
        b = p.picture;
    c.enabled = enabled;
    c.state = 0;
}

void RouteAlternativesShowCheckBox(int32_t element, int32_t control, int32_t checked,
                                   int32_t unchecked, uint8_t option) {
    // Replaces the pictures alone and leaves rectangle, enabled flag and state from the layout, so
    // each paint can call it without laying out again.
    const uint32_t picture =
        RouteAlternativesPicture(element, option != 0 ? checked : unchecked).picture;
    for (uint32_t& b : g_ControlArray[control].bitmap)
        b = picture;
}

void LayOutAlternatives() {
    // The array still holds the previous screen's controls. Clearing it also decides what the
    // check box and its label look like in rechoose mode, where nothing below places them.
    ClearControlArray();
    // Covers controls 0 to 6. Control i takes pictures 4i to 4i + 3, so the last one ends at 27,
    // just before RA_PICTURE_PANEL_A at 28.
    for (int32_t i = 0; i <= RA_FIRST_ALTERNATIVE + 3; ++i)
        RouteAlternativesPlaceButton(SKIN_ROUTE_ALTERNATIVES, i, 4 * i);
    // The panels and labels are never pressed: the paint draws them itself.
    RouteAlternativesPlaceStill(SKIN_ROUTE_ALTERNATIVES, RA_PANEL_A, RA_PICTURE_PANEL_A, 0);
    RouteAlternativesPlaceStill(SKIN_ROUTE_ALTERNATIVES, RA_PANEL_B, RA_PICTURE_PANEL_A + 1, 0);
    // The option is not offered while the driver chooses again from the map.
    if (IsAlternativeRechooseMode() == 0) {
        // Placed with the checked picture whatever the option is; the paint puts in the one that
        // matches.
        RouteAlternativesPlaceStill(SKIN_ROUTE_ALTERNATIVES, RA_CHECK_BOX, RA_PICTURE_CHECKED, 1);
        RouteAlternativesPlaceStill(SKIN_ROUTE_ALTERNATIVES, RA_CHECK_LABEL, RA_PICTURE_LABEL, 1);
    }
    for (int32_t k = 0; k < ROUTE_ALTERNATIVE_COUNT; ++k)
        RouteAlternativesPlaceStill(SKIN_ROUTE_ALTERNATIVES, RA_FIRST_LABEL + k,
                                    RA_PICTURE_FIRST_LABEL + k, 0);
    // The list first covers the 15 own controls, then MapScreenLayout's answer becomes the count,
    // so that the shared map buttons behind them belong to the list too.
    s_Alternatives.list.count = ALTERNATIVES_OWN_CONTROLS;
    s_Alternatives.list.count =
        int16_t(MapScreenLayout(ROUTE_ALTERNATIVES_SCREEN, ALTERNATIVES_OWN_CONTROLS));
    // Registered last, when the list's count is final.
    RegisterControlGroup(&s_Alternatives.focus, FOCUS_SCREEN, &s_Alternatives.list);
}

void LayOutOverview() {
    ClearControlArray();
    // Controls 0 to 5 take pictures 0 to 23, and the panels follow at 24 and 25.
    for (int32_t i = 0; i <= RO_SIMULATION; ++i)
        RouteAlternativesPlaceButton(SKIN_ROUTE_OVERVIEW, i, 4 * i);
    RouteAlternativesPlaceStill(SKIN_ROUTE_OVERVIEW, RO_PANEL_A, RO_PICTURE_PANEL_A, 0);
    RouteAlternativesPlaceStill(SKIN_ROUTE_OVERVIEW, RO_PANEL_B, RO_PICTURE_PANEL_A + 1, 0);
    RouteAlternativesPlaceStill(SKIN_ROUTE_OVERVIEW, RO_CHECK_BOX, RO_PICTURE_CHECKED, 1);
    RouteAlternativesPlaceStill(SKIN_ROUTE_OVERVIEW, RO_CHECK_LABEL, RO_PICTURE_LABEL, 1);
    s_Overview.list.count = OVERVIEW_OWN_CONTROLS;
    s_Overview.list.count = int16_t(MapScreenLayout(ROUTE_OVERVIEW_SCREEN, OVERVIEW_OWN_CONTROLS));
    RegisterControlGroup(&s_Overview.focus, FOCUS_SCREEN, &s_Overview.list);
}

void SetUpAlternatives(bool create) {
    // Read before the first paint, because DrawRouteAlternativesScreen clears the planner's route.
    // Re-entry passes false so that the word from the opening survives.
    if (create) s_Alternatives.keptRoutePresent = RoutePresentWord();
    RouteAlternativesMarkMapRefresh();
    LayOutAlternatives();
    DisableZoomButtonsAtLimits(RA_ZOOM_OUT, RA_ZOOM_IN);
    // Following the vehicle would pull the map away from the routes and undo a pan.
    g_MapFollowsVehicle = 0;
    // The paint draws the two panels only in redraw mode 1; without this a newly shown screen
    // would lack them.
    SetRedrawMode(1);
}

// Keeps no route word, unlike the alternatives' set-up, because this screen's paint leaves the
// planner's route in place.
void SetUpOverview() {
    RouteAlternativesMarkMapRefresh();
    LayOutOverview();
    DisableZoomButtonsAtLimits(RO_ZOOM_OUT, RO_ZOOM_IN);
    g_MapFollowsVehicle = 0;
    SetRedrawMode(1);
}

int32_t CentreX() {
    return RouteAlternativesSettings() != nullptr ? RouteAlternativesSettings()->MapCentreX : 0;
}
int32_t CentreY() {
    return RouteAlternativesSettings() != nullptr ? RouteAlternativesSettings()->MapCentreY : 0;
}

// Back without a route kept at Create leaves the planner without one on purpose.
bool s_LeftWithoutRoute;

// The kept route comes back as the route, or the route is cleared without one.
void KeepOrClearRoute() {
    const PlannedRoute* r = RouteAlternativesRoute();
    // SetRoutePresentWord would refuse a nonzero word for a route without sections, so that case
    // is cleared here instead of being left half set.
    if (s_Alternatives.keptRoutePresent != 0 && r != nullptr && r->list != nullptr &&
        r->list->count > 0)
        SetRoutePresentWord(s_Alternatives.keptRoutePresent);
    else
        RoutePlan_ClearRoute(GetNavContext());
}

// The view that was kept before the route was fitted into it comes back.
void GiveBackView(bool save) {
    // With no level kept the current view stays, and nothing is saved even when `save` is true.
    if (RouteAlternativesSettings() == nullptr || uint16_t(g_SavedScaleLevel) == kNoSavedLevel)
        return;
    RouteAlternativesSettings()->ScaleLevel = uint16_t(g_SavedScaleLevel);
    // Marks the level as used, so a second call changes nothing until a new level is kept.
    g_SavedScaleLevel = int16_t(-1);
    RestoreMapCenter();
    if (save) SaveParams(kSaveOptions);
}

// ZoomStep answering 0 means that no further step is possible, and the pressed button goes to
// state 3. A step that worked sets the opposite button to 0, since the scale has moved away from
// that button's limit.
int32_t ZoomCommand(int32_t index, int32_t zoomOut, int32_t zoomIn) {
    if (index == zoomOut) {
        if (ZoomStep(0) == 0)
            g_ControlArray[zoomOut].state = 3;
        else
            g_ControlArray[zoomIn].state = 0;
    } else {
        if (ZoomStep(ZOOM_IN) == 0)
            g_ControlArray[zoomIn].state = 3;
        else
            g_ControlArray[zoomOut].state = 0;
    }
    return -1;
}

// `at` is a cursor shared by successive calls, so digits and unit can be chained. Text that does
// not fit is cut: with a capacity of 24 at most 23 characters are written, then the terminator.
void RouteAlternativesAppend(char16_t* out, int32_t capacity, int32_t* at, const char* ascii) {
    for (int32_t i = 0; ascii[i] != 0 && *at < capacity - 1; ++i)
        out[(*at)++] = char16_t(ascii[i]);
    out[*at] = 0;
}

void RouteAlternativesAppendWide(char16_t* out, int32_t capacity, int32_t* at,
                                 const char16_t* text) {
    for (int32_t i = 0; text[i] != 0 && *at < capacity - 1; ++i)
        out[(*at)++] = text[i];
    out[*at] = 0;
}

void DrawAlternativeTexts(int16_t surface) {
    const MultiRouteSet* set = g_MultiRouteSet;
    if (set == nullptr) return;
    for (int32_t k = 0; k < ROUTE_ALTERNATIVE_COUNT; ++k) {
        char16_t text[24];
        for (int32_t part = 0; part < 2; ++part) {
            SkinPicture box{};
            // Each alternative has two boxes, distance at 2k and time at 2k + 1, so k = 2 reads 4
            // and 5. A skin without a box shows no text there, and the others are still drawn.
            if (GetSkinPicture(SKIN_ROUTE_ALTERNATIVE_TEXTS, 2 * k + part, &box) == 0 || box.w <= 0)
                continue;
            if (part == 0)
                FormatAlternativeDistance(set->distances[k], text, 24);
            else
                FormatAlternativeTime(set->times[k], text, 24);
            DrawTextInBox(kAlignCentreY, box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, text,
                          g_UiColors[UI_COLOR_PANEL_TEXT], 0xFFFFFFFFu, 2, surface);
        }
    }
}

// A pen down on the map beside the controls pans it.
void PanOnPenDown(InputEvent* e, uint16_t* focus, void (*paint)()) {
    // A pen down outside the map area changes neither focus nor centre.
    if (IsOnMapArea(int16_t(e->x), int16_t(e->y)) != 1 || RouteAlternativesSettings() == nullptr)
        return;
    *focus = NO_FOCUS;
    // The pan gets the addresses of the centre words, so it moves the very centre that the next
    // paint reads through CentreX and CentreY.
    MapPanInput(e, &RouteAlternativesSettings()->MapCentreX,
                &RouteAlternativesSettings()->MapCentreY, paint);
}

// Keys, pen down and pen up as both screens take them; `command` runs a control.
int32_t HandleInput(InputEvent* e, int32_t screen, MapScreenState& st, int32_t (*command)(int32_t),
                    void (*paint)()) {
    // The screens differ just in the state, command and paint put in here. The answer is the next
    // screen's id, which the callers compare with their own to notice that the screen is left.
    const ButtonScreen model{screen, &st.focus, &st.list, command, paint, 55, PanOnPenDown};
    return ButtonScreenInput(model, e);
}

} // namespace

// Holds one centre: a second save before the restore replaces the first.
void SaveMapCenter() {
    if (RouteAlternativesSettings() == nullptr) return;
    s_KeptCentreX = RouteAlternativesSettings()->MapCentreX;
    s_KeptCentreY = RouteAlternativesSettings()->MapCentreY;
}

void RestoreMapCenter() {
    if (RouteAlternativesSettings() == nullptr || s_KeptCentreX == 0 || s_KeptCentreY == 0) return;
    RouteAlternativesSettings()->MapCentreX = s_KeptCentreX;
    RouteAlternativesSettings()->MapCentreY = s_KeptCentreY;
    // Emptied after use, so a later restore without a new save cannot pull the map back to an old
    // place.
    s_KeptCentreX = s_KeptCentreY = 0;
}

void SetRouteCriterionByIndex(int32_t index) {
    static constexpr uint32_t kCriteria[ROUTE_ALTERNATIVE_COUNT] = {1, 8, 16, 2};
    if (g_EngineParams == nullptr) return;
    RouteRequest& r = g_EngineParams->routeRequest;
    // An index of -1, which RouteAlternativesSelected answers without a set, takes the fallback 1.
    r.criterion = index >= 0 && index < ROUTE_ALTERNATIVE_COUNT ? kCriteria[index] : 1;
    // Written on each call, so changing from index 2 to another one also takes the toll flag back.
    r.tollFlag = r.criterion == 16 ? 1 : 0;
}

int32_t GetRouteCriterionIndex() {
    // Reverses the table in SetRouteCriterionByIndex. Criterion 2 reaches 3 through the last
    // branch, and so does the 0 used when there are no engine parameters.
    const uint32_t c = g_EngineParams != nullptr ? g_EngineParams->routeRequest.criterion : 0;
    return c == 1 ? 0 : c == 8 ? 1 : c == 16 ? 2 : 3;
}

// Looks at the parameter of the last opening. The layout asks this, so OpenRouteAlternativesRow
// has to store the parameter before it creates the screen.
int32_t IsAlternativeRechooseMode() {
    return s_Alternatives.openerParam == ROUTE_PARAM_ALTERNATIVES ? 1 : 0;
}

void FormatAlternativeDistance(uint32_t metres, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    out[0] = 0;
    char16_t unit[8] = {};
    char digits[24];
    const bool km = metres >= 1000;
    GetDistanceUnitText(km ? 1 : 2, unit);
    const uint32_t whole = km ? metres / 1000 : metres;
    // The decimal is shown below 100 and is cut, not rounded. 12345 gives whole 12 and 345 / 100 =
    // 3, so "12.3"; 123456 gives 123 and no decimal. 999 still counts as metres, 1000 becomes
    // "1.0" in kilometres.
    if (whole < 100) {
        const uint32_t tenth = km ? (metres % 1000) / 100 : 0;
        std::snprintf(digits, sizeof digits, "%u.%u", unsigned(whole), unsigned(tenth));
    } else {
        std::snprintf(digits, sizeof digits, "%u", unsigned(whole));
    }
    int32_t at = 0;
    RouteAlternativesAppend(out, capacity, &at, digits);
    RouteAlternativesAppendWide(out, capacity, &at, unit);
}

void FormatAlternativeTime(uint32_t seconds, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    const uint32_t t = seconds < 60 ? 60 : seconds;
    char text[24];
    // Hours and minutes, with left-over seconds dropped: 3725 gives 3725 / 3600 = 1 and 62 % 60 =
    // 2, so "01:02".
    std::snprintf(text, sizeof text, "%02u:%02u", unsigned(t / 3600), unsigned((t / 60) % 60));
    int32_t at = 0;
    out[0] = 0;
    RouteAlternativesAppend(out, capacity, &at, text);
}

// ---- Screen 578 ----

int32_t ChooseAlternativeDirect(int32_t index) {
    const int32_t k = index - RA_FIRST_ALTERNATIVE;
    // Takes a control index, not an alternative's number; one outside controls 3 to 6 stays on the
    // screen with nothing changed.
    if (k < 0 || k >= ROUTE_ALTERNATIVE_COUNT) return ROUTE_ALTERNATIVES_SCREEN;
    // Selection, criterion and route are all in place before SaveParams runs below.
    SetSelected(k);
    SetRouteCriterionByIndex(k);
    InstallAlternative(k);
    RestartAfterInstall();
    RouteAlternativesMarkMapRefresh();
    SaveParams(SAVE_ROUTE_AND_CAR);
    OpenMainMapScreen(ROUTE_ALTERNATIVES_SCREEN, 0);
    return MAIN_MAP_SCREEN;
}

void CreateRouteAlternativesScreen() {
    SetUpAlternatives(true);
}

// For coming back to a screen that was opened before: option, opener and kept route word are not
// set again.
void EnterRouteAlternativesScreen(int32_t) {
    SetUpAlternatives(false);
}

void OpenRouteAlternativesRow(int32_t from, int32_t param) {
    // Stored first, because the rechoose test below and the layout inside the create call both
    // depend on the parameter.
    s_Alternatives.opener = from;
    s_Alternatives.openerParam = param;
    // In rechoose mode the check box is not shown, so the working copy is not loaded, and
    // OnRouteAlternativesInput does not write it back either.
    if (IsAlternativeRechooseMode() == 0 && RouteAlternativesSettings() != nullptr)
        s_Alternatives.option = RouteAlternativesSettings()->RouteOptionA;
    // Must come before InstallAlternative: it records the present word of the route that is about
    // to be replaced.
    CreateRouteAlternativesScreen();
    // A set without a selection starts at the alternative that the current criterion plans:
    // criterion 8 gives index 1, and so the focus on control 4.
    if (RouteAlternativesSelected() == -1) SetSelected(GetRouteCriterionIndex());
    s_Alternatives.focus = uint16_t(RA_FIRST_ALTERNATIVE + RouteAlternativesSelected());
    InstallAlternative(RouteAlternativesSelected());
    RestartAfterInstall();
    RouteAlternativesMarkMapRefresh();
}

int32_t OpenRouteAlternativesScreen(int32_t from, int32_t param) {
    OpenRouteAlternativesRow(from, param);
    SetCurrentScreen(ROUTE_ALTERNATIVES_SCREEN);
    return ROUTE_ALTERNATIVES_SCREEN;
}

void DrawRouteAlternativesScreen() {
    // While painting is suspended just the voice step runs, and the planner's route is not
    // cleared.
    if (g_PaintSuspended == 1) {
        MapScreenVoiceStep();
        return;
    }
    // The map shows the set's alternatives, not a route of the planner.
    RoutePlan_ClearRoute(GetNavContext());
    UpdateZoomButtons(RA_ZOOM_OUT, RA_ZOOM_IN);
    MapScreenRefresh(CentreX(), CentreY(), 0, 0);
    const int16_t surface = GetDisplaySurface();
    if (GetRedrawMode() == 1) {
        DrawSkinPicture(SKIN_ROUTE_ALTERNATIVES, RA_PICTURE_PANEL_A, surface);
        DrawSkinPicture(SKIN_ROUTE_ALTERNATIVES, RA_PICTURE_PANEL_A + 1, surface);
    }
    // The picture has to be put into the control before PaintControls draws it.
    if (IsAlternativeRechooseMode() == 0)
        RouteAlternativesShowCheckBox(SKIN_ROUTE_ALTERNATIVES, RA_CHECK_BOX, RA_PICTURE_CHECKED,
                                      RA_PICTURE_UNCHECKED, s_Alternatives.option);
    MapScreenDraw(ALTERNATIVES_OWN_CONTROLS, 0);
    // NO_FOCUS is a uint16_t mark, while SetFocusControl takes -1 for no control.
    SetFocusControl(&s_Alternatives.list,
                    s_Alternatives.focus == NO_FOCUS ? -1 : s_Alternatives.focus, surface);
    PaintControls(&s_Alternatives.list);
    // The labels are drawn after the controls, so they lie on top of the buttons.
    for (int32_t k = 0; k < ROUTE_ALTERNATIVE_COUNT; ++k)
        DrawSkinPicture(SKIN_ROUTE_ALTERNATIVES, RA_PICTURE_FIRST_LABEL + k, surface);
    DrawAlternativeTexts(surface);
    DrawSatelliteCount(0);
}

void PaintRouteAlternativesScreen() {
    DrawRouteAlternativesScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RouteAlternativesCommand(int32_t index) {
    const int32_t screen = ROUTE_ALTERNATIVES_SCREEN;
    // The shared map buttons are asked first; NOT_A_MAP_COMMAND means that the index belongs to
    // this screen's own controls.
    const int32_t shared = MapScreenCommand(int16_t(index), ALTERNATIVES_OWN_CONTROLS, screen);
    if (shared != NOT_A_MAP_COMMAND) return shared;
    MainSettings* s = RouteAlternativesSettings();
    MultiRouteSet* set = g_MultiRouteSet;
    const bool choice = index >= RA_FIRST_ALTERNATIVE && index < RA_FIRST_ALTERNATIVE + 4;
    const int32_t k = index - RA_FIRST_ALTERNATIVE;
    // Picking the alternative that is already selected does not ask for the start prompt again.
    if (choice && RouteAlternativesSelected() != k) {
        SetSelected(k);
        g_RouteStartPromptPending = 1;
    }
    if (choice && IsAlternativeRechooseMode() == 1) {
        // The order matters: the alternative is installed first, then KeepOrClearRoute puts the
        // present word from the opening on it, or clears the route when there was none.
        InstallAlternative(k);
        RouteAlternativesMarkMapRefresh();
        RestartAfterInstall();
        KeepOrClearRoute();
        SaveParams(SAVE_ROUTE_AND_CAR);
        OpenMainMapScreen(screen, 0);
        return MAIN_MAP_SCREEN;
    }
    // RouteOptionB is the option edited on the overview screen; when it is set, a choice goes
    // straight to the main map.
    if (choice && s != nullptr && s->RouteOptionB != 0) return ChooseAlternativeDirect(index);
    if (index > RA_CHECK_LABEL) return screen;
    switch (index) {
    case RA_BACK: {
        if (s_Alternatives.keptRoutePresent != 0) {
            const int32_t count = set != nullptr ? set->count : 0;
            // A selection that names no entry of the set, such as -1, falls back to the first one.
            if (RouteAlternativesSelected() < 0 || RouteAlternativesSelected() >= count ||
                count >= 5)
                SetSelected(0);
            // The kept word goes back only when a slot was installed, since otherwise the planner
            // holds no route to mark.
            if (InstallAlternative(RouteAlternativesSelected()) >= 0)
                SetRoutePresentWord(s_Alternatives.keptRoutePresent);
            RestartAfterInstall();
        } else {
            // The flag tells OnRouteAlternativesInput that the empty planner is intended; without
            // it the handler would install the selected alternative again.
            RoutePlan_ClearRoute(GetNavContext());
            s_LeftWithoutRoute = true;
        }
        SaveParams(SAVE_ROUTE_AND_SETTINGS);
        RouteAlternativesMarkMapRefresh();
        GiveBackView(true);
        return SwitchScreen(screen, s_Alternatives.opener);
    }
    case RA_ZOOM_OUT:
    case RA_ZOOM_IN:
        ZoomCommand(index, RA_ZOOM_OUT, RA_ZOOM_IN);
        return screen;
    case RA_CHECK_BOX:
    case RA_CHECK_LABEL:
        // Changes the working copy alone; the next paint shows it, and the settings follow when
        // the screen is left.
        s_Alternatives.option = s_Alternatives.option != 0 ? 0 : 1;
        return screen;
    default:
        break;
    }
    if (choice) {
        KeepOrClearRoute();
        // OpenRouteOverviewRow installs whatever is selected, so the selection must be set before
        // the call.
        SetSelected(k);
        OpenRouteOverviewRow(screen, 0);
        return ROUTE_OVERVIEW_SCREEN;
    }
    return screen;
}

int32_t OnRouteAlternativesInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_ALTERNATIVES_SCREEN;
    // Cleared for each event, so that an earlier Back cannot stop the install below on a later
    // visit.
    s_LeftWithoutRoute = false;
    const int32_t next = HandleInput(e, ROUTE_ALTERNATIVES_SCREEN, s_Alternatives,
                                     RouteAlternativesCommand, PaintRouteAlternativesScreen);
    // The paint emptied the planner's route: any other way out (a shared map button, a bound
    // key) takes the selected alternative with it.
    if (next != ROUTE_ALTERNATIVES_SCREEN && !s_LeftWithoutRoute && RoutePresentWord() == 0) {
        InstallAlternative(RouteAlternativesSelected());
        RestartAfterInstall();
        RouteAlternativesMarkMapRefresh();
    }
    MainSettings* s = RouteAlternativesSettings();
    // Saving happens on the way out and only after a real change, so ticking the box twice writes
    // nothing.
    if (next != ROUTE_ALTERNATIVES_SCREEN && IsAlternativeRechooseMode() == 0 && s != nullptr &&
        s->RouteOptionA != s_Alternatives.option) {
        s->RouteOptionA = s_Alternatives.option;
        SaveParams(kSaveOptions);
    }
    return next;
}

// ---- Screen 579 ----

void CreateRouteOverviewScreen() {
    SetUpOverview();
}

void EnterRouteOverviewScreen(int32_t) {
    SetUpOverview();
}

void OpenRouteOverviewRow(int32_t from, int32_t param) {
    s_Overview.opener = from;
    s_Overview.openerParam = param;
    if (RouteAlternativesSettings() != nullptr)
        s_Overview.option = RouteAlternativesSettings()->RouteOptionB;
    // The other openers come with the planner's route in place. The alternatives screen cleared it
    // while painting, so the selected one is installed here together with its criterion.
    if (from == ROUTE_ALTERNATIVES_SCREEN) {
        SetRouteCriterionByIndex(RouteAlternativesSelected());
        if (RouteAlternativesSelected() >= 0 &&
            RouteAlternativesSelected() < ROUTE_ALTERNATIVE_COUNT)
            InstallAlternative(RouteAlternativesSelected());
        RestartAfterInstall();
    }
    RouteAlternativesMarkMapRefresh();
    SaveParams(SAVE_ROUTE_AND_CAR);
    CreateRouteOverviewScreen();
    // Set after the layout, so the start button is the one in focus on each opening.
    s_Overview.focus = RO_START_GUIDANCE;
}

// Adds just the change of the current screen to the row function. RouteAlternativesCommand calls
// the row function itself and returns the id instead.
int32_t OpenRouteOverviewScreen(int32_t from, int32_t param) {
    OpenRouteOverviewRow(from, param);
    SetCurrentScreen(ROUTE_OVERVIEW_SCREEN);
    return ROUTE_OVERVIEW_SCREEN;
}

void DrawRouteOverviewScreen() {
    if (g_PaintSuspended == 1) {
        MapScreenVoiceStep();
        return;
    }
    // The planner's route is not cleared here, unlike in the alternatives' paint: this screen
    // shows that very route.
    UpdateZoomButtons(RO_ZOOM_OUT, RO_ZOOM_IN);
    MapScreenRefresh(CentreX(), CentreY(), 0, 0);
    const int16_t surface = GetDisplaySurface();
    if (GetRedrawMode() == 1) {
        DrawSkinPicture(SKIN_ROUTE_OVERVIEW, RO_PICTURE_PANEL_A, surface);
        DrawSkinPicture(SKIN_ROUTE_OVERVIEW, RO_PICTURE_PANEL_A + 1, surface);
    }
    RouteAlternativesShowCheckBox(SKIN_ROUTE_OVERVIEW, RO_CHECK_BOX, RO_PICTURE_CHECKED,
                                  RO_PICTURE_UNCHECKED, s_Overview.option);
    MapScreenDraw(OVERVIEW_OWN_CONTROLS, 0);
    SetFocusControl(&s_Overview.list, s_Overview.focus == NO_FOCUS ? -1 : s_Overview.focus,
                    surface);
    PaintControls(&s_Overview.list);
    DrawSatelliteCount(0);
}

void PaintRouteOverviewScreen() {
    DrawRouteOverviewScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RouteOverviewCommand(int32_t index) {
    const int32_t screen = ROUTE_OVERVIEW_SCREEN;
    const int32_t shared = MapScreenCommand(int16_t(index), OVERVIEW_OWN_CONTROLS, screen);
    if (shared != NOT_A_MAP_COMMAND) return shared;
    MainSettings* s = RouteAlternativesSettings();
    switch (index) {
    case RO_BACK: {
        const int32_t opener = s_Overview.opener;
        // The opener decides about the view. The route points screen gets it back and saved;
        // openers 571 to 577 get it back unsaved, and only with RouteOptionA set. Any other, such
        // as the alternatives at 578, keeps the current view.
        if (opener == ROUTE_POINTS_SCREEN)
            GiveBackView(true);
        else if (s != nullptr && s->RouteOptionA != 0 && opener >= 571 && opener <= 577)
            GiveBackView(false);
        return SwitchScreen(screen, opener);
    }
    case RO_ZOOM_OUT:
    case RO_ZOOM_IN:
        ZoomCommand(index, RO_ZOOM_OUT, RO_ZOOM_IN);
        return screen;
    case RO_START_GUIDANCE:
        OpenMainMapScreen(screen, 0);
        return MAIN_MAP_SCREEN;
    case RO_DETAILS:
        OpenRouteDetailScreen(screen, 0);
        return kRouteDetailScreen;
    case RO_SIMULATION:
        // Simulation needs a present word of exactly 1; with any other value the button does
        // nothing.
        if (RoutePresentWord() != 1) return screen;
        ReturnToMap();
        OpenRouteSimulationScreen(screen, 0);
        return ROUTE_SIMULATION_SCREEN_ID;
    case RO_CHECK_BOX:
    case RO_CHECK_LABEL:
        s_Overview.option = s_Overview.option != 0 ? 0 : 1;
        return screen;
    default:
        return screen;
    }
}

int32_t OnRouteOverviewInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_OVERVIEW_SCREEN;
    const int32_t next = HandleInput(e, ROUTE_OVERVIEW_SCREEN, s_Overview, RouteOverviewCommand,
                                     PaintRouteOverviewScreen);
    MainSettings* s = RouteAlternativesSettings();
    // The new value takes effect at the next choice, when RouteAlternativesCommand reads it to
    // decide whether to skip this screen.
    if (next != ROUTE_OVERVIEW_SCREEN && s != nullptr && s->RouteOptionB != s_Overview.option) {
        s->RouteOptionB = s_Overview.option;
        SaveParams(kSaveOptions);
    }
    return next;
}
