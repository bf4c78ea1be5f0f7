#include "tests/harness/harness.h"
#include "tests/harness/startable_card.h"

#include "port/win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/navi-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        card_ = pattern;
    }
    void TearDown() override {
        if (HarnessRunning()) HarnessStop(nullptr);
        std::filesystem::remove_all(card_);
    }
    std::string card_;
};

TEST_F(StartupTest, MissingConfigurationIsReportedAndTheProgramEnds) {
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 50 && HarnessRunning(); ++i)
        HarnessAdvance(100);
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, -1);
    auto boxes = HarnessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "配置文件不存在或被破坏！");
}

TEST_F(StartupTest, SampleCardOpensTheFullScreenWindowAndClosesCleanly) {
    LayStartableCard(card_);
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    HarnessAdvance(1000);
    ASSERT_TRUE(HarnessRunning());

    win::HWND window = win::GetForegroundWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window, HostShellWindow());
    win::RECT r{};
    ASSERT_TRUE(win::GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 480);

    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace
