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

// On the drive card's route, avoid on 573 at a point of the route plans around it; a second
// avoid asks before it replaces the first, and yes plans around the new one.
TEST_F(PointRouteEndToEnd, AvoidOn573PlansAroundThePointAndAsksBeforeReplacingIt) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    PastTheStartUpScreens();
    auto pointMap = [] {
        NaviPointMapProbe m{};
        auto fn = LoadedEntry<int32_t (*)(NaviPointMapProbe*)>(NaviProbedLibraryPath(),
                                                               "NaviProbePointMap");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&m)); }, &ok);
        EXPECT_EQ(ok, 1);
        return m;
    };
    auto act = [](int32_t action, int32_t a, int32_t b, int32_t c) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(
            NaviProbedLibraryPath(), "NaviProbePointMapAction");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, a, b, c)); }, &ok);
        return int32_t(ok);
    };
    auto tap = [&](int32_t i) {
        const NaviPointMapProbe m = pointMap();
        HarnessTap((m.control[i][0] + m.control[i][2]) / 2,
                   (m.control[i][1] + m.control[i][3]) / 2);
        HarnessAdvance(500);
    };
    // 573 at the middle of a record of the route, zoomed in until the route's roads are told.
    auto openOnTheRoute = [&](int32_t share) {
        const int32_t records = Probe(OnRecord(0, 573, 2)).records;
        const NaviPointRouteProbe r = Probe(OnRecord(records * share / 4, 573, 2));
        EXPECT_EQ(act(3, r.x, r.y, 0), 1);
        EXPECT_EQ(act(0, 573, 615, 0), 1);
        HarnessAdvance(300);
        for (int i = 0; i < 8 && pointMap().scaleLevel > 2; ++i)
            tap(4); // zoom in
        return r;
    };
    auto takeTheFirstAlternative = [&] {
        NaviPointMapProbe m = pointMap();
        if (m.screen == 578) {
            auto skin = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(
                NaviProbedLibraryPath(), "NaviProbeSkinPicture");
            int32_t rect[4] = {};
            intptr_t ok = 0;
            HarnessOnMain([&] { return intptr_t(skin("SKIN_ROUTE_ALTERNATIVES", 12, rect)); }, &ok);
            HarnessTap(rect[0] + rect[2] / 2, rect[1] + rect[3] / 2);
            HarnessAdvance(500);
        }
    };

    const NaviPointRouteProbe first = openOnTheRoute(1);
    NaviPointMapProbe m = pointMap();
    ASSERT_EQ(m.screen, 573);
    ASSERT_EQ(m.pointRouteState, 1) << "the point is on the route's road";
    ASSERT_EQ(m.controlEnabled[12], 1);
    ASSERT_NE(m.controlState[12], 3) << "avoid offered on the route";
    tap(12);
    m = pointMap();
    EXPECT_NE(m.screen, 613) << "no avoid point yet: no question";
    takeTheFirstAlternative();
    m = pointMap();
    EXPECT_EQ(m.avoid.x, first.x);
    EXPECT_EQ(m.avoid.y, first.y);
    EXPECT_NE(m.avoid.valid, 0u);
    EXPECT_EQ(m.routePresent, 1);

    const NaviPointRouteProbe second = openOnTheRoute(3);
    m = pointMap();
    ASSERT_EQ(m.screen, 573);
    ASSERT_EQ(m.pointRouteState, 1);
    tap(12);
    m = pointMap();
    ASSERT_EQ(m.screen, 613);
    EXPECT_EQ(std::u16string(m.messageText), u"当前存在回避地,您是否要重新计算路径?");
    auto skin = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                         "NaviProbeSkinPicture");
    int32_t yes[4] = {};
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(skin("SKIN_MSGBOX_YES", 0, yes)); }, &ok);
    HarnessTap(yes[0] + yes[2] / 2, yes[1] + yes[3] / 2);
    HarnessAdvance(500);
    takeTheFirstAlternative();
    m = pointMap();
    EXPECT_EQ(m.avoid.x, second.x) << "the new avoid point replaces the first";
    EXPECT_EQ(m.avoid.y, second.y);
    EXPECT_EQ(m.routePresent, 1);
}

TEST_F(PointRouteEndToEnd, WithoutARouteTheStateSaysSo) {
    LayStartableCardOnTheMap(card_);
    ASSERT_TRUE(StartThroughStartUp());
    const NaviPointRouteProbe r = Probe(At(0, 0, 573, 1));
    EXPECT_EQ(r.records, 0);
    EXPECT_EQ(r.state, 2);
}

} // namespace test_point_route_e2e
