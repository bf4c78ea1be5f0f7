/*
 * Turns the packed UTC time of the attached fix and the date from GpsDateTime into a local date
 * record, rolling day, month and year by hand when the shift passes midnight. The speed helper is
 * a plain unit conversion that gives 0 without a fix.
 */
#include "locate/gps/clock.h"

#include "core/gps_fix.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/nmea_receiver.h"

namespace {

bool IsLeapYear(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

void CurrentDateTime(uint16_t record[8], int32_t* fromGps) {
    bool valid = g_GpsStatusPtr != nullptr && *g_GpsStatusPtr == 0;
    uint32_t t = valid && g_GpsFixPtr != nullptr ? g_GpsFixPtr->utcTime : 0;
    if (fromGps != nullptr) *fromGps = valid && t != 0 ? 1 : 0;
    int32_t year, month, day;
    GpsDateTime(&year, &month, &day);
    // The time is packed as hhmmss: 173005 gives 17, and (17 + 8) % 24 is 1. A result below 8
    // therefore means the UTC hour was 16 or later.
    int32_t hour = int32_t(((t / 10000) % 24 + 8) % 24);
    record[4] = uint16_t(hour);
    record[5] = uint16_t(((t % 10000) / 100) % 60);
    record[6] = uint16_t((t % 100) % 60);
    if (hour < 8) {
        // The shift crossed midnight: the local date is the day after the UTC date.
        ++day;
        if (month >= 1 && month <= 12) {
            // First day number past the month's end: 30 April plus one reaches 31 and becomes 1
            // May.
            int32_t rollAt;
            switch (month) {
            case 4:
            case 6:
            case 9:
            case 11:
                rollAt = 31;
                break;
            case 2:
                rollAt = IsLeapYear(year) ? 30 : 29;
                break;
            default:
                rollAt = 32;
            }
            if (day >= rollAt) {
                day = 1;
                if (++month == 13) {
                    month = 1;
                    ++year;
                }
            }
        }
    }
    record[0] = uint16_t(year);
    record[1] = uint16_t(month);
    record[3] = uint16_t(day);
}

double GpsSpeedKmh() {
    return g_GpsFixPtr == nullptr ? 0.0 : g_GpsFixPtr->speed * GPS_SPEED_TO_KMH;
}
