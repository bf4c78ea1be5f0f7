// Polyline utilities for drawing: parallel offsets at a signed distance, segment meeting
// tests and Douglas-Peucker simplification.
#pragma once

#include <cstdint>

#include "mapdb/geom_int.h"

// The point `along` from (x1, y1) towards (x2, y2) and `side` to the left of that direction.
void OffsetPoint(GeoPoint* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t along,
                 int32_t side);
void OffsetSegment(int32_t side, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GeoPoint* q1,
                   GeoPoint* q2);
// out needs room for 2 * count points; n receives the points written. 0 for count < 2.
int OffsetPolyline(int32_t side, const GeoPoint* points, int32_t count, GeoPoint* out, int32_t* n);
int SegmentsTouch(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  int32_t x4, int32_t y4);
// -1 with the meeting point in out; 0 when A = B or C = D; 1 for separate parallel lines.
int LineIntersection(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy,
                     int32_t dx, int32_t dy, GeoPoint* out);
int SegmentsMeetAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                   int32_t x4, int32_t y4, GeoPoint* out);
int OffsetCorner(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t side, int32_t x3,
                 int32_t y3, GeoPoint* out);
int SegmentNearBox(int32_t x, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t r);
// In place; count is updated. Returns 1.
int SimplifyPolyline(GeoPoint* points, int32_t* count, double tolerance);
