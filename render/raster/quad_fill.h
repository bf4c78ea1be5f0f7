// The bird's-eye fill of one wide segment: a quad whose two ends have the widths of their rows.
// Its long sides are traced with anti-aliased outline pixels, every row's bounds go into the
// view's row span table, round brushes cap the ends and a span fill paints the body. Edge pixels
// carry the mark bit (bit 0) until the fill has run; the fill clears them. Both ends narrower
// than 3 pixels give a 1-pixel anti-aliased line. The clip rectangle is inclusive here.
#pragma once

#include "render/raster/flat_segment.h"
#include "render/raster/row_spans.h"

#include <cstdint>

struct MapDrawContext;

constexpr int16_t ROW_SPAN_FREE = -10000;

// 0, or -1 for fewer than 3 or 2,048 or more vertices (or a missing argument).
int32_t FillWideSegment(MapDrawContext* ctx, const QuadPoint* endA, const QuadPoint* endB,
                        int32_t continued, QuadPoint* quad, int32_t vertexCount,
                        uint16_t lineColour, uint16_t outlineColour, uint16_t* pixels,
                        RowSpanTable* spans);
// side 1: the edge bounds its rows on the left, 0: on the right. antiAlias 0 only records.
void TraceQuadEdge(MapDrawContext* ctx, QuadPoint* from, QuadPoint* to, int32_t side,
                   int32_t antiAlias, uint16_t* pixels, uint16_t outlineColour, uint16_t lineColour,
                   RowSpanTable* spans);
void RecordQuadSpan(int32_t x, int32_t y, int32_t side, QuadPoint* from, QuadPoint* to,
                    RowSpanTable* spans);
// Returns the table's bottom row.
int32_t FillQuadSpans(MapDrawContext* ctx, uint16_t* pixels, uint16_t lineColour,
                      RowSpanTable* spans);
// -1 for fewer than 3 vertices.
int32_t ResetQuadVertexFlags(QuadPoint* quad, int32_t vertexCount);
// Pixels holding the colour (or its join mark) are left alone; the results carry no mark.
void DrawAaLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to, uint16_t colour,
                int32_t unused, uint16_t* pixels);
void DrawPlainLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to, uint16_t colour,
                   uint16_t* pixels);
