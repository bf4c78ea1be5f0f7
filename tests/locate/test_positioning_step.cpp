// The positioning context and step: defaults, the start position, what is published off the
// map, and the sensor entry fed with synthetic sensor records. The matching states run on real
// roads in tests/locate/match.
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning.h"
#include "locate/engine/track_rings.h"
#include "port/win_time.h"
#include "tests/locate/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test_positioning_step {

class PositioningTest : public PositioningContextTest {
protected:
    // A valid fix at (x, y), compass course, 1/3,600 knot.
    static GpsFix Fix(int32_t x, int32_t y, uint16_t course = 0, uint32_t speed = 36000) {
        GpsFix fix{};
        fix.lon = x;
        fix.lat = y;
        fix.course = course;
        fix.speed = speed;
        fix.utcTime = 101530;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        return fix;
    }
};

TEST_F(PositioningTest, DefaultsAfterInit) {
    PositioningContext& c = *ctx_;
    EXPECT_EQ(c.matchState, 4);
    EXPECT_EQ(c.positioningFlags, 0x1E030u);
    EXPECT_EQ(c.fusionStarted, 0);
    EXPECT_EQ(c.stepFixTime, 100000u);
    const struct {
        const char* name;
        int32_t value, want;
    } fields[] = {
        {"segmentTolerance", c.segmentTolerance, 10},
        {"pieceAngleStep", c.pieceAngleStep, 5},
        {"trackDeviation", c.trackDeviation, 300},
        {"snapshotDeviation", c.snapshotDeviation, 600},
        {"searchRadius", c.searchRadius, 2500},
        {"holdRadius", c.holdRadius, 1200},
        {"headingLimit", c.headingLimit, 60},
        {"nearEndRadius", c.nearEndRadius, 1000},
        {"entryDistance", c.entryDistance, 150},
        {"maxMatchDistance", c.maxMatchDistance, 2000},
        {"jumpHeadingTolerance", c.jumpHeadingTolerance, 60},
        {"maxUnitsPerSecond", c.maxUnitsPerSecond, 3000},
        {"odometerStepLimit", c.odometerStepLimit, 1000},
        {"minAcceptSpeed", c.minAcceptSpeed, 5000},
        {"calibrationHeading", c.calibrationHeading, -1},
        {"candidateWidth0", c.candidateWidth[0], 350},
        {"candidateWidth1", c.candidateWidth[1], 500},
        {"searchRadiusReset", c.searchRadiusReset, 2500},
        {"maxMatchDistanceReset", c.maxMatchDistanceReset, 2000},
        {"wideMatchDistance", c.wideMatchDistance, 3200},
        {"roundsToConfirm", c.roundsToConfirm, 3},
        {"minContinuity", c.minContinuity, 5},
        {"routeFollowReach", c.routeFollowReach, 7000},
        {"unitsPerMetreX", c.unitsPerMetreX, 1},
        {"matchedLink", c.matchedLink, -1},
        {"matchedLinkClass", c.matchedLinkClass, -1},
        {"trackRingNewest", c.trackRingNewest, -1},
        {"publishCount8", c.publishCount8, -1},
        {"sensorRingNewest", c.sensorRingNewest, -1},
        {"deadReckonedRingNewest", c.deadReckonedRingNewest, -1},
        {"gpsSegments", c.gpsSegments.counter, -1},
        {"deadReckonedSegments", c.deadReckonedSegments.counter, -1},
        {"gpsPiece", c.gpsFit.currentSegment.first, -1},
        {"sensorPiece", c.sensorFit.currentSegment.first, -1},
        {"preferredLink", c.preferredLink, 0xFFFF},
        {"pulseFactor", c.pulseFactor, 0},
        {"routeFollowEnabled", c.routeFollowEnabled, 0},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.value, f.want) << f.name;
    EXPECT_EQ(c.preferredCell, 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(c.gyroScale, 1.0);
    EXPECT_DOUBLE_EQ(c.scoreThreshold, 1.0);
    EXPECT_DOUBLE_EQ(c.scoreMargin, 0.5);
    EXPECT_DOUBLE_EQ(c.headingWeight, 1.0);
    // The gyro offset comes from the car record (hundredths).
    g_VehicleState.gyroOffset = 250;
    InitPositioning(&nav_);
    EXPECT_DOUBLE_EQ(ctx_->gyroOffset, 2.5);
    NavContext empty{};
    EXPECT_EQ(InitPositioning(&empty), -1);
    EXPECT_EQ(InitPositioning(nullptr), -1);
    EXPECT_EQ(PositioningContextSize(), sizeof(PositioningContext));
}

TEST_F(PositioningTest, StartPositionIsPublished) {
    StartPosition start{};
    start.x = 410848720;
    start.y = 81360220;
    start.heading = 135;
    start.link = 17;
    start.pulseFactor = 1200;
    start.gyroOffset = 150;
    ASSERT_EQ(SetStartPosition(&nav_, &start), 0);
    EXPECT_EQ(g_VehicleState.x, 410848720);
    EXPECT_EQ(g_VehicleState.y, 81360220);
    EXPECT_EQ(g_VehicleState.heading, 135);
    EXPECT_EQ(g_VehicleState.link, 17); // the start's link, on no road class yet
    EXPECT_EQ(g_VehicleState.linkClass, -1);
    EXPECT_EQ(g_VehicleState.flags, 1u << 27);
    EXPECT_EQ(g_VehicleState.pulseFactor, 1200);
    EXPECT_EQ(g_VehicleState.gyroOffset, 150);
    EXPECT_EQ(ctx_->odometerPresent, 1);
    EXPECT_EQ(ctx_->filter.fusion.outX, 410848720);
    EXPECT_EQ(ctx_->lastPosition.x, 410848720);
    EXPECT_DOUBLE_EQ(ctx_->headingEstimate, 135);
    EXPECT_EQ(ctx_->matchedLink, 17);
}

TEST_F(PositioningTest, ThresholdsSourceAndLock) {
    SetMatchThresholds(&nav_, 80);
    EXPECT_EQ(ctx_->maxMatchDistanceReset, 2400);
    EXPECT_EQ(ctx_->wideMatchDistance, 4400);
    EXPECT_EQ(ctx_->searchRadiusReset, 4900);
    ctx_->maxMatchDistance = 99;
    ResetMatchThresholds(&nav_);
    EXPECT_EQ(ctx_->maxMatchDistanceReset, 2000);
    EXPECT_EQ(ctx_->wideMatchDistance, 3200);
    EXPECT_EQ(ctx_->searchRadiusReset, 2500);
    EXPECT_EQ(ctx_->maxMatchDistance, 2000);

    ctx_->filterReady = 1;
    ctx_->sensorStateValid = 1;
    ctx_->filter.fusion.linear.stepCount = 9;
    SetPositioningSource(0, 0);
    EXPECT_EQ(ctx_->positioningFlags, 0u);
    EXPECT_EQ(ctx_->filterReady, 0);
    EXPECT_EQ(ctx_->sensorStateValid, 0);
    EXPECT_EQ(ctx_->filter.fusion.linear.stepCount, 0u);
    SetPositioningSource(1, 1);
    EXPECT_EQ(ctx_->positioningFlags, 0x70u);

    int handle = 0;
    auto lock = [](void*) -> int32_t { return 1; };
    EXPECT_EQ(RegisterPositioningLock(&handle, lock, nullptr), 0);
    EXPECT_EQ(ctx_->lockCallbacks.handle, nullptr);
    EXPECT_EQ(ctx_->lockCallbacks.lock, nullptr);
    RegisterPositioningLock(&handle, lock, lock);
    EXPECT_EQ(LockPositioning(ctx_.get()), 1);

    EXPECT_EQ(GetEstimatedSpeed(&nav_), 0);
    ctx_->speedRing[2].speed = 4321;
    ctx_->speedRingNewest = 2;
    EXPECT_EQ(GetEstimatedSpeed(&nav_), 4321);
    ctx_->speedRingNewest = 5;
    EXPECT_EQ(GetEstimatedSpeed(&nav_), 0);
    EXPECT_EQ(GetEstimatedSpeed(nullptr), 0);

    EXPECT_EQ(SetPositioningParam(&nav_, 7000), 0);
    EXPECT_EQ(ctx_->minAcceptSpeed, 7000);
    EXPECT_EQ(SetPositioningParam(nullptr, 1), -1);
    g_VehicleState.flags = 1u << 25;
    EXPECT_EQ(IsReplanBlocked(&nav_), 1);
    g_VehicleState.flags = 3u << 25;
    EXPECT_EQ(IsReplanBlocked(&nav_), 0);
}

TEST_F(PositioningTest, FirstStepPlacesTheCarOffRoadAtTheFix) {
    GpsFix fix = Fix(410900000, 81400000, 90, 36000);
    fix.gyroSum = 77; // no sensor source: the step hands the fix zero counts
    fix.odometerPulses = 5;
    EXPECT_EQ(PositioningStep(&fix), 1);
    // Route following is off: its cursor holds no link. Off the map no link joins the chain
    // of driven links.
    EXPECT_EQ(ctx_->routeFollowActive, 0);
    EXPECT_EQ(ctx_->routeCursor.link, 0xFFFF);
    EXPECT_EQ(ctx_->match.driven.count, 0);
    EXPECT_EQ(fix.gyroSum, 0);
    EXPECT_EQ(fix.odometerPulses, 0);
    EXPECT_EQ(ctx_->positioningFlags & POS_FLAG_FUSION_AVAILABLE, 0u);
    EXPECT_EQ(ctx_->positioningMode, 1);
    EXPECT_EQ(ctx_->stepFixTime, 101530000u);
    EXPECT_EQ(ctx_->matchState, 4);
    EXPECT_GT(ctx_->unitsPerMetreX, 1); // taken at the fix's latitude
    EXPECT_EQ(g_VehicleState.x, 410900000);
    EXPECT_EQ(g_VehicleState.y, 81400000);
    EXPECT_EQ(g_VehicleState.heading, 0);      // course east
    EXPECT_EQ(g_VehicleState.fixSpeed, 18519); // 10 knots in m/h, truncated
    EXPECT_EQ(g_VehicleState.fixTime, 101530000);
    EXPECT_EQ(g_VehicleState.link, 0xFFFF); // off road: no road around on an empty map
    EXPECT_EQ(g_VehicleState.linkClass, -1);
    EXPECT_EQ(g_VehicleState.flags, 1u << 27);
    EXPECT_EQ(g_VehicleState.offRouteDistance, 0);
    // Matching started from it: the GPS track holds it and fusion runs from the next fix.
    EXPECT_EQ(ctx_->fusionStarted, 1);
    EXPECT_GE(ctx_->trackRingNewest, 0);
}

TEST_F(PositioningTest, FixWithoutPositionPublishesNothing) {
    GpsFix first = Fix(410900000, 81400000);
    PositioningStep(&first);
    GpsFix bad = Fix(1, 2, 180);
    bad.flags |= GPS_FLAG_NO_POSITION;
    bad.utcTime = 101531;
    PositioningStep(&bad);
    EXPECT_EQ(g_VehicleState.fixTime, 101530000);
    EXPECT_EQ(g_VehicleState.x, 410900000);
    EXPECT_EQ(g_VehicleState.heading, 90);
}

TEST_F(PositioningTest, StartedMatchingRunsFusionFirst) {
    ctx_->fusionStarted = 1;
    GpsFix fix = Fix(410900000, 81400000);
    PositioningStep(&fix);
    // The fusion step counted the moving fix towards the filter's start.
    EXPECT_EQ(ctx_->filterWarmup, 1);
    // The step ran on to its publication.
    EXPECT_EQ(g_VehicleState.fixTime, 101530000);
    // A mode step with nothing to publish ends the step there.
    fix.flags |= GPS_FLAG_NO_POSITION;
    fix.utcTime = 101531;
    PositioningStep(&fix);
    EXPECT_EQ(g_VehicleState.fixTime, 101530000);
    EXPECT_EQ(ctx_->filterWarmup, 2);
}

TEST_F(PositioningTest, PositionSetDirectlyIsTakenOffRoad) {
    g_VehicleState.stateByte = 2;
    GpsFix fix = Fix(410700000, 81300000, 180);
    PositioningStep(&fix);
    EXPECT_EQ(ctx_->matchState, 4); // no matching ran
    EXPECT_EQ(g_VehicleState.linkClass, -1);
    EXPECT_EQ(g_VehicleState.x, 410700000);
    EXPECT_EQ(g_VehicleState.heading, 270);
}

TEST_F(PositioningTest, SensorRecordsDeadReckonAndReachTheNextFix) {
    StartPosition start{};
    start.x = 1000000;
    start.y = 2000000;
    start.heading = 0;        // east
    start.pulseFactor = 2000; // two map units a pulse
    SetStartPosition(&nav_, &start);
    // Both sides' copies of the calibration are made at the end of a step.
    GpsFix fix = Fix(1000000, 2000000, 90);
    PositioningStep(&fix);

    // Record times are fix clocks: 00:00:01.000, then a second apart.
    GpsFix record{};
    record.utcTime = 1000;
    record.odometerPulses = 50; // 100 units east
    FeedSensorData(&record, 3);
    EXPECT_EQ(ctx_->drX, 1000100);
    EXPECT_EQ(ctx_->drY, 2000000);
    EXPECT_EQ(record.lon, 1000100);
    EXPECT_EQ(ctx_->sensorEntryFlags & POS_FLAG_SENSOR_STARTED, POS_FLAG_SENSOR_STARTED);
    // 100 units in the first 0.1 s, at the units per metre the step left for the sensor side.
    ASSERT_GT(ctx_->sideUnitsPerMetre, 0);
    EXPECT_EQ(ctx_->drSpeed, 1000 * 3600 / ctx_->sideUnitsPerMetre);
    // A quarter turn left (gyro hundredths), then 35 units north over a second.
    record.utcTime = 2000;
    record.gyroSum = 9000;
    record.odometerPulses = 0;
    FeedSensorData(&record, 3);
    EXPECT_DOUBLE_EQ(ctx_->drHeading, 90.0);
    record.utcTime = 3000;
    record.gyroSum = 0;
    record.odometerPulses = 17;
    FeedSensorData(&record, 0);
    EXPECT_EQ(ctx_->drX, 1000100);
    EXPECT_EQ(ctx_->drY, 2000034);
    EXPECT_EQ(record.course, 90);
    EXPECT_EQ(ctx_->sensorStatus, 0);

    // The next step takes the counts since the last fix into its fix and the snapshot back.
    GpsFix next = Fix(1000200, 2000100);
    PositioningStep(&next);
    EXPECT_EQ(next.odometerPulses, 67);
    EXPECT_EQ(next.gyroSum, 9000);
    EXPECT_EQ(ctx_->odometerAcc, 0);
    EXPECT_EQ(ctx_->snapStatus, 0);
    EXPECT_EQ(ctx_->drY, 2000034);
    // No new record since: the snapshot says so.
    PositioningStep(&next);
    EXPECT_EQ(ctx_->snapStatus, 1);
}

TEST_F(PositioningTest, SensorRecordsWithoutOdometerOnlyCount) {
    GpsFix record{};
    record.utcTime = 500;
    record.odometerPulses = 40;
    record.gyroSum = 300;
    FeedSensorData(&record, 2);
    EXPECT_EQ(ctx_->drX, 0);
    EXPECT_EQ(ctx_->odometerAcc, 40);
    EXPECT_EQ(ctx_->gyroAcc, 300);
    EXPECT_EQ(ctx_->sensorTime, 500u);
    EXPECT_EQ(ctx_->sensorEntryFlags & POS_FLAG_SENSOR_STARTED, 0u);
}

} // namespace test_positioning_step
