// Input of a button screen as the screens take it: Enter runs the focused control's command
// (control 0 when none has the focus), Esc clears the focus, the arrows move it (or run their
// bindings while nothing is focused), the screen's further bound keys go to the key bindings; a
// pen down on a control focuses and presses it, a pen up on the same control runs its command
// (the control is released when the screen stays), a pen up elsewhere releases it.
#pragma once

#include <cstdint>

struct ControlList;
struct InputEvent;

struct ButtonScreen {
    int32_t screen;
    uint16_t* focus; // NO_FOCUS when none
    ControlList* list;
    int32_t (*command)(int32_t index); // the next screen
    void (*paint)();
    int32_t lowestBoundKey; // 54 or 55: the function keys from there to 60 are bound
    // A pen down on no control (-1); null: nothing more.
    void (*penDownElsewhere)(InputEvent* event, uint16_t* focus, void (*paint)());
    // A pen down on a control takes the one keyboard focus from the other groups (the list's
    // rows): else Enter goes on running the row the arrows reached before the pen.
    bool resetGroupFocus = false;
};

// The next screen id.
int32_t ButtonScreenInput(const ButtonScreen& s, InputEvent* event);
