// The start-up progress bar: small blocks on the splash that grow while the system comes up,
// with a marker riding at the bar's end.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t PROGRESS_BLOCK_W = 10;
constexpr int32_t PROGRESS_BLOCK_H = 14;
constexpr int32_t PROGRESS_BAR_X = 215;
constexpr int32_t PROGRESS_BAR_Y = 424;
constexpr int32_t PROGRESS_BLOCK_STEP = 12;
constexpr int32_t PROGRESS_MARKER_W = 14;
constexpr int32_t PROGRESS_MARKER_H = 15;
constexpr int32_t PROGRESS_MARKER_X = 213;
constexpr int32_t PROGRESS_MARKER_Y_LOW = 408;
constexpr int32_t PROGRESS_MARKER_Y_HIGH = 393;
constexpr uint16_t PROGRESS_KEY_565 = 0xF81F; // 0xFF00FF

// The built-in pictures, RGB565 with 0xF81F where the surface shows through.
extern const std::array<uint16_t, PROGRESS_BLOCK_W * PROGRESS_BLOCK_H> g_ProgressBlock;
extern const std::array<uint16_t, PROGRESS_MARKER_W * PROGRESS_MARKER_H> g_ProgressMarkerLow;
extern const std::array<uint16_t, PROGRESS_MARKER_W * PROGRESS_MARKER_H> g_ProgressMarkerHigh;

// Draws progress state n (n blocks) and presents it, then pauses (SplashDelayMs / 31) x n ms.
// Nothing at all unless NaviConfig.ShowStartupProgress is 1.
void StartupProgress(int32_t n);
