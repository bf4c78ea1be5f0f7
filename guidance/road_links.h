// The road-link readers of guidance: the layer-6 records of a cell (the topology link, the
// link's LinkAttrRecord, its LinkExtraRecord and its LinkShapeRecord, the RoadNode) turned into
// RoadLinkInfo and node entries, and the small answers guidance asks of a link: road class,
// end headings, turn angle and class, name, sign text, node text, shape and length, and the
// continuation of a border node. Every reader opens the cell's road view and gives it back
// before it returns; nothing is kept between calls. Results: 0, -1 for a bad argument or number,
// or the map database's load error (205, 210, 212, 213) unchanged.
#pragma once

#include "core/planned_route.h"
#include "mapdb/geom_int.h"

#include <cstdint>

// Four words with two fillings. A node entry (GetRouteLinkEntry): the node record's words
// x, y and attributes. A ring entry (the route-link ring): the link with its route position.
struct RouteLinkEntry {
    uint32_t cellId;
    uint32_t w1; // node: x | ring: bits 0-15 link, 16 direction, 17-31 record index in section
    uint32_t w2; // node: y | ring: bits 0-4 section, 5-23 length (m), 24-31 speed (km/h)
    uint32_t w3; // node: attributes | ring: 0-3 kind, 4 section's last, 5-7 speed class,
                 // 8-11 attrLow, 12 fixed class, 13-31 full length (m)
};
static_assert(sizeof(RouteLinkEntry) == 16);

// Node entries.
inline int32_t NodeX(const RouteLinkEntry& e) {
    return int32_t(e.w1);
}
inline int32_t NodeY(const RouteLinkEntry& e) {
    return int32_t(e.w2);
}
inline uint32_t NodeSide(const RouteLinkEntry& e) {
    return e.w3 & 3u;
}
inline uint32_t NodeType(const RouteLinkEntry& e) {
    return (e.w3 >> 2) & 0xFu;
}
inline uint32_t NodeLinkCount(const RouteLinkEntry& e) {
    return (e.w3 >> 6) & 31u;
}
inline uint32_t NodeBorder(const RouteLinkEntry& e) {
    return (e.w3 >> 16) & 1u;
}
inline uint32_t NodeNumber(const RouteLinkEntry& e) {
    return e.w3 >> 17;
}

// Ring entries.
inline uint16_t EntryLink(const RouteLinkEntry& e) {
    return uint16_t(e.w1 & 0xFFFFu);
}
inline uint32_t EntryDirection(const RouteLinkEntry& e) {
    return (e.w1 >> 16) & 1u;
}
inline uint32_t EntryRecord(const RouteLinkEntry& e) {
    return e.w1 >> 17;
}
inline uint32_t EntrySection(const RouteLinkEntry& e) {
    return e.w2 & 31u;
}
inline uint32_t EntryLength(const RouteLinkEntry& e) {
    return (e.w2 >> 5) & 0x7FFFFu;
}
inline uint32_t EntrySpeed(const RouteLinkEntry& e) {
    return e.w2 >> 24;
}
inline uint32_t EntryKind(const RouteLinkEntry& e) {
    return e.w3 & 0xFu;
}
inline uint32_t EntrySectionEnd(const RouteLinkEntry& e) {
    return (e.w3 >> 4) & 1u;
}
inline uint32_t EntryFixedClass(const RouteLinkEntry& e) {
    return (e.w3 >> 12) & 1u;
}
inline uint32_t EntryFullLength(const RouteLinkEntry& e) {
    return e.w3 >> 13;
}
inline void SetEntryLength(RouteLinkEntry* e, uint32_t metres) {
    e->w2 = (e->w2 & ~(0x7FFFFu << 5)) | (metres & 0x7FFFFu) << 5;
}
inline void SetEntryFullLength(RouteLinkEntry* e, uint32_t metres) {
    e->w3 = (e->w3 & 0x1FFFu) | (metres & 0x7FFFFu) << 13;
}
// Tenths of a second; a speed byte of 0 counts as 60 km/h, as the readers give it.
inline uint32_t EntryTravelTime(const RouteLinkEntry& e) {
    const uint32_t speed = EntrySpeed(e) != 0 ? EntrySpeed(e) : 60u;
    return EntryLength(e) * 36u / speed;
}

// One layer-6 road link as guidance reads it.
struct RoadLinkInfo {
    uint32_t cellId;
    // bits 0-3 attrLow, 4-8 topology w0 bits 10-13, 9-11 w0 bits 14-16, 12-15 the
    // LinkAttrRecord's flag bits 0-3, 16 fixed class, 17-31 w0 bits 17-31
    uint32_t attributes;
    uint32_t lengthWord; // bits 0-3 kind, 4-23 length (m), 24-31 speed (km/h, 0 read as 60)
    // bits 0-1 one-way code, 2-5 sign text (flag bit 12), 6-9 flag bit 13, 10-25 shape points,
    // 26-28 speed class
    uint32_t attributes3;
    int16_t startNode; // reached in direction 1
    int16_t endNode;   // reached in direction 0
    int16_t heading0;  // degrees, leaving the start node into the link (direction 0)
    int16_t heading1;  // degrees, leaving the end node into the link (direction 1)
    int16_t linkId;
    int16_t level2LinkId, level4LinkId, level5LinkId; // 0 none
    int16_t sign1, sign0;                             // LinkExtraRecord values, 0 none
    uint32_t roadExtra;                               // the LinkAttrRecord's last word
    int32_t end0X, end0Y, end1X, end1Y;
};

inline uint32_t LinkAttrLow(const RoadLinkInfo& i) {
    return i.attributes & 0xFu;
}
inline uint32_t LinkFixedClass(const RoadLinkInfo& i) {
    return (i.attributes >> 16) & 1u;
}
inline uint32_t LinkKind(const RoadLinkInfo& i) {
    return i.lengthWord & 0xFu;
}
inline uint32_t LinkLengthM(const RoadLinkInfo& i) {
    return (i.lengthWord >> 4) & 0xFFFFFu;
}
inline uint32_t LinkSpeed(const RoadLinkInfo& i) {
    return i.lengthWord >> 24;
}
inline uint32_t LinkOneWay(const RoadLinkInfo& i) {
    return i.attributes3 & 3u;
}
inline uint32_t LinkHasSignText(const RoadLinkInfo& i) {
    return (i.attributes3 >> 2) & 0xFu;
}
inline uint32_t LinkShapePointCount(const RoadLinkInfo& i) {
    return (i.attributes3 >> 10) & 0xFFFFu;
}
inline uint32_t LinkSpeedClass(const RoadLinkInfo& i) {
    return (i.attributes3 >> 26) & 7u;
}

struct CellUnitView;
struct RoadUnits;

int32_t GetRouteLinkEntry(uint32_t cell, int32_t node, RouteLinkEntry* out);
int32_t GetRoadLinkInfo(uint32_t cell, int32_t link, RoadLinkInfo* out);
// The shape record whose link field is the number (its own slot first), -1 when none.
int32_t FindLinkGeometry(const RoadUnits& units, int32_t link);

int32_t SpeedToRoadClass(uint16_t speedKmh);
int32_t RouteRecordRoadClass(const RouteLinkRecord& record);
int32_t LinkInfoRoadClass(const RoadLinkInfo& info);
int32_t RouteLinkRoadClass(const RouteLinkEntry& entry);

// Whole degrees from the stored 1/64 degree.
int32_t HeadingFrom64ths(int32_t value);
// The turn from link a into link b, 0..359 counter-clockwise from straight on.
int32_t LinkTurnAngle(const RoadLinkInfo& a, int32_t directionA, const RoadLinkInfo& b,
                      int32_t directionB);
int32_t LinkTurnAngleByHeading(uint32_t cellA, int32_t linkA, int32_t endA, uint32_t cellB,
                               int32_t linkB, int32_t endB);
// Heading of one end from the topology record (2-degree units); 0 on any failure.
int32_t GetLinkHeading(uint32_t cell, int32_t link, int32_t end);
int32_t ClassifyTurnAngle(int32_t angle);
void TurnInfo(const RoadLinkInfo& a, int32_t directionA, const RoadLinkInfo& b, int32_t directionB,
              uint16_t* angle, uint32_t* turnClass, uint16_t* leftFlag);
void TurnInfoByNode(const RoadLinkInfo& a, int32_t directionA, const RoadLinkInfo& b,
                    int32_t directionB, uint16_t* angle, uint32_t* turnClass, uint16_t* leftFlag);

int32_t CopyLinkName(uint32_t cell, int32_t link, char16_t* dest, int16_t sizeBytes);
// Part = travel direction of a two-way link's "A*B" text; a one-way link's text whole.
int32_t GetLinkSignText(uint32_t cell, int32_t link, int32_t part, char16_t* dest,
                        int16_t sizeBytes);
// The node's own text (junction, toll booth, border control): the terminator written, or null.
void* CopyRouteLinkText(const RouteLinkEntry& node, void* dest, int32_t sizeBytes);

// A map-pool block of the link's points (MapFree it), null when it has none.
GeoPoint* AllocRouteLinkShape(const RoadLinkInfo& info);
// A link's shape from the map pool, given back when it goes out of scope.
struct LinkShape {
    GeoPoint* points = nullptr;
    int32_t count = 0;
    explicit LinkShape(const RoadLinkInfo& info);
    ~LinkShape();
    LinkShape(const LinkShape&) = delete;
    LinkShape& operator=(const LinkShape&) = delete;
};
// Record k of section s of a route, null outside it.
const RouteLinkRecord* RouteRecordAt(const RouteSectionList* route, uint32_t s, uint32_t k);
inline uint32_t RouteRecordLength(const RouteLinkRecord& r) {
    return (r.lengthWord >> 5) & 0x7FFFFu;
}
// Metres from point `from` to point `to` (to < 0: the last), rounded; 0 when from >= to.
int32_t PolylineLengthMetres(int32_t count, const GeoPoint* points, int32_t from, int32_t to);

int32_t GetRouteRecordEntry(const RouteLinkRecord& record, RouteLinkEntry* out);
int32_t IsDividedCell(const RouteLinkRecord& record);
// 0 with out untouched for a node off the border; -1 when the border tables fail.
int32_t GetContinuationEntry(const RouteLinkEntry& node, RouteLinkEntry* out);

// Bounded text of the cell's text pool at a byte offset (the shape unit's pool); null when the
// offset lies outside it. *units: the units before the terminator or the pool's end.
const char16_t* CellPoolText(const RoadUnits& units, uint32_t offset, int32_t* unitCount);
