/*
 * Searches the places around a point for three categories and draws their symbols on the map for a
 * limited time. SearchAroundPoiCategories writes records and counts into the settings.
 * DrawAroundPoiResults reads them back through AroundPoiCount and AroundPoiResult, which keep a
 * bad stored count from leading outside the arrays.
 */
#include "hmi/screens/menus/settings/around_poi.h"

#include <cstring>

#include "core/mainsettings.h"
#include "hmi/map_geometry.h"
#include "hmi/map_symbol_icons.h"
#include "hmi/screen_manager.h"
#include "platform/pinyin.h"
#include "port/win_time.h"
#include "search/nearby_search.h"
#include "search/result_table.h"

namespace {

// Not saved: the display starts again after every restart.
uint8_t s_Displaying = 0;
// Tick count at which the current display began; it means something only while s_Displaying is 1.
uint32_t s_DisplayStart = 0;

// The settings keep the search's records as plain bytes of the same size.
SearchResultRecord* Records(AroundPoiSettings& s, int32_t category) {
    static_assert(sizeof(SearchResultRecord) == sizeof(SearchResultBytes));
    return reinterpret_cast<SearchResultRecord*>(s.results[category]);
}

} // namespace

int32_t AroundPoiCount(const AroundPoiSettings& settings, int32_t category) {
    if (category < 0 || category >= AROUND_POI_CATEGORIES) return 0;
    // Compared while still unsigned, so a huge stored value cannot turn negative: 45 and
    // 0xFFFFFFFF both give 30.
    const uint32_t n = settings.resultCount[category];
    return n > uint32_t(AROUND_POI_RESULTS) ? AROUND_POI_RESULTS : int32_t(n);
}

const SearchResultRecord* AroundPoiResult(const AroundPoiSettings& settings, int32_t category,
                                          int32_t row) {
    if (row < 0 || row >= AroundPoiCount(settings, category)) return nullptr;
    return reinterpret_cast<const SearchResultRecord*>(&settings.results[category][row]);
}

int32_t SearchAroundPoiCategories(int32_t x, int32_t y) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 1;
    AroundPoiSettings& a = s->AroundPoiSettings;
    for (int32_t i = 0; i < AROUND_POI_CATEGORIES; ++i) {
        // Cleared before the enabled test, so a category that is switched off loses its old places
        // too.
        a.resultCount[i] = 0;
        std::memset(a.results[i], 0, sizeof a.results[i]);
        if (a.enabled[i] != 1) continue;
        // Goes in as the room for 30 records and comes back as the number found; a negative result
        // is stored as 0.
        int32_t count = AROUND_POI_RESULTS;
        // A failed search leaves what the engine wrote; its count is clamped where it is read.
        NearbyPoiSearch(x, y, int32_t(a.radius), 1, &a.category[i], nullptr, 0, 1, &count,
                        Records(a, i));
        a.resultCount[i] = uint32_t(count < 0 ? 0 : count);
    }
    return 1;
}

int32_t DrawAroundPoiResults(int32_t cx, int32_t cy, const AroundPoiSettings* settings) {
    if (settings == nullptr || settings->showOnMap != 1) {
        s_Displaying = 0;
        return 0;
    }
    const uint32_t now = win::GetTickCount();
    // The first call after a pause starts the clock; later calls leave it alone while the display
    // runs.
    if (s_Displaying == 0) s_DisplayStart = now;
    // The unsigned difference stays right when the tick count wraps. Running out clears the flag,
    // so a later call with the display still switched on begins a new period.
    if (now - s_DisplayStart > AROUND_POI_DISPLAY_MS) {
        s_Displaying = 0;
        return 0;
    }
    const int16_t surface = GetDisplaySurface();
    for (int32_t k = 0; k < AROUND_POI_CATEGORIES; ++k) {
        for (int32_t i = 0; i < AroundPoiCount(*settings, k); ++i) {
            const SearchResultRecord* r = AroundPoiResult(*settings, k, i);
            int16_t sx = 0, sy = 0;
            // Non-zero means the place gave no usable screen position, so its symbol is left out.
            if (MapPointToScreenAt(cx, cy, ResultX(r), ResultY(r), &sx, &sy) != 0) continue;
            DrawMapSymbolIcon(sx, sy, int32_t(ResultKind(r)), 0, 0, surface, 1);
        }
    }
    s_Displaying = 1;
    return 1;
}
