/*
 * Edits working copies of the route options and commits them on OK. Creating the page loads the
 * copies in s_Pref from the engine's route request and the main settings, the commands change
 * them, and each draw shows them. OK may plan the route anew first, then writes the copies back
 * and saves; leaving by another button drops the edits. One of the switches is offered only under
 * a configuration value, and the layout, drawing, commands and saving all ask the same function
 * about it.
 */
#include "hmi/screens/menus/settings/route_preference_screen.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/message_box.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/settings/settings_page.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "render3d/transitions/screen_transitions.h"

namespace {

constexpr uint32_t kCriterionColour = 0x000000;
constexpr int32_t kCriterionSize = 2;
// Main settings, current position, the route with the alternatives, the vehicle state.
constexpr uint32_t kSaveMask = 0x205;

struct RoutePreferenceState {
    int32_t from = SETTINGS_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    // One of the codes 1, 2, 8 and 16, which the two arrows step through as a ring.
    uint32_t criterion = 1;
    uint32_t tollFlag = 0;
    // The value of nearbyMenu is kept as in the settings, while its check box shows the opposite.
    uint8_t single = 0, straight = 0, notice = 0, nearbyMenu = 1;
    ControlList list{ROUTE_PREFERENCE_CONTROLS, g_ControlArray};
};
RoutePreferenceState s_Pref;

void RoutePreferenceLayOut() {
    LaySettingsControls(ROUTE_PREFERENCE_SCREEN, SKIN_ROUTE_PREFERENCE, ROUTE_PREFERENCE_CONTROLS,
                        &s_Pref.focus, &s_Pref.list);
    g_ControlArray[RPP_CRITERION_BOX].state = 3;
    // The criterion text is drawn over this box, so the box is repainted with every draw to wipe
    // the previous text.
    RepaintEveryDraw({RPP_CRITERION_BOX});
    if (StartupNoticeSwitchOffered() == 0) {
        // The nearby switch moves up into the notice switch's place.
        g_ControlArray[RPP_NEARBY_BOX] = g_ControlArray[RPP_NOTICE_BOX];
        g_ControlArray[RPP_NEARBY_LABEL] = g_ControlArray[RPP_NOTICE_LABEL];
        // Copying the whole record also brought the notice label's pictures along, so the nearby
        // label's own four are put back. The box needs no such step, because the draw sets its
        // pictures each time.
        SkinPicture p{};
        for (int32_t i = 0; i < 4; ++i)
            if (GetSkinPicture(SKIN_ROUTE_PREFERENCE, 4 * RPP_NEARBY_LABEL + i, &p) != 0)
                g_ControlArray[RPP_NEARBY_LABEL].bitmap[i] = p.picture;
        // Cleared last, since the records were the source of the copies above.
        g_ControlArray[RPP_NOTICE_BOX] = ControlRecord{};
        g_ControlArray[RPP_NOTICE_LABEL] = ControlRecord{};
    }
}

MainSettings* RoutePreferenceSettings() {
    return g_MainSettings;
}

} // namespace

// Walks the ring 1, 2, 8, 16 backwards: 1 goes to 16, 16 to 8, 8 to 2. The default covers 2 and
// also brings an unknown code back into the ring at 1.
uint32_t PreviousCriterion(uint32_t c) {
    switch (c) {
    case 1:
        return 16;
    case 16:
        return 8;
    case 8:
        return 2;
    default:
        return 1;
    }
}

// The forward step; the default covers 2 and sends an unknown code to 8.
uint32_t NextCriterion(uint32_t c) {
    switch (c) {
    case 1:
        return 2;
    case 8:
        return 16;
    case 16:
        return 1;
    default:
        return 8;
    }
}

const char16_t* CriterionText(uint32_t c) {
    switch (c) {
    case 1:
        return u"推荐路径";
    case 2:
        return u"高速优先";
    case 8:
        return u"最短路径";
    case 16:
        return u"最少收费";
    // An unknown code leaves the box without text.
    default:
        return u"";
    }
}

int32_t StartupNoticeSwitchOffered() {
    // Drops the units digit and tests the rest: 9 gives 0, so not offered, while 10 or 21 gives 1.
    return g_NaviConfig.StartupNoticeOption / 10 != 0 ? 1 : 0;
}

void OpenRoutePreferenceScreen(int32_t from, int32_t param) {
    s_Pref.from = from;
    s_Pref.param = param;
    s_Pref.focus = 0;
    CreateRoutePreferenceScreen();
}

// Reloads the copies, so unsaved edits are lost when the page is created again. Without engine
// parameters or settings, the copies concerned keep the values they had.
void CreateRoutePreferenceScreen() {
    RoutePreferenceLayOut();
    if (g_EngineParams != nullptr) {
        s_Pref.criterion = g_EngineParams->routeRequest.criterion;
        s_Pref.tollFlag = g_EngineParams->routeRequest.tollFlag;
    }
    s_Pref.focus = 0;
    const MainSettings* s = RoutePreferenceSettings();
    if (s == nullptr) return;
    s_Pref.single = s->RouteOptionA;
    s_Pref.straight = s->RouteOptionB;
    s_Pref.nearbyMenu = s->DisplayOption;
    if (StartupNoticeSwitchOffered() != 0) s_Pref.notice = s->StartupNoticeOn;
}

// Lays out the controls without reloading the copies, so edits not yet saved survive a return by
// this way.
void EnterRoutePreferenceScreen(int32_t) {
    RoutePreferenceLayOut();
}

void DrawRoutePreferenceScreen() {
    DrawSettingsFrame(SKIN_ROUTE_PREFERENCE, RPP_PICTURE_TITLE, &s_Pref.list, s_Pref.focus, true);
    auto check = [](int32_t index, bool on) {
        SetControlPictures(index, SKIN_ROUTE_PREFERENCE,
                           on ? RPP_PICTURE_CHECK_ON : RPP_PICTURE_CHECK_OFF);
    };
    check(RPP_SINGLE_BOX, s_Pref.single != 0);
    // The criterion can be changed only while the single route option is on, so both arrows follow
    // that check box.
    SetMenuControlEnabled(RPP_PREVIOUS, s_Pref.single != 0);
    SetMenuControlEnabled(RPP_NEXT, s_Pref.single != 0);
    check(RPP_STRAIGHT_BOX, s_Pref.straight != 0);
    if (StartupNoticeSwitchOffered() != 0) check(RPP_NOTICE_BOX, s_Pref.notice != 0);
    // Inverted: the box is checked when the nearby menu is switched off.
    check(RPP_NEARBY_BOX, s_Pref.nearbyMenu == 0);
    PaintControls(&s_Pref.list);
    // Has to come after PaintControls, which would otherwise paint the box over the text.
    DrawSettingsTextRgb(RPP_CRITERION_BOX, CriterionText(s_Pref.criterion), kCriterionColour,
                        kCriterionSize);
}

void PaintRoutePreferenceScreen() {
    SetRedrawMode(1);
    DrawRoutePreferenceScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RoutePreferenceCommand(int32_t index) {
    const int32_t screen = ROUTE_PREFERENCE_SCREEN;
    switch (index) {
    case RPP_BACK:
        RequestScreenTransition(SETTINGS_STEP_TRANSITION);
        return SwitchScreen(screen, s_Pref.from);
    case RPP_CANCEL:
        RequestScreenTransition(SETTINGS_LEAVE_TRANSITION);
        return SwitchScreen(screen, s_Pref.from);
    case RPP_MAP:
        return SettingsPageToMap(screen, false);
    case RPP_SINGLE_BOX:
    case RPP_SINGLE_LABEL:
        s_Pref.single = ToggleSetting(s_Pref.single);
        break;
    case RPP_STRAIGHT_BOX:
    case RPP_STRAIGHT_LABEL:
        s_Pref.straight = ToggleSetting(s_Pref.straight);
        break;
    case RPP_NOTICE_BOX:
    case RPP_NOTICE_LABEL:
        if (StartupNoticeSwitchOffered() != 0) s_Pref.notice = ToggleSetting(s_Pref.notice);
        break;
    case RPP_NEARBY_BOX:
    case RPP_NEARBY_LABEL:
        s_Pref.nearbyMenu = ToggleSetting(s_Pref.nearbyMenu);
        break;
    case RPP_PREVIOUS:
    case RPP_NEXT:
        s_Pref.criterion = index == RPP_PREVIOUS ? PreviousCriterion(s_Pref.criterion)
                                                 : NextCriterion(s_Pref.criterion);
        // The toll flag goes with criterion 16: stepping on from 8 sets it to 1, and the next step
        // to criterion 1 clears it. As long as no arrow is used, the loaded flag stays.
        s_Pref.tollFlag = s_Pref.criterion == 16 ? 1 : 0;
        break;
    case RPP_OK: {
        RequestScreenTransition(SETTINGS_LEAVE_TRANSITION);
        int32_t to = s_Pref.from;
        bool refused = false;
        MainSettings* s = RoutePreferenceSettings();
        NavContext* nav = GetNavContext();
        EngineParams* engine = g_EngineParams;
        // A new plan is made only if a route exists, the single route option is on, the
        // destination is valid and the criterion differs from the engine's. In other cases the new
        // criterion is just stored.
        const bool routed = nav != nullptr && nav->route != nullptr && nav->route->present == 1;
        if (routed && engine != nullptr && s != nullptr && s_Pref.single != 0 &&
            s->Destination.valid == 1 && s_Pref.criterion != engine->routeRequest.criterion) {
            // The planning call takes no criterion, so the request has to hold the new one
            // beforehand. The comparison above needs the old value and therefore comes first.
            engine->routeRequest.criterion = s_Pref.criterion;
            // A result of 0 means planned, and the page leaves for the map. After a failure, the
            // message box counts as a refusal only if it is really the current screen; otherwise
            // the page goes back to its opener.
            if (PlanSingleRoute(screen, 0, 0) == 0)
                to = MAIN_MAP_SCREEN;
            else
                refused = GetCurrentScreen() == MESSAGE_BOX_SCREEN;
        }
        // Done whether planning succeeded, failed or was not needed, so the choice is kept in any
        // case.
        if (engine != nullptr) {
            engine->routeRequest.tollFlag = s_Pref.tollFlag;
            engine->routeRequest.criterion = s_Pref.criterion;
        }
        if (s != nullptr) {
            s->RouteOptionB = s_Pref.straight;
            s->RouteOptionA = s_Pref.single;
            if (StartupNoticeSwitchOffered() != 0) s->StartupNoticeOn = s_Pref.notice;
            s->DisplayOption = s_Pref.nearbyMenu;
        }
        // Comes before the refusal is checked, so the options are saved even when the message box
        // is shown next.
        SaveSettings(kSaveMask, "route options");
        // The planner's message says why the route stayed as it was; it returns to the page.
        if (refused) return MESSAGE_BOX_SCREEN;
        return SwitchScreen(screen, to);
    }
    default:
        break;
    }
    return screen;
}

int32_t OnRoutePreferenceInput(InputEvent* e, const ScreenRecord*) {
    // The shared input handling works through these pointers on this page's own focus and list,
    // and calls back into its command and paint functions.
    const SettingsPage page{
        ROUTE_PREFERENCE_SCREEN,    &s_Pref.focus, &s_Pref.list, RoutePreferenceCommand,
        PaintRoutePreferenceScreen, false,         nullptr,      nullptr};
    return SettingsPageInput(page, e);
}
