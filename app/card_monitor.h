// The storage-card monitor and the exit after a removal. The program runs from the card: when
// it is pulled, the window procedure drops every message (g_CardFreeze), the program waits
// briefly for the card to come back and otherwise leaves the way the head unit expects. The
// digits of NaviConfig.UnitType choose the detection method (thousands: 2 a notification
// thread, 1 a read of the notification queue on WM_DEVICECHANGE, other WM_DEVICECHANGE
// alone), the unit group (/10000 % 100: volume test, waits and exit messages), the box (ones:
// 1 Chinese, 2 none, other English) and the wait (tens, seconds; hundreds non-zero also
// enables the recheck). UnitType -1 ignores WM_DEVICECHANGE.
#pragma once

#include "port/wintypes.h"

#include <atomic>
#include <cstdint>

// Re-entrancy guard of OnCardRemoved; the notification thread's stop request (0 running, 1
// asked, 2 ended on the request).
extern std::atomic<uint32_t> g_CardHandlingBusy;
extern std::atomic<uint32_t> g_CardMonitorStop;

constexpr char16_t CARD_EXIT_MESSAGE_NAME[] = u"CAR_NAVI_REQ_SHELL_EXIT_SUCCESS";
constexpr win::UINT CARD_EXIT_MESSAGE_2128 = 2128;
constexpr win::UINT CARD_EXIT_MESSAGE_1167 = 1167;
constexpr win::UINT CARD_EXIT_MESSAGE_2026 = 2026;
constexpr win::UINT CARD_WAIT_MESSAGE_2161 = 2161;
constexpr win::UINT CARD_WAIT_MESSAGE_2156 = 2156;

// Method 2 only: 1 starts the notification thread, 0 stops it and waits for its end.
void StartCardMonitor(int32_t start);
// WM_DEVICECHANGE (methods other than 2).
void OnDeviceChange(win::WPARAM event, win::LPARAM data);
// Method 1: reads the device notifications and handles a removal of the unit's card device.
void CheckCardNotifications();
// 1 when the program folder holds a file (and for groups 1 and 35..40 the card's volume opens).
int32_t IsDataFolderPresent(int32_t group);
// One removal handling at a time.
void OnCardRemoved();
void HandleCardRemovalBasic(int32_t group);
void HandleCardRemoval();
// Ends the process; returns only when it could not.
void ExitAfterCardRemoval(int32_t group);
