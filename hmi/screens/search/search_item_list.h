// The district and category lists of the search screens: one list of items that the screen
// shown fills and its rows read (the search region, the district browse and the district name
// search). Main thread only.
#pragma once

#include <cstdint>

#include "search/district_directory.h"

constexpr int32_t SEARCH_ITEM_LIST_CAPACITY = 200;
extern SearchListItem g_SearchItemList[SEARCH_ITEM_LIST_CAPACITY];
extern int32_t g_SearchItemCount;

// The item at a list index, null outside 0..g_SearchItemCount - 1.
const SearchListItem* SearchItemAt(int32_t index);
// Length of a field text, at most the field's limit.
int32_t SearchTextLength(const char16_t* text);
