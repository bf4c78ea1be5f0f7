// Road unit records: the road network of one cell as the cache hands it out, read field by
// field. A layer-6 view carries the topology (unit kind 3: links, nodes, node-link entries,
// border tables), the link shapes (kind 2: shape items, point pool, text pool) and the link
// attributes (kind 5); layer 4 the topology alone, layers 2, 5 and 12 the shapes, layer 7 the
// level links (kind 4), layers 8 and 13 the objects beside the roads (kind 8).
// Link and node numbers are 1-based within one unit; number 0 names nothing.
//
// OpenRoadView loads a layer like LoadCellUnit and checks each road unit once (the result is
// kept in its cache entry): every table with its count, every node's entry range, every shape's
// point range, every name and attribute text and every child range must lie inside the unit,
// and every number a topology unit gives (an entry's link, near and far node and mark slot, a
// node's first entry and its bans, the entry and ban counts) must name something it holds,
// else the unit counts as absent (205). After that the readers below index freely; they still
// return false for a number outside the unit's own count, because a view's units may disagree.
#pragma once

#include "mapdb/unit_cache.h"

#include <cstdint>
#include <cstring>

struct NavContext;
struct MapInstance;

// The reference to a road link that the road queries return and the route services pass on.
struct LinkRef {
    uint16_t link;
    uint8_t direction; // 0 travelled from its start node, 1 from its end node
    uint8_t code; // travel-direction code 0..3, 255 unknown (or a level where a caller puts one)
    uint32_t cell;
};
static_assert(sizeof(LinkRef) == 8);

constexpr uint8_t LINK_CODE_UNKNOWN = 255;
// Travel-direction codes.
constexpr uint32_t TRAVEL_BOTH = 0, TRAVEL_FORWARD = 1, TRAVEL_BACKWARD = 2, TRAVEL_NONE = 3;

// Record sizes in the units.
constexpr uint32_t TOPOLOGY_LINK_BYTES = 12;
constexpr uint32_t ROAD_NODE_BYTES = 16;
constexpr uint32_t NODE_LINK_ENTRY_BYTES = 8;
constexpr uint32_t BORDER_NODE_ENTRY_BYTES = 8;
constexpr uint32_t LINK_SHAPE_BYTES = 24;
constexpr uint32_t LINK_ATTR_BYTES = 24;
constexpr uint32_t LINK_EXTRA_BYTES = 16;
constexpr uint32_t LEVEL_LINK_BYTES = 8;
constexpr uint32_t ROUTE_OBJECT_BYTES = 24;
constexpr int32_t ITEM_KIND_LINK_SHAPE = 5;
constexpr int32_t ITEM_KIND_ROUTE_OBJECT = 12;

// The road tables of one view, found from its units' headers.
struct RoadUnits {
    int32_t cell;  // the unit's cell
    int32_t level; // its cell level
    // Kind 3 (layers 4 and 6).
    const uint8_t* topo; // unit start, null without topology
    uint32_t topoSize;
    uint32_t linkTable, nodeTable, entryTable, borderIndexTable, borderEntryTable;
    uint32_t banTable; // ext +12, the turn bans of layer 4 (0 none)
    int32_t linkCount, nodeCount;
    int32_t entryCount, banCount; // ext +32, +34 (0 when the unit does not say)
    uint32_t neighbour[4];        // cell ids across sides 0..3 (north, east, south, west)
    uint8_t sideListed[4];        // side's continuations in the BorderNodeEntry table
    int16_t sideBase[4];
    // Kind 2 (layers 2, 5, 6, 12).
    const uint8_t* shape; // unit start, null without shapes
    uint32_t shapeSize;
    uint32_t shapeItems;          // offset of the item table (entry k at + 24 k)
    int32_t shapeCount;           // item count
    uint32_t pointPool, textPool; // offsets, 0 none
    // Kind 5 (layer 6).
    const uint8_t* attr;
    uint32_t attrSize;
    uint32_t attrTable, extraTable; // offsets (extra 0 none)
    int32_t attrCount;
    uint32_t nodeTextTable; // ext +20: i32 text-pool offset per node (entry n at + 4 n), 0 none
    int32_t nodeTextCount;  // ext +30
    // Kind 4 (layer 7).
    const uint8_t* levels;
    uint32_t levelsSize;
    uint32_t levelTable;
    int32_t levelCount;
};

struct TopologyLinkInfo {
    uint32_t w0;          // bits 0..16 attributes, 17..31 the next level's link
    uint32_t w1;          // bits 0..3 kind, 5..23 length in metres
    int32_t kind;         // link kind
    int32_t lengthM;      // 19-bit length
    int32_t upperLink;    // w0 >> 17
    uint32_t code;        // travel-direction code
    int32_t headingStart; // whole degrees, from the start node into the link
    int32_t headingEnd;   // from the end node into the link
};

struct RoadNodeInfo {
    int32_t x, y;
    uint32_t flags;
    int32_t side;        // bits 0..1: across which side a border node continues
    int32_t type;        // bits 2..5: node type (kit: 3 junction, 4 border, 5 ramp, 7 toll)
    int32_t entryCount;  // bits 6..10
    int32_t firstEntry;  // index of its first NodeLinkEntry
    int32_t border;      // bit 16
    int32_t borderIndex; // bits 17..31
};

struct NodeLinkInfo {
    uint16_t mark;    // +0 the planner's slot (the entry's own index)
    uint16_t farNode; // node at the other end
    uint16_t atEnd;   // 1: the link ends at this node
    uint16_t link;
};

struct LinkShapeInfo {
    int32_t link;
    int32_t pointCount;
    uint16_t ax, ay, bx, by; // box corners, unit-relative
    uint32_t flags;          // +12
    int32_t kind;            // bits 0..3
    uint32_t code;           // bits 4..5
    int32_t structure;       // bits 6..7
    int32_t elevation;       // bits 8..11
    int32_t nameBytes;       // bits 24..31
    uint32_t firstPoint;     // in u16 units of the point pool
    int16_t nameOffset;      // text pool bytes, -1 none
    int16_t attrOffset;
};

struct LinkAttrInfo {
    int32_t startNode, endNode;
    int16_t length0, length1;
    int32_t level2, level4, level5; // counterparts, 0 none
    int32_t extra;                  // LinkExtraRecord index, > 0 present
    uint32_t flags;
    uint32_t trafficCode;
};

// Opens a layer of a cell (LoadCellUnit) and checks its road units; 205 when one fails.
int32_t OpenRoadView(int32_t cell, int32_t layer, CellUnitView* view);
// The road tables of a view opened with OpenRoadView.
void ReadRoadUnits(const CellUnitView* view, RoadUnits* units);
// Checks one inflated unit of a base kind (2, 3, 4, 5, 8, 18); true when it can be read freely.
bool CheckRoadUnit(int32_t kind, const uint8_t* data, uint32_t size);

bool ReadTopologyLink(const RoadUnits& u, int32_t link, TopologyLinkInfo* out);
bool ReadRoadNode(const RoadUnits& u, int32_t node, RoadNodeInfo* out);
bool ReadNodeEntry(const RoadUnits& u, int32_t index, NodeLinkInfo* out);
// Shape item of a link: entry [link] when it carries the link, else the table searched.
bool ReadLinkShape(const RoadUnits& u, int32_t link, LinkShapeInfo* out);
// The raw records (for the TraceLinks callback), null when out of range.
const uint8_t* LinkShapeRecordOf(const RoadUnits& u, int32_t link);
const uint8_t* RoadNodeRecordOf(const RoadUnits& u, int32_t node);
bool ReadShapeItem(const RoadUnits& u, const uint8_t* item, LinkShapeInfo* out);
bool ReadLinkAttr(const RoadUnits& u, int32_t link, LinkAttrInfo* out);
// Picture numbers and branch number of a LinkExtraRecord.
bool ReadLinkExtra(const RoadUnits& u, int32_t index, int32_t* picture1, int32_t* picture2,
                   int32_t* branch);
// Shape point i of a shape item, decoded to map units.
bool ShapePoint(const CellUnitView* view, const RoadUnits& u, const LinkShapeInfo& s, int32_t i,
                int32_t* x, int32_t* y);
// The heading (degrees) of a node's entry: from the node into the link.
int32_t EntryHeading(const RoadUnits& u, const NodeLinkInfo& e);
// The UTF-16 text at a text-pool offset (null when none); checked to be terminated in the unit.
const char16_t* PoolText(const RoadUnits& u, int32_t offset);
// Where a border node continues, from the border tables indexed by `index`.
bool BorderContinuationOf(const RoadUnits& u, int32_t side, int32_t index, int32_t* cell,
                          int32_t* node);

// Hooks and set-up.
int32_t RoadRecordSize(int32_t layer, int32_t itemKind, const uint8_t* item);
void FixupRoadCell(int32_t layer, CellUnitView* view);
void InstallRoadCellHooks(NavContext* nav);
int32_t OpenRoadCell(int32_t cell, int32_t layer, CellUnitView* view);
int32_t SetRoadDataPaths(const char* text);
uint32_t ExpandLevelAttribute(uint32_t attribute);
uint32_t PackLevelMask(uint32_t mask);

// A checked road view that is given back when it goes out of scope.
struct RoadView {
    CellUnitView v;
    RoadUnits u;
    RoadView() {
        std::memset(&v, 0, sizeof v);
        std::memset(&u, 0, sizeof u);
    }
    RoadView(const RoadView&) = delete;
    RoadView& operator=(const RoadView&) = delete;
    ~RoadView() { ReleaseCellUnit(&v); }
    // Gives back what it held, then opens (cell, layer); the OpenRoadView result.
    int32_t Open(int32_t cell, int32_t layer) {
        ReleaseCellUnit(&v);
        int32_t rc = OpenRoadView(cell, layer, &v);
        if (rc == 0)
            ReadRoadUnits(&v, &u);
        else
            std::memset(&u, 0, sizeof u);
        return rc;
    }
};
