// Direction sectors: the four main directions are 9 degrees wide, the diagonals 81; angles
// use the unit's 3.14 in place of pi, which moves a boundary by a few hundredths of a degree.
#include <gtest/gtest.h>

#include "search/direction_sector.h"

namespace test_direction_sector {

TEST(DirectionSectorTest, SectorsAroundTheOrigin) {
    struct Case {
        int32_t dx, dy;
        int16_t heading;
        int32_t sector;
    } cases[] = {
        {0, 0, -1, -1},       // the origin itself
        {0, 500, -1, 4},      // north
        {0, -500, -1, 0},     // south
        {500, 0, -1, 2},      // east
        {-500, 0, -1, 6},     // west
        {1000, 1000, -1, 3},  // north-east
        {-1000, 1000, -1, 5}, // north-west
        {-1000, -1000, -1, 7},
        {1000, -1000, -1, 1},
        {1000, 70, -1, 2}, // 4 degrees off east: still east
        {1000, 90, -1, 3}, // 5.1 degrees: north-east
        // 85.98 degrees: 86.02 in the unit's degrees, so north and not north-east.
        {7011, 99754, -1, 4},
        // Relative to a heading: straight ahead is "east", behind "west".
        {1000, 1000, 45, 2},
        {-1000, -1000, 45, 6},
        {1000, 1, 90, 0},     // on the right of a car heading north
        {1000, 1, 270, 4},    // on its left when it heads south
        {1000, -200, 0, 1},   // south-east
        {1000, 1, 32000, -1}, // a heading far beyond a turn places nothing
        {500, 0, 90, 2},      // points on an axis are placed without the heading
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            DirectionSector(400000000 + c.dx, 100000000 + c.dy, 400000000, 100000000, c.heading),
            c.sector)
            << c.dx << ", " << c.dy << " heading " << c.heading;
}

} // namespace test_direction_sector
