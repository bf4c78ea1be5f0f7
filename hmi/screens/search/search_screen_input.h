// The input routine the search screens share: a pen down on a control focuses and presses it
// (the other groups' focus cleared first where the screen asks), a pen up on it runs its
// command; Enter runs the focused control's command or focuses control 0, Esc clears the focus,
// the arrows move it while something is focused, and the bound keys (menu, zoom, map, volume,
// 54..60) run their bindings. Other keys and event kinds leave the screen as it is.
#pragma once

#include <cstdint>

struct ControlList;
struct InputEvent;

struct SearchScreenModel {
    int32_t screen;
    uint16_t* focus; // NO_FOCUS none
    ControlList* list;
    int32_t (*command)(int32_t index); // the next screen
    void (*paint)();
    bool resetGroupFocus; // pen down clears the focus of the other groups first
    // The pressed look goes before the pen-up position is tested (the district browse screen).
    bool releaseBeforeHit = false;
};

int32_t SearchScreenInput(const SearchScreenModel& m, InputEvent* event);
// 1 for the key-binding indexes the search screens hand to the bindings.
int32_t IsSearchScreenBoundKey(int32_t index);
