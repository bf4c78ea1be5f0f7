// The route planner's engine record and the records its search works with. One
// RoutePlanContext exists, allocated by the memory planner and zero-filled; everything a plan
// needs lives in it or in the map pool (the waypoint table for good, the mark arena for one
// plan, the path buffer for one leg), so that planning never touches the heap.
//
// Marks and cell records name their place in the mark arena by a u32 offset from the arena's
// base; the open list's entries do the same.
#pragma once

#include "core/navcontext.h"
#include "core/planned_route.h"

#include <cstddef>
#include <cstdint>

// ---- Search marks (one per node-link entry of every cell a run has opened) ----
// w0: bits 0-1 state, bit 2 and bits 3-4 the far node's border bit and side, bit 5 and bits
// 6-7 the same of the node the link was entered from, bit 8 the unit flag, bits 9-31 the cost
// of the path that ends by driving the link (saturated at MARK_COST_MAX).
// w1: bit 0 the unit flag, bits 1-14 the predecessor's mark slot, bits 15-28 the mark's own slot,
// bits 29-31 the avoid level (1..6 multiply the link's length by 2^level, 7 bars it).
struct LinkMark {
    uint32_t w0;
    uint32_t w1;
};
static_assert(sizeof(LinkMark) == 8);

constexpr uint32_t MARK_UNSEEN = 0, MARK_OPEN = 1, MARK_CLOSED = 2;
constexpr uint32_t MARK_COST_MAX = 8388607;        // 23 bits
constexpr uint32_t ENDPOINT_COST_MAX = 0x3FFFFFFF; // 30 bits
constexpr int32_t MARK_SLOT_MAX = 16383;           // 14-bit slot fields

inline uint32_t MarkState(const LinkMark& m) {
    return m.w0 & 3u;
}
inline uint32_t MarkCost(const LinkMark& m) {
    return m.w0 >> 9;
}
inline int32_t MarkPredecessor(const LinkMark& m) {
    return int32_t((m.w1 >> 1) & 0x3FFFu);
}
inline int32_t MarkOwnSlot(const LinkMark& m) {
    return int32_t((m.w1 >> 15) & 0x3FFFu);
}
inline uint32_t MarkAvoidLevel(const LinkMark& m) {
    return m.w1 >> 29;
}
inline bool MarkEnteredAtBorder(const LinkMark& m) {
    return (m.w0 >> 5) & 1u;
}
inline int32_t MarkEntrySide(const LinkMark& m) {
    return int32_t((m.w0 >> 6) & 3u);
}

// ---- The open list: a binary min-heap on the key, children of i at 2i+1 and 2i+2 ----
// Eight bytes, so that the heap moves a record in one word: the mark's arena offset in eighths
// (the marks are eight bytes from the arena's aligned start, which is at most ROUTE_ARENA_MAX),
// and the cell table's record of the cell the item lies in.
struct OpenListEntry {
    int32_t key;   // cost of the mark + the distance estimate
    uint32_t item; // bits 0-24 the arena offset of the item's LinkMark / 8, 25-31 its cell's record
};
static_assert(sizeof(OpenListEntry) == 8);

inline uint32_t OpenListMark(const OpenListEntry& e) {
    return (e.item & 0x1FFFFFFu) << 3;
}
inline int32_t OpenListCellRecord(const OpenListEntry& e) {
    return int32_t(e.item >> 25);
}

constexpr uint32_t OPEN_LIST_CAPACITY = 4000;

struct OpenList {
    uint32_t capacity;
    uint32_t count;
    OpenListEntry* entries;
    uint8_t* arena; // base of the marks the entries name
};

// ---- The cells of one run and their marks ----
struct CellMarkEntry {
    uint32_t cell;  // 0 = free
    int16_t slots;  // the cell's node-link count + 1
    uint8_t reused; // 1 when asked for again after the cell limit was reached
    uint8_t unused;
    uint32_t marks; // arena offset of the cell's LinkMark array
};
static_assert(sizeof(CellMarkEntry) == 12);

constexpr int32_t CELL_TABLE_RECORDS = 128; // 64 home records (cell id & 63), then overflow
constexpr int32_t CELL_TABLE_CELLS = 64;

struct CellMarkTable {
    CellMarkEntry entries[CELL_TABLE_RECORDS];
    int16_t count;    // cells in the table
    int16_t overflow; // overflow records in use
};

// ---- Endpoints: where a run starts or ends, and what it reached ----
struct SearchEndpoint {
    uint32_t upperCell; // the entry's cell at the upper of the two levels it joins
    int32_t x, y;       // its node
    uint16_t node;      // node number as collected
    uint16_t handled;   // node number set when the entry is reached or handled
    uint32_t state;     // bits 30-31 state (0 open, 1 reached), bits 0-29 cost
    uint16_t arrivalSlot;
    uint16_t arrivalLink; // link index of the arrival
    uint8_t atNode;
    uint8_t unused;
    int16_t crossEntry; // node-link index of the link that crosses into the area (portals)
    int16_t crossLink;  // link index of that link
    uint16_t turnEntry; // node-link index at the node of the link whose upper number is crossLink
    uint32_t lowerCell; // the entry's cell at the lower level
    uint32_t baseCost;  // cost from a collected end junction to the leg's end
};
static_assert(sizeof(SearchEndpoint) == 40);

constexpr int32_t ENDPOINTS_MAX = 32;
constexpr uint32_t ENDPOINT_REACHED = 1u << 30;

inline uint32_t EndpointCost(const SearchEndpoint& e) {
    return e.state & ENDPOINT_COST_MAX;
}
inline bool EndpointReached(const SearchEndpoint& e) {
    return (e.state >> 30) == 1u;
}

struct SearchEndpointList {
    int16_t count;
    int16_t reached;
    SearchEndpoint entries[ENDPOINTS_MAX];
};

// The eight lists, in their places in the planner.
enum EndpointListIndex : int32_t {
    LIST_START = 0,       // the start link's end nodes, or the start node
    LIST_END,             // the end link's end nodes, or the end node
    LIST_START_JUNCTIONS, // collected around the start at level 1
    LIST_L4_START_PORTALS,
    LIST_L5_START_PORTALS,
    LIST_L5_END_PORTALS,
    LIST_L4_END_PORTALS,
    LIST_END_JUNCTIONS, // collected around the end at level 1 (backward)
    LIST_COUNT,
};

// ---- Search descriptors: the source side (bounds, leg start) and the target side ----
struct SearchDescriptor {
    int32_t x0, y0, x1, y1; // the run's bounds (source descriptor)
    int32_t pointX, pointY; // the leg's start (source) or end (target)
    int32_t footX, footY;   // its foot on the start or end link
    int32_t metres;         // from the foot to the end of the link's shape in shape order
    uint16_t link;          // start link (65535 none) or end link
    uint8_t legIndex;       // source: index of the leg in the route
    uint8_t collected;      // the list was filled by a level-1 expansion run
    uint32_t cell;          // start or end link's cell
    SearchEndpointList* list;
    int32_t kind;
    uint8_t footKnown; // metres holds the foot's place on the link (else the whole link counts)
    uint8_t unusedFoot[3];
};

constexpr uint16_t NO_START_LINK = 65535;

// The search strategies: their top level (2 short, 4 medium, 5 long).
struct StrategyDescriptor {
    uint16_t level;
    uint16_t unused;
};

// Search extents per kind (half-width and half-height in map units, scaled).
struct SearchLevelParams {
    uint32_t kind;
    uint32_t halfWidth;
    uint32_t halfHeight;
};
constexpr int32_t LEVEL_PARAM_SLOTS = 16;

// An avoided link of the route request (68 bytes, the table lives with the request).
struct AvoidedLinkEntry {
    uint32_t cells[4]; // the link's cell at levels 1, 2, 4, 5
    uint16_t links[4]; // its number at levels 1, 2, 4, 5
    uint8_t unread[40];
    uint16_t avoidLevel; // 1..7, low 3 bits used
    uint16_t direction;  // 0 or 1: entries with that direction bit only; 2: both
};
static_assert(sizeof(AvoidedLinkEntry) == 68);
static_assert(offsetof(AvoidedLinkEntry, links) == 16);
static_assert(offsetof(AvoidedLinkEntry, avoidLevel) == 64);

struct AvoidAheadList {
    int16_t count;
    int16_t node;
    uint32_t cell;
    AvoidedLinkEntry links[8];
};

// What a run hands every step (built per run).
struct SearchCriteria {
    uint32_t criterion;
    uint32_t options;  // bit 0 avoid toll links, bit 1 avoid nodes of type 4
    uint16_t estimate; // 1: add the distance estimate
    uint8_t forward;   // 0 only for the backward run (kind 8)
    uint8_t level;     // the network level of the run
};

// A run's criterion as its relaxations cost links and turns (routeplan/route_cost.h).
struct CostModel {
    const int32_t* row; // the criterion's row of RouteCostTable
    uint32_t criterion;
    int32_t regionMode;
    uint8_t leastToll;  // criterion bit 16: costs are table x length / 32
    uint8_t tripleToll; // the request's toll flag under a criterion other than 32
    uint8_t turns;      // turns cost anything: not criteria 8 and 32, not region mode 3
    uint8_t unused;
};

// Callbacks (none is registered in this system; the codes are the interface all the same).
using RoutePlanVisitHook = void (*)(int32_t x, int32_t y, int32_t zero, int32_t forward);
using RoutePlanCellHook = void (*)(int32_t limit, int32_t opened, int32_t slots,
                                   const CellMarkEntry* record);
using RoutePlanProgressFn = void (*)(int32_t code);

// Progress codes.
enum RoutePlanProgressCode : int32_t {
    PROGRESS_FAILED = 0,
    PROGRESS_PLAN_BEGINS = 1,
    PROGRESS_ALL_LEGS = 2,
    PROGRESS_LEG_BEGINS = 3,
    PROGRESS_LEG_ENDED = 4,
    PROGRESS_WRITING = 5,
    PROGRESS_ENDS_FOUND = 6,
    PROGRESS_DOWN_FROM_5 = 7,
    PROGRESS_TOP_RUN = 8,
    PROGRESS_LEVELS_BEGIN = 9,
    PROGRESS_CANCELLED = 10,
};

// A strategy's failure: which strategy (2 short, 4 or 5 the level strategy's top level, 1 the
// level-1 run over the whole leg), the step that failed (a search kind 0..9, a portal list as 16
// plus its kind, 32 the leg ends or the expansions around them) and its result.
struct LegFailure {
    int32_t rc;
    uint8_t strategy;
    uint8_t step;
    uint16_t unused;
};
constexpr int32_t LEG_FAILURES_MAX = 4;
constexpr uint8_t FAIL_STEP_PORTALS = 16, FAIL_STEP_ENDS = 32;

// A road a leg's point snapped to: a leg that tries more than one strategy asks for the same
// points again, and the map does not change while a leg is planned.
struct LegSnap {
    int32_t mode, x, y;
    int32_t rc, link;
    uint32_t cell;
};
constexpr int32_t LEG_SNAPS = 4;

struct RoutePlanContext {
    uint8_t mode;   // memory class 0 large, 1 medium, 2 small
    uint8_t cancel; // 1 stops the running search (cleared by it)
    uint16_t unused0;
    uint32_t replanMode; // 0 plan, 1 full re-plan, 2 re-plan that rejoins the old route
    SearchDescriptor source;
    SearchDescriptor target;
    int16_t recordsWritten; // route-link records written by the current leg
    int16_t linkCapacity;   // the store's record capacity
    int16_t viaLimit;       // maxViaPoints
    uint16_t replanning;
    RouteLinkRecord* links;
    PlannedRoute* route;
    RouteRequest* waypoints; // the planner's copy of the request, points behind it
    int16_t endpointLimit;   // 32, 24 or 16
    uint16_t unused1;
    uint32_t pathBufferSize;
    uint8_t* pathBuffer;
    SearchEndpointList lists[LIST_COUNT];
    StrategyDescriptor strategies[3];
    CellMarkTable cells;
    uint32_t arenaUsed;
    uint32_t arenaSize;
    uint8_t* arena;
    OpenList open;
    OpenListEntry openEntries[OPEN_LIST_CAPACITY];
    SearchLevelParams levelParams[LEVEL_PARAM_SLOTS];
    AvoidAheadList avoidAhead;
    RoutePlanVisitHook visitHook;
    RoutePlanCellHook cellHook;
    RoutePlanProgressFn progress;
    uint32_t lastLegCost;
    uint16_t startHeading; // 1: the first leg starts on the car's link
    int16_t regionMode;    // 0, 1 or 3
    int16_t scaleWord;     // sixteenths; 20 after set-up
    // The running search: its kind, cell limit, criteria and the cells new to it.
    int16_t runCellLimit;
    int32_t runKind;
    SearchCriteria runCriteria;
    CostModel runCosts;
    int32_t runCellsOpened;
    uint8_t sameLinkChecked; // the once-per-run check of an arrival over the end link
    uint8_t levelOneLeg;     // the level-1 run over a whole leg after the levels found no way
    uint8_t unused2[2];
    // Figures of the last plan, for the benchmark.
    uint32_t peakArenaUsed;   // the mark arena's peak
    uint32_t peakOpenCount;   // the open list's peak
    uint32_t peakPathUsed;    // the path buffer's peak over the legs
    int32_t cellsOpenedTotal; // cells opened by all runs
    uint32_t itemsPopped;     // items taken from the open list by all runs
    uint16_t legRuns;         // a bit per search kind that succeeded in the leg's strategy
    uint16_t unused3;
    // Why the last leg's strategies failed, one entry a failed strategy in the order tried, so
    // that a leg that ends with "no route" says which run or portal list gave up.
    LegFailure legFailures[LEG_FAILURES_MAX];
    int32_t legFailureCount;
    int32_t portalAreas[4][4]; // the last portal areas of kinds 3..6 (x0, y0, x1, y1)
    int32_t backLow; // lowest record of the store's buffer written from the back since a clear
    // The running search's end link, when it ends by driving that link to the foot: only the
    // part up to the foot is costed.
    const SearchDescriptor* runEnd;
    // The current leg's snapped points (cleared when a leg begins).
    LegSnap legSnaps[LEG_SNAPS];
    int32_t legSnapCount;
};

// The planner's record of the engine context (null before the memory planner ran).
RoutePlanContext* GetRoutePlan(NavContext* nav);
