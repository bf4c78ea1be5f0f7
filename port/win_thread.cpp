#include "port/win_thread.h"
#include "port/port_core.h"

#include <algorithm>
#include <thread>

#include <dlfcn.h>

namespace port {

namespace {

using namespace core;
using DWORD = win::DWORD;

// Frees a closed waitable once no wait holds it any more (lock held).
void ForgetIfUnused(WaitableObject* object) {
    if (object->closed && object->queue.empty()) delete object;
}

struct ThreadObject : WaitableObject {
    ThreadObject() : WaitableObject(kHandleThread) {}
    // One reference for the handle, one for the running thread.
    int refs = 2;
    bool done = false;
    DWORD exitCode = win::STILL_ACTIVE;
    ThreadRec* rec = nullptr; // while running
    win::LPTHREAD_START_ROUTINE start = nullptr;
    void* param = nullptr;
    // The library the start routine lives in, held open until the thread has left it.
    void* module = nullptr;

    bool TryAcquire() override { return done; }
    // Lock held.
    void Unref() {
        if (--refs > 0) return;
        closed = true;
        ForgetIfUnused(this);
    }
    win::BOOL Close() override {
        Lock lk(Mutex());
        Unref();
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

// The section's owner is a thread id in an atomic word, so that an uncontended enter or leave
// never takes the port lock; the count is touched by the owner only. A thread that finds it
// taken waits as a port wait (idle, killable), announced in waiters before it looks again so
// that a leaving owner never misses it.
struct Section {
    std::atomic<DWORD> owner{0};
    int count = 0;
    std::atomic<int> waiters{0};
};

Section* SectionOf(win::CRITICAL_SECTION* cs) {
    return cs != nullptr ? static_cast<Section*>(cs->impl) : nullptr;
}

bool KillAsked() {
    ThreadRec* self = SelfIfAny(); // the calling thread's own record: no lock needed
    return self != nullptr && self->killRequested.load(std::memory_order_relaxed);
}

bool TryTake(Section* s, DWORD me) {
    DWORD expected = 0;
    if (!s->owner.compare_exchange_strong(expected, me)) return false;
    s->count = 1;
    return true;
}

void ThreadMain(ThreadObject* t) {
    void* module = t->module;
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
    // Out of the library's code for good: it may go now, before anyone sees the thread end.
    if (module != nullptr) dlclose(module);
    // The record goes and the end is signalled under one hold of the lock: in between, the
    // thread would be neither busy nor ended, and the clock could run out a wait for it.
    Lock lk(Mutex());
    t->rec = nullptr; // TerminateThread must not reach the record once it goes
    ReleaseSelfLocked();
    t->done = true;
    t->exitCode = code;
    GrantWaiters(t, true);
    WakeAll();
    t->Unref();
}

WaitableObject* LiveWaitable(win::HANDLE handle) {
    return dynamic_cast<WaitableObject*>(FromHandle(handle));
}

constexpr int kWaitTimedOut = -1;
constexpr int kWaitBadHandle = -2;

// Waits for one of the objects; returns its index, kWaitTimedOut or kWaitBadHandle.
int WaitAny(DWORD count, const win::HANDLE* handles, DWORD ms) {
    Lock lk(Mutex());
    ThreadRec* self = Self();
    WaitRecord wait;
    wait.thread = self;
    for (DWORD i = 0; i < count; ++i) {
        WaitableObject* w = LiveWaitable(handles[i]);
        if (w == nullptr) return kWaitBadHandle;
        wait.objects.push_back(w);
    }
    uint64_t deadline = DeadlineAfter(ms);
    // Leaves the queues on every way out, the kill's included (the lock is still held then).
    struct Leave {
        WaitRecord* wait;
        ~Leave() {
            if (wait->queued) Dequeue(wait);
        }
    } leave{&wait};
    for (;;) {
        if (wait.granted >= 0) return wait.granted;
        if (KillPoint(self)) return kWaitTimedOut;
        for (size_t i = 0; i < wait.objects.size(); ++i) {
            if (wait.objects[i]->TryAcquire()) return static_cast<int>(i);
        }
        if (Now() >= deadline) return kWaitTimedOut;
        if (!wait.queued) {
            for (WaitableObject* w : wait.objects)
                w->queue.push_back(&wait);
            wait.queued = true;
        }
        BlockOnce(lk, self, deadline);
    }
}

} // namespace

win::BOOL WaitableObject::Close() {
    Lock lk(Mutex());
    closed = true;
    ForgetIfUnused(this);
    return 1;
}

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
    if (!KillAsked()) return;
    Lock lk(Mutex());
    core::KillPoint(SelfIfAny());
}

win::BOOL WithdrawSends(win::HANDLE thread) {
    Lock lk(Mutex());
    auto* t = HandleAs<ThreadObject>(thread, kHandleThread);
    if (t == nullptr) return 0;
    if (t->rec == nullptr) return 1;
    t->rec->sendsWithdrawn = true;
    Wake(t->rec);
    return 1;
}

win::BOOL WakeParked(win::HANDLE thread) {
    Lock lk(Mutex());
    auto* t = HandleAs<ThreadObject>(thread, kHandleThread);
    if (t == nullptr) return 0;
    if (t->rec == nullptr) return 1;
    WakeParkedThread(t->rec);
    Wake(t->rec);
    return 1;
}

} // namespace port

namespace port::core {

int GrantWaiters(WaitableObject* object, bool all) {
    int granted = 0;
    while (!object->queue.empty()) {
        WaitRecord* wait = object->queue.front();
        auto at = std::find(wait->objects.begin(), wait->objects.end(), object);
        wait->granted = static_cast<int>(at - wait->objects.begin());
        Dequeue(wait);
        Wake(wait->thread);
        ++granted;
        if (!all) break;
    }
    return granted;
}

void Dequeue(WaitRecord* wait) {
    wait->queued = false;
    for (WaitableObject* w : wait->objects) {
        auto& q = w->queue;
        q.erase(std::remove(q.begin(), q.end(), wait), q.end());
    }
    // Only after every queue is left: an object may appear twice in the list.
    for (size_t i = 0; i < wait->objects.size(); ++i) {
        WaitableObject* w = wait->objects[i];
        if (std::find(wait->objects.begin(), wait->objects.begin() + i, w) ==
            wait->objects.begin() + i)
            ForgetIfUnused(w);
    }
}

} // namespace port::core

namespace win {

using namespace port::core;
using port::EventObject;
using port::Section;
using port::ThreadObject;

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* param, DWORD,
                    DWORD* threadId) {
    if (start == nullptr) return nullptr;
    auto* t = new ThreadObject;
    t->start = start;
    t->param = param;
    // A FreeLibrary of the thread's own library while it runs must not unmap its code.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname != nullptr)
        t->module = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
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
    if (exitCode == nullptr) return 0;
    if (thread == GetCurrentThread()) {
        *exitCode = STILL_ACTIVE;
        return 1;
    }
    Lock lk(Mutex());
    auto* t = port::HandleAs<ThreadObject>(thread, port::kHandleThread);
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    *exitCode = t->exitCode;
    return 1;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    Lock lk(Mutex());
    auto* t = port::HandleAs<ThreadObject>(thread, port::kHandleThread);
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (t->rec == nullptr || t->rec->killRequested.load()) return 1; // ended, or on its way
    t->rec->killCode = exitCode;
    t->rec->killRequested.store(true);
    WakeParkedThread(t->rec); // out of a real blocking call to its next kill point
    Wake(t->rec);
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

// The signal goes to the waiters already parked, here and now: the oldest one for an
// auto-reset event (which then stays clear), every one for a manual event.
BOOL SetEvent(HANDLE event) {
    Lock lk(Mutex());
    auto* e = port::HandleAs<EventObject>(event, port::kHandleEvent);
    if (e == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (e->manual) {
        e->signalled = true;
        GrantWaiters(e, true);
    } else if (GrantWaiters(e, false) == 0) {
        e->signalled = true;
    }
    NoteChange();
    return 1;
}

BOOL ResetEvent(HANDLE event) {
    Lock lk(Mutex());
    auto* e = port::HandleAs<EventObject>(event, port::kHandleEvent);
    if (e == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    e->signalled = false;
    return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
    return WaitForMultipleObjects(1, &handle, 0, ms);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (count == 0 || handles == nullptr || waitAll) return WAIT_FAILED; // all-of is not needed
    int i = port::WaitAny(count, handles, ms);
    if (i == port::kWaitBadHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return i < 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0 + static_cast<DWORD>(i);
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    cs->impl = new Section;
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    delete port::SectionOf(cs);
    cs->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
    Section* s = port::SectionOf(cs);
    if (s == nullptr) return;
    DWORD me = GetCurrentThreadId();
    if (s->owner.load(std::memory_order_relaxed) == me) {
        ++s->count;
        return;
    }
    if (!port::KillAsked() && port::TryTake(s, me)) return;
    Lock lk(Mutex());
    ThreadRec* self = Self();
    for (;;) {
        // A killed thread never takes it; while unwinding it returns without it (and its
        // leave, not being the owner's, does nothing).
        if (KillPoint(self)) return;
        s->waiters.fetch_add(1);
        bool took = port::TryTake(s, me);
        if (!took) {
            self->waitsOnSection = s;
            BlockOnce(lk, self, kNoDeadline);
            self->waitsOnSection = nullptr;
        }
        s->waiters.fetch_sub(1);
        if (took) return;
    }
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    Section* s = port::SectionOf(cs);
    if (s == nullptr || s->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return;
    if (--s->count > 0) return;
    s->owner.store(0);
    if (s->waiters.load() > 0) {
        Lock lk(Mutex());
        WakeSectionWaiters(s);
    }
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
    Section* s = port::SectionOf(cs);
    if (s == nullptr || port::KillAsked()) return 0;
    DWORD me = GetCurrentThreadId();
    if (s->owner.load(std::memory_order_relaxed) == me) {
        ++s->count;
        return 1;
    }
    return port::TryTake(s, me) ? 1 : 0;
}

} // namespace win
