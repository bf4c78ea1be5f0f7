// Road links for positioning: one link of a cell's base road layer (layer 6) read into the
// fixed PositionLinkRecord, with its decoded shape points and name when asked, and the link
// lists of the positioning context that every matching stage shares (nearLinks, currentLink,
// linkShape). A link is {1-based link index, cell id}. Every index and offset read from the
// unit is checked against the unit it points into: a bad one reads as missing (no name, no
// points, no node, side value 0), never outside the unit.
//
// The layer-6 tables as this reader takes them from the cell-unit view: the link table is the
// kind-5 unit's attribute table (24-byte entries: +0 start node, +2 end node, +8 level-2
// counterpart, +12, +14, +16 class nibble); the geometry table is the kind-2 unit's item
// table (24-byte entries: +0 side-table index, +2 point count, +4..+10 packed box corners,
// +12 attribute word, +16 first point as an index of the u16 point pool, +20 name offset);
// the node table (16-byte entries, +0 x, +4 y) and the side table (12-byte entries, bits
// 5..23 of the second word) are the kind-3 unit's; names are 38-byte fields of the kind-2
// unit's text pool.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

// While a positioning step runs (between these two, which nest), the cells its link reads load
// are held until its end instead of loaded and released for each read; outside, every read
// loads and releases as before. The number of cells held now.
void BeginStepCells();
void EndStepCells();
int32_t StepCellsHeld();

// Attribute word fields.
inline uint32_t LinkRoadKind(uint32_t a) {
    return a & 0xF;
}
// 0 both ways, 1 one-way digitised, 2 one-way against, 3 closed.
inline uint32_t LinkDirectionCode(uint32_t a) {
    return (a >> 4) & 3;
}
// 1: route following may move along it.
inline uint32_t LinkKind(uint32_t a) {
    return (a >> 8) & 0xF;
}
inline uint32_t LinkClassNibble(uint32_t a) {
    return (a >> 12) & 0xF;
}
// The attribute word from the geometry entry's word and the link table's class nibble.
uint32_t BuildLinkAttributes(uint32_t geometryWord, uint32_t classWord);

// 0, the load's error, or -1 for a link outside the cell's table. count: room on entry,
// points decoded on return (0 when none).
int32_t ReadLinkForPositioning(int16_t link, uint32_t cell, PositionLinkRecord* record,
                               uint16_t wantName, LinkPoint* points, int32_t* count);
// The first and last point, attribute word and end nodes of a link as a read with room for 128
// points gives them, from two points of its shape and its nodes; 0, the load's error, or -1
// for a link outside the table or without points.
int32_t ReadLinkEnds(int16_t link, uint32_t cell, uint32_t* attributes, int16_t* startNode,
                     int16_t* endNode, LinkPoint* first, LinkPoint* last);
struct LinkEnds {
    LinkPoint first, last;
    uint32_t code; // direction code
    int16_t startNode, endNode;
};
// A usable link's ends: false when it cannot be read, has no point or is closed.
bool ReadUsableLinkEnds(uint32_t cell, uint16_t link, LinkEnds* ends);
// Points decoded (0 on failure).
int32_t ReadLinkShape(int16_t link, uint32_t cell, LinkPoint* points, int32_t max);
// 1 when a segment of the polyline meets the rectangle: first = the first such segment,
// last = the end point of the last run of meeting segments; 0 otherwise.
int32_t SegmentsInRect(int32_t count, const LinkPoint* points, int32_t xmin, int32_t ymin,
                       int32_t xmax, int32_t ymax, int32_t* first, int32_t* last);
// currentLink = slot; linkShape = its shape (room 128); returns the count.
int32_t LoadCurrentLinkShape(NavContext* nav, const LinkSlot* slot);
// Drops every later repeat of a {link, cell} pair; the new count.
int32_t DedupeLinkSlots(int32_t* count, LinkSlot* slots);
