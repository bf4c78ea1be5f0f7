/*
 * Sets up the heap over the caller's arrays, re-keys an entry whose mark has become cheaper, and
 * sinks a record to its place.
 */
#include "routeplan/open_list.h"

void OpenList_Init(OpenList* list, OpenListEntry* entries, uint32_t capacity, uint8_t* arena) {
    list->capacity = capacity;
    list->count = 0;
    list->entries = entries;
    list->arena = arena;
}

void OpenList_Update(OpenList* list, uint32_t mark, uint32_t estimate) {
    for (uint32_t i = list->count; i-- > 0;) {
        if (OpenListMark(list->entries[i]) != mark) continue;
        const LinkMark* m = reinterpret_cast<const LinkMark*>(list->arena + mark);
        const uint64_t key = uint64_t(estimate) + MarkCost(*m);
        list->entries[i].key = key > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(key);
        // The entry only moves up, so the new key must not exceed the old one.
        OpenList_SiftUp(list, i);
        return;
    }
}

// last is the index of the final record, inclusive, so the heap must hold at least one.
void OpenList_SiftDown(OpenList* list, uint32_t position, uint32_t last) {
    OpenListEntry* h = list->entries;
    const OpenListEntry moving = h[position];
    uint32_t i = position;
    for (;;) {
        uint32_t child = 2 * i + 1;
        if (child > last) break;
        if (child + 1 <= last && h[child].key > h[child + 1].key) ++child;
        if (moving.key <= h[child].key) break;
        h[i] = h[child];
        i = child;
    }
    h[i] = moving;
}
