// Geometry of the selected city's network: stations near a point, the shape of one link, and
// the course of a line between two of its nodes, optionally cut at two positions (where a ride
// is boarded and left). Points are map coordinates.
#pragma once

#include "mapdb/geom_int.h"
#include "search/transit/transit_context.h"

#include <cstdint>

constexpr int32_t TRANSIT_NEAR_MAX = 32;
constexpr int32_t TRANSIT_NEAR_RADIUS_MAX = 30000; // metres

// Stations within radius metres, nearest kept first; -2 without an open city.
int32_t TransitFindStationsNear(int32_t x, int32_t y, int32_t radiusMetres,
                                const char16_t* nameFilter, NamedStationDetail* out,
                                int32_t capacity, int16_t kindFilter);
// The link's points in travel order (reversed for direction 0); 0 on any error.
int32_t TransitGetLinkShape(TransitLinkRef ref, GeoPoint* out, int32_t capacity);
// The line's course from the link leaving fromNode to the first link arriving at toNode; with
// cut, from the foot of (fromX, fromY) to the foot of (toX, toY). 0 when it cannot be built.
int32_t TransitGetLineShapeBetween(uint32_t line, uint16_t fromNode, uint16_t toNode, int32_t fromX,
                                   int32_t fromY, int32_t toX, int32_t toY, int32_t cut,
                                   GeoPoint* out, int32_t capacity);
// The same, wrapping past the end of a loop line.
int32_t TransitGetLoopLineShapeBetween(uint32_t line, uint16_t fromNode, uint16_t toNode,
                                       int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                                       int32_t cut, GeoPoint* out, int32_t capacity);
