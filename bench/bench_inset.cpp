// The inset view of the next manoeuvre on the sample card: the car driven along the card's
// longest route, every place where guidance offers the turn view kept (one per manoeuvre), and
// MapViewDrawInset into a 400 x 480 panel at each of them in turn, the picture drawn afresh
// (redraw 1: the services' reads, roads, route, arrow, names) and kept (redraw 0: the copy and
// the overlays over it). The units are warm; moving the car between places is not timed.
#include "bench/route_drive.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "render/overlay/inset_view.h"
#include "render/view/map_view.h"
#include "tools/stylekit/stylekit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using longest_route::B;

struct InsetBench {
    bool tried = false, ready = false;
    std::vector<uint8_t> block;
    std::vector<VehicleState> places;
};

InsetBench& I() {
    static InsetBench i;
    return i;
}

bool Prepare(benchmark::State& state) {
    InsetBench& i = I();
    if (i.tried) {
        if (!i.ready) state.SkipWithError("no turn view on the sample card's longest route");
        return i.ready;
    }
    i.tried = true;
    longest_route::Bench& b = B();
    if (!longest_route::Start(b, state, "inset")) return false;
    if (!WriteStyleFiles(b.card, SampleStyle()).empty()) return false;
    i.block.assign(MapViewMemorySize(), 0);
    b.nav.mapDraw = reinterpret_cast<MapDrawContext*>(i.block.data());
    MapDrawParams& p = b.nav.mapDraw->drawParams;
    p.screenWidth = 800;
    p.screenHeight = 480;
    p.dpiX = p.dpiY = 180;
    p.mapSurface = 1;
    p.displaySurface = 2;
    p.anchorSurface = 3;
    if (MapViewInit(&b.nav) != 0) return false;
    p.defaultScale = 4000;
    const MapViewOption option{20, 24, 0};
    MapViewSetOption(&option);
    GfxSetScreenSize(800, 480, nullptr);
    if (GfxCreateContext() != 0) return false;
    if (RestartGuidance(&b.nav) != 0) return false;
    // One place per manoeuvre, where the turn view first shows.
    InsetManeuverDescription last{};
    for (int32_t step = 0; step < 50000 && i.places.size() < 40 &&
                           longest_route::NextPlace(b.nav.guidance, 10, &g_VehicleState);
         ++step) {
        if (UpdateGuidanceAtPosition(&b.nav) != 0 || (GetJunctionViewMode(&b.nav) & 1) == 0)
            continue;
        InsetManeuverDescription d{};
        if (RoadService<DescribeUpcomingManeuverFn>(&b.nav, ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER)(
                &b.nav, &d) != 0 ||
            (d.map.cell == last.map.cell && d.map.node == last.map.node))
            continue;
        last = d;
        i.places.push_back(g_VehicleState);
    }
    i.ready = !i.places.empty();
    if (!i.ready) state.SkipWithError("no turn view on the sample card's longest route");
    return i.ready;
}

// Puts the car at place k with guidance's state for it.
void PlaceCar(size_t k) {
    longest_route::Bench& b = B();
    g_VehicleState = I().places[k];
    RestartGuidance(&b.nav);
}

void BM_InsetPicture(benchmark::State& state) {
    if (!Prepare(state)) return;
    const int32_t redraw = int32_t(state.range(0));
    const std::vector<VehicleState>& places = I().places;
    size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlaceCar(k);
        // A kept picture is the one the last call drew for the same manoeuvre.
        if (redraw == 0) MapViewDrawInset(0, 0, 0, 0, 399, 479, 200, 240, 0, 0, 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(MapViewDrawInset(0, 0, 0, 0, 399, 479, 200, 240, 0, 0, redraw));
        k = (k + 1) % places.size();
    }
    state.counters["places"] = double(places.size());
}
BENCHMARK(BM_InsetPicture)->Arg(1)->Arg(0)->ArgName("redraw")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
