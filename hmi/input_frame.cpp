/*
 * Runs the input frame around the search field: its keys, the list or input panel below it, and
 * the layouts of the input-method pop-up and the selection panel. Pen and key events enter through
 * the layer handlers, which keep the focused control in the shared frame record and pass a
 * completed press to DoInputFrameKey. That edits the field, opens a pop-up or flips the frame
 * state, and answers with a screen id. RelayoutInputFrame turns state and input method into
 * visible panels, so it has to run after either changes; painting refreshes the looks each time.
 */
#include "hmi/input_frame.h"

#include <algorithm>

#include "core/config.h"
#include "core/mainsettings.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/focus.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_dispatch.h"
#include "hmi/input_field.h"
#include "hmi/keybind.h"
#include "hmi/keyboards.h"
#include "hmi/query_history.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/query_history_popup.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "hmi/stroke_input.h"
#include "platform/textenc.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "search/result_table.h"

// The control list points into the record's own array, so a copy of this record would still refer
// to the controls of the original.
InputFrame g_InputFrame = {
    {}, {INPUT_FRAME_CONTROLS, g_InputFrame.controls}, NO_FOCUS, 0, {}, INPUT_FRAME_LIST_SHOWN, 0};
InputMethodPopupLayout g_InputMethodPopupLayout = {
    {}, {INPUT_METHOD_POPUP_CONTROLS, g_InputMethodPopupLayout.controls}, NO_FOCUS, 0, 0};
SelectionPanel g_SelectionPanel = {
    {}, {SELECTION_PANEL_CONTROLS, g_SelectionPanel.controls}, NO_FOCUS, 0, {}, {}};

namespace {

InputFrame& F = g_InputFrame;

// Looks of SKIN_INPUT_FRAME_LOOKS, runs of four.
constexpr int32_t LOOK_SORT_BY_DISTANCE = 0;
constexpr int32_t LOOK_METHOD_1 = 4; // methods 1, 2, 3 follow
constexpr int32_t LOOK_TOGGLE_LIST = 16;
constexpr int32_t LOOK_HISTORY_EMPTY = 20;
constexpr int32_t LOOK_HISTORY_OPEN = 24;
// Places of SKIN_INPUT_FRAME_PLACES.
constexpr int32_t PLACE_SPACE_HANDWRITING = 0;
constexpr int32_t PLACE_DELETE_HANDWRITING = 1;
constexpr int32_t PLACE_DELETE_NAME_EDIT = 2;
constexpr int32_t PLACE_FIELD_HANDWRITING = 3;
constexpr int32_t PLACE_HISTORY_HANDWRITING = 4;
// Pictures of the input-method pop-up after its five runs of four.
constexpr int32_t METHOD_POPUP_MARKS = 24;
// The selection panel's toggle: its corner is fixed, its size the skin's.
constexpr int16_t SELECTION_TOGGLE_X = 428, SELECTION_TOGGLE_Y = 60;

// A slot with a null arrange function is free.
struct ArrangeHook {
    int32_t host;
    InputFrameArrangeHook arrange;
};
constexpr int32_t ARRANGE_HOOK_LIMIT = 16;
ArrangeHook s_ArrangeHooks[ARRANGE_HOOK_LIMIT];

ControlRecord& C(int32_t i) {
    return F.controls[i];
}

// Only the four pictures change; position, state and enabling stay as they are.
void SetLooks(ControlRecord& c, int32_t element, int32_t first) {
    SkinPicture p{};
    for (int32_t i = 0; i < 4; ++i) {
        GetSkinPicture(element, first + i, &p);
        c.bitmap[i] = p.picture;
    }
}

// Moves a control to a skin place, keeping its size when the place gives none.
void MoveTo(ControlRecord& c, int32_t element, int32_t index) {
    SkinPicture p{};
    // A missing or all-zero place leaves the control where it is, so a skin need not define every
    // special place.
    if (!GetSkinPicture(element, index, &p) || (p.w <= 0 && p.h <= 0 && p.x == 0 && p.y == 0))
        return;
    // The edges are inclusive, hence the + 1 here and the - 1 below: a control from 10 to 49 is 40
    // wide, and moved to x = 100 it ends at 139. Width and height fall back separately.
    const int16_t w = p.w > 0 ? p.w : int16_t(c.right - c.left + 1);
    const int16_t h = p.h > 0 ? p.h : int16_t(c.bottom - c.top + 1);
    c.left = p.x;
    c.top = p.y;
    c.right = int16_t(p.x + w - 1);
    c.bottom = int16_t(p.y + h - 1);
}

// Undoes an earlier MoveTo by reading the place from the first picture of the control's run of
// four, the same index LayoutInputFrameControls uses.
void MoveToNormal(int32_t control) {
    SkinPicture p{};
    if (!GetSkinPicture(SKIN_INPUT_FRAME, control * 4, &p)) return;
    ControlRecord& c = C(control);
    c.left = p.x;
    c.top = p.y;
    c.right = int16_t(p.x + p.w - 1);
    c.bottom = int16_t(p.y + p.h - 1);
}

void RefreshSortAndMethodLooks() {
    // The around-result screen shows the by-distance look whatever the stored sort choice is.
    const bool byDistance = F.host == AROUND_RESULT_SCREEN || GetSortByDistance() == 1;
    if (byDistance)
        SetLooks(C(FRAME_SORT), SKIN_INPUT_FRAME_LOOKS, LOOK_SORT_BY_DISTANCE);
    else
        SetLooks(C(FRAME_SORT), SKIN_INPUT_FRAME, FRAME_SORT * 4);
    const int32_t method = GetInputMethod();
    // Method 2, for example, takes looks 4 + (2 - 1) * 4 = 8 to 11. Any value outside 1..3 shows
    // the key's normal pictures.
    if (method >= 1 && method <= 3)
        SetLooks(C(FRAME_METHOD), SKIN_INPUT_FRAME_LOOKS, LOOK_METHOD_1 + (method - 1) * 4);
    else
        SetLooks(C(FRAME_METHOD), SKIN_INPUT_FRAME, FRAME_METHOD * 4);
}

// The text field and its history key act as one control: focus on either gives the same look and
// the same hint.
bool FieldOrHistoryFocused() {
    return F.focus == FRAME_TEXT_FIELD || F.focus == FRAME_HISTORY;
}

void ResetFocusToNone() {
    F.focus = NO_FOCUS;
}

// The Delete key held: one character on a release within TapIntervalMs, the whole text when
// the hold outlasts it, nothing when the pen goes down elsewhere. Waits for input in between
// rather than spinning on the queue.
void HoldDeleteKey() {
    // The loop below keeps control until the key is settled, so the pressed look has to be drawn
    // first.
    RedrawScreen();
    // A negative configured interval counts as 0 rather than turning into a huge unsigned wait.
    const int32_t interval = std::max(0, g_NaviConfig.TapIntervalMs);
    const uint32_t start = win::GetTickCount();
    for (;;) {
        InputEvent e{};
        PollInputEventCounted(&e);
        // Pen moves arrive as type 1 as well, so sliding off the key ends the hold without
        // deleting anything.
        if (e.type == 1 && ControlHitTest(&F.list, &e) != FRAME_DELETE) break;
        if (e.type == 2) {
            DoInputFrameKey(FRAME_DELETE);
            break;
        }
        if (e.type != 0xFFFF) continue;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const uint32_t elapsed = win::GetTickCount() - start;
        if (elapsed > uint32_t(interval)) {
            if (GetInputMethod() == INPUT_METHOD_STROKES) ClearStrokeInput();
            DoInputFrameKey(FRAME_CLEAR);
            // DoInputFrameKey has just moved the focus to FRAME_CLEAR; it goes back to the key the
            // pen is actually on.
            F.focus = FRAME_DELETE;
            break;
        }
        // The extra millisecond matches the strict comparison above. With an interval of 500 and
        // 120 elapsed the wait is 381 ms, after which 501 exceeds the interval; input ends the
        // wait sooner.
        win::MsgWaitForMultipleObjects(0, nullptr, 0, uint32_t(interval) - elapsed + 1,
                                       win::QS_INPUT);
    }
    ReleaseControl(FRAME_DELETE, &F.list);
}

// Handles hardware keys. Confirm does what a tap on the focused control would do, cancel only
// drops the focus, and keys not dealt with here return 0.
int32_t FrameKey(InputEvent* event) {
    const int32_t index = event->key;
    if (index == KEY_CONFIRM) return F.focus != NO_FOCUS ? DoInputFrameKey(int16_t(F.focus)) : 0;
    if (index == KEY_CANCEL) {
        ResetFocusToNone();
        return 0;
    }
    if (index >= 2 && index <= 9) {
        // Direction keys only move a focus that already exists; they do not create one in the
        // frame.
        if (F.focus == NO_FOCUS) return 0;
        const int32_t to =
            MoveFocus(FOCUS_POPUP_PANEL, F.focus, KeyToDirection(index), &g_FocusGroupTable);
        return to >= 0 ? F.host : 0;
    }
    if (index == KEY_MENU || index == KEY_ZOOM_IN || index == KEY_ZOOM_OUT || index == KEY_MAP ||
        index == KEY_VOLUME_UP || index == KEY_VOLUME_DOWN ||
        (index >= KEY_SEARCH && index <= KEY_QUIT)) {
        // The recognition timer is stopped before the binding runs, since the binding may lead to
        // another screen.
        StopRecognitionTimer();
        return RunKeyBinding(F.host, 0, index, PaintInputFrame);
    }
    return 0;
}

} // namespace

// Registers, replaces or removes the arrange function of a host. A null function for a known host
// frees its slot; a new host is ignored when all 16 slots are taken.
void SetInputFrameArrangeHook(int32_t host, InputFrameArrangeHook arrange) {
    ArrangeHook* free = nullptr;
    for (ArrangeHook& h : s_ArrangeHooks) {
        if (h.arrange != nullptr && h.host == host) {
            h.arrange = arrange;
            return;
        }
        // The first free slot is only remembered, because the host may still turn up in a later
        // slot and must not be entered twice.
        if (h.arrange == nullptr && free == nullptr) free = &h;
    }
    if (free != nullptr && arrange != nullptr) *free = {host, arrange};
}

void LayoutInputFrameControls() {
    F.list = {INPUT_FRAME_CONTROLS, F.controls};
    for (int32_t i = 0; i < INPUT_FRAME_CONTROLS; ++i) {
        ControlRecord& c = C(i);
        c = ControlRecord{};
        // The clear key gets no place in the skin and keeps its zeroed record; holding Delete is
        // what triggers it.
        if (i != FRAME_CLEAR) PlaceSkinControl(&c, SKIN_INPUT_FRAME, i * 4);
    }
    // State 3 is the greyed state: the plates are background and not keys.
    C(FRAME_LIST_PLATE).state = 3;
    C(FRAME_KEYBOARD_PLATE).state = 3;
    C(FRAME_LIST_STATE_PLATE).state = 3;
    // The captions lie over their keys as drawing only. They stay disabled except while
    // PaintInputFrame is painting them.
    for (int32_t i : {FRAME_METHOD_CAPTION, FRAME_SORT_CAPTION}) {
        C(i).enabled = 0;
        C(i).state = 3;
    }
    // The field too: its text is drawn over it at every paint.
    for (int32_t i : {FRAME_METHOD, FRAME_METHOD_CAPTION, FRAME_SORT_CAPTION, FRAME_LIST_TOGGLE,
                      FRAME_TEXT_FIELD})
        C(i).alwaysPaint = 1;
    RefreshSortAndMethodLooks();
}

// F.host has to be set before this call, because all four input panels are set up for that host.
void PushInputFramePanels() {
    F.layer.active = 1;
    F.layer.OnInput = HandleInputFrameEvent;
    F.layer.Paint = PaintInputFrame;
    PushPopupLayer(&F.layer);
    RegisterControlGroup(&F.focus, FOCUS_POPUP_PANEL, &F.list);
    SetUpLetterKeyboard(F.host);
    SetUpHandwritingPanel(F.host);
    SetUpSymbolKeyboard(F.host);
    SetUpStrokePanel(F.host);
}

// The order matters. LayoutInputFrameControls wipes every control record, so it comes before
// anything that adjusts them. State and host must be known before LayoutInputFrame, and the active
// flag before RelayoutInputFrame, which leaves the list's rows alone while the flag is 0. The
// second parameter is not used.
void InputFrameSetup(int32_t host, int32_t, uint32_t initialState) {
    F.focus = NO_FOCUS;
    LayoutInputFrameControls();
    F.host = host;
    PushInputFramePanels();
    F.state = initialState;
    LayoutInputFrame();
    SetInputFrameActive(1);
    RelayoutInputFrame();
}

// Brings list, panels and keys in line with the current state and method. It first hides every
// panel and then shows at most the one that applies, so it can be called after any change without
// knowing what was visible before.
void RelayoutInputFrame() {
    // The host's own arrangement runs first; whatever is set below wins over it.
    for (const ArrangeHook& h : s_ArrangeHooks)
        if (h.arrange != nullptr && h.host == F.host) h.arrange();
    ListSetActive(1);
    SetLetterKeyboardShown(0);
    SetHandwritingPanelShown(0);
    SetSymbolKeyboardShown(0);
    SetStrokePanelActive(0);
    HideInputPanel(0);
    C(FRAME_LIST_TOGGLE).state = 0;

    // An earlier handwriting layout may have moved the key, so it starts from its normal place
    // each time.
    MoveToNormal(FRAME_DELETE);
    if (g_PopupOwner == NAME_EDIT_SCREEN)
        MoveTo(C(FRAME_DELETE), SKIN_INPUT_FRAME_PLACES, PLACE_DELETE_NAME_EDIT);
    C(FRAME_DELETE).enabled = 1;
    C(FRAME_LIST_STATE_PLATE).enabled = 0;

    // With the list shown there is nothing to type on, so the space key goes away and the
    // list-state plate appears.
    if (F.state == INPUT_FRAME_LIST_SHOWN) {
        C(FRAME_SPACE).enabled = 0;
        C(FRAME_LIST_STATE_PLATE).enabled = 1;
    } else if (F.state == INPUT_FRAME_PANEL_OPEN) {
        MoveToNormal(FRAME_SPACE);
        C(FRAME_SPACE).enabled = 1;
        // The toggle is greyed while the list is empty, as there would be no rows to switch to.
        if (F.active != 0 && ListCount() == 0) C(FRAME_LIST_TOGGLE).state = 3;
    }

    const int32_t method = GetInputMethod();
    // Letters, symbols and strokes share one layout: the panel leaves part of the list visible.
    // Handwriting is handled apart because its panel replaces the list.
    if (method >= INPUT_METHOD_LETTERS && method <= INPUT_METHOD_STROKES) {
        if (F.state == INPUT_FRAME_PANEL_OPEN) {
            if (method == INPUT_METHOD_LETTERS) SetLetterKeyboardShown(1);
            if (method == INPUT_METHOD_SYMBOLS) SetSymbolKeyboardShown(1);
            if (method == INPUT_METHOD_STROKES) SetStrokePanelActive(1);
        }
        if (F.active != 0) {
            if (F.state == INPUT_FRAME_LIST_SHOWN) {
                // Four rows fit when the list has the room to itself, two when a keyboard is open
                // beneath it.
                ListSetRowsPerPage(4);
            } else if (F.state == INPUT_FRAME_PANEL_OPEN) {
                ListReapplyStyle();
                ListSetRowsPerPage(2);
            }
        }
    } else if (method == INPUT_METHOD_HANDWRITING) {
        if (F.active != 0) {
            if (F.state == INPUT_FRAME_LIST_SHOWN) {
                ListReapplyStyle();
                ListSetRowsPerPage(4);
            } else if (F.state == INPUT_FRAME_PANEL_OPEN) {
                // The list is switched on near the top of this function and has to be switched off
                // again here while the writing panel is open.
                ListSetActive(0);
            }
        }
        if (F.state == INPUT_FRAME_PANEL_OPEN) {
            // Comes after the name-edit placement above, so the handwriting place wins where the
            // skin gives one.
            MoveTo(C(FRAME_DELETE), SKIN_INPUT_FRAME_PLACES, PLACE_DELETE_HANDWRITING);
            MoveTo(C(FRAME_SPACE), SKIN_INPUT_FRAME_PLACES, PLACE_SPACE_HANDWRITING);
            SetHandwritingPanelShown(1);
            SetInputModeFlag(0);
            CreateInputPanel();
        } else if (F.state == INPUT_FRAME_LIST_SHOWN) {
            SetInputModeFlag(1);
        }
    }
}

void LayoutInputFrame() {
    ControlRecord& field = C(FRAME_TEXT_FIELD);
    ControlRecord& drop = C(FRAME_HISTORY);
    // The name-edit host has neither field nor history key. PaintInputFrame sees them disabled and
    // skips the text as well.
    if (F.host == NAME_EDIT_SCREEN) {
        field.enabled = 0;
        drop.enabled = 0;
        return;
    }
    MoveToNormal(FRAME_TEXT_FIELD);
    MoveToNormal(FRAME_HISTORY);
    // Both controls were just put back to their normal places, so leaving handwriting needs no
    // separate undo.
    if (IsHandwritingActive() != 0) {
        MoveTo(field, SKIN_INPUT_FRAME_PLACES, PLACE_FIELD_HANDWRITING);
        MoveTo(drop, SKIN_INPUT_FRAME_PLACES, PLACE_HISTORY_HANDWRITING);
    }
    // An empty history takes precedence over focus: the key then shows its empty look even when
    // the field is focused.
    if (CountQueryHistory(F.host, 0) == 0)
        SetLooks(drop, SKIN_INPUT_FRAME_LOOKS, LOOK_HISTORY_EMPTY);
    else if (FieldOrHistoryFocused())
        SetLooks(drop, SKIN_INPUT_FRAME_LOOKS, LOOK_HISTORY_OPEN);
    else
        SetLooks(drop, SKIN_INPUT_FRAME, FRAME_HISTORY * 4);
    field.enabled = 1;
    drop.enabled = 1;
    drop.state = 0;
}

void PaintInputFrame() {
    const int16_t surface = GetDisplaySurface();
    RefreshSortAndMethodLooks();
    // The two plates exclude each other, and with handwriting open neither is drawn.
    C(FRAME_LIST_PLATE).enabled = F.state == INPUT_FRAME_LIST_SHOWN ? 1 : 0;
    C(FRAME_KEYBOARD_PLATE).enabled =
        F.state == INPUT_FRAME_PANEL_OPEN && GetInputMethod() != INPUT_METHOD_HANDWRITING ? 1 : 0;
    LayoutInputFrame();
    // Has to follow LayoutInputFrame, which puts the history key's state back to 0.
    SetFocusControl(&F.list, F.focus == NO_FOCUS ? -1 : F.focus, surface);
    ControlRecord& toggle = C(FRAME_LIST_TOGGLE);
    if (F.state == INPUT_FRAME_LIST_SHOWN)
        SetLooks(toggle, SKIN_INPUT_FRAME_LOOKS, LOOK_TOGGLE_LIST);
    else
        SetLooks(toggle, SKIN_INPUT_FRAME, FRAME_LIST_TOGGLE * 4);
    if (GetCurrentScreen() == NAME_EDIT_SCREEN) toggle.state = 3;
    // The captions copy the state of their keys, so a pressed or greyed key and its caption change
    // together.
    C(FRAME_METHOD_CAPTION).state = C(FRAME_METHOD).state;
    C(FRAME_SORT_CAPTION).state = C(FRAME_SORT).state;
    C(FRAME_METHOD_CAPTION).enabled = 1;
    C(FRAME_SORT_CAPTION).enabled = 1;
    PaintControls(&F.list);
    // Disabled again right after painting, so the captions are not left as live controls on top of
    // their keys.
    C(FRAME_METHOD_CAPTION).enabled = 0;
    C(FRAME_SORT_CAPTION).enabled = 0;

    const ControlRecord& field = C(FRAME_TEXT_FIELD);
    const ControlRecord& drop = C(FRAME_HISTORY);
    if (field.enabled == 0 || drop.enabled == 0) return;
    const char16_t* text = InputFieldText();
    uint32_t colour = g_UiColors[UI_COLOR_INPUT_TEXT];
    // While the field or its history key has the focus, a "please choose" hint hides the typed
    // text; the text itself is untouched. An empty field shows an "enter here" hint in the same
    // colour.
    if (FieldOrHistoryFocused()) {
        text = u"<请选择>";
        colour = g_UiColors[UI_COLOR_INPUT_HINT];
    } else if (text == nullptr || text[0] == 0) {
        text = u"<在此输入>";
        colour = g_UiColors[UI_COLOR_INPUT_HINT];
    }
    // The box ends at the left edge of the history key, which centres the text in the visible part
    // of the field.
    DrawTextInBox(kAlignCentreX | kAlignCentreY, field.left, field.top, drop.left, field.bottom,
                  text, colour, kNoColor, g_SkinInputFontStyle, surface);
}

// Carries out one key of the frame, whether it came from the pen, the confirm key or the held
// Delete key. The result is the screen to go to: the host to stay, a pop-up's id when one was
// opened, or 0 when the key does nothing. A key of -1 leaves the focus as it is.
int32_t DoInputFrameKey(int32_t key) {
    if (key != -1) F.focus = uint16_t(key);
    if (key < FRAME_SPACE || key > FRAME_HISTORY) return 0;
    const int32_t method = GetInputMethod();
    switch (key) {
    case FRAME_SPACE:
        InputFieldApplyKey(u' ');
        return F.host;
    case FRAME_CLEAR:
        // With strokes the pending strokes are cleared instead of calling the field directly; the
        // other methods clear the text through InputFieldApplyKey, so the owner's callback runs.
        if (method == INPUT_METHOD_STROKES) {
            ClearStrokeInput();
        } else {
            if (method == INPUT_METHOD_HANDWRITING) ResetInkAndCandidates();
            InputFieldApplyKey(uint32_t(FIELD_CLEAR) << 16);
        }
        return F.host;
    case FRAME_DELETE:
        if (method == INPUT_METHOD_STROKES) {
            DeleteStroke();
        } else if (method == INPUT_METHOD_HANDWRITING) {
            // Ink and candidates belong to the text before the deletion, so they go first.
            // AssociateAfterDelete follows the backspace and therefore finds the shortened text.
            ResetInkAndCandidates();
            InputFieldApplyKey(uint32_t(FIELD_BACKSPACE) << 16);
            AssociateAfterDelete();
        } else {
            InputFieldApplyKey(uint32_t(FIELD_BACKSPACE) << 16);
        }
        return F.host;
    case FRAME_SORT:
        OpenSortOptionPopupScreen(F.host, 0);
        return SORT_OPTION_POPUP_SCREEN;
    case FRAME_METHOD:
        SetInputModeFlag(0);
        OpenInputMethodPopupScreen(F.host, 0);
        return INPUT_METHOD_POPUP_SCREEN;
    case FRAME_LIST_TOGGLE:
        SetRedrawMode(1);
        // Any state other than an open panel becomes an open panel, so a single press always ends
        // in one of the two known states.
        F.state =
            F.state == INPUT_FRAME_PANEL_OPEN ? INPUT_FRAME_LIST_SHOWN : INPUT_FRAME_PANEL_OPEN;
        RelayoutInputFrame();
        return F.host;
    case FRAME_TEXT_FIELD:
    case FRAME_HISTORY:
        ResetFocusToNone();
        return OpenQueryHistoryPopup(F.host);
    default:
        return 0;
    }
}

// A press only focuses a control, and its action waits for the pen-up on the same control; Delete
// is the exception. Pen moves also arrive as type 1, so sliding onto another control moves the
// focus there.
int32_t HandleInputFrameEvent(InputEvent* event, PopupLayer*) {
    if (event == nullptr) return 0;
    if (event->type == 0) return FrameKey(event);
    if (event->type == 1) {
        const int32_t hit = ControlHitTest(&F.list, event);
        if (hit < 0) return 0;
        // The field and its history key keep the other groups' focus for now; it is reset further
        // down if the pen is lifted elsewhere.
        if (hit != FRAME_TEXT_FIELD && hit != FRAME_HISTORY) ResetGroupFocus();
        F.focus = uint16_t(hit);
        PressControl(int16_t(hit), &F.list);
        // Delete is settled during the press, as only a loop started here can tell a tap from a
        // hold. The loop itself takes the release that ends a tap.
        if (hit == FRAME_DELETE) HoldDeleteKey();
        return F.host;
    }
    if (event->type == 2) {
        if (F.focus == NO_FOCUS) return 0;
        // Kept in a local because DoInputFrameKey may change or clear F.focus, while the control
        // that was pressed is the one to release.
        const int32_t focused = F.focus;
        if (ControlHitTest(&F.list, event) == focused) {
            const int32_t result = DoInputFrameKey(focused);
            ReleaseControl(focused, &F.list);
            return result;
        }
        if (focused == FRAME_TEXT_FIELD || focused == FRAME_HISTORY) ResetGroupFocus();
        ReleaseControl(focused, &F.list);
        return 0;
    }
    return 0;
}

int32_t GetInputFrameState() {
    return int32_t(F.state);
}

// The state is stored without a check. A value that is neither list shown nor panel open leaves
// all input panels hidden.
int32_t SetInputFrameState(uint32_t state) {
    F.state = state;
    RelayoutInputFrame();
    return 0;
}

// Without loaded settings the method is letters, so the frame can be laid out before they exist.
int32_t GetInputMethod() {
    return g_MainSettings != nullptr ? int32_t(int8_t(g_MainSettings->InputMethod))
                                     : INPUT_METHOD_LETTERS;
}

// Handwriting counts as active only while its panel is open; with the same method and the panel
// closed, IsHandwritingListShown answers 1 instead.
int32_t IsHandwritingActive() {
    return GetInputMethod() == INPUT_METHOD_HANDWRITING && F.state == INPUT_FRAME_PANEL_OPEN ? 1
                                                                                             : 0;
}

int32_t GetInputFrameHost() {
    return F.host;
}

void SetInputFrameActive(uint32_t flag) {
    F.active = flag;
}

void SetInputFrameLayerActive(uint32_t flag) {
    F.layer.active = flag;
}

// Affects only the sort key and its caption. Disabling also ends their constant repainting.
void EnableInputFrameControls(int32_t enabled) {
    C(FRAME_SORT).state = enabled != 0 ? 0 : 3;
    C(FRAME_SORT).alwaysPaint = enabled != 0 ? 1 : 0;
    C(FRAME_SORT_CAPTION).alwaysPaint = enabled != 0 ? 1 : 0;
}

// Returns the new control state, 0 for usable and 3 for greyed. The next RelayoutInputFrame sets
// the state afresh, so the call has to come after it.
int32_t SetInputFrameListKeyEnabled(uint32_t enabled) {
    C(FRAME_LIST_TOGGLE).state = enabled != 0 ? 0 : 3;
    return C(FRAME_LIST_TOGGLE).state;
}

void ShowListForHandwriting() {
    SetRedrawMode(1);
    // Changed in memory only, without saving, and before the relayout, which reads the method from
    // the settings.
    if (g_MainSettings != nullptr) g_MainSettings->InputMethod = INPUT_METHOD_HANDWRITING;
    F.state = INPUT_FRAME_LIST_SHOWN;
    RelayoutInputFrame();
    ResetGroupFocus();
    // Set after the group reset, because the frame's own focus is registered as one of those
    // groups.
    F.focus = FRAME_LIST_TOGGLE;
    ReleaseControl(FRAME_LIST_TOGGLE, &F.list);
}

int32_t IsHandwritingListShown() {
    return GetInputMethod() == INPUT_METHOD_HANDWRITING && F.state != INPUT_FRAME_PANEL_OPEN ? 1
                                                                                             : 0;
}

// The counterpart of ShowListForHandwriting: same method, but with the panel open. It leaves focus
// and redraw mode alone.
void ShowHandwritingPanel() {
    if (g_MainSettings != nullptr) g_MainSettings->InputMethod = INPUT_METHOD_HANDWRITING;
    F.state = INPUT_FRAME_PANEL_OPEN;
    RelayoutInputFrame();
}

// The input-method pop-up's layout.

int32_t InputMethodOfButton(int32_t button) {
    // The buttons are not in method order: button 2 is method 2 and button 3 is method 1. Button 0
    // and anything out of range give -1.
    static const int32_t kMethods[5] = {-1, 0, 2, 1, 3};
    return button >= 1 && button <= 4 ? kMethods[button] : -1;
}

void LayoutInputMethodPopup() {
    InputMethodPopupLayout& P = g_InputMethodPopupLayout;
    P.list = {INPUT_METHOD_POPUP_CONTROLS, P.controls};
    for (int32_t i = 0; i < INPUT_METHOD_POPUP_CONTROLS; ++i) {
        P.controls[i] = ControlRecord{};
        PlaceSkinControl(&P.controls[i], SKIN_INPUT_METHOD_POPUP, i * 4);
    }
    // Control 0 is the pop-up's background and is greyed, which is why the method buttons start at
    // 1.
    P.controls[0].state = 3;
}

void FocusCurrentInputMethod() {
    InputMethodPopupLayout& P = g_InputMethodPopupLayout;
    // The inverse of the table in InputMethodOfButton; the two have to be changed together. An
    // unknown method falls back to button 1.
    static const int32_t kButtons[4] = {1, 3, 2, 4};
    const int32_t method = GetInputMethod();
    const int32_t button = method >= 0 && method <= 3 ? kButtons[method] : 1;
    P.focus = uint16_t(button);
    SkinPicture mark{};
    // One mark place per button: method 1 is button 3 and reads picture 24 + 3 - 1 = 26. Only the
    // position is kept.
    GetSkinPicture(SKIN_INPUT_METHOD_POPUP, METHOD_POPUP_MARKS + button - 1, &mark);
    P.markX = mark.x;
    P.markY = mark.y;
}

// The selection panel.

namespace {

SelectionPanel& S = g_SelectionPanel;

// Control 1 opens or closes the grid. The caption, control 0, does nothing but still answers with
// the owner, so the tap counts as handled.
int32_t SelectionCommand(int32_t index) {
    if (index == 1) {
        GridSetActive(g_Grid.active != 0 ? 0 : 1);
        return S.owner;
    }
    return index == 0 ? S.owner : 0;
}

} // namespace

// The panel starts with an empty caption and a closed grid, so callers set the caption after
// opening it, not before.
void OpenSelectionPanel(int32_t owner, ListRowPaint paint, ListRowCommand command) {
    S.owner = owner;
    S.focus = NO_FOCUS;
    S.list = {SELECTION_PANEL_CONTROLS, S.controls};
    for (int32_t i = 0; i < SELECTION_PANEL_CONTROLS; ++i) {
        S.controls[i] = ControlRecord{};
        PlaceSkinControl(&S.controls[i], SKIN_SELECTION_PANEL, i * 4);
    }
    S.controls[0].state = 3;
    ControlRecord& toggle = S.controls[1];
    // These are edge differences, one less than the true size, and are added back without a - 1: a
    // toggle from 10 to 59 gives w = 49 and ends at 477, still 50 wide.
    const int16_t w = int16_t(toggle.right - toggle.left), h = int16_t(toggle.bottom - toggle.top);
    toggle.left = SELECTION_TOGGLE_X;
    toggle.top = SELECTION_TOGGLE_Y;
    toggle.right = int16_t(SELECTION_TOGGLE_X + w);
    toggle.bottom = int16_t(SELECTION_TOGGLE_Y + h);
    S.layer = {1, HandleSelectionPanelEvent, PaintSelectionPanel};
    PushPopupLayer(&S.layer);
    GridSetup(618, paint, command);
    S.caption[0] = 0;
    GridSetActive(0);
}

// Cuts the text at SELECTION_CAPTION_CHARS and terminates it; a null text empties the caption.
void SetSelectionPanelCaption(const char16_t* text) {
    int32_t n = 0;
    for (; text != nullptr && n < SELECTION_CAPTION_CHARS && text[n] != 0; ++n)
        S.caption[n] = text[n];
    S.caption[n] = 0;
}

void SetSelectionPanelCaptionGbk(const char* text) {
    // GBK gives at most one character per byte.
    char16_t wide[256] = {};
    char narrow[256] = {};
    // Stops after 255 bytes, so the last byte of the zeroed buffer stays as the terminator. A null
    // text converts as an empty one.
    for (int32_t i = 0; text != nullptr && i < 255 && text[i] != 0; ++i)
        narrow[i] = text[i];
    GbkToUnicode(narrow, wide);
    SetSelectionPanelCaption(wide);
}

void SetSelectionPanelCount(int32_t n) {
    GridSetCount(n);
}

void SetSelectionPanelActive(uint32_t flag) {
    S.layer.active = flag;
}

// Like the frame, the panel focuses on the press and acts on the release over the same control.
// Hardware keys are limited to confirm and a set of bound keys, which run for the owner's screen.
int32_t HandleSelectionPanelEvent(InputEvent* event, PopupLayer*) {
    if (event == nullptr) return 0;
    if (event->type == 0) {
        const int32_t index = event->key;
        if (index == KEY_CONFIRM) return S.focus != NO_FOCUS ? SelectionCommand(S.focus) : 0;
        if (index == KEY_MENU || index == KEY_ZOOM_IN || index == KEY_ZOOM_OUT ||
            index == KEY_VOLUME_UP || index == KEY_VOLUME_DOWN ||
            (index >= KEY_SEARCH && index <= KEY_CLEAR_ROUTE))
            return RunKeyBinding(S.owner, 0, index, PaintSelectionPanel);
        return 0;
    }
    const int32_t hit = ControlHitTest(&S.list, event);
    if (event->type == 1) {
        if (hit < 0) return 0;
        S.focus = uint16_t(hit);
        PressControl(int16_t(hit), &S.list);
        return S.owner;
    }
    if (event->type != 2) return 0;
    const ControlRecord& caption = S.controls[0];
    // The caption takes no focus (it is greyed) but a tap on it still answers.
    if (caption.left < event->x && event->x < caption.right && caption.top < event->y &&
        event->y < caption.bottom)
        return S.owner;
    if (S.focus == NO_FOCUS) return 0;
    const int32_t focused = S.focus;
    ReleaseControl(focused, &S.list);
    // Lifting the pen away from the pressed control releases it without running its command.
    return hit == focused ? SelectionCommand(focused) : 0;
}

void PaintSelectionPanel() {
    const int16_t surface = GetDisplaySurface();
    PaintControls(&S.list);
    const ControlRecord& caption = S.controls[0];
    // The text box ends at the toggle's fixed left edge, x = 428, so a long caption is laid out
    // beside the toggle and not across it.
    DrawTextInBox(kAlignCentreX | kAlignCentreY, caption.left, caption.top, SELECTION_TOGGLE_X,
                  caption.bottom, S.caption, 0, kNoColor, 2, surface);
}
