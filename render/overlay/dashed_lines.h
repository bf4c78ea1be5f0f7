// Map lines that are not plain wide lines, over polylines already in raster pixels (x, y pairs):
// dashed lines, railways (a black base line with dashes on it) and the pattern of two-colour
// bands. Dashes are pieces of the quad pen with the current map pen and the view's span table.
#pragma once

#include "render/raster/dash_pattern.h"

#include <cstdint>

struct MapDrawContext;
struct PenState;
struct ViewTransform;
struct LineStyle;

// One two-point wide line: DrawWidePolyline's result.
int32_t DrawWideSegment(int16_t surface, const ViewTransform* view, int32_t x0, int32_t y0,
                        int32_t x1, int32_t y1);
// Dashes of `dash` pixels with `gap` pixels between, starting with a dash at the first point and
// running on across the vertices. -1 for fewer than 2 points or a dash below 1 or a negative
// gap (nothing drawn), else 0.
int32_t DrawDashedPolyline(int16_t surface, const ViewTransform* view, int32_t count,
                           const int32_t* points, int32_t dash, int32_t gap);
// A black 6-pixel base line through the graphics library's pen, then dashes (20 every 45 pixels
// unless given) in the map pen; leaves the surface pen white and 4 pixels wide. A style given
// for a step sets the map pen in place of the surface pen. -1 for fewer than 2 points.
int32_t DrawRailwayLine(int16_t surface, const ViewTransform* view, int32_t count,
                        const int32_t* points, int32_t gap, int32_t dash,
                        const LineStyle* baseStyle, const LineStyle* dashStyle);
// Style word 1: dashes 10/10; 20: a railway; others draw nothing (-1 with fewer than 2 points
// or no style).
int32_t DrawLineByDashStyle(int16_t surface, const ViewTransform* view, int32_t count,
                            const int32_t* points, const LineStyle* style, int32_t unused);
// A 1-pixel line with its outline in the two-colour pattern of the style word, running on across
// the vertices; anti-aliased when the layer flags ask for a pen line style. -1 (nothing drawn)
// with fewer than 2 points, no style or a surface the pen cannot reach, else 0.
int32_t DrawBandPolyline(int16_t surface, const ViewTransform* view, int32_t count,
                         const int32_t* points, const LineStyle* style);
// Style word 20: the railway's two phases of 25; others: 9 pixels of the band, 3 of the
// background.
void BuildBandPattern(const PenState* pen, int32_t styleWord, DashPattern* pattern);
// The lengths of the pattern for one segment, from the band's width across it.
void SetBandPatternWidths(MapDrawContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          int32_t width, DashPattern* pattern);

// Small operations kept beside the line drawers; nothing in the map calls them.
// The library quicksort over `count` records of `size` bytes.
void QuickSortRecords(void* base, int32_t count, int32_t size,
                      int (*compare)(const void*, const void*));
// A point moved by (-333,700, -237,300) or (+333,700, +237,300) map units; each output only when
// its pointer is given.
void ShiftPointSouthWest(int32_t x, int32_t y, int32_t* outX, int32_t* outY);
void ShiftPointNorthEast(int32_t x, int32_t y, int32_t* outX, int32_t* outY);
