// The demo-drive pacing thread on the virtual clock, talking to a scripted main window: the
// pacing table, the message sequence of a drive, its restarts and its giving up, pause and
// screen gating, and stops at every place the thread can be (waiting, inside a send the main
// thread has not started, inside one it is handling).
#include "core/config.h"
#include "core/frame_state.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "platform/osadapt.h"
#include "locate/gps/demo_drive.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "tests/harness/settle_limit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace test_demo_drive {

constexpr win::UINT APP_MESSAGE = 0x8000 + 100;

struct Received {
    int32_t code;
    uint32_t tick;
    int32_t x, y;
};

// The main thread's side of the demo, scripted.
struct Script {
    std::vector<Received> codes;
    int32_t stepsToEnd = 3;         // steps of one run of the route
    std::vector<int32_t> startEnds; // end after each code 0 (then 0)
    int32_t steps = 0;
    int32_t starts = 0;
    bool stopInStep = false; // the main thread stops the demo while handling a step
} s_Script;

win::LRESULT DemoWindow(win::HWND hwnd, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    if (msg != APP_MESSAGE) return win::DefWindowProcW(hwnd, msg, w, l);
    auto* point = reinterpret_cast<DemoPoint*>(l);
    s_Script.codes.push_back({int32_t(w), win::GetTickCount(), point->x, point->y});
    switch (w) {
    case 0:
        s_Script.steps = 0;
        point->course = 77;
        point->end = s_Script.starts < int32_t(s_Script.startEnds.size())
                         ? s_Script.startEnds[s_Script.starts]
                         : 0;
        ++s_Script.starts;
        break;
    case 1:
        point->x += 10;
        point->end = ++s_Script.steps >= s_Script.stepsToEnd ? 1 : 0;
        if (s_Script.stopInStep) StopDemoDriveThread(1);
        break;
    default:
        break;
    }
    return 0;
}

class DemoDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        port::ClockUseVirtual(100000);
        s_Script = Script{};
        g_DemoPoint = DemoPoint{};
        g_NaviConfig = NaviConfig{};
        settings_ = std::make_unique<MainSettings>();
        std::memset(settings_.get(), 0, sizeof(MainSettings));
        settings_->DemoSpeed = 4;
        g_MainSettings = settings_.get();
        params_ = EngineParams{};
        g_EngineParams = &params_;
        g_VehicleState = VehicleState{};
        g_DemoDrivePaused = 0;
        g_SimulationSavedX = 4444;
        g_SimulationSavedY = 5555;
        SetCurrentScreen(570);
        win::WNDCLASSW wc = {};
        wc.lpfnWndProc = DemoWindow;
        wc.lpszClassName = u"DemoTest";
        win::RegisterClassW(&wc);
        window_ = win::CreateWindowExW(0, u"DemoTest", u"", 0, 0, 0, 800, 480, nullptr, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        g_MainWindow = window_;
        g_PlatformWindow = window_;
        g_AppMessageId = APP_MESSAGE;
    }
    void TearDown() override {
        EndDemoDriveThread();
        EXPECT_EQ(g_DemoDriveThread, nullptr);
        win::DestroyWindow(window_);
        win::UnregisterClassW(u"DemoTest", nullptr);
        g_MainWindow = nullptr;
        g_PlatformWindow = nullptr;
        g_AppMessageId = APP_MESSAGE_ID;
        g_MainSettings = nullptr;
        g_EngineParams = nullptr;
        SetCurrentScreen(568); // the main map
        port::ClockUseReal();
    }
    // Lets the thread run until it waits (for the clock, or in a send, which is then handled).
    void Settle() {
        for (int i = 0; i < 10000; ++i) {
            ASSERT_TRUE(SettleOrFail());
            size_t before = s_Script.codes.size();
            win::MSG m;
            while (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE))
                win::DispatchMessageW(&m);
            if (s_Script.codes.size() == before) return;
        }
        FAIL() << "the thread never waits";
    }
    void Advance(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10) {
            Settle();
            ASSERT_TRUE(port::ClockAdvance(10));
        }
        Settle();
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> out;
        for (const Received& r : s_Script.codes)
            out.push_back(r.code);
        return out;
    }
    void Start() {
        ASSERT_NE(StartDemoDriveThread(1, 0, 0), nullptr);
        Settle();
    }
    bool Ends() {
        return win::WaitForSingleObject(g_DemoDriveThread, win::INFINITE) == win::WAIT_OBJECT_0;
    }

    std::unique_ptr<MainSettings> settings_;
    EngineParams params_{};
    win::HWND window_ = nullptr;
};

TEST_F(DemoDriveTest, PacingTable) {
    const int16_t speeds[] = {1, 2, 4, 8, 16, 3, 32};
    const struct {
        int32_t delay;
        bool front;
        int32_t ms[7];
    } rows[] = {
        // The step's metres at the speed's km/h: 5 m at 10 km/h take 1,800 ms.
        {0, true, {1800, 1800, 1350, 1309, 1000, 2160, 2160}},
        {0, false, {1800, 1800, 1350, 1309, 1000, 2160, 2160}}, // no window test
        {2, false, {1800, 1800, 1350, 1309, 1000, 2160, 2160}},
        {1, true, {1800, 1800, 1350, 1309, 1000, 2160, 2160}},
        {1, false, {3000, 3000, 3000, 3000, 3000, 3000, 3000}}, // in the background
    };
    for (const auto& r : rows) {
        g_NaviConfig.DemoDelay = r.delay;
        // The stand-in's window state answers GetForegroundWindow.
        ASSERT_TRUE(win::SetForegroundWindow(window_));
        g_PlatformWindow = r.front ? window_ : nullptr;
        for (int i = 0; i < 7; ++i) {
            settings_->DemoSpeed = speeds[i];
            EXPECT_EQ(GetDemoPacing(), r.ms[i]) << r.delay << " " << r.front << " " << speeds[i];
        }
    }
    const int16_t settings[][3] = {{1, 10, 5},  {2, 20, 10},  {4, 40, 15},
                                   {8, 55, 20}, {16, 90, 25}, {5, 25, 15}};
    for (const auto& s : settings) {
        settings_->DemoSpeed = s[0];
        EXPECT_EQ(GetDemoSpeedSetting(), s[1]) << s[0];
        EXPECT_EQ(GetDemoStepSetting(), s[2]) << s[0];
    }
    EXPECT_EQ(IsNotSimulationScreen(), 0);
    SetCurrentScreen(568);
    EXPECT_EQ(IsNotSimulationScreen(), 1);
}

// The pacing of speed 4: a step of 15 m at 40 km/h.
constexpr uint32_t kPace = 1350;

TEST_F(DemoDriveTest, DrivesRestartsAtTheRouteEndAndGivesUp) {
    // The second start finds no way on at once: the thread gives up.
    s_Script.startEnds = {0, 1};
    Start();
    EXPECT_EQ(g_VehicleState.stateByte, 2);
    EXPECT_EQ(params_.gpsFix.course, 77);
    Advance(3 * kPace + 2000 + 100);
    ASSERT_TRUE(Ends());
    Settle();
    const std::vector<int32_t> want = {0, 2, 1, 2, 1, 2, 1, 5, 0, 2};
    ASSERT_EQ(Codes(), want);
    const auto& c = s_Script.codes;
    // Each step comes one pacing (15 m at 40 km/h) after its fix; the restart two seconds after the
    // end.
    EXPECT_EQ(c[2].tick - c[1].tick, kPace);
    EXPECT_EQ(c[4].tick - c[3].tick, kPace);
    EXPECT_EQ(c[8].tick - c[7].tick, 2000u);
    EXPECT_EQ(c[3].x, 10); // the point the last step moved to
    // Giving up puts the saved vehicle position in the last fix.
    EXPECT_EQ(c[9].x, 4444);
    EXPECT_EQ(c[9].y, 5555);
    EXPECT_EQ(g_VehicleState.stateByte, -1);
}

TEST_F(DemoDriveTest, NoStepWhilePausedOrOffTheSimulationScreen) {
    s_Script.stepsToEnd = 100;
    SetCurrentScreen(568);
    Start();
    // The fix is sent before the wait, the step is not.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{0, 2}));
    Advance(1000);
    EXPECT_EQ(Codes().size(), 2u);
    SetCurrentScreen(570);
    Advance(kPace);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{0, 2, 1, 2}));
    g_DemoDrivePaused = 1;
    Advance(1000);
    EXPECT_EQ(Codes().size(), 4u);
    g_DemoDrivePaused = 0;
    Advance(kPace);
    EXPECT_EQ(Codes().size(), 6u);
    // At the fastest pacing a paused drive waits without spinning (else it would not settle).
    settings_->DemoSpeed = 16;
    g_DemoDrivePaused = 1;
    Advance(300);
    EXPECT_EQ(Codes().size(), 6u);
}

TEST_F(DemoDriveTest, StopWhileWaitingEndsAtOnceWithoutAMessage) {
    Start();
    size_t sent = s_Script.codes.size();
    StopDemoDriveThread(1);
    // No clock moves: the stop wakes the wait.
    ASSERT_TRUE(Ends());
    Settle();
    EXPECT_EQ(s_Script.codes.size(), sent);
    EXPECT_EQ(g_VehicleState.stateByte, 0);
    EXPECT_EQ(g_DemoDriveStopFlag.load(), 1u);
}

TEST_F(DemoDriveTest, StopWhileTheThreadWaitsInASendNeitherDeadlocksNorSendsMore) {
    s_Script.stepsToEnd = 100;
    Start();
    // Let the pacing pass without answering: the thread now waits in its step's send.
    ASSERT_TRUE(port::ClockAdvance(kPace));
    ASSERT_TRUE(SettleOrFail());
    size_t sent = s_Script.codes.size();
    StopDemoDriveThread(0); // the flag stays clear; the stop request is the thread's own
    EXPECT_EQ(g_DemoDriveStopFlag.load(), 0u);
    ASSERT_TRUE(Ends()); // without pumping: the unanswered send was withdrawn
    Settle();
    EXPECT_EQ(s_Script.codes.size(), sent);
    for (const Received& r : s_Script.codes)
        EXPECT_NE(r.code, 4);
}

TEST_F(DemoDriveTest, StopFromInsideAStepEndsAfterIt) {
    s_Script.stepsToEnd = 100;
    s_Script.stopInStep = true;
    Start();
    Advance(kPace);
    ASSERT_TRUE(Ends());
    Settle();
    EXPECT_EQ(Codes(), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(g_VehicleState.stateByte, 0);
    // A new start after a stop runs afresh.
    s_Script = Script{};
    s_Script.stepsToEnd = 100;
    Start();
    Advance(kPace);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{0, 2, 1, 2}));
}

TEST(DemoDriveThread, StopsWithOrWithoutTheFlag) {
    // Without the fixture: what an earlier test's drive and script left must not steer this one.
    s_Script = Script{};
    g_DemoPoint = DemoPoint{};
    g_VehicleState = VehicleState{};
    // StopDemoDriveThread(0) ends the thread without setting the flag.
    win::HANDLE thread = StartDemoDriveThread(0, 1, 2);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(g_DemoDriveThread, thread);
    StopDemoDriveThread(0);
    EXPECT_EQ(g_DemoDriveStopFlag.load(), 0u);
    EXPECT_EQ(win::WaitForSingleObject(thread, 5000), win::WAIT_OBJECT_0);
    win::DWORD code = 99;
    EXPECT_TRUE(win::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0u);

    // A new start clears the flag; the thread ends by itself once the flag is set.
    g_DemoDriveStopFlag.store(1);
    thread = StartDemoDriveThread(0, 0, 0);
    EXPECT_EQ(g_DemoDriveStopFlag.load(), 0u);
    EXPECT_EQ(win::WaitForSingleObject(thread, 200), win::WAIT_TIMEOUT);
    g_DemoDriveStopFlag.store(1);
    EXPECT_EQ(win::WaitForSingleObject(thread, 5000), win::WAIT_OBJECT_0);

    thread = StartDemoDriveThread(0, 0, 0);
    StopDemoDriveThread(1);
    EXPECT_EQ(g_DemoDriveStopFlag.load(), 1u);
    EXPECT_EQ(win::WaitForSingleObject(thread, 5000), win::WAIT_OBJECT_0);
}

} // namespace test_demo_drive
