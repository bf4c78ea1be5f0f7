// Stroke input: the user taps the first strokes of a Chinese character (h 横, i 竖, j 撇, k 点,
// l 折) and picks it from pages of nine; after a pick the cells offer likely next characters
// (the association table on the name search, else the phrase library). The panel is a popup
// layer of the input frame's host screen with its own 21 controls and focus group (kind 7); the
// candidate page is painted by PaintCandidatePage (hmi/list_control.cpp), which reads the state
// below. Beside it, the multi-tap conversion of the keypad keys. Module state, main thread only.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

struct InputEvent;
struct PopupLayer;

constexpr int32_t STROKE_PANEL_CONTROLS = 21;
constexpr int32_t STROKE_SHOWN_LIMIT = 5; // strokes kept; the display slots 11..15
constexpr int32_t STROKE_PAGE_SIZE = 9;
constexpr int32_t STROKE_ASSOC_LIMIT = 50;
enum StrokePanelControl : int32_t {
    STROKE_CELL_FIRST = 0, // 0..8: the page's candidates
    STROKE_PAGE_PREVIOUS = 9,
    STROKE_PAGE_NEXT = 10,
    STROKE_SLOT_FIRST = 11, // 11..15: the typed strokes, never touchable
    STROKE_KEY_FIRST = 16,  // 16..20: h, i, j, k, l
};

extern int16_t g_StrokeCount;
extern uint8_t g_StrokeKeys[STROKE_SHOWN_LIMIT + 1]; // 'h'..'l', NUL-terminated
extern const char16_t* g_StrokeCandidates; // into the stroke table or the association buffer
extern int32_t g_StrokeCandidateCount;
extern int32_t g_StrokePanelPage;
extern ControlRecord g_StrokePanelControls[STROKE_PANEL_CONTROLS];
extern ControlList g_StrokePanelList;
extern uint16_t g_StrokePanelFocus;

// Lays out the controls for `hostScreen`, pushes the panel's layer (active), registers its focus
// group and resets the input.
void SetUpStrokePanel(int32_t hostScreen);
void SetStrokePanelActive(uint32_t active);
int32_t IsStrokePanelShown();

void ResetStrokeInput();
void UpdateStrokeCandidates();
// kind 0..4: h..l; a sixth stroke replaces the fifth.
void AppendStroke(int32_t kind);
// Appends candidate i to the input field and offers what may follow it.
void SelectStrokeCandidate(int32_t i);
// The last stroke, or with none the field's last character.
void DeleteStroke();
// With no stroke the field's text too; then the strokes and candidates.
void ClearStrokeInput();
// Updates the cells' and page keys' states for the current page.
void UpdateStrokePageControls();

// The host screen's id (the command ran or the event was used), 0 when the event was not used.
int32_t RunStrokePanelCommand(int32_t index);
int32_t OnStrokePanelKey(InputEvent* event);
int32_t HandleStrokePanelInput(InputEvent* event, PopupLayer* layer);

// 1 for the multi-tap keys (binding indexes 24..31).
int32_t IsMultiTapKey(int32_t index);
// Turns a repeated multi-tap key within 1,100 ms into the next entry of its sequence (after
// dispatching key 21, which erases the previous press's character); the caller dispatches it.
void ApplyMultiTapKey(InputEvent* event);
