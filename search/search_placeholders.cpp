#include "search/search_placeholders.h"

#include "core/mainsettings.h"

#include <cstring>

uint32_t AddressPointSearchSize() {
    return sizeof(AddressPointSearchContext);
}
void InitCategoryNames() {}
void StartSearchWorker() {}
void StopSearchWorker() {}
int32_t OnSearchProgress(int32_t hits, int32_t) {
    return hits;
}
int32_t OnSearchDone(int32_t count, int32_t) {
    return count;
}
int32_t OnSearchStep(int32_t step, int32_t) {
    return step;
}
void CloseSearchSources(int32_t) {}

int32_t SearchListCount(int32_t) {
    return 0;
}
int32_t SearchListFirstRow(int32_t) {
    return 0;
}
int32_t SelectSearchListItem(int32_t, int32_t) {
    return 0;
}

void ResetCategoryUsage() {
    if (g_MainSettings != nullptr)
        std::memset(g_MainSettings->CategoryUsage, 0, sizeof g_MainSettings->CategoryUsage);
}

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

int32_t NearbyPoiSearch(int32_t, int32_t, int32_t, PoiFound*, int32_t) {
    return 0;
}
