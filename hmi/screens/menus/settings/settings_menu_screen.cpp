/*
 * Shows the settings menu and turns a chosen control into the next screen: a settings page, the
 * map, the way back, the factory-reset question or the touch calibration. Opening records the
 * opener and focus in s_SettingsMenu and lays out the controls; coming back through Enter lays
 * them out again and keeps that opener. Events go through the shared SettingsPageInput, which
 * calls SettingsMenuCommand and returns the id it gives. The controls sit in g_ControlArray, which
 * the settings pages fill too, so the menu must lay its own again before it is drawn.
 */
#include "hmi/screens/menus/settings/settings_menu_screen.h"

#include <cstring>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "guidance/guidance_updates.h"
#include "guidance/layer_profile.h"
#include "guidance/voice/tts_driver.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/message_box.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/settings/day_night_screen.h"
#include "hmi/screens/menus/settings/map_content_screen.h"
#include "hmi/screens/menus/settings/route_preference_screen.h"
#include "hmi/screens/menus/settings/settings_page.h"
#include "hmi/screens/menus/settings/sound_screens.h"
#include "hmi/screens/menus/settings/speed_alarm_screen.h"
#include "hmi/screens/menus/tools/tools_menu_screen.h"
#include "hmi/skin_map.h"
#include "locate/engine/matched_track.h"
#include "params/mainsettings.h"
#include "params/saveparams.h"
#include "platform/cusdll.h"
#include "platform/debuglog.h"
#include "render3d/transitions/screen_transitions.h"
#include "routeplan/route_store.h"

namespace {

struct SettingsMenuState {
    int32_t from = TOOLS_MENU_SCREEN;
    int32_t param = 0;
    // Its address goes to the focus group at layout and to SettingsPageInput with each event, so
    // both work on this one value.
    uint16_t focus = NO_FOCUS;
    bool resetOffered = true; // not from the route simulation
    ControlList list{SETTINGS_MENU_CONTROLS, g_ControlArray};
};
SettingsMenuState s_SettingsMenu;

// The question owns the menu; either answer comes back through the menu's Enter.
int32_t AskFactoryReset() {
    // Nothing is reset here: FactoryReset is passed as the callback, and the menu only returns
    // what the message box gives as the next screen.
    return ShowMessageBoxEx(3, MB_BUTTONS_YES_NO, FactoryReset, 0, g_MsgConfirmFactoryReset,
                            SETTINGS_MENU_SCREEN);
}

// The id in `page` must belong to the screen that `open` creates, because it is returned as the
// next screen while `open` has already replaced the controls.
int32_t OpenPage(void (*open)(int32_t, int32_t), int32_t page) {
    RequestScreenTransition(SETTINGS_STEP_TRANSITION);
    open(SETTINGS_MENU_SCREEN, 0);
    return page;
}

} // namespace

// Both conditions count: the pointer test also guards the call in SettingsMenuCommand, which goes
// straight through that pointer.
int32_t TouchCalibrationOffered() {
    return g_CusDll.CusDLL_TouchCalibrate != nullptr && g_NaviConfig.HostSettingsEntry == 1 ? 1 : 0;
}

int32_t SettingsMenuOpener() {
    return s_SettingsMenu.from;
}

void OpenSettingsMenuScreen(int32_t from, int32_t param) {
    s_SettingsMenu.from = from;
    s_SettingsMenu.param = param;
    // A fresh opening starts on control 0, the back button.
    s_SettingsMenu.focus = 0;
    CreateSettingsMenuScreen();
}

void CreateSettingsMenuScreen() {
    LaySettingsControls(SETTINGS_MENU_SCREEN, SKIN_SETTINGS_MENU, SETTINGS_MENU_CONTROLS,
                        &s_SettingsMenu.focus, &s_SettingsMenu.list);
    if (TouchCalibrationOffered() == 0) {
        // The slot stays empty: no picture, no touch area, never focused.
        g_ControlArray[SMN_TOUCH_CALIBRATION] = ControlRecord{};
        // Set after the clearing, which would otherwise overwrite it.
        g_ControlArray[SMN_TOUCH_CALIBRATION].state = 3;
    }
    // Worked out from the stored opener at each layout, so the reset stays disabled after a visit
    // to a page when the route simulation opened the menu.
    s_SettingsMenu.resetOffered = s_SettingsMenu.from != ROUTE_SIMULATION_SCREEN_ID;
    if (!s_SettingsMenu.resetOffered) g_ControlArray[SMN_FACTORY_RESET].state = 3;
}

// The argument is ignored on purpose: LeaveToSettingsMenu passes the id of the page being left,
// and storing that would lose the real opener.
void EnterSettingsMenuScreen(int32_t) {
    CreateSettingsMenuScreen();
}

void DrawSettingsMenuScreen() {
    const int16_t surface = GetDisplaySurface();
    SkinPicture background{};
    GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &background);
    DrawBackground(background.picture, surface);
    // NO_FOCUS is an unsigned marker in the state, while SetFocusControl gets -1 for no focus.
    SetFocusControl(&s_SettingsMenu.list,
                    s_SettingsMenu.focus == NO_FOCUS ? -1 : s_SettingsMenu.focus, surface);
    SkinPicture title{};
    if (GetSkinPicture(SKIN_SETTINGS_MENU, SMN_PICTURE_TITLE, &title) != 0 && title.picture != 0)
        DrawTitleBar(title.picture, surface);
    PaintControls(&s_SettingsMenu.list);
}

void PaintSettingsMenuScreen() {
    DrawSettingsMenuScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Returning the menu's own id means staying, and SettingsPageInput then releases the pressed
// control. An unknown index stays as well.
int32_t SettingsMenuCommand(int32_t index) {
    switch (index) {
    case SMN_BACK:
        RequestScreenTransition(SETTINGS_STEP_TRANSITION);
        // The target follows the demo drive's paused flag at this moment, not the opener stored in
        // s_SettingsMenu.
        if (DemoDrivePausedNow())
            return SwitchScreen(SETTINGS_MENU_SCREEN, ROUTE_SIMULATION_SCREEN_ID);
        return SwitchScreen(SETTINGS_MENU_SCREEN, TOOLS_MENU_SCREEN);
    case SMN_MAP:
        return SettingsPageToMap(SETTINGS_MENU_SCREEN, true);
    case SMN_DAY_NIGHT:
        return OpenPage(OpenDayNightScreen, DAY_NIGHT_SCREEN);
    case SMN_SOUND:
        return OpenPage(OpenSoundSettingsScreen, SOUND_SETTINGS_SCREEN);
    case SMN_VOICE:
        return OpenPage(OpenVoiceChoiceScreen, VOICE_CHOICE_SCREEN);
    case SMN_SPEED_ALARM:
        return OpenPage(OpenSpeedAlarmScreen, SPEED_ALARM_SCREEN);
    case SMN_MAP_CONTENT:
        return OpenPage(OpenMapContentScreen, MAP_CONTENT_SCREEN);
    case SMN_FACTORY_RESET:
        // A disabled control never reaches here by the pen; a key on it does nothing either.
        if (!s_SettingsMenu.resetOffered) return SETTINGS_MENU_SCREEN;
        return AskFactoryReset();
    case SMN_ROUTE_OPTIONS:
        return OpenPage(OpenRoutePreferenceScreen, ROUTE_PREFERENCE_SCREEN);
    case SMN_TOUCH_CALIBRATION:
        // Asked again at the moment of the call, so a null library pointer is never called;
        // without the offer the command just stays on the menu.
        if (TouchCalibrationOffered() != 0) g_CusDll.CusDLL_TouchCalibrate(0);
        return SETTINGS_MENU_SCREEN;
    default:
        return SETTINGS_MENU_SCREEN;
    }
}

// With enterRunsFirst true, Enter without a focus sets focus 0 and runs SMN_BACK, so it leaves the
// menu. The two hooks are null because the menu has no slider or keys of its own.
int32_t OnSettingsMenuInput(InputEvent* e, const ScreenRecord*) {
    const SettingsPage page{SETTINGS_MENU_SCREEN,
                            &s_SettingsMenu.focus,
                            &s_SettingsMenu.list,
                            SettingsMenuCommand,
                            PaintSettingsMenuScreen,
                            true,
                            nullptr,
                            nullptr};
    return SettingsPageInput(page, e);
}

void FactoryReset(uint16_t) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    // Taken before the defaults are loaded and put back afterwards, so the reset cannot change it.
    const uint32_t servicePack = s->LastServicePack;
    ResetParamsToDefaults(g_NaviConfig.IgnoreConfiguredStart);
    SetTtsVoiceStyle(s->TtsVoiceStyle);
    s->LastServicePack = servicePack;
    ApplyMapLayerProfile(int(s->LayerProfileMode));
    NavContext* nav = GetNavContext();
    // Without a navigation context only the route and guidance steps are skipped; the settings are
    // still reset and saved.
    if (nav != nullptr) {
        RoutePlan_ClearRoute(nav);
        ResetVehicleFlags();
        RestartGuidance(nav);
    }
    s->MapRedrawRequest = 1;
    ResetRoutePoints();
    // Both points are zeroed before ApplyConfiguredStartPoint runs; the other way round, a start
    // point set there would be wiped.
    std::memset(&s->StartPoint, 0, sizeof s->StartPoint);
    std::memset(&s->Destination, 0, sizeof s->Destination);
    ApplyConfiguredStartPoint();
    s->MapRedrawRequest = 1;
    s->TtsVoiceStyle = 0;
    // Saved last, so the file gets the final values, and with SAVE_ALL where the voice and sound
    // pages save only SAVE_SETTINGS.
    SaveSettings(SAVE_ALL, "factory reset");
}
