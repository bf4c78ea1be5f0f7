// End-to-end harness: runs the whole library headless on a card, on a virtual clock, with
// injected pen and key input, and reads back what a user and the host would see.
#pragma once

#include "host/host_shell.h"
#include "port/win_display.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HarnessOptions {
    std::string card;
    int width = 800;
    int height = 480;
    std::string logFolder; // optional
    std::string cardDevice = "DSK1:";
    std::string library;    // empty: the test twin of libnavi.so with the probes (navi_probe.h)
    bool locateLog = false; // the launcher's --locate-log
    bool simulate = false;  // the launcher's --simulate
    // The host's own clock, as the launcher runs: HarnessAdvance cannot move it (it fails), so
    // the caller waits in real time and settles.
    bool realClock = false;
};

// Starts the program on a thread of its own; returns a HostShellResult (0 = running).
int HarnessStart(const HarnessOptions& options);
// Moves the virtual clock forward, letting the program settle after every step. A program
// that does not settle (a thread still busy after the settle limit) fails the running test,
// and the clock stays where it was.
bool HarnessAdvance(uint32_t ms);
// Waits (real time) until the program is idle; a time-out fails the running test.
bool HarnessSettle();
// Runs fn on the program's main thread, when it next looks at its queue, and gives back its
// result: the way for a test to read or change the program's state without racing it. False
// (and the test fails) when the program is not running, or when its main thread has not taken
// the call within the settle limit of real time. The clock does not move meanwhile: call it
// when the program waits in its message loop, not in a timed pause of its own.
bool HarnessOnMain(const std::function<intptr_t()>& fn, intptr_t* result = nullptr);
void HarnessTap(int x, int y);
void HarnessPen(int kind, int x, int y);
void HarnessKey(unsigned vk);
// Pulls the card out of the unit's slot / puts it back, then lets the program settle.
void HarnessCardRemove();
void HarnessCardInsert();
std::vector<uint16_t> HarnessFrame(int* width, int* height);
std::vector<port::MessageBoxRecord> HarnessMessageBoxes();
std::vector<HostMessage> HarnessHostMessages();
// True while the program's entry has not returned.
bool HarnessRunning();
// Asks the program to close (when it still runs), waits for its entry to return and tears
// the host down. Returns the entry's result through entryResult; false when it did not end.
bool HarnessStop(int32_t* entryResult);
