// Road queries on the sample card's map (compiled from the cached OpenStreetMap extract), warm
// cache: nearest link and snapping at 10,000 seeded points near the roads, links at every node;
// beside GEOS's STRtree nearest-geometry query over the same points (GEOS is used only here),
// twice: over whole link shapes in map units, as a first peer did (a unit of x is shorter than
// one of y, so its nearest is not ours), and like for like over the single segments of the
// links ours considers, in metres as ours measures. How often each peer names the link ours
// names is printed and kept as a counter.
#include "core/navcontext.h"
#include "bench/bench_card.h"
#include "mapdb/cell_index.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "port/win_file.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct NodeKey {
    int32_t cell, node;
};

using LinkKey = std::pair<int32_t, int32_t>; // cell, link

// One GEOS peer: its tree, the link each of its geometries belongs to, the query points in its
// coordinates, and how often its nearest is ours.
struct GeosPeer {
    GEOSSTRtree* tree = nullptr;
    std::vector<GEOSGeometry*> shapes;
    std::unordered_map<const GEOSGeometry*, LinkKey> links;
    std::vector<GEOSGeometry*> points;
    double agreement = 0;
};

struct Bench {
    bool ready = false;
    std::vector<uint8_t> memory;
    NavContext nav{};
    std::vector<GeoPoint> queries;
    std::vector<NodeKey> nodes;
    GEOSContextHandle_t geos = nullptr;
    GeosPeer wholeLinks, segments;
};

Bench& B() {
    static Bench b;
    return b;
}

GEOSGeometry* Line(GEOSContextHandle_t geos, const GeoPoint* pts, int32_t n, double sx, double sy) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, uint32_t(n), 2);
    for (int32_t i = 0; i < n; ++i)
        GEOSCoordSeq_setXY_r(geos, seq, uint32_t(i), pts[i].x * sx, pts[i].y * sy);
    return GEOSGeom_createLineString_r(geos, seq);
}

void Insert(GEOSContextHandle_t geos, GeosPeer* peer, GEOSGeometry* g, LinkKey link) {
    peer->shapes.push_back(g);
    peer->links[g] = link;
    GEOSSTRtree_insert_r(geos, peer->tree, g, g);
}

// The share of the queries at which the peer names the link FindNearestLink names.
double Agreement(GEOSContextHandle_t geos, GeosPeer* peer, const std::vector<GeoPoint>& queries) {
    int64_t same = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        int32_t link = -1, cell = -1, quality = 0;
        FindNearestLink(1, queries[i].x, queries[i].y, 5000, &link, &cell, &quality);
        const GEOSGeometry* g = GEOSSTRtree_nearest_r(geos, peer->tree, peer->points[i]);
        same += g != nullptr && peer->links[g] == LinkKey{cell, link};
    }
    return double(same) / double(queries.size());
}

bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.ready) return true;
    const std::string card = MakeBenchCard("roads");
    if (card.empty()) {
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
    b.wholeLinks.tree = GEOSSTRtree_create_r(b.geos, 10);
    b.segments.tree = GEOSSTRtree_create_r(b.geos, 10);
    // Metres per map unit where the card lies: the segment peer measures in metres, as ours.
    double mx = 0, my = 0;
    MetresPerUnit(419475240, 169707600, &mx, &my);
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
            shapePoints.insert(shapePoints.end(), pts, pts + count);
            const LinkKey link{cells[c], k};
            Insert(b.geos, &b.wholeLinks, Line(b.geos, pts, count, 1, 1), link);
            // Ours passes over links closed to traffic.
            LinkShapeInfo s;
            if (!ReadLinkShape(rv.u, k, &s) || s.code == TRAVEL_NONE) continue;
            for (int32_t i = 0; i + 1 < count; ++i)
                Insert(b.geos, &b.segments, Line(b.geos, pts + i, 2, mx, my), link);
        }
    }
    std::mt19937 rng(14);
    std::uniform_int_distribution<size_t> pick(0, shapePoints.size() - 1);
    std::uniform_int_distribution<int32_t> off(-300, 300); // within about 10 m
    for (int32_t i = 0; i < 10000; ++i) {
        const GeoPoint& p = shapePoints[pick(rng)];
        const GeoPoint q{p.x + off(rng), p.y + off(rng)};
        b.queries.push_back(q);
        b.wholeLinks.points.push_back(GEOSGeom_createPointFromXY_r(b.geos, q.x, q.y));
        b.segments.points.push_back(GEOSGeom_createPointFromXY_r(b.geos, q.x * mx, q.y * my));
    }
    b.wholeLinks.agreement = Agreement(b.geos, &b.wholeLinks, b.queries);
    b.segments.agreement = Agreement(b.geos, &b.segments, b.queries);
    std::printf("nearest link as ours: whole links in map units %.1f %%, segments in metres "
                "%.1f %% (%zu segments)\n",
                100 * b.wholeLinks.agreement, 100 * b.segments.agreement, b.segments.shapes.size());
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

// GEOS: the nearest geometry to the same points (plain geometry, no bridge rules).
void GeosNearest(benchmark::State& state, GeosPeer Bench::*which) {
    if (!Prepare(state)) return;
    Bench& b = B();
    GeosPeer& peer = b.*which;
    size_t i = 0;
    for (auto _ : state) {
        GEOSGeometry* p = peer.points[i++ % peer.points.size()];
        benchmark::DoNotOptimize(GEOSSTRtree_nearest_r(b.geos, peer.tree, p));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["agrees_with_ours"] = peer.agreement;
}
BENCHMARK_CAPTURE(GeosNearest, WholeLinksInMapUnits, &Bench::wholeLinks);
BENCHMARK_CAPTURE(GeosNearest, SegmentsInMetres, &Bench::segments);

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
