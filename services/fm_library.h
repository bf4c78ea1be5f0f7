// The head unit's FM transmitter library (NaviResFile\RaruDI.dll): its five entries, bound all or
// none at start-up, and tuning the transmitter to a station entry of the district table.
// Main thread.
#pragma once

#include <cstdint>

struct FmLibrary {
    void* module;
    int32_t (*GetFMStatus)();        // 1 on, 0 off
    int32_t (*OpenFM)();             // 1 when it could be switched on
    void (*SetFMRate)(uint32_t khz); // frequency in kHz
    void (*FM_GetVersion)();         // resolved, never called
    void (*FM_Reserve)();            // resolved, never called
};

// Loads "<program folder>\NaviResFile\RaruDI.dll" and binds its entries in slot order; at the
// first one missing the library goes back and none is bound. 1 when bound.
int32_t LoadFmLibrary();
void UnloadFmLibrary();
// Null while no library is bound.
const FmLibrary* GetFmLibrary();

// The frequency word of a 172-byte station entry in 0.1 MHz (875 = 87.5 MHz).
uint32_t FmEntryFrequency(const uint8_t* entry);
// Tunes the transmitter to one station entry: switched on first when it reports off, the rate
// set only when it is on (frequency x 100 kHz) and fits 32 bits. Nothing without a library or an
// entry.
void FmApplyFrequency(const uint8_t* entry);
