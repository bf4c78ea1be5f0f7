// Route-corridor geometry: the band of a half width around a polyline. Which side of a route a
// place lies on, the small integer helpers the outline builders share, and the outlines
// themselves: BuildCorridorOutline of a polyline (the search along the route lists the cells
// under it) and BuildLinkCorridor of a list of road links. Coordinates are map units, y grows
// northwards; an outline is one closed ring: the left edge forward, the front point, the right
// edge backward, the back point.
#pragma once

#include "mapdb/geom_int.h"
#include "mapdb/road_records.h"

#include <cstdint>

// Direction codes of SegmentBufferCorners: 0 N, 1 NE, 2 E, 3 SE, 4 S, 5 SW, 6 W, 7 NW, 8 one
// point (corners as for NE).
struct SegmentCorners {
    GeoPoint leftP0, rightP0, leftP1, rightP1, backP0, frontP1;
};

int32_t SquaresApart(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r);
int32_t SegmentBufferCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r,
                             SegmentCorners* corners);
// 2 left of the nearest segment, 1 right, 0 on it, -1 fewer than two points (or none near).
int32_t SideOfPolyline(int32_t x, int32_t y, int32_t n, const GeoPoint* points);
int64_t CrossAt(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py);
int32_t PointAlongSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t d,
                          int32_t fromStart, int32_t* X, int32_t* Y);
int32_t OffsetPointRight(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t d, int32_t* X,
                         int32_t* Y);
int32_t TurnApex(int32_t x, int32_t y, int32_t r, int32_t tolerance, const GeoPoint* points,
                 int32_t n, int32_t* side, int32_t* X, int32_t* Y);
int32_t NearlyCollinear(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy);

// 0, 205 no shape points, 208 no memory or output full, 210 half width outside 1..10,000 m.
int32_t BuildLinkCorridor(const LinkRef* list, int32_t n, int32_t halfWidthM, int32_t* count,
                          GeoPoint* out);
// out holds capacity 32-bit words (capacity / 2 points). Without out: the room needed in words.
// The number of points written (those written when room ran out), -1 for bad arguments.
int32_t BuildCorridorOutline(int32_t pointCount, const GeoPoint* points, int32_t halfWidthM,
                             int32_t capacity, int32_t* out);
