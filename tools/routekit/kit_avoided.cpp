/*
 * Builds an avoided link's entry from its level-1 road record, which gives the link numbers on the
 * higher levels, while the grid gives the level-2 cell.
 */
#include "tools/routekit/kit_avoided.h"

#include "mapdb/cell_grid.h"
#include "mapdb/road_records.h"

bool KitAvoidedLink(uint32_t cell, int32_t link, int32_t level, int32_t direction,
                    AvoidedLinkEntry* out) {
    *out = AvoidedLinkEntry{};
    RoadView hv;
    LinkAttrInfo attr{};
    // Nothing is filled in before both reads succeed, so a false return leaves the entry cleared.
    if (hv.Open(int32_t(cell), 6) != 0 || !ReadLinkAttr(hv.u, link, &attr)) return false;
    out->avoidLevel = uint16_t(level);
    out->direction = uint16_t(direction);
    out->cells[0] = cell;
    out->links[0] = uint16_t(link);
    int32_t up = -1;
    CellIdAtLevel(2, int32_t(cell), &up);
    out->cells[1] = uint32_t(up);
    // Levels 4 and 5: the cells are derived from the level-2 cell on first use.
    out->links[1] = uint16_t(attr.level2);
    out->links[2] = uint16_t(attr.level4);
    out->links[3] = uint16_t(attr.level5);
    return true;
}
