// The program configuration, filled once before the window exists and read-only afterwards.
// Only the entries that the modules built so far read are here; the configuration loader
// adds the rest of the 180 entries with their parse and clamp rules.
#pragma once

#include <cstdint>

struct NaviConfig {
    int32_t UnitType;         // entry 3: card-monitor method and unit group digits
    int16_t VolumeMode;       // entry 4
    int32_t ShowMemoryStatus; // entry 71: 1 draws the free-memory line on every frame
    int32_t ReadChunkSize;    // entry 86: bytes (stored x 1,024), 0 = one read
    int32_t WriteChunkSize;   // entry 87
    int32_t ReadChunkSizeSim; // entry 88: while screen 570 or 651 is current
    int32_t ReadThrottle;     // entry 89: N x 100 + ms
    int32_t MemoryMode;       // entry 93: ones digit = strategy, /100 == 1 = report failures
};

extern NaviConfig g_NaviConfig;
