// The window procedure of the program's only window: where the system, the customer library,
// the GPS port and the worker threads reach the main thread.
#pragma once

#include "app/frame_links.h"
#include "core/frame_state.h"
#include "port/wintypes.h"

#include <cstdint>

constexpr uint32_t PEN_ON_CONTROL_GUARD_MS = 4000;
constexpr uint32_t MAP_DRAG_GUARD_MS = 5000;

extern InputEvent g_WndProcEvent;
extern uint32_t g_PenDownTime;
extern int16_t g_PenOnControl;
extern int16_t g_PenDownCount;
extern uint32_t g_LastPenScreen;

win::LRESULT MainWndProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam);
int32_t IsPenOnControl(const InputEvent* event);
// Control index under the pen, -2 for a disabled control, -1 for none.
int32_t HitTestControlAt(const InputEvent* event);
void CountPenDownForRedraw();
// True when a GPS fix that arrives now is to be handled (the pen and drag guards).
bool GpsFixAllowed(uint32_t now);
