// The tools' work on the kit's large card (make_poi_card --synthetic-pois 100000 --seed 1):
//   AroundPoiSearch  SearchAroundPoiCategories (three categories, 30 each, 2,000 m) at 1,000
//                    seeded points of the card; the three kinds are the card's most common ones
//                    (its synthetic kinds need not hold car parks), p50 and p99 per search;
//   Screenshot       WriteBmpFile of one 800 x 480 frame into a file of the card's folder.
// No peer does this work.
#include <benchmark/benchmark.h>

#include "bench/bench_card.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "hmi/resource_file.h"
#include "hmi/screens/menus/settings/around_poi.h"
#include "hmi/screens/menus/tools/debug_aids.h"
#include "mapdb/map_instance.h"
#include "platform/scratch.h"
#include "port/win_file.h"
#include "tests/build_paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Card {
    std::string folder;
    std::vector<std::pair<int32_t, int32_t>> pois;
    std::vector<uint32_t> kinds; // the three most common
    BenchCardMap map;
    std::unique_ptr<MainSettings> settings = std::make_unique<MainSettings>();
};

// Built on the first call and kept for the process's life, as nothing deletes it. If the card
// can't be made, the half-filled object is still returned and stays that way, so callers test pois
// and kinds rather than the pointer.
Card* TheCard() {
    static Card* card = [] {
        auto* c = new Card;
        c->folder = MakeBenchPoiCard("tools");
        if (c->folder.empty()) return c;
        std::map<uint32_t, int32_t> counts;
        for (const BenchPoiRow& r : ReadBenchPoiTable(c->folder + ".pois.tsv")) {
            ++counts[r.kind];
            c->pois.push_back({r.x, r.y});
        }
        std::vector<std::pair<int32_t, uint32_t>> order;
        // The count is negated so that an ascending sort puts the most common kind first; equal
        // counts fall back to the lower kind. Kind 5 seen 40 times and kind 7 seen 90 times sort
        // as (-90, 7), (-40, 5).
        for (const auto& [kind, n] : counts)
            order.push_back({-n, kind});
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < 3 && i < order.size(); ++i)
            c->kinds.push_back(order[i].second);
        StartBenchCardMap(c->folder, &c->map);
        OpenMapInstance(GetMapInstance());
        return c;
    }();
    return card;
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void AroundPoiSearch(benchmark::State& state) {
    Card* card = TheCard();
    // Fewer than three kinds would make the category loop below read past the end of kinds.
    if (card->pois.empty() || card->kinds.size() < 3) {
        state.SkipWithError("the large card could not be made (make_poi_card)");
        return;
    }
    // The settings belong to the card, which is never freed, so the global stays valid after this
    // function returns.
    g_MainSettings = card->settings.get();
    AroundPoiSettings& a = g_MainSettings->AroundPoiSettings;
    a.radius = 2000;
    for (int32_t i = 0; i < 3; ++i) {
        a.category[i] = card->kinds[size_t(i)];
        a.enabled[i] = 1;
    }
    // The fixed seed picks the same points in each run on the same card. Each is the position of a
    // POI, and one may be drawn twice.
    std::mt19937 rng(2000);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t i = 0; i < 1000; ++i)
        points.push_back(card->pois[rng() % card->pois.size()]);
    std::vector<double> ms;
    int64_t found = 0;
    for (auto _ : state) {
        // Emptied on each pass, so the counters describe the last pass only.
        ms.clear();
        found = 0;
        for (const auto& [x, y] : points) {
            const auto t = std::chrono::steady_clock::now();
            SearchAroundPoiCategories(x, y);
            // The time is taken before the results are counted, which keeps the counting out of
            // the percentiles.
            ms.push_back(Since(t));
            for (int32_t k = 0; k < 3; ++k)
                found += AroundPoiCount(a, k);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    // With 1,000 samples this is index 990 of the sorted times, and the median above is index 500.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["results_per_search"] = double(found) / double(ms.size());
}

void Screenshot(benchmark::State& state) {
    std::vector<uint8_t> scratch(SCRATCH_BYTES);
    // The global borrows this function's local buffer, so it is cleared before the vector goes
    // away.
    g_ScratchBuffer = scratch.data();
    std::vector<uint16_t> frame(800 * 480);
    // Gives neighbouring pixels unlike values: the product is shifted first, then cut to 16 bits,
    // so pixel 1 becomes 7100.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t(i * 2654435761u >> 9);
    // Through the file layer: the card's folder as the program names it.
    const std::string folder = "/tmp/navi-bench-tools-shot-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    port::MountCard(folder);
    const std::string path = std::string(port::kDefaultProgramFolder) + "\\0.bmp";
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t = std::chrono::steady_clock::now();
        if (WriteBmpFile(path.c_str(), 800, 480, frame.data()) != 0) {
            // Leaves by break, not return, so the folder is still removed and the scratch pointer
            // cleared.
            state.SkipWithError("the screenshot was not written");
            break;
        }
        ms.push_back(Since(t));
    }
    std::filesystem::remove_all(folder);
    g_ScratchBuffer = nullptr;
    // A failure on the first write leaves no sample to take a median from.
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
}

} // namespace

// One iteration is the whole pass over 1,000 points, so the reported time is for all of them; the
// counters hold the time per search.
BENCHMARK(AroundPoiSearch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Screenshot)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
