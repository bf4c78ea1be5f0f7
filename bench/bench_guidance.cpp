// Guidance along the sample card's longest route (between its two road nodes farthest apart,
// criterion 1), one core, warm cell cache: RestartGuidance on the route, then
// UpdateGuidanceAtPosition for a car placed every 10 m along it as positioning publishes it. The
// figures are the median and the 99th percentile of one update (the thread's CPU time). No peer
// keeps this manoeuvre table per position, so the goals (under 0.1 ms a position) stand alone.
#include "bench/route_drive.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "routeplan/route_store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace longest_route;

void BM_GuidanceAlongLongestRoute(benchmark::State& state) {
    Bench& b = B();
    if (!Start(b, state, "guidance")) return;
    GuidanceContext* g = b.nav.guidance;
    std::vector<double> updates, restarts, builds;
    for (auto _ : state) {
        g_VehicleState.flags = 0;
        for (uint32_t s = 0; s < b.nav.route->list->count; ++s)
            b.nav.route->list->sections[s].marks &= ~(3u << 16);
        const double r0 = CpuMicros();
        if (RestartGuidance(&b.nav) != 0) {
            state.SkipWithError("guidance does not restart on the route");
            return;
        }
        restarts.push_back(CpuMicros() - r0);
        // The table built again from the ring's start, junction analyses and all.
        ResetUpcomingManeuvers(&b.nav);
        g->ring.cursor = 0;
        const double b0 = CpuMicros();
        BuildUpcomingManeuvers(&b.nav);
        builds.push_back(CpuMicros() - b0);
        if (RestartGuidance(&b.nav) != 0) {
            state.SkipWithError("guidance does not restart on the route");
            return;
        }
        double driven = 0;
        for (int32_t step = 0; step < 50000 && NextPlace(g, 10, &g_VehicleState); ++step) {
            const double t0 = CpuMicros();
            const int32_t rc = UpdateGuidanceAtPosition(&b.nav);
            updates.push_back(CpuMicros() - t0);
            if (rc != 0) break;
            driven += 10;
        }
        state.counters["driven_m"] = driven;
    }
    std::sort(updates.begin(), updates.end());
    std::sort(restarts.begin(), restarts.end());
    if (!updates.empty()) {
        state.counters["update_p50_us"] = updates[updates.size() / 2];
        state.counters["update_p99_us"] = updates[updates.size() * 99 / 100];
        state.counters["updates"] = double(updates.size());
    }
    if (!restarts.empty()) state.counters["restart_p50_us"] = restarts[restarts.size() / 2];
    std::sort(builds.begin(), builds.end());
    if (!builds.empty()) state.counters["build_p50_us"] = builds[builds.size() / 2];
}
BENCHMARK(BM_GuidanceAlongLongestRoute)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
