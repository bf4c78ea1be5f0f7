// The route commands in the running program on the drive card: the route points come from the
// kit's RouteTemp.pxd through the real start-up, the commands run on the main thread as their
// buttons run them, and the message box's questions are answered by taps on its buttons through
// the window procedure.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/run_log.h"
#include "tests/harness/card_test.h"
#include "tests/harness/full_card.h"
#include "tests/harness/navi_probe.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

namespace test_route_commands_e2e {

class RouteCommandsEndToEnd : public HarnessCardTest {
protected:
    // The drive card started; false (the test skips) without the map.
    bool Start() {
        skip_ = LayDriveCard(card_, &points_, p_);
        if (!skip_.empty()) return false;
        EXPECT_TRUE(StartThroughStartUp());
        PastTheStartUpScreens();
        return true;
    }
    NaviRouteCommandProbe Run(int32_t command, int32_t screen = 568, int32_t param = 0,
                              int32_t x = 0, int32_t y = 0) {
        NaviRouteCommandProbe p{};
        p.command = command;
        p.screen = screen;
        p.param = param;
        p.x = x;
        p.y = y;
        auto fn = LoadedEntry<int32_t (*)(NaviRouteCommandProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeRouteCommand");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) {
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        }
        EXPECT_EQ(ok, 1);
        return p;
    }
    // A tap through the window procedure, then the program settles.
    void Tap(int32_t x, int32_t y) {
        HarnessTap(x, y);
        HarnessAdvance(100);
    }
    // The sample skin's places: alternative k in the alternatives screen's left panel, its check
    // box, and the overview's start button.
    void Choose(int32_t k) { Tap(186, 72 + 78 * k + 35); }
    void TapOptionBox() { Tap(32, 432); }
    void StartGuidance() { Tap(186, 115); }
    // Pixels of the route's colour (the sample style's 0x1F5FE0) right of the route screens'
    // left panel.
    static int32_t RoutePixelsRightOfPanel() {
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        const uint16_t route = uint16_t(((0x1F >> 3) << 11) | ((0x5F >> 2) << 5) | (0xE0 >> 3));
        int32_t n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 300; x < w; ++x)
                n += frame[size_t(y) * size_t(w) + size_t(x)] == route ? 1 : 0;
        return n;
    }
    std::string skip_, points_;
    int32_t p_[6] = {};
};

TEST_F(RouteCommandsEndToEnd, FourAlternativesFromTheSavedRoutePoints) {
    if (!Start()) GTEST_SKIP() << skip_;
    const NaviRouteCommandProbe before = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(before.present, 1);
    EXPECT_EQ(before.viaX, p_[2]);
    const int32_t older = before.oldDestinations;

    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_ALTERNATIVES, 568, 0);
    EXPECT_EQ(planned.result, 0);
    EXPECT_EQ(planned.routes, 4);
    const uint32_t criteria[4] = {1, 8, 16, 2};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(planned.slotCriterion[i], criteria[i]) << "slot " << i;
    EXPECT_GT(planned.slotDistance[0], 0u);
    // The store keeps the last pass's route, which is slot 3.
    EXPECT_EQ(planned.criterion, 2u);
    EXPECT_EQ(planned.routeDigest, planned.slotDigest[3]);
    // Each slot is the route a plan of the same points with its criterion makes.
    const NaviRouteCommandProbe compared = Run(NAVI_ROUTE_COMPARE_SLOTS);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(compared.slotEqualsPlan[i], 1) << "slot " << i;

    // The previous destinations: the start, the via point and the destination first, saved.
    EXPECT_GE(planned.oldDestinations, 3);
    EXPECT_LE(planned.oldDestinations, older + 3);
    EXPECT_EQ(planned.oldDestinationKind[0], 0);
    EXPECT_EQ(planned.oldDestinationX[0], p_[0]);
    EXPECT_EQ(planned.oldDestinationKind[1], 1);
    EXPECT_EQ(planned.oldDestinationX[1], p_[2]);
    EXPECT_EQ(planned.oldDestinationKind[2], 3);
    EXPECT_EQ(planned.oldDestinationX[2], p_[4]);
    EXPECT_TRUE(std::filesystem::exists(card_ + "/NaviParamsFile/OldDest.pxd"));

    // The alternatives button of the map: planned again from the car, the alternatives screen.
    const NaviRouteCommandProbe chosen = Run(NAVI_ROUTE_SELECT, 568);
    // (The button of the frequent places comes last below: it moves the destination.)
    EXPECT_EQ(chosen.result, 578);
    EXPECT_EQ(chosen.currentScreen, 578);
    EXPECT_EQ(chosen.routes, 4);
    // While they are shown the planner holds none of them; the shortest, chosen again from the
    // map, becomes the route and the map comes back.
    EXPECT_EQ(chosen.present, 0);
    Choose(1);
    const NaviRouteCommandProbe shortest = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(shortest.currentScreen, 568);
    EXPECT_EQ(shortest.present, 1);
    EXPECT_EQ(shortest.selected, 1);
    EXPECT_EQ(shortest.routeDigest, chosen.slotDigest[1]);

    // Backed up in RouteBak.pxd, cleared, restored; the backup lasts the run, so a second
    // restore brings the same route again.
    EXPECT_EQ(Run(NAVI_ROUTE_BACKUP_SAVE).result, 1);
    EXPECT_TRUE(std::filesystem::exists(card_ + "/NaviParamsFile/RouteBak.pxd"));
    EXPECT_EQ(Run(NAVI_ROUTE_CLEAR).present, 0);
    const NaviRouteCommandProbe back = Run(NAVI_ROUTE_BACKUP_RESTORE);
    EXPECT_EQ(back.result, 1);
    EXPECT_EQ(back.present, 1);
    EXPECT_EQ(back.routeDigest, shortest.routeDigest);
    const NaviRouteCommandProbe again = Run(NAVI_ROUTE_BACKUP_RESTORE);
    EXPECT_EQ(again.result, 1);
    EXPECT_EQ(again.routeDigest, shortest.routeDigest);

    // The frequent places' list: its first place (the card's home) as the destination from the
    // car, four alternatives.
    const NaviRouteCommandProbe home = Run(NAVI_ROUTE_FROM_SCREEN, 603, 0);
    EXPECT_EQ(home.result, 578);
    EXPECT_EQ(home.routes, 4);
    EXPECT_NE(home.destinationX, p_[4]);
    EXPECT_EQ(home.startX, back.startX);
}

// The backup replaces RouteBak.pxd whole or not at all, and a backup that could not be written
// is none: when the card fills during a later backup, the older file (another route) is not
// taken for it; a restore leaves no route rather than the wrong one.
TEST_F(RouteCommandsEndToEnd, AFailedBackupRestoresNoOlderRoute) {
    if (!Start()) GTEST_SKIP() << skip_;
    const NaviRouteCommandProbe first = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(first.present, 1);
    ASSERT_EQ(Run(NAVI_ROUTE_BACKUP_SAVE).result, 1);
    const auto file = card_ + "/NaviParamsFile/RouteBak.pxd";
    const auto written = std::filesystem::file_size(file);
    // The shortest of the alternatives becomes the route.
    ASSERT_EQ(Run(NAVI_ROUTE_SELECT, 568).result, 578);
    Choose(1);
    const NaviRouteCommandProbe other = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(other.present, 1);
    ASSERT_NE(other.routeDigest, first.routeDigest);
    {
        fullcard::FileSizeLimit full(64);
        EXPECT_EQ(Run(NAVI_ROUTE_BACKUP_SAVE).result, 0);
    }
    // The older file is untouched, no copy is left beside it.
    EXPECT_EQ(std::filesystem::file_size(file), written);
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
    const NaviRouteCommandProbe back = Run(NAVI_ROUTE_BACKUP_RESTORE);
    EXPECT_EQ(back.result, 0);
    EXPECT_EQ(back.present, 0);
    EXPECT_EQ(back.routeDigest, 0u);
}

// The map's alternatives button, tapped: the four routes planned from the car are shown (the
// planner holds none meanwhile; the map draws them in the route's colour); the one tapped becomes
// the route at once and the map comes back. From a list of places the same screen leads to the
// overview, which takes the chosen route with its criterion and keeps the single-route box.
TEST_F(RouteCommandsEndToEnd, TheAlternativesAreShownAndTheTappedOneBecomesTheRoute) {
    if (!Start()) GTEST_SKIP() << skip_;
    if (Run(NAVI_ROUTE_READ).currentScreen != 568) Tap(400, 240); // past the start-up notice
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 568);
    Tap(591, 448); // the main map's alternatives button
    const NaviRouteCommandProbe shown = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(shown.currentScreen, 578);
    EXPECT_EQ(shown.routes, 4);
    EXPECT_EQ(shown.present, 0);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_NE(shown.slotDigest[k], 0u) << k;
    EXPECT_GT(RoutePixelsRightOfPanel(), 200);
    Choose(2);
    const NaviRouteCommandProbe chosen = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(chosen.currentScreen, 568);
    EXPECT_EQ(chosen.present, 1);
    EXPECT_EQ(chosen.selected, 2);
    EXPECT_EQ(chosen.routeDigest, shown.slotDigest[2]);

    // From the frequent places' list: the single-route box ticked, the expressway route chosen,
    // the overview, then guidance.
    const NaviRouteCommandProbe listed = Run(NAVI_ROUTE_FROM_SCREEN, 603, 0);
    ASSERT_EQ(listed.currentScreen, 578);
    EXPECT_EQ(listed.present, 0);
    const uint8_t single = listed.singleRoute;
    TapOptionBox();
    EXPECT_EQ(Run(NAVI_ROUTE_READ).singleRoute, single) << "kept until the screen is left";
    Choose(3);
    const NaviRouteCommandProbe overview = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(overview.currentScreen, 579);
    EXPECT_EQ(overview.present, 1);
    EXPECT_EQ(overview.routeDigest, listed.slotDigest[3]);
    EXPECT_EQ(overview.requestCriterion, 2u);
    EXPECT_EQ(overview.singleRoute, single != 0 ? 0 : 1);
    EXPECT_GT(RoutePixelsRightOfPanel(), 200);
    StartGuidance();
    const NaviRouteCommandProbe guided = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(guided.currentScreen, 568);
    EXPECT_EQ(guided.present, 1);
    EXPECT_EQ(guided.routeDigest, overview.routeDigest);
}

// The alternatives screen empties the planner's route while it shows: leaving it by a shared map
// button (the GPS button, whose screen goes back to the map) takes the selected alternative
// with it, so the map does not come back without a route.
TEST_F(RouteCommandsEndToEnd, LeavingTheAlternativesByAMapButtonKeepsTheSelectedRoute) {
    if (!Start()) GTEST_SKIP() << skip_;
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 568);
    Tap(591, 448); // the main map's alternatives button
    const NaviRouteCommandProbe shown = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(shown.currentScreen, 578);
    ASSERT_EQ(shown.present, 0);
    ASSERT_GE(shown.selected, 0);
    Tap(758, 216); // the shared GPS button
    const NaviRouteCommandProbe left = Run(NAVI_ROUTE_READ);
    EXPECT_NE(left.currentScreen, 578);
    EXPECT_EQ(left.present, 1);
    EXPECT_EQ(left.routeDigest, shown.slotDigest[shown.selected]);
}

TEST_F(RouteCommandsEndToEnd, AReplacedViaPointIsAskedForAndCheckedAndAFailedPlanPutsAllBack) {
    if (!Start()) GTEST_SKIP() << skip_;
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_ALTERNATIVES, 568, 0);
    ASSERT_EQ(planned.routes, 4);

    // Twenty metres north of the destination: asked, then refused as too close.
    const int32_t near = 20 * 32; // about 20 m of latitude
    NaviRouteCommandProbe asked = Run(NAVI_ROUTE_VIA, 571, 0, p_[4], p_[5] + near);
    ASSERT_EQ(asked.currentScreen, 613);
    EXPECT_EQ(std::u16string(asked.message), u"当前存在经由地,您是否要重新计算路径?");
    Tap(asked.yesX, asked.yesY);
    NaviRouteCommandProbe refused = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(refused.currentScreen, 613);
    EXPECT_EQ(std::u16string(refused.message), u"经由地与目的地太近!");
    EXPECT_EQ(refused.viaX, p_[2]);
    EXPECT_EQ(refused.viaY, p_[3]);
    EXPECT_EQ(refused.startX, planned.startX);
    EXPECT_EQ(refused.routeDigest, planned.routeDigest);
    Tap(refused.yesX, refused.yesY); // OK
    EXPECT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 571);

    // Far out at sea: no road near the new via point, so the plan fails; the points and the
    // route of the selected (here the first) alternative come back.
    asked = Run(NAVI_ROUTE_VIA, 571, 0, p_[2] + 20000000, p_[3]);
    ASSERT_EQ(asked.currentScreen, 613);
    Tap(asked.yesX, asked.yesY);
    const NaviRouteCommandProbe failed = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(std::u16string(failed.message), u"目的地离道路太远!");
    EXPECT_EQ(failed.viaValid, 1);
    EXPECT_EQ(failed.viaX, p_[2]);
    EXPECT_EQ(failed.viaY, p_[3]);
    EXPECT_EQ(failed.startX, planned.startX);
    EXPECT_EQ(failed.present, 1);
    EXPECT_EQ(failed.routes, 4);
    EXPECT_EQ(failed.routeDigest, planned.slotDigest[0]);

    // Answering no leaves points and route as they are.
    Tap(failed.yesX, failed.yesY);
    asked = Run(NAVI_ROUTE_VIA, 571, 0, (p_[2] + p_[4]) / 2, (p_[3] + p_[5]) / 2);
    ASSERT_EQ(asked.currentScreen, 613);
    Tap(asked.noX, asked.noY);
    const NaviRouteCommandProbe kept = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(kept.currentScreen, 571);
    EXPECT_EQ(kept.viaX, p_[2]);
    EXPECT_EQ(kept.routeDigest, failed.routeDigest);

    // Yes to a via point between the old one and the destination: planned over it.
    asked = Run(NAVI_ROUTE_VIA, 571, 0, (p_[2] + p_[4]) / 2, (p_[3] + p_[5]) / 2);
    Tap(asked.yesX, asked.yesY);
    const NaviRouteCommandProbe replanned = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(replanned.viaX, (p_[2] + p_[4]) / 2);
    EXPECT_EQ(replanned.routes, 4);
    ASSERT_EQ(replanned.currentScreen, 578);
    Choose(0);
    const NaviRouteCommandProbe taken = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(taken.currentScreen, 579);
    EXPECT_EQ(taken.present, 1);
    EXPECT_EQ(taken.routeDigest, replanned.slotDigest[0]);
    EXPECT_NE(taken.routeDigest, planned.slotDigest[0]);
}

// An avoid point on a road the route drives: the road is found at the point, blocked, and the
// plans go round it; the new position becomes a map position (kind 1), which the next plan finds
// again on the map drawn around it. Replacing it asks first.
TEST_F(RouteCommandsEndToEnd, AnAvoidPointTakesTheRouteOffItsRoad) {
    if (!Start()) GTEST_SKIP() << skip_;
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_ALTERNATIVES, 568, 0);
    ASSERT_EQ(planned.routes, 4);
    ASSERT_NE(planned.middleLink, 0);
    auto look = [&](int32_t command, int32_t screen, int32_t x, int32_t y) {
        NaviRouteCommandProbe p{};
        p.command = command;
        p.screen = screen;
        p.x = x;
        p.y = y;
        p.lookCell = planned.middleCell;
        p.lookLink = planned.middleLink;
        auto fn = LoadedEntry<int32_t (*)(NaviRouteCommandProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeRouteCommand");
        intptr_t ok = 0;
        EXPECT_TRUE(fn != nullptr && HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        return p;
    };
    EXPECT_EQ(look(NAVI_ROUTE_READ, 0, 0, 0).routeUsesLink, 1);

    const NaviRouteCommandProbe asking =
        look(NAVI_ROUTE_AVOID, 571, planned.middleX, planned.middleY);
    EXPECT_EQ(asking.avoidCount, 1);
    EXPECT_EQ(asking.avoidKind, 1);
    EXPECT_GE(asking.avoidedLinks, 1);
    EXPECT_EQ(asking.routes, 4);
    ASSERT_EQ(asking.currentScreen, 578);
    Choose(0);
    const NaviRouteCommandProbe avoided = look(NAVI_ROUTE_READ, 0, 0, 0);
    ASSERT_EQ(avoided.present, 1);
    EXPECT_EQ(avoided.routeUsesLink, 0);

    const NaviRouteCommandProbe again = look(NAVI_ROUTE_ALTERNATIVES, 568, 0, 0);
    EXPECT_EQ(again.result, 0);
    EXPECT_GE(again.avoidedLinks, 1);
    EXPECT_EQ(again.routeUsesLink, 0);

    const NaviRouteCommandProbe asked = look(NAVI_ROUTE_AVOID, 571, p_[2], p_[3] + 100000);
    ASSERT_EQ(asked.currentScreen, 613);
    EXPECT_EQ(std::u16string(asked.message), u"当前存在回避地,您是否要重新计算路径?");
    Tap(asked.noX, asked.noY);
    const NaviRouteCommandProbe kept = look(NAVI_ROUTE_READ, 0, 0, 0);
    EXPECT_EQ(kept.routeDigest, again.routeDigest);
    EXPECT_EQ(kept.routeUsesLink, 0);
}

// The avoid point comes back with its navigation: when the saved route's bytes are damaged, the
// next start plans again from the saved points with the avoided road built from the avoid point
// (the route commands' avoided links, which the start-up hands to the parameter files).
TEST_F(RouteCommandsEndToEnd, ARestoredNavigationPlannedAgainKeepsAvoidingItsRoad) {
    if (!Start()) GTEST_SKIP() << skip_;
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_ALTERNATIVES, 568, 0);
    ASSERT_EQ(planned.routes, 4);
    ASSERT_NE(planned.middleLink, 0);
    auto look = [&](int32_t command, int32_t screen, int32_t x, int32_t y) {
        NaviRouteCommandProbe p{};
        p.command = command;
        p.screen = screen;
        p.x = x;
        p.y = y;
        p.lookCell = planned.middleCell;
        p.lookLink = planned.middleLink;
        auto fn = LoadedEntry<int32_t (*)(NaviRouteCommandProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeRouteCommand");
        intptr_t ok = 0;
        EXPECT_TRUE(fn != nullptr && HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        return p;
    };
    ASSERT_EQ(look(NAVI_ROUTE_AVOID, 571, planned.middleX, planned.middleY).currentScreen, 578);
    Choose(0);
    const NaviRouteCommandProbe avoided = look(NAVI_ROUTE_READ, 0, 0, 0);
    ASSERT_EQ(avoided.present, 1);
    ASSERT_EQ(avoided.routeUsesLink, 0);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    // The route's bytes in RouteTemp.pxd damaged: their digest no longer matches.
    const std::string path = card_ + "/NaviParamsFile/RouteTemp.pxd";
    std::vector<char> file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(file.size(), 300u);
    file[252 + 20] = char(file[252 + 20] ^ 0x40);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.data(), std::streamsize(file.size()));
    }
    ASSERT_TRUE(StartThroughStartUp());
    const NaviRouteCommandProbe again = look(NAVI_ROUTE_READ, 0, 0, 0);
    EXPECT_EQ(again.present, 1);
    EXPECT_EQ(again.avoidCount, 1);
    EXPECT_GE(again.avoidedLinks, 1);
    EXPECT_EQ(again.routeUsesLink, 0) << "planned again over the avoided road";
}

// A failed plan after a replaced via point, with no alternatives kept to go back to: the route
// is cleared rather than read from an empty slot; the points come back.
TEST_F(RouteCommandsEndToEnd, AFailedPlanWithNoAlternativesKeptLeavesNoRoute) {
    if (!Start()) GTEST_SKIP() << skip_;
    const NaviRouteCommandProbe before = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(before.present, 1);
    ASSERT_EQ(before.slotDigest[0], 0u) << "no alternative kept after the start-up";
    const NaviRouteCommandProbe asked = Run(NAVI_ROUTE_VIA, 571, 0, p_[2] + 20000000, p_[3]);
    ASSERT_EQ(asked.currentScreen, 613);
    Tap(asked.yesX, asked.yesY);
    const NaviRouteCommandProbe failed = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(std::u16string(failed.message), u"目的地离道路太远!");
    EXPECT_EQ(failed.present, 0);
    EXPECT_EQ(failed.viaX, p_[2]);
    EXPECT_EQ(failed.viaY, p_[3]);
}

// A new start while a destination is set is asked for: no puts the car there without a plan and
// goes back to the map; yes plans the alternatives from there.
TEST_F(RouteCommandsEndToEnd, ANewStartIsAskedFor) {
    if (!Start()) GTEST_SKIP() << skip_;
    // Halfway from the via point to the destination: a road position away from both.
    const int32_t x = (p_[2] + p_[4]) / 2, y = (p_[3] + p_[5]) / 2;
    NaviRouteCommandProbe asked = Run(NAVI_ROUTE_START, 571, 0, x, y);
    ASSERT_EQ(asked.currentScreen, 613);
    EXPECT_EQ(std::u16string(asked.message), u"当前存在目的地,您是否要重新计算路径?");
    Tap(asked.noX, asked.noY);
    const NaviRouteCommandProbe no = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(no.currentScreen, 568);
    EXPECT_EQ(no.present, 0);
    EXPECT_EQ(no.startX, x);
    EXPECT_EQ(no.startY, y);

    // The destination is gone now: the next start is put without a question.
    const NaviRouteCommandProbe direct = Run(NAVI_ROUTE_START, 571, 0, p_[0], p_[1]);
    EXPECT_EQ(direct.currentScreen, 568);
    EXPECT_EQ(direct.startX, p_[0]);
    EXPECT_EQ(direct.present, 0);

    // The destination button of a point screen: from the car to the point, four alternatives.
    const NaviRouteCommandProbe toPoint = Run(NAVI_ROUTE_FROM_SCREEN, 571, 0, p_[4], p_[5]);
    EXPECT_EQ(toPoint.result, 578);
    EXPECT_EQ(toPoint.currentScreen, 578);
    EXPECT_EQ(toPoint.routes, 4);
    EXPECT_EQ(toPoint.destinationX, p_[4]);
    EXPECT_EQ(toPoint.startX, p_[0]);

    // Yes: planned from the new start.
    asked = Run(NAVI_ROUTE_START, 571, 0, x, y);
    ASSERT_EQ(asked.currentScreen, 613);
    Tap(asked.yesX, asked.yesY);
    const NaviRouteCommandProbe yes = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(yes.currentScreen, 578);
    EXPECT_EQ(yes.routes, 4);
    EXPECT_EQ(yes.startX, x);
    EXPECT_EQ(yes.startY, y);
    EXPECT_NE(yes.slotDigest[0], toPoint.slotDigest[0]);
    Choose(0);
    const NaviRouteCommandProbe taken = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(taken.present, 1);
    EXPECT_EQ(taken.routeDigest, yes.slotDigest[0]);
}

// The border roads as stars (the kit's border_stars.py: 22 roads meeting at each of the three
// points) and ten avoid points from the card's settings, with the route details current (the one
// screen that keeps more than one avoid point): 60 border roads and 10 avoided roads meet a table
// of 64 entries, which fills and no further; the run log tells how many were dropped. The route
// runs on a road of its own and is planned.
TEST_F(RouteCommandsEndToEnd, BorderRoadsAndTenAvoidPointsFillTheAvoidedTableAndNoMore) {
    namespace fs = std::filesystem;
    LayCardCopy(SampleCardTemplate(), card_, true);
    ASSERT_FALSE(HasFatalFailure());
    const std::string osm = card_ + ".stars.osm", map = card_ + ".stars";
    int rc = 0;
    std::string points =
        RunCommand(OracleCommand("tools/routekit/border_stars.py") + " '" + osm + "'", &rc);
    ASSERT_EQ(rc, 0) << points;
    while (!points.empty() && points.back() == '\n')
        points.pop_back();
    fs::create_directories(map);
    ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/osmkit/make_osm_map '" + osm + "' '" + map +
                           "' > /dev/null 2>&1")
                              .c_str()),
              0);
    for (const char* file : {"NAVIMAP.PXD", "NAVIBG.PXD", "NAVIROAD.PXD", "NAVIPOI.PXD",
                             "NAVICODE.PXD", "NAVIPIC.PXD"})
        fs::copy_file(map + "/" + file, card_ + "/" + file, fs::copy_options::overwrite_existing);
    ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card_ +
                           "' --route-points " + points)
                              .c_str()),
              0);
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    ASSERT_EQ(Run(NAVI_ROUTE_READ).avoidCount, 10);
    ASSERT_EQ(Run(NAVI_ROUTE_SWITCH, 636).currentScreen, 636);
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_ALTERNATIVES, 636, 0);
    EXPECT_EQ(planned.result, 0);
    EXPECT_EQ(planned.routes, 4);
    EXPECT_EQ(planned.avoidCount, 10);
    EXPECT_EQ(planned.avoidedLinks, 64);
    std::ifstream in(logs + "/debug_output.log");
    std::string full;
    for (std::string line; std::getline(in, line);)
        if (line.find("the avoided-link table is full") != std::string::npos) full = line;
    EXPECT_NE(full.find("(64 entries), 6 roads dropped"), std::string::npos) << full;
}

// With the single-route setting one route is planned (kept in slot 0); then the route overview
// opens, or, with the straight-to-the-map setting, the main map. The settings come from the
// card's NaviParams.pxd.
TEST_F(RouteCommandsEndToEnd, TheSingleRouteSettingPlansOneRouteAndOpensTheOverviewOrTheMap) {
    for (int toMap = 0; toMap < 2; ++toMap) {
        SCOPED_TRACE(toMap);
        if (HarnessRunning()) {
            ASSERT_TRUE(HarnessStop(nullptr));
        }
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_);
        skip_ = LayDriveCard(card_, &points_, p_);
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card_ +
                               "' --route-options 1 " + std::to_string(toMap))
                                  .c_str()),
                  0);
        ASSERT_TRUE(StartThroughStartUp());
        PastTheStartUpScreens();
        const NaviRouteCommandProbe one = Run(NAVI_ROUTE_FROM_SCREEN, 571, 0, p_[4], p_[5]);
        EXPECT_EQ(one.result, toMap ? 568 : 579);
        EXPECT_EQ(one.currentScreen, toMap ? 568 : 579);
        EXPECT_EQ(one.routes, 1);
        EXPECT_EQ(one.selected, 0);
        EXPECT_EQ(one.present, 1);
        EXPECT_EQ(one.slotDigest[0], one.routeDigest);
        // The alternatives button asks for four all the same.
        const NaviRouteCommandProbe four = Run(NAVI_ROUTE_SELECT, 568);
        EXPECT_EQ(four.result, 578);
        EXPECT_EQ(four.routes, 4);
    }
}

// With the straight-to-the-map setting (and four alternatives) the alternative tapped is the
// route at once, with its criterion, and the map comes back; Back instead goes to the screen that
// opened the alternatives with the one selected installed.
TEST_F(RouteCommandsEndToEnd, TheStraightToTheMapSettingSkipsTheOverview) {
    skip_ = LayDriveCard(card_, &points_, p_);
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card_ +
                           "' --route-options 0 1")
                              .c_str()),
              0);
    ASSERT_TRUE(StartThroughStartUp());
    PastTheStartUpScreens();
    const NaviRouteCommandProbe shown = Run(NAVI_ROUTE_FROM_SCREEN, 571, 0, p_[4], p_[5]);
    ASSERT_EQ(shown.currentScreen, 578);
    EXPECT_EQ(shown.routes, 4);
    EXPECT_EQ(shown.skipOverview, 1);
    Choose(1);
    const NaviRouteCommandProbe chosen = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(chosen.currentScreen, 568);
    EXPECT_EQ(chosen.present, 1);
    EXPECT_EQ(chosen.selected, 1);
    EXPECT_EQ(chosen.requestCriterion, 8u);
    EXPECT_EQ(chosen.routeDigest, shown.slotDigest[1]);

    const NaviRouteCommandProbe again = Run(NAVI_ROUTE_FROM_SCREEN, 571, 0, p_[4], p_[5]);
    ASSERT_EQ(again.currentScreen, 578);
    ASSERT_GE(again.selected, 0);
    Tap(50, 34); // Back
    const NaviRouteCommandProbe back = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(back.currentScreen, 571);
    EXPECT_EQ(back.present, 1);
    EXPECT_EQ(back.routeDigest, again.slotDigest[again.selected]);
}

size_t SoundClips(const std::string& logs) {
    size_t n = 0;
    if (std::filesystem::exists(logs + "/sound"))
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(logs + "/sound"))
            ++n;
    return n;
}

// The sample drive's straight legs (beside the roads, not on them: the car keeps leaving
// whatever route it is given), replayed through the GPS port, leave the drive card's route at
// once (the route starts elsewhere): the fix handler re-routes from the car, at most once in
// 5 s, every fourth time over the whole leg; each re-route is spoken, and the last one leaves
// the route starting at the car, kept as the one alternative. No hand-over of GPS bytes is
// dropped.
TEST_F(RouteCommandsEndToEnd, TheDriveIsReroutedFromTheFixHandler) {
    skip_ = LayDriveCard(card_, &points_, p_);
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    {
        const gpskit::DriveSpec legs = gpskit::SampleCardDrive();
        std::ofstream replay(card_ + "/" + gpskit::SAMPLE_DRIVE_FILE,
                             std::ios::binary | std::ios::trunc);
        replay << gpskit::DriveNmea(gpskit::MakeDrive(legs), legs);
        ASSERT_TRUE(replay.good());
    }
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    PastTheStartUpScreens();
    const NaviRouteCommandProbe before = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(before.currentScreen, 568);
    ASSERT_EQ(before.present, 1);
    const size_t clips = SoundClips(logs);
    for (int s = 0; s < 260 && HarnessRunning(); ++s)
        HarnessAdvance(1000);
    const NaviRouteCommandProbe after = Run(NAVI_ROUTE_READ);
    const std::vector<Reroute> reroutes = Reroutes(logs);
    ASSERT_GE(reroutes.size(), 8u);
    // Four minutes at most once in 5 s.
    EXPECT_LE(reroutes.size(), 260u / 5);
    int32_t planned = 0;
    for (size_t i = 0; i < reroutes.size(); ++i) {
        EXPECT_EQ(reroutes[i].whole, i % 4 == 3) << i;
        planned += reroutes[i].result == 0;
    }
    EXPECT_GE(planned, 4);
    EXPECT_GE(SoundClips(logs), clips + 1) << "the re-route prompt reached the customer library";
    EXPECT_NE(after.routeDigest, before.routeDigest);
    EXPECT_EQ(after.present, 1);
    const Reroute& last = reroutes.back();
    if (last.result == 0) {
        EXPECT_EQ(after.startX, last.x);
        EXPECT_EQ(after.startY, last.y);
        EXPECT_EQ(after.routes, 1);
        EXPECT_EQ(after.selected, 0);
        EXPECT_EQ(after.slotDigest[0], after.routeDigest);
    }
    EXPECT_EQ(after.droppedChunks, 0u);
}

// A re-plan takes under a millisecond, so no window shows the busy notice for long; the planner
// itself reports as each leg of a re-plan begins, and the frame presented at that moment shows
// the notice's box, white with its dark text. Before the drive no frame shows it.
TEST_F(RouteCommandsEndToEnd, TheBusyNoticeIsOnScreenWhileTheCarIsRerouted) {
    skip_ = LayDriveCard(card_, &points_, p_);
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    {
        const gpskit::DriveSpec legs = gpskit::SampleCardDrive();
        std::ofstream replay(card_ + "/" + gpskit::SAMPLE_DRIVE_FILE,
                             std::ios::binary | std::ios::trunc);
        replay << gpskit::DriveNmea(gpskit::MakeDrive(legs), legs);
        ASSERT_TRUE(replay.good());
    }
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    HarnessTap(400, 240); // past the start-up notice
    auto watch = LoadedEntry<int32_t (*)(NaviReplanWatch*)>(NaviProbedLibraryPath(),
                                                            "NaviProbeWatchReplans");
    ASSERT_NE(watch, nullptr);
    NaviReplanWatch w{};
    w.on = 1;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(watch(&w)); }));
    EXPECT_EQ(w.shownNow, 0) << "the map before the drive";
    for (int s = 0; s < 40 && HarnessRunning(); ++s)
        HarnessAdvance(1000);
    w.on = 0;
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(watch(&w)); }, &ok));
    ASSERT_EQ(ok, 1);
    const size_t reroutes = Reroutes(logs).size();
    ASSERT_GE(reroutes, 2u);
    // Every re-route plans at least the car's leg, each time below the notice.
    EXPECT_GE(size_t(w.looked), reroutes);
    EXPECT_EQ(w.notice, w.looked) << "most white " << w.whitest << ", most dark " << w.darkest;
    // The next frame, the map again, has no notice.
    HarnessAdvance(1000);
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(watch(&w)); }));
    EXPECT_EQ(w.shownNow, 0) << "the notice stays after the re-route";
}

// On a screen other than the map screens the car is never re-routed.
TEST_F(RouteCommandsEndToEnd, NoRerouteOnOtherScreens) {
    skip_ = LayDriveCard(card_, &points_, p_);
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    HarnessTap(400, 240);
    const NaviRouteCommandProbe before = Run(NAVI_ROUTE_SWITCH, 633);
    ASSERT_EQ(before.currentScreen, 633);
    for (int s = 0; s < 120 && HarnessRunning(); ++s)
        HarnessAdvance(1000);
    EXPECT_TRUE(Reroutes(logs).empty());
    const NaviRouteCommandProbe after = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(after.currentScreen, 633);
    EXPECT_EQ(after.routeDigest, before.routeDigest);
}

} // namespace test_route_commands_e2e
