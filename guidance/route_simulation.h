// The simulated car on the route: the demonstration drive steps it along the route, the
// GPS-outage drive carries it while fixes are missing; each step places it with
// SetVehicleOnRoute, so guidance follows it as it follows a real car.
#pragma once

#include "mapdb/geom_int.h"

#include <cstdint>

// 1 when the segment a-b touches the square of half-width `half` around (x, y).
int32_t SegmentTouchesBox(int32_t x, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                          int32_t half);
// The compass heading of the shape segment at index in the travel direction: 0, -1 for null
// arguments.
int32_t ShapeHeadingAt(const GeoPoint* shape, int32_t count, int32_t direction, int32_t index,
                       int16_t* heading);
