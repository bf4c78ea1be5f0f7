// The edges the system's own threads reach: critical sections, kills that code tries to
// swallow, signals granted inside SetEvent, real blocking calls, timers of busy pollers and
// handles that are not (or no longer) ours.
#include "port/run_on_thread.h"
#include "tests/harness/clock_mover.h"
#include "tests/port/core_test_support.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

using namespace portcore_test;

namespace test_thread_edges {

// Tests lower the port's settle limit to 1000 or 100. The limit is not tied to one test, so it is
// put back to 2000 before the base class tears down, and later tests do not inherit a short one.
class ThreadEdges : public PortTest {
protected:
    void TearDown() override {
        port::ClockSetSettleLimit(2000);
        PortTest::TearDown();
    }
};

// Joins a port thread within a bound, so that a broken port fails the test instead of hanging.
bool Ends(win::HANDLE thread, win::DWORD ms = kSettle) {
    return win::WaitForSingleObject(thread, ms) == win::WAIT_OBJECT_0;
}

// Call it once Ends has succeeded: a thread still running reports STILL_ACTIVE, and a handle that
// is refused leaves the initial 0.
win::DWORD ExitCode(win::HANDLE thread) {
    win::DWORD code = 0;
    win::GetExitCodeThread(thread, &code);
    return code;
}

// The flag is set while the section is held, so it stays false as long as the test keeps the
// thread out.
struct SectionCtx {
    win::CRITICAL_SECTION cs;
    std::atomic<bool> entered{false};
};

win::DWORD EnterAndLeave(void* p) {
    auto* c = static_cast<SectionCtx*>(p);
    win::EnterCriticalSection(&c->cs);
    c->entered = true;
    win::LeaveCriticalSection(&c->cs);
    return 5;
}

TEST_F(ThreadEdges, AThreadWaitingOnACriticalSectionIsIdleAndTakesItWhenFree) {
    SectionCtx ctx;
    win::InitializeCriticalSection(&ctx.cs);
    // The test thread owns the section from here on, so the new thread has to block in
    // EnterCriticalSection.
    win::EnterCriticalSection(&ctx.cs);
    port::ClockUseVirtual(0);
    port::ClockSetSettleLimit(1000);
    win::HANDLE t = win::CreateThread(nullptr, 0, EnterAndLeave, &ctx, 0, nullptr);
    EXPECT_TRUE(port::WaitIdle(kSettle));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port::ClockAdvance(1000));
    // If the blocked thread counted as busy, the advance would use up the settle limit of 1000 ms.
    // Finishing in under 900 ms shows that it was taken as idle.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(ctx.entered.load());
    // This single leave matches the single enter and lets the waiting thread through, which then
    // sets entered and ends.
    win::LeaveCriticalSection(&ctx.cs);
    EXPECT_TRUE(Ends(t));
    EXPECT_TRUE(ctx.entered.load());
    win::CloseHandle(t);
    win::DeleteCriticalSection(&ctx.cs);
}

TEST_F(ThreadEdges, AThreadKilledWhileWaitingOnACriticalSectionNeverTakesIt) {
    SectionCtx ctx;
    win::InitializeCriticalSection(&ctx.cs);
    win::EnterCriticalSection(&ctx.cs);
    win::HANDLE t = win::CreateThread(nullptr, 0, EnterAndLeave, &ctx, 0, nullptr);
    // The kill is meant for a thread that is already queued on the section, so the test waits for
    // it to park.
    ASSERT_TRUE(port::WaitIdle(kSettle));
    win::TerminateThread(t, 9);
    EXPECT_TRUE(Ends(t));
    EXPECT_EQ(ExitCode(t), 9u);
    // The release comes after the waiter has died. If the section were still handed to it, no
    // thread would be left to release it.
    win::LeaveCriticalSection(&ctx.cs);
    EXPECT_FALSE(ctx.entered.load());
    bool otherGot = false;
    std::thread other([&] {
        // Trying instead of entering turns a section stuck with a dead owner into a failed check
        // rather than a hang. A separate thread is used because a count left over for the test
        // thread would not stop that thread itself.
        otherGot = win::TryEnterCriticalSection(&ctx.cs) != 0;
        if (otherGot) win::LeaveCriticalSection(&ctx.cs);
    });
    other.join();
    EXPECT_TRUE(otherGot); // nobody holds it
    win::CloseHandle(t);
    win::DeleteCriticalSection(&ctx.cs);
}

TEST_F(ThreadEdges, CriticalSectionKeepsCountsExactUnderContention) {
    struct Ctx {
        win::CRITICAL_SECTION cs;
        // A plain long on purpose: the section alone protects it, so a gap in the exclusion can
        // show up as a lost increment.
        long counter = 0;
    } ctx;
    win::InitializeCriticalSection(&ctx.cs);
    std::vector<win::HANDLE> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(win::CreateThread(
            nullptr, 0,
            [](void* p) -> win::DWORD {
                auto* c = static_cast<Ctx*>(p);
                for (int k = 0; k < 20000; ++k) {
                    // Entered twice so that the first of the two leaves, which brings the depth
                    // from 2 to 1, must not let another thread in.
                    win::EnterCriticalSection(&c->cs);
                    win::EnterCriticalSection(&c->cs);
                    ++c->counter;
                    win::LeaveCriticalSection(&c->cs);
                    win::LeaveCriticalSection(&c->cs);
                }
                return 0;
            },
            &ctx, 0, nullptr));
    }
    for (win::HANDLE t : threads) {
        EXPECT_TRUE(Ends(t, 60000));
        win::CloseHandle(t);
    }
    // 4 threads times 20000 rounds with one increment each.
    EXPECT_EQ(ctx.counter, 80000);
    win::DeleteCriticalSection(&ctx.cs);
}

// waits is raised before each wait is made, so a wait that is cut off by the kill counts too.
// swallowed is raised by the catch block.
struct SwallowCtx {
    win::HANDLE never = nullptr;
    std::atomic<int> swallowed{0};
    std::atomic<int> waits{0};
};

TEST_F(ThreadEdges, AKillSwallowedByACatchAllComesBackAtTheNextPortCall) {
    SwallowCtx ctx;
    ctx.never = win::CreateEventW(nullptr, 1, 0, nullptr);
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<SwallowCtx*>(p);
            try {
                // The first wait is counted as 1 and is the one the kill interrupts. The kill
                // travels as an exception, so the catch-all below stops it and the thread runs on.
                ++c->waits;
                win::WaitForSingleObject(c->never, win::INFINITE);
            } catch (...) {
                ++c->swallowed;
            }
            // With the kill lost these would return at once, and the thread would go on.
            for (int i = 0; i < 1000; ++i) {
                // Raises the count to 2, and the wait that follows brings the kill back. No
                // handler surrounds it now, so the thread unwinds with exit code 4 and never
                // reaches the return of 99.
                ++c->waits;
                win::WaitForSingleObject(c->never, win::INFINITE);
            }
            return 99;
        },
        &ctx, 0, nullptr);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    win::TerminateThread(t, 4);
    EXPECT_TRUE(Ends(t));
    EXPECT_EQ(ExitCode(t), 4u);
    EXPECT_EQ(ctx.swallowed.load(), 1);
    EXPECT_EQ(ctx.waits.load(), 2);
    win::CloseHandle(t);
    win::CloseHandle(ctx.never);
}

// Makes port calls while the kill unwinds the stack. An exception leaving a destructor would end
// the whole program, so the kill must not be raised again here, and an infinite wait must not
// block. The null section is acceptable only because a call made during the unwinding returns
// without using it.
struct WaitsInDestructor {
    win::HANDLE never;
    std::atomic<bool>* ran;
    ~WaitsInDestructor() {
        win::WaitForSingleObject(never, win::INFINITE); // returns at once while unwinding
        win::Sleep(10);
        win::EnterCriticalSection(nullptr);
        *ran = true;
    }
};

TEST_F(ThreadEdges, PortCallsInDestructorsDuringTheKillReturnAtOnce) {
    struct Ctx {
        win::HANDLE never;
        std::atomic<bool> ran{false};
    } ctx{win::CreateEventW(nullptr, 1, 0, nullptr)};
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<Ctx*>(p);
            // Built before the wait, so that leaving the function through the kill runs its
            // destructor. ran becomes true only if all its calls came back.
            WaitsInDestructor guard{c->never, &c->ran};
            win::WaitForSingleObject(c->never, win::INFINITE);
            return 1;
        },
        &ctx, 0, nullptr);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    win::TerminateThread(t, 2);
    EXPECT_TRUE(Ends(t));
    EXPECT_TRUE(ctx.ran.load());
    EXPECT_EQ(ExitCode(t), 2u);
    win::CloseHandle(t);
    win::CloseHandle(ctx.never);
}

// A group of threads waiting on one event. They get a pointer to this object, so it must stay in
// place from Start until Join has seen them end.
struct EventWaiters {
    win::HANDLE event = nullptr;
    std::atomic<int> woke{0};
    std::vector<win::HANDLE> threads;

    void Start(int n) {
        for (int i = 0; i < n; ++i) {
            threads.push_back(win::CreateThread(
                nullptr, 0,
                [](void* p) -> win::DWORD {
                    auto* w = static_cast<EventWaiters*>(p);
                    // Only a wait that ends with the object is counted. A waiter that times out
                    // leaves woke alone and still ends normally.
                    if (win::WaitForSingleObject(w->event, 10000) == win::WAIT_OBJECT_0) ++w->woke;
                    return 0;
                },
                this, 0, nullptr));
        }
    }
    // Empties the list after closing the handles, so that none is closed twice if it is called
    // again.
    void Join() {
        for (win::HANDLE t : threads) {
            EXPECT_TRUE(Ends(t, 20000));
            win::CloseHandle(t);
        }
        threads.clear();
    }
};

// woken is the number of waiters released by the sets, and leftSignalled tells whether a poll made
// afterwards still finds the event set.
struct GrantCase {
    const char* name;
    bool manual;
    int waiters;
    int sets;
    bool resetAfter;
    int woken;
    bool leftSignalled;
};

class EventGrants : public ThreadEdges, public ::testing::WithParamInterface<GrantCase> {};

// The signal goes to the parked waiters inside SetEvent, whoever reaches the lock first.
TEST_P(EventGrants, SignalsGoToTheWaitersParkedAtTheSet) {
    const GrantCase& c = GetParam();
    port::ClockUseVirtual(0); // the waits time out only when the clock is moved
    EventWaiters w;
    w.event = win::CreateEventW(nullptr, c.manual, 0, nullptr);
    w.Start(c.waiters);
    // Each waiter must be parked before the first set. A thread arriving later would find or miss
    // the signal by chance.
    ASSERT_TRUE(port::WaitIdle(kSettle));
    for (int i = 0; i < c.sets; ++i)
        win::SetEvent(w.event);
    // The reset may come before the released threads have run again. They still count as woken,
    // because SetEvent itself has already granted them the signal.
    if (c.resetAfter) win::ResetEvent(w.event);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    EXPECT_EQ(w.woke.load(), c.woken);
    EXPECT_EQ(win::WaitForSingleObject(w.event, 0) == win::WAIT_OBJECT_0, c.leftSignalled);
    // In AutoOneSetTwoWaiters one thread is still parked. Its 10000 ms run out here, so that Join
    // does not wait in vain.
    port::ClockAdvance(10000); // the rest time out
    w.Join();
    win::CloseHandle(w.event);
}

// An automatic event gives each set to one parked waiter, so two sets wake two and nothing is
// left. With one waiter the second set finds nobody and stays, hence leftSignalled. The manual set
// releases all three waiters, and the reset then leaves the event clear.
INSTANTIATE_TEST_SUITE_P(
    All, EventGrants,
    ::testing::Values(GrantCase{"AutoTwoSetsTwoWaiters", false, 2, 2, false, 2, false},
                      GrantCase{"AutoOneSetTwoWaiters", false, 2, 1, false, 1, false},
                      GrantCase{"AutoTwoSetsOneWaiter", false, 1, 2, false, 1, true},
                      GrantCase{"ManualSetThenReset", true, 3, 1, true, 3, false}),
    [](const ::testing::TestParamInfo<GrantCase>& info) { return std::string(info.param.name); });

TEST_F(ThreadEdges, AutoResetEventWakesTheOldestWaiterFirst) {
    port::ClockUseVirtual(0);
    struct Ctx {
        win::HANDLE event;
        std::atomic<int> order{0};
        std::atomic<int> firstWoke{-1};
    } ctx{win::CreateEventW(nullptr, 0, 0, nullptr)};
    struct Arg {
        Ctx* ctx;
        int index;
    } args[2] = {{&ctx, 0}, {&ctx, 1}};
    win::HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = win::CreateThread(
            nullptr, 0,
            [](void* p) -> win::DWORD {
                auto* a = static_cast<Arg*>(p);
                // The order counter is raised only after a wait that got the object, because &&
                // skips it on a time-out. The thread that finds 0 there was the first to wake.
                if (win::WaitForSingleObject(a->ctx->event, 10000) == win::WAIT_OBJECT_0 &&
                    a->ctx->order++ == 0)
                    a->ctx->firstWoke = a->index;
                return 0;
            },
            &args[i], 0, nullptr);
        ASSERT_TRUE(port::WaitIdle(kSettle)); // the first is parked before the second starts
    }
    win::SetEvent(ctx.event);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    EXPECT_EQ(ctx.firstWoke.load(), 0);
    // One set wakes one waiter of an automatic event. The other is released by letting its 10000
    // ms pass.
    port::ClockAdvance(10000);
    for (win::HANDLE t : threads) {
        EXPECT_TRUE(Ends(t));
        win::CloseHandle(t);
    }
    win::CloseHandle(ctx.event);
}

TEST_F(ThreadEdges, AThreadInsideARealBlockingCallCountsAsIdle) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    port::ClockUseVirtual(0);
    port::ClockSetSettleLimit(1000);
    std::atomic<int> reads{0};
    PortThread reader([&] {
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            int ready;
            {
                // The scope covers the poll alone. Once it closes the thread counts as busy again,
                // so the clock does not move while the byte is read and handled.
                port::ParkedScope parked;
                // The 50 ms are real time and do not follow the virtual clock. The thread
                // therefore keeps leaving and re-entering the parked state while the test
                // advances.
                ready = ::poll(&p, 1, 50);
            }
            if (ready <= 0) continue;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == 'q') return;
            ++reads;
        }
    });
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(port::ClockAdvance(1000));
    // Waiting out the settle limit at every step would take 20 times 1000 ms. Staying under 5
    // seconds shows that the parked reader did not hold the advances up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The first byte is counted and the q ends the reader, which is why reads ends at 1.
    ASSERT_EQ(::write(fds[1], "aq", 2), 2);
    reader.join();
    EXPECT_EQ(reads.load(), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

// A pacing thread that yields with Sleep(0) (the demo drive at pacing 0) does not hold the
// clock up: it waits for time here, and gets it.
TEST_F(ThreadEdges, AThreadYieldingWithSleepZeroLetsTheVirtualClockMove) {
    port::ClockUseVirtual(0);
    port::ClockSetSettleLimit(1000);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sawTime{0};
    PortThread pacer([&] {
        // The stop flag is a second way out, so that the join below still returns if the clock
        // fails to move.
        while (win::GetTickCount() < 500 && !stop)
            win::Sleep(0);
        sawTime = win::GetTickCount();
    });
    EXPECT_TRUE(port::WaitIdle(kSettle));
    // Time goes from 0 to 1000 in one call, and the pacer is expected to see 1000 when it leaves
    // its loop rather than a value just past its threshold of 500.
    EXPECT_TRUE(port::ClockAdvance(1000));
    stop = true;
    pacer.join();
    EXPECT_EQ(sawTime.load(), 1000u);
}

// The main thread yields between chunks of its own work: the clock waits for that work.
TEST_F(ThreadEdges, AThreadWithAWindowThatYieldsIsStillBusy) {
    port::ClockUseVirtual(0);
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    PortThread worker([&] {
        win::WNDCLASSW wc{};
        wc.lpfnWndProc = win::DefWindowProcW;
        wc.lpszClassName = u"YieldingWorker";
        win::RegisterClassW(&wc);
        // Owning a window is what sets this thread apart from the pacer in the test before, which
        // yields in the same way and counts as idle.
        win::HWND w = win::CreateWindowExW(0, u"YieldingWorker", u"", 0, 0, 0, 10, 10, nullptr,
                                           nullptr, nullptr, nullptr);
        // Set only after the window exists. Otherwise WaitIdle could look at the thread while it
        // still had none.
        ready = true;
        while (!stop)
            win::Sleep(0);
        // Windows lets only the thread that created a window destroy it, and a class can be
        // unregistered only once its windows are gone, hence the place and the order.
        win::DestroyWindow(w);
        win::UnregisterClassW(u"YieldingWorker", nullptr);
    });
    while (!ready)
        std::this_thread::yield();
    EXPECT_FALSE(port::WaitIdle(200));
    stop = true;
    worker.join();
}

// The GPS port's stop: a reader parked in a poll is woken at once, and counts as busy until it
// is out, so that a clock moved meanwhile (the harness at shut-down) cannot run out the
// stopping thread's wait for it.
TEST_F(ThreadEdges, WakeParkedBringsAThreadOutOfItsPollBeforeTheClockRunsOn) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    port::ClockUseVirtual(0);
    struct Reader {
        int fd;
        std::atomic<bool> stop{false};
    } ctx{fds[0]};
    std::atomic<bool>& stop = ctx.stop;
    // Made with CreateThread rather than PortThread, because WakeParked and the exit code check
    // need the thread's handle.
    win::HANDLE reader = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<Reader*>(p);
            while (!c->stop) {
                port::ParkedScope parked;
                // The second entry lets WakeParked end the poll at once instead of after up to 200
                // ms. The scope is built anew in each round, so the thread is parked only around
                // the poll.
                pollfd polled[2] = {{c->fd, POLLIN, 0}, {parked.WakeFd(), POLLIN, 0}};
                ::poll(polled, 2, 200);
            }
            return 3;
        },
        &ctx, 0, nullptr);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // Moves the clock while the test thread waits below. If the woken reader did not count as
    // busy, virtual time could run past the 1000 ms before it got out.
    ClockMover clock(100);
    // Set before the wake. In the other order the reader could wake, find stop still false and
    // park again.
    stop = true;
    EXPECT_TRUE(port::WakeParked(reader));
    EXPECT_EQ(win::WaitForSingleObject(reader, 1000), win::WAIT_OBJECT_0);
    clock.Stop();
    EXPECT_EQ(ExitCode(reader), 3u);
    win::CloseHandle(reader);
    // The handle has been closed, so there is no thread to wake and the call reports that.
    EXPECT_FALSE(port::WakeParked(reader));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(ThreadEdges, ClockAdvanceRefusesToMoveUnderABusyThread) {
    port::ClockUseVirtual(0);
    port::ClockSetSettleLimit(100);
    std::atomic<bool> stop{false};
    PortThread busy([&] {
        while (!stop)
            std::this_thread::yield();
    });
    // The busy thread outlasts the settle limit of 100, so the call fails. The clock must then
    // still read 0: a refused advance does not move it part of the way.
    EXPECT_FALSE(port::ClockAdvance(1000));
    EXPECT_EQ(port::ClockNow(), 0u);
    stop = true;
    busy.join();
    EXPECT_TRUE(port::ClockAdvance(1000));
    EXPECT_EQ(port::ClockNow(), 1000u);
}

TEST_F(ThreadEdges, TimersOfABusyPollerFireOncePerPeriod) {
    port::ClockUseVirtual(0);
    std::atomic<int> ticks{0};
    std::atomic<bool> stop{false};
    PortThread poller([&] {
        // Without a window, the timer's messages go to the queue of the thread that sets it, so
        // the poller has to make this call itself.
        win::SetTimer(nullptr, 0, 100, nullptr);
        win::MSG m;
        while (!stop) {
            if (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE) && m.message == win::WM_TIMER)
                ++ticks;
        }
    });
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // The advance spans ten periods of 100 ms. Windows does not pile up timer messages, so the
    // poller must get its turn at each period; a single jump to 1000 could give it one tick
    // instead of ten.
    EXPECT_TRUE(port::ClockAdvance(1000));
    EXPECT_EQ(ticks.load(), 10);
    stop = true;
    poller.join();
}

TEST_F(ThreadEdges, KillPointDoesNotWaitForThePortLock) {
    struct Ctx {
        std::atomic<bool> started{false};
        std::atomic<bool> go{false};
        std::atomic<bool> done{false};
    } ctx;
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<Ctx*>(p);
            c->started = true;
            // Holds the thread back until the test thread owns the port lock, so that none of the
            // kill points is passed before that.
            while (!c->go)
                std::this_thread::yield();
            for (int i = 0; i < 1000; ++i)
                port::KillPoint();
            c->done = true;
            return 0;
        },
        &ctx, 0, nullptr);
    while (!ctx.started)
        std::this_thread::yield();
    // While the lock is held here the thread must still get through its kill points.
    port::WithPortLock(
        [](void* p) {
            // Runs with the port lock held. If KillPoint needed that lock, the thread could not
            // finish, and the limit of 2 seconds turns the deadlock into a failed check of done.
            auto* c = static_cast<Ctx*>(p);
            c->go = true;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!c->done && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        },
        &ctx);
    EXPECT_TRUE(ctx.done.load());
    EXPECT_TRUE(Ends(t));
    win::CloseHandle(t);
}

TEST_F(ThreadEdges, ShortSleepsLastAtLeastTheirTime) {
    // A sleep cut short by rounding to whole milliseconds shows only when it starts at an unlucky
    // point within one, so it is tried several times.
    for (int i = 0; i < 20; ++i) {
        auto start = std::chrono::steady_clock::now();
        win::Sleep(1);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
    }
}

TEST_F(ThreadEdges, HandlesThatAreNotLiveAreRefused) {
    // Created signalled, so that a wait which still found the closed event would return
    // WAIT_OBJECT_0 and be noticed.
    win::HANDLE closedEvent = win::CreateEventW(nullptr, 1, 1, nullptr);
    ASSERT_TRUE(win::CloseHandle(closedEvent));
    win::HANDLE ended = win::CreateThread(
        nullptr, 0, [](void*) -> win::DWORD { return 3; }, nullptr, 0, nullptr);
    ASSERT_TRUE(Ends(ended));
    ASSERT_TRUE(win::CloseHandle(ended));
    int local = 0;
    // The address of a local is no handle at all. The port has to refuse it by looking it up, not
    // by reading what it points to.
    win::HANDLE garbage = &local;
    // The pseudo handle is refused by the calls in the loop, yet GetExitCodeThread takes it below
    // and reports the calling thread as still active.
    win::HANDLE pseudo = win::GetCurrentThread();
    for (win::HANDLE h : {closedEvent, ended, garbage, pseudo, win::INVALID_HANDLE_VALUE}) {
        EXPECT_EQ(win::WaitForSingleObject(h, 0), win::WAIT_FAILED);
        // Read directly after the failed wait, because the calls that follow may set the error
        // themselves.
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
        EXPECT_FALSE(win::SetEvent(h));
        EXPECT_FALSE(win::TerminateThread(h, 1));
        EXPECT_FALSE(win::CloseHandle(h));
    }
    win::DWORD code = 0;
    EXPECT_FALSE(win::GetExitCodeThread(ended, &code));
    EXPECT_FALSE(win::GetExitCodeThread(garbage, &code));
    EXPECT_TRUE(win::GetExitCodeThread(pseudo, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);
    win::HANDLE live = win::CreateEventW(nullptr, 1, 1, nullptr);
    win::HANDLE both[2] = {live, garbage};
    // This waits for either handle, and the first is already signalled. The call must fail all the
    // same, so one bad handle outweighs a live one that is ready.
    EXPECT_EQ(win::WaitForMultipleObjects(2, both, 0, 0), win::WAIT_FAILED);
    win::CloseHandle(live);
}

// A timer procedure is given no context pointer, so the count has to be global. It is atomic and
// is reset by the test that uses it.
std::atomic<int> g_procCalls{0};
void CountingProc(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    ++g_procCalls;
}

TEST_F(ThreadEdges, OnlyTimerProceduresGivenToSetTimerAreCalled) {
    g_procCalls = 0;
    win::HWND w = Window();
    Pump();
    // Posted by anyone with a procedure of its choosing: delivered to the window, not called.
    win::PostMessageW(w, win::WM_TIMER, 7, reinterpret_cast<win::LPARAM>(&CountingProc));
    Pump();
    EXPECT_EQ(g_procCalls.load(), 0);
    port::ClockUseVirtual(0);
    // Uses the same id, 7, as the message posted above. The id therefore cannot be what decides
    // whether the procedure is called; having been handed to SetTimer is.
    win::SetTimer(w, 7, 100, CountingProc);
    // Exactly one period, so one call is due.
    port::ClockAdvance(100);
    Pump();
    EXPECT_EQ(g_procCalls.load(), 1);
    win::KillTimer(w, 7);
}

TEST_F(ThreadEdges, ClosingAnEventWhileAThreadWaitsOnItIsSafe) {
    port::ClockUseVirtual(0);
    win::HANDLE e = win::CreateEventW(nullptr, 0, 0, nullptr);
    std::atomic<win::DWORD> result{1};
    PortThread waiter([&] { result = win::WaitForSingleObject(e, 1000); });
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // The thread is parked on the event at this point. Closing the handle neither wakes it nor
    // makes its wait fail: it runs on to its own time-out at 1000 ms.
    EXPECT_TRUE(win::CloseHandle(e));
    port::ClockAdvance(1000);
    waiter.join();
    EXPECT_EQ(result.load(), win::WAIT_TIMEOUT);
}

// result stays at -1 until the first send has returned, so the 0 checked later is known to come
// from that send.
struct SendCtx {
    win::HWND target = nullptr;
    std::atomic<int> result{-1};
};

TEST_F(ThreadEdges, WithdrawnSendsFailSoTheThreadReachesItsStop) {
    win::HWND w = Window();
    Pump();
    J().Clear();
    SendCtx ctx;
    ctx.target = w;
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<SendCtx*>(p);
            c->result = static_cast<int>(
                win::SendMessageTimeoutW(c->target, win::WM_USER + 2, 0, 0, 0, 3500, nullptr));
            // Later sends fail at once.
            return static_cast<win::DWORD>(
                win::SendMessageTimeoutW(c->target, win::WM_USER + 3, 0, 0, 0, 3500, nullptr));
        },
        &ctx, 0, nullptr);
    ASSERT_TRUE(port::WaitIdle(kSettle)); // its send sits in our queue: we do not pump
    auto start = std::chrono::steady_clock::now();
    // Ends the send that is under way and makes the thread's later sends fail as well. Without the
    // second part the thread would block again in its next send.
    EXPECT_TRUE(port::WithdrawSends(t));
    EXPECT_TRUE(Ends(t));
    // Each send has a limit of 3500 ms. An end within 1000 ms shows that neither of them ran into
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(ctx.result.load(), 0);
    // The result of the second send is the exit code, so 0 means that this send failed too.
    EXPECT_EQ(ExitCode(t), 0u);
    // Handles whatever is still queued. Neither message may turn up, so the sends were removed and
    // not merely given up by the sender.
    Pump();
    EXPECT_TRUE(J().Of(win::WM_USER + 2).empty());
    EXPECT_TRUE(J().Of(win::WM_USER + 3).empty());
    win::CloseHandle(t);
}

TEST_F(ThreadEdges, RunOnThreadRunsTheFunctionOnThatThread) {
    LoopThread loop;
    loop.Start(false);
    struct Ctx {
        win::DWORD ranOn = 0;
    } ctx;
    intptr_t result = 0;
    // The call returns only after the function has run, so passing a local context and a local
    // result is fine. The return value of 42 comes back through the last argument.
    ASSERT_TRUE(port::RunOnThread(
        loop.id,
        [](void* p) -> intptr_t {
            static_cast<Ctx*>(p)->ranOn = win::GetCurrentThreadId();
            return 42;
        },
        &ctx, &result));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ctx.ranOn, loop.id);
    // After this the id belongs to a thread that has ended, and the next call must report failure
    // instead of waiting for it.
    loop.Stop();
    EXPECT_FALSE(port::RunOnThread(
        loop.id, [](void*) -> intptr_t { return 1; }, nullptr, &result));
}

// A thread that does not look at its queue (held here at a gate; in a program on the virtual
// clock, a timed pause no one moves) fails the call within the limit of real time, whichever
// clock runs. The call is withdrawn, never run later; a call the thread has taken is waited for
// to its end, however long it runs (it may use the caller's memory).
TEST_F(ThreadEdges, RunOnThreadGivesUpOnAThreadThatDoesNotTakeTheCallInTime) {
    for (bool virtualClock : {false, true}) {
        SCOPED_TRACE(virtualClock ? "virtual clock" : "real clock");
        if (virtualClock)
            port::ClockUseVirtual(0);
        else
            port::ClockUseReal();
        LoopThread loop;
        // Starts the thread held at its gate, so it does not look at its queue until Open is
        // called.
        loop.Start(true);
        std::atomic<int> runs{0};
        // Returns the count after raising it, so each result also tells how many calls have run so
        // far.
        auto count = [](void* p) -> intptr_t { return ++*static_cast<std::atomic<int>*>(p); };
        intptr_t result = -1;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(port::RunOnThreadWithin(loop.id, count, &runs, &result, 300));
        auto waited = std::chrono::steady_clock::now() - start;
        // The limit of 300 ms is measured in real time. In the second round the virtual clock
        // stands still, and the call must give up all the same.
        EXPECT_GE(waited, std::chrono::milliseconds(300));
        EXPECT_LT(waited, std::chrono::milliseconds(kSettle));
        // A call that was not taken leaves the caller's result as it was.
        EXPECT_EQ(result, -1);

        loop.Open();
        EXPECT_TRUE(port::RunOnThreadWithin(loop.id, count, &runs, &result, kSettle));
        // If the call withdrawn above had run after the gate was opened, this one would have been
        // the second and returned 2.
        EXPECT_EQ(result, 1) << "the withdrawn call never ran";
        // The limit leaves a loaded machine (the thread checker's step) time to schedule the
        // thread; the call then outlasts it.
        start = std::chrono::steady_clock::now();
        // The limit of 1000 ms applies to taking the call and not to finishing it. The function
        // sleeps for 2000 ms, and the caller still gets true and its result.
        EXPECT_TRUE(port::RunOnThreadWithin(
            loop.id,
            [](void* p) -> intptr_t {
                std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                return ++*static_cast<std::atomic<int>*>(p);
            },
            &runs, &result, 1000));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        EXPECT_EQ(result, 2);
        EXPECT_EQ(runs.load(), 2);
        loop.Stop();
    }
}

// A thread in a timed pause on the virtual clock takes a call only when the clock has reached the
// pause's end; the port tells when that is, so that a caller can move the clock there. A thread
// in an untimed wait has no such time.
TEST_F(ThreadEdges, AThreadInATimedPauseTellsWhenItIsDueOut) {
    port::ClockUseVirtual(1000);
    std::atomic<win::DWORD> id{0};
    win::HANDLE gate = win::CreateEventW(nullptr, 1, 0, nullptr);
    PortThread paused([&] {
        id = win::GetCurrentThreadId();
        // Made on the thread itself, before its waits, and destroyed there after the message loop
        // has ended.
        win::HWND hwnd = MakeWindow();
        win::WaitForSingleObject(gate, win::INFINITE);
        win::Sleep(250);
        win::MSG m;
        while (win::GetMessageW(&m, nullptr, 0, 0) > 0)
            win::DispatchMessageW(&m);
        win::DestroyWindow(hwnd);
    });
    // Once the thread is idle it has also stored its id, which the queries below depend on.
    ASSERT_TRUE(port::WaitIdle(kSettle));
    EXPECT_EQ(port::ClockWaitDue(id), 0u) << "an untimed wait";
    win::SetEvent(gate);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // The clock starts at 1000 and has not moved, so a sleep of 250 ms is due out at 1250.
    EXPECT_EQ(port::ClockWaitDue(id), 1250u);
    auto one = [](void*) -> intptr_t { return 1; };
    intptr_t result = 0;
    // The limit is real time, while the pause needs virtual time that is not moving. The thread
    // stays in its sleep and does not take the call.
    EXPECT_FALSE(port::RunOnThreadWithin(id, one, nullptr, &result, 200));
    // Moves the clock by 1250 minus 1000, just far enough to end the pause. The thread then enters
    // its message loop, where it can take calls.
    ASSERT_TRUE(port::ClockAdvance(port::ClockWaitDue(id) - port::ClockNow()));
    EXPECT_EQ(port::ClockWaitDue(id), 0u) << "in its message loop";
    EXPECT_TRUE(port::RunOnThreadWithin(id, one, nullptr, &result, kSettle));
    EXPECT_EQ(result, 1);
    // GetMessageW returns 0 for WM_QUIT, which ends the loop and lets the thread destroy its
    // window and finish.
    win::PostThreadMessageW(id, win::WM_QUIT, 0, 0);
    paused.join();
    win::CloseHandle(gate);
}

} // namespace test_thread_edges
