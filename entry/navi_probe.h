// What the end-to-end tests read of a running program that they otherwise see only from outside
// (its window, its log, the host's calls): the GPS intake's state. Exported beside the entry.
#pragma once

#include "locate/gps/gps_fix.h"

#include <cstdint>

struct NaviGpsProbe {
    uint16_t gpsFixState; // MainSettings.GpsFixState
    uint16_t dateYear;    // MainSettings.CurrentDate
    int8_t dateMonth;
    int8_t dateDay;
    int32_t clockSynced; // the clock was set from GPS time this run
    SatelliteTable satellites;
};

// Copies the state into *out (1), or 0 before the settings exist. Call it on the program's
// main thread (the harness's HarnessOnMain), which alone writes that state.
extern "C" int32_t NaviProbeGps(NaviGpsProbe* out);
