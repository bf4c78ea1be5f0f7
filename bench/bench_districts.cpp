// The district at a point on the sample card (its map compiled from the extract: Liechtenstein's
// country, electoral districts and municipalities with their exclaves), 10,000 seeded points over
// the country's box: FindDistrictAtPoint, which reads the boundary table and the candidates'
// boundary blocks from the file at every call under the map lock, as the design asks (nothing
// cached), beside Boost.Geometry's covered_by over the same rings held in memory, in the same
// table order (the peer reads no file). ns per point.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "bench/bench_card.h"
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "search/district_directory.h"

#include <fstream>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint, false, false>;

struct Outline {
    int32_t code;
    int32_t box[4];
    BgPolygon polygon;
};

struct Card {
    std::string folder;
    BenchCardMap map;
    std::vector<Outline> outlines; // in the file's table order
    std::vector<std::pair<int32_t, int32_t>> points;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

Card* TheCard() {
    static Card* card = [] {
        auto* c = new Card;
        c->folder = MakeBenchCard("districts");
        if (c->folder.empty()) return c;
        // The rings as the file holds them, for the peer.
        const std::vector<uint8_t> f = ReadAll(c->folder + "/NAVIDIST.PXD");
        const uint32_t table = GetLe32(f.data() + 44), bytes = GetLe32(f.data() + 48);
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (uint32_t e = table; e + 28 <= table + bytes; e += 28) {
            Outline o{GetLeI32(f.data() + e),
                      {GetLeI32(f.data() + e + 4), GetLeI32(f.data() + e + 8),
                       GetLeI32(f.data() + e + 12), GetLeI32(f.data() + e + 16)},
                      {}};
            const uint8_t* b = f.data() + GetLe32(f.data() + e + 20);
            const int32_t rings = GetLeI16(b + 2);
            const uint8_t* p = b + 40;
            for (int32_t r = 0; r < rings; ++r) {
                const int32_t n = GetLeI16(b + 8 + 2 * r);
                auto& ring = r == 0
                                 ? o.polygon.outer()
                                 : (o.polygon.inners().emplace_back(), o.polygon.inners().back());
                for (int32_t k = 0; k < n; ++k, p += 8)
                    ring.push_back(BgPoint(GetLeI32(p), GetLeI32(p + 4)));
            }
            bg::correct(o.polygon);
            x0 = std::min(x0, o.box[0]), y0 = std::min(y0, o.box[1]);
            x1 = std::max(x1, o.box[2]), y1 = std::max(y1, o.box[3]);
            c->outlines.push_back(std::move(o));
        }
        std::mt19937 rng(7);
        for (int32_t i = 0; i < 10000; ++i)
            c->points.push_back(
                {x0 + int32_t(rng() % uint32_t(x1 - x0)), y0 + int32_t(rng() % uint32_t(y1 - y0))});
        StartBenchCardMap(c->folder, &c->map, 7u << 20);
        return c;
    }();
    return card;
}

void FindDistrict(benchmark::State& state) {
    Card* card = TheCard();
    if (card->points.empty()) {
        state.SkipWithError("no sample card (the extract or the map compiler is missing)");
        return;
    }
    int64_t found = 0;
    for (auto _ : state)
        for (const auto& [x, y] : card->points) {
            int32_t code = -1;
            FindDistrictAtPoint(x, y, &code);
            found += code != -1;
        }
    state.counters["ns_per_point"] =
        benchmark::Counter(double(state.iterations() * int64_t(card->points.size())),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["in_a_district"] = double(found) / double(state.iterations());
}

void BoostCoveredBy(benchmark::State& state) {
    Card* card = TheCard();
    if (card->points.empty()) {
        state.SkipWithError("no sample card (the extract or the map compiler is missing)");
        return;
    }
    int64_t found = 0;
    for (auto _ : state)
        for (const auto& [x, y] : card->points) {
            const BgPoint p(x, y);
            int32_t code = -1;
            for (const Outline& o : card->outlines) {
                if (x < o.box[0] || y < o.box[1] || x > o.box[2] || y > o.box[3]) continue;
                if (bg::covered_by(p, o.polygon)) {
                    code = o.code;
                    break;
                }
            }
            found += code != -1;
        }
    state.counters["ns_per_point"] =
        benchmark::Counter(double(state.iterations() * int64_t(card->points.size())),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["in_a_district"] = double(found) / double(state.iterations());
}

} // namespace

BENCHMARK(FindDistrict)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostCoveredBy)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
