// Vaduz, the sample card's default position, in map units: the map and render fixtures' centre.
#pragma once

#include <cstdint>

constexpr int32_t kVaduzX = 419475240;
constexpr int32_t kVaduzY = 169707600;
