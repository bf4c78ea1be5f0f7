/*
 * Shows a host search screen's stored keywords as rows over that host's last picture. Opening
 * counts the host's history, lays out the rows and copies the display to a spare surface; each
 * draw copies that picture back and paints the rows on it. Input moves the focus, chooses a row or
 * closes the pop-up. A choice writes the keyword into the input field, while closing without one
 * posts the search count kept in s_Popup, which event type 7 updates in the meantime.
 */
#include "hmi/screens/search/query_history_popup.h"

#include "core/mainsettings.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "core/navcontext.h"
#include "hmi/skin_files.h"
#include "render/view/map_view.h"
#include "search/search_worker.h"

namespace {

constexpr int32_t kFinished = 201; // a stored value from here on: finished, value - 201 hits

// focus is an index into rows or NO_FOCUS. list points at rows inside this same object, so a copy
// of the state would still refer to the original's rows.
struct QueryHistoryPopupState {
    int32_t owner = 0;
    int32_t stored = -1;
    uint16_t focus = NO_FOCUS;
    ControlRecord rows[HISTORY_ENTRIES] = {};
    ControlList list{0, rows};
};
QueryHistoryPopupState s_Popup;

// The map surface serves when its number is 1 to 4 and it is not the one on display; otherwise
// surface 3 does. Creating the pop-up writes the host's picture there and each draw reads it back,
// so both must get the same number while the pop-up is open.
int16_t SpareSurface() {
    if (g_EngineParams != nullptr && g_EngineParams->drawParams != nullptr) {
        const int16_t s = g_EngineParams->drawParams->mapSurface;
        if (s >= 1 && s <= 4 && s != GetDisplaySurface()) return s;
    }
    return 3;
}

// The skin element holds two sets of four row pictures: 0 to 3 for the keyboard, 4 to 7 while
// handwriting is active. The first picture of the set gives the place and size of the top row.
void LayoutRows() {
    const int32_t first = IsHandwritingActive() != 0 ? 4 : 0;
    SkinPicture look[4] = {};
    for (int32_t i = 0; i < 4; ++i)
        GetSkinPicture(SKIN_HISTORY_POPUP, first + i, &look[i]);
    const int32_t entries = CountHistoryEntries();
    // An empty history still gets one row, in state 3, so the column is never without a row.
    const int32_t rows = entries > 0 ? entries : 1;
    for (int32_t i = 0; i < HISTORY_ENTRIES; ++i) {
        ControlRecord& r = s_Popup.rows[i];
        r = {};
        for (int32_t k = 0; k < 4; ++k)
            r.bitmap[k] = look[k].picture;
        r.left = look[0].x;
        r.right = int16_t(look[0].x + look[0].w - 1);
        // Rows stack without gaps and their edges are inclusive: with y 100 and height 40, row 2
        // runs from 180 to 219.
        r.top = int16_t(look[0].y + i * look[0].h);
        r.bottom = int16_t(r.top + look[0].h - 1);
        r.enabled = i < rows ? 1 : 0;
        r.state = entries == 0 ? 3 : 0;
        r.alwaysPaint = 1;
    }
    s_Popup.list = {int16_t(rows), s_Popup.rows};
}

// The end without a choice: the host gets the last count kept for it, and then its picture is
// restored. Choose posts nothing, because the new text makes the host search again.
int32_t QueryHistoryPopupClose() {
    PostSearchResultCount(s_Popup.stored);
    return RestorePopupsAndRedraw(s_Popup.owner);
}

// An index outside the history closes the pop-up instead. That covers the single row of an empty
// history, where index 0 is already not below the count of 0.
int32_t Choose(int32_t i) {
    if (i < 0 || i >= CountHistoryEntries()) return QueryHistoryPopupClose();
    // After the move the chosen keyword is entry 0, so it is read from there and no longer from i.
    MoveHistoryEntryToFront(i);
    InputFieldSetTextNotify(GetHistoryEntry(0));
    return RestorePopupsAndRedraw(s_Popup.owner);
}

// Diagonal keys count as plain up or down, and sideways keys leave the step at 0. The focus does
// not wrap: up from row 0 gives -1, which fails the range check and changes nothing.
int32_t Step(int32_t key) {
    const int32_t direction = KeyToDirection(key);
    int32_t step = 0;
    if (direction == DIR_UP || direction == DIR_UP_LEFT || direction == DIR_UP_RIGHT) step = -1;
    if (direction == DIR_DOWN || direction == DIR_DOWN_LEFT || direction == DIR_DOWN_RIGHT)
        step = 1;
    const int32_t next = int32_t(s_Popup.focus) + step;
    if (step != 0 && s_Popup.focus != NO_FOCUS && next >= 0 && next < s_Popup.list.count &&
        s_Popup.rows[next].state != 3)
        s_Popup.focus = uint16_t(next);
    return QUERY_HISTORY_POPUP_SCREEN;
}

} // namespace

// The count must come first, since the layout takes its number of rows from CountHistoryEntries.
int32_t OpenQueryHistoryPopup(int32_t host) {
    CountQueryHistory(host, 0);
    OpenQueryHistoryPopupScreen(host, 0);
    SetCurrentScreen(QUERY_HISTORY_POPUP_SCREEN);
    return QUERY_HISTORY_POPUP_SCREEN;
}

void OpenQueryHistoryPopupScreen(int32_t owner, int32_t value) {
    s_Popup.owner = owner;
    s_Popup.stored = value;
    // Set before the create call, which takes the focus away again when the history is empty.
    // Re-entering the screen skips this line, so the focus is then kept.
    s_Popup.focus = 0;
    CreateQueryHistoryPopupScreen();
}

void CreateQueryHistoryPopupScreen() {
    MarkInputPanelUnderPopup();
    SavePopupStack();
    LayoutRows();
    if (CountHistoryEntries() == 0) s_Popup.focus = NO_FOCUS;
    // The host's present row count is the starting report: closing before any new report arrives
    // hands back the count the host already had.
    s_Popup.stored = ListCount();
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    // Taken before any row is painted, so the copy holds the host's picture alone and each later
    // draw can start from it.
    GfxBlit(GetDisplaySurface(), 0, 0, g_ScreenWidth, g_ScreenHeight, 0, 0, SpareSurface());
}

void EnterQueryHistoryPopupScreen(int32_t) {
    CreateQueryHistoryPopupScreen();
}

void DrawQueryHistoryPopupScreen() {
    // State 2 hides the input panel once and moves on to 3. The next input event finds 3, creates
    // the panel again and sets the state to 0.
    if (g_InputPopupState == 2) {
        HideInputPanel(0);
        g_InputPopupState = 3;
    }
    const int16_t surface = GetDisplaySurface();
    GfxBlit(SpareSurface(), 0, 0, g_ScreenWidth, g_ScreenHeight, 0, 0, surface);
    SetFocusControl(&s_Popup.list, s_Popup.focus == NO_FOCUS ? -1 : s_Popup.focus, surface);
    PaintControls(&s_Popup.list);
    for (int32_t i = 0; i < s_Popup.list.count; ++i) {
        const char16_t* text = GetHistoryEntry(i);
        const ControlRecord& r = s_Popup.rows[i];
        if (text != nullptr)
            DrawTextInBox(kAlignCentreX | kAlignCentreY, r.left, r.top, r.right, r.bottom, text,
                          g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, g_SkinInputFontStyle, surface);
    }
}

void PaintQueryHistoryPopupScreen() {
    DrawQueryHistoryPopupScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t HandleQueryHistoryPopupScreenInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return QUERY_HISTORY_POPUP_SCREEN;
    if (g_InputPopupState == 3) {
        CreateInputPanel();
        g_InputPopupState = 0;
    }
    switch (e->type) {
    case 0:
        // Key 0 chooses the focused row; without a focus it only puts the focus on the first row,
        // so a second press is needed to choose.
        if (e->key == 0) {
            if (s_Popup.focus != NO_FOCUS) return Choose(s_Popup.focus);
            if (CountHistoryEntries() > 0) s_Popup.focus = 0;
            return QUERY_HISTORY_POPUP_SCREEN;
        }
        if (e->key == 1) {
            s_Popup.focus = NO_FOCUS;
            return QUERY_HISTORY_POPUP_SCREEN;
        }
        if (e->key >= 2 && e->key <= 9) return Step(e->key);
        return QUERY_HISTORY_POPUP_SCREEN;
    case 1: {
        const int32_t hit = ControlHitTest(&s_Popup.list, e);
        // A press outside the rows leaves the focus as it was; the release decides whether the
        // pop-up closes.
        if (hit >= 0) {
            s_Popup.focus = uint16_t(hit);
            PressControl(int16_t(hit), &s_Popup.list);
        }
        return QUERY_HISTORY_POPUP_SCREEN;
    }
    case 2: {
        const int32_t hit = ControlHitTest(&s_Popup.list, e);
        // A release outside the rows, or with no row focused, closes the pop-up. A release on the
        // focused row chooses it. Pressing row 1 and letting go on row 2 only releases row 1, and
        // the pop-up stays open.
        if (s_Popup.focus == NO_FOCUS || hit < 0) return QueryHistoryPopupClose();
        if (hit == s_Popup.focus) return Choose(hit);
        ReleaseControl(s_Popup.focus, &s_Popup.list);
        return QUERY_HISTORY_POPUP_SCREEN;
    }
    case 7:
        // Key 1 marks a finished search: value 5 is kept as 206, and -1 as 201, the same as no
        // hits. Other reports are plain counts and are dropped once a finished one is kept, so a
        // late count cannot undo it.
        if (e->key == 1)
            s_Popup.stored = e->value == -1 ? kFinished : e->value + kFinished;
        else if (s_Popup.stored < kFinished)
            s_Popup.stored = e->value;
        return QUERY_HISTORY_POPUP_SCREEN;
    default:
        return QUERY_HISTORY_POPUP_SCREEN;
    }
}

int32_t GetInputPopupOwner() {
    return s_Popup.owner;
}

QueryHistoryPopupView GetQueryHistoryPopupView() {
    QueryHistoryPopupView v{};
    v.owner = s_Popup.owner;
    v.stored = s_Popup.stored;
    v.focus = s_Popup.focus == NO_FOCUS ? -1 : s_Popup.focus;
    v.rows = s_Popup.list.count;
    // State 3 tells the single row of an empty history from a history with exactly one entry.
    v.greyed = s_Popup.list.count == 1 && s_Popup.rows[0].state == 3 ? 1 : 0;
    for (int32_t i = 0; i < HISTORY_ENTRIES; ++i) {
        v.rowLeft[i] = s_Popup.rows[i].left;
        v.rowTop[i] = s_Popup.rows[i].top;
        v.rowRight[i] = s_Popup.rows[i].right;
        v.rowBottom[i] = s_Popup.rows[i].bottom;
    }
    return v;
}
