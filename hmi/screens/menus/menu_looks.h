// What the menus of the tools share: a control whose pictures follow a state it shows
// (recording on or off, a slot switched on or off, near the car or near the cursor), taken from
// another run of four of a skin element while the control keeps its place, its state and whether
// it is enabled; the opening of another module's screen through its row; the menus' input.
#pragma once

#include <cstdint>

// Control `index` of the shared array takes the pictures first..first+3 of `element`.
void SetMenuControlLooks(int32_t index, int32_t element, int32_t first);

struct ButtonScreen;
struct InputEvent;

// Opens a screen through its screen-table row (its Open with from and param) and returns its id:
// the menus reach screens of other modules this way.
int32_t OpenScreenRow(int32_t id, int32_t from, int32_t param);
// Input of a menu screen: as a button screen's, except that Enter without a focus only focuses
// control 0.
int32_t MenuScreenInput(const ButtonScreen& screen, InputEvent* event);
