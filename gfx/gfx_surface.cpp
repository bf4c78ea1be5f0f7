/*
 * Works on whole surfaces and rectangles of RGB565 pixels: shows them in the window, fills them,
 * copies between them and scales them into a caller's buffer. Most calls get their slot from
 * GfxDrawableSurface and do nothing when it returns null. Pixels are reached row by row through
 * SurfaceRow, after the rectangle has been clipped to the surface.
 */
#include "gfx/gfx_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/osadapt.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_context.h"

void GfxPresent(int16_t surface, int32_t target) {
    (void)target; // the window is the only target
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    BlitRgb565ToWindow(SurfaceRow(slot, 0), slot->width, slot->height);
}

// Gives inclusive corners, so an 800 by 480 surface yields 0, 0, 799, 479. On a bad surface number
// or without a context, rect keeps its old contents.
void GfxGetSurfaceRect(int16_t* rect, int16_t surface) {
    if (rect == nullptr || g_GfxContext == nullptr || surface < 0 || surface > 4) return;
    const SurfaceSlot& slot = g_GfxContext->slots[surface];
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = static_cast<int16_t>(slot.width - 1);
    rect[3] = static_cast<int16_t>(slot.height - 1);
}

uint16_t* GfxSurfaceBits(int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    return slot != nullptr ? SurfaceRow(slot, 0) : nullptr;
}

void GfxFillSurface(uint32_t r, uint32_t g, uint32_t b, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    uint16_t pixel = RgbToRgb565(r, g, b);
    uint16_t* first = SurfaceRow(slot, 0);
    for (int32_t x = 0; x < slot->width; ++x)
        first[x] = pixel;
    // Copies the finished first row, which saves converting or storing pixel by pixel.
    for (int32_t y = 1; y < slot->height; ++y) {
        std::memcpy(SurfaceRow(slot, y), first, slot->width * sizeof(uint16_t));
    }
}

void GfxBlit(int16_t source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t tx, int32_t ty,
             int16_t target) {
    SurfaceSlot* src = GfxDrawableSurface(source);
    SurfaceSlot* dst = GfxDrawableSurface(target);
    if (src == nullptr || dst == nullptr) return;
    // Negative positions are refused outright; only an overhang on the right or at the bottom is
    // trimmed. A copy 100 wide to tx 750 of an 800-wide target moves 50 columns.
    if (tx < 0 || ty < 0 || x < 0 || y < 0 || x >= src->width || y >= src->height || w < 1 ||
        h < 1 || tx > dst->width || ty > dst->height) {
        return;
    }
    // The source rectangle is clipped too: callers are not trusted to stay inside it.
    int32_t rows = std::min({h, dst->height - ty, src->height - y});
    int32_t cols = std::min({w, dst->width - tx, src->width - x});
    if (rows < 1 || cols < 1) return;
    size_t bytes = static_cast<size_t>(cols) * sizeof(uint16_t);
    for (int32_t row = 0; row < rows; ++row) {
        const uint16_t* from = SurfaceRow(src, y + row) + x;
        uint16_t* to = SurfaceRow(dst, ty + row) + tx;
        // Within one surface the two pieces of a row may overlap, which memcpy does not allow.
        if (src == dst) {
            std::memmove(to, from, bytes);
        } else {
            std::memcpy(to, from, bytes);
        }
    }
}

// Unlike GfxBlit this clips on all four sides, so x and y may be negative. The pixels are packed,
// w to a row.
void GfxBlitPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
                   int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || pixels == nullptr || w < 1 || h < 1) return;
    if (x <= -w || y <= -h || x > slot->width || y > slot->height) return;
    // The visible part in source coordinates: with x = -10 and w = 50 on a wide surface, columns
    // 10 to 49 are copied.
    int32_t c0 = std::max(0, -x), c1 = std::min(w, slot->width - x);
    int32_t r0 = std::max(0, -y), r1 = std::min(h, slot->height - y);
    if (c0 >= c1 || r0 >= r1) return;
    bool keyed = key >= 0;
    // The key is compared after conversion to RGB565, so all colours that share its 16-bit value
    // are skipped too.
    uint16_t keyPixel = ColorToRgb565(static_cast<uint32_t>(key));
    for (int32_t row = r0; row < r1; ++row) {
        const uint16_t* from = pixels + static_cast<int64_t>(row) * w;
        uint16_t* to = SurfaceRow(slot, y + row) + x;
        if (!keyed) {
            std::memcpy(to + c0, from + c0, static_cast<size_t>(c1 - c0) * sizeof(uint16_t));
            continue;
        }
        for (int32_t c = c0; c < c1; ++c) {
            if (from[c] != keyPixel) to[c] = from[c];
        }
    }
}

// Takes the nearest source pixel, using scales in whole percent. From 800 to 320 columns the scale
// is 40, and target column 100 reads source column 250.
void GfxScaleSurface(int16_t surface, int32_t targetWidth, int32_t targetHeight, uint16_t* target) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || target == nullptr || targetWidth < 1 || targetHeight < 1) return;
    int64_t px = static_cast<int64_t>(targetWidth) * 100 / slot->width;
    int64_t py = static_cast<int64_t>(targetHeight) * 100 / slot->height;
    if (px < 1 || py < 1) return;
    // Rounding the percentage down can leave a margin: 800 to 333 gives 41 percent and 328
    // columns, and the last 5 columns of the target are not written.
    int64_t sw = std::min<int64_t>(slot->width * px / 100, targetWidth);
    int64_t sh = std::min<int64_t>(slot->height * py / 100, targetHeight);
    for (int64_t j = 0; j < sh; ++j) {
        int64_t sy = std::min<int64_t>(j * 100 / py, slot->height - 1);
        const uint16_t* from = SurfaceRow(slot, static_cast<int32_t>(sy));
        uint16_t* to = target + j * targetWidth;
        for (int64_t i = 0; i < sw; ++i) {
            to[i] = from[std::min<int64_t>(i * 100 / px, slot->width - 1)];
        }
    }
}

void GfxNop(uint32_t unused) {
    (void)unused;
}
