// The chain of driven links, the road's turn along the sensor track, where a turn began, the
// final stage's turn check, and re-matching along the track and over the driven links, on the
// fixture's drawn roads with synthetic sensor histories.
#include "tests/locate/match/match_fixture.h"

#include "core/vehiclestate.h"
#include "locate/engine/fusion_pose.h"
#include "locate/engine/match_states.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/match/driven_links.h"
#include "locate/match/track_rematch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace test_driven_links {

class DrivenLinksTest : public MatchFixtureTest {
protected:
    void SetUp() override {
        MatchFixtureTest::SetUp();
        std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
    }

    MatchedLinkHistory& History() { return ctx_->match.driven; }
    SensorHistory& Sensors() { return ctx_->filter.fusion.history; }

    // The matching left the car on a way in a sense (1 digitised); the chain takes it in.
    void Drive(int64_t way, int32_t along = 1) {
        LinkSlot s = Way(way);
        s.direction = uint8_t(along == 1 ? 0 : 1);
        LoadCurrentLinkShape(&nav_, &s);
        ctx_->alongLinkDirection = along;
        RecordMatchedLink(&nav_);
    }
    std::vector<int64_t> Chain(std::initializer_list<int64_t> candidates) {
        std::vector<int64_t> out;
        for (int32_t i = 0; i < History().count; ++i)
            for (int64_t w : candidates)
                if (Way(w).link == History().entries[i].linkIndex &&
                    Way(w).cell == History().entries[i].cellId)
                    out.push_back(w);
        return out;
    }
    // A point a share t along a way from its first to its last point.
    LinkPoint At(int64_t way, double t) {
        std::vector<LinkPoint> p = Shape(way);
        const LinkPoint a = p.front(), b = p.back();
        return LinkPoint{int32_t(a.x + (b.x - a.x) * t), int32_t(a.y + (b.y - a.y) * t)};
    }
    static int32_t HeadingOf(LinkPoint a, LinkPoint b) {
        return int32_t(AzimuthFromDelta(b.x - a.x, b.y - a.y) * POS_RAD_TO_DEG);
    }
    // Sensor samples every step units from a to b, each with the turn since the one before.
    void Samples(LinkPoint a, LinkPoint b, int32_t count, double firstTurn = 0.0) {
        const int32_t h = HeadingOf(a, b);
        for (int32_t i = 0; i < count; ++i) {
            const double t = count == 1 ? 0.0 : double(i) / (count - 1);
            PushSensorHistory(ctx_.get(), int32_t(a.x + (b.x - a.x) * t),
                              int32_t(a.y + (b.y - a.y) * t), h, i == 0 ? firstTurn : 0.0, 10);
        }
    }
    void ClearSensors() { Sensors() = SensorHistory{}; }
};

TEST_F(DrivenLinksTest, ChainKeepsOnlyJoinedLinks) {
    const struct {
        std::vector<int64_t> driven;
        std::vector<int64_t> chain;
    } cases[] = {
        // Three joined links, then one that touches none: a chain of one.
        {{1100, 1101, 1102, 1001}, {1001}},
        // A sixth joined link drops the oldest.
        {{1100, 1101, 1102, 1103, 1104, 1105}, {1101, 1102, 1103, 1104, 1105}},
        // The same link again changes nothing.
        {{1301, 1302, 1302}, {1301, 1302}},
        {{1501, 1503}, {1501, 1503}},
        {{1301, 1302, 1304}, {1301, 1302, 1304}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driven.back());
        History() = MatchedLinkHistory{};
        for (int64_t w : c.driven)
            Drive(w, w == 1503 ? 0 : 1);
        EXPECT_EQ(
            Chain({1100, 1101, 1102, 1103, 1104, 1105, 1001, 1002, 1301, 1302, 1304, 1501, 1503}),
            c.chain);
    }
    // The entry holds the link's nodes, its direction code, the sense and its end points.
    History() = MatchedLinkHistory{};
    Drive(1303, 0);
    ASSERT_EQ(History().count, 1);
    const HistoryLink& e = History().entries[0];
    EXPECT_EQ(e.startNode, uint16_t(Nodes(1303).first));
    EXPECT_EQ(e.endNode, uint16_t(Nodes(1303).second));
    EXPECT_EQ(e.linkDirection, 2); // one-way against its digitising
    EXPECT_EQ(e.travelDirection, 0);
    EXPECT_EQ(e.x1, Shape(1303).back().x);
    // An unreadable link keeps the chain as it was.
    LinkSlot bad = Way(1303);
    bad.link = 60000;
    ctx_->currentLink = bad;
    RecordMatchedLink(&nav_);
    EXPECT_EQ(History().count, 1);
}

TEST_F(DrivenLinksTest, LinksOfTwoCellsJoinByTheirPointsOnly) {
    const LinkSlot road = Way(1001);
    const std::vector<LinkPoint> shape = Shape(1001);
    const auto [start, end] = Nodes(1001);
    const struct {
        bool sharesPoint;
        bool sharesNodeNumber;
        int32_t chain;
    } cases[] = {
        {true, false, 2}, // joined across the border by the point
        {false, true, 1}, // the same number in another cell is another node
        {false, false, 1},
    };
    for (const auto& c : cases) {
        History() = MatchedLinkHistory{};
        HistoryLink& other = History().entries[0];
        other.cellId = road.cell + 1;
        other.linkIndex = 3;
        other.startNode = uint16_t(c.sharesNodeNumber ? start : 9000);
        other.endNode = uint16_t(c.sharesNodeNumber ? end : 9001);
        other.x0 = shape[0].x - 5000;
        other.y0 = shape[0].y;
        other.x1 = c.sharesPoint ? shape[0].x : shape[0].x - 10;
        other.y1 = shape[0].y;
        History().count = 1;
        Drive(1001);
        EXPECT_EQ(History().count, c.chain) << c.sharesPoint << c.sharesNodeNumber;
    }
}

TEST_F(DrivenLinksTest, EntryNode) {
    HistoryLink e{};
    e.startNode = 4;
    e.endNode = 9;
    e.x0 = 10;
    e.x1 = 20;
    const struct {
        uint8_t code, travel;
        bool has;
        uint16_t node;
    } cases[] = {
        {1, 0, true, 4}, {0, 1, true, 4}, {2, 1, true, 4},  {2, 0, true, 9},
        {0, 0, true, 9}, {3, 0, true, 9}, {3, 7, false, 0},
    };
    for (const auto& c : cases) {
        e.linkDirection = c.code;
        e.travelDirection = c.travel;
        uint16_t node = 0;
        LinkPoint p{};
        EXPECT_EQ(EntryNodeOf(e, &node, &p), c.has) << int(c.code) << int(c.travel);
        if (!c.has) continue;
        EXPECT_EQ(node, c.node);
        EXPECT_EQ(p.x, c.node == 4 ? 10 : 20);
    }
}

TEST_F(DrivenLinksTest, RoadTurnAlongTheSensorTrack) {
    const struct {
        std::vector<int64_t> chain;
        int64_t fromWay;
        double from;
        int64_t toWay;
        double to;
        int32_t turn;
    } cases[] = {
        // All samples on one long segment: a straight road piece.
        {{1301, 1302}, 1302, 0.2, 1302, 0.8, 0},
        // Across the straight joint of two links.
        {{1301, 1302}, 1301, 0.7, 1302, 0.3, 0},
        // Into the side street: the angle between the two roads' lines.
        {{1501, 1503}, 1501, 0.8, 1503, 0.4, -1},
        // One segment of 7 m: too short to judge.
        {{1701, 1702}, 1702, 0.2, 1702, 0.9, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain.back() * 10 + c.fromWay);
        History() = MatchedLinkHistory{};
        // The side street is drawn from its far end into the joint: driven against it.
        for (int64_t w : c.chain)
            Drive(w, w == 1503 ? 0 : 1);
        ClearSensors();
        const double back = c.toWay == 1503 ? -0.3 : 0.3;
        const LinkPoint a = At(c.fromWay, c.from), b = At(c.toWay, c.to);
        if (c.fromWay == c.toWay) {
            Samples(a, b, 4);
        } else {
            // Two on each road.
            Samples(At(c.fromWay, c.from - 0.1), a, 2);
            Samples(At(c.toWay, c.to + back), b, 2);
        }
        int32_t want = c.turn;
        if (c.chain.back() == 1503) {
            const std::vector<LinkPoint> main = Shape(1501), side = Shape(1503);
            // The side street is drawn from its far end into the joint.
            want = std::abs(HeadingDifference(HeadingOf(main.front(), main.back()),
                                              HeadingOf(side.back(), side.front())));
            ASSERT_GT(want, 60);
        }
        EXPECT_EQ(RoadTurnAlongTrack(&nav_), want);
    }
    // The newest sample more than 300 units beside the road: no judgement.
    ClearSensors();
    History() = MatchedLinkHistory{};
    Drive(1301);
    Drive(1302);
    LinkPoint off = At(1302, 1.0);
    off.x += 400;
    Samples(At(1302, 0.5), off, 3);
    EXPECT_EQ(RoadTurnAlongTrack(&nav_), -1);
    // A matched link outside the chain: nothing to judge.
    ctx_->currentLink = Way(1001);
    EXPECT_EQ(RoadTurnAlongTrack(&nav_), -1);
}

TEST_F(DrivenLinksTest, WhereTheTurnBegan) {
    // Samples 1,000 units apart; turns as given, oldest first.
    const struct {
        std::vector<double> turns;
        int16_t mark;
        int32_t state;
        int32_t result, from;
    } cases[] = {
        {{0, 0, 0, 0, 0, 20, 20}, 0, MATCH_ON_ROAD, 1, 0},           // nothing looked at yet
        {{0, 0, 0, 0, 0, 20, 20}, 2, MATCH_CANDIDATE, 1, 2},         // searching: from the mark
        {{0, 0, 10, 10, 10, 10, 10}, 4, MATCH_ON_ROAD, 0, 4},        // still turning, 2,000 driven
        {{0, 0, 10, 10, 10, 10, 10}, 2, MATCH_ON_ROAD, 1, 2},        // 4,000 driven, no calm pair
        {{0, 0, 0, 10, 10, 10, 10}, 1, MATCH_ON_ROAD, 1, 1},         // from the calm pair
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1}, 1, MATCH_ON_ROAD, 1, 6}, // straight on: n - 5
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1}, 9, MATCH_ON_ROAD, 1, 6}, // no calm pair after the mark
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, MATCH_ON_ROAD, 1, 7}, // calm pair at the newest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turns.size() * 100 + c.mark);
        ClearSensors();
        for (size_t i = 0; i < c.turns.size(); ++i)
            PushSensorHistory(ctx_.get(), int32_t(1000 * i), 0, 0, c.turns[i], 10);
        Sensors().mark = c.mark;
        ctx_->matchState = c.state;
        int32_t from = -1;
        EXPECT_EQ(FindTurnStart(&nav_, &from), c.result);
        EXPECT_EQ(from, c.from);
    }
    // Straight on, but not 1,500 units of samples: nothing to re-match over.
    ClearSensors();
    for (int32_t i = 0; i < 4; ++i)
        PushSensorHistory(ctx_.get(), 400 * i, 0, 0, 0, 10);
    Sensors().mark = 1;
    int32_t from = -1;
    EXPECT_EQ(FindTurnStart(&nav_, &from), 0);
    // Still turning after only 2,000 units: wait.
    ClearSensors();
    for (int32_t i = 0; i < 6; ++i)
        PushSensorHistory(ctx_.get(), 400 * i, 0, 0, 10, 10);
    Sensors().mark = 1;
    EXPECT_EQ(FindTurnStart(&nav_, &from), 0);
}

TEST_F(DrivenLinksTest, TurnCheckBranches) {
    ctx_->matchState = MATCH_ON_ROAD;
    ctx_->stepSpeed = 36000;
    ctx_->stepHeading = 0;
    // 30 degrees over the newest five, but fewer than five samples since the mark: no decision.
    for (int32_t i = 0; i < 8; ++i)
        PushSensorHistory(ctx_.get(), 400 * i, 0, 0, i >= 3 ? 6.0 : 0.0, 10);
    Sensors().mark = 4;
    ctx_->stepX = 777;
    CheckTrackTurn(&nav_);
    EXPECT_EQ(Sensors().mark, 4);
    EXPECT_EQ(ctx_->headingLimit, 60);
    EXPECT_EQ(TrackTurnWidened(), 0);
    // The filter still takes the step position with the speed along its heading.
    EXPECT_EQ(ctx_->filter.fusion.linear.x.m[0], 777);
    EXPECT_NEAR(ctx_->filter.fusion.linear.x.m[1], 47 * 10.0, 1e-9);
    EXPECT_NEAR(ctx_->filter.fusion.backup.x.m[4], 0.0, 1e-9);

    // The same turn with five samples: the car is still turning and has driven 1,600 units,
    // so no start is found and matching widens.
    Sensors().mark = 3;
    CheckTrackTurn(&nav_);
    EXPECT_EQ(ctx_->headingLimit, 90);
    EXPECT_EQ(ctx_->maxMatchDistance, 4000);
    EXPECT_EQ(TrackTurnWidened(), 1);
    // Widened, every sample since the mark counts: still a large turn, still no start.
    CheckTrackTurn(&nav_);
    EXPECT_EQ(TrackTurnWidened(), 1);
}

// Matching follows the main road 1501/1502 while the car has turned into the side street 1503
// (its sensors say so): the turn check re-matches it onto the side street, and the filter takes
// the new position.
TEST_F(DrivenLinksTest, TurnCheckReMatchesIntoTheSideStreet) {
    uint32_t clock = 101500;
    auto step = [&](LinkPoint p, int32_t heading) {
        GpsFix fix{};
        fix.lon = p.x;
        fix.lat = p.y;
        fix.course = uint16_t((450 - heading) % 360);
        fix.speed = uint32_t(36.0 / 1.852 * 3600);
        fix.utcTime = clock++;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        PositioningStep(&fix);
    };
    const int32_t east = HeadingOf(At(1501, 0), At(1501, 1));
    for (double t = 0.05; t < 0.95; t += 0.08)
        step(At(1501, t), east);
    // The junction at the joint is left once the car is past the middle of 1502.
    for (double t = 0.05; t < 0.7; t += 0.08)
        step(At(1502, t), east);
    ASSERT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    ASSERT_EQ(ctx_->currentLink.link, Way(1502).link);
    // The chain recorded on every step: the two links of the main road.
    EXPECT_EQ(Chain({1501, 1502}), (std::vector<int64_t>{1501, 1502}));

    // What the car really drove: along 1501 into the joint, then down the side street.
    ClearSensors();
    const std::vector<LinkPoint> side = Shape(1503); // drawn towards the joint
    const LinkPoint joint = side.back(), far = side.front();
    Samples(At(1501, 0.45), joint, 10);
    const int32_t down = HeadingOf(joint, far);
    LinkPoint first{joint.x + (far.x - joint.x) / 8, joint.y + (far.y - joint.y) / 8};
    // Four samples down the side street, the first with the right turn into it.
    Samples(first, LinkPoint{joint.x + (far.x - joint.x) / 2, joint.y + (far.y - joint.y) / 2}, 4);
    Sensors().entries[Sensors().count - 4].turn =
        double(NormalizeHeading(int16_t(down - east))) - 360.0;
    ASSERT_LT(Sensors().entries[Sensors().count - 4].turn, -30.0);
    Sensors().mark = 0;
    const SensorHistoryEntry& last = Sensors().entries[Sensors().count - 1];
    ctx_->stepX = ctx_->snapX = last.x;
    ctx_->stepY = ctx_->snapY = last.y;
    ctx_->stepHeading = ctx_->snapHeading = down;
    ctx_->positioningFlags =
        (ctx_->positioningFlags | POS_FLAG_FUSION_AVAILABLE) & ~POS_FLAG_FILTER_UPDATED;
    FilterConsistencyStage(&nav_);

    EXPECT_EQ(ctx_->currentLink.link, Way(1503).link);
    EXPECT_EQ(ctx_->matchedLink, int32_t(Way(1503).link));
    EXPECT_EQ(g_VehicleState.link, Way(1503).link);
    EXPECT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    EXPECT_EQ(Sensors().mark, Sensors().count);
    EXPECT_EQ(ctx_->headingLimit, 45);
    // The filter and the step stand on the published position.
    EXPECT_EQ(ctx_->filter.fusion.outX, ctx_->matchedX);
    EXPECT_EQ(ctx_->filter.fusion.unscented.x.m[3], ctx_->matchedY);
    EXPECT_EQ(ctx_->stepX, ctx_->matchedX);
    EXPECT_LT(PlainDistance(ctx_->matchedX, ctx_->matchedY, last.x, last.y), 100.0);
}

// Track and road both run straight: the filter is put back onto the published position once,
// and not again while the car stays within 300 units of that point.
TEST_F(DrivenLinksTest, StraightTrackResynchronisesOnce) {
    ResetTrackTurnState();
    ctx_->matchState = MATCH_ON_ROAD;
    Drive(1301);
    Drive(1302);
    ctx_->stepSpeed = 36000;
    Samples(At(1302, 0.1), At(1302, 0.5), 6);
    Sensors().mark = 0;
    const LinkPoint on = At(1302, 0.5);
    ctx_->matchedX = on.x;
    ctx_->matchedY = on.y;
    ctx_->matchedHeading = 0;
    ctx_->stepX = on.x + 150;
    ctx_->stepY = on.y + 200;
    ctx_->stepHeading = 20;
    CheckTrackTurn(&nav_);
    EXPECT_EQ(ctx_->stepX, on.x);
    EXPECT_EQ(ctx_->stepY, on.y);
    EXPECT_EQ(ctx_->stepHeading, 0); // 20 degrees off the road in state 8
    EXPECT_EQ(Sensors().mark, Sensors().count);
    EXPECT_EQ(ctx_->filter.fusion.linear.x.m[0], on.x);

    Samples(At(1302, 0.5), At(1302, 0.6), 5);
    ctx_->matchedX = on.x + 250;
    ctx_->stepX = on.x + 1234;
    CheckTrackTurn(&nav_);
    EXPECT_EQ(ctx_->stepX, on.x + 1234);
    EXPECT_EQ(Sensors().mark, Sensors().count - 5);
    EXPECT_NE(ctx_->filter.fusion.linear.x.m[0], on.x + 1234); // not even the filter
}

TEST_F(DrivenLinksTest, PathsClippedToTheBox) {
    auto link = [](uint16_t id, std::vector<LinkPoint> points) {
        PathLink l{};
        l.cell = 77;
        l.link = id;
        l.pointCount = int16_t(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            l.points[i] = points[i];
        return l;
    };
    MatchingBlock& m = ctx_->match;
    // Box 0..1000 square. Path 0: in, out, in again: cut where it first leaves. Path 1 starts
    // outside, then the same links as path 0 from there: identical after clipping.
    const PathLink a = link(1, {{100, 100}, {500, 500}});
    const PathLink out = link(2, {{500, 500}, {5000, 500}});
    const PathLink away = link(5, {{5000, 500}, {5000, 2000}});
    const PathLink back = link(3, {{5000, 2000}, {800, 800}});
    const PathLink before = link(4, {{-5000, 100}, {-4000, 100}});
    m.paths[0].linkCount = 4;
    m.paths[0].links[0] = a;
    m.paths[0].links[1] = out;
    m.paths[0].links[2] = away;
    m.paths[0].links[3] = back;
    m.paths[1].linkCount = 3;
    m.paths[1].links[0] = before;
    m.paths[1].links[1] = a;
    m.paths[1].links[2] = out;
    m.paths[2].linkCount = 1;
    m.paths[2].links[0] = before; // nothing inside
    m.pathCount = 3;
    ASSERT_EQ(CollectPathsInBox(&nav_, 0, 1000, 0, 1000), 1);
    // out crosses the box from inside: it stays; away lies outside and ends the path there.
    EXPECT_EQ(m.rematch.clipped[0].linkCount, 2);
    EXPECT_EQ(m.rematch.clipped[0].links[1].link, 2);
    ContinuityPath other = m.rematch.clipped[0];
    EXPECT_EQ(SamePath(&other, &m.rematch.clipped[0]), 1);
    other.links[1].cell = 78;
    EXPECT_EQ(SamePath(&other, &m.rematch.clipped[0]), 0);
}

TEST_F(DrivenLinksTest, EqualScoresTheFirstCandidateWins) {
    ctx_->match.rematch.candidateCount = 0;
    const LinkSlot a = Way(1301), b = Way(1001);
    const LinkPoint pa = At(1301, 0.5), pb = At(1001, 0.5);
    ctx_->stepX = pb.x;
    ctx_->stepY = pb.y;
    ctx_->stepHeading = 0;
    AddRematchCandidate(&nav_, b.link | 1u << 24, b.cell, pb.x, pb.y, 0, 5.0, 2.0);
    AddRematchCandidate(&nav_, a.link, a.cell, pa.x, pa.y, 0, 5.0, 2.0);
    for (int32_t i = 0; i < 60; ++i)
        AddRematchCandidate(&nav_, a.link, a.cell, pa.x, pa.y, 0, 5.0, 3.0);
    EXPECT_EQ(ctx_->match.rematch.candidateCount, REMATCH_CANDIDATE_SLOTS);
    EXPECT_EQ(ChooseRematchCandidate(&nav_), 0);
    EXPECT_EQ(ctx_->currentLink.link, b.link);
    EXPECT_EQ(ctx_->currentLink.code, 1);
    EXPECT_EQ(ctx_->lastPosition.x, pb.x);
    EXPECT_EQ(ctx_->matchState, MATCH_ON_ROAD);
    EXPECT_EQ(g_VehicleState.link, b.link);
    ctx_->match.rematch.candidateCount = 0;
    EXPECT_EQ(ChooseRematchCandidate(&nav_), 1);
}

TEST_F(DrivenLinksTest, ShortTracksAreNotComparedUnlessFromTheFirstSample) {
    Drive(1301);
    for (int32_t from : {1, 0}) {
        ClearSensors();
        Samples(At(1301, 0.5), At(1301, 0.52), 5); // about 140 units
        ctx_->match.pathCount = 0;
        ctx_->match.rematch.clippedCount = 9;
        EXPECT_EQ(ComparePathsWithTrack(&nav_, from), 1);
        // From the first sample the paths are collected (none here).
        EXPECT_EQ(ctx_->match.rematch.clippedCount, from == 0 ? 0 : 9);
    }
}

TEST_F(DrivenLinksTest, StraightPieces) {
    // An L: 5 points east, then 4 north; with a bend of 3 degrees inside the first leg.
    std::vector<LinkPoint> l = {{0, 0},      {1000, 0},    {2000, 0},    {3000, 60},
                                {4000, 120}, {4000, 1120}, {4000, 2120}, {4000, 3120}};
    StraightPiece pieces[10];
    const struct { int32_t degrees, limit, count; } cases[] = {{5, 50, 2}, {2, 10, 3}, {2, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(CutIntoPieces(l.data(), int32_t(l.size()), c.degrees, 4, pieces, c.limit),
                  c.count)
            << c.degrees << " " << c.limit;
        EXPECT_EQ(pieces[0].first, 0);
        EXPECT_EQ(pieces[0].path, 4);
    }
    ASSERT_EQ(CutIntoPieces(l.data(), int32_t(l.size()), 5, 0, pieces, 50), 2);
    EXPECT_EQ(pieces[0].last, 4);
    EXPECT_EQ(pieces[1].first, 4);
    EXPECT_EQ(pieces[1].last, 7);
    EXPECT_EQ(pieces[1].heading, 90);
    EXPECT_LE(pieces[0].heading, 2);
}

// The car turned left at the fork at the end of 1302 while matching kept it on 1302: the
// re-matching over the driven links finds the branch whose turn is the track's.
TEST_F(DrivenLinksTest, HistoryReMatchingFindsTheBranchOfTheTrackTurn) {
    ctx_->matchState = MATCH_ON_ROAD;
    Drive(1301);
    Drive(1302);
    ClearSensors();
    Samples(At(1302, 0.5), At(1302, 0.95), 5);
    const LinkPoint fork = At(1304, 0.0), up = At(1304, 0.2);
    Samples(fork, up, 3, 90.0);
    ctx_->lastPosition = At(1302, 0.95);
    ctx_->stepX = up.x;
    ctx_->stepY = up.y;
    ctx_->stepHeading = HeadingOf(fork, up);
    EXPECT_EQ(ReMatchAlongHistory(&nav_, 1), 0);
    EXPECT_EQ(ctx_->currentLink.link, Way(1304).link);
    EXPECT_EQ(g_VehicleState.link, Way(1304).link);
    EXPECT_EQ(ctx_->filter.fusion.outX, g_VehicleState.x);
    EXPECT_EQ(ctx_->stepHeading, g_VehicleState.heading);

    // A single two-way link whose ends both lie more than 80 m from the car: nothing.
    History() = MatchedLinkHistory{};
    Drive(1001);
    ctx_->lastPosition = At(1001, 0.5);
    EXPECT_EQ(ReMatchAlongHistory(&nav_, 0), 1);
}

} // namespace test_driven_links
