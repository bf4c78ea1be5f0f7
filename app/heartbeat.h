// The heartbeat: timer 10's round (OnTimerTick, declared with the frame's links) and what it
// runs each time: the day/night schedule, the clock minute test and keeping the unit awake.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

// The GPS status screen's kept clock (g_GpsStatusClock), counted by the heartbeat while that
// screen is current and the fast tick is on.
#include "hmi/screens/map/gps_status_screen.h"

// The traffic poll counter (seconds) and the fix state seen at the last tick; -1 before the
// first tick.
extern int32_t g_TrafficPollCounter;
extern int32_t g_LastTickFixState;

constexpr int32_t GPS_STATUS_SCREEN = 589;

// Sets MainSettings.NightBySchedule from the schedule and the GPS clock; 1 when it changed
// (and then asks for a full map redraw), else 0.
int32_t ApplyDayNightSchedule();
// 1 when the clock's hour or minute differs from the last call's (which it then keeps).
int32_t ClockMinuteChanged();
void KeepUnitAwake();
// Start-of-run state (tests).
void ResetHeartbeat();
