// Windows, message loops and the virtual clock for the stand-in's own tests.
#pragma once

#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace portcore_test {

struct Seen {
    win::HWND hwnd;
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
    win::DWORD thread;
};

// Every message the recording procedure sees, in order, from any thread.
struct Journal {
    std::mutex mutex;
    std::vector<Seen> seen;

    void Add(const Seen& s) {
        std::lock_guard<std::mutex> lk(mutex);
        seen.push_back(s);
    }
    std::vector<Seen> Of(win::UINT message) {
        std::lock_guard<std::mutex> lk(mutex);
        std::vector<Seen> r;
        for (const Seen& s : seen) {
            if (s.message == message) r.push_back(s);
        }
        return r;
    }
    // Messages at or above WM_USER, in order (the ones the tests post and send).
    std::vector<win::UINT> UserMessages() {
        std::lock_guard<std::mutex> lk(mutex);
        std::vector<win::UINT> r;
        for (const Seen& s : seen) {
            if (s.message >= win::WM_USER) r.push_back(s.message);
        }
        return r;
    }
    void Clear() {
        std::lock_guard<std::mutex> lk(mutex);
        seen.clear();
    }
};

inline Journal& J() {
    static Journal j;
    return j;
}

// Hook a test may set to act inside the procedure (for example to block in a handler).
inline std::function<win::LRESULT(win::HWND, win::UINT, win::WPARAM, win::LPARAM)>& Hook() {
    static std::function<win::LRESULT(win::HWND, win::UINT, win::WPARAM, win::LPARAM)> h;
    return h;
}

inline win::LRESULT RecordingProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam) {
    J().Add({hwnd, message, wParam, lParam, win::GetCurrentThreadId()});
    if (message >= win::WM_USER && Hook()) return Hook()(hwnd, message, wParam, lParam);
    if (message >= win::WM_USER) return static_cast<win::LRESULT>(wParam) * 2;
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

inline const char16_t* RecordingClass() {
    static bool done = [] {
        win::WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = u"PortTestRecorder";
        return win::RegisterClassW(&wc) != 0;
    }();
    (void)done;
    return u"PortTestRecorder";
}

inline win::HWND MakeWindow(win::HWND parent = nullptr, int x = 0, int y = 0, int w = 100,
                            int h = 100, const char16_t* title = u"test") {
    win::DWORD style = parent != nullptr ? win::WS_CHILD : 0;
    return win::CreateWindowExW(0, RecordingClass(), title, style, x, y, w, h, parent, nullptr,
                                nullptr, nullptr);
}

// Dispatches everything the calling thread has queued (paints included).
inline int Pump(win::HWND filter = nullptr) {
    int n = 0;
    win::MSG m;
    while (win::PeekMessageW(&m, filter, 0, 0, win::PM_REMOVE)) {
        win::DispatchMessageW(&m);
        ++n;
    }
    return n;
}

// Starts every test from a quiet main thread on the real clock, and leaves it so.
class PortTest : public ::testing::Test {
protected:
    std::vector<win::HWND> made;

    void SetUp() override {
        port::ClockUseReal();
        Pump();
        J().Clear();
        Hook() = nullptr;
    }
    void TearDown() override {
        for (win::HWND h : made)
            win::DestroyWindow(h);
        Pump();
        Hook() = nullptr;
        port::ClockUseReal();
    }
    win::HWND Window(win::HWND parent = nullptr, int x = 0, int y = 0, int w = 100, int h = 100,
                     const char16_t* title = u"test") {
        win::HWND hwnd = MakeWindow(parent, x, y, w, h, title);
        if (parent == nullptr) made.push_back(hwnd);
        return hwnd;
    }
};

// A port thread with a window of its own and a message loop. With a gate it first waits for
// the gate event, so that messages pile up in its queue untouched.
struct LoopThread {
    win::HANDLE thread = nullptr;
    win::HANDLE ready = nullptr;
    win::HANDLE gate = nullptr;
    win::HWND hwnd = nullptr;
    win::DWORD id = 0;

    static win::DWORD Main(void* p) {
        auto* self = static_cast<LoopThread*>(p);
        self->hwnd = MakeWindow();
        win::SetEvent(self->ready);
        if (self->gate != nullptr) win::WaitForSingleObject(self->gate, win::INFINITE);
        win::MSG m;
        while (win::GetMessageW(&m, nullptr, 0, 0) > 0)
            win::DispatchMessageW(&m);
        win::DestroyWindow(self->hwnd);
        return static_cast<win::DWORD>(m.wParam);
    }
    void Start(bool gated) {
        ready = win::CreateEventW(nullptr, 1, 0, nullptr);
        if (gated) gate = win::CreateEventW(nullptr, 1, 0, nullptr);
        thread = win::CreateThread(nullptr, 0, Main, this, 0, &id);
        win::WaitForSingleObject(ready, win::INFINITE);
    }
    void Open() { win::SetEvent(gate); }
    void Stop() {
        if (gate != nullptr) win::SetEvent(gate);
        win::PostThreadMessageW(id, win::WM_QUIT, 0, 0);
        win::WaitForSingleObject(thread, win::INFINITE);
        win::CloseHandle(thread);
        win::CloseHandle(ready);
        if (gate != nullptr) win::CloseHandle(gate);
        thread = nullptr;
    }
    ~LoopThread() {
        if (thread != nullptr) Stop();
    }
};

// A helper thread started through the port, so that WaitIdle counts it from its start.
struct PortThread {
    std::function<void()> body;
    win::HANDLE handle = nullptr;

    explicit PortThread(std::function<void()> fn) : body(std::move(fn)) {
        handle = win::CreateThread(
            nullptr, 0,
            [](void* p) -> win::DWORD {
                static_cast<PortThread*>(p)->body();
                return 0;
            },
            this, 0, nullptr);
    }
    void join() {
        if (handle == nullptr) return;
        win::WaitForSingleObject(handle, win::INFINITE);
        win::CloseHandle(handle);
        handle = nullptr;
    }
    ~PortThread() { join(); }
};

constexpr uint32_t kSettle = 5000; // real ms: generous, only reached when something is wrong

} // namespace portcore_test
