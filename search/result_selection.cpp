/*
 * Turns a chosen row, district, address-book entry or old destination into g_SelectedPoint and the
 * map centre, and lets the point-on-map screens step through lists kept elsewhere. The Select
 * functions go through MoveTo for the coordinates and Name for the text, then set the kind where
 * their source has one. For stepping, a source number picks a list: SearchListCount and
 * SearchListFirstRow give its bounds, and SelectSearchListItem checks the index against them
 * before reading a row. The row counters are plain globals, so they are clamped at each read here.
 */
#include "search/result_selection.h"

#include "core/mainsettings.h"
#include "search/result_table.h"

#include <algorithm>
#include <cstring>

SelectedPoint g_SelectedPoint;
int32_t g_KeywordResultRows;
int32_t g_DistrictSearchCategoryRows;
int32_t g_DistrictSearchRows;
SearchResultRecord g_SearchResults[AROUND_RESULT_ROWS];
int32_t g_SearchResultCount;
SearchResultRecord g_DistrictPoints[DISTRICT_POINT_ROWS];
int32_t g_DistrictPointCount;

namespace {

constexpr int32_t kNameSearch = 615, kDistrictBrowse = 620, kDistrictNameSearch = 621,
                  kRegionPoiSearch = 622, kAroundSearch = 626;
constexpr int32_t kShortName = 19;

// The selected point is set even without settings; only the map centre is skipped then.
void MoveTo(int32_t x, int32_t y) {
    g_SelectedPoint.x = x;
    g_SelectedPoint.y = y;
    if (g_MainSettings == nullptr) return;
    g_MainSettings->MapCentreX = x;
    g_MainSettings->MapCentreY = y;
}

// The terminator lands at index limit at the latest, so the target needs limit + 1 characters. A
// null source gives an empty name.
void Name(const char16_t* from, int32_t limit) {
    int32_t i = 0;
    for (; from != nullptr && i < limit && from[i] != 0; ++i)
        g_SelectedPoint.name[i] = from[i];
    g_SelectedPoint.name[i] = 0;
}

int32_t Clamp(int32_t n, int32_t max) {
    return std::clamp(n, 0, max);
}

// Writes the low byte first, the order in which ResultX and ResultY read the record back.
void PutWord(uint8_t* at, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

} // namespace

void SetDistrictPoint(int32_t index, int32_t x, int32_t y, const char16_t* name) {
    if (index < 0 || index >= DISTRICT_POINT_ROWS) return;
    SearchResultRecord& r = g_DistrictPoints[index];
    // Resetting the record first keeps a shorter name from ending in the tail of an earlier one.
    // g_DistrictPointCount is left to the caller.
    r = SearchResultRecord{};
    PutWord(r.head + 4, uint32_t(x));
    PutWord(r.head + 8, uint32_t(y));
    for (int32_t i = 0; name != nullptr && i < DISTRICT_POINT_NAME_CHARS && name[i] != 0; ++i)
        r.name[i] = name[i];
}

void SelectSearchResultPoint(const SearchResultRecord* row) {
    if (row == nullptr) return;
    MoveTo(ResultX(row), ResultY(row));
    Name(row->name, SELECTED_POINT_NAME_CHARS);
    g_SelectedPoint.kind = int32_t(ResultKind(row));
    g_SelectedPoint.districtCode = ResultDistance(row);
}

void SelectDistrictPoint(const SearchListItem* item) {
    if (item == nullptr) return;
    int32_t x = 0, y = 0;
    GetDistrictCentre(int32_t(item->code), &x, &y);
    MoveTo(x, y);
    Name(item->name, SELECTED_POINT_NAME_CHARS);
}

void SelectAddressBookPoint(const AddressEntryHead* entry) {
    if (entry == nullptr) return;
    MoveTo(entry->x, entry->y);
    Name(entry->name, kShortName);
    g_SelectedPoint.kind = int32_t(entry->kind);
}

void SelectOldDestination(const OldDestinationRecord* record) {
    if (record == nullptr) return;
    MoveTo(record->x, record->y);
    Name(record->name, kShortName);
    g_SelectedPoint.kind = int32_t(record->kind);
}

int32_t SearchListCount(int32_t source) {
    switch (source) {
    case kNameSearch:
    case kRegionPoiSearch:
        return Clamp(g_KeywordResultRows, KEYWORD_RESULT_ROWS);
    case kDistrictNameSearch:
        // The total may exceed the category rows by 200 at most: with 5 category rows, a stored
        // 230 becomes 205, so the last result index is 199.
        return Clamp(g_DistrictSearchRows,
                     Clamp(g_DistrictSearchCategoryRows, KEYWORD_RESULT_ROWS) +
                         KEYWORD_RESULT_ROWS);
    case kAroundSearch:
        return Clamp(g_SearchResultCount, AROUND_RESULT_ROWS);
    case kDistrictBrowse:
        return Clamp(g_DistrictPointCount, DISTRICT_POINT_ROWS);
    default:
        return 0;
    }
}

int32_t SearchListFirstRow(int32_t source) {
    return source == kDistrictNameSearch ? Clamp(g_DistrictSearchCategoryRows, KEYWORD_RESULT_ROWS)
                                         : 0;
}

int32_t SelectSearchListItem(int32_t source, int32_t index) {
    // For 621 this refuses the category rows; for the other sources the first row is 0, so it
    // refuses negative indices.
    if (index < SearchListFirstRow(source) || index >= SearchListCount(source)) return 0;
    switch (source) {
    case kNameSearch:
    case kRegionPoiSearch:
        SelectSearchResultPoint(GetSearchResult(index));
        return 1;
    case kDistrictNameSearch:
        // With 5 category rows, index 7 is place 2 of the results in display order.
        SelectSearchResultPoint(GetSearchResult(index - SearchListFirstRow(source)));
        return 1;
    case kDistrictBrowse:
        MoveTo(ResultX(&g_DistrictPoints[index]), ResultY(&g_DistrictPoints[index]));
        Name(g_DistrictPoints[index].name, DISTRICT_POINT_NAME_CHARS);
        return 1;
    case kAroundSearch:
        if (g_MainSettings != nullptr) {
            g_MainSettings->MapCentreX = ResultX(&g_SearchResults[index]);
            g_MainSettings->MapCentreY = ResultY(&g_SearchResults[index]);
        }
        return 1;
    default:
        return 0;
    }
}
