// The route store and the planner's driver on the crossroads: capacities, clearing, passed
// legs, travel times, the request checks, the memory classes and what a plan leaves behind.
#include "route_net_fixture.h"

#include "mapdb/map_pool.h"
#include "routeplan/leg_planning.h"

#include <gtest/gtest.h>

namespace test_route_planner {

// Before each test the crossroads net is built anew through the base fixture, so a test may
// overwrite the store or the planner's settings without undoing it for the next one.
class RoutePlanner : public RouteNetTest {
protected:
    void SetUp() override {
        RouteNetTest::SetUp();
        Build("crossroads");
    }
    RouteSectionList& List() { return *nav_.route->list; }
    NetRoute Route(const char* from, const char* to, uint32_t criterion = 1) {
        NetRoute r;
        ParseNet(from, &r.from);
        ParseNet(to, &r.to);
        r.criterion = criterion;
        return r;
    }
    // Only the first character of the name is read and the other two fields are zeroed, so route
    // ends here have to be one-letter places.
    static void ParseNet(const char* s, NetPoint* p) { *p = NetPoint{s[0], 0, 0}; }
};

// The capacity is 2048 for a limit of zero or less, 4096 for 1, and has reached its ceiling of
// 8192 by 2, so a limit of 10 gives no more.
TEST_F(RoutePlanner, StoreCapacityFollowsTheViaPointLimit) {
    EXPECT_EQ(nav_.route->linkCapacity, 8192);
    EXPECT_EQ(RouteLinkCapacityFor(10), 8192);
    EXPECT_EQ(RouteLinkCapacityFor(2), 8192);
    EXPECT_EQ(RouteLinkCapacityFor(1), 4096);
    EXPECT_EQ(RouteLinkCapacityFor(0), 2048);
    EXPECT_EQ(RouteLinkCapacityFor(-3), 2048);
    EXPECT_EQ(nav_.route->list, &nav_.route->sectionList);
    EXPECT_EQ(nav_.route->present, 0);
}

TEST_F(RoutePlanner, ClearingKeepsTheStartNodesAndDropsStatesAndCounts) {
    // The upper half of the word stands for state and the lower half for the start node. For i = 2
    // the word 0xABCD0003 has to come back as 3.
    for (int32_t i = 0; i < 11; ++i)
        List().sections[i].marks = 0xABCD0000u | uint32_t(i + 1);
    List().count = 3;
    nav_.route->present = 1;
    nav_.route->linkCount = 5;
    // Index 4 is the last of the five records counted above, so its zero shows that the used
    // records are wiped along with the count.
    nav_.route->links[4].link = 9;
    RoutePlan_ClearRoute(&nav_);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(List().sections[i].marks, uint32_t(i + 1)) << i;
    EXPECT_EQ(nav_.route->present, 0);
    EXPECT_EQ(List().count, 0u);
    EXPECT_EQ(nav_.route->linkCount, 0);
    EXPECT_EQ(nav_.route->links[4].link, 0);
}

TEST_F(RoutePlanner, PassedLegsAndTheirMarks) {
    List().count = 2;
    nav_.route->present = 1;
    EXPECT_EQ(MarkRouteSectionPassed(1), 0);
    EXPECT_EQ(RouteSectionMarks(List().sections[1]), 1u);
    // Both calls return 0, so the return value cannot tell a marked leg from an ignored index;
    // only the marks can. With a count of 2 the valid indexes are 0 and 1.
    EXPECT_EQ(MarkRouteSectionPassed(2), 0); // at the count: ignored
    EXPECT_EQ(RouteSectionMarks(List().sections[2]), 0u);
    ClearRouteMarks();
    EXPECT_EQ(RouteSectionMarks(List().sections[1]), 0u);
}

TEST_F(RoutePlanner, TravelTimesInTenthsOfASecond) {
    // The time is length * 3600 / speed / 100, so 1000 m at 36 km/h gives 1000. With speed 0 the
    // third argument picks a default: the results match 60 km/h for 2, 50 for 3 and 8 for 7.
    EXPECT_EQ(RouteTravelTime(1000, 0, 2), 600u);
    EXPECT_EQ(RouteTravelTime(1000, 36, 2), 1000u);
    EXPECT_EQ(RouteTravelTime(1000, 0, 3), 720u);
    EXPECT_EQ(RouteTravelTime(1000, 0, 7), 4500u);
    // The result keeps 16 bits: 3774866 tenths wrap to 39314. The product 524287 * 3600 still fits
    // in 32 unsigned bits.
    EXPECT_EQ(RouteTravelTime(524287, 5, 2), (524287u * 3600 / 5 / 100) & 0xFFFFu);
}

TEST_F(RoutePlanner, RequestWithoutPointsOrWithTooManyChangesNothing) {
    ASSERT_EQ(Plan(Route("A", "C")), 0);
    const std::string before = RouteLetters();
    RouteRequest* table = nullptr;
    ASSERT_EQ(RoutePlan_GetWaypointTable(&table), 0);
    const int32_t startX = table->startX;
    std::vector<RoutePointXY> many(12, RoutePointXY{X('B'), Y('B')});
    RouteRequest r{};
    r.startX = X('D');
    r.startY = Y('D');
    r.criterion = 1;
    r.points = many.data();
    // The vector holds 12 points, so a count of 300 must be refused before any point is read.
    for (int16_t count : {int16_t(-1), int16_t(12), int16_t(300)}) {
        r.pointCount = count;
        EXPECT_EQ(StartRoutePlan(&r), -1) << count;
        EXPECT_EQ(RouteLetters(), before) << count;
        EXPECT_EQ(table->startX, startX) << count;
    }
    EXPECT_EQ(StartRoutePlan(nullptr), ROUTE_NO_REQUEST);
    EXPECT_EQ(RouteLetters(), before);
    // No points: the route is cleared and nothing planned.
    r.pointCount = 0;
    // Unlike the refused counts, zero returns success and drops the route, so this step comes
    // after the comparisons with the earlier letters.
    EXPECT_EQ(StartRoutePlan(&r), 0);
    EXPECT_EQ(nav_.route->present, 0);
    EXPECT_EQ(List().count, 0u);
}

TEST_F(RoutePlanner, ElevenPointsFillTheWaypointTable) {
    std::vector<RoutePointXY> points;
    // No letter repeats its neighbour, and the first differs from the start A, so each of the
    // eleven legs joins two different places.
    const char* letters = "CBDAEBCDBAC";
    for (const char* c = letters; *c; ++c)
        points.push_back({X(*c), Y(*c)});
    RouteRequest r{};
    r.startX = X('A');
    r.startY = Y('A');
    r.criterion = 1;
    r.points = points.data();
    r.pointCount = 11;
    ASSERT_EQ(StartRoutePlan(&r), 0);
    EXPECT_EQ(List().count, 11u);
    RouteRequest* table = nullptr;
    RoutePlan_GetWaypointTable(&table);
    ASSERT_EQ(table->pointCount, 11);
    EXPECT_EQ(table->points[10].x, X('C'));
    // The legs lie one behind the other in the record buffer.
    uint32_t next = 0;
    for (uint32_t s = 0; s < List().count; ++s) {
        // The running sum of link counts is each leg's expected offset: legs of 3 and 2 links
        // would start at 0 and 3 and leave 5 as the total.
        EXPECT_EQ(List().sections[s].firstLink, next) << s;
        next += RouteSectionLinkCount(List().sections[s]);
    }
    EXPECT_EQ(int32_t(next), nav_.route->linkCount);
}

TEST_F(RoutePlanner, MemoryClassBoundsAndTheArenaCap) {
    // The arena is a fifth of the map's size, capped at 2097152: 12 MiB would give 2516582. The
    // mode changes just above 450560 and 614400, so each bound is tried at its last value and four
    // bytes later.
    struct Case {
        uint32_t mapBytes;
        uint32_t mode, arena;
    } cases[] = {
        {450560u * 5, 2, 450560}, {450564u * 5, 1, 450564}, {614400u * 5, 1, 614400},
        {614404u * 5, 0, 614404}, {12u << 20, 0, 2097152},
    };
    const uint32_t real = nav_.mapInstanceSize;
    for (const Case& c : cases) {
        nav_.mapInstanceSize = c.mapBytes;
        EXPECT_EQ(RoutePlan_AllocSearchBuffers(&nav_), c.arena) << c.mapBytes;
        EXPECT_EQ(planner_->mode, c.mode) << c.mapBytes;
    }
    // The last arena is freed by hand and its pointer cleared, so no later code can use or free
    // that block again.
    MapFree(planner_->arena);
    planner_->arena = nullptr;
    nav_.mapInstanceSize = real;
}

TEST_F(RoutePlanner, SettersAndTheStartHeadingLastOnePlan) {
    // The argument is stored with 16 added and never below 16, so 4 gives 20 while -10, passed as
    // unsigned, gives 16.
    EXPECT_EQ(RoutePlan_SetScaleWord(uint32_t(-10)), 0);
    EXPECT_EQ(planner_->scaleWord, 16);
    EXPECT_EQ(RoutePlan_SetScaleWord(4), 0);
    EXPECT_EQ(planner_->scaleWord, 20);
    EXPECT_EQ(RoutePlan_SetRegionMode(3), 0);
    EXPECT_EQ(planner_->regionMode, 3);
    RoutePlan_SetRegionMode(0);
    SetRoutePlanMode(1);
    EXPECT_EQ(planner_->endpointLimit, 24);
    SetRoutePlanMode(2);
    EXPECT_EQ(planner_->endpointLimit, 16);
    SetRoutePlanMode(7);
    EXPECT_EQ(planner_->endpointLimit, 32);
    RoutePlan_UseStartHeading(&nav_);
    NetRoute far = Route("A", "C");
    request_ = RouteRequest{};
    // Start and destination are the same point, far outside the net, which makes the plan fail.
    // The heading request must be used up even then, and the cost must read 0.
    RoutePointXY nowhere{X('A') + 40000000, Y('A')};
    request_.startX = nowhere.x;
    request_.startY = nowhere.y;
    request_.points = &nowhere;
    request_.pointCount = 1;
    request_.criterion = 1;
    EXPECT_NE(StartRoutePlan(&request_), 0);
    EXPECT_EQ(planner_->startHeading, 0);
    EXPECT_EQ(RoutePlan_GetRouteCost(&nav_), 0u);
    ASSERT_EQ(Plan(far), 0);
    EXPECT_GT(RoutePlan_GetRouteCost(&nav_), 0u);
}

TEST_F(RoutePlanner, PlansLeaveThePoolAsTheyFoundIt) {
    const int32_t before = EngineBlocks();
    ASSERT_EQ(Plan(Route("A", "C")), 0);
    EXPECT_EQ(EngineBlocks(), before);
    NetRoute banned = Route("A", "B");
    banned.avoid.push_back(NetAvoid{"EC", 7, 2});
    banned.avoid.push_back(NetAvoid{"ED", 7, 2});
    // This plan has to fail, so that the block count also covers the planner's error path.
    EXPECT_NE(Plan(banned), 0);
    EXPECT_EQ(EngineBlocks(), before);
}

} // namespace test_route_planner
