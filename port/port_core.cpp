// Thread records, waiting and the port clock.
#include "port/port_core.h"
#include "port/win_thread.h"
#include "port/win_time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace port::core {

namespace {

// Never destroyed: detached threads may still call in while the process exits.
struct State {
    // Guards the thread list and the records in it; `idle` is notified when a thread may have
    // become idle.
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<ThreadRec*> threads;
};

State& S() {
    static State* state = new State;
    return *state;
}

// Atomic so that the clock can be read without the port lock.
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNow{0};
std::atomic<uint32_t> g_settleMs{2000};
std::atomic<win::DWORD> g_nextThreadId{1};

// Releases the record of a thread the port did not start when that thread ends.
struct SelfSlot {
    ThreadRec* rec = nullptr;
    ~SelfSlot() {
        if (rec != nullptr) ReleaseSelf();
    }
};
thread_local SelfSlot t_self;
// 0 means no id yet; the ids handed out begin at 1.
thread_local win::DWORD t_id = 0;

// peeksAtStart: each thread's peekSerial when the wait began.
bool OthersIdle(ThreadRec* caller,
                const std::vector<std::pair<ThreadRec*, uint64_t>>& peeksAtStart) {
    for (ThreadRec* t : S().threads) {
        if (t == caller || t->ignoredByIdle || t->blocked || t->yielded) continue;
        // A parked thread is idle unless a wake is on its way, as it is then about to run.
        if (t->parked > 0 && !t->wakePending) continue;
        // A thread polling its queue never blocks, so two empty looks in a row stand for idle. At
        // least one look must also have come after the wait began; older ones prove nothing about
        // the present. A thread that joined since then needs no such proof.
        if (t->emptyPeeks >= 2) {
            auto at = std::find_if(peeksAtStart.begin(), peeksAtStart.end(),
                                   [t](const auto& p) { return p.first == t; });
            if (at == peeksAtStart.end() || t->peekSerial != at->second) continue;
        }
        return false;
    }
    return true;
}

} // namespace

std::mutex& Mutex() {
    return S().mutex;
}

win::DWORD NewThreadId() {
    return g_nextThreadId.fetch_add(1);
}

ThreadRec* SelfIfAny() {
    return t_self.rec;
}

// Registers the calling thread on first use. It changes the shared list, so the caller must hold
// the port lock.
ThreadRec* Self() {
    if (t_self.rec == nullptr) {
        auto* rec = new ThreadRec;
        rec->id = win::GetCurrentThreadId();
        S().threads.push_back(rec);
        t_self.rec = rec;
    }
    return t_self.rec;
}

ThreadRec* FindThread(win::DWORD id) {
    for (ThreadRec* t : S().threads) {
        if (t->id == id) return t;
    }
    return nullptr;
}

bool OtherWindowQueuesEmpty(ThreadRec* self) {
    // A window thread that is still running counts as not empty, even with nothing posted.
    for (ThreadRec* t : S().threads)
        if (t != self && t->gui && (!t->posted.empty() || !t->blocked)) return false;
    return true;
}

ThreadRec* NewManagedThread(win::DWORD id) {
    auto* rec = new ThreadRec;
    rec->id = id;
    rec->managed = true;
    S().threads.push_back(rec);
    return rec;
}

// Must run on the new thread itself, as it fills thread-local slots. Setting the id here keeps
// GetCurrentThreadId from handing out a second one.
void AdoptThread(ThreadRec* rec) {
    t_self.rec = rec;
    t_id = rec->id;
}

void ReleaseSelf() {
    Lock lk(Mutex());
    ReleaseSelfLocked();
}

void ReleaseSelfLocked() {
    ThreadRec* rec = t_self.rec;
    if (rec == nullptr) return;
    // Cleared first, so a second release, such as the one at thread exit, finds nothing to do.
    t_self.rec = nullptr;
    FailSends(rec);
    KillThreadTimers(rec);
    KillThreadWindows(rec);
    auto& v = S().threads;
    v.erase(std::remove(v.begin(), v.end(), rec), v.end());
    if (rec->wakeFd >= 0) ::close(rec->wakeFd);
    delete rec;
    // Comes after the record has left the list, since WakeAll walks that list.
    WakeAll();
    S().idle.notify_all();
}

// Something happened that a polling or yielding thread may now find, so earlier signs of idleness
// no longer count.
void NoteChange() {
    for (ThreadRec* t : S().threads) {
        t->emptyPeeks = 0;
        t->yielded = false;
    }
}

namespace {

void Unblock(ThreadRec* t) {
    if (t == nullptr || !t->blocked) return;
    // Cleared by the waker, not left to the woken thread: otherwise WaitIdle could take it for
    // idle between the notify and the moment it runs.
    t->blocked = false;
    t->wake.notify_one();
}

} // namespace

void Wake(ThreadRec* t) {
    NoteChange();
    Unblock(t);
}

void WakeAll() {
    NoteChange();
    for (ThreadRec* t : S().threads)
        Unblock(t);
}

void WakeWindowOwners() {
    NoteChange();
    for (ThreadRec* t : S().threads)
        if (t->gui) Unblock(t);
}

void WakeSectionWaiters(const void* section) {
    NoteChange();
    for (ThreadRec* t : S().threads)
        if (t->waitsOnSection == section) Unblock(t);
}

void NoteEmptyPeek(ThreadRec* self) {
    ++self->peekSerial;
    // The count stops at 2 while the serial goes on, so each further empty look still notifies
    // WaitIdle, which watches for the serial to move.
    if (self->emptyPeeks < 2) ++self->emptyPeeks;
    if (self->emptyPeeks == 2) S().idle.notify_all();
}

void NoteYield(ThreadRec* self) {
    if (!g_virtual.load() || self->gui || self->yielded) return;
    self->yielded = true;
    S().idle.notify_all();
}

uint64_t RealNow() {
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Waits a single time and may return early, so callers have to check their condition again. The
// thread counts as idle meanwhile, and waiting releases the lock.
void BlockOnce(Lock& lk, ThreadRec* self, uint64_t deadline, uint64_t realDeadline) {
    self->blocked = true;
    self->emptyPeeks = 0;
    self->yielded = false;
    self->deadline = deadline;
    S().idle.notify_all();
    // Under the virtual clock `deadline` is not real time: ClockAdvance ends that wait, and only
    // `realDeadline` runs by itself.
    if (!g_virtual.load()) realDeadline = std::min(realDeadline, deadline);
    if (realDeadline == kNoDeadline) {
        self->wake.wait(lk);
    } else {
        uint64_t now = RealNow();
        if (realDeadline > now) {
            self->wake.wait_for(lk, std::chrono::milliseconds(realDeadline - now));
        }
    }
    self->blocked = false;
    self->deadline = kNoDeadline;
}

bool KillPoint(ThreadRec* self) {
    if (!self->killRequested.load()) return false;
    // Throwing while another exception unwinds could terminate the process, so the request is
    // returned as true instead.
    if (std::uncaught_exceptions() > 0) return true;
    throw ThreadKilled{};
}

uint64_t Now() {
    return g_virtual.load() ? g_virtualNow.load() : RealNow();
}

uint64_t DeadlineAfter(uint64_t ms) {
    if (ms == win::INFINITE || ms == kNoDeadline) return kNoDeadline;
    // The real clock is cut to whole milliseconds, so the extra one prevents an early end: at 10.9
    // it reads 10, and 10 + 5 would be reached after only 4.1 ms. Zero stays due at once.
    return Now() + ms + (g_virtual.load() || ms == 0 ? 0 : 1);
}

} // namespace port::core

namespace win {

DWORD GetCurrentThreadId() {
    if (port::core::t_id == 0) port::core::t_id = port::core::NewThreadId();
    return port::core::t_id;
}

} // namespace win

namespace port {

using namespace core;

uint64_t ClockNow() {
    return Now();
}

bool ClockIsVirtual() {
    return g_virtual.load();
}

void ClockUseVirtual(uint64_t startMs, int64_t utcMs) {
    Lock lk(Mutex());
    // Moves the timers by the jump between the clocks, so each keeps its remaining time: from 5000
    // to 100, one due at 5200 becomes due at 300. Has to precede the switch, while Now still reads
    // the old clock.
    ShiftTimers(static_cast<int64_t>(startMs - Now()));
    // Stored before the switch, so a reader without the lock does not see the virtual clock with a
    // stale time.
    g_virtualNow.store(startMs);
    g_virtual.store(true);
    core::SetVirtualUtcBase(startMs, utcMs);
    // Blocked threads chose their kind of wait by the old clock and must choose again.
    WakeAll();
}

void ClockUseReal() {
    Lock lk(Mutex());
    ShiftTimers(static_cast<int64_t>(RealNow() - Now()));
    g_virtual.store(false);
    WakeAll();
}

void WaitIdleIgnoreThisThread() {
    Lock lk(Mutex());
    Self()->ignoredByIdle = true;
    S().idle.notify_all();
}

void ClockSetSettleLimit(uint32_t realMs) {
    g_settleMs.store(realMs);
}

uint64_t ClockWaitDue(win::DWORD threadId) {
    Lock lk(Mutex());
    const ThreadRec* t = FindThread(threadId);
    // 0 covers an unknown thread, one that is not blocked and one waiting without a deadline.
    return t != nullptr && t->blocked && t->deadline != kNoDeadline ? t->deadline : 0;
}

bool WaitIdle(uint32_t timeoutRealMs) {
    Lock lk(Mutex());
    // Does not register the caller; a thread without a record simply has nothing to exclude.
    ThreadRec* caller = SelfIfAny();
    std::vector<std::pair<ThreadRec*, uint64_t>> peeksAtStart;
    for (ThreadRec* t : S().threads)
        peeksAtStart.emplace_back(t, t->peekSerial);
    return S().idle.wait_for(lk, std::chrono::milliseconds(timeoutRealMs),
                             [&] { return OthersIdle(caller, peeksAtStart); });
}

// Moves from one due time to the next, letting threads settle between steps. From 1000 by 100 with
// a wait due at 1030, the clock stops at 1030, wakes that thread, settles, then goes to 1100.
// False can leave the time partly advanced.
bool ClockAdvance(uint64_t ms) {
    if (!g_virtual.load()) return false;
    uint64_t target = g_virtualNow.load() + ms;
    for (;;) {
        // Time never moves under a thread that is still busy.
        if (!WaitIdle(g_settleMs.load())) return false;
        Lock lk(Mutex());
        uint64_t now = g_virtualNow.load();
        // A thread that busy-polls its queue has no deadline of its own: its timers give it.
        uint64_t next = std::min(target, NextTimerDue(now));
        for (ThreadRec* t : S().threads) {
            if (t->blocked && t->deadline > now && t->deadline < next) next = t->deadline;
        }
        // The maximum keeps the clock from running backwards.
        now = std::max(now, next);
        g_virtualNow.store(now);
        // Only the waits that ran out: the others would find nothing and block again.
        NoteChange();
        for (ThreadRec* t : S().threads)
            if (t->deadline <= now) Unblock(t);
        if (next >= target) break;
    }
    return WaitIdle(g_settleMs.load());
}

ParkedScope::ParkedScope() {
    Lock lk(Mutex());
    ThreadRec* self = Self();
    // Checked before `parked` is raised: if it throws, the destructor does not run and the count
    // would stay too high.
    KillPoint(self);
    if (self->wakeFd < 0) self->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wakeFd_ = self->wakeFd;
    ++self->parked;
    S().idle.notify_all();
}

ParkedScope::~ParkedScope() {
    Lock lk(Mutex());
    ThreadRec* self = SelfIfAny();
    if (self == nullptr) return;
    --self->parked;
    // Only the outermost scope consumes the wake, so a nested one leaves the descriptor readable
    // for the wait around it.
    if (self->wakePending && self->parked == 0) {
        self->wakePending = false;
        uint64_t count;
        if (self->wakeFd >= 0) (void)!::read(self->wakeFd, &count, sizeof count);
    }
}

void core::WakeParkedThread(ThreadRec* rec) {
    // Marks the thread busy for WaitIdle from now on. The descriptor is created here if need be,
    // so a wake sent before the thread parks is kept for it.
    rec->wakePending = true;
    if (rec->wakeFd < 0) rec->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    uint64_t one = 1;
    if (rec->wakeFd >= 0) (void)!::write(rec->wakeFd, &one, sizeof one);
}

} // namespace port
