// The POI categories: thirteen groups over a table of 131 kinds with their names, the keyword
// filter over them, the list orders the brand category map asks for, and the usage counters in
// MainSettings.CategoryUsage that pick the around search's four shortcut kinds. The tables are
// static; InitCategoryNames fills their UTF-16 names once at start-up.
#pragma once

#include <cstdint>

struct SearchListItem;

constexpr int32_t CATEGORY_GROUP_COUNT = 13;
constexpr int32_t CATEGORY_KIND_COUNT = 131;
constexpr int32_t CATEGORY_NAME_CHARS = 20;
constexpr int32_t CATEGORY_ALL = -2;        // scope: every kind; the group "全部"'s value
constexpr int32_t CATEGORY_GROUPS = -1;     // scope: the groups
constexpr uint32_t CATEGORY_TOILETS = 2407; // listed only when asked for
constexpr uint32_t CATEGORY_HOTELS = 1201;  // searched with 1210, a code the table lacks
constexpr uint32_t CATEGORY_HOTELS_TOO = 1210;
constexpr int32_t CATEGORY_BRAND_VALUE = 20009; // the list value that puts 1925 first
constexpr uint32_t CATEGORY_USAGE_ENTRY_BYTES = 12;

// A group (value: index of its first kind, -2 for all) or a kind (value: its code).
struct PoiCategoryEntry {
    uint32_t value;
    char16_t name[CATEGORY_NAME_CHARS];
    const char* gbkName;
};
extern PoiCategoryEntry g_PoiCategoryGroups[CATEGORY_GROUP_COUNT];
extern PoiCategoryEntry g_PoiCategoryKinds[CATEGORY_KIND_COUNT];

void InitCategoryNames();
int32_t GetCategoryGroupCount();
// -3 for a group outside the table.
int32_t GetCategoryGroupFirstKind(int32_t group);
// Empty for a group outside the table.
const char16_t* GetCategoryGroupName(int32_t group);
// The code of kind index i; for a negative i the value -i (a shortcut stored as a code); 0 past
// the table.
uint32_t GetCategoryKindCode(int32_t i);
// The name (CATEGORY_NAME_CHARS) of the first kind with the code; out untouched when none.
void GetCategoryKindName(uint32_t code, char16_t* out);
// The groups (-1), every kind (-2) or the kinds of the group whose first index is scopeValue,
// whose name matches the keyword (KeywordMatch mode; empty matches all), into out (room for
// CATEGORY_KIND_COUNT): code and name of each, the rest of an item left. 2407 only with
// keep2407. *count gets their number.
void SearchCategoryNames(int32_t scopeValue, const char16_t* keyword, int32_t mode, int32_t* count,
                         SearchListItem* out, int32_t keep2407);

// Kind 1925: the map's ids first, in map order; the other items after them.
void OrderItemsByCategoryMap(uint32_t kind, const int32_t* count, SearchListItem* items);
// With value 20009 a last item of kind 1925 moves to the front.
void MoveBrandServiceItemFirst(int32_t value, int32_t count, SearchListItem* items);
// Removes the first item whose code, as a 16-bit signed number, is code: 1, or 0 when none.
int32_t RemoveListItemByCode(SearchListItem* items, int32_t* count, int32_t code);

// The usage block: each kind's code with its use count and age (uses of other kinds since).
void ResetCategoryUsage();
void RecordCategoryUse(uint32_t kind);
// Most used first, the more recent among equals; NaviConfig.SpecialPoiKind stays in place.
void SortItemsByCategoryUse(SearchListItem* items, int32_t count);
// The four shortcuts: kind-table indices of the most used kinds, then the remaining defaults
// (1401, 2101, 1703, 2407) as negated codes. GetCategoryKindCode reads both.
void GetTopUsedCategories(int32_t out[4]);
