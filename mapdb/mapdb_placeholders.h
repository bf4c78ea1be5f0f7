// Placeholders for map-database reads that are not built yet, under the names they will have.
// Each reads nothing and says so. A line goes away when its part lands.
#pragma once

#include <cstdint>

// A junction picture as the picture store reads it.
struct JunctionPicture {
    int32_t id;
    int16_t width, height;
    uint32_t size; // bytes read
};

// Reads the next manoeuvre's picture (day or night) into buffer; 0 when one was read. The
// picture store is not open for it: 205, no picture.
int32_t ReadJunctionPicture(uint8_t* buffer, uint32_t capacity, int32_t night,
                            JunctionPicture* out);
