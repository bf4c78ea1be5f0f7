/*
 * Turns the saved category codes into the map view's display list, writing in place. Once a
 * NavContext exists, its count is zeroed before the other checks and set only after the sort, so
 * an early exit leaves an empty list and not a stale one.
 */
#include "params/shown_categories.h"

#include "core/config.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "render/view/map_view.h"
#include "search/category_map.h"

#include <algorithm>

static_assert(SHOWN_CATEGORY_CAPACITY == CONFIG_POI_DISPLAY_LIST);

void RebuildShownCategoryList() {
    NavContext* nav = GetNavContext();
    if (nav == nullptr) return;
    nav->poiOrderCount = 0;
    MainSettings* s = g_MainSettings;
    uint32_t* list = nav->mapDraw != nullptr ? nav->mapDraw->drawParams.poiDisplayList : nullptr;
    if (s == nullptr || list == nullptr) return;
    int32_t n = 0;
    auto append = [&](uint32_t code) {
        if (n < SHOWN_CATEGORY_CAPACITY) list[n++] = code;
    };
    const int32_t chosen = std::clamp(s->MapContentIdCount, 0, 200);
    for (int32_t i = 0; i < chosen; ++i) {
        const uint32_t code = uint32_t(s->MapContentIds[i]);
        if (code != CATEGORY_BRAND_SERVICE) {
            append(code);
            continue;
        }
        for (int32_t k = 0; k < g_CategoryMapCount; ++k)
            if (g_CategoryMapEntries[k].id != 0) append(g_CategoryMapEntries[k].id);
    }
    // The brand code's entries land wherever that code stood, so order is made only here;
    // duplicates stay.
    std::sort(list, list + n);
    nav->poiOrderCount = int16_t(n);
}
