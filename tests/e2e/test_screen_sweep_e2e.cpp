// Every row of the screen table opened from the main map on the sample card, on a landscape and
// on a portrait unit, by day and by night, each frame written as a PNG for the check by eye
// (NAVI_SCREEN_SWEEP names the folder; without it the sweep is skipped). What the last sweep showed
// is in docs/cards.md.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/portrait_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/frame_png.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace test_screen_sweep_e2e {

constexpr int32_t kMainMap = 568;
constexpr unsigned kNightKey = 122; // F11: night colours on the sample card
// Left to its own scripts: the message box (it needs its caller's text).
constexpr int32_t kSkipped[] = {613};

class ScreenSweep : public HarnessCardTest {
protected:
    bool Start(bool portrait) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (portrait ? !StartPortraitUnit(card_)
                     : !paramkit::WriteSampleNaviParams(card_, 0, 0) || !StartThroughStartUp())
            return false;
        if (Screen() == 632) {
            // The start-up notice: its button leaves it for the map.
            int32_t r[4] = {};
            auto fn = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(
                NaviProbedLibraryPath(), "NaviProbeSkinPicture");
            intptr_t ok = 0;
            if (fn != nullptr)
                HarnessOnMain([&] { return intptr_t(fn("SKIN_STARTUP_NOTICE", 0, r)); }, &ok);
            HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
            HarnessAdvance(500);
        }
        return Screen() == kMainMap;
    }
    static int32_t Screen() {
        auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
        intptr_t id = -1;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &id);
        return int32_t(id);
    }
    static bool OpenRow(int32_t id, int32_t from) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                      "NaviProbeOpenScreenRow");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(id, from, 0)); }, &ok);
        HarnessAdvance(300);
        return ok == 1;
    }
    void Sweep(bool portrait, bool night = false) {
        const char* folder = std::getenv("NAVI_SCREEN_SWEEP");
        if (folder == nullptr) GTEST_SKIP() << "NAVI_SCREEN_SWEEP names no folder";
        const std::string out =
            std::string(folder) + (portrait ? "/portrait" : "/landscape") + (night ? "-night" : "");
        std::filesystem::create_directories(out);
        ASSERT_TRUE(Start(portrait)) << Screen();
        if (night) {
            HarnessKey(kNightKey);
            HarnessAdvance(500);
        }
        // NAVI_SCREEN_SWEEP_FIRST starts the sweep at a later screen.
        const char* firstId = std::getenv("NAVI_SCREEN_SWEEP_FIRST");
        for (int32_t id = firstId != nullptr ? std::atoi(firstId) : 567; id < 567 + 104; ++id) {
            bool skipped = false;
            for (int32_t s : kSkipped)
                skipped = skipped || s == id;
            if (skipped || !OpenRow(id, kMainMap)) continue;
            ASSERT_TRUE(HarnessRunning()) << id;
            int w = 0, h = 0;
            const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
            EXPECT_TRUE(WriteFramePng(out + "/" + std::to_string(id) + ".png", frame.data(), w, h));
            OpenRow(kMainMap, id);
        }
    }
};

// A look for the eye, not a check: run by hand (--gtest_also_run_disabled_tests).
TEST_F(ScreenSweep, DISABLED_Landscape) {
    Sweep(false);
}

TEST_F(ScreenSweep, DISABLED_Portrait) {
    Sweep(true);
}

TEST_F(ScreenSweep, DISABLED_LandscapeNight) {
    Sweep(false, true);
}

TEST_F(ScreenSweep, DISABLED_PortraitNight) {
    Sweep(true, true);
}

} // namespace test_screen_sweep_e2e
