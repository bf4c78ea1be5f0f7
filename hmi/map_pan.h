// Panning the map by a held direction key or a held pen, and telling a tap from a drag. The
// loops poll the message queue themselves (no other window message is served meanwhile) and
// move the map once per frame period, so the speed does not depend on how fast the map draws.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

constexpr uint32_t PAN_FRAME_MS = 40;
constexpr uint32_t PAN_TAP_MS = 350;
constexpr uint32_t DRAG_DECISION_MS = 200;
constexpr int32_t PAN_MIN_STEP = 5;

// Direction 241..248 (up, down, left, right, up-left, down-left, up-right, down-right) while
// the key is held; the centre moves until another input arrives or the covered area ends.
void PanMapByDirection(int32_t* centreX, int32_t* centreY, int32_t direction, void (*repaint)());
// Pen down on the map: released within 350 ms it centres the map on the pen; held longer it
// pans toward the pen until the pen is lifted.
void MapPanInput(const InputEvent* penDown, int32_t* centreX, int32_t* centreY, void (*repaint)());
// a when another input arrives within 200 ms (the pen and drag flags are then cleared), else b.
int32_t PollInputWithin200ms(int32_t a, int32_t b);
// The 3D point view's step while the shaped button is held: the map centre moves by the
// configured edge margin in pixels toward the button's zone (3 up, 4 down, 5 left, 6 right).
void Step3DViewByZone();
