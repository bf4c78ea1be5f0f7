// Road chains for labelling: the short segments of one road record within a cell, joined into
// runs that carry the same name and continue each other without sharp turns, so that a name
// can be written along the run as one polyline. Segments are the record's road line items,
// named by their line ids; points are read only inside the unit's point table.
#pragma once

#include <cstdint>

struct CellUnitView;
struct LabelEngine;

constexpr int32_t ROAD_CHAIN_ENTRIES = 500;
constexpr int32_t ROAD_CHAIN_CAPACITY = 100;
constexpr int32_t SEGMENTS_AT_END_CAPACITY = 64;

struct RoadChainEntry {
    uint16_t segment;
    uint16_t reversed; // walked from its last point to its first
};
struct RoadChain {
    uint16_t count;
    RoadChainEntry entries[ROAD_CHAIN_ENTRIES];
};
static_assert(sizeof(RoadChain) == 2002 || sizeof(RoadChain) == 2004);

struct SegmentEnd {
    uint16_t segment;
    uint16_t reversed;
    uint32_t cell;
};

// The road line items of the unit's current record (sub-unit): those lying whole in the unit.
struct RoadItems {
    const CellUnitView* unit;
    const uint8_t* first;
    int32_t count;
};
bool OpenRoadItems(const CellUnitView* unit, RoadItems* items);
const uint8_t* RoadItemAt(const RoadItems& items, int32_t index);
// The item index of a segment (line id), -1 when the record has none.
int32_t RoadItemOfSegment(const RoadItems& items, int32_t segment);
// The segment's shape as packed u16 pairs inside the point table, and its point count; null
// when it has no points or they lie outside the table.
const uint8_t* SegmentPoints(const RoadItems& items, int32_t segment, int32_t* count);
uint16_t RoadItemSegment(const uint8_t* item);
int32_t RoadItemKind(const uint8_t* item);
uint16_t RoadItemNameOffset(const uint8_t* item);

// Builds the chains starting with the item at `current` (marks in engine->featureDone, one per
// item): 0, or LABEL_NO_MEMORY without room for the temporary list.
int32_t BuildRoadChains(LabelEngine* engine, const RoadItems& items, int32_t current,
                        int32_t* chainCount, RoadChain* chains);
// Grows the chain at one end; returns the list entries left.
int32_t ExtendRoadChain(const RoadItems& items, int32_t segment, int32_t atStart, int32_t remaining,
                        uint16_t* list, RoadChain* chain);
// 0 and the continuation at one end of the segment, or -1.
int32_t NextChainSegment(const RoadItems& items, int32_t segment, int32_t fromFirstPoint,
                         int32_t* next, int32_t* nextReversed);
// The other segments of the record touching the segment's end (count: capacity in, found out).
// While an end index of the same items is open, found through it instead of by a scan of every
// item; the same segments in the same order.
int32_t SegmentsAtEnd(const RoadItems& items, int32_t segment, int32_t fromFirstPoint,
                      int32_t* count, SegmentEnd* list);
// An index of the record's segment ends from the map pool, for the record whose chains are built
// next (one at a time): 0, or LABEL_NO_MEMORY (SegmentsAtEnd then scans). Closed by
// CloseRoadEndIndex or the next open.
int32_t OpenRoadEndIndex(const RoadItems& items);
void CloseRoadEndIndex();
// The turn in whole degrees, 0..180, from leaving the segment at that end to entering the other.
int32_t SegmentTurnAngle(const RoadItems& items, int32_t segment, int32_t fromFirstPoint,
                         int32_t other, int32_t otherReversed);
