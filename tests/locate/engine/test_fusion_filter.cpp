// The fusion filter: its models, noise and output rules on the fixed cases, the Cholesky
// failure path, dead reckoning, and the linear, unscented and federated filters against the
// numpy references over a kit drive.
#include "locate/engine/fusion_filter.h"
#include "tests/locate/engine/engine_fixture.h"
#include "tools/gpskit/drive.h"

#include <cmath>
#include <cstring>

namespace test_fusion_filter {

constexpr uint32_t BOTH = POS_FLAG_FUSION_AVAILABLE | POS_FLAG_FILTER_UPDATED;

class FusionFilterTest : public EngineTest {
protected:
    // Both filters from x0 with P0 = 30 I; then the linear one active.
    void Start(const double* x0) {
        double p0[36] = {};
        for (int i = 0; i < 6; ++i)
            p0[i * 7] = 30;
        ctx_->positioningFlags |= BOTH;
        ASSERT_EQ(InitFusionFilters(ctx_.get(), x0, 6, p0, 6), 0);
        ctx_->positioningFlags &= ~BOTH;
        ctx_->positioningFlags |= POS_FLAG_FILTER_UPDATED;
    }
    FusionState& fs() { return ctx_->filter.fusion; }
};

TEST_F(FusionFilterTest, ModelsOfAOneSecondStep) {
    const double x0[6] = {1000, 10, 0, 2000, 0, 0};
    Start(x0);
    const FusionFilter& f = fs().linear;
    const double phi[3][3] = {
        {1, 1, 0.36787944117144233}, {0, 1, 0.6321205588285577}, {0, 0, 0.36787944117144233}};
    const double q0[3][3] = {{0.05, 0.125, 0.16666666666666666},
                             {0.125, 0.3333333333333333, 0.5},
                             {0.16666666666666666, 0.5, 1}};
    for (int axis = 0; axis < 2; ++axis)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int at = (axis * 3 + i) * 6 + axis * 3 + j;
                EXPECT_DOUBLE_EQ(f.PhiCov.m[at], phi[i][j]) << at;
                EXPECT_DOUBLE_EQ(f.Q0.m[at], q0[i][j]) << at;
            }
    EXPECT_EQ(f.PhiCov.m[3], 0); // the axes do not mix
    EXPECT_EQ(f.H.rows, 4);
    EXPECT_EQ(f.H.m[2 * 6 + 3], 1);
    // A 10 m position and 0.1 m/s velocity deviation at noise scale 1.
    EXPECT_DOUBLE_EQ(f.R.m[0], 100.0 * 47 * 47);
    EXPECT_DOUBLE_EQ(f.R.m[3 * 4 + 3], 0.01 * 32 * 32);
    EXPECT_EQ(fs().unscented.R.rows, 2);
    EXPECT_DOUBLE_EQ(fs().unscented.R.m[3], 39.0 * 39.0);
    EXPECT_NEAR(fs().weightMean0, -9999, 1e-6);
    EXPECT_NEAR(fs().weightCov0, -9996.0001, 1e-6);
    EXPECT_NEAR(fs().weightMean, 833.3333333, 1e-6);
    EXPECT_EQ(fs().sigmaCount, 13u);
    // The backup is the unscented record; the model build cleared the counter.
    EXPECT_EQ(std::memcmp(fs().backup.x.m, fs().unscented.x.m, sizeof(double) * 36), 0);
    EXPECT_EQ(std::memcmp(fs().backup.R.m, fs().unscented.R.m, sizeof(double) * 36), 0);
    EXPECT_EQ(FusionCounter(ctx_.get()), 0);
    EXPECT_EQ((ctx_->positioningFlags >> 7) & 0xF, 2u);
}

TEST_F(FusionFilterTest, InitWithoutAFilterBitChangesOnlyTheNoiseCode) {
    const uint32_t before = ctx_->positioningFlags & ~BOTH;
    ctx_->positioningFlags = before;
    const double x0[6] = {};
    const double p0[36] = {};
    fs().linear.x.m[0] = 5;
    fs().fusionDt = 2;
    EXPECT_EQ(InitFusionFilters(ctx_.get(), x0, 6, p0, 6), -1);
    EXPECT_EQ(ctx_->positioningFlags, (before & ~POS_FLAGS_NOISE_CODE) | (1u << 8));
    EXPECT_EQ(fs().linear.x.m[0], 5);
    EXPECT_EQ(fs().fusionDt, 2);
    EXPECT_EQ(fs().sigmaCount, 0u);
}

TEST_F(FusionFilterTest, ProcessNoiseFollowsTheAcceleration) {
    const double x0[6] = {};
    Start(x0);
    FusionFilter& f = fs().linear;
    f.alpha = 1;
    const double k = 0.27323954473507883;
    const struct {
        const char* name;
        double ax, sigma2; // x axis, a_max = 470
    } cases[] = {
        {"exactly 0", 0, 0},
        {"just above 0", 1e-9, k * 470 * 470},
        {"half the maximum", 235, k * 235 * 235},
        {"braking", -100, k * 370 * 370},
        {"at the maximum", 470, 0},
        {"beyond it", 500, k * 500 * 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateProcessNoise(ctx_.get(), &f, c.ax, 0);
        EXPECT_NEAR(f.Q.m[0], f.Q0.m[0] * 2 * c.sigma2, 1e-6 * (1 + c.sigma2));
        EXPECT_NEAR(f.Q.m[2 * 6 + 2], f.Q0.m[2 * 6 + 2] * 2 * c.sigma2, 1e-6 * (1 + c.sigma2));
        // y acceleration 0: no noise on its block.
        EXPECT_EQ(f.Q.m[3 * 6 + 3], 0);
    }
}

TEST_F(FusionFilterTest, TurnsRaiseTheProcessNoise) {
    const double x0[6] = {};
    Start(x0);
    // heading, satellites -> alpha, noise scale
    const struct {
        int heading, satellites;
        double alpha, scale;
    } steps[] = {
        {355, 8, 16, 0.5}, // the first: nothing to compare with
        {5, 8, 32, 0.25},  // 355 to 5: a plain difference of 350 is a turn
        {6, 8, 32, 0.25},  // the countdown carries it five fixes
        {7, 3, 16, 0.5},   // too few satellites: no comparison, no countdown
        {8, 8, 32, 0.25},  {9, 8, 32, 0.25}, {10, 8, 32, 0.25}, {11, 8, 32, 0.25}, {12, 8, 16, 0.5},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        GpsFix fix{};
        fix.course = uint16_t(s.heading);
        fix.satellites = int16_t(s.satellites);
        SetLinearFilterNoise(ctx_.get(), &fix);
        EXPECT_EQ(fs().linear.alpha, s.alpha);
        EXPECT_EQ(fs().linear.noiseScale, s.scale);
        EXPECT_DOUBLE_EQ(fs().linear.R.m[0], 100 * s.scale * 47 * 47);
    }
    // Without the linear bit only the noise code is written.
    ctx_->positioningFlags &= ~POS_FLAG_FILTER_UPDATED;
    fs().linear.alpha = 7;
    GpsFix fix{};
    SetLinearFilterNoise(ctx_.get(), &fix);
    EXPECT_EQ(fs().linear.alpha, 7);
}

TEST_F(FusionFilterTest, OutputHeadingsAndSpeeds) {
    const double x0[6] = {};
    Start(x0);
    const struct {
        double vx, vy; // map units per second
        double heading;
        int32_t speed;
    } cases[] = {
        {0, 0, 180, 0},      {47, 0, 0, 3600},    {0, 32, 90, 3600},
        {-47, 0, 180, 3600}, {0, -32, 270, 3600}, {47, -32, 315, 5091},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        fs().linear.x.m[1] = c.vx;
        fs().linear.x.m[4] = c.vy;
        EXPECT_EQ(FusionOutputStep(ctx_.get()), 0);
        EXPECT_NEAR(fs().outHeading, c.heading, 1e-9);
        EXPECT_EQ(fs().outSpeed, c.speed);
        // The linear state became the backup.
        EXPECT_EQ(fs().backup.x.m[1], c.vx);
    }
    // Without the linear bit the backup goes back into the linear record.
    ctx_->positioningFlags &= ~POS_FLAG_FILTER_UPDATED;
    fs().linear.x.m[0] = 5;
    fs().backup.x.m[0] = 77.9;
    FusionOutputStep(ctx_.get());
    EXPECT_EQ(fs().linear.x.m[0], 77.9);
    EXPECT_EQ(fs().outX, 77);
    // A repeated fix publishes the output into the step position and clears the counter.
    ctx_->stepX = 1;
    ctx_->repeatedFix = 1;
    FusionOutputStep(ctx_.get());
    EXPECT_EQ(ctx_->stepX, 77);
    EXPECT_EQ(FusionCounter(ctx_.get()), 0);
}

TEST_F(FusionFilterTest, HeadingOffsetOfANorthboundVelocity) {
    EXPECT_NEAR(HeadingOffsetOfVelocity(ctx_.get(), 32, 0, 300), 150, 1e-9);
    EXPECT_NEAR(HeadingOffsetOfVelocity(ctx_.get(), 32, 0, 250), -160, 1e-9);
}

TEST_F(FusionFilterTest, AFailedCholeskyFactorResetsTheCovariance) {
    const double x0[6] = {1000, 47, 0, 2000, 0, 0};
    Start(x0);
    fs().linear.P.m[0] = -1e9; // no covariance any more
    Matrix6 z{};
    z.rows = 4;
    z.cols = 1;
    LinearFilterStep(ctx_.get(), z);
    EXPECT_EQ(fs().linear.x.m[0], 1047); // the prediction, no update
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(fs().linear.P.m[i], i % 7 == 0 ? 30.0 : 0.0) << i;
    EXPECT_EQ(fs().linear.stepCount, 1u);
}

TEST_F(FusionFilterTest, DeadReckoning) {
    DeadReckonPose pose{1000, 2000, 5000, 0, 0, 0};
    GpsFix fix{};
    fix.lon = 7;
    // A turn alone: the pose turns, the fix stays.
    DeadReckonStep(&pose, 10, 0, 120000000, 39, &fix);
    EXPECT_DOUBLE_EQ(pose.heading, 10);
    EXPECT_EQ(pose.x, 1000);
    EXPECT_EQ(pose.speed, 5000);
    EXPECT_EQ(fix.lon, 7);
    // A second later 390 units (10 m): 36 km/h, moved along the old heading, then turned.
    pose.heading = 0;
    DeadReckonStep(&pose, 90, 390, 120001000, 39, &fix);
    EXPECT_EQ(pose.x, 1390);
    EXPECT_EQ(pose.y, 2000);
    EXPECT_EQ(pose.speed, 36000);
    EXPECT_DOUBLE_EQ(pose.heading, 90);
    EXPECT_EQ(fix.lon, 1390);
    EXPECT_EQ(fix.course, 90);
    EXPECT_EQ(fix.speed, uint32_t(36000 * 36 * 0.05399568034557235));
    // The same clock again: no division by zero, the speed stays, the position moves.
    DeadReckonStep(&pose, 0, 390, 120001000, 39, &fix);
    EXPECT_EQ(pose.speed, 36000);
    EXPECT_EQ(pose.y, 2390);
    // Across midnight a second is a second.
    pose.lastClock = 235959000;
    DeadReckonStep(&pose, 0, 195, 0, 39, &fix);
    EXPECT_EQ(pose.speed, 18000);
}

// A kit drive as the fusion step measures it: map units, mathematical whole-degree headings.
struct Measured {
    int satellites, heading;
    double z[4];
};

std::vector<Measured> KitMeasurements(int32_t ux, int32_t uy) {
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.53, 47.145}, {116.53, 47.15}, {116.52, 47.152}};
    spec.speedProfile = {{40, 50}, {30, 70}, {20, 30}};
    spec.seconds = 180;
    spec.positionSigmaMetres = 10;
    spec.courseSigmaDeg = 4;
    spec.speedSigmaKmh = 2;
    spec.satellites = {{50, 60, 3}};
    spec.seed = 40;
    std::vector<Measured> out;
    for (const gpskit::DriveFix& f : gpskit::MakeDrive(spec)) {
        Measured m;
        m.satellites = f.record.satellitesUsed;
        m.heading = ((90 - int(f.record.courseDeg)) % 360 + 360) % 360;
        double v = f.record.speedKnots * 1852.0 / 3600.0;
        double h = m.heading * FUSION_DEG_TO_RAD;
        m.z[0] = f.lon;
        m.z[1] = ux * v * std::cos(h);
        m.z[2] = f.lat;
        m.z[3] = uy * v * std::sin(h);
        out.push_back(m);
    }
    return out;
}

std::string Numbers(const double* v, int n) {
    std::string s;
    char buffer[40];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buffer, sizeof buffer, "%.17g ", v[i]);
        s += buffer;
    }
    return s;
}

// Elements other than the positions: within 1e-6 of the larger of the two, or of the matrix's
// scale for elements that cancel to nearly nothing.
void ExpectClose(const double* ours, const double* theirs, int n, double scale) {
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(ours[i], theirs[i], 1e-6 * std::max(std::fabs(theirs[i]), 1e-6 * scale)) << i;
}

// A filter's state and covariance as one record (6 + 36 numbers).
std::vector<double> StateOf(const FusionFilter& f) {
    std::vector<double> state(f.x.m, f.x.m + 6);
    state.insert(state.end(), f.P.m, f.P.m + 36);
    return state;
}

// Positions within 0.001 map units, velocities and accelerations within 1e-6 of themselves,
// covariances as ExpectClose has them; at every step.
void ExpectSameStates(const std::vector<std::vector<double>>& ours,
                      const std::vector<std::vector<double>>& theirs) {
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(theirs[i].size(), 42u);
        EXPECT_NEAR(ours[i][0], theirs[i][0], 0.001);
        EXPECT_NEAR(ours[i][3], theirs[i][3], 0.001);
        for (size_t k : {1, 2, 4, 5})
            EXPECT_NEAR(ours[i][k], theirs[i][k], 1e-6 * std::max(std::fabs(theirs[i][k]), 1e-3));
        double scale = 0;
        for (size_t k = 6; k < 42; ++k)
            scale = std::max(scale, std::fabs(theirs[i][k]));
        ExpectClose(&ours[i][6], &theirs[i][6], 36, scale);
        if (testing::Test::HasFailure()) break;
    }
}

TEST_F(FusionFilterTest, LinearFilterMatchesTheNumpyReference) {
    if (!NumpyPresent()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup.sh)";
    std::vector<Measured> drive = KitMeasurements(47, 32);
    const double x0[6] = {drive[0].z[0], drive[0].z[1], 0, drive[0].z[2], drive[0].z[3], 0};
    Start(x0);
    std::string input = Numbers(x0, 6) + "47 32 1\n";
    std::vector<std::vector<double>> ours;
    for (size_t i = 1; i < drive.size(); ++i) {
        const Measured& m = drive[i];
        input += std::to_string(m.satellites) + " " + std::to_string(m.heading) + " " +
                 Numbers(m.z, 4) + "\n";
        GpsFix fix{};
        fix.course = uint16_t(m.heading);
        fix.satellites = int16_t(m.satellites);
        SetLinearFilterNoise(ctx_.get(), &fix);
        Matrix6 z{};
        z.rows = 4;
        z.cols = 1;
        std::memcpy(z.m, m.z, sizeof m.z);
        LinearFilterStep(ctx_.get(), z);
        ours.push_back(StateOf(fs().linear));
    }
    ExpectSameStates(ours, RunReference("linear", input));
}

TEST_F(FusionFilterTest, UnscentedFilterMatchesTheNumpyReference) {
    if (!NumpyPresent()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup.sh)";
    const double x0[6] = {410000000, 470, 0.5, 81000000, 200, -0.3};
    Start(x0);
    ctx_->positioningFlags |= POS_FLAG_FUSION_AVAILABLE;
    SeedUnscentedFilter(ctx_.get());
    const FusionFilter& f = fs().unscented;
    std::string input = Numbers(f.x.m, 6) + Numbers(f.P.m, 36) + "1 1 47 32 1\n";
    std::vector<std::vector<double>> ours;
    // Heading offsets and distances a gently turning car would measure.
    for (int i = 0; i < 20; ++i) {
        Matrix6 z{};
        z.rows = 2;
        z.cols = 1;
        z.m[0] = 0.5 * std::sin(i * 0.3);
        z.m[1] = 560 + 20 * std::cos(i * 0.2);
        input += Numbers(z.m, 2) + "\n";
        UnscentedFilterStep(ctx_.get(), z);
        ours.push_back(StateOf(f));
    }
    ExpectSameStates(ours, RunReference("unscented", input));
    EXPECT_EQ(f.stepCount, 20u);
}

TEST_F(FusionFilterTest, FederatedOutputMatchesInformationFormFusion) {
    if (!NumpyPresent()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup.sh)";
    const double x0[6] = {410000000, 470, 0.5, 81000000, 200, -0.3};
    Start(x0);
    ctx_->positioningFlags |= BOTH | POS_FLAG_SECOND_SOURCE;
    // Two estimates with different, correlated covariances.
    FusionFilter& a = fs().linear;
    FusionFilter& b = fs().backup;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            a.P.m[i * 6 + j] = (i == j ? 40.0 + i : 0) + (std::abs(i - j) == 1 ? 3.0 : 0);
            b.P.m[i * 6 + j] = (i == j ? 25.0 + 2 * i : 0) + (std::abs(i - j) == 3 ? 4.0 : 0);
        }
    b.x = a.x;
    b.x.m[0] += 300;
    b.x.m[4] -= 20;
    std::string input =
        Numbers(a.x.m, 6) + Numbers(a.P.m, 36) + Numbers(b.x.m, 6) + Numbers(b.P.m, 36) + "\n";
    ctx_->stepX = 410000100;
    ctx_->stepY = 81000050;
    ctx_->stepSpeed = 36000;
    ctx_->stepHeading = 30;
    SetFusionCounter(ctx_.get(), 40);
    ASSERT_EQ(FusionOutputStep(ctx_.get()), 0);
    std::vector<std::vector<double>> theirs = RunReference("federated", input);
    ASSERT_EQ(theirs.size(), 1u);
    ASSERT_EQ(theirs[0].size(), 42u);
    // The fused covariance, and twice it as the backup's (shared half and half).
    double scale = 0;
    for (int k = 6; k < 42; ++k)
        scale = std::max(scale, std::fabs(theirs[0][size_t(k)]));
    ExpectClose(fs().fusedCov.m, &theirs[0][6], 36, scale);
    for (int k = 0; k < 36; ++k)
        EXPECT_NEAR(b.P.m[k], 2 * theirs[0][size_t(6 + k)], 1e-6 * 2 * scale) << k;
    EXPECT_NEAR(b.x.m[0], theirs[0][0], 0.001);
    EXPECT_NEAR(b.x.m[3], theirs[0][3], 0.001);
    // Then blended with the step position by the counter: 40 gives 2/3 of the step position.
    const double share = 1 - 10 * 0.03333333333333333;
    EXPECT_NEAR(fs().fusedState.m[0], share * 410000100 + (1 - share) * theirs[0][0], 0.001);
    EXPECT_NEAR(fs().fusedState.m[3], share * 81000050 + (1 - share) * theirs[0][3], 0.001);
    EXPECT_NEAR(fs().fusedState.m[1],
                share * (47 * 10.0 * std::cos(30 * FUSION_DEG_TO_RAD)) + (1 - share) * theirs[0][1],
                1e-6);
    EXPECT_EQ(FusionCounter(ctx_.get()), 41);
    EXPECT_EQ(fs().outX, int32_t(fs().fusedState.m[0]));
    // A singular fused covariance ends the step with its flag before any output.
    ctx_->positioningFlags |= BOTH | POS_FLAG_SECOND_SOURCE;
    // P1 and P2 invert, the sum of their inverses does not.
    for (int k = 0; k < 36; ++k) {
        a.P.m[k] = k % 7 == 0 ? 1 : 0;
        b.P.m[k] = k % 7 == 0 ? -1 : 0;
    }
    fs().outX = 12345;
    EXPECT_EQ(FusionOutputStep(ctx_.get()), 1);
    EXPECT_EQ(fs().outX, 12345);
}

} // namespace test_fusion_filter
