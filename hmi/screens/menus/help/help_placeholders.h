// Placeholders for what the help pages need of the demonstration menus and the map information,
// which are not built on this branch yet, under the names they will have there. Each does the
// least: no demonstration table holds a row, so a help item's demonstration plans nothing and the
// page stays; no map-information text exists. They go when those modules land.
#pragma once

#include <cstdint>

struct RoutePoint;

// Row `row` of the 2D demonstration routes (3D: of the 3D routes) into start and destination;
// 0 when there is no such row.
int32_t HelpDemoRouteRowPlaceholder(int32_t row, int32_t in3D, RoutePoint* start,
                                    RoutePoint* destination);
// Centre and scale level of rotation place `place`; 0 when there is none.
int32_t HelpRotationPlacePlaceholder(int32_t place, int32_t* x, int32_t* y, int16_t* scale);
const char16_t* GetMapInfoTextPlaceholder(int32_t kind);
