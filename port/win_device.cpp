/*
 * Simulates pulling out and inserting a storage card, tells the program of it through message
 * queues and a window broadcast, and ends the process on request. CardRemove and CardInsert set
 * the present flag; Announce then builds one record, pushes it into the queue of each matching
 * registration and posts WM_DEVICECHANGE. Push wakes the waiting readers, and ReadMsgQueue waits
 * on the handle, then takes the message under the port lock. That lock also guards the list of
 * registrations, the device name and the end hook. Registrations hold plain pointers to queues, so
 * CloseMsgQueue clears them before the queue is closed.
 */
#include "port/win_device.h"

#include "port/port_core.h"
#include "port/win_file.h"
#include "port/win_text.h"
#include "port/win_thread.h"
#include "port/win_window.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace port {
namespace {

using core::Lock;
using core::Mutex;

struct MsgQueueObject : WaitableObject {
    MsgQueueObject() : WaitableObject(kHandleMsgQueue) {}
    std::deque<std::vector<uint8_t>> messages;
    win::DWORD maxMessages = 0;
    // Limits a single message, not the queue's total size.
    win::DWORD maxBytes = 0;
    // Level: signalled while a message waits; reading takes it.
    bool TryAcquire() override { return !messages.empty(); }
};

struct NotifyObject;
// Under the port lock.
std::vector<NotifyObject*> s_Notifications;

struct NotifyObject : HandleObject {
    NotifyObject() : HandleObject(kHandleDeviceNotify) {}
    MsgQueueObject* queue = nullptr; // null once the queue is closed
    win::GUID deviceClass{};
    win::BOOL Close() override {
        {
            // The object leaves the list under the lock before it is deleted: Announce walks the
            // list under the same lock and would otherwise meet a freed object.
            Lock lk(Mutex());
            std::erase(s_Notifications, this);
        }
        delete this;
        return 1;
    }
};
std::u16string s_DeviceName = u"DSK1:";
void (*s_EndHook)(unsigned) = nullptr;
// A pseudo handle of the own process, never a live object.
win::HANDLE const kCurrentProcess = reinterpret_cast<win::HANDLE>(intptr_t(-1));

bool SameGuid(const win::GUID& a, const win::GUID& b) {
    // Comparing bytes is enough because the fields, 4 + 2 + 2 + 8 bytes, leave no padding between
    // them.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lock held.
bool Push(MsgQueueObject* q, const void* data, win::DWORD size) {
    if (q->closed || size > q->maxBytes ||
        (q->maxMessages != 0 && q->messages.size() >= q->maxMessages))
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    q->messages.emplace_back(p, p + size);
    // Every waiter is granted, not just the oldest: the signal says that a message waits but
    // reserves it for nobody, so ReadMsgQueue has to look again under the lock.
    core::GrantWaiters(q, true);
    core::NoteChange();
    return true;
}

std::vector<uint8_t> DeviceRecord(const win::GUID& cls, uint32_t attached,
                                  const std::u16string& name) {
    // The length counts the terminator: for DSK1: it is (5 + 1) * 2 = 12 bytes, which makes a
    // record of 16 + 12 + 12 = 40. The zero fill below supplies the reserved field at offset 16
    // and the terminator.
    const uint32_t nameBytes = uint32_t((name.size() + 1) * sizeof(char16_t));
    std::vector<uint8_t> r(16 + 12 + nameBytes, 0);
    std::memcpy(r.data(), &cls, 16);
    // Little-endian fields after the class.
    for (int i = 0; i < 4; ++i) {
        r[20 + i] = uint8_t(attached >> (8 * i));
        r[24 + i] = uint8_t(nameBytes >> (8 * i));
    }
    for (size_t i = 0; i < name.size(); ++i) {
        r[28 + 2 * i] = uint8_t(name[i]);
        r[29 + 2 * i] = uint8_t(name[i] >> 8);
    }
    return r;
}

void Announce(uint32_t attached) {
    {
        // Records are queued before the broadcast, so a window that handles WM_DEVICECHANGE can
        // already find its record. The lock is released in between.
        Lock lk(Mutex());
        std::vector<uint8_t> r = DeviceRecord(win::BLOCK_DRIVER_GUID, attached, s_DeviceName);
        for (NotifyObject* n : s_Notifications)
            if (n->queue != nullptr && SameGuid(n->deviceClass, win::BLOCK_DRIVER_GUID))
                Push(n->queue, r.data(), win::DWORD(r.size()));
    }
    win::PostMessageW(win::HWND_BROADCAST, win::WM_DEVICECHANGE,
                      attached != 0 ? win::DBT_DEVICEARRIVAL : win::DBT_DEVICEREMOVECOMPLETE, 0);
}

} // namespace

void CardSetDeviceName(const char16_t* name) {
    Lock lk(Mutex());
    s_DeviceName = name != nullptr ? name : u"";
}

void CardRemove() {
    if (CardPresent() == 0) return;
    // The flag changes before the announcement, so whoever is woken by it already sees the card as
    // gone.
    SetCardPresent(0);
    Announce(0);
}

void CardInsert() {
    if (CardPresent() != 0) return;
    SetCardPresent(1);
    Announce(1);
}

void SetProcessEndHook(void (*hook)(unsigned)) {
    Lock lk(Mutex());
    s_EndHook = hook;
}

} // namespace port

namespace win {

using port::MsgQueueObject;
using port::NotifyObject;

HANDLE CreateMsgQueue(const WCHAR*, const MSGQUEUEOPTIONS* options) {
    if (options == nullptr || options->cbMaxMessage == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* q = new MsgQueueObject;
    q->maxMessages = options->dwMaxMessages;
    q->maxBytes = options->cbMaxMessage;
    return port::ToHandle(q);
}

BOOL ReadMsgQueue(HANDLE queue, void* buffer, DWORD size, DWORD* read, DWORD timeoutMs,
                  DWORD* flags) {
    for (;;) {
        DWORD w = WaitForSingleObject(queue, timeoutMs);
        if (w == WAIT_TIMEOUT) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
        if (w != WAIT_OBJECT_0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        port::core::Lock lk(port::core::Mutex());
        auto* q = port::HandleAs<MsgQueueObject>(queue, port::kHandleMsgQueue);
        if (q == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (q->messages.empty()) continue; // another reader was first
        // m refers to the message inside the queue, so it is popped only after its bytes and size
        // have been copied out.
        const std::vector<uint8_t>& m = q->messages.front();
        if (buffer == nullptr || m.size() > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, m.data(), m.size());
        if (read != nullptr) *read = DWORD(m.size());
        if (flags != nullptr) *flags = 0;
        q->messages.pop_front();
        return 1;
    }
}

// The timeout is not used: a full queue fails at once instead of waiting for a reader.
BOOL WriteMsgQueue(HANDLE queue, const void* buffer, DWORD size, DWORD, DWORD) {
    port::core::Lock lk(port::core::Mutex());
    auto* q = port::HandleAs<MsgQueueObject>(queue, port::kHandleMsgQueue);
    if (q == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!port::Push(q, buffer, size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return 1;
}

BOOL CloseMsgQueue(HANDLE queue) {
    {
        port::core::Lock lk(port::core::Mutex());
        auto* q = port::HandleAs<MsgQueueObject>(queue, port::kHandleMsgQueue);
        if (q == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        for (NotifyObject* n : port::s_Notifications)
            if (n->queue == q) n->queue = nullptr;
    }
    return CloseHandle(queue);
}

HANDLE RequestDeviceNotifications(const GUID* deviceClass, HANDLE queue, BOOL all) {
    port::core::Lock lk(port::core::Mutex());
    auto* q = port::HandleAs<MsgQueueObject>(queue, port::kHandleMsgQueue);
    if (q == nullptr || deviceClass == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The object belongs to the returned handle and deletes itself in Close; the list only borrows
    // the pointer.
    auto* n = new NotifyObject;
    n->queue = q;
    n->deviceClass = *deviceClass;
    port::s_Notifications.push_back(n);
    if (all != 0 && port::CardPresent() != 0 && port::SameGuid(*deviceClass, BLOCK_DRIVER_GUID)) {
        std::vector<uint8_t> r = port::DeviceRecord(*deviceClass, 1, port::s_DeviceName);
        port::Push(q, r.data(), DWORD(r.size()));
    }
    return port::ToHandle(n);
}

BOOL StopDeviceNotifications(HANDLE notifications) {
    if (port::HandleAs<NotifyObject>(notifications, port::kHandleDeviceNotify) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CloseHandle(notifications);
}

HANDLE GetCurrentProcess() {
    return port::kCurrentProcess;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    if (process != port::kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // What was just posted to the host's windows is theirs to see before the end (real time,
    // bounded: a thread stuck elsewhere does not hold the end up).
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    for (;;) {
        {
            // The lock is taken anew for each look and let go during the sleep, since the other
            // threads need it to take their messages.
            port::core::Lock lk(port::core::Mutex());
            if (port::core::OtherWindowQueuesEmpty(port::core::SelfIfAny())) break;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void (*hook)(unsigned) = nullptr;
    {
        port::core::Lock lk(port::core::Mutex());
        // The hook is copied out and called without the lock, which is not recursive, so the hook
        // may itself call functions that take it.
        hook = port::s_EndHook;
    }
    if (hook != nullptr) hook(exitCode);
    // _exit runs no destructors or exit handlers and flushes no streams, so buffered output has to
    // be written here.
    std::fflush(nullptr);
    ::_exit(int(exitCode));
}

} // namespace win
