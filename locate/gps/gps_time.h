// GPS positions to map coordinates through the host's converter, the GPS date and week, the
// calendar steps of the clock, and setting the unit's clock from GPS time once per run.
#pragma once

#include "core/gps_fix.h"
#include "port/wintypes.h"

#include <cstdint>

// 1 once the host converter was initialised; cleared by any failed conversion. (Kept here
// until the map view's context holds it.)
extern uint32_t g_ConverterReady;
extern int32_t g_ClockSyncPending;
extern int32_t g_ClockSynced;
extern win::SYSTEMTIME g_ClockTime;

// Fixed shift of the map frame against the converter's output, in map units.
constexpr int32_t MAP_SHIFT_X = 333700;
constexpr int32_t MAP_SHIFT_Y = 237300;

// Mode 1: through the host converter; 0: only keeps the received position; 3: the fixed shift.
// 0 done, -1 for a null fix or a failed conversion.
int32_t GpsToMapCoord(int32_t mode, GpsFix* fix);
// As GpsToMapCoord, but always initialises the converter first and leaves g_ConverterReady.
int32_t GpsToMapCoordFresh(int32_t mode, GpsFix* fix);
// The receiver's date while the status word is 0: 1 when known; else 1900-01-01 and 0.
int32_t GpsDateTime(int32_t* year, int32_t* month, int32_t* day);
// Weeks counted from 1 for the week beginning 1980-01-06; 0 for an earlier or invalid date.
int32_t GpsWeekFromDate(int32_t year, int32_t month, int32_t day);
// 28..31 (Gregorian); 31 for a month outside 1..12.
int32_t DaysInMonth(int32_t year, int32_t month);
// As DaysInMonth but 28 for a month outside 1..12.
int32_t MonthLength(int32_t year, int32_t month);
int32_t IsLastDayOfMonth(int32_t year, int32_t month, int32_t day);
void AddMonths(int32_t* year, int32_t* month, int32_t n);
void AddDays(int32_t* year, int32_t* month, int32_t* day, int32_t n);
void AddHours(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t n);
// The local date and time of CurrentDateTime; the result is the from-GPS flag.
int32_t GetDateTimeFields(int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute, int32_t* second, int32_t* fromGps);
int32_t GetTimeOfDay(int32_t* hour, int32_t* minute, int32_t* second, int32_t* fromGps);
// Sets the clock from the GPS time when the configuration asks for it; at most once per run.
void SyncClockFromGps();
// Start-of-run state (tests).
void ResetGpsTime();
