/*
 * Turns the quad of one wide segment into pixels in passes that share the row span table and the
 * mark bit. FillWideSegment frees the table rows the quad needs, TraceQuadEdge walks each edge,
 * painting its pixels and handing row bounds to RecordQuadSpan, and FillQuadSpans paints between
 * those bounds. The order is binding: rows must be free before tracing, and edges and brushes must
 * be down before the fill, which keeps marked pixels and paints over unmarked ones other than join
 * marks. When both ends are narrower than 3 pixels, DrawAaLine does the whole job without the
 * table.
 */
#include "render/raster/quad_fill.h"

#include "render/raster/raster_access.h"
#include "render/raster/rgb565.h"
#include "render/raster/round_brush.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t SIDE_RIGHT = 0;
constexpr int32_t SIDE_LEFT = 1;

// A null table or one without entries counts as 0 rows, which callers take as nothing to record or
// fill. A negative or oversized capacity is cut to the range 0 to ROW_SPAN_CAPACITY.
int32_t TableRows(const RowSpanTable* spans) {
    if (spans == nullptr || spans->entries == nullptr) return 0;
    return std::clamp<int32_t>(spans->capacity, 0, ROW_SPAN_CAPACITY);
}

// A 1/1024 DDA along the walked axis: position + fraction / 1024 is the edge's exact place.
struct Dda {
    int32_t pos;
    int32_t frac = 0;
    int32_t slope; // signed, 1/1024 per step
    // Keeps frac in 0..1023 for falling edges too: from pos 5, frac 0, a slope of -256 gives pos
    // 4, frac 768, which is 4.75. One carry per step is enough because callers walk the longer
    // axis, so the slope never exceeds 1024 either way.
    void Step() {
        frac += slope;
        if (frac >= 1024) {
            ++pos;
            frac -= 1024;
        } else if (frac < 0) {
            --pos;
            frac += 1024;
        }
    }
};

// The magnitude is divided first and the sign put back afterwards, so both directions truncate
// alike: 3 over 7 gives 438, -3 over 7 gives -438. majorDelta must not be 0; callers send
// axis-parallel edges elsewhere first.
int32_t SignedSlope(int32_t minorDelta, int32_t majorDelta) {
    const int32_t s = int32_t((int64_t(std::abs(minorDelta)) << 10) / std::abs(majorDelta));
    return minorDelta < 0 ? -s : s;
}

// One pixel pair across an edge: `inner` lies on the body's side. A pair touching the body of an
// earlier segment (or a join) is only marked, so the fill keeps what is there.
void PaintPair(const PenState& pen, uint16_t& inner, int32_t innerWeight, uint16_t& outer,
               int32_t outerWeight, uint16_t outlineColour, uint16_t lineColour) {
    const uint16_t joinMark = JoinMarkOf(lineColour);
    auto isBody = [&](uint16_t p) { return p == lineColour || p == joinMark; };
    if (isBody(inner) || isBody(outer)) {
        if (!isBody(inner)) inner = WithMark(inner);
        if (!isBody(outer)) outer = WithMark(outer);
        return;
    }
    // With an outline both pixels take the outline colour, blended towards the line colour inside
    // and towards the existing pixel outside. Without one only the outer pixel is blended; the
    // inner one is left for the fill to paint.
    if (pen.outlineWidth > 0) {
        inner = BlendRgb565(outlineColour, lineColour, innerWeight);
        outer = BlendRgb565(outlineColour, outer, outerWeight);
    } else {
        outer = BlendRgb565(lineColour, outer, outerWeight);
    }
}

void TraceAxisEdge(MapDrawContext* ctx, QuadPoint* from, QuadPoint* to, int32_t side,
                   int32_t antiAlias, uint16_t* pixels, uint16_t outlineColour, uint16_t lineColour,
                   RowSpanTable* spans) {
    const PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    const uint16_t joinMark = JoinMarkOf(lineColour);
    auto paint = [&](int32_t x, int32_t y) {
        if (antiAlias == 0 || !clip.Holds(x, y)) return;
        uint16_t& p = RasterPixel(pen, pixels, x, y);
        // An outline never covers body or join pixels of an earlier segment. Without an outline
        // the line colour itself is put down marked, and the fill turns it into the plain line
        // colour by clearing the mark.
        if (pen.outlineWidth >= 1) {
            if (p != lineColour && p != joinMark) p = WithMark(outlineColour);
        } else {
            p = WithMark(lineColour);
        }
    };
    // A horizontal edge is painted but records no bounds; its row gets them from the edges that
    // meet it at the corners. Its columns are cut to the clip box first, so only visible ones are
    // walked.
    if (from->y == to->y && from->x != to->x) {
        const int32_t y = from->y;
        const int32_t x0 = std::max<int32_t>(std::min(from->x, to->x), clip.left);
        const int32_t x1 = std::min<int32_t>(std::max(from->x, to->x), clip.right);
        for (int32_t x = x0; x <= x1; ++x)
            paint(x, y);
        return;
    }
    const int32_t x = from->x;
    const int32_t y0 = std::min(from->y, to->y), y1 = std::max(from->y, to->y);
    for (int32_t y = y0; y <= y1; ++y) {
        paint(x, y);
        // Recorded even when nothing is painted, because end edges come here with antiAlias 0 and
        // still have to bound their rows.
        RecordQuadSpan(x, y, side, from, to, spans);
    }
}

// The end edges: bounds only, from a Bresenham walk.
void RecordEdgeOnly(QuadPoint* from, QuadPoint* to, int32_t side, RowSpanTable* spans) {
    const int32_t dx = to->x - from->x, dy = to->y - from->y;
    // A steep edge has exactly one column per row, so each row is recorded once and the side makes
    // no difference to the walk.
    if (std::abs(dx) < std::abs(dy)) {
        const QuadPoint* top = dy > 0 ? from : to;
        const QuadPoint* bottom = dy > 0 ? to : from;
        const int32_t ax = std::abs(dx), ay = std::abs(dy);
        const int32_t sx = bottom->x > top->x ? 1 : -1;
        int32_t x = top->x, err = 2 * ax - ay;
        for (int32_t y = top->y; y <= bottom->y; ++y) {
            RecordQuadSpan(x, y, side, from, to, spans);
            if (err >= 0) {
                x += sx;
                err -= 2 * ay;
            }
            err += 2 * ax;
        }
        return;
    }
    const QuadPoint* left = dx > 0 ? from : to;
    const QuadPoint* right = dx > 0 ? to : from;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    const int32_t sy = right->y > left->y ? 1 : -1;
    // Walked from left to right, a row may hold several columns. With dx 4 and dy 2 from (0, 0)
    // the rows get columns 0, then 1 and 2, then 3 and 4: a left edge records 0, 1, 3 and a right
    // edge 0, 2, 4. Recording one column per row also keeps a flat edge from using up a vertex's
    // two records by itself.
    int32_t y = left->y, err = 2 * ay - ax, previousRow = INT32_MIN;
    for (int32_t x = left->x; x <= right->x; ++x) {
        const int32_t row = y;
        if (err >= 0) {
            y += sy;
            err -= 2 * ax;
        }
        err += 2 * ay;
        // A left bound takes the first column of each row, a right bound the last.
        const bool firstOfRow = row != previousRow;
        const bool lastOfRow = x == right->x || y != row;
        previousRow = row;
        if (side == SIDE_LEFT ? firstOfRow : lastOfRow)
            RecordQuadSpan(x, row, side, from, to, spans);
    }
}

} // namespace

// Has to run before each tracing of a quad, since RecordQuadSpan counts up in the vertices
// themselves and refuses records once the limit is reached.
int32_t ResetQuadVertexFlags(QuadPoint* quad, int32_t vertexCount) {
    if (quad == nullptr || vertexCount < 3) return -1;
    for (int32_t i = 0; i < vertexCount; ++i) {
        quad[i].recordCount = 0;
        quad[i].recordLimit = 2;
    }
    return 0;
}

void RecordQuadSpan(int32_t x, int32_t y, int32_t side, QuadPoint* from, QuadPoint* to,
                    RowSpanTable* spans) {
    const int32_t rows = TableRows(spans);
    if (rows == 0) return;
    const int32_t index = y - spans->top;
    // Rows outside the table are dropped before the vertex is looked up, so they do not use up its
    // records.
    if (index < 0 || index >= rows) return;
    // A vertex row takes a bounded number of records: the two edges that meet there.
    QuadPoint* vertex = from != nullptr && y == from->y ? from
                        : to != nullptr && y == to->y   ? to
                                                        : nullptr;
    if (vertex != nullptr) {
        if (vertex->recordCount >= vertex->recordLimit) return;
        ++vertex->recordCount;
    }
    // The lower limit lies one above ROW_SPAN_FREE, so a real column can never be taken for a free
    // bound.
    const int16_t v = int16_t(std::clamp<int32_t>(x, ROW_SPAN_FREE + 1, INT16_MAX));
    RowSpan& e = spans->entries[index];
    // Bounds only widen: the left one keeps the smallest column and the right one the largest, so
    // the order in which edges are traced does not matter to them.
    if (side == SIDE_LEFT) {
        if (e.left == ROW_SPAN_FREE || e.left > v) e.left = v;
    } else {
        if (e.right == ROW_SPAN_FREE || e.right < v) e.right = v;
    }
    if (index + 1 > spans->count) spans->count = int16_t(index + 1);
}

void TraceQuadEdge(MapDrawContext* ctx, QuadPoint* from, QuadPoint* to, int32_t side,
                   int32_t antiAlias, uint16_t* pixels, uint16_t outlineColour, uint16_t lineColour,
                   RowSpanTable* spans) {
    if (ctx == nullptr || from == nullptr || to == nullptr || pixels == nullptr) return;
    const int32_t dx = to->x - from->x, dy = to->y - from->y;
    if (dx == 0 || dy == 0) {
        TraceAxisEdge(ctx, from, to, side, antiAlias, pixels, outlineColour, lineColour, spans);
        return;
    }
    // End edges leave here without touching a pixel. The table may be null on any path, as
    // RecordQuadSpan then does nothing.
    if (antiAlias == 0) {
        RecordEdgeOnly(from, to, side, spans);
        return;
    }
    const PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    if (std::abs(dx) < std::abs(dy)) {
        const QuadPoint* top = dy > 0 ? from : to;
        const QuadPoint* bottom = dy > 0 ? to : from;
        Dda x{top->x, 0, SignedSlope(bottom->x - top->x, bottom->y - top->y)};
        // The walk stops below the clip box, where the fill stops too. A pair with one pixel
        // outside the box is not painted, but its row is still recorded so that the body inside
        // the box gets filled.
        for (int32_t y = top->y; y <= bottom->y && y <= clip.bottom; x.Step(), ++y) {
            if (clip.Holds(x.pos, y) && clip.Holds(x.pos + 1, y)) {
                uint16_t& l = RasterPixel(pen, pixels, x.pos, y);
                uint16_t& r = RasterPixel(pen, pixels, x.pos + 1, y);
                // The weights follow the edge's place between the two columns: at frac 256 the
                // left pixel gets 768 and the right one 256. Only the roles of inner and outer
                // change with the side.
                if (side == SIDE_RIGHT)
                    PaintPair(pen, l, 1024 - x.frac, r, x.frac, outlineColour, lineColour);
                else
                    PaintPair(pen, r, x.frac, l, 1024 - x.frac, outlineColour, lineColour);
            }
            // The outer pixel of the pair bounds the row, so the fill clears both marks.
            RecordQuadSpan(side == SIDE_RIGHT ? x.pos + 1 : x.pos, y, side, from, to, spans);
        }
        return;
    }
    const QuadPoint* left = dx > 0 ? from : to;
    const QuadPoint* right = dx > 0 ? to : from;
    const int32_t slope = SignedSlope(right->y - left->y, right->x - left->x);
    // Which pixel of the pair lies on the body's side: the lower one for a right-hand edge
    // falling to the right, or a left-hand edge rising to the right.
    const bool lowerInner = (side == SIDE_RIGHT) == (slope > 0);
    Dda y{left->y, 0, slope};
    int32_t previousRow = INT32_MIN;
    for (int32_t x = left->x; x <= right->x; ++x) {
        // The row moves in one direction only, so once the pair has left the box at the far side,
        // no later column can bring it back.
        if (slope > 0 ? y.pos > clip.bottom : y.pos + 1 < clip.top) break;
        const int32_t row = y.pos, frac = y.frac;
        if (clip.Holds(x, row) && clip.Holds(x, row + 1)) {
            uint16_t& up = RasterPixel(pen, pixels, x, row);
            uint16_t& down = RasterPixel(pen, pixels, x, row + 1);
            if (lowerInner)
                PaintPair(pen, down, frac, up, 1024 - frac, outlineColour, lineColour);
            else
                PaintPair(pen, up, 1024 - frac, down, frac, outlineColour, lineColour);
        }
        // Stepping before the test shows whether the next column is still in this row; row and
        // frac were saved above because painting and recording need the old place.
        y.Step();
        const bool firstOfRow = row != previousRow;
        const bool lastOfRow = x == right->x || y.pos != row;
        previousRow = row;
        if (side == SIDE_LEFT ? firstOfRow : lastOfRow) {
            // Both rows of the pair hold edge pixels, so both need the bound. On a left edge with
            // slope 512 starting at (0, 0), column 0 records rows 0 and 1 and column 2 records
            // rows 1 and 2; row 1 keeps 0, which takes in the lower pixels of the first pairs.
            RecordQuadSpan(x, row, side, from, to, spans);
            RecordQuadSpan(x, row + 1, side, from, to, spans);
        }
    }
}

int32_t FillQuadSpans(MapDrawContext* ctx, uint16_t* pixels, uint16_t lineColour,
                      RowSpanTable* spans) {
    const int32_t rows = TableRows(spans);
    if (ctx == nullptr || pixels == nullptr || rows == 0)
        return spans != nullptr ? spans->bottom : 0;
    const PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    const uint16_t joinMark = JoinMarkOf(lineColour);
    for (int32_t y = spans->top; y <= spans->bottom; ++y) {
        const int32_t index = y - spans->top;
        if (index >= rows || y > clip.bottom) break;
        if (y < clip.top) continue;
        RowSpan& e = spans->entries[index];
        const bool hasLeft = e.left != ROW_SPAN_FREE, hasRight = e.right != ROW_SPAN_FREE;
        if (hasLeft && hasRight) {
            const int32_t x0 = std::max<int32_t>(e.left, clip.left);
            const int32_t x1 = std::min<int32_t>(e.right, clip.right);
            for (int32_t x = x0; x <= x1; ++x) {
                uint16_t& p = RasterPixel(pen, pixels, x, y);
                // A marked pixel keeps its blended colour and loses only bit 0. The join mark
                // needs its own test: with an even line colour it is even too, so it would
                // otherwise be painted over.
                if (IsMarked(p))
                    p = WithoutMark(p);
                else if (p != joinMark)
                    p = lineColour;
            }
            // Freeing the bounds makes a second fill of the same table skip this row.
            e.left = e.right = ROW_SPAN_FREE;
        } else if (hasLeft || hasRight) {
            // A lone bound: only its own edge pixel loses the mark.
            int16_t& bound = hasLeft ? e.left : e.right;
            if (bound >= clip.left && bound <= clip.right) {
                uint16_t& p = RasterPixel(pen, pixels, bound, y);
                if (IsMarked(p)) {
                    p = WithoutMark(p);
                    bound = ROW_SPAN_FREE;
                }
            }
        }
    }
    return spans->bottom;
}

int32_t FillWideSegment(MapDrawContext* ctx, const QuadPoint* endA, const QuadPoint* endB,
                        int32_t continued, QuadPoint* quad, int32_t vertexCount,
                        uint16_t lineColour, uint16_t outlineColour, uint16_t* pixels,
                        RowSpanTable* spans) {
    if (ctx == nullptr || endA == nullptr || endB == nullptr || quad == nullptr ||
        pixels == nullptr || vertexCount < 3 || vertexCount >= ROW_SPAN_CAPACITY)
        return -1;
    // One wide end is enough to take the quad route; the narrow end then simply gets no brush.
    if (endA->width < 3 && endB->width < 3) {
        DrawAaLine(ctx, endA, endB, lineColour, 0, pixels);
        return 0;
    }
    const int32_t rows = TableRows(spans);
    if (rows == 0) return -1;
    ResetQuadVertexFlags(quad, vertexCount);
    int32_t top = quad[0].y, bottom = quad[0].y;
    for (int32_t i = 1; i < vertexCount; ++i) {
        top = std::min<int32_t>(top, quad[i].y);
        bottom = std::max<int32_t>(bottom, quad[i].y);
    }
    // One spare row on either side, as a flat edge also paints and records the row below its own.
    // Vertices in rows 10 to 14 give top 9, bottom 15 and 7 rows to free, which is the 14 - 10 + 3
    // used below.
    spans->top = int16_t(top - 1);
    spans->bottom = int16_t(bottom + 1);
    // Only the quad's rows are recorded and filled: a table of 2,048 rows cleared for every
    // segment cost more than the segment.
    spans->count = 0;
    const int32_t used = std::clamp<int32_t>(bottom - top + 3, 0, rows);
    for (int32_t i = 0; i < used; ++i)
        spans->entries[i] = {ROW_SPAN_FREE, ROW_SPAN_FREE, nullptr};
    // Edge k runs from vertex k - 1 to vertex k; edges 0 and n / 2 are the end edges, which
    // only bound rows: the brushes draw the caps.
    for (int32_t k = 0; k < vertexCount; ++k) {
        // Edge 0 wraps round to the last vertex. With four vertices, edges 0 and 2 are the ends
        // and 1 and 3 the long sides, and each edge takes its side from the vertex it starts at.
        QuadPoint* from = &quad[(k + vertexCount - 1) % vertexCount];
        QuadPoint* to = &quad[k];
        const int32_t antiAlias = k == 0 || k == vertexCount / 2 ? 0 : 1;
        TraceQuadEdge(ctx, from, to, from->edgeSide, antiAlias, pixels, outlineColour, lineColour,
                      spans);
    }
    // The brushes come after the edges and before the fill. A segment that continues a line leaves
    // out the cap at endA, the point where the segment before it ends.
    if (continued == 0 && endA->width >= 3)
        StampRoundBrush(ctx, pixels, outlineColour, lineColour, endA->x, endA->y, endA->width >> 1);
    if (endB->width >= 3)
        StampRoundBrush(ctx, pixels, outlineColour, lineColour, endB->x, endB->y, endB->width >> 1);
    FillQuadSpans(ctx, pixels, lineColour, spans);
    return 0;
}

void DrawPlainLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to, uint16_t colour,
                   uint16_t* pixels) {
    DrawThinPlainLine(ctx, from, to, colour, pixels);
}

void DrawAaLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to, uint16_t colour,
                int32_t, uint16_t* pixels) {
    if (ctx == nullptr || from == nullptr || to == nullptr || pixels == nullptr) return;
    const int32_t dx = to->x - from->x, dy = to->y - from->y;
    if (dx == 0 || dy == 0) {
        DrawPlainLine(ctx, from, to, colour, pixels);
        return;
    }
    const PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    const uint16_t joinMark = JoinMarkOf(colour);
    const bool steep = std::abs(dx) < std::abs(dy);
    // Start is the end with the smaller coordinate on the longer axis, so the loop can count
    // upwards for every direction.
    const QuadPoint* start = (steep ? dy > 0 : dx > 0) ? from : to;
    const QuadPoint* end = start == from ? to : from;
    const int32_t majorFrom = steep ? start->y : start->x, majorTo = steep ? end->y : end->x;
    Dda minor{steep ? start->x : start->y, 0,
              steep ? SignedSlope(end->x - start->x, end->y - start->y)
                    : SignedSlope(end->y - start->y, end->x - start->x)};
    for (int32_t m = majorFrom; m <= majorTo; ++m, minor.Step()) {
        const int32_t x0 = steep ? minor.pos : m, y0 = steep ? m : minor.pos;
        const int32_t x1 = steep ? x0 + 1 : x0, y1 = steep ? y0 : y0 + 1;
        // A skipped pair still advances the minor position, because the step stands in the loop
        // header.
        if (!clip.Holds(x0, y0) || !clip.Holds(x1, y1)) continue;
        uint16_t& a = RasterPixel(pen, pixels, x0, y0);
        uint16_t& b = RasterPixel(pen, pixels, x1, y1);
        if (a == colour || a == joinMark || b == colour || b == joinMark) continue;
        // The two weights add up to 1024. Marks are cleared at once since no fill follows this
        // line.
        a = WithoutMark(BlendRgb565(colour, a, 1024 - minor.frac));
        b = WithoutMark(BlendRgb565(colour, b, minor.frac));
    }
}
