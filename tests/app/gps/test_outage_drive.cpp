// The GPS-outage drive through the fix handler on the virtual clock, with a scripted route
// simulation: what starts and stops it, how far each tick moves the car, and what the made-up
// fixes carry.
#include "guidance/route_simulation.h"
#include "locate/gps/outage_drive.h"
#include "tests/app/gps/gps_fixture.h"

namespace test_outage_drive {

void NoPaint() {}
const ScreenRecord kScreens[] = {
    {568, NoPaint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr int32_t LON = 410848720;
constexpr int32_t LAT = 81360220;

// The scripted route: moves east by the distance asked; ends after routeLeft units.
struct Route {
    int32_t probe = 0;       // answer to the probe (mode 1)
    int32_t routeLeft = 1e9; // units before the route's end
    std::vector<int32_t> steps;
    int32_t probes = 0;
} s_Route;

int32_t ScriptedRoute(int32_t distance, int32_t mode, int32_t* x, int32_t*, int32_t* heading,
                      StopCallbackFn stop) {
    if (stop == nullptr) return -1;
    EXPECT_EQ(stop(1), 1);
    if (mode == 1) {
        ++s_Route.probes;
        EXPECT_EQ(distance, 7000);
        return s_Route.probe;
    }
    if (s_Route.routeLeft < distance) return 1;
    s_Route.routeLeft -= distance;
    s_Route.steps.push_back(distance);
    *x += distance;
    *heading = 0;
    return 0;
}

class OutageDriveTest : public MapTickTest {
protected:
    void SetUp() override {
        GpsTest::SetUp();
        SetUpTick(kScreens, 1);
        params_ = EngineParams{};
        g_EngineParams = &params_;
        settings_->AutoRecentre = 1;
        s_Route = Route{};
        ScriptSimulateAlongRoute(ScriptedRoute);
        OnGpsFix(); // the first tick only repaints
    }
    void TearDown() override {
        ScriptSimulateAlongRoute(nullptr);
        g_EngineParams = nullptr;
        MapTickTest::TearDown();
    }
    void Satellites(int n) {
        g_GpsSatellites = SatelliteTable{};
        g_GpsSatellites.count = int16_t(n);
        for (int i = 0; i < n; ++i)
            g_GpsSatellites.entries[i] = {int16_t(i + 1), 40, 90, 35};
    }
    // A good fix at lon, or a bad one (status 1, two satellites with a signal).
    void Tick(bool good, uint32_t speed = 36000, int32_t lon = LON) {
        port::ClockAdvance(1000);
        fix_.lon = lon;
        fix_.lat = LAT;
        fix_.speed = speed;
        fix_.course = 90;
        fix_.utcTime = 120000;
        fix_.satellites = good ? 8 : 2;
        fix_.flags = GPS_FLAG_PORT_ATTACHED | (good ? 0 : GPS_FLAG_NO_POSITION);
        status_ = good ? 0 : 1;
        Satellites(good ? 8 : 2);
        OnGpsFix();
    }

    EngineParams params_{};
};

TEST_F(OutageDriveTest, ABadFixStartsTheDriveAndMovesTheCarTheSameTick) {
    Tick(true, 0); // speed 0 keeps the start step
    ASSERT_EQ(g_VehicleState.x, LON);
    Tick(false);
    EXPECT_EQ(g_GpsOutageDriveActive, 1);
    EXPECT_EQ(s_Route.probes, 1);
    ASSERT_EQ(s_Route.steps.size(), 1u);
    EXPECT_EQ(s_Route.steps[0], 630);
    EXPECT_EQ(g_VehicleState.x, LON + 630);
    // The notice switch is off while the drive runs; the engine's start is where it began.
    EXPECT_EQ(settings_->AutoRecentre, 0);
    EXPECT_EQ(params_.start.x, LON);
    // While driving the GPS is not in use.
    EXPECT_EQ(positioning_->positioningFlags & POS_FLAGS_GPS_IN_USE, 0u);
    Tick(false);
    EXPECT_EQ(g_VehicleState.x, LON + 1260);
}

TEST_F(OutageDriveTest, GoodFixesInARowStopIt) {
    Tick(true);
    Tick(false);
    ASSERT_EQ(g_GpsOutageDriveActive, 1);
    // Five good fixes keep driving (at their speed); a bad one restarts the count.
    for (int i = 0; i < 5; ++i)
        Tick(true, 180000); // 50 knots
    EXPECT_EQ(g_OutageGoodFixes, 5);
    EXPECT_EQ(g_GpsOutageDriveActive, 1);
    Tick(false);
    EXPECT_EQ(g_OutageGoodFixes, 0);
    EXPECT_EQ(g_GpsOutageDriveActive, 1);
    EXPECT_EQ(s_Route.steps.back(), 900);
    int32_t carX = g_VehicleState.x;
    // Six good ones stop it; the sixth is handled as a normal fix.
    for (int i = 0; i < 5; ++i)
        Tick(true, 180000);
    EXPECT_EQ(g_GpsOutageDriveActive, 1);
    Tick(true, 180000, LON + 5);
    EXPECT_EQ(g_GpsOutageDriveActive, 0);
    EXPECT_EQ(g_GpsOutageDriveStopped, 1);
    EXPECT_EQ(g_OutageStep, 630);
    EXPECT_EQ(g_VehicleState.x, LON + 5);
    EXPECT_GT(carX, LON);
    EXPECT_EQ(settings_->AutoRecentre, 1);
    EXPECT_EQ(params_.start.x, carX + 900 * 5);
    EXPECT_EQ(positioning_->positioningFlags, POS_FLAGS_GPS_IN_USE);
}

TEST_F(OutageDriveTest, MadeUpFixesCarryTheStepAsSpeed) {
    Tick(true, 180000); // 50 knots, 92.6 km/h
    EXPECT_EQ(g_OutageStep, 900);
    Tick(true, 0); // no speed: the step stays
    EXPECT_EQ(g_OutageStep, 900);
    Tick(false);
    // 900 units a second as 1/3,600 knot is 179,944; the car publishes it in m/h.
    EXPECT_EQ(g_VehicleState.fixSpeed, int32_t(179944 * 0.5144444444444444));
    EXPECT_EQ(g_VehicleState.x, LON + 900);
}

TEST_F(OutageDriveTest, RouteEndLeavesItStopped) {
    s_Route.routeLeft = 1000;
    Tick(true, 0);
    Tick(false);
    EXPECT_EQ(g_VehicleState.x, LON + 630);
    Tick(false); // 370 left: the route's end
    EXPECT_EQ(g_GpsOutageDriveActive, 1);
    EXPECT_EQ(g_GpsOutageDriveStopped, 1);
    EXPECT_EQ(g_VehicleState.x, LON + 630);
    Tick(false);
    EXPECT_EQ(s_Route.steps.size(), 1u);
    EXPECT_EQ(StepGpsOutageDrive(0, 0, OUTAGE_DRIVE_GUARD), 1);
    StopGpsOutageDrive();
    EXPECT_EQ(g_GpsOutageDriveActive, 0);
}

TEST_F(OutageDriveTest, WhatKeepsItFromStarting) {
    const struct {
        const char* name;
        int32_t probe;
        int8_t stateByte;
        bool atRouteStart;
    } cases[] = {
        {"no route ahead", 13, 0, false},
        {"a position set directly", 0, 1, false},
        {"not moved since the route was planned", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGpsOutageDrive();
        s_Route = Route{};
        s_Route.probe = c.probe;
        g_VehicleState.stateByte = c.stateByte;
        settings_->StartPoint.x = c.atRouteStart ? LON : 0;
        settings_->StartPoint.y = c.atRouteStart ? LAT : 0;
        Tick(true);
        Tick(false);
        EXPECT_EQ(g_GpsOutageDriveActive, 0);
        EXPECT_TRUE(s_Route.steps.empty());
    }
}

TEST_F(OutageDriveTest, WrongGuardDoesNothing) {
    Tick(true);
    Tick(false);
    ASSERT_EQ(g_GpsOutageDriveActive, 1);
    size_t steps = s_Route.steps.size();
    EXPECT_EQ(StepGpsOutageDrive(0, 0, 12345), int32_t(OUTAGE_DRIVE_GUARD));
    EXPECT_EQ(s_Route.steps.size(), steps);
    EXPECT_EQ(StepGpsOutageDrive(0, 0, OUTAGE_DRIVE_GUARD), 0);
    EXPECT_EQ(s_Route.steps.size(), steps + 1);
    EXPECT_EQ(IsValueOne(1), 1);
    EXPECT_EQ(IsValueOne(2), 0);
}

} // namespace test_outage_drive
