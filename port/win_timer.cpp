// Timers. A timer never queues anything: the message loop makes its WM_TIMER when the queue
// has nothing else and the timer is due, so at most one is ever pending, and a late timer
// fires once, not once per missed period.
#include "port/win_window.h"
#include "port/port_core.h"

#include <algorithm>

namespace port::core {

namespace {

// Keeps one process-wide list of timers and turns the due ones into WM_TIMER messages. SetTimer
// and KillTimer edit the list under Mutex(); the port::core functions take no lock themselves, so
// their callers must hold it. TakeTimer hands a thread its most overdue timer, or the time to
// sleep until. The kill functions drop entries when a window or thread goes away, so no entry
// outlives the pointers it holds.
constexpr win::UINT kMinPeriod = 10; // as on the device: shorter periods are raised to this

// Allocated on first use and not freed, so exit-time destructors cannot pull the list from under a
// running thread.
std::vector<Timer>& Timers() {
    static auto* timers = new std::vector<Timer>;
    return *timers;
}

win::UINT_PTR g_nextThreadTimer = 1;

// A window timer is keyed by window and id; a thread timer also by owner. The pointer goes stale
// once the vector grows or erases.
Timer* Find(win::HWND hwnd, win::UINT_PTR id, ThreadRec* owner) {
    for (Timer& t : Timers()) {
        if (t.hwnd == hwnd && t.id == id && (hwnd != nullptr || t.owner == owner)) return &t;
    }
    return nullptr;
}

bool MatchFilter(const Timer& t, win::HWND filter) {
    if (filter == nullptr) return true;
    // A filter of -1 selects thread timers, which have no window.
    if (filter == reinterpret_cast<win::HWND>(intptr_t(-1))) return t.hwnd == nullptr;
    return t.hwnd != nullptr && IsDescendant(t.hwnd, filter);
}

} // namespace

void KillWindowTimers(win::HWND hwnd) {
    auto& v = Timers();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
            v.end());
}

void KillThreadTimers(ThreadRec* rec) {
    auto& v = Timers();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Timer& t) { return t.owner == rec; }),
            v.end());
}

// A clock stepped by the same delta leaves the remaining time unchanged. With delta -200, a timer
// due at 1500 becomes due at 1300.
void ShiftTimers(int64_t delta) {
    for (Timer& t : Timers())
        t.due = static_cast<uint64_t>(static_cast<int64_t>(t.due) + delta);
}

// nextDue is written only when a matching timer exists but is not yet due; otherwise the caller's
// value stands.
bool TakeTimer(ThreadRec* self, win::HWND filter, bool remove, win::MSG* msg, uint64_t* nextDue) {
    uint64_t now = Now();
    Timer* best = nullptr;
    for (Timer& t : Timers()) {
        if (t.owner != self || !MatchFilter(t, filter)) continue;
        // Taking the earliest deadline keeps a short timer, rearmed into the future, from starving
        // one that is already due.
        if (best == nullptr || t.due < best->due) best = &t;
    }
    if (best == nullptr) return false;
    if (best->due > now) {
        *nextDue = best->due;
        return false;
    }
    *msg = win::MSG{best->hwnd,
                    win::WM_TIMER,
                    best->id,
                    reinterpret_cast<win::LPARAM>(best->proc),
                    static_cast<win::DWORD>(now),
                    {0, 0}};
    // Rearmed from now, not from the old deadline: due at 1000 with period 100 and taken at 1350,
    // it is next due at 1450.
    if (remove) best->due = now + best->period;
    return true;
}

uint64_t NextTimerDue(uint64_t now) {
    uint64_t next = kNoDeadline;
    for (const Timer& t : Timers()) {
        // Deadlines already reached are skipped, so the result lies after now, or is kNoDeadline.
        if (t.due > now && t.due < next) next = t.due;
    }
    return next;
}

// Confirms that a procedure address still belongs to a current timer of this thread, which may
// have been killed or changed since its message was made.
bool IsTimerProc(ThreadRec* self, win::HWND hwnd, win::UINT_PTR id, win::TIMERPROC proc) {
    Timer* t = Find(hwnd, id, self);
    return t != nullptr && t->proc == proc && t->owner == self;
}

} // namespace port::core

namespace win {

using namespace port::core;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
    Lock lk(Mutex());
    ThreadRec* owner;
    if (hwnd != nullptr) {
        WindowObject* w = LiveWindow(hwnd);
        if (w == nullptr) return 0;
        // The window's thread gets the timer, whichever thread calls.
        owner = w->owner;
    } else {
        owner = Self();
    }
    UINT period = std::max(ms, kMinPeriod);
    Timer* t = Find(hwnd, id, owner);
    if (t == nullptr) {
        // A thread timer keeps the caller's id only when it resets an existing one.
        if (hwnd == nullptr) id = g_nextThreadTimer++;
        Timers().push_back(Timer{hwnd, id, owner, 0, 0, nullptr});
        t = &Timers().back();
    }
    t->period = period;
    t->due = Now() + period;
    t->proc = proc;
    // The owner may be asleep until a later deadline than this one.
    Wake(owner);
    // Zero means failure, so window timer id 0 is reported as 1.
    return hwnd != nullptr ? (id != 0 ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    Lock lk(Mutex());
    ThreadRec* self = SelfIfAny();
    for (auto it = Timers().begin(); it != Timers().end(); ++it) {
        if (it->hwnd == hwnd && it->id == id && (hwnd != nullptr || it->owner == self)) {
            Timers().erase(it);
            return 1;
        }
    }
    return 0;
}

} // namespace win
