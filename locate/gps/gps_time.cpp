/*
 * Turns a received position into map coordinates in place and sets the unit's clock from GPS time.
 * ToMap keeps the received position in the fix's wgs fields before Convert overwrites lon and lat;
 * the GPS date goes in as a week number. The calendar helpers carry overflow from hours to days to
 * months, which SyncClockFromGps needs for its hour offset. g_ConverterReady, g_ClockSyncPending
 * and g_ClockSynced keep their state from one fix to the next.
 */
#include "locate/gps/gps_time.h"

#include "locate/gps/clock.h"
#include "core/config.h"
#include "platform/cusdll.h"
#include "core/navcontext.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_time.h"

#include <cstring>

uint32_t g_ConverterReady = 0;
int32_t g_ClockSyncPending = 1;
int32_t g_ClockSynced = 0;
win::SYSTEMTIME g_ClockTime;

namespace {

constexpr int32_t MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Century years are leap only when divisible by 400: 2000 is, 2100 is not.
bool IsLeap(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

CoordConverterFn Converter() {
    NavContext* nav = GetNavContext();
    return nav == nullptr ? nullptr : nav->coordConverter;
}

// Steps 4..7 of a conversion once the converter is known to be there.
int32_t Convert(CoordConverterFn converter, GpsFix* fix, bool fresh) {
    int32_t year, month, day;
    // The known flag is not looked at: without a date the year is 1900, which makes the week 0.
    GpsDateTime(&year, &month, &day);
    uint32_t week = uint32_t(GpsWeekFromDate(year, month, day));
    // From 1/3,600,000 degree to 1/1024 arc second, since 3,600 * 1,024 / 3,600,000 is 1.024: 116
    // degrees, 417,600,000, becomes about 427,622,400.
    int32_t x = int32_t(double(fix->lon) * 1.024);
    int32_t y = int32_t(double(fix->lat) * 1.024);
    int32_t outX = 0, outY = 0;
    auto call = [&](int32_t phase) {
        return converter(phase, x, y, uint32_t(fix->altitude), week, fix->utcTime, &outX, &outY);
    };
    int32_t r;
    if (!fresh && g_ConverterReady == 1) {
        r = call(1);
    } else {
        // The first call prepares the converter; one retry before giving up.
        if (call(0) != 0 && call(0) != 0) {
            if (!fresh) g_ConverterReady = 0;
            return -1;
        }
        if (!fresh) g_ConverterReady = 1;
        r = call(1);
    }
    if (r != 0) {
        // The next ordinary conversion starts with phase 0 again. The fix still holds its received
        // lon and lat here, as they are written only after success.
        if (!fresh) g_ConverterReady = 0;
        return -1;
    }
    // 0.9765625 is 1 / 1.024, so this goes back to the fix's own unit and then adds the shift:
    // 427,622,400 gives 417,600,000 + 333,700 = 417,933,700.
    fix->lon = int32_t(double(uint32_t(outX)) * 0.9765625 + double(MAP_SHIFT_X));
    fix->lat = int32_t(double(uint32_t(outY)) * 0.9765625 + double(MAP_SHIFT_Y));
    return 0;
}

// Saves the received position before looking at the mode, so the wgs fields are filled even when
// the conversion fails. Convert a fix once only: a second pass would save map coordinates as the
// received ones.
int32_t ToMap(int32_t mode, GpsFix* fix, bool fresh) {
    if (fix == nullptr) return -1;
    fix->wgsLon = fix->lon;
    fix->wgsLat = fix->lat;
    fix->wgsAltitude = fix->altitude;
    if (mode == 0) return 0;
    if (mode == 3) {
        fix->lon += MAP_SHIFT_X;
        fix->lat += MAP_SHIFT_Y;
        return 0;
    }
    CoordConverterFn converter = Converter();
    // A missing context or converter counts as done: the caller gets 0 and the fix keeps its
    // received coordinates.
    if (converter == nullptr) return 0;
    return Convert(converter, fix, fresh);
}

} // namespace

int32_t GpsToMapCoord(int32_t mode, GpsFix* fix) {
    return ToMap(mode, fix, false);
}

int32_t GpsToMapCoordFresh(int32_t mode, GpsFix* fix) {
    return ToMap(mode, fix, true);
}

int32_t GpsDateTime(int32_t* year, int32_t* month, int32_t* day) {
    if (g_GpsStatusPtr != nullptr && *g_GpsStatusPtr == 0) {
        *year = g_GpsDate[0];
        *month = g_GpsDate[1];
        *day = g_GpsDate[2];
        // Status 0 does not prove a date: a valid RMC whose date field is unreadable sets the
        // status but leaves this flag at 0.
        return g_GpsDateKnown != 0 ? 1 : 0;
    }
    *year = 1900;
    *month = 1;
    *day = 1;
    return 0;
}

int32_t DaysInMonth(int32_t year, int32_t month) {
    if (month < 1 || month > 12) return 31;
    return month == 2 && IsLeap(year) ? 29 : MONTH_DAYS[month - 1];
}

int32_t MonthLength(int32_t year, int32_t month) {
    if (month < 1 || month > 12) return 28;
    return month == 2 && IsLeap(year) ? 29 : MONTH_DAYS[month - 1];
}

int32_t IsLastDayOfMonth(int32_t year, int32_t month, int32_t day) {
    return day == MonthLength(year, month) ? 1 : 0;
}

int32_t GpsWeekFromDate(int32_t year, int32_t month, int32_t day) {
    if (year < 1980 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    if (year == 1980 && month == 1 && day < 6) return 0;
    if (day > DaysInMonth(year, month)) return 0;
    int32_t days = 0;
    for (int32_t y = 1980; y < year; ++y)
        days += IsLeap(y) ? 366 : 365;
    for (int32_t m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    // 1980-01-06 gives 0 days and week 1, 1980-01-13 gives 7 days and week 2. The result is thus
    // one above the GPS week number counted from 0, and it does not wrap at 1,024.
    days += day - 6;
    return days / 7 + 1;
}

void AddMonths(int32_t* year, int32_t* month, int32_t n) {
    int32_t index = *year * 12 + *month + n;
    *year = index / 12;
    *month = index % 12;
    // December leaves remainder 0 and a year too many: 2023-11 plus 1 is index 24,288, which
    // divides to 2024 remainder 0 and is put back to 2023-12.
    if (*month == 0) {
        *month = 12;
        *year -= 1;
    }
}

void AddDays(int32_t* year, int32_t* month, int32_t* day, int32_t n) {
    *day += n;
    // The length is read anew on each pass because month and year move on: 2024-01-31 plus 30 is
    // day 61, then February 30, then March 1. Days are carried forward only, so n must not be
    // negative.
    for (int32_t length; *day > (length = MonthLength(*year, *month));) {
        *day -= length;
        AddMonths(year, month, 1);
    }
}

void AddHours(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t n) {
    int32_t total = *hour + n;
    *hour = total % 24;
    // 22 h plus 8 is 30: the hour becomes 6 and one day is carried.
    if (total / 24 != 0) AddDays(year, month, day, total / 24);
}

int32_t GetDateTimeFields(int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute, int32_t* second, int32_t* fromGps) {
    uint16_t t[8] = {};
    int32_t gps = 0;
    // The day is at index 3, not 2, as in SYSTEMTIME, where the day of the week stands between
    // month and day.
    CurrentDateTime(t, &gps);
    *year = t[0];
    *month = t[1];
    *day = t[3];
    *hour = t[4];
    *minute = t[5];
    *second = t[6];
    if (fromGps != nullptr) *fromGps = gps;
    return gps;
}

// Any of the outputs may be null here, whereas GetDateTimeFields accepts null for fromGps only.
int32_t GetTimeOfDay(int32_t* hour, int32_t* minute, int32_t* second, int32_t* fromGps) {
    uint16_t t[8] = {};
    int32_t gps = 0;
    CurrentDateTime(t, &gps);
    if (hour != nullptr) *hour = t[4];
    if (minute != nullptr) *minute = t[5];
    if (second != nullptr) *second = t[6];
    if (fromGps != nullptr) *fromGps = gps;
    return gps;
}

void SyncClockFromGps() {
    int32_t setting = g_NaviConfig.ClockSyncSetting;
    // The last digit picks the clock and the rest is an hour offset: 82 means the local clock with
    // 8 hours added. A negative setting never gives digit 1 or 2, so the offset used below is
    // never negative.
    int32_t mode = setting % 10;
    int32_t offset = setting / 10;
    // Only 1 (system clock) and 2 (local clock) have a time source; other digits are off.
    if (mode != 1 && mode != 2) return;
    if (g_ClockSyncPending == 0 || g_ClockSynced == 1) return;
    // The count comes from GGA sentences, so an early RMC can be turned away here and a later one
    // tried again.
    if (g_GpsFixPtr == nullptr || g_GpsFixPtr->satellites < 3) return;
    int32_t year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::memset(&g_ClockTime, 0, sizeof g_ClockTime);
    // Supplies the milliseconds and the day of the week; the other fields are overwritten below.
    win::GetSystemTime(&g_ClockTime);
    // Both clocks take the local date with the local time of day: the GPS date is UTC's and
    // beside the local time it would be a day behind from 16:00 to 24:00 UTC.
    GetDateTimeFields(&year, &month, &day, &hour, &minute, &second, nullptr);
    if (offset != 0) AddHours(&year, &month, &day, &hour, offset);
    g_ClockTime.wYear = win::WORD(year);
    g_ClockTime.wMonth = win::WORD(month);
    g_ClockTime.wDay = win::WORD(day);
    g_ClockTime.wHour = win::WORD(hour);
    g_ClockTime.wMinute = win::WORD(minute);
    g_ClockTime.wSecond = win::WORD(second);
    bool libraryTookIt = false;
    if (g_CusDll.CusDLL_SetSysTime != nullptr) {
        int32_t answer = g_CusDll.CusDLL_SetSysTime(year, month, day, hour, minute, second, 0);
        if (answer == 1) return; // offered again at the next fix
        // Both answers end the syncing for this run, but 2 still goes on to set the Windows clock,
        // while 3 leaves it alone.
        if (answer == 2 || answer == 3) {
            g_ClockSyncPending = 0;
            g_ClockSynced = 1;
            libraryTookIt = true;
            if (answer == 3) return;
        }
    }
    win::BOOL set = mode == 1 ? win::SetSystemTime(&g_ClockTime) : win::SetLocalTime(&g_ClockTime);
    if (set) {
        g_ClockSynced = 1;
        g_ClockSyncPending = 0;
    } else if (!libraryTookIt) {
        // Not reached after answer 2, so a refused Windows call cannot reopen a sync the library
        // has already accepted.
        g_ClockSyncPending = 1;
    }
}

void ResetGpsTime() {
    g_ConverterReady = 0;
    g_ClockSyncPending = 1;
    g_ClockSynced = 0;
    std::memset(&g_ClockTime, 0, sizeof g_ClockTime);
}
