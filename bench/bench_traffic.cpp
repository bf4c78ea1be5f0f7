// Traffic colours on the sample card (its map compiled from the cached OpenStreetMap extract with
// the kit's traffic data file, its styles from the card kit): the `dense` view at scale 20,000 on
// an 800x480 map surface with a traffic record on every stretch of the file, the units warm.
// TmcDrawTraffic alone per frame (timed inside the stage hook that draws it), the whole frame
// with traffic, and the same frame without.
#include "bench/bench_card.h"
#include "core/navcontext.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "render/overlay/tmc_traffic.h"
#include "render/view/draw_request.h"
#include "render/raster/pen_state.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"
#include "tests/build_paths.h"
#include "tools/framekit/named_views.h"
#include "tools/tmckit/traffic_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kW = 800, kH = 480, kScale = 20000;

struct Bench {
    bool tried = false, ready = false;
    std::vector<uint8_t> memory, block;
    NavContext nav{};
    std::vector<NamedView> views;
    Bytes records;
    int32_t stretches = 0;
    double trafficNs = 0;
    int64_t trafficCalls = 0;
    bool drawTraffic = true;
};

Bench& B() {
    static Bench b;
    return b;
}

void TrafficStage(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage != 2 || !B().drawTraffic) return;
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(TmcDrawTraffic(GetNavContext(), view, surface));
    B().trafficNs +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    ++B().trafficCalls;
}

int32_t Draw(const NamedView& v) {
    MapViewSetParams(0, 60, 60, 0);
    return MapViewDraw(v.centreX, v.centreY, 0, 0, kW - 1, kH - 1, kW / 2, kH / 2, kScale, 0, 1);
}

bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.tried) {
        if (!b.ready) state.SkipWithError("no sample map");
        return b.ready;
    }
    b.tried = true;
    const std::string card =
        MakeBenchCard("traffic", NaviBinaryDir() + "/tools/stylekit/make_styles");
    if (card.empty() || !ReadNamedViews(card + ".views.txt", &b.views)) {
        state.SkipWithError("no sample map: run scripts/fetch_osm_extract.sh and build the kit");
        return false;
    }
    port::MountCard(card);
    const uint32_t bytes = 7u << 20;
    b.memory.assign(bytes + 16, 0);
    b.block.assign(MapViewMemorySize(), 0);
    std::snprintf(b.nav.programFolder, sizeof b.nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    b.nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(b.memory.data()) + 15) & ~uintptr_t(15));
    b.nav.mapInstanceSize = bytes;
    b.nav.mapDraw = reinterpret_cast<MapDrawContext*>(b.block.data());
    g_NavContext = &b.nav;
    InitMapDatabase(&b.nav);
    MapDrawParams& p = b.nav.mapDraw->drawParams;
    p.screenWidth = kW;
    p.screenHeight = kH;
    p.dpiX = p.dpiY = 180;
    p.displaySurface = 2;
    p.mapSurface = 3;
    p.anchorSurface = 3;
    MapViewInit(&b.nav);
    GfxSetScreenSize(kW, kH, nullptr);
    if (GfxCreateContext() != 0) return false;
    // A record on every stretch of the file: each (code, level-1 cell) of the kit's table.
    std::ifstream tsv(card + ".traffic.tsv");
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    std::string line;
    while (std::getline(tsv, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        uint32_t code = 0, cell = 0;
        f >> code >> cell;
        pairs.insert({code, cell});
    }
    std::vector<KitTrafficRecord> list;
    for (const auto& [code, cell] : pairs)
        list.push_back({code, cell, uint8_t((list.size() * 37) % 100)});
    b.records = BuildTrafficRecords(list);
    b.stretches = int32_t(list.size());
    const TrafficLevelEntry table[3] = {{59, 10013}, {29, 10012}, {0, 10014}};
    TmcOverlayInit(&b.nav);
    TmcSetLevelTable(&b.nav, 3, table);
    if (TmcOpenFile(&b.nav, "\\Storage Card\\Navi\\TMC\\KIT\\LI.DAT") != 0 ||
        TmcSetTrafficRecords(&b.nav, b.records.data(), int32_t(list.size())) != 0)
        return false;
    MapViewSetStageHook(nullptr, TrafficStage);
    const NamedView* dense = FindNamedView(b.views, "dense");
    if (dense == nullptr) return false;
    Draw(*dense); // warms the units
    b.ready = true;
    return true;
}

void RunDense(benchmark::State& state, bool traffic) {
    if (!Prepare(state)) return;
    Bench& b = B();
    b.drawTraffic = traffic;
    b.trafficNs = 0;
    b.trafficCalls = 0;
    const NamedView& dense = *FindNamedView(b.views, "dense");
    for (auto _ : state)
        benchmark::DoNotOptimize(Draw(dense));
    if (traffic && b.trafficCalls > 0)
        state.counters["traffic_ms"] = b.trafficNs / double(b.trafficCalls) / 1e6;
    // The bands' pixels in the last frame (the levels' colours, marks aside).
    std::set<uint16_t> colours;
    for (int32_t style : {10012, 10013, 10014}) {
        const ScaleStyle* e = GetStyleForScale(&b.nav, 0, style, 0, 1);
        const auto* line =
            e != nullptr ? static_cast<const LineStyle*>(GetStyleRecord(&b.nav, 1, e->lineIndex))
                         : nullptr;
        if (line != nullptr)
            colours.insert(uint16_t(PaletteToRgb565(GetPaletteColor(line->colourIndex)) & ~1u));
    }
    const uint16_t* bits = GfxSurfaceBits(3);
    int64_t bands = 0;
    for (int32_t i = 0; bits != nullptr && i < kW * kH; ++i)
        bands += colours.count(uint16_t(bits[i] & ~1u));
    state.counters["band_pixels"] = double(bands);
    state.counters["records"] = b.stretches;
}

// The whole frame with traffic; traffic_ms is TmcDrawTraffic's share.
void BM_DenseFrameWithTraffic(benchmark::State& state) {
    RunDense(state, true);
}
void BM_DenseFrameWithoutTraffic(benchmark::State& state) {
    RunDense(state, false);
}

} // namespace

BENCHMARK(BM_DenseFrameWithTraffic)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_DenseFrameWithoutTraffic)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);

BENCHMARK_MAIN();
