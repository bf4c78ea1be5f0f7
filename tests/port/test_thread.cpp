/*
 * Exercises a port's Win32-style threads, events, critical sections, sleeps and interlocked calls
 * through the win:: functions, together with the port:: controls for idleness and time. A typical
 * test starts a second thread, waits with port::WaitIdle until it has parked, acts on it from the
 * test thread, and then waits for it to end before reading the outcome. That order matters,
 * because the threads often work on locals of the test through a context pointer or captured
 * references. Where time counts, the test switches to a virtual clock and moves it by hand. Tests
 * about sent messages install a handler with Hook() and look up what arrived through J().
 */
#include "tests/port/core_test_support.h"

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

using namespace portcore_test;

namespace test_thread {

class Threads : public PortTest {};

// The parameter itself, cut to 32 bits, becomes the exit code. No memory is shared with the test,
// so the thread may outlive the code that started it.
win::DWORD ReturnParam(void* p) {
    return static_cast<win::DWORD>(reinterpret_cast<uintptr_t>(p));
}

TEST_F(Threads, ExitCodeIsStillActiveUntilTheThreadReturns) {
    // Manual reset and initially clear, so the thread stays at its wait until the test sets the
    // event.
    win::HANDLE gate = win::CreateEventW(nullptr, 1, 0, nullptr);
    struct Ctx {
        win::HANDLE gate;
    } ctx{gate};
    win::DWORD id = 0;
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            win::WaitForSingleObject(static_cast<Ctx*>(p)->gate, win::INFINITE);
            return 1234;
        },
        &ctx, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, win::GetCurrentThreadId());
    win::DWORD code = 0;
    ASSERT_TRUE(win::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);
    // A zero time-out only polls: WAIT_TIMEOUT here means that the thread object is not signalled
    // yet.
    EXPECT_EQ(win::WaitForSingleObject(t, 0), win::WAIT_TIMEOUT);
    win::SetEvent(gate);
    // Besides checking the signal, this keeps ctx, which lives on this stack, valid until the
    // thread has finished with it.
    EXPECT_EQ(win::WaitForSingleObject(t, win::INFINITE), win::WAIT_OBJECT_0);
    win::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 1234u);
    EXPECT_EQ(win::WaitForSingleObject(t, 0), win::WAIT_OBJECT_0); // stays signalled
    win::CloseHandle(t);
    win::CloseHandle(gate);
}

TEST_F(Threads, HandleClosedWhileRunningIsHarmless) {
    win::HANDLE t =
        win::CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<void*>(5), 0, nullptr);
    // Closing gives up the only handle, so the end of the thread can no longer be waited for
    // directly and WaitIdle has to stand in for a join.
    EXPECT_TRUE(win::CloseHandle(t));
    EXPECT_TRUE(port::WaitIdle(kSettle)); // it ends on its own
}

// One kind of event and the results of two polls made in a row once it is signalled. The second
// result tells whether the first poll used the signal up.
struct EventCase {
    bool manual;
    bool initial;
    win::DWORD firstWait;
    win::DWORD secondWait;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so {true,
// false, ...} appears as manual_clear instead of raw bytes.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << (c.manual ? "manual" : "auto") << (c.initial ? "_set" : "_clear");
}

class EventKinds : public Threads, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventKinds, SignalIsConsumedOnlyByAutoReset) {
    const EventCase& c = GetParam();
    win::HANDLE e = win::CreateEventW(nullptr, c.manual, c.initial, nullptr);
    // Events created clear are first shown to be clear and then set, so every case reaches the two
    // polls signalled.
    if (!c.initial) {
        EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_TIMEOUT);
        win::SetEvent(e);
    }
    EXPECT_EQ(win::WaitForSingleObject(e, 0), c.firstWait);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), c.secondWait);
    // Needed for the manual kind, which is still signalled after both polls. The automatic kind is
    // clear already, and the reset leaves it so.
    win::ResetEvent(e);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_TIMEOUT);
    win::CloseHandle(e);
}

// For an automatic event the first poll returns WAIT_OBJECT_0 and clears it, so the second gives
// WAIT_TIMEOUT. A manual event gives WAIT_OBJECT_0 twice. The name generator must yield unique
// alphanumeric names, here AutoClear, AutoSet, ManualClear and ManualSet.
INSTANTIATE_TEST_SUITE_P(
    All, EventKinds,
    ::testing::Values(EventCase{false, false, win::WAIT_OBJECT_0, win::WAIT_TIMEOUT},
                      EventCase{false, true, win::WAIT_OBJECT_0, win::WAIT_TIMEOUT},
                      EventCase{true, false, win::WAIT_OBJECT_0, win::WAIT_OBJECT_0},
                      EventCase{true, true, win::WAIT_OBJECT_0, win::WAIT_OBJECT_0}),
    [](const ::testing::TestParamInfo<EventCase>& info) {
        return std::string(info.param.manual ? "Manual" : "Auto") +
               (info.param.initial ? "Set" : "Clear");
    });

TEST_F(Threads, TimedWaitEndsOnTheVirtualClock) {
    port::ClockUseVirtual(0);
    win::HANDLE e = win::CreateEventW(nullptr, 0, 0, nullptr);
    // The starting 1 is neither WAIT_OBJECT_0 (0) nor WAIT_TIMEOUT (258), so it shows that the
    // wait has not returned yet.
    std::atomic<win::DWORD> result{1};
    PortThread waiter([&] { result = win::WaitForSingleObject(e, 10000); });
    // 9999 of the 10000 ms leave the wait one millisecond short. The next advance by 1 reaches the
    // due time exactly.
    port::ClockAdvance(9999);
    EXPECT_EQ(result.load(), 1u);
    port::ClockAdvance(1);
    waiter.join();
    EXPECT_EQ(result.load(), win::WAIT_TIMEOUT);
    // A set before the time-out wakes it with the object.
    PortThread second([&] { result = win::WaitForSingleObject(e, 10000); });
    // Lets the thread park first, so that the set wakes a waiter rather than being found by a wait
    // that starts later.
    port::WaitIdle(kSettle);
    win::SetEvent(e);
    second.join();
    EXPECT_EQ(result.load(), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_TIMEOUT); // the wake was consumed
    win::CloseHandle(e);
}

TEST_F(Threads, ManualEventReleasesEveryWaiter) {
    win::HANDLE e = win::CreateEventW(nullptr, 1, 0, nullptr);
    std::atomic<int> woke{0};
    {
        PortThread a([&] { woke += win::WaitForSingleObject(e, win::INFINITE) == 0; });
        PortThread b([&] { woke += win::WaitForSingleObject(e, win::INFINITE) == 0; });
        // Both threads must be parked before the set, or the test would not show one SetEvent
        // releasing two waiters.
        ASSERT_TRUE(port::WaitIdle(kSettle));
        EXPECT_EQ(woke.load(), 0);
        win::SetEvent(e);
    }
    EXPECT_EQ(woke.load(), 2);
    win::CloseHandle(e);
}

TEST_F(Threads, SleepRunsOnTheVirtualClock) {
    // The start lies 256 ms before the 32-bit tick count overflows, so a sleep of 1000 ms ends at
    // tick 744.
    port::ClockUseVirtual(0xFFFFFF00u); // the tick wraps during the sleep
    std::atomic<bool> done{false};
    win::DWORD before = win::GetTickCount();
    PortThread sleeper([&] {
        win::Sleep(1000);
        done = true;
    });
    port::ClockAdvance(999);
    EXPECT_FALSE(done.load());
    port::ClockAdvance(1);
    sleeper.join();
    EXPECT_TRUE(done.load());
    // Unsigned subtraction works modulo 2^32: 744 minus 0xFFFFFF00 gives 1000 in spite of the
    // wrap. The cast keeps the result at 32 bits.
    EXPECT_EQ(static_cast<win::DWORD>(win::GetTickCount() - before), 1000u);
    EXPECT_LT(win::GetTickCount(), before); // wrapped
}

TEST_F(Threads, WaitIdleSeesABusyThread) {
    std::atomic<bool> stop{false};
    PortThread busy([&] {
        while (!stop)
            std::this_thread::yield();
    });
    // The thread spins without making a port call, so it does not settle and WaitIdle gives up at
    // its limit of 30.
    EXPECT_FALSE(port::WaitIdle(30));
    stop = true;
    busy.join();
    EXPECT_TRUE(port::WaitIdle(kSettle));
}

TEST_F(Threads, AThreadKilledInsideAHandlerStillAnswersTheSender) {
    LoopThread owner;
    owner.Start(false);
    win::HANDLE never = win::CreateEventW(nullptr, 1, 0, nullptr);
    win::HANDLE inside = win::CreateEventW(nullptr, 1, 0, nullptr);
    // The handler runs on the owner's thread and parks there on an event that is not set anywhere,
    // so the kill is what ends it. It captures locals by reference, which is why the hook is
    // removed before they go away.
    Hook() = [&](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT {
        win::SetEvent(inside);
        win::WaitForSingleObject(never, win::INFINITE);
        return 1;
    };
    // Starts at -1 so that the 0 checked below must have come from the send returning.
    win::LRESULT ok = -1;
    PortThread sender([&] {
        ok = win::SendMessageTimeoutW(owner.hwnd, win::WM_USER, 0, 0, 0, win::INFINITE, nullptr);
    });
    // Makes sure that the send has reached the handler. Killing earlier could hit a send that is
    // still queued, which is a different case.
    win::WaitForSingleObject(inside, win::INFINITE);
    win::TerminateThread(owner.thread, 1);
    sender.join(); // would hang if the send were left half done
    EXPECT_EQ(ok, 0);
    win::WaitForSingleObject(owner.thread, win::INFINITE);
    Hook() = nullptr;
    win::CloseHandle(never);
    win::CloseHandle(inside);
}

TEST_F(Threads, IgnoredServiceThreadDoesNotHoldUpWaitIdle) {
    std::atomic<bool> stop{false};
    win::HANDLE registered = win::CreateEventW(nullptr, 1, 0, nullptr);
    std::thread service([&] {
        win::Sleep(0); // known to the port from here on
        // The thread names itself, and does so before it sets the event. The test therefore calls
        // WaitIdle only once the exemption holds, although the loop below spins just like the busy
        // thread that makes WaitIdle fail.
        port::WaitIdleIgnoreThisThread();
        win::SetEvent(registered);
        while (!stop)
            std::this_thread::yield();
    });
    win::WaitForSingleObject(registered, win::INFINITE);
    EXPECT_TRUE(port::WaitIdle(kSettle));
    stop = true;
    service.join();
    win::CloseHandle(registered);
}

TEST_F(Threads, AThreadBusyPollingItsQueueCountsAsIdle) {
    std::atomic<win::DWORD> id{0};
    std::atomic<int> polls{0};
    // The loop never blocks, since PeekMessageW returns at once on an empty queue. WM_USER is the
    // signal to leave, and other messages are removed and dropped.
    PortThread poller([&] {
        id = win::GetCurrentThreadId();
        win::MSG m;
        for (;;) {
            ++polls;
            if (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE) && m.message == win::WM_USER) {
                break;
            }
        }
    });
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // More than one poll has been made by the time WaitIdle succeeds, so the thread was judged
    // idle while looping and not before it began.
    EXPECT_GE(polls.load(), 2);
    // Posting to a thread fails while it has no message queue, hence the retry.
    while (!win::PostThreadMessageW(id, win::WM_USER, 0, 0))
        std::this_thread::yield();
    poller.join();
}

// Shared between a test and the thread it kills. The flags are atomic because both sides touch
// them, and the object must outlive the thread, so each test waits for the end before returning.
struct KillCtx {
    win::HANDLE gate = nullptr;
    std::atomic<int> loops{0};
    std::atomic<bool> unwound{false};
    std::atomic<bool> passed{false};
};

// Sets its flag when the scope is left, by return or by unwinding. On its own it does not tell the
// two apart, which is why KillCtx also has passed.
struct UnwindFlag {
    std::atomic<bool>* flag;
    ~UnwindFlag() { *flag = true; }
};

TEST_F(Threads, TerminateStopsAThreadAtItsWait) {
    KillCtx ctx;
    ctx.gate = win::CreateEventW(nullptr, 1, 0, nullptr);
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<KillCtx*>(p);
            UnwindFlag guard{&c->unwound};
            win::WaitForSingleObject(c->gate, win::INFINITE);
            c->passed = true; // never: the wait does not return
            return 1;
        },
        &ctx, 0, nullptr);
    // The thread has to be at its wait before the kill, so that the guard exists and its
    // destructor can be observed.
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // TerminateThread of Windows itself runs no destructors. Here the kill unwinds the thread's
    // stack, and the argument 7 becomes the exit code.
    EXPECT_TRUE(win::TerminateThread(t, 7));
    EXPECT_EQ(win::WaitForSingleObject(t, win::INFINITE), win::WAIT_OBJECT_0);
    win::DWORD code = 0;
    win::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(ctx.unwound.load()); // its destructors ran
    EXPECT_FALSE(ctx.passed.load());
    EXPECT_TRUE(win::TerminateThread(t, 8)); // already ended: nothing changes
    win::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    win::CloseHandle(t);
    win::CloseHandle(ctx.gate);
}

TEST_F(Threads, TerminateStopsABusyLoopAtAKillPoint) {
    KillCtx ctx;
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<KillCtx*>(p);
            for (;;) {
                // The loop contains no wait, so this call is where a pending kill can take hold.
                port::KillPoint();
                ++c->loops;
            }
        },
        &ctx, 0, nullptr);
    // Ten rounds show that KillPoint returns normally while no kill is pending.
    while (ctx.loops.load() < 10)
        std::this_thread::yield();
    win::TerminateThread(t, 0);
    EXPECT_EQ(win::WaitForSingleObject(t, win::INFINITE), win::WAIT_OBJECT_0);
    win::DWORD code = 99;
    win::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u);
    win::CloseHandle(t);
}

TEST_F(Threads, KilledSendersUnstartedSendIsWithdrawn) {
    win::HWND w = Window();
    // Handles the messages left from creating the window. With the journal cleared next, a later
    // entry must come from this test.
    Pump();
    J().Clear();
    struct Ctx {
        win::HWND w;
        std::atomic<bool> returned{false};
    } ctx{w};
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<Ctx*>(p);
            win::SendMessageW(c->w, win::WM_USER + 1, 0, 0);
            c->returned = true;
            return 0;
        },
        &ctx, 0, nullptr);
    ASSERT_TRUE(port::WaitIdle(kSettle)); // its send sits in our queue, unstarted
    win::TerminateThread(t, 0);
    win::WaitForSingleObject(t, win::INFINITE);
    EXPECT_FALSE(ctx.returned.load());
    // A send still in the queue would be handled now and show up in the journal.
    Pump();
    EXPECT_TRUE(J().Of(win::WM_USER + 1).empty());
    win::CloseHandle(t);
}

TEST_F(Threads, HandlerMayTerminateTheThreadWhoseSendItIsHandling) {
    win::HWND w = Window();
    Pump();
    struct Ctx {
        win::HWND w;
        win::HANDLE self = nullptr;
        std::atomic<bool> returned{false};
    };
    // Static so that the handler below can reach it without a capture. Its fields are set anew
    // because it keeps its values if the test runs again in the same process.
    static Ctx ctx;
    ctx.w = w;
    ctx.returned = false;
    ctx.self = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<Ctx*>(p);
            win::SendMessageW(c->w, win::WM_USER + 4, 0, 0);
            c->returned = true;
            return 0;
        },
        &ctx, 0, nullptr);
    // The window belongs to this thread, so the handler runs only while this thread pumps.
    // Installing it after CreateThread is therefore in time, and ctx.self is already stored when
    // it runs.
    Hook() = [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT {
        win::TerminateThread(ctx.self, 3);
        return 0;
    };
    win::MSG m;
    while (J().Of(win::WM_USER + 4).empty())
        win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE);
    EXPECT_EQ(win::WaitForSingleObject(ctx.self, win::INFINITE), win::WAIT_OBJECT_0);
    win::DWORD code = 0;
    win::GetExitCodeThread(ctx.self, &code);
    EXPECT_EQ(code, 3u);
    EXPECT_FALSE(ctx.returned.load());
    win::CloseHandle(ctx.self);
}

TEST_F(Threads, CriticalSectionIsRecursiveAndExcludesOthers) {
    win::CRITICAL_SECTION cs;
    win::InitializeCriticalSection(&cs);
    win::EnterCriticalSection(&cs);
    win::EnterCriticalSection(&cs);
    // Tries from a fresh thread, because the owner would succeed again through recursion. It
    // leaves at once what it got, so the check does not change the section's state.
    auto otherGets = [&] {
        bool got = false;
        std::thread other([&] {
            got = win::TryEnterCriticalSection(&cs) != 0;
            if (got) win::LeaveCriticalSection(&cs);
        });
        other.join();
        return got;
    };
    // Two enters need two leaves: the section is held at depth 2 here, at depth 1 after the first
    // leave, and is free after the second.
    EXPECT_FALSE(otherGets());
    win::LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherGets()); // still held once
    win::LeaveCriticalSection(&cs);
    EXPECT_TRUE(otherGets());
    win::DeleteCriticalSection(&cs);
}

TEST_F(Threads, InterlockedOperations) {
    volatile win::LONG v = 0;
    std::vector<std::thread> pool;
    for (int i = 0; i < 4; ++i) {
        pool.emplace_back([&] {
            for (int k = 0; k < 10000; ++k)
                win::InterlockedIncrement(&v);
        });
    }
    for (auto& t : pool)
        t.join();
    // 4 threads times 10000 increments. A single lost update would make the total smaller.
    EXPECT_EQ(v, 40000);
    EXPECT_EQ(win::InterlockedDecrement(&v), 39999);
    EXPECT_EQ(win::InterlockedExchange(&v, 5), 39999);
    // The second argument is the value to store and the third the one to compare with. The old
    // value comes back either way, so only reading v tells a miss from a hit.
    EXPECT_EQ(win::InterlockedCompareExchange(&v, 9, 4), 5); // no match: unchanged
    EXPECT_EQ(v, 5);
    EXPECT_EQ(win::InterlockedCompareExchange(&v, 9, 5), 5);
    EXPECT_EQ(v, 9);
}

} // namespace test_thread
