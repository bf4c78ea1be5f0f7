// The spans of one view's quads, row by row: the quad pen records the left and right bound of
// every row it fills; the frame set-up gives the table its storage (behind the screen points
// of the frame's point buffer) and its capacity.
#pragma once

#include <cstdint>

struct RowSpan {
    int16_t left; // -10000: free
    int16_t right;
    RowSpan* next; // a further span of the same row (always null here)
};

struct RowSpanTable {
    int16_t top;
    int16_t bottom;
    int16_t count; // reset by every fill, recording stops at capacity
    int16_t capacity;
    RowSpan* entries; // one per row from the top row down
};

constexpr int32_t ROW_SPAN_CAPACITY = 2048;
