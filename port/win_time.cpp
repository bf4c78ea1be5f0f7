/*
 * Derives wall-clock dates from a UTC base, taken from the system clock or the virtual clock, plus
 * an offset that setting the time adjusts. Getting a time runs from milliseconds to a day number
 * to calendar fields; setting one runs the same path backwards and stores only the difference. The
 * offsets are atomics read without the port lock, while ticks and sleeps follow Now() and so don't
 * jump when the date is set.
 */
#include "port/win_time.h"
#include "port/port_core.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace port::core {

namespace {

std::atomic<int64_t> g_wallOffsetMs{0};
std::atomic<int> g_localOffsetMin{8 * 60};
// A pair: the port tick at which the virtual clock began and the UTC time at that tick. Virtual
// UTC is the second plus the ticks elapsed since the first.
std::atomic<uint64_t> g_virtualStart{0};
std::atomic<int64_t> g_virtualUtc{0};

int64_t UtcNowMs() {
    int64_t base;
    if (port::ClockIsVirtual()) {
        base = g_virtualUtc.load() + static_cast<int64_t>(Now() - g_virtualStart.load());
    } else {
        base = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    }
    return base + g_wallOffsetMs.load();
}

// Civil date <-> day number (days since 1970-01-01), proleptic Gregorian.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year. 1970-01-01 becomes
    // year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month 0 is March, so 10 and 11 are January and February of the next civil year. Day 0 gives
    // doy 306, mp 10: 1 January, 1969 + 1.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Rounds down where plain division rounds towards zero: -1 ms is day -1 with 86399999 ms left, so
// times before 1970 keep a non-negative time of day.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

void ToSystemTime(int64_t ms, win::SYSTEMTIME* st) {
    int64_t days = FloorDiv(ms, 86400000);
    int64_t rest = ms - days * 86400000;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    st->wYear = static_cast<win::WORD>(y);
    st->wMonth = static_cast<win::WORD>(m);
    st->wDay = static_cast<win::WORD>(d);
    // The remainder lies in -6..6, and adding 11 keeps it positive; day 0 gives 4, day -1 gives 3.
    st->wDayOfWeek = static_cast<win::WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    st->wHour = static_cast<win::WORD>(rest / 3600000);
    st->wMinute = static_cast<win::WORD>(rest / 60000 % 60);
    st->wSecond = static_cast<win::WORD>(rest / 1000 % 60);
    st->wMilliseconds = static_cast<win::WORD>(rest % 1000);
}

// Ignores wDayOfWeek, and leaves *ms unwritten on failure.
bool FromSystemTime(const win::SYSTEMTIME* st, int64_t* ms) {
    static const unsigned kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st == nullptr || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > kDays[st->wMonth - 1] || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999) {
        return false;
    }
    int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    // The table allows 29 February in every year; 2023-02-29 comes back as 1 March, so the day
    // differs.
    if (d != st->wDay) return false; // 29 February of a common year
    *ms = days * 86400000 + st->wHour * 3600000LL + st->wMinute * 60000LL + st->wSecond * 1000LL +
          st->wMilliseconds;
    return true;
}

int64_t LocalOffsetMs() {
    return g_localOffsetMin.load() * 60000LL;
}

} // namespace

void SetVirtualUtcBase(uint64_t startMs, int64_t utcMs) {
    g_virtualStart.store(startMs);
    g_virtualUtc.store(utcMs);
}

} // namespace port::core

namespace win {

using namespace port::core;

DWORD GetTickCount() {
    // Wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(Now());
}

void Sleep(DWORD ms) {
    Lock lk(Mutex());
    ThreadRec* self = Self();
    if (KillPoint(self)) return;
    if (ms == 0) {
        // A thread without windows that yields is pacing or waiting on a flag: in virtual
        // time it lets the others settle and the clock move (until something changes). The
        // main thread yields between chunks of its own work, which the clock must wait for.
        NoteYield(self);
        // Yield without the port lock, or the other threads could not use the turn.
        lk.unlock();
        std::this_thread::yield();
        return;
    }
    uint64_t deadline = DeadlineAfter(ms);
    // A wake may come before the deadline, so the time is checked again after each block.
    while (Now() < deadline) {
        BlockOnce(lk, self, deadline);
        if (KillPoint(self)) return;
    }
}

void GetSystemTime(SYSTEMTIME* st) {
    ToSystemTime(UtcNowMs(), st);
}

void GetLocalTime(SYSTEMTIME* st) {
    ToSystemTime(UtcNowMs() + LocalOffsetMs(), st);
}

BOOL SetSystemTime(const SYSTEMTIME* st) {
    int64_t want;
    if (!FromSystemTime(st, &want)) return 0;
    // UtcNowMs already includes the current offset, so the difference is added to it, not stored
    // over it.
    g_wallOffsetMs.fetch_add(want - UtcNowMs());
    return 1;
}

BOOL SetLocalTime(const SYSTEMTIME* st) {
    int64_t want;
    if (!FromSystemTime(st, &want)) return 0;
    // With +480 minutes, a local 08:00 is stored as 00:00 UTC.
    g_wallOffsetMs.fetch_add(want - LocalOffsetMs() - UtcNowMs());
    return 1;
}

} // namespace win

namespace port {

void ClockSetLocalOffsetMinutes(int minutes) {
    core::g_localOffsetMin.store(minutes);
}

void ClockResetWallOffset() {
    core::g_wallOffsetMs.store(0);
}

} // namespace port
