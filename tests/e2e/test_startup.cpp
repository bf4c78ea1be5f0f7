#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include "app/cuslib.h"
#include "port/win.h"

#include <gtest/gtest.h>

namespace test_startup {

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

// The sample card's start-up as the head unit's library sees it: the port settings of the card's
// SUPCFG.TXT (not the configuration's COM2:, 4800, mode 1) and an audible volume, 60 % of the
// host's scale on both channels.
TEST_F(StartupTest, SampleCardLibraryGetsTheSupportConfigAndAnAudibleVolume) {
    LayStartableCard(card_);
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    HarnessAdvance(6000);
    ASSERT_TRUE(HarnessRunning());
    // The program's own module of the library: loading it again shares it.
    win::HMODULE library = win::LoadLibraryW(u"\\Storage Card\\Navi\\naviSCH.DLL");
    ASSERT_NE(library, nullptr);
    auto getBlock = reinterpret_cast<int32_t (*)(CustomerParamBlock*)>(
        win::GetProcAddress(library, "CusStandin_GetBlock"));
    auto getVolume =
        reinterpret_cast<uint32_t (*)(int32_t)>(win::GetProcAddress(library, "CusDLL_GetVolume"));
    ASSERT_NE(getBlock, nullptr);
    ASSERT_NE(getVolume, nullptr);
    // Both read the library's own records under its locks, not the program's.
    CustomerParamBlock block{};
    ASSERT_EQ(getBlock(&block), 1);
    EXPECT_STREQ(block.gpsPortName, "COM1:");
    EXPECT_EQ(block.gpsBaudRate, 9600);
    EXPECT_EQ(block.gpsReceptionMode, 0);
    EXPECT_STREQ(block.programFolder, "\\Storage Card\\Navi");
    EXPECT_EQ(getVolume(0), 65535u / 100 * 60);
    win::FreeLibrary(library);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace test_startup
