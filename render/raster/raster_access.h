// Pixel access shared by the map's line fillers: the pen's clip rectangle (inclusive) cut to
// the raster, so that no pen value reaches outside it, and the mark bit (bit 0 of the RGB565
// value) that anti-aliased edge and join pixels carry while a line is drawn.
#pragma once

#include "render/raster/pen_state.h"

#include <algorithm>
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
