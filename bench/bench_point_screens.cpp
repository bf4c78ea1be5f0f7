// The point screens' work, the whole system in the end-to-end harness on the drive card (the
// sample card with the kit's navigation planned at start-up, as bench_route_screens lays it):
// DescribePosition at 1,000 seeded points over the card's POIs' box (each call timed on the main
// thread; p50 and p99), DistrictPathAtPoint answered from its cache (the same point again) and
// searched (points 200 m apart), and a full paint of 573 over the route with its labels (the map
// drawn whole each time, presented). No peer does this work.
#include "bench/screen_bench.h"
#include "tools/pluginkit/plugin_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace screen_bench;

bool StartOnTheMap(benchmark::State& state, std::string* card) {
    return screen_bench::StartOnTheMap(state, "point-screens", Card::kDrive, card);
}

// 1,000 seeded points over the box of the card's POIs (x, y pairs).
std::vector<int32_t> SeededPoints() {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const BenchPoiRow& r : ReadBenchPoiTable(SampleCardTemplate() + ".pois.tsv")) {
        x0 = std::min(x0, r.x), x1 = std::max(x1, r.x), y0 = std::min(y0, r.y),
        y1 = std::max(y1, r.y);
    }
    std::vector<int32_t> xy;
    if (x0 >= x1 || y0 >= y1) return xy;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> dx(x0, x1), dy(y0, y1);
    for (int i = 0; i < 1000; ++i) {
        xy.push_back(dx(rng));
        xy.push_back(dy(rng));
    }
    return xy;
}

// Each call of `what` at the points, timed on the main thread: p50 and p99 in microseconds.
bool TimePlaceTexts(int32_t what, const std::vector<int32_t>& xy, std::vector<int64_t>* nanos) {
    auto fn =
        Entry<int32_t (*)(int32_t, const int32_t*, int32_t, int64_t*)>("NaviProbeTimedPlaceTexts");
    if (fn == nullptr) return false;
    nanos->assign(xy.size() / 2, 0);
    intptr_t ok = 0;
    HarnessOnMain(
        [&] { return intptr_t(fn(what, xy.data(), int32_t(nanos->size()), nanos->data())); }, &ok);
    return ok == 1;
}

void BM_DescribePosition(benchmark::State& state) {
    const std::vector<int32_t> xy = SeededPoints();
    std::string card;
    if (xy.empty()) {
        state.SkipWithError("the sample card has no POIs");
        return;
    }
    if (!StartOnTheMap(state, &card)) return Stop(card);
    std::vector<int64_t> nanos;
    for (auto _ : state)
        if (!TimePlaceTexts(0, xy, &nanos)) state.SkipWithError("no probe");
    state.counters["p50_ms"] = Percentile(nanos, 0.5) * 1e-6;
    state.counters["p99_ms"] = Percentile(nanos, 0.99) * 1e-6;
    Stop(card);
}
BENCHMARK(BM_DescribePosition)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DistrictPathAtPoint(benchmark::State& state) {
    std::vector<int32_t> xy = SeededPoints();
    std::string card;
    if (xy.empty()) {
        state.SkipWithError("the sample card has no POIs");
        return;
    }
    if (!StartOnTheMap(state, &card)) return Stop(card);
    // Hits: every point asked twice, the second answer timed. Misses: the points as they come
    // (far apart), each one searched.
    std::vector<int32_t> twice;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        for (int k = 0; k < 2; ++k) {
            twice.push_back(xy[i]);
            twice.push_back(xy[i + 1]);
        }
    std::vector<int64_t> all, hits, misses;
    for (auto _ : state) {
        if (!TimePlaceTexts(1, twice, &all) || !TimePlaceTexts(1, xy, &misses))
            state.SkipWithError("no probe");
    }
    for (size_t i = 1; i < all.size(); i += 2)
        hits.push_back(all[i]);
    state.counters["hit_p50_us"] = Percentile(hits, 0.5) * 1e-3;
    state.counters["hit_p99_us"] = Percentile(hits, 0.99) * 1e-3;
    state.counters["miss_p50_us"] = Percentile(misses, 0.5) * 1e-3;
    state.counters["miss_p99_us"] = Percentile(misses, 0.99) * 1e-3;
    Stop(card);
}
BENCHMARK(BM_DistrictPathAtPoint)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PointMap573FullPaint(benchmark::State& state) {
    std::string card;
    if (!StartOnTheMap(state, &card)) return Stop(card);
    auto act = Entry<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>("NaviProbePointMapAction");
    if (act == nullptr) {
        state.SkipWithError("no probe");
        return Stop(card);
    }
    // A dealer of the card, its labels and the planned route around it.
    HarnessOnMain([&] { return intptr_t(act(3, 419390702, 169808653, 0)); });
    HarnessOnMain([&] { return intptr_t(act(0, 573, 615, 0)); });
    HarnessAdvance(300);
    if (Screen() != 573)
        state.SkipWithError("573 did not open");
    else
        TimeFullRedraws(state);
    Stop(card);
}
BENCHMARK(BM_PointMap573FullPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The partner's layer at its most: 200 dealers of the card's province spread over the frame the
// map draws at scale level 1, each with an icon and a name. A first start finds where that frame
// lies; the card's own file is replaced before the second, whose draws over the frame are timed.
using PluginDraws = int64_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t*);

void BM_PluginPoiDraw(benchmark::State& state) {
    constexpr int32_t kProvince = 990000;
    std::string card;
    if (!StartOnTheMap(state, "plugin-draw", Card::kSample, &card)) return Stop(card);
    int32_t out[4] = {};
    intptr_t micros = -1;
    PluginDraws draws = nullptr;
    if ((draws = Entry<PluginDraws>("NaviProbeTimedPluginDraws")) == nullptr ||
        !HarnessOnMain([&] { return intptr_t(draws(1, 0, 0, 0, out)); }, &micros) || micros < 0) {
        state.SkipWithError("the program did not start, or no probe");
        Stop(card);
        return;
    }
    int32_t result = 0;
    HarnessStop(&result);
    const int32_t x = out[1], y = out[2];
    KitPluginFile file;
    KitPluginDistrict district;
    district.code = kProvince;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> dx(-2000, 2000), dy(-1200, 1200);
    for (int i = 0; i < 200; ++i) {
        const std::u16string name = u"经销商" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                    std::u16string(1, char16_t(u'0' + i % 10));
        district.points.push_back({x + dx(rng), y + dy(rng), 1922, name, name + u"店"});
    }
    file.districts = {district};
    if (!WritePluginFile(card + "/NAVIPLUGIN.PXD", file) ||
        !StartPastTheNotice(card, Card::kSample) ||
        (draws = Entry<PluginDraws>("NaviProbeTimedPluginDraws")) == nullptr) {
        state.SkipWithError("the second start failed");
        Stop(card);
        return;
    }
    for (auto _ : state) {
        HarnessOnMain([&] { return intptr_t(draws(1, x, y, 100, out)); }, &micros);
        state.SetIterationTime(double(micros) * 1e-6 / 100);
    }
    if (micros < 0 || out[0] != 200 || out[1] != x || out[2] != y)
        state.SkipWithError(("the frame is not over the 200 points: loaded " +
                             std::to_string(out[0]) + ", centre " + std::to_string(out[1]) + " " +
                             std::to_string(out[2]))
                                .c_str());
    state.counters["loaded"] = out[0];
    state.counters["cpu_us"] = double(out[3]) / 100;
    Stop(card);
}
BENCHMARK(BM_PluginPoiDraw)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
