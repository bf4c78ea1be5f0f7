// The frequent destinations (603) and the common places (605): 605 edits the eight slots in a
// working copy that goes back into the settings when it is left; the name editor and the
// point-on-map screen 577 write into the slot being set. Main thread.
#pragma once

#include <cstdint>

#include "params/addrparams.h"

extern FrequentPlace g_CommonPlacesEdit[FREQUENT_PLACE_COUNT];

// The slot of the working copy being set or renamed (0..7, -1 none).
int32_t GetCommonPlacesKeptSlot();
void SetCommonPlacesKeptSlot(int32_t slot);

// The first slot of the working copy named `name` (within the 20-unit field) whose position
// differs from the kept slot's; -1 when none.
int32_t FindFrequentPlaceByName(const char16_t* name);
