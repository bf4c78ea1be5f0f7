// The places of three categories the main map keeps around the car (car parks, petrol stations
// and restaurants unless the user chose others): the search that refills them into the settings
// record and their symbols on the map. Main thread.
#pragma once

#include <cstdint>

struct AroundPoiSettings;
struct SearchResultRecord;

constexpr int32_t AROUND_POI_CATEGORIES = 3;
constexpr int32_t AROUND_POI_RESULTS = 30;
constexpr uint32_t AROUND_POI_DISPLAY_MS = 10000;

// Refills every category's results around the map point (x, y): a category switched off keeps
// none. Returns 1.
int32_t SearchAroundPoiCategories(int32_t x, int32_t y);
// The symbols of the results for a view centred on (cx, cy), for ten seconds after the display
// starts: 1 while drawing, 0 otherwise (also while the map display is switched off).
int32_t DrawAroundPoiResults(int32_t cx, int32_t cy, const AroundPoiSettings* settings);
// A category's result count as stored, limited to 0..30: the settings file may hold any value.
int32_t AroundPoiCount(const AroundPoiSettings& settings, int32_t category);
// A category's result row, null outside the stored count.
const SearchResultRecord* AroundPoiResult(const AroundPoiSettings& settings, int32_t category,
                                          int32_t row);
