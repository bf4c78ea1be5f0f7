// The public-transport planner on the sample card's synthetic network (its map compiled from
// the extract, the network drawn over its bus stops and roads): TransitPlanBetweenStations over
// 1,000 seeded station pairs, direct rides and up to two changes, without walking and with
// 300 m. No peer: no library plans over this file format. µs per pair.
#include <benchmark/benchmark.h>

#include "bench/bench_card.h"
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "search/transit/transit_context.h"
#include "search/transit/transit_plan.h"

#include <random>
#include <vector>

namespace {

struct Card {
    std::string folder;
    std::vector<uint8_t> memory;
    NavContext nav{};
    TransitContext context{};
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::vector<uint8_t> work = std::vector<uint8_t>(512 * 1024);
};

Card* TheCard() {
    static Card* card = [] {
        auto* c = new Card;
        c->folder = MakeBenchCard("transit", "bash " + NaviSourceDir() +
                                                 "/tools/transitkit/make_transit_card.sh " +
                                                 NaviBinaryDir() + "/tools");
        if (c->folder.empty() || port::MountCard(c->folder) != 1) return c;
        c->memory.assign((8u << 20) + 16, 0);
        std::snprintf(c->nav.programFolder, sizeof c->nav.programFolder, "%s",
                      port::kDefaultProgramFolder);
        c->nav.mapInstance = reinterpret_cast<MapInstance*>(
            (reinterpret_cast<uintptr_t>(c->memory.data()) + 15) & ~uintptr_t(15));
        c->nav.mapInstanceSize = 8u << 20;
        g_NavContext = &c->nav;
        InitMapDatabase(&c->nav);
        c->nav.transitSearch = &c->context;
        if (TransitOpen(&c->nav) != 0 || TransitIsReady() != 0) return c;
        std::mt19937 random(70);
        uint32_t n = uint32_t(TransitGetStationCount(&c->nav));
        for (int i = 0; i < 1000 && n > 0; ++i)
            c->pairs.push_back({random() % n, random() % n});
        return c;
    }();
    return card;
}

void BM_PlanBetweenStations(benchmark::State& state) {
    Card* c = TheCard();
    if (c->pairs.empty()) {
        state.SkipWithError("no sample card with a network (the extract or the kit is missing)");
        return;
    }
    const int32_t walk = int32_t(state.range(0));
    size_t i = 0;
    int64_t routes = 0;
    for (auto _ : state) {
        const auto [a, b] = c->pairs[i++ % c->pairs.size()];
        TransitRoute out[TRANSIT_ROUTE_CAPACITY];
        int32_t count = TRANSIT_ROUTE_CAPACITY;
        TransitPlanBetweenStations(a, b, 0, walk, out, &count, c->work.data(),
                                   int32_t(c->work.size()));
        routes += count;
        benchmark::DoNotOptimize(out);
    }
    state.counters["routes_per_pair"] =
        benchmark::Counter(double(routes) / double(state.iterations()));
}
BENCHMARK(BM_PlanBetweenStations)
    ->Arg(0)
    ->Arg(300)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
