// The host shell stand-in: what the head unit's launcher does around the navigation library.
// It sets up the platform stand-in for one card, keeps a window of its own that records every
// message the program sends to the host, fills the parameter block and calls the library's
// only entry. Used by the launcher program and by the end-to-end test harness.
#pragma once

#include "port/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct HostShellOptions {
    std::string card;                 // host folder that stands for the storage card
    std::string backend = "headless"; // "sdl" or "headless"
    int width = 800;                  // screen size (may be portrait)
    int height = 480;
    std::string dumpFolder;           // every presented frame as a BMP (headless), optional
    std::string logFolder;            // host messages, message boxes, sound clips, optional
    std::string library;              // libnavi.so; empty = the one built beside the launcher
    bool virtualClock = false;        // the harness drives time itself
    std::string cardDevice = "DSK1:"; // the card's device name in the unit's notifications
    bool locateLog = false;           // positioning writes "zeb_locate.log" in the card folder
    bool simulate = false;            // a simulated drive along the planned route once it is up
};

struct HostMessage {
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
    std::string registeredName; // for registered messages (ids from 0xC000), else empty
};

enum HostShellResult : int {
    kHostOk = 0,
    kHostBadCard = -1,
    kHostDisplayFailed = -2,
    kHostLibraryMissing = -3,
    kHostEntryMissing = -4,
    kHostWindowFailed = -5,
};

// Coordinate converter handed to the program: map coordinates come out as WGS-84 degrees x
// 3,600,000 (within one unit) once the program has added its fixed shift.
int32_t HostIdentityConverter(uint32_t phase, int32_t x, int32_t y, int32_t altitude,
                              uint32_t gpsWeek, uint32_t utcTime, uint32_t* outX, uint32_t* outY);

int HostShellSetUp(const HostShellOptions& options);
// Loads the library and runs its entry on the calling thread until the program ends.
// Result: the entry's result, or a HostShellResult when it could not be called.
int HostShellRunNavi(int32_t* entryResult);
// This build's libnavi.so, loaded when the options name no library.
const char* HostShellDefaultLibrary();
// Asks the program's main window to close (from any thread); false when none exists.
bool HostShellRequestClose();
// Pulls the card out of the unit's slot, or puts it back (from any thread).
void HostShellCardRemove();
void HostShellCardInsert();
// Out when in, in when out.
void HostShellCardToggle();
std::vector<HostMessage> HostShellMessages();
win::HWND HostShellWindow();
void HostShellTearDown();
const char* HostShellResultText(int result);
