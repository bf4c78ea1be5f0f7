// The world grid of map cells: seven levels (1 finest .. 7 the whole world), one 32-bit id per
// cell counted from the south-west corner, west to east then south to north. Coordinates are
// map units of 1/3,600,000 degree. Also the coarser page grid of the cell index, the level-6
// "top" grid, and the listings of the cells under a rectangle or polygon (level-1 listings go
// through the cell index so that they name the cells that really hold data).
#pragma once

#include <cstdint>

struct GeoPoint;
struct MapInstance;

constexpr int32_t WORLD_X0 = -648000000;
constexpr int32_t WORLD_X1 = 648000000;
constexpr int32_t WORLD_Y0 = -288000000;
constexpr int32_t WORLD_Y1 = 288000000;
constexpr int32_t CELL_BORDER_UNITS = 3; // "near a border"

int32_t CellLevelCount();
void CellSizeAtLevel(int32_t level, int32_t* width, int32_t* height);
void GetWorldRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
int32_t CellIdAtPoint(int32_t level, int32_t x, int32_t y);
int32_t GetCellIdAtPoint(int32_t level, int32_t x, int32_t y, int32_t* id);
int32_t CellLevel(int32_t id);
int32_t CellRect(int32_t id, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
int32_t CellIdAtLevel(int32_t level, int32_t id, int32_t* result);
int32_t CellsNearPoint(int32_t level, int32_t x, int32_t y, int32_t* cell, int32_t* near1,
                       int32_t* near2, int32_t* near3);
int32_t EdgeCode(int32_t id, int32_t x, int32_t y);
int32_t NeighbourCell(int32_t id, int32_t direction);
int32_t NeighbourAtPoint(int32_t id, int32_t x, int32_t y, int32_t* result);
int32_t NeighbourAcrossBorder(int32_t id, int32_t x, int32_t y);
int32_t PageKey(int32_t level, int32_t x, int32_t y);
int32_t PageFromKey(int32_t key, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
void TopGridPosition(int32_t x, int32_t y, int32_t* column, int32_t* row);
// Level-6 cell id of the top grid at the point, -1 outside the world.
int32_t TopKeyAtPoint(int32_t x, int32_t y);
int32_t ScaleToCellLevel(int32_t scale, int32_t* level);
int32_t CellLevelToScale(int32_t level, int32_t* scale);
int32_t CellIdForScale(int32_t x, int32_t y, int32_t scale, int32_t* id);
int32_t IsLevelAligned(int32_t id, int32_t level);
int32_t CellsPerParent(int32_t id, int32_t level);
int32_t CellInParentByIndex(int32_t id, int32_t level, int32_t index);
// The level-2 cell at a level-1 cell's south-west corner (the id itself for other levels).
int32_t ParentCellOf(int32_t id);

// Listings. mode names the layer file whose index decides about level-1 cells: 0 role 0,
// 1 role 1, 2 role 2. With a list, *count is its capacity on entry.
int32_t ListCellsInRectPlain(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t* count, int32_t* list);
int32_t ListCellsInRect(int32_t mode, int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t* count, int32_t* list);
int32_t ListCellsInPolygon(int32_t mode, int32_t level, int32_t pointCount, const GeoPoint* points,
                           int32_t* count, int32_t* list);
void OrderCachedCellsFirst(const MapInstance* instance, int32_t* list, int32_t count);
int32_t ListCellsAroundPoint(int32_t x, int32_t y, int32_t radiusM, int32_t levelA, int32_t levelB,
                             int32_t* list, int32_t capacity);
