#include "search/search_placeholders.h"

#include "core/mainsettings.h"
#include "search/index/poi_index.h"

#include <cstring>

int32_t SetAroundPoiDefaults(AroundPoiSettings* settings) {
    if (settings == nullptr) return 0;
    settings->radius = 2000;
    settings->category[0] = 1921; // car parks
    settings->category[1] = 1920; // petrol stations
    settings->category[2] = 1101; // restaurants
    std::memset(settings->results, 0, sizeof settings->results);
    for (uint8_t& on : settings->enabled)
        on = 1;
    settings->showOnMap = 0;
    return 1;
}

int32_t IsNearbyMenuFromMap() {
    return 0;
}
