// Saving and restoring a rectangle of a surface: the button background cache and the map
// screens keep what lies under a panel and put it back.
#pragma once

#include <cstdint>

// The buffer holds h rows of w pixels. Only the part of the rectangle inside the surface is
// copied; the buffer's pixels outside it are left as they are.
void SaveScreenRect(uint16_t* buffer, int32_t x, int32_t y, int32_t w, int32_t h, int16_t surface);
void RestoreScreenRect(const uint16_t* buffer, int32_t x, int32_t y, int32_t w, int32_t h,
                       int16_t surface);
