// The storage-card slot of the stand-in and what a program hears of it: point-to-point message
// queues, device notifications into them, WM_DEVICECHANGE to the top-level windows, and ending
// the own process. The host pulls the card out or puts it back (port::CardRemove/CardInsert);
// while it is out every open on it fails (port::SetCardPresent).
#pragma once

#include "port/wintypes.h"
#include "port/win_handle.h"

#include <cstdint>

namespace win {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// The block-device class whose arrivals and removals are notified.
constexpr GUID BLOCK_DRIVER_GUID = {
    0xA4E7EDDA, 0xE575, 0x4252, {0x9D, 0x6B, 0x41, 0x95, 0xD4, 0x8B, 0xB8, 0x65}};

struct MSGQUEUEOPTIONS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages; // 0: no limit
    DWORD cbMaxMessage;
    BOOL bReadAccess;
};
constexpr DWORD MSGQUEUE_NOPRECOMMIT = 1;
constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 2;
constexpr DWORD ERROR_TIMEOUT = 1460;

// A queue of whole messages; its handle is signalled while a message waits (WaitForSingleObject).
HANDLE CreateMsgQueue(const WCHAR* name, const MSGQUEUEOPTIONS* options);
// Takes the oldest message, waiting up to timeoutMs on the port clock (INFINITE: no limit).
// Fails with ERROR_TIMEOUT, or ERROR_INSUFFICIENT_BUFFER (the message stays) when it does not fit.
BOOL ReadMsgQueue(HANDLE queue, void* buffer, DWORD size, DWORD* read, DWORD timeoutMs,
                  DWORD* flags);
// Adds a message; fails when the queue is full or the message too long.
BOOL WriteMsgQueue(HANDLE queue, const void* buffer, DWORD size, DWORD timeoutMs, DWORD flags);
BOOL CloseMsgQueue(HANDLE queue);

// Every later arrival or removal of a device of the class goes into the queue as a record
// {class GUID (16 bytes), reserved u32, u32 attached (0 removed), u32 name length in bytes with
// its terminator, the name in UTF-16}. With all set, a device present now is announced too.
HANDLE RequestDeviceNotifications(const GUID* deviceClass, HANDLE queue, BOOL all);
BOOL StopDeviceNotifications(HANDLE notifications);

HANDLE GetCurrentProcess(); // pseudo handle
// Of the own process only: the port's logs are flushed, the other threads' windows get a
// moment to take what was posted to them, and the process ends with the code at once.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

} // namespace win

namespace port {

// The device name the card slot reports ("DSK1:" unless set).
void CardSetDeviceName(const char16_t* name);
// Pulls the card out / puts it back: the present flag, a record into every notification queue
// of the block-device class, and WM_DEVICECHANGE (0x8004 / 0x8000) to the top-level windows.
// Nothing when the card is already out / in.
void CardRemove();
void CardInsert();
// Called by TerminateProcess just before the process ends (the host's last words; tests).
void SetProcessEndHook(void (*hook)(unsigned exitCode));

} // namespace port
