// The planned route as positioning reads it: the least of the route store the fix handler's
// re-plan check needs until route planning is built (the planner owns the record).
#pragma once

#include <cstdint>

// A link of a section as the route store keeps it (24 bytes; the planner owns its fields).
struct RouteLinkRecord {
    uint8_t bytes[24];
};

struct RouteSection {
    int32_t startX, startY;
    int32_t endX, endY;
    int32_t firstPointX, firstPointY;
    uint32_t firstSegment;
    int32_t lastPointX, lastPointY;
    uint32_t lastSegment;
    uint16_t startFlag;
    uint16_t endFlag;
    uint32_t words[5];
    uint32_t marks; // bits 16-17 display marks (a passed leg), bits 18-31 link count
    RouteLinkRecord* links;
};

struct RouteSectionList {
    uint32_t count;
    uint32_t words[2];
    RouteSection* sections;
};

struct PlannedRoute {
    uint16_t present; // non-zero when a route exists
    RouteSectionList sectionList;
    RouteLinkRecord* links; // the sections' links, one after the other
    int16_t linkCapacity;
    int16_t linkCount;
};

// Display marks of a section (bits 16-17 of marks).
inline uint32_t RouteSectionMarks(const RouteSection& section) {
    return (section.marks >> 16) & 3u;
}
