/*
 * Fills convex shapes row by row and builds the rings for rectangles and thick segments.
 * FillConvexPolygon finds the top and bottom vertices, lets WalkBoundary trace both sides down
 * into s_spans, then hands each row's left and right x to GfxFillPolygonSpans. GfxFillRect and
 * GfxThickSegment make closed five-point rings and pass them through DrawConvex to
 * GfxDrawPolygonShape. The span buffer is a shared static, so two fills must not overlap in time.
 */
#include "gfx/gfx_convex.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "gfx/gfx_context.h"

struct ConvexSpans {
    int32_t firstRow;
    int32_t rowCount;
    int32_t left[kConvexMaxRows];
    int32_t right[kConvexMaxRows];
};

static ConvexSpans s_spans;

// Walks one boundary from vertex `from` in direction `dir` down to vertex `bottom`, writing
// one x per row into `xs`.
static void WalkBoundary(const int32_t* pts, int32_t count, int32_t from, int32_t dir,
                         int32_t bottom, int32_t* xs) {
    int32_t a = from;
    for (int32_t steps = 0; steps < count && a != bottom; ++steps) {
        int32_t b = (a + dir + count) % count;
        int32_t xa = pts[2 * a], ya = pts[2 * a + 1], xb = pts[2 * b], yb = pts[2 * b + 1];
        a = b;
        // Horizontal and rising edges add no rows. A falling edge covers ya up to but not
        // including yb, so the next edge writes the shared vertex's row.
        if (yb <= ya) continue;
        int32_t dy = yb - ya, dx = xb - xa, adx = std::abs(dx);
        int32_t s = dx > 0 ? 1 : -1;
        int32_t q = 0, r = adx;
        // Shallow edges move several pixels per row: q is the whole part and r the remainder
        // spread by the error term.
        if (dy < adx) {
            q = s * (adx / dy);
            r = adx % dy;
        }
        // The differing start values round x up in both directions. With dy 5, dx 3 gives offsets
        // 0, 1, 2, 2, 3 and dx -3 gives 0, 0, -1, -1, -2.
        int32_t e = dx < 0 ? 1 - dy : 0;
        int32_t x = xa;
        for (int32_t y = ya; y < yb; ++y) {
            int32_t row = y - s_spans.firstRow;
            if (row >= 0 && row < s_spans.rowCount) xs[row] = x;
            x += q;
            e += r;
            if (e > 0) {
                x += s;
                e -= dy;
            }
        }
    }
}

void FillConvexPolygon(SurfaceSlot* slot, const int32_t* pts, int32_t count,
                       const PolyStyle& style) {
    if (slot == nullptr || pts == nullptr || count < 2) return;
    int32_t top = 0, bottom = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (pts[2 * i + 1] < pts[2 * top + 1]) top = i;
        if (pts[2 * i + 1] > pts[2 * bottom + 1]) bottom = i;
    }
    int32_t topY = pts[2 * top + 1], bottomY = pts[2 * bottom + 1];
    if (topY == bottomY) return;
    auto step = [count](int32_t i, int32_t dir) { return (i + dir + count) % count; };
    // Spreads out both ways along a horizontal top edge, so each walk starts at its own end of it;
    // the count limit bounds the loops.
    int32_t endDec = top, endInc = top;
    for (int32_t n = 0; n < count && pts[2 * step(endDec, -1) + 1] == topY; ++n) {
        endDec = step(endDec, -1);
    }
    for (int32_t n = 0; n < count && pts[2 * step(endInc, 1) + 1] == topY; ++n) {
        endInc = step(endInc, 1);
    }
    bool flat = pts[2 * endDec] != pts[2 * endInc];
    bool decIsLeft;
    if (flat) {
        decIsLeft = pts[2 * endDec] < pts[2 * endInc];
    } else {
        // With a single top point the sides are told apart by the cross product of its two edges;
        // y grows downward, so a negative value puts the decreasing side left. The 64-bit operands
        // keep the products from overflowing 32 bits.
        int32_t p = step(endDec, -1), n = step(endInc, 1);
        int64_t tx = pts[2 * top], ty = topY;
        int64_t cross =
            (pts[2 * p] - tx) * (pts[2 * n + 1] - ty) - (pts[2 * p + 1] - ty) * (pts[2 * n] - tx);
        decIsLeft = cross != 0 ? cross < 0 : pts[2 * p] < pts[2 * n];
    }
    // The bottom row is left out, and a pointed top's row too: from y 10 to 14 a pointed top fills
    // 11 to 13, a flat one 10 to 13.
    int64_t rows = static_cast<int64_t>(bottomY) - topY - 1 + (flat ? 1 : 0);
    if (rows < 1 || rows >= kConvexMaxRows) return;
    s_spans.firstRow = flat ? topY : topY + 1;
    s_spans.rowCount = static_cast<int32_t>(rows);
    for (int32_t i = 0; i < s_spans.rowCount; ++i) {
        // Sentinels make a row that lacks either boundary fail the left <= right test below, so it
        // is skipped.
        s_spans.left[i] = INT_MAX;
        s_spans.right[i] = INT_MIN;
    }
    WalkBoundary(pts, count, endDec, -1, bottom, decIsLeft ? s_spans.left : s_spans.right);
    WalkBoundary(pts, count, endInc, 1, bottom, decIsLeft ? s_spans.right : s_spans.left);
    for (int32_t i = 0; i < s_spans.rowCount; ++i) {
        if (s_spans.left[i] <= s_spans.right[i]) {
            GfxFillPolygonSpans(slot, s_spans.firstRow + i, s_spans.left[i], s_spans.right[i],
                                style);
        }
    }
}

static void DrawConvex(const int32_t* points, int32_t count, uint32_t lineColor, uint32_t fillColor,
                       int32_t width, bool oddEdges, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    PolyStyle style{};
    style.lineColor = lineColor;
    style.fillColor = fillColor;
    style.outlineSkip = fillColor;
    style.lineWidth = width;
    style.convex = true;
    style.oddEdgesOnly = oddEdges;
    GfxDrawPolygonShape(slot, points, count, style);
}

void GfxFillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                 uint32_t lineColor, uint32_t fillColor, int16_t surface) {
    const int32_t points[10] = {left, top, right, top, right, bottom, left, bottom, left, top};
    DrawConvex(points, 5, lineColor, fillColor, width, false, surface);
}

static int32_t ToCoord(double v) {
    // Clamping comes first because converting an out-of-range double to int32_t is undefined.
    // Fractions are cut toward zero, so -2.7 becomes -2.
    return static_cast<int32_t>(std::trunc(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0)));
}

// The point h beyond `end` on the line from `from` through `end`.
static void PointBeyond(double fx, double fy, double ex, double ey, double h, int32_t* out) {
    double dx = ex - fx, dy = ey - fy;
    if (dx == 0 && dy == 0) {
        out[0] = ToCoord(ex);
        out[1] = ToCoord(ey);
    } else if (dy == 0) {
        out[0] = ToCoord(dx > 0 ? ex + h : ex - h);
        out[1] = ToCoord(ey);
    } else if (dx == 0) {
        out[0] = ToCoord(ex);
        out[1] = ToCoord(dy > 0 ? ey + h : ey - h);
    } else {
        // Scales the whole vector by 1 + h / length: from (0,0) through (3,4) with h 5 the factor
        // is 2, giving (6,8).
        double f = h / std::sqrt(dx * dx + dy * dy) + 1.0;
        out[0] = ToCoord(fx + dx * f);
        out[1] = ToCoord(fy + dy * f);
    }
}

void GfxThickSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t lineColor,
                     uint32_t fillColor, uint16_t lineWidth, uint16_t thickness, int16_t surface) {
    double h = thickness >> 1;
    double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    // A segment of no length has no direction, so it is treated as horizontal, which avoids
    // dividing by zero.
    double ux = 1.0, uy = 0.0;
    if (len >= 1e-6) {
        ux = dx / len;
        uy = dy / len;
    }
    double nx = uy, ny = -ux;
    int32_t pts[10];
    // Corners run end + n, end - n, start - n, start + n, each offset by h. From (0,0) to (10,0)
    // with thickness 4 they are (10,-2), (10,2), (0,2), (0,-2).
    pts[0] = ToCoord(x1 + h * nx);
    pts[1] = ToCoord(y1 + h * ny);
    // The opposite corner is projected from the already truncated one through the end point, not
    // computed from the normal again.
    PointBeyond(pts[0], pts[1], x1, y1, h, pts + 2);
    // The start corners come from the reversed direction, whose normal is -n.
    pts[4] = ToCoord(x0 - h * nx);
    pts[5] = ToCoord(y0 - h * ny);
    PointBeyond(pts[4], pts[5], x0, y0, h, pts + 6);
    pts[8] = pts[0];
    pts[9] = pts[1];
    DrawConvex(pts, 5, lineColor, fillColor, lineWidth, true, surface);
}
