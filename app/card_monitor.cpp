/*
 * Turns a storage-card removal into either a resumed run or an exit. A removal is noticed by the
 * notification thread, by a one-off read of device records or by WM_DEVICECHANGE itself; each path
 * raises g_CardFreeze and then calls OnCardRemoved, which lets one handling run at a time. The
 * handler waits as the digits of UnitType say and may look for the program folder again; it then
 * reopens the card files and clears the freeze, or ends the process, with or without a box. The
 * freeze must be raised before the call, because both handlers return at once while it is zero.
 */
#include "app/card_monitor.h"
#include "guidance/voice_output.h"

#include "core/config.h"
#include "app/cuslib.h"
#include "app/entry.h"
#include "app/frame_links.h"
#include "core/navcontext.h"
#include "params/naviparams.h"
#include "platform/card_lock.h"
#include "platform/osadapt.h"
#include "platform/textenc.h"
#include "hmi/map_view_control.h"
#include "hmi/resource_file.h"
#include "port/win_device.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <cstring>

std::atomic<uint32_t> g_CardHandlingBusy{0};
std::atomic<uint32_t> g_CardMonitorStop{0};

namespace {

// The notification thread and its queue: made by StartCardMonitor(1), freed by
// StartCardMonitor(0) once the thread has ended.
win::HANDLE s_MonitorThread = nullptr;
win::HANDLE s_MonitorQueue = nullptr;

// The 28-byte head leaves 132 bytes for the device name, which is 66 UTF-16 units.
constexpr win::DWORD kQueueMessageBytes = 160;
constexpr win::DWORD kDeviceRecordHead = 28; // class GUID, reserved, attached, name length
// Method 1 waits this long for a notification before it counts the reads as failed: a removal
// announced before its queue existed brings nothing more, and the main thread must not hang.
constexpr win::DWORD kNotificationWaitMs = 1000;
constexpr int kTerminateRetries = 10;
constexpr win::DWORD kTerminateRetryMs = 100;

const char16_t kRemovedTextCn[] = u"存储卡被弹出,导航系统将关闭。";
const char16_t kRemovedCaptionCn[] = u"提示";
const char16_t kRemovedTextEn[] = u"Card Removed!";
const char16_t kRemovedCaptionEn[] = u"INFO";

int32_t UnitType() {
    return g_NaviConfig.UnitType;
}
int32_t MessageDigit() {
    return UnitType() % 10;
}
// For UnitType 12034 this gives 3, while MessageDigit gives 4 and HundredsDigit gives 0.
int32_t WaitDigit() {
    return (UnitType() / 10) % 10;
}
int32_t HundredsDigit() {
    return (UnitType() / 100) % 10;
}

win::MSGQUEUEOPTIONS QueueOptions() {
    win::MSGQUEUEOPTIONS o{};
    o.dwSize = sizeof o;
    o.dwFlags = win::MSGQUEUE_NOPRECOMMIT | win::MSGQUEUE_ALLOW_BROKEN;
    o.dwMaxMessages = 5;
    o.cbMaxMessage = kQueueMessageBytes;
    o.bReadAccess = 1;
    return o;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The record's attached flag, or -1 for a record too short to hold one.
int32_t AttachedOf(const uint8_t* record, win::DWORD size) {
    // The flag sits at byte 20, after the 16-byte GUID and the reserved word; any non-zero value
    // becomes 1.
    return size >= kDeviceRecordHead ? int32_t(Le32(record + 20) != 0 ? 1 : 0) : -1;
}

// True when the record names the device (the name's length as the record says, within it).
bool NamesDevice(const uint8_t* record, win::DWORD size, const char16_t* name) {
    if (size < kDeviceRecordHead) return false;
    uint32_t bytes = Le32(record + 24);
    // A length larger than what was received is cut to the received bytes, so the loop stays
    // inside the record.
    if (bytes > size - kDeviceRecordHead) bytes = size - kDeviceRecordHead;
    const uint8_t* p = record + kDeviceRecordHead;
    size_t i = 0;
    for (; i * 2 + 1 < bytes; ++i) {
        char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        if (c == 0) break;
        // The name's own terminator also mismatches here, so a longer name in the record fails
        // before the index can pass the end of name.
        if (c != name[i]) return false;
    }
    // Rejects a record that stops early: "DSK1" matches four characters of "DSK1:" but leaves the
    // colon over.
    return name[i] == 0;
}

void LowerFreeze() {
    int16_t v = g_CardFreeze.load();
    // A failed exchange reloads v, so a change made by another thread is kept; the count stops at
    // zero, and an arrival without a removal changes nothing.
    while (v > 0 && !g_CardFreeze.compare_exchange_weak(v, int16_t(v - 1))) {}
}

void PostToTopLevel(win::UINT message, win::WPARAM wParam) {
    win::PostMessageW(win::HWND_BROADCAST, message, wParam, 0);
}

void PostExitMessage() {
    PostToTopLevel(win::RegisterWindowMessageW(CARD_EXIT_MESSAGE_NAME), 1);
}

// The card came back: drop what was open on the old card and open it again.
void ReopenCardFiles() {
    RestartVoiceOutput();
    {
        // Closing and reopening share one lock, so no other holder of it can find the files
        // between the two steps.
        CardFilesLock lock;
        CloseMainResourceFile();
        CloseNaviParamsFile();
        OpenMainResourceFile();
    }
    // Cleared last, since the window procedure drops messages until then and so cannot reach files
    // that are still closed.
    g_CardFreeze = 0;
}

bool EndOwnProcess(int attempts) {
    for (int i = 0; i < attempts; ++i) {
        // Sleeps only between attempts: the 11 attempts of 1 + kTerminateRetries spend at most 10
        // * 100 ms, one second, waiting.
        if (i > 0) win::Sleep(kTerminateRetryMs);
        if (win::TerminateProcess(win::GetCurrentProcess(), 0)) return true;
    }
    return false;
}

win::DWORD CardMonitorThread(void* param) {
    win::HANDLE queue = param;
    win::HANDLE notifications = win::RequestDeviceNotifications(&win::BLOCK_DRIVER_GUID, queue, 1);
    if (notifications == nullptr) return 0;
    uint8_t record[kQueueMessageBytes];
    for (;;) {
        win::DWORD read = 0, flags = 0;
        if (!win::ReadMsgQueue(queue, record, sizeof record, &read, win::INFINITE, &flags)) break;
        // Tested before the record is looked at, because the zeroed wake record has an attached
        // flag of 0 and would otherwise count as a removal.
        if (g_CardMonitorStop.load() != 0) {
            g_CardMonitorStop = 2;
            break;
        }
        // Skips arrivals (1) and records too short to tell (-1); only 0 is a removal. The device
        // name is not compared here.
        if (AttachedOf(record, read) != 0) continue;
        win::SetThreadPriority(win::GetCurrentThread(), win::THREAD_PRIORITY_HIGHEST);
        g_CardFreeze = 1;
        OnCardRemoved();
        win::SetThreadPriority(win::GetCurrentThread(), win::THREAD_PRIORITY_NORMAL);
    }
    win::StopDeviceNotifications(notifications);
    return 0;
}

void ShowRemovedBox(win::HWND owner, const char16_t* text, const char16_t* caption) {
    // Whatever the answer, the program goes on to its exit: a box left unanswered with OK
    // must not leave the window frozen for good.
    win::MessageBoxW(owner, text, caption, win::MB_OK);
}

} // namespace

void StartCardMonitor(int32_t start) {
    if (GetUnitTypeDigit() != 2) return;
    if (start != 0) {
        if (s_MonitorThread != nullptr) return;
        win::MSGQUEUEOPTIONS options = QueueOptions();
        s_MonitorQueue = win::CreateMsgQueue(nullptr, &options);
        if (s_MonitorQueue == nullptr) return;
        // Cleared before the thread exists; a 1 or 2 left by an earlier stop would end the new
        // thread at its first record.
        g_CardMonitorStop = 0;
        s_MonitorThread =
            win::CreateThread(nullptr, 0, CardMonitorThread, s_MonitorQueue, 0, nullptr);
        // Undoes the queue so that both handles are null again and a later start can try afresh.
        if (s_MonitorThread == nullptr) {
            win::CloseMsgQueue(s_MonitorQueue);
            s_MonitorQueue = nullptr;
        }
        return;
    }
    if (s_MonitorThread == nullptr) return;
    g_CardMonitorStop = 1;
    // Wakes the thread's read; it sees the request and ends.
    const uint8_t wake[kDeviceRecordHead] = {};
    win::WriteMsgQueue(s_MonitorQueue, wake, sizeof wake, 0, 0);
    // The thread reads from the queue, so the queue is closed only after the thread has ended. For
    // the same reason a stop must not be called on that thread, which would wait for itself.
    win::WaitForSingleObject(s_MonitorThread, win::INFINITE);
    win::CloseHandle(s_MonitorThread);
    s_MonitorThread = nullptr;
    win::CloseMsgQueue(s_MonitorQueue);
    s_MonitorQueue = nullptr;
}

void OnDeviceChange(win::WPARAM event, win::LPARAM) {
    if (UnitType() == -1 || GetUnitTypeDigit() == 2) return;
    // For this group a volume that still opens means the card is in place, and the event is
    // dropped.
    if (GetUnitTypeGroup() == 11) {
        win::HANDLE volume = win::CreateFileW(u"\\SDMMC\\Vol:", win::GENERIC_READ, 0, nullptr,
                                              win::OPEN_EXISTING, 0, nullptr);
        if (volume != win::INVALID_HANDLE_VALUE && volume != nullptr) {
            win::CloseHandle(volume);
            return;
        }
    }
    if (GetUnitTypeDigit() == 1) {
        CheckCardNotifications();
        return;
    }
    // Arrivals and removals are counted against each other: two removals and one arrival leave the
    // freeze at 1.
    if (event == win::DBT_DEVICEARRIVAL) {
        LowerFreeze();
    } else if (event == win::DBT_DEVICEREMOVECOMPLETE) {
        ++g_CardFreeze;
        OnCardRemoved();
    }
}

void CheckCardNotifications() {
    win::MSGQUEUEOPTIONS options = QueueOptions();
    win::HANDLE queue = win::CreateMsgQueue(nullptr, &options);
    if (queue == nullptr) return;
    // The last argument also asks for devices already present, so a queue made after the event
    // still hears of a card that is in its slot.
    win::HANDLE notifications = win::RequestDeviceNotifications(&win::BLOCK_DRIVER_GUID, queue, 1);
    if (notifications == nullptr) {
        win::CloseMsgQueue(queue);
        return;
    }
    const int32_t group = GetUnitTypeGroup();
    // Groups 25, 41, 42, 44, 45 and 46 have the card on DSK1:, the others on DSK2:.
    const bool first = group == 25 || (group >= 41 && group <= 46 && group != 43);
    const char16_t* name = first ? u"DSK1:" : u"DSK2:";
    int failed = 0;
    int32_t attached = -1; // what the matching record said; -1 none
    while (attached < 0 && failed <= 2) {
        win::WaitForSingleObject(queue, kNotificationWaitMs);
        // Each read either finds the device or adds to failed, and a record naming another device
        // uses up a read too. Three misses make failed 3, which also ends the outer loop.
        for (int i = 0; i < 3 && attached < 0; ++i) {
            uint8_t record[kQueueMessageBytes];
            win::DWORD read = 0, flags = 0;
            if (win::ReadMsgQueue(queue, record, sizeof record, &read, 1, &flags) &&
                NamesDevice(record, read, name))
                attached = AttachedOf(record, read);
            else
                ++failed;
        }
    }
    // Notifications are written into this queue, so they are stopped before it is closed.
    win::StopDeviceNotifications(notifications);
    win::CloseMsgQueue(queue);
    if (attached == 1) {
        LowerFreeze();
        return;
    }
    // The device went, or nothing of it came within three reads.
    g_CardFreeze = 1;
    OnCardRemoved();
}

int32_t IsDataFolderPresent(int32_t group) {
    char16_t folder[160] = {};
    GbkToUnicode(NavContextRecord()->programFolder, folder);
    size_t n = 0;
    // Stopping at 150 leaves room in the 160 units for the four pattern characters and the
    // terminator, 155 at most.
    while (folder[n] != 0 && n < 150)
        ++n;
    const char16_t pattern[] = u"\\*.*";
    for (size_t i = 0; pattern[i] != 0; ++i)
        folder[n++] = pattern[i];
    folder[n] = 0;
    win::WIN32_FIND_DATAW found{};
    win::HANDLE find = win::FindFirstFileW(folder, &found);
    if (find == win::INVALID_HANDLE_VALUE || find == nullptr) return 0;
    win::FindClose(find);
    // These groups need a second proof: a folder that is found still counts as absent when the
    // card's volume does not open.
    if (group == 1 || (group >= 35 && group <= 40)) {
        win::HANDLE volume = win::CreateFileW(u"\\StorageCard\\Vol:", win::GENERIC_READ, 0, nullptr,
                                              win::OPEN_EXISTING, 0, nullptr);
        if (volume == win::INVALID_HANDLE_VALUE || volume == nullptr) return 0;
        win::CloseHandle(volume);
    }
    return 1;
}

void OnCardRemoved() {
    // The removal box runs a message loop, so another device event can arrive during handling; the
    // exchange makes that nested call, or one from another thread, return at once.
    if (g_CardHandlingBusy.exchange(1) != 0) return;
    const int32_t group = GetUnitTypeGroup();
    // UnitType 12021 is group 1 and takes the basic path; 2021 is group 0 but below 10000, so it
    // takes the other one.
    if (UnitType() >= 10000 && group < 11)
        HandleCardRemovalBasic(group);
    else
        HandleCardRemoval();
    g_CardHandlingBusy = 0;
}

void HandleCardRemovalBasic(int32_t group) {
    if (g_CardFreeze.load() == 0) return;
    win::Sleep(1000);
    // The tens digit adds to the fixed second above: a digit of 3 waits four seconds in all before
    // the folder is checked.
    win::Sleep(win::DWORD(WaitDigit()) * 1000);
    if (IsDataFolderPresent(group)) {
        ReopenCardFiles();
        return;
    }
    if (MessageDigit() == 1)
        ShowRemovedBox(win::GetForegroundWindow(), kRemovedTextCn, kRemovedCaptionCn);
    EndOwnProcess(1 + kTerminateRetries);
}

void HandleCardRemoval() {
    if (g_CardFreeze.load() == 0) return;
    const int32_t group = GetUnitTypeGroup();
    if (group == 11) {
        ExitAfterCardRemoval(11);
        return;
    }
    // With both digits zero there is neither a wait nor a recheck. Tens 0 with hundreds 1 waits
    // one second, tens 3 waits four; group 12 waits but goes on to its exit without looking for
    // the folder.
    if (WaitDigit() != 0 || HundredsDigit() != 0) {
        win::Sleep(win::DWORD(WaitDigit() + 1) * 1000);
        if (group != 12 && IsDataFolderPresent(group)) {
            ReopenCardFiles();
            return;
        }
    }
    if (group == 14) {
        PostToTopLevel(CARD_WAIT_MESSAGE_2161, 0);
        PostToTopLevel(CARD_WAIT_MESSAGE_2156, 0);
    } else if (group == 15) {
        PostToTopLevel(CARD_WAIT_MESSAGE_2156, 0);
    } else if (group >= 16 && group <= 19) {
        win::Sleep(2000);
    } else if (group >= 20 && group <= 24) {
        win::Sleep(3000);
    } else if (group == 26) {
        win::Sleep(6000);
    } else if (group == 27) {
        win::Sleep(3500);
    }
    // No box is shown for a ones digit of 2, nor on a notification-thread unit whose startup is
    // not finished.
    if (MessageDigit() == 2 || (GetUnitTypeDigit() == 2 && g_StartupDone == 0)) {
        ExitAfterCardRemoval(group);
        return;
    }
    if (MessageDigit() == 1) {
        ShowRemovedBox(win::GetForegroundWindow(), kRemovedTextCn, kRemovedCaptionCn);
        if (group == 18 || group == 22 || group == 23) win::Sleep(1000);
        if (group == 24) win::Sleep(2000);
    } else {
        ShowRemovedBox(g_MainWindow, kRemovedTextEn, kRemovedCaptionEn);
    }
    ExitAfterCardRemoval(group);
}

void ExitAfterCardRemoval(int32_t group) {
    ReleaseCustomerLibrary();
    // Whatever a group's head unit is to receive is posted before the process is ended below,
    // since nothing here runs afterwards.
    if (group == 18 || group == 27) {
        PostExitMessage();
        win::PostQuitMessage(0);
    } else if (group == 26) {
        PostToTopLevel(CARD_EXIT_MESSAGE_2128, 2);
    } else if (group == 30) {
        SetVolume(g_SystemVolumeAtStart);
    } else if (group == 31) {
        PostToTopLevel(CARD_EXIT_MESSAGE_1167, 0);
    } else if (group == 33) {
        PostToTopLevel(CARD_EXIT_MESSAGE_2026, 2);
    }
    RestoreSystemVolume();
    // Group 22 gets its exit message only after the volume is restored, and up to 11 attempts to
    // end; the other groups get one.
    if (group == 22) {
        PostExitMessage();
        EndOwnProcess(1 + kTerminateRetries);
    } else {
        EndOwnProcess(1);
    }
}
