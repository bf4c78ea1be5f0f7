// Small services of the map view that other subsystems call directly: the distance from a point
// to the planned route, an overlay polyline of the map screens drawn with the scanline pen, the
// route in a given style, and two item helpers of the drawing passes.
#pragma once

#include <cstdint>

struct CellUnitView;
struct RouteSectionList;
struct ViewTransform;

// What DistanceToRoute answers when there is no route to measure.
constexpr double NO_ROUTE_DISTANCE = 99999999999.0;

// The distance in map units from (x, y) to the planned route's polyline (each section: its first
// point, the end points of all its links but the last, its last point). The first segment
// distance not above limit is returned at once; otherwise the smallest.
double DistanceToRoute(int32_t x, int32_t y, int32_t limit);

// A polyline of surface pixels (x, y pairs) in the colours (0x00BBGGRR; outline -1: none) and
// widths given, clipped to the surface. Always 0.
int32_t DrawOverlayPolyline(uint32_t colour, uint32_t outlineColour, int32_t width,
                            int32_t outlineWidth, const int32_t* points, int32_t count,
                            int16_t surface);
// The sections drawn as the route line with the pen of styleId: DrawRouteLine's result.
int32_t DrawRouteWithStyle(RouteSectionList* sections, const ViewTransform* view, int16_t surface,
                           int32_t styleId);
// The two packed corners of an item's box in map coordinates: {x0, y0, x1, y1}.
void DecodeItemBox(const CellUnitView* view, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1,
                   int32_t out[4]);
// Characters before the terminating 0: bytes when map text is narrow, 16-bit units otherwise.
int16_t MapTextLength(const void* text);
