// A top-level window of the test thread covering a headless 800 x 480 screen, as the platform
// window: its device contexts open, its queue drained, the WM_COMMAND codes it was sent kept in
// g_Commands.
#pragma once

#include "core/config.h"
#include "platform/osadapt.h"
#include "port/win_display.h"
#include "port/win_window.h"

#include <gtest/gtest.h>

#include <vector>

// Named, not anonymous: a test class in a unity batch may derive from these.
namespace window_fixture {

inline std::vector<win::WPARAM> g_Commands;

inline win::LRESULT RecordingProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam) {
    if (message == win::WM_COMMAND) {
        g_Commands.push_back(wParam);
        return 1;
    }
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = g_NaviConfig;
        port::DisplayInit("headless", 800, 480, nullptr);
        static bool registered = false;
        if (!registered) {
            win::WNDCLASSW wc{};
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = u"PlatformTestWindow";
            ASSERT_NE(win::RegisterClassW(&wc), 0);
            registered = true;
        }
        window_ = win::CreateWindowExW(0, u"PlatformTestWindow", u"t", win::WS_VISIBLE, 0, 0, 800,
                                       480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        OpenWindowDc(window_);
        Drain();
        g_Commands.clear();
    }
    void TearDown() override {
        CloseWindowDc();
        win::DestroyWindow(window_);
        g_PlatformWindow = nullptr;
        g_NaviConfig = saved_;
    }
    void Drain() {
        win::MSG msg;
        while (win::PeekMessageW(&msg, nullptr, win::WM_KEYDOWN, win::WM_USER, win::PM_REMOVE)) {}
    }
    void Post(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
        ASSERT_TRUE(win::PostMessageW(window_, message, wParam, lParam));
    }
    win::HWND window_ = nullptr;
    NaviConfig saved_{};
};

} // namespace window_fixture

using namespace window_fixture;
