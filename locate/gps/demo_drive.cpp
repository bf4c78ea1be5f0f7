#include "locate/gps/demo_drive.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "platform/osadapt.h"
#include "port/win_thread.h"
#include "port/win_window.h"

DemoPoint g_DemoPoint;

win::HANDLE g_DemoDriveThread = nullptr;
std::atomic<uint32_t> g_DemoDriveStopFlag{0};
std::atomic<uint32_t> g_DemoDrivePaused{0};
int32_t g_SimulationSavedX, g_SimulationSavedY;
int16_t g_SimulationSavedHeading;

namespace {

int32_t g_DemoDriveArgs[2]; // kept as the device kept them; nothing reads them

constexpr int32_t SIMULATION_SCREEN = 570;
constexpr int32_t RESTART_PAUSE_MS = 2000;
// A paused or hidden simulation is looked at again at least this often: at the fastest
// pacing (0 ms) the wait would otherwise spin.
constexpr int32_t GATED_WAIT_MS = 10;

enum DemoCode : win::WPARAM { DEMO_START = 0, DEMO_STEP = 1, DEMO_FIX = 2, DEMO_RESET = 5 };

std::atomic<uint32_t> s_StopRequest{0};

// Manual reset, set by the stop request.
win::HANDLE WakeEvent() {
    static win::HANDLE wake = win::CreateEventW(nullptr, 1, 0, nullptr);
    return wake;
}

bool Stopping() {
    return s_StopRequest.load() != 0 || g_DemoDriveStopFlag.load() != 0;
}

void StoreStateByte(int8_t value) {
    std::atomic_ref<int8_t>(g_VehicleState.stateByte).store(value);
}

void Send(win::WPARAM code) {
    SendAppMessage(code, reinterpret_cast<win::LPARAM>(&g_DemoPoint));
}

// Waits ms (on the program's clock) unless a stop comes first; false when stopped.
bool Wait(int32_t ms) {
    if (Stopping()) return false;
    win::WaitForSingleObject(WakeEvent(), win::DWORD(ms));
    return !Stopping();
}

bool Gated() {
    return g_DemoDrivePaused.load() != 0 || IsNotSimulationScreen() != 0;
}

// Steps until the route's end; false when stopped on the way.
bool DriveToRouteEnd() {
    do {
        if (Stopping()) return false;
        Send(DEMO_FIX);
        int32_t ms = GetDemoPacing();
        for (;;) {
            if (!Wait(ms)) return false;
            if (!Gated()) break;
            ms = GetDemoPacing();
            if (ms < GATED_WAIT_MS) ms = GATED_WAIT_MS;
        }
        if (Stopping()) return false;
        Send(DEMO_STEP);
    } while (g_DemoPoint.end == 0);
    return true;
}

} // namespace

void RequestDemoDriveStop() {
    s_StopRequest.store(1);
    win::SetEvent(WakeEvent());
}

void ResetDemoDriveStop() {
    s_StopRequest.store(0);
    win::ResetEvent(WakeEvent());
}

bool DemoDriveStopRequested() {
    return Stopping();
}

win::DWORD DemoDriveThread(void*) {
    if (Stopping()) {
        StoreStateByte(0);
        return 0;
    }
    StoreStateByte(2);
    Send(DEMO_START);
    if (g_DemoPoint.end == 0) {
        for (;;) {
            if (g_EngineParams != nullptr)
                std::atomic_ref<uint16_t>(g_EngineParams->gpsFix.course)
                    .store(uint16_t(g_DemoPoint.course));
            // A stop request ends the thread at once: its stopper is already ending the demo.
            if (!DriveToRouteEnd()) {
                StoreStateByte(0);
                return 0;
            }
            if (Stopping()) break;
            Send(DEMO_RESET);
            if (!Wait(RESTART_PAUSE_MS)) break;
            StoreStateByte(2);
            Send(DEMO_START);
            if (g_DemoPoint.end != 0) break;
        }
    }
    if (Stopping()) {
        StoreStateByte(0);
        return 0;
    }
    StoreStateByte(-1);
    g_DemoPoint.x = g_SimulationSavedX;
    g_DemoPoint.y = g_SimulationSavedY;
    Send(DEMO_FIX);
    return 0;
}

int32_t GetDemoPacing() {
    int32_t delay = g_NaviConfig.DemoDelay;
    if (delay != 0 && delay != 2 && IsMainWindowInFront() == 0) return 3000;
    // Each step covers its metres in the time the speed guidance is told takes: guidance plans
    // its announcement windows for that speed, and a faster car cut its prompts short.
    return GetDemoStepSetting() * 3600 / GetDemoSpeedSetting();
}

int32_t GetDemoSpeedSetting() {
    switch (g_MainSettings != nullptr ? g_MainSettings->DemoSpeed : 0) {
    case 1:
        return 10;
    case 2:
        return 20;
    case 4:
        return 40;
    case 8:
        return 55;
    case 16:
        return 90;
    default:
        return 25;
    }
}

int32_t GetDemoStepSetting() {
    switch (g_MainSettings != nullptr ? g_MainSettings->DemoSpeed : 0) {
    case 1:
        return 5;
    case 2:
        return 10;
    case 8:
        return 20;
    case 16:
        return 25;
    default:
        return 15;
    }
}

int32_t IsMainWindowInFront() {
    return g_PlatformWindow != nullptr && win::GetForegroundWindow() == g_PlatformWindow ? 1 : 0;
}

int32_t IsNotSimulationScreen() {
    return GetCurrentScreen() != SIMULATION_SCREEN ? 1 : 0;
}

win::HANDLE StartDemoDriveThread(int32_t, int32_t a, int32_t b) {
    g_DemoDriveArgs[0] = a;
    g_DemoDriveArgs[1] = b;
    // A thread stopped earlier shares the demo's data: it ends before the next one starts.
    if (g_DemoDriveThread != nullptr) {
        RequestDemoDriveStop();
        port::WithdrawSends(g_DemoDriveThread);
        win::WaitForSingleObject(g_DemoDriveThread, win::INFINITE);
        win::CloseHandle(g_DemoDriveThread);
    }
    ResetDemoDriveStop();
    g_DemoDriveStopFlag.store(0);
    g_DemoDriveThread = win::CreateThread(nullptr, 0, DemoDriveThread, nullptr, 0, nullptr);
    return g_DemoDriveThread;
}

// Cooperative: the thread sees the request at its next check, its wait wakes, and a send the
// main thread has not started fails, so it ends without a further message. Not waited here:
// the caller may be the very main thread the thread's send waits for.
void StopDemoDriveThread(int32_t stop) {
    if (stop != 0) g_DemoDriveStopFlag.store(1);
    RequestDemoDriveStop();
    if (g_DemoDriveThread != nullptr) port::WithdrawSends(g_DemoDriveThread);
}

void EndDemoDriveThread() {
    if (g_DemoDriveThread == nullptr) return;
    StopDemoDriveThread(1);
    win::WaitForSingleObject(g_DemoDriveThread, win::INFINITE);
    win::CloseHandle(g_DemoDriveThread);
    g_DemoDriveThread = nullptr;
}
