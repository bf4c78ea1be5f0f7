// How links meet: LinksConnected, forks, turn sides, the junction table, the road ahead, the
// links that continue the car's road and the track score, on the fixture's shapes.
#include "tests/locate/match/match_fixture.h"

#include "locate/engine/connected_links.h"
#include "locate/engine/junctions.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/track_rings.h"
#include "locate/match/match_round.h"

namespace test_links {

class LinksTest : public MatchFixtureTest {
protected:
    int32_t Connected(int64_t a, int64_t b, uint16_t* ends) {
        LinkSlot la = Way(a), lb = Way(b);
        return LinksConnected(la.cell, la.link, lb.cell, lb.link, ends);
    }
};

TEST_F(LinksTest, LinksConnectedFollowsTheDirectionCodes) {
    struct Case {
        int64_t a, b;
        int32_t answer;
        uint16_t ends;
    } cases[] = {
        {1601, 1602, 1, 3},                     // one-way chain: A into B
        {1602, 1601, 2, 2},                     // the same asked the other way round
        {1603, 1604, 0, 4},                     // one-way head to head
        {1605, 1606, 0, 3},                     // tail to tail: both leave node 107
        {1301, 1302, 1, 3},                     // two-way roads sharing an end
        {1302, 1301, 1, 2}, {1302, 1303, 2, 1}, // the side road can only be driven into node 71
        {1303, 1302, 1, 1}, {1303, 1301, 1, 2},
        {1301, 1303, 2, 3}, {1607, 1608, 0, 3}, // a closed link
        {1608, 1607, 0, 2}, {1301, 1305, 0, 0}, // no shared end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        uint16_t ends = 99;
        EXPECT_EQ(Connected(c.a, c.b, &ends), c.answer);
        EXPECT_EQ(ends, c.ends);
    }
    // The same link without reading the map: ends stays.
    uint16_t ends = 77;
    EXPECT_EQ(LinksConnected(123456, 9, 123456, 9, &ends), 1);
    EXPECT_EQ(ends, 77);
    // A link that cannot be read.
    LinkSlot a = Way(1301);
    EXPECT_EQ(LinksConnected(a.cell, a.link, a.cell, 999, &ends), 0);
}

TEST_F(LinksTest, ForkAndTurnSide) {
    auto [s1301, e1301] = Nodes(1301);
    auto [s1302, e1302] = Nodes(1302);
    auto [s1304, e1304] = Nodes(1304);
    LinkSlot l1301 = Way(1301), l1302 = Way(1302), l1303 = Way(1303), l1304 = Way(1304);
    // Node 71: the side road leaves against its direction only: one exit, no fork.
    EXPECT_EQ(IsForkAtNode(l1301.cell, l1301.link, e1301), 0);
    EXPECT_EQ(IsForkAtNode(l1302.cell, l1302.link, s1302), 0);
    // Arriving on the side road (driven toward its first point) two roads leave.
    EXPECT_EQ(IsForkAtNode(l1303.cell, l1303.link, Nodes(1303).first), 1);
    // Node 72: two exits from 1302.
    EXPECT_EQ(IsForkAtNode(l1302.cell, l1302.link, e1302), 1);
    // Arriving on 1304 at node 72: 1302 and 1305 leave.
    EXPECT_EQ(IsForkAtNode(l1304.cell, l1304.link, s1304), 1);
    // A node of two links is no fork; nor is a link that cannot reach the node.
    EXPECT_EQ(IsForkAtNode(l1304.cell, l1304.link, e1304), 0);
    LinkSlot l1601 = Way(1601);
    EXPECT_EQ(IsForkAtNode(l1601.cell, l1601.link, Nodes(1601).first), 0);

    struct Turn {
        int32_t x1, y1, x2, y2, x3, y3, side;
    } turns[] = {
        {0, 0, 100, 0, 200, 0, 0},    // collinear
        {0, 0, 100, 0, 200, 100, 1},  // left
        {0, 0, 100, 0, 200, -100, 2}, // right
        {0, 0, 100, 0, 200, 7, 0},    // a 4-degree bend: the cross value is not 0
        {0, 0, 100, 0, 200, 9, 1},    // 5 degrees
        {0, 0, 100, 0, 100, 0, 0},    // p2 = p3
        {0, 0, 0, 0, 100, 100, 0},    // p1 = p2
        {0, 0, 100, 0, 0, 5, 0},      // back almost on itself: the lines' angle is small
    };
    for (const Turn& t : turns)
        EXPECT_EQ(TurnSide(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3), t.side) << t.x3 << "," << t.y3;
}

TEST_F(LinksTest, JunctionTableOfAStarStopsAtTwenty) {
    LinkSlot spoke = Way(1100);
    auto [start, end] = Nodes(1100);
    std::vector<LinkPoint> s = Shape(1100);
    ctx_->currentLink = spoke;
    ctx_->match.entryNode = uint16_t(start);
    ctx_->match.entryX = s[0].x;
    ctx_->match.entryY = s[0].y;
    ctx_->match.entryCell = spoke.cell;
    ASSERT_EQ(CollectEntryBranches(&nav_), 0);
    EXPECT_EQ(ctx_->match.junctionCount, JUNCTION_SLOTS);
    EXPECT_EQ(ctx_->match.originValid, 1);
    EXPECT_EQ(ctx_->nearLinkCount, 25);
    // The current link drives away from the entry point: along 0; its side 0.
    int32_t own = -1;
    for (int32_t i = 0; i < ctx_->match.junctionCount; ++i)
        if (ctx_->match.junction[i].link == spoke.link) own = i;
    ASSERT_GE(own, 0);
    EXPECT_EQ(ctx_->match.junction[own].along, 0);
    EXPECT_EQ(ctx_->match.junction[own].side, 0);
    (void)end;
}

TEST_F(LinksTest, JunctionTableMergesALinkReachedBothWays) {
    // Entering node 72 on 1302: 1304 and 1305 leave; at their far nodes nothing more.
    LinkSlot in = Way(1302);
    auto [s, e] = Nodes(1302);
    std::vector<LinkPoint> shape = Shape(1302);
    ctx_->currentLink = in;
    ctx_->match.entryNode = uint16_t(e);
    ctx_->match.entryX = shape.back().x;
    ctx_->match.entryY = shape.back().y;
    ctx_->match.entryCell = in.cell;
    ASSERT_EQ(CollectEntryBranches(&nav_), 0);
    EXPECT_EQ(ctx_->match.originValid, 1);
    // 1302 itself (along 1), 1304 (left, along 1), 1305 (straight); the far nodes of 1304 and
    // 1305 have no other links.
    ASSERT_EQ(ctx_->match.junctionCount, 3);
    LinkSlot l1304 = Way(1304), l1305 = Way(1305);
    for (int32_t i = 0; i < 3; ++i) {
        const JunctionBranch& b = ctx_->match.junction[i];
        if (b.link == in.link) {
            EXPECT_EQ(b.along, 1);
        } else if (b.link == l1304.link) {
            EXPECT_EQ(b.along, 1);
            EXPECT_EQ(b.side, 1);
        } else {
            EXPECT_EQ(b.link, l1305.link);
            EXPECT_EQ(b.side, 0);
        }
    }
    (void)s;

    // Entering node 71 on 1302 driven west: the side road 1303 cannot be left on; 1301 can,
    // and at 1301's far node nothing. 1302 enters at its first point: along 0.
    ctx_->match.entryNode = uint16_t(s);
    ctx_->match.entryX = shape.front().x;
    ctx_->match.entryY = shape.front().y;
    ASSERT_EQ(CollectEntryBranches(&nav_), 0);
    EXPECT_EQ(ctx_->match.originValid, 0);
    ASSERT_EQ(ctx_->match.junctionCount, 2);
}

TEST_F(LinksTest, RoadAheadEndsOnARingWithoutAFork) {
    LinkSlot ring = Way(1201);
    std::vector<LinkPoint> s = Shape(1201);
    ctx_->currentLink = ring;
    ctx_->matchState = MATCH_ON_ROAD;
    ctx_->alongLinkDirection = 1;
    ctx_->matchedX = s[1].x;
    ctx_->matchedY = s[1].y;
    EXPECT_EQ(JunctionAheadInBox(&nav_), 0);
    // A continuity origin in the box answers 1.
    ctx_->match.originHistory[0] = OriginEntry{1, 0, 0, s[0].x + 100, s[0].y, ring.cell};
    ctx_->match.originCount = 1;
    EXPECT_EQ(JunctionAheadInBox(&nav_), 1);
    // On 1302 near the fork at node 72; far from it (the fork lies outside the box) no answer.
    std::vector<LinkPoint> t = Shape(1302);
    ctx_->match.originCount = 0;
    ctx_->currentLink = Way(1302);
    ctx_->matchedX = t.back().x - 300;
    ctx_->matchedY = t.back().y;
    EXPECT_EQ(JunctionAheadInBox(&nav_), 1);
    ctx_->matchedX = t.front().x + 300;
    EXPECT_EQ(JunctionAheadInBox(&nav_), 0);
    // Driven west, node 71 is no fork and 1301 leads out of the box.
    ctx_->alongLinkDirection = 0;
    EXPECT_EQ(JunctionAheadInBox(&nav_), 0);
    ctx_->matchState = MATCH_AT_JUNCTION;
    EXPECT_EQ(JunctionAheadInBox(&nav_), -1);
    EXPECT_EQ(MatchedLinkEndNearby(&nav_), -1);
}

TEST_F(LinksTest, MatchedLinkEndNearbyLooksAt150UnitsAhead) {
    std::vector<LinkPoint> s = Shape(1001);
    ctx_->currentLink = Way(1001);
    ctx_->matchState = MATCH_ON_ROAD;
    struct Case {
        int32_t along, dx, dy, expected;
    } cases[] = {{1, -150, 150, 1}, {1, -151, 0, 0}, {1, 0, -151, 0}, {0, -150, 0, 0}};
    for (const Case& c : cases) {
        ctx_->alongLinkDirection = c.along;
        ctx_->matchedX = s.back().x + c.dx;
        ctx_->matchedY = s.back().y + c.dy;
        EXPECT_EQ(MatchedLinkEndNearby(&nav_), c.expected) << c.dx << "," << c.dy;
    }
    ctx_->alongLinkDirection = 0;
    ctx_->matchedX = s.front().x + 150;
    ctx_->matchedY = s.front().y;
    EXPECT_EQ(MatchedLinkEndNearby(&nav_), 1);
    ctx_->currentLink = Way(1607); // closed
    EXPECT_EQ(MatchedLinkEndNearby(&nav_), -1);
}

TEST_F(LinksTest, ConnectedLinksGrowFromTheOriginAndClassifyCandidates) {
    // Origin: node 71 at the T, reached on 1301.
    LinkSlot l1301 = Way(1301);
    auto [s, e] = Nodes(1301);
    std::vector<LinkPoint> shape = Shape(1301);
    ctx_->currentLink = l1301;
    int32_t n = CollectConnectedLinks(&nav_, shape.back().x, shape.back().y, l1301.cell, e);
    // 1301 (arrives), 1302 (followed to the fork at 72: 1304 and 1305), 1303 (not followed).
    EXPECT_EQ(n, 5);
    auto along = [&](int64_t way) {
        LinkSlot w = Way(way);
        for (int32_t i = 0; i < ctx_->match.connectedCount; ++i)
            if (ctx_->match.connectedLinks[i].link == w.link)
                return int32_t(ctx_->match.connectedLinks[i].direction);
        return -1;
    };
    EXPECT_EQ(along(1301), 0);
    EXPECT_EQ(along(1302), 2); // two-way and not the current link
    EXPECT_EQ(along(1303), 0); // digitised away from 71, driven toward it
    EXPECT_EQ(along(1304), 1);
    EXPECT_EQ(along(1305), 1);
    (void)s;

    // A full list drops its oldest entries; the road is not followed any more.
    for (int32_t i = 0; i < CONNECTED_LINK_SLOTS; ++i)
        ctx_->match.connectedLinks[i] = LinkSlot{uint16_t(500 + i), 1, 0, 1};
    ctx_->match.connectedCount = CONNECTED_LINK_SLOTS;
    EXPECT_EQ(CollectConnectedLinks(&nav_, shape.back().x, shape.back().y, l1301.cell, e),
              CONNECTED_LINK_SLOTS);
    EXPECT_EQ(ctx_->match.connectedLinks[0].link, 503);
    EXPECT_EQ(along(1304), -1);
    EXPECT_EQ(along(1302), 2);

    // ClassifySlotContinuity grows from the origin once (cache) and appends what it decides.
    ctx_->match.connectedCount = 0;
    ctx_->match.continuityOrigin = ContinuityOrigin{e, shape.back().x, shape.back().y, l1301.cell};
    NearLinks({1302, 1501});
    EXPECT_GE(ClassifySlotContinuity(&nav_, 0), 0);  // 1302 is in the list
    EXPECT_EQ(ClassifySlotContinuity(&nav_, 1), -1); // 1501 is elsewhere
    EXPECT_EQ(ClassifySlotContinuity(&nav_, 2), -1); // no such slot
}

// A two-way link reached from the origin along one side of a triangle and back along the other
// is drivable either way: a car on it in the sense found second is still a road it may be on.
TEST_F(LinksTest, ALinkReachedFromTheOriginBothWaysIsKeptEitherWay) {
    const std::vector<LinkPoint> side = Shape(1801);
    ASSERT_GE(side.size(), 2u);
    ctx_->currentLink = Way(1815);
    CollectConnectedLinks(&nav_, side.front().x, side.front().y, Way(1801).cell, Nodes(1801).first);
    int32_t entries = 0, along = -1;
    for (int32_t i = 0; i < ctx_->match.connectedCount; ++i)
        if (ctx_->match.connectedLinks[i].link == Way(1803).link) {
            ++entries;
            along = ctx_->match.connectedLinks[i].direction;
        }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(along, 2);
}

// Leaving a one-way ring: the choice took the ring on (1812) where the car left on the two-way
// 1813 at the same node. Pruning drops what feeds the current link from behind (the ring's
// 1811) but keeps the two-way branch beside it, and the round in junction mode still offers
// the car on that branch.
TEST_F(LinksTest, PruningKeepsTheTwoWayBranchBesideTheCurrentLink) {
    const std::vector<LinkPoint> ring = Shape(1811);
    ASSERT_GE(ring.size(), 2u);
    auto listed = [&](int64_t way) {
        for (int32_t i = 0; i < ctx_->match.connectedCount; ++i)
            if (ctx_->match.connectedLinks[i].link == Way(way).link) return true;
        return false;
    };
    ctx_->currentLink = Way(1812);
    CollectConnectedLinks(&nav_, ring.front().x, ring.front().y, Way(1811).cell, Nodes(1811).first);
    ASSERT_TRUE(listed(1811));
    ASSERT_TRUE(listed(1813));
    PruneConnectedLinks(&nav_);
    EXPECT_FALSE(listed(1811));
    EXPECT_TRUE(listed(1813));

    // The round at the junction, in junction mode, with the car on 1813 going away from 411.
    const std::vector<LinkPoint> exit = Shape(1813);
    ASSERT_GE(exit.size(), 2u);
    ForgetConnectedOrigin();
    ctx_->match.connectedCount = 0;
    ctx_->match.continuityOrigin =
        ContinuityOrigin{Nodes(1811).first, ring.front().x, ring.front().y, Way(1811).cell};
    ctx_->matchState = MATCH_AT_JUNCTION;
    ctx_->junctionMode = 1;
    ctx_->match.originValid = 1;
    ctx_->match.entryNearEnd = 0;
    NearLinks({1812, 1813});
    ctx_->stepX = exit.front().x + (exit.back().x - exit.front().x) / 4;
    ctx_->stepY = exit.front().y + (exit.back().y - exit.front().y) / 4;
    ctx_->stepHeading =
        int32_t(AzimuthFromDelta(exit.back().x - exit.front().x, exit.back().y - exit.front().y) *
                POS_RAD_TO_DEG);
    CollectLinkPieces(&nav_, ctx_->stepX - 2500, ctx_->stepY - 2500, ctx_->stepX + 2500,
                      ctx_->stepY + 2500);
    MatchRound(&nav_);
    bool offered = false;
    for (int32_t j = 0; j <= ctx_->lastResultIndex; ++j) {
        LinkSlot l{};
        offered = offered || (ResultLink(ctx_.get(), j, &l) && l.link == Way(1813).link);
    }
    EXPECT_TRUE(offered);
}

TEST_F(LinksTest, TrackScoreMeasuresALinkAlongTheTrack) {
    std::vector<LinkPoint> s = Shape(1001);
    auto push = [&](int32_t x, int32_t y) { PushGpsTrackPoint(&nav_, x, y, 0, 0, 0); };
    // Fewer than two track points: 0.
    push(s.front().x, s.front().y);
    LinkSlot l = Way(1001);
    EXPECT_EQ(TrackScore(&nav_, l.cell, l.link, 0, ctx_->trackRingNewest), 0.0);
    // A track exactly on the link: the mean distance counts as 1 unit.
    push(s.back().x, s.back().y);
    int32_t u = (47 + 32) >> 1;
    EXPECT_DOUBLE_EQ(TrackScore(&nav_, l.cell, l.link, 0, ctx_->trackRingNewest), u / (1.0 / 2));
    // Driven the other way 10 m beside it: a two-way link is reversed and scores alike.
    push(s.back().x, s.back().y + 390);
    push(s.front().x, s.front().y + 390);
    int32_t from = ctx_->trackRingNewest - 1, to = ctx_->trackRingNewest;
    EXPECT_NEAR(TrackScore(&nav_, l.cell, l.link, from, to), u / (390.0 / 2), 1e-9);
    // Farther than wideMatchDistance on average: 0; exactly at it still scores.
    ctx_->wideMatchDistance = 390;
    EXPECT_GT(TrackScore(&nav_, l.cell, l.link, from, to), 0.0);
    ctx_->wideMatchDistance = 389;
    EXPECT_EQ(TrackScore(&nav_, l.cell, l.link, from, to), 0.0);
    // A closed link.
    LinkSlot closed = Way(1607);
    EXPECT_EQ(TrackScore(&nav_, closed.cell, closed.link, from, to), 0.0);
}

class LinkEntryTest : public MatchFixtureTest {
protected:
    // One result on way 1302 (71 -> 72, 7,200 units long): its foot, kind, segment, distance
    // and sense; returns DecideEntry's answer.
    int32_t Decide(int32_t footX, int32_t footY, int16_t kind, int16_t segment, double distance,
                   int16_t direction) {
        NearLinks({1302});
        ctx_->match.pieces[0] = LinkPiece{0, 0, 0, 1, 0, 0, 0, 0};
        ctx_->lastPieceIndex = 0;
        MatchResult& r = ctx_->match.results[0];
        r = MatchResult{};
        r.footX = footX;
        r.footY = footY;
        r.projectionKind = kind;
        r.segment = segment;
        r.distance = distance;
        r.direction = direction;
        ctx_->lastResultIndex = 0;
        LinkSlot l = Way(1302);
        PositionLinkRecord record;
        int32_t count = LINK_SHAPE_POINTS;
        EXPECT_EQ(ReadLinkForPositioning(int16_t(l.link), l.cell, &record, 0, shape_, &count), 0);
        ctx_->match.entryNearEnd = -1;
        ctx_->match.entryNode = 0;
        return DecideEntry(&nav_, 0, &record, shape_, count);
    }
    LinkPoint shape_[LINK_SHAPE_POINTS];
};

TEST_F(LinkEntryTest, DecideEntryTakesTheNodeAhead) {
    auto [start, end] = Nodes(1302);
    std::vector<LinkPoint> s = Shape(1302);
    ctx_->positioningFlags = 0;
    struct Case {
        const char* what;
        int32_t footX;
        int16_t kind, segment;
        double distance;
        int16_t direction;
        uint32_t flags;
        int32_t answer, nearEnd;
        int16_t node;
    } cases[] = {
        {"beyond the end, 200 away", s[1].x, 2, 1, 200, 1, 0, 1, 0, end},
        {"beyond the end, 149 away: not step 1, but near", s[1].x, 2, 1, 149, 1, 0, 1, 1, end},
        {"before the start driven against it", s[0].x, 1, 0, 200, 0, 0, 1, 0, start},
        {"inside, 800 before the end", s[1].x - 800, 3, 0, 50, 1, 0, 1, 1, end},
        {"inside, 800 before the end with fusion", s[1].x - 800, 3, 0, 50, 1,
         POS_FLAG_FUSION_AVAILABLE, 0, -1, 0},
        {"inside, far from both ends", (s[0].x + s[1].x) / 2, 3, 0, 50, 1, 0, 0, -1, 0},
        {"inside near the start, driven toward it", s[0].x + 500, 3, 0, 50, 0, 0, 1, 1, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_->positioningFlags = c.flags;
        EXPECT_EQ(Decide(c.footX, s[0].y, c.kind, c.segment, c.distance, c.direction), c.answer);
        EXPECT_EQ(ctx_->match.entryNearEnd, c.nearEnd);
        EXPECT_EQ(ctx_->match.entryNode, uint16_t(c.node));
        if (c.answer == 1) {
            const LinkPoint& p = c.node == end ? s[1] : s[0];
            EXPECT_EQ(ctx_->match.entryX, p.x);
            EXPECT_EQ(ctx_->match.entryY, p.y);
        }
    }
    // Turned back on the road: the last adoption drove 1302 along, this result against it, the
    // car within nearEndRadius + 500 of its end; junction mode keeps step 2 out.
    ctx_->positioningFlags = 0;
    ctx_->junctionMode = 1;
    ctx_->currentLink = Way(1302);
    ctx_->match.lastTracked = TrackedLink{Way(1302).cell, Way(1302).link, 1};
    ctx_->stepX = s[1].x - 1400;
    ctx_->stepY = s[1].y;
    EXPECT_EQ(Decide((s[0].x + s[1].x) / 2, s[0].y, 3, 0, 50, 0), 1);
    EXPECT_EQ(ctx_->match.entryNode, uint16_t(end));
    ctx_->stepX = s[1].x - 1600;
    EXPECT_EQ(Decide((s[0].x + s[1].x) / 2, s[0].y, 3, 0, 50, 0), 0);
}

TEST_F(LinkEntryTest, AFeederJoiningFromTheSideIsTakenOver) {
    // The car drives 1502 away from node 91, where 1501 and the feeder 1503 join.
    NearLinks({1502});
    auto [start, end] = Nodes(1502);
    std::vector<LinkPoint> s = Shape(1502);
    ctx_->match.continuityOrigin = ContinuityOrigin{1, -1, -1, 0};
    // Without a connected link there is no road to have come from.
    ctx_->match.connectedCount = 0;
    EXPECT_EQ(EnterFromFeeder(&nav_, 0, 1), 0);
    ctx_->match.connectedLinks[0] = Way(1502);
    ctx_->match.connectedCount = 1;
    ASSERT_EQ(EnterFromFeeder(&nav_, 0, 1), 1);
    EXPECT_EQ(ctx_->match.entryNode, uint16_t(start));
    EXPECT_EQ(ctx_->match.entryX, s[0].x);
    EXPECT_EQ(ctx_->match.entryY, s[0].y);
    EXPECT_TRUE(ctx_->currentLink.link == Way(1501).link ||
                ctx_->currentLink.link == Way(1503).link);
    EXPECT_EQ(ctx_->match.connectedCount, 1);
    // With the history reset the connected links go.
    ctx_->match.historyReset = 1;
    EXPECT_EQ(EnterFromFeeder(&nav_, 0, 1), 1);
    EXPECT_EQ(ctx_->match.connectedCount, 0);
    // The origin at the link's own end, or a node of two links behind the car: no feeder.
    ctx_->match.historyReset = 0;
    ctx_->match.connectedCount = 1;
    ctx_->match.continuityOrigin = ContinuityOrigin{1, s[0].x, s[0].y, 0};
    EXPECT_EQ(EnterFromFeeder(&nav_, 0, 1), 0);
    ctx_->match.continuityOrigin = ContinuityOrigin{1, -1, -1, 0};
    EXPECT_EQ(EnterFromFeeder(&nav_, 0, 0), 0); // node 92 has 1502 alone
    (void)end;
}

} // namespace test_links
