// The GPS-outage drive: when the fix goes bad during guidance, the car moves on along the
// planned route at the last good speed, one step per navigation tick, through made-up fixes
// fed to the positioning step, until six good fixes in a row come back. Main thread only
// (the fix handler and the route commands).
#pragma once

#include <cstdint>

extern int32_t g_GpsOutageDriveActive;  // 1 while the drive runs
extern int32_t g_GpsOutageDriveStopped; // 1 when it ended or reached the route's end
extern int16_t g_OutageGoodFixes;
extern int16_t g_OutageBadFixes;
extern int32_t g_OutageStep;         // map units a tick; 630 (18 m/s) until a good speed
extern uint32_t g_SavedNoticeSwitch; // MainSettings.AutoRecentre while the drive runs

// The fix handler's guard word for StepGpsOutageDrive.
constexpr uint32_t OUTAGE_DRIVE_GUARD = 0x4F445256; // "ODRV"
constexpr int32_t OUTAGE_START_STEP = 630;

// Per tick before anything else of the fix handler: counts good and bad fixes, starts and
// stops the drive.
void MonitorGpsOutage();
int32_t StartGpsOutageDrive();
// 1 when the drive has ended; the guard constant for a wrong guard (nothing done); else 0.
int32_t StepGpsOutageDrive(int32_t a, int32_t b, uint32_t guard);
void StopGpsOutageDrive();
// The stop callback of the route simulation: 1 when v is 1.
int32_t IsValueOne(int32_t v);
// Start-of-run state (tests).
void ResetGpsOutageDrive();
