// The matching states on the fixture's drawn roads, the record they publish into VehicleState,
// the position frame's guards and bookkeeping, the speed ring and the driver's road choice.
#include "tests/locate/match/match_fixture.h"
#include "tests/locate/match/route_fixture.h"

#include "core/vehiclestate.h"
#include "locate/engine/fusion_pose.h"
#include "locate/engine/match_states.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_modes.h"
#include "locate/engine/road_choice.h"
#include "locate/engine/track_rings.h"
#include "mapdb/geom_int.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace test_states {

class MatchStateTest : public MatchFixtureTest {
protected:
    void SetUp() override {
        MatchFixtureTest::SetUp();
        std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
    }
    void TearDown() override {
        nav_.route = nullptr;
        MatchFixtureTest::TearDown();
    }
    // A point a share t along a way's first segment and the segment's heading.
    struct Pose {
        int32_t x, y, heading;
    };
    Pose Along(int64_t way, double t, int32_t offsetY = 0) {
        std::vector<LinkPoint> p = Shape(way);
        EXPECT_GE(p.size(), 2u);
        if (p.size() < 2) return Pose{};
        const LinkPoint a = p[0], b = p[1];
        return Pose{int32_t(a.x + (b.x - a.x) * t), int32_t(a.y + (b.y - a.y) * t) + offsetY,
                    int32_t(AzimuthFromDelta(b.x - a.x, b.y - a.y) * POS_RAD_TO_DEG)};
    }
    void StepAt(const Pose& p) {
        ctx_->stepX = p.x;
        ctx_->stepY = p.y;
        ctx_->stepHeading = p.heading;
    }
    // One step of the acquiring states as the positioning step runs it.
    void Acquire(const Pose& p) {
        StepAt(p);
        ChooseMatchCandidate(&nav_, 0, nullptr);
        AcquireRoadStep(&nav_);
        PublishPosition(&nav_);
    }
    // Follows a way from t0 in steps of dt until the state is 8; the steps it took, -1 never.
    int32_t AcquireAlong(int64_t way, double t0, double dt, int32_t limit = 8) {
        for (int32_t i = 0; i < limit; ++i) {
            Acquire(Along(way, t0 + dt * i));
            if (ctx_->matchState == MATCH_ON_ROAD) return i + 1;
        }
        return -1;
    }
    // The matched point at a pose on a road, placed ageSeconds before the step's fix.
    void HoldPoint(const LinkSlot& road, const Pose& at, int32_t quality, int32_t ageSeconds) {
        ctx_->matchedX = at.x;
        ctx_->matchedY = at.y;
        ctx_->matchedLink = road.link;
        ctx_->matchedCell = road.cell;
        ctx_->matchedHeading = at.heading;
        ctx_->matchQuality = quality;
        ctx_->matchedClock = 120000000;
        ctx_->stepFixTime = 120000000 + 1000u * uint32_t(ageSeconds);
        ctx_->matchedThisStep = 0;
    }
    uint32_t Bits(int32_t shift, uint32_t width = 2) const {
        return (g_VehicleState.flags >> shift) & ((1u << width) - 1);
    }
};

TEST_F(MatchStateTest, AcquiringConfirmsTheRoadAfterStableRounds) {
    const LinkSlot road = Way(1001);
    const int32_t steps = AcquireAlong(1001, 0.2, 0.05);
    ASSERT_GT(steps, 0);
    EXPECT_GE(steps, ctx_->roundsToConfirm);
    EXPECT_EQ(ctx_->currentLink.link, road.link);
    EXPECT_EQ(ctx_->matchedLink, int32_t(road.link));
    EXPECT_EQ(ctx_->matchQuality, 48); // no route: a road off the route
    EXPECT_EQ(ctx_->preferredLink, 0xFFFF);
    // The published record names the road, its class and the state.
    EXPECT_EQ(g_VehicleState.link, road.link);
    EXPECT_EQ(g_VehicleState.cell, road.cell);
    EXPECT_GE(g_VehicleState.linkClass, 0);
    EXPECT_EQ(Bits(POSITION_QUALITY_SHIFT), 3u);
    EXPECT_EQ(Bits(POSITION_STATE_SHIFT), 2u);
    // The car drives the way's digitised direction: bit 29.
    EXPECT_EQ(Bits(29, 1), 1u);

    // Following it moves the matched point along the road.
    const Pose next = Along(1001, 0.6, 40);
    StepAt(next);
    EXPECT_EQ(FollowMatchedRoadStep(&nav_), 0);
    EXPECT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    EXPECT_EQ(ctx_->failedRounds, 0);
    EXPECT_NEAR(ctx_->matchedX, next.x, 2);
    EXPECT_NEAR(ctx_->matchedY, next.y - 40, 2);
    EXPECT_EQ(ctx_->match.lastTracked.link, road.link);
}

// A matched point the step did not move: published again only while one fix old and near the
// fix; else moved along its link to the fix's foot when the fix fits the link, else the car is
// at the fix off road.
TEST_F(MatchStateTest, APointLeftBehindIsNeverPublishedAsTheCars) {
    const LinkSlot road = Way(1001);
    const struct {
        const char* name;
        double t;         // the fix along the way
        int32_t offsetY;  // beside it, units
        int32_t age;      // seconds since the point was placed
        int32_t turn;     // the fix's heading against the road's
        int32_t quality;  // of the held point
        const char* want; // "held", "moved" or "fix"
    } cases[] = {
        {"a fix old and near", 0.32, 0, 1, 0, 48, "held"},
        {"two fixes old", 0.32, 300, 2, 0, 48, "moved"},
        {"a fix old but farther than the matching distance", 0.6, 0, 1, 0, 48, "moved"},
        {"across the road", 0.6, 0, 2, 90, 48, "fix"},
        {"beside it beyond the matching distance", 0.6, 2500, 2, 0, 48, "fix"},
        {"held off road", 0.32, 0, 1, 0, 0, "fix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        ctx_->unitsPerMetreX = 47;
        ctx_->unitsPerMetreY = 32;
        const Pose held = Along(1001, 0.3);
        HoldPoint(road, held, c.quality, c.age);
        Pose fix = Along(1001, c.t, c.offsetY);
        fix.heading = NormalizeHeading(int16_t(fix.heading + c.turn));
        StepAt(fix);
        KeepMatchedPointCurrent(&nav_);
        const std::string want = c.want;
        if (want == "held") {
            EXPECT_EQ(ctx_->matchedX, held.x);
            EXPECT_EQ(ctx_->matchedThisStep, 0);
        } else if (want == "moved") {
            EXPECT_EQ(ctx_->matchedLink, int32_t(road.link));
            EXPECT_NEAR(ctx_->matchedX, fix.x, 3);
            EXPECT_NEAR(ctx_->matchedY, fix.y - c.offsetY, 3);
            EXPECT_EQ(ctx_->matchedClock, ctx_->stepFixTime);
        } else {
            EXPECT_EQ(ctx_->matchedLink, -1);
            EXPECT_EQ(ctx_->matchQuality, 0);
            EXPECT_EQ(ctx_->matchedX, fix.x);
            EXPECT_EQ(ctx_->matchedY, fix.y);
        }
    }
    // A point the step placed is left alone, however old the one before it.
    ctx_->matchedThisStep = 1;
    ctx_->matchedX = 5;
    KeepMatchedPointCurrent(&nav_);
    EXPECT_EQ(ctx_->matchedX, 5);
}

// A foot held at the end of a piece the car has driven past is placed again where it was each
// step: that is the old point, not a current one, and it keeps its age. Two fixes on, the car
// is moved to the fix's foot on its link (a point that moved is current).
TEST_F(MatchStateTest, APointPlacedAgainWhereItWasKeepsItsAge) {
    const LinkSlot road = Way(1001);
    for (bool moves : {false, true}) {
        SCOPED_TRACE(moves);
        const Pose held = Along(1001, 0.3);
        HoldPoint(road, held, 48, 2);
        const Pose placed = moves ? Along(1001, 0.31) : held;
        UpdateMatchedTrack(&nav_, road.link, -1, 0, 1, 65535, 48, held.heading, placed.x, placed.y,
                           road.cell, 3);
        EXPECT_EQ(ctx_->matchedThisStep, moves ? 1 : 0);
        EXPECT_EQ(ctx_->matchedClock, moves ? 120002000u : 120000000u);
        const Pose fix = Along(1001, 0.5);
        StepAt(fix);
        KeepMatchedPointCurrent(&nav_);
        EXPECT_NEAR(ctx_->matchedX, moves ? placed.x : fix.x, 3);
    }
}

// The filter's pose on the matched road: up to 600 units from it and 10 degrees off its
// heading, both inclusive.
TEST_F(MatchStateTest, TheFilterPoseOnTheRoad) {
    const LinkSlot road = Way(1001); // straight east
    const Pose at = Along(1001, 0.5);
    const struct {
        int32_t beside;
        double degrees;
        int32_t result;
    } cases[] = {{600, 10.2, 0}, {601, 0, -1}, {0, 11.2, -1}, {-600, -9.8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beside);
        ctx_->matchState = MATCH_ON_ROAD;
        ctx_->junctionMode = 0;
        ctx_->currentLink = road;
        FusionFilter& f = ctx_->filter.fusion.linear;
        f.x.m[0] = at.x + 0.5;
        f.x.m[3] = at.y + c.beside + 0.5;
        // The velocity, in units a second, turned by the case's degrees from east.
        f.x.m[1] = 10.0 * 47 * std::cos(c.degrees * M_PI / 180);
        f.x.m[4] = 10.0 * 32 * std::sin(c.degrees * M_PI / 180);
        int32_t x = 0, y = 0;
        uint16_t h = 999;
        EXPECT_EQ(FilterPoseOnRoad(&nav_, &x, &y, &h), c.result);
        if (c.result != 0) continue;
        EXPECT_NEAR(x, at.x, 1);
        EXPECT_NEAR(y, at.y, 1);
        EXPECT_EQ(h, 0);
    }
}

// After a gap of more than 3 s between fixes matching starts again from the next fix: the road
// it followed, its junction and its preferred link are forgotten; the first fixes of a drive
// are acquired as before.
TEST_F(MatchStateTest, AGapInTheFixesStartsMatchingAgain) {
    for (int32_t state : {MATCH_ON_ROAD, MATCH_AT_JUNCTION, MATCH_ACQUIRING}) {
        SCOPED_TRACE(state);
        InitPositioning(&nav_);
        ctx_->fusionStarted = 1;
        ctx_->matchState = state;
        ctx_->failedRounds = 2;
        ctx_->continuityCount = 4;
        ctx_->junctionMode = 1;
        ctx_->preferredLink = 7;
        ctx_->match.originCount = 2;
        RestartMatchingAfterGap(&nav_);
        const bool restarted = state != MATCH_ACQUIRING;
        EXPECT_EQ(ctx_->matchState, restarted ? MATCH_CANDIDATE : state);
        EXPECT_EQ(ctx_->failedRounds, restarted ? 0 : 2);
        EXPECT_EQ(ctx_->continuityCount, restarted ? 0 : 4);
        EXPECT_EQ(ctx_->junctionMode, restarted ? 0 : 1);
        EXPECT_EQ(ctx_->preferredLink, restarted ? 0xFFFF : 7);
        // The continuity origins before the gap lead nowhere reliable.
        EXPECT_EQ(ctx_->match.originCount, restarted ? 0 : 2);
    }
    // The positioning step measures the gap from the fix before, across midnight too.
    const struct {
        uint32_t before, after;
        int32_t gap;
    } gaps[] = {{120000, 120001, 1}, {120000, 120004, 4}, {235959, 3, 4}};
    for (const auto& g : gaps) {
        InitPositioning(&nav_);
        GpsFix fix{};
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        fix.utcTime = g.before;
        PreparePositioningFix(&nav_, &fix);
        EXPECT_EQ(ctx_->fixGapSeconds, 0);
        fix.utcTime = g.after;
        PreparePositioningFix(&nav_, &fix);
        EXPECT_EQ(ctx_->fixGapSeconds, g.gap) << g.after;
    }
}

TEST_F(MatchStateTest, AcquiringWithoutAResult) {
    const LinkSlot road = Way(1001);
    // Across the road (no sense fits the heading), 10 m beside it.
    Pose across = Along(1001, 0.5, 320);
    across.heading = NormalizeHeading(int16_t(across.heading + 90));
    const struct {
        const char* name;
        int32_t state;
        // Published link after each of three steps (0xFFFF off road, 1 the road, 2 unchanged).
        int32_t after[3];
    } cases[] = {
        // State 4 puts the car on the nearest piece with quality 48 and stays.
        {"acquiring", MATCH_ACQUIRING, {1, 1, 1}},
        // State 12 keeps the last position for two steps, then places the car off road.
        {"lost", MATCH_CANDIDATE, {2, 2, 0xFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        ctx_->unitsPerMetreX = 47;
        ctx_->unitsPerMetreY = 32;
        ctx_->matchedX = 7;
        ctx_->matchedY = 9;
        ctx_->matchedLink = 4;
        ctx_->matchState = c.state;
        for (int32_t want : c.after) {
            Acquire(across);
            EXPECT_EQ(ctx_->matchState, c.state);
            if (want == 1) {
                EXPECT_EQ(ctx_->matchedLink, int32_t(road.link));
                EXPECT_EQ(ctx_->matchQuality, 48);
                EXPECT_NEAR(ctx_->matchedY, across.y - 320, 2);
            } else if (want == 2) {
                EXPECT_EQ(ctx_->matchedX, 7);
                EXPECT_EQ(ctx_->matchedLink, 4);
            } else {
                EXPECT_EQ(ctx_->matchedLink, -1);
                EXPECT_EQ(ctx_->matchedX, across.x);
                EXPECT_EQ(g_VehicleState.link, 0xFFFF);
                EXPECT_EQ(g_VehicleState.linkClass, -1);
            }
        }
    }
    // Far from every road: off road at once.
    InitPositioning(&nav_);
    ctx_->matchState = MATCH_CANDIDATE;
    Acquire(Pose{across.x, across.y + 4000000, 0});
    EXPECT_EQ(ctx_->matchedLink, -1);
}

TEST_F(MatchStateTest, LostRoadIsReMatched) {
    ASSERT_GT(AcquireAlong(1001, 0.2, 0.05), 0);
    // Three rounds without a result (the heading fits no sense) far from the snapshot and from
    // the link's ends: the road is lost.
    Pose across = Along(1001, 0.55, 100);
    across.heading = NormalizeHeading(int16_t(across.heading + 90));
    for (int32_t i = 0; i < 3; ++i) {
        StepAt(across);
        FollowMatchedRoadStep(&nav_);
    }
    EXPECT_EQ(ctx_->matchState, MATCH_LOST);
    EXPECT_EQ(ctx_->failedRounds, 0);
    // Re-matching with the heading back along the road finds it, but needs confirmation.
    ctx_->continuityCount = 0;
    StepAt(Along(1001, 0.6));
    RematchFromScratch(&nav_);
    EXPECT_EQ(ctx_->matchState, MATCH_CANDIDATE);
    EXPECT_EQ(ctx_->matchedLink, int32_t(Way(1001).link));
    // Without any road and without sensors: one wider try along the old road.
    ctx_->matchState = MATCH_LOST;
    ctx_->currentLink = Way(1001);
    StepAt(across);
    RematchFromScratch(&nav_);
    EXPECT_EQ(ctx_->headingLimit, 60);
    EXPECT_EQ(ctx_->maxMatchDistance, ctx_->maxMatchDistanceReset);
    EXPECT_EQ(ctx_->matchState, MATCH_CANDIDATE);
}

// Through the positioning step: the car is matched, loses its road and is re-matched in the
// same step; no step ends in state 0.
TEST_F(MatchStateTest, StepsNeverEndLost) {
    uint32_t clock = 101500;
    auto step = [&](const Pose& p, double kmh) {
        GpsFix fix{};
        fix.lon = p.x;
        fix.lat = p.y;
        fix.course = uint16_t((450 - p.heading) % 360);
        fix.speed = uint32_t(kmh / 1.852 * 3600);
        fix.utcTime = clock++;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        PositioningStep(&fix);
        EXPECT_NE(ctx_->matchState, MATCH_LOST) << fix.utcTime;
    };
    for (int32_t i = 0; i < 8; ++i)
        step(Along(1001, 0.1 + 0.04 * i), 40);
    ASSERT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    EXPECT_EQ(g_VehicleState.link, Way(1001).link);
    int32_t states[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        // Along the road, but the course across it: no piece takes the heading. Slow, so that
        // the positions, not the course, judge the turn and the fixes reach matching.
        Pose p = Along(1001, 0.42 + 0.04 * i, 100);
        p.heading = NormalizeHeading(int16_t(p.heading + 90));
        step(p, 12);
        states[i] = ctx_->matchState;
    }
    // The third miss lost the road; re-matching at once found no road fitting the heading.
    EXPECT_EQ(states[1], MATCH_ON_ROAD);
    EXPECT_EQ(states[2], MATCH_CANDIDATE);
}

TEST_F(MatchStateTest, FollowingReachesTheJunctionAtTheLinksEnd) {
    // Way 1301 ends at node 71, where 1302 goes on and 1303 turns off.
    ASSERT_GT(AcquireAlong(1301, 0.1, 0.05), 0);
    ASSERT_EQ(ctx_->currentLink.link, Way(1301).link);
    // The car drives on past the end onto 1302: the result there enters the junction.
    bool entered = false;
    for (double t = 0.4; t < 1.6 && !entered; t += 0.1) {
        const Pose p = t <= 1.0 ? Along(1301, t) : Along(1302, t - 1.0);
        StepAt(p);
        FollowMatchedRoadStep(&nav_);
        entered = ctx_->matchState == MATCH_AT_JUNCTION;
    }
    ASSERT_TRUE(entered);
    EXPECT_EQ(ctx_->match.entryNode, uint16_t(Nodes(1301).second));
    // Out of the junction on 1302: following it.
    for (double t = 0.3; t < 1.0 && ctx_->matchState == MATCH_AT_JUNCTION; t += 0.1) {
        StepAt(Along(1302, t));
        ChooseMatchCandidate(&nav_, 0, nullptr);
        JunctionStep(&nav_);
    }
    EXPECT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    EXPECT_EQ(ctx_->currentLink.link, Way(1302).link);
    EXPECT_EQ(ctx_->matchedLink, int32_t(Way(1302).link));
}

// A turn off the road at a junction, fix by fix through the positioning step: along 1301 and
// 1302 to the fork at node 72 and up 1304, a fix every 10 m at 36 km/h, none at the node, each
// with the course of the road the car is on. The first fix past the fork is refused alone (its
// course turned 90 degrees in a second); the next, which no longer fits the road the car came
// on, takes the car through the junction at once: it is shown on 1304 (not held on the other
// branch, not off road), the branch wins the junction step, and following goes on with 1304 as
// the current link. No publish is far from its fix. Cases: a plain turn, and a wrong turn off a
// route planned straight on along 1305 (the route's branch scores a bonus the taken one lacks).
TEST_F(MatchStateTest, ATurnOffTheRoadAtAJunctionIsFollowedOntoTheBranch) {
    const std::vector<LinkPoint> a = Shape(1301), b = Shape(1302), c = Shape(1304);
    ASSERT_TRUE(a.size() >= 2 && b.size() >= 2 && c.size() >= 2);
    const std::vector<LinkPoint> path = {a.front(), b.front(), b.back(), c.back()};
    // Positions every 10 m along the path (47 by 32 units a metre), with the course there.
    std::vector<std::pair<LinkPoint, int32_t>> truth;
    size_t cornerAfter = 0;
    double carried = 0.0;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        const double dx = path[k + 1].x - path[k].x, dy = path[k + 1].y - path[k].y;
        const double metres = std::hypot(dx / 47.0, dy / 32.0);
        const int32_t heading =
            int32_t(AzimuthFromDelta(int32_t(dx), int32_t(dy)) * POS_RAD_TO_DEG);
        bool first = true;
        for (double m = 10.0 - carried; m < metres; m += 10.0) {
            const LinkPoint p{int32_t(path[k].x + dx * m / metres),
                              int32_t(path[k].y + dy * m / metres)};
            if (first && k == 2) cornerAfter = truth.size();
            truth.push_back({p, heading});
            first = false;
            carried = metres - m;
        }
    }
    ASSERT_GT(cornerAfter, 0u);
    const struct {
        const char* name;
        bool routeStraightOn;
        double eastMetres;    // the receiver's error
        size_t firstOnBranch; // fixes past the fork to the first publish on 1304
    } cases[] = {
        {"a turn", false, 0.0, 1},
        {"a wrong turn off the route", true, 0.0, 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        InitPositioning(&nav_);
        std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
        TestRoute route;
        if (tc.routeStraightOn) {
            route.Leg({{Way(1301).link, Way(1301).cell, 1, 0},
                       {Way(1302).link, Way(1302).cell, 1, 0},
                       {Way(1305).link, Way(1305).cell, 1, 0}});
            route.Attach(&nav_);
        }
        uint32_t clock = 101500;
        int32_t firstOnBranch = -1;
        bool following = false;
        for (size_t i = 0; i < truth.size(); ++i) {
            GpsFix fix{};
            fix.lon = truth[i].first.x + int32_t(tc.eastMetres * 47.0);
            fix.lat = truth[i].first.y;
            fix.course = uint16_t((450 - truth[i].second) % 360);
            fix.speed = 69979; // 36 km/h
            fix.utcTime = clock;
            clock = clock % 100 == 59 ? clock + 41 : clock + 1;
            fix.satellites = 8;
            fix.flags = GPS_FLAG_PORT_ATTACHED;
            g_VehicleState.fixTime = -1;
            PositioningStep(&fix);
            if (g_VehicleState.fixTime == -1) continue; // nothing published

            EXPECT_LT(std::hypot((g_VehicleState.x - fix.lon) / 47.0,
                                 (g_VehicleState.y - fix.lat) / 32.0),
                      15.0 + tc.eastMetres)
                << i;
            if (i < cornerAfter) continue;
            if (firstOnBranch < 0 && g_VehicleState.link == Way(1304).link &&
                g_VehicleState.cell == Way(1304).cell)
                firstOnBranch = int32_t(i);
            following = following || (ctx_->matchState == MATCH_ON_ROAD &&
                                      ctx_->currentLink.link == Way(1304).link);
        }
        EXPECT_EQ(firstOnBranch, int32_t(cornerAfter + tc.firstOnBranch));
        EXPECT_TRUE(following);
        EXPECT_EQ(g_VehicleState.link, Way(1304).link);
        if (tc.routeStraightOn) {
            // Shown on a road off the route it planned (quality 48).
            EXPECT_EQ(Bits(POSITION_QUALITY_SHIFT), 3u);
        }
        nav_.route = nullptr;
    }
}

// 2002 and 2003/2004 part at a fork 6 degrees apart and then run 25 m apart, joined nowhere
// else. The car drives 2001 and on along 2002 while the receiver's error drifts north until the
// fixes lie 3 m from 2004 and 22 m from 2002: the car cannot have reached the road beside from
// where it was, so it stays on 2002. Taking the fork, it is followed onto 2003 and 2004.
TEST_F(MatchStateTest, ADriftTowardsARoadBesideDoesNotMoveTheCarThere) {
    const std::vector<LinkPoint> in = Shape(2001), on = Shape(2002), fork = Shape(2003),
                                 beside = Shape(2004);
    ASSERT_TRUE(in.size() == 2 && on.size() == 2 && fork.size() == 2 && beside.size() == 2);
    const struct {
        const char* name;
        std::vector<LinkPoint> path;
        std::vector<int64_t> ways; // the car is shown on from 80 m past the fork
        double driftNorthMetres;   // reached 10 fixes after it sets in, 100 m past the fork
    } cases[] = {
        {"straight on, drifting towards the road beside", {in[0], in[1], on[1]}, {2002}, 22.0},
        {"straight on", {in[0], in[1], on[1]}, {2002}, 0.0},
        {"taking the fork", {in[0], in[1], fork[1], beside[1]}, {2003, 2004}, 0.0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        InitPositioning(&nav_);
        std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
        // Every 10 m along the path (47 by 32 units a metre), to 50 m before its end.
        std::vector<std::pair<LinkPoint, int32_t>> truth;
        std::vector<double> pastFork;
        double carried = 0.0, driven = 0.0, forkAt = -1.0;
        for (size_t k = 0; k + 1 < tc.path.size(); ++k) {
            const double dx = tc.path[k + 1].x - tc.path[k].x, dy = tc.path[k + 1].y - tc.path[k].y;
            const double metres = std::hypot(dx / 47.0, dy / 32.0);
            const int32_t heading =
                int32_t(AzimuthFromDelta(int32_t(dx), int32_t(dy)) * POS_RAD_TO_DEG);
            if (k == 1) forkAt = driven;
            for (double m = 10.0 - carried; m < metres; m += 10.0) {
                truth.push_back({LinkPoint{int32_t(tc.path[k].x + dx * m / metres),
                                           int32_t(tc.path[k].y + dy * m / metres)},
                                 heading});
                pastFork.push_back(forkAt < 0 ? -1.0 : driven + m - forkAt);
                carried = metres - m;
            }
            driven += metres;
        }
        truth.resize(truth.size() - 5);
        uint32_t clock = 101500;
        int32_t onWay = 0, elsewhere = 0;
        for (size_t i = 0; i < truth.size(); ++i) {
            const double drift =
                tc.driftNorthMetres * std::clamp((pastFork[i] - 100.0) / 100.0, 0.0, 1.0);
            GpsFix fix{};
            fix.lon = truth[i].first.x;
            fix.lat = truth[i].first.y + int32_t(drift * 32.0);
            fix.course = uint16_t((450 - truth[i].second) % 360);
            fix.speed = 69979; // 36 km/h
            fix.utcTime = clock;
            clock = clock % 100 == 59 ? clock + 41 : clock + 1;
            fix.satellites = 8;
            fix.flags = GPS_FLAG_PORT_ATTACHED;
            g_VehicleState.fixTime = -1;
            PositioningStep(&fix);
            if (g_VehicleState.fixTime == -1 || pastFork[i] < 80.0) continue;
            bool there = false;
            for (int64_t way : tc.ways)
                there = there || (g_VehicleState.link == Way(way).link &&
                                  g_VehicleState.cell == Way(way).cell);
            (there ? onWay : elsewhere) += 1;
            EXPECT_TRUE(there) << i << " " << g_VehicleState.link;
        }
        EXPECT_GT(onWay, 20);
        EXPECT_EQ(elsewhere, 0);
    }
}

// 2102 and its twin 2103 leave node 700 together and run 0 to 3.5 m apart; the car drives 2102
// and turns north onto 2104 at its end, node 701, while the receiver's error holds the fixes
// 5 m north, nearer the twin: the car is shown on the twin, whose own end lies 40 m on. Where
// the roads part the car is taken onto 2104 at once (before, the junction at the twin's end
// had no branch for it and the car was placed off road until matched afresh).
TEST_F(MatchStateTest, WhereARoadDrawnTwicePartsTheBranchAtTheOtherEndIsTaken) {
    const std::vector<LinkPoint> in = Shape(2101), on = Shape(2102), north = Shape(2104);
    ASSERT_TRUE(in.size() == 2 && on.size() == 2 && north.size() == 2);
    const struct {
        const char* name;
        double driftNorthMetres;
        bool onTwin; // shown on the twin before the turn
    } cases[] = {
        {"the fixes nearer the twin", 5.0, true},
        {"the fixes on the road", 0.0, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        InitPositioning(&nav_);
        std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
        const LinkPoint path[] = {in[0], on[0], on[1], north[1]};
        uint32_t clock = 120000;
        int32_t twin = 0, branch = 0, elsewhere = 0;
        for (size_t k = 0; k + 1 < std::size(path); ++k) {
            const double dx = path[k + 1].x - path[k].x, dy = path[k + 1].y - path[k].y;
            const double metres = std::hypot(dx / 47.0, dy / 32.0);
            const int32_t heading =
                int32_t(AzimuthFromDelta(int32_t(dx), int32_t(dy)) * POS_RAD_TO_DEG);
            for (double m = 10.0; m <= metres - 5.0; m += 10.0) {
                GpsFix fix{};
                fix.lon = int32_t(path[k].x + dx * m / metres);
                fix.lat = int32_t(path[k].y + dy * m / metres + tc.driftNorthMetres * 32.0);
                fix.course = uint16_t((450 - heading) % 360);
                fix.speed = 69979; // 36 km/h
                fix.utcTime = clock;
                clock = clock % 100 == 59 ? clock + 41 : clock + 1;
                fix.satellites = 8;
                fix.flags = GPS_FLAG_PORT_ATTACHED;
                g_VehicleState.fixTime = -1;
                PositioningStep(&fix);
                if (g_VehicleState.fixTime == -1) continue;
                auto shownOn = [&](int64_t way) {
                    return g_VehicleState.link == Way(way).link &&
                           g_VehicleState.cell == Way(way).cell;
                };
                if (k == 1 && m > 150.0 && shownOn(2103)) ++twin;
                if (k != 2 || m < 20.0) continue;
                // 20 m and more up 2104: on it.
                (shownOn(2104) ? branch : elsewhere) += 1;
                EXPECT_TRUE(shownOn(2104)) << m << " m up, on " << g_VehicleState.link;
            }
        }
        EXPECT_EQ(twin > 0, tc.onTwin) << twin;
        EXPECT_GT(branch, 10);
        EXPECT_EQ(elsewhere, 0);
    }
}

// The receiver's error carried the fixes past the fork along 1305, and following took the car
// onto it; the car turned up 1304. The first fix that no longer fits 1305, 25 m past the node
// (beyond the near-end radius, within the matching distance), sends the car back through the
// junction it passed at once, where 1304 wins: not two more failed rounds on the wrong branch.
TEST_F(MatchStateTest, AWrongBranchTakenPastTheNodeIsLeftAtTheFirstFixThatNoLongerFitsIt) {
    ASSERT_GT(AcquireAlong(1305, 0.2, 0.05), 0);
    ASSERT_EQ(ctx_->currentLink.link, Way(1305).link);
    const LinkPoint node = Shape(1305).front();
    StepAt(Pose{node.x + 25 * 47, node.y + 10 * 32, 90});
    FollowMatchedRoadStep(&nav_);
    ASSERT_EQ(ctx_->matchState, MATCH_AT_JUNCTION);
    EXPECT_EQ(ctx_->match.entryNode, uint16_t(Nodes(1305).first));
    EXPECT_EQ(ctx_->failedRounds, 0);
    for (int32_t metres = 20; metres <= 150 && ctx_->matchState == MATCH_AT_JUNCTION;
         metres += 10) {
        StepAt(Pose{node.x + 25 * 47, node.y + metres * 32, 90});
        ChooseMatchCandidate(&nav_, 0, nullptr);
        JunctionStep(&nav_);
        EXPECT_EQ(ctx_->matchedLink, int32_t(Way(1304).link)) << metres;
    }
    EXPECT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    EXPECT_EQ(ctx_->currentLink.link, Way(1304).link);
}

// At the junction, before the car has passed its node: a branch whose foot lies on the node
// is not entered yet, however well the car's heading fits it as it begins to turn, so the car
// is shown on the link it came on. Up the branch, on the branch.
TEST_F(MatchStateTest, BeforeTheNodeTheCarStaysOnTheLinkItCameOn) {
    const std::vector<LinkPoint> in = Shape(1302);
    ASSERT_GE(in.size(), 2u);
    const LinkPoint node = in.back();
    const struct {
        const char* name;
        int32_t dx, dy, heading; // from node 72, map units; mathematical degrees
        int64_t shown;
    } cases[] = {
        {"2 m before the node, turning left", -90, 0, 50, 1302},
        {"4 m before it, turning", -190, 0, 55, 1302},
        {"5 m up the branch", 0, 160, 90, 1304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        ctx_->unitsPerMetreX = 47;
        ctx_->unitsPerMetreY = 32;
        ctx_->currentLink = Way(1302);
        LoadCurrentLinkShape(&nav_, &ctx_->currentLink);
        // The entry at node 72, taken as the car's foot came near it.
        ctx_->matchState = MATCH_AT_JUNCTION;
        ctx_->presetLinkCount = 0;
        ctx_->match.entryNode = uint16_t(Nodes(1302).second);
        ctx_->match.entryX = node.x;
        ctx_->match.entryY = node.y;
        ctx_->match.entryCell = Way(1302).cell;
        ctx_->match.entryNearEnd = 1;
        StepAt(Pose{node.x + c.dx, node.y + c.dy, c.heading});
        JunctionStep(&nav_);
        EXPECT_EQ(ctx_->matchedLink, int32_t(Way(c.shown).link));
    }
}

// Whether the car has left the junction goes by its last move on the ring its positioning mode
// fits on, not by how far that ring's follow fit reaches back: a car crawling through the
// junction after a long approach is still in it.
TEST_F(MatchStateTest, JunctionIsLeftByTheLastTrackMove) {
    const std::vector<LinkPoint> side = Shape(1302);
    ASSERT_GE(side.size(), 2u);
    const double ux0 = side[1].x - side[0].x, uy0 = side[1].y - side[0].y;
    const double len = std::hypot(ux0, uy0);
    ASSERT_GT(len, 0.0);
    const double ux = ux0 / len, uy = uy0 / len;
    const struct {
        const char* name;
        int32_t source; // the positioning mode's ring: 1 GPS, 5 dead-reckoned
        // Points pushed once the car is at the junction, in map units along 1302 from the
        // step position (negative: behind it); the follow fit restarts after the first two.
        std::vector<int32_t> gps, deadReckoned;
        bool stays;
    } cases[] = {
        // The fit reaches back 3,000 units, the last fix moved 100: still at the junction.
        {"crawling after a long approach", 1, {-3000, -2000, -1000, -100, 0}, {}, true},
        // The fit spans 100 units (the car came back), but the last move was 1,600: gone.
        {"a long last move", 1, {-100, -1700, 0}, {}, false},
        // Fewer than two points: no move.
        {"a single fix", 1, {0}, {}, true},
        // The ring the mode names counts, not the GPS track.
        {"dead-reckoned crawling", 5, {-1600, 0}, {-3000, -2000, -100, 0}, true},
        {"dead-reckoned long move", 5, {-100, 0}, {-100, -1700, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        ctx_->unitsPerMetreX = 47;
        ctx_->unitsPerMetreY = 32;
        ASSERT_GT(AcquireAlong(1301, 0.1, 0.05), 0);
        for (double t = 0.4; t < 1.6 && ctx_->matchState != MATCH_AT_JUNCTION; t += 0.1) {
            StepAt(t <= 1.0 ? Along(1301, t) : Along(1302, t - 1.0));
            FollowMatchedRoadStep(&nav_);
        }
        ASSERT_EQ(ctx_->matchState, MATCH_AT_JUNCTION);
        // Near the entry end of 1302.
        const Pose at = Along(1302, 0.2);
        auto point = [&](int32_t d) {
            return LinkPoint{int32_t(std::lround(at.x + ux * d)),
                             int32_t(std::lround(at.y + uy * d))};
        };
        ctx_->trackSource = c.source;
        for (size_t i = 0; i < c.gps.size(); ++i) {
            const LinkPoint p = point(c.gps[i]);
            PushGpsTrackPoint(&nav_, p.x, p.y, 10000, 101500, at.heading);
            UpdateGpsTrackFit(&nav_);
            if (i == 1) TrackHeadingFit(&nav_);
        }
        for (size_t i = 0; i < c.deadReckoned.size(); ++i) {
            const LinkPoint p = point(c.deadReckoned[i]);
            int16_t heading = int16_t(at.heading);
            PushDeadReckonedPoint(&nav_, p.x, p.y, at.heading);
            UpdateDeadReckonedFit(&nav_, &heading);
            if (i == 1) DeadReckonedTrackHeadingFit(&nav_);
        }
        StepAt(at);
        ChooseMatchCandidate(&nav_, 0, nullptr);
        JunctionStep(&nav_);
        EXPECT_EQ(ctx_->matchState, c.stays ? MATCH_AT_JUNCTION : MATCH_ON_ROAD);
        EXPECT_EQ(ctx_->matchedLink, int32_t(Way(1302).link));
    }
}

TEST_F(MatchStateTest, PublishedFlagWord) {
    const struct {
        int32_t state, quality, along, marker, junction;
        uint32_t stateBits, qualityBits;
    } cases[] = {
        {MATCH_CANDIDATE, 48, 0, 0, 0, 3, 3},       {2, 32, 0, 0, 0, 0, 2},
        {MATCH_ACQUIRING, 0, 0, 0, 0, 1, 0},        {MATCH_LOST, 16, 1, 1, 0, 2, 1},
        {MATCH_AT_JUNCTION, 48, 1, 65535, 1, 2, 3}, {MATCH_ON_ROAD, 7, 0, 0, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state * 100 + c.quality);
        ctx_->matchState = c.state;
        ctx_->matchQuality = c.quality;
        ctx_->alongLinkDirection = c.along;
        ctx_->routeMarker = c.marker;
        ctx_->junctionMode = int16_t(c.junction);
        PublishPosition(&nav_);
        EXPECT_EQ(Bits(POSITION_STATE_SHIFT), c.stateBits);
        EXPECT_EQ(Bits(POSITION_QUALITY_SHIFT), c.qualityBits);
        EXPECT_EQ(Bits(29, 1), uint32_t(c.along));
        EXPECT_EQ(Bits(30, 1), c.marker != 0 ? 1u : 0u);
        // Off road the level-2 check reads nothing: joined, so bit 31 follows bit 29.
        EXPECT_EQ(Bits(31, 1), uint32_t(c.along));
        EXPECT_EQ(Bits(20, 4), uint32_t(c.junction));
        EXPECT_EQ(Bits(0, 20), 0u);
    }
}

TEST_F(MatchStateTest, OffRouteAlarm) {
    const struct {
        const char* name;
        int32_t junction;
        double offRoute;
        int32_t alarmFrom; // publish (1-based) from which bit 24 is set, 0 never
        int32_t stored;    // the vehicle record's distance
    } cases[] = {
        {"the fifth publish", 0, 0.0, 5, 0},
        {"at an ambiguous junction", 1, 3999.0, 0, 3999},
        {"far off the route, even there", 1, 4000.0, 1, 4000},
        // A route's first point across the map (the fuzz target of the road units): the record
        // holds the most its field can, and the car is still off the route, not on it.
        {"past the record's range", 0, 2.5245e9, 1, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx_->matchState = MATCH_ON_ROAD;
        ctx_->trackedSteps = 0;
        ctx_->junctionMode = 0;
        ctx_->offRouteDistance = 0;
        ctx_->matchQuality = 16; // on the route: the count starts
        PublishPosition(&nav_);
        EXPECT_EQ(Bits(24, 1), 0u);
        ctx_->matchQuality = 48;
        ctx_->junctionMode = int16_t(c.junction);
        ctx_->offRouteDistance = c.offRoute;
        for (int32_t i = 1; i <= 6; ++i) {
            PublishPosition(&nav_);
            const bool want = c.alarmFrom != 0 && i >= c.alarmFrom;
            EXPECT_EQ(Bits(24, 1), want ? 1u : 0u) << i;
        }
        EXPECT_EQ(g_VehicleState.offRouteDistance, c.stored);
    }
    // Three tracked steps raise it at once; a reset of the flags clears it until the next publish.
    ctx_->junctionMode = 0;
    ctx_->offRouteDistance = 0;
    ctx_->matchQuality = 16;
    PublishPosition(&nav_);
    ctx_->matchQuality = 48;
    ctx_->trackedSteps = 3;
    PublishPosition(&nav_);
    EXPECT_EQ(Bits(24, 1), 1u);
    EXPECT_EQ(ResetVehicleFlags(), 1);
    EXPECT_EQ(Bits(24, 1), 0u);
    EXPECT_EQ(Bits(POSITION_QUALITY_SHIFT), 2u);
    EXPECT_EQ(Bits(POSITION_STATE_SHIFT), 3u);
    PublishPosition(&nav_);
    EXPECT_EQ(Bits(24, 1), 1u);
    EXPECT_EQ(Bits(POSITION_QUALITY_SHIFT), 3u);
    EXPECT_EQ(Bits(POSITION_STATE_SHIFT), 2u);
}

TEST_F(MatchStateTest, MovesAgainstTheHeadingOnTheSameLinkAreRefused) {
    const struct {
        int32_t heading, link, quality, toX;
        bool taken;
    } cases[] = {
        // The move runs east (azimuth 0).
        {70, 5, 48, 1500, true},
        {71, 5, 48, 1500, false},
        {289, 5, 48, 1500, false},
        {290, 5, 48, 1500, true},
        {180, 6, 48, 1500, true}, // another link
        {180, 5, 0, 1500, true},  // off road
        // Standing still is no jump, whatever the heading.
        {180, 5, 48, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading * 10 + c.link);
        InitPositioning(&nav_);
        ctx_->matchedLink = 5;
        ctx_->matchedCell = 77;
        ctx_->matchedX = 1000;
        ctx_->matchedY = 2000;
        const int32_t rc = UpdateMatchedTrack(&nav_, c.link, -1, 3, 1, 0, c.quality, c.heading,
                                              c.toX, 2000, 77, 4);
        EXPECT_EQ(rc, c.taken ? 4 : TRACK_UPDATE_REFUSED);
        EXPECT_EQ(ctx_->matchedX, c.taken ? c.toX : 1000);
        EXPECT_EQ(ctx_->matchedLinkClass, c.taken ? 4 : -1);
        EXPECT_EQ(ctx_->matchedHeading, c.taken ? c.heading : 0);
    }
}

TEST_F(MatchStateTest, DistanceDrivenOffTheRoute) {
    PlannedRoute route{};
    route.present = 1;
    const struct {
        const char* name;
        bool routePresent;
        double afterSecond;
    } cases[] = {{"with a route", true, 1500.0}, {"without", false, 500.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitPositioning(&nav_);
        nav_.route = c.routePresent ? &route : nullptr;
        UpdateMatchedTrack(&nav_, 9, -1, 2, 1, 1, 16, 0, 0, 0, 5, 3);
        // Leaving the route: where, and how far since.
        UpdateMatchedTrack(&nav_, 10, -1, 0, 1, 65535, 48, 90, 300, 400, 5, 3);
        EXPECT_EQ(ctx_->lostLink, 9);
        EXPECT_EQ(ctx_->lostSegment, 2);
        EXPECT_EQ(ctx_->lostCell, 5u);
        EXPECT_DOUBLE_EQ(ctx_->offRouteDistance, 500.0);
        MoveMatchedPoint(&nav_, 1, 300, 1400);
        EXPECT_DOUBLE_EQ(ctx_->offRouteDistance, c.afterSecond);
        EXPECT_EQ(ctx_->matchedSegment, 1);
        // Back on it: the block is cleared.
        UpdateMatchedTrack(&nav_, 9, -1, 2, 1, 1, 16, 270, 0, 0, 5, 3);
        EXPECT_EQ(ctx_->lostLink, -1);
        EXPECT_DOUBLE_EQ(ctx_->offRouteDistance, 0.0);
    }
}

TEST_F(MatchStateTest, SpeedRing) {
    const Pose a = Along(1001, 0.1), b = Along(1001, 0.2), c = Along(1001, 0.3);
    const double ab = DistanceMetres(a.x, a.y, b.x, b.y), bc = DistanceMetres(b.x, b.y, c.x, c.y);
    ASSERT_GT(ab, 10.0);
    const struct {
        const char* name;
        int32_t t0, t1, t2;
        bool restarts; // the third point restarts the ring
        int32_t want1; // speed after the second point
    } cases[] = {
        {"a second apart", 101530000, 101531000, 101532000, false, int32_t(ab * 3600)},
        // Fix clocks are hhmmss x 1,000: across a minute and midnight the gap is still 1 s.
        {"across a minute", 101559000, 101600000, 101601000, false, int32_t(ab * 3600)},
        {"across midnight", 235959500, 500, 1500, false, int32_t(ab * 3600)},
        {"5,001 ms gap", 101530000, 101531000, 101536001, true, int32_t(ab * 3600)},
        {"5,000 ms gap", 101530000, 101531000, 101536000, false, int32_t(ab * 3600)},
        {"going back", 101530000, 101531000, 101530500, true, int32_t(ab * 3600)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        InitPositioning(&nav_);
        EstimateSpeedFromFixes(&nav_, a.x, a.y, k.t0);
        EXPECT_EQ(GetEstimatedSpeed(&nav_), 0);
        EstimateSpeedFromFixes(&nav_, b.x, b.y, k.t1);
        EXPECT_NEAR(GetEstimatedSpeed(&nav_), k.want1, 1);
        EstimateSpeedFromFixes(&nav_, c.x, c.y, k.t2);
        if (k.restarts) {
            EXPECT_EQ(ctx_->speedRingCount, 1);
            EXPECT_EQ(GetEstimatedSpeed(&nav_), ctx_->speedRing[0].speed);
            EXPECT_NEAR(GetEstimatedSpeed(&nav_), k.want1, 1); // the previous speed is kept
        } else {
            EXPECT_EQ(ctx_->speedRingCount, 3);
            const double ms = FixClockSeconds(uint32_t(k.t0), uint32_t(k.t2)) * 1000.0;
            EXPECT_NEAR(GetEstimatedSpeed(&nav_), (ab + bc) * 3600000.0 / ms, 1);
        }
    }
    // Five entries at most: the sixth overwrites the oldest.
    InitPositioning(&nav_);
    for (int32_t i = 0; i < 7; ++i)
        EstimateSpeedFromFixes(&nav_, a.x + 470 * i, a.y, 101530000 + 1000 * i);
    EXPECT_EQ(ctx_->speedRingCount, 5);
    EXPECT_EQ(ctx_->speedRingNewest, 1);
    EXPECT_NEAR(GetEstimatedSpeed(&nav_), 4 * DistanceMetres(a.x, a.y, a.x + 470, a.y) * 900, 4);
    // Fixes far apart a millisecond after each other (a damaged log): the speed stops at the
    // field's range.
    InitPositioning(&nav_);
    EstimateSpeedFromFixes(&nav_, a.x, a.y, 101530000);
    EstimateSpeedFromFixes(&nav_, a.x + 40000000, a.y, 101530001);
    EXPECT_EQ(GetEstimatedSpeed(&nav_), INT32_MAX);
}

TEST_F(MatchStateTest, RoadChoiceBetweenParallelRoads) {
    // 1401 and 1402 run 30 m apart, both two-way: following 1401, both are offered.
    ASSERT_GT(AcquireAlong(1401, 0.2, 0.05), 0);
    ASSERT_EQ(ctx_->currentLink.link, Way(1401).link);
    const Pose at = Along(1401, 0.5, 150);
    StepAt(at);
    const int16_t limit = ctx_->headingLimit, distance = ctx_->maxMatchDistance;
    CandidateList list;
    ASSERT_EQ(CollectMatchCandidates(&nav_, &list), 2);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(ctx_->headingLimit, limit);
    EXPECT_EQ(ctx_->maxMatchDistance, distance);
    // The current road first, then the other.
    EXPECT_EQ(list.entries[0].link, Way(1401).link);
    EXPECT_EQ(list.entries[1].link, Way(1402).link);
    EXPECT_EQ(list.entries[1].index, 1);
    EXPECT_EQ(list.entries[1].cell, Way(1402).cell);

    // Choosing the other road moves the car there and widens the thresholds once.
    ASSERT_EQ(ChooseMatchCandidate(&nav_, 1, &list.entries[1]), 1);
    EXPECT_EQ(ctx_->searchRadius, 3750);
    EXPECT_EQ(ctx_->maxMatchDistance, 3000);
    EXPECT_EQ(ctx_->chosenThisStep, 1);
    EXPECT_EQ(ctx_->currentLink.link, Way(1402).link);
    EXPECT_EQ(g_VehicleState.link, Way(1402).link);
    EXPECT_EQ(ctx_->match.historyReset, 1);
    EXPECT_EQ(ChooseMatchCandidate(&nav_, 1, &list.entries[1]), 1);
    EXPECT_EQ(ctx_->searchRadius, 3750);
    // Entry 0 only widens; no entry fails; enable 0 restores.
    const int32_t x = g_VehicleState.x;
    EXPECT_EQ(ChooseMatchCandidate(&nav_, 1, &list.entries[0]), 1);
    EXPECT_EQ(g_VehicleState.x, x);
    EXPECT_EQ(ChooseMatchCandidate(&nav_, 1, nullptr), 0);
    EXPECT_EQ(ChooseMatchCandidate(&nav_, 0, nullptr), 1);
    EXPECT_EQ(ctx_->searchRadius, 2500);
    EXPECT_EQ(ctx_->maxMatchDistance, 2000);
    EXPECT_EQ(ctx_->candidateChosen, 0);

    // Outside state 8 nothing is offered and the thresholds keep their values.
    ctx_->matchState = MATCH_CANDIDATE;
    ctx_->headingLimit = 45;
    EXPECT_EQ(CollectMatchCandidates(&nav_, &list), 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(ctx_->headingLimit, 45);
    EXPECT_EQ(CollectMatchCandidates(&nav_, nullptr), 0);
}

TEST_F(MatchStateTest, RoadChoiceListKeepsTheNearerOfTheSameRoad) {
    RoadChoice a{}, b{};
    a.distance = 5;
    b.distance = 5;
    EXPECT_EQ(CompareByDistance(&a, &b), 1);
    b.distance = 6;
    EXPECT_EQ(CompareByDistance(&a, &b), -1);
    EXPECT_EQ(CompareByDistance(nullptr, &b), -1);
    EXPECT_EQ(CompareByDistance(&a, nullptr), 1);
    uint8_t n1[LINK_NAME_BYTES] = {'A', 0, 'b', 0}, n2[LINK_NAME_BYTES] = {'A', 0, 'c', 0};
    EXPECT_EQ(CompareLinkNames(n1, n2), -1);
    EXPECT_EQ(CompareLinkNames(n2, n1), 1);
    EXPECT_EQ(CompareLinkNames(n1, n1), 0);

    // The bent way 1002 gives two pieces of one road: offered once, as the nearer.
    ASSERT_GT(AcquireAlong(1002, 0.2, 0.1), 0);
    StepAt(Along(1002, 0.9));
    const RoadChoice* list = nullptr;
    const int32_t n = BuildRoadChoiceList(&nav_, &list);
    ASSERT_NE(list, nullptr);
    int32_t of1002 = 0;
    for (int32_t i = 0; i < n; ++i)
        of1002 += list[i].record.link == Way(1002).link;
    EXPECT_EQ(of1002, 1);
    ASSERT_GE(n, 1);
    EXPECT_EQ(list[0].record.link, Way(1002).link);
}

} // namespace test_states
