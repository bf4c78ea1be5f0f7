// The demo-drive pacing thread: tells the main thread when to take the next step of the
// simulated drive along the route, through the synchronous AppMessage codes 0..5 (0 start,
// 1 step, 2 the demo point as a fix, 5 back to the start; the thread never sends 4). The
// main thread does the driving inside those messages.
//
// Stopping is cooperative: StopDemoDriveThread sets the stop request, wakes the thread's wait
// and withdraws a send the main thread has not started, so the thread sends nothing more and
// ends soon, never waiting on a main thread that is busy stopping it. Words it shares with the
// main thread between messages (state byte, the fix's course, the pause byte, the screen id)
// are atomic; g_DemoPoint is touched only inside the messages or between them by the thread.
#pragma once

#include "port/wintypes.h"

#include <atomic>
#include <cstdint>

// The thread's exchange record, the lParam of every message. The main thread's step writes
// the point and end (non-zero: no way on, the route's end); the thread writes x and y when it
// gives up.
struct DemoPoint {
    int32_t x;
    int32_t y;
    int32_t course;
    int32_t end;
};
extern DemoPoint g_DemoPoint;

// Thread body: started by StartDemoDriveThread, ended by its stop request. Result 0.
win::DWORD DemoDriveThread(void* unused);
// Asks the running thread to end and wakes it (any thread).
void RequestDemoDriveStop();
// Clears the stop request before a new thread starts.
void ResetDemoDriveStop();
bool DemoDriveStopRequested();

// Milliseconds to wait before the next step: the step's metres at the speed of
// MainSettings.DemoSpeed, or 3,000 in the background when NaviConfig.DemoDelay asks.
int32_t GetDemoPacing();
// km/h and the step value of MainSettings.DemoSpeed for the simulation step.
int32_t GetDemoSpeedSetting();
int32_t GetDemoStepSetting();
int32_t IsMainWindowInFront();
int32_t IsNotSimulationScreen();

// The running thread, 0 when none.
extern win::HANDLE g_DemoDriveThread;
// 1 = stop requested. Written by the main thread, polled by the demo-drive thread.
extern std::atomic<uint32_t> g_DemoDriveStopFlag;
win::HANDLE StartDemoDriveThread(int32_t unused, int32_t a, int32_t b);
// Sets the stop flag when `stop` is non-zero; stops the thread in every case.
void StopDemoDriveThread(int32_t stop);
// Stops the demo-drive thread and waits for its end (before its data is freed); main thread.
void EndDemoDriveThread();

// What the simulation screen keeps for the thread: 1 while the user paused the simulation
// (read between steps), and the vehicle when the simulation view began.
extern std::atomic<uint32_t> g_DemoDrivePaused;
extern int32_t g_SimulationSavedX, g_SimulationSavedY;
extern int16_t g_SimulationSavedHeading;
