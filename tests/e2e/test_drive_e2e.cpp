// The drive card driven through the real start-up: the unfinished navigation is planned again and
// the main map asks whether to resume it (the countdown pop-up), while the stand-in GPS port
// already replays its drive during the start-up's pauses.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t MAIN_MAP = 568;
constexpr int32_t COUNTDOWN_POPUP = 582;
constexpr int32_t STARTUP_NOTICE = 632;

int32_t Screen() {
    auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
    EXPECT_NE(fn, nullptr);
    intptr_t id = -99;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &id);
    return int32_t(id);
}

int32_t RoutePresent() {
    NaviPlannerProbe probe{};
    auto fn =
        LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(), "NaviProbePlanner");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
    EXPECT_EQ(ok, 1);
    return probe.present;
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

// Where two frames differ.
Box Changed(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int w) {
    Box box;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            const int x = int(i % size_t(w)), y = int(i / size_t(w));
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
        }
    return box;
}

class DriveEndToEnd : public HarnessCardTest {
protected:
    // The drive card as the kit makes it (no start-up notice), or with notice the sample card
    // with the navigation alone (its notice kept). Why it cannot be laid (the test skips), else
    // empty.
    std::string Lay(bool notice) {
        if (notice) {
            std::string points;
            return LayDriveCard(card_, &points, p_);
        }
        return LayDrivingCard(card_, p_, &road_);
    }
    // Runs the virtual clock in tenths of a second until the screen is `screen` (at most ms);
    // the milliseconds that took, or -1. Only after the start-up: the probe waits for the
    // message loop.
    int32_t Until(int32_t screen, int32_t ms) {
        for (int32_t t = 0; t <= ms && HarnessRunning(); t += 100) {
            if (Screen() == screen) return t;
            HarnessAdvance(100);
        }
        return -1;
    }
    // On the countdown pop-up: one frame a second until the pop-up has gone. Every tick redraws
    // only the countdown (a box much smaller than the pop-up); within ten the map is back with
    // the route kept. `shown` is how long it has been up already (ms).
    void ExpectCountdownKeepsTheRoute(int32_t shown) {
        int w = 0, h = 0;
        std::vector<uint16_t> before = HarnessFrame(&w, &h);
        int ticks = 0;
        for (int s = 0; s < 12 && Screen() == COUNTDOWN_POPUP; ++s) {
            HarnessAdvance(1000);
            if (Screen() != COUNTDOWN_POPUP) break;
            std::vector<uint16_t> after = HarnessFrame(&w, &h);
            const Box b = Changed(before, after, w);
            if (!b.empty()) {
                ++ticks;
                EXPECT_LT(b.x1 - b.x0, 120) << "tick " << ticks;
                EXPECT_LT(b.y1 - b.y0, 40) << "tick " << ticks;
            }
            before = std::move(after);
        }
        // Ten ticks in all, the last of which closes the pop-up.
        EXPECT_GE(ticks, 8 - shown / 1000);
        EXPECT_LE(ticks, 9);
        EXPECT_EQ(Screen(), MAIN_MAP);
        EXPECT_EQ(RoutePresent(), 1);
    }
    int32_t p_[6] = {};
    std::vector<gpskit::LonLat> road_;
};

// Without the notice the main map is the first screen and asks at once; the replayed fixes that
// arrived during the start-up's pauses had drawn the map before it was laid out, and the first
// screen then dropped the question unseen.
TEST_F(DriveEndToEnd, StartUpAsksToResumeAndTheCountdownKeepsTheRoute) {
    const std::string skip = Lay(false);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    // The start-up's end is not seen from here: the pop-up has been up for at most its pauses.
    EXPECT_EQ(Screen(), COUNTDOWN_POPUP);
    EXPECT_EQ(RoutePresent(), 1);
    ExpectCountdownKeepsTheRoute(7000);
}

// With the notice the question waits for the main map: accepting the notice brings it.
TEST_F(DriveEndToEnd, WithTheNoticeTheQuestionFollowsItsAcceptance) {
    const std::string skip = Lay(true);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    EXPECT_EQ(Screen(), STARTUP_NOTICE);
    HarnessAdvance(3000); // fixes arrive on the notice
    EXPECT_EQ(Screen(), STARTUP_NOTICE);
    HarnessTap(400, 240); // accept
    const int32_t shown = Until(COUNTDOWN_POPUP, 1000);
    ASSERT_GE(shown, 0) << Screen();
    ExpectCountdownKeepsTheRoute(shown);
}

} // namespace
