// A chosen search result, district, address-book entry or previous destination made the
// selected point (selected_point.h) and the map centre; and the result lists the point-on-map
// screens step through, whose rows the search screens keep here when they list them.
#pragma once

#include "search/district_directory.h"
#include "search/selected_point.h"

#include "platform/pinyin.h"

#include <cstdint>

// The leading fields of an address-book entry (params/addrparams.h AddressBookEntry).
struct AddressEntryHead {
    int32_t x, y;
    char16_t name[20];
    uint32_t kind;
};
// A previous destination as the settings keep it.
struct OldDestinationRecord {
    uint32_t kind;
    int32_t x, y;
    char16_t name[20];
};

// Name: the first 31 characters; kind the row's; the last word its distance field.
void SelectSearchResultPoint(const SearchResultRecord* row);
// The district's centre (GetDistrictCentre), the item's first 31 characters; kind and last word
// kept.
void SelectDistrictPoint(const SearchListItem* item);
// The first 19 characters of the name; the entry's (the record's) kind; the last word kept.
void SelectAddressBookPoint(const AddressEntryHead* entry);
void SelectOldDestination(const OldDestinationRecord* record);

// The rows of the search screens' lists, as the screens set them when they list or a row is
// chosen: the keyword results of 615 and 622 (in display order, GetSearchResult), the category
// rows and all rows of 621 (its result rows follow its category rows), and the around search's
// results of 626.
constexpr int32_t AROUND_RESULT_ROWS = 200;
extern int32_t g_KeywordResultRows;
extern int32_t g_DistrictSearchCategoryRows;
extern int32_t g_DistrictSearchRows;
extern SearchResultRecord g_SearchResults[AROUND_RESULT_ROWS];
extern int32_t g_SearchResultCount;

// The district browse's point table: the districts of its list that have a centre (x, y and the
// first 20 characters of the name), in list order, its self row's district first.
constexpr int32_t DISTRICT_POINT_ROWS = 200;
constexpr int32_t DISTRICT_POINT_NAME_CHARS = 20;
extern SearchResultRecord g_DistrictPoints[DISTRICT_POINT_ROWS];
extern int32_t g_DistrictPointCount;
// Fills record index of the table (nothing outside it).
void SetDistrictPoint(int32_t index, int32_t x, int32_t y, const char16_t* name);

// The point-on-map screens' stepping over those lists (sources 615, 620, 621, 622, 626): the number
// of items, the first selectable one, and item i made the selected point (626: the map centre
// only). 1 when it was taken; 0 for another source or an item outside the list.
int32_t SearchListCount(int32_t source);
int32_t SearchListFirstRow(int32_t source);
int32_t SelectSearchListItem(int32_t source, int32_t index);
