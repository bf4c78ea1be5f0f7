// The open list of a search run: a binary min-heap of items on their keys (the cost of the
// item's mark plus the estimate) in a fixed array, the children of position i at 2i + 1 and
// 2i + 2. Equal keys keep their places: an item moves up only past greater keys, and down only
// below smaller ones, so that of two items with one key the one higher in the heap comes out
// first. A full list refuses a push and keeps what it holds. The records are the planner's
// (routeplan/route_plan.h); the marks live in the run's arena, named by their offset.
#pragma once

#include "routeplan/route_plan.h"
#include "routeplan/route_result.h"

#include <cstdint>

void OpenList_Init(OpenList* list, OpenListEntry* entries, uint32_t capacity, uint8_t* arena);
// The mark's record, searched from the end, takes estimate + the mark's cost and moves up; a
// mark the list does not hold is ignored.
void OpenList_Update(OpenList* list, uint32_t mark, uint32_t estimate);
void OpenList_SiftDown(OpenList* list, uint32_t position, uint32_t last);

// Inline: the search pushes about once an item.
inline void OpenList_SiftUp(OpenList* list, uint32_t position) {
    OpenListEntry* h = list->entries;
    const OpenListEntry moving = h[position];
    uint32_t i = position;
    while (i > 0) {
        const uint32_t parent = (i - 1) / 2;
        if (h[parent].key <= moving.key) break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = moving;
}

// 0, or ROUTE_OPEN_LIST_FULL with nothing stored. The key saturates at INT32_MAX. mark: the
// arena offset of the item's mark; cellRecord: its cell's record in the cell table.
inline int32_t OpenList_Push(OpenList* list, uint32_t mark, uint32_t estimate, int32_t cellRecord) {
    if (list->count >= list->capacity) return ROUTE_OPEN_LIST_FULL;
    const LinkMark* m = reinterpret_cast<const LinkMark*>(list->arena + mark);
    const uint64_t key = uint64_t(estimate) + MarkCost(*m);
    list->entries[list->count] =
        OpenListEntry{key > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(key),
                      (mark >> 3 & 0x1FFFFFFu) | uint32_t(cellRecord) << 25};
    OpenList_SiftUp(list, list->count);
    ++list->count;
    return 0;
}

// 0 when taken, -1 when the list is empty. Inline: the search pops every item.
inline int32_t OpenList_Pop(OpenList* list, OpenListEntry* out) {
    if (list->count == 0) return -1;
    OpenListEntry* h = list->entries;
    *out = h[0];
    const uint32_t last = --list->count;
    if (last == 0) return 0;
    // The sift-down from the root, the last record moving, as OpenList_SiftDown does it but
    // quicker (it took a sixth of a plan): the record the last one leaves holds a key no child
    // beats, so that a child's right sibling is compared without asking whether it is in the
    // heap, and the smaller child is taken without a branch; the hole goes down to the bottom,
    // one comparison a level, and the moving record climbs back over the keys it is below or
    // equal to, which are few. It ends where the classic sift-down ends: above every child key
    // it is not greater than.
    const OpenListEntry moving = h[last];
    h[last].key = INT32_MAX;
    uint32_t i = 0;
    for (uint32_t child = 1; child < last; child = 2 * i + 1) {
        child += uint32_t(h[child + 1].key < h[child].key);
        h[i] = h[child];
        i = child;
    }
    while (i > 0) {
        const uint32_t parent = (i - 1) / 2;
        if (h[parent].key < moving.key) break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = moving;
    return 0;
}
