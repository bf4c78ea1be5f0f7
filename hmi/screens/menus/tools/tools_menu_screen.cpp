/*
 * Runs two button screens, the tools menu and the about screen, over the shared g_ControlArray.
 * Opening a screen stores where it was opened from, lays out its controls and registers them with
 * its focus; drawing then paints from that list. Input goes to MenuScreenInput with a ButtonScreen
 * model naming the screen's focus, list, command and paint functions. A command returns the id of
 * the screen to show next, or its own id to stay. Because the array is shared, a screen has to lay
 * out its controls again when it is entered, before it is drawn.
 */
#include "hmi/screens/menus/tools/tools_menu_screen.h"

#include "core/frame_state.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/screens/menus/help/help_resource.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/help/help_screen.h"
#include "hmi/screens/menus/menu_looks.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/screens/menus/tools/service_menu_screen.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "platform/cusdll.h"
#include "port/win_display.h"
#include "render3d/transitions/screen_transitions.h"
#include "services/version_text.h"

namespace {

constexpr int32_t kAddressGroupsScreen = 593;
constexpr int32_t kUserCameraListScreen = 595;
constexpr int32_t kTrackListScreen = 596;
constexpr int32_t kSettingsMenuScreen = 598;
constexpr int32_t kDemoMenuScreen = 649;
constexpr uint32_t kAboutTextColour = 0xFFFFFF;
constexpr int32_t kAboutFontSize = 2;

// Kept between visits: the focus survives a trip to a submenu, because entering again lays out the
// controls without touching it, while opening resets it to 0.
struct ToolsMenuState {
    int32_t from = MAIN_MAP_SCREEN;
    int32_t param = 0;
    uint16_t focus = 0;
    uint8_t helpExists = 0;
    ControlList list{TOOLS_MENU_CONTROLS, g_ControlArray};
};
ToolsMenuState s_Tools;

struct AboutState {
    int32_t from = TOOLS_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = AB_BACK;
    ControlList list{ABOUT_CONTROLS, g_ControlArray};
};
AboutState s_About;

// Both entries are laid out first and the one not offered is then blanked, so the order matters:
// laying out after the blanking would bring the entry back. ToolsMenuCommand relies on the blanked
// record when it tests the enabled field.
void LayOutTools() {
    LayMenuControls(SKIN_TOOLS_MENU, TOOLS_MENU_CONTROLS);
    const bool services = ToolsMenuOffersServices() != 0;
    // The services take the demonstrations' place: one of the two is there.
    if (services)
        g_ControlArray[TM_DEMO] = ControlRecord{};
    else
        g_ControlArray[TM_SERVICES] = ControlRecord{};
    s_Tools.list = {TOOLS_MENU_CONTROLS, g_ControlArray};
    ResetPopupLayers(TOOLS_MENU_SCREEN);
    RegisterControlGroup(&s_Tools.focus, FOCUS_SCREEN, &s_Tools.list);
}

// A nonzero answer from the CusDLL hook goes back to the map without asking. The pointer is tested
// first because the hook may be absent; without it the user gets the question.
int32_t ToolsMenuLeave() {
    if (g_CusDll.CusDLL_IfNeedExitInterfaceInMMode != nullptr &&
        g_CusDll.CusDLL_IfNeedExitInterfaceInMMode(0) != 0)
        return ReturnToMap();
    // Owner -1: Yes leaves the program; No comes back here.
    MessageBoxRequest& r = g_MessageBoxRequest;
    // g_MessageBoxRequest is shared with other screens, and the track list puts a callback into
    // it, so the callbacks are cleared here lest a previous box's step run with this one.
    r.owner = -1;
    r.yes = nullptr;
    r.no = nullptr;
    r.after = nullptr;
    r.argument = 0;
    r.icon = 3;
    int32_t n = 0;
    // Copies at most MESSAGE_TEXT_LIMIT units and leaves n on the slot after the last one, so
    // r.text needs room for one unit more than the limit.
    for (; n < MESSAGE_TEXT_LIMIT && g_MsgConfirmShutdown[n] != 0; ++n)
        r.text[n] = g_MsgConfirmShutdown[n];
    r.text[n] = 0;
    SetMessageBoxTitle(nullptr);
    return ShowMessageBox(TOOLS_MENU_SCREEN, 0, MB_BUTTONS_YES_NO);
}

// LoadHelpResource returns 0 on success. The transition is requested only then, so a failed load
// shows the error and stays on the menu with no transition left pending.
int32_t OpenHelp() {
    if (LoadHelpResource() == 0) {
        RequestScreenTransition(TRANSITION_CUBE);
        return OpenScreenRow(HELP_SCREEN, TOOLS_MENU_SCREEN, 0);
    }
    win::MessageBoxW(nullptr, u"加载帮助外挂文件NaviHelp.dll失败", u"加载失败", win::MB_OK);
    return TOOLS_MENU_SCREEN;
}

constexpr int32_t kAboutLineUnits = 2 * MESSAGE_TEXT_UNITS;

// Appends at most `units` units of text (to its terminator) while the line has room.
void ToolsMenuAppend(char16_t (&line)[kAboutLineUnits], const char16_t* text, int32_t units) {
    int32_t n = 0;
    while (n < kAboutLineUnits - 1 && line[n] != 0)
        ++n;
    for (int32_t i = 0; i < units && text[i] != 0 && n < kAboutLineUnits - 1; ++i)
        line[n++] = text[i];
    line[n] = 0;
}

// The common way into a submenu: the tools menu is passed as the screen it was opened from.
int32_t ToolsMenuForward(int32_t id) {
    RequestScreenTransition(TRANSITION_CUBE);
    return OpenScreenRow(id, TOOLS_MENU_SCREEN, 0);
}

} // namespace

// The answer is read from the settings pointers on each call, but the menu changes only when
// LayOutTools runs again.
int32_t ToolsMenuOffersServices() {
    return g_TrafficSettings != nullptr || g_VksSettings != nullptr ? 1 : 0;
}

// ---- 584 ----

void OpenToolsMenuScreen(int32_t from, int32_t param) {
    s_Tools.from = from;
    s_Tools.param = param;
    s_Tools.focus = 0;
    s_Tools.helpExists = HelpResourceExists() != 0 ? 1 : 0;
    LayOutTools();
}

// Looks for the help resource again, as it may have come or gone since the menu was opened. The
// stored origin is left alone, so Back still leads to the first opener.
void EnterToolsMenuScreen(int32_t) {
    s_Tools.helpExists = HelpResourceExists() != 0 ? 1 : 0;
    LayOutTools();
}

void CreateToolsMenuScreen() {
    LayOutTools();
}

void DrawToolsMenuScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_TOOLS_MENU, TM_PICTURE_TITLE);
    // Has to precede PaintControls, so that the help entry is painted with its current state.
    SetMenuControlEnabled(TM_HELP, s_Tools.helpExists != 0);
    // The focus is stored unsigned and cannot hold -1, so NO_FOCUS is translated to the -1 passed
    // for no control.
    SetFocusControl(&s_Tools.list, s_Tools.focus == NO_FOCUS ? -1 : s_Tools.focus, surface);
    PaintControls(&s_Tools.list);
}

void PaintToolsMenuScreen() {
    DrawToolsMenuScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t ToolsMenuCommand(int32_t index) {
    const int32_t screen = TOOLS_MENU_SCREEN;
    // An index of -1 stands for no control and leaves the focus where it was.
    if (index != -1 && index <= TM_SERVICES) s_Tools.focus = uint16_t(index);
    switch (index) {
    case TM_BACK:
        RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        // An origin of 0 is taken as not set and leads to the main map.
        return SwitchScreen(screen, s_Tools.from == 0 ? MAIN_MAP_SCREEN : s_Tools.from);
    case TM_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case TM_ADDRESS_BOOK:
        return ToolsMenuForward(kAddressGroupsScreen);
    case TM_TRACKS:
        return ToolsMenuForward(kTrackListScreen);
    case TM_SETTINGS:
        return ToolsMenuForward(kSettingsMenuScreen);
    case TM_CAMERAS:
        return ToolsMenuForward(kUserCameraListScreen);
    case TM_ROUTE_POINTS:
        return ToolsMenuForward(ROUTE_POINTS_SCREEN);
    case TM_DEMO:
        // With the services offered this slot was blanked by LayOutTools, so the command must do
        // nothing even if it is called directly.
        if (g_ControlArray[TM_DEMO].enabled == 0) return screen;
        return ToolsMenuForward(kDemoMenuScreen);
    case TM_HELP:
        if (IsMenuControlDisabled(TM_HELP)) return screen;
        return OpenHelp();
    case TM_LEAVE:
        return ToolsMenuLeave();
    case TM_SERVICES:
        if (g_ControlArray[TM_SERVICES].enabled == 0) return screen;
        // Unlike the entries that go through ToolsMenuForward, this one requests no transition.
        return OpenScreenRow(SERVICE_MENU_SCREEN, screen, 0);
    default:
        return screen;
    }
}

int32_t OnToolsMenuInput(InputEvent* e, const ScreenRecord*) {
    const ButtonScreen model{TOOLS_MENU_SCREEN,
                             &s_Tools.focus,
                             &s_Tools.list,
                             ToolsMenuCommand,
                             PaintToolsMenuScreen,
                             54,
                             nullptr};
    return MenuScreenInput(model, e);
}

// ---- 597 ----

int32_t AboutLineTop(int32_t line, int32_t height) {
    const int32_t d = (height - 315) / 4;
    static const int32_t kBase[5] = {220, 220, 240, 240, 260};
    if (line < 1 || line > 5) return 0;
    return kBase[line - 1] + (line - 1) * d;
}

void OpenAboutScreen(int32_t from, int32_t param) {
    s_About.from = from;
    s_About.param = param;
    CreateAboutScreen();
    // Control 0 is the picture, so the focus starts on Back instead of 0. CreateAboutScreen leaves
    // the focus alone, which lets it be called again without losing the user's position.
    s_About.focus = AB_BACK;
}

void CreateAboutScreen() {
    LayMenuControls(SKIN_ABOUT, ABOUT_CONTROLS);
    MakeMenuPicture(AB_PICTURE);
    s_About.list = {ABOUT_CONTROLS, g_ControlArray};
    ResetPopupLayers(ABOUT_SCREEN);
    RegisterControlGroup(&s_About.focus, FOCUS_SCREEN, &s_About.list);
}

void DrawAboutScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_ABOUT, AB_PICTURE_TITLE);
    if (GetRedrawMode() == 1) DrawSkinPicture(SKIN_ABOUT, AB_PICTURE_PLATE, surface);
    SetFocusControl(&s_About.list, s_About.focus == NO_FOCUS ? -1 : s_About.focus, surface);
    PaintControls(&s_About.list);
    char16_t version[40] = {};
    VersionText(version, 40);
    char16_t lines[5][kAboutLineUnits] = {};
    ToolsMenuAppend(lines[0], g_MsgProductTitle, MESSAGE_TEXT_UNITS);
    char16_t program[24] = {};
    // Stops at 23 characters so the zeroed last unit ends the text. The step through uint8_t keeps
    // a byte such as 0xE9 as 0x00E9; a signed char would widen to 0xFFE9.
    for (int32_t i = 0; i < 23 && g_ProgramVersionText[i] != 0; ++i)
        program[i] = char16_t(uint8_t(g_ProgramVersionText[i]));
    ToolsMenuAppend(lines[1], program, 24);
    ToolsMenuAppend(lines[1], u"-", 2);
    ToolsMenuAppend(lines[1], version, 40);
    ToolsMenuAppend(lines[2], g_MsgAboutSiteLine, MESSAGE_TEXT_UNITS);
    ToolsMenuAppend(lines[3], g_MsgAboutMemberLine, MESSAGE_TEXT_UNITS);
    ToolsMenuAppend(lines[4], g_MsgServicePhone, MESSAGE_TEXT_UNITS);
    for (int32_t line = 1; line <= 5; ++line) {
        const int32_t top = AboutLineTop(line, g_ScreenHeight);
        // The box spans the full width and both alignments are centred, so a line stays in the
        // middle whatever its length.
        DrawTextInBox(kAlignCentreX | kAlignCentreY, 0, top, g_ScreenWidth - 1, top + 30,
                      lines[line - 1], kAboutTextColour, 0xFFFFFFFFu, kAboutFontSize, surface);
    }
}

void PaintAboutScreen() {
    DrawAboutScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t AboutCommand(int32_t index) {
    if (index != -1 && index < ABOUT_CONTROLS) s_About.focus = uint16_t(index);
    if (index == AB_BACK) {
        RequestScreenTransition(TRANSITION_CUBE);
        return SwitchScreen(ABOUT_SCREEN, s_About.from);
    }
    if (index == AB_MAP) {
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    }
    return ABOUT_SCREEN;
}

int32_t OnAboutInput(InputEvent* e, const ScreenRecord*) {
    // Its bound keys are 10..12, 14 and 54..60.
    if (e != nullptr && e->type == 0 && (e->key == 16 || e->key == 17)) return ABOUT_SCREEN;
    const ButtonScreen model{
        ABOUT_SCREEN, &s_About.focus, &s_About.list, AboutCommand, PaintAboutScreen, 54, nullptr};
    return MenuScreenInput(model, e);
}
