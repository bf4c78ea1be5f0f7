/*
 * Turns a virtual-key code into a row index of the binding table and runs the handler in that row.
 * The index carries the meaning: loading a configuration changes codes only, so handlers stay with
 * their rows. Looking up and running are separate steps, which lets a caller act on the index in
 * between. Each handler returns the id of the screen to go on with, the one passed in when the
 * screen stays.
 */
#include "hmi/keybind.h"
#include "guidance/guidance_updates.h"
#include "hmi/screens/search/list_screens.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/around_search_screen.h"
#include "guidance/voice/prompt_admission.h"
#include "locate/gps/demo_drive.h"
#include "platform/osadapt.h"

#include "core/frame_state.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/saveparams.h"
#include "hmi/controls.h"
#include "hmi/handwriting_panel.h"
#include "routeplan/route_store.h"
#include "hmi/route_commands.h"
#include "search/keyword_search.h"
#include "locate/engine/matched_track.h"
#include "hmi/map_pan.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "port/win_window.h"
#include "core/config.h"

// Row order must match KeyIndex, and KeyToDirection relies on rows 2 to 9 being the pan rows. A
// row with code -1 can still be run by its index.
KeyBinding KeyBindingTable[KEY_BINDING_COUNT] = {
    {13, nullptr},
    {27, nullptr},
    {38, PanMapKeyHandler},
    {40, PanMapKeyHandler},
    {37, PanMapKeyHandler},
    {39, PanMapKeyHandler},
    {-1, PanMapKeyHandler},
    {-1, PanMapKeyHandler},
    {-1, PanMapKeyHandler},
    {-1, PanMapKeyHandler},
    {197, ToolsMenuKeyHandler},
    {193, ZoomInKeyHandler},
    {196, ZoomOutKeyHandler},
    {124, EmptyKeyHandler},
    {125, HomeKeyHandler},
    {8, nullptr},
    {117, VolumeUpKeyHandler},
    {118, VolumeDownKeyHandler},
    {48, nullptr},
    {49, nullptr},
    {50, nullptr},
    {51, nullptr},
    {52, nullptr},
    {53, nullptr},
    {54, nullptr},
    {55, nullptr},
    {56, nullptr},
    {57, nullptr},
    {65, nullptr},
    {66, nullptr},
    {67, nullptr},
    {68, nullptr},
    {69, nullptr},
    {70, nullptr},
    {71, nullptr},
    {72, nullptr},
    {73, nullptr},
    {74, nullptr},
    {75, nullptr},
    {76, nullptr},
    {77, nullptr},
    {78, nullptr},
    {79, nullptr},
    {80, nullptr},
    {81, nullptr},
    {82, nullptr},
    {83, nullptr},
    {84, nullptr},
    {85, nullptr},
    {86, nullptr},
    {87, nullptr},
    {88, nullptr},
    {89, nullptr},
    {90, nullptr},
    {123, NameSearchKeyHandler},
    {122, NightKeyHandler},
    {-1, ViewModeKeyHandler},
    {-1, MuteKeyHandler},
    {-1, SettingsKeyHandler},
    {121, ClearRouteKeyHandler},
    {-1, QuitKeyHandler},
    {-1, nullptr},
    {-1, nullptr},
};

namespace {

// The binding index the current handler runs for (the pan handler needs its direction).
int32_t s_RunningIndex = -1;

// The search screens leave cleanly before the menus or the map take over.
void LeaveSearchScreen(int32_t screen) {
    switch (screen) {
    case 615:
        LeaveNameSearchScreen();
        break;
    case 619:
        LeaveCrossroadSearchScreen();
        break;
    case 620:
        LeaveDistrictBrowseScreen();
        break;
    case 621:
        LeaveDistrictNameSearchScreen();
        break;
    case 622:
        LeaveRegionPoiSearchScreen();
        break;
    case 626:
        LeaveAroundSearch();
        break;
    default:
        // The other screens with a text entry (the region and name-edit screens, the around
        // search) leave its handwriting window behind otherwise, over the map or the menu.
        HideInputPanel(0);
        break;
    }
}

// A step is a tenth of the maximum in whole numbers. With a maximum of 65535 it is 6553, so a step
// up from 60000 gives 66553 and is cut to 65535. Signed 64-bit values let a step below zero show
// as negative instead of wrapping.
int32_t StepVolume(int32_t screen, bool up) {
    if (g_MainSettings == nullptr || IsVoiceMuted()) return screen;
    int64_t step = uint32_t(g_MaxVolume) / 10;
    int64_t level = int64_t(GetVolume()) + (up ? step : -step);
    if (level > int64_t(uint32_t(g_MaxVolume))) level = uint32_t(g_MaxVolume);
    if (level < 0) level = 0;
    g_MainSettings->Volume = uint32_t(level);
    SetVolume(g_MainSettings->Volume);
    // Played after SetVolume, so the tone is heard at the new level.
    PlayFeedbackTone();
    return screen;
}

} // namespace

// Reads exactly KEY_BINDING_COUNT entries, so the array must hold that many. Widening from int16_t
// keeps -1 as -1.
void LoadKeyBindings(const int16_t* codes) {
    for (int32_t i = 0; i < KEY_BINDING_COUNT; ++i)
        KeyBindingTable[i].code = codes[i];
}

int32_t FindKeyCodeIndex(int32_t keyCode) {
    for (int32_t i = 0; i < KEY_BINDING_COUNT; ++i)
        if (KeyBindingTable[i].code == keyCode) return i;
    return -1;
}

// Without the test, -1 would match the first row that has no code, index 6 in the default table,
// and pan the map.
int32_t FindKeyBinding(int32_t keyCode) {
    return keyCode == -1 ? -1 : FindKeyCodeIndex(keyCode);
}

int32_t RunKeyBinding(int32_t screen, int32_t arg, int32_t index, void (*paint)()) {
    // The range test lets a failed lookup's -1 be passed straight in.
    if (index < 0 || index >= KEY_BINDING_COUNT || KeyBindingTable[index].handler == nullptr)
        return screen;
    // Restoring the old index keeps an outer handler's index right if its handler runs another
    // binding.
    int32_t saved = s_RunningIndex;
    s_RunningIndex = index;
    int32_t next = KeyBindingTable[index].handler(screen, arg, paint);
    s_RunningIndex = saved;
    return next;
}

int32_t KeyToDirection(int32_t index) {
    return index >= 2 && index <= 9 ? 241 + (index - 2) : 240;
}

// Passes 0 as the argument; a screen whose handlers need a real one has to call RunKeyBinding
// itself.
int32_t ScreenKeyDefault(int32_t screen, int32_t index, void (*paint)()) {
    return RunKeyBinding(screen, 0, index, paint);
}

// Works only through RunKeyBinding, which sets the index: the up arrow, row 2, gives direction
// 241. Called directly with no binding running, it would pass 240.
int32_t PanMapKeyHandler(int32_t screen, int32_t, void (*paint)()) {
    if (g_MainSettings != nullptr)
        PanMapByDirection(&g_MainSettings->MapCentreX, &g_MainSettings->MapCentreY,
                          KeyToDirection(s_RunningIndex), paint);
    return screen;
}

int32_t ToolsMenuKeyHandler(int32_t screen, int32_t arg, void (*)()) {
    // Tested before LeaveSearchScreen, so a refused key leaves the current screen untouched.
    if (g_DemoDrivePaused == 1) return screen;
    LeaveSearchScreen(screen);
    OpenToolsMenuScreen(568, arg);
    return 584;
}

int32_t ZoomInKeyHandler(int32_t screen, int32_t, void (*)()) {
    ZoomStep(ZOOM_IN);
    return screen;
}

int32_t ZoomOutKeyHandler(int32_t screen, int32_t, void (*)()) {
    ZoomStep(0);
    return screen;
}

int32_t EmptyKeyHandler(int32_t screen, int32_t, void (*)()) {
    return screen;
}

int32_t HomeKeyHandler(int32_t screen, int32_t, void (*)()) {
    LeaveSearchScreen(screen);
    return ReturnToMap();
}

int32_t VolumeUpKeyHandler(int32_t screen, int32_t, void (*)()) {
    return StepVolume(screen, true);
}

int32_t VolumeDownKeyHandler(int32_t screen, int32_t, void (*)()) {
    return StepVolume(screen, false);
}

int32_t NameSearchKeyHandler(int32_t screen, int32_t arg, void (*)()) {
    // Nothing of the name search is set up from the route simulation: the key does nothing
    // there.
    if (screen == 570) return screen;
    CloseSearchSources(-1);
    SetRedrawMode(1);
    // Screen 590 hands on its own id and argument; any other, say 584 with argument 7, is replaced
    // by 568 and 0.
    GoToNameSearch(screen == 590 ? 590 : 568, screen == 590 ? arg : 0);
    return 615;
}

int32_t NightKeyHandler(int32_t screen, int32_t, void (*)()) {
    if (g_MainSettings == nullptr) return screen;
    g_MainSettings->NightBySchedule = g_MainSettings->NightBySchedule != 0 ? 0 : 1;
    // The key also switches the schedule off, and nothing here switches it on again.
    g_MainSettings->ScheduleOn = 0;
    // The map takes the other colours at once, as when the schedule turns them.
    g_MainSettings->MapRedrawRequest = 1;
    return screen;
}

int32_t ViewModeKeyHandler(int32_t screen, int32_t, void (*)()) {
    if (g_MainSettings != nullptr)
        g_MainSettings->MapViewMode = uint16_t((g_MainSettings->MapViewMode + 1) % 3);
    return screen;
}

int32_t MuteKeyHandler(int32_t screen, int32_t, void (*)()) {
    ToggleVoiceMuted();
    return screen;
}

int32_t SettingsKeyHandler(int32_t screen, int32_t arg, void (*)()) {
    LeaveSearchScreen(screen);
    if (screen == 570)
        OpenSettingsMenuScreen(570, arg);
    else
        OpenSettingsMenuScreen(584, 0);
    return 598;
}

int32_t ClearRouteKeyHandler(int32_t screen, int32_t, void (*)()) {
    // Goes on only when the first 16-bit word of the route is 1; otherwise nothing is changed or
    // saved.
    if (g_NavContext == nullptr || g_NavContext->route == nullptr ||
        *reinterpret_cast<const uint16_t*>(g_NavContext->route) != 1 || g_MainSettings == nullptr)
        return screen;
    PaintCurrentScreenAndWait();
    RoutePlan_ClearRoute(g_NavContext);
    ResetVehicleFlags();
    RestartGuidance(g_NavContext);
    g_MainSettings->MapRedrawRequest = 1;
    ResetRoutePoints();
    g_MainSettings->StartPoint.valid = 0;
    g_MainSettings->Destination.valid = 0;
    // Saved last, when both points are already marked invalid.
    SaveParams(516);
    return screen;
}

int32_t QuitKeyHandler(int32_t, int32_t, void (*)()) {
    // Posting only queues the close, so this handler returns before the window acts on it.
    win::PostMessageW(g_MainWindow, win::WM_CLOSE, 0, 0);
    return 0;
}

void PostTap(int32_t x, int32_t y) {
    // Packs x into the low word and y into the high word: 100, 50 gives 3276900. The masks stop a
    // negative x from spilling into y.
    win::LPARAM at = win::LPARAM(uint32_t(x & 0xFFFF) | uint32_t(y & 0xFFFF) << 16);
    win::PostMessageW(g_MainWindow, win::WM_LBUTTONDOWN, 1, at);
    win::PostMessageW(g_MainWindow, win::WM_LBUTTONUP, 0, at);
}
