// The frame's state that every layer may read: the main window and the application message
// with its codes, the current screen, the card freeze, what the window procedure keeps of the
// pen and the input panel, and the capacities and paths the start-up sets. The frame (app/)
// and the screen manager (hmi/) write it; nothing here calls up.
#pragma once

#include "port/wintypes.h"

#include <atomic>
#include <cstdint>

// One input event for the dispatcher: key, pen down/up/move, search or phone notification.
struct InputEvent {
    uint16_t type; // 0 key, 1 pen down, 2 pen up, 3 pen move, 7 search, 8 phone, 0xFFFF none
    uint16_t key;  // key-binding index for keys
    uint16_t x;
    uint16_t y;
    int32_t value;
};
static_assert(sizeof(InputEvent) == 12);

// The application message: the worker threads and the customer library reach the main thread
// through it (wParam a code, lParam its argument).
constexpr win::UINT APP_MESSAGE_ID = 1124;
extern win::UINT g_AppMessageId;
// The code that carries a customer-library event over to the main thread (lParam: event).
constexpr uint32_t APP_CODE_CUSTOMER_EVENT = 25;
// The GPS port's messages to the main window: its bytes, and the fix command (WM_COMMAND).
constexpr win::WPARAM GPS_FIX_COMMAND = 777;
constexpr win::UINT GPS_BYTES_MESSAGE = 5025;

// The program's only window; 0 before it exists and after it is gone.
extern win::HWND g_MainWindow;
win::HWND GetMainWindow();
// Sends the application message to the main window and waits for its answer.
win::LRESULT SendAppMessage(win::WPARAM code, win::LPARAM parameter);

// The current screen's id (568, the main map, at start); the screen manager sets it.
extern std::atomic<int32_t> g_CurrentScreenId;
int32_t GetCurrentScreen();
void SetCurrentScreen(int32_t id);

// Above 0 while a card removal is handled; set by the storage-card monitor's thread
// (app/card_monitor.cpp), read by every thread.
extern std::atomic<int16_t> g_CardFreeze;

// The window procedure's pen and paint state (app/wndproc.cpp) that the screens read.
extern uint32_t g_PenIsDown;
extern int32_t g_PaintSuspended;
extern int32_t g_ParkedViewMode;
extern uint32_t g_MapDragging;
extern uint32_t g_TouchCountingOn;
extern uint32_t g_TouchUpCount;
extern uint32_t g_TouchDownCount;
// Owned by text entry.
extern win::HWND g_InputPanelWnd;
extern uint32_t g_InputPopupState;

// Set by the start-up: the address book's capacity, the number of map scale levels and the
// program folder in GBK with a trailing backslash.
extern int32_t g_AddrEntryCapacity;
extern int32_t g_ScaleLevelCount;
extern char g_DataRootPath[260];
