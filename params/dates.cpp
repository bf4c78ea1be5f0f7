/*
 * Turns calendar dates into seconds since the start of 2002, and builds, shifts and packs short
 * dates. SecondsSince2002 does the arithmetic; ConvertPackedDateToSeconds takes apart a word laid
 * out as PackedDateWord builds it and passes it on at midnight, so a month outside 1..12 comes
 * back as DATE_BEFORE_2002 there too.
 */
#include "params/dates.h"

namespace {

constexpr uint32_t DAY = 86400;
// Seconds from the start of a leap year to the start of each month.
constexpr uint32_t MonthStartSeconds[12] = {
    0 * DAY,   31 * DAY,  60 * DAY,  91 * DAY,  121 * DAY, 152 * DAY,
    182 * DAY, 213 * DAY, 244 * DAY, 274 * DAY, 305 * DAY, 335 * DAY,
};

} // namespace

uint32_t SecondsSince2002(const DateTimeRecord* record) {
    int32_t y = int32_t(record->year) - 2002;
    if (y < 0 || record->month < 1 || record->month > 12) return DATE_BEFORE_2002;
    // Leap days of 2004, 2008, ... before this year.
    uint32_t days = 365u * uint32_t(y) + uint32_t(y + 1) / 4;
    uint32_t seconds = DAY * days + MonthStartSeconds[record->month - 1];
    // The table counts 29 February, so from March on a common year gives one day back: 1 March
    // 2003 is 365 + 60 - 1 = 424 days.
    if (record->month >= 3 && (y + 2) % 4 != 0) seconds -= DAY;
    int32_t rest = ((24 * int32_t(record->day) + record->hour - 24) * 60 + record->minute) * 60 +
                   record->second;
    return seconds + uint32_t(rest);
}

PackedDate* ConvertDecimalDate(PackedDate* out, int32_t value) {
    out->day = int8_t(value % 100);
    out->month = int8_t((value / 100) % 100);
    out->year = uint16_t(value / 10000);
    return out;
}

void AddMonthsToPackedDate(PackedDate* date, int32_t n) {
    // November plus 3 gives 14, which becomes February of the next year.
    int32_t month = date->month + n;
    if (month > 12) {
        date->year = uint16_t(date->year + 1);
        month -= 12;
    }
    date->month = int8_t(month);
}

uint32_t PackedDateWord(const PackedDate* date) {
    return uint32_t(date->year) | uint32_t(uint8_t(date->month)) << 16 |
           uint32_t(uint8_t(date->day)) << 24;
}

uint32_t ConvertPackedDateToSeconds(uint32_t dateWord) {
    DateTimeRecord record = {};
    record.year = uint16_t(dateWord & 0xFFFF);
    record.month = uint16_t((dateWord >> 16) & 0xFF);
    record.day = uint16_t(dateWord >> 24);
    return SecondsSince2002(&record);
}
