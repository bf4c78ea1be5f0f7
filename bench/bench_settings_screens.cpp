// The settings pages' paints, the whole system in the end-to-end harness on the sample card: a
// pass of the sound page's knob drag (the page redrawn and presented, as the drag loop does on
// every frame) and a page of the map content list with its category symbols, each timed on the
// main thread around RedrawScreen. No peer does this work.
#include "bench/screen_bench.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace screen_bench;

// The sample card past the start-up notice, with the settings page `screen` opened from the
// settings menu.
bool StartOnPage(benchmark::State& state, int32_t screen, std::string* card) {
    if (!StartOnTheMap(state, "settings-screens", Card::kSample, card)) return false;
    if (!OpenRow(598, 568) || !OpenRow(screen, 598)) {
        state.SkipWithError("the page did not open");
        return false;
    }
    return true;
}

void BM_SoundPageDragPass(benchmark::State& state) {
    std::string card;
    if (StartOnPage(state, 602, &card)) TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_SoundPageDragPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MapContentPageWithSymbols(benchmark::State& state) {
    std::string card;
    if (StartOnPage(state, 599, &card)) TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_MapContentPageWithSymbols)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
