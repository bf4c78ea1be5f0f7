/*
 * Plans the current leg again from the car's position while keeping the rest of the route, with a
 * backup standing behind the attempt. RoutePlan_Replan first cuts the passed legs, saves what is
 * left through RoutePlan_SaveRoute, empties the route store and plans leg 0 into it. Kept parts
 * then return from the backup in travel order: the tail of the old leg through
 * RoutePlan_RestoreRoute, then the later legs through RoutePlan_LoadRoute. A failure after the
 * store is emptied leads to reading back the full backup. The entry points differ in when they run
 * and in which links they avoid, and they share the RoutePlanContext of the NavContext.
 */
#include "routeplan/replan.h"

#include "core/messages.h"
#include "core/vehiclestate.h"
#include "mapdb/cell_index.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "routeplan/leg_planning.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_locate.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by plan->mode; RoutePlan_RejoinDistance uses entry 0 when there is no plan or the mode
// is above 2.
constexpr int32_t kRejoinDistance[3] = {1500000, 1200000, 750000};

// The order of the tests lets each pointer be followed only after it was checked. A true result
// also means that sections[0] exists, which callers index without asking again.
bool HasRoute(const RoutePlanContext* plan) {
    return plan != nullptr && plan->route != nullptr && plan->route->list != nullptr &&
           plan->route->present != 0 && plan->route->list->count >= 1;
}

// The record count sits in bits 18-31 of marks and the lower 18 bits must survive. With q = 5 the
// upper part becomes 5 << 18 = 0x140000; a count above 16383 would lose its high bits to the mask.
void SetSectionCount(RouteSection* s, uint32_t q) {
    s->marks = (s->marks & 0x3FFFFu) | (q & 0x3FFFu) << 18;
}

// Only a file has a position to reset: a pool block is read from offset 0 by each new
// BackupReader. Without this call a file read would go on where the last save or read stopped.
void Rewind(void* store, int32_t isFile) {
    if (isFile != 0) FileSeek(static_cast<Stream*>(store), 0, SEEK_SET);
}

// Passed legs leave the route: the remaining sections, their points and records move to the
// front in place.
void DropPassedLegs(RoutePlanContext* plan, uint32_t s) {
    PlannedRoute* route = plan->route;
    RouteSectionList* list = route->list;
    RouteRequest* table = plan->waypoints;
    const uint32_t remaining = list->count - s;
    // Read before the sections move, because the memmove below overwrites sections[0] onward and
    // with them the old offsets. The same holds for the sum in kept.
    const uint32_t firstKept = list->sections[s].firstLink;
    uint32_t kept = 0;
    for (uint32_t i = s; i < list->count; ++i)
        kept += RouteSectionLinkCount(list->sections[i]);
    std::memmove(list->sections, list->sections + s, remaining * sizeof(RouteSection));
    list->count = remaining;
    // Points run parallel to the sections, so the same number goes from the front. With 5 points
    // and s = 2, points 2 to 4 become 0 to 2 and pointCount becomes 3. If no more than s points
    // exist, none is left.
    if (table->pointCount > int16_t(s)) {
        std::memmove(table->points, table->points + s,
                     size_t(table->pointCount - int16_t(s)) * sizeof(RoutePointXY));
        table->pointCount = int16_t(table->pointCount - int16_t(s));
    } else {
        table->pointCount = 0;
    }
    std::memmove(route->links, route->links + firstKept, kept * sizeof(RouteLinkRecord));
    route->linkCount = int16_t(kept);
    // The records now start at links[0], so firstLink is rebuilt as a running sum: sections with
    // 4, 3 and 6 records start at 0, 4 and 7.
    uint32_t at = 0;
    for (uint32_t i = 0; i < remaining; ++i) {
        list->sections[i].firstLink = at;
        at += RouteSectionLinkCount(list->sections[i]);
    }
}

// Works after a partly failed allocation too, since each block is tested by itself. The pointers
// are cleared, the open list's copy included, so a second call frees nothing twice.
void FreeSearchMemory(RoutePlanContext* plan) {
    if (plan->arena != nullptr) MapFree(plan->arena);
    plan->arena = nullptr;
    plan->arenaSize = plan->arenaUsed = 0;
    plan->open.arena = nullptr;
    if (plan->pathBuffer != nullptr) MapFree(plan->pathBuffer);
    plan->pathBuffer = nullptr;
    plan->pathBufferSize = 0;
}

// The backup's reader: an open file from its position, or the block with bounds checks.
struct BackupReader {
    Stream* file;
    const uint8_t* buffer;
    uint32_t size;
    uint32_t at;
    // Advances `at` in both modes, which lets RoutePlan_RestoreRoute report the bytes read for a
    // file as well. On a short read it returns false and leaves `at` where it was.
    bool Get(void* p, uint32_t n) {
        if (file != nullptr) {
            if (n > 0 && ReadBytes(p, n, file) != n) return false;
        } else {
            // Summed in 64 bits so that a huge n taken from the data cannot wrap round and pass
            // the test.
            if (uint64_t(at) + n > size) return false;
            std::memcpy(p, buffer + at, n);
        }
        at += n;
        return true;
    }
};

} // namespace

int32_t RoutePlan_RejoinDistance(const RoutePlanContext* plan) {
    return kRejoinDistance[plan != nullptr && plan->mode <= 2 ? plan->mode : 0];
}

// A result of 1 also proves that nav and nav->vehicle are not null; RoutePlan_ReplanAvoidingAhead
// and RoutePlan_JunctionAhead rely on that when they read the car.
int32_t RoutePlan_IsReplanBlocked(NavContext* nav) {
    if (nav == nullptr || nav->vehicle == nullptr) return 0;
    return ((nav->vehicle->flags >> 25) & 3u) == 1 ? 1 : 0;
}

// Modes 0 and 1 get a block of exactly the saved size, and a size of 0 gives null. Modes from 2 on
// get the file and a size of 0, which the caller replaces by the bytes written. The caller returns
// the store with RoutePlan_CloseBackupStore and the same isFile value.
void* RoutePlan_OpenBackupStore(NavContext* nav, int32_t* isFile, uint32_t* size) {
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr || isFile == nullptr || size == nullptr) return nullptr;
    if (plan->mode < 2) {
        *isFile = 0;
        *size = RoutePlan_SavedRouteSize(nav);
        return *size > 0 ? MapAlloc(*size) : nullptr;
    }
    *isFile = 1;
    *size = 0;
    char path[192];
    const int n = std::snprintf(path, sizeof path, "%s%sBkRoute.pxd", nav->programFolder,
                                g_PathSep[0] != 0 ? g_PathSep : "\\");
    // A result as long as the buffer or longer means that the path was cut off, so it is not
    // opened.
    if (n <= 0 || size_t(n) >= sizeof path) return nullptr;
    // Opening for update needs an existing file; when that fails, the second mode creates one.
    Stream* stream = FileOpen(path, "r+b");
    if (stream == nullptr) stream = FileOpen(path, "w+b");
    return stream;
}

void RoutePlan_CloseBackupStore(NavContext*, void* store, int32_t isFile) {
    if (store == nullptr) return;
    if (isFile != 0)
        FileClose(static_cast<Stream*>(store));
    else
        MapFree(store);
}

// Reads the backup in its stored order: head, n sections, then for each leg a 4-byte count and its
// records. The legs up to `leg` are read one over the other into the free space behind the store's
// last record, so the wanted leg's records are what remains there. Those up to and including
// `record` are then cut away.
int32_t RoutePlan_RestoreRoute(NavContext* nav, int32_t isFile, int32_t leg, int32_t record,
                               void* store, uint32_t size, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (store == nullptr || !HasRoute(plan)) return -1;
    // No leg or no rejoin record means that there is nothing to append, which counts as success.
    if (leg == -1 || record < 0) return 0;
    PlannedRoute* route = plan->route;
    RouteSectionList* list = route->list;
    // The records go behind the store's last record: only the last leg can take them.
    if (leg < 0 || uint32_t(leg) + 1 != list->count) return -1;
    BackupReader in{isFile != 0 ? static_cast<Stream*>(store) : nullptr,
                    isFile != 0 ? nullptr : static_cast<const uint8_t*>(store), size, 0};
    // A backup that ends too early gives -1 for a file but ROUTE_TABLE_FULL for a block.
    const int32_t shortCode = isFile != 0 ? -1 : ROUTE_TABLE_FULL;
    uint8_t head[SAVED_ROUTE_HEAD_BYTES];
    if (!in.Get(head, sizeof head)) return shortCode;
    const int32_t n = GetLeI32(head);
    if (n < 1 || leg >= n || n > plan->viaLimit + 1) return -1;
    RouteSection saved{};
    for (int32_t s = 0; s < n; ++s) {
        RouteSection section;
        if (!in.Get(&section, sizeof section)) return shortCode;
        if (s == leg) saved = section;
    }
    const uint32_t used = uint32_t(route->linkCount > 0 ? route->linkCount : 0);
    RouteLinkRecord* free = route->links + used;
    uint32_t q = 0;
    for (int32_t s = 0; s <= leg; ++s) {
        uint8_t word[4];
        if (!in.Get(word, 4)) return shortCode;
        q = GetLe32(word);
        // The whole old leg must fit behind the used records for a moment, even if only a few of
        // its records are kept in the end. The test comes before the read, which would otherwise
        // run past the links array.
        if (uint64_t(used) + q > route->linkCapacity) return ROUTE_TABLE_FULL;
        if (q > 0 && !in.Get(free, uint32_t(sizeof(RouteLinkRecord)) * q)) return shortCode;
    }
    if (uint32_t(record) >= q) return -1;
    const uint32_t more = q - uint32_t(record) - 1;
    // The low five bits of lengthWord are a link count, so a value below 32 has nothing in the
    // bits above them. Such a record is refused here, before the route's counts or sections
    // change.
    for (uint32_t i = uint32_t(record) + 1; i < q; ++i)
        if (free[i].lengthWord < 32) return -1;
    // With 40 records used, a backup leg of 10 and record 6, more is 3: old records 7 to 9 move to
    // links[40] to links[42] and linkCount becomes 43. If record was the last one, more is 0 and
    // the section keeps the end it has.
    if (more > 0) {
        std::memmove(free, free + record + 1, more * sizeof(RouteLinkRecord));
        RouteSection& current = list->sections[leg];
        // The leg was planned only as far as the rejoin point, so its end data describe that
        // point. With the old tail appended it ends where the saved leg ended.
        current.endX = saved.endX;
        current.endY = saved.endY;
        current.lastPointX = saved.lastPointX;
        current.lastPointY = saved.lastPointY;
        current.lastSegment = saved.lastSegment;
        current.lastMetres = saved.lastMetres;
        current.endFlag = saved.endFlag;
    }
    route->linkCount = int16_t(used + more);
    SetSectionCount(&list->sections[leg], RouteSectionLinkCount(list->sections[leg]) + more);
    if (bytes != nullptr) *bytes = in.at;
    return 0;
}

// Mode 2 looks for a rejoin record on the old leg and falls back to RoutePlan_ReplanFull if it
// finds none. Up to the backup only passed legs have been removed, so an early return leaves the
// remaining route in place.
int32_t RoutePlan_Replan(uint32_t mode) {
    NavContext* nav = GetNavContext();
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr) return ROUTE_NO_REQUEST;
    plan->startHeading = 0;
    RouteRequest* table = plan->waypoints;
    if (table == nullptr) return ROUTE_NO_REQUEST;
    if (!HasRoute(plan)) return 0;
    PlannedRoute* route = plan->route;
    RouteSectionList* list = route->list;
    uint32_t s = 0;
    // A section with non-zero marks counts as passed; the first one without marks is the leg to
    // plan again.
    while (s < list->count && RouteSectionMarks(list->sections[s]) != 0)
        ++s;
    if (s == list->count) return -1;
    // A route restored from a file came without its request: its legs' ends are its points.
    if (table->pointCount != int16_t(list->count)) {
        for (uint32_t i = 0; i < list->count; ++i)
            table->points[i] = RoutePointXY{list->sections[i].endX, list->sections[i].endY};
        table->pointCount = int16_t(list->count);
    }
    if (s > 0) DropPassedLegs(plan, s);

    const VehicleState* car = nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
    const RoutePointXY from{car->x, car->y};
    RoutePointXY to = table->points[0];
    int32_t rejoin = -1;
    if (mode == 2) {
        const int32_t reach = RoutePlan_RejoinDistance(plan);
        // Too close to the leg's end for a rejoin to be worth it. The nested full re-plan finds
        // the passed legs already gone and starts with s = 0.
        if (PointDistance(from.x, from.y, to.x, to.y) <= reach) return RoutePlan_ReplanFull();
        const RouteSection& leg = list->sections[0];
        // Searched from the leg's end towards its start, so the record furthest along the leg
        // wins: if records 10 and 30 both lie within reach, the new part leads to 30 and only what
        // follows 30 is kept. The index stays valid for the backup, which is written from this
        // same leg 0.
        for (int32_t k = int32_t(RouteSectionLinkCount(leg)) - 1; k >= 0; --k) {
            const RouteLinkRecord* r = RouteSectionLink(*list, leg, uint32_t(k));
            if (PointDistance(from.x, from.y, r->x, r->y) <= reach) {
                rejoin = k;
                to = RoutePointXY{r->x, r->y};
                break;
            }
        }
        if (rejoin < 0) return RoutePlan_ReplanFull();
    }

    int32_t isFile = 0;
    uint32_t size = 0;
    void* store = RoutePlan_OpenBackupStore(nav, &isFile, &size);
    if (store == nullptr) return ROUTE_NO_MEMORY;
    uint32_t written = 0;
    int32_t result = RoutePlan_SaveRoute(nav, uint16_t(isFile), store, size, &written);
    if (result != 0) {
        RoutePlan_CloseBackupStore(nav, store, isFile);
        return result;
    }
    // The file was opened with size 0; later reads are given the length that was really saved.
    if (isFile != 0) size = written;

    // The new leg is planned with the criterion the route itself carries, not with the one now in
    // the request. The request's own value returns at the end on success and on failure.
    const uint32_t savedCriterion = table->criterion;
    table->criterion = list->criterion;
    // Kept aside because list->count is zeroed next, and the number of old legs later decides
    // whether there are any to load behind the new one.
    const uint32_t legs = list->count;
    std::memset(list->sections, 0, legs * sizeof(RouteSection));
    list->count = 0;
    plan->replanning = 1;
    plan->replanMode = mode;
    for (SearchEndpointList& l : plan->lists)
        std::memset(&l, 0, sizeof l);
    std::memset(&plan->source, 0, sizeof plan->source);
    std::memset(&plan->target, 0, sizeof plan->target);
    // A car on no road (never matched, or off road) starts where its position snaps.
    const bool onRoad = car->link != 0 && car->link != NO_START_LINK && car->cell != 0;
    plan->source.link = onRoad ? car->link : NO_START_LINK;
    plan->source.cell = onRoad ? car->cell : 0;

    RoutePlan_Progress(nav, PROGRESS_PLAN_BEGINS);
    bool planned = false;
    // Here 0 means failure, unlike the planning calls around it, where 0 is success.
    if (RoutePlan_AllocSearchBuffers(nav) == 0) {
        result = ROUTE_NO_MEMORY;
    } else {
        RoutePlan_ClearRoute(nav);
        result = RoutePlan_PlanLeg(nav, 0, &from, &to);
        planned = result == 0;
    }
    // Comes before the later legs are loaded: RoutePlan_RestoreRoute appends behind the last
    // record and refuses a leg that is not the last in the list.
    if (planned && rejoin >= 0) {
        Rewind(store, isFile);
        result = RoutePlan_RestoreRoute(nav, isFile, 0, rejoin, store, size, nullptr);
    }
    if (planned && result == 0 && legs >= 2) {
        Rewind(store, isFile);
        result = RoutePlan_LoadRoute(nav, uint16_t(isFile), 0, store, size, nullptr);
    }
    if (result != 0) {
        // Whatever failed, the old route comes back whole (without its passed legs).
        Rewind(store, isFile);
        // The code of this load is not looked at, so the caller gets the error that stopped the
        // re-plan.
        RoutePlan_LoadRoute(nav, uint16_t(isFile), -1, store, size, nullptr);
    }
    FreeSearchMemory(plan);
    table->criterion = savedCriterion;
    plan->replanning = 0;
    plan->replanMode = 0;
    RoutePlan_CloseBackupStore(nav, store, isFile);
    RoutePlan_Progress(nav, result == 0                 ? PROGRESS_ALL_LEGS
                            : result == ROUTE_CANCELLED ? PROGRESS_CANCELLED
                                                        : PROGRESS_FAILED);
    return result;
}

// While RoutePlan_IsReplanBlocked gives 1 nothing is planned, and the 0 returned then looks the
// same as a finished re-plan.
int32_t RoutePlan_ReplanFull() {
    if (RoutePlan_IsReplanBlocked(GetNavContext()) != 0) return 0;
    return RoutePlan_Replan(1);
}

int32_t RoutePlan_ReplanJoin() {
    if (RoutePlan_IsReplanBlocked(GetNavContext()) != 0) return 0;
    return RoutePlan_Replan(2);
}

// Finds the first branching record from the car onward, adds the road the route takes out of it to
// plan->avoidAhead and plans again. The list outlives the call, so repeated calls at one junction
// rule out one more road each time until it starts afresh.
int32_t RoutePlan_ReplanAvoidingAhead() {
    NavContext* nav = GetNavContext();
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (plan == nullptr || plan->waypoints == nullptr || RoutePlan_IsReplanBlocked(nav) == 0 ||
        !HasRoute(plan))
        return -1;
    const VehicleState* car = nav->vehicle;
    uint16_t section = ROUTE_INDEX_NONE, record = ROUTE_INDEX_NONE;
    LocateLinkOnRoute(car->cell, int16_t(car->link), int32_t((car->flags >> 29) & 1u), &section,
                      &record);
    const RouteSectionList& list = *plan->route->list;
    if (section == ROUTE_INDEX_NONE || record == ROUTE_INDEX_NONE || section >= list.count)
        return -1;
    const RouteSection& leg = list.sections[section];
    const uint32_t count = RouteSectionLinkCount(leg);
    // The low five bits of lengthWord give the number of links at the record's end node; 0 or 1
    // offers no choice, so the walk goes on.
    uint32_t k = record;
    while (k < count && (RouteSectionLink(list, leg, k)->lengthWord & 0x1Fu) <= 1)
        ++k;
    // No branching node ahead on this leg, or only at its end: no road to avoid, no re-plan.
    if (k + 1 >= count) return -1;
    const RouteLinkRecord& junction = *RouteSectionLink(list, leg, k);
    const RouteLinkRecord& next = *RouteSectionLink(list, leg, k + 1);
    const int32_t branches = int32_t(junction.lengthWord & 0x1Fu);
    AvoidAheadList& ahead = plan->avoidAhead;
    const bool same = ahead.node == int16_t(junction.endNode) && ahead.cell == junction.cell;
    const int32_t room = int32_t(sizeof ahead.links / sizeof ahead.links[0]);
    // Starts afresh at another junction, when just one branch would be left, or when the array is
    // full. With 4 branches three calls fill entries 0 to 2, and the fourth finds a count of 3,
    // clears the list and uses entry 0 again. This also keeps the index below within the array.
    if (ahead.count > 0 && (!same || ahead.count >= branches - 1 || ahead.count >= room))
        std::memset(&ahead, 0, sizeof ahead);
    ahead.node = int16_t(junction.endNode);
    ahead.cell = junction.cell;
    AvoidedLinkEntry& e = ahead.links[ahead.count];
    std::memset(&e, 0, sizeof e);
    // The road leaving the junction lies in its own record's cell, which may be the next one.
    const uint32_t level = RouteLinkLevel(next);
    // Levels 1, 2, 4 and 5 use slots 0 to 3, as there is no slot for level 3.
    const int32_t slot = level == 5 ? 3 : level == 4 ? 2 : level == 2 ? 1 : 0;
    e.cells[slot] = next.cell;
    e.links[slot] = next.link;
    RoutePlan_DescribeLink(nav, next.cell, int16_t(next.link), &e);
    e.avoidLevel = 7;
    e.direction = 2;
    ++ahead.count;

    RouteRequest* table = plan->waypoints;
    // The avoid list replaces the request's own one only during this re-plan; pointer and count
    // are put back whatever the result.
    void* ownLinks = table->avoidedLinks;
    const uint16_t ownCount = table->avoidedLinkCount;
    table->avoidedLinks = ahead.links;
    table->avoidedLinkCount = uint16_t(ahead.count);
    // Called directly because RoutePlan_ReplanFull would return 0 at once: this function requires
    // the very state in which that one does nothing.
    const int32_t result = RoutePlan_Replan(1);
    table->avoidedLinks = ownLinks;
    table->avoidedLinkCount = ownCount;
    return result;
}

// Looks at records from `from` up to but not including `to`, cut at the end of the leg. A `from`
// given by the caller counts in section 0, while -1 takes both section and record from the car's
// place on the route.
int32_t RoutePlan_JunctionAhead(int32_t from, int32_t to) {
    NavContext* nav = GetNavContext();
    RoutePlanContext* plan = GetRoutePlan(nav);
    if (!HasRoute(plan)) return -1;
    if (RoutePlan_IsReplanBlocked(nav) == 0) return 0;
    const RouteSectionList& list = *plan->route->list;
    uint32_t section = 0;
    if (from == -1) {
        const VehicleState* car = nav->vehicle;
        uint16_t s = ROUTE_INDEX_NONE, r = ROUTE_INDEX_NONE;
        LocateLinkOnRoute(car->cell, int16_t(car->link), int32_t((car->flags >> 29) & 1u), &s, &r);
        if (s == ROUTE_INDEX_NONE || r == ROUTE_INDEX_NONE || s >= list.count) return 0;
        section = s;
        from = r;
    }
    if (from < 0 || from >= to) return 0;
    const RouteSection& leg = list.sections[section];
    const int32_t count = int32_t(RouteSectionLinkCount(leg));
    for (int32_t k = from; k < to && k < count; ++k) {
        const RouteLinkRecord* r = RouteSectionLink(list, leg, uint32_t(k));
        // Stays 0 if the call below does not set it, so such a cell is treated as one without base
        // data.
        int32_t base = 0;
        CellHasBaseData(int32_t(r->cell), &base);
        const uint32_t links = r->lengthWord & 0x1Fu;
        // Three links make a junction in any cell, but two are enough only where the cell has no
        // base data.
        if (links > 2 || (links > 1 && base == 0)) return 1;
    }
    return 0;
}
