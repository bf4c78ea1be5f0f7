/*
 * Exercises window lookup, enumeration, foreground switching, geometry, creation and destruction
 * through the win:: calls. Most tests make recording windows, act on them, and check either the
 * state the calls report or the messages noted in the record behind J(). Tests that count messages
 * clear that record just before the step under test, so earlier traffic is not counted.
 */
#include "tests/port/core_test_support.h"

using namespace portcore_test;

namespace test_window {

class Windows : public PortTest {};

TEST_F(Windows, FindByClassAndTitleAmongTopLevelWindows) {
    win::HWND a = Window(nullptr, 0, 0, 10, 10, u"Navi One");
    win::HWND b = Window(nullptr, 0, 0, 10, 10, u"Navi Two");
    win::HWND child = Window(a, 0, 0, 5, 5, u"Navi Child");
    EXPECT_EQ(win::FindWindowW(RecordingClass(), u"Navi Two"), b);
    EXPECT_EQ(win::FindWindowW(u"porttestrecorder", u"Navi One"), a); // class: any case
    EXPECT_EQ(win::FindWindowW(nullptr, u"Navi One"), a);
    EXPECT_EQ(win::FindWindowW(nullptr, u"Navi Child"), nullptr); // children are not searched
    EXPECT_EQ(win::FindWindowW(u"NoSuchClass", nullptr), nullptr);
    win::DestroyWindow(b);
    EXPECT_EQ(win::FindWindowW(nullptr, u"Navi Two"), nullptr);
    (void)child;
}

TEST_F(Windows, EnumWindowsVisitsTopLevelWindowsAndStopsOnFalse) {
    win::HWND a = Window();
    win::HWND b = Window();
    Window(a, 0, 0, 5, 5);
    struct Ctx {
        std::vector<win::HWND> seen;
        // The callback goes on while fewer than stopAfter windows have been seen: 100 leaves room
        // to walk past both test windows, while 1 makes 1 < 1 false and ends the walk at the first
        // window.
        size_t stopAfter;
    } ctx{{}, 100};
    auto visit = [](win::HWND h, win::LPARAM p) -> win::BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        c->seen.push_back(h);
        return c->seen.size() < c->stopAfter;
    };
    win::EnumWindows(visit, reinterpret_cast<win::LPARAM>(&ctx));
    // Other top-level windows may exist, so each handle is counted instead of comparing the whole
    // list.
    EXPECT_EQ(std::count(ctx.seen.begin(), ctx.seen.end(), a), 1);
    EXPECT_EQ(std::count(ctx.seen.begin(), ctx.seen.end(), b), 1);
    size_t all = ctx.seen.size();
    ctx = Ctx{{}, 1};
    win::EnumWindows(visit, reinterpret_cast<win::LPARAM>(&ctx));
    EXPECT_EQ(ctx.seen.size(), 1u);
    EXPECT_GE(all, 2u);
}

TEST_F(Windows, ForegroundIgnoresTheLowBitAndTellsBothWindows) {
    win::HWND a = Window();
    win::HWND b = Window();
    win::ShowWindow(a, win::SW_SHOW);
    win::ShowWindow(b, win::SW_SHOW);
    // b must hold the foreground first, so that the later switch has a window to deactivate. The
    // messages of this first switch are pumped and then cleared away.
    ASSERT_TRUE(win::SetForegroundWindow(b));
    Pump();
    J().Clear();
    ASSERT_TRUE(
        win::SetForegroundWindow(reinterpret_cast<win::HWND>(reinterpret_cast<uintptr_t>(a) | 1)));
    EXPECT_EQ(win::GetForegroundWindow(), a);
    Pump();
    auto act = J().Of(win::WM_ACTIVATE);
    ASSERT_EQ(act.size(), 2u);
    // The window losing the foreground is told before the one gaining it.
    EXPECT_EQ(act[0].hwnd, b);
    EXPECT_EQ(act[0].wParam, win::WA_INACTIVE);
    EXPECT_EQ(act[1].hwnd, a);
    EXPECT_EQ(act[1].wParam, win::WA_ACTIVE);
    win::DestroyWindow(a);
    EXPECT_NE(win::GetForegroundWindow(), a);
}

TEST_F(Windows, GeometryOfChildrenIsRelativeToTheParent) {
    win::HWND top = Window(nullptr, 12, 5, 800, 480);
    win::HWND child = Window(top, 100, 200, 300, 100);
    win::RECT r;
    ASSERT_TRUE(win::GetWindowRect(child, &r));
    // Parent origin plus child position: 12 + 100 = 112 and 5 + 200 = 205. Adding the size gives
    // 112 + 300 = 412 and 205 + 100 = 305.
    EXPECT_EQ(r.left, 112);
    EXPECT_EQ(r.top, 205);
    EXPECT_EQ(r.right, 412);
    EXPECT_EQ(r.bottom, 305);
    ASSERT_TRUE(win::GetClientRect(child, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 100);
    win::POINT p{1, 2};
    win::ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 113);
    EXPECT_EQ(p.y, 207);
    win::MoveWindow(top, 0, 0, 480, 800, 1);
    win::GetWindowRect(child, &r);
    // The child kept its offset of 100 while the parent moved to 0, so its screen position
    // followed without a call of its own.
    EXPECT_EQ(r.left, 100);
    win::SetWindowPos(child, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOMOVE);
    win::GetWindowRect(child, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(win::GetParent(child), top);
}

TEST_F(Windows, DestroyTakesTheChildrenAndStaleHandlesStayDead) {
    win::HWND top = MakeWindow();
    win::HWND child = MakeWindow(top, 0, 0, 5, 5);
    win::SetWindowLongPtrW(child, win::GWLP_USERDATA, 1234);
    EXPECT_EQ(win::GetWindowLongPtrW(child, win::GWLP_USERDATA), 1234);
    J().Clear();
    ASSERT_TRUE(win::DestroyWindow(top));
    auto destroyed = J().Of(win::WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[0].hwnd, top); // parent first
    EXPECT_EQ(destroyed[1].hwnd, child);
    EXPECT_FALSE(win::IsWindow(top));
    EXPECT_FALSE(win::IsWindow(child));
    EXPECT_FALSE(win::DestroyWindow(top));
    // A new window never takes over an old handle.
    win::HWND again = MakeWindow();
    EXPECT_NE(again, top);
    EXPECT_NE(again, child);
    win::DestroyWindow(again);
    // The recording procedure answers with twice wParam, so 0 instead of 2 shows that no procedure
    // ran.
    EXPECT_EQ(win::SendMessageW(top, win::WM_USER, 1, 0), 0);
}

// Returning -1 from WM_CREATE makes the creation call fail, and 0 lets it go on. The last argument
// of CreateWindowExW arrives as lpCreateParams and serves as a plain switch: 1 refuses, null
// accepts. It is compared as a number and never dereferenced.
win::LRESULT RefusingProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    if (m == win::WM_CREATE) {
        auto* cs = reinterpret_cast<const win::CREATESTRUCTW*>(l);
        return reinterpret_cast<uintptr_t>(cs->lpCreateParams) == 1 ? -1 : 0;
    }
    return win::DefWindowProcW(h, m, w, l);
}

TEST_F(Windows, CreateRefusedByTheProcedureGivesNoWindow) {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = RefusingProc;
    wc.lpszClassName = u"PortTestRefusing";
    win::RegisterClassW(&wc);
    EXPECT_EQ(win::RegisterClassW(&wc), 0); // once only
    win::HWND no = win::CreateWindowExW(0, u"PortTestRefusing", u"", 0, 0, 0, 5, 5, nullptr,
                                        nullptr, nullptr, reinterpret_cast<void*>(1));
    EXPECT_EQ(no, nullptr);
    win::HWND yes = win::CreateWindowExW(0, u"PortTestRefusing", u"", 0, 0, 0, 5, 5, nullptr,
                                         nullptr, nullptr, nullptr);
    EXPECT_NE(yes, nullptr);
    win::DestroyWindow(yes);
    EXPECT_EQ(win::CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                   nullptr),
              nullptr);
}

TEST_F(Windows, CloseByDefaultDestroys) {
    win::HWND w = MakeWindow();
    // A send within one thread calls the procedure directly, so the window is already gone when
    // the call returns.
    win::SendMessageW(w, win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win::IsWindow(w));
}

} // namespace test_window
