/*
 * Draws RGB565 bitmaps onto a surface by mixing each source pixel with what is already there. The
 * blits share one path: fetch the surface's pixels and size, clip the bitmap to it, then walk the
 * remaining rows and blend with a weight from 0 to 32. The soft variants derive that weight from
 * how many neighbours are transparent, and the shadow from how many are solid. Source pixels are
 * only read, so the neighbour counts do not depend on what has been drawn.
 */
#include "hmi/screens/map/blend_blits.h"

#include "gfx/gfx_surface.h"
#include "hmi/bitmap_draw.h"

#include <algorithm>

namespace {

// The target surface's pixels and size; false when there is no such surface.
struct Target {
    uint16_t* bits;
    int32_t w, h;
};
bool GetTarget(int16_t surface, Target* out) {
    int16_t rect[4] = {};
    GfxGetSurfaceRect(rect, surface);
    out->bits = GfxSurfaceBits(surface);
    // The rectangle's edges are inclusive, hence the + 1. The blits also use this width as the row
    // stride, so rows must follow each other without padding.
    out->w = rect[2] - rect[0] + 1;
    out->h = rect[3] - rect[1] + 1;
    return out->bits != nullptr && out->w > 0 && out->h > 0;
}

// The part of the w x h bitmap at (x, y) that lies on the surface, in surface coordinates.
bool ClipToTarget(const Target& t, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* l,
                  int32_t* top, int32_t* r, int32_t* b) {
    if (w < 1 || h < 1) return false;
    ClipRectToRect(x, y, x + w - 1, y + h - 1, 0, 0, t.w - 1, t.h - 1, l, top, r, b);
    return *r >= *l && *b >= *top;
}

bool IsKeyAt(const uint16_t* pixels, int32_t w, int32_t h, int32_t col, int32_t row, bool keyed,
             uint16_t key) {
    // Counting the outside as key makes the bitmap's border soften like a key edge, and keeps the
    // index below in range.
    if (col < 0 || row < 0 || col >= w || row >= h) return true; // outside the bitmap
    return keyed && pixels[row * w + col] == key;
}

// Neighbours of source (col, row) within (2 * rx + 1) x (2 * ry + 1) that are the key or lie
// outside the bitmap; neighbours whose place falls off the surface are not counted.
int32_t SoftNeighbours(const Target& t, int32_t x, int32_t y, const uint16_t* pixels, int32_t w,
                       int32_t h, int32_t col, int32_t row, int32_t rx, int32_t ry, bool keyed,
                       uint16_t key) {
    int32_t n = 0;
    for (int32_t dy = -ry; dy <= ry; ++dy)
        for (int32_t dx = -rx; dx <= rx; ++dx) {
            if (dx == 0 && dy == 0) continue;
            int32_t sx = x + col + dx, sy = y + row + dy;
            // A bitmap cut off by the surface's border therefore keeps full strength there instead
            // of fading.
            if (sx < 0 || sy < 0 || sx >= t.w || sy >= t.h) continue;
            n += IsKeyAt(pixels, w, h, col + dx, row + dy, keyed, key) ? 1 : 0;
        }
    return n;
}

void SoftBlit(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
              int16_t surface, int32_t radius, int32_t alpha) {
    Target t;
    int32_t l, top, r, b;
    if (pixels == nullptr || !GetTarget(surface, &t) ||
        !ClipToTarget(t, x, y, w, h, &l, &top, &r, &b))
        return;
    const bool keyed = key != -1;
    const uint16_t k = KeyToRgb565(key);
    for (int32_t sy = top; sy <= b; ++sy) {
        uint16_t* row = t.bits + int64_t(sy) * t.w;
        for (int32_t sx = l; sx <= r; ++sx) {
            const int32_t col = sx - x, srow = sy - y;
            const uint16_t src = pixels[srow * w + col];
            if (keyed && src == k) continue;
            int32_t n = SoftNeighbours(t, x, y, pixels, w, h, col, srow, 2, radius, keyed, k);
            // In a 5 x 3 window, a left-column pixel away from corners and key pixels has 6
            // neighbours outside, so m is 8 and the weight 16, an even mix. No such neighbours
            // gives 32; 13 or more give 2.
            int32_t m = n > 0 ? std::min(n + 2, 15) : 0;
            uint32_t weight =
                alpha < 0 ? uint32_t(32 - 2 * m) : uint32_t(((16 - m) * alpha * 2) / 32);
            row[sx] = BlendPixel565(row[sx], src, weight);
        }
    }
}

} // namespace

// A key of -1 comes out as 0xFFFF, which is also white, so callers must test for -1 separately.
// For example, 0xFF00FF becomes 0xF81F.
uint16_t KeyToRgb565(int32_t key) {
    const uint32_t k = uint32_t(key);
    return uint16_t(((k >> 3) & 0x1F) << 11 | ((k >> 10) & 0x3F) << 5 | ((k >> 19) & 0x1F));
}

uint32_t OpacityWeight(int32_t opacity) {
    opacity = std::clamp(opacity, 0, 100);
    // Rounds to the nearest step: 50 gives 16, 1 gives 0 and 99 already gives 32, so BlitKeyed
    // skips the first and copies plainly for the last.
    return uint32_t((opacity * 32 + 50) / 100);
}

void ClipRectToRect(int32_t l0, int32_t t0, int32_t r0, int32_t b0, int32_t l1, int32_t t1,
                    int32_t r1, int32_t b1, int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
    *l = std::max(l0, l1);
    *t = std::max(t0, t1);
    *r = std::min(r0, r1);
    *b = std::min(b0, b1);
}

void BlitKeyed(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
               int16_t surface, int32_t opacity) {
    const uint32_t a = OpacityWeight(opacity);
    if (a == 0 || pixels == nullptr) return;
    if (a == 32) {
        GfxBlitPixels(x, y, w, h, pixels, key, surface);
        return;
    }
    Target t;
    int32_t l, top, r, b;
    if (!GetTarget(surface, &t) || !ClipToTarget(t, x, y, w, h, &l, &top, &r, &b)) return;
    const bool keyed = key != -1;
    const uint16_t k = KeyToRgb565(key);
    for (int32_t sy = top; sy <= b; ++sy) {
        uint16_t* row = t.bits + int64_t(sy) * t.w;
        // Shifted back by x so that the surface column sx indexes the source directly.
        const uint16_t* src = pixels + int64_t(sy - y) * w - x;
        for (int32_t sx = l; sx <= r; ++sx)
            if (!keyed || src[sx] != k) row[sx] = BlendPixel565(row[sx], src[sx], a);
    }
}

void BlendRect565(uint16_t colour, int32_t weight, uint16_t* pixels, int32_t w, int32_t h) {
    if (weight == 0 || h < 1 || w < 1 || pixels == nullptr) return;
    // Reduces the weight to the blend's scale: 128 becomes 16 and 256 becomes 32.
    const uint32_t k = uint32_t(weight) >> 3;
    const int64_t n = int64_t(w) * h;
    for (int64_t i = 0; i < n; ++i)
        pixels[i] = BlendPixel565(pixels[i], colour, k);
}

void BlitSoftEdge(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
                  int16_t surface) {
    SoftBlit(x, y, w, h, pixels, key, surface, 1, -1);
}

void BlitSoftEdgeAlpha(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels,
                       int32_t key, int16_t surface, int32_t opacity) {
    int32_t a = int32_t(OpacityWeight(opacity));
    // A weight of 0 selects full strength here, unlike in BlitKeyed, where it draws nothing.
    SoftBlit(x, y, w, h, pixels, key, surface, 2, a == 0 ? 32 : a);
}

void BlitDropShadow(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
                    int16_t surface, int32_t opacity, int32_t offset, int32_t radius) {
    Target t;
    const int32_t rad = std::clamp(radius, 0, 5);
    const uint32_t a = OpacityWeight(opacity);
    int32_t l, top, r, b;
    if (pixels == nullptr || a == 0 || !GetTarget(surface, &t) ||
        !ClipToTarget(t, x + offset - rad, y + offset - rad, w + 2 * rad, h + 2 * rad, &l, &top, &r,
                      &b))
        return;
    const bool keyed = key != -1;
    const uint16_t k = KeyToRgb565(key);
    // The sum of all kernel weights, so a fully covered window would give exactly the weight a.
    // For radius 1 the centre counts 3, the sides 2 and the corners 1: 3 + 8 + 4 = 15, the same as
    // (4 + 1) * 3.
    const int64_t norm = int64_t((rad + 1) * (rad + 1) + rad * rad) * (2 * rad + 1);
    for (int32_t sy = top; sy <= b; ++sy) {
        uint16_t* row = t.bits + int64_t(sy) * t.w;
        for (int32_t sx = l; sx <= r; ++sx) {
            // The pixel's own place in the shifted bitmap: only where the bitmap shows nothing.
            const int32_t col = sx - x - offset, srow = sy - y - offset;
            if (!IsKeyAt(pixels, w, h, col, srow, keyed, k)) continue;
            int64_t sum = 0;
            for (int32_t dy = -rad; dy <= rad; ++dy)
                for (int32_t dx = -rad; dx <= rad; ++dx)
                    if (!IsKeyAt(pixels, w, h, col + dx, srow + dy, keyed, k))
                        sum += 2 * rad + 1 - std::abs(dx) - std::abs(dy);
            // With radius 0 the window is just this transparent pixel, so nothing is drawn at all.
            if (sum == 0) continue;
            // At radius 1 and a = 16, a pixel beside a straight edge has one solid column, 1 + 2 +
            // 1 = 4, and gets 4 * 16 / 15 = 4.
            const uint32_t weight = uint32_t(sum * a / norm);
            row[sx] = BlendPixel565(row[sx], 0, weight);
        }
    }
}
