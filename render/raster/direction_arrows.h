// Arrow heads along one-way segments, drawn with the surface pen of the graphics library: one
// every 120 pixels along the segment, none within 60 pixels of its end. Both map pens call them
// after each segment.
#pragma once

#include <cstdint>

struct MapDrawContext;

// mode 1: from p0 towards p1, 2: from p1 towards p0, others: nothing. Widths below 5 draw
// nothing. fixedWidth 1: the arrow size is the width (or the row's width in the bird's-eye
// view); 0: the width scaled by the row's perspective factor.
void DrawDirectionArrows(MapDrawContext* ctx, int16_t surface, int32_t width, int32_t x0,
                         int32_t y0, int32_t x1, int32_t y1, int32_t mode, int32_t fixedWidth);
// The segment's direction x 1024 in whole degrees.
void DirectionUnitVector(MapDrawContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         int32_t* outY, int32_t* outX);
// One filled head with its base centre at (x, y): tip `length` ahead (10 for sizes below 5),
// base `size` wide (at least 5), notched a quarter of the way to the tip.
void DrawArrowHead(int32_t x, int32_t y, int32_t size, int32_t length, int32_t uy, int32_t ux,
                   int16_t surface);
// The whole-degree angle a in lo..hi with TanDeg(a) <= t < TanDeg(a + 1), t the tangent x 1024;
// 90 when there is none.
int32_t TanAngleSearch(int64_t t, int32_t lo, int32_t hi);
