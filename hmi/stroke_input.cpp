/*
 * Turns strokes and keypad taps into text for the input field. Panel input enters through
 * HandleStrokePanelInput, and a completed press or confirm key reaches RunStrokePanelCommand,
 * which adds a stroke, picks a candidate or turns the page. Each change of strokes looks up a new
 * candidate list, and a pick replaces that list with likely followers. ShowCandidates installs
 * each list and refreshes the control states. SetUpStrokePanel has to run first, since it records
 * the host screen and lays out the controls. The multi-tap code at the end keeps separate state of
 * its own.
 */
#include "hmi/stroke_input.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "hmi/focus.h"
#include "hmi/input_dispatch.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/skin_map.h"
#include "hmi/stroke_table.h"
#include "platform/utf16text.h"
#include "port/win_time.h"
#include "search/keyword_search.h"
#include "search/phrase_library.h"

#include <algorithm>
#include <cstring>

int16_t g_StrokeCount;
uint8_t g_StrokeKeys[STROKE_SHOWN_LIMIT + 1];
const char16_t* g_StrokeCandidates;
int32_t g_StrokeCandidateCount;
int32_t g_StrokePanelPage;
ControlRecord g_StrokePanelControls[STROKE_PANEL_CONTROLS];
ControlList g_StrokePanelList = {STROKE_PANEL_CONTROLS, g_StrokePanelControls};
uint16_t g_StrokePanelFocus = NO_FOCUS;

namespace {

PopupLayer s_StrokeInputLayer = {0, HandleStrokePanelInput, PaintCandidatePage};
int32_t s_HostScreen;
char16_t s_AssocBuffer[STROKE_ASSOC_LIMIT + 1];

void StrokeInputLayOut() {
    for (int32_t i = 0; i < STROKE_PANEL_CONTROLS; ++i) {
        ControlRecord& c = g_StrokePanelControls[i];
        c = {};
        if (PlaceSkinControl(&c, SKIN_STROKE_CONTROLS, 4 * i) == 0) {
            // A skin without the panel: the control is never hit nor drawn.
            c.left = c.top = -100;
            c.right = c.bottom = -101;
            c.enabled = 0;
        }
        c.alwaysPaint = 1;
    }
    // Runs after the loop above, which clears and places every control and would otherwise
    // overwrite these states.
    for (int32_t i = 0; i < STROKE_SHOWN_LIMIT; ++i) {
        g_StrokePanelControls[STROKE_SLOT_FIRST + i].state = 3;
        g_StrokePanelControls[STROKE_SLOT_FIRST + i].enabled = 0;
    }
}

void StrokeInputSetState(int32_t index, bool enabled) {
    g_StrokePanelControls[index].state = enabled ? 0 : 3;
}

// Keeps the pointer without copying, so the characters must outlive the display; they lie in the
// stroke table or in s_AssocBuffer. Returning to page 0 keeps a shorter new list from being shown
// at a page past its end.
void ShowCandidates(const char16_t* chars, int32_t count) {
    g_StrokeCandidates = count > 0 ? chars : nullptr;
    g_StrokeCandidateCount = std::max(count, 0);
    g_StrokePanelPage = 0;
    UpdateStrokePageControls();
}

bool Traditional() {
    return g_NaviConfig.KeywordInputMode == 1;
}

} // namespace

void UpdateStrokePageControls() {
    // With 20 candidates on page 2 this is min(9, 20 - 18) = 2, so cells 0 and 1 are enabled and
    // the other seven greyed. The next key is greyed too, as 18 + 9 is not below 20. An empty list
    // greys every cell and both page keys.
    const int32_t onPage =
        std::min(STROKE_PAGE_SIZE, g_StrokeCandidateCount - g_StrokePanelPage * STROKE_PAGE_SIZE);
    for (int32_t k = 0; k < STROKE_PAGE_SIZE; ++k)
        StrokeInputSetState(STROKE_CELL_FIRST + k, k < onPage);
    StrokeInputSetState(STROKE_PAGE_PREVIOUS, g_StrokePanelPage > 0);
    StrokeInputSetState(STROKE_PAGE_NEXT, g_StrokePanelPage * STROKE_PAGE_SIZE + STROKE_PAGE_SIZE <
                                              g_StrokeCandidateCount);
}

void ResetStrokeInput() {
    g_StrokeCount = 0;
    g_StrokeKeys[0] = 0;
    ShowCandidates(nullptr, 0);
}

void UpdateStrokeCandidates() {
    if (g_StrokeCount <= 0) {
        ResetStrokeInput();
        return;
    }
    uint32_t count = 0;
    // The lookup reads the keys as a C string, which is why each edit of the strokes also moves
    // the terminator.
    const char16_t* first = StrokeLookup(reinterpret_cast<const char*>(g_StrokeKeys), &count);
    ShowCandidates(first, int32_t(count));
}

void AppendStroke(int32_t kind) {
    if (kind < 0 || kind > 4) return;
    // Caps the write position at the last slot: with 2 strokes the new one goes to index 2, with 5
    // it goes to index 4 and the count stays 5. The terminator then still fits in the extra byte.
    const int32_t at =
        std::min<int32_t>(std::max<int16_t>(g_StrokeCount, 0), STROKE_SHOWN_LIMIT - 1);
    g_StrokeKeys[at] = uint8_t('h' + kind);
    g_StrokeCount = int16_t(at + 1);
    g_StrokeKeys[at + 1] = 0;
    UpdateStrokeCandidates();
}

void DeleteStroke() {
    if (g_StrokeCount <= 0) {
        InputFieldApplyKey(FIELD_BACKSPACE << 16);
        return;
    }
    g_StrokeKeys[--g_StrokeCount] = 0;
    UpdateStrokeCandidates();
}

void ClearStrokeInput() {
    // The count is tested before the reset below sets it to 0; with strokes present, the field's
    // text is left alone.
    if (g_StrokeCount <= 0) InputFieldApplyKey(FIELD_CLEAR << 16);
    ResetStrokeInput();
}

void SelectStrokeCandidate(int32_t i) {
    if (g_StrokeCandidates == nullptr || i < 0 || i >= g_StrokeCandidateCount) return;
    // Copied first because the reset drops the candidate pointer, and the list may lie in
    // s_AssocBuffer, which is refilled below.
    char16_t c = g_StrokeCandidates[i];
    // The operation sits in the upper 16 bits and the character in the lower 16.
    InputFieldApplyKey(FIELD_APPEND << 16 | c);
    ResetStrokeInput();
    // On the name search the whole field text, including the character just added, drives the
    // suggestions. If that yields none, the phrase library is asked about the single character.
    if (s_HostScreen == NAME_SEARCH_SCREEN) {
        const int32_t n =
            GetAssociationCandidates(InputFieldText(), STROKE_ASSOC_LIMIT + 1, s_AssocBuffer);
        if (n > 0) {
            ShowCandidates(s_AssocBuffer, n);
            return;
        }
    }
    // The lookup answers 0 for a character without a traditional form.
    if (Traditional() && TraditionalToSimplified(c) != 0) c = char16_t(TraditionalToSimplified(c));
    const int32_t n = Phrase2Associate(c, STROKE_ASSOC_LIMIT, s_AssocBuffer, 1);
    s_AssocBuffer[n] = 0;
    // The phrases were looked up by the simplified form, so in this mode the results are converted
    // back before they are shown.
    if (Traditional()) WideToTraditional(s_AssocBuffer);
    ShowCandidates(s_AssocBuffer, n);
}

int32_t RunStrokePanelCommand(int32_t index) {
    if (index >= STROKE_KEY_FIRST && index < STROKE_KEY_FIRST + 5) {
        AppendStroke(index - STROKE_KEY_FIRST);
    } else if (index >= STROKE_CELL_FIRST && index < STROKE_PAGE_SIZE) {
        // Cell 4 on page 2 is candidate 2 * 9 + 4 = 22. A cell past the list's end is refused by
        // SelectStrokeCandidate.
        SelectStrokeCandidate(g_StrokePanelPage * STROKE_PAGE_SIZE + index);
    } else if (index == STROKE_PAGE_PREVIOUS && g_StrokePanelPage > 0) {
        --g_StrokePanelPage;
        UpdateStrokePageControls();
    } else if (index == STROKE_PAGE_NEXT &&
               (g_StrokePanelPage + 1) * STROKE_PAGE_SIZE < g_StrokeCandidateCount) {
        ++g_StrokePanelPage;
        UpdateStrokePageControls();
    }
    // Returned even when no branch ran, for example for a stroke display slot or a page key at its
    // limit.
    return s_HostScreen;
}

int32_t OnStrokePanelKey(InputEvent* event) {
    const int32_t key = event->key;
    if (key == KEY_CONFIRM) {
        if (g_StrokePanelFocus == NO_FOCUS) return 0;
        return RunStrokePanelCommand(g_StrokePanelFocus);
    }
    if (key == KEY_CANCEL) {
        g_StrokePanelFocus = NO_FOCUS;
        return 0;
    }
    // Moving the focus still returns 0, as does cancel above, so both count as not used.
    if (key >= KEY_UP && key <= KEY_DOWN_RIGHT) {
        MoveFocus(FOCUS_STROKE_PANEL, g_StrokePanelFocus, KeyToDirection(key), &g_FocusGroupTable);
        return 0;
    }
    if (key == KEY_MENU || key == KEY_ZOOM_IN || key == KEY_ZOOM_OUT || key == KEY_MAP ||
        key == KEY_VOLUME_UP || key == KEY_VOLUME_DOWN ||
        (key >= KEY_SEARCH && key <= KEY_CLEAR_ROUTE))
        return RunKeyBinding(s_HostScreen, 0, key, nullptr);
    return 0;
}

int32_t HandleStrokePanelInput(InputEvent* event, PopupLayer*) {
    if (event == nullptr) return 0;
    if (event->type == 0) return OnStrokePanelKey(event);
    if (event->type == 1) {
        const int32_t hit = ControlHitTest(&g_StrokePanelList, event);
        if (hit < 0) return 0;
        // The old focus is dropped before the hit is stored, so the pressed control ends up as the
        // panel's focus.
        ResetGroupFocus();
        g_StrokePanelFocus = uint16_t(hit);
        PressControl(int16_t(hit), &g_StrokePanelList);
        return s_HostScreen;
    }
    if (event->type == 2) {
        if (g_StrokePanelFocus == NO_FOCUS) return 0;
        const int32_t focused = g_StrokePanelFocus;
        // The command runs on release, and only over the control that was pressed; sliding off
        // restores the control through ReleaseControl and runs nothing.
        const int32_t hit = ControlHitTest(&g_StrokePanelList, event);
        ReleaseControl(focused, &g_StrokePanelList);
        return hit == focused ? RunStrokePanelCommand(focused) : 0;
    }
    return 0;
}

void SetUpStrokePanel(int32_t hostScreen) {
    s_HostScreen = hostScreen;
    StrokeInputLayOut();
    g_StrokePanelFocus = NO_FOCUS;
    s_StrokeInputLayer.active = 1;
    PushPopupLayer(&s_StrokeInputLayer);
    RegisterControlGroup(&g_StrokePanelFocus, FOCUS_STROKE_PANEL, &g_StrokePanelList);
    SetFocusGroupShownTest(FOCUS_STROKE_PANEL, IsStrokePanelShown);
    // Comes after the layout, which cleared the control states, so the empty panel starts with its
    // cells and page keys greyed.
    ResetStrokeInput();
}

// Changes only the layer's flag; strokes, candidates and focus survive hiding the panel.
void SetStrokePanelActive(uint32_t active) {
    s_StrokeInputLayer.active = active != 0 ? 1 : 0;
}

int32_t IsStrokePanelShown() {
    return int32_t(s_StrokeInputLayer.active);
}

namespace {

constexpr int32_t kMultiTapFirst = 24, kMultiTapLast = 31;
constexpr uint32_t kMultiTapWindowMs = 1100;
constexpr int32_t kEraseKey = 21;
struct TapSequence {
    int32_t length;
    int32_t keys[5];
};
// Indexed by key - 24, so the order must follow the key numbers. Each sequence begins with the key
// itself.
constexpr TapSequence kSequences[8] = {
    {4, {24, 32, 33, 34}}, {4, {25, 35, 36, 37}},     {4, {26, 38, 39, 40}},
    {4, {27, 41, 42, 43}}, {4, {28, 44, 45, 46}},     {5, {29, 47, 48, 49, 50}},
    {4, {30, 51, 52, 53}}, {5, {31, 54, 55, 56, 57}},
};
// No key matches -1, so the first tap starts a sequence.
int32_t s_LastTapKey = -1;
int32_t s_TapIndex;
uint32_t s_LastTapMs;

} // namespace

int32_t IsMultiTapKey(int32_t index) {
    return index >= kMultiTapFirst && index <= kMultiTapLast ? 1 : 0;
}

void ApplyMultiTapKey(InputEvent* event) {
    if (event == nullptr || !IsMultiTapKey(event->key)) return;
    const int32_t key = event->key;
    const TapSequence& seq = kSequences[key - kMultiTapFirst];
    const uint32_t now = win::GetTickCount();
    // The unsigned difference stays right when the tick counter wraps. The time is renewed on each
    // tap, so the window runs from the latest one, and a gap of exactly 1,100 ms starts over.
    if (key == s_LastTapKey && now - s_LastTapMs < kMultiTapWindowMs) {
        // A copy carries the erase key, leaving the caller's event free for the replacement. Quick
        // taps of key 24 give 24, 32, 33, 34 and then 24 again.
        InputEvent erase = *event;
        erase.key = kEraseKey;
        DispatchInputEvent(&erase);
        event->key = uint16_t(seq.keys[s_TapIndex]);
        s_TapIndex = (s_TapIndex + 1) % seq.length;
    } else {
        event->key = uint16_t(seq.keys[0]);
        s_LastTapKey = key;
        s_TapIndex = 1 % seq.length;
    }
    s_LastTapMs = now;
}
