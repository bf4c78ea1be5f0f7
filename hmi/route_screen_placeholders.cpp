#include "hmi/route_screen_placeholders.h"

#include <cstring>

#include "core/frame_state.h"
#include "core/navcontext.h"
#include "hmi/screen_manager.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_plan.h"

namespace {
constexpr int32_t kRoadAtPointMetres = 20;
} // namespace

int32_t DescribeLinkAtPoint(int32_t x, int32_t y, AvoidedLinkEntry* entry) {
    if (entry == nullptr) return 0;
    int32_t ux = 0, uy = 0;
    UnitsPerMetre(x, y, &ux, &uy);
    const int32_t radius = kRoadAtPointMetres * (ux > uy ? ux : uy);
    int16_t link = -1;
    int32_t cell = -1;
    if (radius <= 0 || SnapPointToLink(1, x, y, radius, &link, &cell) != 0 || link <= 0 ||
        cell <= 0)
        return 0;
    AvoidedLinkEntry e{};
    if (RoutePlan_DescribeLink(GetNavContext(), uint32_t(cell), link, &e) != 0) return 0;
    e.avoidLevel = 7;
    e.direction = 2;
    *entry = e;
    return 1;
}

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
