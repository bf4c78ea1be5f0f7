// Placeholders for the search engine, under the names it will give them. None searches: each
// does the least its caller needs and reports nothing found. A line goes away when its part
// lands.
#pragma once

#include <cstdint>

#include "search/district_directory.h"

struct AroundPoiSettings;

// The road-crossing index engine: its index never opens (205) and it finds nothing (-1). The
// door reaches it through this table, so that tests can stand in for it.
struct SearchRequest;
struct SearchResultRecord;
struct CrossingEngine {
    int32_t (*Open)(SearchRequest* request);
    int32_t (*Close)();
    // keywordKind 0 UTF-16, else narrow: the count of first roads, or a negative code.
    int32_t (*Search)(const void* keyword, int32_t keywordKind, int32_t districtCount,
                      const uint32_t* districts);
    // The roads crossing first road i: their count, or a negative code.
    int32_t (*SearchRoads)(int32_t firstRoad, const void* keyword, int32_t keywordKind);
    int32_t (*GetResult)(int32_t i, SearchResultRecord* out);
    int32_t (*GetRoadResult)(int32_t i, SearchResultRecord* out);
};
extern CrossingEngine g_CrossingEngine;
int32_t OpenCrossingIndex(SearchRequest* request);
int32_t CrossingSearch(const void* keyword, int32_t keywordKind, int32_t districtCount,
                       const uint32_t* districts);
// The initials pair index (POIFPALL.PXD) is not read: the prefix reports that it has no index
// (-6) and every letter stays allowed.
int32_t SetInitialsPrefix(const char* keyword, int32_t districtCount, const uint32_t* districts,
                          int32_t categoryCount, const uint32_t* categories);
uint8_t InitialKeyAllowed(char letter);
// The settings' search defaults.
int32_t SetAroundPoiDefaults(AroundPoiSettings* settings);
// The around-search screens are not built: the nearby menu was not opened from a map screen
// (0), the around search's caller is the map centre (0), and its radius is 10,099 m.
int32_t IsNearbyMenuFromMap();
int32_t GetAroundSearchCallerKind();
int32_t GetAroundSearchRadius();
