/*
 * Serialises the recogniser's tables into one byte string and offers helpers that fill those
 * tables class by class. The sections follow each other without padding or section headers, so
 * their order and sizes are the format. The vectors are written at whatever length they have;
 * start from InertHwrModelSpec, which sizes the class tables, before setting single classes.
 */
#include "tools/hwrkit/hwr_model_writer.h"

#include "platform/le_bytes.h"

#include <algorithm>
#include <cstring>

namespace {
// Low byte first whatever the host's byte order: 0x4E00 is stored as 00 4E.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}
} // namespace

std::vector<uint8_t> BuildHwrModelBlob(const HwrModelSpec& spec) {
    std::vector<uint8_t> b(HWR_MODEL_MAGIC, HWR_MODEL_MAGIC + sizeof HWR_MODEL_MAGIC);
    Put32(b, HWR_CLASSES);
    for (int32_t g = 0; g < HWR_GROUPS; ++g) {
        Put16(b, kHwrGroupMask[g]);
        b.push_back(uint8_t(kHwrStrokeLimit[g]));
    }
    // Only the first kHwrStrokeLimit[g] entries of a row are written, although each row has room
    // for HWR_MAX_STROKE_LIMIT; a reader needs the limits above to find where a group ends.
    for (int32_t g = 0; g < HWR_GROUPS; ++g)
        for (int32_t s = 0; s < kHwrStrokeLimit[g]; ++s)
            Put16(b, uint16_t(spec.offsets[g][s]));
    for (int32_t v : spec.bias)
        Put32(b, uint32_t(v));
    for (const auto& row : spec.product)
        for (int16_t v : row)
            Put16(b, uint16_t(v));
    b.insert(b.end(), spec.projection.begin(), spec.projection.end());
    b.insert(b.end(), spec.templates.begin(), spec.templates.end());
    for (uint16_t c : spec.mainCodes)
        Put16(b, c);
    for (uint16_t c : spec.tradCodes)
        Put16(b, c);
    for (uint16_t c : spec.simpCodes)
        Put16(b, c);
    // Both lists are cut to the shorter length, because a single count precedes them and entry i
    // of one pairs with entry i of the other.
    size_t pairs = std::min(spec.speech.size(), spec.water.size());
    Put16(b, uint16_t(pairs));
    for (size_t i = 0; i < pairs; ++i)
        Put16(b, uint16_t(spec.speech[i]));
    for (size_t i = 0; i < pairs; ++i)
        Put16(b, uint16_t(spec.water[i]));
    return b;
}

HwrModelSpec InertHwrModelSpec() {
    HwrModelSpec spec;
    for (int32_t g = 0; g < HWR_GROUPS; ++g)
        SetHwrGroupStrokes(spec, g, {});
    spec.projection.assign(size_t(HWR_RAW_FEATURES) * HWR_FEATURES, 0);
    spec.templates.assign(size_t(HWR_PACKED) * HWR_CLASSES, 0xFF);
    spec.mainCodes.assign(HWR_CLASSES, 0);
    spec.tradCodes.assign(HWR_TRAD_CLASSES, 0);
    spec.simpCodes.assign(HWR_SIMP_CLASSES, 0);
    return spec;
}

// Stores running starts, so that classes with s strokes fill offsets[s - 1] up to, but not
// including, offsets[s]. With start 100, limit 5 and counts {2, 3} the row becomes 100, 102, 105,
// 105, then the start of the next group: two classes with one stroke, three with two, none with
// three and the rest with four.
void SetHwrGroupStrokes(HwrModelSpec& spec, int32_t group, const std::vector<int32_t>& counts) {
    int32_t limit = kHwrStrokeLimit[group], at = kHwrGroupStart[group];
    for (int32_t s = 0; s < limit - 1; ++s) {
        spec.offsets[group][s] = int16_t(at);
        if (size_t(s) < counts.size()) at += counts[size_t(s)];
    }
    spec.offsets[group][limit - 1] = int16_t(kHwrGroupStart[group + 1]);
    // Classes not counted stay at the top stroke count.
    (void)at;
}

void SetHwrTemplate(HwrModelSpec& spec, int32_t classIndex, const uint8_t* packed48) {
    // The tables run byte by byte, not class by class, so the 48 bytes of a class lie HWR_CLASSES
    // apart: byte 2 of class 5 is at 2 * 21,384 + 5 = 42,773.
    for (int32_t k = 0; k < HWR_PACKED; ++k)
        spec.templates[size_t(k) * HWR_CLASSES + size_t(classIndex)] = packed48[k];
}

void SetHwrClassCode(HwrModelSpec& spec, int32_t classIndex, uint16_t code) {
    spec.mainCodes[size_t(classIndex)] = code;
    // The other two tables cover only part of the classes: this one starts at class 0, the next at
    // the first class of group 2, hence the subtraction. Classes outside a table leave it
    // untouched.
    if (classIndex < HWR_TRAD_CLASSES) spec.tradCodes[size_t(classIndex)] = code;
    if (classIndex >= kHwrGroupStart[2] && classIndex < kHwrGroupStart[3])
        spec.simpCodes[size_t(classIndex - kHwrGroupStart[2])] = code;
}
