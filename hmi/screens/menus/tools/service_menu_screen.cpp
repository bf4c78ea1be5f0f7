/*
 * Shows a menu whose traffic and one-key entries are present only while their settings objects
 * exist. Open, Create and Enter all run ServiceMenuLayOut, so the entries follow g_TrafficSettings
 * and g_VksSettings each time. ServiceMenuCommand later reads the enabled field of the same
 * control records to refuse an entry that is not available. The one-key entry leads an
 * unregistered user to a yes/no question, with Enrol handed over as its handler, and a registered
 * one to the one-key screen.
 */
#include "hmi/screens/menus/tools/service_menu_screen.h"

#include "core/frame_state.h"
#include "core/navcontext.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/services/traffic_screens.h"
#include "hmi/skin_map.h"
#include "render3d/transitions/screen_transitions.h"
#include "services/onekey/vks_service.h"

const char16_t SERVICE_ENROL_QUESTION[] = u"使用一键呼叫需要注册手机号码,现在开始注册?";

namespace {

constexpr int32_t kServiceMenuTrafficScreen = 660;
constexpr int32_t kVksMainScreen = 666;
constexpr int16_t kQuestionIcon = 3;

struct ServiceMenuState {
    int32_t from = 584;
    int32_t param = 0;
    uint16_t focus = 0;
    ControlList list{SERVICE_MENU_CONTROLS, g_ControlArray};
};
ServiceMenuState s_ServiceMenu;

void ServiceMenuLayOut() {
    LayMenuControls(SKIN_SERVICE_MENU, SERVICE_MENU_CONTROLS);
    const bool traffic = g_TrafficSettings != nullptr;
    const bool oneKey = g_VksSettings != nullptr;
    // Blanking a record takes the entry off the page. It has to follow LayMenuControls, which lays
    // all the controls from the skin.
    if (!traffic) g_ControlArray[SVC_TRAFFIC] = ControlRecord{};
    if (!oneKey)
        g_ControlArray[SVC_ONE_KEY] = ControlRecord{};
    else if (!traffic)
        // Alone, the one-key call stands where traffic would.
        PlaceSkinControl(&g_ControlArray[SVC_ONE_KEY], SKIN_SERVICE_MENU,
                         SVC_PICTURE_ONE_KEY_ALONE);
    s_ServiceMenu.list = {SERVICE_MENU_CONTROLS, g_ControlArray};
    ResetPopupLayers(SERVICE_MENU_SCREEN);
    RegisterControlGroup(&s_ServiceMenu.focus, FOCUS_SCREEN, &s_ServiceMenu.list);
}

// Gives VksPostRegister the form ShowMessageBoxEx takes for a handler and passes the argument on
// unchanged.
void Enrol(uint16_t argument) {
    VksPostRegister(argument);
}

} // namespace

// Only this sets the screen that back returns to and puts the focus on the first control; Create
// and Enter keep both.
void OpenServiceMenuScreen(int32_t from, int32_t param) {
    s_ServiceMenu.from = from;
    s_ServiceMenu.param = param;
    s_ServiceMenu.focus = 0;
    ServiceMenuLayOut();
}

void CreateServiceMenuScreen() {
    ServiceMenuLayOut();
}

void EnterServiceMenuScreen(int32_t) {
    ServiceMenuLayOut();
}

void DrawServiceMenuScreen() {
    DrawMenuBackground(SKIN_SERVICE_MENU, SVC_PICTURE_TITLE);
    // The focus is stored unsigned, so NO_FOCUS has to be turned into -1 here; passed as it is, it
    // would arrive as a non-negative index.
    SetFocusControl(&s_ServiceMenu.list, s_ServiceMenu.focus == NO_FOCUS ? -1 : s_ServiceMenu.focus,
                    GetDisplaySurface());
    PaintControls(&s_ServiceMenu.list);
}

void PaintServiceMenuScreen() {
    DrawServiceMenuScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t ServiceMenuFrom() {
    return s_ServiceMenu.from;
}

int32_t ServiceMenuCommand(int32_t index) {
    // The chosen control takes the focus, so the menu still shows it when the user comes back
    // through Create or Enter. An index outside the menu leaves the focus alone.
    if (index >= 0 && index < SERVICE_MENU_CONTROLS) s_ServiceMenu.focus = uint16_t(index);
    switch (index) {
    case SVC_BACK:
        RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        return SwitchScreen(SERVICE_MENU_SCREEN, s_ServiceMenu.from);
    case SVC_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case SVC_TRAFFIC:
        // A command can name an entry that is not available, so the record is checked before
        // anything is opened, and the menu stays.
        if (g_ControlArray[SVC_TRAFFIC].enabled == 0) return SERVICE_MENU_SCREEN;
        OpenTrafficScreen(SERVICE_MENU_SCREEN, 0);
        return kServiceMenuTrafficScreen;
    case SVC_ONE_KEY:
        if (g_ControlArray[SVC_ONE_KEY].enabled == 0) return SERVICE_MENU_SCREEN;
        // Without a registration the one-key screen is not opened; the question is shown instead.
        if (VksIsRegistered() == 0)
            return ShowMessageBoxEx(kQuestionIcon, MB_BUTTONS_YES_NO, Enrol, 1,
                                    SERVICE_ENROL_QUESTION, SERVICE_MENU_SCREEN);
        OpenVksMainScreen(SERVICE_MENU_SCREEN, 0);
        return kVksMainScreen;
    default:
        return SERVICE_MENU_SCREEN;
    }
}

int32_t OnServiceMenuInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return SERVICE_MENU_SCREEN;
    const ButtonScreen model{SERVICE_MENU_SCREEN,
                             &s_ServiceMenu.focus,
                             &s_ServiceMenu.list,
                             ServiceMenuCommand,
                             PaintServiceMenuScreen,
                             54,
                             nullptr};
    return ButtonScreenInput(model, e);
}
