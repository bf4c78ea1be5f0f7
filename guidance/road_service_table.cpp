#include "guidance/road_service_table.h"

#include "core/navcontext.h"
#include "guidance/guidance_context.h"
#include "routeplan/road_services.h"

void InstallRoadServiceTable(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    InstallRoadServices(nav, g != nullptr ? &g->expansionCache : nullptr);
}
