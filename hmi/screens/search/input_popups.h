// Two small pop-ups over a screen that shows the input frame: 629 chooses the input method,
// 630 whether result lists are sorted by distance. Both keep the host's picture under them,
// keep the search reports that arrive while they are open and hand them back when they close,
// and hide and bring back the handwriting window around themselves. Beside them, the
// input-mode flag the search screens read to decide what Back does while handwriting is open.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;

constexpr int32_t INPUT_METHOD_POPUP_SCREEN = 629;
constexpr int32_t SORT_OPTION_POPUP_SCREEN = 630;
constexpr int32_t SORT_OPTION_POPUP_CONTROLS = 3; // plate, by distance, not by distance

// A pending report: -1..200 a count still growing; above 200 a finished search of value - 201
// results (0 for none).
constexpr int32_t PENDING_FINISHED_BASE = 200;
// The report after a search notification (key field 1 = finished) arrives.
int32_t FoldSearchReport(int32_t pending, int32_t key, int32_t value);

void OpenInputMethodPopupScreen(int32_t from, int32_t param);
void CreateInputMethodPopupScreen();
void EnterInputMethodPopupScreen(int32_t from); // = Create
void DrawInputMethodPopupScreen();
void PaintInputMethodPopupScreen();
int32_t HandleInputMethodPopupScreenInput(InputEvent* event, const ScreenRecord* record);
// Button 1..4: the method, then back to the host.
int32_t ChooseInputMethod(int32_t button);

void OpenSortOptionPopupScreen(int32_t from, int32_t param);
void CreateSortOptionPopupScreen();
void EnterSortOptionPopupScreen(int32_t from); // = Create
void DrawSortOptionPopupScreen();
void PaintSortOptionPopupScreen();
int32_t HandleSortOptionPopupScreenInput(InputEvent* event, const ScreenRecord* record);
int32_t ChooseSortOption(int32_t button);
void LayoutSortOptionPopup();
struct ControlRecord;
extern ControlRecord g_SortOptionPopupControls[SORT_OPTION_POPUP_CONTROLS];

// The report a pop-up keeps for its host (tests and the history pop-up read it).
int32_t GetInputPopupPendingReport(int32_t screen);

// 1 while a search screen's input button has opened the handwriting input.
void SetInputModeFlag(uint16_t flag);
uint16_t GetInputModeFlag();
int32_t IsHandwritingInputOpen();
int32_t IsHandwritingInputWithoutList();
