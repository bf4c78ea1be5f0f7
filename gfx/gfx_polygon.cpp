/*
 * Draws filled and outlined polygons, and circles as polygons with many corners. The public calls
 * turn a pen or explicit colours into a PolyStyle and pass it to GfxDrawPolygonShape. That clips
 * the points into the context's work buffer, fills the result with ScanFill or FillConvexPolygon,
 * then draws the outline on top with GfxDrawLine. The work buffer is shared by every polygon, and
 * polygonInUse turns away a call made while another is still running.
 */
#include "gfx/gfx_polygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/gfx_color.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_pen.h"

// One Sutherland-Hodgman pass against the border `c` of axis `axis` (0 x, 1 y); keepBelow
// keeps the side with coordinates <= c. Writes from out[2] on, then closes the output by
// copying its last point to the first slot. Returns the point count, 0 on overflow.
static int32_t ClipPass(const int32_t* in, int32_t n, int32_t* out, int32_t maxPoints, int32_t axis,
                        int64_t c, bool keepBelow) {
    auto inside = [&](const int32_t* p) { return keepBelow ? p[axis] <= c : p[axis] >= c; };
    // Only called when one end is inside and the other is not, so the two differ on the clipped
    // axis and the divisor is never zero. For (0,0)-(10,20) cut at y = 5 the result is 50 / 20 =
    // 2.5, truncated to x = 2.
    auto crossing = [&](const int32_t* s, const int32_t* e, int32_t* dst) {
        double x0 = s[0], y0 = s[1], x1 = e[0], y1 = e[1];
        double v;
        if (axis == 1) {
            v = (x0 * y1 - y0 * x1 + (x1 - x0) * static_cast<double>(c)) / (y1 - y0);
            // Clamped before the cast, because converting an out-of-range double to int32_t is
            // undefined.
            dst[0] = static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
            dst[1] = static_cast<int32_t>(c);
        } else {
            v = (x0 * y1 - y0 * x1 - (y1 - y0) * static_cast<double>(c)) / (x0 - x1);
            dst[0] = static_cast<int32_t>(c);
            dst[1] = static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
        }
    };
    // Slot 0 stays free for the closing point, which is known only once the last point has been
    // written.
    int32_t k = 1;
    auto emit = [&](const int32_t* p) {
        // Refusing early keeps the count below maxPoints, so the result always fits back into the
        // input half.
        if (k + 1 >= maxPoints) return false;
        out[2 * k] = p[0];
        out[2 * k + 1] = p[1];
        ++k;
        return true;
    };
    for (int32_t i = 0; i + 1 < n; ++i) {
        const int32_t* s = in + 2 * i;
        const int32_t* e = in + 2 * i + 2;
        bool si = inside(s), ei = inside(e);
        int32_t p[2];
        // An edge staying inside adds its end, one leaving adds the crossing, one entering adds
        // the crossing and its end, and one staying outside adds nothing.
        if (si && ei) {
            if (!emit(e)) return 0;
        } else if (si) {
            crossing(s, e, p);
            if (!emit(p)) return 0;
        } else if (ei) {
            crossing(s, e, p);
            if (!emit(p) || !emit(e)) return 0;
        }
    }
    if (k > 1) {
        out[0] = out[2 * (k - 1)];
        out[1] = out[2 * (k - 1) + 1];
    } else {
        // Nothing survived. The count 1 keeps this apart from the 0 of an overflow, and the
        // remaining passes find no edge and return 1 as well.
        out[0] = in[0];
        out[1] = in[1];
    }
    return k;
}

int32_t GfxClipPolygon(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t count,
                       const int32_t* points, int32_t capacityWords, int32_t* output) {
    if (points == nullptr || output == nullptr || count < 3) return 0;
    if (capacityWords / 4 < count) return 0;
    // Each half holds capacityWords / 4 points of two words: 32768 words give 8192 points.
    int32_t maxPoints = capacityWords / 4;
    // The input copy, closed, lives in the second half; it must fit there with its closing point.
    int32_t* input = output + 2 * maxPoints;
    bool closed = points[0] == points[2 * count - 2] && points[1] == points[2 * count - 1];
    int32_t n = closed ? count : count + 1;
    if (n > maxPoints) return 0;
    std::memcpy(input, points, static_cast<size_t>(count) * 2 * sizeof(int32_t));
    if (!closed) {
        input[2 * count] = points[0];
        input[2 * count + 1] = points[1];
    }
    // Bottom, right, top, left. The order influences the numbering of the output edges, which
    // oddEdgesOnly depends on.
    const struct {
        int32_t axis;
        int32_t c;
        bool below;
    } passes[4] = {{1, ymax, true}, {0, xmax, true}, {1, ymin, false}, {0, xmin, false}};
    for (int32_t p = 0; p < 4; ++p) {
        n = ClipPass(input, n, output, maxPoints, passes[p].axis, passes[p].c, passes[p].below);
        if (n == 0) return 0;
        // Each pass reads the previous result from the input half. The last result stays in the
        // output half, where the caller expects it.
        if (p < 3) std::memcpy(input, output, static_cast<size_t>(n) * 2 * sizeof(int32_t));
    }
    return n;
}

static inline void FillSpan(SurfaceSlot* slot, int32_t y, int32_t left, int32_t right,
                            const PolyStyle& style) {
    if (y < 0 || y >= slot->height) return;
    left = std::max(left, 0);
    right = std::min(right, slot->width - 1);
    if (left > right) return;
    uint16_t* row = SurfaceRow(slot, y);
    if (style.pattern != nullptr) {
        // The pattern is tiled from the surface origin, not from the polygon, so neighbouring
        // shapes with the same pattern line up. The clamping above keeps both remainders
        // non-negative.
        const uint16_t* prow = style.pattern + (y % style.patternHeight) * style.patternWidth;
        for (int32_t x = left; x <= right; ++x)
            row[x] = prow[x % style.patternWidth];
        return;
    }
    uint16_t pixel = ColorToRgb565(style.fillColor);
    uint32_t w = ColorAlphaWeight(style.fillColor);
    if (ColorIsOpaque(style.fillColor)) {
        std::fill(row + left, row + right + 1, pixel);
    } else {
        for (int32_t x = left; x <= right; ++x)
            row[x] = BlendRgb565(row[x], pixel, w);
    }
}

void GfxFillPolygonSpans(SurfaceSlot* slot, int32_t y, int32_t left, int32_t right,
                         const PolyStyle& style) {
    FillSpan(slot, y, left, right, style);
}

// Even-odd scan-line fill of a closed point list.
static void ScanFill(SurfaceSlot* slot, PolygonWork* work, const int32_t* pts, int32_t n,
                     const PolyStyle& style) {
    PolyEdge* edges = work->edges;
    int32_t used = 0;
    work->edgeHead = -1;
    work->activeHead = -1;
    for (int32_t i = 0; i < n && used < kPolyMaxEdges; ++i) {
        int32_t prev = i == 0 ? n - 1 : i - 1;
        int32_t xa = pts[2 * prev], ya = pts[2 * prev + 1], xb = pts[2 * i], yb = pts[2 * i + 1];
        // Horizontal edges cross no scan line. This also drops the zero-length edge between the
        // closing point and point 0.
        if (ya == yb) continue;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        PolyEdge& edge = edges[used];
        int32_t dy = yb - ya, dx = xb - xa, adx = std::abs(dx);
        edge.x = xa;
        edge.topY = ya;
        // Together q, r, s and e step x by dx / dy per row without fractions, rounding up. For dx
        // = 7, dy = 3, q is 2 and r is 1, so x runs 0, 3, 5; for dx = -7 it runs 0, -2, -4.
        edge.s = dx > 0 ? 1 : -1;
        if (dy < adx) {
            edge.q = edge.s * (adx / dy);
            edge.r = adx % dy;
        } else {
            edge.q = 0;
            edge.r = adx;
        }
        edge.e = dx < 0 ? 1 - dy : 0;
        edge.dy = dy;
        // The edge covers rows ya to yb - 1. Leaving out the bottom row means a corner shared by
        // two stacked edges is counted once.
        edge.rowsLeft = dy;
        // Sorted by top y, then x.
        int32_t* link = &work->edgeHead;
        while (*link != -1) {
            const PolyEdge& other = edges[*link];
            if (other.topY > ya || (other.topY == ya && other.x >= xa)) break;
            link = &edges[*link].next;
        }
        edge.next = *link;
        *link = used;
        ++used;
    }
    if (work->edgeHead == -1) return;
    int32_t y = edges[work->edgeHead].topY;
    while (work->edgeHead != -1 || work->activeHead != -1) {
        if (work->activeHead == -1 && edges[work->edgeHead].topY > y) {
            y = edges[work->edgeHead].topY; // nothing to fill in between
        }
        // Moves the edges starting on this row into the active list, which stays sorted by x
        // because the fill takes its entries in pairs.
        while (work->edgeHead != -1 && edges[work->edgeHead].topY == y) {
            int32_t idx = work->edgeHead;
            work->edgeHead = edges[idx].next;
            int32_t* link = &work->activeHead;
            while (*link != -1 && edges[*link].x < edges[idx].x)
                link = &edges[*link].next;
            edges[idx].next = *link;
            *link = idx;
        }
        if (y >= slot->height) break; // rows below the surface fill nothing
        // Even-odd rule: the first and second crossing bound a span, then the third and fourth.
        // Crossings at 3 and 8 fill columns 3 to 8, both included, while a pair at equal x fills
        // nothing.
        for (int32_t a = work->activeHead; a != -1 && edges[a].next != -1;
             a = edges[edges[a].next].next) {
            int32_t left = edges[a].x, right = edges[edges[a].next].x;
            if (left < right) FillSpan(slot, y, left, right, style);
        }
        int32_t* link = &work->activeHead;
        while (*link != -1) {
            PolyEdge& edge = edges[*link];
            // Finished edges leave before the next row is handled, so a successor starting there
            // takes their place. link stays put because it now refers to the following edge.
            if (--edge.rowsLeft == 0) {
                *link = edge.next;
                continue;
            }
            edge.x += edge.q;
            edge.e += edge.r;
            if (edge.e > 0) {
                edge.x += edge.s;
                edge.e -= edge.dy;
            }
            link = &edge.next;
        }
        // Edges may have crossed during the step, so neighbours are swapped by relinking until a
        // pass changes nothing. Both the pairing and the insertion of new edges need this order.
        for (bool swapped = true; swapped;) {
            swapped = false;
            link = &work->activeHead;
            while (*link != -1 && edges[*link].next != -1) {
                int32_t a = *link, b = edges[a].next;
                if (edges[a].x > edges[b].x) {
                    edges[a].next = edges[b].next;
                    edges[b].next = a;
                    *link = b;
                    swapped = true;
                }
                link = &edges[*link].next;
            }
        }
        ++y;
    }
}

void GfxDrawPolygonShape(SurfaceSlot* slot, const int32_t* points, int32_t count,
                         const PolyStyle& style) {
    GraphicsContext* ctx = g_GfxContext;
    if (slot == nullptr || ctx == nullptr || points == nullptr) return;
    if (count < 3 || count > kPolyMaxPoints || ctx->polygonInUse != 0) return;
    // From here on there must be no early return, or the flag would stay set and block every later
    // polygon. Failures set n to 0 instead.
    ctx->polygonInUse = 1;
    PolygonWork* work = &ctx->polygon;
    work->pattern = style.pattern;
    work->patternWidth = static_cast<uint16_t>(style.patternWidth);
    work->patternHeight = static_cast<uint16_t>(style.patternHeight);
    // The clip rectangle is one pixel larger than the surface on each side. Edges created by the
    // cut then lie at -1 or at width or height, where GfxDrawLine discards them, so no false
    // outline appears along the border.
    int32_t n = GfxClipPolygon(-1, -1, slot->width, slot->height, count, points, kPolyClipWords,
                               work->clip);
    if (n > kPolyMaxPoints) n = 0;
    const int32_t* pts = work->clip;
    // A closed triangle has 4 points, so anything less has no area. A pattern is filled only if
    // fillColor is not kNoColor, even though its value is then unused.
    if (style.fillColor != kNoColor && n >= 4) {
        if (style.convex) {
            // This fill receives the points without the closing duplicate, whereas ScanFill takes
            // the closed list.
            FillConvexPolygon(slot, pts, n - 1, style);
        } else {
            ScanFill(slot, work, pts, n, style);
        }
    }
    // A line colour with its top bit set means no outline.
    if (static_cast<int32_t>(style.lineColor) >= 0 && style.lineColor != style.outlineSkip &&
        n >= 4) {
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (style.oddEdgesOnly && (i & 1) == 0) continue;
            int32_t x0 = pts[2 * i], y0 = pts[2 * i + 1], x1 = pts[2 * i + 2], y1 = pts[2 * i + 3];
            const PolySeam* seam = style.seam;
            if (seam != nullptr && ((x0 == x1 && (x0 == seam->x1 || x0 == seam->x2)) ||
                                    (y0 == y1 && (y0 == seam->y1 || y0 == seam->y2)))) {
                GfxDrawLine(slot, x0, y0, x1, y1, style.fillColor, 1);
            } else {
                GfxDrawLine(slot, x0, y0, x1, y1, style.lineColor, style.lineWidth);
            }
        }
    }
    ctx->polygonInUse = 0;
}

static void PenPolygon(const int32_t* points, int32_t count, const PolySeam* seam,
                       int32_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    const SurfacePen& pen = g_SurfacePens[surface];
    PolyStyle style{};
    style.lineColor = pen.lineColor;
    style.fillColor = pen.fillColor;
    style.lineWidth = pen.width;
    // An outline in the fill colour would not stand out, so it is skipped when both pen colours
    // match.
    style.outlineSkip = pen.fillColor;
    style.seam = seam;
    GfxDrawPolygonShape(slot, points, count, style);
}

void GfxPenPolygon(const int32_t* points, int32_t count, uint32_t surface) {
    // The unsigned test also rejects negative surface numbers, which convert to large values.
    if (surface > 4) return;
    PenPolygon(points, count, nullptr, static_cast<int32_t>(surface));
}

void GfxPenPolygonSeam(const int32_t* points, int32_t count, const PolySeam* seam,
                       uint32_t surface) {
    if (surface > 4) return;
    PenPolygon(points, count, seam, static_cast<int32_t>(surface));
}

void GfxPenPolygonEx(const int32_t* points, int32_t count, int32_t patternWidth,
                     int32_t patternHeight, const uint16_t* pattern, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    const SurfacePen& pen = g_SurfacePens[surface];
    PolyStyle style{};
    style.lineColor = pen.lineColor;
    style.lineWidth = pen.width;
    // Without a usable pattern the area is plain black.
    style.fillColor = 0;
    // The comparison uses the pen's fill colour although the pen does not fill here, so a pen with
    // equal colours gives a pattern without an outline.
    style.outlineSkip = pen.fillColor;
    // The sizes must be at least 1 because FillSpan takes remainders by them, and they must fit
    // the 16-bit fields of PolygonWork.
    if (pattern != nullptr && patternWidth >= 1 && patternHeight >= 1 && patternWidth <= 0xFFFF &&
        patternHeight <= 0xFFFF) {
        style.pattern = pattern;
        style.patternWidth = patternWidth;
        style.patternHeight = patternHeight;
    }
    GfxDrawPolygonShape(slot, points, count, style);
}

void FillCircle(int32_t cx, int32_t cy, int32_t radius, uint32_t lineColor, uint32_t fillColor,
                int32_t width, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    // The array is static and shared by all calls, so two circles must not be built at the same
    // time.
    static int32_t points[2 * kGfxTrigEntries];
    const GraphicsContext* ctx = g_GfxContext;
    for (int32_t i = 0; i < kGfxTrigEntries; ++i) {
        // The table values are scaled by 1024. For radius 50, an entry of 724 gives 36200 >> 10 =
        // 35, while -724 gives -36, because the shift rounds down. The 64-bit product leaves room
        // for large radii.
        int64_t dx = (static_cast<int64_t>(ctx->cosine[i]) * radius) >> 10;
        int64_t dy = (static_cast<int64_t>(ctx->sine[i]) * radius) >> 10;
        points[2 * i] = static_cast<int32_t>(cx + dx);
        points[2 * i + 1] = static_cast<int32_t>(cy + dy);
    }
    PolyStyle style{};
    style.lineColor = lineColor;
    style.fillColor = fillColor;
    style.outlineSkip = fillColor;
    style.lineWidth = width;
    GfxDrawPolygonShape(slot, points, kGfxTrigEntries, style);
}
