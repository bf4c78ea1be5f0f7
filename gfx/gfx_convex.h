// Convex polygons: rectangles and thick segments filled row by row from their two boundaries.
#pragma once

#include <cstdint>

#include "gfx/gfx_polygon.h"

constexpr int32_t kConvexMaxRows = 4000;

// Fills a convex ring of `count` points (no closing point) in the style's fill colour.
void FillConvexPolygon(SurfaceSlot* slot, const int32_t* points, int32_t count,
                       const PolyStyle& style);
void GfxFillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                 uint32_t lineColor, uint32_t fillColor, int16_t surface);
void GfxThickSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t lineColor,
                     uint32_t fillColor, uint16_t lineWidth, uint16_t thickness, int16_t surface);
