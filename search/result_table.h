// The keyword result table every result list of the search screens reads: 200 result rows
// written by the keyword search (rows 0..199) and the crossroad search (first roads 0..169,
// the roads crossing the chosen one 170..199), their order by distance while sorting is on and
// the order valid, and one 64-character text per row shown under the result's name; with the
// texts the lists show for a row (distance, direction, district). Rows are read through
// GetSearchResult and GetSearchResultText, in display order. Main thread only, except that the
// worker's fetch (search_worker.h) writes rows on the main thread under the worker's lock.
#pragma once

#include "platform/pinyin.h"

#include <cstdint>

constexpr int32_t KEYWORD_RESULT_ROWS = 200;
constexpr int32_t RESULT_TEXT_CHARS = 64; // with the terminator
constexpr int32_t FIRST_ROAD_ROWS = 170;
constexpr int32_t SECOND_ROAD_FIRST_ROW = 170, SECOND_ROAD_ROWS = 30;

struct ResultOrderEntry {
    uint32_t row;
    int32_t distance; // metres
};

struct KeywordResultTable {
    SearchResultRecord results[KEYWORD_RESULT_ROWS];
    ResultOrderEntry order[KEYWORD_RESULT_ROWS]; // by distance, valid with ResultOrderValid
    char16_t texts[KEYWORD_RESULT_ROWS][RESULT_TEXT_CHARS];
};
extern KeywordResultTable g_KeywordResultTable;

// The result record's fields as the table uses them (the record's bytes, little-endian).
int32_t ResultX(const SearchResultRecord* r);
int32_t ResultY(const SearchResultRecord* r);
uint32_t ResultKind(const SearchResultRecord* r);
int32_t ResultDistrict(const SearchResultRecord* r);
int32_t ResultDistance(const SearchResultRecord* r); // -1 until computed
void SetResultDistance(SearchResultRecord* r, int32_t metres);

// The row shown at place i: entry i of the distance order while sorting is on and the order
// valid, else row i. A negative place addresses the rows directly: -1 is row 0 (the start of the
// table), -n row n. Null outside the table.
SearchResultRecord* GetSearchResult(int32_t i);
// The text slot of the same row.
char16_t* GetSearchResultText(int32_t i);
void ClearSearchResultTexts();
// Marks the distance order stale; every search does before it writes rows.
void InvalidateResultOrder();
// Builds the distance order of count rows from rows (at most 200; distances computed and cached
// where not yet): 0; -1 when there is nothing to sort and no valid order. Rows at equal distance
// keep no particular order.
int32_t SortResultsByDistance(int32_t fromCar, SearchResultRecord* rows, int32_t count);
// The sort option of the settings; setting it saves them.
void SetSortByDistance(int32_t on);
int32_t GetSortByDistance();

// The distance origin: the car with fromCar non-zero, else the search origin (a zero coordinate
// is the map centre's).
void ResultOrigin(int32_t fromCar, int32_t* x, int32_t* y);
// The row's distance from the origin in metres (computed and cached when not yet), with its
// texts: below 1,000 m "%d" and "m", from there "%d.%d" whole and tenth kilometres (truncated)
// and "km" (number at least 16, unit at least 4 characters). -1 when an argument is null.
int32_t FormatResultDistance(int32_t fromCar, SearchResultRecord* row, char16_t* number,
                             char16_t* unit);

// Origins of the direction: 1 the car with its heading, 4 the car, 2 the route's destination, 5
// the map centre, else the search origin.
enum ResultOriginMode : int32_t {
    ORIGIN_CAR_HEADING = 1,
    ORIGIN_DESTINATION = 2,
    ORIGIN_CAR = 4,
    ORIGIN_MAP_CENTRE = 5,
};
// The direction sector (0 south .. 7 south-west, DirectionSector) of the row seen from the
// origin, its text ("南", "东南", ...) into text (at least 3 characters) when given; -1 for the
// origin itself (text unchanged) or a null row.
int32_t GetResultDirection(int32_t originMode, const SearchResultRecord* row, char16_t* text);
// The same, with the skin's arrow picture of sectors 0..7 in *icon (0 otherwise).
int32_t GetResultDirectionIcon(int32_t originMode, const SearchResultRecord* row, char16_t* text,
                               uint32_t* icon);

// The row's text: its POI's third detail text when the detail is more than twice the name and at
// most 160 bytes long; else its district's name (the district at its point when it has none)
// followed by the nearest road's name, in traditional characters in 852xxx and 853xxx. Writes
// nothing without either; text holds RESULT_TEXT_CHARS.
void GetResultDistrictName(const SearchResultRecord* row, char16_t* text);
// Appends the name of the road nearest to the point (at most 31 characters) to text, which holds
// capacity characters with the terminator.
void AppendNearestRoadName(int32_t x, int32_t y, char16_t* text, int32_t capacity);
// The name as the lists show it for a row's region (the row's district, or the one at its point;
// *code when no row is given): for 852xxx and 853xxx a copy in traditional characters in out
// (32 characters) and out returned, otherwise name itself.
const char16_t* LocalizeDistrictName(const SearchResultRecord* row, const int32_t* code,
                                     const char16_t* name, char16_t* out);

// The search origin: mode 4 (distances from the car) or 0, and the point (0: the map centre's
// coordinate).
extern uint32_t g_SearchOriginMode;
extern int32_t g_SearchOriginX, g_SearchOriginY;
// A search screen opening: the mode by whether the map follows the car, the origin the map
// centre.
void SetSearchOriginFromSelection(int32_t followsCar);
int32_t GetSearchOriginMode();
