// The road lines of render layer 2 (24-byte items of kind-5 records: line id, point count,
// packed box, attribute bits, first point, name and attribute-text offsets into the unit's text
// pool) and the small accessors of render records the passes and queries read. Everything read
// from a unit stays inside it: a text that is not terminated before the unit's end, a point range
// past the point table or an item past the unit counts as absent.
#pragma once

#include <cstdint>

struct CellUnitView;

constexpr uint32_t ROAD_LINE_ITEM_BYTES = 24;
constexpr int16_t ROAD_LINE_KIND = 5;

// The current road line's name in the text pool; null without one.
const char16_t* RoadLineName(const CellUnitView* unitView);
// The current road line's attribute text ("RouteNo=[G15] ..."); null without one.
const char16_t* RoadLineAttributes(const CellUnitView* view);
// The current item's name: line and area items with a name extension, named points; else null.
const void* RecordNameText(const CellUnitView* view);
// The current road line's packed points (u16 pairs) when they lie inside the point table.
const uint8_t* RoadLinePackedPoints(const CellUnitView* unit, const uint8_t* item, int32_t count);
// Decodes up to max points of the current road line into points (x, y pairs) and its box;
// the number decoded, 0 without a current road line.
int32_t ReadRoadLineShape(const CellUnitView* unitView, int32_t kind, int32_t* points, int32_t max,
                          int32_t box[4]);
// The current item's full point count (0 without one or for another kind); with count and
// points given, decodes at most *count points and stores the number decoded.
int32_t RoadLinePoints(const CellUnitView* unitView, int32_t* count, int32_t* points);
// The value of the "RouteNo=" entry of the current road line: 0, 210 (bytes < 1) or 205 (none).
// The output is cleared first (bytes bytes); *bytes becomes the number copied.
int32_t RouteNumberText(const CellUnitView* unit, char16_t* text, int32_t* bytes);
