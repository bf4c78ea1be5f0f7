// GPS date and week, the program's local date and time, coordinates through the host's
// converter, and the clock set from GPS time.
#include "locate/gps/clock.h"
#include "tests/app/gps/gps_fixture.h"
#include "tools/gpskit/nmea_writer.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace test_gps_time {

namespace chr = std::chrono;

// Checks how GPS fixes become a calendar date, local time, map coordinates and a set clock. Tests
// either write g_GpsDate and fix_ directly or send sentences through the receiver with FeedFix,
// then read the results from CurrentDateTime, GpsToMapCoord or g_ClockTime. Converter and
// SetSysTime stand in for the host's callbacks. They are plain function pointers, so their call
// logs and scripted answers are static and outlive a single test, which is why SetUp clears the
// logs. The navigation context is shared as well: it is copied before a test changes it and put
// back afterwards.
class GpsTimeTest : public GpsTest {
protected:
    void SetUp() override {
        GpsTest::SetUp();
        nav_ = NavContextRecord();
        // The copy must come before coordConverter is cleared below, or TearDown would restore the
        // cleared pointer instead of the original one.
        savedNav_ = *nav_;
        g_NavContext = nav_;
        nav_->coordConverter = nullptr;
        converterCalls.clear();
        converterAnswers.clear();
        timeCalls = 0;
        port::ClockResetWallOffset();
    }
    void TearDown() override {
        *nav_ = savedNav_;
        // Dropped before the base teardown, so that the global does not keep pointing at the
        // record after the test.
        g_NavContext = nullptr;
        port::ClockResetWallOffset();
        GpsTest::TearDown();
    }
    // A valid fix on date d at UTC hhmmss with n satellites, through the receiver.
    void FeedFix(int year, int month, int day, int hhmmss, int satellites = 8) {
        gpskit::FixRecord r;
        r.latDeg = 22.6;
        r.lonDeg = 114.1;
        r.year = year;
        r.month = month;
        r.day = day;
        // Plain decimal digits: 123456 splits into 12, 34 and 56. Leading zeros vanish, so the
        // argument 1 means 00:00:01.
        r.hour = hhmmss / 10000;
        r.minute = hhmmss / 100 % 100;
        r.second = hhmmss % 100;
        r.satellitesUsed = satellites;
        gpskit::SentenceStyle style;
        // Both sentences are needed for a full fix: GGA carries the satellite count but no date,
        // and RMC carries the date but no satellite count.
        Feed(gpskit::WriteGga(r, style));
        Feed(gpskit::WriteRmc(r, style));
    }

    static inline std::vector<int32_t> converterCalls; // phases
    // Used up from the front, one per Converter call whatever its phase. Once the list is empty
    // each call answers 0, which the callers take as success.
    static inline std::vector<int32_t> converterAnswers;
    static inline int32_t timeCalls = 0;
    static inline int32_t timeAnswer = 3;
    // Notes the phase and then gives the next scripted answer. The outputs are written even when
    // that answer is a failure. A longitude of 0 comes back as 3686400 so that the test can see
    // the unit change: 3686400 / 1024 * 1000 = 3600000. Other values pass through.
    static int32_t Converter(int32_t phase, int32_t x, int32_t y, uint32_t, uint32_t, uint32_t,
                             int32_t* outX, int32_t* outY) {
        converterCalls.push_back(phase);
        int32_t answer = 0;
        if (!converterAnswers.empty()) {
            answer = converterAnswers.front();
            converterAnswers.erase(converterAnswers.begin());
        }
        *outX = x == 0 ? 3686400 : x;
        *outY = y;
        return answer;
    }
    // Ignores the date and time handed over. It only counts the call and returns timeAnswer, which
    // lets a test choose the library's reply.
    static int32_t SetSysTime(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
        ++timeCalls;
        return timeAnswer;
    }

    NavContext* nav_ = nullptr;
    NavContext savedNav_{};
};

TEST_F(GpsTimeTest, GpsWeekExamplesAndEveryDayAgainstTheCalendar) {
    // Weeks count from 1, so 1980-01-06 gives 1 and 1980-01-13 gives 2. Dates before that day and
    // dates that do not exist, such as 2000-02-30 or month 13, give 0.
    const struct {
        int y, m, d, week;
    } cases[] = {{1980, 1, 6, 1},  {1980, 1, 5, 0},     {1980, 1, 13, 2},  {2011, 6, 9, 1640},
                 {2000, 2, 30, 0}, {2011, 13, 1, 0},    {1979, 12, 31, 0}, {2012, 2, 29, 1678},
                 {2011, 2, 29, 0}, {2100, 12, 31, 6313}};
    for (const auto& c : cases)
        EXPECT_EQ(GpsWeekFromDate(c.y, c.m, c.d), c.week) << c.y << "-" << c.m << "-" << c.d;
    const chr::sys_days epoch = chr::year{1980} / chr::January / 6;
    for (chr::sys_days day = epoch; day <= chr::sys_days(chr::year{2100} / 12 / 31);
         day += chr::days{1}) {
        chr::year_month_day ymd(day);
        // Whole weeks since the epoch plus one: days 0 to 6 give 1, day 7 gives 2.
        int expected = int((day - epoch).count() / 7 + 1);
        ASSERT_EQ(
            GpsWeekFromDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))),
            expected);
    }
}

TEST_F(GpsTimeTest, MonthLengths) {
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2012, 2), 29);
    // The two functions differ for a month out of range: DaysInMonth falls back to 31, MonthLength
    // to 28.
    EXPECT_EQ(DaysInMonth(2011, 13), 31);
    EXPECT_EQ(MonthLength(2011, 13), 28);
    EXPECT_EQ(IsLastDayOfMonth(2012, 2, 29), 1);
    EXPECT_EQ(IsLastDayOfMonth(2011, 2, 28), 1);
    EXPECT_EQ(IsLastDayOfMonth(2012, 2, 28), 0);
}

TEST_F(GpsTimeTest, LocalDateAndTimeEveryDayAgainstTheCalendar) {
    status_ = 0;
    g_GpsDateKnown = 1;
    for (chr::sys_days day = chr::year{1980} / 1 / 1;
         day <= chr::sys_days(chr::year{2100} / 12 / 31); day += chr::days{1}) {
        chr::year_month_day utc(day);
        // The date is set directly instead of through sentences, so the loop tests the conversion
        // alone.
        g_GpsDate[0] = int(utc.year());
        g_GpsDate[1] = int(unsigned(utc.month()));
        g_GpsDate[2] = int(unsigned(utc.day()));
        // Every hour of the day, minutes and seconds varied with it (never 000000, no time).
        for (uint32_t h = 0; h < 24; ++h) {
            // Hour 0 gives 000100 and hour 5 gives 053605. The added minute keeps hour 0 away from
            // 000000, which counts as no time.
            const uint32_t t = h * 10000 + ((h * 7 + 1) % 60) * 100 + h * 13 % 60;
            fix_.utcTime = t;
            // Local time is UTC plus 8 hours, so from 16:00 UTC the expected date is already the
            // next day.
            auto local = day + chr::hours{t / 10000 + 8} + chr::minutes{t / 100 % 100} +
                         chr::seconds{t % 100};
            chr::year_month_day ymd(chr::floor<chr::days>(local));
            chr::hh_mm_ss hms(local - chr::floor<chr::days>(local));
            uint16_t r[8] = {};
            // Starts at a value that is neither 0 nor 1, so the check below fails if the call
            // leaves it unwritten.
            int32_t fromGps = -1;
            CurrentDateTime(r, &fromGps);
            ASSERT_EQ(r[0], int(ymd.year()));
            ASSERT_EQ(r[1], unsigned(ymd.month()));
            ASSERT_EQ(r[3], unsigned(ymd.day()));
            ASSERT_EQ(r[4], hms.hours().count());
            ASSERT_EQ(r[5], hms.minutes().count());
            ASSERT_EQ(r[6], hms.seconds().count());
            ASSERT_EQ(fromGps, 1);
            // And the C library's calendar of the same instant.
            std::time_t secs =
                std::time_t(chr::duration_cast<chr::seconds>(local.time_since_epoch()).count());
            std::tm tm{};
            // The instant already includes the 8 hours, so it is broken down as UTC. localtime_r
            // would add the host's own zone on top.
            ASSERT_NE(gmtime_r(&secs, &tm), nullptr);
            ASSERT_EQ(r[0], tm.tm_year + 1900);
            ASSERT_EQ(r[1], tm.tm_mon + 1);
            ASSERT_EQ(r[3], tm.tm_mday);
            ASSERT_EQ(r[4], tm.tm_hour);
        }
    }
}

TEST_F(GpsTimeTest, LocalDateExamplesAndWithoutAFix) {
    const struct {
        int y, m, d, ly, lm, ld;
    } cases[] = {{2012, 2, 28, 2012, 2, 29},
                 {2011, 2, 28, 2011, 3, 1},
                 {2000, 2, 28, 2000, 2, 29},
                 {2011, 12, 31, 2012, 1, 1}};
    status_ = 0;
    g_GpsDateKnown = 1;
    // 16:30 UTC is 00:30 local on the following day, so each case has to carry the day, and some
    // carry the month or year too.
    fix_.utcTime = 163000;
    for (const auto& c : cases) {
        g_GpsDate[0] = c.y;
        g_GpsDate[1] = c.m;
        g_GpsDate[2] = c.d;
        uint16_t r[8] = {};
        int32_t fromGps = 0;
        CurrentDateTime(r, &fromGps);
        EXPECT_EQ(r[0], c.ly);
        EXPECT_EQ(r[1], c.lm);
        EXPECT_EQ(r[3], c.ld);
        EXPECT_EQ(r[4], 0);
        EXPECT_EQ(r[5], 30);
    }
    // Midnight UTC on the fix: a time exists but says nothing.
    fix_.utcTime = 0;
    uint16_t r[8] = {};
    int32_t fromGps = 1;
    CurrentDateTime(r, &fromGps);
    EXPECT_EQ(fromGps, 0);
    // The 8 hours are still added to the zero time, although fromGps reports that it did not come
    // from GPS.
    EXPECT_EQ(r[4], 8);
    // With either status the stored date and time are ignored, and the result is the fixed
    // 1900-01-01 08:00.
    for (uint16_t state : {1, 2}) {
        status_ = state;
        fix_.utcTime = 163000;
        CurrentDateTime(r, &fromGps);
        EXPECT_EQ(r[0], 1900);
        EXPECT_EQ(r[1], 1);
        EXPECT_EQ(r[3], 1);
        EXPECT_EQ(r[4], 8);
        EXPECT_EQ(r[5], 0);
        EXPECT_EQ(fromGps, 0);
    }
}

// The UTC date changes between the two fixes but the local one must not: 23:59:59 on the 9th is
// 07:59:59 on the 10th, and 00:00:01 on the 10th is 08:00:01 the same day. Passing null for the
// GPS flag is allowed.
TEST_F(GpsTimeTest, MidnightUtcKeepsTheLocalDate) {
    FeedFix(2011, 6, 9, 235959);
    uint16_t before[8] = {};
    CurrentDateTime(before, nullptr);
    FeedFix(2011, 6, 10, 1);
    uint16_t after[8] = {};
    CurrentDateTime(after, nullptr);
    EXPECT_EQ(before[3], 10);
    EXPECT_EQ(after[3], 10);
    EXPECT_EQ(before[4], 7);
    EXPECT_EQ(after[4], 8);
    int32_t h = 0, m = 0, s = 0, g = 0;
    EXPECT_EQ(GetTimeOfDay(&h, &m, &s, &g), 1);
    EXPECT_EQ(h * 10000 + m * 100 + s, 80001);
}

TEST_F(GpsTimeTest, ConversionThroughTheHostConverter) {
    GpsFix f{};
    f.lon = 414000000;
    f.lat = 81000000;
    f.altitude = 12;
    // Without a converter the position passes unchanged (and is kept as received).
    EXPECT_EQ(GpsToMapCoord(1, &f), 0);
    EXPECT_EQ(f.lon, 414000000);
    EXPECT_EQ(f.wgsLon, 414000000);
    EXPECT_EQ(f.wgsAltitude, 12);
    // Mode 3 adds a fixed offset to both axes. The mode 1 call before it left the position as it
    // was, so the sums start from the same values.
    EXPECT_EQ(GpsToMapCoord(3, &f), 0);
    EXPECT_EQ(f.lon, 414000000 + 333700);
    EXPECT_EQ(f.lat, 81000000 + 237300);
    EXPECT_EQ(GpsToMapCoord(1, nullptr), -1);

    nav_->coordConverter = Converter;
    GpsFix zero{};
    EXPECT_EQ(GpsToMapCoord(1, &zero), 0);
    // The stub's 3686400 becomes 3600000 after the unit change, and the fixed longitude offset is
    // then added.
    EXPECT_EQ(zero.lon, 3600000 + 333700);
    // Phase 0 initialises and phase 1 converts. The first use needs both.
    EXPECT_EQ(converterCalls, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g_ConverterReady, 1u);

    // Ready: one conversion call.
    converterCalls.clear();
    EXPECT_EQ(GpsToMapCoord(1, &zero), 0);
    EXPECT_EQ(converterCalls, (std::vector<int32_t>{1}));

    // A failed conversion clears readiness; the next one initialises again and may retry once.
    converterAnswers = {5};
    EXPECT_EQ(GpsToMapCoord(1, &zero), -1);
    EXPECT_EQ(g_ConverterReady, 0u);
    converterCalls.clear();
    // The first initialisation fails, the retry succeeds and the conversion follows, hence phases
    // 0, 0, 1.
    converterAnswers = {5, 0, 0};
    EXPECT_EQ(GpsToMapCoord(1, &zero), 0);
    EXPECT_EQ(converterCalls, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(g_ConverterReady, 1u);
    g_ConverterReady = 0;
    // Both initialisation attempts fail, so the call gives up with -1 and readiness stays clear.
    converterAnswers = {5, 6};
    EXPECT_EQ(GpsToMapCoord(1, &zero), -1);
    EXPECT_EQ(g_ConverterReady, 0u);

    // The fresh twin always initialises and leaves readiness alone.
    converterCalls.clear();
    // Set beforehand to show both halves of the rule: phase 0 runs although the converter is
    // marked ready, and the later failure does not clear the mark.
    g_ConverterReady = 1;
    EXPECT_EQ(GpsToMapCoordFresh(1, &zero), 0);
    EXPECT_EQ(converterCalls, (std::vector<int32_t>{0, 1}));
    converterAnswers = {1, 1};
    EXPECT_EQ(GpsToMapCoordFresh(1, &zero), -1);
    EXPECT_EQ(g_ConverterReady, 1u);
}

TEST_F(GpsTimeTest, ClockSetOnceFromGpsTimeWithTheHourOffset) {
    // The units digit picks the time source and the tens are hours to add: 81 is source 1 plus 8
    // hours, 21 is source 1 plus 2 hours.
    g_NaviConfig.ClockSyncSetting = 81;
    // Local 20:30 on 2011-06-09 (UTC 12:30), plus 8 hours.
    FeedFix(2011, 6, 9, 123000);
    EXPECT_EQ(g_ClockSynced, 1);
    EXPECT_EQ(g_ClockTime.wYear, 2011);
    EXPECT_EQ(g_ClockTime.wMonth, 6);
    EXPECT_EQ(g_ClockTime.wDay, 10);
    EXPECT_EQ(g_ClockTime.wHour, 4);
    EXPECT_EQ(g_ClockTime.wMinute, 30);
    win::SYSTEMTIME now;
    win::GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2011);
    EXPECT_EQ(now.wDay, 10);
    // Once per run.
    FeedFix(2011, 6, 9, 140000);
    // A second setting from 14:00 UTC would have given hour 6, so the unchanged 4 shows that the
    // later fix was ignored.
    EXPECT_EQ(g_ClockTime.wHour, 4);
}

TEST_F(GpsTimeTest, SystemClockGetsTheLocalDateWithTheLocalTime) {
    static int32_t handed[6];
    struct Library {
        static int32_t SetSysTime(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi,
                                  int32_t s, int32_t) {
            const int32_t fields[6] = {y, mo, d, h, mi, s};
            std::copy(fields, fields + 6, handed);
            return 0; // the system clock is set all the same
        }
    };
    const struct {
        int year, month, day, utc; // the fix
        int setting;
        int32_t local[6]; // what the library and the clock get
    } cases[] = {
        {2011, 6, 9, 123000, 1, {2011, 6, 9, 20, 30, 0}},
        // From 16:00 UTC the local day is the next one.
        {2011, 6, 9, 163000, 1, {2011, 6, 10, 0, 30, 0}},
        {2011, 6, 9, 235959, 1, {2011, 6, 10, 7, 59, 59}},
        {2012, 2, 28, 180000, 1, {2012, 2, 29, 2, 0, 0}},
        {2011, 12, 31, 200000, 1, {2012, 1, 1, 4, 0, 0}},
        {2011, 6, 9, 0, 1, {2011, 6, 9, 8, 0, 0}},
        // With hours to add, from the local date and time too.
        {2011, 6, 9, 163000, 21, {2011, 6, 10, 2, 30, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        // The clock is set once per run, so without this reset only the first case would reach the
        // library.
        ResetGpsTime();
        port::ClockResetWallOffset();
        g_NaviConfig.ClockSyncSetting = c.setting;
        g_CusDll.CusDLL_SetSysTime = Library::SetSysTime;
        // Clears what the previous case handed over, so a call that never comes cannot pass on old
        // values.
        std::fill(handed, handed + 6, -1);
        FeedFix(c.year, c.month, c.day, c.utc);
        EXPECT_EQ(std::vector<int32_t>(handed, handed + 6),
                  std::vector<int32_t>(c.local, c.local + 6));
        const win::SYSTEMTIME& t = g_ClockTime;
        EXPECT_EQ(std::vector<int32_t>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}),
                  std::vector<int32_t>(c.local, c.local + 6));
        EXPECT_EQ(g_ClockSynced, 1);
    }
}

TEST_F(GpsTimeTest, ClockAcrossTheYearEnd) {
    g_NaviConfig.ClockSyncSetting = 81;
    FeedFix(2011, 12, 31, 123000);
    EXPECT_EQ(g_ClockTime.wYear, 2012);
    EXPECT_EQ(g_ClockTime.wMonth, 1);
    EXPECT_EQ(g_ClockTime.wDay, 1);
    EXPECT_EQ(g_ClockTime.wHour, 4);
    // Both flags have to be put back before the same test can have the clock set a second time.
    g_ClockSynced = 0;
    g_ClockSyncPending = 1;
    g_NaviConfig.ClockSyncSetting = 2; // the local clock, no offset
    FeedFix(2011, 12, 31, 163000);
    EXPECT_EQ(g_ClockTime.wYear, 2012);
    EXPECT_EQ(g_ClockTime.wDay, 1);
    EXPECT_EQ(g_ClockTime.wHour, 0);
}

TEST_F(GpsTimeTest, ClockNeverWithoutThreeSatellitesOrATimeSource) {
    // None of these has a units digit of 1 or 2, so no source is chosen, even where the tens ask
    // for hours as in 83 and 19.
    for (int setting : {0, 3, 9, 83, 19}) {
        SCOPED_TRACE(setting);
        g_NaviConfig.ClockSyncSetting = setting;
        g_CusDll.CusDLL_SetSysTime = SetSysTime;
        timeCalls = 0;
        FeedFix(2011, 6, 9, 123000);
        EXPECT_EQ(timeCalls, 0);
        EXPECT_EQ(g_ClockSynced, 0);
    }
    // A setting that works with enough satellites, so here only the count of 2 can hold the clock
    // back.
    g_NaviConfig.ClockSyncSetting = 1;
    FeedFix(2011, 6, 9, 123000, 2);
    FeedFix(2011, 6, 9, 123001, 2);
    EXPECT_EQ(timeCalls, 0);
    EXPECT_EQ(g_ClockSynced, 0);
}

TEST_F(GpsTimeTest, EachAnswerOfTheLibrarysClock) {
    // Answer 1 leaves the clock unset and the next fix asks again. The others finish after one
    // call: with 3 the program leaves the system clock alone, with 2 and 0 it sets the clock
    // itself.
    const struct {
        int32_t answer;
        int calls;       // after two fixes
        int32_t synced;  // after two fixes
        bool ownSetting; // SetSystemTime ran
    } cases[] = {{1, 2, 0, false}, {2, 1, 1, true}, {3, 1, 1, false}, {0, 1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ResetGpsTime();
        // The last check recognises the program's own setting by the year 2011, so an offset left
        // by the previous case would be mistaken for one.
        port::ClockResetWallOffset();
        g_NaviConfig.ClockSyncSetting = 1;
        g_CusDll.CusDLL_SetSysTime = SetSysTime;
        timeAnswer = c.answer;
        timeCalls = 0;
        FeedFix(2011, 6, 9, 123000);
        // A second fix one second later separates a retry (two calls) from a finished setting (one
        // call).
        FeedFix(2011, 6, 9, 123001);
        EXPECT_EQ(timeCalls, c.calls);
        EXPECT_EQ(g_ClockSynced, c.synced);
        win::SYSTEMTIME now;
        win::GetSystemTime(&now);
        EXPECT_EQ(now.wYear == 2011, c.ownSetting);
    }
}

} // namespace test_gps_time
