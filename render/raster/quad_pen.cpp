/*
 * Cuts a polyline to the pen's clip box and draws it segment by segment. DrawWidePolyline
 * normalises the pen first, because the mark bit only works with an even line colour and an odd
 * outline colour. BuildSegmentEnds then derives angle, end widths and corners, and DrawSegment
 * reads them, so a segment must be built before it is drawn. With row widths the corners become a
 * quad for FillWideSegment and the span table; otherwise brushes and the flat fill do the work and
 * the table stays untouched.
 */
#include "render/raster/quad_pen.h"

#include "gfx/gfx_surface.h"
#include "mapdb/geom_int.h"
#include "render/raster/direction_arrows.h"
#include "render/raster/raster_access.h"
#include "render/raster/round_brush.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// These values travel in edgeSide to TraceQuadEdge and have to match its meaning of side.
constexpr int32_t PEN_SIDE_RIGHT = 0;
constexpr int32_t PEN_SIDE_LEFT = 1;
// Points passed over when both offsets from the last drawn point are below this.
constexpr int32_t NEAR_POINT = 3;

// Saturates, so a far-off corner stays on its own side instead of wrapping round to the other.
int16_t ToI16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

QuadPoint Corner(int64_t x, int64_t y) {
    QuadPoint p{};
    p.x = ToI16(x);
    p.y = ToI16(y);
    return p;
}

// The segment p-q cut to the clip box as two ends; false when nothing of it lies inside.
bool ClipSegment(const RasterBox& clip, int32_t px, int32_t py, int32_t qx, int32_t qy,
                 QuadPoint* a, QuadPoint* b) {
    if (!ClipScreenSegment(clip, &px, &py, &qx, &qy)) return false;
    *a = Corner(px, py);
    *b = Corner(qx, qy);
    return true;
}

// Line colour even and outline colour odd: the mark bit tells edge pixels from the body. A road
// in the background's colour would vanish, so it moves one step off it.
void NormalisePen(PenState& pen) {
    // The mark is bit 0 of the value in surface order, so the colour is converted, changed and
    // converted back. Steps of 2 keep that bit clear: a background of 8 gives 6, and 0 gives 2
    // rather than wrapping. Running this again on the same pen changes nothing more.
    uint16_t line = uint16_t(ToSurfaceOrder(pen.lineColour) & ~1u);
    if (ToSurfaceOrder(line) == pen.backgroundColour) line = line >= 2 ? line - 2 : line + 2;
    pen.lineColour = ToSurfaceOrder(line);
    pen.outlineColour = WithMark(pen.outlineColour);
    // An outline of 1 becomes 2; with row widths any positive outline does, so 5 turns into 2
    // there but stays 5 in the flat views.
    if (pen.outlineWidth == 1 || (pen.outlineWidth >= 1 && pen.useRowWidths != 0))
        pen.outlineWidth = 2;
}

// The ring map's offset on the other axis where a perpendicular of length h with offset `known`
// meets the rim of radius h.
int32_t RimOffset(const PenState& pen, int32_t h, int32_t known, bool searchRows,
                  int32_t fallback) {
    if (h > 63 || known > 63) return fallback;
    const int32_t c = RING_MAP_CENTRE;
    // Searches from the farthest offset h inwards and returns the first cell holding h, so the
    // outermost match wins. The fallback serves when no cell matches or when either value is over
    // 63.
    for (int32_t i = c - h; i <= c; ++i) {
        const uint8_t cell = searchRows ? pen.ringMap[i][c - known] : pen.ringMap[c - known][i];
        if (cell == h) return c - i;
    }
    return fallback;
}

void DrawSegment(MapDrawContext* ctx, SegmentRecord* seg, int32_t continued, int16_t surface,
                 int32_t arrowMode, uint16_t* pixels, RowSpanTable* spans) {
    PenState& pen = ctx->pen;
    const QuadPoint& a = seg->endA;
    const QuadPoint& b = seg->endB;
    if (pen.useRowWidths != 0) {
        QuadPoint quad[4];
        BuildSegmentQuad(ctx, &a, &b, seg, quad);
        FillWideSegment(ctx, &a, &b, continued, quad, 4, pen.lineColour, pen.outlineColour, pixels,
                        spans);
        DrawDirectionArrows(ctx, surface, pen.lineWidth, a.x, a.y, b.x, b.y, arrowMode, 0);
        return;
    }
    // Both ends are stamped here whether or not the segment continues another. The radius is the
    // same half-width that OffsetSegmentEnd uses for the corners.
    StampRoundBrush(ctx, pixels, pen.outlineColour, pen.lineColour, a.x, a.y, a.width >> 1);
    StampRoundBrush(ctx, pixels, pen.outlineColour, pen.lineColour, b.x, b.y, b.width >> 1);
    FillWideSegmentFlat(ctx, &a, &b, seg, pixels, pen.outlineColour, pen.lineColour);
    DrawDirectionArrows(ctx, surface, pen.lineWidth, a.x, a.y, b.x, b.y, arrowMode, 1);
}

} // namespace

void SetSegmentEndWidths(MapDrawContext* ctx, QuadPoint* endA, QuadPoint* endB) {
    const PenState& pen = ctx->pen;
    // An outline adds 2 to the width at both ends.
    const int32_t w = pen.lineWidth + (pen.outlineWidth > 0 ? 2 : 0);
    for (QuadPoint* end : {endA, endB}) {
        int32_t width = w;
        if (pen.useRowWidths != 0) {
            const int32_t row = std::clamp<int32_t>(end->y, 0, PEN_ROWS - 1);
            // The row scale is in sixteenths and the result is rounded: a width of 12 at scale 8
            // gives 104 >> 4 = 6. The floor of 2 keeps distant rows visible, and two ends that
            // small make FillWideSegment draw a thin line.
            width = std::max((w * pen.rowScale16[row] + 8) >> 4, 2);
        }
        end->width = uint8_t(std::min(width, 255));
    }
}

void OffsetSegmentEnd(MapDrawContext* ctx, int32_t angle, int32_t sine, int32_t cosine,
                      int32_t width, int32_t, const QuadPoint* end, QuadPoint* cornerLeft,
                      QuadPoint* cornerRight) {
    // Widths 6 and 7 both give h 3.
    const int32_t h = width >> 1;
    const int32_t x = end->x, y = end->y;
    if (angle == 90 || angle == 270) {
        *cornerLeft = Corner(x - h, y);
        *cornerRight = Corner(x + h, y);
        return;
    }
    if (angle == 0 || angle == 180) {
        *cornerLeft = Corner(x, y - h);
        *cornerRight = Corner(x, y + h);
        return;
    }
    // The corners fall on the digital circle the round brush of radius h is drawn on, so the
    // quad meets the brush without a step; half-widths beyond the ring map take the computed
    // offsets.
    const int32_t bySine = (h * std::abs(sine) + 512) >> 10;
    // Sine and cosine are scaled by 1024 and 512 rounds. For h 10 at 30 degrees the offsets come
    // to 5 and 9. The larger of the two is kept as computed, and the smaller is then looked up on
    // the ring.
    const int32_t byCosine = (h * std::abs(cosine) + 512) >> 10;
    const bool nearX = angle <= 45 || (angle >= 135 && angle <= 225) || angle >= 315;
    int32_t ox = 0, oy = 0;
    if (nearX) {
        oy = byCosine;
        ox = RimOffset(ctx->pen, h, oy, true, bySine);
    } else {
        ox = bySine;
        oy = RimOffset(ctx->pen, h, ox, false, byCosine);
    }
    // cornerLeft takes the smaller x whichever way the line runs, so the corners of both ends pair
    // up along the same long side. On a horizontal line it is the upper corner.
    if ((sine >= 0) == (cosine >= 0)) {
        *cornerLeft = Corner(x - ox, y + oy);
        *cornerRight = Corner(x + ox, y - oy);
    } else {
        *cornerLeft = Corner(x - ox, y - oy);
        *cornerRight = Corner(x + ox, y + oy);
    }
}

// Widths come before corners, since the corners are offset by half of them. The axis directions
// are set exactly because OffsetSegmentEnd compares against 0, 90, 180 and 270; a segment of no
// length counts as 90.
void BuildSegmentEnds(MapDrawContext* ctx, SegmentRecord* segment, const SegmentRecord* previous) {
    const int32_t dx = segment->endB.x - segment->endA.x;
    const int32_t dy = segment->endB.y - segment->endA.y;
    int32_t angle = 0;
    if (dx == 0)
        angle = dy >= 0 ? 90 : 270;
    else if (dy == 0)
        angle = dx > 0 ? 0 : 180;
    else
        angle = ((AzimuthDeg(dy, dx) % 360) + 360) % 360;
    segment->angle = uint16_t(angle);
    // Which quarter the line turned through since the previous segment; nothing reads it yet.
    segment->turnClass =
        previous == nullptr ? -1 : int16_t(((angle - previous->angle + 360) % 360) / 90);
    const int32_t sine = SinDeg(angle), cosine = CosDeg(angle);
    SetSegmentEndWidths(ctx, &segment->endA, &segment->endB);
    OffsetSegmentEnd(ctx, angle, sine, cosine, segment->endA.width, segment->turnClass,
                     &segment->endA, &segment->a1, &segment->a2);
    OffsetSegmentEnd(ctx, angle, sine, cosine, segment->endB.width, segment->turnClass,
                     &segment->endB, &segment->b1, &segment->b2);
}

int32_t BuildSegmentQuad(MapDrawContext*, const QuadPoint* endA, const QuadPoint* endB,
                         const SegmentRecord* segment, QuadPoint* quad) {
    const QuadPoint &a1 = segment->a1, &b1 = segment->b1, &a2 = segment->a2, &b2 = segment->b2;
    const int32_t dx = endB->x - endA->x, dy = endB->y - endA->y;
    constexpr int32_t L = PEN_SIDE_LEFT, R = PEN_SIDE_RIGHT;
    // Sides of the edges a1-b1, b2-a2, b1-b2, a2-a1, the rows tried from the top.
    int32_t sides[4] = {L, R, L, R};
    auto set = [&](int32_t s0, int32_t s1, int32_t s2, int32_t s3) {
        sides[0] = s0;
        sides[1] = s1;
        sides[2] = s2;
        sides[3] = s3;
    };
    // On a steep segment the long sides bound left and right, and the slant of the ends decides
    // the other two. With a1 (5, 31), a2 (15, 29), b1 (0, 11) and b2 (10, 9) the result is L, R,
    // L, R: the top end b1-b2 bounds rows 9 to 11 on the left, the bottom end a2-a1 bounds rows 29
    // to 31 on the right.
    if (std::abs(dx) < std::abs(dy)) {
        if (a1.x > a2.x) {
            if (b2.y < b1.y && b1.y <= a1.y)
                set(R, L, R, L);
            else if (b2.y <= b1.y || b1.y < a1.y)
                set(R, L, L, R);
            else
                set(R, L, R, L);
        } else {
            if ((b2.y < b1.y && b1.y <= a1.y) || (b2.y > b1.y && b1.y >= a1.y))
                set(L, R, L, R);
            else
                set(L, R, R, L);
        }
    } else {
        if (a1.x > b1.x) {
            if (a2.y < a1.y && a1.y <= b1.y)
                set(R, L, L, R);
            else if (a2.y <= a1.y || a1.y < b1.y)
                set(L, R, L, R);
            else
                set(R, L, L, R);
        } else {
            if ((a2.y < a1.y && a1.y <= b1.y) || (a2.y > a1.y && a1.y >= b1.y))
                set(L, R, R, L);
            else
                set(R, L, R, L);
        }
    }
    // The vertices run round the outline, which puts the ends at the edges FillWideSegment only
    // records. They are copies, so its record counts never reach the segment.
    quad[0] = a1;
    quad[1] = b1;
    quad[2] = b2;
    quad[3] = a2;
    quad[0].edgeSide = uint8_t(sides[0]); // a1-b1
    quad[1].edgeSide = uint8_t(sides[2]); // b1-b2
    quad[2].edgeSide = uint8_t(sides[1]); // b2-a2
    quad[3].edgeSide = uint8_t(sides[3]); // a2-a1
    return 4;
}

int32_t DrawWidePolyline(MapDrawContext* ctx, const int32_t* points, int32_t count, int16_t surface,
                         int32_t arrowMode, RowSpanTable* spans) {
    if (ctx == nullptr || points == nullptr || count < 2) return 0;
    PenState& pen = ctx->pen;
    uint16_t* pixels = PenSurfacePixels(pen, surface);
    if (pixels == nullptr || spans == nullptr) return -1;
    NormalisePen(pen);
    const RasterBox clip = PenClipBox(pen);
    if (clip.Empty()) return 0;
    // Read after NormalisePen, when the outline width is final.
    const bool thin = pen.useRowWidths == 0 && pen.lineWidth == 1 && pen.outlineWidth < 1;
    SegmentRecord previous{};
    bool hasPrevious = false;
    int32_t p = 0; // index of the segment's first point
    int32_t i = 0;
    while (i <= count - 2) {
        const int32_t px = points[2 * p], py = points[2 * p + 1];
        const int32_t qx = points[2 * i + 2], qy = points[2 * i + 3];
        // Only i advances, so p stays at the last drawn point and small offsets add up: from (100,
        // 100), points (101, 101) and (102, 101) are passed over and (104, 101) is drawn to. The
        // last point is never passed over, so the line reaches its end.
        if (i != count - 2 && std::abs(int64_t(px) - qx) < NEAR_POINT &&
            std::abs(int64_t(py) - qy) < NEAR_POINT) {
            ++i;
            continue;
        }
        SegmentRecord seg{};
        if (!ClipSegment(clip, px, py, qx, qy, &seg.endA, &seg.endB)) {
            p = ++i;
            // The next segment has no drawn neighbour, so it is built without a previous one.
            hasPrevious = false;
            continue;
        }
        // A lone segment that clips to a single point draws nothing.
        if (count == 2 && seg.endA.x == seg.endB.x && seg.endA.y == seg.endB.y) break;
        if (thin) {
            DrawThinAaLine(ctx, &seg.endA, &seg.endB, pen.lineColour, pixels);
            p = ++i;
            continue;
        }
        BuildSegmentEnds(ctx, &seg, p != 0 && hasPrevious ? &previous : nullptr);
        const int32_t continued = p != 0 ? 1 : 0;
        // Two segments a step: the next one, however short, follows at once.
        SegmentRecord next{};
        // If the following segment lies outside the box, only this one is drawn, and the next pass
        // meets the other again and drops it.
        if (i + 2 <= count - 1 && ClipSegment(clip, qx, qy, points[2 * i + 4], points[2 * i + 5],
                                              &next.endA, &next.endB)) {
            BuildSegmentEnds(ctx, &next, &seg);
            DrawSegment(ctx, &seg, continued, surface, arrowMode, pixels, spans);
            DrawSegment(ctx, &next, 1, surface, arrowMode, pixels, spans);
            previous = next;
            hasPrevious = true;
            // Five points take two passes: segments 0-1 and 1-2, then 2-3 and 3-4.
            i += 2;
            p = i;
            continue;
        }
        DrawSegment(ctx, &seg, continued, surface, arrowMode, pixels, spans);
        previous = seg;
        hasPrevious = true;
        p = ++i;
    }
    return 0;
}
