#include "hmi/route_screen_placeholders.h"

#include <cstring>

#include "core/frame_state.h"
#include "core/navcontext.h"
#include "hmi/screen_manager.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_plan.h"

void FillPointMapItem(char16_t* name40) {
    if (name40 != nullptr) std::memset(name40, 0, 40);
}

void StorePointMap574Destination() {}

int32_t OpenRouteAlternativesScreen(int32_t from, int32_t param) {
    OpenRouteAlternativesRow(from, param);
    SetCurrentScreen(578);
    return 578;
}

int32_t OpenRouteOverviewScreen(int32_t from, int32_t param) {
    OpenRouteOverviewRow(from, param);
    SetCurrentScreen(579);
    return 579;
}
