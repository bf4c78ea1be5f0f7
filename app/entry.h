// The library's entry: the host's parameter block, the single-instance rule, the main window
// with its placement and message loop, and the small window operations other modules use.
#pragma once

#include "core/frame_state.h"
#include "core/navcontext.h"
#include "port/wintypes.h"

#include <cstdint>

// The block the host passes to ZEB_DLL_MAIN: 16 machine words; only these are read.
struct HostParamBlock {
    void* coordConverter;        // 0: the host's GPS position converter
    win::HINSTANCE instance;     // 1
    win::HINSTANCE prevInstance; // 2: not used
    const char16_t* commandLine; // 3: not used
    intptr_t showCommand;        // 4
    uintptr_t unused[9];         // 5..13
    void* promptBufferA;         // 14: at least 512 KiB, the host's
    void* promptBufferB;         // 15
};
static_assert(sizeof(HostParamBlock) == 16 * sizeof(void*));

extern CoordConverterFn g_HostCoordConverter;
extern void* g_PromptBufferA;
extern void* g_PromptBufferB;

// Set by the configuration so that a second start can find the first window by them.
extern char16_t g_WindowClassName[40];
extern char16_t g_WindowTitle[40];

extern win::HINSTANCE g_AppInstance;
extern win::HWND g_HostWindow; // foreground window when the program started
extern int32_t g_StartupDone;  // 1 once SystemInit has returned

// The body of the exported ZEB_DLL_MAIN: keeps the converter and the prompt buffers and runs
// NaviWinMain. A null block starts nothing and returns -1.
int32_t NaviDllMain(HostParamBlock* block);
// 0 after a normal end, when another instance runs or the window cannot be made; -1 when the
// configuration cannot be loaded or the start-up fails.
int32_t NaviWinMain(win::HINSTANCE instance, win::HINSTANCE prevInstance,
                    const char16_t* commandLine, int showCommand);

// Joins the instance counter of the card; true only for the first holder. Every join is left
// again when NaviWinMain returns (ReleaseSingleInstance), so the card can be started again.
bool IsSingleInstance();
void ReleaseSingleInstance();
bool IsScreenLandscape();
win::HINSTANCE GetAppInstance();
void FlushMouseMessages();
void RequestClose(win::HWND window);

// The window placement rule: where the window goes for a configured size and position and a
// display of the given orientation.
struct WindowPlacement {
    int32_t x, y, width, height;
};
WindowPlacement ComputeWindowPlacement(int32_t configWidth, int32_t configHeight,
                                       int32_t windowPosition, bool displayLandscape);
