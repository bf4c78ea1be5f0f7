// One location-code conversion each way over seeded points of the covered area (the places
// screens' paints are timed in the end-to-end harness, docs/benchmarks.md). No peer does this
// conversion.
#include "platform/qcode.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

struct Point {
    int32_t x, y;
};

std::vector<Point> SeededPoints() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> xs(253000000, 504000000), ys(18300000, 270000000);
    std::vector<Point> points(4096);
    for (Point& p : points)
        p = {xs(random), ys(random)};
    return points;
}

void BM_CoordToQCode(benchmark::State& state) {
    const std::vector<Point> points = SeededPoints();
    size_t i = 0;
    char code[10];
    for (auto _ : state) {
        const Point& p = points[i++ & 4095];
        benchmark::DoNotOptimize(CoordToQCode(p.x, p.y, code));
    }
}
BENCHMARK(BM_CoordToQCode);

void BM_QCodeToCoord(benchmark::State& state) {
    const std::vector<Point> points = SeededPoints();
    std::vector<std::array<char, 10>> codes(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        CoordToQCode(points[k].x, points[k].y, codes[k].data());
    size_t i = 0;
    for (auto _ : state) {
        int32_t x = 0, y = 0;
        benchmark::DoNotOptimize(QCodeToCoord(codes[i++ & 4095].data(), &x, &y));
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_QCodeToCoord);

} // namespace

BENCHMARK_MAIN();
