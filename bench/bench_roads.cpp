// Road queries on the sample card's map (compiled from the cached OpenStreetMap extract), warm
// cache: nearest link and snapping at 10,000 seeded points near the roads, links at every node;
// beside GEOS's STRtree nearest-geometry query over the same link shapes and points (GEOS is
// used only here).
#include "core/navcontext.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "port/win_file.h"
#include "tests/build_paths.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct NodeKey {
    int32_t cell, node;
};

struct Bench {
    bool ready = false;
    std::vector<uint8_t> memory;
    NavContext nav{};
    std::vector<GeoPoint> queries;
    std::vector<NodeKey> nodes;
    GEOSContextHandle_t geos = nullptr;
    GEOSSTRtree* tree = nullptr;
    std::vector<GEOSGeometry*> shapes;
    std::vector<GEOSGeometry*> points;
};

Bench& B() {
    static Bench b;
    return b;
}

bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.ready) return true;
    const char* home = std::getenv("HOME");
    std::string extract =
        std::string(home ? home : "/root") + "/.cache/navi-osm/liechtenstein-2013-08-03.osm.pbf";
    std::string card = "/tmp/navi-bench-roads-" + std::to_string(::getpid());
    std::string make = "mkdir -p " + card + " && " + NaviBinaryDir() +
                       "/tools/osmkit/make_osm_map " + extract + " " + card + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError(
            "no sample map: run scripts/fetch_osm_extract.sh and build make_osm_map");
        return false;
    }
    port::MountCard(card);
    const uint32_t bytes = 7u << 20;
    b.memory.assign(bytes + 16, 0);
    std::snprintf(b.nav.programFolder, sizeof b.nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    b.nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(b.memory.data()) + 15) & ~uintptr_t(15));
    b.nav.mapInstanceSize = bytes;
    InitMapDatabase(&b.nav);
    InstallRoadCellHooks(&b.nav);
    b.geos = GEOS_init_r();
    b.tree = GEOSSTRtree_create_r(b.geos, 10);
    std::vector<GeoPoint> shapePoints;
    int32_t cells[128];
    int32_t n = ListIndexedCells(1, cells, 128);
    for (int32_t c = 0; c < n; ++c) {
        RoadView rv;
        if (rv.Open(cells[c], 6) != 0) continue;
        for (int32_t node = 1; node <= rv.u.nodeCount; ++node)
            b.nodes.push_back({cells[c], node});
        for (int32_t k = 1; k <= rv.u.shapeCount; ++k) {
            GeoPoint pts[1100];
            int32_t count = 1100;
            GetLinkShapePoints(cells[c], k, &count, pts);
            if (count < 2) continue;
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(b.geos, uint32_t(count), 2);
            for (int32_t i = 0; i < count; ++i) {
                GEOSCoordSeq_setXY_r(b.geos, seq, uint32_t(i), pts[i].x, pts[i].y);
                shapePoints.push_back(pts[i]);
            }
            GEOSGeometry* line = GEOSGeom_createLineString_r(b.geos, seq);
            b.shapes.push_back(line);
            GEOSSTRtree_insert_r(b.geos, b.tree, line, line);
        }
    }
    std::mt19937 rng(14);
    std::uniform_int_distribution<size_t> pick(0, shapePoints.size() - 1);
    std::uniform_int_distribution<int32_t> off(-300, 300); // within about 10 m
    for (int32_t i = 0; i < 10000; ++i) {
        const GeoPoint& p = shapePoints[pick(rng)];
        b.queries.push_back({p.x + off(rng), p.y + off(rng)});
        b.points.push_back(
            GEOSGeom_createPointFromXY_r(b.geos, b.queries.back().x, b.queries.back().y));
    }
    b.ready = true;
    return true;
}

void BM_FindNearestLink(benchmark::State& state) {
    if (!Prepare(state)) return;
    size_t i = 0;
    for (auto _ : state) {
        const GeoPoint& q = B().queries[i++ % B().queries.size()];
        int32_t link, cell, quality;
        benchmark::DoNotOptimize(FindNearestLink(1, q.x, q.y, 5000, &link, &cell, &quality));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindNearestLink);

void BM_SnapPointToLink(benchmark::State& state) {
    if (!Prepare(state)) return;
    size_t i = 0;
    for (auto _ : state) {
        const GeoPoint& q = B().queries[i++ % B().queries.size()];
        int16_t link;
        int32_t cell;
        benchmark::DoNotOptimize(SnapPointToLink(1, q.x, q.y, 175000, &link, &cell));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SnapPointToLink);

// GEOS: the nearest link shape to the same points (plain geometry, no drivability rules).
void BM_GeosStrTreeNearest(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    size_t i = 0;
    for (auto _ : state) {
        GEOSGeometry* p = b.points[i++ % b.points.size()];
        benchmark::DoNotOptimize(GEOSSTRtree_nearest_r(b.geos, b.tree, p));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GeosStrTreeNearest);

void BM_GetLinksAtNode(benchmark::State& state) {
    if (!Prepare(state)) return;
    int64_t links = 0;
    for (auto _ : state) {
        for (const NodeKey& k : B().nodes) {
            LinkRef out[32];
            int32_t count = 0;
            GetLinksAtNode(k.cell, k.node, 32, &count, out);
            links += count;
        }
    }
    state.SetItemsProcessed(links);
}
BENCHMARK(BM_GetLinksAtNode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
