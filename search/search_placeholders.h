// Placeholders for the search engine, under the names it will give them. None searches: each
// does the least its caller needs and reports nothing found. A line goes away when its part
// lands.
#pragma once

#include <cstdint>

#include "search/district_directory.h"

struct AroundPoiSettings;

struct AddressPointSearchContext {
    uint32_t state;
};
uint32_t AddressPointSearchSize();
void InitCategoryNames();
// No worker is started: the searches run on the main thread.
void StartSearchWorker();
void StopSearchWorker();
// The worker's report of a hit count (it posts nothing yet); the other two pass their first
// argument through.
int32_t OnSearchProgress(int32_t hits, int32_t);
int32_t OnSearchDone(int32_t count, int32_t complete);
int32_t OnSearchStep(int32_t step, int32_t total);
void CloseSearchSources(int32_t flags);
// The result lists the point-on-map screens step through are empty (count 0, nothing
// selected).
int32_t SearchListCount(int32_t source);
int32_t SearchListFirstRow(int32_t source);
int32_t SelectSearchListItem(int32_t source, int32_t index);
// A POI the around-point search found.
struct PoiFound {
    int32_t x, y;
    char16_t name[32];
};
// The around-point POI search (no kind, no keyword, nearest first) is not built: it finds no POI
// (0).
int32_t NearbyPoiSearch(int32_t x, int32_t y, int32_t radius, PoiFound* out, int32_t max);
// The settings' search defaults.
void ResetCategoryUsage();
int32_t SetAroundPoiDefaults(AroundPoiSettings* settings);
