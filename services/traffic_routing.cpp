/*
 * Reads the traffic snapshot for two users. TrafficLevelAt expands a road link into base links and
 * looks each up by binary search over the sorted records. ApplyTrafficToRouting goes the other
 * way, from congested records to road links, and appends those to the avoided-link table of the
 * route request. The count from before is kept in s_SavedCount, so TrafficRestoreCostCount can cut
 * the appended entries off again; it must run before anything that should see the request without
 * traffic.
 */
#include "services/traffic_routing.h"

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"
#include "routeplan/road_levels.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_plan.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "render/overlay/tmc_traffic.h"

#include <cstring>

namespace {

constexpr uint16_t TRAFFIC_AVOID_LEVEL = 7;
constexpr uint16_t BOTH_DIRECTIONS = 2;

// The avoided-link count before traffic entries were appended; -1 means there is nothing to put
// back.
int32_t s_SavedCount = -1;

// Copied out with memcpy because a record is reached through a byte pointer, which promises no
// alignment for a 32-bit read.
uint32_t RecordCell(const uint8_t* r) {
    uint32_t v;
    std::memcpy(&v, r + 4, 4);
    return v;
}

uint32_t RecordCode(const uint8_t* r) {
    uint32_t v;
    std::memcpy(&v, r, 4);
    return v;
}

uint8_t RecordValue(const uint8_t* r) {
    return r[20];
}

// The table's room: its allocation is the larger one only with the traffic service configured.
int32_t TableCapacity() {
    return int32_t((g_NaviConfig.TrafficServiceEnabled != 0 ? AVOIDED_LINKS_BYTES_TRAFFIC
                                                            : AVOIDED_LINKS_BYTES) /
                   sizeof(AvoidedLinkEntry));
}

bool FarFrom(const GeoPoint& p, const RoutePoint& point) {
    return DistanceMetres(p.x, p.y, point.x, point.y) > TRAFFIC_AVOID_CLEAR_METRES;
}

// Clear of the route's own points and near the car.
bool Avoidable(const GeoPoint& p) {
    const MainSettings* s = g_MainSettings;
    if (s == nullptr) return false;
    if (!FarFrom(p, s->StartPoint) || !FarFrom(p, s->Destination)) return false;
    // An unset via point is skipped, since its coordinates mean nothing; the other via points are
    // not looked at.
    if (s->ViaPoints[0].valid == 1 && !FarFrom(p, s->ViaPoints[0])) return false;
    return DistanceMetres(p.x, p.y, g_VehicleState.x, g_VehicleState.y) < TRAFFIC_AVOID_NEAR_METRES;
}

} // namespace

int32_t TrafficLevelAt(uint32_t cell, int16_t link) {
    const uint8_t* records = nullptr;
    int32_t count = 0;
    if (IsTrafficDataStale() != 0 || GetTrafficSnapshotData(&records, &count) != 0 || count < 1)
        return -1;
    LinkTrafficPair pairs[TRAFFIC_BASE_LINKS];
    const int32_t n = ExpandLinkToBaseLinks(cell, link, pairs, TRAFFIC_BASE_LINKS);
    int32_t worst = -1;
    // Lowers worst when the record belongs to the wanted road; the result tells the caller whether
    // it did. Levels fall as traffic gets worse, so after a 2 and a 1 the answer is 1.
    auto take = [&](const uint8_t* r, uint32_t code) {
        if (RecordCode(r) != code) return false;
        const int32_t level = ClassifyTrafficSpeed(RecordValue(r));
        if (worst < 0 || level < worst) worst = level;
        return true;
    };
    for (int32_t k = 0; k < n && k < TRAFFIC_BASE_LINKS; ++k) {
        // Signed, like the sort: an unsigned comparison would send the search into the wrong half
        // for cells with the top bit set.
        const auto want = int32_t(pairs[k].cell);
        // The overlay sorted the records by cell (signed), then by falling value.
        int32_t low = 0, high = count - 1, found = -1;
        while (low <= high) {
            const int32_t mid = low + (high - low) / 2;
            const auto at = int32_t(RecordCell(records + size_t(mid) * TRAFFIC_RECORD_BYTES));
            if (at == want) {
                found = mid;
                break;
            }
            if (at < want)
                low = mid + 1;
            else
                high = mid - 1;
        }
        if (found < 0) continue;
        bool took = false;
        // The search may land anywhere in a run of records with the same cell, so the run is
        // walked from the hit in both directions.
        for (int32_t i = found;
             i >= 0 && int32_t(RecordCell(records + size_t(i) * TRAFFIC_RECORD_BYTES)) == want; --i)
            took |= take(records + size_t(i) * TRAFFIC_RECORD_BYTES, pairs[k].roadExtra);
        for (int32_t i = found + 1;
             !took && i < count &&
             int32_t(RecordCell(records + size_t(i) * TRAFFIC_RECORD_BYTES)) == want;
             ++i)
            take(records + size_t(i) * TRAFFIC_RECORD_BYTES, pairs[k].roadExtra);
    }
    return worst;
}

void ApplyTrafficToRouting() {
    s_SavedCount = -1;
    const uint8_t* records = nullptr;
    int32_t count = 0;
    if (IsTrafficDataStale() != 0 || GetTrafficForRouting() == 0 ||
        GetTrafficSnapshotData(&records, &count) != 0 || g_EngineParams == nullptr)
        return;
    RouteRequest& request = g_EngineParams->routeRequest;
    if (request.avoidedLinks == nullptr) return;
    // Taken as the count stands now: traffic entries still in the table from an earlier run would
    // be counted as the request's own.
    s_SavedCount = request.avoidedLinkCount;
    auto* table = static_cast<AvoidedLinkEntry*>(request.avoidedLinks);
    const int32_t capacity = TableCapacity();
    NavContext* nav = GetNavContext();
    for (int32_t i = 0; i < count && request.avoidedLinkCount < capacity; ++i) {
        const uint8_t* r = records + size_t(i) * TRAFFIC_RECORD_BYTES;
        if (ClassifyTrafficSpeed(RecordValue(r)) != 0) continue;
        LinkRef links[TRAFFIC_BASE_LINKS];
        int32_t found = TRAFFIC_BASE_LINKS;
        // A full list keeps the first 20.
        FindLinksByCode(int32_t(RecordCell(r)), RecordCode(r), &found, links);
        // Room is tested here as well as in the outer loop, because one record can add up to 20
        // entries.
        for (int32_t k = 0;
             k < found && k < TRAFFIC_BASE_LINKS && request.avoidedLinkCount < capacity; ++k) {
            GeoPoint points[2];
            int32_t n = 2;
            GetLinkShapePoints(int32_t(links[k].cell), links[k].link, &n, points);
            if (n < 1 || !Avoidable(points[0])) continue;
            // The slot just behind the counted entries. It becomes part of the table only when the
            // count rises below, so a link that cannot be described leaves nothing behind and the
            // next link reuses the slot.
            AvoidedLinkEntry& entry = table[request.avoidedLinkCount];
            std::memset(&entry, 0, sizeof entry);
            if (RoutePlan_DescribeLink(nav, links[k].cell, int16_t(links[k].link), &entry) != 0)
                continue;
            entry.avoidLevel = TRAFFIC_AVOID_LEVEL;
            entry.direction = BOTH_DIRECTIONS;
            ++request.avoidedLinkCount;
        }
    }
}

// Only the count shrinks; the bytes of the traffic entries stay in the table. The remembered count
// stays too, so a second call sets the same value.
void TrafficRestoreCostCount() {
    if (s_SavedCount >= 0 && g_EngineParams != nullptr)
        g_EngineParams->routeRequest.avoidedLinkCount = uint16_t(s_SavedCount);
}

void ClearTrafficCostTable() {
    // Nothing is left to put back.
    s_SavedCount = -1;
    if (g_EngineParams == nullptr) return;
    RouteRequest& request = g_EngineParams->routeRequest;
    // The cleared size follows the same configuration switch as TableCapacity; the larger size on
    // the smaller allocation would write past its end.
    if (request.avoidedLinks != nullptr)
        std::memset(request.avoidedLinks, 0,
                    g_NaviConfig.TrafficServiceEnabled != 0 ? AVOIDED_LINKS_BYTES_TRAFFIC
                                                            : AVOIDED_LINKS_BYTES);
    request.avoidedLinkCount = 0;
}

int32_t TrafficSavedCostCount() {
    return s_SavedCount;
}
