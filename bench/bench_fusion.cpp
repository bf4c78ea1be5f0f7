// The fusion filter's matrices and one linear filter step beside Eigen doing the same work
// (6 x 6 products in the same grouping, LLT, Gauss-Jordan with diagonal pivots on Eigen's
// types, and the same predict and Potter update); built twice, with Eigen's default
// vectorisation (bench_fusion) and with EIGEN_DONT_VECTORIZE (bench_fusion_novec), ours being
// scalar in both. And the whole positioning step per fix over a noisy kit drive, with its
// 50th, 90th and 99th percentiles.
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/fusion_filter.h"
#include "locate/engine/matrix.h"
#include "locate/engine/positioning.h"
#include "port/win_debug.h"
#include "tools/gpskit/drive.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Mat6 = Eigen::Matrix<double, 6, 6, Eigen::RowMajor>;
using Vec6 = Eigen::Matrix<double, 6, 1>;

// A symmetric positive-definite 6 x 6 matrix and two general ones, the same on both sides.
struct Inputs {
    Mat6 a, b, c;
    Matrix6 ra, rb, rc;
    Inputs() {
        std::mt19937 random(40);
        std::normal_distribution<double> normal(0, 3);
        Mat6 g;
        for (int i = 0; i < 36; ++i) {
            g.data()[i] = normal(random);
            b.data()[i] = normal(random);
            c.data()[i] = normal(random);
        }
        a = g * g.transpose() + Mat6::Identity() * 6;
        for (auto [e, r] : {std::pair{&a, &ra}, std::pair{&b, &rb}, std::pair{&c, &rc}}) {
            std::copy(e->data(), e->data() + 36, r->m);
            r->rows = r->cols = 6;
        }
    }
};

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

void BM_EigenTripleProduct(benchmark::State& state) {
    Inputs in;
    Mat6 out;
    for (auto _ : state) {
        out.noalias() = in.a * (in.b * in.c);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenTripleProduct);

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

// Gauss-Jordan on Eigen's types, pivoting on the diagonal as ours does (Eigen's inverse()
// uses a pivoted LU, other work).
Mat6 GaussJordan(Mat6 m) {
    Mat6 inv = Mat6::Identity();
    for (int p = 0; p < 6; ++p) {
        const double pivot = m(p, p);
        m.row(p) /= pivot;
        inv.row(p) /= pivot;
        for (int r = 0; r < 6; ++r) {
            if (r == p) continue;
            const double f = m(r, p);
            m.row(r) -= f * m.row(p);
            inv.row(r) -= f * inv.row(p);
        }
    }
    return inv;
}

void BM_EigenGaussJordan(benchmark::State& state) {
    Inputs in;
    Mat6 out;
    for (auto _ : state) {
        out = GaussJordan(in.a);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenGaussJordan);

void BM_OursCholesky(benchmark::State& state) {
    Inputs in;
    Matrix6 m;
    uint16_t flag;
    for (auto _ : state) {
        m = in.ra;
        MatCholesky(&m, &flag);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursCholesky);

void BM_EigenLlt(benchmark::State& state) {
    Inputs in;
    Mat6 l;
    for (auto _ : state) {
        Eigen::LLT<Mat6> llt(in.a);
        l = llt.matrixL();
        benchmark::DoNotOptimize(l);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenLlt);

// A filter ready to step: both models of a one-second step, a moving state.
struct Filter {
    std::unique_ptr<PositioningContext> ctx = std::make_unique<PositioningContext>();
    NavContext nav{};
    Matrix6 z{};
    Filter() {
        nav.positioning = ctx.get();
        nav.vehicle = &g_VehicleState;
        g_NavContext = &nav;
        InitPositioning(&nav);
        ctx->unitsPerMetreX = 47;
        ctx->unitsPerMetreY = 32;
        const double x0[6] = {410000000, 600, 0.5, 81000000, 200, -0.2};
        double p0[36] = {};
        for (int i = 0; i < 6; ++i)
            p0[i * 7] = 30;
        ctx->positioningFlags |= 3u;
        InitFusionFilters(ctx.get(), x0, 6, p0, 6);
        ctx->positioningFlags &= ~1u;
        GpsFix fix{};
        fix.satellites = 8;
        SetLinearFilterNoise(ctx.get(), &fix);
        z.rows = 4;
        z.cols = 1;
        z.m[0] = 410000600;
        z.m[1] = 600;
        z.m[2] = 81000200;
        z.m[3] = 200;
    }
    ~Filter() { g_NavContext = nullptr; }
};

void BM_OursLinearFilterStep(benchmark::State& state) {
    Filter f;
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

// The same step on Eigen's types: prediction, the manoeuvre noise, the Cholesky factor and
// Potter's update row by row.
void BM_EigenLinearFilterStep(benchmark::State& state) {
    Filter f;
    const FusionFilter& ours = f.ctx->filter.fusion.linear;
    const Mat6 phiState = Eigen::Map<const Mat6>(ours.PhiState.m);
    const Mat6 phiCov = Eigen::Map<const Mat6>(ours.PhiCov.m);
    const Mat6 q0 = Eigen::Map<const Mat6>(ours.Q0.m);
    const Vec6 x0 = Eigen::Map<const Vec6>(ours.x.m);
    const Mat6 p0 = Eigen::Map<const Mat6>(ours.P.m);
    Eigen::Matrix<double, 4, 6, Eigen::RowMajor> h = Eigen::Matrix<double, 4, 6>::Zero();
    h(0, 0) = h(1, 1) = h(2, 3) = h(3, 4) = 1;
    const double r[4] = {ours.R.m[0], ours.R.m[5], ours.R.m[10], ours.R.m[15]};
    const double alpha = ours.alpha, k = 0.27323954473507883;
    const Eigen::Vector4d z(f.z.m[0], f.z.m[1], f.z.m[2], f.z.m[3]);
    Vec6 x;
    Mat6 p;
    for (auto _ : state) {
        x = phiState * x0;
        auto sigma2 = [&](double a, double amax) {
            double s = a > 0 && a <= amax    ? k * (amax - a) * (amax - a)
                       : a < 0 && a >= -amax ? k * (a + amax) * (a + amax)
                                             : k * a * a;
            return std::max(s, 0.0);
        };
        Mat6 q = q0 * alpha * 2;
        q.topRows<3>() *= sigma2(x(2), 470);
        q.bottomRows<3>() *= sigma2(x(5), 320);
        Mat6 pp = phiCov * (p0 * phiCov.transpose()) + q;
        Mat6 w = pp.llt().matrixL();
        for (int i = 0; i < 4; ++i) {
            Vec6 a = (h.row(i) * w).transpose();
            const double s = r[i] + a.squaredNorm();
            Vec6 gain = w * a / s;
            x += gain * (z(i) - h.row(i).dot(x));
            gain /= 1 + std::sqrt(r[i] / s);
            w -= gain * a.transpose();
        }
        p.noalias() = w * w.transpose();
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenLinearFilterStep);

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
        InitPositioning(&nav);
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
    auto at = [&](double q) { return each[size_t(q * double(each.size() - 1))]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["p99_us"] = at(0.99);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixes.size()));
    g_NavContext = nullptr;
}
BENCHMARK(BM_PositioningStepPerFix)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
