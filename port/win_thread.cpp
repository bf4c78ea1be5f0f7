#include "port/win_thread.h"
#include "port/port_core.h"

#include <mutex>
#include <thread>

namespace port {

namespace {

using namespace core;
using DWORD = win::DWORD;

struct ThreadObject : WaitableObject {
    ThreadObject() : WaitableObject(kHandleThread) {}
    // One reference for the handle, one for the running thread.
    int refs = 2;
    bool done = false;
    DWORD exitCode = win::STILL_ACTIVE;
    ThreadRec* rec = nullptr; // while running
    win::LPTHREAD_START_ROUTINE start = nullptr;
    void* param = nullptr;

    bool TryAcquire() override { return done; }
    win::BOOL Close() override {
        Lock lk(Mutex());
        if (--refs == 0) delete this;
        return 1;
    }
};

struct EventObject : WaitableObject {
    EventObject() : WaitableObject(kHandleEvent) {}
    bool manual = false;
    bool signalled = false;

    bool TryAcquire() override {
        if (!signalled) return false;
        if (!manual) signalled = false;
        return true;
    }
};

void ThreadMain(ThreadObject* t) {
    {
        Lock lk(Mutex());
        AdoptThread(t->rec);
    }
    DWORD code = 0;
    try {
        code = t->start(t->param);
    } catch (const ThreadKilled&) {
        Lock lk(Mutex());
        code = t->rec->killCode;
    }
    {
        Lock lk(Mutex());
        t->rec = nullptr; // TerminateThread must not reach the record once it goes
    }
    ReleaseSelf();
    Lock lk(Mutex());
    t->done = true;
    t->exitCode = code;
    WakeAll();
    if (--t->refs == 0) delete t;
}

// Waits for one of the objects; returns its index, or -1 on time-out.
int WaitAny(DWORD count, const win::HANDLE* handles, DWORD ms) {
    Lock lk(Mutex());
    ThreadRec* self = Self();
    uint64_t deadline = ms == win::INFINITE ? kNoDeadline : Now() + ms;
    for (;;) {
        if (KillPoint(self)) return -1;
        for (DWORD i = 0; i < count; ++i) {
            auto* w = dynamic_cast<WaitableObject*>(FromHandle(handles[i]));
            if (w != nullptr && w->TryAcquire()) return static_cast<int>(i);
        }
        if (Now() >= deadline) return -1;
        BlockOnce(lk, self, deadline);
    }
}

} // namespace

void WaitablesChanged() {
    Lock lk(Mutex());
    WakeAll();
}

void WithPortLock(void (*fn)(void*), void* ctx) {
    Lock lk(Mutex());
    fn(ctx);
    WakeAll();
}

void KillPoint() {
    Lock lk(Mutex());
    ThreadRec* self = SelfIfAny();
    if (self != nullptr) core::KillPoint(self);
}

} // namespace port

namespace win {

using namespace port::core;
using port::EventObject;
using port::ThreadObject;

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* param, DWORD,
                    DWORD* threadId) {
    if (start == nullptr) return nullptr;
    auto* t = new ThreadObject;
    t->start = start;
    t->param = param;
    DWORD id = NewThreadId();
    {
        Lock lk(Mutex());
        t->rec = NewManagedThread(id);
    }
    if (threadId != nullptr) *threadId = id;
    std::thread(port::ThreadMain, t).detach();
    return port::ToHandle(t);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto* t = port::HandleAs<ThreadObject>(thread, port::kHandleThread);
    if (t == nullptr || exitCode == nullptr) return 0;
    Lock lk(Mutex());
    *exitCode = t->exitCode;
    return 1;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    auto* t = port::HandleAs<ThreadObject>(thread, port::kHandleThread);
    if (t == nullptr) return 0;
    Lock lk(Mutex());
    if (t->rec == nullptr) return 1; // already ended
    t->rec->killRequested = true;
    t->rec->killCode = exitCode;
    // A send it has queued and nobody has started goes away now, not at its next port call.
    WakeAll();
    return 1;
}

BOOL SetThreadPriority(HANDLE, int) {
    return 1;
}

HANDLE GetCurrentThread() {
    return reinterpret_cast<HANDLE>(intptr_t(-2));
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const WCHAR*) {
    auto* e = new EventObject;
    e->manual = manualReset != 0;
    e->signalled = initialState != 0;
    return port::ToHandle(e);
}

BOOL SetEvent(HANDLE event) {
    auto* e = port::HandleAs<EventObject>(event, port::kHandleEvent);
    if (e == nullptr) return 0;
    Lock lk(Mutex());
    e->signalled = true;
    WakeAll();
    return 1;
}

BOOL ResetEvent(HANDLE event) {
    auto* e = port::HandleAs<EventObject>(event, port::kHandleEvent);
    if (e == nullptr) return 0;
    Lock lk(Mutex());
    e->signalled = false;
    return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
    if (dynamic_cast<port::WaitableObject*>(port::FromHandle(handle)) == nullptr) {
        return WAIT_FAILED;
    }
    int i = port::WaitAny(1, &handle, ms);
    return i < 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (count == 0 || handles == nullptr || waitAll) return WAIT_FAILED; // all-of is not needed
    int i = port::WaitAny(count, handles, ms);
    return i < 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0 + static_cast<DWORD>(i);
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    cs->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
    static_cast<std::recursive_mutex*>(cs->impl)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? 1 : 0;
}

} // namespace win
