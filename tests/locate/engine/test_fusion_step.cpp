// The fusion step: the filter's start, glitches bridged and the filter dropped, stops, the
// outage drive's fixes, and over kit drives through the whole positioning step: the error of
// the published positions against the drive's truth, bridged glitches, and a change of the
// fix interval after a slow fix.
#include "locate/engine/fusion_filter.h"
#include "locate/engine/fusion_step.h"
#include "locate/engine/positioning_modes.h"
#include "tests/locate/engine/engine_fixture.h"
#include "tools/gpskit/drive.h"

#include <cmath>
#include <cstring>

namespace test_fusion_step {

class FusionStepTest : public EngineTest {
protected:
    // A prepared moving fix for the fusion step alone.
    GpsFix Moving(int32_t x, uint32_t hhmmss, int32_t metresPerHour, int16_t satellites = 8) {
        GpsFix fix{};
        fix.lon = x;
        fix.lat = 81000000;
        fix.utcTime = hhmmss;
        fix.speed = uint32_t(std::ceil(metresPerHour / 0.5144444444444444));
        fix.course = 0; // mathematical east, as prepared
        fix.satellites = satellites;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        ctx_->stepFixTime = hhmmss * 1000;
        ctx_->gpsValid = 1;
        return fix;
    }
};

TEST_F(FusionStepTest, TheFilterStartsAtTheFourthMovingFix) {
    ctx_->unitsPerMetreX = ctx_->unitsPerMetreY = 35;
    const struct {
        int32_t metresPerHour;
        int16_t satellites;
        uint16_t ready;
    } fixes[] = {
        {72000, 8, 0}, {72000, 3, 0}, {100, 8, 0}, // neither counts
        {72000, 4, 0}, {72000, 8, 0}, {72000, 8, 1},
    };
    int32_t x = 410000000;
    uint32_t t = 120000;
    for (const auto& f : fixes) {
        GpsFix fix = Moving(x += 700, ++t, f.metresPerHour, f.satellites);
        SensorFusionStep(&nav_, &fix);
        EXPECT_EQ(ctx_->filterReady, f.ready) << t;
        EXPECT_EQ(fix.lon, x); // nothing replaced while starting
    }
    const FusionFilter& linear = ctx_->filter.fusion.linear;
    EXPECT_EQ(linear.x.m[0], x);
    EXPECT_NEAR(linear.x.m[1], 700, 1e-9); // 20 m/s east at 35 units a metre
    EXPECT_EQ(linear.P.m[0], 30);
    EXPECT_EQ(ctx_->positioningFlags & 3u, 0u);
}

TEST_F(FusionStepTest, GlitchesAreBridgedAndTheFourthDropsTheFilter) {
    ctx_->unitsPerMetreX = ctx_->unitsPerMetreY = 35;
    int32_t x = 410000000;
    uint32_t t = 120000;
    for (int i = 0; i < 8; ++i) {
        GpsFix fix = Moving(x += 700, ++t, 72000);
        SensorFusionStep(&nav_, &fix);
    }
    ASSERT_EQ(ctx_->filterReady, 1);
    const int32_t last = x;
    for (int glitch = 1; glitch <= 4; ++glitch) {
        SCOPED_TRACE(glitch);
        GpsFix fix = Moving(x += 700, ++t, 0, 2);
        fix.lon = 1; // a receiver's glitch puts the car anywhere
        ctx_->gpsValid = 0;
        SensorFusionStep(&nav_, &fix);
        if (glitch < 4) {
            EXPECT_EQ(fix.satellites, 4);
            EXPECT_EQ(ctx_->intakeMode, 2);
            EXPECT_EQ(ctx_->gpsValid, 1);
            EXPECT_EQ(ctx_->positioningMode, 1);
            EXPECT_EQ(fix.speed, 139956u); // 20 m/s
            // On from the last unbridged fix at the last plausible motion.
            EXPECT_EQ(fix.lon, last + 700 * glitch);
            EXPECT_EQ(fix.course, 0);
            EXPECT_EQ(ctx_->filterReady, 1);
        } else {
            EXPECT_EQ(ctx_->filterReady, 0);
            EXPECT_EQ(fix.lon, 1);
        }
    }
    // Matching lost: nothing is bridged.
    InitPositioning(&nav_);
    ctx_->unitsPerMetreX = ctx_->unitsPerMetreY = 35;
    for (int i = 0; i < 6; ++i) {
        GpsFix fix = Moving(x += 700, ++t, 72000);
        SensorFusionStep(&nav_, &fix);
    }
    ctx_->matchState = MATCH_CANDIDATE;
    GpsFix fix = Moving(x, ++t, 0, 2);
    ctx_->gpsValid = 0;
    SensorFusionStep(&nav_, &fix);
    EXPECT_EQ(fix.satellites, 2);
    EXPECT_EQ(ctx_->lostWhileSlow, 1);
}

TEST_F(FusionStepTest, AStopPassesUnchangedAndHoldsCountDown) {
    ctx_->unitsPerMetreX = ctx_->unitsPerMetreY = 35;
    int32_t x = 410000000;
    uint32_t t = 120000;
    for (int i = 0; i < 6; ++i) {
        GpsFix fix = Moving(x += 700, ++t, 72000);
        SensorFusionStep(&nav_, &fix);
    }
    // Two poor moving fixes are taken as good.
    for (int i = 0; i < 2; ++i) {
        GpsFix fix = Moving(x += 700, ++t, 72000, 2);
        ctx_->gpsValid = 0;
        SensorFusionStep(&nav_, &fix);
        EXPECT_EQ(fix.satellites, 4);
    }
    EXPECT_EQ(ctx_->glitchHolds, 2);
    GpsFix stop = Moving(x, ++t, 0);
    const GpsFix before = stop;
    SensorFusionStep(&nav_, &stop);
    EXPECT_EQ(std::memcmp(&stop, &before, sizeof stop), 0);
    EXPECT_EQ(ctx_->filterReady, 1);
    for (int16_t left : {1, 0, 0}) {
        GpsFix fix = Moving(x += 700, ++t, 72000);
        SensorFusionStep(&nav_, &fix);
        EXPECT_EQ(ctx_->glitchHolds, left);
    }
}

TEST_F(FusionStepTest, TheOutageDrivesFixesPassUnchanged) {
    SetPositioningSource(0, 0);
    int32_t x = 410000000;
    uint32_t t = 120000;
    for (int i = 0; i < 80; ++i) {
        GpsFix fix{};
        fix.lon = x += 630;
        fix.lat = 81000000;
        fix.utcTime = ++t;
        fix.speed = 40000;
        fix.course = 90;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        PositioningStep(&fix);
        EXPECT_EQ(g_VehicleState.x, x);
        EXPECT_EQ(g_VehicleState.y, 81000000);
    }
    EXPECT_EQ(ctx_->filterReady, 1);
    EXPECT_EQ(ctx_->filter.fusion.linear.stepCount, 0u);
}

// A drive through the whole positioning step; per fix the published position (0, 0 when the
// step published nothing new) and the truth, both in map units.
struct Positioned {
    bool published;
    double x, y, rawX, rawY, truthX, truthY;
    uint32_t updates;
    bool straight; // the truth runs straight for 10 s either side
};

std::vector<Positioned> Drive(NavContext* nav, const gpskit::DriveSpec& spec, int every = 1) {
    std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
    std::vector<Positioned> out;
    InitPositioning(nav);
    for (size_t i = 0; i < drive.size(); i += size_t(every)) {
        const gpskit::DriveFix& f = drive[i];
        GpsFix fix = KitFix(f);
        const VehicleState before = g_VehicleState;
        PositioningStep(&fix);
        Positioned p{};
        p.published = g_VehicleState.fixTime != before.fixTime;
        p.x = g_VehicleState.x;
        p.y = g_VehicleState.y;
        p.rawX = f.lon;
        p.rawY = f.lat;
        p.truthX = f.truth.lon * 3600000.0;
        p.truthY = f.truth.lat * 3600000.0;
        p.updates = nav->positioning->filter.fusion.linear.stepCount;
        p.straight = true;
        for (size_t j = i >= 10 ? i - 10 : 0; j < std::min(drive.size(), i + 10); ++j)
            p.straight =
                p.straight && std::fabs(drive[j].truth.headingDeg - f.truth.headingDeg) < 1;
        out.push_back(p);
    }
    return out;
}

double Metres(double dx, double dy, const PositioningContext* ctx) {
    return std::hypot(dx / ctx->unitsPerMetreX, dy / ctx->unitsPerMetreY);
}

gpskit::DriveSpec NoisyDrive() {
    gpskit::DriveSpec spec;
    // Straight stretches joined by sharp corners, on the sample card's latitude.
    spec.polyline = {{116.52, 47.14}, {116.54, 47.145}, {116.545, 47.16}, {116.53, 47.17}};
    spec.speedProfile = {{100, 60}, {60, 80}, {80, 50}};
    spec.seconds = 300;
    spec.positionSigmaMetres = 10;
    spec.courseSigmaDeg = 3;
    spec.speedSigmaKmh = 1;
    spec.seed = 107;
    return spec;
}

TEST_F(FusionStepTest, OnANoisyDriveTheFusedPositionsBeatTheRawFixes) {
    std::vector<Positioned> run = Drive(&nav_, NoisyDrive());
    // The first fix starts matching; the fusion step sees the next four and starts the filter
    // on the fourth of them; the fix is replaced from the 60th update on.
    EXPECT_EQ(run[4].updates, 0u);
    EXPECT_EQ(run[5].updates, 1u);
    double fused = 0, raw = 0;
    int n = 0;
    for (const Positioned& p : run) {
        if (p.updates < 60 || !p.straight || !p.published) continue;
        fused += std::pow(Metres(p.x - p.truthX, p.y - p.truthY, ctx_.get()), 2);
        raw += std::pow(Metres(p.rawX - p.truthX, p.rawY - p.truthY, ctx_.get()), 2);
        ++n;
    }
    ASSERT_GT(n, 100);
    fused = std::sqrt(fused / n);
    raw = std::sqrt(raw / n);
    std::printf("straight stretches: %d fixes, RMS error fused %.2f m, raw %.2f m (%.2f)\n", n,
                fused, raw, fused / raw);
    EXPECT_LE(fused, 0.8 * raw);
}

// A bridge goes one second at the last speed turned into map units by the mean of the two
// axes' units per metre, and moves by the cosine and sine of the heading in map units: along a
// road due east it keeps to the road but falls behind by the difference of the mean from the
// x axis' units (about 17 % of the distance at the card's latitude).
TEST_F(FusionStepTest, BridgedGlitchesStayOnTheTruthAndTheFourthDropsTheFilter) {
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.58, 47.14}};
    spec.speedProfile = {{1, 50}};
    spec.seconds = 160;
    spec.glitches = {{90, 93}, {130, 134}};
    std::vector<Positioned> run = Drive(&nav_, spec);
    const double ux = ctx_->unitsPerMetreX, uy = ctx_->unitsPerMetreY;
    const double shortfall = 50 / 3.6 * (1 - int32_t(ux + uy) / 2 / ux); // metres a bridge
    for (int i : {90, 91, 92, 130, 131, 132}) {
        SCOPED_TRACE(i);
        const Positioned& p = run[size_t(i)];
        const int k = i < 130 ? i - 89 : i - 129;
        EXPECT_TRUE(p.published);
        const double across = std::fabs(p.y - p.truthY) / uy;
        const double behind = (p.truthX - p.x) / ux;
        std::printf("bridge %d: %.2f m behind the truth, %.2f m beside it\n", k, behind, across);
        EXPECT_LE(across, 2.0);
        EXPECT_NEAR(behind, k * shortfall, 2.0);
    }
    // The fourth glitch in a row drops the filter; it starts again on the fourth moving fix.
    EXPECT_GT(run[132].updates, 60u);
    EXPECT_FALSE(run[133].published);
    EXPECT_EQ(run[137].updates, 0u);
    EXPECT_EQ(run[138].updates, 1u);
}

TEST_F(FusionStepTest, FixesEveryTwoSecondsAfterASlowFixRebuildTheModels) {
    // A minute at one fix a second, a glitch, then two seconds between fixes.
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.60, 47.15}};
    spec.speedProfile = {{1, 70}};
    spec.seconds = 260;
    spec.glitches = {{90, 91}}; // the last fix before the interval changes
    std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
    InitPositioning(&nav_);
    double lag = 0;
    int n = 0;
    for (size_t i = 0; i < drive.size(); i += i < 90 ? 1 : 2) {
        const gpskit::DriveFix& f = drive[i];
        GpsFix fix = KitFix(f);
        PositioningStep(&fix);
        if (i < 150) continue;
        lag += Metres(g_VehicleState.x - f.truth.lon * 3600000.0,
                      g_VehicleState.y - f.truth.lat * 3600000.0, ctx_.get());
        ++n;
    }
    EXPECT_EQ(ctx_->filter.fusion.fusionDt, 2);
    EXPECT_DOUBLE_EQ(ctx_->filter.fusion.linear.PhiState.m[1], 2); // built for two seconds
    lag /= n;
    std::printf("two-second fixes: mean distance from the truth %.2f m\n", lag);
    EXPECT_LT(lag, 2.0);
}

} // namespace test_fusion_step
