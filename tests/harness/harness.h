// End-to-end harness: runs the whole library headless on a card, on a virtual clock, with
// injected pen and key input, and reads back what a user and the host would see.
#pragma once

#include "host/host_shell.h"
#include "port/win_display.h"

#include <cstdint>
#include <string>
#include <vector>

struct HarnessOptions {
    std::string card;
    int width = 800;
    int height = 480;
    std::string logFolder; // optional
};

// Starts the program on a thread of its own; returns a HostShellResult (0 = running).
int HarnessStart(const HarnessOptions& options);
// Moves the virtual clock forward, letting the program settle after every step.
void HarnessAdvance(uint32_t ms);
// Waits (real time) until the program is idle; false on a time-out.
bool HarnessSettle();
void HarnessTap(int x, int y);
void HarnessPen(int kind, int x, int y);
void HarnessKey(unsigned vk);
std::vector<uint16_t> HarnessFrame(int* width, int* height);
std::vector<port::MessageBoxRecord> HarnessMessageBoxes();
std::vector<HostMessage> HarnessHostMessages();
// True while the program's entry has not returned.
bool HarnessRunning();
// Asks the program to close (when it still runs), waits for its entry to return and tears
// the host down. Returns the entry's result through entryResult; false when it did not end.
bool HarnessStop(int32_t* entryResult);
