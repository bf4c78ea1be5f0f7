/*
 * Feeds window messages to MainWndProc and checks what it hands on, in which order, and which
 * global state it leaves behind. The hooks in g_FrameLinks are replaced by recorders that note
 * each call in a Calls object, reached through g_Calls, and give back the answers a test has put
 * there. Messages go straight into the procedure through Send, or through the queue where
 * painting, quitting or a second thread is the point. The pen, paint and configuration state is
 * global and outlives a window, so SetUp resets it, and a virtual clock makes the time limits
 * exact.
 */
#include "core/config.h"
#include "hmi/controls.h"
#include "platform/cusdll.h"
#include "app/entry.h"
#include "app/frame_links.h"
#include "app/wndproc.h"
#include "hmi/screen_manager.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace test_wndproc {

// What the window procedure handed on, in order.
struct Calls {
    std::vector<std::string> names;
    std::vector<InputEvent> events;
    std::vector<std::pair<uint32_t, win::LPARAM>> service;
    // From here on the fields are answers for the recorders to return, set by a test before it
    // sends. A test that resets the whole object must set them again.
    int32_t dispatchResult = 0;
    // -1 means that the key has no binding.
    int32_t keyBinding = -1;
    int32_t procMessResult = 0;
    uint16_t viewMode = 0;
};
// The recorders are free functions without access to the fixture, so they find its record here. It
// points into the running fixture and is good only while that lives.
Calls* g_Calls;

int32_t RecDispatch(InputEvent* e) {
    g_Calls->names.push_back("dispatch");
    // Stores a copy, so the event can be checked after the procedure has returned.
    g_Calls->events.push_back(*e);
    return g_Calls->dispatchResult;
}
void RecService(uint32_t code, win::LPARAM l) {
    g_Calls->names.push_back("service");
    g_Calls->service.push_back({code, l});
}
void RecPaint() {
    g_Calls->names.push_back("paint");
}
// Leaves no name behind, so the expected call lists do not show key lookups.
int32_t RecFindKey(int32_t) {
    return g_Calls->keyBinding;
}
void RecRedrawMode(uint8_t m) {
    g_Calls->names.push_back("redraw" + std::to_string(m));
}
void RecFocusMoved(int32_t) {
    g_Calls->names.push_back("focus");
}
void RecTimer(uint32_t id, win::LPARAM) {
    g_Calls->names.push_back("timer" + std::to_string(id));
}
void RecDevice(win::WPARAM, win::LPARAM) {
    g_Calls->names.push_back("device");
}
void RecShutdown() {
    g_Calls->names.push_back("shutdown");
}
void RecGfxExit() {
    g_Calls->names.push_back("gfxexit");
}
void RecSurfaceRect(int16_t* r, int16_t) {
    // The corners are inclusive: 0 to 799 and 0 to 479 describe an 800 by 480 surface.
    r[0] = 0;
    r[1] = 0;
    r[2] = 799;
    r[3] = 479;
}
void RecNmea(const uint8_t* bytes, int32_t count) {
    // Uses the count, so the bytes need no terminating zero.
    g_Calls->names.push_back("nmea" + std::string(reinterpret_cast<const char*>(bytes), count));
}
void RecGpsFix() {
    g_Calls->names.push_back("gpsfix");
}
void RecPanelFlush() {
    g_Calls->names.push_back("panelflush");
}
uint16_t* RecViewMode() {
    // Hands out the cell itself, so the procedure can change the view mode as well as read it.
    return &g_Calls->viewMode;
}
int32_t RecProcMess(win::UINT, win::WPARAM, win::LPARAM, int32_t) {
    g_Calls->names.push_back("procmess");
    // A result of 1 tells the procedure that the message is used up; 0 lets it go on.
    return g_Calls->procMessResult;
}

class WndProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the virtual clock time moves only when a test advances it, so limits can be checked
        // to the millisecond.
        port::ClockUseVirtual(100000);
        g_Calls = &calls_;
        // Starts from the defaults, so links without a recorder keep their usual function.
        g_FrameLinks = g_DefaultFrameLinks;
        g_FrameLinks.DispatchInputEvent = RecDispatch;
        g_FrameLinks.OnServiceMessage = RecService;
        g_FrameLinks.OnPaintMessage = RecPaint;
        g_FrameLinks.FindKeyBinding = RecFindKey;
        g_FrameLinks.SetRedrawMode = RecRedrawMode;
        g_FrameLinks.SetFocusMoved = RecFocusMoved;
        g_FrameLinks.OnTimerTick = RecTimer;
        g_FrameLinks.OnDeviceChange = RecDevice;
        g_FrameLinks.SystemShutdown = RecShutdown;
        g_FrameLinks.GfxExit = RecGfxExit;
        g_FrameLinks.GfxGetSurfaceRect = RecSurfaceRect;
        g_FrameLinks.FeedNmeaData = RecNmea;
        g_FrameLinks.OnGpsFix = RecGpsFix;
        g_FrameLinks.FlushInputPanelPaint = RecPanelFlush;
        g_FrameLinks.MapViewModeCell = RecViewMode;
        g_NaviConfig = NaviConfig{};
        g_CusDll = CusDllEntries{};
        g_CardFreeze = 0;
        g_PenIsDown = 0;
        g_PenOnControl = 0;
        g_MapDragging = 0;
        g_InputPopupState = 0;
        g_PaintSuspended = 0;
        g_ParkedViewMode = -1;
        // With no controls left, a pen-down on the map screen set below cannot land on one.
        std::memset(g_ControlArray, 0, sizeof g_ControlArray);
        SetCurrentScreen(568);

        win::WNDCLASSW wc = {};
        wc.lpfnWndProc = MainWndProc;
        wc.lpszClassName = u"WndProcTest";
        win::RegisterClassW(&wc);
        window_ = win::CreateWindowExW(0, u"WndProcTest", u"", win::WS_VISIBLE, 0, 0, 800, 480,
                                       nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        g_MainWindow = window_;
        // Creating the window already sends messages through MainWndProc. They are run first and
        // their traces wiped afterwards, so a test sees only its own calls.
        Drain();
        calls_ = Calls{};
    }
    void TearDown() override {
        // A test may have closed the window itself. The recorders are still in place here, so
        // messages caused by the destruction do not reach the default links.
        if (win::IsWindow(window_)) win::DestroyWindow(window_);
        // Takes out what is left, WM_QUIT included, so that the next test does not find it in the
        // queue.
        Drain();
        win::UnregisterClassW(u"WndProcTest", nullptr);
        g_MainWindow = nullptr;
        g_FrameLinks = g_DefaultFrameLinks;
        g_CusDll = CusDllEntries{};
        g_NaviConfig = NaviConfig{};
        g_CardFreeze = 0;
        port::ClockUseReal();
    }
    // Runs what is queued for the test thread, WM_QUIT included.
    bool Drain() {
        bool quit = false;
        win::MSG m;
        while (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE)) {
            // Only noted, not dispatched, and the loop goes on until the queue is empty.
            if (m.message == win::WM_QUIT) {
                quit = true;
                continue;
            }
            win::DispatchMessageW(&m);
        }
        return quit;
    }
    // Bypasses the queue: the handling is complete on return and the procedure's own result comes
    // back.
    win::LRESULT Send(win::UINT message, win::WPARAM w = 0, win::LPARAM l = 0) {
        return MainWndProc(window_, message, w, l);
    }
    Calls calls_;
    win::HWND window_ = nullptr;
};

TEST_F(WndProcTest, CardFreezeDropsEverything) {
    g_CardFreeze = 1;
    for (win::UINT m : {win::WM_PAINT, win::WM_CLOSE, win::UINT(APP_MESSAGE_ID),
                        win::WM_LBUTTONDOWN, win::WM_TIMER})
        EXPECT_EQ(Send(m), 0);
    EXPECT_TRUE(calls_.names.empty());
    // Still there, so the WM_CLOSE in the list was dropped too.
    EXPECT_TRUE(win::IsWindow(window_));
}

TEST_F(WndProcTest, CardFreezeLeavesNoPaintRequestStanding) {
    g_CardFreeze = 1;
    // A paint request stands until the window's area is validated; taking the message off the
    // queue does not end it. The procedure therefore has to validate even while it ignores the
    // paint.
    win::InvalidateRect(window_, nullptr, 0);
    win::MSG m;
    ASSERT_TRUE(win::PeekMessageW(&m, window_, win::WM_PAINT, win::WM_PAINT, win::PM_REMOVE));
    win::DispatchMessageW(&m);
    EXPECT_FALSE(win::PeekMessageW(&m, window_, win::WM_PAINT, win::WM_PAINT, win::PM_NOREMOVE))
        << "the message loop would spin while the card is out";
    EXPECT_TRUE(calls_.names.empty());
}

TEST_F(WndProcTest, AppMessageComesBeforeTheCustomerLibrary) {
    g_CusDll.CusDLL_ProcMess = RecProcMess;
    // Would swallow the message if the library were asked; the call list below shows that it is
    // not.
    calls_.procMessResult = 1;
    int exchange = 0;
    auto pointer = reinterpret_cast<win::LPARAM>(&exchange);
    Send(APP_MESSAGE_ID, 0x70012, pointer);
    ASSERT_EQ(calls_.service.size(), 1u);
    EXPECT_EQ(calls_.service[0].first, 0x12u); // only the low 16 bits count
    EXPECT_EQ(calls_.service[0].second, pointer);
    EXPECT_EQ(calls_.names, (std::vector<std::string>{"service"}));
}

TEST_F(WndProcTest, CustomerLibraryCanSwallowAnyOtherMessage) {
    g_CusDll.CusDLL_ProcMess = RecProcMess;
    calls_.procMessResult = 1;
    calls_.keyBinding = 3;
    for (win::UINT m :
         {win::WM_KEYDOWN, win::WM_LBUTTONDOWN, win::WM_TIMER, win::WM_PAINT, win::WM_CLOSE})
        EXPECT_EQ(Send(m), 0);
    // One library call for each message and nothing after it, although a key binding was ready.
    EXPECT_EQ(calls_.names, std::vector<std::string>(5, "procmess"));
    calls_ = Calls{};
    // With 0 the same kind of message passes on to the usual handling, after the library has seen
    // it.
    calls_.procMessResult = 0;
    calls_.keyBinding = 3;
    Send(win::WM_KEYDOWN, 38);
    EXPECT_EQ(calls_.names, (std::vector<std::string>{"procmess", "focus", "dispatch"}));
}

TEST_F(WndProcTest, PenMessagesBecomeInputEvents) {
    Send(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(120, 340));
    Send(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(130, 345));
    Send(win::WM_LBUTTONUP, 0, win::MAKELPARAM(131, 346));
    ASSERT_EQ(calls_.events.size(), 3u);
    // Type, x and y: pen down is 1, up is 2 and move is 3, so the numbers do not follow the order
    // of sending.
    const uint16_t expected[3][3] = {{1, 120, 340}, {3, 130, 345}, {2, 131, 346}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls_.events[i].type, expected[i][0]);
        EXPECT_EQ(calls_.events[i].key, 0);
        EXPECT_EQ(calls_.events[i].x, expected[i][1]);
        EXPECT_EQ(calls_.events[i].y, expected[i][2]);
    }
    EXPECT_EQ(g_PenIsDown, 0u);
}

TEST_F(WndProcTest, SingleTapModeSendsDownAndUpAtOnce) {
    g_NaviConfig.SingleTapMode = 1;
    Send(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(10, 20));
    ASSERT_EQ(calls_.events.size(), 2u);
    EXPECT_EQ(calls_.events[0].type, 1);
    EXPECT_EQ(calls_.events[1].type, 2);
    EXPECT_EQ(calls_.events[1].x, 10);
    // The up event is already out, but the pen counts as down until the real up message arrives.
    EXPECT_EQ(g_PenIsDown, 1u);
    Send(win::WM_LBUTTONUP, 0, win::MAKELPARAM(10, 20));
    EXPECT_EQ(calls_.events.size(), 2u); // the up produces nothing
    EXPECT_EQ(g_PenIsDown, 0u);
}

TEST_F(WndProcTest, KeyWithoutBindingProducesNoEvent) {
    g_NaviConfig.LayoutVariant = 1;
    calls_.keyBinding = -1;
    Send(win::WM_KEYDOWN, 0x99);
    // Redraw and focus come before the lookup, so they happen for an unbound key as well. The
    // redraw depends on LayoutVariant, which SetUp leaves at its default.
    EXPECT_EQ(calls_.names, (std::vector<std::string>{"redraw1", "focus"}));
    calls_ = Calls{};
    calls_.keyBinding = 14;
    Send(win::WM_KEYDOWN, 125);
    ASSERT_EQ(calls_.events.size(), 1u);
    // Type 0 is a key event. It carries the binding, 14, and not the key code 125.
    EXPECT_EQ(calls_.events[0].type, 0);
    EXPECT_EQ(calls_.events[0].key, 14);
}

TEST_F(WndProcTest, GpsFixGuards) {
    struct Case {
        const char* what;
        bool onControl;
        bool dragging;
        uint32_t after; // ms after the pen went down
        bool runs;
    };
    // A pen held on a control holds back fixes for 4,000 ms, a map drag for 5,000 ms. Each limit
    // is tried one millisecond early and exactly on time.
    const Case cases[] = {
        {"pen on control 3999", true, false, 3999, false},
        {"pen on control 4000", true, false, 4000, true},
        {"pen off control", false, false, 10, true},
        {"drag 4999", false, true, 4999, false},
        {"drag 5000", false, true, 5000, true},
    };
    for (const Case& k : cases) {
        calls_ = Calls{};
        g_MapDragging = 0;
        // Screen 600 is no map screen: a pen-down there always counts as on a control.
        SetCurrentScreen(k.onControl ? 600 : 568);
        Send(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(5, 5));
        EXPECT_EQ(g_PenOnControl, k.onControl ? 1 : 0) << k.what;
        g_MapDragging = k.dragging ? 1 : 0;
        // The pen-down just sent has set the start time, so this is how long the pen has been
        // held.
        port::ClockAdvance(k.after);
        Send(win::WM_COMMAND, 777);
        // The pen-down has left names of its own, so only the last one tells whether the fix ran.
        bool ran = !calls_.names.empty() && calls_.names.back() == "gpsfix";
        EXPECT_EQ(ran, k.runs) << k.what;
        Send(win::WM_LBUTTONUP, 0, win::MAKELPARAM(5, 5));
    }
    calls_ = Calls{};
    g_NaviConfig.NoTickWhilePanning = 1;
    Send(win::WM_COMMAND, 777);
    EXPECT_TRUE(calls_.names.empty());
    // Switched off again, so that the command number alone explains why nothing runs below.
    g_NaviConfig.NoTickWhilePanning = 0;
    Send(win::WM_COMMAND, 778); // not a fix: the default procedure
    EXPECT_TRUE(calls_.names.empty());
}

// Elapsed time has to be an unsigned difference. Comparing with the end time would go wrong:
// 0xFFFFF000 plus 4,000 is 0xFFFFFFA0, which is greater than 0x100 although 4,352 ms have passed.
TEST(GpsFixGuard, SurvivesTheTickWrap) {
    g_PenIsDown = 1;
    g_PenOnControl = 1;
    g_MapDragging = 0;
    g_PenDownTime = 0xFFFFF000u;
    EXPECT_FALSE(GpsFixAllowed(0xFFFFF000u + 3999));
    EXPECT_TRUE(GpsFixAllowed(0x00000100u)); // 0x1100 = 4,352 ms later, across the wrap
    g_PenDownTime = 0xFFFFFF00u;
    EXPECT_TRUE(GpsFixAllowed(0x00000F00u));  // 4,096 ms later across the wrap
    EXPECT_FALSE(GpsFixAllowed(0x00000E00u)); // 3,840 ms
    // No fixture cleans up here, so the pen is lifted by hand.
    g_PenIsDown = 0;
}

TEST_F(WndProcTest, DispatcherAskingToLeaveClosesTheWindow) {
    calls_.dispatchResult = 1;
    Send(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(1, 1));
    // The result 1 from the dispatcher starts the shutdown: the system first, then the graphics.
    EXPECT_EQ(calls_.names, (std::vector<std::string>{"dispatch", "shutdown", "gfxexit"}));
    EXPECT_FALSE(win::IsWindow(window_));
    EXPECT_TRUE(Drain()); // WM_QUIT ends the message loop
}

TEST_F(WndProcTest, QuitSentToTheWindowShutsDownToo) {
    // A posted WM_QUIT ends the message loop without reaching a window procedure, so it is handed
    // over directly here.
    Send(win::WM_QUIT);
    EXPECT_EQ(calls_.names, (std::vector<std::string>{"shutdown", "gfxexit"}));
    EXPECT_TRUE(Drain());
}

TEST_F(WndProcTest, OtherMessagesReachTheirHandlers) {
    const char* nmea = "$GPRMC";
    // Message 5025 carries the address of the bytes in the first parameter and their count in the
    // second.
    Send(5025, reinterpret_cast<win::WPARAM>(nmea), 6);
    // Only the low 16 bits name the timer: 0x1000A gives 10.
    Send(win::WM_TIMER, 0x1000A);
    Send(win::WM_DEVICECHANGE, 0x8000, 0);
    Send(win::WM_SETTINGCHANGE, 0, 5);
    EXPECT_EQ(Send(win::WM_ERASEBKGND), 0);
    EXPECT_EQ(calls_.names,
              (std::vector<std::string>{"nmea$GPRMC", "timer10", "device", "service"}));
    // WM_SETTINGCHANGE is passed on as service code 0x3002. WM_ERASEBKGND returns 0 and leaves no
    // call in the list.
    EXPECT_EQ(calls_.service[0].first, 0x3002u);
}

TEST_F(WndProcTest, PaintMovesTheWindowToItsPlace) {
    // Both coordinates are in one number, left times 1000 plus top: 12005 is left 12, top 5. The
    // move keeps the size.
    g_NaviConfig.WindowPosition = 12005;
    g_NaviConfig.InputPanelPaintMode = 1;
    g_InputPopupState = 1;
    Send(win::WM_PAINT);
    // The input panel is flushed before the map is painted, and the popup state goes from 1 to 2.
    EXPECT_EQ(calls_.names, (std::vector<std::string>{"panelflush", "paint"}));
    EXPECT_EQ(g_InputPopupState, 2u);
    win::RECT r;
    ASSERT_TRUE(win::GetWindowRect(window_, &r));
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 480);
}

TEST_F(WndProcTest, ActivationParksTheThreeDimensionalView) {
    g_NaviConfig.RepaintOption = 14;
    calls_.viewMode = 2;
    // Losing activation suspends painting, saves view mode 2 in g_ParkedViewMode and sets the cell
    // to 0. Activation with 1 puts the mode back, and -1 then says that nothing is parked.
    Send(win::WM_ACTIVATE, 0);
    EXPECT_EQ(g_PaintSuspended, 1);
    EXPECT_EQ(calls_.viewMode, 0);
    EXPECT_EQ(g_ParkedViewMode, 2);
    Send(win::WM_ACTIVATE, 2); // changes nothing
    EXPECT_EQ(g_PaintSuspended, 1);
    Send(win::WM_ACTIVATE, 1);
    EXPECT_EQ(g_PaintSuspended, 0);
    EXPECT_EQ(calls_.viewMode, 2);
    EXPECT_EQ(g_ParkedViewMode, -1);

    // Without the option painting goes on when activation is lost; only the popup state moves on,
    // from 1 to 2.
    g_NaviConfig.RepaintOption = 0;
    g_InputPopupState = 1;
    Send(win::WM_ACTIVATE, 0);
    EXPECT_EQ(g_PaintSuspended, 0);
    EXPECT_EQ(g_InputPopupState, 2u);
}

TEST_F(WndProcTest, HitTestUsesStrictEdgesAndTheShapedMask) {
    ControlRecord& a = g_ControlArray[3];
    a.enabled = 1;
    a.left = 10;
    a.top = 20;
    a.right = 50;
    a.bottom = 60;
    ControlRecord& b = g_ControlArray[7]; // above a in the scan
    b = a;
    // A control in this state is still hit, but the answer is -2 and not its index.
    b.state = 3;
    b.left = 40;
    struct Case {
        uint16_t x, y;
        int32_t hit;
    };
    // A point on an edge is outside: x 10 misses and 11 hits, y 20 misses and 21 hits. Where both
    // controls overlap, index 7 wins and gives -2. At x 40 the point is on its left edge, so the
    // scan goes on to control 3.
    const Case cases[] = {{10, 30, -1}, {11, 30, 3}, {49, 59, -2}, {50, 30, -1},
                          {30, 20, -1}, {30, 21, 3}, {41, 30, -2}, {40, 30, 3}};
    for (const Case& k : cases) {
        InputEvent e{1, 0, k.x, k.y, 0};
        EXPECT_EQ(HitTestControlAt(&e), k.hit) << k.x << "," << k.y;
    }
    // The shaped button: zone 0 is outside it.
    b.enabled = 0;
    g_ShapedButtonPicture = 0x1234;
    // Only a control that shows the shaped picture is checked against the mask.
    a.bitmap[0] = 0x1234;
    a.right = 400; // wider than the mask
    std::memset(g_ShapedButtonHitMask, 0, sizeof g_ShapedButtonHitMask);
    // Row and column count from the control's corner: the point 15, 30 is row 10, column 5. Its
    // zone, 4, ends up in g_HitZoneCode.
    g_ShapedButtonHitMask[(30 - 20) * SHAPED_MASK_ROW + (15 - 10)] = 4;
    InputEvent in{1, 0, 15, 30, 0};
    EXPECT_EQ(HitTestControlAt(&in), 3);
    EXPECT_EQ(g_HitZoneCode, 4);
    InputEvent out{1, 0, 16, 30, 0};
    EXPECT_EQ(HitTestControlAt(&out), -1);
    // Column 290 is within the control, which is 390 wide, so only the check against the mask's
    // width turns the point away.
    InputEvent far{1, 0, 300, 30, 0}; // beyond the mask's 244 columns
    EXPECT_EQ(HitTestControlAt(&far), -1);
    // SetUp does not reset the picture, so it must not stay set for later tests.
    g_ShapedButtonPicture = 0;
}

TEST_F(WndProcTest, FullRedrawFromTheSixthPenDown) {
    g_NaviConfig.LayoutVariant = 1;
    // Count and last screen are set here because SetUp leaves them alone. Matching the last screen
    // to the first one keeps pen-down 1 from counting as a change.
    g_PenDownCount = 0;
    g_LastPenScreen = 568;
    std::vector<int> redraws;
    for (int i = 1; i <= 7; ++i) {
        // A fresh record for each pen-down, so n counts the redraws of this one only.
        calls_ = Calls{};
        SetCurrentScreen(i == 2 ? 600 : (i == 1 ? 568 : 600));
        Send(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(1, 1));
        int n = 0;
        for (auto& s : calls_.names)
            n += s == "redraw1";
        redraws.push_back(n);
        Send(win::WM_LBUTTONUP, 0, win::MAKELPARAM(1, 1));
    }
    // Down 2 changes screen; downs 6 and 7 pass the count of 5.
    EXPECT_EQ(redraws, (std::vector<int>{0, 1, 0, 0, 0, 1, 1}));
}

TEST_F(WndProcTest, AppMessageFromAnotherThreadReachesTheHandler) {
    static int exchange[4];
    auto pointer = reinterpret_cast<win::LPARAM>(&exchange[0]);
    // Starts at -1, so the 0 expected below must be the result of the send.
    std::atomic<win::LRESULT> sent{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        sent = SendAppMessage(13, pointer);
        // Set after the result, so whoever sees done also finds sent filled in.
        done = true;
    });
    // The send is served while this thread pumps its queue (bounded in real time).
    for (int i = 0; i < 2000 && !done; ++i) {
        win::MSG m;
        // Looking into the queue is also what lets a send from another thread run in this one;
        // without it the worker would wait for ever. 2,000 rounds of 2 ms limit the wait to
        // roughly 4 seconds.
        if (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE))
            win::DispatchMessageW(&m);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(done);
    worker.join();
    EXPECT_EQ(sent, 0);
    ASSERT_EQ(calls_.service.size(), 1u);
    EXPECT_EQ(calls_.service[0].first, 13u);
    EXPECT_EQ(calls_.service[0].second, pointer);
}

} // namespace test_wndproc
