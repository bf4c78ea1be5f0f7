// Date conversions of the reminder dates: seconds since 2002-01-01 00:00:00 and PackedDate.
#pragma once

#include "core/mainsettings.h"

#include <cstdint>

// The platform's system time: year, month 1..12, day of week (not read), day 1..31, hour,
// minute, second, milliseconds.
struct DateTimeRecord {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
static_assert(sizeof(DateTimeRecord) == 16);

constexpr uint32_t DATE_BEFORE_2002 = 0xFFFFFFFFu;

// Seconds since 2002-01-01 00:00:00; all ones for years before 2002 (and for a month outside
// 1..12, which has no start in the month table).
uint32_t SecondsSince2002(const DateTimeRecord* record);
// YYYYMMDD into a PackedDate; returns out.
PackedDate* ConvertDecimalDate(PackedDate* out, int32_t value);
// n 0..12: at most one carry into the year.
void AddMonthsToPackedDate(PackedDate* date, int32_t n);
// The date as one word: year in the low half, month in bits 16..23, day in bits 24..31.
uint32_t PackedDateWord(const PackedDate* date);
// Seconds since 2002-01-01 at 00:00:00 of that day.
uint32_t ConvertPackedDateToSeconds(uint32_t dateWord);
