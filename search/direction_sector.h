// Which of eight direction sectors a point lies in, seen from an origin: around-point results
// and the user cameras' warnings use it.
#pragma once

#include <cstdint>

// Sectors counted from south through east; the four main ones are 9 degrees wide.
enum DirectionSectorId : int32_t {
    SECTOR_SOUTH = 0,
    SECTOR_SOUTH_EAST = 1,
    SECTOR_EAST = 2,
    SECTOR_NORTH_EAST = 3,
    SECTOR_NORTH = 4,
    SECTOR_NORTH_WEST = 5,
    SECTOR_WEST = 6,
    SECTOR_SOUTH_WEST = 7,
};

// The sector of (x, y) from (originX, originY), turned by heading (degrees counter-clockwise
// from east, as the car's) unless heading is -1; -1 when the point is the origin.
int32_t DirectionSector(int32_t x, int32_t y, int32_t originX, int32_t originY, int16_t heading);
