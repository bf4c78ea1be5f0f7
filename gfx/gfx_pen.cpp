/*
 * Keeps one pen per surface and draws straight lines straight into the surface's 16-bit pixels.
 * GfxPenLine and GfxPenPolyline look up the surface and its pen, then call GfxDrawLine, which
 * clips through GfxClipSegment before it picks a vertical, horizontal or sloped path. Sloped lines
 * are stepped one pixel at a time and stamped with PlotSquare. The pens start zeroed, and a width
 * of 0 draws nothing, so GfxSetPen has to come before the pen calls.
 */
#include "gfx/gfx_pen.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/gfx_color.h"
#include "gfx/gfx_context.h"

SurfacePen g_SurfacePens[5] = {};

void GfxSetPen(uint32_t lineColor, uint32_t fillColor, uint32_t width, int32_t surface) {
    if (surface < 0 || surface > 4) return;
    g_SurfacePens[surface] = {lineColor, fillColor, static_cast<uint16_t>(width)};
}

// One bit per border the point lies beyond: 1 left, 2 right, 4 top, 8 bottom. Zero means inside.
static int32_t OutCode(int64_t x, int64_t y, int32_t w, int32_t h) {
    int32_t code = 0;
    if (x < 0) code |= 1;
    if (x > w - 1) code |= 2;
    if (y < 0) code |= 4;
    if (y > h - 1) code |= 8;
    return code;
}

// Intersects the segment with all four borders and keeps the hits lying on both the rectangle and
// the segment. For 100 x 50, (-10,10)-(110,40) meets the right border at (99,38) and the left at
// (0,13), and those become the ends in that order, so the direction may flip. The caller's values
// are untouched when 0 is returned.
int32_t GfxClipSegment(int32_t* px0, int32_t* py0, int32_t* px1, int32_t* py1, int32_t w,
                       int32_t h) {
    int64_t x0 = *px0, y0 = *py0, x1 = *px1, y1 = *py1;
    int32_t c0 = OutCode(x0, y0, w, h), c1 = OutCode(x1, y1, w, h);
    if ((c0 | c1) == 0) return 1;
    // A shared bit puts both ends beyond the same border, so no part can be visible.
    if ((c0 & c1) != 0) return 0;
    int64_t loX = std::min(x0, x1), hiX = std::max(x0, x1);
    int64_t loY = std::min(y0, y1), hiY = std::max(y0, y1);
    int64_t cross[4][2];
    int32_t n = 0;
    // Wide arithmetic: the products of far-away coordinates do not fit 64 bits.
    auto add = [&](__int128 cx, __int128 cy) {
        if (cx < 0 || cx > w - 1 || cy < 0 || cy > h - 1) return;
        if (cx < loX || cx > hiX || cy < loY || cy > hiY) return;
        // A corner lies on two borders: it is still one crossing.
        for (int32_t i = 0; i < n; ++i) {
            if (cross[i][0] == cx && cross[i][1] == cy) return;
        }
        cross[n][0] = static_cast<int64_t>(cx);
        cross[n][1] = static_cast<int64_t>(cy);
        ++n;
    };
    auto onRow = [&](int64_t c) {
        if (y1 == y0) return;
        add(x1 + static_cast<__int128>(x1 - x0) * (c - y1) / (y1 - y0), c);
    };
    auto onColumn = [&](int64_t c) {
        if (x1 == x0) return;
        add(c, y1 + static_cast<__int128>(y1 - y0) * (c - x1) / (x1 - x0));
    };
    onRow(0);
    onColumn(w - 1);
    onColumn(0);
    onRow(h - 1);
    if (n == 0) return 0;
    if (n == 1) {
        // With a single crossing, the end that lies inside is kept and the outside one moves to
        // the border. If both ends are outside, the segment merely touches a corner and is
        // dropped.
        if (c0 == 0) {
            x1 = cross[0][0];
            y1 = cross[0][1];
        } else if (c1 == 0) {
            x0 = cross[0][0];
            y0 = cross[0][1];
        } else {
            return 0;
        }
    } else {
        x0 = cross[0][0];
        y0 = cross[0][1];
        x1 = cross[1][0];
        y1 = cross[1][1];
    }
    *px0 = static_cast<int32_t>(x0);
    *py0 = static_cast<int32_t>(y0);
    *px1 = static_cast<int32_t>(x1);
    *py1 = static_cast<int32_t>(y1);
    return 1;
}

static inline void PlotSquare(SurfaceSlot* slot, int32_t x, int32_t y, int32_t width,
                              uint16_t pixel) {
    if (width == 1) {
        if (x >= 0 && y >= 0 && x < slot->width && y < slot->height) SurfaceRow(slot, y)[x] = pixel;
        return;
    }
    // The brush reaches a quarter of its width up and left of the point: width 8 at x = 10 covers
    // 8 to 15. A brush that does not fit is skipped whole, not trimmed.
    int32_t left = x - (width >> 2);
    int32_t top = y - (width >> 2);
    // The last row may fall on the first guard row below the surface.
    if (left < 0 || top < 0 || left + width > slot->width || top + width - 1 > slot->height) {
        return;
    }
    for (int32_t row = 0; row < width; ++row) {
        uint16_t* p = SurfaceRow(slot, top + row) + left;
        for (int32_t c = 0; c < width; ++c)
            p[c] = pixel;
    }
}

void GfxDrawLine(SurfaceSlot* slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color,
                 int32_t width) {
    if (slot == nullptr || (x0 == x1 && y0 == y1) || width <= 0) return;
    // Clipping comes before the stepping, so the loops below run at most about one surface width
    // or height.
    if (!GfxClipSegment(&x0, &y0, &x1, &y1, slot->width, slot->height)) return;
    width = std::min(width, 17);
    uint16_t pixel = ColorToRgb565(color);
    const int32_t sw = slot->width, sh = slot->height;
    if (x0 == x1) {
        if (x0 < 0 || x0 > sw - 1) return;
        int32_t top = std::max(std::min(y0, y1), 0), bottom = std::min(std::max(y0, y1), sh - 1);
        // Width 5 at x0 = 10 covers columns 8 to 12, and width 4 covers 8 to 11. Unlike
        // PlotSquare, this trims at the surface edge.
        int32_t c0 = std::max(x0 - width / 2, 0), c1 = std::min(x0 - width / 2 + width - 1, sw - 1);
        for (int32_t y = top; y <= bottom; ++y) {
            uint16_t* row = SurfaceRow(slot, y);
            for (int32_t c = c0; c <= c1; ++c)
                row[c] = pixel;
        }
        return;
    }
    if (y0 == y1) {
        if (y0 < 0 || y0 > sh - 1 || std::min(x0, x1) >= sw) return;
        int32_t left = std::max(std::min(x0, x1), 0), right = std::min(std::max(x0, x1), sw - 1);
        uint16_t* row = SurfaceRow(slot, y0);
        for (int32_t x = left; x <= right; ++x)
            row[x] = pixel;
        // Copies the finished centre row to its neighbours: width 4 gives offsets -2 to 1, with 0
        // already drawn.
        for (int32_t d = -(width / 2); d <= width - width / 2 - 1; ++d) {
            if (d == 0 || y0 + d < 0 || y0 + d > sh - 1) continue;
            std::copy(row + left, row + right + 1, SurfaceRow(slot, y0 + d) + left);
        }
        return;
    }
    int32_t ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
    if (ax >= ay) {
        // Ordering the ends left to right makes a line give the same pixels whichever end comes
        // first.
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        int32_t step = y1 > y0 ? 1 : -1;
        // e starts at minus half a step, scaled by 2 * ax to stay in integers. From (0,0) to (5,2)
        // this plots (0,0), (1,0), (2,1), (3,1) and (4,2); the end point itself is not plotted.
        int32_t e = -ax, x = x0, y = y0;
        for (int32_t i = 0; i < ax; ++i) {
            PlotSquare(slot, x, y, width, pixel);
            e += 2 * ay;
            if (e >= 0) {
                y += step;
                e -= 2 * ax;
            }
            ++x;
        }
    } else {
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        int32_t step = x1 > x0 ? 1 : -1;
        int32_t e = -ay, x = x0, y = y0;
        for (int32_t i = 0; i < ay; ++i) {
            PlotSquare(slot, x, y, width, pixel);
            e += 2 * ax;
            if (e >= 0) {
                x += step;
                e -= 2 * ay;
            }
            ++y;
        }
    }
}

void GfxPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    const SurfacePen& pen = g_SurfacePens[surface];
    GfxDrawLine(slot, x0, y0, x1, y1, pen.lineColor, pen.width);
}

void GfxPenPolyline(const int32_t* points, int32_t count, int32_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || points == nullptr || count < 2) return;
    const SurfacePen& pen = g_SurfacePens[surface];
    // Points are x, y pairs, so count points give count - 1 segments. The last is not joined to
    // the first.
    for (int32_t i = 0; i + 1 < count; ++i) {
        GfxDrawLine(slot, points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                    pen.lineColor, pen.width);
    }
}
