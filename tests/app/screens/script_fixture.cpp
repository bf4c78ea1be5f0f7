/*
 * Runs the window procedure on a second thread and drives it from the test thread with posted
 * messages. Start hands g_Start to ProgramThread and waits for its event, by which time the window
 * exists and the first screen has been created and redrawn. Each pen or key action posts its
 * messages and then settles, so the test looks at the outcome only after the program has dealt
 * with them. TearDown ends the message loop with WM_QUIT and keeps the virtual clock moving until
 * the thread is gone.
 */
#include "script_fixture.h"

#include "core/config.h"
#include "app/entry.h"
#include "app/frame_links.h"
#include "platform/osadapt.h"
#include "app/wndproc.h"
#include "hmi/controls.h"
#include "hmi/input_dispatch.h"
#include "port/win_display.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "tests/harness/settle_limit.h"

namespace {

constexpr win::UINT kRunOnProgram = win::WM_APP + 77;

// Start fills in ready and current; the thread writes window before it signals ready, so Start may
// read it after the wait.
struct ProgramStart {
    win::HANDLE ready;
    win::HWND window;
    int32_t current;
};

win::DWORD ProgramThread(void* param) {
    auto* start = static_cast<ProgramStart*>(param);
    win::WNDCLASSW wc = {};
    wc.lpfnWndProc = [](win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        if (m == kRunOnProgram) {
            // wParam carries the function pointer itself, so only a plain function or a lambda
            // without captures can be sent.
            reinterpret_cast<void (*)()>(wp)();
            return 0;
        }
        return MainWndProc(w, m, wp, lp);
    };
    wc.lpszClassName = u"ScriptWindow";
    win::RegisterClassW(&wc);
    // Created here because Windows delivers a window's messages to the thread that created it;
    // DestroyWindow below must run on this thread for the same reason.
    start->window = win::CreateWindowExW(0, u"ScriptWindow", u"", win::WS_VISIBLE, 0, 0,
                                         g_NaviConfig.ScreenWidth, g_NaviConfig.ScreenHeight,
                                         nullptr, nullptr, nullptr, nullptr);
    g_MainWindow = start->window;
    g_PlatformWindow = start->window;
    SetCurrentScreen(start->current);
    const ScreenRecord* r = FindScreenRecord(start->current);
    if (r != nullptr && r->Create != nullptr) r->Create();
    RedrawScreen();
    win::SetEvent(start->ready);
    win::MSG msg;
    // The null window filter also lets in messages posted to the thread, such as the WM_QUIT from
    // TearDown, on which GetMessageW returns 0.
    while (win::GetMessageW(&msg, nullptr, 0, 0))
        win::DispatchMessageW(&msg);
    win::DestroyWindow(start->window);
    win::UnregisterClassW(u"ScriptWindow", nullptr);
    return 0;
}

// Static because the thread still reads the window from it after its loop, long after Start has
// returned.
ProgramStart g_Start;
win::DWORD g_ProgramThreadId;

} // namespace

void ScriptFixture::SetUp() {
    SampleSkinFixture::SetUp();
    g_FrameLinks = g_DefaultFrameLinks;
}

void ScriptFixture::TearDown() {
    if (thread_ != nullptr) {
        win::PostThreadMessageW(g_ProgramThreadId, win::WM_QUIT, 0, 0);
        // The close path sleeps on the clock; a step that did not settle (a loaded machine)
        // leaves the clock where it was, so keep moving it until the thread has ended.
        for (int i = 0; i < 600 && win::WaitForSingleObject(thread_, 0) != win::WAIT_OBJECT_0;
             ++i) {
            port::ClockAdvance(100);
            port::WaitIdle(200);
        }
        // Reports a stuck thread before the unlimited wait below, which would otherwise hang
        // without a message.
        EXPECT_EQ(win::WaitForSingleObject(thread_, 0), win::WAIT_OBJECT_0) << "the program ends";
        win::WaitForSingleObject(thread_, win::INFINITE);
        win::CloseHandle(thread_);
        thread_ = nullptr;
    }
    g_FrameLinks = g_DefaultFrameLinks;
    SampleSkinFixture::TearDown();
}

void ScriptFixture::Start(const ScreenRecord* rows, int32_t count, int32_t current) {
    // Set before the thread starts, which looks up its first screen in this table.
    UseScreenTable(rows, count);
    g_Start = {win::CreateEventW(nullptr, 1, 0, nullptr), nullptr, current};
    thread_ = win::CreateThread(nullptr, 0, ProgramThread, &g_Start, 0, &g_ProgramThreadId);
    win::WaitForSingleObject(g_Start.ready, win::INFINITE);
    win::CloseHandle(g_Start.ready);
    window = g_Start.window;
    SettleOrFail(" at the start");
}

void ScriptFixture::Post(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    win::PostMessageW(window, message, wParam, lParam);
}

void ScriptFixture::Down(int x, int y) {
    Post(win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(x, y));
    SettleOrFail(" after the pen went down");
}
void ScriptFixture::Move(int x, int y) {
    Post(win::WM_MOUSEMOVE, 1, win::MAKELPARAM(x, y));
    SettleOrFail(" after the pen moved");
}
void ScriptFixture::Up(int x, int y) {
    Post(win::WM_LBUTTONUP, 0, win::MAKELPARAM(x, y));
    SettleOrFail(" after the pen went up");
}
void ScriptFixture::Tap(int x, int y) {
    Down(x, y);
    Wait(50);
    Up(x, y);
}

void ScriptFixture::Drag(int x0, int y0, int x1, int y1, int steps, uint32_t paceMs) {
    Down(x0, y0);
    for (int i = 1; i <= steps; ++i) {
        Wait(paceMs);
        // Multiplying before dividing makes the last move land exactly on the end point: 0 to 100
        // in 3 steps gives 33, 66 and 100. With 0 steps the loop is skipped and nothing is
        // divided.
        Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    Wait(paceMs);
    Up(x1, y1);
}

void ScriptFixture::Key(unsigned vk) {
    Post(win::WM_KEYDOWN, vk, 0);
    Post(win::WM_KEYUP, vk, 0);
    SettleOrFail(" after the key");
}

void ScriptFixture::Wait(uint32_t ms) {
    AdvanceOrFail(ms);
}

void ScriptFixture::OnProgramThread(void (*fn)()) {
    Post(kRunOnProgram, reinterpret_cast<win::WPARAM>(fn), 0);
    SettleOrFail(" after its call");
}
