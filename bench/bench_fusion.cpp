// The fusion filter's matrices and one linear filter step (beside Eigen doing the same work:
// bench_fusion_eigen.cpp, linked in), and the whole positioning step per fix over a noisy kit
// drive, with its 50th, 90th and 99th percentiles.
#include "bench/fusion_inputs.h"
#include "port/win_debug.h"
#include "tools/gpskit/drive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using fusion_bench::Filter;
using fusion_bench::Inputs;

// Passing out by reference to DoNotOptimize and then calling ClobberMemory makes the compiler
// treat the result as read. Without the pair it could drop stores that no later code uses and time
// an emptier loop.
void BM_OursTripleProduct(benchmark::State& state) {
    Inputs in;
    Matrix6 out;
    uint16_t flag;
    for (auto _ : state) {
        MatTripleProduct(&out, &in.ra, &in.rb, &in.rc, &flag);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursTripleProduct);

void BM_OursInvert(benchmark::State& state) {
    Inputs in;
    Matrix6 out;
    uint16_t flag;
    for (auto _ : state) {
        MatInvert(&out, &in.ra, &flag);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursInvert);

void BM_OursCholesky(benchmark::State& state) {
    Inputs in;
    Matrix6 m;
    uint16_t flag;
    for (auto _ : state) {
        // MatCholesky factors in place, so the input is copied in afresh on each pass; otherwise
        // the second pass would factor the first one's result. The copy is part of the measured
        // time.
        m = in.ra;
        MatCholesky(&m, &flag);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursCholesky);

void BM_OursLinearFilterStep(benchmark::State& state) {
    Filter f;
    // A copy of the filter taken before the loop. Putting x and P back before each step makes
    // every pass predict and update from the same state, as the Eigen peer does from its x0 and
    // p0, instead of letting the estimate drift on.
    const FusionFilter start = f.ctx->filter.fusion.linear;
    for (auto _ : state) {
        f.ctx->filter.fusion.linear.x = start.x;
        f.ctx->filter.fusion.linear.P = start.P;
        LinearFilterStep(f.ctx.get(), f.z);
        benchmark::DoNotOptimize(f.ctx->filter.fusion.linear.x);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursLinearFilterStep);

// Every fix of a 20-minute noisy kit drive through the positioning step, timed one by one.
void BM_PositioningStepPerFix(benchmark::State& state) {
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.56, 47.15}, {116.57, 47.18}, {116.52, 47.14}};
    spec.speedProfile = {{90, 60}, {10, 0}, {60, 80}};
    spec.seconds = 1200;
    spec.positionSigmaMetres = 10;
    spec.courseSigmaDeg = 3;
    spec.glitches = {{300, 302}, {700, 704}};
    std::vector<GpsFix> fixes;
    for (const gpskit::DriveFix& d : gpskit::MakeDrive(spec)) {
        GpsFix fix{};
        fix.lon = d.lon;
        fix.lat = d.lat;
        fix.utcTime = d.utcTime;
        // The fix carries speed as knots times 3600, rounded, so 10 knots becomes 36000. The
        // course on the next line is cut to whole degrees instead: 359.9 gives 359.
        fix.speed = uint32_t(std::lround(d.record.speedKnots * 3600.0));
        fix.course = uint16_t(d.record.courseDeg);
        fix.satellites = int16_t(d.record.satellitesUsed);
        fix.flags = 1;
        fixes.push_back(fix);
    }
    auto ctx = std::make_unique<PositioningContext>();
    NavContext nav{};
    nav.positioning = ctx.get();
    nav.vehicle = &g_VehicleState;
    g_NavContext = &nav;
    std::vector<double> each;
    for (auto _ : state) {
        // Each pass drives the whole route from a newly initialised state, while the samples in
        // each build up over all passes.
        InitPositioning(&nav);
        // The fix is taken by value because PositioningStep gets a pointer it may write through;
        // the list stays as built for the next pass.
        for (GpsFix fix : fixes) {
            auto t0 = std::chrono::steady_clock::now();
            PositioningStep(&fix);
            auto t1 = std::chrono::steady_clock::now();
            each.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        state.PauseTiming();
        port::DebugOutputClear(); // the publisher's trace lines
        state.ResumeTiming();
    }
    std::sort(each.begin(), each.end());
    // Picks the sample at the rounded-down rank in the sorted list, without interpolating: with
    // 1,200 samples the median is index 599 (0.5 * 1199 = 599.5) and the 99th percentile index
    // 1187. The list must not be empty.
    auto at = [&](double q) { return each[size_t(q * double(each.size() - 1))]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["p99_us"] = at(0.99);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixes.size()));
    // nav and ctx are about to go out of scope, so the global must not keep pointing at them.
    g_NavContext = nullptr;
}
// One iteration is a whole drive, hence milliseconds here, while the percentile counters are
// microseconds per fix.
BENCHMARK(BM_PositioningStepPerFix)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
