/*
 * Runs the start-up notice as controls laid out in the shared control array, whose slot numbers
 * double as command numbers. Creating the screen loads the stored check box value, lays out the
 * controls and starts a repaint timer. Input passes through the shared popup model into
 * StartupNoticeCommand, which returns the next screen, or -1 to end the program. The box is
 * toggled only in the local state and reaches the settings when the notice is accepted, so leaving
 * discards the change.
 */
#include "hmi/screens/map/startup_notice.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_dispatch.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/map_popups.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "platform/cusdll.h"
#include "platform/osadapt.h"

namespace {

// These are slots in g_ControlArray and also the command numbers the popup model passes on, so
// layout and StartupNoticeCommand must agree on them.
constexpr int32_t ACCEPT = 0, LEAVE = 1, CHECK_BOX = 2, CHECK_LABEL = 3;
constexpr int32_t CHECKED_PICTURE = 8, UNCHECKED_PICTURE = 9, LABEL_PICTURE = 10;

struct NoticeState {
    uint8_t checked;
    int16_t focus;
    int32_t pressed;
    int32_t from, param; // kept from Open, not used
    ControlList list;
};
NoticeState s_StartupNotice{0, 0, -1, 0, 0, {2, g_ControlArray}};
uint16_t s_FocusWord = 0;

// Tests the tens digit of the option: 10 or 25 offers the box, 5 or 105 does not.
bool CheckBoxOffered() {
    return (g_NaviConfig.StartupNoticeOption / 10) % 10 != 0;
}

SkinPicture StartupNoticePicture(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_STARTUP_NOTICE, index, &p);
    return p;
}

// The control's edges are inclusive, hence the minus one: a picture at x 100 with width 50 gets
// left 100 and right 149.
void StartupNoticePlace(ControlRecord& c, const SkinPicture& p, const uint32_t pictures[4]) {
    for (int i = 0; i < 4; ++i)
        c.bitmap[i] = pictures[i];
    c.left = p.x;
    c.top = p.y;
    c.right = int16_t(p.x + p.w - 1);
    c.bottom = int16_t(p.y + p.h - 1);
    c.enabled = 1;
    c.state = 0;
}

// Takes four consecutive skin pictures, one per control state, and the position from the first.
// Accept therefore uses 0 to 3 and leave 4 to 7.
void StartupNoticePlaceButton(ControlRecord& c, int32_t first) {
    uint32_t pictures[4];
    for (int i = 0; i < 4; ++i)
        pictures[i] = StartupNoticePicture(first + i).picture;
    StartupNoticePlace(c, StartupNoticePicture(first), pictures);
}

// One picture in every state.
void StartupNoticePlaceStill(ControlRecord& c, int32_t index) {
    const SkinPicture p = StartupNoticePicture(index);
    const uint32_t pictures[4] = {p.picture, p.picture, p.picture, p.picture};
    StartupNoticePlace(c, p, pictures);
}

// Swaps the picture in all four states but leaves the rectangle alone, so the box keeps the place
// of the checked picture even when unchecked.
void StartupNoticeShowCheckBox() {
    const uint32_t picture =
        StartupNoticePicture(s_StartupNotice.checked != 0 ? CHECKED_PICTURE : UNCHECKED_PICTURE)
            .picture;
    for (uint32_t& b : g_ControlArray[CHECK_BOX].bitmap)
        b = picture;
}

// Rebuilds the shared array from scratch. With the box not offered the count stays 2, so slots 2
// and 3 are outside the list that is painted and registered.
void StartupNoticeLayOut() {
    ClearControlArray();
    StartupNoticePlaceButton(g_ControlArray[ACCEPT], 0);
    StartupNoticePlaceButton(g_ControlArray[LEAVE], 4);
    int16_t count = 2;
    if (CheckBoxOffered()) {
        StartupNoticePlaceStill(g_ControlArray[CHECK_BOX], CHECKED_PICTURE);
        StartupNoticePlaceStill(g_ControlArray[CHECK_LABEL], LABEL_PICTURE);
        StartupNoticeShowCheckBox();
        count = 4;
    }
    s_StartupNotice.list = {count, g_ControlArray};
    RegisterControlGroup(&s_FocusWord, FOCUS_SCREEN, &s_StartupNotice.list);
}

// The timer may fire while another screen is current, and painting then would draw the notice over
// it.
void OnRepaint(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (GetCurrentScreen() == STARTUP_NOTICE_SCREEN) PaintStartupNotice();
}

void TellCustomerLibrary(int32_t leaving) {
    if (g_CusDll.CusDLL_Mode_Exit != nullptr)
        g_CusDll.CusDLL_Mode_Exit(STARTUP_NOTICE_SCREEN, &g_SystemVolumeAtStart, leaving);
}

} // namespace

void CreateStartupNoticeScreen() {
    if (g_CusDll.CusDLL_Mode_Init != nullptr) g_CusDll.CusDLL_Mode_Init(STARTUP_NOTICE_SCREEN, 0);
    // Must come before the layout, which picks the box picture from this value. Without settings
    // the box starts unchecked.
    s_StartupNotice.checked = g_MainSettings != nullptr ? g_MainSettings->StartupNoticeOn : 0;
    StartupNoticeLayOut();
    s_StartupNotice.focus = ACCEPT;
    s_StartupNotice.pressed = -1;
    s_FocusWord = 0;
    StartScreenTimer(STARTUP_NOTICE_SCREEN, 1000, OnRepaint);
}

void OpenStartupNotice(int32_t from, int32_t param) {
    s_StartupNotice.from = from;
    s_StartupNotice.param = param;
    CreateStartupNoticeScreen();
}

// Lays out again without reloading the stored value, so a box toggled before the return keeps its
// state.
void EnterStartupNotice(int32_t) {
    StartupNoticeLayOut();
}

uint8_t StartupNoticeChecked() {
    return s_StartupNotice.checked;
}

void DrawStartupNotice() {
    const int16_t display = GetDisplaySurface();
    SetFocusControl(&s_StartupNotice.list, s_StartupNotice.focus, display);
    if ((GetRedrawMode() & 0xFF) == 1) DrawStartupSplash(1);
    DrawBottomBar(display);
    PaintControls(&s_StartupNotice.list);
}

void PaintStartupNotice() {
    DrawStartupNotice();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t StartupNoticeCommand(int32_t index) {
    // A negative index is no control; focus then stays where it was.
    if (index >= 0) {
        s_StartupNotice.focus = int16_t(index);
        s_FocusWord = uint16_t(index);
    }
    if (index == ACCEPT) {
        // Both ways out stop the timer, so no repaint is left running for a notice that has ended.
        StopScreenTimer(STARTUP_NOTICE_SCREEN);
        // Only a changed box is stored.
        if (CheckBoxOffered() && g_MainSettings != nullptr &&
            s_StartupNotice.checked != g_MainSettings->StartupNoticeOn) {
            g_MainSettings->StartupNoticeOn = s_StartupNotice.checked;
            SaveParams(SAVE_SETTINGS);
        }
        InitMainMapScreen();
        TellCustomerLibrary(0);
        return MAIN_MAP_SCREEN;
    }
    if (index == LEAVE) {
        StopScreenTimer(STARTUP_NOTICE_SCREEN);
        TellCustomerLibrary(1);
        g_ExitWithoutSave = 1;
        return -1;
    }
    // The label toggles the box as well, giving the pen a larger target. The result stays on this
    // screen.
    if ((index == CHECK_BOX || index == CHECK_LABEL) && CheckBoxOffered()) {
        s_StartupNotice.checked = s_StartupNotice.checked != 0 ? 0 : 1;
        StartupNoticeShowCheckBox();
    }
    return STARTUP_NOTICE_SCREEN;
}

int32_t HandleStartupNoticeInput(InputEvent* event, const ScreenRecord*) {
    // The control count comes from the current list, 2 or 4, and the model works directly on this
    // screen's focus and pressed fields.
    const PopupModel model{STARTUP_NOTICE_SCREEN,    &s_StartupNotice.focus,
                           &s_StartupNotice.pressed, s_StartupNotice.list.count,
                           StartupNoticeCommand,     LEAVE};
    const bool penUp = event != nullptr && event->type == 2;
    const int32_t next = PopupModelInput(model, event);
    // The model may have moved the focus, so the word registered with the focus group is brought
    // back in step; a negative focus becomes NO_FOCUS.
    s_FocusWord = s_StartupNotice.focus < 0 ? NO_FOCUS : uint16_t(s_StartupNotice.focus);
    // Only a pen release switches the screen here; for other events the caller just gets the
    // result. The -1 that ends the program is never set as a screen.
    if (penUp && next >= 0 && next != STARTUP_NOTICE_SCREEN) SetCurrentScreen(next);
    return next;
}
