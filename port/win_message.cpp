// Message queues: posting, sending across threads, retrieval with filters, dispatch.
//
// Retrieval order of a thread: messages sent to it by other threads (always, whatever the
// filter), then posted messages (FIFO), then WM_QUIT, then WM_PAINT for an invalid window,
// then due timers.
#include "port/win_window.h"
#include "port/port_core.h"
#include "port/run_on_thread.h"
#include "port/win_thread.h"

#include <algorithm>

namespace port::core {

namespace {

win::HWND const kThreadOnly = reinterpret_cast<win::HWND>(intptr_t(-1));

bool MatchWindow(win::HWND msgHwnd, win::HWND filter) {
    if (filter == nullptr) return true;
    if (filter == kThreadOnly) return msgHwnd == nullptr;
    return msgHwnd != nullptr && IsDescendant(msgHwnd, filter);
}

bool MatchRange(win::UINT m, win::UINT min, win::UINT max) {
    return (min == 0 && max == 0) || (m >= min && m <= max);
}

win::MSG MakeMsg(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return win::MSG{hwnd, message, wParam, lParam, static_cast<win::DWORD>(Now()), LastPen()};
}

// Runs one window procedure call on the calling thread (lock held on entry and exit).
win::LRESULT CallProc(Lock& lk, win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                      win::LPARAM lParam, bool* ran) {
    win::WindowObject* w = LiveWindow(hwnd);
    *ran = w != nullptr;
    if (w == nullptr) return 0;
    win::WNDPROC proc = w->proc;
    lk.unlock();
    win::LRESULT r = proc(hwnd, message, wParam, lParam);
    lk.lock();
    return r;
}

// Finds the next message for the filter (lock held). Returns false when there is none; then
// *nextDue is when a timer of the filter falls due.
bool Fetch(Lock& lk, ThreadRec* self, win::MSG* out, win::HWND filter, win::UINT min, win::UINT max,
           bool remove, uint64_t* nextDue) {
    *nextDue = kNoDeadline;
    while (RunIncomingSends(lk, self)) {}
    for (auto it = self->posted.begin(); it != self->posted.end(); ++it) {
        bool quit = it->message == win::WM_QUIT;
        if (quit || (MatchWindow(it->hwnd, filter) && MatchRange(it->message, min, max))) {
            *out = *it;
            if (remove) self->posted.erase(it);
            return true;
        }
    }
    if (self->quitPending) {
        *out = MakeMsg(nullptr, win::WM_QUIT, static_cast<win::WPARAM>(self->quitCode), 0);
        if (remove) self->quitPending = false;
        return true;
    }
    if (filter != kThreadOnly && MatchRange(win::WM_PAINT, min, max)) {
        if (win::WindowObject* w = PaintPending(self, filter)) {
            *out = MakeMsg(w, win::WM_PAINT, 0, 0);
            return true;
        }
    }
    if (MatchRange(win::WM_TIMER, min, max)) {
        if (TakeTimer(self, filter, remove, out, nextDue)) {
            out->pt = LastPen();
            return true;
        }
    }
    return false;
}

win::POINT g_lastPen{0, 0};

// Queues rec to the owner and waits for its answer (lock held).
bool SendAcross(Lock& lk, ThreadRec* self, ThreadRec* owner, const std::shared_ptr<SendRecord>& rec,
                uint64_t deadline, win::LRESULT* result, uint64_t realDeadline = kNoDeadline) {
    rec->sender = self;
    // On every way out, the kill's included: a thread gone must not be woken.
    struct Leave {
        SendRecord* rec;
        ~Leave() { rec->sender = nullptr; }
    } leave{rec.get()};
    owner->sent.push_back(rec);
    Wake(owner);
    auto withdraw = [&] {
        // The owner may be gone (its queue failed the send) but then state is 2.
        auto& q = owner->sent;
        q.erase(std::remove(q.begin(), q.end(), rec), q.end());
    };
    for (;;) {
        // Killed while waiting: the thread unwinds even when the answer has come meanwhile.
        if (self->killRequested.load()) {
            if (rec->state == 0) withdraw();
            KillPoint(self);
            return false;
        }
        if (rec->state == 2) {
            *result = rec->result;
            return rec->delivered;
        }
        // A thread waiting on a send still answers sends made to it.
        if (RunIncomingSends(lk, self)) continue;
        // Only a send not yet taken can be withdrawn: a taken one may use the sender's memory.
        if (rec->state == 0 &&
            (Now() >= deadline || RealNow() >= realDeadline || self->sendsWithdrawn)) {
            withdraw();
            return false;
        }
        BlockOnce(lk, self, rec->state == 0 ? deadline : kNoDeadline,
                  rec->state == 0 ? realDeadline : kNoDeadline);
    }
}

win::LRESULT Send(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                  uint64_t timeoutMs, bool* ok) {
    Lock lk(Mutex());
    *ok = false;
    win::WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    ThreadRec* self = Self();
    if (KillPoint(self)) return 0;
    if (w->owner == self) {
        bool ran;
        win::LRESULT r = CallProc(lk, hwnd, message, wParam, lParam, &ran);
        *ok = ran;
        return r;
    }
    if (self->sendsWithdrawn) return 0;
    auto rec = std::make_shared<SendRecord>();
    rec->hwnd = w;
    rec->message = message;
    rec->wParam = wParam;
    rec->lParam = lParam;
    win::LRESULT r = 0;
    *ok = SendAcross(lk, self, w->owner, rec, DeadlineAfter(timeoutMs), &r);
    return r;
}

win::BOOL Get(win::MSG* msg, win::HWND hwnd, win::UINT min, win::UINT max, bool wait, bool remove) {
    Lock lk(Mutex());
    ThreadRec* self = Self();
    if (wait) self->gotMessage = true;
    for (;;) {
        if (KillPoint(self)) {
            // Unwinding from a kill: a loop met on the way ends as on WM_QUIT.
            *msg = MakeMsg(nullptr, win::WM_QUIT, 0, 0);
            return 0;
        }
        uint64_t nextDue;
        if (Fetch(lk, self, msg, hwnd, min, max, remove, &nextDue)) {
            self->emptyPeeks = 0;
            return 1;
        }
        if (!wait) {
            NoteEmptyPeek(self);
            return 0;
        }
        BlockOnce(lk, self, nextDue);
    }
}

} // namespace

bool RunIncomingSends(Lock& lk, ThreadRec* self) {
    if (self->sent.empty()) return false;
    std::shared_ptr<SendRecord> rec = self->sent.front();
    self->sent.pop_front();
    rec->state = 1;
    bool ran = true;
    win::LRESULT r;
    try {
        if (rec->fn != nullptr) {
            lk.unlock();
            r = rec->fn(rec->ctx);
            lk.lock();
        } else {
            r = CallProc(lk, rec->hwnd, rec->message, rec->wParam, rec->lParam, &ran);
        }
    } catch (...) {
        // This thread is being stopped inside the handler: the sender must not wait forever.
        if (!lk.owns_lock()) lk.lock();
        rec->state = 2;
        Wake(rec->sender);
        throw;
    }
    rec->result = r;
    rec->delivered = ran;
    rec->state = 2;
    Wake(rec->sender);
    return true;
}

void FailSends(ThreadRec* rec) {
    for (auto& s : rec->sent) {
        s->state = 2;
        Wake(s->sender);
    }
    rec->sent.clear();
}

void PurgeWindowMessages(ThreadRec* rec, win::HWND hwnd) {
    auto& q = rec->posted;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const win::MSG& m) { return m.hwnd == hwnd; }),
            q.end());
}

win::POINT LastPen() {
    return g_lastPen;
}
void SetLastPen(win::POINT pt) {
    g_lastPen = pt;
}

} // namespace port::core

namespace win {

using namespace port::core;

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT min, UINT max) {
    return Get(msg, hwnd, min, max, true, true) == 1 && msg->message != WM_QUIT ? 1 : 0;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
    return Get(msg, hwnd, min, max, false, (remove & PM_REMOVE) != 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD ms, DWORD) {
    if (count != 0) return WAIT_FAILED;
    Lock lk(Mutex());
    ThreadRec* self = Self();
    uint64_t deadline = ms == INFINITE ? kNoDeadline : Now() + ms;
    for (;;) {
        if (KillPoint(self)) return WAIT_FAILED;
        if (RunIncomingSends(lk, self)) continue;
        for (const MSG& m : self->posted)
            if (m.message == WM_QUIT || (m.message >= WM_KEYDOWN && m.message <= WM_MOUSELAST))
                return WAIT_OBJECT_0;
        if (self->quitPending) return WAIT_OBJECT_0;
        if (Now() >= deadline) return WAIT_TIMEOUT;
        BlockOnce(lk, self, deadline);
    }
}

BOOL TranslateMessage(const MSG*) {
    return 0;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) return 0;
    Lock lk(Mutex());
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a procedure SetTimer was given is ever called: lParam is anyone's to post.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (!IsTimerProc(Self(), msg->hwnd, msg->wParam, proc)) return 0;
        lk.unlock();
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    bool ran;
    return CallProc(lk, msg->hwnd, msg->message, msg->wParam, msg->lParam, &ran);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Lock lk(Mutex());
    if (hwnd == nullptr) {
        Self()->posted.push_back(MakeMsg(nullptr, message, wParam, lParam));
        NoteChange();
        return 1;
    }
    if (hwnd == HWND_BROADCAST) {
        lk.unlock();
        MSG m{nullptr, message, wParam, lParam, 0, {0, 0}};
        EnumWindows(
            [](HWND w, LPARAM ctx) -> BOOL {
                auto* p = reinterpret_cast<const MSG*>(ctx);
                PostMessageW(w, p->message, p->wParam, p->lParam);
                return 1;
            },
            reinterpret_cast<LPARAM>(&m));
        return 1;
    }
    WindowObject* w = LiveWindow(hwnd);
    if (w == nullptr) return 0;
    w->owner->posted.push_back(MakeMsg(hwnd, message, wParam, lParam));
    Wake(w->owner);
    return 1;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    Lock lk(Mutex());
    ThreadRec* t = FindThread(threadId);
    if (t == nullptr) return 0;
    t->posted.push_back(MakeMsg(nullptr, message, wParam, lParam));
    Wake(t);
    return 1;
}

void PostQuitMessage(int exitCode) {
    Lock lk(Mutex());
    ThreadRec* self = Self();
    self->quitPending = true;
    self->quitCode = exitCode;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        MSG m{nullptr, message, wParam, lParam, 0, {0, 0}};
        EnumWindows(
            [](HWND w, LPARAM ctx) -> BOOL {
                auto* p = reinterpret_cast<const MSG*>(ctx);
                SendMessageW(w, p->message, p->wParam, p->lParam);
                return 1;
            },
            reinterpret_cast<LPARAM>(&m));
        return 0;
    }
    bool ok;
    return Send(hwnd, message, wParam, lParam, kNoDeadline, &ok);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT,
                            UINT timeoutMs, DWORD_PTR* result) {
    bool ok;
    LRESULT r = Send(hwnd, message, wParam, lParam, timeoutMs, &ok);
    if (result != nullptr) *result = ok ? static_cast<DWORD_PTR>(r) : 0;
    return ok ? 1 : 0;
}

} // namespace win

namespace port {

using namespace core;

bool RunOnThread(win::DWORD threadId, intptr_t (*fn)(void*), void* ctx, intptr_t* result) {
    return RunOnThreadWithin(threadId, fn, ctx, result, win::INFINITE);
}

bool RunOnThreadWithin(win::DWORD threadId, intptr_t (*fn)(void*), void* ctx, intptr_t* result,
                       uint32_t realLimitMs) {
    if (fn == nullptr) return false;
    Lock lk(Mutex());
    ThreadRec* self = Self();
    ThreadRec* owner = FindThread(threadId);
    if (owner == nullptr || KillPoint(self)) return false;
    if (owner == self) {
        lk.unlock();
        intptr_t r = fn(ctx);
        if (result != nullptr) *result = r;
        return true;
    }
    auto rec = std::make_shared<SendRecord>();
    rec->fn = fn;
    rec->ctx = ctx;
    win::LRESULT r = 0;
    // RealNow() drops the part of a millisecond already gone: one more, or the wait may end short.
    const uint64_t realDeadline =
        realLimitMs == win::INFINITE ? kNoDeadline : RealNow() + realLimitMs + 1;
    bool ok = SendAcross(lk, self, owner, rec, kNoDeadline, &r, realDeadline);
    if (ok && result != nullptr) *result = r;
    return ok;
}

} // namespace port
