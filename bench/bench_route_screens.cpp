// The route screens' paints, the whole system in the end-to-end harness on the drive card (the
// sample card with the kit's unfinished navigation planned at start-up, as
// tests/e2e/drive_card.h lays it): the alternatives screen (578) with its four alternatives over
// the map, and a page step of the route details (636) over the route, each timed on the main
// thread around RedrawScreen (the paint and the presented frame). No peer does this work.
#include "bench/screen_bench.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace screen_bench;

bool StartOnTheMap(benchmark::State& state, std::string* card) {
    return screen_bench::StartOnTheMap(state, "route-screens", Card::kDrive, card);
}

void BM_AlternativesPaintWithFour(benchmark::State& state) {
    std::string card;
    if (!StartOnTheMap(state, &card)) return Stop(card);
    HarnessTap(591, 448); // the map's alternatives button
    HarnessAdvance(100);
    if (Screen() != 578)
        state.SkipWithError("the alternatives did not open");
    else
        TimeRedraws(state, 0);
    Stop(card);
}
BENCHMARK(BM_AlternativesPaintWithFour)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RouteDetailPageStep(benchmark::State& state) {
    std::string card;
    if (!StartOnTheMap(state, &card)) return Stop(card);
    HarnessTap(667, 448); // the map's details button
    HarnessAdvance(100);
    if (Screen() != 636)
        state.SkipWithError("the route details did not open");
    else
        TimeRedraws(state, 1);
    Stop(card);
}
BENCHMARK(BM_RouteDetailPageStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
