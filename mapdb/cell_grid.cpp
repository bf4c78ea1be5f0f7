/*
 * Numbers the cells of a layered world grid and converts between points, cell ids, rectangles,
 * neighbours, parents, page keys and map scales. The calculations rest on kGrid: CellIdAtPoint
 * turns a point into an id, CellRect turns the id back into a rectangle, and the neighbour and
 * parent functions combine the two by probing a point inside the wanted cell. The listing
 * functions walk the cells under a rectangle with WalkCells. ListCells does so under the map lock,
 * with an optional index filter and polygon test, and puts cached cells first.
 */
#include "mapdb/cell_grid.h"

#include "mapdb/cell_index.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"

#include <algorithm>
#include <cstring>

namespace {

// Sizes are in map units. Ids run row by row, and from level 5 down each level starts where the
// coarser one ends: level 5 has 45 * 30 = 1,350 cells, 55 to 1404, and level 4 starts at 1405.
// Levels 6 and 7 both start at 1.
struct LevelGrid {
    int32_t width, height, columns, rows, firstId;
    int32_t pageWidth, pageHeight;
    int32_t scale;
};

// Index 0..7 by level; level 0 exists only in the id tables.
constexpr LevelGrid kGrid[8] = {
    {28125, 18750, 46080, 30720, 94371805, 900000, 600000, 1000},
    {112500, 75000, 11520, 7680, 5898205, 3600000, 2400000, 10000},
    {450000, 300000, 2880, 1920, 368605, 14400000, 9600000, 50000},
    {1800000, 1200000, 720, 480, 23005, 54000000, 36000000, 200000},
    {7200000, 4800000, 180, 120, 1405, 216000000, 144000000, 1000000},
    {28800000, 19200000, 45, 30, 55, 432000000, 288000000, 5000000},
    {144000000, 96000000, 9, 6, 1, 1296000000, 576000000, 20000000},
    {1296000000, 576000000, 1, 1, 1, 1296000000, 576000000, 50000000},
};
constexpr int64_t kLevel0LastId = 1509949404;

// Takes 64-bit values so that a probe stepped past the edge can be tested before it is narrowed.
bool InWorld(int64_t x, int64_t y) {
    return x >= WORLD_X0 && x <= WORLD_X1 && y >= WORLD_Y0 && y <= WORLD_Y1;
}

} // namespace

int32_t CellLevelCount() {
    return 7;
}

void CellSizeAtLevel(int32_t level, int32_t* width, int32_t* height) {
    // A level outside 1 to 7 gets the size of level 7.
    const LevelGrid& g = kGrid[level >= 1 && level <= 7 ? level : 7];
    if (width != nullptr) *width = g.width;
    if (height != nullptr) *height = g.height;
}

void GetWorldRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    *x0 = WORLD_X0;
    *y0 = WORLD_Y0;
    *x1 = WORLD_X1;
    *y1 = WORLD_Y1;
}

int32_t CellIdAtPoint(int32_t level, int32_t x, int32_t y) {
    if (level < 1 || level > 7 || !InWorld(x, y)) return -1;
    const LevelGrid& g = kGrid[level];
    int64_t column = (int64_t(x) - WORLD_X0) / g.width;
    int64_t row = (int64_t(y) - WORLD_Y0) / g.height;
    // Column 2 of row 1 at level 5 gives 55 + 45 + 2 = 102.
    return int32_t(g.firstId + row * g.columns + column);
}

int32_t GetCellIdAtPoint(int32_t level, int32_t x, int32_t y, int32_t* id) {
    int32_t cell = CellIdAtPoint(level, x, y);
    if (id != nullptr) *id = cell;
    return cell;
}

int32_t CellLevel(int32_t id) {
    // Id 1 also starts the numbering of level 6, so it is settled here as level 7 before the loop
    // can claim it.
    if (id == 1) return 7;
    if (id < 1 || id > kLevel0LastId) return -1;
    // Finest first: the cell walks ask mostly of level-1 cells (ids fall as levels rise).
    if (id >= kGrid[0].firstId) return 0;
    for (int32_t level = 1; level <= 6; ++level)
        if (id >= kGrid[level].firstId) return level;
    return 0;
}

int32_t CellRect(int32_t id, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    int32_t level = CellLevel(id);
    if (level < 1) {
        // Level-0 and invalid ids get the whole world, with a result of 0 or -1. A caller that
        // needs the real cell must test for at least 1.
        GetWorldRect(x0, y0, x1, y1);
        return level < 0 ? level : 0;
    }
    const LevelGrid& g = kGrid[level];
    // Undoes CellIdAtPoint: at level 5, id 102 has offset 47, hence row 1 and column 2.
    int32_t offset = id - g.firstId;
    int32_t row = offset / g.columns;
    int32_t column = offset - row * g.columns;
    *x0 = int32_t(int64_t(column) * g.width + WORLD_X0);
    *y0 = int32_t(int64_t(row) * g.height + WORLD_Y0);
    *x1 = int32_t(int64_t(*x0) + g.width);
    *y1 = int32_t(int64_t(*y0) + g.height);
    return level;
}

int32_t CellIdAtLevel(int32_t level, int32_t id, int32_t* result) {
    int32_t r = -1;
    if (CellLevel(id) == level) {
        r = id;
    } else {
        int32_t x0, y0, x1, y1;
        // The lower corner decides: a coarser level gives the enclosing cell, a finer one the
        // first cell inside id.
        if (CellRect(id, &x0, &y0, &x1, &y1) >= 1) r = CellIdAtPoint(level, x0, y0);
    }
    if (result != nullptr) *result = r;
    return r;
}

int32_t ParentCellOf(int32_t id) {
    // Ids of other levels, invalid ones included, come back unchanged.
    if (CellLevel(id) != 1) return id;
    int32_t parent;
    return CellIdAtLevel(2, id, &parent);
}

// Looks only at the two lower sides; a point close to an upper x or y side gets no neighbour for
// it. At one side near1 alone is set. In the lower corner near1 is the cell below, near2 the
// diagonal one and near3 the one to the left. Whatever is not needed or lies past the world's edge
// is -1.
int32_t CellsNearPoint(int32_t level, int32_t x, int32_t y, int32_t* cell, int32_t* near1,
                       int32_t* near2, int32_t* near3) {
    int32_t c = CellIdAtPoint(level, x, y);
    int32_t n1 = -1, n2 = -1, n3 = -1;
    int32_t x0, y0, x1, y1;
    if (c > 0 && CellRect(c, &x0, &y0, &x1, &y1) >= 1) {
        bool south = y - y0 < CELL_BORDER_UNITS;
        bool west = x - x0 < CELL_BORDER_UNITS;
        const int32_t d = CELL_BORDER_UNITS;
        if (south && west) {
            n1 = CellIdAtPoint(level, x0 + d, y0 - d);
            n2 = CellIdAtPoint(level, x0 - d, y0 - d);
            n3 = CellIdAtPoint(level, x0 - d, y0 + d);
        } else if (south) {
            n1 = CellIdAtPoint(level, x, y0 - d);
        } else if (west) {
            n1 = CellIdAtPoint(level, x0 - d, y);
        }
    }
    if (cell != nullptr) *cell = c;
    if (near1 != nullptr) *near1 = n1;
    if (near2 != nullptr) *near2 = n2;
    if (near3 != nullptr) *near3 = n3;
    return c;
}

// Codes run clockwise from 0 at the upper y side: 1 is the upper right corner, 2 right, 4 below, 6
// left, and 8 is the interior. Corners are tested before sides, since a corner point satisfies
// both. A point beyond a side counts as near it.
int32_t EdgeCode(int32_t id, int32_t x, int32_t y) {
    int32_t x0, y0, x1, y1;
    CellRect(id, &x0, &y0, &x1, &y1);
    const int64_t d = CELL_BORDER_UNITS;
    if (x - int64_t(x0) > d && int64_t(x1) - x > d && y - int64_t(y0) > d && int64_t(y1) - y > d)
        return 8;
    bool east = int64_t(x1) - x < d, west = x - int64_t(x0) < d;
    bool north = int64_t(y1) - y < d, south = y - int64_t(y0) < d;
    if (east && north) return 1;
    if (east && south) return 3;
    if (west && south) return 5;
    if (west && north) return 7;
    if (north) return 0;
    if (east) return 2;
    if (south) return 4;
    if (west) return 6;
    // Reached when the point is exactly the border width from some side and nearer than that to
    // none.
    return 9;
}

int32_t NeighbourCell(int32_t id, int32_t direction) {
    int32_t x0, y0, x1, y1;
    int32_t level = CellRect(id, &x0, &y0, &x1, &y1);
    if (direction == 8) return id;
    if (direction < 0 || direction > 7 || level < 1) return -1;
    const int64_t d = CELL_BORDER_UNITS;
    // Probe points indexed by the codes of EdgeCode, each the border width beyond the side or
    // corner. There is no wrap-around: a probe outside the world gives -1.
    const int64_t px[8] = {x0 + d, x1 + d, x1 + d, x1 + d, x0 + d, x0 - d, x0 - d, x0 - d};
    const int64_t py[8] = {y1 + d, y1 + d, y0 + d, y0 - d, y0 - d, y0 - d, y0 + d, y1 + d};
    if (!InWorld(px[direction], py[direction])) return -1;
    return CellIdAtPoint(level, int32_t(px[direction]), int32_t(py[direction]));
}

int32_t NeighbourAtPoint(int32_t id, int32_t x, int32_t y, int32_t* result) {
    // An interior point gives id itself, and code 9 gives -1.
    int32_t n = NeighbourCell(id, EdgeCode(id, x, y));
    if (result != nullptr) *result = n;
    return n;
}

// Unlike NeighbourAtPoint, this gives -1 for an interior point. At a side the point keeps its
// coordinate along that side and is pushed the border width beyond it; corners go through
// NeighbourCell.
int32_t NeighbourAcrossBorder(int32_t id, int32_t x, int32_t y) {
    int32_t code = EdgeCode(id, x, y);
    if (code == 8 || code == 9) return -1;
    if (code == 1 || code == 3 || code == 5 || code == 7) return NeighbourCell(id, code);
    int32_t x0, y0, x1, y1;
    int32_t level = CellRect(id, &x0, &y0, &x1, &y1);
    const int64_t d = CELL_BORDER_UNITS;
    int64_t px = x, py = y;
    if (code == 0) py = y1 + d;
    if (code == 4) py = y0 - d;
    if (code == 2) px = x1 + d;
    if (code == 6) px = x0 - d;
    if (!InWorld(px, py)) return -1;
    return CellIdAtPoint(level, int32_t(px), int32_t(py));
}

int32_t PageKey(int32_t level, int32_t x, int32_t y) {
    if (level < 0 || level > 7) return -1;
    const LevelGrid& g = kGrid[level];
    int64_t column = (int64_t(x) - WORLD_X0) / g.pageWidth;
    int64_t row = (int64_t(y) - WORLD_Y0) / g.pageHeight;
    // Level 3, column 5, row 7 gives 300050007. Column and row have four decimal digits each,
    // which holds even the 1,440 page columns of level 0.
    return int32_t((int64_t(level) * 10000 + column) * 10000 + row);
}

int32_t PageFromKey(int32_t key, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    // Takes apart the decimal fields packed by PageKey, so the two must change together.
    int32_t level = key / 100000000;
    int32_t column = (key / 10000) % 10000;
    int32_t row = key % 10000;
    if (level < 0 || level > 7) return -1;
    const LevelGrid& g = kGrid[level];
    *x0 = int32_t(int64_t(column) * g.pageWidth + WORLD_X0);
    *y0 = int32_t(int64_t(row) * g.pageHeight + WORLD_Y0);
    *x1 = int32_t(int64_t(*x0) + g.pageWidth);
    *y1 = int32_t(int64_t(*y0) + g.pageHeight);
    return level;
}

// The divisors are the level-6 cell sizes of kGrid and have to change with them.
void TopGridPosition(int32_t x, int32_t y, int32_t* column, int32_t* row) {
    if (!InWorld(x, y)) {
        *column = -1;
        *row = -1;
        return;
    }
    *column = int32_t((int64_t(x) - WORLD_X0) / 144000000);
    *row = int32_t((int64_t(y) - WORLD_Y0) / 96000000);
}

int32_t TopKeyAtPoint(int32_t x, int32_t y) {
    int32_t column, row;
    TopGridPosition(x, y, &column, &row);
    // Equals the level-6 cell id: column 2 of row 1 gives 9 + 2 + 1 = 12.
    return column < 0 ? -1 : row * 9 + column + 1;
}

int32_t ScaleToCellLevel(int32_t scale, int32_t* level) {
    // The mode moves only the upper limits of levels 5 and 6; the finer ones are fixed.
    int32_t mode = GetScaleLevelMode();
    int32_t l;
    if (scale < 10001)
        l = 1;
    else if (scale < 50001)
        l = 2;
    else if (scale < 200001)
        l = 3;
    else if (scale < 1000001)
        l = 4;
    else if (scale <= (mode == 0 ? 5000000 : 4000000))
        l = 5;
    else if (scale <= (mode == 0 ? 20000000 : 15000000))
        l = 6;
    else
        l = 7;
    if (level != nullptr) *level = l;
    return l;
}

int32_t CellLevelToScale(int32_t level, int32_t* scale) {
    // Up to level 4 the scale leads back to the same level through ScaleToCellLevel. The 5,000,000
    // of level 5 does so only in mode 0 and gives 6 otherwise.
    int32_t s = level >= 1 && level <= 7 ? kGrid[level].scale : 1000;
    if (scale != nullptr) *scale = s;
    return s;
}

int32_t CellIdForScale(int32_t x, int32_t y, int32_t scale, int32_t* id) {
    return GetCellIdAtPoint(ScaleToCellLevel(scale, nullptr), x, y, id);
}

int32_t IsLevelAligned(int32_t id, int32_t level) {
    int32_t x0, y0, x1, y1;
    if (CellRect(id, &x0, &y0, &x1, &y1) < 1 || level < 1 || level > 7) return 0;
    const LevelGrid& g = kGrid[level];
    // Cells nest, so the cell's own level and finer ones give 1. Of the 16 level-1 cells in a
    // level-2 cell, only the one at the lower corner is aligned to level 2.
    return (int64_t(x0) - WORLD_X0) % g.width == 0 && (int64_t(y0) - WORLD_Y0) % g.height == 0;
}

int32_t CellsPerParent(int32_t id, int32_t level) {
    if (level < 1 || level > 7) return -1;
    int32_t own = CellLevel(id);
    if (own < 1 || level <= own) return 1;
    // Level 1 within level 2 gives 4 * 4 = 16, level 5 within level 6 gives 5 * 5 = 25.
    return (kGrid[level].width / kGrid[own].width) * (kGrid[level].height / kGrid[own].height);
}

int32_t CellInParentByIndex(int32_t id, int32_t level, int32_t index) {
    int32_t own = CellLevel(id);
    if (own < 1 || level < 1 || level > 7) return -1;
    if (level == own) return id;
    int32_t x0, y0, x1, y1;
    CellRect(id, &x0, &y0, &x1, &y1);
    if (level < own) return CellIdAtPoint(level, x0, y0);
    int32_t per = kGrid[level].width / kGrid[own].width;
    int32_t perRow = kGrid[level].height / kGrid[own].height;
    // per is the number of columns and perRow the number of rows. The limit of 255 just covers the
    // 16 * 16 level-1 cells of a level-3 cell.
    if (index < 0 || index > 255 || index >= per * perRow) return -1;
    int32_t parent = CellIdAtPoint(level, x0, y0);
    int32_t px0, py0, px1, py1;
    CellRect(parent, &px0, &py0, &px1, &py1);
    // Index 6 among the level-1 cells of a level-2 cell is column 2, row 1.
    int32_t column = index % per;
    int32_t row = index / per;
    return CellIdAtPoint(own, px0 + column * kGrid[own].width, py0 + row * kGrid[own].height);
}

namespace {

// Walks the cells under a rectangle, calling visit(id) until it returns false.
template <typename Visit>
void WalkCells(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) {
    const LevelGrid& g = kGrid[level];
    // Starts at the lower side of the cell holding the corner; a start outside the world is raised
    // to its edge.
    int64_t sx =
        std::max<int64_t>(WORLD_X0, WORLD_X0 + ((int64_t(x0) - WORLD_X0) / g.width) * g.width);
    int64_t sy =
        std::max<int64_t>(WORLD_Y0, WORLD_Y0 + ((int64_t(y0) - WORLD_Y0) / g.height) * g.height);
    // A cell is visited only if the rectangle reaches at least CELL_BORDER_UNITS past its lower
    // sides, so slight overlaps are left out. The cells come column by column, and a false from
    // visit ends both loops.
    for (int64_t x = sx; x <= int64_t(x1) - CELL_BORDER_UNITS && x < WORLD_X1; x += g.width)
        for (int64_t y = sy; y <= int64_t(y1) - CELL_BORDER_UNITS && y < WORLD_Y1; y += g.height)
            if (!visit(CellIdAtPoint(level, int32_t(x), int32_t(y)))) return;
}

} // namespace

int32_t ListCellsInRectPlain(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t* count, int32_t* list) {
    if (level < 1 || level > 7 || x0 > x1 || y0 > y1) return -1;
    // count brings the capacity in and takes the number out. Without a list or capacity all cells
    // are counted; otherwise the walk stops when the list is full, so a result equal to the
    // capacity may mean there were more.
    int32_t capacity = list != nullptr && count != nullptr ? *count : 0;
    int32_t n = 0;
    // A single point bypasses WalkCells, whose border rule could leave it without a cell.
    if (x0 == x1 && y0 == y1) {
        if (capacity >= 1) list[0] = CellIdAtPoint(level, x0, y0);
        n = 1;
    } else {
        WalkCells(level, x0, y0, x1, y1, [&](int32_t id) {
            if (list != nullptr && capacity >= 1) {
                if (n >= capacity) return false;
                list[n] = id;
            }
            ++n;
            return true;
        });
    }
    if (count != nullptr) *count = n;
    return n;
}

namespace {

int32_t ListCells(int32_t mode, int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t* count, int32_t* list, int32_t pointCount, const GeoPoint* points) {
    int32_t capacity = 0;
    if (list != nullptr) {
        if (count == nullptr || *count < 1) return -1;
        capacity = *count;
        // Cleared before the remaining checks, so a call that fails on them leaves zeros and a
        // count of 0.
        std::memset(list, 0, sizeof(int32_t) * size_t(capacity));
        *count = 0;
    }
    // Mode 2 lists level-1 cells in place of level-2 ones, which also puts them under the index
    // filter.
    if (level == 2 && mode == 2) level = 1;
    if (level < 1 || level > 7 || x0 > x1 || y0 > y1) return -1;
    MapInstance* instance = GetMapInstance();
    // From here on each return has to pass LeaveMapLock first.
    if (instance == nullptr || EnterMapLock(instance) != 0) return -1;
    bool filtered = level == 1 && mode >= 0 && mode <= 2;
    int32_t seen = 0;
    int32_t n = 0;
    // Returns false, ending the walk, once the list is full. Without a list cells are counted
    // unfiltered, so that number can exceed what a filled list holds.
    auto take = [&](int32_t id) {
        ++seen;
        if (list == nullptr) return true;
        if (filtered)
            FilterCellsByIndex(instance, id, ParentCellOf(id), list, capacity, &n, mode);
        else if (n < capacity)
            list[n++] = id;
        return n < capacity;
    };
    if (x0 == x1 && y0 == y1 && points == nullptr) {
        take(CellIdAtPoint(level, x0, y0));
        if (list != nullptr) *count = 1;
        LeaveMapLock(instance);
        return 1;
    }
    WalkCells(level, x0, y0, x1, y1, [&](int32_t id) {
        if (points != nullptr) {
            int32_t cx0, cy0, cx1, cy1;
            CellRect(id, &cx0, &cy0, &cx1, &cy1);
            // The walk covers the polygon's bounding box; a cell that misses the polygon itself is
            // passed over, and true carries the walk on.
            if (RectMeetsPolygon(cx0, cy0, cx1, cy1, pointCount, points) <= 0) return true;
        }
        return take(id);
    });
    if (list == nullptr) {
        LeaveMapLock(instance);
        return seen;
    }
    *count = n;
    // Done while the lock is still held, as it reads the instance's unit table.
    OrderCachedCellsFirst(instance, list, n);
    LeaveMapLock(instance);
    return n;
}

} // namespace

int32_t ListCellsInRect(int32_t mode, int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t* count, int32_t* list) {
    return ListCells(mode, level, x0, y0, x1, y1, count, list, 0, nullptr);
}

int32_t ListCellsInPolygon(int32_t mode, int32_t level, int32_t pointCount, const GeoPoint* points,
                           int32_t* count, int32_t* list) {
    if (points == nullptr || pointCount < 3 || pointCount > 4000) return -1;
    int32_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int32_t i = 1; i < pointCount; ++i) {
        x0 = std::min(x0, points[i].x);
        x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    // A box without width or height encloses no area and is refused.
    if (x0 == x1 || y0 == y1) return -1;
    return ListCells(mode, level, x0, y0, x1, y1, count, list, pointCount, points);
}

void OrderCachedCellsFirst(const MapInstance* instance, int32_t* list, int32_t count) {
    if (instance == nullptr || instance->unitTable == nullptr || list == nullptr) return;
    auto cached = [&](int32_t id) {
        // A unit marked as a fragment does not make its cell cached.
        for (uint32_t i = 0; i < instance->unitCount; ++i)
            if (instance->unitTable[i].CellID == id && !instance->unitTable[i].IsFragment)
                return true;
        return false;
    };
    // In place: the route planner lists cells while it plans and takes nothing from the heap.
    int32_t front = 0;
    for (int32_t i = 0; i < count; ++i)
        if (cached(list[i])) {
            // Moves the cached id to the front group and shifts those between one place on,
            // keeping the order within both groups. With 20 and 40 cached, 10 20 30 40 becomes 20
            // 10 30 40 and then 20 40 10 30.
            std::rotate(list + front, list + i, list + i + 1);
            ++front;
        }
}

int32_t ListCellsAroundPoint(int32_t x, int32_t y, int32_t radiusM, int32_t levelA, int32_t levelB,
                             int32_t* list, int32_t capacity) {
    if (radiusM > 500000) radiusM = 500000;
    if (radiusM < 0) radiusM = 0;
    int32_t ux = 0, uy = 0;
    UnitsPerMetre(x, y, &ux, &uy);
    // The two axes have their own units per metre at this point, so the half width and half height
    // can differ.
    int64_t hx = int64_t(radiusM) * ux, hy = int64_t(radiusM) * uy;
    auto clampX = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, WORLD_X0, WORLD_X1)); };
    auto clampY = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, WORLD_Y0, WORLD_Y1)); };
    int32_t coarse = std::max(levelA, levelB), fine = std::min(levelA, levelB);
    int32_t seen = 0, n = 0;
    // Coarse levels go first, so when the list fills up it is the finer cells that are missing.
    // Counting goes on regardless, and a result above capacity tells how many entries were needed.
    for (int32_t level = coarse; level >= fine; --level) {
        if (level < 1 || level > 7) continue;
        WalkCells(level, clampX(x - hx), clampY(y - hy), clampX(x + hx), clampY(y + hy),
                  [&](int32_t id) {
                      ++seen;
                      if (list != nullptr && n < capacity) list[n++] = id;
                      return true;
                  });
    }
    return seen;
}
