/*
 * Walks the edges of a triangle and fills what lies between them. A tracer orders the end points,
 * steps along the edge's longer axis, writes the outline band and records where the interior
 * begins or ends in the shared span table. FillEdgeSpans then paints the entries that received
 * both bounds, so it must run after the edges are traced, with the same table and the same
 * indexByRow. The caller clears the table's flags before the first edge.
 */
#include "render/raster/edge_spans.h"

#include "render/raster/flat_segment.h"
#include "render/raster/raster_access.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The sign comes from the minor delta alone, so callers pass the end points in increasing major
// order. Minor -1 over major 3 gives -341.
int32_t Slope(int32_t minorDelta, int32_t majorDelta) {
    if (majorDelta == 0) return 0;
    const int32_t s = int32_t((int64_t(std::abs(minorDelta)) << 10) / std::abs(majorDelta));
    return minorDelta < 0 ? -s : s;
}

// Keeps pos + frac / 1024 as the exact position with frac in 0..1023. One carry per step is enough
// only while the slope stays within -1024..1024, so an edge must go to the tracer of its longer
// axis. From 10 with frac 0, slope -341 gives 9 with frac 683.
void Advance(int32_t slope, int32_t* pos, int32_t* frac) {
    *frac += slope;
    if (slope > 0 && *frac >= 1024) {
        ++*pos;
        *frac -= 1024;
    } else if (slope < 0 && *frac < 0) {
        --*pos;
        *frac += 1024;
    }
}

} // namespace

// The four band writers differ in two flags of WriteEdgeBand: the first is set for up and down,
// the second for left and up. The weight is the tracer's fraction, 0..1023.
void TriangleBandLeft(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                      int32_t stopAtMarked) {
    WriteEdgeBand(ctx, pixels, x, y, weight, false, true, true, stopAtMarked != 0);
}

void TriangleBandRight(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                       int32_t stopAtMarked) {
    WriteEdgeBand(ctx, pixels, x, y, weight, false, false, true, stopAtMarked != 0);
}

void TriangleBandUp(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                    int32_t stopAtMarked) {
    WriteEdgeBand(ctx, pixels, x, y, weight, true, true, true, stopAtMarked != 0);
}

void TriangleBandDown(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                      int32_t stopAtMarked) {
    WriteEdgeBand(ctx, pixels, x, y, weight, true, false, true, stopAtMarked != 0);
}

// The values of bound double as flag bits, so the first value for a bound is stored as it is and
// later ones can only move it inwards: with inward 1, a low bound of 12 followed by 15 becomes 15.
// This keeps the fill off the outline where an edge touches a row several times.
void RecordEdgeSpan(int32_t x, int32_t y, int32_t indexByRow, int32_t bound, int32_t inward,
                    EdgeSpanTable* table) {
    if (table == nullptr || table->rows == nullptr || (bound != 1 && bound != 2)) return;
    const int32_t index = indexByRow == 1 ? y : x;
    const int32_t value = std::clamp(indexByRow == 1 ? x : y, INT16_MIN + 0, INT16_MAX + 0);
    const int32_t count = std::clamp<int32_t>(table->count, 0, EDGE_SPAN_CAPACITY);
    if (index < table->firstIndex || index >= table->firstIndex + count) return;
    EdgeSpanRow& row = table->rows[index - table->firstIndex];
    const uint16_t flag = uint16_t(bound);
    int16_t& slot = bound == 1 ? row.low : row.high;
    if ((row.flags & flag) == 0) {
        slot = int16_t(value);
        row.flags = uint16_t(row.flags | flag);
    } else if (inward == 1 ? value > slot : value < slot) {
        slot = int16_t(value);
    }
}

// Suits edges at least as wide as they are high. The right end column is excluded, so an edge
// without width writes and records nothing.
void TraceShallowEdge(MapDrawContext* ctx, EdgeSpanTable* table, const int32_t* from,
                      const int32_t* to, uint16_t* pixels, int32_t, int32_t, int32_t indexByRow,
                      int32_t bound, int32_t inward, int32_t writer, int32_t stopAtMarked) {
    if (ctx == nullptr || from == nullptr || to == nullptr || pixels == nullptr) return;
    const RasterBox clip = PenClipBox(ctx->pen);
    const int32_t* left = from[0] <= to[0] ? from : to;
    const int32_t* right = left == from ? to : from;
    const int32_t slope = Slope(right[1] - left[1], right[0] - left[0]);
    int32_t y = left[1], f = 0;
    for (int32_t x = left[0]; x < right[0]; ++x) {
        // Stops only when no later step can reach a visible table entry. By row, an edge beyond
        // the right clip side must go on, since it still bounds visible rows that the filler cuts
        // at the clip.
        if (indexByRow == 0 ? x > clip.right
                            : (slope > 0 && y > clip.bottom) || (slope < 0 && y < clip.top))
            break;
        if (x >= clip.left && x <= clip.right) {
            if (writer == 1)
                TriangleBandDown(ctx, pixels, x, y, f, stopAtMarked);
            else
                TriangleBandUp(ctx, pixels, x, y, f, stopAtMarked);
        }
        // The edge lies between rows y and y + 1, so both get a bound one pixel to the interior
        // side of x. By column, the interior starts at y + 2 or ends at y - 1, clear of both rows.
        if (indexByRow == 1) {
            RecordEdgeSpan(inward == 1 ? x + 1 : x - 1, y, 1, bound, inward, table);
            RecordEdgeSpan(inward == 1 ? x + 1 : x - 1, y + 1, 1, bound, inward, table);
        } else {
            RecordEdgeSpan(x, inward == 1 ? y + 2 : y - 1, 0, bound, inward, table);
        }
        Advance(slope, &y, &f);
    }
}

// The counterpart for edges at least as high as they are wide, stepping down row by row with the
// bottom row excluded.
void TraceSteepEdge(MapDrawContext* ctx, EdgeSpanTable* table, const int32_t* from,
                    const int32_t* to, uint16_t* pixels, int32_t, int32_t, int32_t indexByRow,
                    int32_t bound, int32_t inward, int32_t writer, int32_t stopAtMarked) {
    if (ctx == nullptr || from == nullptr || to == nullptr || pixels == nullptr) return;
    const RasterBox clip = PenClipBox(ctx->pen);
    const int32_t* top = from[1] <= to[1] ? from : to;
    const int32_t* bottom = top == from ? to : from;
    const int32_t slope = Slope(bottom[0] - top[0], bottom[1] - top[1]);
    int32_t x = top[0], f = 0;
    for (int32_t y = top[1]; y < bottom[1]; ++y) {
        if (indexByRow == 1 ? y > clip.bottom
                            : (slope > 0 && x > clip.right) || (slope < 0 && x < clip.left))
            break;
        // The band is skipped unless both pixels the edge lies between are inside the clip; the
        // bound below is recorded regardless, so the fill stays right for partly hidden triangles.
        if (clip.Holds(x, y) && clip.Holds(x + 1, y)) {
            if (writer == 2)
                TriangleBandLeft(ctx, pixels, x, y, f, stopAtMarked);
            else
                TriangleBandRight(ctx, pixels, x, y, f, stopAtMarked);
        }
        // At x = 40 with frac 512 the edge lies between pixels 40 and 41, so the interior starts
        // at 42 or ends at 39.
        if (indexByRow == 1) {
            RecordEdgeSpan(inward == 1 ? x + 2 : x - 1, y, 1, bound, inward, table);
        } else {
            RecordEdgeSpan(x, inward == 1 ? y + 1 : y - 1, 0, bound, inward, table);
            RecordEdgeSpan(x + 1, inward == 1 ? y + 1 : y - 1, 0, bound, inward, table);
        }
        Advance(slope, &x, &f);
    }
}

void FillEdgeSpans(const PenState* pen, const EdgeSpanTable* table, int32_t indexByRow,
                   uint16_t* pixels) {
    if (pen == nullptr || table == nullptr || table->rows == nullptr || pixels == nullptr) return;
    const RasterBox clip = PenClipBox(*pen);
    const int32_t count = std::clamp<int32_t>(table->count, 0, EDGE_SPAN_CAPACITY);
    for (int32_t i = 0; i < count; ++i) {
        const EdgeSpanRow& row = table->rows[i];
        // An entry reached from one side only has no closed span and is left unpainted.
        if ((row.flags & 3) != 3) continue;
        const int32_t index = table->firstIndex + i;
        // Along a row (by row) or down a column; always cut at the clip.
        const bool byRow = indexByRow != 0;
        if (byRow ? (index < clip.top || index > clip.bottom)
                  : (index < clip.left || index > clip.right))
            continue;
        // Both bounds are inclusive. Near a corner the outlines can meet and leave low above high,
        // such as 42 and 39; the loop then paints nothing.
        const int32_t lo = std::max<int32_t>(row.low, byRow ? clip.left : clip.top);
        const int32_t hi = std::min<int32_t>(row.high, byRow ? clip.right : clip.bottom);
        for (int32_t v = lo; v <= hi; ++v)
            RasterPixel(*pen, pixels, byRow ? v : index, byRow ? index : v) = pen->lineColour;
    }
}
