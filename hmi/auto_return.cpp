/*
 * Takes the user back from an untouched point map to the main map while the car is moving. Input
 * resets the shared tick count and time stamp, and each heartbeat either resets them again or
 * tests whether both have run long enough.
 */
#include "hmi/auto_return.h"
#include "hmi/screens/map/point_map_screens.h"

#include "locate/gps/clock.h"
#include "core/config.h"
#include "core/mainsettings.h"
#include "hmi/screen_manager.h"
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

int32_t ReturnToMainMap() {
    OpenMainMapScreen(MAIN_MAP_SCREEN, 0);
    SetCurrentScreen(MAIN_MAP_SCREEN);
    RedrawScreen();
    return MAIN_MAP_SCREEN;
}

void CheckAutoReturn() {
    const int32_t screen = GetCurrentScreen();
    const int32_t origin = GetPointMap571Origin();
    // Without settings the car counts as not driving, so no return happens.
    const bool driving = g_MainSettings != nullptr && g_MainSettings->GpsFixState == 0 &&
                         GpsSpeedKmh() > AUTO_RETURN_MIN_KMH;
    if (screen != POINT_MAP_SCREEN || origin == AUTO_RETURN_KEEP_FROM_A ||
        origin == AUTO_RETURN_KEEP_FROM_B || screen != g_AutoReturnScreen || !driving) {
        ResetAutoReturnTimer();
        return;
    }
    const int32_t seconds = g_NaviConfig.AutoReturnSeconds;
    ++g_AutoReturnTicks;
    // Unsigned difference: the tick counter may wrap meanwhile.
    const uint32_t idleMs = win::GetTickCount() - g_AutoReturnStamp;
    // Both the heartbeats and the clock must agree: with 10 seconds set, at least 3 ticks and
    // 10,000 ms. A setting of 0 returns on the first qualifying heartbeat.
    if (int64_t(g_AutoReturnTicks) >= seconds / 3 && int64_t(idleMs) >= int64_t(seconds) * 1000) {
        SetAutoReturnScreen(screen);
        ReturnToMainMap();
    }
}
