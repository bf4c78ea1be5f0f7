#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include "port/win.h"

#include <gtest/gtest.h>

namespace {

using StartupTest = HarnessCardTest;

TEST_F(StartupTest, MissingConfigurationIsReportedAndTheProgramEnds) {
    EXPECT_EQ(RunUntilEnded(5000), -1);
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

    // Functions the test hands over run on the thread that owns the program's window, once
    // the start-up's progress pauses are over and it looks at its queue again.
    HarnessAdvance(6000);
    intptr_t ranOn = 0;
    ASSERT_TRUE(HarnessOnMain([] { return intptr_t(win::GetCurrentThreadId()); }, &ranOn));
    EXPECT_EQ(win::DWORD(ranOn), win::GetWindowThreadProcessId(window, nullptr));
    EXPECT_NE(win::DWORD(ranOn), win::GetCurrentThreadId());

    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace
