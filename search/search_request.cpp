/*
 * Reads the search options out of the decimal digits of one configuration number and brings a
 * search request to its defaults. The first reset in the process also clears the record and, with
 * the worker configured, connects its callbacks. Later resets rewrite only the default fields.
 */
#include "search/search_request.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "search/index/poi_index.h"
#include "search/search_worker.h"

#include <cstring>

int32_t g_SearchRequestPrepared;

bool SearchUsesCharIndex() {
    return g_NaviConfig.SearchOptions % 10 == 1;
}
bool SearchWorkerConfigured() {
    return g_NaviConfig.SearchOptions / 10 % 10 != 0;
}
bool SearchInitialsMaskOn() {
    return g_NaviConfig.SearchOptions / 100 % 10 != 0;
}
uint32_t SearchPauseMs() {
    // With SearchOptions 50111 the three low digits are each 1 and the pause is 50111 / 1000 %
    // 1000 = 50 ms.
    return uint32_t(g_NaviConfig.SearchOptions / 1000 % 1000);
}

void ResetSearchRequest(SearchRequest* request) {
    if (request == nullptr) return;
    // Cleared only once, so fields not set below keep their values from one search to the next.
    if (g_SearchRequestPrepared == 0) {
        g_SearchRequestPrepared = 1;
        std::memset(request, 0, sizeof *request);
        if (SearchWorkerConfigured()) {
            // The record keeps slots only; the live callbacks stay beside the settings.
            if (g_MainSettings != nullptr) {
                g_MainSettings->searchCallbacks[0] = OnSearchProgress;
                g_MainSettings->searchCallbacks[1] = OnSearchDone;
                g_MainSettings->searchCallbacks[2] = OnSearchStep;
            }
            request->progressStep = SearchPauseMs();
        }
    }
    request->regionDistrict = 10000;
    request->maxResults = 200;
    request->options[0] = 1;
    request->options[1] = 1;
    request->options[2] = 1;
    request->options[8] = 0;
    request->options[REQUEST_DIRECT_WANTED] = 255;
}
