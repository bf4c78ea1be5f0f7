/*
 * Looks after the planner record that hangs on the navigation context and drives whole plans
 * through it. InitRoutePlan has to come first: it zeroes the record and attaches the waypoint
 * table, without which StartRoutePlan refuses to run. The setters only store values in that
 * record, and StartRoutePlan, the leg planning and the search loop read them later. Within a plan
 * the mark arena is taken before the legs, because taking it also fixes the memory class that
 * sizes each leg's path buffer.
 */
#include "routeplan/route_planner.h"

#include "core/vehiclestate.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "mapdb/road_search.h"
#include "routeplan/leg_ends.h"
#include "routeplan/leg_planning.h"
#include "routeplan/route_result.h"
#include "routeplan/route_search.h"
#include "routeplan/route_store.h"
#include "routeplan/route_writer.h"

#include <cstring>

namespace {

// Compared with a fifth of the map memory rounded down to a multiple of 4, so 450560 is still
// class 2 and 450564 is class 1.
constexpr uint32_t MODE2_BELOW = 450561; // arena sizes below this: memory class 2
constexpr uint32_t MODE1_BELOW = 614401; // below this: class 1
constexpr int16_t DEFAULT_SCALE_WORD = 20;

// The map-pool block behind the waypoint table (the table is aligned inside it).
void* s_WaypointBlock = nullptr;

RoutePlanContext* Planner() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->routePlan : nullptr;
}

// The open list keeps its own copy of the arena pointer, so that is cleared too. Works when no
// arena is held.
void FreeArena(RoutePlanContext* plan) {
    if (plan->arena != nullptr) MapFree(plan->arena);
    plan->arena = nullptr;
    plan->arenaSize = 0;
    plan->arenaUsed = 0;
    plan->open.arena = nullptr;
}

} // namespace

RoutePlanContext* GetRoutePlan(NavContext* nav) {
    return nav != nullptr ? nav->routePlan : nullptr;
}

// InitRoutePlan does not allocate the record; nav->routePlan must already point to a block of at
// least this size.
uint32_t RoutePlanContextSize() {
    return sizeof(RoutePlanContext);
}

int32_t InitRoutePlan(NavContext* nav) {
    if (nav == nullptr || nav->routePlan == nullptr || nav->route == nullptr) return -1;
    InstallRoadCellHooks(nav);
    RoutePlanContext* plan = nav->routePlan;
    // Wipes callbacks, region mode and scale word as well, so those setters must be called after
    // this.
    std::memset(plan, 0, sizeof *plan);
    plan->route = nav->route;
    plan->links = nav->route->links;
    plan->linkCapacity = int16_t(nav->route->linkCapacity);
    // A limit of 5 gives room for 6 points: the via points and the destination. A negative limit
    // still gets one.
    const int32_t points = nav->viaPointLimit + 1 > 0 ? nav->viaPointLimit + 1 : 1;
    const uint32_t bytes = sizeof(RouteRequest) + uint32_t(points) * sizeof(RoutePointXY);
    auto* table = static_cast<RouteRequest*>(MapAllocAligned8(bytes, &s_WaypointBlock));
    if (table == nullptr) return ROUTE_NO_MEMORY;
    std::memset(table, 0, bytes);
    // The points lie directly behind the header in the same block, so one free releases both.
    table->points = reinterpret_cast<RoutePointXY*>(table + 1);
    plan->waypoints = table;
    plan->viaLimit = nav->viaPointLimit;
    // There is no arena outside a plan; RoutePlan_ResetSearch sets the list up again with the real
    // one before each run.
    OpenList_Init(&plan->open, plan->openEntries, OPEN_LIST_CAPACITY, nullptr);
    plan->strategies[0].level = 2;
    plan->strategies[1].level = 4;
    plan->strategies[2].level = 5;
    plan->endpointLimit = ENDPOINTS_MAX;
    RoutePlan_SetLevelParams(nav);
    plan->scaleWord = DEFAULT_SCALE_WORD;
    plan->backLow = 0; // the buffer's state is not known: the next clear zeroes it whole
    return 0;
}

// Frees the waypoint table but not the record. StartRoutePlan then returns ROUTE_BAD_ARGUMENT
// until InitRoutePlan runs again.
void FreeRoutePlan(NavContext* nav) {
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr) return;
    if (s_WaypointBlock != nullptr) MapFree(s_WaypointBlock);
    s_WaypointBlock = nullptr;
    plan->waypoints = nullptr;
}

// Any value other than 1 or 2 selects mode 0. The next plan derives the mode afresh from the map
// memory in RoutePlan_AllocSearchBuffers.
void SetRoutePlanMode(uint32_t mode) {
    NavContext* nav = GetNavContext();
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr) return;
    if (mode == 1) {
        // A run of kind 7 or 8 stops once its list holds this many junctions.
        plan->endpointLimit = 24;
        plan->mode = 1;
    } else if (mode == 2) {
        plan->endpointLimit = 16;
        plan->mode = 2;
    } else {
        plan->endpointLimit = 32;
        plan->mode = 0;
    }
    RoutePlan_SetLevelParams(nav);
}

uint32_t RoutePlan_AllocSearchBuffers(NavContext* nav) {
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr) return 0;
    FreeArena(plan);
    const uint32_t s = (nav->mapInstanceSize / 5) & ~3u;
    // The class comes from the uncapped fifth: 2,000,000 bytes of map memory give 400,000 and
    // class 2, while 5 MiB gives 1,048,576 and class 0.
    plan->mode = s < MODE2_BELOW ? 2 : s < MODE1_BELOW ? 1 : 0;
    // With 16 MiB of map memory the fifth is 3,355,440 bytes and is cut to 2,097,152.
    const uint32_t size = s < ROUTE_ARENA_MAX ? s : ROUTE_ARENA_MAX;
    if (size == 0) return 0;
    plan->arena = static_cast<uint8_t*>(MapAlloc(size));
    if (plan->arena == nullptr) return 0;
    // Zero-filled as far as it is used: the marks are cleared as they are cut from it.
    plan->arenaSize = size;
    plan->arenaUsed = 0;
    plan->open.arena = plan->arena;
    return size;
}

uint32_t RoutePlan_AllocPathBuffer(NavContext* nav) {
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr) return 0;
    // Called again for a further leg, this replaces a buffer still held instead of losing it.
    if (plan->pathBuffer != nullptr) MapFree(plan->pathBuffer);
    plan->pathBuffer = nullptr;
    plan->pathBufferSize = 0;
    const uint32_t size = plan->mode == 0 ? ROUTE_PATH_BUFFER_LARGE : ROUTE_PATH_BUFFER_SMALL;
    plan->pathBuffer = static_cast<uint8_t*>(MapAlloc(size));
    if (plan->pathBuffer == nullptr) return 0;
    // The path data is written before it is read: only the slots and counts need clearing.
    std::memset(plan->pathBuffer, 0, PATH_DATA_OFFSET);
    plan->pathBufferSize = size;
    plan->legRuns = 0;
    return size;
}

// Each leg starts where the one before ended. A request with no points passes the checks, clears
// the store and returns 0 without planning a leg.
int32_t StartRoutePlan(RouteRequest* request) {
    NavContext* nav = GetNavContext();
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr || plan->waypoints == nullptr || plan->route == nullptr)
        return ROUTE_BAD_ARGUMENT;
    if (request == nullptr) {
        plan->startHeading = 0;
        return ROUTE_NO_REQUEST;
    }
    // The table holds maxViaPoints + 1 points: a count outside that changes nothing.
    if (request->pointCount < 0 || request->pointCount > plan->viaLimit + 1 ||
        (request->pointCount > 0 && request->points == nullptr)) {
        plan->startHeading = 0;
        return ROUTE_BAD_ARGUMENT;
    }
    RouteRequest* table = plan->waypoints;
    // The struct copy below overwrites the table's points pointer with the caller's, so it is
    // saved here and put back.
    RoutePointXY* own = table->points;
    *table = *request;
    table->points = own;
    table->pointCount = 0;
    if (request->points != nullptr) {
        std::memcpy(own, request->points, size_t(request->pointCount) * sizeof(RoutePointXY));
        table->pointCount = request->pointCount;
    }
    // A rejected request has returned by now and leaves the stored route alone; a plan that fails
    // after this has already lost the old one.
    RoutePlan_ClearRoute(nav);
    RoutePlan_Progress(nav, PROGRESS_PLAN_BEGINS);
    plan->peakArenaUsed = plan->peakOpenCount = plan->peakPathUsed = 0;
    plan->cellsOpenedTotal = 0;
    plan->itemsPopped = 0;
    if (RoutePlan_AllocSearchBuffers(nav) == 0) {
        plan->startHeading = 0;
        return ROUTE_NO_MEMORY;
    }
    plan->replanMode = 0;
    RoutePointXY legStart{request->startX, request->startY};
    int32_t result = 0;
    for (int32_t i = 0; i < request->pointCount; ++i) {
        // Reached flags, costs and counts from the previous leg would otherwise pass for results
        // of this one.
        for (SearchEndpointList& list : plan->lists)
            std::memset(&list, 0, sizeof list);
        std::memset(&plan->source, 0, sizeof plan->source);
        std::memset(&plan->target, 0, sizeof plan->target);
        const RoutePointXY legEnd = request->points[i];
        // The car's own link and cell fit only the first leg; later legs begin at a via point.
        if (plan->startHeading == 1 && i == 0 && nav->vehicle != nullptr) {
            plan->source.link = nav->vehicle->link;
            plan->source.cell = nav->vehicle->cell;
        } else {
            plan->source.link = NO_START_LINK;
            plan->source.cell = 0;
        }
        result = RoutePlan_PlanLeg(nav, i, &legStart, &legEnd);
        // Leaves the loop rather than the function, so that the final progress report and the
        // frees below still happen.
        if (result != 0) break;
        legStart = legEnd;
    }
    RoutePlan_Progress(nav, result == 0                 ? PROGRESS_ALL_LEGS
                            : result == ROUTE_CANCELLED ? PROGRESS_CANCELLED
                                                        : PROGRESS_FAILED);
    FreeArena(plan);
    if (plan->pathBuffer != nullptr) MapFree(plan->pathBuffer);
    plan->pathBuffer = nullptr;
    // The start heading serves one plan only and must be requested again before the next.
    plan->startHeading = 0;
    return result;
}

void RoutePlan_SetCallbacks(RoutePlanVisitHook visitHook, RoutePlanCellHook cellHook,
                            RoutePlanProgressFn progress) {
    RoutePlanContext* plan = Planner();
    if (plan == nullptr) return;
    plan->visitHook = visitHook;
    plan->cellHook = cellHook;
    plan->progress = progress;
}

// The search loop tests the flag before each item it expands and clears it as it stops, so the
// flag stays set until a search takes it.
void RoutePlan_CancelSearch() {
    if (RoutePlanContext* plan = Planner()) plan->cancel = 1;
}

int32_t RoutePlan_UseStartHeading(NavContext* nav) {
    if (RoutePlanContext* plan = GetRoutePlan(nav)) plan->startHeading = 1;
    return 0;
}

int32_t RoutePlan_SetRegionMode(int32_t mode) {
    RoutePlanContext* plan = Planner();
    if (plan == nullptr) return -1;
    plan->regionMode = int16_t(mode);
    return 0;
}

int32_t RoutePlan_SetScaleWord(uint32_t value) {
    RoutePlanContext* plan = Planner();
    if (plan == nullptr) return -1;
    // Adds 16 in 64 bits so that large inputs cannot overflow: 4 gives the default 20, -1 is
    // raised to 16, and 32751 or more gives 32767.
    const int64_t v = int64_t(int32_t(value)) + 16;
    plan->scaleWord = int16_t(v < 16 ? 16 : v > INT16_MAX ? INT16_MAX : v);
    return 0;
}

uint32_t g_NewRouteFlag;

// The table still belongs to the planner, and the pointer is dead after FreeRoutePlan. Success can
// come with a null table if none is attached.
int32_t RoutePlan_GetWaypointTable(RouteRequest** out) {
    RoutePlanContext* plan = Planner();
    *out = plan != nullptr ? plan->waypoints : nullptr;
    return plan != nullptr ? 0 : -1;
}

uint32_t RoutePlan_GetRouteCost(NavContext* nav) {
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr || nav->route == nullptr || nav->route->present == 0) return 0;
    return plan->lastLegCost;
}

// On failure both outputs are 0, so the return code decides whether they mean anything.
int32_t RoutePlan_FindRoadNear(int32_t x, int32_t y, uint32_t* cell, int32_t* link) {
    int16_t l = -1;
    int32_t c = -1;
    const int32_t rc = SnapPointToLink(1, x, y, SNAP_RADIUS, &l, &c);
    *cell = rc == 0 ? uint32_t(c) : 0;
    *link = rc == 0 ? l : 0;
    return rc;
}
