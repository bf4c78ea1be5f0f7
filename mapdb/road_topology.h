// Road topology queries: links near a point, links at a node (across a cell border too), link
// traces with a caller's choice, border continuations, upper-level links mapped to base nodes,
// names, shapes and finer-level parts of links, links that carry one traffic code, and the
// size of the road data under a rectangle. Every query takes its views and gives them back
// before it returns; none keeps state. Results: 0 success, 1 nothing found, else the map
// database's codes; lists are the caller's arrays with a capacity passed in.
#pragma once

#include "mapdb/geom_int.h"
#include "mapdb/road_records.h"

#include <cstdint>

// choose(view of layer 6, arriving LinkShapeRecord or null, candidate LinkShapeRecord, current
// RoadNode, context): 1 takes the candidate.
using TraceChooseFn = int32_t (*)(const CellUnitView* view, const uint8_t* arriving,
                                  const uint8_t* candidate, const uint8_t* node, void* context);

int32_t FindLinksNearPoint(int32_t x, int32_t y, int32_t half, int32_t max, int32_t* count,
                           LinkRef* out);
int32_t GetLinksAtNode(int32_t cell, int32_t node, int32_t max, int32_t* count, LinkRef* out);
int32_t TraceLinks(int32_t cell, int32_t link, int32_t node, TraceChooseFn choose, int32_t max,
                   int32_t* count, LinkRef* out, void* context);
int32_t GetBorderContinuation(int32_t cell, int32_t side, int32_t index, int32_t* outCell,
                              uint16_t* outNode);
int32_t MapUpperLinkToBase(int32_t upperCell, int32_t upperLink, int32_t x, int32_t y,
                           int32_t* baseCell, uint16_t* baseNode);
int32_t GetLinkName(int32_t cell, int32_t link, char16_t* dest, int32_t destBytes);
int32_t GetLinkChildren(int32_t cell, int32_t link, LinkRef* out, int32_t max, int32_t* count);
// *count: capacity in, points out; the number of points delivered.
int32_t GetLinkShapePoints(int32_t cell, int32_t link, int32_t* count, GeoPoint* out);
// With count: the list's shape appended (links walked from their end reversed); without: the
// total point count of the list.
int32_t GetLinkListShape(const LinkRef* list, int32_t n, int32_t* count, GeoPoint* out);
void ReverseShapePoints(GeoPoint* points, int32_t n);
// Reverses a list and flips every direction byte.
void ReverseLinkRefs(LinkRef* list, int32_t n);
// On the item a view's cursor stands on (item kind 5 only).
int32_t GetCurrentRecordShape(const CellUnitView* view, int32_t* count, GeoPoint* out);
int32_t GetCurrentRecordCode(const CellUnitView* view);
const char16_t* GetCurrentRecordAttributes(const CellUnitView* view);
int32_t FindLinksByCode(int32_t cell, uint32_t code, int32_t* count, LinkRef* out);
int32_t StepAlongCode(int32_t cell, int32_t link, int32_t node, uint32_t code, const GeoRect* box,
                      int32_t* outCell, int32_t* outLink, int32_t* outNode, int32_t* direction);
int32_t GetLinkTrafficCode(int32_t cell, int32_t link);
int32_t SumCellDataInRect(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          int32_t* bytes, int32_t* cells);
int32_t GetCellUnitSize(int32_t cell, int32_t kind);

// Shared with the nearest-road searches.
// The cells of a rectangle nearest first (room for capacity); the count, or -1.
int32_t ListCellsNearestFirst(int32_t mode, int32_t level, int32_t x, int32_t y, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1, int32_t* list, int32_t capacity);
// Whether a list holds (cell, link).
bool LinkListed(const LinkRef* list, int32_t n, int32_t cell, int32_t link);
// The node a border node continues at (border tables indexed by the node's own number).
bool CrossBorder(const RoadUnits& u, int32_t node, int32_t* cell, int32_t* outNode);
