// Internal state of the windows/threads/clock half of the stand-in, shared by its .cpp files
// only. One mutex guards all of it. Every change that a waiting thread could be waiting for
// wakes the threads whose wait it can end (each rechecks its own condition): the receiver of a
// message or send, the sender of an answered send, the waiters an object's signal was granted
// to, the threads waiting on a freed section, the owners of windows, the threads whose deadline
// the clock reached; what concerns every thread (the clock's mode, a change made from outside)
// wakes all. Waking every thread at each event cost each of them a switch in and out to find
// nothing for itself, millions of switches in a test run.
#pragma once

#include "port/wintypes.h"
#include "port/win_display.h"
#include "port/win_window.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace port {
struct WaitableObject;
}

namespace port::core {

constexpr uint64_t kNoDeadline = UINT64_MAX;

// A cross-thread SendMessage, or a function the receiving thread runs for the caller (fn set).
// Shared: a killed sender may leave while the owner handles it.
struct ThreadRec;
struct SendRecord {
    // The thread waiting for the answer, while it waits (a killed sender leaves early).
    ThreadRec* sender = nullptr;
    intptr_t (*fn)(void*) = nullptr;
    void* ctx = nullptr;
    win::HWND hwnd = nullptr;
    win::UINT message = 0;
    win::WPARAM wParam = 0;
    win::LPARAM lParam = 0;
    int state = 0; // 0 queued, 1 being handled, 2 done
    bool delivered = false;
    win::LRESULT result = 0;
};

struct ThreadRec {
    win::DWORD id = 0;
    bool managed = false; // made by CreateThread: may be stopped by TerminateThread
    bool ignoredByIdle = false;
    bool blocked = false;         // parked in BlockOnce and not yet woken
    std::condition_variable wake; // BlockOnce waits on it; only this thread does
    // The critical section it waits to enter (while in EnterCriticalSection).
    const void* waitsOnSection = nullptr;
    int parked = 0; // inside real blocking calls (port::ParkedScope)
    // port::WakeParked asked it to come out of its blocking call: busy until it has.
    bool wakePending = false;
    int wakeFd = -1; // eventfd a ParkedScope's caller polls beside its own descriptors
    // It made a window: a GUI thread, whose Sleep(0) is a pause in its own work.
    bool gui = false;
    // A thread without windows yielded with Sleep(0) in virtual mode and nothing changed
    // since: it spins until another thread or the clock moves it on, so it counts as idle.
    bool yielded = false;
    // Empty PeekMessage calls in a row: a thread that busy-polls its queue (the drag loops)
    // cannot move on before input or time does, so from the second one it counts as idle.
    int emptyPeeks = 0;
    // It has waited in GetMessage: it runs its message loop (a start-up only peeks).
    bool gotMessage = false;
    // Every empty PeekMessage: a waiter counts a thread idle by its peeks only once it has
    // peeked again since the wait began (the second peek may end a pass of real work, whose
    // next step reads the clock and then waits on it).
    uint64_t peekSerial = 0;
    uint64_t deadline = kNoDeadline;
    // Read without the lock by the thread itself (the kill-point fast path).
    std::atomic<bool> killRequested{false};
    win::DWORD killCode = 0;
    bool sendsWithdrawn = false; // port::WithdrawSends: its sends fail from now on
    std::deque<win::MSG> posted;
    std::deque<std::shared_ptr<SendRecord>> sent;
    bool quitPending = false;
    int quitCode = 0;
};

// Thrown at a port call of a thread marked by TerminateThread; caught only by the thread's
// entry wrapper in win_thread.cpp.
struct ThreadKilled {};

// One thread's wait on one or more waitables. While queued it sits in each object's queue,
// oldest first, so that a signal is granted inside SetEvent (granted: the object's index).
struct WaitRecord {
    ThreadRec* thread = nullptr;
    std::vector<port::WaitableObject*> objects;
    int granted = -1;
    bool queued = false;
};

struct WindowClass {
    std::u16string name;
    win::WNDPROC proc = nullptr;
    win::HBRUSH brush = nullptr;
    win::UINT style = 0;
};

struct Timer {
    win::HWND hwnd = nullptr;
    win::UINT_PTR id = 0;
    ThreadRec* owner = nullptr;
    win::UINT period = 0;
    uint64_t due = 0;
    win::TIMERPROC proc = nullptr;
};

std::mutex& Mutex();
using Lock = std::unique_lock<std::mutex>;

// The calling thread's record, made on first need (lock held).
ThreadRec* Self();
// The calling thread's record if it has one (lock held).
ThreadRec* SelfIfAny();
ThreadRec* FindThread(win::DWORD id);
// Registers a record for a thread about to be started by CreateThread (lock held).
ThreadRec* NewManagedThread(win::DWORD id);
// Makes rec the calling thread's record (the new thread, at its start).
void AdoptThread(ThreadRec* rec);
// Drops the calling thread's record: fails sends queued to it, kills its windows and timers.
void ReleaseSelf();
// The same with the lock held.
void ReleaseSelfLocked();
win::DWORD NewThreadId();

// True when every thread but self that made a window has taken what was posted to it and
// waits again (lock held).
bool OtherWindowQueuesEmpty(ThreadRec* self);

// Counts the threads that yield or poll as busy again (ThreadRec::yielded, emptyPeeks): what
// changed may be what they spin for. Every wake below does it too.
void NoteChange();
// Wakes the thread when it is parked in BlockOnce.
void Wake(ThreadRec* t);
// Wakes every thread: for changes that concern each (the clock's mode, a waitable changed
// from outside, a thread's end).
void WakeAll();
// Wakes every thread that made a window: a window's paint state depends on its ancestors',
// which other threads may own.
void WakeWindowOwners();
// Wakes the threads waiting to enter the critical section.
void WakeSectionWaiters(const void* section);
// Marks the thread busy until it leaves its ParkedScope, and wakes the poll it sits in.
void WakeParkedThread(ThreadRec* rec);
// An empty PeekMessage of the calling thread (see ThreadRec::emptyPeeks).
void NoteEmptyPeek(ThreadRec* self);
// A Sleep(0) of the calling thread (see ThreadRec::yielded).
void NoteYield(ThreadRec* self);
// Parks the calling thread until woken, until the port clock reaches deadline or until the
// real clock (steady, ms) reaches realDeadline, which a virtual clock never holds up.
void BlockOnce(Lock& lk, ThreadRec* self, uint64_t deadline, uint64_t realDeadline = kNoDeadline);
// The steady clock in ms, whether the port's clock is virtual or not.
uint64_t RealNow();
// At every port wait: throws ThreadKilled when the thread was marked and no exception is in
// flight (so a catch-all in thread code cannot keep a killed thread going); true while one is
// (the thread is unwinding), so that the caller gives up at once instead of blocking.
bool KillPoint(ThreadRec* self);

uint64_t Now();
// Deadline of a wait of ms (INFINITE: none). On the real clock, whose milliseconds are
// truncated, one more is added so that the wait is never shorter than asked.
uint64_t DeadlineAfter(uint64_t ms);

// Waits (win_thread.cpp); lock held. Hands the object's signal to its oldest queued waiter,
// or to all of them, and wakes them; returns how many got it.
int GrantWaiters(port::WaitableObject* object, bool all);
// Takes the wait out of every queue it sits in.
void Dequeue(WaitRecord* wait);
// Wall time of the virtual clock: utcMs at port time startMs (win_time.cpp).
void SetVirtualUtcBase(uint64_t startMs, int64_t utcMs);

// Windows (win_window.cpp); all with the lock held.
win::WindowObject* LiveWindow(win::HWND hwnd);
bool IsDescendant(win::HWND child, win::HWND ancestor);
void KillThreadWindows(ThreadRec* rec);
// The thread's windows that wait for WM_PAINT, in creation order.
win::WindowObject* PaintPending(ThreadRec* self, win::HWND filter);
// Screen rectangle of the window and of its visible children (to keep them clear of blits).
struct WindowGeometry {
    bool visible = false;
    win::RECT screen{};
    std::vector<win::RECT> children;
};
WindowGeometry GetGeometry(win::HWND hwnd);
void ScreenSize(int* width, int* height);
void SetScreenSize(int width, int height);

// Timers (win_timer.cpp); lock held.
void KillWindowTimers(win::HWND hwnd);
void KillThreadTimers(ThreadRec* rec);
// Keeps every timer's time to go when the clock changes mode (its time jumps by delta).
void ShiftTimers(int64_t delta);
// Takes a due timer of the thread matching the filter into msg (true), else gives the
// earliest due time of its matching timers in *nextDue.
bool TakeTimer(ThreadRec* self, win::HWND filter, bool remove, win::MSG* msg, uint64_t* nextDue);
// The earliest due time of any timer later than now (kNoDeadline when none).
uint64_t NextTimerDue(uint64_t now);
// True when SetTimer registered proc for this timer of the calling thread.
bool IsTimerProc(ThreadRec* self, win::HWND hwnd, win::UINT_PTR id, win::TIMERPROC proc);

// Messages (win_message.cpp); lock held. Runs the sends queued to the thread; unlocks around
// every window procedure call. Returns true when it ran any.
bool RunIncomingSends(Lock& lk, ThreadRec* self);
void FailSends(ThreadRec* rec);
void PurgeWindowMessages(ThreadRec* rec, win::HWND hwnd);

// Display (win_display.cpp), called without the lock: fills the client area with the class
// brush.
void EraseBackground(win::HWND hwnd, win::HDC hdc);

// Pen position of the last injected pen event (MSG.pt).
win::POINT LastPen();
void SetLastPen(win::POINT pt);

} // namespace port::core

namespace win {

struct WindowObject {
    port::core::WindowClass* cls = nullptr;
    std::u16string title;
    port::core::ThreadRec* owner = nullptr;
    WindowObject* parent = nullptr;
    std::vector<WindowObject*> children;      // bottom to top
    LONG x = 0, y = 0, width = 0, height = 0; // in the parent's client area; screen if top-level
    DWORD style = 0, exStyle = 0;
    bool alive = true;
    bool visible = false;
    bool invalid = false;
    bool erase = false;
    RECT invalidRect{};
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
};

} // namespace win
