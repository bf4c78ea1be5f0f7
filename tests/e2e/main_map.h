// What the end-to-end tests of the main map share: places of the sample skin, a part of the
// presented frame and the head unit's device volume.
#pragma once

#include "tests/harness/harness.h"

#include "port/win_sound.h"

#include <gtest/gtest.h>

#include <vector>

// Places of the sample skin (tools/skinkit/sample_skin.txt, landscape).
struct Box {
    int x, y, w, h;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};
constexpr Box kVolumeButton{12, 280, 60, 50};
constexpr Box kSlider{660, 70, 40, 180};
constexpr Box kViewMode{728, 68, 60, 60};
constexpr Box kScale{728, 136, 60, 48};

// The pixels of box b of the presented frame, row by row.
inline std::vector<uint16_t> Region(const Box& b) {
    int w = 0, h = 0;
    std::vector<uint16_t> frame = HarnessFrame(&w, &h), out;
    for (int y = b.y; y < b.y + b.h && y < h; ++y)
        for (int x = b.x; x < b.x + b.w && x < w; ++x)
            out.push_back(frame[size_t(y) * w + x]);
    return out;
}

// The customer library's device volume, one channel.
inline uint32_t DeviceVolume() {
    win::DWORD v = 0;
    win::waveOutGetVolume(nullptr, &v);
    return v & 0xFFFF;
}

// The main map follows the car, which positioning puts on its road only after the first paint
// (no fix asks for a paint then): the night key, pressed twice, draws the map once more in full
// where the car now is, so that later frames are compared with a map drawn at the same place.
inline void DrawTheMapWhereTheCarIs() {
    constexpr unsigned kNightKey = 122; // F11
    HarnessKey(kNightKey);
    HarnessKey(kNightKey);
}
