// Route membership on routes laid over the fixture's links, and the continuity paths.
#include "tests/locate/match/match_fixture.h"
#include "tests/locate/match/route_fixture.h"

#include "locate/engine/link_pieces.h"
#include "locate/engine/track_rings.h"
#include "locate/match/continuity_paths.h"
#include "locate/match/route_membership.h"
#include "mapdb/cell_grid.h"

namespace test_route_and_paths {

using SideIndex = std::pair<int16_t, int16_t>;
SideIndex Side(int32_t side, int32_t index) {
    return {int16_t(side), int16_t(index)};
}

class RouteTest : public MatchFixtureTest {
protected:
    // Membership of the car's foot at (x, y) on a way's link.
    std::pair<int16_t, int16_t> Member(int64_t way, int32_t direction, int32_t x, int32_t y) {
        LinkSlot l = Way(way);
        PositionLinkRecord r;
        std::vector<LinkPoint> s = Shape(way);
        ReadLinkForPositioning(int16_t(l.link), l.cell, &r, 0, nullptr, nullptr);
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0;
        EXPECT_EQ(ProjectOntoPolyline(&nav_, int32_t(s.size()), s.data(), 0, int32_t(s.size()) - 1,
                                      x, y, &fx, &fy, &segment, nullptr, nullptr, nullptr),
                  1);
        int16_t side = 99, index = 99;
        RouteMembership(&nav_, &r, direction, segment, fx, fy, &side, &index);
        return {side, index};
    }
    std::tuple<uint16_t, uint32_t, uint32_t, uint32_t> Rec(int64_t way, uint32_t bit) {
        LinkSlot l = Way(way);
        return {l.link, l.cell, 1, bit};
    }
    TestRoute route_;
};

TEST_F(RouteTest, NoRouteNoMembership) {
    std::vector<LinkPoint> s = Shape(1301);
    EXPECT_EQ(Member(1301, 1, s[0].x + 100, s[0].y), Side(-1, -1));
    route_.Leg({Rec(1301, 0)});
    route_.Attach(&nav_);
    route_.route.present = 0;
    EXPECT_EQ(Member(1301, 1, s[0].x + 100, s[0].y), Side(-1, -1));
    nav_.routeHeaderSize = 0;
    route_.route.present = 1;
    EXPECT_EQ(Member(1301, 1, s[0].x + 100, s[0].y), Side(-1, -1));
}

TEST_F(RouteTest, TwentyMetresBeforeTheStartAndBeyondTheEnd) {
    // The route runs 1301 then 1302, from the middle of 1301 to the middle of 1302.
    std::vector<LinkPoint> a = Shape(1301), b = Shape(1302);
    route_.Leg({Rec(1301, 0), Rec(1302, 0)});
    RouteSection& leg = route_.sections[0];
    leg.firstPointX = (a[0].x + a[1].x) / 2;
    leg.firstPointY = a[0].y;
    leg.firstSegment = 0;
    leg.lastPointX = (b[0].x + b[1].x) / 2;
    leg.lastPointY = b[0].y;
    leg.lastSegment = 0;
    route_.Attach(&nav_);
    const int32_t metre = (47 + 32) >> 1;
    struct Case {
        int64_t way;
        int32_t x, direction;
        int16_t side, index;
    } cases[] = {
        {1301, leg.firstPointX - 15 * metre, 1, 1, 0},  // 15 m before the start
        {1301, leg.firstPointX - 25 * metre, 1, -1, 0}, // 25 m before: refused
        {1301, leg.firstPointX + 25 * metre, 1, 1, 0},  // after the start
        {1301, leg.firstPointX - 25 * metre, 0, -1, 0}, // against the route, also before it
        {1301, leg.firstPointX + 25 * metre, 0, 0, 0},  // against the route
        {1302, leg.lastPointX + 15 * metre, 1, 1, 1},   // 15 m beyond the end
        {1302, leg.lastPointX + 25 * metre, 1, -1, 1},  // 25 m beyond: refused
        {1302, leg.lastPointX - 25 * metre, 1, 1, 1},
        {1001, 0, 1, -1, -1},                // not on the route
        {1301, leg.firstPointX, -1, -1, -1}, // no direction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.way) + " " + std::to_string(c.x) + " " +
                     std::to_string(c.direction));
        std::vector<LinkPoint> s = Shape(c.way);
        int32_t x = c.way == 1001 ? s[0].x : c.x;
        auto [side, index] = Member(c.way, c.direction, x, s[0].y + 40);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(RouteTest, TheStartCheckAcrossSegments) {
    // 1002's shape 10, 11, 12, 13, 14: the route starts just after point 12 (segment 2).
    std::vector<LinkPoint> s = Shape(1002);
    ASSERT_EQ(s.size(), 5u);
    route_.Leg({Rec(1002, 0), Rec(1001, 0)});
    RouteSection& leg = route_.sections[0];
    leg.firstPointX = s[2].x + (s[3].x - s[2].x) / 20;
    leg.firstPointY = s[2].y + (s[3].y - s[2].y) / 20;
    leg.firstSegment = 2;
    route_.Attach(&nav_);
    const int32_t metre = (47 + 32) >> 1;
    // On segment 1, 5 m and then 40 m before point 12.
    EXPECT_EQ(Member(1002, 1, s[2].x - 5 * metre, s[2].y + 30).first, 1);
    EXPECT_EQ(Member(1002, 1, s[2].x - 40 * metre, s[2].y + 30).first, -1);
    // On segment 3, after the start.
    EXPECT_EQ(Member(1002, 1, (s[3].x + s[4].x) / 2, (s[3].y + s[4].y) / 2).first, 1);
}

TEST_F(RouteTest, LaterRecordsPassedLegsAndUpperLevels) {
    std::vector<LinkPoint> a = Shape(1301);
    int32_t x = (a[0].x + a[1].x) / 2, y = a[0].y + 30;
    // 1301 there and back: the later record (driven against the link) decides.
    route_.Leg({Rec(1302, 1), Rec(1301, 1), Rec(1301, 0), Rec(1302, 0)});
    route_.Attach(&nav_);
    EXPECT_EQ(Member(1301, 1, x, y), Side(1, 2));
    EXPECT_EQ(Member(1301, 0, x, y), Side(0, 2));
    // A passed leg is neither matched nor counted.
    route_ = TestRoute{};
    route_.Leg({Rec(1301, 0), Rec(1001, 0)}, 1);
    route_.Leg({Rec(1001, 0), Rec(1302, 0), Rec(1304, 0)});
    route_.Attach(&nav_);
    EXPECT_EQ(Member(1301, 1, x, y), Side(-1, -1));
    std::vector<LinkPoint> b = Shape(1302);
    EXPECT_EQ(Member(1302, 1, (b[0].x + b[1].x) / 2, b[0].y), Side(1, 1));
    // A level-2 record names the links' level-2 counterpart.
    LinkSlot l = Way(1302);
    PositionLinkRecord r;
    ASSERT_EQ(ReadLinkForPositioning(int16_t(l.link), l.cell, &r, 0, nullptr, nullptr), 0);
    ASSERT_GT(r.linkLevel2, 0);
    int32_t cell2 = -1;
    CellIdAtLevel(2, int32_t(l.cell), &cell2);
    route_ = TestRoute{};
    route_.Leg({Rec(1001, 0), {uint16_t(r.linkLevel2), uint32_t(cell2), 2, 0}, Rec(1001, 0)});
    route_.Attach(&nav_);
    EXPECT_EQ(Member(1302, 1, (b[0].x + b[1].x) / 2, b[0].y), Side(1, 1));
    // A record of level 3 is compared with nothing.
    route_.links[1].flags = 3u << 19;
    EXPECT_EQ(Member(1302, 1, (b[0].x + b[1].x) / 2, b[0].y).first, -1);
}

class PathsTest : public MatchFixtureTest {
protected:
    // The paths as lists of way ids.
    std::vector<std::vector<int64_t>> Ways() {
        std::vector<std::vector<int64_t>> out;
        for (int32_t p = 0; p < ctx_->match.pathCount; ++p) {
            out.emplace_back();
            for (int32_t i = 0; i < ctx_->match.paths[p].linkCount; ++i)
                out.back().push_back(WayOf(ctx_->match.paths[p].links[i].link));
        }
        return out;
    }
    int64_t WayOf(uint16_t link) {
        for (int64_t w : {1001, 1002, 1003, 1201, 1202, 1301, 1302, 1303, 1304, 1305, 1501, 1502,
                          1503, 1607, 1608})
            if (Way(w).link == link) return w;
        return 0;
    }
    int32_t Search(int64_t way, bool atEnd, int32_t half, int32_t maxLength) {
        LinkSlot l = Way(way);
        auto [s, e] = Nodes(way);
        std::vector<LinkPoint> shape = Shape(way);
        LinkPoint c = atEnd ? shape.back() : shape.front();
        return SearchContinuityPaths(&nav_, l.cell, l.link, atEnd ? e : s, c.x - half, c.x + half,
                                     c.y - half, c.y + half, maxLength, ctx_->match.paths,
                                     &ctx_->match.pathCount);
    }
};

TEST_F(PathsTest, PathsLeadOnFromTheStartLink) {
    ASSERT_EQ(Search(1301, true, 30000, -1), 0);
    // The side road 1303 can only be entered against its direction: no path takes it.
    EXPECT_EQ(Ways(), (std::vector<std::vector<int64_t>>{{1301, 1302, 1304}, {1301, 1302, 1305}}));
    EXPECT_EQ(ctx_->match.paths[0].links[0].traversal, 0);
    // Driven the other way from node 71: 1303 goes away from 71 against its digitised sense.
    ASSERT_EQ(Search(1302, false, 30000, -1), 0);
    EXPECT_EQ(Ways(), (std::vector<std::vector<int64_t>>{{1302, 1301}}));
    EXPECT_EQ(ctx_->match.paths[0].links[0].traversal, 1);
    EXPECT_EQ(ctx_->match.paths[0].links[1].traversal, 1);
    // A loop ends: a link is never taken twice into one path.
    ASSERT_EQ(Search(1201, true, 30000, -1), 0);
    EXPECT_EQ(Ways(), (std::vector<std::vector<int64_t>>{{1201, 1202}}));
    // A closed or unreadable start link: result 1 and no path.
    EXPECT_EQ(Search(1607, true, 30000, -1), 1);
    EXPECT_EQ(ctx_->match.pathCount, 0);
    LinkSlot l = Way(1001);
    EXPECT_EQ(SearchContinuityPaths(&nav_, l.cell, 999, 1, 0, 1, 0, 1, -1, ctx_->match.paths,
                                    &ctx_->match.pathCount),
              1);
}

TEST_F(PathsTest, TheBoxAndTheLengthLimitTheSearch) {
    // A box of 3,000 units around node 71 cuts 1302 (7,200 units long): kept, clipped, not
    // expanded.
    ASSERT_EQ(Search(1301, true, 3000, -1), 0);
    ASSERT_EQ(ctx_->match.pathCount, 1);
    const ContinuityPath& p = ctx_->match.paths[0];
    ASSERT_EQ(p.linkCount, 2);
    std::vector<LinkPoint> b = Shape(1302);
    EXPECT_EQ(p.links[1].pointCount, 2);
    // (The clip works in whole units along the packed shape: a few units of slack.)
    EXPECT_NEAR(p.links[1].points[1].x, b[0].x + 3000, 8);
    EXPECT_NEAR(p.links[1].length, 3000, 8);
    // The start link keeps its part near the node the search goes on from.
    EXPECT_NEAR(p.links[0].points[0].x, b[0].x - 3000, 8);
    // A length limit below the first two links stops after 1302.
    int32_t first = ctx_->match.paths[0].links[0].length;
    ASSERT_EQ(Search(1301, true, 30000, first + 7199), 0);
    EXPECT_EQ(Ways(), (std::vector<std::vector<int64_t>>{{1301, 1302}}));
    ASSERT_EQ(Search(1301, true, 30000, -1), 0);
    int32_t whole = ctx_->match.paths[0].links[0].length + ctx_->match.paths[0].links[1].length;
    ASSERT_EQ(Search(1301, true, 30000, whole), 0);
    EXPECT_EQ(ctx_->match.pathCount, 2);
}

TEST_F(PathsTest, TenLinksAreListedAtANode) {
    ASSERT_EQ(Search(1100, false, 30000, -1), 0);
    EXPECT_EQ(ctx_->match.pathCount, 9); // ten listed, one of them the start link
    for (int32_t p = 0; p < ctx_->match.pathCount; ++p)
        EXPECT_EQ(ctx_->match.paths[p].linkCount, 2);
}

TEST_F(PathsTest, StackAndClipEdges) {
    PathSearchState st{};
    for (int32_t i = 0; i < PATH_STACK_SLOTS + 5; ++i) {
        st.link = uint16_t(i);
        int32_t n = PushPathState(&nav_, &st);
        EXPECT_LE(n, PATH_STACK_SLOTS - 1);
    }
    // The oldest were given up; the newest comes out first.
    EXPECT_EQ(PopPathState(&nav_, &st), PATH_STACK_SLOTS - 2);
    EXPECT_EQ(st.link, PATH_STACK_SLOTS + 4);
    while (PopPathState(&nav_, &st) > 0) {}
    EXPECT_EQ(st.link, PATH_STACK_SLOTS + 5 - (PATH_STACK_SLOTS - 1));
    EXPECT_EQ(PopPathState(&nav_, &st), -1);

    PathLink pl{};
    pl.startNode = 1;
    pl.endNode = 2;
    pl.pointCount = 4;
    LinkPoint pts[4] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    std::copy(pts, pts + 4, pl.points);
    PathLink from = pl;
    EXPECT_EQ(ClipPathLinkToBox(&from, 1, -10, -10, 150, 10), 0);
    EXPECT_EQ(from.pointCount, 3);
    EXPECT_EQ(from.points[2].x, 150);
    PathLink back = pl;
    EXPECT_EQ(ClipPathLinkToBox(&back, 2, 150, -10, 400, 10), 0);
    ASSERT_EQ(back.pointCount, 3);
    EXPECT_EQ(back.points[0].x, 150);
    EXPECT_EQ(back.points[2].x, 300);
    PathLink all = pl;
    EXPECT_EQ(ClipPathLinkToBox(&all, 2, -10, -10, 400, 10), 1);
    EXPECT_EQ(ClipPathLinkToBox(&all, 1, 50, -10, 400, 10), -1);
    EXPECT_EQ(all.pointCount, 4);
    EXPECT_DOUBLE_EQ(PathPointsLength(pts, 4), 300.0);
    EXPECT_EQ(PathPointsLength(pts, 1), 0.0);
}

TEST_F(PathsTest, ARoundBuildsPathsFromTheOriginWithinTheDrivenDistance) {
    LinkSlot l = Way(1301);
    auto [s, e] = Nodes(1301);
    std::vector<LinkPoint> a = Shape(1301);
    ctx_->currentLink = l;
    ctx_->match.continuityOrigin = ContinuityOrigin{e, a.back().x, a.back().y, l.cell};
    PushGpsTrackPoint(&nav_, a.back().x, a.back().y, 0, 0, 0);
    EXPECT_EQ(PushContinuityOrigin(&nav_), 1);
    EXPECT_EQ(ctx_->match.originHistory[0].linkWord & 0xFFFF, l.link);
    // 3,000 units driven since: 1301 (its part in the box), 1302 (within 4,500), then no more.
    PushGpsTrackPoint(&nav_, a.back().x + 1000, a.back().y, 0, 0, 0);
    PushGpsTrackPoint(&nav_, a.back().x + 3000, a.back().y, 0, 0, 0);
    ctx_->stepX = a.back().x + 3000;
    ctx_->stepY = a.back().y;
    EXPECT_EQ(BuildContinuityPaths(&nav_), 1);
    EXPECT_EQ(Ways(), (std::vector<std::vector<int64_t>>{{1301, 1302}}));
    NearLinks({1302, 1304, 1301});
    EXPECT_EQ(FindLinkOnPaths(&nav_, 0, 1), 0);
    EXPECT_EQ(FindLinkOnPaths(&nav_, 0, 0), -2);
    EXPECT_EQ(FindLinkOnPaths(&nav_, 1, 1), -1);
    // No origin within 32,000 units: no path.
    ctx_->stepX += 40000;
    EXPECT_EQ(BuildContinuityPaths(&nav_), 0);
    // The fourth origin drops the oldest.
    PushContinuityOrigin(&nav_);
    PushContinuityOrigin(&nav_);
    ctx_->match.continuityOrigin.x = 77;
    EXPECT_EQ(PushContinuityOrigin(&nav_), 3);
    EXPECT_EQ(ctx_->match.originHistory[2].x, 77);
    (void)s;
}

} // namespace test_route_and_paths
