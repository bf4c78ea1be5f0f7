/*
 * Rasterises line segments into a 16-bit pixel buffer: wide ones as a solid body with an
 * anti-aliased band along each long side, thin ones as plain or blended pixels. A wide segment
 * takes a snapshot of the pen, then walks one axis position by position within the clip, filling
 * the body and writing the two bands with fractions of 1/1024. Body and bands divide the pixels
 * between them, so their offsets have to change together. The pen's clip and raster width have to
 * be set before a call, since both are read from the context.
 */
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

// Weights are shares of 1024 and the complement 1024 - w is used as well, so a value outside this
// range would make one of the two negative.
int32_t ClampWeight(int32_t w) {
    return w < 0 ? 0 : w > 1024 ? 1024 : w;
}

// The diagonal fillers in one frame: `major` is the walked axis (x for the flat cases, y for
// the steep ones), `minor` the other. The "low" side is the one at smaller minor values.
struct Axes {
    // True when y is the longer direction, so that one step along the major axis moves the minor
    // position by at most one pixel.
    bool steep;
    int32_t Major(const QuadPoint& p) const { return steep ? p.y : p.x; }
    int32_t Minor(const QuadPoint& p) const { return steep ? p.x : p.y; }
};

struct Side {
    int32_t m0, n0, m1, n1; // from the end at the smaller major value
    bool Covers(int32_t m) const { return m >= m0 && m <= m1; }
};

// Ordering the ends gives m0 <= m1 whichever way the segment was drawn; Covers and the subtraction
// of m0 in SidePosition rely on it.
Side MakeSide(const Axes& ax, const QuadPoint& p, const QuadPoint& q) {
    if (ax.Major(p) <= ax.Major(q)) return {ax.Major(p), ax.Minor(p), ax.Major(q), ax.Minor(q)};
    return {ax.Major(q), ax.Minor(q), ax.Major(p), ax.Minor(p)};
}

// The side's minor position at m with its fraction in 1/1024 below that position, as a DDA
// that starts at the side's first end with fraction 0 would have it.
void SidePosition(const Side& s, int32_t m, int32_t slope, int32_t dir, int32_t* n, int32_t* f) {
    // Needs m >= m0, so that acc is not negative. With slope 512 and m three steps on, acc is
    // 1536, which for dir > 0 gives n0 + 1 and fraction 512.
    const int64_t acc = int64_t(m - s.m0) * slope;
    if (dir > 0) {
        *n = s.n0 + int32_t(acc >> 10);
        *f = int32_t(acc & 1023);
    } else {
        // Rounds up so that the fraction still counts towards larger values: for acc 300, q is 1
        // and f is 724, and n0 - 1 + 724/1024 equals n0 - 300/1024.
        const int64_t q = (acc + 1023) >> 10;
        *n = s.n0 - int32_t(q);
        *f = int32_t(q * 1024 - acc);
    }
}

// The end edge from corner (pm, pn) of the side that covers m alone to corner (qm, qn) of the
// other side: its minor position at m.
int32_t EndEdgeAt(int32_t pm, int32_t pn, int32_t qm, int32_t qn, int32_t m) {
    const int32_t dm = std::abs(qm - pm);
    // Corners at the same major position would make the slope divide by zero.
    if (dm == 0) return pn;
    const int64_t slope = (int64_t(std::abs(qn - pn)) << 10) / dm;
    // Adding 512 rounds to the nearest pixel. From (10, 20) to (14, 17) at m = 12 the slope is 768
    // and off is (2 * 768 + 512) >> 10 = 2, so the result is 18.
    const int32_t off = int32_t((int64_t(std::abs(m - pm)) * slope + 512) >> 10);
    return qn >= pn ? pn + off : pn - off;
}

// What the band writers read of the pen, taken once for a segment.
struct BandPen {
    Box clip;
    // Held in 64 bits so that row times pitch is not computed in 32.
    int64_t pitch;
    uint16_t line, joinMark, outline;
    int32_t outlineWidth;
    // When set, a band may be written over pixels that already hold the line colour.
    bool overLine;
};

BandPen BandPenOf(const PenState& pen) {
    return {ClipBox(pen),
            int64_t(pen.rasterWidth),
            pen.lineColour,
            JoinMark(pen.lineColour),
            pen.outlineColour,
            pen.outlineWidth,
            pen.outlineOverLine != 0};
}

// One band: pixel k lies k steps from the start, towards smaller y (x) for Up (Left), larger
// for Down (Right). Only pixels inside the clip are read or written.
template <bool AlongY, bool TowardsSmaller, bool Exact, bool StopAtMarked>
[[gnu::always_inline]] inline void Band(const BandPen& bp, uint16_t* pixels, int32_t x, int32_t y,
                                        int32_t weight) {
    const Box& clip = bp.clip;
    // The band is one pixel wide across its direction, so this test settles the fixed coordinate;
    // the running one is limited through kFrom and kTo.
    if (AlongY ? (x < clip.left || x > clip.right) : (y < clip.top || y > clip.bottom)) return;
    weight = ClampWeight(weight);
    // For a side at n + f/1024, Up and Left give the inner pixel f and the outer one 1024 - f of
    // the outline; Down and Right do the reverse. With f = 256 an upward band has 256 at n + 1 and
    // 768 at n.
    const int32_t inner = TowardsSmaller ? weight : 1024 - weight; // share of the outline
    const int32_t pos = AlongY ? y : x;
    const int32_t start = TowardsSmaller ? pos + 1 : pos;
    const int32_t lo = AlongY ? clip.top : clip.left, hi = AlongY ? clip.bottom : clip.right;
    // The band's pixels inside the clip: k = kFrom .. kTo.
    const int32_t kFrom = std::max(0, TowardsSmaller ? start - hi : lo - start);
    // Negative when the start already lies past the far rim; the paths below then write nothing.
    const int32_t kTo = TowardsSmaller ? start - lo : hi - start;
    // The start may lie outside the raster, so only an index is formed here; pixels are addressed
    // just for k within kFrom..kTo.
    const int64_t base = AlongY ? int64_t(start) * bp.pitch + x : int64_t(y) * bp.pitch + start;
    const int64_t step = (AlongY ? bp.pitch : 1) * (TowardsSmaller ? -1 : 1);
    auto at = [&](int32_t k) -> uint16_t& { return pixels[base + k * step]; };
    auto blend = [](uint16_t a, uint16_t b, int32_t w) {
        return Exact ? BlendRgb565(a, b, w) : BlendRgb565Fast(a, b, w);
    };
    const int32_t o = bp.outlineWidth;
    if constexpr (StopAtMarked) {
        // At least two pixels are tested even for an outline width of 0 or 1, because the form
        // without an outline writes k = 0 and k = 1.
        const int32_t last = std::min(kTo, std::max<int32_t>(o, 2) - 1);
        for (int32_t k = kFrom; k <= last; ++k)
            if (IsMarked(at(k))) return;
    }
    const uint16_t line = bp.line;
    // Without an outline the line colour itself fades out: the inner pixel is solid, the outer one
    // blends with what is stored there.
    if (o <= 0) {
        if (kFrom <= 0 && 0 <= kTo) at(0) = line;
        if (kFrom <= 1 && 1 <= kTo) {
            uint16_t& outer = at(1);
            if (outer != line && outer != bp.joinMark) outer = blend(line, outer, 1024 - inner);
        }
        return;
    }
    // A band that would cut into a body already drawn (or a join) is left out whole.
    auto keeps = [&](uint16_t p) { return p == bp.joinMark || (p == line && !bp.overLine); };
    if (o == 2 && kFrom == 0 && kTo >= 1) {
        // The common band, two pixels inside the clip.
        uint16_t &inside = at(0), &outside = at(1);
        // Both pixels are tested before either is written, otherwise half a band could remain.
        if (keeps(inside) || keeps(outside)) return;
        // Mixes with the line colour and not with the stored pixel, so the ground does not show
        // through between band and body.
        inside = blend(bp.outline, line, inner);
        outside = blend(bp.outline, outside, 1024 - inner);
        return;
    }
    const int32_t last = std::min(kTo, o - 1);
    if (kFrom > last) return;
    for (int32_t k = kFrom; k <= last; ++k)
        if (keeps(at(k))) return;
    // With o = 3, k = 0 mixes outline into the line, k = 1 is plain outline and k = 2 fades into
    // the ground.
    for (int32_t k = kFrom; k <= last; ++k) {
        uint16_t& p = at(k);
        if (k == o - 1)
            p = blend(bp.outline, p, 1024 - inner);
        else if (k == 0)
            p = blend(bp.outline, line, inner);
        else
            p = bp.outline;
    }
}

// Pixels n = from .. to of the run across major position m (a column of a flat segment, a row
// of a steep one), cut to the clip.
void FillRun(const BandPen& bp, uint16_t* pixels, bool steep, int32_t m, int32_t from, int32_t to,
             uint16_t colour) {
    // Only the run's own axis is cut here; m must already be inside the clip, which the callers'
    // loop limits ensure.
    from = std::max(from, steep ? bp.clip.left : bp.clip.top);
    to = std::min(to, steep ? bp.clip.right : bp.clip.bottom);
    if (from > to) return;
    if (steep) {
        uint16_t* row = pixels + int64_t(m) * bp.pitch;
        std::fill(row + from, row + to + 1, colour);
        return;
    }
    for (int32_t n = from; n <= to; ++n)
        pixels[int64_t(n) * bp.pitch + m] = colour;
}

// The ends must differ along the major axis, since slope divides by that distance. The caller
// handles axis-parallel segments itself and picks the longer direction as major, which also keeps
// slope at or below 1024.
void FillDiagonal(MapDrawContext* ctx, const QuadPoint* endA, const QuadPoint* endB,
                  const SegmentRecord* seg, uint16_t* pixels, bool steep) {
    const BandPen bp = BandPenOf(ctx->pen);
    const Box& clip = bp.clip;
    const Axes ax{steep};
    const int32_t dMajor = std::abs(ax.Major(*endB) - ax.Major(*endA));
    const int32_t dMinor = std::abs(ax.Minor(*endB) - ax.Minor(*endA));
    // Minor grows with major exactly when dx and dy have the same sign. Swapping the ends flips
    // both signs and leaves dir as it was.
    const bool sameSign = (endB->x - endA->x > 0) == (endB->y - endA->y > 0);
    const int32_t dir = sameSign ? 1 : -1;
    const int32_t slope = int32_t((int64_t(dMinor) << 10) / dMajor);
    Side first = MakeSide(ax, seg->a1, seg->b1), second = MakeSide(ax, seg->a2, seg->b2);
    // Compares the doubled midpoints of the sides, so either of a1 and a2 may be the low one.
    const bool firstLow = first.n0 + first.n1 <= second.n0 + second.n1;
    const Side& lo = firstLow ? first : second;
    const Side& hi = firstLow ? second : first;
    // The walk spans the union of both sides, which takes in the slanted ends where only one of
    // them is present.
    const int32_t majorMin = std::max(std::min(lo.m0, hi.m0), steep ? clip.top : clip.left);
    const int32_t majorMax = std::min(std::max(lo.m1, hi.m1), steep ? clip.bottom : clip.right);
    for (int32_t m = majorMin; m <= majorMax; ++m) {
        int32_t loN = 0, loF = 0, hiN = 0, hiF = 0;
        const bool byLo = lo.Covers(m), byHi = hi.Covers(m);
        if (byLo) SidePosition(lo, m, slope, dir, &loN, &loF);
        if (byHi) SidePosition(hi, m, slope, dir, &hiN, &hiF);
        if (byLo && byHi) {
            // The low band's inner pixel is loN + 1 and the high band's is hiN, so the body takes
            // what lies between: 12..15 for loN = 10 and hiN = 16.
            FillRun(bp, pixels, steep, m, loN + 2, hiN - 1, bp.line);
        } else if (byHi) {
            // The end zone where only the high side has begun (or not yet ended).
            const bool before = m < lo.m0;
            // The edge joins the two corners of one segment end, and it stands in for the absent
            // low side as the limit of the body.
            const int32_t edge = before ? EndEdgeAt(hi.m0, hi.n0, lo.m0, lo.n0, m)
                                        : EndEdgeAt(hi.m1, hi.n1, lo.m1, lo.n1, m);
            FillRun(bp, pixels, steep, m, edge + 1, hiN - 1, bp.line);
        } else if (byLo) {
            const bool before = m < hi.m0;
            const int32_t edge = before ? EndEdgeAt(lo.m0, lo.n0, hi.m0, hi.n0, m)
                                        : EndEdgeAt(lo.m1, lo.n1, hi.m1, hi.n1, m);
            // Here the pixel at edge is filled, while the opposite case starts at edge + 1.
            FillRun(bp, pixels, steep, m, loN + 2, edge, bp.line);
        }
        // Bands run across the walk, so a step touches only its own column or row, and the body of
        // a neighbouring step cannot cause its band to be left out.
        if (steep) {
            if (byLo) Band<false, true, false, false>(bp, pixels, loN, m, loF);
            if (byHi) Band<false, false, false, false>(bp, pixels, hiN, m, hiF);
        } else {
            if (byLo) Band<true, true, false, false>(bp, pixels, m, loN, loF);
            if (byHi) Band<true, false, false, false>(bp, pixels, m, hiN, hiF);
        }
    }
}

} // namespace

void WriteEdgeBand(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight,
                   bool alongY, bool towardsSmaller, bool exactBlend, bool stopAtMarked) {
    if (ctx == nullptr || pixels == nullptr) return;
    const BandPen bp = BandPenOf(ctx->pen);
    // The sixteen forms, each compiled on its own.
    using Writer = void (*)(const BandPen&, uint16_t*, int32_t, int32_t, int32_t);
    static constexpr Writer writers[16] = {
        Band<false, false, false, false>, Band<false, false, false, true>,
        Band<false, false, true, false>,  Band<false, false, true, true>,
        Band<false, true, false, false>,  Band<false, true, false, true>,
        Band<false, true, true, false>,   Band<false, true, true, true>,
        Band<true, false, false, false>,  Band<true, false, false, true>,
        Band<true, false, true, false>,   Band<true, false, true, true>,
        Band<true, true, false, false>,   Band<true, true, false, true>,
        Band<true, true, true, false>,    Band<true, true, true, true>};
    // The bits follow the order of the template arguments, so the table has to stay in binary
    // order: Up is 8 + 4 = 12, which is Band<true, true, false, false>.
    writers[(alongY ? 8 : 0) | (towardsSmaller ? 4 : 0) | (exactBlend ? 2 : 0) |
            (stopAtMarked ? 1 : 0)](bp, pixels, x, y, weight);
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

// With an outline of 2 and weight 256, y gets 768 of the outline colour and y + 1 gets 256.
void EdgeBandDown(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t weight) {
    WriteEdgeBand(ctx, pixels, x, y, weight, true, false, false, false);
}

// A zero-length segment draws nothing, an axis-parallel one is drawn here, and the rest go to
// FillDiagonal with the longer axis as major; at exactly 45 degrees that is x.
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
        const BandPen bp = BandPenOf(pen);
        const bool horizontal = dy == 0;
        const int32_t lo = horizontal ? std::min(segment->a1.y, segment->a2.y)
                                      : std::min(segment->a1.x, segment->a2.x);
        const int32_t hi = horizontal ? std::max(segment->a1.y, segment->a2.y)
                                      : std::max(segment->a1.x, segment->a2.x);
        const int32_t from = horizontal ? std::min(endA->x, endB->x) : std::min(endA->y, endB->y);
        const int32_t to = horizontal ? std::max(endA->x, endB->x) : std::max(endA->y, endB->y);
        const int32_t first = std::max(from, horizontal ? clip.left : clip.top);
        const int32_t last = std::min(to, horizontal ? clip.right : clip.bottom);
        for (int32_t m = first; m <= last; ++m) {
            if (horizontal) {
                // These sides lie exactly on a pixel, hence fraction 0. With an outline of 2, lo =
                // 10 and hi = 16, rows 10 and 16 get the full outline share, row 11 gets none and
                // stays line, and row 17 gets a share of 0.
                Band<true, true, false, false>(bp, pixels, m, lo, 0);
                Band<true, false, false, false>(bp, pixels, m, hi, 0);
            } else {
                Band<false, true, false, false>(bp, pixels, lo, m, 0);
                Band<false, false, false, false>(bp, pixels, hi, m, 0);
            }
        }
        // The body between the bands, which it never touches: by rows, along x.
        if (horizontal) {
            // Passing true for steep makes FillRun take its position as a row in both directions,
            // so the body is written in contiguous runs.
            for (int32_t n = std::max(lo + 2, clip.top); n <= std::min(hi - 1, clip.bottom); ++n)
                FillRun(bp, pixels, true, n, first, last, lineColour);
        } else {
            for (int32_t m = first; m <= last; ++m)
                FillRun(bp, pixels, true, m, lo + 2, hi - 1, lineColour);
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
    // dy is held negative, so err balances both axes. For a level line of length 3, e2 is 6 at
    // each step: x advances, and since 6 exceeds dx, y stays.
    const int32_t dx = std::abs(to->x - x), dy = -std::abs(to->y - y);
    const int32_t sx = x < to->x ? 1 : -1, sy = y < to->y ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        // Clipping pixel by pixel, without shortening the line, keeps the steps the same whatever
        // the clip is.
        if (clip.Holds(x, y)) At(pen, pixels, x, y) = colour;
        // Testing after plotting includes the last pixel and lets a line of a single point draw
        // once.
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
    // Both differences are non-zero here and the major one is at least as large, so the divisor is
    // positive and slope does not exceed 1024.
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
            // The loop limits cut the major axis only, so the minor position can still fall
            // outside.
            if (!clip.Holds(x, y)) continue;
            uint16_t& p = At(pen, pixels, x, y);
            // The shares add up to 1024: f = 256 gives 768 to the pixel at n and 256 to the one at
            // n + 1.
            p = BlendRgb565Fast(colour, p, k == 0 ? 1024 - f : f);
        }
    }
}
