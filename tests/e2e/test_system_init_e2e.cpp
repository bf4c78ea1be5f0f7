// The whole library started by the host on the kit's sample card: the splash and the progress
// bar show while the system comes up, the first screen follows, and the program closes cleanly.
#include "app/startup_progress.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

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

TEST_F(SystemInitEndToEnd, CardWithoutMapDataSaysSoAndEnds) {
    LayStartableCard(card_);
    std::filesystem::resize_file(card_ + "/NAVIMAP.PXD", 0);
    EXPECT_EQ(RunUntilEnded(10000), -1);
    auto boxes = HarnessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No Map Data!");
}

} // namespace
