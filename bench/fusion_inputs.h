// The fusion benchmarks' inputs, the same for ours and for Eigen's (bench_fusion.cpp,
// bench_fusion_eigen.cpp): three 6 x 6 matrices and a filter ready to step.
#pragma once

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/fusion_filter.h"
#include "locate/engine/matrix.h"
#include "locate/engine/positioning.h"

#include <memory>
#include <random>

namespace fusion_bench {

// A symmetric positive-definite 6 x 6 matrix and two general ones, row by row.
struct Inputs {
    Matrix6 ra{}, rb{}, rc{};
    Inputs() {
        std::mt19937 random(40);
        std::normal_distribution<double> normal(0, 3);
        double g[36];
        for (int i = 0; i < 36; ++i) {
            g[i] = normal(random);
            rb.m[i] = normal(random);
            rc.m[i] = normal(random);
        }
        // g * g' + 6 I
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                double s = r == c ? 6 : 0;
                for (int k = 0; k < 6; ++k)
                    s += g[r * 6 + k] * g[c * 6 + k];
                ra.m[r * 6 + c] = s;
            }
        for (Matrix6* m : {&ra, &rb, &rc})
            m->rows = m->cols = 6;
    }
};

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

} // namespace fusion_bench
