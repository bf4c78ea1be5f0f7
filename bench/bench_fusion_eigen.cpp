// Eigen doing the fusion filter's work on the same inputs as ours (bench_fusion.cpp): 6 x 6
// products in the same grouping, LLT, Gauss-Jordan with diagonal pivots on Eigen's types, and
// the same predict and Potter update. Compiled twice: with Eigen's default vectorisation into
// bench_fusion beside ours, and with EIGEN_DONT_VECTORIZE into bench_fusion_novec alone (ours is
// scalar in both, so it is compiled once).
#include "bench/fusion_inputs.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using fusion_bench::Filter;

using Mat6 = Eigen::Matrix<double, 6, 6, Eigen::RowMajor>;
using Vec6 = Eigen::Matrix<double, 6, 1>;

// The same inputs on Eigen's types.
struct Inputs {
    Mat6 a, b, c;
    Inputs() {
        const fusion_bench::Inputs ours;
        a = Eigen::Map<const Mat6>(ours.ra.m);
        b = Eigen::Map<const Mat6>(ours.rb.m);
        c = Eigen::Map<const Mat6>(ours.rc.m);
    }
};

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

} // namespace
