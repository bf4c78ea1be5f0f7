/*
 * Tests the program's start and end: where its window goes, what a second start does, how a
 * missing configuration ends, which host pointers are kept, and what the built libraries export.
 * The fixture writes a card with its configuration, runs NaviDllMain on a thread of its own and
 * reads the program's state through port::RunOnThread or after the start has settled. A test calls
 * WriteConfig before Start, since the program reads the card while starting. Stop closes the
 * window, joins the thread and hands back the program's result.
 */
#include "core/config.h"
#include "app/entry.h"
#include "app/frame_links.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_display.h"
#include "port/win_instance.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "tests/build_paths.h"
#include "tools/cfgkit/cfgkit.h"

#include "app_fixture.h"
#include "tests/harness/startable_card.h"
#include "tests/harness/settle_limit.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <thread>

namespace test_entry {

TEST(WindowPlacement, FollowsTheDisplayOrientation) {
    struct Case {
        int32_t w, h, position;
        bool landscape;
        WindowPlacement expected;
    };
    // The position packs both offsets into one number, x times 1000 plus y: 12005 gives x 12 and y
    // 5, 3004 gives 3 and 4. The last row turns the other way from the third: 480 x 800 with
    // landscape wanted becomes 800 x 480.
    const Case cases[] = {
        {800, 480, 12005, true, {12, 5, 800, 480}}, {800, 480, 0, true, {0, 0, 800, 480}},
        {800, 480, 12005, false, {0, 0, 480, 800}}, // display turned: size swapped, no offset
        {480, 800, 3004, false, {3, 4, 480, 800}},  {480, 800, 0, true, {0, 0, 800, 480}},
    };
    for (const Case& k : cases) {
        WindowPlacement p = ComputeWindowPlacement(k.w, k.h, k.position, k.landscape);
        EXPECT_EQ(p.x, k.expected.x);
        EXPECT_EQ(p.y, k.expected.y);
        EXPECT_EQ(p.width, k.expected.width);
        EXPECT_EQ(p.height, k.expected.height);
    }
}

// Do-nothing replacements for the graphics links, so that the start-up runs without a graphics
// library.
void NoGfx(uint32_t, uint32_t, win::HWND) {}
void NoGfxCall() {}
void NoLayer(const char*) {}
// What the graphics library reports for the screen surface once it is set up.
void ScreenRect(int16_t* rect, int16_t) {
    rect[0] = 0;
    rect[1] = 0;
    // The right and bottom edges are the last pixels inside the surface, so a width of 800 gives
    // 799. The configuration is read at the call, not when the link is set.
    rect[2] = int16_t(g_NaviConfig.ScreenWidth - 1);
    rect[3] = int16_t(g_NaviConfig.ScreenHeight - 1);
}

// Owns at most one running program at a time; program_ is null whenever none runs, and TearDown
// relies on that to decide whether to stop one.
class EntryTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        port::DisplayInit("headless", 800, 480, nullptr);
        g_FrameLinks = g_DefaultFrameLinks;
        g_FrameLinks.GfxSetScreenSize = NoGfx;
        g_FrameLinks.GfxInit = NoGfxCall;
        g_FrameLinks.GfxExit = NoGfxCall;
        g_FrameLinks.GfxSetLayerCode = NoLayer;
        g_FrameLinks.GfxGetSurfaceRect = ScreenRect;
        // The names and the configuration are globals that outlive a test; clearing them keeps one
        // test's values out of the next.
        std::memset(g_WindowClassName, 0, sizeof g_WindowClassName);
        std::memset(g_WindowTitle, 0, sizeof g_WindowTitle);
        g_NaviConfig = NaviConfig{};
    }
    void TearDown() override {
        // The program goes first: its thread still uses the links and the display that are reset
        // below.
        if (program_ != nullptr) Stop();
        g_FrameLinks = g_DefaultFrameLinks;
        port::DisplayInit("headless", 800, 480, nullptr);
        CardTest::TearDown();
    }
    void WriteConfig(int32_t windowPosition) {
        LayStartableCard(card_);
        auto w = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(w.get());
        ConfigSetNumber(w.get(), "WindowPosition", windowPosition);
        // The start-up's progress pauses would run on the real clock here.
        ConfigSetNumber(w.get(), "ShowStartupProgress", 0);
        ASSERT_EQ(ConfigWriteFile(w.get(), Path("NaviResFile/NaviConfig.dll").c_str()), CFGKIT_OK);
    }
    // Runs the program on a port thread of its own until its window exists.
    void Start(HostParamBlock block = HostParamBlock{}) {
        // Copied into the fixture because the program's thread holds a pointer to the block after
        // Start has returned, when the parameter is gone.
        block_ = block;
        block_.showCommand = win::SW_SHOW;
        // Differs from the 0 and -1 the tests expect, so a result that was never written shows up
        // as such.
        result_ = -99;
        program_ = win::CreateThread(
            nullptr, 0,
            [](void* p) -> win::DWORD {
                auto* self = static_cast<EntryTest*>(p);
                self->result_ = NaviDllMain(&self->block_);
                return 0;
            },
            this, 0, &programId_);
        ASSERT_NE(program_, nullptr);
        WaitForWindow();
        for (auto& box : port::MessageBoxLog())
            ADD_FAILURE() << box.caption << ": " << box.text;
        // A start-up that gives up early also ends the wait above, so reaching this point doesn't
        // prove that the program is running.
        EXPECT_FALSE(Ended()) << "ended with " << result_;
    }
    // A timeout of zero only polls the thread, without blocking.
    bool Ended() { return win::WaitForSingleObject(program_, 0) == win::WAIT_OBJECT_0; }
    // The program's main window, read on the program's own thread; null once it has ended.
    win::HWND ProgramWindow() {
        intptr_t window = 0;
        if (!port::RunOnThread(
                programId_, [](void*) -> intptr_t { return intptr_t(GetMainWindow()); }, nullptr,
                &window))
            return nullptr;
        return reinterpret_cast<win::HWND>(window);
    }
    // However long the start-up takes: until the window exists or the program has ended.
    void WaitForWindow() {
        // Ended is tested as well, or a program that quits before making a window would keep this
        // loop going forever.
        while (!Ended() && ProgramWindow() == nullptr)
            win::Sleep(5);
        port::WaitIdle(SettleLimitMs());
    }
    // Needs a program started by Start. It clears program_, so TearDown won't stop the same
    // program twice.
    int32_t Stop() {
        // Closed whenever it appears: a start-up still running ends at its message loop.
        for (;;) {
            if (win::HWND window = ProgramWindow()) {
                // Posted rather than sent: the call returns at once and the program's own loop
                // handles the close.
                win::PostMessageW(window, win::WM_CLOSE, 0, 0);
                break;
            }
            if (Ended()) break;
            win::Sleep(5);
        }
        // Joining comes before result_ is read, because the program's thread writes it as its last
        // step.
        win::WaitForSingleObject(program_, win::INFINITE);
        win::CloseHandle(program_);
        program_ = nullptr;
        return result_;
    }
    HostParamBlock block_{};
    win::HANDLE program_ = nullptr;
    win::DWORD programId_ = 0;
    int32_t result_ = -99;
};

TEST_F(EntryTest, WindowTakesItsConfiguredPlaceAndCloses) {
    WriteConfig(12005);
    Start();
    win::HWND window = GetMainWindow();
    ASSERT_NE(window, nullptr);
    win::RECT r;
    ASSERT_TRUE(win::GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 480);
    EXPECT_EQ(Stop(), 0);
    EXPECT_FALSE(win::IsWindow(window));
    EXPECT_EQ(GetMainWindow(), nullptr);
    // The GPS receiver points into no memory the shutdown freed.
    EXPECT_EQ(g_GpsFixPtr, nullptr);
    EXPECT_EQ(g_GpsStatusPtr, nullptr);
}

TEST_F(EntryTest, SecondStartBringsTheFirstForwardAndReturns) {
    WriteConfig(0);
    Start();
    win::HWND first = GetMainWindow();
    ASSERT_NE(first, nullptr);
    // Something else in front, then the second start.
    win::WNDCLASSW wc = {};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"OtherApp";
    win::RegisterClassW(&wc);
    win::HWND other = win::CreateWindowExW(0, u"OtherApp", u"", win::WS_VISIBLE, 0, 0, 100, 100,
                                           nullptr, nullptr, nullptr, nullptr);
    win::SetForegroundWindow(other);
    // Emptied so that the check below sees only boxes from the second start.
    port::MessageBoxLogClear();
    // Runs on the test's own thread, so it has to return instead of entering a message loop;
    // otherwise the test would hang here.
    EXPECT_EQ(NaviWinMain(nullptr, nullptr, nullptr, win::SW_SHOW), 0);
    EXPECT_EQ(win::GetForegroundWindow(), first);
    EXPECT_EQ(GetMainWindow(), first);
    EXPECT_TRUE(port::MessageBoxLog().empty()); // no configuration read by the second
    EXPECT_EQ(Stop(), 0);
    win::DestroyWindow(other);
    win::UnregisterClassW(u"OtherApp", nullptr);

    // Every join was given back: the card can be started again.
    EXPECT_EQ(port::InstanceAcquire("navi"), 1);
    // The test's own join has to go too, or the Start below would count as a second start.
    port::InstanceRelease();
    Start();
    EXPECT_NE(GetMainWindow(), nullptr);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(EntryTest, MissingConfigurationEndsWithMinusOne) {
    HostParamBlock block{};
    // No WriteConfig came before, so the card has no configuration. The call can be made directly,
    // as it returns without running a window.
    EXPECT_EQ(NaviDllMain(&block), -1);
    ASSERT_EQ(port::MessageBoxLog().size(), 1u);
    EXPECT_EQ(port::MessageBoxLog()[0].text, "配置文件不存在或被破坏！");
    EXPECT_EQ(GetMainWindow(), nullptr);
    // Getting 1 shows that the failed start left no join behind.
    EXPECT_EQ(port::InstanceAcquire("navi"), 1);
    port::InstanceRelease();
    EXPECT_EQ(NaviDllMain(nullptr), -1);
}

TEST_F(EntryTest, EntryKeepsTheHostsBuffers) {
    WriteConfig(0);
    static uint8_t a[16], b[16];
    HostParamBlock block{};
    block.promptBufferA = a;
    block.promptBufferB = b;
    // Any recognisable address will do, since the test only compares the pointer.
    block.coordConverter = reinterpret_cast<void*>(&NoGfxCall);
    Start(block);
    struct Kept {
        void* a;
        void* b;
        void* converter;
    } kept{};
    // The globals are copied on the program's thread and compared here afterwards. If this
    // assertion ends the test, TearDown still stops the program.
    ASSERT_TRUE(port::RunOnThread(
        programId_,
        [](void* p) -> intptr_t {
            auto* k = static_cast<Kept*>(p);
            k->a = g_PromptBufferA;
            k->b = g_PromptBufferB;
            k->converter = reinterpret_cast<void*>(g_HostCoordConverter);
            return 0;
        },
        &kept, nullptr));
    EXPECT_EQ(kept.a, static_cast<void*>(a));
    EXPECT_EQ(kept.b, static_cast<void*>(b));
    EXPECT_EQ(kept.converter, reinterpret_cast<void*>(&NoGfxCall));
    EXPECT_EQ(Stop(), 0);
}

// Every defined dynamic symbol (nm sorts them by name).
std::string ExportedSymbols(const std::string& so) {
    // For a defined symbol nm prints address, type and name, so the third column is the name.
    std::string cmd = "nm -D --defined-only '" + so + "' | awk '{print $3}'";
    FILE* p = popen(cmd.c_str(), "r");
    // Failures come back as text, which can't match an expected list and so appears in the test's
    // message.
    if (p == nullptr) return "popen failed";
    std::string names;
    char line[512];
    // A line longer than the buffer arrives in pieces, which are appended in order, so long names
    // stay whole.
    while (std::fgets(line, sizeof line, p) != nullptr)
        names += line;
    if (pclose(p) != 0) return "nm failed";
    return names;
}

// Each list is compared as one string, so an added, missing or renamed export fails, and a new
// probe has to be entered at its sorted place.
TEST(NaviLibrary, ShippedLibraryExportsTheEntryAloneAndTheTwinAddsTheProbes) {
    const struct {
        std::string so;
        const char* exports;
    } cases[] = {
        {NaviLibraryPath(), "ZEB_DLL_MAIN\n"},
        {NaviProbedLibraryPath(),
         "NaviProbeAroundAction\nNaviProbeAroundScreens\nNaviProbeAroundSearch\n"
         "NaviProbeControls\nNaviProbeCrossroad\nNaviProbeCrossroadScreen\n"
         "NaviProbeDemoAction\nNaviProbeDemoDrive\nNaviProbeDemoScreens\nNaviProbeDriveView\n"
         "NaviProbeFmSwitches\nNaviProbeGps\nNaviProbeGuidance\nNaviProbeHandwriting\n"
         "NaviProbeHelp\nNaviProbeHideInputPanel\nNaviProbeInitials\nNaviProbeInputFrame\n"
         "NaviProbeItinerary\nNaviProbeJunctionPanel\n"
         "NaviProbeLabelEngine\nNaviProbeLayout\nNaviProbeListAction\nNaviProbeListScreen\n"
         "NaviProbeMap3D\n"
         "NaviProbeMapDraw\nNaviProbeMapPool\nNaviProbeMapScreens\nNaviProbeMatch\n"
         "NaviProbeMemoryPlan\nNaviProbeNameSearch\nNaviProbeNamesShown\nNaviProbeOpenScreenRow\n"
         "NaviProbeOpenVksMain\nNaviProbeOverlayPolyline\nNaviProbeParams\n"
         "NaviProbePictureThread\nNaviProbePlaceTexts\nNaviProbePlaces\n"
         "NaviProbePlacesAction\nNaviProbePlanLevels\nNaviProbePlanner\nNaviProbePoiSearch\n"
         "NaviProbePointMap\nNaviProbePointMapAction\nNaviProbePointRoute\n"
         "NaviProbeRegionAction\nNaviProbeRegionScreens\nNaviProbeRoadAt\n"
         "NaviProbeRoadChoice\nNaviProbeRoadNameBar\nNaviProbeRoute\nNaviProbeRouteCommand\n"
         "NaviProbeRouteDetail\nNaviProbeRouteScreens\nNaviProbeSaveParams\nNaviProbeScreen\n"
         "NaviProbeSearchAction\nNaviProbeSearchScreens\nNaviProbeServiceScreens\n"
         "NaviProbeSetRotationStep\nNaviProbeSkinPicture\nNaviProbeSpeechVoice\n"
         "NaviProbeStrokePanel\nNaviProbeTimedFullRedraws\nNaviProbeTimedPlaceTexts\n"
         "NaviProbeTimedPluginDraws\nNaviProbeTimedRedraws\nNaviProbeToolAction\n"
         "NaviProbeToolScreens\nNaviProbeTraffic\nNaviProbeTrafficPoll\nNaviProbeTransition\n"
         "NaviProbeVks\nNaviProbeWatchLayout\nNaviProbeWatchNames\nNaviProbeWatchReplans\n"
         "ZEB_DLL_MAIN\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.so);
        if (access(c.so.c_str(), R_OK) != 0) GTEST_SKIP() << c.so << " not built";
        EXPECT_EQ(ExportedSymbols(c.so), c.exports);
        // RTLD_NOW resolves every function reference at load, so an unresolved one fails here and
        // not at a later call. RTLD_LOCAL keeps the library's symbols out of later lookups by
        // other libraries.
        void* lib = dlopen(c.so.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        EXPECT_NE(dlsym(lib, "ZEB_DLL_MAIN"), nullptr);
        // A lookup through the handle searches the library and its dependencies, not the test
        // program, which has symbols of these names itself.
        EXPECT_EQ(dlsym(lib, "NaviWinMain"), nullptr);
        EXPECT_EQ(dlsym(lib, "g_NaviConfig"), nullptr);
        dlclose(lib);
    }
}

} // namespace test_entry
