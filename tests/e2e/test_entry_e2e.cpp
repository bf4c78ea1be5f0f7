// The library as the host starts it: libnavi.so loaded by the host shell on a card, on the
// harness's virtual clock.
#include "port/win_instance.h"
#include "port/win_library.h"
#include "port/win_window.h"
#include "tests/build_paths.h"
#include "tests/harness/harness.h"
#include "tools/cfgkit/cfgkit.h"

#include "tests/harness/startable_card.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test_entry_e2e {

class EntryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(NaviLibraryPath().c_str(), R_OK) != 0) GTEST_SKIP() << "libnavi.so not built";
        char pattern[] = "/tmp/navi-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        card_ = pattern;
        mkdir((card_ + "/NaviResFile").c_str(), 0755);
        mkdir((card_ + "/WINDOWS").c_str(), 0755);
        LayStartableCard(card_);
        auto w = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(w.get());
        ConfigSetNumber(w.get(), "WindowPosition", 12005);
        ASSERT_EQ(ConfigWriteFile(w.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
        HarnessOptions options;
        options.card = card_;
        options.library = NaviLibraryPath(); // the shipped library, without the probes
        ASSERT_EQ(HarnessStart(options), 0);
        started_ = true;
    }
    void TearDown() override {
        if (started_) {
            int32_t result = -99;
            EXPECT_TRUE(HarnessStop(&result));
            EXPECT_EQ(result, 0);
        }
        if (!card_.empty()) {
            std::string cmd = "rm -rf '" + card_ + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
    }
    std::string card_;
    bool started_ = false;
};

TEST_F(EntryEndToEnd, WindowHasTheConfiguredSizeAndPlace) {
    ASSERT_TRUE(HarnessRunning());
    win::HWND window = win::FindWindowW(u"NaviMainWnd", u"Navi");
    ASSERT_NE(window, nullptr);
    HarnessAdvance(100);
    win::RECT r;
    ASSERT_TRUE(win::GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 480);
}

TEST_F(EntryEndToEnd, SecondStartReturnsAndBringsTheFirstForward) {
    win::HWND first = win::FindWindowW(u"NaviMainWnd", u"Navi");
    ASSERT_NE(first, nullptr);
    win::HMODULE module =
        port::LoadHostLibrary(NaviLibraryPath(), "\\Storage Card\\Navi\\navi.dll");
    ASSERT_NE(module, nullptr);
    using EntryFn = int32_t (*)(void**);
    auto entry = reinterpret_cast<EntryFn>(win::GetProcAddressW(module, u"ZEB_DLL_MAIN"));
    ASSERT_NE(entry, nullptr);
    // Some other window in front of the program, then a second start from this thread.
    ASSERT_TRUE(win::SetForegroundWindow(HostShellWindow()));
    ASSERT_NE(win::GetForegroundWindow(), first);
    void* block[16] = {};
    EXPECT_EQ(entry(block), 0);
    EXPECT_EQ(win::GetForegroundWindow(), first);
    EXPECT_TRUE(HarnessRunning());
    // The second start's join is given back at once: only the first holds the card.
    EXPECT_EQ(port::InstanceAcquire("navi"), 2);
    port::InstanceRelease();
    win::FreeLibrary(module);
}

} // namespace test_entry_e2e
