// Place descriptions' district look-ups: the district path at a position (province, city and
// county names, with a one-entry cache) and the district at the last GPS fix.
#pragma once

#include <cstdint>

constexpr int32_t DISTRICT_PATH_NAME_CHARS = 128; // of each name buffer, its 0 included
constexpr int32_t DISTRICT_PATH_CACHE_METRES = 67;

// The district code at the position, or -1; the names (each at most 127 characters and its 0)
// province first, empty where the path has no such level, and the number of levels found.
// Within 67 m of the position asked before, the cached answer.
int32_t DistrictPathAtPoint(int32_t x, int32_t y, char16_t* province, char16_t* city,
                            char16_t* district, int32_t* levels);
// The district code at the last GPS fix, -1 without a usable fix (no source, fewer than 3
// satellites, or the settings' fix state not 0).
int32_t DescribeGpsPosition();
// Forgets the cached path (a map database started anew).
void ResetDistrictPathCache();
