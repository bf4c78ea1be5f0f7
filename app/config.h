// Loading the configuration (core/config.h holds the record): the file is found, read, checked and
// parsed once before the window exists.
#pragma once

#include "core/config.h"

#include <cstddef>
#include <cstdint>

// Reads, checks and parses the configuration file into g_NaviConfig. 1 when parsed; 0 after
// showing the message box that says why not.
int LoadConfiguration();
// Finds and reads the file; returns the header's entry count (0 on failure) and leaves the
// plain text (CONFIG_PLAIN_BYTES) in *plainText.
int ReadNaviConfigFile(const uint8_t** plainText);
void ApplyGestureTuning();

// Parses the plain text (count entries of 80 bytes, plainBytes long) into cfg and the
// separate globals, applying every clamp rule. count must be CONFIG_ENTRY_COUNT.
void ParseConfigEntries(NaviConfig* cfg, const uint8_t* plain, size_t plainBytes, int count);

// Gesture tuning values kept beside the recogniser; ApplyGestureTuning sets them.
struct GestureTuningValues {
    int32_t StrokeSize; // 400 by default
    int32_t MarginA;    // 15
    int32_t MarginB;    // 20
    float Ratio;        // 0.5
};
extern GestureTuningValues g_GestureTuning;
