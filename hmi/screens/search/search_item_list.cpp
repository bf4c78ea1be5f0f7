/*
 * Holds the shared row storage for the district lists, gives bounds-checked access to it, and
 * measures field texts, a null text counting as empty.
 */
#include "hmi/screens/search/search_item_list.h"

#include "hmi/input_field.h"

SearchListItem g_SearchItemList[SEARCH_ITEM_LIST_CAPACITY];
int32_t g_SearchItemCount;

const SearchListItem* SearchItemAt(int32_t index) {
    // The count is clamped first, so a count of 250 still admits only indexes 0 to 199.
    const int32_t n = g_SearchItemCount < 0                           ? 0
                      : g_SearchItemCount > SEARCH_ITEM_LIST_CAPACITY ? SEARCH_ITEM_LIST_CAPACITY
                                                                      : g_SearchItemCount;
    return index >= 0 && index < n ? &g_SearchItemList[index] : nullptr;
}

int32_t SearchTextLength(const char16_t* text) {
    int32_t n = 0;
    while (text != nullptr && n < INPUT_FIELD_LIMIT && text[n] != 0)
        ++n;
    return n;
}
