/*
 * Runs two small pop-ups, one for the input method and one for sorting by distance, over the
 * screen that opened them. Opening saves the pop-up stack, lays out the controls, puts the focus
 * on the value in force and swaps the host's focus groups for the pop-up's own. Input for both
 * goes through one shared routine, which ends in a choice or a plain close. Either way the focus
 * groups go back, the search report gathered meanwhile is posted and the host's screen id is
 * returned. g_InputPopupState carries the handwriting window's state from the first draw to the
 * close.
 */
#include "hmi/screens/search/input_popups.h"

#include "core/mainsettings.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "search/result_table.h"
#include "search/search_worker.h"

ControlRecord g_SortOptionPopupControls[SORT_OPTION_POPUP_CONTROLS];

namespace {

// Pictures of the pop-ups after their runs of four.
constexpr int32_t METHOD_ICONS = 20; // methods 0, 2, 3, another
constexpr int32_t METHOD_MARKS = 24; // at buttons 1..4
// The three controls take pictures 0 to 11 in runs of four, which is why the looks start at 12.
constexpr int32_t SORT_LOOKS = 12;   // the plate with sorting on, off
constexpr int32_t SORT_MARKS = 14;   // at buttons 1, 2

// The input panel was hidden by a pop-up and comes back when it closes.
constexpr uint32_t POPUP_PANEL_HIDDEN = 3;
constexpr uint32_t POPUP_PANEL_COVERING = 2;

// What one pop-up keeps while it is open: the screen to go back to, the search report for that
// screen, the focused control, and the mark that DrawPopup puts on top of the controls. A mark
// picture of 0 means no mark.
struct InputPopupsPopupState {
    int32_t from;
    int32_t pending;
    uint16_t focus;
    int16_t markX, markY;
    uint32_t markPicture;
    int16_t markW, markH;
};
InputPopupsPopupState s_Method{0, 0, NO_FOCUS, 0, 0, 0, 0, 0};
InputPopupsPopupState s_Sort{0, 0, NO_FOCUS, 0, 0, 0, 0, 0};

ControlRecord* const s_SortControls = g_SortOptionPopupControls;
ControlList s_SortList = {SORT_OPTION_POPUP_CONTROLS, g_SortOptionPopupControls};

uint16_t s_InputModeFlag;
// The host's focus groups, put back when a pop-up closes (the pop-up's own replace them).
FocusGroupTable s_HostFocusGroups;

// There is one saved copy for both pop-ups, so a take has to be followed by GiveFocusGroupsBack
// before the next take, or the host's groups are overwritten by a pop-up's.
void TakeFocusGroups(uint16_t* focus, ControlList* list) {
    s_HostFocusGroups = g_FocusGroupTable;
    RegisterControlGroup(focus, FOCUS_SCREEN, list);
}

void GiveFocusGroupsBack() {
    g_FocusGroupTable = s_HostFocusGroups;
}

void SetMark(InputPopupsPopupState& p, int32_t element, int32_t index) {
    SkinPicture mark{};
    GetSkinPicture(element, index, &mark);
    p.markX = mark.x;
    p.markY = mark.y;
    p.markW = mark.w;
    p.markH = mark.h;
    p.markPicture = mark.picture;
}

int32_t MethodIconIndex() {
    switch (GetInputMethod()) {
    case INPUT_METHOD_LETTERS:
        return METHOD_ICONS;
    case INPUT_METHOD_STROKES:
        return METHOD_ICONS + 1;
    case INPUT_METHOD_HANDWRITING:
        return METHOD_ICONS + 2;
    default:
        return METHOD_ICONS + 3;
    }
}

void DrawPicture(int32_t element, int32_t index, int16_t surface) {
    SkinPicture p{};
    if (GetSkinPicture(element, index, &p) && p.picture != 0)
        DrawBitmap(p.x, p.y, p.w, p.h, p.picture, 0xFF00FF, surface, 1);
}

void DrawControlPicture(const ControlRecord& c, int16_t surface) {
    // State 3 uses the fourth bitmap where there is one. The control's edges are inclusive, hence
    // the + 1 on width and height.
    const uint32_t picture = c.state == 3 && c.bitmap[3] != 0 ? c.bitmap[3] : c.bitmap[0];
    if (picture != 0)
        DrawBitmap(c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1, picture, 0xFF00FF,
                   surface, 1);
}

// What both pop-ups do on the screen image when they open: the map is redrawn in full later,
// and the picture under the pop-up is kept for every Draw.
void KeepPicture() {
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    KeepScreenUnderPopup();
}

void DrawPopup(InputPopupsPopupState& p, ControlList* list) {
    const int16_t surface = GetDisplaySurface();
    // The window is hidden at the first draw after it was marked as lying under the pop-up; the
    // new state tells the close that it has to be brought back.
    if (g_InputPopupState == POPUP_PANEL_COVERING) {
        HideInputPanel(0);
        g_InputPopupState = POPUP_PANEL_HIDDEN;
    }
    SetRedrawMode(1);
    // The kept picture goes down before the controls and the mark, so that a moved focus leaves no
    // trace of the previous draw.
    RestoreScreenUnderPopup();
    SetFocusControl(list, p.focus == NO_FOCUS ? -1 : p.focus, surface);
    PaintControls(list);
    if (p.markPicture != 0)
        DrawBitmap(p.markX, p.markY, p.markW, p.markH, p.markPicture, 0xFF00FF, surface, 1);
}

// The handwriting window comes back when a pop-up that hid it closes.
void ReshowHiddenPanel() {
    if (g_InputPopupState == POPUP_PANEL_HIDDEN) {
        CreateInputPanel();
        g_InputPopupState = 0;
    }
}

int32_t ClosePopup(InputPopupsPopupState& p) {
    GiveFocusGroupsBack();
    PostSearchResultCount(p.pending);
    ReshowHiddenPanel();
    return RestorePopupsAndRedraw(p.from);
}

// Returns the id of the screen to be current: self while the pop-up stays, otherwise what choose
// or ClosePopup gives. choose gets the control's index and may itself answer with the pop-up's id
// to stay open.
int32_t PopupInput(InputPopupsPopupState& p, ControlList* list, int32_t self,
                   int32_t (*choose)(int32_t), InputEvent* event) {
    if (event == nullptr) return self;
    switch (event->type) {
    case 0: {
        const int32_t index = event->key;
        if (index == KEY_CONFIRM) {
            // Confirm chooses only from a button; with no focus, or with the focus on the plate
            // (0), it just sets the focus to 0.
            if (p.focus != NO_FOCUS && p.focus != 0) return choose(p.focus);
            p.focus = 0;
        } else if (index == KEY_CANCEL) {
            // Cancel drops the focus and leaves the pop-up open; closing without a choice takes a
            // pen release outside the controls.
            p.focus = NO_FOCUS;
        } else if (index >= 2 && index <= 9 && p.focus != NO_FOCUS) {
            const int32_t to =
                MoveFocus(FOCUS_SCREEN, p.focus, KeyToDirection(index), &g_FocusGroupTable);
            if (to >= 0) p.focus = uint16_t(to);
        }
        return self;
    }
    case 1: {
        const int32_t hit = ControlHitTest(list, event);
        if (hit >= 0) {
            p.focus = uint16_t(hit);
            PressControl(int16_t(hit), list);
        }
        return self;
    }
    case 2: {
        const int32_t hit = ControlHitTest(list, event);
        if (hit == -1) return ClosePopup(p);
        // A release chooses only on the control that has the focus, which pen down has set; on
        // another control the focused one is merely let go.
        if (p.focus != NO_FOCUS && hit == p.focus) return choose(hit);
        if (p.focus != NO_FOCUS) ReleaseControl(p.focus, list);
        return self;
    }
    case 7:
        // The report is folded in here instead of reaching the host, which gets it when the pop-up
        // closes.
        p.pending = FoldSearchReport(p.pending, event->key, event->value);
        return self;
    default:
        return self;
    }
}

} // namespace

int32_t FoldSearchReport(int32_t pending, int32_t key, int32_t value) {
    // A growing count replaces the previous one: pending 12 with key 0 and value 30 gives 30. A
    // finished search of 35 gives 35 + 1 + 200 = 236, and one that ends with -1 gives 201, which
    // stands for no results.
    if (key == 0 && pending <= PENDING_FINISHED_BASE) return value;
    return (value == -1 ? 0 : value) + key + PENDING_FINISHED_BASE;
}

// 629: the input method.

void OpenInputMethodPopupScreen(int32_t from, int32_t param) {
    s_Method.from = from;
    s_Method.pending = param;
    s_Method.focus = NO_FOCUS;
    CreateInputMethodPopupScreen();
    MarkInputPanelUnderPopup();
}

void CreateInputMethodPopupScreen() {
    SavePopupStack();
    LayoutInputMethodPopup();
    FocusCurrentInputMethod();
    InputMethodPopupLayout& P = g_InputMethodPopupLayout;
    s_Method.focus = P.focus;
    SetMark(s_Method, SKIN_INPUT_METHOD_POPUP, METHOD_MARKS + P.focus - 1);
    TakeFocusGroups(&s_Method.focus, &P.list);
    // The report starts from the rows listed now, so a close with no notification in between hands
    // back the same count.
    s_Method.pending = ListCount();
    const int16_t surface = GetDisplaySurface();
    DrawControlPicture(P.controls[0], surface);
    DrawPicture(SKIN_INPUT_METHOD_POPUP, MethodIconIndex(), surface);
    KeepPicture();
}

void DrawInputMethodPopupScreen() {
    DrawPopup(s_Method, &g_InputMethodPopupLayout.list);
    DrawPicture(SKIN_INPUT_METHOD_POPUP, MethodIconIndex(), GetDisplaySurface());
}

void PaintInputMethodPopupScreen() {
    DrawInputMethodPopupScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t ChooseInputMethod(int32_t button) {
    const int32_t method = InputMethodOfButton(button);
    if (method < 0) return INPUT_METHOD_POPUP_SCREEN;
    if (g_MainSettings != nullptr) g_MainSettings->InputMethod = uint8_t(method);
    GiveFocusGroupsBack();
    PostSearchResultCount(s_Method.pending);
    const int32_t host = RestorePopupsAndRedraw(s_Method.from);
    SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
    // The hidden window returns only when handwriting is the method chosen; with another method it
    // stays hidden, and the state is dropped all the same.
    if (g_InputPopupState == POPUP_PANEL_HIDDEN && method == INPUT_METHOD_HANDWRITING)
        CreateInputPanel();
    g_InputPopupState = 0;
    return host;
}

void EnterInputMethodPopupScreen(int32_t) {
    CreateInputMethodPopupScreen();
}

int32_t HandleInputMethodPopupScreenInput(InputEvent* event, const ScreenRecord*) {
    return PopupInput(s_Method, &g_InputMethodPopupLayout.list, INPUT_METHOD_POPUP_SCREEN,
                      ChooseInputMethod, event);
}

// 630: sorting by distance.

void LayoutSortOptionPopup() {
    for (int32_t i = 0; i < SORT_OPTION_POPUP_CONTROLS; ++i) {
        s_SortControls[i] = ControlRecord{};
        PlaceSkinControl(&s_SortControls[i], SKIN_SORT_OPTION_POPUP, i * 4);
    }
    s_SortControls[0].state = 3;
}

void OpenSortOptionPopupScreen(int32_t from, int32_t param) {
    s_Sort.from = from;
    s_Sort.pending = param;
    s_Sort.focus = NO_FOCUS;
    CreateSortOptionPopupScreen();
    MarkInputPanelUnderPopup();
}

void CreateSortOptionPopupScreen() {
    SavePopupStack();
    LayoutSortOptionPopup();
    const bool on = GetSortByDistance() == 1;
    // On gives button 1, look 12 and mark 14; off gives button 2, look 13 and mark 15.
    s_Sort.focus = on ? 1 : 2;
    SetMark(s_Sort, SKIN_SORT_OPTION_POPUP, SORT_MARKS + (on ? 0 : 1));
    // The plate shows the option in force.
    SkinPicture look{};
    GetSkinPicture(SKIN_SORT_OPTION_POPUP, SORT_LOOKS + (on ? 0 : 1), &look);
    if (look.picture != 0)
        for (uint32_t& b : g_SortOptionPopupControls[0].bitmap)
            b = look.picture;
    TakeFocusGroups(&s_Sort.focus, &s_SortList);
    s_Sort.pending = ListCount();
    DrawControlPicture(s_SortControls[0], GetDisplaySurface());
    KeepPicture();
}

void DrawSortOptionPopupScreen() {
    DrawPopup(s_Sort, &s_SortList);
}

void PaintSortOptionPopupScreen() {
    DrawSortOptionPopupScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t ChooseSortOption(int32_t button) {
    if (button != 1 && button != 2) return SORT_OPTION_POPUP_SCREEN;
    const int32_t on = button == 1 ? 1 : 0;
    // The setter runs only on a real change; choosing the option already in force just closes the
    // pop-up.
    if (on != GetSortByDistance()) SetSortByDistance(on);
    GiveFocusGroupsBack();
    PostSearchResultCount(s_Sort.pending);
    ReshowHiddenPanel();
    return RestorePopupsAndRedraw(s_Sort.from);
}

void EnterSortOptionPopupScreen(int32_t) {
    CreateSortOptionPopupScreen();
}

int32_t HandleSortOptionPopupScreenInput(InputEvent* event, const ScreenRecord*) {
    return PopupInput(s_Sort, &s_SortList, SORT_OPTION_POPUP_SCREEN, ChooseSortOption, event);
}

int32_t GetInputPopupPendingReport(int32_t screen) {
    if (screen == INPUT_METHOD_POPUP_SCREEN) return s_Method.pending;
    if (screen == SORT_OPTION_POPUP_SCREEN) return s_Sort.pending;
    return 0;
}

// The input-mode flag.

void SetInputModeFlag(uint16_t flag) {
    s_InputModeFlag = flag;
}

uint16_t GetInputModeFlag() {
    return s_InputModeFlag;
}

int32_t IsHandwritingInputOpen() {
    // ChooseInputMethod does not touch the flag, so the method is checked as well.
    return s_InputModeFlag == 1 && GetInputMethod() == INPUT_METHOD_HANDWRITING ? 1 : 0;
}

int32_t IsHandwritingInputWithoutList() {
    return IsHandwritingInputOpen() != 0 && ListCount() == 0 ? 1 : 0;
}
