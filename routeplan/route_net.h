// The route network of one cell as the planner reads it: road layer 4 (topology) of a cell of
// level 1, 2, 4 or 5, opened through the map database, which checks once per unit that every
// table lies inside it and that every node, link, entry, mark slot and ban a table names is in
// range. After the checked open the planner indexes the tables directly; indexes that come
// from elsewhere (marks, endpoints, another cell) are tested against the counts first.
//
//   RouteNetLink (12 bytes): w0 bits 0-2 road class, 3-5 kind, 6-9 attribute, 14 toll, 17-31
//   the link's number on the next level up; w1 bit 4 fixed class, 5-23 length in metres, 24-31
//   speed in km/h (0: the class's default); +8 bits 0-1 one-way code (0 both, 1 start to end,
//   2 end to start, 3 closed); +10, +11 headings at the start and end node into the link (2°).
//   RouteNetNode (16 bytes): x, y, attributes (bits 0-1 border side, 2-5 type, 6-10 entries,
//   11-15 bans, 16 border, 17-31 number), +12 bits 0-15 first entry, 16-29 first ban.
//   RouteNetNodeLink (8 bytes): mark slot (its own index), far node, bit 0 direction (1: the
//   link ends at the near node) and bits 1-15 the near node, link index.
//   RouteNetTurnBan (8 bytes): the node the car comes from, the node it would go to.
#pragma once

#include "mapdb/road_records.h"
#include "platform/le_bytes.h"

#include <cstdint>

struct NetEntry {
    int32_t index; // its own index (0: none)
    int32_t mark;  // mark slot
    int32_t far;   // far node
    int32_t near;  // near node (lists the entry)
    uint32_t dir;  // 1: the link ends at the near node
    int32_t link;
};

struct NetLink {
    uint32_t w0, w1;
    uint32_t code;
    uint32_t headingStart, headingEnd; // 2-degree units
};

struct NetNode {
    int32_t x, y;
    uint32_t attr;
    uint32_t word3;
};

inline uint32_t NetLinkClass(const NetLink& l) {
    return l.w0 & 7u;
}
inline uint32_t NetLinkKind(const NetLink& l) {
    return (l.w0 >> 3) & 7u;
}
inline uint32_t NetLinkAttrLow(const NetLink& l) {
    return (l.w0 >> 6) & 0xFu;
}
inline bool NetLinkToll(const NetLink& l) {
    return (l.w0 >> 14) & 1u;
}
inline int32_t NetLinkUpper(const NetLink& l) {
    return int32_t(l.w0 >> 17);
}
inline uint32_t NetLinkLength(const NetLink& l) {
    return (l.w1 >> 5) & 0x7FFFFu;
}
inline uint32_t NetLinkSpeed(const NetLink& l) {
    return l.w1 >> 24;
}

inline uint32_t NetNodeSide(const NetNode& n) {
    return n.attr & 3u;
}
inline uint32_t NetNodeType(const NetNode& n) {
    return (n.attr >> 2) & 0xFu;
}
inline int32_t NetNodeEntryCount(const NetNode& n) {
    return int32_t((n.attr >> 6) & 31u);
}
inline int32_t NetNodeBanCount(const NetNode& n) {
    return int32_t((n.attr >> 11) & 31u);
}
inline bool NetNodeBorder(const NetNode& n) {
    return (n.attr >> 16) & 1u;
}
inline int32_t NetNodeNumber(const NetNode& n) {
    return int32_t(n.attr >> 17);
}
inline int32_t NetNodeFirstEntry(const NetNode& n) {
    return int32_t(n.word3 & 0xFFFFu);
}
inline int32_t NetNodeFirstBan(const NetNode& n) {
    return int32_t((n.word3 >> 16) & 0x3FFFu);
}

// The node-link entry whose record starts at p, inside the unit's entry table.
[[gnu::always_inline]] inline NetEntry NetEntryFrom(const uint8_t* p, int32_t index) {
    const uint16_t bits = GetLe16(p + 4);
    return NetEntry{index, GetLe16(p), GetLe16(p + 2), bits >> 1, bits & 1u, GetLe16(p + 6)};
}

[[gnu::always_inline]] inline bool NetEntryAt(const RoadUnits& u, int32_t index, NetEntry* e) {
    if (u.topo == nullptr || index < 1 || index > u.entryCount) return false;
    *e = NetEntryFrom(u.topo + u.entryTable + uint32_t(index) * NODE_LINK_ENTRY_BYTES, index);
    return true;
}

[[gnu::always_inline]] inline bool NetLinkAt(const RoadUnits& u, int32_t link, NetLink* l) {
    if (u.topo == nullptr || link < 1 || link > u.linkCount) return false;
    const uint8_t* p = u.topo + u.linkTable + uint32_t(link) * TOPOLOGY_LINK_BYTES;
    *l = NetLink{GetLe32(p), GetLe32(p + 4), GetLe16(p + 8) & 3u, p[10], p[11]};
    return true;
}

[[gnu::always_inline]] inline bool NetNodeAt(const RoadUnits& u, int32_t node, NetNode* n) {
    if (u.topo == nullptr || node < 1 || node > u.nodeCount) return false;
    const uint8_t* p = u.topo + u.nodeTable + uint32_t(node) * ROAD_NODE_BYTES;
    *n = NetNode{GetLeI32(p), GetLeI32(p + 4), GetLe32(p + 8), GetLe32(p + 12)};
    return true;
}

// Ban b of the unit (1-based): from and to node.
inline bool NetBanAt(const RoadUnits& u, int32_t b, int32_t* from, int32_t* to) {
    if (u.topo == nullptr || u.banTable == 0 || b < 1 || b > u.banCount) return false;
    const uint8_t* p = u.topo + u.banTable + uint32_t(b) * 8;
    *from = GetLe16(p);
    *to = GetLe16(p + 2);
    return true;
}

// The node whose coordinates are (x, y), 0 when none.
inline int32_t NetNodeAtPoint(const RoadUnits& u, int32_t x, int32_t y) {
    for (int32_t n = 1; n <= u.nodeCount; ++n) {
        const uint8_t* p = u.topo + u.nodeTable + uint32_t(n) * ROAD_NODE_BYTES;
        if (GetLeI32(p) == x && GetLeI32(p + 4) == y) return n;
    }
    return 0;
}
