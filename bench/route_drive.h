// The benchmarks' longest route on the sample card: the engines started on the card, the route
// planned between the two road nodes farthest apart that plan (criterion 1), and the car placed
// along it as positioning publishes it.
#pragma once

#include "bench/bench_card.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "port/win_file.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

namespace longest_route {

inline constexpr uint32_t kMapBytes = 7u << 20;

// Processor time of the calling thread alone, so time spent waiting or in other threads does not
// count. 2 s and 500 ns give 2000000.5.
inline double CpuMicros() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// nav points into the three buffers and request at points, so a Bench has to stay where it is
// while the engines use it.
struct Bench {
    bool ready = false;
    std::string card;
    std::vector<uint8_t> memory, planner, guidance;
    NavContext nav{};
    RoutePointXY from{}, to{};
    RouteRequest request{};
    RoutePointXY points[1];
};

inline Bench& B() {
    // A single instance that lives to the program's end, since g_NavContext keeps pointing at its
    // nav.
    static Bench b;
    return b;
}

// name: the card's folder name, as MakeBenchCard's.
inline bool Start(Bench& b, benchmark::State& state, const std::string& name) {
    // Set only after a route has planned, so a failed start is tried afresh. Once it is set, later
    // calls keep the first card, whatever name they pass.
    if (b.ready) return true;
    const std::string card = MakeBenchCard(name);
    b.card = card;
    if (card.empty()) {
        state.SkipWithError("no sample card (scripts/fetch_osm_extract.sh)");
        return false;
    }
    port::MountCard(card);
    // The 16 spare bytes leave room to round the start up to a multiple of 16: an address ending
    // in 0x08 moves on to the next one ending in 0x10.
    b.memory.assign(kMapBytes + 16, 0);
    b.planner.assign(RoutePlanContextSize() + 16, 0);
    b.guidance.assign(GuidanceContextSize() + 16, 0);
    std::snprintf(b.nav.programFolder, sizeof b.nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    b.nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(b.memory.data()) + 15) & ~uintptr_t(15));
    b.nav.mapInstanceSize = kMapBytes;
    b.nav.viaPointLimit = 10;
    b.nav.vehicle = &g_VehicleState;
    b.nav.routePlan =
        reinterpret_cast<RoutePlanContext*>((uintptr_t(b.planner.data()) + 15) & ~uintptr_t(15));
    b.nav.guidance =
        reinterpret_cast<GuidanceContext*>((uintptr_t(b.guidance.data()) + 15) & ~uintptr_t(15));
    g_NavContext = &b.nav;
    // Run from left to right; the first that does not return 0 keeps the later ones from starting.
    if (InitMapDatabase(&b.nav) != 0 || AllocPlannedRoute(&b.nav) != 0 ||
        InitRoutePlan(&b.nav) != 0 || InitGuidanceContext(&b.nav) != 0) {
        state.SkipWithError("the engines do not start on the card");
        return false;
    }
    SetRoutePlanMode(0);
    // The road nodes farthest apart: the pair among the extreme nodes in x, y, x + y and x - y.
    std::vector<int32_t> cells(4096);
    int32_t count = int32_t(cells.size());
    ListCellsInRect(1, 1, 400000000, 150000000, 440000000, 190000000, &count, cells.data());
    std::vector<RoutePointXY> extreme(8);
    // Lower than any coordinate key, so the first node read takes all eight places.
    std::vector<double> key(8, -1e300);
    for (int32_t i = 0; i < count && i < int32_t(cells.size()); ++i) {
        RoadView hv;
        if (hv.Open(cells[i], 6) != 0) continue;
        for (int32_t n = 1; n <= hv.u.nodeCount; ++n) {
            RoadNodeInfo node;
            if (!ReadRoadNode(hv.u, n, &node) || node.entryCount < 1) continue;
            const double x = node.x, y = node.y;
            // The negated keys find the smallest values with the same comparison: -x is largest
            // where x is smallest. A node at (3, 4) gives 3, -3, 4, -4, 7, -7, -1, 1.
            const double keys[8] = {x, -x, y, -y, x + y, -x - y, x - y, y - x};
            for (int k = 0; k < 8; ++k)
                if (keys[k] > key[k]) key[k] = keys[k], extreme[k] = {node.x, node.y};
        }
    }
    // The farthest pair that plans (an extreme node may lie on a road no car may take).
    std::vector<std::pair<double, std::pair<RoutePointXY, RoutePointXY>>> pairs;
    // All 64 ordered pairs, so each two nodes are tried in both directions. A node paired with
    // itself has distance 0 and falls under the limit below.
    for (const RoutePointXY& a : extreme)
        for (const RoutePointXY& c : extreme)
            pairs.push_back({DistanceMetres(a.x, a.y, c.x, c.y), {a, c}});
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& x, const auto& y) { return x.first > y.first; });
    bool planned = false;
    for (const auto& p : pairs) {
        // Sorted by falling distance, so every pair after this one is under 1000 m as well.
        if (p.first < 1000) break;
        b.from = p.second.first, b.to = p.second.second;
        b.points[0] = b.to;
        b.request = RouteRequest{};
        b.request.startX = b.from.x;
        b.request.startY = b.from.y;
        b.request.pointCount = 1;
        b.request.points = b.points;
        b.request.criterion = 1;
        if (StartRoutePlan(&b.request) == 0) {
            planned = true;
            state.counters["crow_m"] = p.first;
            break;
        }
    }
    if (!planned) {
        state.SkipWithError("no long route plans");
        return false;
    }
    b.ready = true;
    return true;
}

// The car's next place `step` metres on along the ring from its link's start.
inline bool NextPlace(GuidanceContext* g, double step, VehicleState* car) {
    const RouteLinkEntry* e = RingFirst(g);
    if (e == nullptr) return false;
    RoadLinkInfo info;
    if (GetRoadLinkInfo(e->cellId, EntryLink(*e), &info) != 0) return false;
    const double linkLength = LinkLengthM(info);
    // The entry's length is what remains to the link's end: with 350 m of 500 left and a step of
    // 20, along is 170.
    double along = linkLength - EntryLength(*e) + step; // from the link's start in travel order
    // Here the length runs to the section's end, not the link's. With endLength 300, 120 m left
    // and a step of 20 on a 500 m link, along is 500 - (120 + 200) + 20 = 200.
    if (EntrySectionEnd(*e))
        along = linkLength -
                (EntryLength(*e) + linkLength - g->ring.progress[EntrySection(*e)].endLength) +
                step;
    while (along > linkLength) {
        along -= linkLength;
        e = RingNext(g, e);
        if (e == nullptr || GetRoadLinkInfo(e->cellId, EntryLink(*e), &info) != 0) return false;
        // A new section may begin partway along its link. The part before its start is added: 120
        // m for an entry of 80 m on a 200 m link.
        if (EntrySection(*e) != EntrySection(*RingPrev(g, e)) && !EntrySectionEnd(*e))
            along += LinkLengthM(info) - EntryLength(*e);
    }
    LinkShape shape(info);
    if (shape.points == nullptr) return false;
    // Copied, because the points are reversed below when the link is travelled against its stored
    // order.
    std::vector<GeoPoint> pts(shape.points, shape.points + shape.count);
    const uint32_t d = EntryDirection(*e);
    if (d != 0) std::reverse(pts.begin(), pts.end());
    double at = 0;
    size_t i = 1;
    // Stops at the last point at the latest, so rounding in the lengths cannot carry i past the
    // end.
    for (; i + 1 < pts.size(); ++i) {
        const double s = DistanceMetres(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
        if (at + s >= along) break;
        at += s;
    }
    const double s = DistanceMetres(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    // With 100 m behind, along 130 and a segment of 40 m, t is 0.75. Points that coincide give 0
    // instead of a division by zero.
    const double t = s > 0 ? std::min(1.0, (along - at) / s) : 0;
    car->x = int32_t(pts[i - 1].x + t * (pts[i].x - pts[i - 1].x));
    car->y = int32_t(pts[i - 1].y + t * (pts[i].y - pts[i - 1].y));
    car->cell = e->cellId;
    car->link = EntryLink(*e);
    // Counted in stored order whichever way the car travels: against it, on a shape of 5 points, i
    // = 1 is segment 3, between stored points 3 and 4.
    car->segment = int16_t(d == 0 ? int32_t(i) - 1 : shape.count - 1 - int32_t(i));
    car->flags = 1u << 25 | 2u << 27 | (d == 0 ? 1u << 29 : 0u);
    return true;
}

} // namespace longest_route
