/*
 * Places arrow heads along one segment. DrawDirectionArrows swaps the end points for mode 2, so
 * all later steps work from start to end in the drawn direction. It takes one unit vector for the
 * whole segment, then walks it as slanted, near-vertical or near-horizontal. Head sizes come from
 * the pen state's row tables, which must be filled before the call. Vector components are scaled
 * by 1024 and shifted back when the corners of a head are computed.
 */
#include "render/raster/direction_arrows.h"

#include "gfx/gfx_polygon.h"
#include "mapdb/geom_int.h"
#include "render/raster/pen_state.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Arrows every 120 pixels along a segment, none within 60 pixels of its end.
constexpr int32_t ARROW_SPACING = 120;
constexpr int32_t ARROW_END_GAP = 60;

// Points above or below the table's rows take the size of the nearest row.
int32_t PenRow(int32_t y) {
    return std::clamp(y, 0, PEN_ROWS - 1);
}

// v / 1024 rounded away from the base for a positive component, down otherwise.
int32_t Ceil10(int64_t v) {
    return int32_t(v > 0 ? (v + 1023) >> 10 : v >> 10);
}

} // namespace

int32_t TanAngleSearch(int64_t t, int32_t lo, int32_t hi) {
    while (lo <= hi) {
        const int32_t mid = (lo + hi) >> 1;
        if (t >= TanDeg(mid)) {
            if (t < TanDeg(mid + 1)) return mid; // TanDeg(90) is INT32_MIN
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // Reached when t lies beyond the range: dx 10 and dy 1000 give t = 102400, lo moves past 89
    // and the segment counts as vertical.
    return 90;
}

void DirectionUnitVector(MapDrawContext*, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         int32_t* outY, int32_t* outX) {
    const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
    int32_t uy = 1024, ux = 0;
    if (dx != 0) {
        int32_t a = 45;
        // Nearly equal deltas stay at 45 degrees. Otherwise the larger delta picks the half to
        // search: dx 100 and dy 50 give t = 512, between the tangents of 26 and 27 degrees, so a
        // is 26.
        if (std::abs(dy - dx) >= 2) {
            const int64_t t = (dy << 10) / dx;
            a = dy < dx ? TanAngleSearch(t, 0, 45) : TanAngleSearch(t, 45, 89);
        }
        uy = SinDeg(a);
        ux = CosDeg(a);
    }
    // Signs in every case: an arrow on a vertical segment going up points up.
    if (y1 < y0) uy = -uy;
    if (x1 < x0) ux = -ux;
    if (outY != nullptr) *outY = uy;
    if (outX != nullptr) *outX = ux;
}

void DrawArrowHead(int32_t x, int32_t y, int32_t size, int32_t length, int32_t uy, int32_t ux,
                   int16_t surface) {
    const int64_t l = size < 5 ? 10 : length;
    const int64_t h = std::max(size, 5);
    const int32_t tipX = x + Ceil10(l * ux), tipY = y + Ceil10(l * uy);
    // Half the base, turned a quarter circle from the direction and rounded outwards; the right
    // corner mirrors the left one, so the head stays symmetric. Size 8 and length 16 pointing
    // right from (100, 100) give tip (116, 100), corners (100, 104) and (100, 96) and notch (104,
    // 100).
    const int32_t leftX = x - int32_t((h * uy + (uy > 0 ? 2046 : 0)) >> 11);
    const int32_t leftY = y + int32_t((h * ux + (ux > 0 ? 2046 : 0)) >> 11);
    const int32_t notchX = x + ((tipX - x + 2) >> 2), notchY = y + ((tipY - y + 2) >> 2);
    const int32_t rightX = 2 * x - leftX, rightY = 2 * y - leftY;
    const int32_t polygon[10] = {tipX,   tipY,   leftX,  leftY, notchX,
                                 notchY, rightX, rightY, tipX,  tipY};
    GfxPenPolygon(polygon, 5, uint32_t(int32_t(surface)));
}

void DrawDirectionArrows(MapDrawContext* ctx, int16_t surface, int32_t width, int32_t x0,
                         int32_t y0, int32_t x1, int32_t y1, int32_t mode, int32_t fixedWidth) {
    if (ctx == nullptr || (mode != 1 && mode != 2) || width < 5) return;
    if (mode == 2) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int32_t uy = 0, ux = 0;
    DirectionUnitVector(ctx, x0, y0, x1, y1, &uy, &ux);
    const PenState& pen = ctx->pen;
    auto sizeAt = [&](int32_t y) -> int32_t {
        const int32_t row = PenRow(y);
        if (fixedWidth == 1) return pen.useRowWidths != 0 ? pen.rowWidths[row] : width;
        // The row scale is in sixteenths, rounded to nearest: scale 12 and width 10 give 8.
        return (pen.rowScale16[row] * width + 8) >> 4;
    };
    auto arrowAt = [&](int32_t x, int32_t y, int32_t size) {
        if (pen.useRowWidths == 0 || size >= 5)
            DrawArrowHead(x, y, size, 2 * size, uy, ux, surface);
    };
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const int64_t adx = std::abs(dx), ady = std::abs(dy);
    if (adx >= 2 && ady >= 2) {
        const bool alongX = adx >= ady;
        const int64_t length = alongX ? adx : ady;
        // Projects the spacing onto the longer axis, which the loop counts in: at 45 degrees 120
        // pixels along the segment become 84 columns. A step of zero would keep the loop from
        // advancing, hence the return below.
        const int64_t step = (int64_t(std::abs(alongX ? ux : uy)) * ARROW_SPACING) >> 10;
        if (step <= 0) return;
        const int64_t majorSign = (alongX ? dx : dy) < 0 ? -1 : 1;
        for (int64_t off = step / 2; off < length - ARROW_END_GAP; off += step) {
            const int64_t minorOff = off * (alongX ? dy : dx) / length;
            const int32_t x = int32_t(alongX ? x0 + majorSign * off : x0 + minorOff);
            const int32_t y = int32_t(alongX ? y0 + minorOff : y0 + majorSign * off);
            arrowAt(x, y, sizeAt(y));
        }
        return;
    }
    if (adx < 2) {
        const int64_t sign = dy < 0 ? -1 : 1;
        for (int64_t off = ARROW_END_GAP; off < ady - ARROW_END_GAP; off += ARROW_SPACING) {
            const int32_t y = int32_t(y0 + sign * off);
            arrowAt(x0, y, sizeAt(y));
        }
        return;
    }
    // Along a row the size is the row's, taken once.
    const int32_t size = sizeAt(y0);
    if (pen.useRowWidths != 0 && size < 5) return;
    const int64_t sign = dx < 0 ? -1 : 1;
    for (int64_t off = ARROW_END_GAP; off < adx - ARROW_END_GAP; off += ARROW_SPACING)
        arrowAt(int32_t(x0 + sign * off), y0, size);
}
