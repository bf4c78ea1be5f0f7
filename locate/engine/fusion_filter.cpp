/*
 * Estimates the car's position, velocity and acceleration on each axis from GPS fixes and, in the
 * unscented variant, from a turn and a travelled distance. InitFusionFilters seeds the records and
 * builds their models. A fix then goes through SetLinearFilterNoise, LinearFilterStep and
 * FusionOutputStep in that order, since the noise must be set before the update and the state
 * updated before it is published. FusionOutputStep selects or fuses a state, may mix in the step
 * position by a share taken from the counter in positioningFlags, and writes the out fields.
 * Filters, shares and counter live in the context, so one step builds on the last.
 */
#include "locate/engine/fusion_filter.h"

#include "core/navcontext.h"
#include "locate/engine/pos_math.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double MANOEUVRE_K = 0.27323954473507883; // (4 - pi) / pi
constexpr double OUT_PI = 3.14159265359;
constexpr double OUT_TWO_PI = 6.28318530718;
constexpr double OUT_RAD_TO_DEG = 57.29577951307855;
constexpr double MPH_TO_SPEED = 36 * 0.05399568034557235; // m/h into 1/3,600 knot

uint32_t& Flags(PositioningContext* ctx) {
    return ctx->positioningFlags;
}

// Degrees of the direction of (vx, vy): the quadrant rule of the outputs.
double VelocityHeading(double vx, double vy) {
    // The angle is taken from the absolute values and unfolded by the signs, counter-clockwise
    // from +x: (1, -1) gives 45 and so 315 degrees, (-1, -1) gives 225. A zero velocity comes out
    // as 180.
    double a = std::atan2(std::fabs(vy), std::fabs(vx));
    double r;
    if (vx > 0)
        r = vy >= 0 ? a : OUT_TWO_PI - a;
    else
        r = vy < 0 ? a + OUT_PI : OUT_PI - a;
    return r * OUT_RAD_TO_DEG;
}

// Rows are packed with cols as the stride, so (1, 1) is m[7] in a 4 x 6 matrix but m[5] in a 4 x 4
// one; cols must be set first.
double& At(Matrix6& m, int i, int j) {
    return m.m[i * m.cols + j];
}

void Zero(Matrix6* m, int16_t rows, int16_t cols) {
    std::memset(m->m, 0, sizeof m->m);
    m->rows = rows;
    m->cols = cols;
}

void SetDiagonal(Matrix6* m, int16_t n, const double* values) {
    Zero(m, n, n);
    for (int i = 0; i < n; ++i)
        m->m[i * n + i] = values[i];
}

// Both axes' 3 x 3 blocks of a 6 x 6 matrix.
void SetBlocks(Matrix6* m, const double block[3][3]) {
    Zero(m, 6, 6);
    for (int axis = 0; axis < 2; ++axis)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m->m[(axis * 3 + i) * 6 + axis * 3 + j] = block[i][j];
}

void BuildModels(PositioningContext* ctx, FusionFilter* f, double T, bool linear) {
    int32_t ux, uy;
    GetFusionUnitsPerMetre(ctx, &ux, &uy);
    // The covariance uses an acceleration that decays at 1 per second, the state a constant one:
    // the model takes the present estimate as the mean acceleration, which cancels the decay in
    // the state. With T = 1 the top row of phiCov is 1, 1, 0.368, that of phiState 1, 1, 0.5.
    double e = std::exp(-T);
    const double phiCov[3][3] = {{1, T, T - 1 + e}, {0, 1, 1 - e}, {0, 0, e}};
    const double phiState[3][3] = {{1, T, T * T / 2}, {0, 1, T}, {0, 0, 1}};
    const double T2 = T * T, T3 = T2 * T, T4 = T3 * T, T5 = T4 * T;
    const double q0[3][3] = {
        {T5 / 20, T4 / 8, T3 / 6}, {T4 / 8, T3 / 3, T2 / 2}, {T3 / 6, T2 / 2, T}};
    SetBlocks(&f->PhiCov, phiCov);
    SetBlocks(&f->PhiState, phiState);
    SetBlocks(&f->Q0, q0);
    f->Q = f->Q0;
    // A start value only: Predict rewrites Q through UpdateProcessNoise before adding it to Pp.
    MatScale(&f->Q, f->alpha * 0.02 * double(ux) * double(ux));
    double r = f->noiseScale;
    if (linear) {
        Zero(&f->H, 4, 6);
        At(f->H, 0, 0) = 1;
        At(f->H, 1, 1) = 1;
        At(f->H, 2, 3) = 1;
        At(f->H, 3, 4) = 1;
        // Variances in squared map units: with r = 1 the deviation is 10 m in position and 0.1 m/s
        // in velocity, so at 10 units per metre the position entry is 10,000.
        const double rd[4] = {100 * r * ux * ux, 0.01 * r * ux * ux, 100 * r * uy * uy,
                              0.01 * r * uy * uy};
        SetDiagonal(&f->R, 4, rd);
    } else {
        int32_t u = (ux + uy) / 2;
        const double rd[2] = {0.04 * r, double(u) * u * r};
        SetDiagonal(&f->R, 2, rd);
    }
}

void ResetCovariance(FusionFilter* f) {
    MatSetIdentity(&f->P, f->P.rows > 0 ? f->P.rows : 6, f->P.cols > 0 ? f->P.cols : 6);
    MatScale(&f->P, FUSION_P0);
}

// The sharing factors from the counter, and the blend of a state with the step position.
void BlendWithStepPosition(PositioningContext* ctx, Matrix6* s) {
    FusionState& fs = ctx->filter.fusion;
    int32_t c = FusionCounter(ctx);
    // Up to 30 the step position has 0.99 of the weight; then its share falls by 1/30 per count:
    // 31 gives 0.967, 45 gives 0.5 and 60 gives 0, which leaves the filter's own state.
    fs.shareUnscented = c < 31 ? 0.99 : 1 - (c - 30) * 0.03333333333333333;
    fs.shareLinear = 1 - fs.shareUnscented;
    double b = fs.shareUnscented;
    double a = fs.shareLinear;
    int32_t ux, uy;
    GetFusionUnitsPerMetre(ctx, &ux, &uy);
    double h = ctx->stepHeading * FUSION_DEG_TO_RAD;
    double v = ctx->stepSpeed / 3600.0;
    // Elements 2 and 5, the accelerations, are not blended and stay the filter's.
    s->m[0] = b * ctx->stepX + a * s->m[0];
    s->m[1] = b * (ux * v * std::cos(h)) + a * s->m[1];
    s->m[3] = b * ctx->stepY + a * s->m[3];
    s->m[4] = b * (uy * v * std::sin(h)) + a * s->m[4];
    SetFusionCounter(ctx, (c + 1) & 0xFF);
}

// Information-form fusion of the linear and backup records; the failure flag of the fused
// covariance's inverse (the step ends on it), else 0 with the published state in s.
uint16_t FederatedFusion(PositioningContext* ctx, const Matrix6** s) {
    FusionState& fs = ctx->filter.fusion;
    Matrix6 i1, i2;
    uint16_t f1 = 1, f2 = 1;
    MatInvert(&i1, &fs.linear.P, &f1);
    MatInvert(&i2, &fs.backup.P, &f2);
    // A covariance that cannot be inverted drops out and the other record is published without a
    // blend; if both fail, the backup is used.
    if (f1 != 0 || f2 != 0) {
        *s = f1 == 0 ? &fs.linear.x : &fs.backup.x;
        return 0;
    }
    // Each state is weighted by the inverse of its covariance: in one dimension P of 1 and 3 give
    // a fused P of 0.75 and the state 0.75 x1 + 0.25 x2.
    Matrix6 sum = i1;
    MatAdd(&sum, &i2);
    uint16_t flag = 1;
    MatInvert(&fs.fusedCov, &sum, &flag);
    if (flag != 0) return flag;
    Matrix6 a, b;
    uint16_t mf;
    MatMultiply(&a, &i1, &fs.linear.x, &mf);
    MatMultiply(&b, &i2, &fs.backup.x, &mf);
    MatAdd(&a, &b);
    MatMultiply(&fs.fusedState, &fs.fusedCov, &a, &mf);
    // Set before the division below, which makes backup.P twice the fused covariance;
    // BlendWithStepPosition then replaces both shares.
    fs.shareLinear = 0.5;
    fs.shareUnscented = 0.5;
    fs.backup.P = fs.fusedCov;
    MatDivide(&fs.backup.P, fs.shareUnscented);
    // Copied before the blend, so the backup keeps the fused state without the pull towards the
    // step position.
    fs.backup.x = fs.fusedState;
    BlendWithStepPosition(ctx, &fs.fusedState);
    // The process noises are fused alike; a singular one (no manoeuvre noise) is left alone.
    Matrix6 q1, q2;
    MatInvert(&q1, &fs.linear.Q, &f1);
    MatInvert(&q2, &fs.backup.Q, &f2);
    if (f1 == 0 && f2 == 0) {
        MatAdd(&q1, &q2);
        MatInvert(&fs.fusedNoise, &q1, &flag);
        if (flag == 0) {
            fs.linear.Q = fs.fusedNoise;
            MatDivide(&fs.linear.Q, fs.shareLinear);
            fs.backup.Q = fs.fusedNoise;
            MatDivide(&fs.backup.Q, fs.shareUnscented);
        }
    }
    *s = &fs.fusedState;
    return 0;
}

// x = PhiState x, the manoeuvre noise of the predicted accelerations, and
// Pp = PhiCov P PhiCov^T + Q.
void Predict(PositioningContext* ctx, FusionFilter* f, Matrix6* x) {
    // f->x is left alone; the caller stores the prediction when it decides to keep it. The state
    // goes first because the noise depends on its accelerations.
    uint16_t flag;
    MatMultiply(x, &f->PhiState, &f->x, &flag);
    UpdateProcessNoise(ctx, f, x->m[2], x->m[5]);
    Matrix6 phiT;
    MatTranspose(&phiT, &f->PhiCov);
    MatTripleProduct(&f->Pp, &f->PhiCov, &f->P, &phiT, &flag);
    MatAdd(&f->Pp, &f->Q);
}

} // namespace

int32_t FusionCounter(const PositioningContext* ctx) {
    return int32_t((ctx->positioningFlags & POS_FLAGS_COUNTER) >> POS_COUNTER_SHIFT);
}

void SetFusionCounter(PositioningContext* ctx, int32_t value) {
    ctx->positioningFlags = (ctx->positioningFlags & ~POS_FLAGS_COUNTER) |
                            (uint32_t(value & 0xFF) << POS_COUNTER_SHIFT);
}

FusionState* GetFusionState() {
    NavContext* nav = GetNavContext();
    return nav != nullptr && nav->positioning != nullptr ? &nav->positioning->filter.fusion
                                                         : nullptr;
}

void GetFusionUnitsPerMetre(const PositioningContext* ctx, int32_t* ux, int32_t* uy) {
    *ux = ctx->unitsPerMetreX;
    *uy = ctx->unitsPerMetreY;
}

// Each component is brought to metres first, because the axes can differ in scale and the angle in
// map units would then be skewed.
double HeadingOfFilterState(const PositioningContext* ctx, const FusionFilter* f) {
    int32_t ux, uy;
    GetFusionUnitsPerMetre(ctx, &ux, &uy);
    return VelocityHeading(f->x.m[1] / ux, f->x.m[4] / uy);
}

double HeadingOffsetOfVelocity(const PositioningContext* ctx, double vy, double vx,
                               double reference) {
    int32_t ux, uy;
    GetFusionUnitsPerMetre(ctx, &ux, &uy);
    double d = VelocityHeading(vx / ux, vy / uy) - reference;
    // One correction is enough while the reference lies in 0 to 360: heading 10 against 350 gives
    // -340, which becomes 20.
    if (std::fabs(d) > 180) d += d < 0 ? 360 : -360;
    return d;
}

// The cleared bits include the consistency counter, so rebuilding the models for a new time step
// also restarts it.
int32_t BuildFilterModels(PositioningContext* ctx) {
    Flags(ctx) &= ~POS_FLAGS_COUNTER_WIDE;
    FusionState& fs = ctx->filter.fusion;
    if (Flags(ctx) & POS_FLAG_FILTER_UPDATED) BuildModels(ctx, &fs.linear, fs.fusionDt, true);
    if (Flags(ctx) & POS_FLAG_FUSION_AVAILABLE)
        BuildModels(ctx, &fs.unscented, fs.stepUnscented, false);
    return 0;
}

// The filter bits must be set before the call. n and m have to be 6 to fit the 6 x 6 models; x0
// supplies n values and P0 m * m, row by row.
int32_t InitFusionFilters(PositioningContext* ctx, const double* x0, int32_t n, const double* P0,
                          int32_t m) {
    Flags(ctx) = (Flags(ctx) & ~POS_FLAGS_NOISE_CODE) | (1u << 8);
    const bool linear = (Flags(ctx) & POS_FLAG_FILTER_UPDATED) != 0;
    const bool unscented = (Flags(ctx) & POS_FLAG_FUSION_AVAILABLE) != 0;
    if (!linear && !unscented) return -1;
    FusionState& fs = ctx->filter.fusion;
    auto seed = [&](FusionFilter* f) {
        Zero(&f->x, int16_t(n), 1);
        for (int i = 0; i < n; ++i)
            f->x.m[i] = x0[i];
        Zero(&f->P, int16_t(m), int16_t(m));
        for (int i = 0; i < m * m; ++i)
            f->P.m[i] = P0[i];
        f->alpha = 1.0;
        f->noiseScale = 1.0;
        f->stepCount = 0;
    };
    if (linear) {
        seed(&fs.linear);
        fs.fusionDt = 1.0;
    }
    if (unscented) {
        seed(&fs.unscented);
        // Scaled unscented weights. With n = 6 there are 13 points and lambda + n is 0.0006, so
        // the centre weighs -9,999 and each other point 833.33, which sums to 1. The 2.9999 is 1 -
        // 0.0001 + 2 and enters the covariance weight of the centre alone.
        fs.sigmaCount = uint32_t(2 * n + 1);
        fs.lambda = 0.0001 * n - n;
        fs.weightMean0 = fs.lambda / (fs.lambda + n);
        fs.weightMean = 0.5 / (fs.lambda + n);
        fs.weightCov0 = fs.weightMean0 + 2.9999;
        fs.weightCov = fs.weightMean;
        fs.stepUnscented = 1.0;
    }
    // Runs after the seeding because the models read the time steps, alpha and noise scale set
    // there; the backup is copied later so that it gets the models too.
    BuildFilterModels(ctx);
    fs.shareLinear = 0.5;
    fs.shareUnscented = 0.5;
    fs.backup = fs.unscented;
    return 0;
}

// A turn doubles alpha and halves the noise scale, so the filter leans less on its motion model
// and more on the GPS: the position deviation in R goes from about 7.1 m to 5 m.
int32_t SetLinearFilterNoise(PositioningContext* ctx, const GpsFix* fix) {
    Flags(ctx) = (Flags(ctx) & ~POS_FLAGS_NOISE_CODE) | (1u << 8);
    if ((Flags(ctx) & POS_FLAG_FILTER_UPDATED) == 0) return 0;
    FusionFilter& f = ctx->filter.fusion.linear;
    f.alpha = 16.0;
    f.noiseScale = 0.5;
    if (fix->satellites >= 4) {
        int32_t h = fix->course;
        bool turn = false;
        // A plain difference: 355 to 5 degrees counts as a turn.
        if (ctx->turnReference >= 0 && std::abs(h - ctx->turnReference) >= 15) {
            // The turn lasts for this fix and the next five: courses 90 and 106 differ by 16 and
            // set 5, and five more fixes at 106 count down to 0 while still treated as turning. A
            // negative turnReference means no earlier course.
            ctx->turnCountdown = 5;
            turn = true;
        } else if (ctx->turnCountdown >= 1) {
            --ctx->turnCountdown;
            turn = true;
        }
        if (turn) {
            if (f.alpha < 32.0) f.alpha = 32.0;
            if (f.noiseScale > 0.25) f.noiseScale = 0.25;
        }
        ctx->turnReference = int16_t(h);
    }
    int32_t ux, uy;
    GetFusionUnitsPerMetre(ctx, &ux, &uy);
    double r = f.noiseScale;
    const double rd[4] = {100 * r * ux * ux, 0.01 * r * ux * ux, 100 * r * uy * uy,
                          0.01 * r * uy * uy};
    SetDiagonal(&f.R, 4, rd);
    return 0;
}

// The acceleration variance shrinks as the estimate nears a limit of 10 m/s2 on its own side: at
// 10 units per metre amax is 100, so a = 20 gives 0.2732 * 80 * 80 = 1,749 and a = 90 only 27.
// Beyond the limit it grows with a squared.
int32_t UpdateProcessNoise(PositioningContext* ctx, FusionFilter* f, double ax, double ay) {
    int32_t ux, uy;
    GetFusionUnitsPerMetre(ctx, &ux, &uy);
    auto sigma2 = [](double a, int32_t u) {
        double amax = 10 * u;
        double s;
        if (a > 0 && a <= amax)
            s = MANOEUVRE_K * (amax - a) * (amax - a);
        else if (a < 0 && a >= -amax)
            s = MANOEUVRE_K * (a + amax) * (a + amax);
        else
            s = MANOEUVRE_K * a * a;
        return s <= 0 ? 0.0 : s;
    };
    double sx = sigma2(ax, ux);
    double sy = sigma2(ay, uy);
    f->Q.rows = 6;
    f->Q.cols = 6;
    // The first 18 elements are the three x rows, the rest the y rows; the cross-axis blocks are 0
    // in Q0, so the axes stay independent.
    for (int i = 0; i < 18; ++i)
        f->Q.m[i] = f->Q0.m[i] * f->alpha * 2 * sx;
    for (int i = 18; i < 36; ++i)
        f->Q.m[i] = f->Q0.m[i] * f->alpha * 2 * sy;
    return 0;
}

// Works on a square root W of the covariance, P = W W^T, so that rounding cannot make P lose its
// symmetry or gain a negative variance. The measurements are taken one by one, which is valid
// because R is diagonal.
int32_t LinearFilterStep(PositioningContext* ctx, Matrix6 z) {
    FusionFilter& f = ctx->filter.fusion.linear;
    ++f.stepCount;
    Matrix6 x;
    uint16_t flag;
    Predict(ctx, &f, &x);
    // Factored in place: from here on Pp holds W. If that fails, the prediction is kept, the
    // measurement dropped and P restarted.
    MatCholesky(&f.Pp, &flag);
    if (flag != 0) {
        f.x = x;
        ResetCovariance(&f);
        return 0;
    }
    Matrix6& W = f.Pp;
    for (int16_t i = 0; i < f.R.rows; ++i) {
        Matrix6 h, hw, a, at, wa, hx, kat;
        MatGetRow(&f.H, i, &h);
        MatMultiply(&hw, &h, &W, &flag);
        MatTranspose(&a, &hw);
        MatTranspose(&at, &a);
        double s = 0;
        for (int k = 0; k < a.rows; ++k)
            s += a.m[k] * a.m[k];
        double ri = f.R.m[i * f.R.cols + i];
        // The variance of this row's innovation. In one dimension with P = 3 (W = 1.732) and ri =
        // 1, a is 1.732, S is 4 and the gain 0.75.
        double S = ri + s;
        MatMultiply(&wa, &W, &a, &flag);
        f.K = wa;
        MatDivide(&f.K, S);
        MatMultiply(&hx, &h, &x, &flag);
        // x already carries the corrections of the earlier rows, so the innovation is taken
        // against the newest estimate.
        double nu = z.m[i] - hx.m[0];
        Matrix6 step = f.K;
        MatScale(&step, nu);
        MatAdd(&x, &step);
        // The full gain must have corrected x before this, as K is now shortened for W. In the
        // example gamma is 1.5, W falls to 0.866 and P to 0.75, which equals (1 - 0.75) * 3.
        double gamma = 1 + std::sqrt(ri / S);
        MatDivide(&f.K, gamma);
        MatMultiply(&kat, &f.K, &at, &flag);
        MatSubtract(&W, &kat);
    }
    f.x = x;
    Matrix6 wt;
    MatTranspose(&wt, &W);
    MatMultiply(&f.P, &W, &wt, &flag);
    return 0;
}

int32_t FusionOutputStep(PositioningContext* ctx) {
    FusionState& fs = ctx->filter.fusion;
    // At 60 a blend gives the step position no weight, and the feedback below then moves the step
    // pose to the output.
    if (ctx->repeatedFix != 0) SetFusionCounter(ctx, 60);
    const uint32_t flags = Flags(ctx);
    const Matrix6* s;
    if ((flags & POS_FLAG_FILTER_UPDATED) == 0) {
        fs.linear.x = fs.backup.x;
        s = &fs.backup.x;
    } else if ((flags & POS_FLAG_FUSION_AVAILABLE) == 0) {
        fs.backup.x = fs.linear.x;
        s = &fs.linear.x;
    } else if (flags & POS_FLAG_SECOND_SOURCE) {
        uint16_t failed = FederatedFusion(ctx, &s);
        // The out fields are not written on this path and keep the values of an earlier step.
        if (failed != 0) return failed;
    } else {
        fs.fusedState = fs.linear.x;
        BlendWithStepPosition(ctx, &fs.fusedState);
        s = &fs.fusedState;
    }
    int32_t ux, uy;
    GetFusionUnitsPerMetre(ctx, &ux, &uy);
    double vx = s->m[1] / ux;
    double vy = s->m[4] / uy;
    fs.outX = int32_t(s->m[0]);
    fs.outY = int32_t(s->m[3]);
    fs.outSpeed = int32_t(3600 * std::sqrt(vx * vx + vy * vy));
    fs.outHeading = VelocityHeading(vx, vy);
    int32_t c = FusionCounter(ctx);
    // Read after the blend has raised it. Below 30 the step pose leads and is left alone; from 30
    // on it follows the output, and at 60 the hand-over ends and the counter restarts.
    if (c >= 30 || ctx->repeatedFix != 0) {
        ctx->stepX = fs.outX;
        ctx->stepY = fs.outY;
        ctx->stepHeading = NormalizeHeading(int16_t(int32_t(fs.outHeading)));
    }
    if (c >= 60) Flags(ctx) &= ~POS_FLAGS_COUNTER_WIDE;
    return 0;
}

// State, P and Q come from the linear filter, while R, the transitions and the step time stay the
// unscented filter's own.
int32_t SeedUnscentedFilter(PositioningContext* ctx) {
    FusionState& fs = ctx->filter.fusion;
    fs.unscented.x = fs.linear.x;
    fs.unscented.P = fs.linear.P;
    fs.unscented.Q = fs.linear.Q;
    fs.backup = fs.unscented;
    fs.referenceHeading = HeadingOfFilterState(ctx, &fs.unscented);
    return 0;
}

void ResetFilterCovariance(PositioningContext* ctx, int32_t mask) {
    FusionState& fs = ctx->filter.fusion;
    if (mask & 1) {
        MatSetIdentity(&fs.linear.P, 6, 6);
        MatScale(&fs.linear.P, FUSION_P0);
    }
    if (mask & 2) {
        MatSetIdentity(&fs.unscented.P, 6, 6);
        MatScale(&fs.unscented.P, FUSION_P0);
    }
    if (mask == 3) {
        fs.shareLinear = 0.5;
        fs.shareUnscented = 0.5;
    }
}

void PredictUnscentedMeasurement(const PositioningContext* ctx, Matrix6* out,
                                 const Matrix6* sigma) {
    const FusionState& fs = ctx->filter.fusion;
    Zero(out, 2, 1);
    double vx = sigma->m[1];
    double vy = sigma->m[4];
    double ss = vx * vx + vy * vy;
    // A point without velocity has no heading, so it predicts 0, 0; the negated test also catches
    // NaN.
    if (!(ss > 0)) return;
    out->m[0] = HeadingOffsetOfVelocity(ctx, vy, vx, fs.referenceHeading);
    out->m[1] = fs.stepUnscented * std::sqrt(ss);
}

int32_t UnscentedFilterStep(PositioningContext* ctx, Matrix6 z) {
    FusionState& fs = ctx->filter.fusion;
    FusionFilter& f = fs.unscented;
    const int n = 6;
    const int N = int(fs.sigmaCount);
    ++f.stepCount;
    // The heading before the prediction is the zero for both z and the sigma points, so the first
    // measurement is the turn since the last step.
    fs.referenceHeading = HeadingOfFilterState(ctx, &f);
    Matrix6 x;
    uint16_t flag;
    Predict(ctx, &f, &x);
    Matrix6 L = f.Pp;
    MatScale(&L, n + fs.lambda);
    MatCholesky(&L, &flag);
    // f.x is not yet written, so a failure keeps the previous state and loses only this
    // measurement.
    if (flag != 0) {
        ResetFilterCovariance(ctx, 3);
        return 0;
    }
    for (int i = 0; i < N; ++i) {
        fs.sigmaPoints[i] = x;
        if (i == 0) continue;
        Matrix6 column;
        // Points 1 to 6 add columns 0 to 5, points 7 to 12 subtract the same ones: i = 7 gives 7 -
        // 6 - 1 = 0.
        MatGetColumn(&L, int16_t(i <= n ? i - 1 : i - n - 1), &column);
        if (i <= n)
            MatAdd(&fs.sigmaPoints[i], &column);
        else
            MatSubtract(&fs.sigmaPoints[i], &column);
    }
    Matrix6 zHat;
    Zero(&zHat, 2, 1);
    for (int i = 0; i < N; ++i) {
        PredictUnscentedMeasurement(ctx, &fs.sigmaMeasurements[i], &fs.sigmaPoints[i]);
        Matrix6 w = fs.sigmaMeasurements[i];
        MatScale(&w, i == 0 ? fs.weightMean0 : fs.weightMean);
        MatAdd(&zHat, &w);
    }
    Matrix6 nu = z;
    nu.rows = 2;
    nu.cols = 1;
    MatSubtract(&nu, &zHat);
    f.Pzz = f.R;
    Matrix6 pxz;
    Zero(&pxz, 6, 2);
    for (int i = 0; i < N; ++i) {
        double c = i == 0 ? fs.weightCov0 : fs.weightCov;
        // Both arrays turn into deviations from their means here, so zHat must be complete before
        // this loop starts.
        MatSubtract(&fs.sigmaMeasurements[i], &zHat);
        MatSubtract(&fs.sigmaPoints[i], &x);
        Matrix6 gt, outer, cross;
        MatTranspose(&gt, &fs.sigmaMeasurements[i]);
        MatMultiply(&outer, &fs.sigmaMeasurements[i], &gt, &flag);
        MatScale(&outer, c);
        MatAdd(&f.Pzz, &outer);
        MatMultiply(&cross, &fs.sigmaPoints[i], &gt, &flag);
        MatScale(&cross, c);
        MatAdd(&pxz, &cross);
    }
    Matrix6 pzzInv;
    MatInvert(&pzzInv, &f.Pzz, &flag);
    if (flag != 0) {
        ResetFilterCovariance(ctx, 3);
        return 0;
    }
    MatMultiply(&f.K, &pxz, &pzzInv, &flag);
    Matrix6 kt, kpk;
    MatTranspose(&kt, &f.K);
    MatTripleProduct(&kpk, &f.K, &f.Pzz, &kt, &flag);
    f.P = f.Pp;
    MatSubtract(&f.P, &kpk);
    Matrix6 gain;
    MatMultiply(&gain, &f.K, &nu, &flag);
    f.x = x;
    MatAdd(&f.x, &gain);
    f.Pp = f.P;
    return 0;
}

int32_t DeadReckonStep(DeadReckonPose* pose, double turn, double distance, uint32_t clock,
                       int32_t unitsPerMetre, GpsFix* record) {
    // The first advance has no earlier clock and counts as 0.1 s. The clock is stored even at a
    // standstill, so a halt does not dilute the next speed.
    double dt = pose->advanced != 0 ? FixClockSeconds(pose->lastClock, clock) : 0.1;
    pose->lastClock = clock;
    pose->advanced = 1;
    if (distance == 0) {
        pose->heading = NormalizeHeadingD(pose->heading + turn);
        return 0;
    }
    double h = pose->heading * FUSION_DEG_TO_RAD;
    pose->x = int32_t(std::cos(h) * distance + pose->x);
    pose->y = int32_t(std::sin(h) * distance + pose->y);
    // Units per second become metres per hour: 250 units in 1 s at 10 units per metre is 250 *
    // 3,600 / 10 = 90,000, which the record takes as 174,946.
    const int32_t u = unitsPerMetre;
    // A repeated clock (dt 0) keeps the speed it had rather than dividing by zero.
    if (dt > 0 && u > 0) pose->speed = int32_t(int64_t(distance / dt) * 3600 / u);
    pose->heading = NormalizeHeadingD(pose->heading + turn);
    record->lon = pose->x;
    record->lat = pose->y;
    record->speed = uint32_t(int32_t(pose->speed * MPH_TO_SPEED));
    record->course = uint16_t(NormalizeHeading(int16_t(int32_t(pose->heading))));
    return 0;
}
