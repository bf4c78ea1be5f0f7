// Clock of the stand-in: the millisecond tick, sleeping and the wall clock. One clock serves
// the whole process; it runs on the host's monotonic clock or, for the test harness, on a
// virtual clock that moves only when the harness moves it.
#pragma once

#include "port/wintypes.h"

namespace win {

DWORD GetTickCount();
// 0 gives up the rest of the time slice.
void Sleep(DWORD ms);

void GetSystemTime(SYSTEMTIME* st);
void GetLocalTime(SYSTEMTIME* st);
// Setting the time never touches the host's clock: the stand-in keeps an offset.
BOOL SetSystemTime(const SYSTEMTIME* st);
BOOL SetLocalTime(const SYSTEMTIME* st);

} // namespace win

namespace port {

// Port time in milliseconds (GetTickCount is its low 32 bits).
uint64_t ClockNow();
// Switch the mode before the program's threads start: timers keep their time to go, but
// waits already in progress keep deadlines of the old clock.
// Switches to the virtual clock starting at startMs; utcMs is the UTC wall time (ms since
// 1970) at that instant, fixed by default so that tests see the same dates every run.
void ClockUseVirtual(uint64_t startMs, int64_t utcMs = 1767225600000LL /* 2026-01-01 */);
void ClockUseReal();
bool ClockIsVirtual();
// Moves the virtual clock forward by ms. Due waits and timers are released in deadline
// order, one deadline at a time, letting the port threads settle in between (see WaitIdle).
// Returns false on the real clock, and when the threads did not settle within the limit:
// then the clock stops where it was (time never moves under a busy thread).
bool ClockAdvance(uint64_t ms);
// The time at which a thread sitting in a timed port wait (a Sleep, a wait with a time-out) is
// due out of it; 0 when it sits in none. On the virtual clock such a thread takes no call
// until the clock reaches that time.
uint64_t ClockWaitDue(win::DWORD threadId);
// Real milliseconds ClockAdvance lets the threads settle at each step (default 2000).
void ClockSetSettleLimit(uint32_t realMs);
// Local time = UTC + this offset (default +480 minutes).
void ClockSetLocalOffsetMinutes(int minutes);
// Forgets what SetSystemTime/SetLocalTime changed.
void ClockResetWallOffset();

// Waits (real time, at most timeoutRealMs) until every other thread the port knows of is
// blocked in a port wait (GetMessage on an empty queue, Sleep, WaitForSingleObject, a send,
// a critical section), sits in a ParkedScope, busy-polls an empty queue with PeekMessage
// (twice in a row, and once more since the wait began), or, having no window, yields with Sleep(0)
// (a pacing or flag-waiting loop; the main thread's Sleep(0) between chunks of its work does not
// count). Returns true when that holds. The port knows a thread from its CreateThread, or else from
// its first window, wait, send or message look-up: start threads the harness must wait for with
// CreateThread.
bool WaitIdle(uint32_t timeoutRealMs);
// For a service thread that also makes port waits but mostly sleeps elsewhere (so it would
// never look idle): WaitIdle leaves it out from now on.
void WaitIdleIgnoreThisThread();

// Put around every real blocking call of a stand-in thread (poll, a blocking read or connect,
// a network transfer): while inside, the thread counts as idle, since only outside input can
// move it on. A poll inside should also watch WakeFd: port::WakeParked and TerminateThread make
// it readable, and from then on the thread counts as busy until it has left the scope, so that
// the clock cannot run out a wait for it meanwhile. Entering is a kill point.
class ParkedScope {
public:
    ParkedScope();
    ~ParkedScope();
    ParkedScope(const ParkedScope&) = delete;
    ParkedScope& operator=(const ParkedScope&) = delete;
    // Readable once the thread is asked to come out (an eventfd; -1 if none could be made).
    int WakeFd() const { return wakeFd_; }

private:
    int wakeFd_ = -1;
};

} // namespace port
