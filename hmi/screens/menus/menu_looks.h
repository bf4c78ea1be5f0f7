// A menu control that changes its pictures with a state it shows (recording on or off, a slot
// switched on or off, near the car or near the cursor): the pictures come from another run of
// four of a skin element; the control keeps its place, its state and whether it is enabled.
#pragma once

#include <cstdint>

// Control `index` of the shared array takes the pictures first..first+3 of `element`.
void SetMenuControlLooks(int32_t index, int32_t element, int32_t first);
