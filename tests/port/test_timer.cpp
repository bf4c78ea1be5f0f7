#include "tests/port/core_test_support.h"

using namespace portcore_test;

namespace test_timer {

class Timers : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        port::ClockUseVirtual(50000);
    }
    // Timer messages the main thread can take now: (id, proc) pairs.
    std::vector<win::MSG> TakeTimers(win::HWND filter = nullptr) {
        std::vector<win::MSG> r;
        win::MSG m;
        while (win::PeekMessageW(&m, filter, win::WM_TIMER, win::WM_TIMER, win::PM_REMOVE)) {
            r.push_back(m);
        }
        return r;
    }
};

TEST_F(Timers, FiresWhenDueWithItsIdAndOnlyOncePending) {
    win::HWND w = Window();
    constexpr win::UINT_PTR kId = 4543567; // more than 16 bits
    ASSERT_EQ(win::SetTimer(w, kId, 1000, nullptr), kId);
    port::ClockAdvance(999);
    EXPECT_TRUE(TakeTimers().empty());
    port::ClockAdvance(1);
    auto got = TakeTimers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, w);
    EXPECT_EQ(got[0].wParam, kId);
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_EQ(got[0].time, win::GetTickCount());
    // Ten periods pass unattended: one message, not ten; the next comes a period later.
    port::ClockAdvance(10000);
    EXPECT_EQ(TakeTimers().size(), 1u);
    port::ClockAdvance(999);
    EXPECT_TRUE(TakeTimers().empty());
    port::ClockAdvance(1);
    EXPECT_EQ(TakeTimers().size(), 1u);
}

TEST_F(Timers, ResettingReplacesPeriodAndKillStops) {
    win::HWND w = Window();
    win::SetTimer(w, 9, 100, nullptr);
    port::ClockAdvance(50);
    win::SetTimer(w, 9, 300, nullptr); // restarts with the new period
    port::ClockAdvance(299);
    EXPECT_TRUE(TakeTimers().empty());
    port::ClockAdvance(1);
    EXPECT_EQ(TakeTimers().size(), 1u);
    port::ClockAdvance(300);
    EXPECT_TRUE(win::KillTimer(w, 9)); // due but not yet taken: nothing comes after the kill
    EXPECT_TRUE(TakeTimers().empty());
    EXPECT_FALSE(win::KillTimer(w, 9));
}

TEST_F(Timers, TimersAreKeyedByWindowAndId) {
    win::HWND a = Window();
    win::HWND b = Window();
    win::SetTimer(a, 615, 100, nullptr);
    win::SetTimer(b, 615, 200, nullptr);
    win::SetTimer(a, 614, 200, nullptr);
    port::ClockAdvance(100);
    auto got = TakeTimers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, a);
    port::ClockAdvance(100);
    got = TakeTimers(b); // the window filter selects
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, b);
    got = TakeTimers();
    ASSERT_EQ(got.size(), 2u); // a/615 again and a/614
    win::DestroyWindow(b);     // its timer goes with it
    port::ClockAdvance(1000);
    for (const win::MSG& m : TakeTimers())
        EXPECT_EQ(m.hwnd, a);
}

std::vector<win::UINT_PTR> g_procIds;
win::HWND g_procWindow = nullptr;
void OnTimerProc(win::HWND hwnd, win::UINT message, win::UINT_PTR id, win::DWORD) {
    EXPECT_EQ(message, win::WM_TIMER);
    g_procWindow = hwnd;
    g_procIds.push_back(id);
}

TEST_F(Timers, TimerProcIsCalledByDispatchInsteadOfTheWindow) {
    win::HWND w = Window();
    g_procIds.clear();
    win::SetTimer(w, 3, 100, OnTimerProc);
    port::ClockAdvance(100);
    win::MSG m;
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    ASSERT_EQ(m.message, win::WM_TIMER);
    win::DispatchMessageW(&m);
    EXPECT_EQ(g_procIds, (std::vector<win::UINT_PTR>{3}));
    EXPECT_EQ(g_procWindow, w);
    EXPECT_TRUE(J().Of(win::WM_TIMER).empty());
    // Re-set without a proc: the window procedure gets it again.
    win::SetTimer(w, 3, 100, nullptr);
    port::ClockAdvance(100);
    Pump();
    EXPECT_EQ(J().Of(win::WM_TIMER).size(), 1u);
    EXPECT_EQ(g_procIds.size(), 1u);
}

TEST_F(Timers, ThreadTimerWithoutWindowGetsItsOwnId) {
    win::UINT_PTR id = win::SetTimer(nullptr, 0, 100, nullptr);
    ASSERT_NE(id, 0u);
    port::ClockAdvance(100);
    auto got = TakeTimers();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, nullptr);
    EXPECT_EQ(got[0].wParam, id);
    EXPECT_TRUE(win::KillTimer(nullptr, id));
}

TEST_F(Timers, ATimerKeepsItsTimeToGoWhenTheClockTurnsVirtual) {
    win::HWND w = Window();
    port::ClockUseReal();
    win::SetTimer(w, 1, 1000, nullptr);
    port::ClockUseVirtual(7);
    port::ClockAdvance(990); // the real clock may have run a millisecond or two meanwhile
    EXPECT_TRUE(TakeTimers().empty());
    port::ClockAdvance(10);
    EXPECT_EQ(TakeTimers().size(), 1u);
}

TEST_F(Timers, PostedMessagesComeBeforeADueTimer) {
    win::HWND w = Window();
    win::SetTimer(w, 1, 100, nullptr);
    port::ClockAdvance(100);
    win::PostMessageW(w, win::WM_USER, 0, 0);
    win::MSG m;
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_USER);
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_TIMER);
}

TEST_F(Timers, LoopThreadGetsEveryPeriodWhenTheClockStepsThrough) {
    LoopThread owner;
    owner.Start(false);
    int ticks = 0;
    win::SendMessageW(owner.hwnd, win::WM_NULL, 0, 0); // loop is running
    // The owner sets its own timer: a window's timer belongs to the window's thread.
    Hook() = [&](win::HWND hwnd, win::UINT message, win::WPARAM, win::LPARAM) -> win::LRESULT {
        if (message == win::WM_USER) win::SetTimer(hwnd, 10, 100, nullptr);
        return 0;
    };
    win::SendMessageW(owner.hwnd, win::WM_USER, 0, 0);
    Hook() = nullptr;
    port::ClockAdvance(1000);
    for (const Seen& s : J().Of(win::WM_TIMER))
        ticks += s.hwnd == owner.hwnd ? 1 : 0;
    EXPECT_EQ(ticks, 10);
    port::ClockAdvance(50);
    EXPECT_EQ(J().Of(win::WM_TIMER).size(), 10u);
    owner.Stop();
}

TEST_F(Timers, ATimerSetFromAnotherThreadReachesTheLoopWaitingOnItsWindow) {
    LoopThread owner;
    owner.Start(false);
    win::SendMessageW(owner.hwnd, win::WM_NULL, 0, 0); // loop is running
    ASSERT_TRUE(port::WaitIdle(kSettle));              // and waits with no timer to give a due time
    win::SetTimer(owner.hwnd, 10, 100, nullptr);
    port::ClockAdvance(100);
    EXPECT_EQ(J().Of(win::WM_TIMER).size(), 1u);
    owner.Stop();
}

} // namespace test_timer
