// The whole stand-in driven the way the test harness drives the library: a program thread
// with its own window, loop, timer and sleeps; the test moves the virtual clock, injects pen
// input, waits for quiet and reads the frame.
#include "tests/port/core_test_support.h"

#include "port/win_display.h"

using namespace portcore_test;

namespace test_display_harness {

constexpr int kW = 200, kH = 100;

struct App {
    uint16_t colour = 0x001F;
    win::HWND hwnd = nullptr;
    int taps = 0;
};
App g_app;

void PresentColour(win::HWND hwnd, uint16_t colour) {
    std::vector<uint16_t> px(kW * kH, colour);
    win::HDC dc = win::GetDC(hwnd);
    win::HDC mem = win::CreateCompatibleDC(dc);
    win::HBITMAP bmp = win::CreateBitmap(kW, kH, 1, 16, px.data());
    win::HGDIOBJ old = win::SelectObject(mem, bmp);
    win::BitBlt(dc, 0, 0, kW, kH, mem, 0, 0, win::SRCCOPY);
    win::SelectObject(mem, old);
    win::DeleteDC(mem);
    win::ReleaseDC(hwnd, dc);
    win::DeleteObject(bmp);
}

win::LRESULT AppProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_PAINT: {
        win::PAINTSTRUCT ps;
        win::BeginPaint(hwnd, &ps);
        PresentColour(hwnd, g_app.colour);
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    case win::WM_ERASEBKGND:
        return 1;
    case win::WM_LBUTTONUP:
        ++g_app.taps;
        g_app.colour = 0xF800;
        win::Sleep(500); // a pause inside a handler, on the port clock
        win::InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case win::WM_TIMER:
        g_app.colour = 0x07E0;
        win::KillTimer(hwnd, wParam);
        win::InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case win::WM_CLOSE:
        win::DestroyWindow(hwnd);
        win::PostQuitMessage(0);
        return 0;
    default:
        return win::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

win::DWORD AppMain(void*) {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = AppProc;
    wc.lpszClassName = u"PortTestApp";
    win::RegisterClassW(&wc);
    g_app.hwnd = win::CreateWindowExW(0, u"PortTestApp", u"App", win::WS_VISIBLE, 0, 0, kW, kH,
                                      nullptr, nullptr, nullptr, nullptr);
    win::SetTimer(g_app.hwnd, 4543567, 3000, nullptr);
    win::MSG m;
    while (win::GetMessageW(&m, g_app.hwnd, 0, 0) > 0) {
        win::TranslateMessage(&m);
        win::DispatchMessageW(&m);
    }
    return 0;
}

TEST(Harness, ProgramThreadDrivenByClockInputAndFrame) {
    ASSERT_EQ(port::DisplayInit("headless", kW, kH, nullptr), port::kDisplayOk);
    port::ClockUseVirtual(0);
    g_app = App{};
    win::HANDLE t = win::CreateThread(nullptr, 0, AppMain, nullptr, 0, nullptr);
    ASSERT_TRUE(port::WaitIdle(kSettle));
    EXPECT_EQ(port::DisplayPixel(10, 10), 0x001F); // first paint
    uint32_t presents = port::DisplayPresentCount();

    ASSERT_TRUE(port::InjectPen(port::kPenDown, 50, 50));
    ASSERT_TRUE(port::InjectPen(port::kPenUp, 50, 50));
    ASSERT_TRUE(port::WaitIdle(kSettle));
    // The handler sleeps 500 ms of port time: nothing repaints until the clock moves.
    EXPECT_EQ(g_app.taps, 1);
    EXPECT_EQ(port::DisplayPresentCount(), presents);
    port::ClockAdvance(500);
    EXPECT_EQ(port::DisplayPixel(10, 10), 0xF800);
    EXPECT_EQ(port::DisplayPresentCount(), presents + 1);

    port::ClockAdvance(2499);
    EXPECT_EQ(port::DisplayPixel(10, 10), 0xF800);
    port::ClockAdvance(1); // the timer, 3,000 ms after it was set
    EXPECT_EQ(port::DisplayPixel(10, 10), 0x07E0);

    win::PostMessageW(g_app.hwnd, win::WM_CLOSE, 0, 0);
    EXPECT_EQ(win::WaitForSingleObject(t, win::INFINITE), win::WAIT_OBJECT_0);
    win::CloseHandle(t);
    port::ClockUseReal();
    port::DisplayInit("headless", 800, 480, nullptr);
}

} // namespace test_display_harness
