// What a written leg carries beside its links: the node flags and geometry of its ends, the
// cost of a saturated leg, and how runs stop: a cancel, a full record buffer, the cell limit.
#include "route_net_fixture.h"

#include "routeplan/leg_planning.h"
#include "routeplan/route_search.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace test_leg_details {

class LegDetails : public RouteNetTest {
protected:
    NetRoute Route(const NetPoint& from, const NetPoint& to, uint32_t criterion = 1) {
        NetRoute r;
        r.from = from;
        r.to = to;
        r.criterion = criterion;
        return r;
    }
    const RouteSection& Section(uint32_t i) { return nav_.route->list->sections[i]; }
    int32_t LinkLength(uint32_t section, uint32_t k) {
        return RouteLinkLengthM(*RouteSectionLink(*nav_.route->list, Section(section), k));
    }
};

TEST_F(LegDetails, EndsNearANodeStartAndEndThere) {
    Build("crossroads");
    // 1 % along A-E (2 m, within 1,000 units of A) to 99 % along E-C.
    ASSERT_EQ(Plan(Route({'A', 'E', 0.01}, {'E', 'C', 0.99})), 0);
    EXPECT_EQ(RouteLetters(), "AEC");
    const RouteSection& s = Section(0);
    EXPECT_EQ(s.startFlag, 1);
    EXPECT_EQ(s.endFlag, 1);
    EXPECT_EQ(s.startNodeX, X('A'));
    EXPECT_EQ(s.firstPointX, X('A'));
    EXPECT_EQ(s.firstMetres, LinkLength(0, 0));
    EXPECT_EQ(s.lastPointX, X('C'));
    EXPECT_EQ(s.lastMetres, LinkLength(0, 1));
}

TEST_F(LegDetails, EndsAlongALinkKeepTheirFeetAndMetres) {
    Build("crossroads");
    ASSERT_EQ(Plan(Route({'A', 'E', 0.5}, {'E', 'C', 0.25})), 0);
    EXPECT_EQ(RouteLetters(), "AEC");
    const RouteSection& s = Section(0);
    EXPECT_EQ(s.startFlag, 0);
    EXPECT_EQ(s.endFlag, 0);
    const RoutePointXY start = Point({'A', 'E', 0.5});
    EXPECT_NEAR(s.firstPointX, start.x, 20);
    EXPECT_NEAR(s.firstPointY, start.y, 20);
    EXPECT_NEAR(s.firstMetres, LinkLength(0, 0) / 2, 2);
    EXPECT_NEAR(s.lastMetres, LinkLength(0, 1) / 4, 2);
    EXPECT_EQ(s.startX, start.x);
    EXPECT_EQ(s.endX, Point({'E', 'C', 0.25}).x);
}

// A leg that fails says which step of each strategy gave up; one planned in the end keeps the
// strategies that failed before it, and one planned at once none.
TEST_F(LegDetails, AFailedStrategyRecordsTheStepThatGaveUp) {
    Build("pocket");
    using Steps = std::vector<std::array<int32_t, 3>>; // strategy, step, result
    auto failures = [&] {
        Steps out;
        for (int32_t i = 0; i < planner_->legFailureCount; ++i)
            out.push_back({planner_->legFailures[i].strategy, planner_->legFailures[i].step,
                           planner_->legFailures[i].rc});
        return out;
    };
    // The street joined to nothing: the level-2 run, both level strategies' runs down to the
    // end, and the level-1 run over the whole leg each run out of links.
    EXPECT_EQ(Plan(Route({'A'}, {'U', 'V', 0.5})), ROUTE_NOT_FOUND);
    const Steps none = failures();
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(none[0], (std::array<int32_t, 3>{2, 0, ROUTE_NOT_FOUND}));
    EXPECT_EQ(none[1][0], 4);
    EXPECT_EQ(none[2][0], 5);
    EXPECT_EQ(none[3], (std::array<int32_t, 3>{1, 9, ROUTE_NOT_FOUND}));
    // The hamlet behind the track: level 2 cannot reach it, the level-1 run does.
    ASSERT_EQ(Plan(Route({'A'}, {'L', 'N', 0.5})), 0);
    const Steps hamlet = failures();
    ASSERT_EQ(hamlet.size(), 3u);
    EXPECT_EQ(hamlet[0], (std::array<int32_t, 3>{2, 0, ROUTE_NOT_FOUND}));
    EXPECT_EQ(hamlet[1][0], 4);
    EXPECT_EQ(hamlet[2][0], 5);
    ASSERT_EQ(Plan(Route({'A'}, {'P', 'Z', 0.5})), 0);
    EXPECT_EQ(failures(), Steps{});
}

TEST_F(LegDetails, ALegOnOneTwoWayLinkWithItsEndBehindIsDrivenTheOtherWay) {
    Build("oneway_loop");
    ASSERT_EQ(Plan(Route({'C', 'F', 0.7}, {'C', 'F', 0.3})), 0);
    const RouteSection& s = Section(0);
    ASSERT_EQ(RouteSectionLinkCount(s), 1u);
    const RouteLinkRecord& r = *RouteSectionLink(*nav_.route->list, s, 0);
    const int32_t length = RouteLinkLengthM(r);
    // Driven from F towards C: it begins 70 % of the way from C and ends 70 % of the way from F.
    EXPECT_EQ(s.startNodeX, X('F'));
    EXPECT_EQ(r.x, X('C'));
    EXPECT_NEAR(s.firstMetres, length * 7 / 10, 2);
    EXPECT_NEAR(s.lastMetres, length * 7 / 10, 2);
}

TEST_F(LegDetails, ASaturatedLegCostsWhatAMarkHolds) {
    Build("saturate");
    // The premise: the kind-5 link's cost at avoid level 6 lies just beyond 23 bits, where a
    // wrapped cost would have been small.
    const AvoidedLinkEntry ab = Avoided('A', 'B', 6, 2);
    RoadView hv;
    ASSERT_EQ(hv.Open(int32_t(ab.cells[0]), 4), 0);
    TopologyLinkInfo t{};
    ASSERT_TRUE(ReadTopologyLink(hv.u, ab.links[0], &t));
    const uint64_t full = uint64_t(t.lengthM) * 101 * 64;
    ASSERT_GT(full, MARK_COST_MAX);
    ASSERT_LT(full & 0x7FFFFF, 100000u);
    NetRoute r = Route({'A', 0, 0}, {'B', 0, 0});
    r.avoid = {NetAvoid{"AB", 6, 2}, NetAvoid{"AC", 7, 2}};
    ASSERT_EQ(Plan(r), 0);
    EXPECT_EQ(RouteLetters(), "AB");
    EXPECT_EQ(planner_->lastLegCost, MARK_COST_MAX);
}

TEST_F(LegDetails, ACancelEndsThePlanWith26AndClearsTheFlag) {
    Build("cell_borders");
    static std::vector<int32_t> progress;
    progress.clear();
    RoutePlan_SetCallbacks([](int32_t, int32_t, int32_t, int32_t) { RoutePlan_CancelSearch(); },
                           nullptr, [](int32_t code) { progress.push_back(code); });
    EXPECT_EQ(Plan(Route({'A', 0, 0}, {'L', 0, 0})), ROUTE_CANCELLED);
    EXPECT_EQ(planner_->cancel, 0);
    EXPECT_EQ(progress, (std::vector<int32_t>{1, 3, 10, 10}));
    RoutePlan_SetCallbacks(nullptr, nullptr, nullptr);
    EXPECT_EQ(Plan(Route({'A', 0, 0}, {'L', 0, 0})), 0);
}

TEST_F(LegDetails, AFullRecordBufferRefusesTheLegAndKeepsTheRoute) {
    Build("cell_borders");
    ASSERT_EQ(Plan(Route({'A', 0, 0}, {'D', 0, 0})), 0);
    const std::string before = RouteLetters();
    PlannedRoute* route = nav_.route;
    // The stored legs stand for 8,190 records: a leg of three links does not fit.
    route->linkCount = int16_t(route->linkCapacity - 2);
    ASSERT_NE(RoutePlan_AllocSearchBuffers(&nav_), 0u);
    const RoutePointXY a = Point({'A', 0, 0}), d = Point({'D', 0, 0});
    planner_->source.pointX = a.x;
    planner_->source.pointY = a.y;
    planner_->source.legIndex = 0;
    planner_->source.link = NO_START_LINK;
    planner_->target.pointX = d.x;
    planner_->target.pointY = d.y;
    RoutePlan_SetLevelParams(&nav_);
    EXPECT_EQ(RoutePlan_SearchShort(&nav_, &planner_->source), ROUTE_TABLE_FULL);
    EXPECT_EQ(route->list->count, 1u);
    EXPECT_EQ(route->linkCount, route->linkCapacity - 2);
    route->linkCount = int16_t(RouteSectionLinkCount(Section(0)));
    EXPECT_EQ(RouteLetters(), before);
    MapFree(planner_->arena);
    planner_->arena = nullptr;
}

TEST_F(LegDetails, ARunAtItsCellLimitOpensOnlyTheCellsItHas) {
    Build("cell_borders");
    ASSERT_NE(RoutePlan_AllocSearchBuffers(&nav_), 0u);
    RoutePlan_ResetSearch(&nav_);
    planner_->runCellLimit = 2;
    std::vector<int32_t> cells;
    for (const CompiledCell& c : roads_.cells)
        cells.push_back(c.id);
    ASSERT_GE(cells.size(), 3u);
    SearchView view;
    SearchViewClear(&view);
    EXPECT_EQ(RoutePlan_OpenSearchCell(&nav_, 1, uint32_t(cells[0]), 9, &view), 0);
    EXPECT_EQ(RoutePlan_OpenSearchCell(&nav_, 1, uint32_t(cells[1]), 9, &view), 0);
    EXPECT_EQ(RoutePlan_OpenSearchCell(&nav_, 1, uint32_t(cells[2]), 9, &view), ROUTE_TABLE_FULL);
    EXPECT_EQ(view.cell, 0u);
    EXPECT_EQ(RoutePlan_OpenSearchCell(&nav_, 1, uint32_t(cells[0]), 9, &view), 0);
    EXPECT_EQ(planner_->cells.entries[view.entry].reused, 1);
    EXPECT_EQ(planner_->cells.count, 2);
    SearchViewRelease(&view);
    MapFree(planner_->arena);
    planner_->arena = nullptr;
}

TEST_F(LegDetails, EveryMemoryClassPlansTheSameRoutes) {
    // Map memory of 7, 2.8 and 2 MiB: memory classes 0, 1 and 2.
    for (uint32_t bytes : {7u << 20, 2900000u, 2200000u}) {
        SCOPED_TRACE(bytes);
        TearDown();
        SetUp();
        Build("cell_borders", bytes);
        for (const NetRoute& r : net_.routes)
            EXPECT_EQ(Outcome(Plan(r)), r.expect) << "line " << r.line;
        EXPECT_EQ(planner_->mode, bytes == (7u << 20) ? 0 : bytes == 2900000u ? 1 : 2);
    }
}

} // namespace test_leg_details
