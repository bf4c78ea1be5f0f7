// The gesture, GPS status and track browse screens through the real start-up on the sample card,
// every stroke and tap as the port delivers it: vertical strokes zoom, circles set the volume or
// ask for home and work; the GPS button opens the receiver's view and back returns; the track
// browse map shows its greyed buttons, its key 13 and its back button.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include "port/win_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_map_screens_e2e {

using Probe = NaviMapScreensProbe;

constexpr int32_t kMainMap = 568, kGesture = 567, kBrowse = 569, kGpsStatus = 589;
constexpr int32_t kMessageBox = 613;
constexpr int32_t kMainMapGps = 16 + 8; // the shared GPS button after the main map's 16

class MapScreensEndToEnd : public HarnessCardTest {
protected:
    bool Start(const std::function<void(ConfigWriter*)>& configure = nullptr) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        if (configure) configure(config.get());
        if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
            CFGKIT_OK)
            return false;
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0) || !StartThroughStartUp()) return false;
        HarnessAdvance(500);
        if (Read().screen == 632) Tap(0); // the start-up notice's accept
        const int32_t screen = Read().screen;
        EXPECT_EQ(screen, kMainMap);
        return screen == kMainMap;
    }
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeMapScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static Probe Tap(int32_t index) {
        const Probe p = Read();
        HarnessTap(p.centreX[index], p.centreY[index]);
        HarnessAdvance(200);
        return Read();
    }
    static Probe OpenRow(int32_t id, int32_t from, int32_t param) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                      "NaviProbeOpenScreenRow");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(id, from, param)); }, &ok);
        EXPECT_EQ(ok, 1);
        HarnessAdvance(200);
        return Read();
    }
    // A stroke through the points, pen down at the first and up at the last, then the gesture's
    // pause and the map's return.
    static Probe Stroke(const std::vector<std::pair<int, int>>& points) {
        HarnessPen(port::kPenDown, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i)
            HarnessPen(port::kPenMove, points[i].first, points[i].second);
        HarnessPen(port::kPenUp, points.back().first, points.back().second);
        HarnessAdvance(300);
        return Read();
    }
    static std::vector<std::pair<int, int>> Line(int x0, int y0, int x1, int y1) {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i <= 12; ++i)
            p.push_back({x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * i / 12});
        return p;
    }
    // A full circle around (cx, cy) starting at the top; clockwise on the screen when cw.
    static std::vector<std::pair<int, int>> Circle(int cx, int cy, int r, bool cw) {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i <= 36; ++i) {
            const double a = (cw ? 1 : -1) * i * 2 * M_PI / 36;
            p.push_back(
                {cx + int(std::lround(r * std::sin(a))), cy - int(std::lround(r * std::cos(a)))});
        }
        return p;
    }
};

TEST_F(MapScreensEndToEnd, VerticalStrokesZoomAndTheMapReturns) {
    ASSERT_TRUE(Start());
    const Probe before = Read();
    // A finger never draws a perfectly straight line: the recogniser wants some width.
    Probe p = Stroke(Line(400, 140, 410, 320)); // down: zoom out
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.scaleLevel, before.scaleLevel + 1) << p.gestureCode;
    p = Stroke(Line(410, 320, 400, 140)); // up: zoom in
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.scaleLevel, before.scaleLevel);
    // A scribble too small for a gesture leaves the scale alone.
    p = Stroke(Line(400, 200, 430, 200));
    EXPECT_EQ(p.scaleLevel, before.scaleLevel);
}

TEST_F(MapScreensEndToEnd, CirclesSetTheVolumeUnderOptionZero) {
    ASSERT_TRUE(Start([](ConfigWriter* c) { ConfigSetNumber(c, "GestureScreenOption", 0); }));
    const Probe before = Read();
    // Clockwise (101) is louder under option 0, counter-clockwise (100) quieter.
    Probe p = Stroke(Circle(400, 220, 90, true));
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_GT(p.volume, before.volume);
    const int32_t louder = p.volume;
    p = Stroke(Circle(400, 220, 90, false));
    EXPECT_LT(p.volume, louder);
}

TEST_F(MapScreensEndToEnd, UnderOptionOneACircleWithoutHomeOffersToSetIt) {
    ASSERT_TRUE(Start([](ConfigWriter* c) { ConfigSetNumber(c, "GestureScreenOption", 1); }));
    const Probe before = Read();
    // Counter-clockwise (100) is "home" under option 1; the sample has no home: the question box.
    Probe p = Stroke(Circle(400, 220, 90, false));
    EXPECT_EQ(p.volume, before.volume);
    EXPECT_EQ(p.gestureRoutePending, 0);
    EXPECT_EQ(p.screen, kMessageBox);
}

TEST_F(MapScreensEndToEnd, TheGpsButtonOpensTheStatusScreenAndBackReturns) {
    ASSERT_TRUE(Start());
    Probe p = Read();
    ASSERT_EQ(p.enabled[kMainMapGps], 1);
    p = Tap(kMainMapGps);
    ASSERT_EQ(p.screen, kGpsStatus);
    EXPECT_EQ(p.gpsStatusOrigin, kMainMap);
    EXPECT_EQ(p.trackBrowseActive, 0);
    HarnessAdvance(1000); // one heartbeat: the fast tick repaints
    p = Read();
    const std::u16string code = p.gpsLines[3];
    EXPECT_EQ(code.substr(0, 4), u"Q码: ");
    EXPECT_EQ(code.size(), 4u + 9u) << "nine characters of the car's location code";
    EXPECT_EQ(std::u16string(p.gpsLines[0]).substr(0, 5), u"卫星颗数:");
    EXPECT_EQ(std::u16string(p.gpsLines[1]).substr(0, 2), u"时间");
    p = Tap(0); // back
    EXPECT_EQ(p.screen, kMainMap);
}

TEST_F(MapScreensEndToEnd, TheTrackBrowseMapGreysItsMenusAndBackLeavesBrowsing) {
    ASSERT_TRUE(Start());
    Probe p = OpenRow(kBrowse, 596, 0);
    ASSERT_EQ(p.screen, kBrowse);
    EXPECT_EQ(p.trackBrowseActive, 1);
    EXPECT_EQ(p.state[0], 3) << "tools";
    EXPECT_EQ(p.state[2], 3) << "route menu";
    p = Tap(0);
    EXPECT_EQ(p.screen, kBrowse) << "a greyed button does nothing";
    HarnessAdvance(10500);
    EXPECT_EQ(Read().browseCollapsed, 1) << "folded after 10 s";
    HarnessTap(400, 200); // a tap on the map unfolds
    HarnessAdvance(200);
    EXPECT_EQ(Read().browseCollapsed, 0);
    p = Tap(1);
    EXPECT_EQ(p.trackBrowseActive, 0);
    EXPECT_EQ(p.screen, 596);
}

class SimulationEndToEnd : public MapScreensEndToEnd {
protected:
    // A junction's panel covers the buttons while it is shown: hidden first (control 10). A
    // picture decoded between pen-down and pen-up covers them again (the tap is refused): then
    // once more, until the speed or the pause shows the command ran.
    static Probe TapPastThePanel(int32_t control) {
        Probe p = Read();
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (p.enabled[10] == 1 && p.simPanelShown == 1) p = Tap(10);
            const Probe before = p;
            p = Tap(control);
            if (p.demoSpeed != before.demoSpeed || p.demoPaused != before.demoPaused) break;
        }
        return p;
    }
    // The drive card past its start-up screens, the route planned; empty or why it cannot run.
    std::string StartOnTheDriveCard() {
        std::string points;
        int32_t p[6] = {};
        const std::string skip = LayDriveCard(card_, &points, p);
        if (!skip.empty()) return skip;
        EXPECT_TRUE(StartThroughStartUp());
        PastTheStartUpScreens();
        return "";
    }
};

TEST_F(SimulationEndToEnd, TheSpeedStepsGreyAtTheEndsPauseAndStopReturnsTheMap) {
    const std::string skip = StartOnTheDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_EQ(Read().routePresent, 1);
    Probe p = OpenRow(570, 633, 0);
    ASSERT_EQ(p.screen, 570);
    EXPECT_EQ(p.simRunning, 1);
    EXPECT_EQ(p.demoSpeed, 4);
    EXPECT_EQ(p.gpsFixState, 2) << "the demonstration feeds the positions";
    // The drive starts at a junction with a picture: its panel covers the speed buttons until
    // it is hidden (control 10).
    if (p.enabled[10] == 1) {
        EXPECT_EQ(p.enabled[0], 0);
        p = Tap(10);
        EXPECT_EQ(p.simPanelShown, 0);
    }
    // Slower (0) twice, then faster (2) to the top: the speeds and the greyed ends.
    struct Step {
        int32_t control, speed, slowerState, fasterState;
    } steps[] = {{0, 2, 0, 0}, {0, 1, 3, 0}, {0, 1, 3, 0},  {2, 2, 0, 0},
                 {2, 4, 0, 0}, {2, 8, 0, 0}, {2, 16, 0, 3}, {2, 16, 0, 3}};
    for (const Step& s : steps) {
        p = TapPastThePanel(s.control);
        EXPECT_EQ(p.demoSpeed, s.speed) << s.control;
        EXPECT_EQ(p.state[0] == 3 ? 3 : 0, s.slowerState) << s.speed;
        EXPECT_EQ(p.state[2] == 3 ? 3 : 0, s.fasterState) << s.speed;
    }
    // The car moves on at 16; paused it stands and both speed buttons are greyed.
    const Probe moving = Read();
    HarnessAdvance(3000);
    p = Read();
    EXPECT_TRUE(p.carX != moving.carX || p.carY != moving.carY) << "driving at 16";
    p = TapPastThePanel(3);
    EXPECT_EQ(p.demoPaused, 1);
    const Probe paused = p;
    HarnessAdvance(3000);
    p = Read();
    EXPECT_EQ(p.carX, paused.carX);
    EXPECT_EQ(p.carY, paused.carY);
    EXPECT_EQ(p.state[0], 3);
    EXPECT_EQ(p.state[2], 3);
    EXPECT_EQ(p.pausedX, paused.carX) << "the paused view is drawn around the car";
    p = Tap(3);
    EXPECT_EQ(p.demoPaused, 0);
    p = Tap(4);
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.simRunning, 0);
    EXPECT_NE(p.gpsFixState, 2);
}

TEST_F(SimulationEndToEnd, TheGpsButtonIsNotOfferedOnTheSimulation) {
    const std::string skip = StartOnTheDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Probe p = OpenRow(570, 633, 0);
    ASSERT_EQ(p.screen, 570);
    p = Tap(13 + 8);
    EXPECT_EQ(p.screen, 570);
    p = Tap(4);
    EXPECT_EQ(p.screen, kMainMap);
}

} // namespace test_map_screens_e2e
