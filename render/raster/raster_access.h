// Pixel access shared by the map's line fillers: the pen's clip rectangle (inclusive) cut to
// the raster, so that no pen value reaches outside it, and the mark bit (bit 0 of the RGB565
// value) that anti-aliased edge and join pixels carry while a line is drawn.
#pragma once

#include "gfx/gfx_surface.h"
#include "mapdb/geom_int.h"
#include "render/raster/pen_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

struct RasterBox {
    int32_t left, top, right, bottom;
    bool Holds(int32_t x, int32_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    bool Empty() const { return left > right || top > bottom; }
};

inline RasterBox PenClipBox(const PenState& pen) {
    RasterBox b{pen.clipLeft, pen.clipTop, pen.clipRight, pen.clipBottom};
    b.left = std::max(b.left, 0);
    b.top = std::max(b.top, 0);
    b.right = int32_t(std::min<int64_t>(b.right, int64_t(pen.rasterWidth) - 1));
    b.bottom = int32_t(std::min<int64_t>(b.bottom, int64_t(pen.rasterHeight) - 1));
    return b;
}

inline uint16_t& RasterPixel(const PenState& pen, uint16_t* pixels, int32_t x, int32_t y) {
    return pixels[int64_t(y) * pen.rasterWidth + x];
}

// The mark the brushes leave on a join's centre pixel: the line colour minus 2.
inline uint16_t JoinMarkOf(uint16_t line) {
    return ToSurfaceOrder(uint16_t(ToSurfaceOrder(line) - 2));
}

inline bool IsMarked(uint16_t pixel) {
    return (ToSurfaceOrder(pixel) & 1u) != 0;
}

inline uint16_t WithMark(uint16_t pixel) {
    return ToSurfaceOrder(uint16_t(ToSurfaceOrder(pixel) | 1u));
}

inline uint16_t WithoutMark(uint16_t pixel) {
    return ToSurfaceOrder(uint16_t(ToSurfaceOrder(pixel) & ~1u));
}

// The segment cut to the box in place; false when nothing of it lies inside. Points beyond the
// fixed-point clipper's range (it would overflow) are cut in doubles.
inline bool ClipScreenSegment(const RasterBox& box, int32_t* x0, int32_t* y0, int32_t* x1,
                              int32_t* y1) {
    if ((*x0 < box.left && *x1 < box.left) || (*x0 > box.right && *x1 > box.right) ||
        (*y0 < box.top && *y1 < box.top) || (*y0 > box.bottom && *y1 > box.bottom))
        return false;
    constexpr int32_t limit = 1 << 29;
    auto small = [](int32_t v) { return v > -limit && v < limit; };
    if (small(*x0) && small(*y0) && small(*x1) && small(*y1))
        return ClipLineToRect(x0, y0, x1, y1, box.left, box.top, box.right, box.bottom) != 0;
    double a = *x0, b = *y0, c = *x1, d = *y1;
    if (ClipSegmentToRectD(&a, &b, &c, &d, box.left, box.top, box.right, box.bottom) == 0)
        return false;
    *x0 = std::clamp(int32_t(std::lround(a)), box.left, box.right);
    *y0 = std::clamp(int32_t(std::lround(b)), box.top, box.bottom);
    *x1 = std::clamp(int32_t(std::lround(c)), box.left, box.right);
    *y1 = std::clamp(int32_t(std::lround(d)), box.top, box.bottom);
    return true;
}

// The surface's pixels when the pen's raster is that surface's (same pitch, no more rows), else
// null: a pen set up for another surface would address pixels this one does not have.
inline uint16_t* PenSurfacePixels(const PenState& pen, int16_t surface) {
    uint16_t* pixels = GfxSurfaceBits(surface);
    if (pixels == nullptr) return nullptr;
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    if (uint32_t(rect[2] + 1) != pen.rasterWidth || uint32_t(rect[3] + 1) < pen.rasterHeight)
        return nullptr;
    return pixels;
}
