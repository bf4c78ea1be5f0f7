// The sensor history, the filter pose and its offset from the outputs, the pose on the road
// while matching cannot place it, shared link ends, and the final stage outside the
// dual-filter mode; the calibration table's runs.
#include "locate/engine/fusion_filter.h"
#include "locate/engine/fusion_pose.h"
#include "locate/engine/sensor_calibration.h"
#include "tests/locate/engine/engine_fixture.h"

#include <cmath>

namespace test_fusion_pose {

class FusionPoseTest : public EngineTest {};

TEST_F(FusionPoseTest, HistoryDropsItsOldestAndMovesTheMark) {
    SensorHistory& h = ctx_->filter.fusion.history;
    for (int mark : {0, 7}) {
        SCOPED_TRACE(mark);
        h = SensorHistory{};
        for (int i = 0; i < 30; ++i)
            PushSensorHistory(ctx_.get(), i, -i, 45.9, 0.5 * i, uint16_t(i));
        h.mark = int16_t(mark);
        PushSensorHistory(ctx_.get(), 30, -30, 359.99, 15, 70000 & 0xFFFF);
        EXPECT_EQ(h.count, 30);
        EXPECT_EQ(h.mark, mark == 0 ? 0 : mark - 1);
        EXPECT_EQ(h.entries[0].x, 1); // the oldest went
        EXPECT_EQ(h.entries[29].x, 30);
        EXPECT_EQ(h.entries[29].heading, 359);
        EXPECT_EQ(h.entries[28].heading, 45);
        EXPECT_EQ(h.entries[29].pulses, 70000 & 0xFFFF);
    }
}

TEST_F(FusionPoseTest, PoseAndOffset) {
    FusionState& fs = ctx_->filter.fusion;
    fs.linear.x.m[0] = 1000.9;
    fs.linear.x.m[3] = 2000.7;
    fs.linear.x.m[1] = 0;
    fs.linear.x.m[4] = 32; // north
    fs.outX = 1300;
    fs.outY = 2400;
    int32_t x, y;
    uint16_t h;
    EXPECT_EQ(GetFilterPose(&nav_, &x, &y, &h), 2000);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(h, 90);
    // The offset only while the linear filter stepped this fix.
    ctx_->positioningFlags &= ~POS_FLAG_FILTER_UPDATED;
    EXPECT_EQ(FilterOutputOffset(&nav_), 0);
    ctx_->positioningFlags |= POS_FLAG_FILTER_UPDATED;
    EXPECT_EQ(FilterOutputOffset(&nav_), 498); // 498.9, truncated
    // Acquiring, there is no matched road to take the pose (the limits on a road are tested
    // with the matching states).
    EXPECT_EQ(FilterPoseOnRoad(&nav_, &x, &y, &h), -1);
}

TEST_F(FusionPoseTest, SharedLinkEnds) {
    const struct {
        const char* name;
        SharedEndLink a, b;
        int32_t result;
    } cases[] = {
        {"start ids", {5, 6, 0, 0, 10, 10}, {5, 9, 1, 1, 2, 2}, 5},
        {"end id to start id, points apart", {5, 6, 0, 0, 10, 10}, {6, 9, 7, 7, 8, 8}, 6},
        {"only a point", {5, 6, 0, 0, 10, 10}, {8, 9, 3, 3, 10, 10}, 6},
        {"start point", {5, 6, 0, 0, 10, 10}, {8, 9, 0, 0, 4, 4}, 5},
        {"nothing", {5, 6, 0, 0, 10, 10}, {8, 9, 1, 1, 4, 4}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSharedLinkEnd(&c.a, &c.b), c.result) << c.name;
}

TEST_F(FusionPoseTest, TheFinalStageLeavesAllAloneOutsideTheDualFilterMode) {
    for (uint32_t bits : {0u, POS_FLAG_FILTER_UPDATED}) {
        ctx_->positioningFlags = (ctx_->positioningFlags & ~3u) | bits;
        ctx_->stepX = 7;
        SetFusionCounter(ctx_.get(), 44);
        FilterConsistencyStage(&nav_);
        EXPECT_EQ(ctx_->stepX, 7);
        EXPECT_EQ(FusionCounter(ctx_.get()), 44);
    }
    // Dual mode before the filters started, with the outputs far from the filter: re-anchored.
    ctx_->positioningFlags |= 3u;
    ctx_->filterReady = 0;
    ctx_->filter.fusion.linear.x.m[0] = 9000;
    ctx_->filter.fusion.outX = 15001;
    FilterConsistencyStage(&nav_);
    EXPECT_EQ(ctx_->stepX, 9000);
    EXPECT_EQ(FusionCounter(ctx_.get()), 60);
}

TEST_F(FusionPoseTest, CalibrationRuns) {
    // A straight run at 60 km/h; the GPS piece heading turns by the case's angle at its end.
    const struct {
        const char* name;
        int samples, turn;
        bool reseeded, recalibrated;
    } cases[] = {
        {"5 samples", 5, 10, true, false},
        {"9 samples", 9, 10, true, false},
        {"12 samples", 12, 10, true, true},
        {"a turn of 3 degrees ends it", 12, 3, true, true},
        {"2 degrees goes on", 12, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        ctx_->gpsValid = 1;
        ctx_->pulseFactor = 10000;
        ctx_->headingEstimate = 100;
        ctx_->gpsFit.currentSegment.heading = 20;
        GpsFix fix{};
        fix.speed = uint32_t(60000 / 0.5144444444444444) + 1;
        fix.odometerPulses = 100;
        fix.course = 21;
        CollectCalibrationSample(&nav_, &fix); // the run starts
        for (int i = 0; i < c.samples; ++i) {
            fix.lon = 1660 * i; // 35 m of 47.5 units a metre
            CollectCalibrationSample(&nav_, &fix);
        }
        EXPECT_EQ(ctx_->calibrationSampleCount, c.samples);
        ctx_->gpsFit.currentSegment.heading = 20 + c.turn;
        CollectCalibrationSample(&nav_, &fix);
        EXPECT_EQ(ctx_->headingEstimate == 21, c.reseeded);
        // 1,660 units for 100 pulses: 16.6 units a pulse, averaged with the old 10.
        EXPECT_EQ(ctx_->pulseFactor, c.recalibrated ? 13300 : 10000);
    }
    // Under 1,500 units of track the old factor stays.
    ctx_->calibrationSampleCount = 9;
    for (int i = 0; i < 9; ++i)
        ctx_->calibrationSamples[i] = CalibrationSample{100 * i, 0, 0, 100, 0, 60000, 21};
    EXPECT_EQ(CalibrateOdometer(&nav_), ctx_->pulseFactor);
    // 30,000 and 150,000 m/h collect nothing.
    for (uint32_t metresPerHour : {30000u, 150000u}) {
        InitPositioning(&nav_);
        ctx_->gpsValid = 1;
        ctx_->calibrationHeading = 0;
        GpsFix fix{};
        fix.speed = uint32_t(std::ceil(metresPerHour / 0.5144444444444444));
        fix.odometerPulses = 10;
        CollectCalibrationSample(&nav_, &fix);
        EXPECT_EQ(ctx_->calibrationSampleCount, 0) << metresPerHour;
    }
}

} // namespace test_fusion_pose
