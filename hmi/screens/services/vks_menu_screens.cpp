/*
 * Runs three nested button screens of the one-key call service: a main menu, an account screen
 * with two numbers and logout, and a keypad for typing a number. Each create step lays its
 * controls into the shared g_ControlArray, so the array describes only the screen laid out last.
 * Input passes through VksMenuInput to the screen's command function, which returns a screen id.
 * The keypad edits s_Typed and hands it to the service on OK, while a pen-down on its delete key
 * is followed by a separate loop until release, another press or timeout.
 */
#include "hmi/screens/services/vks_menu_screens.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_dispatch.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/tools/service_menu_screen.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "render3d/transitions/screen_transitions.h"
#include "services/onekey/vks_service.h"

namespace {

// These indexes belong to the account screen and those on the next line to the main menu: index 3
// is the service field on one and the title on the other.
constexpr int32_t kUserField = 2, kServiceField = 3, kLogout = 4, kChangeNumber = 5;
constexpr int32_t kTitleField = 3, kSettings = 2;
constexpr int16_t kVksMenuTextSize = 2;

// One per screen, so each keeps its own way back and focus while the control array behind the
// lists is shared.
struct VksMenuScreenState {
    int32_t from, param;
    uint16_t focus;
    ControlList list;
};
// The starting values chain the screens back from numbers to account, to main menu, to map;
// opening a screen replaces its own.
VksMenuScreenState s_Main{MAIN_MAP_SCREEN, 0, NO_FOCUS, {VKS_MAIN_CONTROLS, g_ControlArray}};
VksMenuScreenState s_Account{VKS_MAIN_SCREEN, 0, NO_FOCUS, {VKS_ACCOUNT_CONTROLS, g_ControlArray}};
VksMenuScreenState s_Numbers{
    VKS_ACCOUNT_SCREEN, 0, NO_FOCUS, {VKS_NUMBERS_CONTROLS, g_ControlArray}};

// 668's number being typed and the field it edits.
char16_t s_Typed[VKS_NUMBER_TYPED_LIMIT + 1];
// Equals the number of units before the terminator in s_Typed; whatever changes the text has to
// change this too, as the OK button depends on it.
int32_t s_TypedLength;
// Picks the number LoadTyped copies, and only 0 makes the restore button available.
int32_t s_Field;
// Tells which account background was drawn last, so the input handler can see when the focus no
// longer matches it.
int32_t s_LogoutBackground;

SkinPicture VksMenuPicture(int32_t element, int32_t index) {
    SkinPicture p{};
    GetSkinPicture(element, index, &p);
    return p;
}

// Control i owns pictures i * 4 to i * 4 + 3 and is placed by the first, so control 5 uses 20 to
// 23. All states become 0, so fields and disabled buttons have to be set up afterwards.
void VksMenuLayControls(int32_t element, int16_t count) {
    ClearControlArray();
    for (int16_t i = 0; i < count; ++i) {
        ControlRecord& c = g_ControlArray[i];
        const SkinPicture p = VksMenuPicture(element, i * 4);
        for (int32_t k = 0; k < 4; ++k)
            c.bitmap[k] = VksMenuPicture(element, i * 4 + k).picture;
        c.left = p.x;
        c.top = p.y;
        c.right = int16_t(p.x + p.w - 1);
        c.bottom = int16_t(p.y + p.h - 1);
        c.enabled = 1;
        c.state = 0;
    }
}

// Enabling resets only state 3. A control in state 1 or 2 keeps it, which matters because
// ShowTypedState calls this on every draw.
void VksMenuEnable(int32_t index, bool on) {
    ControlRecord& c = g_ControlArray[index];
    if (!on)
        c.state = 3;
    else if (c.state == 3)
        c.state = 0;
}

// A display-only field: drawn with its text on every paint, which covers the text before.
void MakeField(int32_t index) {
    // Being disabled, the field fails the test at the head of the command functions, so choosing
    // it does nothing.
    VksMenuEnable(index, false);
    g_ControlArray[index].alwaysPaint = 1;
}

bool VksMenuDisabled(int32_t index) {
    return g_ControlArray[index].state == 3;
}

// A number of the service's record, at most 20 units and always terminated.
void CopyNumber(int32_t which, char16_t* out) {
    // The caller's buffer needs VKS_NUMBER_TYPED_LIMIT + 1 units. A null number gives an empty
    // text.
    int32_t n = 0;
    const auto* text = static_cast<const char16_t*>(VksGetNumber(which));
    for (; text != nullptr && n < VKS_NUMBER_TYPED_LIMIT && text[n] != 0; ++n)
        out[n] = text[n];
    out[n] = 0;
}

uint32_t TextColour() {
    return g_UiColors[UI_COLOR_TITLE_TEXT];
}

// The second argument is the screen being left; the destination is the one stored when it was
// opened.
int32_t VksMenuLeave(VksMenuScreenState& st, int32_t screen) {
    RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
    return SwitchScreen(screen, st.from);
}

int32_t ToMap() {
    RequestScreenTransition(TRANSITION_CROSS_FADE);
    return ReturnToMap();
}

void Furniture(VksMenuScreenState& st, uint32_t background, int16_t surface) {
    DrawBackground(background, surface);
    SetFocusControl(&st.list, st.focus == NO_FOCUS ? -1 : st.focus, surface);
}

// Shared input path of the three screens. The model points to the static focus and list, so a
// focus change outlives the call; a null event just stays on the screen.
int32_t VksMenuInput(VksMenuScreenState& st, int32_t screen, int32_t (*command)(int32_t),
                     void (*paint)(), InputEvent* e) {
    if (e == nullptr) return screen;
    const ButtonScreen model{screen, &st.focus, &st.list, command, paint, 54, nullptr};
    return ButtonScreenInput(model, e);
}

// ---- 668 ----

void ShowTypedState() {
    // To be called after each change of the length, and after a layout, which sets the state of OK
    // back to 0.
    VksMenuEnable(VN_OK, s_TypedLength >= VKS_NUMBER_OK_FROM);
}

void LoadTyped() {
    // The whole buffer is cleared, not just its start, so no digits of a longer earlier number
    // remain behind the terminator.
    for (char16_t& c : s_Typed)
        c = 0;
    CopyNumber(s_Field == 0 ? 0 : 1, s_Typed);
    s_TypedLength = 0;
    while (s_Typed[s_TypedLength] != 0)
        ++s_TypedLength;
}

void RemoveDigit() {
    // The length drops first and then indexes the last digit: with 5 digits, unit 4 becomes the
    // terminator and the length 4. An empty number stays empty.
    if (s_TypedLength > 0) s_Typed[--s_TypedLength] = 0;
    ShowTypedState();
}

void ClearTyped() {
    for (char16_t& c : s_Typed)
        c = 0;
    s_TypedLength = 0;
    ShowTypedState();
}

// After a pen-down on delete: a pen-up deletes one digit, a pen-down elsewhere ends the watch
// (that control is pressed as usual), the pen held past the tap interval clears the number.
// Between pen messages the thread sleeps until the next input or the deadline.
int32_t WatchDelete() {
    const uint32_t start = win::GetTickCount();
    // A negative setting counts as 0, which keeps the conversion to unsigned from producing a huge
    // interval.
    const uint32_t interval =
        uint32_t(g_NaviConfig.TapIntervalMs > 0 ? g_NaviConfig.TapIntervalMs : 0);
    for (;;) {
        InputEvent e{};
        const int32_t got = PollPenEvent(&e);
        // Released in time, so this was a tap: one digit goes and the key returns to its unpressed
        // look.
        if (got != 0 && e.type == 2) {
            RemoveDigit();
            ReleaseControl(VN_DELETE, &s_Numbers.list);
            return VKS_NUMBERS_SCREEN;
        }
        if (got != 0 && e.type == 1) {
            const int32_t hit = ControlHitTest(&s_Numbers.list, &e);
            // A press outside any control or on delete itself does not end the watch; the loop
            // carries on to the time check.
            if (hit >= 0 && hit != VN_DELETE) {
                ReleaseControl(VN_DELETE, &s_Numbers.list);
                s_Numbers.focus = uint16_t(hit);
                PressControl(int16_t(hit), &s_Numbers.list);
                return VKS_NUMBERS_SCREEN;
            }
        }
        // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFFF0 and now
        // 0x10 give 32.
        const uint32_t elapsed = win::GetTickCount() - start;
        if (elapsed > interval) {
            ClearTyped();
            return VKS_NUMBERS_SCREEN;
        }
        // Sleeps only when the poll left type 0xFFFF; after another event it polls again at once.
        // The extra 1 carries the wait past the strict comparison above: with interval 300 and
        // elapsed 100 it waits up to 201 ms, reaching 301.
        if (e.type == 0xFFFF)
            win::MsgWaitForMultipleObjects(0, nullptr, 0, interval - elapsed + 1, win::QS_INPUT);
    }
}

} // namespace

VksScreensView GetVksScreensView() {
    VksScreensView v{};
    // The bound is inclusive so that the terminator of a full number is copied too.
    for (int32_t i = 0; i <= VKS_NUMBER_TYPED_LIMIT; ++i)
        v.typed[i] = s_Typed[i];
    v.typedLength = s_TypedLength;
    v.field = s_Field;
    // The button states are in the shared array only while 668 is current; otherwise both flags
    // stay 0.
    if (GetCurrentScreen() == VKS_NUMBERS_SCREEN) {
        v.okEnabled = VksMenuDisabled(VN_OK) ? 0 : 1;
        v.restoreEnabled = VksMenuDisabled(VN_RESTORE) ? 0 : 1;
    }
    v.from666 = s_Main.from;
    v.from667 = s_Account.from;
    v.from668 = s_Numbers.from;
    v.logoutBackground = s_LogoutBackground;
    return v;
}

// ---- 666 ----

void CreateVksMainScreen() {
    VksMenuLayControls(SKIN_VKS_MAIN, VKS_MAIN_CONTROLS);
    // Has to follow the layout, which would set the field's state back to 0.
    MakeField(kTitleField);
    s_Main.list = {VKS_MAIN_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_Main.focus, FOCUS_SCREEN, &s_Main.list);
    ResetPopupLayers(VKS_MAIN_SCREEN);
}

void OpenVksMainScreen(int32_t from, int32_t param) {
    s_Main.from = from;
    s_Main.param = param;
    s_Main.focus = 0;
    ListReset();
    CreateVksMainScreen();
}

// Lays the controls out again but keeps the focus and the way back, unlike opening.
void EnterVksMainScreen(int32_t) {
    CreateVksMainScreen();
}

void DrawVksMainScreen() {
    const int16_t surface = GetDisplaySurface();
    Furniture(s_Main, VksMenuPicture(SKIN_SCREEN_BACKGROUND, 0).picture, surface);
    DrawTitleBar(VksMenuPicture(SKIN_TITLE_BAR, 0).picture, surface);
    DrawBottomBar(surface);
    PaintControls(&s_Main.list);
    // Drawn after PaintControls, since painting the field's picture later would cover the text.
    DrawControlText(&g_ControlArray[kTitleField], u"一键呼叫", TextColour(), kVksMenuTextSize);
}

void PaintVksMainScreen() {
    DrawVksMainScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t VksMainCommand(int32_t index) {
    if (index < 0 || index >= VKS_MAIN_CONTROLS || VksMenuDisabled(index)) return VKS_MAIN_SCREEN;
    if (index == 0) return VksMenuLeave(s_Main, VKS_MAIN_SCREEN);
    if (index == 1) return ToMap();
    if (index == kSettings) {
        // The open call already lays out the account screen, so its id is returned directly rather
        // than through SwitchScreen.
        OpenVksAccountScreen(VKS_MAIN_SCREEN, 0);
        return VKS_ACCOUNT_SCREEN;
    }
    return VKS_MAIN_SCREEN;
}

int32_t OnVksMainInput(InputEvent* e, const ScreenRecord*) {
    return VksMenuInput(s_Main, VKS_MAIN_SCREEN, VksMainCommand, PaintVksMainScreen, e);
}

// ---- 667 ----

void CreateVksAccountScreen() {
    VksMenuLayControls(SKIN_VKS_ACCOUNT, VKS_ACCOUNT_CONTROLS);
    MakeField(kUserField);
    MakeField(kServiceField);
    s_Account.list = {VKS_ACCOUNT_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_Account.focus, FOCUS_SCREEN, &s_Account.list);
    ResetPopupLayers(VKS_ACCOUNT_SCREEN);
}

void OpenVksAccountScreen(int32_t from, int32_t param) {
    s_Account.from = from;
    s_Account.param = param;
    s_Account.focus = 0;
    CreateVksAccountScreen();
}

void EnterVksAccountScreen(int32_t) {
    CreateVksAccountScreen();
}

void DrawVksAccountScreen() {
    const int16_t surface = GetDisplaySurface();
    // Noted at each draw, before the background is chosen, so the flag always describes the
    // picture on the surface.
    s_LogoutBackground = s_Account.focus == kLogout ? 1 : 0;
    Furniture(s_Account,
              VksMenuPicture(SKIN_VKS_ACCOUNT,
                             s_LogoutBackground != 0 ? VAP_LOGOUT_BACKGROUND : VAP_BACKGROUND)
                  .picture,
              surface);
    DrawSkinPicture(SKIN_VKS_ACCOUNT, VAP_USER_LABEL, surface);
    DrawSkinPicture(SKIN_VKS_ACCOUNT, VAP_SERVICE_LABEL, surface);
    DrawTitleBar(VksMenuPicture(SKIN_TITLE_BAR, 0).picture, surface);
    PaintControls(&s_Account.list);
    char16_t number[VKS_NUMBER_TYPED_LIMIT + 1];
    // Number 1 belongs to the user field and number 0 to the service field; the one buffer is
    // reused once the first text is drawn.
    CopyNumber(1, number);
    DrawControlText(&g_ControlArray[kUserField], number, TextColour(), kVksMenuTextSize);
    CopyNumber(0, number);
    DrawControlText(&g_ControlArray[kServiceField], number, TextColour(), kVksMenuTextSize);
}

void PaintVksAccountScreen() {
    DrawVksAccountScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Handed to the message box as its callback; the logout command itself only asks the question.
void ConfirmLogout(uint16_t) {
    VksLogout();
}

int32_t VksAccountCommand(int32_t index) {
    if (index < 0 || index >= VKS_ACCOUNT_CONTROLS || VksMenuDisabled(index))
        return VKS_ACCOUNT_SCREEN;
    switch (index) {
    case 0:
        return VksMenuLeave(s_Account, VKS_ACCOUNT_SCREEN);
    case 1:
        return ToMap();
    case kLogout:
        // Yes and No both lead to the service menu, the box's owner.
        return ShowMessageBoxEx(3, MB_BUTTONS_YES_NO, ConfirmLogout, 0,
                                u"注销后将无法使用一键呼叫服务，确定注销?", SERVICE_MENU_SCREEN);
    case kChangeNumber:
        OpenVksNumbersScreen(VKS_ACCOUNT_SCREEN, 0);
        return VKS_NUMBERS_SCREEN;
    default:
        return VKS_ACCOUNT_SCREEN;
    }
}

int32_t OnVksAccountInput(InputEvent* e, const ScreenRecord*) {
    // Input may move the focus, so the comparison with the drawn background has to come after it.
    // When the input leads to another screen, no redraw is asked for.
    const int32_t next =
        VksMenuInput(s_Account, VKS_ACCOUNT_SCREEN, VksAccountCommand, PaintVksAccountScreen, e);
    // The background follows the logout's focus: the whole screen is drawn again.
    if (next == VKS_ACCOUNT_SCREEN && (s_Account.focus == kLogout) != (s_LogoutBackground != 0))
        SetRedrawMode(1);
    return next;
}

// ---- 668 ----

void CreateVksNumbersScreen() {
    // Loads the number afresh on each entry, so digits typed but not confirmed are dropped.
    // ShowTypedState needs both the loaded length and the finished layout, hence its place after
    // them.
    LoadTyped();
    VksMenuLayControls(SKIN_VKS_NUMBERS, VKS_NUMBERS_CONTROLS);
    MakeField(VN_NUMBER);
    VksMenuEnable(VN_RESTORE, s_Field == 0);
    ShowTypedState();
    s_Numbers.list = {VKS_NUMBERS_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_Numbers.focus, FOCUS_SCREEN, &s_Numbers.list);
    ResetPopupLayers(VKS_NUMBERS_SCREEN);
}

void OpenVksNumbersScreen(int32_t from, int32_t field) {
    s_Numbers.from = from;
    // Set before the create call, which uses it to choose the number to load and the state of
    // restore.
    s_Field = field;
    s_Numbers.focus = 0;
    CreateVksNumbersScreen();
}

void EnterVksNumbersScreen(int32_t) {
    CreateVksNumbersScreen();
}

void DrawVksNumbersScreen() {
    const int16_t surface = GetDisplaySurface();
    // Brings OK in line with the length before PaintControls draws it.
    ShowTypedState();
    DrawBackground(VksMenuPicture(SKIN_VKS_NUMBERS, VNP_BACKGROUND).picture, surface);
    DrawTitleBar(VksMenuPicture(SKIN_VKS_NUMBERS, VNP_TITLE_BAR).picture, surface);
    SetFocusControl(&s_Numbers.list, s_Numbers.focus == NO_FOCUS ? -1 : s_Numbers.focus, surface);
    DrawBottomBar(surface);
    PaintControls(&s_Numbers.list);
    DrawControlText(&g_ControlArray[VN_NUMBER], s_Typed, TextColour(), kVksMenuTextSize);
}

void PaintVksNumbersScreen() {
    DrawVksNumbersScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t VksNumbersCommand(int32_t index) {
    if (index < 0 || index >= VKS_NUMBERS_CONTROLS || VksMenuDisabled(index))
        return VKS_NUMBERS_SCREEN;
    if (index == VN_BACK || index == VN_BACK_TOO)
        return VksMenuLeave(s_Numbers, VKS_NUMBERS_SCREEN);
    if (index == VN_MAP) return ToMap();
    // Ten controls in a row stand for 0 to 9, so VN_FIRST_DIGIT + 7 types a 7. Once the limit is
    // reached further digits are ignored, which keeps the last unit for the terminator.
    if (index >= VN_FIRST_DIGIT && index < VN_FIRST_DIGIT + 10) {
        if (s_TypedLength < VKS_NUMBER_TYPED_LIMIT)
            s_Typed[s_TypedLength++] = char16_t(u'0' + (index - VN_FIRST_DIGIT));
        ShowTypedState();
        return VKS_NUMBERS_SCREEN;
    }
    // Reached through the common input path, delete removes a single digit; clearing by holding
    // exists only for the pen.
    if (index == VN_DELETE) {
        RemoveDigit();
        return VKS_NUMBERS_SCREEN;
    }
    if (index == VN_OK) {
        if (s_TypedLength < VKS_NUMBER_OK_FROM) return VKS_NUMBERS_SCREEN;
        // The service gets the number before the save, so the parameters are written with the new
        // one.
        VksSetNumber(s_Typed, 0);
        SaveParams(SAVE_VKS);
        return SwitchScreen(VKS_NUMBERS_SCREEN, s_Numbers.from);
    }
    if (index == VN_RESTORE) {
        // Passes no text, then reads the number back from the service, so the field, its length
        // and the OK button show what the service now holds.
        VksSetNumber(nullptr, s_Field);
        LoadTyped();
        ShowTypedState();
    }
    return VKS_NUMBERS_SCREEN;
}

// A pen-down on delete is taken out before the common handler sees it. The pressed key is painted
// first because WatchDelete does not paint and returns only when the press is decided.
int32_t OnVksNumbersInput(InputEvent* e, const ScreenRecord*) {
    if (e != nullptr && e->type == 1 && ControlHitTest(&s_Numbers.list, e) == VN_DELETE) {
        s_Numbers.focus = VN_DELETE;
        PressControl(VN_DELETE, &s_Numbers.list);
        PaintVksNumbersScreen();
        return WatchDelete();
    }
    return VksMenuInput(s_Numbers, VKS_NUMBERS_SCREEN, VksNumbersCommand, PaintVksNumbersScreen, e);
}
