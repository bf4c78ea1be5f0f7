// The input frame: the text-entry block the search screens embed. A popup layer over its host
// with 13 controls of its own (text field, history drop-down, Space, Delete, the sort and input
// method keys, the list toggle and the plates behind them) and one of four input panels below
// it: the letter or symbol keyboard, the stroke panel or the handwriting panel. State 0 has the
// panel open and the host's list reduced or hidden; state 1 closes the panel and gives the list
// the room. One instance, main thread only.
//
// The hosts lay their own controls out around the frame through their arrangement hooks, which
// RelayoutInputFrame calls after every state or method change.
#pragma once

#include <cstdint>

#include "hmi/controls.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"

struct InputEvent;

constexpr int32_t INPUT_FRAME_CONTROLS = 13;

// Index = key id of DoInputFrameKey.
enum InputFrameControl : int32_t {
    FRAME_LIST_PLATE = 0,     // background plate of the list state
    FRAME_KEYBOARD_PLATE = 1, // behind the keyboards and the stroke panel
    FRAME_SPACE = 2,
    FRAME_CLEAR = 3, // not laid out: holding Delete reaches it
    FRAME_DELETE = 4,
    FRAME_SORT = 5,   // opens the sort pop-up 630
    FRAME_METHOD = 6, // opens the input-method pop-up 629
    FRAME_METHOD_CAPTION = 7,
    FRAME_SORT_CAPTION = 8,
    FRAME_LIST_STATE_PLATE = 9,
    FRAME_LIST_TOGGLE = 10,
    FRAME_TEXT_FIELD = 11, // opens the history pop-up 664
    FRAME_HISTORY = 12,    // opens the history pop-up 664
};

// MainSettings.InputMethod.
enum InputMethodKind : int32_t {
    INPUT_METHOD_LETTERS = 0,
    INPUT_METHOD_SYMBOLS = 1,
    INPUT_METHOD_STROKES = 2,
    INPUT_METHOD_HANDWRITING = 3,
};

enum InputFrameState : uint32_t {
    INPUT_FRAME_PANEL_OPEN = 0,
    INPUT_FRAME_LIST_SHOWN = 1,
};

// The hosts of the frame.
constexpr int32_t NAME_SEARCH_SCREEN = 615;
constexpr int32_t SEARCH_REGION_SCREEN = 616;
constexpr int32_t SUB_CATEGORY_SCREEN = 627;
constexpr int32_t NAME_EDIT_SCREEN = 628;
constexpr int32_t AROUND_RESULT_SCREEN = 626;
constexpr int32_t QUERY_HISTORY_POPUP_SCREEN = 664;

struct InputFrame {
    ControlRecord controls[INPUT_FRAME_CONTROLS];
    ControlList list;
    uint16_t focus; // focused control, NO_FOCUS none; also the last key used
    uint32_t active;
    PopupLayer layer;
    uint32_t state; // InputFrameState
    int32_t host;
};
extern InputFrame g_InputFrame;

// Each host's create runs it after ResetPopupLayers(host); the second argument is not used.
void InputFrameSetup(int32_t host, int32_t ignored, uint32_t initialState);
// Pushes the frame's layer, then the letter keyboard, handwriting panel, symbol keyboard and
// stroke panel, so the frame sees input first.
void PushInputFramePanels();
// After every state or method change: the host's arrangement, the list's rows, which panel is
// active and where Space and Delete stand.
void RelayoutInputFrame();
// The text field and the history drop-down by the host and the handwriting state.
void LayoutInputFrame();
void LayoutInputFrameControls();
void PaintInputFrame();
// Screen id, 0 when the key is not the frame's.
int32_t DoInputFrameKey(int32_t key);
int32_t HandleInputFrameEvent(InputEvent* event, PopupLayer* layer);

int32_t GetInputFrameState();
// Stores the state and lays the frame out again; 0.
int32_t SetInputFrameState(uint32_t state);
int32_t GetInputMethod();
// 1 while the handwriting panel is open: method 3 and state 0.
int32_t IsHandwritingActive();
int32_t GetInputFrameHost();
void SetInputFrameActive(uint32_t flag);
void SetInputFrameLayerActive(uint32_t flag);
// The sort key (and its caption's repaint) on or greyed.
void EnableInputFrameControls(int32_t enabled);
// The list toggle on or greyed; the list control calls it with every count. Returns the toggle's
// state.
int32_t SetInputFrameListKeyEnabled(uint32_t enabled);
// Handwriting with the list shown (the hosts' Search commands).
void ShowListForHandwriting();
int32_t IsHandwritingListShown();
void ShowHandwritingPanel();

// The input-method pop-up's controls (629): 0 the plate, 1..4 letters, strokes, symbols,
// handwriting, and its mark at the current method's button.
constexpr int32_t INPUT_METHOD_POPUP_CONTROLS = 5;
struct InputMethodPopupLayout {
    ControlRecord controls[INPUT_METHOD_POPUP_CONTROLS];
    ControlList list;
    uint16_t focus;
    int16_t markX, markY;
};
extern InputMethodPopupLayout g_InputMethodPopupLayout;
void LayoutInputMethodPopup();
// Focus and mark on the button of the current method (0 -> 1, 1 -> 3, 2 -> 2, 3 -> 4).
void FocusCurrentInputMethod();
// Button 1..4 -> method 0, 2, 1, 3; -1 for another index.
int32_t InputMethodOfButton(int32_t button);

// The hosts' arrangement hooks: each host's module registers its own (615 from its create);
// a host without one (627) arranges nothing. At most one hook per host; null removes it.
using InputFrameArrangeHook = void (*)();
void SetInputFrameArrangeHook(int32_t host, InputFrameArrangeHook arrange);

// The selection panel: a caption and a toggle over the grid of screen 618. Nothing opens it yet.
constexpr int32_t SELECTION_PANEL_CONTROLS = 2;
constexpr int32_t SELECTION_CAPTION_CHARS = 7;
struct SelectionPanel {
    ControlRecord controls[SELECTION_PANEL_CONTROLS]; // caption, toggle
    ControlList list;
    uint16_t focus;
    int32_t owner;
    PopupLayer layer;
    char16_t caption[SELECTION_CAPTION_CHARS + 1];
};
extern SelectionPanel g_SelectionPanel;
void OpenSelectionPanel(int32_t owner, ListRowPaint paint, ListRowCommand command);
void SetSelectionPanelCaption(const char16_t* text);
void SetSelectionPanelCaptionGbk(const char* text);
void SetSelectionPanelCount(int32_t n);
void SetSelectionPanelActive(uint32_t flag);
int32_t HandleSelectionPanelEvent(InputEvent* event, PopupLayer* layer);
void PaintSelectionPanel();
