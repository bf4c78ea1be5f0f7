/*
 * Checks how messages travel between threads and windows: sends, posts, time-outs, filters, quit,
 * broadcast and paint. Recording windows note what reaches them in the record behind J(), and
 * answer a user message with twice its wParam unless Hook() supplies another answer. Tests that
 * need a second message loop start a LoopThread, either running at once or held at a gate until
 * Open. port::WaitIdle is the meeting point between threads: a test calls it before the next step,
 * so that the order of events does not hang on scheduling.
 */
#include "tests/port/core_test_support.h"

#include <thread>

using namespace portcore_test;

namespace test_window_messages {

class Messages : public PortTest {};

TEST_F(Messages, SentBeforePostedAndPostedInOrder) {
    LoopThread owner;
    owner.Start(true);
    // Two posts, then a send from a third thread, all while the owner is held at its gate.
    ASSERT_TRUE(win::PostMessageW(owner.hwnd, win::WM_USER + 1, 0, 0));
    ASSERT_TRUE(win::PostMessageW(owner.hwnd, win::WM_USER + 2, 0, 0));
    win::LRESULT sent = 0;
    // A send blocks its caller until it is answered, so it needs a thread of its own: made from
    // the test thread, it would wait for a gate that only the test thread opens.
    PortThread sender([&] { sent = win::SendMessageW(owner.hwnd, win::WM_USER + 3, 21, 0); });
    ASSERT_TRUE(port::WaitIdle(kSettle)); // sender parked in its send, owner at the gate
    ASSERT_TRUE(win::PostMessageW(owner.hwnd, win::WM_USER + 4, 0, 0));
    owner.Open();
    sender.join();
    EXPECT_EQ(sent, 42);
    // The sender's return proves only that the send was handled; the record is read after Stop so
    // that the posts are in it too.
    owner.Stop();
    std::vector<win::UINT> order = J().UserMessages();
    EXPECT_EQ(order, (std::vector<win::UINT>{win::WM_USER + 3, win::WM_USER + 1, win::WM_USER + 2,
                                             win::WM_USER + 4}));
}

TEST_F(Messages, CrossThreadSendRunsOnOwnerThreadWithPointerSizedParameters) {
    LoopThread owner;
    owner.Start(false);
    // Parameters may carry addresses: nothing may be cut to 32 bits on the way.
    auto wParam = static_cast<win::WPARAM>(0x7FFF12345678ull);
    // The top bit is set, so this value is negative as an LPARAM and would also show a wrong sign
    // extension.
    auto lParam = static_cast<win::LPARAM>(0xFFFF800087654321ull);
    win::LRESULT r = win::SendMessageW(owner.hwnd, win::WM_USER + 7, wParam, lParam);
    // Twice 0x7FFF12345678 is 0xFFFE2468ACF0, still wider than 32 bits, so the answer's way back
    // is checked for cutting as well.
    EXPECT_EQ(r, static_cast<win::LRESULT>(wParam * 2));
    auto seen = J().Of(win::WM_USER + 7);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].thread, owner.id);
    EXPECT_EQ(seen[0].wParam, wParam);
    EXPECT_EQ(seen[0].lParam, lParam);
}

TEST_F(Messages, SameThreadSendIsADirectCall) {
    win::HWND w = Window();
    Pump();
    J().Clear();
    EXPECT_EQ(win::SendMessageW(w, win::WM_USER, 5, 0), 10);
    ASSERT_EQ(J().Of(win::WM_USER).size(), 1u); // handled before SendMessage returned
    win::MSG m;
    EXPECT_FALSE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
}

TEST_F(Messages, SendTimeoutWithdrawsASendNobodyStarted) {
    port::ClockUseVirtual(1000);
    LoopThread owner;
    owner.Start(true);
    // -1 marks a call that has not returned, since 0 stands for failure and 1 for success. The 99
    // below likewise shows that a time-out writes 0 to the result.
    win::LRESULT ok = -1;
    win::DWORD_PTR result = 99;
    PortThread sender([&] {
        ok = win::SendMessageTimeoutW(owner.hwnd, win::WM_USER + 1, 1, 0, win::SMTO_NORMAL, 3500,
                                      &result);
    });
    // The sender must be waiting before the clock moves, so that its 3500 ms count from 1000. Had
    // it started after the advance, its time-out would fall later and the join below would hang.
    ASSERT_TRUE(port::WaitIdle(kSettle));
    port::ClockAdvance(3499);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    EXPECT_EQ(ok, -1); // still waiting one millisecond before its time-out
    port::ClockAdvance(1);
    sender.join();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(result, 0u);
    owner.Open();
    // This round trip proves that the loop is serving sends again, so a leftover first send would
    // have its chance to show up in the record.
    ASSERT_TRUE(win::SendMessageW(owner.hwnd, win::WM_USER + 2, 0, 0) == 0); // loop is running
    owner.Stop();
    EXPECT_TRUE(J().Of(win::WM_USER + 1).empty()); // withdrawn: never reaches the window
}

TEST_F(Messages, SendTimeoutWaitsOutASendBeingHandled) {
    port::ClockUseVirtual(1000);
    LoopThread owner;
    owner.Start(false);
    win::HANDLE started = win::CreateEventW(nullptr, 1, 0, nullptr);
    win::HANDLE release = win::CreateEventW(nullptr, 1, 0, nullptr);
    // Runs on the owner's thread inside the window procedure. It reports that handling has begun,
    // then holds the answer back until the test allows it; 77 cannot be mistaken for the usual
    // answer, which would be 0 here.
    Hook() = [&](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT {
        win::SetEvent(started);
        win::WaitForSingleObject(release, win::INFINITE);
        return 77;
    };
    win::LRESULT ok = -1;
    win::DWORD_PTR result = 0;
    PortThread sender([&] {
        ok = win::SendMessageTimeoutW(owner.hwnd, win::WM_USER + 1, 0, 0, win::SMTO_ABORTIFHUNG,
                                      100, &result);
    });
    // Handling must have begun before the clock moves; otherwise the send could still be withdrawn
    // at its time-out, as in the test above.
    win::WaitForSingleObject(started, win::INFINITE);
    port::ClockAdvance(5000); // far past the time-out while the handler runs
    EXPECT_EQ(ok, -1);
    win::SetEvent(release);
    sender.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(result, 77u);
    // The hook refers to this test's local handles, so it is removed before they are closed and go
    // out of scope.
    Hook() = nullptr;
    owner.Stop();
    win::CloseHandle(started);
    win::CloseHandle(release);
}

// Shared by a test and its thread, and lives on the test's stack, so the thread must have ended
// before the test returns. The thread writes hwnd before it sets ready, and the test reads it only
// after waiting for ready.
struct NoLoop {
    win::HANDLE ready;
    win::HANDLE gate;
    win::HWND hwnd = nullptr;
};

// Makes a window, then ends without ever looking at its queue.
win::DWORD NoLoopMain(void* p) {
    auto* n = static_cast<NoLoop*>(p);
    n->hwnd = MakeWindow();
    win::SetEvent(n->ready);
    win::WaitForSingleObject(n->gate, win::INFINITE);
    return 0;
}

TEST_F(Messages, SendQueuedToAThreadThatEndsFails) {
    NoLoop n{win::CreateEventW(nullptr, 1, 0, nullptr), win::CreateEventW(nullptr, 1, 0, nullptr)};
    win::HANDLE t = win::CreateThread(nullptr, 0, NoLoopMain, &n, 0, nullptr);
    win::WaitForSingleObject(n.ready, win::INFINITE);
    win::LRESULT ok = -1;
    PortThread sender([&] {
        // With an infinite time-out, and an owner that never looks at its queue, only the end of
        // the owner's thread can release this call.
        ok = win::SendMessageTimeoutW(n.hwnd, win::WM_USER, 0, 0, 0, win::INFINITE, nullptr);
    });
    // The send must already be queued when the gate opens; otherwise this would test a send to a
    // window that is gone.
    ASSERT_TRUE(port::WaitIdle(kSettle));
    win::SetEvent(n.gate);
    sender.join();
    win::WaitForSingleObject(t, win::INFINITE);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(J().Of(win::WM_USER).empty());
    // Its windows went with it.
    EXPECT_FALSE(win::IsWindow(n.hwnd));
    EXPECT_FALSE(win::PostMessageW(n.hwnd, win::WM_USER, 0, 0));
    for (win::HANDLE h : {t, n.ready, n.gate})
        win::CloseHandle(h);
}

TEST_F(Messages, WindowFilterAdmitsChildrenAndRangeFilterSelects) {
    win::HWND parent = Window();
    win::HWND child = Window(parent, 10, 10, 20, 20);
    win::HWND grandchild = Window(child, 1, 1, 5, 5);
    win::HWND other = Window();
    Pump();
    // Five posts in a fixed order, each for a different target. WM_LBUTTONDOWN is 513 and falls in
    // 512..522, while WM_KEYDOWN (256) and the WM_USER messages (1024 and up) fall outside it.
    win::PostMessageW(other, win::WM_USER + 1, 0, 0);
    win::PostMessageW(grandchild, win::WM_USER + 2, 0, 0);
    win::PostMessageW(parent, win::WM_KEYDOWN, win::VK_RETURN, 1);
    win::PostMessageW(child, win::WM_LBUTTONDOWN, 0, 0);
    win::PostMessageW(nullptr, win::WM_USER + 3, 0, 0); // thread message

    win::MSG m;
    // Range 512..522 with the parent's filter: only the child's pen message.
    ASSERT_TRUE(win::PeekMessageW(&m, parent, 512, 522, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_LBUTTONDOWN);
    EXPECT_EQ(m.hwnd, child);
    EXPECT_FALSE(win::PeekMessageW(&m, parent, 512, 522, win::PM_REMOVE));
    // PM_NOREMOVE leaves it for the next look.
    ASSERT_TRUE(win::PeekMessageW(&m, parent, 0, 0, win::PM_NOREMOVE));
    EXPECT_EQ(m.message, win::WM_USER + 2);
    ASSERT_TRUE(win::PeekMessageW(&m, parent, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_USER + 2);
    // The parent's filter reaches through the child to the grandchild, not just one level down.
    EXPECT_EQ(m.hwnd, grandchild);
    ASSERT_TRUE(win::PeekMessageW(&m, parent, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_KEYDOWN);
    EXPECT_FALSE(win::PeekMessageW(&m, parent, 0, 0, win::PM_REMOVE));
    // The rest is still there for an unfiltered look, in order.
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.hwnd, other);
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, win::WM_USER + 3);
}

TEST_F(Messages, QuitEndsGetMessageWhateverTheFilter) {
    win::HWND w = Window();
    Pump();
    win::PostMessageW(w, win::WM_USER, 0, 0);
    win::PostQuitMessage(3);
    win::MSG m;
    // The posted message comes first; then the quit, though neither window nor range admit it.
    EXPECT_EQ(win::GetMessageW(&m, w, 0, 0), 1);
    EXPECT_EQ(m.message, win::WM_USER);
    // WM_QUIT is 18, well outside 512..514, and belongs to no window, yet it gets through.
    // GetMessage returns 0 for it and wParam carries the exit code.
    EXPECT_EQ(win::GetMessageW(&m, w, 512, 514), 0);
    EXPECT_EQ(m.message, win::WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE)); // taken once
}

TEST_F(Messages, QuitGoesToTheCallingThreadOnly) {
    LoopThread other;
    other.Start(false);
    win::PostQuitMessage(0);
    ASSERT_TRUE(port::WaitIdle(kSettle)); // had the quit gone there, the thread would end now
    win::DWORD code = 0;
    win::GetExitCodeThread(other.thread, &code);
    EXPECT_EQ(code, win::STILL_ACTIVE);
    win::MSG m;
    // This shows where the quit went, and also takes it off the test thread's queue.
    EXPECT_EQ(win::GetMessageW(&m, nullptr, 0, 0), 0);
}

TEST_F(Messages, BroadcastReachesEveryTopLevelWindowOnly) {
    LoopThread other;
    // The other window belongs to a second thread, so the broadcast has to reach two queues: Pump
    // empties the test thread's, and Open lets the owner serve its own.
    other.Start(true);
    win::HWND a = Window();
    win::HWND child = Window(a, 0, 0, 10, 10);
    Pump();
    J().Clear();
    ASSERT_TRUE(win::PostMessageW(win::HWND_BROADCAST, win::WM_USER + 9, 1, 2));
    Pump();
    other.Open();
    other.Stop();
    auto seen = J().Of(win::WM_USER + 9);
    std::vector<win::HWND> got;
    for (const Seen& s : seen)
        got.push_back(s.hwnd);
    EXPECT_EQ(std::count(got.begin(), got.end(), a), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), other.hwnd), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), child), 0);
}

TEST_F(Messages, RegisteredMessageIds) {
    win::UINT a = win::RegisterWindowMessageW(u"CAR_NAVI_REQ_SHELL_EXIT_SUCCESS");
    win::UINT b = win::RegisterWindowMessageW(u"PORT_TEST_OTHER_NAME");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(win::RegisterWindowMessageW(u"CAR_NAVI_REQ_SHELL_EXIT_SUCCESS"), a);
    EXPECT_EQ(win::RegisterWindowMessageW(u"car_navi_req_shell_exit_success"), a);
    EXPECT_EQ(win::RegisterWindowMessageW(u""), 0u);
}

TEST_F(Messages, PaintComesWhenNothingElseIsQueuedAndDefaultProcValidates) {
    // Created directly because WS_VISIBLE is needed from the start, which makes the window due for
    // a paint at once. It is therefore entered in made by hand.
    win::HWND w = win::CreateWindowExW(0, RecordingClass(), u"p", win::WS_VISIBLE, 0, 0, 50, 50,
                                       nullptr, nullptr, nullptr, nullptr);
    made.push_back(w);
    win::PostMessageW(w, win::WM_USER, 0, 0);
    win::MSG m;
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_USER);
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_PAINT);
    win::DispatchMessageW(&m); // default procedure: BeginPaint erases, EndPaint
    EXPECT_EQ(J().Of(win::WM_ERASEBKGND).size(), 1u);
    // A paint stays due until the window is validated, so an empty queue here shows that the
    // default procedure did so.
    EXPECT_FALSE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    win::InvalidateRect(w, nullptr, 0);
    ASSERT_TRUE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_PAINT);
    win::DispatchMessageW(&m);
    EXPECT_EQ(J().Of(win::WM_ERASEBKGND).size(), 1u); // no erase asked this time
    // A hidden window is not painted.
    win::ShowWindow(w, win::SW_HIDE);
    win::InvalidateRect(w, nullptr, 1);
    EXPECT_FALSE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
    // UpdateWindow paints at once, through the procedure.
    win::ShowWindow(w, win::SW_SHOW);
    // Drops what showing the window recorded, so that the single WM_PAINT counted below comes from
    // UpdateWindow.
    J().Clear();
    win::UpdateWindow(w);
    EXPECT_EQ(J().Of(win::WM_PAINT).size(), 1u);
    EXPECT_FALSE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE));
}

TEST_F(Messages, GetMessageWaitsForAPostFromAnotherThread) {
    win::HWND w = Window();
    Pump();
    PortThread poster([&] {
        // Holds the post back until the test thread has settled in GetMessage, so that the post
        // has to wake a waiting thread.
        port::WaitIdle(kSettle);
        win::PostMessageW(w, win::WM_USER + 5, 0, 0);
    });
    win::MSG m;
    EXPECT_EQ(win::GetMessageW(&m, w, 0, 0), 1);
    EXPECT_EQ(m.message, win::WM_USER + 5);
    poster.join();
}

TEST_F(Messages, DispatchOfADestroyedWindowsMessageDoesNothing) {
    win::HWND w = Window();
    Pump();
    win::PostMessageW(w, win::WM_USER, 0, 0);
    win::DestroyWindow(w);
    EXPECT_EQ(J().Of(win::WM_DESTROY).size(), 1u);
    win::MSG m;
    EXPECT_FALSE(win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE)); // its post went with it
    m = win::MSG{w, win::WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(win::DispatchMessageW(&m), 0);
    // The recorder would also answer 0 to a wParam of 0, so the empty record is what proves that
    // no procedure ran.
    EXPECT_TRUE(J().Of(win::WM_USER).empty());
}

// A window's paint asked for by another thread reaches its owner's loop, which waits in
// GetMessage with nothing else to do.
struct PaintFromElsewhere {
    const char* name;
    // A hidden window is not painted, so requests other than showing need the window visible
    // beforehand. For the showing case it must start hidden, as becoming visible is the request
    // itself.
    bool shownFirst;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*ask)(win::HWND);
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would print the raw bytes of the struct.
void PrintTo(const PaintFromElsewhere& p, std::ostream* os) {
    *os << p.name;
}

class PaintsFromElsewhere : public PortTest,
                            public ::testing::WithParamInterface<PaintFromElsewhere> {};

TEST_P(PaintsFromElsewhere, ReachTheLoopWaitingOnTheWindow) {
    LoopThread owner;
    owner.Start(false);
    if (GetParam().shownFirst) win::ShowWindow(owner.hwnd, win::SW_SHOW);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // Counted only once the loop is idle, so that a paint caused by the first showing is not taken
    // for the one asked for next.
    size_t before = J().Of(win::WM_PAINT).size();
    GetParam().ask(owner.hwnd);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    EXPECT_EQ(J().Of(win::WM_PAINT).size(), before + 1);
    owner.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PaintsFromElsewhere,
    ::testing::Values(PaintFromElsewhere{"Shown", false,
                                         [](win::HWND w) { win::ShowWindow(w, win::SW_SHOW); }},
                      PaintFromElsewhere{"Invalidated", true,
                                         [](win::HWND w) { win::InvalidateRect(w, nullptr, 1); }},
                      PaintFromElsewhere{"Moved", true,
                                         [](win::HWND w) {
                                             // The flags make the call ignore the zero size and
                                             // the null insert-after handle, so the move alone
                                             // must bring the paint.
                                             win::SetWindowPos(w, nullptr, 10, 10, 0, 0,
                                                               win::SWP_NOSIZE | win::SWP_NOZORDER);
                                         }}),
    [](const ::testing::TestParamInfo<PaintFromElsewhere>& info) { return info.param.name; });

} // namespace test_window_messages
