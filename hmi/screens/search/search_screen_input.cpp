/*
 * Turns one key or pen event into the number of the next screen, working only through the pointers
 * and callbacks of the model it is given. A pen down stores the control it hits in the focus
 * variable, and the pen up reads it back to decide whether the command runs, so the focus must
 * outlive the call.
 */
#include "hmi/screens/search/search_screen_input.h"

#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"

int32_t IsSearchScreenBoundKey(int32_t index) {
    return (index >= 10 && index <= 12) || index == 14 || index == 16 || index == 17 ||
                   (index >= 54 && index <= 60)
               ? 1
               : 0;
}

int32_t SearchScreenInput(const SearchScreenModel& m, InputEvent* e) {
    uint16_t& focus = *m.focus;
    if (e->type == 0) {
        const int32_t key = e->key;
        if (key == 0) {
            if (focus == NO_FOCUS) {
                focus = 0;
                return m.screen;
            }
            return m.command(focus);
        }
        if (key == 1) {
            focus = NO_FOCUS;
            return m.screen;
        }
        if (key >= 2 && key <= 9) {
            if (focus == NO_FOCUS) return m.screen;
            const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
            // An answer of -1 leaves the focus where it was.
            if (next != -1) focus = uint16_t(next);
            return m.screen;
        }
        if (IsSearchScreenBoundKey(key) != 0) return RunKeyBinding(m.screen, 0, key, m.paint);
        return m.screen;
    }
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(m.list, e);
        if (hit >= 0) {
            if (m.resetGroupFocus) ResetGroupFocus();
            focus = uint16_t(hit);
            PressControl(int16_t(hit), m.list);
        }
        return m.screen;
    }
    if (e->type == 2 && focus != NO_FOCUS) {
        const int32_t pressed = focus;
        if (m.releaseBeforeHit) {
            ReleaseControl(pressed, m.list);
            return ControlHitTest(m.list, e) == pressed ? m.command(pressed) : m.screen;
        }
        if (ControlHitTest(m.list, e) == pressed) {
            const int32_t next = m.command(pressed);
            // Released only while the screen stays: after a switch the control records may already
            // have been laid out for the next screen.
            if (next == m.screen) ReleaseControl(pressed, m.list);
            return next;
        }
        ReleaseControl(pressed, m.list);
    }
    return m.screen;
}
