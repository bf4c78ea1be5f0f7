// The unit-walking pattern every pass of the frame shares, and the bounds checks of the item
// drawers: an item read from the card is used only where it lies inside its unit.
#pragma once

#include "mapdb/unit_cache.h"

#include <cstdint>
#include <functional>

struct ViewTransform;

struct CellWalk {
    int32_t cellMode; // the map database's cell filter mode
    int32_t layer;
    bool skipFailedLoads;  // the POI and object passes skip a cell whose load fails
    int32_t listScale = 0; // non-zero: the cells are listed as at this scale
};

enum SubUnitStep {
    SUBUNIT_SKIP,       // refused by the pass's filters
    SUBUNIT_TEST_ABORT, // walked (or refused after the filters): test the abort flag
    SUBUNIT_STOP_CELL,  // the rest of the cell is not drawn
};

// Lists the visible cells into the view's cell list, then loads `walk.layer` of each cell and
// hands every sub-unit (the cursor sought) to subUnit. 0, DRAW_ABORTED or the listing's error.
int32_t WalkCells(ViewTransform* view, const CellWalk& walk,
                  const std::function<SubUnitStep(CellUnitView&)>& subUnit);

// True when `bytes` bytes from `at` lie inside the unit the view holds.
inline bool BytesInsideUnit(const CellUnitView& unit, const uint8_t* at, uint64_t bytes) {
    if (unit.data == nullptr || at == nullptr || at < unit.data) return false;
    const uint64_t offset = uint64_t(at - unit.data);
    return offset <= unit.size && bytes <= unit.size - offset;
}
inline bool ItemInsideUnit(const CellUnitView& unit, const uint8_t* item, uint64_t bytes) {
    return BytesInsideUnit(unit, item, bytes);
}
