// A matching round over the fixture's pieces, the choice of its result and the link history.
#include "tests/locate/match/match_fixture.h"

#include "locate/engine/link_pieces.h"
#include "locate/match/link_history.h"
#include "locate/match/match_choice.h"
#include "locate/match/match_round.h"

namespace test_round {

class RoundTest : public MatchFixtureTest {
protected:
    // The car at (x, y) heading h (mathematical degrees); pieces within 20,000 units.
    int32_t Round(int32_t x, int32_t y, int32_t h) {
        ctx_->stepX = x;
        ctx_->stepY = y;
        ctx_->stepHeading = h;
        CollectLinkPieces(&nav_, x - 20000, y - 20000, x + 20000, y + 20000);
        return MatchRound(&nav_);
    }
    LinkSlot LinkOf(int32_t result) {
        LinkSlot l{};
        EXPECT_TRUE(ResultLink(ctx_.get(), result, &l));
        return l;
    }
    // A scripted result on the piece of nearLinks entry slot.
    using Scripted = std::tuple<int32_t, double, double, int32_t>; // slot, score, distance, side
    void Script(const std::vector<Scripted>& results) {
        ctx_->lastPieceIndex = -1;
        ctx_->lastResultIndex = -1;
        for (auto [slot, score, distance, routeSide] : results) {
            ++ctx_->lastPieceIndex;
            ctx_->match.pieces[ctx_->lastPieceIndex] =
                LinkPiece{0, int16_t(slot), 0, 1, 0, 0, 0, 0};
            MatchResult& r = ctx_->match.results[++ctx_->lastResultIndex];
            r = MatchResult{};
            r.piece = int16_t(ctx_->lastPieceIndex);
            r.score = score;
            r.distance = distance;
            r.routeSide = int16_t(routeSide);
            r.routeIndex = -1;
            r.direction = 1;
        }
    }
};

TEST_F(RoundTest, TheCarOnOneOfTwoParallelRoadsMatchesIt) {
    NearLinks({1401, 1402, 1607});
    std::vector<LinkPoint> a = Shape(1401), b = Shape(1402);
    int32_t x = (a[0].x + a[1].x) / 2;
    ctx_->matchState = MATCH_ACQUIRING;
    // 3 m north of the southern road, driving east; then west 3 m south of the northern one.
    struct Case {
        int32_t y, heading;
        int64_t way;
        int32_t direction;
    } cases[] = {{a[0].y + 100, 0, 1401, 1}, {b[0].y - 100, 180, 1402, 0}};
    for (const Case& c : cases) {
        ctx_->preferredCell = 0xFFFFFFFFu;
        ctx_->preferredLink = 0xFFFF;
        ASSERT_EQ(Round(x, c.y, c.heading), 1);
        // Both roads, each once; the closed road never.
        ASSERT_EQ(ctx_->lastResultIndex, 1);
        int32_t best = ChooseMatchResult(&nav_);
        ASSERT_GE(best, 0);
        EXPECT_EQ(LinkOf(best).link, Way(c.way).link);
        const MatchResult& r = ctx_->match.results[best];
        EXPECT_EQ(r.direction, c.direction);
        EXPECT_EQ(r.projectionKind, 3);
        EXPECT_NEAR(r.distance, 100, 1);
        EXPECT_EQ(r.footX, x);
        EXPECT_EQ(r.routeSide, -1);
        EXPECT_EQ(r.routeIndex, -1);
    }
    // Driving north across them, no piece agrees with the heading.
    EXPECT_EQ(Round(x, a[0].y + 100, 90), 0);
    EXPECT_EQ(ctx_->lastResultIndex, -1);
    EXPECT_EQ(ChooseMatchResult(&nav_), -1);
}

TEST_F(RoundTest, DistanceLimitAndTheFarPieceAhead) {
    NearLinks({1001});
    std::vector<LinkPoint> s = Shape(1001);
    ctx_->matchState = MATCH_ACQUIRING;
    // Exactly maxMatchDistance north of the road is stored; one unit more is not.
    ctx_->maxMatchDistance = 2000;
    EXPECT_EQ(Round(s[0].x + 5000, s[0].y + 2000, 0), 1);
    EXPECT_EQ(ctx_->lastResultIndex, 0);
    EXPECT_EQ(Round(s[0].x + 5000, s[0].y + 2001, 0), 0);
    // 1,500 units before the road's start, driving onto it: refused in state 4 (the round still
    // answers 1), stored while searching afresh.
    EXPECT_EQ(Round(s[0].x - 1500, s[0].y, 0), 1);
    EXPECT_EQ(ctx_->lastResultIndex, -1);
    EXPECT_EQ(ChooseMatchResult(&nav_), -1);
    ctx_->matchState = MATCH_CANDIDATE;
    EXPECT_EQ(Round(s[0].x - 1500, s[0].y, 0), 1);
    EXPECT_EQ(ctx_->lastResultIndex, 0);
    // Behind the car the far piece is kept in state 4 too.
    ctx_->matchState = MATCH_ACQUIRING;
    EXPECT_EQ(Round(s[0].x - 1500, s[0].y, 180), 1);
    EXPECT_EQ(ctx_->lastResultIndex, 0);
    // No piece at all.
    ctx_->nearLinkCount = 0;
    EXPECT_EQ(Round(s[0].x, s[0].y, 0), 0);
    EXPECT_EQ(ctx_->lastResultIndex, -1);
}

// A far piece the car has driven past, its foot held at the piece's end behind the car, is no
// match while the car is followed (it would pull the car back): 1002 bends at node 12, and a
// car 1,500 units on straight past the bend keeps only the piece beyond it. Searching, or near
// the bend, the piece before it still counts.
TEST_F(RoundTest, AFarPieceTheCarHasDrivenPastIsNoMatch) {
    NearLinks({1002});
    const std::vector<LinkPoint> s = Shape(1002);
    ASSERT_EQ(s.size(), 5u); // nodes 10, 11, 12 in line, then 13, 14 after the bend at 12
    const LinkPoint bend = s[2];
    const struct {
        int32_t state, past;
        bool before;
    } cases[] = {
        {MATCH_ON_ROAD, 1500, false},
        {MATCH_ON_ROAD, 600, true},
        {MATCH_CANDIDATE, 1500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state * 10000 + c.past);
        ctx_->matchState = c.state;
        Round(bend.x + c.past, bend.y, 0);
        bool before = false;
        for (int32_t j = 0; j <= ctx_->lastResultIndex; ++j)
            before = before || (ctx_->match.results[j].footX == bend.x &&
                                ctx_->match.results[j].footY == bend.y);
        EXPECT_EQ(before, c.before);
    }
}

// At a junction, a foot held at the start of a piece ahead of the car is no match while the
// link before it runs at less than half that distance from the car: just turned onto 1002, the
// car is on its straight part while the receiver's course (75 degrees, lagging in the turn)
// fits only the piece beyond the bend at node 12. Taken, the car was thrown on to the bend.
TEST_F(RoundTest, AtAJunctionAFootHeldAheadOfTheCarIsNoMatch) {
    NearLinks({1002});
    const std::vector<LinkPoint> s = Shape(1002);
    ASSERT_EQ(s.size(), 5u);
    const LinkPoint bend = s[2];
    const struct {
        int32_t state, dx, dy;
        bool atBend;
    } cases[] = {
        {MATCH_AT_JUNCTION, -900, 300, false}, // 949 units from the bend, 300 from the road
        {MATCH_AT_JUNCTION, -1000, 300, false},
        {MATCH_AT_JUNCTION, -500, 200, true}, // within 700 units of the bend
        {MATCH_AT_JUNCTION, -650, 450, true}, // the road before not within half the distance
        {MATCH_ON_ROAD, -900, 300, true},     // followed: the far piece rule alone (1,000)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.dx << " " << c.dy);
        ctx_->matchState = c.state;
        ctx_->match.entryX = s[0].x;
        ctx_->match.entryY = s[0].y;
        ctx_->nearLinks[0].direction = 3;
        EXPECT_EQ(Round(bend.x + c.dx, bend.y + c.dy, 75), 1);
        bool atBend = false;
        for (int32_t j = 0; j <= ctx_->lastResultIndex; ++j)
            atBend = atBend || (ctx_->match.results[j].footX == bend.x &&
                                ctx_->match.results[j].footY == bend.y);
        EXPECT_EQ(atBend, c.atBend);
        EXPECT_EQ(ctx_->lastResultIndex, c.atBend ? 0 : -1);
    }
}

TEST_F(RoundTest, APresetDirectionAtAJunctionAllowsOnlyItsSense) {
    NearLinks({1001});
    std::vector<LinkPoint> s = Shape(1001);
    ctx_->matchState = MATCH_AT_JUNCTION;
    ctx_->match.entryX = ctx_->match.entryY = -5;
    int32_t x = (s[0].x + s[1].x) / 2;
    ctx_->nearLinks[0].direction = 3; // along its digitised direction only
    EXPECT_EQ(Round(x, s[0].y + 50, 0), 1);
    EXPECT_EQ(ctx_->lastResultIndex, 0);
    EXPECT_EQ(Round(x, s[0].y + 50, 180), 0);
    ctx_->nearLinks[0].direction = 2;
    EXPECT_EQ(Round(x, s[0].y + 50, 180), 1);
    EXPECT_EQ(ctx_->match.results[0].direction, 0);
    // Without a preset, the entry point at its first point says along.
    ctx_->nearLinks[0].direction = 0;
    ctx_->match.entryX = s[0].x;
    ctx_->match.entryY = s[0].y;
    EXPECT_EQ(Round(x, s[0].y + 50, 180), 0);
    EXPECT_EQ(Round(x, s[0].y + 50, 0), 1);
}

TEST_F(RoundTest, ChoiceOfScriptedResults) {
    NearLinks({1301, 1302, 1303, 1304, 1305, 1001});
    struct Case {
        const char* what;
        int32_t state;
        std::vector<std::tuple<int32_t, double, double, int32_t>> results;
        uint32_t flags;
        int32_t expected;
    } cases[] = {
        {"single result in state 8", MATCH_ON_ROAD, {{0, 0.5, 100, -1}}, 0, 0},
        {"single result at a junction", MATCH_AT_JUNCTION, {{0, 0.5, 100, -1}}, 0, 0},
        {"clear lead in state 8", MATCH_ON_ROAD, {{0, 1.0, 100, -1}, {5, 1.6, 50, -1}}, 0, 1},
        {"close race in state 8: the best above threshold",
         MATCH_ON_ROAD,
         {{0, 1.3, 100, -1}, {5, 1.2, 50, -1}},
         0,
         0},
        {"close race below threshold: the nearest",
         MATCH_ON_ROAD,
         {{0, 0.9, 100, -1}, {5, 0.8, 50, -1}},
         0,
         1},
        {"state 4 with fusion: below half the threshold the nearest",
         MATCH_ACQUIRING,
         {{0, 0.4, 100, -1}, {5, 0.3, 50, -1}},
         POS_FLAG_FUSION_AVAILABLE,
         1},
        {"state 4 with fusion: the best",
         MATCH_ACQUIRING,
         {{0, 0.6, 100, -1}, {5, 0.3, 50, -1}},
         POS_FLAG_FUSION_AVAILABLE,
         0},
        {"less than the margin behind and 650 units nearer: the nearer",
         MATCH_ON_ROAD,
         {{0, 2.92, 1700, -1}, {5, 2.91, 1050, -1}},
         0,
         1},
        {"less than the margin behind, 640 units nearer: the best",
         MATCH_ON_ROAD,
         {{0, 2.92, 1700, -1}, {5, 2.91, 1060, -1}},
         0,
         0},
        {"the margin behind and far nearer: the best",
         MATCH_ON_ROAD,
         {{0, 2.92, 1700, -1}, {5, 2.42, 100, -1}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_->matchState = c.state;
        ctx_->positioningFlags = c.flags;
        ctx_->junctionMode = 0;
        ctx_->continuityCount = 0;
        ctx_->preferredCell = 0xFFFFFFFFu;
        ctx_->preferredLink = 0xFFFF;
        Script(c.results);
        EXPECT_EQ(ChooseMatchResult(&nav_), c.expected);
        EXPECT_EQ(ctx_->junctionMode, 0);
    }
}

// The car was placed on the middle of 1401 (600 m long); 1402 runs 30 m north of it, joined to it
// nowhere. A result on 1402 beside the car, nearer and better scored, lies 600 m away by any way
// the car can drive (out at an end of 1401 first) and is no choice while the car's own road is
// one; it stays when the car was not on a road a moment ago, or when nothing else is left.
TEST_F(RoundTest, ARoadTheCarCannotHaveDrivenToIsNoChoice) {
    NearLinks({1401, 1402});
    const std::vector<LinkPoint> road = Shape(1401), beside = Shape(1402);
    ASSERT_TRUE(road.size() == 2 && beside.size() == 2);
    const int32_t mid = (road[0].x + road[1].x) / 2;
    const struct {
        const char* what;
        int32_t quality, ageSeconds;
        bool own; // a result on 1401 besides the one on 1402
        int32_t results, chosenSlot;
    } cases[] = {
        {"on the road a second ago", 48, 1, true, 1, 0}, {"on the road 3 s ago", 48, 3, true, 1, 0},
        {"on the road 4 s ago", 48, 4, true, 2, 1},      {"placed off road", 0, 1, true, 2, 1},
        {"no other result", 48, 1, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_->matchState = MATCH_ON_ROAD;
        ctx_->junctionMode = 0;
        ctx_->continuityCount = 0;
        ctx_->positioningFlags = 0;
        ctx_->matchQuality = c.quality;
        ctx_->matchedLink = Way(1401).link;
        ctx_->matchedCell = Way(1401).cell;
        ctx_->matchedX = mid;
        ctx_->matchedY = road[0].y;
        ctx_->matchedClock = 120000000; // 12:00:00.000
        ctx_->stepFixTime = 120000000 + 1000u * uint32_t(c.ageSeconds);
        ctx_->fixSpeed = 36000; // 36 km/h
        std::vector<Scripted> script;
        if (c.own) script.push_back({0, 2.0, 1500, -1});
        script.push_back({1, 3.0, 500, -1});
        Script(script);
        for (int32_t i = 0; i <= ctx_->lastResultIndex; ++i) {
            ctx_->match.results[i].footX = mid;
            ctx_->match.results[i].footY = c.own && i == 0 ? road[0].y : beside[0].y;
        }
        const int32_t chosen = ChooseMatchResult(&nav_);
        EXPECT_EQ(ctx_->lastResultIndex + 1, c.results);
        ASSERT_GE(chosen, 0);
        EXPECT_EQ(LinkOf(chosen).link, Way(c.chosenSlot == 0 ? 1401 : 1402).link);
    }
}

// A drifting receiver error puts the fix 24 m east of the road the car drives north on, 5 m
// from a road 29 m east of it. The nearer road is taken when it runs the car's way (8 degrees
// off, as a parallel road does), not when its direction disagrees with the car's by 20 degrees
// while the farther road agrees: the drift moves the position, not the receiver's course.
TEST_F(RoundTest, ANearerRoadTurnedAwayFromTheCarsCourseIsNotTaken) {
    struct Case {
        int64_t road, side, expected;
    } cases[] = {{1901, 1902, 1901}, {1903, 1904, 1904}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        NearLinks({c.road, c.side});
        std::vector<LinkPoint> s = Shape(c.road);
        // Past a junction, where the heading weighs three times as much.
        ctx_->matchState = MATCH_AT_JUNCTION;
        ctx_->match.originValid = 1;
        ctx_->match.entryNearEnd = 1;
        ctx_->junctionMode = 0;
        ctx_->preferredCell = 0xFFFFFFFFu;
        ctx_->preferredLink = 0xFFFF;
        ASSERT_EQ(Round(s[0].x + 24 * 47, (s[0].y + s[1].y) / 2, 90), 1);
        ASSERT_EQ(ctx_->lastResultIndex, 1);
        const MatchResult& road = ctx_->match.results[LinkOf(0).link == Way(c.road).link ? 0 : 1];
        const MatchResult& side = ctx_->match.results[LinkOf(0).link == Way(c.road).link ? 1 : 0];
        // The race the nearer-road rule decides: less than the margin apart, 650 units nearer.
        EXPECT_LT(std::abs(road.score - side.score), ctx_->scoreMargin);
        EXPECT_GE(road.distance - side.distance, 650);
        int32_t chosen = ChooseMatchResult(&nav_);
        ASSERT_GE(chosen, 0);
        EXPECT_EQ(LinkOf(chosen).link, Way(c.expected).link);
    }
}

TEST_F(RoundTest, AcquiringHoldsOffAResultThePreferredLinkDoesNotLeadInto) {
    NearLinks({1301, 1302, 1001});
    ctx_->matchState = MATCH_ACQUIRING;
    ctx_->positioningFlags = 0;
    // The preferred link 1301 leads into 1302 but not into 1001.
    ctx_->preferredCell = Way(1301).cell;
    ctx_->preferredLink = Way(1301).link;
    Script({{2, 1.6, 0, -1}});
    EXPECT_EQ(ChooseMatchResult(&nav_), -1);
    EXPECT_EQ(ctx_->continuityCount, 1);
    Script({{2, 1.6, 0, -1}, {1, 1.0, 0, -1}});
    // 1.6 - 1.0 > half the threshold: the best wins and becomes preferred.
    EXPECT_EQ(ChooseMatchResult(&nav_), 0);
    EXPECT_EQ(ctx_->preferredLink, Way(1001).link);
    // Within half the threshold the preferred link's continuation is held, unless it lies 650
    // units or more farther than the best.
    for (int32_t farther : {640, 650}) {
        ctx_->preferredLink = Way(1301).link;
        ctx_->continuityCount = 0;
        Script({{2, 1.6, 0, -1}, {1, 1.2, double(farther), -1}});
        EXPECT_EQ(ChooseMatchResult(&nav_), farther < 650 ? 1 : 0) << farther;
    }
    // Three connected choices in a row are accepted without asking the preferred link.
    ctx_->preferredLink = Way(1301).link;
    ctx_->continuityCount = 2;
    Script({{2, 1.6, 0, -1}});
    EXPECT_EQ(ChooseMatchResult(&nav_), 0);
}

TEST_F(RoundTest, AnUnclearJunctionEntersJunctionModeUnlessTheFixWasReplaced) {
    // Two unconnected links off the route: 1.40 against 1.10.
    NearLinks({1304, 1301, 1302});
    for (int32_t intake : {0, 1, 2}) {
        SCOPED_TRACE(intake);
        ctx_->matchState = MATCH_AT_JUNCTION;
        ctx_->match.originValid = 1;
        ctx_->junctionMode = 0;
        ctx_->intakeMode = intake;
        EmptyLinkHistory(ctx_.get());
        Script({{0, 1.40, 100, -1}, {1, 1.10, 100, -1}});
        int32_t chosen = ChooseMatchResult(&nav_);
        EXPECT_EQ(chosen, 0);
        EXPECT_EQ(ctx_->junctionMode, intake == 0 ? 1 : 0);
        if (intake != 0) continue;
        // The next round records the history while the origin is valid.
        Script({{0, 1.40, 100, -1}, {1, 1.10, 100, -1}});
        ChooseMatchResult(&nav_);
        EXPECT_EQ(ctx_->match.linkHistoryCount, 1);
        EXPECT_EQ(ctx_->match.linkHistory[0].hits, 1);
    }
}

// In junction mode a rival not joined to the leader stays close while the leader's lead is below
// the margin: 0.05 without a route result, 0.02 once the sensors are usable and the filter's
// update was accepted (positioning flag bits 0 and 1).
TEST_F(RoundTest, TheMarginOfAJunctionsCloseRace) {
    NearLinks({1304, 1301, 1302});
    const uint32_t both = POS_FLAG_FUSION_AVAILABLE | POS_FLAG_FILTER_UPDATED;
    const struct {
        uint32_t flags;
        double rival;
        bool close;
    } cases[] = {
        {both, 1.39, true},   // a lead of 0.01
        {both, 1.375, false}, // 0.025 decides
        {0, 1.375, true},     // not without both bits
        {0, 1.34, false},     // 0.06
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rival);
        ctx_->matchState = MATCH_AT_JUNCTION;
        ctx_->junctionMode = 1;
        ctx_->match.originValid = 0;
        ctx_->positioningFlags = c.flags;
        ctx_->continuityCount = 2;
        ctx_->currentLink = Way(1304);
        EmptyLinkHistory(ctx_.get());
        Script({{0, 1.40, 100, -1}, {1, c.rival, 100, -1}});
        ChooseMatchResult(&nav_);
        EXPECT_EQ(ctx_->continuityCount == 0, c.close);
    }
}

// In junction mode the branch the preferred (or current) link leads into is held against the
// best result only while it is a close rival of it: less than the score margin (0.5) behind and
// less than 650 units farther from the car. Otherwise the best is taken, also as the fallback
// the junction step adopts: a branch the car left is not held through the turn.
TEST_F(RoundTest, TheBranchAheadIsHeldOnlyWhileItIsACloseRival) {
    // 1302 leads into 1304; 1303 and 1001 are joined to neither.
    NearLinks({1304, 1303, 1001});
    const struct {
        const char* what;
        bool atJunction; // state 1 with a valid origin; else state 8 near the origin
        std::vector<Scripted> results;
        int32_t chosen;
    } cases[] = {
        {"close in score and distance: held", true, {{0, 3.0, 700, -1}, {1, 3.2, 100, -1}}, 0},
        {"650 units farther: the best", true, {{0, 3.0, 750, -1}, {1, 3.2, 100, -1}}, 1},
        {"a clear lead over it, another rival close: the best",
         true,
         {{0, 2.6, 150, -1}, {1, 3.2, 100, -1}, {2, 3.0, 120, -1}},
         1},
        {"following: close, held", false, {{0, 3.0, 700, -1}, {1, 3.2, 100, -1}}, 0},
        {"following: 650 units farther, the best",
         false,
         {{0, 3.0, 750, -1}, {1, 3.2, 100, -1}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_->matchState = c.atJunction ? MATCH_AT_JUNCTION : MATCH_ON_ROAD;
        ctx_->match.originValid = c.atJunction ? 1 : 0;
        ctx_->junctionMode = 1;
        ctx_->match.entryNearEnd = 0;
        ctx_->match.junctionCount = 0;
        ctx_->intakeMode = 0;
        ctx_->positioningFlags = 0;
        ctx_->continuityCount = 0;
        ctx_->preferredCell = Way(1302).cell;
        ctx_->preferredLink = Way(1302).link;
        ctx_->currentLink = Way(1302);
        ctx_->stepX = 50000;
        ctx_->stepY = 80000;
        ctx_->match.continuityOrigin = ContinuityOrigin{1, 50000, 80000, Way(1302).cell};
        EmptyLinkHistory(ctx_.get());
        Script(c.results);
        EXPECT_EQ(ChooseMatchResult(&nav_), c.chosen);
        EXPECT_EQ(ctx_->match.fallbackResult, c.chosen);
    }
}

// The continuity origin's neighbourhood is inclusive: 6,000 units on either axis is near.
TEST_F(RoundTest, NearTheContinuityOriginUpTo6000Units) {
    ctx_->match.continuityOrigin = ContinuityOrigin{1, 50000, 80000, Way(1304).cell};
    const struct {
        int32_t dx, dy, near;
    } cases[] = {{6000, 0, 1}, {-6000, 6000, 1}, {6001, 0, 0}, {0, -6001, 0}, {0, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(NearContinuityOrigin(&nav_, 50000 + c.dx, 80000 + c.dy), c.near)
            << c.dx << " " << c.dy;
}

TEST_F(RoundTest, JunctionModeEndsAfterFiveConnectedChoicesFarFromTheOrigin) {
    NearLinks({1304, 1001});
    std::vector<LinkPoint> s = Shape(1304);
    ctx_->matchState = MATCH_ON_ROAD;
    ctx_->junctionMode = 1;
    ctx_->match.originValid = 0;
    ctx_->currentLink = Way(1304);
    ctx_->match.continuityOrigin = ContinuityOrigin{1, s[0].x, s[0].y, Way(1304).cell};
    struct Case {
        int32_t routeSide;
        uint32_t flags;
        int32_t distance; // of the car from the origin
        bool leaves;
    } cases[] = {
        {-1, 0, 2000, true},
        {-1, 0, 1999, false},
        {1, 0, 1000, true},
        {1, 0, 999, false},
        {-1, POS_FLAG_FUSION_AVAILABLE | POS_FLAG_FILTER_UPDATED, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ctx_->junctionMode = 1;
        ctx_->continuityCount = 0;
        ctx_->positioningFlags = c.flags;
        EmptyLinkHistory(ctx_.get());
        ctx_->stepX = s[0].x;
        ctx_->stepY = s[0].y - c.distance;
        int32_t left = -1;
        for (int32_t round = 1; round <= 5; ++round) {
            Script({{0, 1.6, 50, c.routeSide}});
            int32_t chosen = ChooseMatchResult(&nav_);
            if (ctx_->junctionMode == 0) {
                left = round;
                EXPECT_EQ(chosen, 0);
                EXPECT_EQ(ctx_->match.historyReset, 1);
                break;
            }
        }
        EXPECT_EQ(left, c.leaves ? 5 : -1);
    }
}

TEST_F(RoundTest, LinkHistoryChainsAndSupport) {
    // 1301 -> 1302 -> 1304 is a chain; 1305 leaves 1302 beside 1304.
    NearLinks({1301, 1302, 1304, 1305, 1001});
    Script({{0, 1, 0, -1}, {1, 1, 0, -1}, {2, 1, 0, -1}, {3, 1, 0, -1}, {4, 1, 0, -1}});
    EmptyLinkHistory(ctx_.get());
    RecordLinkHistory(&nav_, 0);
    RecordLinkHistory(&nav_, 0);
    ASSERT_EQ(ctx_->match.linkHistoryCount, 1);
    EXPECT_EQ(ctx_->match.linkHistory[0].hits, 2);
    EXPECT_EQ(LinkHistoryChain(&nav_, 0), 2);
    RecordLinkHistory(&nav_, 1);
    RecordLinkHistory(&nav_, 2);
    ASSERT_EQ(ctx_->match.linkHistoryCount, 3);
    const LinkHistoryRecord& r = ctx_->match.linkHistory[2];
    ASSERT_EQ(r.predecessorCount, 2);
    EXPECT_EQ(r.predecessors[0].link, Way(1301).link);
    EXPECT_EQ(r.predecessors[0].hits, 2);
    EXPECT_EQ(r.predecessors[1].link, Way(1302).link);
    EXPECT_EQ(r.chainLength, 4); // 1301's chain of 2, then 1302 and 1304
    EXPECT_EQ(LinkHistoryChain(&nav_, 4), 0);
    // 1305 shares 1304's predecessors: its support against 1304 is its own hits.
    RecordLinkHistory(&nav_, 3);
    EXPECT_EQ(LinkHistorySupport(&nav_, 3, 2), 1);
    // Against a rival without a record: a predecessor leading into the rival resets the sum.
    EXPECT_EQ(LinkHistorySupport(&nav_, 2, 4), 1 + 2 + 1);
    EXPECT_EQ(LinkHistorySupport(&nav_, 2, 3), 1);
    // The 51st record drops the oldest; an eleventh predecessor drops the oldest.
    LinkHistoryRecord filler{};
    filler.cell = 1;
    for (int32_t i = ctx_->match.linkHistoryCount; i < LINK_HISTORY_SLOTS; ++i) {
        filler.link = uint16_t(600 + i);
        ctx_->match.linkHistory[i] = filler;
    }
    ctx_->match.linkHistoryCount = LINK_HISTORY_SLOTS;
    ctx_->match.linkHistory[0].predecessorCount = HISTORY_PREDECESSOR_SLOTS;
    for (int32_t i = 0; i < HISTORY_PREDECESSOR_SLOTS; ++i)
        ctx_->match.linkHistory[0].predecessors[i] = HistoryPredecessor{1, uint16_t(800 + i), 1};
    RecordLinkHistory(&nav_, 4); // 1001: connected to nothing recorded
    EXPECT_EQ(ctx_->match.linkHistoryCount, LINK_HISTORY_SLOTS);
    EXPECT_EQ(ctx_->match.linkHistory[0].link, Way(1302).link);
    // 1302's record derives from 1301 (dropped from the table but copied before it moved).
    ctx_->match.linkHistory[0] = LinkHistoryRecord{};
    ctx_->match.linkHistory[0].cell = Way(1301).cell;
    ctx_->match.linkHistory[0].link = Way(1301).link;
    ctx_->match.linkHistory[0].hits = 3;
    ctx_->match.linkHistory[0].chainLength = 7;
    ctx_->match.linkHistory[0].predecessorCount = HISTORY_PREDECESSOR_SLOTS;
    for (int32_t i = 0; i < HISTORY_PREDECESSOR_SLOTS; ++i)
        ctx_->match.linkHistory[0].predecessors[i] = HistoryPredecessor{1, uint16_t(800 + i), 1};
    for (int32_t i = 1; i < LINK_HISTORY_SLOTS; ++i)
        if (ctx_->match.linkHistory[i].link == Way(1302).link)
            ctx_->match.linkHistory[i].link = 999;
    RecordLinkHistory(&nav_, 1);
    const LinkHistoryRecord& n = ctx_->match.linkHistory[LINK_HISTORY_SLOTS - 1];
    EXPECT_EQ(n.link, Way(1302).link);
    EXPECT_EQ(n.chainLength, 8);
    ASSERT_EQ(n.predecessorCount, HISTORY_PREDECESSOR_SLOTS);
    EXPECT_EQ(n.predecessors[0].link, 801);
    EXPECT_EQ(n.predecessors[HISTORY_PREDECESSOR_SLOTS - 1].link, Way(1301).link);
    EXPECT_EQ(n.predecessors[HISTORY_PREDECESSOR_SLOTS - 1].hits, 3);
}

// A drifting receiver error carries the fix past the matching distance of the road the car
// follows: that road stays a candidate up to the wide matching distance while the car moves
// steadily, its course runs along the road in the sense it was driven and the fix's foot lies
// inside the road (up to the end ahead, where the junction is entered).
TEST_F(RoundTest, TheRoadFollowedIsHeldBeyondTheMatchingDistance) {
    const std::vector<LinkPoint> s = Shape(1001); // 600 m east
    ASSERT_EQ(s.size(), 2u);
    const int32_t mid = (s[0].x + s[1].x) / 2;
    const struct Case {
        const char* name;
        int32_t x, dy, heading, state, speed, quality, along, junctionMode;
        int32_t distance; // of the result on 1001; -1 none
        int16_t kind;
    } cases[] = {
        {"75 m north, driving east", mid, 2400, 0, MATCH_ON_ROAD, 45000, 48, 1, 0, 2400, 3},
        {"at a junction", mid, 2400, 0, MATCH_AT_JUNCTION, 45000, 48, 1, 0, 2400, 3},
        {"course 15 degrees off", mid, 2400, 15, MATCH_ON_ROAD, 45000, 48, 1, 0, 2400, 3},
        {"at the wide distance", mid, 3200, 0, MATCH_ON_ROAD, 45000, 48, 1, 0, 3200, 3},
        {"past the end ahead", s[1].x + 400, 2400, 0, MATCH_ON_ROAD, 45000, 48, 1, 0, -2, 2},
        {"within the matching distance", mid, 1500, 0, MATCH_ON_ROAD, 45000, 48, 1, 0, 1500, 3},
        {"beyond the wide distance", mid, 3201, 0, MATCH_ON_ROAD, 45000, 48, 1, 0, -1, 0},
        {"under 15 km/h", mid, 2400, 0, MATCH_ON_ROAD, 14999, 48, 1, 0, -1, 0},
        {"course 25 degrees off", mid, 2400, 25, MATCH_ON_ROAD, 45000, 48, 1, 0, -1, 0},
        {"driven the other way before", mid, 2400, 0, MATCH_ON_ROAD, 45000, 48, 0, 0, -1, 0},
        {"placed off road", mid, 2400, 0, MATCH_ON_ROAD, 45000, 0, 1, 0, -1, 0},
        {"searching afresh", mid, 2400, 0, MATCH_CANDIDATE, 45000, 48, 1, 0, -1, 0},
        {"acquiring", mid, 2400, 0, MATCH_ACQUIRING, 45000, 48, 1, 0, -1, 0},
        {"in junction mode", mid, 2400, 0, MATCH_ON_ROAD, 45000, 48, 1, 1, -1, 0},
        {"before the end behind", s[0].x - 400, 2400, 0, MATCH_ON_ROAD, 45000, 48, 1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NearLinks({1001});
        ctx_->currentLink = Way(1001);
        ctx_->matchedLink = Way(1001).link;
        ctx_->matchedCell = Way(1001).cell;
        ctx_->matchQuality = c.quality;
        ctx_->alongLinkDirection = c.along;
        ctx_->matchState = c.state;
        ctx_->junctionMode = int16_t(c.junctionMode);
        ctx_->stepSpeed = c.speed;
        ctx_->match.entryNearEnd = 0;
        const int32_t found = Round(c.x, s[0].y + c.dy, c.heading);
        if (c.distance == -1) {
            EXPECT_EQ(ctx_->lastResultIndex, -1);
            continue;
        }
        EXPECT_EQ(found, 1);
        ASSERT_EQ(ctx_->lastResultIndex, 0);
        const MatchResult& r = ctx_->match.results[0];
        EXPECT_EQ(LinkOf(0).link, Way(1001).link);
        EXPECT_EQ(r.direction, 1);
        EXPECT_EQ(r.projectionKind, c.kind);
        if (c.distance >= 0) {
            EXPECT_NEAR(r.distance, c.distance, 1);
            EXPECT_EQ(r.footX, c.x);
            EXPECT_EQ(r.footY, s[0].y);
        } else {
            // The foot on the end ahead: the junction there is entered.
            EXPECT_EQ(r.footX, s[1].x);
            EXPECT_EQ(r.footY, s[1].y);
        }
        EXPECT_GT(r.score, 0.0);
        // The one result is the choice, as any result of the road followed would be.
        EXPECT_EQ(ChooseMatchResult(&nav_), 0);
    }
}

// Held, the road is no better than a road within the matching distance that fits the car's
// course as well: the car may be on that one. A road turned away from the course does not end
// the hold.
TEST_F(RoundTest, ARoadWithinTheMatchingDistanceFittingTheCourseAsWellEndsTheHold) {
    const struct Case {
        int64_t road, other;
        int32_t dx, dy; // of the fix from the road's middle
        int32_t heading;
        bool held;
    } cases[] = {
        {1401, 1402, 0, 2100, 0, false},  // parallel, 30 m on: the fix 36 m from it
        {1401, 1402, 0, 2100, 10, false}, // both 10 degrees off
        {1901, 1902, 2300, 0, 90, true},  // the road beside turned 20 degrees
        {1903, 1904, 2300, 0, 90, true},  // turned 8 degrees, the course along the road
        {1903, 1904, 2300, 0, 80, false}, // the course turned towards it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.road << " " << c.other << " " << c.heading);
        NearLinks({c.road});
        const std::vector<LinkPoint> s = Shape(c.road);
        ctx_->currentLink = Way(c.road);
        ctx_->matchedLink = Way(c.road).link;
        ctx_->matchedCell = Way(c.road).cell;
        ctx_->matchQuality = 48;
        ctx_->alongLinkDirection = 1;
        ctx_->matchState = MATCH_ON_ROAD;
        ctx_->junctionMode = 0;
        ctx_->stepSpeed = 45000;
        const int32_t x = (s.front().x + s.back().x) / 2 + c.dx;
        const int32_t y = (s.front().y + s.back().y) / 2 + c.dy;
        Round(x, y, c.heading);
        EXPECT_EQ(ctx_->lastResultIndex, c.held ? 0 : -1);
    }
}

// At a junction entered from 1301 at node 71, the branch straight on (1302) is held as the
// road it leads into; the one-way side road (1303, not enterable there) never is.
TEST_F(RoundTest, AtAJunctionTheBranchThatContinuesTheRoadIsHeld) {
    NearLinks({1301, 1302, 1303});
    const std::vector<LinkPoint> in = Shape(1301), on = Shape(1302), side = Shape(1303);
    ctx_->currentLink = Way(1301);
    ctx_->matchedLink = Way(1301).link;
    ctx_->matchedCell = Way(1301).cell;
    ctx_->matchQuality = 48;
    ctx_->alongLinkDirection = 1;
    ctx_->matchState = MATCH_AT_JUNCTION;
    ctx_->junctionMode = 0;
    ctx_->stepSpeed = 45000;
    ctx_->match.entryNearEnd = 0;
    ctx_->match.entryX = in.back().x;
    ctx_->match.entryY = in.back().y;
    ctx_->match.entryCell = Way(1301).cell;
    const struct {
        int32_t x, y, heading;
        int64_t way; // 0 none
    } cases[] = {
        {(on[0].x + on[1].x) / 2, on[0].y - 2300, 0, 1302},     // south of 1302, driving east
        {(on[0].x + on[1].x) / 2, on[0].y - 2300, 180, 0},      // the course back west
        {side[0].x - 2300, (side[0].y + side[1].y) / 2, 90, 0}, // north along 1303
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        Round(c.x, c.y, c.heading);
        if (c.way == 0) {
            EXPECT_EQ(ctx_->lastResultIndex, -1);
            continue;
        }
        ASSERT_EQ(ctx_->lastResultIndex, 0);
        EXPECT_EQ(LinkOf(0).link, Way(c.way).link);
        EXPECT_EQ(ctx_->match.results[0].direction, 1);
        EXPECT_NEAR(ctx_->match.results[0].distance, 2300, 1);
    }
}

} // namespace test_round
