// The query history pop-up (664): the current search screen's last keywords, in a column under
// the input frame's text field, over the host's last picture. Choosing one puts it back into the
// field (the host searches it); a tap elsewhere closes the pop-up. Search reports that arrive
// while it is open are kept and handed to the host when it closes without a choice. Main thread.
#pragma once

#include <cstdint>

#include "core/frame_state.h"
#include "hmi/query_history.h"

struct ScreenRecord;

// The input frame's text field and drop-down open it: the host's list counted, 664 current.
int32_t OpenQueryHistoryPopup(int32_t host);

void OpenQueryHistoryPopupScreen(int32_t owner, int32_t value);
void CreateQueryHistoryPopupScreen();
void EnterQueryHistoryPopupScreen(int32_t from);
int32_t HandleQueryHistoryPopupScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawQueryHistoryPopupScreen();
void PaintQueryHistoryPopupScreen();
int32_t GetInputPopupOwner();

// Tests read the rows and the kept report.
struct QueryHistoryPopupView {
    int32_t owner;
    int32_t stored; // -1..200 a count; above 200 finished with stored - 201 (0 for none)
    int32_t focus;  // -1 none
    int32_t rows;
    int32_t greyed; // the one row of an empty history
    int16_t rowLeft[HISTORY_ENTRIES], rowTop[HISTORY_ENTRIES];
    int16_t rowRight[HISTORY_ENTRIES], rowBottom[HISTORY_ENTRIES];
};
QueryHistoryPopupView GetQueryHistoryPopupView();
