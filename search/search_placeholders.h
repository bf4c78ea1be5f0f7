// Placeholders for the search engine, under the names it will give them. None searches: each
// does the least its caller needs and reports nothing found. A line goes away when its part
// lands.
#pragma once

#include <cstdint>

#include "search/district_directory.h"

struct AroundPoiSettings;

// The settings' search defaults.
int32_t SetAroundPoiDefaults(AroundPoiSettings* settings);
// The nearby menu is not built: it was not opened from a map screen (0).
int32_t IsNearbyMenuFromMap();
