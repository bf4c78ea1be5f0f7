// The route cursor on routes laid over the fixture's links, and route following: the GPS
// intake's counters, the car moved along the route per poor fix, and the positioning step
// handing the car to route following and back.
#include "tests/locate/match/match_fixture.h"
#include "tests/locate/match/route_fixture.h"

#include "core/vehiclestate.h"
#include "locate/engine/match_states.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/route_follow.h"
#include "locate/match/route_cursor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test_route_follow {

class RouteFollowTest : public MatchFixtureTest {
protected:
    void SetUp() override {
        MatchFixtureTest::SetUp();
        std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
    }
    void TearDown() override {
        nav_.route = nullptr;
        MatchFixtureTest::TearDown();
    }
    // A leg's record for a way: level 1, direction bit 0 when the route drives it digitised.
    std::tuple<uint16_t, uint32_t, uint32_t, uint32_t> R(int64_t way, uint32_t against = 0) {
        const LinkSlot s = Way(way);
        return {s.link, s.cell, 1, against};
    }
    // The car matched on a way at share t, in a sense.
    void MatchedOn(int64_t way, double t, int32_t along = 1) {
        const LinkSlot s = Way(way);
        const std::vector<LinkPoint> p = Shape(way);
        ctx_->matchedLink = s.link;
        ctx_->matchedCell = s.cell;
        ctx_->alongLinkDirection = along;
        ctx_->matchedX = int32_t(p.front().x + (p.back().x - p.front().x) * t);
        ctx_->matchedY = int32_t(p.front().y + (p.back().y - p.front().y) * t);
        ctx_->matchedSegment = 0;
    }
    LinkPoint Point(int64_t way, double t) {
        const std::vector<LinkPoint> p = Shape(way);
        return LinkPoint{int32_t(p.front().x + (p.back().x - p.front().x) * t),
                         int32_t(p.front().y + (p.back().y - p.front().y) * t)};
    }
    TestRoute route_;
};

TEST_F(RouteFollowTest, CursorWithoutARoute) {
    MatchedOn(1301, 0.5);
    EXPECT_EQ(LocateCarOnRoute(), -1);
    RouteCursor c{};
    EXPECT_EQ(AdvanceRouteCursor(&c), -1);
    EXPECT_EQ(c.link, 0xFFFF);
    EXPECT_EQ(c.cell, 0xFFFFFFFFu);
    EXPECT_EQ(c.lastInSection, 0);
}

TEST_F(RouteFollowTest, CursorPlacedAtTheMatchedLinkInTheRoutesSense) {
    route_.Leg({R(1301), R(1302)});
    route_.Leg({R(1305)});
    route_.Attach(&nav_);
    const struct {
        int64_t way;
        int32_t along;
        int32_t result;
        uint16_t section, record, last;
    } cases[] = {
        {1301, 1, 0, 0, 0, 0},  {1302, 1, 0, 0, 1, 1},
        {1305, 1, 0, 1, 0, 1},  {1301, 0, -1, 0, 0, 0}, // on the route, against its sense
        {1304, 1, -1, 0, 0, 0},                         // not on it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way * 10 + c.along);
        ctx_->routeCursor = RouteCursor{0xFFFF, 0, 0, 0, 0, 0, 0xFFFFFFFFu};
        MatchedOn(c.way, 0.5, c.along);
        EXPECT_EQ(LocateCarOnRoute(), c.result);
        if (c.result != 0) {
            EXPECT_EQ(ctx_->routeCursor.link, 0xFFFF);
            continue;
        }
        EXPECT_EQ(ctx_->routeCursor.link, Way(c.way).link);
        EXPECT_EQ(ctx_->routeCursor.cell, Way(c.way).cell);
        EXPECT_EQ(ctx_->routeCursor.direction, 1);
        EXPECT_EQ(ctx_->routeCursor.section, c.section);
        EXPECT_EQ(ctx_->routeCursor.record, c.record);
        EXPECT_EQ(ctx_->routeCursor.lastInSection, c.last);
    }
}

TEST_F(RouteFollowTest, CursorMovesOnToTheRoutesNextLink) {
    const struct {
        const char* name;
        std::vector<std::vector<int64_t>> legs;
        int64_t from;
        int64_t next; // 0: none
        uint16_t last;
    } cases[] = {
        {"on within the leg", {{1301, 1302, 1305}}, 1301, 1302, 0},
        {"the leg's last record", {{1301, 1302}}, 1301, 1302, 1},
        // Both branches at the fork lie on the route: the one it uses first wins.
        {"first used: 1305", {{1302, 1305}, {1304}}, 1302, 1305, 1},
        {"first used: 1304", {{1302, 1304}, {1305}}, 1302, 1304, 1},
        // 1303 is one-way towards node 71: it never leaves that node.
        {"one-way the wrong way", {{1301, 1303}}, 1301, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRoute route;
        for (const auto& leg : c.legs) {
            if (leg.size() == 3) route.Leg({R(leg[0]), R(leg[1]), R(leg[2])});
            if (leg.size() == 2) route.Leg({R(leg[0]), R(leg[1])});
            if (leg.size() == 1) route.Leg({R(leg[0])});
        }
        route.Attach(&nav_);
        MatchedOn(c.from, 0.5);
        ASSERT_EQ(LocateCarOnRoute(), 0);
        RouteCursor next{};
        EXPECT_EQ(AdvanceRouteCursor(&next), c.next == 0 ? -1 : 0);
        if (c.next == 0) {
            EXPECT_EQ(next.link, 0xFFFF);
            continue;
        }
        EXPECT_EQ(next.link, Way(c.next).link);
        EXPECT_EQ(next.direction, 1);
        EXPECT_EQ(next.lastInSection, c.last);
        EXPECT_EQ(ctx_->routeCursor.link, next.link);
    }
}

TEST_F(RouteFollowTest, IntakeCountsAndStep) {
    ctx_->gpsValid = 1;
    const struct {
        const char* name;
        uint32_t speedBefore; // 1/3,600 knot
        int16_t satellites;
        int32_t intakeMode, gpsValid;
        bool counted; // the speed goes to 0
    } cases[] = {
        {"poor while moving", 19439, 2, 0, 1, true},
        {"poor just above 3 km/h", 5832, 2, 0, 1, true},
        {"poor at 3 km/h or less", 5831, 2, 0, 1, false},
        {"a bridged glitch is poor", 19439, 8, 2, 1, true},
        {"no position is poor", 19439, 8, 0, 0, true},
        {"three satellites: neither", 19439, 3, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGpsIntake();
        GpsFix good{};
        good.satellites = 8;
        good.speed = c.speedBefore;
        ctx_->intakeMode = 0;
        ctx_->gpsValid = 1;
        TakeGpsIntake(&nav_, &good);
        const double before = GpsIntakeSpeedKmh();
        EXPECT_NEAR(before, c.speedBefore * 0.0005144444444444444, 1e-9);
        GpsFix fix{};
        fix.satellites = c.satellites;
        fix.speed = 99999;
        ctx_->intakeMode = c.intakeMode;
        ctx_->gpsValid = c.gpsValid;
        ctx_->routeFollowEnabled = 0;
        TakeGpsIntake(&nav_, &fix);
        EXPECT_EQ(GpsIntakeSpeedKmh(), c.counted ? 0.0 : before);
        // A poor fix is counted and at once used up by the start attempt (not switched on).
        EXPECT_EQ(GpsIntakePoorFixes(), 0);
        EXPECT_EQ(ctx_->routeFollowActive, 0);
    }
    // 36 km/h: 10 m a second, 350 map units a fix (whole metres a second: just below is 315).
    GpsFix fix{};
    fix.satellites = 8;
    fix.speed = 69978;
    ctx_->intakeMode = 0;
    ctx_->gpsValid = 1;
    TakeGpsIntake(&nav_, &fix);
    EXPECT_EQ(ctx_->routeFollowStep, 315);
    fix.speed = 69979;
    ctx_->intakeMode = 0;
    ctx_->gpsValid = 1;
    TakeGpsIntake(&nav_, &fix);
    EXPECT_EQ(ctx_->routeFollowStep, 350);
    // A dead-reckoned fix leaves the intake alone.
    ctx_->intakeMode = 1;
    fix.speed = 0;
    TakeGpsIntake(&nav_, &fix);
    EXPECT_EQ(ctx_->routeFollowStep, 350);
}

TEST_F(RouteFollowTest, FollowingNeedsARouteAndAFreeCar) {
    MatchedOn(1301, 0.3);
    EXPECT_EQ(StartRouteFollow(&nav_), -1); // no route
    route_.Leg({R(1301), R(1302)});
    route_.Attach(&nav_);
    g_VehicleState.stateByte = 2;
    EXPECT_EQ(StartRouteFollow(&nav_), -1); // a position set directly
    g_VehicleState.stateByte = 0;
    ctx_->matchedSegment = 0;
    EXPECT_EQ(StartRouteFollow(&nav_), 0);
    EXPECT_EQ(ctx_->routeFollowActive, 1);
    EXPECT_EQ(ctx_->routeCursor.link, Way(1301).link);
    EXPECT_EQ(ctx_->followPoint, 0);
    ClearRouteFollow(&nav_);
    EXPECT_EQ(ctx_->routeFollowActive, 0);
    EXPECT_EQ(ctx_->routeCursor.link, 0xFFFF);
}

// Along 1301 and 1302 at 350 units a fix: across the joint onto the next route link, and at
// the route's end the car stops on its last point.
TEST_F(RouteFollowTest, StepsAlongTheRouteAndStopsAtItsEnd) {
    route_.Leg({R(1301), R(1302)});
    const LinkPoint end = Point(1302, 0.5);
    route_.sections[0].lastPointX = end.x;
    route_.sections[0].lastPointY = end.y;
    route_.sections[0].lastSegment = 0;
    route_.Attach(&nav_);
    MatchedOn(1301, 0.8);
    ASSERT_EQ(StartRouteFollow(&nav_), 0);
    ctx_->routeFollowStep = 350;
    const std::vector<LinkPoint> a = Shape(1301);
    const double toJoint = PlainDistance(ctx_->matchedX, ctx_->matchedY, a.back().x, a.back().y);
    int32_t steps = 0;
    LinkPoint before{ctx_->matchedX, ctx_->matchedY};
    while (steps < 100 && RouteFollowStep(&nav_) == 0) {
        const LinkPoint now{ctx_->matchedX, ctx_->matchedY};
        if (now.x == before.x && now.y == before.y) break;
        ++steps;
        const double moved = PlainDistance(before.x, before.y, now.x, now.y);
        // A straight route: every step moves 350 units (the last one less, onto the end).
        if (now.x != end.x) {
            EXPECT_NEAR(moved, 350.0, 2.0) << steps;
        }
        before = now;
        EXPECT_EQ(ctx_->matchQuality, 16);
        EXPECT_EQ(ctx_->routeMarker, 1);
        EXPECT_EQ(ctx_->alongLinkDirection, 1);
        EXPECT_EQ(ctx_->matchedHeading, 0); // east
    }
    EXPECT_EQ(ctx_->matchedLink, int32_t(Way(1302).link));
    EXPECT_EQ(ctx_->matchedX, end.x);
    EXPECT_EQ(ctx_->matchedY, end.y);
    const double total = toJoint + PlainDistance(a.back().x, a.back().y, end.x, end.y);
    EXPECT_EQ(steps, int32_t(total / 350.0) + 1);
    EXPECT_EQ(LinkSegmentHeading(a.data(), int32_t(a.size()), 0, 0, &steps), 0);
    EXPECT_EQ(steps, 180);
    EXPECT_EQ(LinkSegmentHeading(a.data(), int32_t(a.size()), 1, int32_t(a.size()) - 1, &steps),
              -1);
}

// Through the positioning step, switched on as tests do: good fixes along 1301, then the GPS
// loses its satellites and the car goes on along the route; the sixth good fix hands it back
// to matching.
TEST_F(RouteFollowTest, PositioningStepFollowsTheRouteWhileTheGpsIsPoor) {
    route_.Leg({R(1301), R(1302), R(1305)});
    route_.Attach(&nav_);
    SetRouteFollowEnabled(1);
    uint32_t clock = 120000;
    auto step = [&](LinkPoint p, int16_t satellites) {
        GpsFix fix{};
        fix.lon = p.x;
        fix.lat = p.y;
        fix.course = 90;
        fix.speed = 69979; // 36 km/h
        fix.utcTime = clock++;
        fix.satellites = satellites;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        PositioningStep(&fix);
    };
    for (double t = 0.05; t < 0.5; t += 0.05)
        step(Point(1301, t), 8);
    ASSERT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    ASSERT_EQ(ctx_->matchedLink, int32_t(Way(1301).link));
    // The receiver loses its fixes: they stay where the last good one was.
    const LinkPoint frozen = Point(1301, 0.45);
    int32_t x = ctx_->matchedX;
    for (int32_t i = 0; i < 8; ++i) {
        step(frozen, 2);
        EXPECT_EQ(ctx_->routeFollowActive, 1) << i;
        EXPECT_NEAR(ctx_->matchedX - x, i == 0 ? ctx_->matchedX - x : 350, 2) << i;
        x = ctx_->matchedX;
        EXPECT_EQ(g_VehicleState.x, ctx_->matchedX);
    }
    EXPECT_GT(ctx_->matchedX, Point(1301, 0.45).x + 7 * 340);
    // Good fixes again: following stops after the sixth.
    for (int32_t i = 1; i <= 6; ++i) {
        step(LinkPoint{ctx_->matchedX + 350, ctx_->matchedY}, 8);
        EXPECT_EQ(ctx_->routeFollowActive, i < 6 ? 1 : 0) << i;
    }
    SetRouteFollowEnabled(0);
}

// A route along 1301, 1302 and 1305; the car drives it, leaves at the fork onto 1304, turns back
// and rejoins the route on 1305. On the route: quality 1 and no alarm; off it: bit 24 and an
// off-route distance above 2,500 (what makes the fix handler re-plan) within 12 fixes; back on
// it: the alarm clears. The car is on 1304 off the route from the first fix past the fork; the
// junction step holds it in the junction state to the branch's middle (8 fixes here), where
// no alarm is raised, and the alarm comes with the 4,000 units driven off the route. (The
// bound was 10 while the car was lost at the fork for two fixes and found again on 1304
// without passing the junction state.)
TEST_F(RouteFollowTest, LeavingTheRouteRaisesTheAlarmAndRejoiningClearsIt) {
    route_.Leg({R(1301), R(1302), R(1305)});
    route_.Attach(&nav_);
    uint32_t clock = 130000;
    auto step = [&](LinkPoint from, LinkPoint to, double t) {
        GpsFix fix{};
        fix.lon = int32_t(from.x + (to.x - from.x) * t);
        fix.lat = int32_t(from.y + (to.y - from.y) * t);
        const int32_t heading =
            int32_t(AzimuthFromDelta(to.x - from.x, to.y - from.y) * POS_RAD_TO_DEG);
        fix.course = uint16_t((450 - heading) % 360);
        fix.speed = 69979; // 36 km/h
        fix.utcTime = clock;
        clock = clock % 100 == 59 ? clock + 41 : clock + 1;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        PositioningStep(&fix);
    };
    auto bits = [](int32_t shift, uint32_t width) {
        return (g_VehicleState.flags >> shift) & ((1u << width) - 1);
    };
    const LinkPoint p70 = Point(1301, 0), p72 = Point(1302, 1), p75 = Point(1304, 1),
                    p76 = Point(1305, 1);
    for (double t = 0.05; t < 1.0; t += 0.05)
        step(p70, p72, t);      // 1301 and 1302: 0.3 km
    EXPECT_EQ(bits(25, 2), 1u); // on the route
    EXPECT_EQ(bits(24, 1), 0u);
    // Off the route up 1304.
    int32_t alarmAt = -1;
    for (int32_t i = 0; i < 16; ++i) {
        step(p72, p75, 0.06 * (i + 1));
        if (alarmAt < 0 && bits(24, 1) == 1 && g_VehicleState.offRouteDistance > 2500 &&
            bits(25, 2) != 1)
            alarmAt = i;
    }
    EXPECT_GE(alarmAt, 0);
    EXPECT_LT(alarmAt, 12);
    // Back down 1304 and on along the route's 1305.
    for (double t = 0.1; t < 1.0; t += 0.1)
        step(p75, p72, t);
    bool cleared = false;
    for (double t = 0.05; t < 0.8 && !cleared; t += 0.05) {
        step(p72, p76, t);
        cleared = bits(24, 1) == 0 && bits(25, 2) == 1;
    }
    EXPECT_TRUE(cleared);
    EXPECT_EQ(g_VehicleState.link, Way(1305).link);
}

} // namespace test_route_follow
