// Threads and synchronisation of the stand-in.
//
// TerminateThread cannot be done safely on POSIX, so it is cooperative: it marks the thread,
// and the thread unwinds at its next port call (every wait, Sleep, Get/Peek/SendMessage,
// EnterCriticalSection and port::KillPoint) by a private exception that only the thread's
// start wrapper catches. Destructors on the way run; critical sections the thread holds stay
// held, as on the device, and it never acquires another. Port waits made while the exception
// is in flight return at once; a catch-all in thread code that swallows it gets it again at the
// next port call (the format check refuses catch-alls outside the stand-in anyway). A marked
// thread must not reach its first port call inside a noexcept function outside an unwinding.
// TerminateThread does not wait: whoever frees the thread's data waits on its handle first.
//
// Handles are checked against the table of live ones: a closed, never-made or pseudo handle
// is refused (WAIT_FAILED, FALSE) and never dereferenced.
#pragma once

#include "port/wintypes.h"
#include "port/win_handle.h"

#include <vector>

namespace port::core {
struct WaitRecord;
}

namespace win {

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

using LPTHREAD_START_ROUTINE = THREAD_START_ROUTINE;

HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, void* param,
                    DWORD flags, DWORD* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority); // advisory: accepted, not applied
HANDLE GetCurrentThread();                           // pseudo handle
DWORD GetCurrentThreadId();

HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// Recursive lock, a port object: a thread waiting on one counts as idle and can be killed
// there. The record is ours; only these calls touch it.
struct CRITICAL_SECTION {
    void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

// Work across processes too when the word lies in a shared mapping.
inline LONG InterlockedIncrement(volatile LONG* p) {
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(volatile LONG* p) {
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(volatile LONG* p, LONG value) {
    return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG value) {
    return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

} // namespace win

namespace port {

// A handle that WaitForSingleObject can wait on. Other parts of the stand-in derive their
// waitable kinds from it; TryAcquire runs under the port lock and takes the signal when set
// (an auto-reset object resets itself there). Call WaitablesChanged after making one signalled.
// Closing it while threads wait on it keeps it until the last of them leaves.
struct WaitableObject : HandleObject {
    explicit WaitableObject(int kind) : HandleObject(kind) {}
    virtual bool TryAcquire() = 0;
    win::BOOL Close() override;
    // Under the port lock: the waits parked on it, oldest first.
    std::vector<core::WaitRecord*> queue;
    bool closed = false;
};
void WaitablesChanged();
// Runs fn under the port lock (to change a waitable's state), then wakes the waiters.
void WithPortLock(void (*fn)(void*), void* ctx);

// A place where a long loop lets TerminateThread stop the thread. Cheap when no kill is asked.
void KillPoint();

// For a thread asked to stop whose receiver may not be pumping: its SendMessage and
// SendMessageTimeout calls that the receiver has not started fail now, and its later ones fail
// at once, so that it reaches its stop check. FALSE for a handle that is not a live thread.
win::BOOL WithdrawSends(win::HANDLE thread);
// Asks a thread inside a ParkedScope (or about to enter one) to come out: its scope's WakeFd
// turns readable and it counts as busy until it has left the scope. FALSE for a handle that is
// not a live thread.
win::BOOL WakeParked(win::HANDLE thread);

} // namespace port
