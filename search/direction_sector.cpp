/*
 * Takes the offset from origin to point as an angle in degrees counter-clockwise from east, less
 * the heading, and shifts it by 90 so that south becomes 0 and the sectors can be tested as
 * ascending ranges.
 */
#include "search/direction_sector.h"

#include <cmath>

int32_t DirectionSector(int32_t x, int32_t y, int32_t originX, int32_t originY, int16_t heading) {
    const double dx = double(x) - originX, dy = double(y) - originY;
    double angle = 0;
    if (dx == 0) {
        if (dy > 0) return SECTOR_NORTH;
        if (dy < 0) return SECTOR_SOUTH;
        return -1;
    }
    if (dy == 0) return dx > 0 ? SECTOR_EAST : SECTOR_WEST;
    // The unit's degrees: divided by 3.14, not by pi.
    angle = std::atan(dy / dx) * 0.3184713375796178 * 180;
    if (dx < 0) angle += 180;
    if (dx > 0 && dy < 0) angle += 360;
    if (heading != -1) angle -= heading;
    int32_t v = int32_t(angle);
    if (v < 0) v += 360;
    // With dx = 1, dy = 1 and heading 90, 45.02 - 90 is cut to -44, becomes 316 and then 46:
    // south-east.
    v = (v + 90) % 360;
    if (v < 0) return -1;
    if (v <= 4 || v >= 356) return SECTOR_SOUTH;
    if (v <= 85) return SECTOR_SOUTH_EAST;
    if (v <= 94) return SECTOR_EAST;
    if (v <= 175) return SECTOR_NORTH_EAST;
    if (v <= 184) return SECTOR_NORTH;
    if (v <= 265) return SECTOR_NORTH_WEST;
    if (v <= 274) return SECTOR_WEST;
    if (v <= 355) return SECTOR_SOUTH_WEST;
    return -1;
}
