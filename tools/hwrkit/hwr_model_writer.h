// Writes the recogniser's model blob (layout in hwr/hwr_model.h) from its tables, and the
// synthetic models of the tests: every class inert unless a test gives it a template.
#pragma once

#include "hwr/hwr_model.h"

#include <cstdint>
#include <vector>

struct HwrModelSpec {
    int16_t offsets[HWR_GROUPS][HWR_MAX_STROKE_LIMIT] = {};
    int32_t bias[HWR_FEATURES] = {};
    int16_t product[16][256] = {};
    std::vector<uint8_t> projection;    // 960 rows of 96 codes
    std::vector<uint8_t> templates;     // 48 tables of 21,384 bytes, table after table
    std::vector<uint16_t> mainCodes;    // 21,384
    std::vector<uint16_t> tradCodes;    // 16,275
    std::vector<uint16_t> simpCodes;    // 2,777
    std::vector<int16_t> speech, water; // pair lists, without the end mark
};

std::vector<uint8_t> BuildHwrModelBlob(const HwrModelSpec& spec);

// Every class inert: code 0, every nibble 15, each group's classes at its top stroke count; a
// zero projection (every feature 128).
HwrModelSpec InertHwrModelSpec();
// Puts the classes of a group into stroke bins: counts[s - 1] classes with s strokes, from the
// group's start; the rest of the group stays at its top stroke count.
void SetHwrGroupStrokes(HwrModelSpec& spec, int32_t group, const std::vector<int32_t>& counts);
// A class's 48 packed bytes (nibbles of its 96 values) and its code in all three tables.
void SetHwrTemplate(HwrModelSpec& spec, int32_t classIndex, const uint8_t* packed48);
void SetHwrClassCode(HwrModelSpec& spec, int32_t classIndex, uint16_t code);
