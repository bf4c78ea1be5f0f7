// The road and route services that map drawing and positioning reach through the
// RoadServiceTable of NavContext: their slot numbers, their signatures and the records that pass
// through them. Guidance installs them at start-up; every caller reads a slot and treats a null
// one as "no answer".
#pragma once

#include "core/navcontext.h"
#include "mapdb/road_records.h"

#include <cstdint>

// A link list entry of the level operations: the road reference with, in its fourth byte, the
// level it stands for (1 own cell, 2 the cell's level-2 cell, 4, 5, or a producer's marker).
using LinkListEntry = LinkRef;

// A pair of the level resolver: a link of the cell and the index of the list entry it serves.
struct LevelMatch {
    int16_t link;
    int16_t ref;
};
static_assert(sizeof(LevelMatch) == 4);

// A base-level group of a level-5 route link: one level-4 link with its base links.
struct RouteLinkSubEntry {
    uint16_t count; // base links, 0 when not expanded
    uint16_t unused;
    LinkListEntry link;
    LinkListEntry* bases;
};

// The expansion of a route link for drawing and route location. word: bits 0-15 the count (base
// links; sub-entries for kind 5), bits 16-30 the kind (the level of the route link's cell: 4 one
// list, 5 grouped; other kinds stand for the link itself), bit 31 complete.
struct RouteLinkExpansion {
    uint32_t word;
    uint16_t link;
    uint16_t unused;
    uint32_t cell;
    RouteLinkSubEntry* subs;
    LinkListEntry* bases;
};

enum RoadServiceSlot : int32_t {
    ROAD_SVC_READ_LINK_SHAPE = 4,
    ROAD_SVC_EXPAND_CONNECTED_LINKS = 5,
    ROAD_SVC_MAP_LINK_BETWEEN_LEVELS = 8,
    ROAD_SVC_EXPAND_ROUTE_LINK = 10,
    ROAD_SVC_RESOLVE_LINK_LEVELS = 11,
};

// Slot 4: (link, cell, points or null, in/out count, out end points {x0, y0, x1, y1} or null,
// out attribute or null) -> 0, -1 or a load error. With points, *count carries in the points they
// have room for (a longer shape is not read: -1) and out the points written.
using ReadLinkShapeFn = int32_t (*)(int16_t link, uint32_t cell, int32_t* points, int32_t* count,
                                    int32_t* ends, uint16_t* attribute);
// Slot 5: (cell, link, out, capacity, out count) -> 0 or an error.
using ExpandConnectedLinksFn = int32_t (*)(uint32_t cell, int16_t link, LinkListEntry* out,
                                           int32_t capacity, int16_t* count);
// Slot 8: (nav, target cell, link's cell, link, out, capacity) -> entries written.
using MapLinkBetweenLevelsFn = int32_t (*)(NavContext* nav, uint32_t targetCell, uint32_t linkCell,
                                           int16_t link, LinkListEntry* out, int32_t capacity);
// Slot 10: (nav, route cell, route link, no-check flag, base cell, base link, out record) -> 0
// with the record (null when there is none) or an error.
using ExpandRouteLinkFn = int32_t (*)(NavContext* nav, uint32_t routeCell, int16_t routeLink,
                                      int32_t noCheck, uint32_t baseCell, int16_t baseLink,
                                      const RouteLinkExpansion** out);
// Slot 11: (cell, x0, y0, x1, y1, list, list count, out pairs, in/out count) -> 0, -1 or a load
// error. *count carries in the pairs out has room for and out the pairs written; the service
// writes no pair beyond that room.
using ResolveLinkLevelsFn = int32_t (*)(uint32_t cell, int32_t x0, int32_t y0, int32_t x1,
                                        int32_t y1, const LinkListEntry* list, int32_t listCount,
                                        LevelMatch* out, int32_t* count);

// The slot as its typed operation (null when not installed).
template <class Fn>
inline Fn RoadService(const NavContext* nav, RoadServiceSlot slot) {
    return nav != nullptr ? reinterpret_cast<Fn>(nav->roadServices.slots[slot]) : nullptr;
}
template <class Fn>
inline void SetRoadService(NavContext* nav, RoadServiceSlot slot, Fn fn) {
    nav->roadServices.slots[slot] = reinterpret_cast<RoadServiceFn>(fn);
}
