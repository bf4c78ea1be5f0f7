/*
 * Draws patterned polylines in two ways. Dashed lines and railways are cut by distance along each
 * segment, and each piece goes out as a two-point wide line; bands build a DashPattern from the
 * map pen and hand it to the raster code segment by segment. Both carry the unfinished pattern
 * element on to the next segment. The band path also writes defaults into the current view's pen,
 * which stay there afterwards.
 */
#include "render/overlay/dashed_lines.h"

#include "gfx/gfx_color.h"
#include "gfx/gfx_pen.h"
#include "mapdb/geom_int.h"
#include "render/raster/direction_arrows.h"
#include "render/raster/pen_state.h"
#include "render/raster/quad_pen.h"
#include "render/raster/raster_access.h"
#include "render/raster/scanline_pen.h"
#include "gfx/gfx_surface.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

namespace {

constexpr int32_t RAILWAY_DASH = 20;
constexpr int32_t RAILWAY_GAP = 25;

// Clamps before the cast, because converting a double outside the int32_t range is undefined.
int32_t RoundHalfUp(double v) {
    return int32_t(std::clamp(v + 0.5, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

int32_t DrawWideSegment(int16_t surface, const ViewTransform* view, int32_t x0, int32_t y0,
                        int32_t x1, int32_t y1) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || view == nullptr) return -1;
    const int32_t points[4] = {x0, y0, x1, y1};
    return DrawWidePolyline(ctx, points, 2, surface, 0, static_cast<RowSpanTable*>(view->rowSpans));
}

int32_t DrawDashedPolyline(int16_t surface, const ViewTransform* view, int32_t count,
                           const int32_t* points, int32_t dash, int32_t gap) {
    // A pattern without length would never advance.
    if (points == nullptr || count < 2 || dash < 1 || gap < 0) return -1;
    double remaining = 0; // of the current element
    // Carried across vertices with remaining: tells whether the unfinished length belongs to a
    // dash or a gap.
    bool inDash = true;
    const double period = double(dash) + gap;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const double px = points[2 * i], py = points[2 * i + 1];
        const double dx = points[2 * i + 2] - px, dy = points[2 * i + 3] - py;
        const double length = std::sqrt(dx * dx + dy * dy);
        // A repeated point would divide by zero below; skipping it leaves the pattern state
        // untouched.
        if (length < 0.00001) continue;
        const double ux = dx / length, uy = dy / length;
        auto piece = [&](double from, double to) {
            DrawWideSegment(surface, view, RoundHalfUp(px + from * ux), RoundHalfUp(py + from * uy),
                            RoundHalfUp(px + to * ux), RoundHalfUp(py + to * uy));
        };
        double t = 0;
        if (remaining > 0) {
            if (length < remaining) {
                if (inDash) piece(0, length);
                remaining -= length;
                continue;
            }
            if (inDash) {
                piece(0, remaining);
                const double rest = length - remaining;
                // The segment ends inside the gap after the finished dash, so the rest of that gap
                // passes on: with gap 10 and 4 pixels left over, 6 remain.
                if (rest <= gap) {
                    remaining = gap - rest;
                    inDash = false;
                    continue;
                }
                t = remaining + gap;
            } else {
                t = remaining;
            }
        }
        // Whole periods from t on, leaving less than one. With dash 20, gap 25 and length 70, one
        // period runs, t becomes 45 and rest is 25: a full dash ends at 65 and 20 pixels of gap
        // carry over.
        const int64_t periods = int64_t((length - t) / period);
        for (int64_t k = 0; k < periods; ++k, t += period)
            piece(t, t + dash);
        const double rest = length - t;
        if (rest > dash) {
            piece(t, t + dash);
            remaining = gap - (rest - dash);
            inDash = false;
        } else {
            piece(t, length);
            remaining = dash - rest;
            inDash = true;
        }
    }
    return 0;
}

int32_t DrawRailwayLine(int16_t surface, const ViewTransform* view, int32_t count,
                        const int32_t* points, int32_t gap, int32_t dash,
                        const LineStyle* baseStyle, const LineStyle* dashStyle) {
    if (points == nullptr || count < 2) return -1;
    if (baseStyle != nullptr)
        SetPenFromLineStyle(0, baseStyle);
    else
        GfxSetPen(0x000000, kNoColor, 6, surface);
    GfxPenPolyline(points, count, surface);
    if (dashStyle != nullptr)
        SetPenFromLineStyle(0, dashStyle);
    else
        GfxSetPen(0xFFFFFF, kNoColor, 4, surface);
    // Mind the order: this function takes gap before dash, DrawDashedPolyline dash before gap.
    // Zero or less selects the default.
    DrawDashedPolyline(surface, view, count, points, dash > 0 ? dash : RAILWAY_DASH,
                       gap > 0 ? gap : RAILWAY_GAP);
    return 0;
}

int32_t DrawLineByDashStyle(int16_t surface, const ViewTransform* view, int32_t count,
                            const int32_t* points, const LineStyle* style, int32_t) {
    if (points == nullptr || count < 2 || style == nullptr) return -1;
    switch (style->styleWord) {
    case 1:
        return DrawDashedPolyline(surface, view, count, points, 10, 10);
    case 20:
        // Zeros and null styles select the railway defaults, so only the style word of the record
        // matters here.
        return DrawRailwayLine(surface, view, count, points, 0, 0, nullptr, nullptr);
    default:
        return 0;
    }
}

void BuildBandPattern(const PenState* pen, int32_t styleWord, DashPattern* pattern) {
    if (pen == nullptr || pattern == nullptr) return;
    *pattern = DashPattern{};
    if (styleWord == 20) {
        pattern->kind = 0;
        pattern->elementCount = 5;
        // DrawBandPolyline has SetBandPatternWidths replace these lengths for each segment; the
        // colours stay.
        pattern->phases[0] = {pen->outlineColour, pen->lineColour, 25};
        pattern->phases[1] = {pen->outlineColour, pen->outlineColour, 25};
        return;
    }
    const uint16_t background = uint16_t(pen->backgroundColour & 0xFFFF);
    pattern->kind = 2;
    pattern->elementCount = 3;
    pattern->phases[0] = {pen->outlineColour, pen->lineColour, 9};
    pattern->phases[1] = {background, background, 3};
}

void SetBandPatternWidths(MapDrawContext*, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          int32_t width, DashPattern* pattern) {
    if (pattern == nullptr) return;
    const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
    int64_t w = width;
    if (dx != 0 && dy != 0) {
        if (width <= 2) {
            w = 1;
        } else {
            // Scales the width by the larger of cosine and sine in 1/1024 units, rounding with +
            // 512. Nearly equal dx and dy take 45 degrees without a search: width 8 gives (8 * 724
            // + 512) >> 10 = 6.
            int32_t a = 45;
            if (std::abs(dx - dy) >= 2) a = TanAngleSearch((dy << 10) / dx, 0, 89);
            const int32_t f = dx >= dy ? CosDeg(a) : SinDeg(a);
            w = (int64_t(width) * f + 512) >> 10;
        }
    }
    // Clamped before the 16-bit cast, so a very wide band saturates instead of wrapping round to a
    // short phase.
    const uint16_t one = uint16_t(std::clamp<int64_t>(w, 0, 0xFFFF));
    const uint16_t ten = uint16_t(std::clamp<int64_t>(10 * w, 0, 0xFFFF));
    switch (pattern->kind) {
    case 0:
        pattern->phases[0].length = ten;
        pattern->phases[1].length = ten;
        break;
    case 2:
        pattern->phases[0].length = ten;
        pattern->phases[1].length = one;
        break;
    case 1:
        pattern->phases[0].length = ten;
        pattern->phases[2].length = one;
        pattern->phases[3].length = one;
        pattern->phases[4].length = one;
        break;
    default:
        break;
    }
}

int32_t DrawBandPolyline(int16_t surface, const ViewTransform*, int32_t count,
                         const int32_t* points, const LineStyle* style) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || points == nullptr || count < 2 || style == nullptr) return -1;
    PenState& pen = ctx->pen;
    uint16_t* pixels = PenSurfacePixels(pen, surface);
    if (pixels == nullptr) return -1;
    // These defaults must be set before BuildBandPattern, which copies the pen's colours. Width 1
    // makes the phase lengths 10 and 1, or 10 and 10 for style word 20.
    pen.lineWidth = 1;
    if (pen.outlineColour == 0xFFFF) pen.outlineColour = 0x8410; // mid grey
    if (pen.outlineWidth <= 0) pen.outlineWidth = 1;
    const int32_t antiAlias = ((ctx->renderOptions.layerFlags >> 16) & 0xF) != 0 ? 1 : 0;
    if (antiAlias != 0 && pen.outlineWidth < 3) pen.outlineWidth = 3;
    DashPattern pattern{};
    BuildBandPattern(&pen, style->styleWord, &pattern);
    const RasterBox clip = PenClipBox(pen);
    int32_t sx = points[0], sy = points[1];
    int32_t remaining = 0, phase = 0;
    bool first = true;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t qx = points[2 * i], qy = points[2 * i + 1];
        // Steps of at most two pixels on both axes are merged into the next one: from (0, 0), the
        // point (2, 1) is skipped and (4, 2) is then joined to (0, 0).
        if (std::abs(int64_t(qx) - sx) <= 2 && std::abs(int64_t(qy) - sy) <= 2) continue;
        int32_t x0 = sx, y0 = sy, x1 = qx, y1 = qy;
        // Moves the start to the unclipped vertex before clipping, so a segment outside the box
        // still leaves the next one starting in the right place.
        sx = qx;
        sy = qy;
        if (!ClipScreenSegment(clip, &x0, &y0, &x1, &y1)) continue;
        SetBandPatternWidths(ctx, x0, y0, x1, y1, pen.lineWidth, &pattern);
        if (first) {
            // Waits for the first visible segment, since the lengths are set per segment; half of
            // a phase of 10 is 5.
            remaining = pattern.phases[0].length / 2;
            first = false;
        }
        remaining =
            DrawDashedWideLine(pixels, x0, y0, x1, y1, antiAlias, &pattern, remaining, &phase);
    }
    return 0;
}

void QuickSortRecords(void* base, int32_t count, int32_t size,
                      int (*compare)(const void*, const void*)) {
    // Also keeps a negative count or size from becoming a huge size_t. Records that compare equal
    // may come out in any order.
    if (base == nullptr || count < 2 || size < 1 || compare == nullptr) return;
    std::qsort(base, size_t(count), size_t(size), compare);
}

namespace {
constexpr int64_t SHIFT_X = 333700;
constexpr int64_t SHIFT_Y = 237300;

// Stops at the int32_t limits instead of wrapping. The two shifts undo each other except there:
// 2147483647 moved north-east stays put, and moving it back gives 2147149947.
int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

void ShiftPointSouthWest(int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
    if (outX != nullptr) *outX = Saturate(int64_t(x) - SHIFT_X);
    if (outY != nullptr) *outY = Saturate(int64_t(y) - SHIFT_Y);
}

void ShiftPointNorthEast(int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
    if (outX != nullptr) *outX = Saturate(int64_t(x) + SHIFT_X);
    if (outY != nullptr) *outY = Saturate(int64_t(y) + SHIFT_Y);
}
