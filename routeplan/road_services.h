// The road and route services that map drawing and positioning reach through the
// RoadServiceTable of NavContext: their slot numbers, their signatures and the records that pass
// through them. Guidance installs them at start-up; every caller reads a slot and treats a null
// one as "no answer".
#pragma once

#include "core/navcontext.h"
#include "mapdb/road_records.h"

#include <cstddef>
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
    uint32_t firstBase; // index of its first base-link slot in the cache
};
static_assert(sizeof(RouteLinkSubEntry) == 16);

// The expansion of a route link for drawing and route location. word: bits 0-15 the count (base
// links; sub-entries for kind 5), bits 16-30 the kind (the level of the route link's cell: 4 one
// list, 5 grouped; other kinds stand for the link itself), bit 31 complete. The cache keeps
// indices into its own arrays, so entries move as plain records when older ones are removed.
struct RouteLinkExpansion {
    uint32_t word;
    uint16_t link;
    uint16_t unused;
    uint32_t cell;
    uint32_t firstSub;  // index of its first sub-entry (kind 5)
    uint32_t firstBase; // index of its first base-link slot
};
static_assert(sizeof(RouteLinkExpansion) == 20);

constexpr int32_t EXPANSION_ENTRIES = 128;
constexpr int32_t EXPANSION_SUB_ENTRIES = 256;
constexpr int32_t EXPANSION_BASE_LINKS = 1024;
constexpr uint32_t EXPANSION_COMPLETE = 1u << 31;

// The answers of the connected-links service (slot 5) kept beside the expansions: the route line
// asks it for every base link of the route on every frame, and its answer depends on the map
// alone. Keyed by (cell, link), open addressing; an answer is kept only when its trace ended
// before the room the caller gave, so it serves any caller with more room than it holds. Emptied
// whole when it is three quarters full or its link pool is.
constexpr int32_t CONNECTED_MEMO_SLOTS = 4096; // a power of two
constexpr int32_t CONNECTED_MEMO_LINKS = 4096;
struct ConnectedLinksSlot {
    uint32_t cell;
    int16_t link;
    uint16_t count; // 0: empty
    uint16_t first; // index of its first link in the pool
    uint16_t unused;
};
struct ConnectedLinksMemo {
    uint16_t slotsUsed;
    uint16_t linksUsed;
    ConnectedLinksSlot slots[CONNECTED_MEMO_SLOTS];
    LinkListEntry links[CONNECTED_MEMO_LINKS];
};

// The route-link expansion cache of the road services; it lives in the guidance context, which
// hands it over when it installs the services. header: bits 0-8 entries, 9-18 used sub-entries,
// 19-31 used base-link slots. Entries lie oldest first; the sub-entries and base links of entry i
// follow those of entries 0..i-1 without gaps. All zero is empty.
struct RouteExpansionCache {
    uint32_t header;
    RouteLinkExpansion entries[EXPANSION_ENTRIES];
    RouteLinkSubEntry subs[EXPANSION_SUB_ENTRIES];
    LinkListEntry bases[EXPANSION_BASE_LINKS];
    ConnectedLinksMemo connected;
};

inline int32_t ExpansionKind(const RouteLinkExpansion& e) {
    return int32_t((e.word >> 16) & 0x7FFFu);
}
inline int32_t ExpansionCountOf(const RouteLinkExpansion& e) {
    return int32_t(e.word & 0xFFFFu);
}
// The base links of an entry (kinds 1, 2, 4) or of a sub-entry, null when it has none.
const LinkListEntry* ExpansionBaseLinks(const RouteExpansionCache* cache,
                                        const RouteLinkExpansion* entry);
const RouteLinkSubEntry* ExpansionSubEntries(const RouteExpansionCache* cache,
                                             const RouteLinkExpansion* entry);
const LinkListEntry* SubEntryBaseLinks(const RouteExpansionCache* cache,
                                       const RouteLinkSubEntry* sub);
// The cache the installed services use (null before they are installed).
const RouteExpansionCache* RoadServiceExpansionCache();

// Slot 7's answer: a layer-6 road link as guidance and drawing read it.
struct RoadLinkDetail {
    uint32_t cellId;
    int16_t linkId;
    int16_t level2LinkId, level4LinkId, level5LinkId;
    int16_t startNode, endNode;
    int16_t pointCount;
    // bits 0-11 the shape's attribute bits 0-11, 12-15 the road record's bits 0-3, 16-21 the
    // shape's bits 16-21, 24-30 the name's bytes (at most 38), 31 the shape's bit 12
    uint32_t attributes;
    uint32_t length; // metres
    int32_t end0X, end0Y, end1X, end1Y;
    int32_t* points; // the caller's buffer, as given
    char16_t name[20];
};
static_assert(offsetof(RoadLinkDetail, attributes) == 20);
static_assert(offsetof(RoadLinkDetail, end0X) == 28);

// An element of the sketch links of slots 1 and 2.
struct SketchLinkRecord {
    // bit 0 travel direction; 1 on the route; 2-3 1: not joined to the reference node (slot 2);
    // 4 the start node continues in a neighbouring cell; 5 the end node does
    uint32_t flags;
    uint16_t linkId;
    int16_t startNode;
    int16_t endNode;
    uint16_t startNeighbourNode;
    uint16_t endNeighbourNode;
    uint16_t section;
    uint32_t startNeighbourCell;
    uint32_t endNeighbourCell;
    uint32_t cellId;
};
static_assert(sizeof(SketchLinkRecord) == 28);
constexpr uint32_t SKETCH_DIRECTION = 1u, SKETCH_ON_ROUTE = 2u, SKETCH_NOT_JOINED = 1u << 2,
                   SKETCH_START_CONTINUES = 1u << 4, SKETCH_END_CONTINUES = 1u << 5;

// The description of the next manoeuvre that slot 0 fills and slots 1 and 2 take back, in one of
// two forms chosen by bit 0 of `form`: the map form (a turn view of the link leaving the
// manoeuvre) and the sketch form (the route span of a junction picture). The caller clears it.
struct InsetMapForm {
    uint32_t form;   // bit 0 clear
    int16_t section; // route section of the link
    int16_t record;  // its record index within the section
    int16_t heading; // the link's reverse heading, degrees
    int16_t node;    // the node at which the link is left
    int16_t link;    // the link's number
    int16_t unused;
    int32_t x, y;  // the manoeuvre point
    uint32_t cell; // the link's cell
    uint32_t unused2[4];
};
struct InsetSketchForm {
    uint32_t form;     // bit 0 set
    int16_t section;   // of the span's first link
    int16_t record;    // likewise
    int16_t direction; // travel direction of the first link
    int16_t firstNode; // the node reached at the end of the first link
    int16_t lastNode;  // the node reached at the end of the last link
    uint16_t firstLink;
    uint16_t lastLink;
    int16_t heading; // degrees counter-clockwise from east, from point A to point B
    int32_t ax, ay;  // the first shape point of the first link in driving order
    int32_t bx, by;  // the last shape point of the last link in driving order
    uint32_t firstCell;
    uint32_t lastCell;
};
union InsetManeuverDescription {
    uint32_t form;
    InsetMapForm map;
    InsetSketchForm sketch;
};
static_assert(sizeof(InsetManeuverDescription) == 44);
static_assert(offsetof(InsetMapForm, heading) == 8 && offsetof(InsetMapForm, node) == 10 &&
              offsetof(InsetMapForm, link) == 12 && offsetof(InsetMapForm, x) == 16 &&
              offsetof(InsetMapForm, y) == 20 && offsetof(InsetMapForm, cell) == 24);
static_assert(offsetof(InsetSketchForm, firstNode) == 10 &&
              offsetof(InsetSketchForm, lastNode) == 12 &&
              offsetof(InsetSketchForm, firstLink) == 14 &&
              offsetof(InsetSketchForm, lastLink) == 16 &&
              offsetof(InsetSketchForm, heading) == 18 && offsetof(InsetSketchForm, ax) == 20 &&
              offsetof(InsetSketchForm, by) == 32 && offsetof(InsetSketchForm, firstCell) == 36 &&
              offsetof(InsetSketchForm, lastCell) == 40);
constexpr uint32_t INSET_SKETCH_FORM = 1;
// The sketch walks of slots 1 and 2 read this far around the manoeuvre's link (metres).
constexpr uint32_t SKETCH_RING_REACH_M = 500;

enum RoadServiceSlot : int32_t {
    ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER = 0,
    ROAD_SVC_LOCATE_ON_RING = 1,
    ROAD_SVC_COLLECT_LINKS = 2,
    ROAD_SVC_GUIDANCE_COUNTERS = 3,
    ROAD_SVC_READ_LINK_SHAPE = 4,
    ROAD_SVC_EXPAND_CONNECTED_LINKS = 5,
    ROAD_SVC_RESOLVE_LINK_DOWN = 6,
    ROAD_SVC_READ_ROAD_LINK = 7,
    ROAD_SVC_MAP_LINK_BETWEEN_LEVELS = 8,
    ROAD_SVC_LOCATE_LINK_ON_ROUTE = 9,
    ROAD_SVC_EXPAND_ROUTE_LINK = 10,
    ROAD_SVC_RESOLVE_LINK_LEVELS = 11,
};

// Slot 0: (nav, out description) -> 0, or -1 when no manoeuvre is to be shown (nothing written).
using DescribeUpcomingManeuverFn = int32_t (*)(NavContext* nav, InsetManeuverDescription* out);
// Slot 1: (nav, x0, y0, x1, y1, description, max, out) -> the route links written, in travel
// order.
using LocateOnRingFn = int32_t (*)(NavContext* nav, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   const InsetManeuverDescription* desc, int32_t max,
                                   SketchLinkRecord* out);
// Slot 2: (nav, x0, y0, x1, y1, description, cell count, cells, ring count, slot 1's records,
// max, out) -> the road links written.
using CollectLinksFn = int32_t (*)(NavContext* nav, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   const InsetManeuverDescription* desc, int32_t cellCount,
                                   const uint32_t* cells, int32_t ringCount,
                                   const SketchLinkRecord* ring, int32_t max,
                                   SketchLinkRecord* out);
// Slot 4: (link, cell, points or null, in/out count, out end points {x0, y0, x1, y1} or null,
// out attribute or null) -> 0, -1 or a load error. With points, *count carries in the points they
// have room for (a longer shape is not read: -1) and out the points written.
using ReadLinkShapeFn = int32_t (*)(int16_t link, uint32_t cell, int32_t* points, int32_t* count,
                                    int32_t* ends, uint16_t* attribute);
// Slot 5: (cell, link, out, capacity, out count) -> 0 or an error.
using ExpandConnectedLinksFn = int32_t (*)(uint32_t cell, int16_t link, LinkListEntry* out,
                                           int32_t capacity, int16_t* count);
// Slot 6: (cell, link, out, capacity, out count) -> 0 or an error.
using ResolveLinkDownFn = int32_t (*)(uint32_t cell, int16_t link, LinkListEntry* out,
                                      int32_t capacity, int32_t* count);
// Slot 7: (link, cell, out detail or null, name flag, out points {x, y} or null, in/out count or
// null) -> 0, -1 or a load error. *count carries in the points the buffer has room for.
using ReadRoadLinkFn = int32_t (*)(int16_t link, uint32_t cell, RoadLinkDetail* detail,
                                   int32_t nameFlag, int32_t* points, int32_t* count);
// Slot 8: (nav, target cell, link's cell, link, out, capacity) -> entries written.
using MapLinkBetweenLevelsFn = int32_t (*)(NavContext* nav, uint32_t targetCell, uint32_t linkCell,
                                           int16_t link, LinkListEntry* out, int32_t capacity);
// Slot 9: (cell, link, direction, out section, out record) -> 0, -1 or a load error.
using LocateLinkOnRouteFn = int32_t (*)(uint32_t cell, int16_t link, int32_t direction,
                                        uint16_t* section, uint16_t* record);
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

// The services built here, installed into the table; the cache is the guidance context's.
void InstallRoadServices(NavContext* nav, RouteExpansionCache* cache);
// Empties the slots installed here and lets go of the cache.
void UninstallRoadServices(NavContext* nav);

int32_t RoadSvc_ReadLinkShape(int16_t link, uint32_t cell, int32_t* points, int32_t* count,
                              int32_t* ends, uint16_t* attribute);
int32_t ReadRoadLink(int16_t link, uint32_t cell, RoadLinkDetail* detail, int32_t nameFlag,
                     int32_t* points, int32_t* count);
int32_t RoadSvc_ResolveLinkLevels(uint32_t cell, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  const LinkListEntry* list, int32_t listCount, LevelMatch* out,
                                  int32_t* count);
