/*
 * Restarts the idle count by zeroing the ticks and stamping the current time; choosing a screen
 * restarts it too.
 */
#include "app/auto_return.h"

#include "port/win_time.h"

uint32_t g_AutoReturnTicks;
uint32_t g_AutoReturnStamp;
int32_t g_AutoReturnScreen = -1;

void ResetAutoReturnTimer() {
    g_AutoReturnTicks = 0;
    g_AutoReturnStamp = win::GetTickCount();
}

void SetAutoReturnScreen(int32_t screen) {
    g_AutoReturnScreen = screen;
    ResetAutoReturnTimer();
}
