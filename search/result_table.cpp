/*
 * Keeps the keyword result table and produces what the lists show for a row. Places go through
 * RowOf, which follows the distance order only while it is both valid and switched on. A search
 * calls InvalidateResultOrder before writing rows; SortResultsByDistance then computes the
 * distances, caches them in the rows and marks the order valid. Distance, direction and district
 * texts are made on demand from the row's bytes, the vehicle state, the settings and the callbacks
 * in g_SearchSlots.
 */
#include "search/result_table.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "mapdb/geom_int.h"
#include "platform/le_bytes.h"
#include "platform/strutil.h"
#include "platform/utf16text.h"
#include "search/direction_sector.h"
#include "search/district_directory.h"
#include "search/index/poi_search.h"
#include "search/search_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

KeywordResultTable g_KeywordResultTable;
uint32_t g_SearchOriginMode;
int32_t g_SearchOriginX, g_SearchOriginY;

namespace {

constexpr uint32_t kSaveSettings = 512;
constexpr int32_t kDetailBytes = 160;
constexpr int32_t kRoadNameChars = 31;

// Runs counter-clockwise from south in eighths of a turn; the index is the sector number
// DirectionSector returns.
const char16_t* const kSectorTexts[8] = {u"南", u"东南", u"东", u"东北",
                                         u"北", u"西北", u"西", u"西南"};

// Validity and the user's option are separate flags, so switching sorting off and on again reuses
// a valid order without a new sort.
bool OrderInForce() {
    return g_MainSettings != nullptr && g_MainSettings->ResultOrderValid == 1 &&
           g_MainSettings->SortByDistance == 1;
}

// The table row of place i, -1 outside the table.
int32_t RowOf(int32_t i) {
    if (i < 0) {
        // -1 is taken for row 0 and -2 is row 2, so row 1 has no negative place.
        const int32_t row = i == -1 ? 0 : -i;
        return row < KEYWORD_RESULT_ROWS ? row : -1;
    }
    if (i >= KEYWORD_RESULT_ROWS) return -1;
    if (!OrderInForce()) return i;
    // A sort fills only as many entries as it had rows. Places past that count read what an
    // earlier sort left, so callers must stay below their own row count.
    const uint32_t row = g_KeywordResultTable.order[i].row;
    return row < uint32_t(KEYWORD_RESULT_ROWS) ? int32_t(row) : -1;
}

// Appends at most max characters of from to text (capacity characters with the terminator).
void Append(char16_t* text, int32_t capacity, const char16_t* from, int32_t max) {
    // Starts at the existing terminator, so text must already be a terminated string; callers
    // starting afresh set text[0] to 0 first.
    int32_t at = GetWideLength(text);
    for (int32_t i = 0; i < max && from[i] != 0 && at < capacity - 1; ++i)
        text[at++] = from[i];
    text[at] = 0;
}

bool TraditionalRegion(int32_t code) {
    // Integer division matches 852000 to 852999 and 853000 to 853999.
    return code / 1000 == 852 || code / 1000 == 853;
}

// The row's district, or the one at its point when it has none; -1 when neither.
int32_t DistrictOfRow(const SearchResultRecord* row) {
    int32_t code = ResultDistrict(row);
    if (code < 1) {
        // The -1 stands when the lookup writes no code.
        code = -1;
        FindDistrictAtPoint(ResultX(row), ResultY(row), &code);
    }
    return code;
}

// Widens byte by byte, which suits the ASCII digits and units used here. There is no capacity
// check, so out must be large enough.
void WriteText(char16_t* out, const char* text) {
    int32_t i = 0;
    for (; text[i] != 0; ++i)
        out[i] = char16_t(text[i]);
    out[i] = 0;
}

} // namespace

// In the record's head the kind is at byte 0, x at 4, y at 8 and the district at 12; the distance
// starts the tail.
int32_t ResultX(const SearchResultRecord* r) {
    return GetLeI32(r->head + 4);
}
int32_t ResultY(const SearchResultRecord* r) {
    return GetLeI32(r->head + 8);
}
uint32_t ResultKind(const SearchResultRecord* r) {
    return GetLe32(r->head);
}
int32_t ResultDistrict(const SearchResultRecord* r) {
    return GetLeI32(r->head + 12);
}
int32_t ResultDistance(const SearchResultRecord* r) {
    return GetLeI32(r->tail);
}
void SetResultDistance(SearchResultRecord* r, int32_t metres) {
    PutLe32(r->tail, uint32_t(metres));
}

SearchResultRecord* GetSearchResult(int32_t i) {
    const int32_t row = RowOf(i);
    return row < 0 ? nullptr : &g_KeywordResultTable.results[row];
}

char16_t* GetSearchResultText(int32_t i) {
    const int32_t row = RowOf(i);
    return row < 0 ? nullptr : g_KeywordResultTable.texts[row];
}

void ClearSearchResultTexts() {
    std::memset(g_KeywordResultTable.texts, 0, sizeof g_KeywordResultTable.texts);
}

void InvalidateResultOrder() {
    if (g_MainSettings != nullptr) g_MainSettings->ResultOrderValid = 0;
}

void ResultOrigin(int32_t fromCar, int32_t* x, int32_t* y) {
    if (fromCar != 0) {
        *x = g_VehicleState.x;
        *y = g_VehicleState.y;
        return;
    }
    *x = g_SearchOriginX;
    *y = g_SearchOriginY;
    if (g_MainSettings != nullptr) {
        // Each coordinate falls back separately: an origin of (0, 500) takes x from the map centre
        // and keeps y at 500.
        if (*x == 0) *x = g_MainSettings->MapCentreX;
        if (*y == 0) *y = g_MainSettings->MapCentreY;
    }
}

namespace {
// The row's cached distance, computed from the origin when not yet.
int32_t DistanceOf(SearchResultRecord* row, int32_t originX, int32_t originY) {
    int32_t d = ResultDistance(row);
    // Any value from 0 up counts as computed, whatever origin it was measured from. A new origin
    // therefore changes nothing until the row's distance is negative again.
    if (d < 0) {
        d = int32_t(DistanceMetres(originX, originY, ResultX(row), ResultY(row)));
        SetResultDistance(row, d);
    }
    return d;
}
} // namespace

int32_t SortResultsByDistance(int32_t fromCar, SearchResultRecord* rows, int32_t count) {
    // An order already valid is kept without looking at rows or count, so changed rows need
    // InvalidateResultOrder first.
    const bool valid = g_MainSettings != nullptr && g_MainSettings->ResultOrderValid == 1;
    if (valid || rows == nullptr || count < 1 || g_MainSettings == nullptr) return valid ? 0 : -1;
    // Rows of the table are named by their table row, others by their place in the list.
    const SearchResultRecord* table = g_KeywordResultTable.results;
    const int32_t first =
        rows >= table && rows < table + KEYWORD_RESULT_ROWS ? int32_t(rows - table) : 0;
    // Crossing roads start at row 170: with a count of 50, n is min(50, 200, 30) = 30 and the
    // entries name rows 170 to 199. Place 0 then shows one of those rows.
    const int32_t n = std::min({count, KEYWORD_RESULT_ROWS, KEYWORD_RESULT_ROWS - first});
    int32_t ox = 0, oy = 0;
    ResultOrigin(fromCar, &ox, &oy);
    ResultOrderEntry* order = g_KeywordResultTable.order;
    for (int32_t k = 0; k < n; ++k)
        order[k] = ResultOrderEntry{uint32_t(first + k), DistanceOf(&rows[k], ox, oy)};
    std::sort(order, order + n, [](const ResultOrderEntry& a, const ResultOrderEntry& b) {
        return a.distance < b.distance;
    });
    // Set whether or not sorting is switched on; OrderInForce applies the order once it is.
    g_MainSettings->ResultOrderValid = 1;
    return 0;
}

void SetSortByDistance(int32_t on) {
    if (g_MainSettings == nullptr) return;
    g_MainSettings->SortByDistance = uint16_t(on != 0 ? 1 : 0);
    if (g_SearchSlots.SaveParams != nullptr) g_SearchSlots.SaveParams(kSaveSettings);
}

int32_t GetSortByDistance() {
    return g_MainSettings != nullptr ? g_MainSettings->SortByDistance : 0;
}

int32_t FormatResultDistance(int32_t fromCar, SearchResultRecord* row, char16_t* number,
                             char16_t* unit) {
    if (row == nullptr || number == nullptr || unit == nullptr) return -1;
    int32_t ox = 0, oy = 0;
    ResultOrigin(fromCar, &ox, &oy);
    const int32_t d = DistanceOf(row, ox, oy);
    char text[24];
    // For 12,345 m the whole part is 12 and 345 / 100 gives 3, so the text is "12.3"; 1,999 m
    // gives "1.9" and 999 m stays "999" with "m".
    if (d >= 1000) {
        std::snprintf(text, sizeof text, "%d.%d", d / 1000, d % 1000 / 100);
        WriteText(unit, "km");
    } else {
        std::snprintf(text, sizeof text, "%d", d);
        WriteText(unit, "m");
    }
    WriteText(number, text);
    return d;
}

int32_t GetResultDirection(int32_t originMode, const SearchResultRecord* row, char16_t* text) {
    if (row == nullptr) return -1;
    int32_t ox = 0, oy = 0;
    // Stays -1 for every origin except ORIGIN_CAR_HEADING, so only that mode passes the car's
    // heading to DirectionSector.
    int16_t heading = -1;
    switch (originMode) {
    case ORIGIN_CAR_HEADING:
        ox = g_VehicleState.x, oy = g_VehicleState.y, heading = g_VehicleState.heading;
        break;
    case ORIGIN_CAR:
        ox = g_VehicleState.x, oy = g_VehicleState.y;
        break;
    case ORIGIN_DESTINATION:
        if (g_MainSettings != nullptr)
            ox = g_MainSettings->Destination.x, oy = g_MainSettings->Destination.y;
        break;
    case ORIGIN_MAP_CENTRE:
        if (g_MainSettings != nullptr)
            ox = g_MainSettings->MapCentreX, oy = g_MainSettings->MapCentreY;
        break;
    // GetSearchOriginMode's value can be passed in directly: 4 selects the car above, and 0 ends
    // here at the search origin.
    default:
        ResultOrigin(0, &ox, &oy);
        break;
    }
    const int32_t sector = DirectionSector(ResultX(row), ResultY(row), ox, oy, heading);
    if (sector >= 0 && sector < 8 && text != nullptr) {
        text[0] = 0;
        Append(text, 3, kSectorTexts[sector], 2);
    }
    return sector;
}

int32_t GetResultDirectionIcon(int32_t originMode, const SearchResultRecord* row, char16_t* text,
                               uint32_t* icon) {
    const int32_t sector = GetResultDirection(originMode, row, text);
    if (icon != nullptr)
        *icon = sector >= 0 && sector < 8 && g_SearchSlots.DirectionArrow != nullptr
                    ? g_SearchSlots.DirectionArrow(sector)
                    : 0;
    return sector;
}

void AppendNearestRoadName(int32_t x, int32_t y, char16_t* text, int32_t capacity) {
    if (text == nullptr || capacity < 1 || g_SearchSlots.NearestRoadName == nullptr) return;
    char16_t road[kRoadNameChars + 1] = {};
    if (g_SearchSlots.NearestRoadName(x, y, road, kRoadNameChars + 1) <= 0) return;
    // Ends the name inside the buffer whatever the callback wrote.
    road[kRoadNameChars] = 0;
    Append(text, capacity, road, kRoadNameChars);
}

void GetResultDistrictName(const SearchResultRecord* row, char16_t* text) {
    if (row == nullptr || text == nullptr) return;
    // A detail text of its own, when the POI has one that fits.
    const int32_t detailBytes = GetPoiTextLength(row);
    // Both sides are in bytes, at two per character: a name of 10 characters needs a detail of 21
    // to 160 bytes, the upper limit being the buffer's size.
    if (detailBytes > 2 * GetWideLength(row->name) && detailBytes <= kDetailBytes) {
        alignas(4) uint8_t buffer[kDetailBytes];
        PoiDetail detail;
        if (GetPoiDetail(row, &detail, buffer, sizeof buffer) == 0 &&
            int8_t(detail.thirdLength) > 0 && detail.third != nullptr) {
            const int32_t units = std::min<int32_t>(detail.thirdLength / 2, RESULT_TEXT_CHARS - 1);
            int32_t i = 0;
            for (; i < units; ++i) {
                text[i] = char16_t(GetLe16(detail.third + 2 * i));
                if (text[i] == 0) break;
            }
            text[i] = 0;
            return;
        }
    }
    const int32_t code = DistrictOfRow(row);
    // Without a district nothing is written, not even the road name, which only ever follows a
    // district name here.
    if (code < 1) return;
    SearchListItem district;
    if (GetDistrictRecord(code, &district) != 0) return;
    text[0] = 0;
    Append(text, RESULT_TEXT_CHARS, district.name, 31);
    AppendNearestRoadName(ResultX(row), ResultY(row), text, RESULT_TEXT_CHARS);
    // Converts in place after the road is appended, so both names change script.
    if (TraditionalRegion(code)) WideToTraditional(text);
}

const char16_t* LocalizeDistrictName(const SearchResultRecord* row, const int32_t* code,
                                     const char16_t* name, char16_t* out) {
    // A row takes precedence over code; with neither, the region is -1 and name comes back as it
    // is.
    const int32_t region = row != nullptr ? DistrictOfRow(row) : code != nullptr ? *code : -1;
    // out stays unwritten on this path, so callers must use the returned pointer.
    if (name == nullptr || out == nullptr || !TraditionalRegion(region)) return name;
    out[0] = 0;
    Append(out, 32, name, 31);
    WideToTraditional(out);
    return out;
}

// Copies the map centre, so later map movement leaves the origin alone, except for a coordinate of
// 0, which ResultOrigin replaces with the current centre's.
void SetSearchOriginFromSelection(int32_t followsCar) {
    g_SearchOriginMode = followsCar != 0 ? ORIGIN_CAR : 0;
    if (g_MainSettings == nullptr) return;
    g_SearchOriginX = g_MainSettings->MapCentreX;
    g_SearchOriginY = g_MainSettings->MapCentreY;
}

int32_t GetSearchOriginMode() {
    return int32_t(g_SearchOriginMode);
}
