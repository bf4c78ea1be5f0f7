#pragma once
// What the screen probes read alike: the shared control array, the list control and the input
// field, copied into a probe's fields. Main thread, as the probes are.
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/list_control.h"

#include <cstdint>

namespace probe_reading {

inline void Rect(const ControlRecord& c, int32_t* out) {
    out[0] = c.left;
    out[1] = c.top;
    out[2] = c.right;
    out[3] = c.bottom;
}

// The first n controls of the shared array; every output may be null.
template <typename State, typename Enabled>
void Controls(int32_t n, int32_t (*rect)[4], State* state, Enabled* enabled,
              int32_t* centreX = nullptr, int32_t* centreY = nullptr) {
    for (int32_t i = 0; i < n && i < CONTROL_ARRAY_SIZE; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        if (rect != nullptr) Rect(c, rect[i]);
        if (state != nullptr) state[i] = State(c.state);
        if (enabled != nullptr) enabled[i] = Enabled(c.enabled);
        if (centreX != nullptr) centreX[i] = (c.left + c.right) / 2;
        if (centreY != nullptr) centreY[i] = (c.top + c.bottom) / 2;
    }
}

// The list's count, first shown row, selected row and rows a page, and the rectangles of its
// first n row buttons.
inline void List(int32_t* count, int32_t* first, int32_t* selected, int32_t* perPage, int32_t n,
                 int32_t (*rows)[4]) {
    *count = ListCount();
    *first = ListFirstRow();
    *selected = ListSelected();
    *perPage = ListRowsPerPage();
    for (int32_t i = 0; i < n; ++i)
        Rect(g_ListControl.controls[LIST_FIRST_ROW_CONTROL + i], rows[i]);
}

// The input field's text, at most chars - 1 characters (the rest of out untouched: zeroed by
// the probe).
inline void FieldText(char16_t* out, int32_t chars) {
    const char16_t* text = InputFieldText();
    for (int32_t i = 0; text != nullptr && i < chars - 1 && text[i] != 0; ++i)
        out[i] = text[i];
}

// The focused control of the current screen's control group, -1 none.
inline int32_t ScreenFocus() {
    int32_t focus = -1;
    for (int32_t g = 0; g < g_FocusGroupTable.count; ++g)
        if (g_FocusGroupTable.kind[g] == FOCUS_SCREEN && g_FocusGroupTable.focus[g] != nullptr)
            focus = *g_FocusGroupTable.focus[g] == NO_FOCUS ? -1 : *g_FocusGroupTable.focus[g];
    return focus;
}

} // namespace probe_reading
