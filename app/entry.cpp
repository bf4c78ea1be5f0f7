/*
 * Starts the program for its host and keeps it running until the window closes. NaviDllMain stores
 * what the host passed and hands over to NaviWinMain, which joins the instance counter, loads the
 * configuration and calls RunMainWindow between starting and stopping the card monitor.
 * RunMainWindow makes the window, sets up graphics, runs SystemInit and then the message loop. The
 * configuration comes first because the window's names, size and position are taken from globals.
 */
#include "app/entry.h"

#include "app/config.h"
#include "app/frame_links.h"
#include "app/system_init.h"
#include "app/wndproc.h"
#include "port/win_display.h"
#include "port/win_instance.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <vector>

CoordConverterFn g_HostCoordConverter;
void* g_PromptBufferA;
void* g_PromptBufferB;
char16_t g_WindowClassName[40];
char16_t g_WindowTitle[40];
win::HINSTANCE g_AppInstance;
win::HWND g_HostWindow;
int32_t g_StartupDone;

namespace {

// Joins of this module still held (a second start inside the same process joins too).
int g_InstanceJoins;

// The counter is named after the program; the port keeps one per card.
constexpr const char* INSTANCE_NAME = "navi";

} // namespace

int32_t NaviDllMain(HostParamBlock* block) {
    if (block == nullptr) return -1;
    // Stored before NaviWinMain is called, because that call returns only when the program has
    // ended.
    g_HostCoordConverter = reinterpret_cast<CoordConverterFn>(block->coordConverter);
    g_PromptBufferA = block->promptBufferA;
    g_PromptBufferB = block->promptBufferB;
    return NaviWinMain(block->instance, block->prevInstance, block->commandLine,
                       int(block->showCommand));
}

bool IsSingleInstance() {
    int count = port::InstanceAcquire(INSTANCE_NAME);
    // A count of zero or less is a failed join and is not recorded, so ReleaseSingleInstance gives
    // back only joins that were made. A second holder gets 2: its join is recorded although the
    // answer is false, so it has to release too.
    if (count > 0) ++g_InstanceJoins;
    return count == 1;
}

void ReleaseSingleInstance() {
    if (g_InstanceJoins <= 0) return;
    --g_InstanceJoins;
    port::InstanceRelease();
}

bool IsScreenLandscape() {
    return win::GetSystemMetrics(win::SM_CXSCREEN) > win::GetSystemMetrics(win::SM_CYSCREEN);
}

win::HINSTANCE GetAppInstance() {
    return g_AppInstance;
}

void FlushMouseMessages() {
    win::MSG msg;
    // 512 to 522 is WM_MOUSEMOVE to WM_MOUSEWHEEL. The messages are taken out and dropped, not
    // dispatched.
    while (win::PeekMessageW(&msg, g_MainWindow, 512, 522, win::PM_REMOVE)) {}
}

void RequestClose(win::HWND window) {
    if (g_NaviConfig.VolumeMode == 2) g_FrameLinks.RestoreSystemVolume();
    win::MSG msg;
    // Starting at 256 (WM_KEYDOWN), the range takes in key, command and timer messages besides the
    // mouse, so none of those already queued is dispatched after the close.
    while (win::PeekMessageW(&msg, g_MainWindow, 256, 522, win::PM_REMOVE)) {}
    win::SendMessageW(window, win::WM_CLOSE, 0, 0);
}

WindowPlacement ComputeWindowPlacement(int32_t configWidth, int32_t configHeight,
                                       int32_t windowPosition, bool displayLandscape) {
    // The position packs x and y as x * 1000 + y: 12034 gives x 12 and y 34, so y stays below
    // 1000. An 800 x 480 configuration on a portrait display ignores the position and gives 0, 0,
    // 480, 800. A square configuration counts as portrait.
    if (displayLandscape == (configWidth > configHeight))
        return {windowPosition / 1000, windowPosition % 1000, configWidth, configHeight};
    // The display is turned relative to the configuration.
    return {0, 0, configHeight, configWidth};
}

namespace {

// Steps 5 to 14: window, placement, graphics, start-up and the loop. Returns the program's
// result; the card monitor is stopped by the caller on every way out.
int32_t RunMainWindow(win::HINSTANCE instance, int showCommand) {
    g_AppInstance = instance;
    win::WNDCLASSW wc = {};
    wc.style = win::CS_VREDRAW | win::CS_HREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = win::GetStockObject(win::WHITE_BRUSH);
    wc.lpszClassName = g_WindowClassName;
    if (win::RegisterClassW(&wc) == 0) return 0;

    win::HWND window =
        win::CreateWindowExW(0, g_WindowClassName, g_WindowTitle, win::WS_VISIBLE,
                             win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                             win::CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        win::UnregisterClassW(g_WindowClassName, instance);
        return 0;
    }
    g_MainWindow = window;
    win::SetWindowPos(window, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOSIZE | win::SWP_NOMOVE);

    const int32_t w = g_NaviConfig.ScreenWidth;
    const int32_t h = g_NaviConfig.ScreenHeight;
    WindowPlacement place =
        ComputeWindowPlacement(w, h, g_NaviConfig.WindowPosition, IsScreenLandscape());
    win::MoveWindow(window, place.x, place.y, place.width, place.height, 1);

    // Graphics gets the configured width and height, not the swapped ones of a turned placement.
    // Size and layer code are handed over before GfxInit.
    g_FrameLinks.GfxSetScreenSize(uint32_t(w), uint32_t(h), window);
    if (IsExtraSurfaceOn()) g_FrameLinks.GfxSetLayerCode("0100");
    g_FrameLinks.GfxInit();

    win::ShowWindow(window, showCommand);
    win::SetCursor(nullptr);

    int r = SystemInit(window);
    // Set after a failed start as well: it tells that SystemInit returned, not that it succeeded.
    g_StartupDone = 1;
    int32_t result = 0;
    if (r == -1) {
        win::MessageBoxW(window, u"Navi system start up fail because can not alloc enough memory.",
                         u"System ERROR", win::MB_ICONHAND);
        win::Sleep(2000);
        result = -1;
    } else if (r != 0) {
        result = -1;
    }
    if (r != 0) {
        // The host outlives a failed start: give back what the start-up took.
        g_FrameLinks.SystemShutdown();
        g_FrameLinks.GfxExit();
    } else {
        FlushMouseMessages();
        win::MSG msg;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error such as a window handle that is no
        // longer valid; the test for more than 0 ends the loop on both.
        while (win::GetMessageW(&msg, window, 0, 0) > 0) {
            win::TranslateMessage(&msg);
            win::DispatchMessageW(&msg);
        }
    }
    // The window is gone after WM_CLOSE; a failed start-up leaves it to be taken down here.
    if (win::IsWindow(window)) win::DestroyWindow(window);
    // Windows refuses to unregister a class that still has a window, so this follows
    // DestroyWindow. With the class gone, a later start can register it again.
    win::UnregisterClassW(g_WindowClassName, instance);
    g_MainWindow = nullptr;
    return result;
}

} // namespace

int32_t NaviWinMain(win::HINSTANCE instance, win::HINSTANCE, const char16_t*, int showCommand) {
    if (!IsSingleInstance()) {
        // Empty names mean the first instance has not read its configuration yet.
        win::HWND first = g_WindowClassName[0] != 0
                              ? win::FindWindowW(g_WindowClassName, g_WindowTitle)
                              : nullptr;
        if (first != nullptr) {
            // On Windows CE the low bit set in the handle also brings the windows owned by this
            // one to the front.
            win::SetForegroundWindow(
                reinterpret_cast<win::HWND>(reinterpret_cast<uintptr_t>(first) | 1));
            win::ShowWindow(first, win::SW_SHOW);
        }
        // This start was counted as well. Without the release the counter would stay too high and
        // a later start would not be taken for the first.
        ReleaseSingleInstance();
        return 0;
    }
    if (!LoadConfiguration()) {
        ReleaseSingleInstance();
        return -1;
    }
    // Read before the program's own window is created, which would otherwise be the one found.
    g_HostWindow = win::GetForegroundWindow();
    g_StartupDone = 0;
    g_FrameLinks.StartCardMonitor(1);
    int32_t result = RunMainWindow(instance, showCommand);
    g_FrameLinks.StartCardMonitor(0);
    ReleaseSingleInstance();
    return result;
}
