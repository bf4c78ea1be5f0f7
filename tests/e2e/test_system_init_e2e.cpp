// The whole library started by the host on the kit's sample card: the splash and the progress
// bar show while the system comes up, the first screen follows, and the program closes cleanly.
#include "app/startup_progress.h"
#include "port/win_handle.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace test_system_init_e2e {

namespace fs = std::filesystem;

class SystemInitEndToEnd : public HarnessCardTest {
protected:
    static size_t Colours(const std::vector<uint16_t>& frame) {
        return std::set<uint16_t>(frame.begin(), frame.end()).size();
    }
};

TEST_F(SystemInitEndToEnd, ProgressBarThenFirstScreenThenCleanExit) {
    LayStartableCard(card_);
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    // The sample unit shows the splash for its delay of 1,000 ms.
    int w = 0, h = 0;
    std::vector<uint16_t> splash = HarnessFrame(&w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 480);
    EXPECT_GT(Colours(splash), 1u);

    HarnessAdvance(1000);
    ASSERT_TRUE(HarnessRunning());
    std::vector<uint16_t> first = HarnessFrame(&w, &h);
    const uint16_t fill = g_ProgressBlock[7 * PROGRESS_BLOCK_W + 5];
    EXPECT_EQ(first[(PROGRESS_BAR_Y + 7) * 800 + PROGRESS_BAR_X + 5], fill);
    EXPECT_NE(first[(PROGRESS_BAR_Y + 7) * 800 + PROGRESS_BAR_X + PROGRESS_BLOCK_STEP + 5], fill);

    // The twelve progress pauses add up to 148 x 32 ms; then the first screen is drawn.
    for (int i = 0; i < 60; ++i)
        HarnessAdvance(100);
    ASSERT_TRUE(HarnessRunning());
    EXPECT_TRUE(HarnessMessageBoxes().empty());
    std::vector<uint16_t> screen = HarnessFrame(&w, &h);
    EXPECT_GT(Colours(screen), 1u);
    EXPECT_NE(screen, splash);
    // The bar is gone: the first screen covers it.
    EXPECT_NE(screen[(PROGRESS_BAR_Y + 7) * 800 + PROGRESS_BAR_X + 5], fill);

    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
    // The first save of the start-up reached the card.
    EXPECT_TRUE(fs::exists(card_ + "/NaviParamsFile/NaviParams.pxd"));
}

// The start-up makes the junction pictures' decoding thread with its two events, one thread
// however the start-up goes on; closing the program stops it through the shut-down, and no
// handle the program made is left open.
TEST_F(SystemInitEndToEnd, PictureThreadLivesFromStartUpToShutDown) {
    LayStartableCard(card_);
    const size_t before = port::LiveHandleCount();
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int s = 0; s < 8; ++s)
        HarnessAdvance(1000);
    ASSERT_TRUE(HarnessRunning());
    auto fn = LoadedEntry<int32_t (*)(NaviPictureThreadProbe*)>(NaviProbedLibraryPath(),
                                                                "NaviProbePictureThread");
    ASSERT_NE(fn, nullptr);
    NaviPictureThreadProbe probe{};
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(probe.thread, 1);
    EXPECT_EQ(probe.requestEvent, 1);
    EXPECT_EQ(probe.doneEvent, 1);
    EXPECT_EQ(probe.stopWord, 0);
    EXPECT_GT(port::LiveHandleCount(), before + 2);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(port::LiveHandleCount(), before);
    if (fn = LoadedEntry<int32_t (*)(NaviPictureThreadProbe*)>(NaviProbedLibraryPath(),
                                                               "NaviProbePictureThread");
        fn != nullptr) {
        fn(&probe);
        EXPECT_EQ(probe.thread, 0);
        EXPECT_EQ(probe.requestEvent, 0);
        EXPECT_EQ(probe.doneEvent, 0);
        EXPECT_EQ(probe.stopWord, 2);
    }
}

TEST_F(SystemInitEndToEnd, CardWithoutMapDataSaysSoAndEnds) {
    LayStartableCard(card_);
    std::filesystem::resize_file(card_ + "/NAVIMAP.PXD", 0);
    EXPECT_EQ(RunUntilEnded(10000), -1);
    auto boxes = HarnessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No Map Data!");
}

} // namespace test_system_init_e2e
