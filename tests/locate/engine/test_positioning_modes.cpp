// The positioning modes: classification, preparation of a fix, GPS acceptance (speed floor,
// standing jump, jump and turn tests, confirmation), fix clocks across a minute, an hour and
// midnight, and the same drive at noon, across an hour change and across midnight.
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_modes.h"
#include "locate/engine/track_rings.h"
#include "tests/locate/engine/engine_fixture.h"
#include "tools/gpskit/drive.h"

#include <cmath>

namespace test_positioning_modes {

class ModesTest : public EngineTest {
protected:
    // A prepared GPS fix at (x, y), mathematical course once prepared, speed in m/h.
    GpsFix Prepared(int32_t x, int32_t y, uint32_t hhmmss, int32_t metresPerHour,
                    uint16_t compass = 90, int16_t satellites = 8) {
        GpsFix fix{};
        fix.lon = x;
        fix.lat = y;
        fix.utcTime = hhmmss;
        fix.speed = uint32_t(std::ceil(metresPerHour / 0.5144444444444444));
        fix.course = compass;
        fix.satellites = satellites;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        PreparePositioningFix(&nav_, &fix);
        ctx_->unitsPerMetreX = 47;
        ctx_->unitsPerMetreY = 32;
        return fix;
    }
};

TEST_F(ModesTest, ModeFromTheFlags) {
    const struct {
        uint32_t flags;
        int32_t mode;
    } cases[] = {
        {GPS_FLAG_PORT_ATTACHED, 1},
        {GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO, 2},
        {GPS_FLAG_PORT_ATTACHED | GPS_FLAG_ODOMETER, 3},
        {GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO | GPS_FLAG_ODOMETER, 4},
        // No valid position is still mode 4.
        {GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO | GPS_FLAG_ODOMETER | GPS_FLAG_NO_POSITION, 4},
        {GPS_FLAG_GYRO | GPS_FLAG_ODOMETER, 5},
        {GPS_FLAG_GYRO, 0},
        {GPS_FLAG_ODOMETER, 0},
        {0, 0},
    };
    for (const auto& c : cases) {
        GpsFix fix{};
        fix.flags = c.flags;
        EXPECT_EQ(ClassifyPositioningMode(&fix), c.mode) << c.flags;
    }
}

TEST_F(ModesTest, PreparationPerMode) {
    ctx_->pulseFactor = 2000;
    StoreLastSample(&nav_, 1, 2, 0, 11, 22); // a last fix at 00:00:00 counts as one
    const struct {
        const char* name;
        uint32_t flags;
        int32_t pulses, gyro, metresPerHour;
        int32_t speedAfter, pulsesAfter, gyroAfter, headingLimit, confirmations, limit;
    } cases[] = {
        {"mode 1 standing", GPS_FLAG_PORT_ATTACHED, 0, 0, 0, 0, 0, 0, 60, 3, 2000},
        {"mode 1 implausibly fast", GPS_FLAG_PORT_ATTACHED, 0, 0, 400000, 400000, 0, 0, 60, 3,
         2000},
        {"mode 2 gyro jump", GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO, 0, 6100, 20000, 20000, 0, 22,
         45, 3, 2000},
        {"mode 3 slow without pulses", GPS_FLAG_PORT_ATTACHED | GPS_FLAG_ODOMETER, 0, 0, 4000, 0, 0,
         0, 60, 1, 2000},
        {"mode 4 slow without pulses", GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO | GPS_FLAG_ODOMETER,
         0, 7000, 4000, 0, 0, 7000, 45, 1, 1200},
        {"mode 4 odometer jump", GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO | GPS_FLAG_ODOMETER, 500,
         100, 30000, 30000, 11, 100, 45, 1, 1200},
        {"mode 5 sensors", GPS_FLAG_GYRO | GPS_FLAG_ODOMETER, 100, 6100, 0, 0, 100, 22, 45, 1,
         2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GpsFix fix{};
        fix.lon = 410000000;
        fix.lat = 81000000;
        fix.utcTime = 120000;
        fix.flags = c.flags;
        fix.satellites = 8;
        fix.odometerPulses = c.pulses;
        fix.gyroSum = c.gyro;
        fix.speed = uint32_t(std::ceil(c.metresPerHour / 0.5144444444444444));
        PreparePositioningFix(&nav_, &fix);
        EXPECT_EQ(FixSpeedMetresPerHour(&fix), c.speedAfter);
        EXPECT_EQ(fix.odometerPulses, c.pulsesAfter);
        EXPECT_EQ(fix.gyroSum, c.gyroAfter);
        EXPECT_EQ(ctx_->headingLimit, c.headingLimit);
        EXPECT_EQ(ctx_->roundsToConfirm, c.confirmations);
        EXPECT_EQ(ctx_->maxMatchDistance, c.limit);
        EXPECT_EQ(ctx_->stepFixTime, 120000000u);
    }
    // The course becomes mathematical while the position is valid; the step position follows.
    GpsFix fix = Prepared(410000100, 81000200, 120001, 20000, 30);
    EXPECT_EQ(fix.course, 60);
    EXPECT_EQ(ctx_->stepX, 410000100);
    EXPECT_EQ(ctx_->stepHeading, 60);
    EXPECT_EQ(ctx_->gpsValid, 1);
    EXPECT_EQ(ctx_->repeatedFix, 0);
    Prepared(410000100, 81000200, 120001, 20000, 30);
    EXPECT_EQ(ctx_->repeatedFix, 1);
}

TEST_F(ModesTest, FixClocksAcrossAMinuteAnHourAndMidnight) {
    const struct {
        uint32_t a, b;
        int32_t seconds;
    } cases[] = {
        {120000, 120001, 1}, {120059, 120100, 1}, {125959, 130000, 1},
        {235959, 0, 1},      {235958, 2, 4},      {130000, 125959, -1},
        {0, 235959, -1},     {101530, 101530, 0}, {60000, 180000, 43200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(SecondsBetweenFixTimes(c.a, c.b), c.seconds);
        EXPECT_DOUBLE_EQ(FixClockSeconds(c.a * 1000, c.b * 1000), c.seconds);
    }
    EXPECT_NEAR(FixClockSeconds(235959900, 100), 0.2, 1e-9);
}

TEST_F(ModesTest, AcceptanceOfGpsFixes) {
    // The first fix after initialisation that passes the speed floor is confirmed (state 4).
    GpsFix slow = Prepared(410000000, 81000000, 120000, 5000);
    EXPECT_EQ(AcceptGpsFix(&nav_, &slow), 2); // 5,000 m/h is no faster than the floor
    EXPECT_EQ(ctx_->trackRingNewest, -1);
    StoreLastSample(&nav_, 410000000, 81000000, 120000000, 0, 0);
    GpsFix first = Prepared(410000000, 81000000, 120000, 20000);
    EXPECT_EQ(AcceptGpsFix(&nav_, &first), 1);
    EXPECT_EQ(ctx_->trackRingNewest, 0);
    // Once the state has changed, a fix is confirmed only as the third plausible one. Below
    // 15 km/h the positions' directions judge a turn.
    ctx_->matchState = MATCH_ON_ROAD;
    const struct {
        int32_t dx, dy;
        int32_t result, run;
        bool pushed = true;
    } steps[] = {
        {200, 0, 1, 3},  // the third plausible fix
        {3001, 0, 2, 1}, // more than 3,000 units a second: pushed, the run restarts
        {200, 0, 2, 2},           {200, 0, 1, 3},
        {200, 346, 1, 3},         // a turn of 59.97 degrees: no jump
        {-206, 343, 2, 3, false}, // then one of 61.0: a jump, refused alone from a whole run
        {-206, 343, 2, 1},        // and a second one: the run restarts
    };
    ctx_->goodFixRun = 2;
    int32_t x = 410000000, y = 81000000;
    uint32_t t = 120000;
    int32_t n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(n++);
        x += s.dx;
        y += s.dy;
        int32_t before = ctx_->trackRingNewest;
        GpsFix fix = Prepared(x, y, ++t, 12000);
        EXPECT_EQ(AcceptGpsFix(&nav_, &fix), s.result);
        EXPECT_EQ(ctx_->trackRingNewest, before + (s.pushed ? 1 : 0));
        EXPECT_EQ(ctx_->goodFixRun, s.run);
    }
    // A standing car drifting 70 units from the last fix: 2, the track does not move.
    StoreLastSample(&nav_, x, y, t * 1000, 0, 0);
    int32_t before = ctx_->trackRingNewest;
    GpsFix drift = Prepared(x + 70, y, ++t, 3000);
    EXPECT_EQ(AcceptGpsFix(&nav_, &drift), 2);
    EXPECT_EQ(ctx_->goodFixRun, 0);
    EXPECT_EQ(ctx_->trackRingNewest, before);
    // Fewer than three satellites or no valid position: no usable GPS.
    GpsFix few = Prepared(x, y, ++t, 20000, 90, 2);
    EXPECT_EQ(AcceptGpsFix(&nav_, &few), 0);
}

// Moving steadily (15 km/h or more) the receiver's course judges the turn, and a fix lying 40 m
// or more from where the course and speed put the car is thrown aside: refused alone while the
// run holds, the run restarting at a second in a row. A course that turned too fast while the
// position lies on is refused alone however often it comes, the run kept. Slower, the
// positions' directions judge it; after a gap of more than 3 s nothing does.
TEST_F(ModesTest, MovingSteadilyTheReceiversCourseJudgesTheTurn) {
    const struct {
        const char* name;
        int32_t kmh;
        // Each fix after the run: seconds after the one before, move in units, compass course;
        // the result, the run after it and whether it was pushed.
        struct Fix {
            int32_t seconds, dx, dy, compass;
            int32_t result, run;
            bool pushed;
        } fixes[3];
    } cases[] = {
        // 36 km/h east: 470 units a second. 2 m east and 20 m north: the positions turned 84
        // degrees, the course did not.
        {"scattered positions, steady course", 36, {{1, 100, 640, 90, 1, 3, true}}},
        {"the course turned 70 degrees", 36, {{1, 470, 0, 20, 2, 3, false}}},
        {"thrown 50 m aside, then on",
         36,
         {{1, 470, 1600, 90, 2, 3, false}, {1, 470, -1600, 90, 1, 3, true}}},
        {"thrown aside twice", 36, {{1, 470, 1600, 90, 2, 3, false}, {1, 470, 0, 90, 2, 1, true}}},
        // On east at 470 units a second while the course says 70 degrees north of east, then
        // 160 degrees from the last point's two seconds before (20 m east where the courses
        // put the car 20 m south: 28 m off), then east again.
        {"the course alone turned too fast twice",
         36,
         {{1, 470, 0, 20, 2, 3, false},
          {1, 470, 0, 250, 2, 3, false},
          {1, 470, 0, 90, 1, 3, true}}},
        // 10 km/h: 2.8 m a second. Turned 84 degrees by the positions, twice.
        {"at 10 km/h the positions decide",
         10,
         {{1, 10, 640, 90, 2, 3, false}, {1, 10, 640, 90, 2, 1, true}}},
        {"a gap of 5 s says nothing of the turn", 36, {{5, 100, 8000, 0, 1, 3, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        ctx_->matchState = MATCH_ON_ROAD;
        const int32_t step = c.kmh * 1000 * 47 / 3600;
        int32_t x = 410000000, y = 81000000;
        uint32_t t = 120000;
        for (int i = 0; i < 4; ++i) {
            GpsFix fix = Prepared(x += step, y, ++t, c.kmh * 1000);
            AcceptGpsFix(&nav_, &fix);
        }
        ASSERT_EQ(ctx_->goodFixRun, 3);
        for (const auto& f : c.fixes) {
            if (f.seconds == 0) continue;
            x += f.dx;
            y += f.dy;
            t += uint32_t(f.seconds);
            const int32_t before = ctx_->trackRingNewest;
            GpsFix fix = Prepared(x, y, t, c.kmh * 1000, uint16_t(f.compass));
            EXPECT_EQ(AcceptGpsFix(&nav_, &fix), f.result);
            EXPECT_EQ(ctx_->goodFixRun, f.run);
            EXPECT_EQ(ctx_->trackRingNewest, before + (f.pushed ? 1 : 0));
        }
    }
}

// Moving off from a stand at a junction, a fix thrown aside in the first seconds and then the
// turn onto the crossing road, through the mode step as the positioning step runs it. The stand
// empties the run (its fixes drift 70 units and more from the last one), so three plausible fixes
// must follow before the car is shown again; the fix thrown aside restarts the run and goes into
// the track, and the two after it restart it again, their directions turning against the way
// into it. In the turn the receiver's course turns 90 degrees in a second: with the run short of
// three that fix counts when the positions' directions pass the turn test, and is refused alone,
// the run kept, when they turn too.
TEST_F(ModesTest, MovingOffFromAStandTheRunIsBuiltAgainOverThreeFixes) {
    struct Step {
        int32_t seconds, dx, dy, kmh; // after the step before; map units; km/h
        uint16_t compass;
        int32_t result, run;
        bool pushed;
    };
    // 30 km/h east, then standing 20 s 300 units on, the receiver wandering about.
    const std::vector<Step> stand = {
        {1, 392, 0, 30, 90, 0, 2, true},    {1, 392, 0, 30, 90, 1, 3, true},
        {1, 300, 100, 1, 200, 0, 0, false}, // the standing jump
        {1, -90, -80, 2, 10, 0, 0, false},  {18, 40, -20, 0, 300, 0, 0, false},
    };
    // Moving off east at 8, 11 (thrown 50 m north), 14 and 18 km/h, then the turn north.
    const std::vector<Step> movingOff = {
        {1, 60, 0, 8, 90, 0, 1, true},       // the run begins again
        {1, 140, 1600, 11, 90, 0, 1, true},  // thrown aside: the positions turned 85 degrees
        {1, 180, -1600, 14, 90, 0, 1, true}, // back: 169 degrees from the way into it
        {1, 230, 0, 18, 90, 0, 1, true},     // 84 degrees from the way out of it
    };
    const struct {
        const char* name;
        std::vector<Step> turn;
    } cases[] = {
        // At the node and 4 m along the crossing road: the positions turned 31 degrees.
        {"the positions run on",
         {{1, 200, 120, 20, 0, 0, 2, true}, {1, 0, 195, 22, 0, 1, 3, true}}},
        // 5 m due north of the last fix: the positions turned 90 degrees as well.
        {"the positions turned too",
         {{1, 0, 160, 20, 0, 0, 1, false}, {1, 0, 195, 22, 0, 0, 2, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        ctx_->matchState = MATCH_ON_ROAD;
        int32_t x = 410000000, y = 81000000;
        uint32_t t = 12 * 3600; // seconds of the day
        GpsFix first = Prepared(x, y, 120000, 30000);
        PositioningModeStep(&nav_, &first);
        std::vector<Step> steps = stand;
        steps.insert(steps.end(), movingOff.begin(), movingOff.end());
        steps.insert(steps.end(), c.turn.begin(), c.turn.end());
        int32_t n = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(n++);
            x += s.dx;
            y += s.dy;
            t += uint32_t(s.seconds);
            const uint32_t hhmmss = t / 3600 * 10000 + t / 60 % 60 * 100 + t % 60;
            const int32_t before = ctx_->trackRingNewest;
            GpsFix fix = Prepared(x, y, hhmmss, s.kmh * 1000, s.compass);
            EXPECT_EQ(PositioningModeStep(&nav_, &fix), s.result);
            EXPECT_EQ(ctx_->goodFixRun, s.run);
            EXPECT_EQ(ctx_->trackRingNewest, before + (s.pushed ? 1 : 0));
        }
    }
}

TEST_F(ModesTest, TheJumpTestHoldsAcrossAnHourChange) {
    const struct {
        uint32_t from, to;
        int32_t distance;
        int32_t run;
    } cases[] = {
        {125959, 130000, 3001, 1}, // a jump
        {125959, 130000, 2999, 3},
        {235959, 0, 3001, 1},
        {130000, 125959, 10, 1}, // not later: no plausible step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        InitPositioning(&nav_);
        GpsFix first = Prepared(410000000, 81000000, c.from, 20000);
        AcceptGpsFix(&nav_, &first);
        ctx_->goodFixRun = 2;
        GpsFix next = Prepared(410000000 + c.distance, 81000000, c.to, 20000);
        AcceptGpsFix(&nav_, &next);
        EXPECT_EQ(ctx_->goodFixRun, c.run);
    }
}

TEST_F(ModesTest, ModeTwoDeadReckonsAnUnconfirmedFix) {
    ctx_->matchState = MATCH_ON_ROAD;
    ctx_->matchedX = 410000000;
    ctx_->matchedY = 81000000;
    ctx_->headingEstimate = 0;
    StoreLastSample(&nav_, 410000000, 81000000, 120000000, 0, 0);
    GpsFix fix{};
    fix.lon = 410000000;
    fix.lat = 81000000;
    fix.utcTime = 120002;
    fix.speed = uint32_t(std::ceil(36000 / 0.5144444444444444));
    fix.course = 90; // compass east
    fix.satellites = 8;
    fix.flags = GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO;
    PreparePositioningFix(&nav_, &fix);
    ctx_->unitsPerMetreX = 47;
    ctx_->unitsPerMetreY = 33;
    EXPECT_EQ(PositioningModeStep(&nav_, &fix), 1);
    // Not confirmed (one plausible fix of three): 10 m/s for two seconds at 40 units a metre.
    EXPECT_EQ(ctx_->lastPosition.x, 410000000 + 800);
    EXPECT_EQ(ctx_->lastFix.x, 410000000 + 800);
    EXPECT_EQ(ctx_->stepX, 410000000 + 800);
}

// The same noisy drive started at noon, just before an hour change and just before midnight.
std::vector<std::vector<int32_t>> Published(NavContext* nav, int hour, int minute) {
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.53, 47.145}, {116.53, 47.16}};
    spec.speedProfile = {{60, 50}, {8, 0}, {60, 60}};
    spec.seconds = 120;
    spec.hour = hour;
    spec.minute = minute;
    spec.second = 0;
    spec.positionSigmaMetres = 8;
    spec.courseSigmaDeg = 3;
    spec.glitches = {{70, 72}};
    spec.seed = 5;
    InitPositioning(nav);
    std::vector<std::vector<int32_t>> out;
    for (const gpskit::DriveFix& f : gpskit::MakeDrive(spec)) {
        GpsFix fix = KitFix(f);
        PositioningStep(&fix);
        out.push_back(
            {g_VehicleState.x, g_VehicleState.y, g_VehicleState.heading, g_VehicleState.fixSpeed});
    }
    return out;
}

TEST_F(ModesTest, ADriveAcrossAnHourChangeOrMidnightIsPositionedAsAtNoon) {
    std::vector<std::vector<int32_t>> noon = Published(&nav_, 12, 0);
    EXPECT_EQ(Published(&nav_, 12, 59), noon);
    EXPECT_EQ(Published(&nav_, 23, 59), noon);
    // Something was published and the filter ran.
    EXPECT_NE(noon.back()[0], 0);
    EXPECT_GT(ctx_->filter.fusion.linear.stepCount, 50u);
}

} // namespace test_positioning_modes
