// Re-planning from the car on drawn ladders: the leg the car left is planned again from its link,
// passed legs go, later legs stay record for record; a failed re-plan puts the old route back; a
// rejoin keeps the old leg's rest; the avoid-ahead command bars the roads at the next junction.
#include "route_net_fixture.h"

#include "core/messages.h"
#include "routeplan/replan.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_net.h"
#include "routeplan/route_locate.h"
#include "routeplan/saved_route.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test_replan {

struct Snapshot {
    std::vector<RouteSection> sections;
    std::vector<RouteLinkRecord> links;
    int16_t linkCount = 0;
    uint16_t present = 0;
};

bool SameBytes(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

class Replan : public RouteNetTest {
public:
    void SetUp() override {
        RouteNetTest::SetUp();
        g_VehicleState = VehicleState{};
    }
    void TearDown() override {
        g_VehicleState = VehicleState{};
        RouteNetTest::TearDown();
    }

    // Plans A to D over the given via points.
    void PlanTop(const std::vector<char>& via) {
        NetRoute r;
        r.from = NetPoint{'A', 0, 0};
        r.to = NetPoint{'D', 0, 0};
        for (char v : via)
            r.via.push_back(NetPoint{v, 0, 0});
        ASSERT_EQ(Plan(r), 0);
    }

    // The car on the link a-b at that fraction, driving towards b (reversed 0) or a, off its
    // route (route state 2) and matched.
    void PutCar(char a, char b, double fraction, int32_t stateBits = 2) {
        const RoutePointXY p = Point(NetPoint{a, b, fraction});
        uint32_t cell = 0;
        int32_t link = 0;
        ASSERT_EQ(RoutePlan_FindRoadNear(p.x, p.y, &cell, &link), 0);
        g_VehicleState.x = p.x;
        g_VehicleState.y = p.y;
        g_VehicleState.cell = cell;
        g_VehicleState.link = uint16_t(link);
        // Bit 29 set: driven along the link's shape, from its start node to its end node.
        RoadView view;
        ASSERT_EQ(view.Open(int32_t(cell), 4), 0);
        int32_t first = 0, second = 0;
        ASSERT_EQ(RoutePlan_LinkEndNodes(&view.u, link, &first, &second), 0);
        NetNode from{};
        ASSERT_TRUE(NetNodeAt(view.u, first, &from));
        const RoutePointXY begin = Point(NetPoint{a, 0, 0}), end = Point(NetPoint{b, 0, 0});
        const bool along =
            std::llabs(int64_t(from.x) - begin.x) + std::llabs(int64_t(from.y) - begin.y) <
            std::llabs(int64_t(from.x) - end.x) + std::llabs(int64_t(from.y) - end.y);
        g_VehicleState.flags = uint32_t(stateBits & 3) << 25 | 2u << 27 | (along ? 1u : 0u) << 29;
    }

    Snapshot Take() const {
        Snapshot s;
        const PlannedRoute* route = nav_.route;
        s.present = route->present;
        s.linkCount = route->linkCount;
        s.sections.assign(route->list->sections, route->list->sections + route->list->count);
        s.links.assign(route->links, route->links + std::max<int16_t>(route->linkCount, 0));
        return s;
    }

    static bool Equal(const Snapshot& a, const Snapshot& b) {
        return a.present == b.present && a.linkCount == b.linkCount &&
               a.sections.size() == b.sections.size() && a.links.size() == b.links.size() &&
               SameBytes(a.sections.data(), b.sections.data(),
                         a.sections.size() * sizeof(RouteSection)) &&
               SameBytes(a.links.data(), b.links.data(), a.links.size() * sizeof(RouteLinkRecord));
    }

    // Leg 0 cut to its first q records.
    void SetCount(uint32_t q) {
        RouteSection& s = nav_.route->list->sections[0];
        s.marks = (s.marks & 0x3FFFFu) | q << 18;
    }

    // Leg k's records as they stand.
    std::vector<RouteLinkRecord> LegRecords(uint32_t k) const {
        const RouteSectionList& list = *nav_.route->list;
        const RouteSection& s = list.sections[k];
        const RouteLinkRecord* first = RouteSectionLink(list, s, 0);
        return std::vector<RouteLinkRecord>(first, first + RouteSectionLinkCount(s));
    }
};

bool SameRecords(const std::vector<RouteLinkRecord>& a, const std::vector<RouteLinkRecord>& b) {
    return a.size() == b.size() &&
           SameBytes(a.data(), b.data(), a.size() * sizeof(RouteLinkRecord));
}

TEST_F(Replan, FullReplanFromTheCarsLink) {
    Build("ladder");
    struct Case {
        int32_t passed; // legs marked passed before the re-plan
        char a, b;      // the car's link, driven from a to b
        std::string expect;
    };
    const Case cases[] = {
        {0, 'F', 'G', "FGCB|BC|CD"}, {0, 'G', 'F', "GFB|BC|CD"}, {1, 'F', 'G', "FGC|CD"},
        {1, 'G', 'F', "GFBC|CD"},    {2, 'F', 'G', "FGCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.a) + c.b + " passed " + std::to_string(c.passed));
        PlanTop({'B', 'C'});
        ASSERT_EQ(RouteLetters(), "AB|BC|CD");
        const std::vector<RouteLinkRecord> lastLeg = LegRecords(2);
        for (int32_t s = 0; s < c.passed; ++s)
            MarkRouteSectionPassed(s);
        PutCar(c.a, c.b, 0.5);
        RouteRequest* table = nullptr;
        RoutePlan_GetWaypointTable(&table);
        const uint32_t criterion = table->criterion;
        const int32_t blocks = EngineBlocks();
        EXPECT_EQ(RoutePlan_ReplanFull(), 0);
        EXPECT_EQ(RouteLetters(), c.expect);
        const uint32_t legs = nav_.route->list->count;
        ASSERT_EQ(legs, uint32_t(3 - c.passed));
        EXPECT_EQ(table->pointCount, int16_t(legs));
        if (legs > 1) {
            EXPECT_TRUE(SameRecords(LegRecords(legs - 1), lastLeg));
        }
        // The new leg starts where the car is.
        EXPECT_EQ(nav_.route->list->sections[0].startX, g_VehicleState.x);
        EXPECT_EQ(nav_.route->list->sections[0].startY, g_VehicleState.y);
        EXPECT_EQ(table->criterion, criterion);
        EXPECT_EQ(planner_->replanning, 0);
        EXPECT_EQ(EngineBlocks(), blocks);
    }
}

// A long re-plan starts in the upper network, on the road F-M-G-C the car's link belongs to
// (drawn from C to F, its link F-M against it): the car keeps its direction there. The records
// are upper roads, so the letters are their ends.
TEST_F(Replan, TheCarKeepsItsDirectionOnTheUpperRoadOfItsLink) {
    Build("ladder_flip");
    struct Case {
        char a, b; // the car's link, driven from a to b
        std::string expect;
    };
    const Case cases[] = {
        {'M', 'G', "FCD"}, {'G', 'M', "CFBCD"}, {'F', 'M', "FCD"}, {'M', 'F', "CFBCD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.a) + c.b);
        PlanTop({});
        ASSERT_EQ(RouteLetters(), "ABCD");
        PutCar(c.a, c.b, 0.5);
        EXPECT_EQ(RoutePlan_ReplanFull(), 0);
        EXPECT_EQ(RouteLetters(), c.expect);
    }
}

// A car on no road (never matched: link and cell 0; off road: link 65535) is re-routed from where
// its position snaps, either way along that road, as a plan from there would go.
TEST_F(Replan, ACarOnNoRoadStartsWhereItsPositionSnaps) {
    Build("ladder");
    struct Case {
        const char* what;
        uint16_t link;
        bool alongFG; // a direction bit left set from the road before
    };
    const Case cases[] = {{"never matched", 0, false},
                          {"off road", 65535, false},
                          {"off road, old direction", 65535, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanTop({});
        ASSERT_EQ(RouteLetters(), "ABCD");
        PutCar('G', 'F', 0.4);
        g_VehicleState.link = c.link;
        g_VehicleState.cell = 0;
        g_VehicleState.flags = 2u << 25 | (c.alongFG ? 1u : 0u) << 29;
        EXPECT_EQ(RoutePlan_ReplanFull(), 0);
        EXPECT_EQ(RouteLetters(), "FGCD");
        EXPECT_EQ(nav_.route->list->sections[0].startX, g_VehicleState.x);
    }
}

// A car matched on a yard road that joins no street (the network cannot be reached from it) is
// re-routed from the street nearest it, where it will come out; it used to fail and keep the old
// route for as long as the car stayed in the yard.
TEST_F(Replan, ACarOnARoadCutOffFromTheNetworkStartsOnTheNearestStreet) {
    Build("island");
    PlanTop({});
    ASSERT_EQ(RouteLetters(), "ABCD");
    PutCar('E', 'F', 0.5);
    ASSERT_EQ(Point(NetPoint{'E', 'F', 0.5}).x, g_VehicleState.x);
    EXPECT_EQ(RoutePlan_ReplanFull(), 0);
    // Onto the street at the yard's foot (its link from A), on to B and the road beyond it.
    EXPECT_EQ(RouteLetters(), "ABD");
    EXPECT_EQ(nav_.route->list->sections[0].startX, g_VehicleState.x);
    EXPECT_EQ(nav_.route->list->sections[0].startY, g_VehicleState.y);
}

TEST_F(Replan, NothingToDo) {
    Build("ladder");
    PlanTop({'B'});
    PutCar('F', 'G', 0.5, 1); // on the route: blocked
    const Snapshot before = Take();
    EXPECT_EQ(RoutePlan_IsReplanBlocked(&nav_), 1);
    EXPECT_EQ(RoutePlan_ReplanFull(), 0);
    EXPECT_EQ(RoutePlan_ReplanJoin(), 0);
    EXPECT_TRUE(Equal(Take(), before));

    PutCar('F', 'G', 0.5);
    MarkRouteSectionPassed(0);
    MarkRouteSectionPassed(1);
    const Snapshot passed = Take();
    EXPECT_EQ(RoutePlan_ReplanFull(), -1);
    EXPECT_TRUE(Equal(Take(), passed));

    RoutePlan_ClearRoute(&nav_);
    EXPECT_EQ(RoutePlan_ReplanFull(), 0);
    EXPECT_EQ(nav_.route->present, 0);
}

// A failing re-plan leaves the old route (without its passed legs) record-equal.
TEST_F(Replan, FailureBringsTheOldRouteBack) {
    Build("ladder");
    struct Case {
        const char* what;
        std::function<void()> spoil;
        int32_t expect;
    };
    const Case cases[] = {
        {"cancelled", [&] { planner_->cancel = 1; }, ROUTE_CANCELLED},
        {"no such link", [&] { g_VehicleState.link = 999; }, ROUTE_LINK_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanTop({'B', 'C'});
        MarkRouteSectionPassed(0);
        PutCar('F', 'G', 0.5);
        // What the old route is once its passed leg is gone.
        Snapshot expect = Take();
        const uint32_t dropped = RouteSectionLinkCount(expect.sections[0]);
        expect.sections.erase(expect.sections.begin());
        expect.links.erase(expect.links.begin(), expect.links.begin() + dropped);
        expect.linkCount = int16_t(expect.links.size());
        uint32_t at = 0;
        for (RouteSection& s : expect.sections) {
            s.firstLink = at;
            at += RouteSectionLinkCount(s);
        }
        c.spoil();
        const int32_t blocks = EngineBlocks();
        const int32_t rc = RoutePlan_ReplanFull();
        EXPECT_EQ(rc, c.expect);
        EXPECT_TRUE(Equal(Take(), expect)) << RouteLetters();
        EXPECT_EQ(RouteLetters(), "BC|CD");
        RouteRequest* table = nullptr;
        RoutePlan_GetWaypointTable(&table);
        EXPECT_EQ(table->pointCount, 2);
        EXPECT_EQ(EngineBlocks(), blocks);
        planner_->cancel = 0;
    }
}

// Within the rejoin distance (always on this small ladder) a rejoin plans the whole leg.
TEST_F(Replan, JoinNearTheTargetPlansTheWholeLeg) {
    Build("ladder");
    PlanTop({});
    PutCar('F', 'G', 0.5);
    EXPECT_EQ(RoutePlan_ReplanJoin(), 0);
    const std::string joined = RouteLetters();
    PlanTop({});
    EXPECT_EQ(RoutePlan_ReplanFull(), 0);
    EXPECT_EQ(RouteLetters(), joined);
    EXPECT_EQ(joined, "FGCD");
}

// The wide ladder in the small memory class: the backup goes through BkRoute.pxd, the new leg
// ends at the top road's last node within reach of the car and the old leg's rest follows.
TEST_F(Replan, JoinBeyondTheDistanceKeepsTheOldLegsRest) {
    Build("ladder_wide", 2u << 20);
    PlanTop({});
    ASSERT_EQ(planner_->mode, 2);
    // C joins two roads only: the top road's records end at D and at the cell borders.
    ASSERT_EQ(RouteLetters(), "ABD");
    const std::vector<RouteLinkRecord> old = LegRecords(0);
    PutCar('E', 'F', 0.5);
    const int32_t reach = RoutePlan_RejoinDistance(planner_);
    EXPECT_GT(PointDistance(g_VehicleState.x, g_VehicleState.y, X('D'), Y('D')), reach);
    // The old leg's last record ending within reach of the car.
    int32_t r = -1;
    for (int32_t k = int32_t(old.size()) - 1; k >= 0 && r < 0; --k)
        if (PointDistance(g_VehicleState.x, g_VehicleState.y, old[k].x, old[k].y) <= reach) r = k;
    ASSERT_GE(r, 0);
    ASSERT_LT(size_t(r) + 1, old.size());
    std::filesystem::remove(Host("BkRoute.pxd"));
    const int32_t blocks = EngineBlocks();
    EXPECT_EQ(RoutePlan_ReplanJoin(), 0);
    EXPECT_EQ(nav_.route->list->count, 1u);
    EXPECT_EQ(nav_.route->list->sections[0].startX, g_VehicleState.x);
    const std::vector<RouteLinkRecord> now = LegRecords(0);
    const std::vector<RouteLinkRecord> rest(old.begin() + r + 1, old.end());
    ASSERT_GE(now.size(), rest.size());
    EXPECT_TRUE(
        SameRecords(std::vector<RouteLinkRecord>(now.end() - rest.size(), now.end()), rest));
    EXPECT_TRUE(std::filesystem::exists(Host("BkRoute.pxd")));
    EXPECT_EQ(nav_.route->list->sections[0].endX, X('D'));
    EXPECT_EQ(EngineBlocks(), blocks);
}

TEST_F(Replan, RestoreRouteChecksTheBackup) {
    Build("ladder");
    PlanTop({});
    const uint32_t size = RoutePlan_SavedRouteSize(&nav_);
    std::vector<uint8_t> backup(size);
    uint32_t bytes = 0;
    ASSERT_EQ(RoutePlan_SaveRoute(&nav_, 0, backup.data(), size, &bytes), 0);
    const Snapshot full = Take();
    struct Case {
        const char* what;
        int32_t leg, record;
        uint32_t size;
        int32_t expect;
    };
    const uint32_t n = uint32_t(full.links.size());
    const Case cases[] = {
        {"no leg", -1, 0, size, 0},
        {"record beyond the leg", 0, int32_t(n), size, -1},
        {"cut short", 0, 0, size - 1, ROUTE_TABLE_FULL},
        {"head only", 0, 0, 16, ROUTE_TABLE_FULL},
        {"leg beyond the count", 1, 0, size, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store holds the leg's first record only; the rest must come from the backup.
        PlanTop({});
        nav_.route->linkCount = 1;
        SetCount(1);
        const Snapshot before = Take();
        EXPECT_EQ(RoutePlan_RestoreRoute(&nav_, 0, c.leg, c.record, backup.data(), c.size, &bytes),
                  c.expect);
        EXPECT_TRUE(Equal(Take(), before));
    }
    PlanTop({});
    nav_.route->linkCount = 1;
    SetCount(1);
    EXPECT_EQ(RoutePlan_RestoreRoute(&nav_, 0, 0, 0, backup.data(), size, &bytes), 0);
    EXPECT_TRUE(Equal(Take(), full));
}

// Avoid-ahead at the three-way node B of the ladder: the list holds 1, then 2 entries, then it
// is cleared before the new one; each re-plan goes around the barred roads.
TEST_F(Replan, AvoidAheadAtAJunction) {
    Build("ladder");
    PlanTop({});
    PutCar('A', 'B', 0.5, 1);
    EXPECT_EQ(RoutePlan_ReplanAvoidingAhead(), 0);
    EXPECT_EQ(planner_->avoidAhead.count, 1);
    EXPECT_EQ(RouteLetters(), "ABFGCD");
    // Still on the route, the same junction ahead: the lower road is barred too, and the car
    // turns back at B.
    PutCar('A', 'B', 0.5, 1);
    EXPECT_EQ(RoutePlan_ReplanAvoidingAhead(), 0);
    EXPECT_EQ(planner_->avoidAhead.count, 2);
    EXPECT_EQ(RouteLetters(), "ABAEFGCD");
    // Every other road at B is barred: the list starts again with the road the route now takes
    // (back towards A, the car's own link, so this re-plan fails and the route stays).
    PutCar('A', 'B', 0.5, 1);
    const Snapshot turned = Take();
    const int32_t third = RoutePlan_ReplanAvoidingAhead();
    EXPECT_EQ(planner_->avoidAhead.count, 1);
    if (third != 0) {
        EXPECT_TRUE(Equal(Take(), turned));
    }

    // Off the route, or with no junction ahead on the leg: nothing is barred or planned.
    PutCar('A', 'B', 0.5, 2);
    EXPECT_EQ(RoutePlan_ReplanAvoidingAhead(), -1);
    PlanTop({});
    PutCar('C', 'D', 0.5, 1);
    const Snapshot last = Take();
    EXPECT_EQ(RoutePlan_ReplanAvoidingAhead(), -1);
    EXPECT_TRUE(Equal(Take(), last));
}

TEST_F(Replan, JunctionAhead) {
    Build("ladder");
    PlanTop({});
    PutCar('A', 'B', 0.5, 1);
    // Records A-B, B-C, C-D: B and C branch, D does not.
    EXPECT_EQ(RoutePlan_JunctionAhead(0, 1), 1);
    EXPECT_EQ(RoutePlan_JunctionAhead(2, 3), 0);
    EXPECT_EQ(RoutePlan_JunctionAhead(-1, 3), 1);
    EXPECT_EQ(RoutePlan_JunctionAhead(3, 3), 0);
    PutCar('A', 'B', 0.5, 2);
    EXPECT_EQ(RoutePlan_JunctionAhead(0, 3), 0);
    RoutePlan_ClearRoute(&nav_);
    EXPECT_EQ(RoutePlan_JunctionAhead(0, 3), -1);
}

} // namespace test_replan
