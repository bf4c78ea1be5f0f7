/*
 * Draws wide map lines as a series of cross-sections, one for each step along a segment's longer
 * axis. A polyline is split into segments; each is clipped, gets round joins at its ends, is
 * walked in Bresenham fashion and, if it slants enough, has square caps cut from its end rows. The
 * span functions all lead to CrossSection, which takes colours and outline width from the pen in
 * the context, so these must be set first. Outlines spare pixels of the line colour, so joins
 * stamped before the runs are not cut through by them.
 */
#include "render/raster/scanline_pen.h"

#include "gfx/gfx_pen.h"
#include "gfx/gfx_surface.h"
#include "mapdb/geom_int.h"
#include "render/raster/direction_arrows.h"
#include "render/raster/raster_access.h"
#include "render/raster/rgb565.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint16_t NO_COLOUR = 0xFFFF;
constexpr int32_t RING_LIMIT = 63;
constexpr int32_t COT_COLUMNS = 64;

// The mark of a join: colour - 1 in the colour's own value (0 stays 0). A colour without blue
// takes + 1 instead: the borrow would turn pure red (0xF800) into near white (0xF7FF).
uint16_t JoinMark(uint16_t colour) {
    const uint16_t v = ToSurfaceOrder(colour);
    if (v == 0) return colour;
    // The mark is one step away from the line colour, close enough to look the same, yet
    // StampRoundJoin can find it by comparing: 0x001F becomes 0x001E and 0xF800 becomes 0xF801.
    return ToSurfaceOrder(uint16_t((v & 0x1F) != 0 ? v - 1 : v + 1));
}

// One cross-section's geometry: positions along the run's axis.
struct Span {
    const PenState& pen;
    uint16_t* pixels;
    RasterBox clip;
    bool alongY; // the run goes along y (a vertical run)
    int32_t x, y;
    int32_t lowLimit() const { return alongY ? clip.top : clip.left; }
    int32_t highLimit() const { return alongY ? clip.bottom : clip.right; }
    uint16_t& At(int32_t p) const {
        return alongY ? RasterPixel(pen, pixels, x, p) : RasterPixel(pen, pixels, p, y);
    }
    int32_t Centre() const { return alongY ? y : x; }
    int64_t Index(int32_t p) const {
        return alongY ? int64_t(p) * pen.rasterWidth + x : int64_t(y) * pen.rasterWidth + p;
    }
    int32_t Step() const { return alongY ? int32_t(pen.rasterWidth) : 1; }
};

uint16_t BodyColour(const PenState& pen, int32_t style, int32_t width, int32_t distance) {
    return style == 3 ? ShadeByDistance(pen.lineColour, width >> 1, distance) : pen.lineColour;
}

// Solid outline pixels beyond a run, kept off the line's own pixels.
void SolidOutline(const Span& s, int32_t from, int32_t direction) {
    const PenState& pen = s.pen;
    if (pen.outlineWidth <= 0 || pen.outlineColour == NO_COLOUR) return;
    // Goes outwards from the run and stops at the first position outside the clip. Pixels of the
    // line colour are skipped but still count towards the outline width.
    for (int32_t k = 0, p = from; k < pen.outlineWidth; ++k, p += direction) {
        if (p < s.lowLimit() || p > s.highLimit()) break;
        uint16_t& px = s.At(p);
        if (px != pen.lineColour) px = pen.outlineColour;
    }
}

void BodyRun(const Span& s, int32_t style, int32_t width, int32_t a, int32_t b) {
    for (int32_t p = a; p < b; ++p)
        s.At(p) = BodyColour(s.pen, style, width, std::abs(p - s.Centre()));
}

// The styled near side at a (moved past it without an outline) and far side at b.
bool HasStyledOutline(const PenState& pen) {
    return pen.outlineWidth > 0 && pen.outlineColour != NO_COLOUR;
}

// Without an outline the first pixel gets weight/128 of the line colour and a moves past it, so
// that BodyRun does not paint it solid; StyledFarSide gives pixel b the remaining share. Width 3
// around 10 covers 9 by weight, 10 and 11 fully and 12 by 128 - weight, three pixels in all.
void StyledNearSide(MapDrawContext* ctx, const Span& s, int32_t style, int32_t width,
                    int32_t weight, int32_t* a) {
    PenState& pen = ctx->pen;
    if (HasStyledOutline(pen)) {
        uint16_t body = pen.lineColour;
        // Styles 2 and 3 write this side's colour into the pen itself, where it stays until
        // another side replaces it. DrawSegment therefore copies the outline colour for its joins
        // before any section runs.
        if (style == 2) pen.outlineColour = ShadeLight(pen.lineColour);
        if (style == 3) {
            pen.outlineColour = ShadeDark(pen.lineColour);
            body = ShadeByDistance(pen.lineColour, width >> 1, width >> 1);
        }
        DrawOutlineBefore(ctx, s.pixels, s.Index(*a), pen.outlineWidth, *a, weight, s.Step(),
                          s.alongY ? 0 : 1, body, pen.outlineColour);
        return;
    }
    uint16_t& p = s.At(*a);
    if (p != pen.lineColour) p = MixRgb565(p, pen.lineColour, weight);
    ++*a;
}

void StyledFarSide(MapDrawContext* ctx, const Span& s, int32_t style, int32_t width, int32_t weight,
                   int32_t a, int32_t b) {
    PenState& pen = ctx->pen;
    if (HasStyledOutline(pen)) {
        uint16_t body = pen.lineColour;
        if (style == 2 || style == 3) pen.outlineColour = 0;
        if (style == 3) body = ShadeByDistance(pen.lineColour, width >> 1, width >> 1);
        // When a cut leaves no body, b may lie at or before a, so the outline starts one position
        // past a instead.
        const int32_t from = b > a ? b : a + 1;
        if (from > s.highLimit()) return;
        DrawOutlineAfter(ctx, s.pixels, s.Index(from), pen.outlineWidth, from, weight, s.Step(),
                         s.alongY ? 0 : 1, body, pen.outlineColour);
        return;
    }
    if (b > s.highLimit()) return;
    uint16_t& p = s.At(b);
    if (p != pen.lineColour) p = MixRgb565(p, pen.lineColour, 128 - weight);
}

enum CutMode { CUT_NONE, CUT_AT_START, CUT_AT_END };

// Every kind of cross-section: solid or styled, whole or cut at one end.
void CrossSection(MapDrawContext* ctx, uint16_t* pixels, int32_t style, int32_t x, int32_t y,
                  int32_t vertical, int32_t width, int32_t weight, bool styled, CutMode cutMode,
                  int32_t cut) {
    if (ctx == nullptr || pixels == nullptr) return;
    PenState& pen = ctx->pen;
    const Span s{pen, pixels, PenClipBox(pen), vertical != 0, x, y};
    // A section whose centre is outside the clip draws nothing, even where its width would reach
    // in. Past this test a <= centre < b holds until a cut moves one of them.
    if (!s.clip.Holds(x, y) || width < 1) return;
    // The run is half-open, [a, b). An even width has its extra pixel on the low side: width 4
    // around 10 covers 8 to 11, width 5 covers 8 to 12.
    int32_t a = std::max(s.Centre() - (width >> 1), s.lowLimit());
    int32_t b = std::min(s.Centre() + ((width + 1) >> 1), s.highLimit() + 1);
    if (cutMode == CUT_AT_START) a += std::max(cut, 0);
    if (cutMode == CUT_AT_END) b -= std::max(cut, 0);
    const bool near = cutMode != CUT_AT_START, far = cutMode != CUT_AT_END;
    if (!styled && cutMode == CUT_NONE) {
        SolidOutline(s, a - 1, -1);
        BodyRun(s, 0, width, a, b);
        SolidOutline(s, b > a ? b : b + 1, 1);
        return;
    }
    if (!styled) {
        // A solid cap row: beyond its free end the outline, or without one a pixel blended
        // by the weight.
        const bool outline = pen.outlineWidth > 0 && pen.outlineColour != NO_COLOUR;
        if (near) {
            if (outline) {
                SolidOutline(s, a - 1, -1);
            } else if (a - 1 >= s.lowLimit()) {
                uint16_t& p = s.At(a - 1);
                p = MixRgb565(p, pen.lineColour, weight);
            }
        }
        BodyRun(s, style, width, a, b);
        if (far) {
            if (outline) {
                SolidOutline(s, b > a ? b : b + 1, 1);
            } else if (b <= s.highLimit() && b >= a) {
                uint16_t& p = s.At(b);
                // CapSection passes weight 0 for solid lines, which leaves the pixel before a as
                // it was and gives this one the full line colour.
                p = MixRgb565(p, pen.lineColour, 128 - weight);
            }
        }
        return;
    }
    // The near side comes before the body because it may move a, and the far side comes last
    // because it replaces the pen's outline colour.
    if (near && a <= s.highLimit()) StyledNearSide(ctx, s, style, width, weight, &a);
    BodyRun(s, style, width, a, b);
    if (far) StyledFarSide(ctx, s, style, width, weight, a, b);
}

// The cap cut of a row d rows (columns) from end point E, with the walk e pixels across from E:
// on the inner side it trims what lies beyond the square end, beyond E it keeps only what lies
// inside. Negative: the row draws nothing.
int32_t CapCut(int32_t half, int32_t t, int32_t e, bool inner, int32_t width) {
    // The square edge has moved by t and the walk by e, so inner rows lose less with distance and
    // outer rows more. With width 8 and half 4, t 1 and e 1 cut 2 pixels inside and 6 outside; t 3
    // and e 2 outside give 9 > 8, and the row is skipped.
    if (inner) return std::max(half - t - e, 0);
    const int32_t cut = half + t + e;
    return cut > width ? -1 : cut;
}

struct Walk {
    MapDrawContext* ctx;
    uint16_t* pixels;
    int32_t style; // 0: solid
    bool styled;
};

int32_t RowWidth(const PenState& pen, int32_t row, int32_t fallback) {
    if (pen.useRowWidths == 0) return fallback;
    return pen.rowWidths[std::clamp(row, 0, PEN_ROWS - 1)];
}

// Here vertical is the direction of the cross-section, not of the segment: a steep segment passes
// 0 and gets runs along x.
void Section(const Walk& w, int32_t x, int32_t y, int32_t vertical, int32_t width, int32_t weight) {
    if (w.styled)
        DrawStyledSpan(w.ctx, w.pixels, w.style, x, y, vertical, width, weight);
    else
        DrawPenSpan(w.ctx, w.pixels, x, y, vertical, width);
}

void CapSection(const Walk& w, int32_t x, int32_t y, int32_t vertical, int32_t width,
                int32_t weight, int32_t cutAtStart, int32_t cut) {
    if (w.styled)
        DrawStyledCapSpan(w.ctx, w.pixels, w.style, x, y, vertical, width, weight, cutAtStart, cut);
    else
        DrawCapSpan(w.ctx, w.pixels, 0, x, y, vertical, width, 0, cutAtStart, cut);
}

int32_t DrawSegment(const Walk& w, const int32_t* p0, const int32_t* p1, int32_t continued,
                    int32_t arrowMode) {
    MapDrawContext* ctx = w.ctx;
    if (ctx == nullptr || w.pixels == nullptr || p0 == nullptr || p1 == nullptr) return 0;
    PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    if (clip.Empty()) return 0;
    int32_t x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1];
    if (!ClipScreenSegment(clip, &x0, &y0, &x1, &y1)) return 0;
    const int32_t passedX1 = x1, passedY1 = y1;
    const int32_t dx = std::abs(x0 - x1), dy = std::abs(y0 - y1);
    const int32_t lineWidth = pen.lineWidth;
    const uint16_t line = pen.lineColour, outline = pen.outlineColour;
    const int32_t joinStyle = w.styled ? w.style : 0;
    int32_t radius = 0, lastWidth = lineWidth;
    // Joins at both ends, or only at the far end of a continued segment.
    auto joins = [&](int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t across) {
        // A continued segment starts where the previous one ended, so only its far end is stamped.
        // radius stays 0 if the stamps find a mark and return early, and then no marks are written
        // at the end.
        if (continued == 0)
            StampRoundJoin(ctx, w.pixels, sx, sy, RowWidth(pen, sy, lineWidth), across, joinStyle,
                           &radius, outline, line, line);
        StampRoundJoin(ctx, w.pixels, ex, ey, RowWidth(pen, ey, lineWidth), across, joinStyle,
                       &radius, outline, line, line);
    };
    // Handling this case apart keeps dx and dy above 0 in the slanted branch. A single point
    // counts as vertical and gets joins but no sections, since the loop starts one past from.
    if (dx == 0 || dy == 0) {
        const bool vertical = dx == 0;
        joins(x0, y0, passedX1, passedY1, vertical ? 0 : 1);
        const int32_t from = vertical ? std::min(y0, y1) : std::min(x0, x1);
        const int32_t to = vertical ? std::max(y0, y1) : std::max(x0, x1);
        for (int32_t m = from + 1; m <= to; ++m) {
            const int32_t row = vertical ? m : y0;
            lastWidth = RowWidth(pen, row, lineWidth);
            if (vertical)
                Section(w, x0, m, 0, lastWidth, 0);
            else
                Section(w, m, y0, 1, lastWidth, 0);
        }
    } else {
        int32_t sa = 0, ca = 0;
        const int32_t a = SegmentAngle(ctx, dy, dx, &sa, &ca);
        // The minor direction for growing m, the same whichever end comes first. The product is
        // taken in 64 bits so that long segments do not overflow it.
        const int32_t dir = int64_t(y1 - y0) * (x1 - x0) < 0 ? -1 : 1;
        const bool steep = dy > dx;
        // Major (m) and minor (n) axes: rows and columns for a steep segment.
        const int32_t m0 = steep ? std::min(y0, y1) : std::min(x0, x1);
        const int32_t m1 = steep ? std::max(y0, y1) : std::max(x0, x1);
        const bool firstIsStart = steep ? y0 <= y1 : x0 <= x1;
        const int32_t n0 = steep ? (firstIsStart ? x0 : x1) : (firstIsStart ? y0 : y1);
        const int32_t n1 = steep ? (firstIsStart ? x1 : x0) : (firstIsStart ? y1 : y0);
        joins(x0, y0, passedX1, passedY1, steep ? 0 : 1);
        const int32_t trig = steep ? sa : ca; // divides the width into the run's length
        // Runs lie along an axis, not square to the line, so they must be longer than the line is
        // wide: width 10 with trig 724 (45 degrees) gives (10240 + 362) / 724 = 14.
        const int32_t runWidth = trig > 0 ? ((lineWidth << 10) + trig / 2) / trig : lineWidth;
        // Rows walked past each end to reach the corners of the square cap. It is 0 when the
        // segment moves fewer than 4 pixels on the minor axis, and then no row counts as a cap
        // row.
        const int32_t k0 = (steep ? dx : dy) >= 4 ? (lineWidth * (steep ? ca : sa)) >> 10 : 0;
        const int32_t tan = TanDeg(a);
        int32_t shift = 0;
        if (steep)
            shift = tan > 0 ? (k0 << 10) / tan : 0;
        else
            shift = (tan > 0 ? tan : 0) * k0 >> 10;
        // The walk starts k0 rows before m0, so n is set back along the slope to arrive near n0 at
        // m0. On a steep line, tan 2048 and k0 8 give a shift of 8192 / 2048 = 4.
        int32_t n = n0 - dir * shift;
        const int32_t dMajor = steep ? dy : dx, dMinor = steep ? dx : dy;
        int32_t decision = 2 * dMinor - dMajor;
        // The exact minor position, for the styled run ends.
        const int32_t slope = (dMinor << 10) / dMajor;
        // steps counts the whole minor pixels taken and exact the true movement in 1/1,024 pixels;
        // EdgeCoverage turns their difference into a weight.
        int32_t exact = 0, steps = 0;
        for (int32_t m = m0 - k0; m <= m1 + k0; ++m) {
            if (m > m0 - k0) {
                if (decision < 0) {
                    decision += 2 * dMinor;
                } else {
                    n += dir;
                    steps += dir;
                    decision += 2 * (dMinor - dMajor);
                }
                exact += dir * slope;
            } else {
                continue; // the walk's first row only sets it up
            }
            const int32_t x = steep ? n : m, y = steep ? m : n;
            const int32_t width = pen.useRowWidths != 0 ? RowWidth(pen, y, lineWidth) : runWidth;
            lastWidth = width;
            const int32_t weight = w.styled ? EdgeCoverage(steps, exact, 0, dir) : 0;
            const int32_t vertical = steep ? 0 : 1;
            // Rows less than k0 from an end are cap rows. On a short segment a row can be near
            // both ends; the closer one then decides, and the start wins a tie.
            const bool nearStart = m<m0 + k0, nearEnd = m> m1 - k0;
            if (!nearStart && !nearEnd) {
                Section(w, x, y, vertical, width, weight);
                continue;
            }
            // The nearer end point bounds the cap row.
            const bool atStart = nearStart && (!nearEnd || std::abs(m - m0) <= std::abs(m - m1));
            const int32_t em = atStart ? m0 : m1, en = atStart ? n0 : n1;
            const int32_t d = std::abs(m - em);
            const int32_t half = (width + 1) >> 1;
            // t is how far the square edge, perpendicular to the line, has moved along the run at
            // distance d from the end point. On a steep walk tan 2048 and d 3 give 6 pixels;
            // otherwise cotTable supplies it. Half the width is the limit.
            const int32_t t =
                steep ? std::min(half, (tan * d) >> 10)
                      : std::min<int32_t>(
                            half, pen.cotTable[std::clamp(a, 0, 89)][std::min(d, COT_COLUMNS - 1)]);
            const int32_t e = std::abs(n - en);
            const bool inner = atStart ? m >= em : m <= em;
            const int32_t cut = CapCut(half, t, e, inner, width);
            if (cut < 0) continue;
            // Near the end the run is cut at its start when the line falls to smaller minor
            // values, near the start the other way round.
            const int32_t cutAtStart = atStart ? (dir == 1 ? 1 : 0) : (dir == -1 ? 1 : 0);
            CapSection(w, x, y, vertical, width, weight, cutAtStart, cut);
        }
    }
    // Marks are written after the runs, which would paint over them. A later segment of the same
    // colour from this point finds the mark and does not stamp again. A radius of 3 needs a width
    // of at least 7.
    if (radius >= 3) {
        MarkJoinPixel(ctx, w.pixels, x0, y0, line);
        MarkJoinPixel(ctx, w.pixels, x1, y1, line);
    }
    DrawDirectionArrows(ctx, int16_t(pen.surface), lastWidth, x0, y0, x1, y1, arrowMode, 1);
    return 1;
}

} // namespace

// Gives whole degrees, with sine and cosine scaled by 1,024; dy and dx are expected as absolute
// lengths. dx 0 means 90 without a division, and sides less than 2 apart count as 45. For dy 30
// and dx 10 the tangent searched for is 30720 / 10 = 3072.
int32_t SegmentAngle(MapDrawContext*, int32_t dy, int32_t dx, int32_t* outSin, int32_t* outCos) {
    int32_t a = 90;
    if (dx > 0) {
        a = std::abs(dy - dx) < 2 ? 45 : TanAngleSearch((int64_t(dy) << 10) / dx, 0, 89);
    }
    if (outSin != nullptr) *outSin = a == 90 ? 1024 : SinDeg(a);
    if (outCos != nullptr) *outCos = a == 90 ? 0 : CosDeg(a);
    return a;
}

int32_t MarkJoinPixel(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y,
                      uint16_t colour) {
    if (ctx == nullptr || pixels == nullptr) return 0;
    const PenState& pen = ctx->pen;
    if (!PenClipBox(pen).Holds(x, y)) return 0;
    RasterPixel(pen, pixels, x, y) = JoinMark(colour);
    return 1;
}

// Each ringMap entry is a ring number: up to r it is body, up to r + outlineWidth outline, and 0
// is skipped. Outlines leave keepColour alone, and so does the body except in style 3. Returns 1
// when drawn or already marked, 0 for null input or a disc beyond RING_LIMIT.
int32_t StampRoundJoin(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t width,
                       int32_t across, int32_t style, int32_t* outRadius, uint16_t outlineColour,
                       uint16_t lineColour, uint16_t keepColour) {
    if (ctx == nullptr || pixels == nullptr) return 0;
    const PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    const bool centreInside = clip.Holds(x, y);
    if (centreInside) {
        const uint16_t c = RasterPixel(pen, pixels, x, y);
        if (c == JoinMark(lineColour) || c == JoinMark(keepColour)) return 1;
    }
    // An even width drops to the odd one below so that the disc has a centre pixel: 8 becomes 7
    // and r is 3. Width 0 becomes -1, and r is held at 0.
    if ((width & 1) == 0) --width;
    const int32_t r = std::max(width >> 1, 0);
    if (outRadius != nullptr) *outRadius = r;
    uint16_t c1 = outlineColour, c2 = outlineColour;
    if (style == 2) {
        c1 = ShadeLight(lineColour);
        c2 = 0;
    } else if (style == 3) {
        c1 = ShadeDark(lineColour);
        c2 = 0;
    }
    const int32_t big = r + std::max<int32_t>(pen.outlineWidth, 0);
    if (big > RING_LIMIT) return 0;
    // The loop skips ring 0, so with r 0 no entry passes v <= r and the single body pixel has to
    // be painted here.
    if (r == 0 && centreInside) {
        RasterPixel(pen, pixels, x, y) =
            style == 3 ? ShadeByDistance(lineColour, (width + 1) >> 1, 1) : lineColour;
    }
    for (int32_t dy = -big; dy <= big; ++dy) {
        const int32_t py = y + dy;
        if (py < clip.top) continue;
        if (py > clip.bottom) break;
        for (int32_t dx = -big; dx <= big; ++dx) {
            const int32_t px = x + dx;
            if (px < clip.left) continue;
            if (px > clip.right) break;
            const int32_t v = pen.ringMap[RING_MAP_CENTRE + dy][RING_MAP_CENTRE + dx];
            if (v == 0 || v > big) continue;
            uint16_t& p = RasterPixel(pen, pixels, px, py);
            if (v <= r) {
                if (style == 3)
                    p = ShadeByDistance(lineColour, (width + 1) >> 1, v);
                else if (p != keepColour)
                    p = lineColour;
                continue;
            }
            if (outlineColour == NO_COLOUR) continue;
            if (p == lineColour || p == keepColour) continue;
            uint16_t colour = outlineColour;
            if (style >= 1 && style <= 3) {
                const bool nearSide = across == 0 ? dx <= 0 : dy <= 0;
                colour = nearSide ? c1 : c2;
                // The order of the tests matters for an outline of one pixel, where ring r + 1 is
                // also ring big: it takes the half mix, or in style 3 a quarter of the line colour
                // over the background.
                if (style == 3 && pen.outlineWidth == 1)
                    colour = MixRgb565(p, lineColour, 32);
                else if (v == r + 1)
                    colour = MixRgb565(colour, lineColour, 64);
                else if (v == big)
                    colour = MixRgb565(p, colour, 32);
            }
            p = colour;
        }
    }
    return 1;
}

void DrawPenSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t x, int32_t y, int32_t vertical,
                 int32_t width) {
    CrossSection(ctx, pixels, 0, x, y, vertical, width, 0, false, CUT_NONE, 0);
}

void DrawCapSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t style, int32_t x, int32_t y,
                 int32_t vertical, int32_t width, int32_t weight, int32_t cutAtStart, int32_t cut) {
    CrossSection(ctx, pixels, style, x, y, vertical, width, weight, false,
                 cutAtStart != 0 ? CUT_AT_START : CUT_AT_END, cut);
}

void DrawStyledSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t style, int32_t x, int32_t y,
                    int32_t vertical, int32_t width, int32_t weight) {
    CrossSection(ctx, pixels, style, x, y, vertical, width, weight, true, CUT_NONE, 0);
}

void DrawStyledCapSpan(MapDrawContext* ctx, uint16_t* pixels, int32_t style, int32_t x, int32_t y,
                       int32_t vertical, int32_t width, int32_t weight, int32_t cutAtStart,
                       int32_t cut) {
    CrossSection(ctx, pixels, style, x, y, vertical, width, weight, true,
                 cutAtStart != 0 ? CUT_AT_START : CUT_AT_END, cut);
}

void DrawOutlineBefore(MapDrawContext* ctx, uint16_t* pixels, int64_t at, int32_t count,
                       int32_t position, int32_t weight, int32_t step, int32_t horizontal,
                       uint16_t bodyColour, uint16_t outlineColour) {
    if (ctx == nullptr || pixels == nullptr || count < 1) return;
    const PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    const int32_t low = horizontal != 0 ? clip.left : clip.top;
    // A single outline pixel only softens the body's edge; outlineColour is not used.
    if (count == 1) {
        if (position - 1 < low) return;
        uint16_t& p = pixels[at - step];
        if (p != pen.lineColour) p = MixRgb565(p, bodyColour, weight);
        return;
    }
    // k = 1 touches the body and k = count is outermost. The weight shifts the whole band
    // outwards: with weight 32 and count 3 the first pixel is a quarter body, the second pure
    // outline and the third a quarter outline over the background.
    for (int32_t k = 1; k <= count && position - k >= low; ++k) {
        uint16_t& p = pixels[at - int64_t(k) * step];
        if (p == pen.lineColour) continue;
        if (k == 1)
            p = MixRgb565(bodyColour, outlineColour, 128 - weight);
        else if (k == count)
            p = MixRgb565(p, outlineColour, weight);
        else
            p = outlineColour;
    }
}

void DrawOutlineAfter(MapDrawContext* ctx, uint16_t* pixels, int64_t at, int32_t count,
                      int32_t position, int32_t weight, int32_t step, int32_t horizontal,
                      uint16_t bodyColour, uint16_t outlineColour) {
    if (ctx == nullptr || pixels == nullptr || count < 1) return;
    const PenState& pen = ctx->pen;
    const RasterBox clip = PenClipBox(pen);
    const int32_t high = horizontal != 0 ? clip.right : clip.bottom;
    if (position > high) return;
    if (count == 1) {
        uint16_t& p = pixels[at];
        if (p != pen.lineColour) p = MixRgb565(p, bodyColour, 128 - weight);
        return;
    }
    // Unlike in DrawOutlineBefore, at is itself the first outline pixel, so k starts at 0. The
    // shares are the complement: weight 32 makes the inner pixel three quarters body and the
    // outermost three quarters outline.
    for (int32_t k = 0; k < count && position + k <= high; ++k) {
        uint16_t& p = pixels[at + int64_t(k) * step];
        if (p == pen.lineColour) continue;
        if (k == 0)
            p = MixRgb565(bodyColour, outlineColour, weight);
        else if (k == count - 1)
            p = MixRgb565(p, outlineColour, 128 - weight);
        else
            p = outlineColour;
    }
}

// The weight, 0 to 128, is the coverage at a run's low end. No error gives 64, a walk half a pixel
// ahead (512) gives 512 / 8 + 64 = 128, and half a pixel behind gives 0. Towards smaller values it
// is mirrored, because being ahead then pushes the low end out too far. Before the first step dir
// picks the side.
int32_t EdgeCoverage(int32_t minorSteps, int32_t exactMinor, int32_t, int32_t dir) {
    const int32_t err = (std::abs(minorSteps) << 10) - std::abs(exactMinor);
    const int32_t w = std::clamp((err >> 3) + 64, 0, 128);
    const bool up = minorSteps > 0 || (minorSteps == 0 && dir >= 0);
    return up ? w : 128 - w;
}

int32_t DrawSolidSegment(MapDrawContext* ctx, uint16_t* pixels, const int32_t* p0,
                         const int32_t* p1, int32_t continued, int32_t arrowMode) {
    return DrawSegment(Walk{ctx, pixels, 0, false}, p0, p1, continued, arrowMode);
}

int32_t DrawStyledSegment(MapDrawContext* ctx, uint16_t* pixels, const int32_t* p0,
                          const int32_t* p1, int32_t continued, int32_t style, int32_t arrowMode) {
    return DrawSegment(Walk{ctx, pixels, style, true}, p0, p1, continued, arrowMode);
}

int32_t DrawStyledPolyline(int16_t surface, const int32_t* points, int32_t count,
                           int32_t arrowMode) {
    MapDrawContext* ctx = CurrentMapView();
    if (points == nullptr || count < 2) return 1;
    uint16_t* pixels = ctx != nullptr ? PenSurfacePixels(ctx->pen, surface) : nullptr;
    if (pixels == nullptr) {
        GfxPenPolyline(points, count, surface);
        return 1;
    }
    const uint32_t style = (ctx->renderOptions.layerFlags >> 16) & 0xF;
    const int32_t* p = points;
    int32_t continued = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        // p stays put when a point is passed over, so short moves add up until one is far enough.
        // The first and last segments are drawn regardless: x values 0, 10, 12, 14 on one row give
        // 0 to 10 and 10 to 14.
        const int32_t* q = points + 2 * (i + 1);
        // Interior points within 2 pixels of the last drawn one are passed over.
        if (i != 0 && i != count - 2 && std::abs(int64_t(p[0]) - q[0]) < 3 &&
            std::abs(int64_t(p[1]) - q[1]) < 3)
            continue;
        if (style >= 1 && style <= 3)
            DrawStyledSegment(ctx, pixels, p, q, continued, int32_t(style), arrowMode);
        else
            DrawSolidSegment(ctx, pixels, p, q, continued, arrowMode);
        p = q;
        continued = 1;
    }
    return 1;
}

// Moves to the next phase and returns its length. Kinds 0 and 2 alternate between phases 0 and 1.
// An unknown kind or phase returns 0 and leaves phase unchanged.
int32_t NextDashPhase(const DashPattern* pattern, int32_t* phase) {
    if (pattern == nullptr || phase == nullptr) return 0;
    const DashPhase* ph = pattern->phases;
    if (pattern->kind == 0 || pattern->kind == 2) {
        if (*phase == 0) {
            *phase = 1;
            return ph[1].length;
        }
        if (*phase == 1) {
            *phase = 0;
            return ph[0].length;
        }
        return 0;
    }
    if (pattern->kind == 1) {
        // The round is 0, 3, 2, 4 and back to 0, so a gap (3 or 4) follows each drawn phase. Phase
        // 1 is outside it and is refused by its -1.
        static constexpr int32_t next[5] = {3, -1, 4, 2, 0};
        if (*phase < 0 || *phase > 4 || next[*phase] < 0) return 0;
        *phase = next[*phase];
        return ph[*phase].length;
    }
    return 0;
}

// The return value and phase are the state to hand to the next segment, so that the pattern
// carries on across corners. Lengths count steps on the longer axis, so a diagonal dash looks
// longer than a straight one.
int32_t DrawDashedWideLine(uint16_t* pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t antiAlias, const DashPattern* pattern, int32_t remaining,
                           int32_t* phase) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || pixels == nullptr || pattern == nullptr || phase == nullptr)
        return remaining;
    PenState& pen = ctx->pen;
    const int32_t width = pen.lineWidth;
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const bool steep = dy > dx;
    const bool diagonal = dx != 0 && dy != 0;
    const int32_t dMajor = steep ? dy : dx, dMinor = steep ? dx : dy;
    const int32_t slope = dMajor > 0 ? (dMinor << 10) / dMajor : 0;
    const int32_t dir = steep ? sx : sy;
    // The colours of the current phase: gaps of the five-phase kind draw nothing.
    auto draw = [&](int32_t x, int32_t y, int32_t weight) {
        const int32_t ph = *phase;
        if (pattern->kind == 1 && (ph == 3 || ph == 4)) return;
        if (ph < 0 || ph > 4) return;
        // The span functions read their colours from the pen, so the phase's colours are lent to
        // it for one section.
        const uint16_t savedLine = pen.lineColour, savedOutline = pen.outlineColour;
        pen.lineColour = pattern->phases[ph].lineColour;
        pen.outlineColour = pattern->phases[ph].outlineColour;
        const int32_t vertical = steep ? 0 : 1;
        if (antiAlias != 0)
            DrawStyledSpan(ctx, pixels, 1, x, y, vertical, width, weight);
        else
            DrawPenSpan(ctx, pixels, x, y, vertical, width);
        pen.lineColour = savedLine;
        pen.outlineColour = savedOutline;
    };
    // Joins of the two-phase kind with joins: in the colours of the phase at that end.
    auto join = [&](int32_t x, int32_t y) {
        if (pattern->kind != 0) return;
        const DashPhase& zero = pattern->phases[0];
        const DashPhase& one = pattern->phases[1];
        // keep is the other phase's colour, which stops the disc from covering the neighbouring
        // dash, except in style 3. antiAlias doubles as the join's style.
        const uint16_t line = *phase != 0 ? one.lineColour : zero.lineColour;
        const uint16_t keep = *phase != 0 ? zero.lineColour : one.lineColour;
        int32_t radius = 0;
        StampRoundJoin(ctx, pixels, x, y, width, steep ? 0 : 1, antiAlias, &radius,
                       zero.outlineColour, line, keep);
        if (radius >= 3) MarkJoinPixel(ctx, pixels, x, y, line);
    };
    join(x0, y0);
    int32_t counter = 0, x = x0, y = y0, decision = 2 * dMinor - dMajor, exact = 0, steps = 0;
    for (int32_t m = 0; m <= dMajor; ++m) {
        const int32_t weight = diagonal && antiAlias != 0 ? EdgeCoverage(steps, exact, 0, dir) : 0;
        draw(x, y, weight);
        ++counter;
        // Greater-than makes a phase last one pixel longer than its count: with remaining 3 the
        // change comes after the fourth pixel.
        if (counter > remaining) {
            counter = 0;
            remaining = NextDashPhase(pattern, phase);
        }
        if (steep)
            y += sy;
        else
            x += sx;
        if (decision >= 0) {
            if (steep)
                x += sx;
            else
                y += sy;
            steps += dir;
            decision -= 2 * dMajor;
        }
        decision += 2 * dMinor;
        exact += dir * slope;
    }
    join(x1, y1);
    // This is what the current phase has left: 5 on entry and 3 pixels drawn (dMajor 2) return 2.
    return remaining - counter;
}
