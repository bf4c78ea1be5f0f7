// Placeholders for the search engine, under the names it will give them. None searches: each
// does the least its caller needs and reports nothing found. A line goes away when its part
// lands.
#pragma once

#include <cstdint>

#include "search/district_directory.h"

struct AroundPoiSettings;

// The association table (tatotblx.pak) is not read: no sub-table is selected (0) and it gives
// no candidates.
int32_t AssocSelectTable(int32_t id);
int32_t AssocGetCandidates(const char16_t* prefix, int32_t max, char16_t* out, uint8_t* scratch);
// The settings' search defaults.
int32_t SetAroundPoiDefaults(AroundPoiSettings* settings);
// The around-search screens are not built: the nearby menu was not opened from a map screen
// (0), the around search's caller is the map centre (0), and its radius is 10,099 m.
int32_t IsNearbyMenuFromMap();
int32_t GetAroundSearchCallerKind();
int32_t GetAroundSearchRadius();
