/*
 * Defines the state the frame shares with other layers; the functions are thin wrappers over these
 * globals.
 */
#include "core/frame_state.h"

#include "port/win_window.h"

win::UINT g_AppMessageId = APP_MESSAGE_ID;
win::HWND g_MainWindow;
std::atomic<int32_t> g_CurrentScreenId{568};
std::atomic<int16_t> g_CardFreeze{0};
uint32_t g_PenIsDown;
int32_t g_PaintSuspended;
int32_t g_ParkedViewMode = -1;
uint32_t g_MapDragging;
uint32_t g_TouchCountingOn;
uint32_t g_TouchUpCount;
uint32_t g_TouchDownCount;
win::HWND g_InputPanelWnd;
uint32_t g_InputPopupState;
int32_t g_AddrEntryCapacity;
int32_t g_ScaleLevelCount;
char g_DataRootPath[260];

win::HWND GetMainWindow() {
    return g_MainWindow;
}

// Blocks until the window procedure returns, so a worker must not call this while the main thread
// is waiting for that worker: both would hang.
win::LRESULT SendAppMessage(win::WPARAM code, win::LPARAM parameter) {
    return win::SendMessageW(g_MainWindow, g_AppMessageId, code, parameter);
}

int32_t GetCurrentScreen() {
    return g_CurrentScreenId;
}

void SetCurrentScreen(int32_t id) {
    g_CurrentScreenId = id;
}
