// Anti-aliased, outlined edges of small filled triangles (the inset view's car and route marks):
// two tracers walk an edge with a 1/1024 DDA, write an outline band at every step and record the
// interior's bounds in an edge span table; the span filler paints the interior. The band writers
// follow the flat segments' edge writers with the exact blend. Clip rectangle inclusive.
#pragma once

#include <cstdint>

struct MapDrawContext;
struct PenState;

struct EdgeSpanRow {
    uint16_t flags; // bit 0: low bound set, bit 1: high bound set
    int16_t unused;
    int16_t low;
    int16_t high;
};
static_assert(sizeof(EdgeSpanRow) == 8);

// One entry per row (or column) from firstIndex on; the caller clears `count` entries (at most
// 2,047). Indices outside them are ignored.
struct EdgeSpanTable {
    int16_t firstIndex;
    int16_t count;
    EdgeSpanRow* rows;
};

constexpr int32_t EDGE_SPAN_CAPACITY = 2047;

// from, to: (x, y). indexByRow 1: the table is indexed by row and records x; 0: by column,
// recording y. bound 1 low, 2 high; inward 1 when the interior lies towards larger values.
// The shallow tracer writes TriangleBandDown for writer 1 and TriangleBandUp otherwise; the
// steep one TriangleBandLeft for writer 2 and TriangleBandRight otherwise.
void TraceShallowEdge(MapDrawContext* ctx, EdgeSpanTable* table, const int32_t* from,
                      const int32_t* to, uint16_t* pixels, int32_t unused1, int32_t unused2,
                      int32_t indexByRow, int32_t bound, int32_t inward, int32_t writer,
                      int32_t stopAtMarked);
void TraceSteepEdge(MapDrawContext* ctx, EdgeSpanTable* table, const int32_t* from,
                    const int32_t* to, uint16_t* pixels, int32_t unused1, int32_t unused2,
                    int32_t indexByRow, int32_t bound, int32_t inward, int32_t writer,
                    int32_t stopAtMarked);
// Keeps the largest value seen for a bound when inward is 1, the smallest when 0.
void RecordEdgeSpan(int32_t x, int32_t y, int32_t indexByRow, int32_t bound, int32_t inward,
                    EdgeSpanTable* table);
// Rows (columns) with both bounds set become the line colour between them, cut at the clip.
void FillEdgeSpans(const PenState* pen, const EdgeSpanTable* table, int32_t indexByRow,
                   uint16_t* pixels);
void TriangleBandLeft(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                      int32_t stopAtMarked);
void TriangleBandRight(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                       int32_t stopAtMarked);
void TriangleBandUp(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                    int32_t stopAtMarked);
void TriangleBandDown(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                      int32_t stopAtMarked);
