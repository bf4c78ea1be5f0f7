#include "tests/port/core_test_support.h"

#include "port/win_display.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

using namespace portcore_test;

namespace test_display_sdl {

// SDL's dummy video driver needs no display: the backend's thread, window and frame
// hand-over run as they would on a desktop.
TEST(DisplaySdl, StartsPresentsAndStopsOnTheDummyDriver) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    int r = port::DisplayInit("sdl", 160, 120, nullptr);
    if (r == port::kDisplayNoSdl) GTEST_SKIP() << "built without SDL2";
    ASSERT_EQ(r, port::kDisplayOk);
    EXPECT_TRUE(port::DisplayIsSdl());
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 160);
    win::HWND w = win::CreateWindowExW(0, RecordingClass(), u"", win::WS_VISIBLE, 0, 0, 160, 120,
                                       nullptr, nullptr, nullptr, nullptr);
    Pump();
    std::vector<uint16_t> px(160 * 120, 0xF800);
    win::HDC dc = win::GetDC(w);
    win::HDC mem = win::CreateCompatibleDC(dc);
    win::HBITMAP bmp = win::CreateBitmap(160, 120, 1, 16, px.data());
    win::HGDIOBJ old = win::SelectObject(mem, bmp);
    EXPECT_TRUE(win::BitBlt(dc, 0, 0, 160, 120, mem, 0, 0, win::SRCCOPY));
    win::SelectObject(mem, old);
    win::DeleteDC(mem);
    win::ReleaseDC(w, dc);
    win::DeleteObject(bmp);
    EXPECT_EQ(port::DisplayPixel(80, 60), 0xF800);
    // The dummy driver shows no boxes: the answer comes from the script, as headless.
    port::MessageBoxScript({win::IDNO});
    EXPECT_EQ(win::MessageBoxW(w, u"t", u"c", win::MB_YESNO), win::IDNO);
    win::DestroyWindow(w);
    port::DisplayShutdown();
    EXPECT_FALSE(port::DisplayIsSdl());
    port::DisplayInit("headless", 800, 480, nullptr);
    port::MessageBoxLogClear();
}

// Ctrl+C in the terminal that started a window run closes the program as its close button
// does, so it shuts down in order (SDL takes the signal and reports it as a quit event).
TEST(DisplaySdl, TerminalInterruptClosesTheWindow) {
    // As from a terminal's foreground: a shell starts background jobs with the interrupt
    // ignored, and SDL then rightly leaves it alone.
    std::signal(SIGINT, SIG_DFL);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    int r = port::DisplayInit("sdl", 160, 120, nullptr);
    if (r == port::kDisplayNoSdl) GTEST_SKIP() << "built without SDL2";
    ASSERT_EQ(r, port::kDisplayOk);
    win::HWND w = win::CreateWindowExW(0, RecordingClass(), u"", win::WS_VISIBLE, 0, 0, 160, 120,
                                       nullptr, nullptr, nullptr, nullptr);
    Pump();
    J().Clear();
    std::raise(SIGINT);
    // Generous: under a sanitizer on a loaded machine the quit event can take seconds.
    for (int i = 0; i < 1500 && J().Of(win::WM_CLOSE).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Pump();
    }
    auto closes = J().Of(win::WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].hwnd, w);
    win::DestroyWindow(w);
    port::DisplayShutdown();
    port::DisplayInit("headless", 800, 480, nullptr);
}

} // namespace test_display_sdl
