/*
 * Checks the arithmetic that numbers map cells and finds their way around: point to cell id, id to
 * level and rectangle, neighbours, parents, and scale to level. Expected ids are either fixed
 * numbers around one point in Vaduz or offsets from an id computed there, so a change to the
 * numbering shows up as a shifted id. Ids run on from coarse levels to fine ones, row by row from
 * the south-west. The scale test alone sets up a map instance, because the mode it switches lives
 * there.
 */
#include "mapdb/cell_grid.h"

#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "tests/mapdb/vaduz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace test_cell_grid {

// Level 1 ids start at 5898205 with 11520 cells to a row, so 76202733 is column 9488, row 6102.
// Dividing both by 4 gives column 2372, row 1525 on level 2, which starts at 368605 with 2880 to a
// row: 4762977.
TEST(CellGrid, VaduzCellsPagesAndTopKey) {
    EXPECT_EQ(CellIdAtPoint(1, kVaduzX, kVaduzY), 76202733);
    EXPECT_EQ(CellIdAtPoint(2, kVaduzX, kVaduzY), 4762977);
    EXPECT_EQ(PageKey(2, kVaduzX, kVaduzY), 200740047);
    EXPECT_EQ(TopKeyAtPoint(kVaduzX, kVaduzY), 44);
    EXPECT_EQ(ParentCellOf(76202733), 4762977);
    int32_t x0, y0, x1, y1;
    EXPECT_EQ(CellRect(76202733, &x0, &y0, &x1, &y1), 1);
    EXPECT_LE(x0, kVaduzX);
    EXPECT_GT(x1, kVaduzX);
    EXPECT_EQ(x1 - x0, 112500);
    EXPECT_EQ(y1 - y0, 75000);
    EXPECT_EQ(PageFromKey(200740047, &x0, &y0, &x1, &y1), 2);
    EXPECT_EQ(PageKey(2, x0, y0), 200740047);
}

TEST(CellGrid, LevelsOfIds) {
    // The ids sit on both sides of the level boundaries: 5898204 is the last of level 2 and
    // 5898205 the first of level 1.
    struct Case {
        int32_t id, level;
    } cases[] = {
        {1, 7},          {2, 6},           {54, 6},      {55, 5},      {1404, 5},     {1405, 4},
        {23005, 3},      {368605, 2},      {5898204, 2}, {5898205, 1}, {94371804, 1}, {94371805, 0},
        {1509949404, 0}, {1509949405, -1}, {0, -1},      {-5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellLevel(c.id), c.level) << c.id;
    EXPECT_EQ(CellIdAtPoint(6, WORLD_X0, WORLD_Y0), 1); // shared with the world cell
    // Level 0 ids have a level, yet no point lookup yields one.
    EXPECT_EQ(CellIdAtPoint(0, 0, 0), -1);
    EXPECT_EQ(CellIdAtPoint(1, WORLD_X1 + 1, 0), -1);
    int32_t x0, y0, x1, y1;
    EXPECT_EQ(CellRect(94371805, &x0, &y0, &x1, &y1), 0); // level 0: the world rectangle
    EXPECT_EQ(x0, WORLD_X0);
    EXPECT_EQ(y1, WORLD_Y1);
    int32_t w, h;
    CellSizeAtLevel(0, &w, &h);
    EXPECT_EQ(w, 1296000000);
}

TEST(CellGrid, NeighboursAndEdges) {
    int32_t id = CellIdAtPoint(1, kVaduzX, kVaduzY);
    int32_t x0, y0, x1, y1;
    CellRect(id, &x0, &y0, &x1, &y1);
    // World width over cell width: 1296000000 / 112500. Adding this to an id moves one row north.
    const int32_t cols = 11520;
    struct Case {
        int32_t direction, expected;
    } cases[] = {{0, id + cols}, {1, id + cols + 1},
                 {2, id + 1},    {3, id - cols + 1},
                 {4, id - cols}, {5, id - cols - 1},
                 {6, id - 1},    {7, id + cols - 1},
                 {8, id},        {9, -1},
                 {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(NeighbourCell(id, c.direction), c.expected) << c.direction;
    // Codes 0 to 7 match the directions above, clockwise from north. A point 2 units from the west
    // side is near it (6), one 3 units away is not (9).
    struct Edge {
        int32_t x, y, code;
    } edges[] = {
        {x0 + 100, y0 + 100, 8}, {x1 - 1, y1 - 1, 1},   {x1 - 1, y0 + 1, 3},
        {x0 + 1, y0 + 1, 5},     {x0 + 1, y1 - 1, 7},   {x0 + 100, y1 - 2, 0},
        {x1 - 2, y0 + 100, 2},   {x0 + 100, y0 + 2, 4}, {x0 + 2, y0 + 100, 6},
        {x0 + 3, y0 + 100, 9}, // exactly 3 units inside: neither inside nor near
    };
    for (const Edge& e : edges)
        EXPECT_EQ(EdgeCode(id, e.x, e.y), e.code) << e.x - x0 << "," << e.y - y0;
    EXPECT_EQ(NeighbourAcrossBorder(id, x0 + 100, y1 - 1), id + cols);
    EXPECT_EQ(NeighbourAcrossBorder(id, x0 + 100, y0 + 100), -1);
    EXPECT_EQ(NeighbourCell(1, 0), -1); // the world has no neighbour
}

TEST(CellGrid, ScalesAndLevels) {
    struct Case {
        int32_t scale, mode1, mode0;
    } cases[] = {{10000, 1, 1},    {10001, 2, 2},    {200000, 3, 3},   {1000001, 5, 5},
                 {4000000, 5, 5},  {4000001, 6, 5},  {4500000, 6, 5},  {5000001, 6, 6},
                 {15000000, 6, 6}, {15000001, 7, 6}, {20000000, 7, 6}, {20000001, 7, 7}};
    // The mode is the map instance's (1 without one).
    static NavContext nav;
    static std::vector<uint8_t> memory(sizeof(MapInstance) + 16);
    // Rounds the address up to a multiple of 16; the 16 spare bytes keep the whole instance inside
    // the buffer.
    nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15));
    nav.mapInstanceSize = sizeof(MapInstance);
    ASSERT_EQ(InitMapDatabase(&nav), 0);
    EXPECT_EQ(SetScaleLevelMode(2), MAPDB_BAD_ARGUMENT);
    for (int32_t mode : {1, 0}) {
        ASSERT_EQ(SetScaleLevelMode(mode), 0);
        for (const Case& c : cases) {
            int32_t level = 0;
            EXPECT_EQ(ScaleToCellLevel(c.scale, &level), mode == 1 ? c.mode1 : c.mode0)
                << c.scale << " mode " << mode;
            EXPECT_EQ(level, mode == 1 ? c.mode1 : c.mode0) << c.scale;
        }
    }
    FreeMapDatabase();
    // With the instance gone the answer is mode 1's, although the loop left mode 0 set. The level
    // output may be null.
    EXPECT_EQ(ScaleToCellLevel(4500000, nullptr), 6);
    int32_t scale = 0;
    EXPECT_EQ(CellLevelToScale(3, &scale), 200000);
    EXPECT_EQ(CellLevelToScale(9, &scale), 1000);
}

TEST(CellGrid, ParentsAndChildren) {
    int32_t parent = CellIdAtPoint(2, kVaduzX, kVaduzY);
    EXPECT_EQ(CellsPerParent(CellIdAtPoint(1, kVaduzX, kVaduzY), 2), 16);
    EXPECT_EQ(CellsPerParent(parent, 1), 1);
    EXPECT_EQ(CellsPerParent(parent, 9), -1);
    int32_t x0, y0, x1, y1;
    CellRect(parent, &x0, &y0, &x1, &y1);
    int32_t first = CellIdAtPoint(1, x0, y0);
    EXPECT_EQ(CellInParentByIndex(first, 2, 0), first);
    // Sixteen children lie 4 by 4, counted eastwards and then north: index 5 is row 1, column 1.
    EXPECT_EQ(CellInParentByIndex(first, 2, 5), first + 11520 + 1);
    EXPECT_EQ(CellInParentByIndex(first, 2, 15), first + 3 * 11520 + 3);
    EXPECT_EQ(CellInParentByIndex(first, 2, 16), -1);
    EXPECT_EQ(CellInParentByIndex(parent, 1, 3), first); // finer: the south-west cell
    EXPECT_EQ(IsLevelAligned(first, 2), 1);
    EXPECT_EQ(IsLevelAligned(first + 1, 2), 0);
    int32_t r = 0;
    EXPECT_EQ(CellIdAtLevel(2, first + 11520 + 3, &r), parent);
    // Column 4 is already past the parent's four columns, so it belongs to the next parent east.
    EXPECT_EQ(CellIdAtLevel(2, first + 4, &r), parent + 1);
}

TEST(CellGrid, PlainListingLeavesOutCellsTouchingTheFarEdges) {
    int32_t id = CellIdAtPoint(1, kVaduzX, kVaduzY);
    int32_t x0, y0, x1, y1;
    CellRect(id, &x0, &y0, &x1, &y1);
    int32_t list[16];
    int32_t count = 16;
    // Exactly one cell wide and two high: the east neighbour starts at x1, beyond x1 - 3.
    EXPECT_EQ(ListCellsInRectPlain(1, x0, y0, x1, y1 + 75000, &count, list), 2);
    EXPECT_EQ(list[0], id);
    EXPECT_EQ(list[1], id + 11520);
    count = 16;
    // A rectangle of a single point is valid; one with west and east swapped is refused.
    EXPECT_EQ(ListCellsInRectPlain(1, x0 + 5, y0 + 5, x0 + 5, y0 + 5, &count, list), 1);
    EXPECT_EQ(ListCellsInRectPlain(1, x1, y0, x0, y1, &count, list), -1);
    count = 1; // the list's room bounds the listing
    EXPECT_EQ(ListCellsInRectPlain(1, x0, y0, x1 + 112500, y1, &count, list), 1);
}

} // namespace test_cell_grid
