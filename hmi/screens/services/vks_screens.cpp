/*
 * Draws and runs the call panel that lies over another screen, and supplies the callbacks for
 * planning a route from the service. InstallVksSlots puts four local functions into g_VksSlots; of
 * these, PrepareStart and PlanFromGuide move one progress bar on from 10 to 100 percent. The panel
 * keeps its data in s_Call, which OpenVksCallScreen fills, input events change and drawing reads.
 * Input goes through RunCommand or the phone state and comes back as the id of the screen to show
 * next.
 */
#include "hmi/screens/services/vks_screens.h"

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/keybind.h"
#include "hmi/map_view_control.h"
#include "hmi/message_box.h"
#include "hmi/place_descriptions.h"
#include "hmi/popups.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/skin_files.h"
#include "params/saveparams.h"
#include "render3d/transitions/screen_transitions.h"
#include "services/onekey/vks_service.h"

#include <cstring>

namespace {

constexpr uint32_t kBarColour = 0x00A0FFu, kFrameColour = 0xFFFFFFu, kPanelColour = 0x202020u;
// Twenty cells make each one worth five percent.
constexpr int32_t kCells = 20;

// State of the one call panel. The buttons have no control records here, so pressed and focus hold
// bare control numbers, of which input sets only 3, hang up.
struct CallScreen {
    int32_t from;
    int32_t state;
    int32_t pressed; // -1 none, else the control under the pen at pen-down
    uint16_t focus;  // 0xFFFF none
};
CallScreen s_Call{MAIN_MAP_SCREEN, 0, -1, 0xFFFF};

// Edges are inclusive: a rectangle from 310 to 490 holds 181 columns.
struct Rect {
    int32_t left, top, right, bottom;
    bool Holds(int32_t x, int32_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
};

// Control 2 (the status field) and 3 (hang up), centred on the screen.
Rect StatusRect() {
    // On an 800 x 480 screen the centre is 400, 240 and the field runs from 220, 170 to 580, 230.
    const int32_t cx = g_ScreenWidth / 2, cy = g_ScreenHeight / 2;
    return {cx - 180, cy - 70, cx + 180, cy - 10};
}
Rect HangUpRect() {
    // Starts 20 pixels below the status field: 310, 250 to 490, 310 on an 800 x 480 screen.
    const int32_t cx = g_ScreenWidth / 2, cy = g_ScreenHeight / 2;
    return {cx - 90, cy + 10, cx + 90, cy + 70};
}

// Makes the vehicle's position the route's start. Without settings it returns early and leaves
// screen and param as the caller set them.
void PrepareStart(int32_t* screen, int32_t* param) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    s->MapRedrawRequest = 1;
    VksDrawProgress(10);
    // A running simulation has to end before the current screen is read below, or the caller would
    // be handed the simulation's id.
    if (GetCurrentScreen() == ROUTE_SIMULATION_SCREEN_ID) {
        StopSimulationView();
        SetCurrentScreen(ReturnToMap());
    }
    *screen = GetCurrentScreen();
    *param = 0;
    s->StartPoint.x = g_VehicleState.x;
    s->StartPoint.y = g_VehicleState.y;
    s->StartPoint.valid = 1;
    // Clearing the whole name first keeps the tail of an earlier, longer name from surviving
    // behind the new one.
    std::memset(s->StartPoint.name, 0, sizeof s->StartPoint.name);
    DescribePosition(g_VehicleState.x, g_VehicleState.y, s->StartPoint.name);
    // Ends the text at index 19 at the latest, so at most 19 characters of the description remain.
    s->StartPoint.name[19] = 0;
    VksDrawProgress(20);
}

// Plans from the settings and, when that gives 0, keeps the route, saves the parameters and goes
// to the map. Any other result removes the wait cursor and redraws without changing the screen.
void PlanFromGuide(int32_t screen, int32_t param) {
    MainSettings* s = g_MainSettings;
    g_MessageBoxKeepScreen = 2;
    VksDrawProgress(25);
    const int32_t r = PlanRouteFromSettings(screen, param, 0);
    VksDrawProgress(85);
    if (r != 0) {
        HideWaitCursor();
        RedrawScreen();
        return;
    }
    g_MessageBoxKeepScreen = 0;
    // The set describes just the route kept in slot 0; when nothing was kept it is left as it was.
    if (KeepRouteInSlot(0) != 0 && g_MultiRouteSet != nullptr) {
        g_MultiRouteSet->count = 1;
        g_MultiRouteSet->selected = 0;
    }
    if (s != nullptr) s->MapRedrawRequest = 1;
    HideWaitCursor();
    VksDrawProgress(100);
    SaveParams(517);
    SetCurrentScreen(ReturnToMap());
    RedrawScreen();
}

void Describe(int32_t x, int32_t y, char16_t* text) {
    DescribePosition(x, y, text);
}

// Presents at once, so the text is visible before the caller goes on with its work.
void ShowProgress() {
    const int16_t surface = GetDisplaySurface();
    GfxFillRect(0, 0, g_ScreenWidth - 1, g_ScreenHeight - 1, 0, 0, 0, surface);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, 0, 0, g_ScreenWidth - 1, g_ScreenHeight - 1,
                  u"正在注册,请稍等......", 0xFFFFFFu, 0xFFFFFFFFu, 2, surface);
    PresentFrame(surface, 0);
    SetRedrawMode(1);
}

// Copies from before the switch, so the returned id does not depend on what SwitchScreen does to
// s_Call.
int32_t VksLeave() {
    RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
    const int32_t from = s_Call.from;
    SwitchScreen(VKS_CALL_SCREEN, from);
    return from;
}

// The download needs both a positive result from VksHangUp and a call that was connected; hanging
// up while still dialling just leaves.
int32_t HangUp() {
    if (VksHangUp() > 0 && s_Call.state == 18)
        VksStartGuideDownload(1, static_cast<const char*>(VksGetNumber(2)));
    return VksLeave();
}

// Returns the id of the next screen. Numbers without a command keep the panel open.
int32_t RunCommand(int32_t control) {
    if (control == 0) return VksLeave();
    if (control == 1) {
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    }
    if (control == 3) return HangUp();
    return VKS_CALL_SCREEN;
}

} // namespace

void InstallVksSlots() {
    g_VksSlots.PrepareStart = PrepareStart;
    g_VksSlots.PlanFromGuide = PlanFromGuide;
    g_VksSlots.DescribePosition = Describe;
    g_VksSlots.ShowProgress = ShowProgress;
}

void VksDrawProgress(int32_t percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    const int16_t surface = GetDisplaySurface();
    const int32_t w = 400, h = 28;
    const int32_t left = (g_ScreenWidth - w) / 2, top = (g_ScreenHeight - h) / 2;
    GfxFillRect(left, top, left + w, top + h, 1, kFrameColour, kPanelColour, surface);
    // Integer division gives 396 / 20 = 19 pixels per cell.
    const int32_t cell = (w - 4) / kCells;
    // Below 100 the cell in progress counts too: 0 percent shows 1 cell, 25 shows 5 + 1 = 6, and
    // 99 shows 19 + 1 = 20. At 100 the extra cell is dropped, as 20 are already full.
    const int32_t cells = percent * kCells / 100 + (percent < 100 ? 1 : 0);
    for (int32_t i = 0; i < cells && i < kCells; ++i)
        GfxFillRect(left + 2 + i * cell, top + 3, left + i * cell + cell, top + h - 3, 0,
                    kBarColour, kBarColour, surface);
    PresentFrame(surface, 0);
}

// The two values must be stored before the panel is drawn, since the status text depends on state
// and leaving depends on from.
void OpenVksCallScreen(int32_t from, int32_t state) {
    s_Call.from = from;
    s_Call.state = state;
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    CreateVksCallScreen();
}

// Drops the pen-down as well, so a release that belongs to the covered screen cannot hang up.
void CreateVksCallScreen() {
    ClearControlArray();
    ResetPopupLayers(VKS_CALL_SCREEN);
    s_Call.pressed = -1;
}

int32_t VksCallScreenState() {
    return s_Call.state;
}

void DrawVksCallScreen() {
    const int16_t surface = GetDisplaySurface();
    // The covered screen stays visible around the panel.
    const Rect status = StatusRect(), hangUp = HangUpRect();
    // One panel reaches 10 pixels beyond the status field and the hang-up button together.
    GfxFillRect(status.left - 10, status.top - 10, status.right + 10, hangUp.bottom + 10, 1,
                kFrameColour, kPanelColour, surface);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, status.left, status.top, status.right,
                  status.bottom, s_Call.state == 18 ? u"通话中..." : u"正在拨号...", 0xFFFFFFu,
                  0xFFFFFFFFu, 2, surface);
    // Pressed and focused share the darker fill.
    const uint32_t fill = s_Call.pressed == 3 || s_Call.focus == 3 ? 0x0000C0u : 0x0000FFu;
    GfxFillRect(hangUp.left, hangUp.top, hangUp.right, hangUp.bottom, 1, kFrameColour, fill,
                surface);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, hangUp.left, hangUp.top, hangUp.right,
                  hangUp.bottom, u"挂断", 0xFFFFFFu, 0xFFFFFFFFu, 2, surface);
}

void PaintVksCallScreen() {
    DrawVksCallScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Returns VKS_CALL_SCREEN to stay, or the id of the screen to go to; a null event stays.
int32_t OnVksCallInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return VKS_CALL_SCREEN;
    switch (event->type) {
    // Event 8 compares the phone's state with the panel's: 18 marks the call connected, 20 closes
    // the panel, and other states change nothing.
    case 8: {
        const int32_t phone = VksGetPhoneState();
        if (phone == 18) {
            s_Call.state = 18;
            return VKS_CALL_SCREEN;
        }
        if (phone == 20) {
            // Both values are taken before SwitchScreen, while s_Call still describes this call.
            // The guide download follows only a call that had been connected.
            const int32_t from = s_Call.from;
            const bool connected = s_Call.state == 18;
            SwitchScreen(VKS_CALL_SCREEN, from);
            if (connected) VksStartGuideDownload(1, static_cast<const char*>(VksGetNumber(2)));
            return from;
        }
        return VKS_CALL_SCREEN;
    }
    case 0:
        // Key 0 runs the focused control; without a focus it hangs up.
        if (event->key == 0) return RunCommand(s_Call.focus == 0xFFFF ? 3 : s_Call.focus);
        if (event->key == 1) s_Call.focus = 0xFFFF;
        // Hang up is the one control the focus can reach, so each of these keys selects it.
        if (event->key >= 2 && event->key <= 9) s_Call.focus = 3;
        if (event->key >= 10)
            return RunKeyBinding(VKS_CALL_SCREEN, 0, event->key, PaintVksCallScreen);
        return VKS_CALL_SCREEN;
    case 1:
        s_Call.pressed = HangUpRect().Holds(event->x, event->y) ? 3 : -1;
        if (s_Call.pressed == 3) s_Call.focus = 3;
        return VKS_CALL_SCREEN;
    case 2: {
        // Pen-down and release must both fall on the button; sliding off before the release
        // cancels.
        const bool run = s_Call.pressed == 3 && HangUpRect().Holds(event->x, event->y);
        s_Call.pressed = -1;
        return run ? RunCommand(3) : VKS_CALL_SCREEN;
    }
    default:
        return VKS_CALL_SCREEN;
    }
}
