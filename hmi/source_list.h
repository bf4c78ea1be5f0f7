// Stepping of a point-on-map screen through the list it came from (previous and next item),
// and the row pictures of the paged settings lists.
#pragma once

#include <cstdint>

#include "hmi/route_commands.h" // OLD_DESTINATION_BYTES

constexpr int32_t OLD_DESTINATION_NAME = 19; // characters a stepped record gives the point
constexpr int32_t CAMERA_PLACE_NAME = 31;

struct OldDestinationRecord;

// The previous destinations the settings keep ({u32 kind, i32 x, i32 y, 20 UTF-16 name} each):
// their count, a damaged count reading no further than the area holds, and record `index`
// field by field (1; 0 outside the list).
int32_t OldDestinationCount();
int32_t ReadOldDestination(int32_t index, OldDestinationRecord* out);

// first (0, or the first selectable row) and the count of the source screen's list.
void GetSourceListIndex(int32_t source, int32_t* first, int32_t* count);
// Moves *index one item back or forward within the list and makes that item the selected point
// and the map centre; 1 when it moved, 0 at either end or for a list without stepping.
int32_t StepSourceListItem(uint16_t forward, int32_t source, int32_t* index);
// Row pictures of a paged list: rows past the list's end greyed, the selected row highlighted.
void LayoutSettingsRows(int16_t firstRow, int16_t lastRow, int32_t unused, int16_t selected,
                        int16_t firstVisible);
