// The whole system on the large card (NAVI_LARGE_CARD: the kit's 10 x 10 tiled card,
// scripts/large_card.sh) beside the sample card (NAVI_SAMPLE_CARD, default the tests' card in
// build/test-cards/sample), through the real start-up in the end-to-end harness:
// - start-up to the main map (wall time of the start and seven seconds of the virtual clock, the
//   start-up notice off);
// - a forced frame of each card's `dense` view at every scale level (wall time of the map view's
//   drawing request on the program's main thread, median of five);
// - on the large card, a long guided drive: the route simulation along a plan from the home
//   position in the south-western copy to the same place five copies north and one east (about
//   124 km, past where the planner climbs the road levels), half an hour of it on the virtual
//   clock; the peak resident memory of the process
//   and where it lies (the mappings' resident bytes by kind), with the map pool's figures.
// Each card is laid as a copy whose map files are hard links (none is written).
#include "bench/large_card.h"
#include "bench/process_memory.h"
#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/framekit/named_views.h"
#include "tools/stylekit/stylekit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

using large_card::CardOf;
using large_card::LayCard;
using large_card::RemoveCard;
using process_memory::ResidentByKind;
using process_memory::StatusKb;

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class Fn>
Fn Entry(const char* name) {
    return LoadedEntry<Fn>(NaviProbedLibraryPath(), name);
}

int32_t Screen() {
    auto fn = Entry<int32_t (*)()>("NaviProbeScreen");
    intptr_t screen = -1;
    if (fn == nullptr || !HarnessOnMain([&] { return intptr_t(fn()); }, &screen)) return -1;
    return int32_t(screen);
}

// Starts the program on the card and runs its start-up: the wall time until it waits on the main
// map, or a negative value when the main map is not current then. The program is asked only
// after the start-up's seven seconds of the virtual clock (the splash's timed pause answers no
// call).
double StartToMainMap(const std::string& card, const std::string& logs = "",
                      bool simulate = false) {
    HarnessOptions options;
    options.card = card;
    options.logFolder = logs;
    options.simulate = simulate;
    const double t0 = NowMs();
    if (HarnessStart(options) != kHostOk) return -1;
    for (int i = 0; i < 70 && HarnessRunning(); ++i)
        HarnessAdvance(100);
    const double ms = NowMs() - t0;
    return Screen() == 568 ? ms : -1;
}

void BM_StartUpToMainMap(benchmark::State& state) {
    const std::string card = LayCard(int(state.range(0)), true);
    if (card.empty()) {
        state.SkipWithError("no card (NAVI_LARGE_CARD, NAVI_SAMPLE_CARD)");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = StartToMainMap(card);
        int32_t result = -99;
        HarnessStop(&result);
        if (ms < 0) {
            state.SkipWithError("the main map did not come");
            break;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    RemoveCard(card);
    std::sort(times.begin(), times.end());
    if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2];
}
BENCHMARK(BM_StartUpToMainMap)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("large")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Frames of the card's `dense` view at every scale level; one benchmark per card, a counter per
// level (median ms of five forced frames).
void BM_FrameAtEveryScaleLevel(benchmark::State& state) {
    const int which = int(state.range(0));
    const std::string card = LayCard(which, true);
    std::vector<NamedView> views;
    if (card.empty() || !ReadNamedViews(CardOf(which) + ".views.txt", &views) ||
        FindNamedView(views, "dense") == nullptr) {
        state.SkipWithError("no card or no views beside it");
        RemoveCard(card);
        return;
    }
    const NamedView dense = *FindNamedView(views, "dense");
    if (StartToMainMap(card) < 0) {
        state.SkipWithError("the main map did not come");
        RemoveCard(card);
        return;
    }
    auto draw = Entry<int32_t (*)(NaviMapDrawProbe*)>("NaviProbeMapDraw");
    const StyleSpec style = SampleStyle();
    std::vector<uint16_t> pixels;
    for (auto _ : state) {
        for (int32_t level = 0; level < 15; ++level) {
            NamedView v = dense;
            v.scale = style.scaleBands2d[size_t(level == 14 ? 15 : level)];
            DrawNamedView(draw, v, 1, &pixels); // cells loaded
            std::vector<double> ms;
            for (int k = 0; k < 5; ++k) {
                const double t0 = NowMs();
                DrawNamedView(draw, v, 1, &pixels);
                ms.push_back(NowMs() - t0);
            }
            std::sort(ms.begin(), ms.end());
            char name[48];
            std::snprintf(name, sizeof name, "L%02d_1:%d_ms", level, v.scale);
            state.counters[name] = ms[2];
        }
    }
    int32_t result = -99;
    HarnessStop(&result);
    RemoveCard(card);
}
BENCHMARK(BM_FrameAtEveryScaleLevel)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("large")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_LongDrivePeakMemory(benchmark::State& state) {
    const std::string card = LayCard(1, false);
    if (card.empty()) {
        state.SkipWithError("no large card (NAVI_LARGE_CARD)");
        return;
    }
    if (!large_card::SaveLongNavigation(card)) {
        state.SkipWithError("make_params --route-temp");
        RemoveCard(card);
        return;
    }
    const int64_t before = StatusKb("VmHWM:");
    const std::string logs = card + "-log";
    for (auto _ : state) {
        HarnessOptions options;
        options.card = card;
        options.logFolder = logs;
        options.simulate = true;
        if (HarnessStart(options) != kHostOk) break;
        // The start-up's seven seconds first: its splash pause answers no call.
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        PastTheStartUpScreens();
        NaviGuidanceProbe g{};
        auto guidance = Entry<int32_t (*)(NaviGuidanceProbe*)>("NaviProbeGuidance");
        auto read = [&] {
            intptr_t ok = 0;
            HarnessOnMain([&] { return intptr_t(guidance(&g)); }, &ok);
            return g.toDestination;
        };
        const int32_t atStart = read();
        for (int32_t s = 0; s < 1800 && HarnessRunning(); ++s)
            HarnessAdvance(1000);
        const int32_t atEnd = read();
        NaviMapPoolProbe pool{};
        auto poolFn = Entry<int32_t (*)(NaviMapPoolProbe*)>("NaviProbeMapPool");
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(poolFn(&pool)); }, &ok);
        const std::map<std::string, int64_t> kinds = ResidentByKind(card);
        state.counters["route_km"] = double(atStart) / 1000; // 0: the start-up planned none
        state.counters["driven_km"] = double(atStart - atEnd) / 1000;
        state.counters["peak_rss_mb"] = double(StatusKb("VmHWM:")) / 1024;
        state.counters["rss_before_start_mb"] = double(before) / 1024;
        for (const auto& [kind, kb] : kinds)
            state.counters["now_" + kind + "_mb"] = double(kb) / 1024;
        state.counters["pool_mb"] = double(pool.poolBytes) / 1048576;
        state.counters["units_peak_mb"] = double(pool.peakBytes) / 1048576;
        state.counters["units_loaded"] = pool.loaded;
        state.counters["units_evicted"] = pool.evicted;
        state.counters["units_reloaded"] = pool.reloaded;
        int32_t result = -99;
        HarnessStop(&result);
    }
    RemoveCard(card);
}
BENCHMARK(BM_LongDrivePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
