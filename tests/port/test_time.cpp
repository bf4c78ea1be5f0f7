/*
 * Checks the port's tick counter and calendar time against fixed instants. Several tests switch to
 * the virtual clock, move it by hand with ClockAdvance, then read the result through the win::
 * calls and compare it field by field with ExpectTime. The wall offset and local offset set
 * through port:: outlast a single test, so the fixture puts them back afterwards.
 */
#include "tests/port/core_test_support.h"

#include <chrono>

using namespace portcore_test;

namespace test_time {

class Clock : public PortTest {
protected:
    // 480 minutes is the UTC+8 zone that the local-time expectations assume; an offset left behind
    // by a test, such as -90, would shift the results of those after it.
    void TearDown() override {
        port::ClockResetWallOffset();
        port::ClockSetLocalOffsetMinutes(8 * 60);
        PortTest::TearDown();
    }
};

// wDayOfWeek stays 0 here; the setters still accept such a value and the getters report the true
// weekday. Nothing is range-checked, so impossible dates can be built on purpose.
win::SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s, int ms) {
    win::SYSTEMTIME t{};
    t.wYear = static_cast<win::WORD>(y);
    t.wMonth = static_cast<win::WORD>(mo);
    t.wDay = static_cast<win::WORD>(d);
    t.wHour = static_cast<win::WORD>(h);
    t.wMinute = static_cast<win::WORD>(mi);
    t.wSecond = static_cast<win::WORD>(s);
    t.wMilliseconds = static_cast<win::WORD>(ms);
    return t;
}

void ExpectTime(const win::SYSTEMTIME& t, int y, int mo, int d, int dow, int h, int mi, int s,
                int ms) {
    EXPECT_EQ(t.wYear, y);
    EXPECT_EQ(t.wMonth, mo);
    EXPECT_EQ(t.wDay, d);
    EXPECT_EQ(t.wDayOfWeek, dow);
    EXPECT_EQ(t.wHour, h);
    EXPECT_EQ(t.wMinute, mi);
    EXPECT_EQ(t.wSecond, s);
    EXPECT_EQ(t.wMilliseconds, ms);
}

TEST_F(Clock, TickRealMovesWithSleep) {
    win::DWORD a = win::GetTickCount();
    win::Sleep(20);
    // The unsigned 32-bit difference stays right even if the counter wraps between the two reads.
    EXPECT_GE(static_cast<win::DWORD>(win::GetTickCount() - a), 20u);
}

TEST_F(Clock, VirtualClockStandsStillUntilAdvanced) {
    port::ClockUseVirtual(4000000000ull + 0x100000000ull);
    EXPECT_EQ(win::GetTickCount(), 4000000000u); // the tick is the low 32 bits
    EXPECT_EQ(port::ClockNow(), 4000000000ull + 0x100000000ull);
    win::Sleep(0); // a yield, not a wait
    EXPECT_EQ(win::GetTickCount(), 4000000000u);
    EXPECT_TRUE(port::ClockAdvance(300000000));
    EXPECT_EQ(win::GetTickCount(), 5032704u); // 4.3e9 wrapped at 2^32
    port::ClockUseReal();
    EXPECT_FALSE(port::ClockAdvance(1));
}

TEST_F(Clock, LocalTimeIsUtcPlusEightHours) {
    // 2026-01-01 00:00:00 UTC was a Thursday.
    port::ClockUseVirtual(0, 1767225600000LL);
    // This adds 86399123 ms, 877 ms short of a full day, so eight more hours must carry the local
    // date into Friday while UTC is still on Thursday.
    port::ClockAdvance(23 * 3600000 + 59 * 60000 + 59000 + 123);
    win::SYSTEMTIME utc, local;
    win::GetSystemTime(&utc);
    win::GetLocalTime(&local);
    ExpectTime(utc, 2026, 1, 1, 4, 23, 59, 59, 123);
    ExpectTime(local, 2026, 1, 2, 5, 7, 59, 59, 123);
    port::ClockSetLocalOffsetMinutes(-90);
    win::GetLocalTime(&local);
    ExpectTime(local, 2026, 1, 1, 4, 22, 29, 59, 123);
}

TEST_F(Clock, SettingTheTimeKeepsAnOffsetAndLeavesTheHostAlone) {
    auto hostBefore = std::chrono::system_clock::now();
    win::SYSTEMTIME want = At(2030, 6, 15, 12, 0, 0, 0);
    ASSERT_TRUE(win::SetSystemTime(&want));
    auto hostAfter = std::chrono::system_clock::now();
    EXPECT_LT(hostAfter - hostBefore, std::chrono::minutes(1)); // the host clock did not jump
    win::SYSTEMTIME now;
    win::GetSystemTime(&now);
    // The real clock is running here, so minutes and seconds are left unchecked.
    EXPECT_EQ(now.wYear, 2030);
    EXPECT_EQ(now.wMonth, 6);
    EXPECT_EQ(now.wDay, 15);
    EXPECT_EQ(now.wHour, 12);
    EXPECT_EQ(now.wDayOfWeek, 6); // a Saturday
    win::GetLocalTime(&now);
    EXPECT_EQ(now.wHour, 20);
    port::ClockResetWallOffset();
    win::GetSystemTime(&now);
    EXPECT_LT(now.wYear, 2030);
}

TEST_F(Clock, SetLocalTimeAndTheClockRunsOn) {
    port::ClockUseVirtual(0);
    win::SYSTEMTIME want = At(2024, 2, 29, 3, 30, 0, 0); // a leap day, local
    ASSERT_TRUE(win::SetLocalTime(&want));
    // 03:30 plus 90 minutes is 05:00 local; taking off eight hours gives 21:00 UTC on the day
    // before, 28 February.
    port::ClockAdvance(90 * 60000);
    win::SYSTEMTIME utc, local;
    win::GetSystemTime(&utc);
    win::GetLocalTime(&local);
    ExpectTime(local, 2024, 2, 29, 4, 5, 0, 0, 0);
    ExpectTime(utc, 2024, 2, 28, 3, 21, 0, 0, 0);
}

TEST_F(Clock, ImpossibleDatesAreRefusedAndChangeNothing) {
    port::ClockUseVirtual(0, 0);
    // Each entry has one field out of range and the rest valid, so a refusal can be laid to that
    // field alone.
    const win::SYSTEMTIME bad[] = {At(2023, 2, 29, 0, 0, 0, 0), At(2024, 13, 1, 0, 0, 0, 0),
                                   At(2024, 4, 31, 0, 0, 0, 0), At(2024, 1, 0, 0, 0, 0, 0),
                                   At(2024, 1, 1, 24, 0, 0, 0), At(2024, 1, 1, 0, 60, 0, 0),
                                   At(2024, 1, 1, 0, 0, 60, 0), At(2024, 1, 1, 0, 0, 0, 1000)};
    for (const win::SYSTEMTIME& t : bad) {
        EXPECT_FALSE(win::SetSystemTime(&t));
        EXPECT_FALSE(win::SetLocalTime(&t));
    }
    EXPECT_FALSE(win::SetSystemTime(nullptr));
    win::SYSTEMTIME now;
    win::GetSystemTime(&now);
    ExpectTime(now, 1970, 1, 1, 4, 0, 0, 0, 0);
}

} // namespace test_time
