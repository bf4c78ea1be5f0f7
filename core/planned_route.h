// The planned route: the one current route of the system as legs (`RouteSection`) over one shared
// buffer of route-network links (`RouteLinkRecord`) in driving order. Only the route planner
// writes it; guidance, positioning, map drawing and the screens read it. A leg and a link record
// are also their stored form byte for byte (saved routes, the re-planning backup, route copies,
// the alternative routes), so their offsets are fixed; where the stored form held the address of
// a leg's first link, the leg holds its index in the record area of its list, so that a copy of
// sections and links is a pair of block moves on any word size.
#pragma once

#include <cstddef>
#include <cstdint>

// One link of the route network in driving order (24 bytes).
struct RouteLinkRecord {
    uint16_t link;    // index of the link in its cell
    uint16_t endNode; // node at which it ends in driving direction
    // bits 0-4 node-link entries of that node, 5-23 length in metres
    uint32_t lengthWord;
    // bits 0-15 travel time (0.1 s), 16 direction (1: driven against its shape), 19-21 level of
    // its cell (1, 2, 4 or 5), 22 fixed class, 23-26 link kind, 27-30 end node type
    uint32_t flags;
    int32_t x, y;  // the end node's point
    uint32_t cell; // the link's cell
};
static_assert(sizeof(RouteLinkRecord) == 24);
static_assert(offsetof(RouteLinkRecord, lengthWord) == 4);
static_assert(offsetof(RouteLinkRecord, flags) == 8);
static_assert(offsetof(RouteLinkRecord, x) == 12);
static_assert(offsetof(RouteLinkRecord, cell) == 20);

inline uint32_t RouteLinkDirection(const RouteLinkRecord& r) {
    return (r.flags >> 16) & 1u;
}
inline uint32_t RouteLinkLevel(const RouteLinkRecord& r) {
    return (r.flags >> 19) & 7u;
}
inline int32_t RouteLinkLengthM(const RouteLinkRecord& r) {
    return int32_t((r.lengthWord >> 5) & 0x7FFFFu);
}

// One leg of the route (72 bytes).
struct RouteSection {
    int32_t startX, startY;           // requested start of the leg
    int32_t endX, endY;               // requested end (the route point it leads to)
    int32_t firstPointX, firstPointY; // where the route begins on the first link
    int32_t firstSegment;             // shape segment of the first link holding that point
    int32_t lastPointX, lastPointY;   // where it ends on the last link
    int32_t lastSegment;              // shape segment of the last link holding that point
    int32_t firstMetres;              // from the first point to the end of the first link
    int32_t lastMetres;               // from the beginning of the last link to the last point
    uint32_t reserved;
    int32_t startNodeX, startNodeY; // node at which the first link begins
    uint16_t startFlag;             // 1: the leg begins exactly at the first point
    uint16_t endFlag;               // 1: the leg ends exactly at the last point
    // bits 0-15 start node number, 16-17 state (1 passed), 18-31 link record count
    uint32_t marks;
    uint32_t firstLink; // index of the leg's first record in its list's record area
};
static_assert(sizeof(RouteSection) == 72);
static_assert(offsetof(RouteSection, endX) == 8);
static_assert(offsetof(RouteSection, firstPointX) == 16);
static_assert(offsetof(RouteSection, firstSegment) == 24);
static_assert(offsetof(RouteSection, lastPointX) == 28);
static_assert(offsetof(RouteSection, lastSegment) == 36);
static_assert(offsetof(RouteSection, firstMetres) == 40);
static_assert(offsetof(RouteSection, lastMetres) == 44);
static_assert(offsetof(RouteSection, startNodeX) == 52);
static_assert(offsetof(RouteSection, startFlag) == 60);
static_assert(offsetof(RouteSection, endFlag) == 62);
static_assert(offsetof(RouteSection, marks) == 64);
static_assert(offsetof(RouteSection, firstLink) == 68);

// The legs of a route and the record area their links lie in. The first four words are the
// stored list header (the fourth, once the sections' address, is 0 and ignored by readers).
struct RouteSectionList {
    uint32_t count;     // legs in use
    uint32_t criterion; // 1, 2, 8 or 16: the criterion the route was planned with
    uint32_t reserved;
    uint32_t storedWord;
    RouteSection* sections;
    RouteLinkRecord* links; // the record area the legs' firstLink indices point into
};
static_assert(offsetof(RouteSectionList, criterion) == 4);
static_assert(offsetof(RouteSectionList, storedWord) == 12);

// The route store's head.
struct PlannedRoute {
    uint16_t present;             // 1 while a route is stored
    RouteSectionList* list;       // &sectionList
    RouteLinkRecord* links;       // the link buffer (linkCapacity entries)
    RouteSectionList sectionList; // its links pointer equals links
    uint16_t linkCapacity;
    int16_t linkCount; // records in use over all legs, packed from the start
};

// State bits of a leg (1: passed).
inline uint32_t RouteSectionMarks(const RouteSection& section) {
    return (section.marks >> 16) & 3u;
}
inline uint32_t RouteSectionLinkCount(const RouteSection& section) {
    return section.marks >> 18;
}
// Record k of a leg of the list, null when the list has no record area.
inline const RouteLinkRecord* RouteSectionLink(const RouteSectionList& list,
                                               const RouteSection& section, uint32_t k) {
    return list.links != nullptr ? list.links + section.firstLink + k : nullptr;
}
