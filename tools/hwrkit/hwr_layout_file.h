// The class layout the model builder trains: one line per template class (hwr_layout.py writes
// it), "class group strokes written main traditional simplified" in decimal code points (the
// written character is 0 for an inert class), then "speech" and "water" lines of class indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HwrLayoutClass {
    int32_t group = 0;
    int32_t strokes = 0;
    uint16_t written = 0;
    uint16_t main = 0, trad = 0, simp = 0;
};

struct HwrLayout {
    std::vector<HwrLayoutClass> classes; // 21,384
    std::vector<int16_t> speech, water;
};

// False with a message on stderr when the file is missing or off the class layout.
bool ReadHwrLayout(const std::string& path, HwrLayout* layout);
