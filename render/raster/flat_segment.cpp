#include "render/raster/flat_segment.h"

#include "render/raster/pen_state.h"
#include "render/raster/raster_access.h"
#include "render/raster/rgb565.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Box = RasterBox;

Box ClipBox(const PenState& pen) {
    return PenClipBox(pen);
}

uint16_t& At(const PenState& pen, uint16_t* pixels, int32_t x, int32_t y) {
    return RasterPixel(pen, pixels, x, y);
}

uint16_t JoinMark(uint16_t line) {
    return JoinMarkOf(line);
}

int32_t ClampWeight(int32_t w) {
    return w < 0 ? 0 : w > 1024 ? 1024 : w;
}

// The diagonal fillers in one frame: `major` is the walked axis (x for the flat cases, y for
// the steep ones), `minor` the other. The "low" side is the one at smaller minor values.
struct Axes {
    bool steep;
    int32_t Major(const QuadPoint& p) const { return steep ? p.y : p.x; }
    int32_t Minor(const QuadPoint& p) const { return steep ? p.x : p.y; }
};

struct Side {
    int32_t m0, n0, m1, n1; // from the end at the smaller major value
    bool Covers(int32_t m) const { return m >= m0 && m <= m1; }
};

Side MakeSide(const Axes& ax, const QuadPoint& p, const QuadPoint& q) {
    if (ax.Major(p) <= ax.Major(q)) return {ax.Major(p), ax.Minor(p), ax.Major(q), ax.Minor(q)};
    return {ax.Major(q), ax.Minor(q), ax.Major(p), ax.Minor(p)};
}

// The side's minor position at m with its fraction in 1/1024 below that position, as a DDA
// that starts at the side's first end with fraction 0 would have it.
void SidePosition(const Side& s, int32_t m, int32_t slope, int32_t dir, int32_t* n, int32_t* f) {
    const int64_t acc = int64_t(m - s.m0) * slope;
    if (dir > 0) {
        *n = s.n0 + int32_t(acc >> 10);
        *f = int32_t(acc & 1023);
    } else {
        const int64_t q = (acc + 1023) >> 10;
        *n = s.n0 - int32_t(q);
        *f = int32_t(q * 1024 - acc);
    }
}

// The end edge from corner (pm, pn) of the side that covers m alone to corner (qm, qn) of the
// other side: its minor position at m.
int32_t EndEdgeAt(int32_t pm, int32_t pn, int32_t qm, int32_t qn, int32_t m) {
    const int32_t dm = std::abs(qm - pm);
    if (dm == 0) return pn;
    const int64_t slope = (int64_t(std::abs(qn - pn)) << 10) / dm;
    const int32_t off = int32_t((int64_t(std::abs(m - pm)) * slope + 512) >> 10);
    return qn >= pn ? pn + off : pn - off;
}

void FillDiagonal(MapDrawContext* ctx, const QuadPoint* endA, const QuadPoint* endB,
                  const SegmentRecord* seg, uint16_t* pixels, bool steep) {
    const PenState& pen = ctx->pen;
    const Box clip = ClipBox(pen);
    const Axes ax{steep};
    const int32_t dMajor = std::abs(ax.Major(*endB) - ax.Major(*endA));
    const int32_t dMinor = std::abs(ax.Minor(*endB) - ax.Minor(*endA));
    const bool sameSign = (endB->x - endA->x > 0) == (endB->y - endA->y > 0);
    const int32_t dir = sameSign ? 1 : -1;
    const int32_t slope = int32_t((int64_t(dMinor) << 10) / dMajor);
    Side first = MakeSide(ax, seg->a1, seg->b1), second = MakeSide(ax, seg->a2, seg->b2);
    const bool firstLow = first.n0 + first.n1 <= second.n0 + second.n1;
    const Side& lo = firstLow ? first : second;
    const Side& hi = firstLow ? second : first;
    const int32_t minorMin = steep ? clip.left : clip.top;
    const int32_t minorMax = steep ? clip.right : clip.bottom;
    const int32_t majorMin = std::max(std::min(lo.m0, hi.m0), steep ? clip.top : clip.left);
    const int32_t majorMax = std::min(std::max(lo.m1, hi.m1), steep ? clip.bottom : clip.right);
    auto fill = [&](int32_t m, int32_t from, int32_t to) {
        from = std::max(from, minorMin);
        to = std::min(to, minorMax);
        for (int32_t n = from; n <= to; ++n)
            At(pen, pixels, steep ? n : m, steep ? m : n) = pen.lineColour;
    };
    for (int32_t m = majorMin; m <= majorMax; ++m) {
        int32_t loN = 0, loF = 0, hiN = 0, hiF = 0;
        const bool byLo = lo.Covers(m), byHi = hi.Covers(m);
        if (byLo) SidePosition(lo, m, slope, dir, &loN, &loF);
        if (byHi) SidePosition(hi, m, slope, dir, &hiN, &hiF);
        if (byLo && byHi) {
            fill(m, loN + 2, hiN - 1);
        } else if (byHi) {
            // The end zone where only the high side has begun (or not yet ended).
            const bool before = m < lo.m0;
            const int32_t edge = before ? EndEdgeAt(hi.m0, hi.n0, lo.m0, lo.n0, m)
                                        : EndEdgeAt(hi.m1, hi.n1, lo.m1, lo.n1, m);
            fill(m, edge + 1, hiN - 1);
        } else if (byLo) {
            const bool before = m < hi.m0;
            const int32_t edge = before ? EndEdgeAt(lo.m0, lo.n0, hi.m0, hi.n0, m)
                                        : EndEdgeAt(lo.m1, lo.n1, hi.m1, hi.n1, m);
            fill(m, loN + 2, edge);
        }
        if (byLo) {
            if (steep)
                EdgeBandLeft(ctx, pixels, loN, m, loF);
            else
                EdgeBandUp(ctx, pixels, m, loN, loF);
        }
        if (byHi) {
            if (steep)
                EdgeBandRight(ctx, pixels, hiN, m, hiF);
            else
                EdgeBandDown(ctx, pixels, m, hiN, hiF);
        }
    }
}

} // namespace

void WriteEdgeBand(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                   bool alongY, bool towardsSmaller, bool exactBlend, bool stopAtMarked) {
    if (ctx == nullptr || pixels == nullptr) return;
    const PenState& pen = ctx->pen;
    const Box clip = ClipBox(pen);
    if (alongY ? (x < clip.left || x > clip.right) : (y < clip.top || y > clip.bottom)) return;
    weight = ClampWeight(weight);
    const int32_t inner = towardsSmaller ? weight : 1024 - weight; // share of the outline
    const int32_t step = towardsSmaller ? -1 : 1;
    const int32_t pos = alongY ? y : x;
    const int32_t start = towardsSmaller ? pos + 1 : pos;
    auto pixelAt = [&](int32_t k, bool* inside) -> uint16_t* {
        int32_t px = alongY ? x : start + k * step, py = alongY ? start + k * step : y;
        *inside = clip.Holds(px, py);
        return *inside ? &At(pen, pixels, px, py) : nullptr;
    };
    const uint16_t line = pen.lineColour;
    const uint16_t joinMark = JoinMark(line);
    const int32_t o = pen.outlineWidth;
    bool inside = false;
    auto blend = [exactBlend](uint16_t a, uint16_t b, int32_t w) {
        return exactBlend ? BlendRgb565(a, b, w) : BlendRgb565Fast(a, b, w);
    };
    if (stopAtMarked) {
        for (int32_t k = 0; k < std::max<int32_t>(o, 2); ++k) {
            const uint16_t* p = pixelAt(k, &inside);
            if (p != nullptr && IsMarked(*p)) return;
        }
    }
    if (o <= 0) {
        if (uint16_t* body = pixelAt(0, &inside)) *body = line;
        if (uint16_t* outer = pixelAt(1, &inside)) {
            if (*outer != line && *outer != joinMark) *outer = blend(line, *outer, 1024 - inner);
        }
        return;
    }
    // A band that would cut into a body already drawn (or a join) is left out whole.
    bool any = false;
    for (int32_t k = 0; k < o; ++k) {
        uint16_t* p = pixelAt(k, &inside);
        if (p == nullptr) continue;
        any = true;
        if (*p == joinMark || (*p == line && pen.outlineOverLine == 0)) return;
    }
    if (!any) return;
    for (int32_t k = 0; k < o; ++k) {
        uint16_t* p = pixelAt(k, &inside);
        if (p == nullptr) continue;
        if (k == o - 1)
            *p = blend(pen.outlineColour, *p, 1024 - inner);
        else if (k == 0)
            *p = blend(pen.outlineColour, line, inner);
        else
            *p = pen.outlineColour;
    }
}

void EdgeBandLeft(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight) {
    WriteEdgeBand(ctx, pixels, x, y, weight, false, true, false, false);
}

void EdgeBandRight(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight) {
    WriteEdgeBand(ctx, pixels, x, y, weight, false, false, false, false);
}

void EdgeBandUp(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight) {
    WriteEdgeBand(ctx, pixels, x, y, weight, true, true, false, false);
}

void EdgeBandDown(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight) {
    WriteEdgeBand(ctx, pixels, x, y, weight, true, false, false, false);
}

void FillWideSegmentFlat(MapDrawContext* ctx, const QuadPoint* endA, const QuadPoint* endB,
                         const SegmentRecord* segment, uint16_t* pixels, uint16_t,
                         uint16_t lineColour) {
    if (ctx == nullptr || endA == nullptr || endB == nullptr || segment == nullptr ||
        pixels == nullptr)
        return;
    const PenState& pen = ctx->pen;
    const Box clip = ClipBox(pen);
    const int32_t dx = endB->x - endA->x, dy = endB->y - endA->y;
    if (dx == 0 && dy == 0) return;
    if (dy == 0 || dx == 0) {
        // Axis-parallel: the corners of end A give the two long sides.
        const bool horizontal = dy == 0;
        const int32_t lo = horizontal ? std::min(segment->a1.y, segment->a2.y)
                                      : std::min(segment->a1.x, segment->a2.x);
        const int32_t hi = horizontal ? std::max(segment->a1.y, segment->a2.y)
                                      : std::max(segment->a1.x, segment->a2.x);
        const int32_t from = horizontal ? std::min(endA->x, endB->x) : std::min(endA->y, endB->y);
        const int32_t to = horizontal ? std::max(endA->x, endB->x) : std::max(endA->y, endB->y);
        const int32_t first = std::max(from, horizontal ? clip.left : clip.top);
        const int32_t last = std::min(to, horizontal ? clip.right : clip.bottom);
        const int32_t bodyFrom = std::max(lo + 2, horizontal ? clip.top : clip.left);
        const int32_t bodyTo = std::min(hi - 1, horizontal ? clip.bottom : clip.right);
        for (int32_t m = first; m <= last; ++m) {
            if (horizontal) {
                EdgeBandUp(ctx, pixels, m, lo, 0);
                EdgeBandDown(ctx, pixels, m, hi, 0);
            } else {
                EdgeBandLeft(ctx, pixels, lo, m, 0);
                EdgeBandRight(ctx, pixels, hi, m, 0);
            }
            for (int32_t n = bodyFrom; n <= bodyTo; ++n)
                At(pen, pixels, horizontal ? m : n, horizontal ? n : m) = lineColour;
        }
        return;
    }
    FillDiagonal(ctx, endA, endB, segment, pixels, std::abs(dx) < std::abs(dy));
}

void DrawThinPlainLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to,
                       uint16_t colour, uint16_t* pixels) {
    if (ctx == nullptr || from == nullptr || to == nullptr || pixels == nullptr) return;
    const PenState& pen = ctx->pen;
    const Box clip = ClipBox(pen);
    // Bresenham; the callers give it axis-parallel lines, where it is a plain run.
    int32_t x = from->x, y = from->y;
    const int32_t dx = std::abs(to->x - x), dy = -std::abs(to->y - y);
    const int32_t sx = x < to->x ? 1 : -1, sy = y < to->y ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        if (clip.Holds(x, y)) At(pen, pixels, x, y) = colour;
        if (x == to->x && y == to->y) break;
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void DrawThinAaLine(MapDrawContext* ctx, const QuadPoint* from, const QuadPoint* to,
                    uint16_t colour, uint16_t* pixels) {
    if (ctx == nullptr || from == nullptr || to == nullptr || pixels == nullptr) return;
    const int32_t dx = to->x - from->x, dy = to->y - from->y;
    if (dx == 0 || dy == 0) {
        DrawThinPlainLine(ctx, from, to, colour, pixels);
        return;
    }
    const PenState& pen = ctx->pen;
    const Box clip = ClipBox(pen);
    const Axes ax{std::abs(dx) < std::abs(dy)};
    const Side line = MakeSide(ax, *from, *to);
    const int32_t slope =
        int32_t((int64_t(std::abs(ax.Minor(*to) - ax.Minor(*from))) << 10) / (line.m1 - line.m0));
    const int32_t dir = (dx > 0) == (dy > 0) ? 1 : -1;
    const int32_t first = std::max(line.m0, ax.steep ? clip.top : clip.left);
    const int32_t last = std::min(line.m1, ax.steep ? clip.bottom : clip.right);
    for (int32_t m = first; m <= last; ++m) {
        int32_t n = 0, f = 0;
        SidePosition(line, m, slope, dir, &n, &f);
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t x = ax.steep ? n + k : m, y = ax.steep ? m : n + k;
            if (!clip.Holds(x, y)) continue;
            uint16_t& p = At(pen, pixels, x, y);
            p = BlendRgb565Fast(colour, p, k == 0 ? 1024 - f : f);
        }
    }
}
