/*
 * Checks the date helpers against the C library's calendar for each day from 2002 to 2099, then
 * against a few hand-worked cases. Both conversions count seconds from 2002-01-01 00:00:00, so an
 * expected value is the difference of two timegm results, plus the time of day where the record
 * has one.
 */
#include "params/dates.h"

#include <gtest/gtest.h>

#include <ctime>

namespace test_dates {

// The month stays 0, which is January; timegm reads the fields as UTC, so no time zone shifts the
// base.
time_t Epoch2002() {
    std::tm t{};
    t.tm_year = 102;
    t.tm_mday = 1;
    return timegm(&t);
}

TEST(Dates, EveryDayAgainstTimegm) {
    const time_t base = Epoch2002();
    for (int year = 2002; year <= 2099; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                std::tm t{};
                t.tm_year = year - 1900;
                t.tm_mon = month - 1;
                t.tm_mday = day;
                // timegm normalises t in place: 30 February comes back as a day in March, which
                // the month test below detects.
                time_t at = timegm(&t);
                if (t.tm_mon != month - 1) break; // past the month's end
                DateTimeRecord r{uint16_t(year), uint16_t(month), 3, uint16_t(day), 13, 59, 7, 0};
                ASSERT_EQ(SecondsSince2002(&r), uint32_t(at - base + 13 * 3600 + 59 * 60 + 7))
                    << year << "-" << month << "-" << day;
                PackedDate d{uint16_t(year), int8_t(month), int8_t(day)};
                ASSERT_EQ(ConvertPackedDateToSeconds(PackedDateWord(&d)), uint32_t(at - base));
            }
        }
    }
}

TEST(Dates, Cases) {
    DateTimeRecord r{2002, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(SecondsSince2002(&r), 0u);
    r = {2002, 3, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(SecondsSince2002(&r), 59u * 86400);
    r = {2004, 3, 0, 1, 0, 0, 0, 0};
    // 365 + 365 days for 2002 and 2003, then 31 + 29, as 2004 is a leap year.
    EXPECT_EQ(SecondsSince2002(&r), 790u * 86400);
    r = {2001, 12, 0, 31, 0, 0, 0, 0};
    EXPECT_EQ(SecondsSince2002(&r), 0xFFFFFFFFu);
    r = {2010, 13, 0, 1, 0, 0, 0, 0}; // no such month: no table read beyond its end
    EXPECT_EQ(SecondsSince2002(&r), 0xFFFFFFFFu);
    r = {2010, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(SecondsSince2002(&r), 0xFFFFFFFFu);

    PackedDate d{};
    EXPECT_EQ(ConvertDecimalDate(&d, 20080901), &d);
    EXPECT_EQ(d.year, 2008);
    EXPECT_EQ(d.month, 9);
    EXPECT_EQ(d.day, 1);
    d = {2010, 11, 5};
    AddMonthsToPackedDate(&d, 3);
    EXPECT_EQ(d.year, 2011);
    EXPECT_EQ(d.month, 2);
    d = {2010, 12, 5};
    // 12 + 12 months must stay December of the next year; a plain remainder by 12 would give month
    // 0.
    AddMonthsToPackedDate(&d, 12);
    EXPECT_EQ(d.year, 2011);
    EXPECT_EQ(d.month, 12);
    d = {2010, 1, 5};
    AddMonthsToPackedDate(&d, 0);
    EXPECT_EQ(d.year, 2010);
    EXPECT_EQ(d.month, 1);
    d = {2004, 2, 29};
    // The year fills the low 16 bits, the month the next 8 and the day the top 8.
    EXPECT_EQ(PackedDateWord(&d), 2004u | 2u << 16 | 29u << 24);
}

} // namespace test_dates
