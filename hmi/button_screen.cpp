/*
 * Turns key and pen events for a screen of buttons into focus changes, pressed states and
 * commands, and returns the screen to show next. The caller's focus variable links the events: a
 * pen down stores the control there, and the pen up compares against it.
 */
#include "hmi/button_screen.h"

#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"

int32_t ButtonScreenInput(const ButtonScreen& s, InputEvent* e) {
    uint16_t& focus = *s.focus;
    if (e->type == 0) {
        const int32_t key = e->key;
        if (key == 0) {
            if (focus == NO_FOCUS) focus = 0;
            return s.command(focus);
        }
        if (key == 1) {
            focus = NO_FOCUS;
            return s.screen;
        }
        if (key >= 2 && key <= 9) {
            if (focus == NO_FOCUS) return RunKeyBinding(s.screen, 0, key, s.paint);
            const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
            // A result of -1 leaves the focus where it was.
            if (next != -1) focus = uint16_t(next);
            return s.screen;
        }
        if ((key >= 10 && key <= 12) || key == 14 || key == 16 || key == 17 ||
            (key >= s.lowestBoundKey && key <= 60))
            return RunKeyBinding(s.screen, 0, key, s.paint);
        return s.screen;
    }
    if (e->type == 1) {
        // A result of -2, a control in state 3 under the pen, matches neither branch: the focus
        // stays and penDownElsewhere is not called.
        const int32_t hit = ControlHitTest(s.list, e);
        if (hit >= 0) {
            if (s.resetGroupFocus) ResetGroupFocus();
            focus = uint16_t(hit);
            PressControl(int16_t(hit), s.list);
        } else if (hit == -1 && s.penDownElsewhere != nullptr) {
            s.penDownElsewhere(e, s.focus, s.paint);
        }
        return s.screen;
    }
    if (e->type == 2 && focus != NO_FOCUS) {
        // Copied first, because the command may change the focus through the same variable.
        const int32_t pressed = focus;
        if (ControlHitTest(s.list, e) == pressed) {
            const int32_t next = s.command(pressed);
            if (next == s.screen) ReleaseControl(pressed, s.list);
            return next;
        }
        ReleaseControl(pressed, s.list);
    }
    return s.screen;
}
