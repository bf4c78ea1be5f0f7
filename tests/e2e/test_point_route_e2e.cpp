// The road under the shown point on the drive card after the start-up planned its route: a road
// of the route is on it and highlighted, the coarser road at scale level 3, nothing from level
// 4 on or off the point screens, the destination's road counts as off the route, a point far
// from every road as well; without a route the state says so.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace test_point_route_e2e {

class PointRouteEndToEnd : public HarnessCardTest {
protected:
    NaviPointRouteProbe Probe(NaviPointRouteProbe p) {
        auto fn = LoadedEntry<int32_t (*)(NaviPointRouteProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbePointRoute");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) {
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        }
        EXPECT_EQ(ok, 1);
        return p;
    }
    static NaviPointRouteProbe OnRecord(int32_t record, int32_t screen, int32_t level) {
        NaviPointRouteProbe p{};
        p.pick = 1;
        p.record = record;
        p.screen = screen;
        p.scaleLevel = level;
        return p;
    }
    static NaviPointRouteProbe At(int32_t x, int32_t y, int32_t screen, int32_t level) {
        NaviPointRouteProbe p{};
        p.x = x;
        p.y = y;
        p.screen = screen;
        p.scaleLevel = level;
        return p;
    }
};

TEST_F(PointRouteEndToEnd, TheRoadOfTheRouteUnderThePoint) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    const NaviPointRouteProbe first = Probe(OnRecord(1, 573, 2));
    ASSERT_GT(first.records, 3) << "the start-up planned the drive";
    // Every record of the route puts its own road (at scale levels 1 and 2 its level-1 road)
    // under the point.
    int32_t onRoute = 0, highlighted = 0;
    for (int32_t k = 0; k < first.records; ++k) {
        const NaviPointRouteProbe r = Probe(OnRecord(k, 573, 2));
        onRoute += r.state == 1 ? 1 : 0;
        highlighted += r.state == 1 && r.highlighted > 20 ? 1 : 0;
        if (r.state == 1) {
            EXPECT_EQ(r.described, 1) << k;
        }
    }
    // The records at the route's ends may lie on the start's and the destination's roads.
    EXPECT_GE(onRoute, first.records - 2) << "of " << first.records;
    EXPECT_EQ(highlighted, onRoute) << "each road of the route is drawn highlighted";

    struct Case {
        const char* what;
        int32_t screen, level, state;
    } cases[] = {
        {"point screen 571", 571, 1, 1}, {"level 3: the coarser road", 576, 3, 1},
        {"level 4", 573, 4, 3},          {"the main map", 568, 2, 2},
        {"the alternatives", 578, 2, 2},
    };
    const int32_t middle = first.records / 2;
    for (const Case& c : cases) {
        const NaviPointRouteProbe r = Probe(OnRecord(middle, c.screen, c.level));
        EXPECT_EQ(r.state, c.state) << c.what;
        if (c.state != 1) {
            EXPECT_EQ(r.highlighted, 0) << c.what;
        }
        if (c.level == 3) {
            EXPECT_NE(r.cells[1], 0u) << "a level-2 road to draw";
        }
    }
    // The destination's road is on the route but counts as the destination's.
    const NaviPointRouteProbe destination = Probe(At(p[4], p[5], 573, 1));
    EXPECT_EQ(destination.state, 0);
    EXPECT_EQ(destination.described, 0);
    EXPECT_EQ(destination.highlighted, 0);
    // Far from every road: nothing described, state 0.
    const NaviPointRouteProbe nowhere = Probe(At(p[4] + 900000, p[5] + 900000, 573, 1));
    EXPECT_EQ(nowhere.described, 0);
    EXPECT_EQ(nowhere.state, 0);
}

TEST_F(PointRouteEndToEnd, WithoutARouteTheStateSaysSo) {
    LayStartableCardOnTheMap(card_);
    ASSERT_TRUE(StartThroughStartUp());
    const NaviPointRouteProbe r = Probe(At(0, 0, 573, 1));
    EXPECT_EQ(r.records, 0);
    EXPECT_EQ(r.state, 2);
}

} // namespace test_point_route_e2e
