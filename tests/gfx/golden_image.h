// Small expected images kept beside the tests: a palette of RGB565 colours, one character each,
// and one text row per pixel row, so a diff shows where pixels moved.
#pragma once

#include <cstdint>
#include <string>

// Compares the w x h pixels (pitch in pixels) with golden/<name>.gld. With NAVI_UPDATE_GOLDEN=1
// in the environment the file is written instead. Returns an empty text on a match, else what
// differs.
std::string CheckGolden(const char* name, const uint16_t* pixels, int32_t w, int32_t h,
                        int32_t pitch);
// The same with the images in <source>/<folder>/<name>.gld.
std::string CheckGoldenIn(const char* folder, const char* name, const uint16_t* pixels, int32_t w,
                          int32_t h, int32_t pitch);
