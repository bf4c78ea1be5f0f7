/*
 * Draws pictures of 3-byte pixels onto RGB565 surfaces, from memory or unpacked from the resource
 * file, with clipping and blending for each pixel. The Draw functions check their input, obtain
 * the pixels and pass them to a Blit function, which clips to the surface and turns each alpha
 * code into a weight from 0 to 32. Main-file and help pictures read that code in opposite
 * directions, so each kind needs its own blit. The shaped button and the help pictures unpack into
 * the shared scratch buffer, whose earlier content is lost.
 */
#include "hmi/bitmap_draw.h"
#include "hmi/screens/menus/help/help_resource.h"

#include <algorithm>
#include <cstring>

#include "platform/fileio.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"

namespace {

// Moves green to the upper half and leaves red and blue below, with at least five free bits above
// each channel, so one multiplication by a weight up to 32 handles all three.
uint32_t Spread(uint32_t p) {
    return (p | p << 16) & 0x07E0F81Fu;
}

uint16_t SourceColour(const uint8_t* px) {
    // The colour is put together from single bytes because it starts at an odd offset in the
    // 3-byte pixel and could not be read as an aligned 16-bit value throughout.
    return uint16_t(px[1] | px[2] << 8);
}

// The weight of a pixel by the main-file rule: 32 copies, 0 keeps.
uint32_t MainWeight(uint8_t code) {
    return code == 0 ? 32 : code >= 32 ? 0 : code;
}

uint32_t HelpWeight(uint8_t code) {
    // Code 31 is raised to 32 so that the strongest code copies the source exactly instead of
    // leaving 1/32 of the surface.
    return code >= 31 ? 32 : code;
}

void PutPixel(uint16_t* d, const uint8_t* px, uint32_t weight) {
    if (weight >= 32)
        *d = SourceColour(px);
    else if (weight > 0)
        *d = BlendPixel565(*d, SourceColour(px), weight);
}

// Draws the visible part of a w x h block of 3-byte pixels with its top-left at (x, y).
void BlitClipped(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, int16_t surface,
                 uint32_t (*weightOf)(uint8_t)) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || pixels == nullptr || w < 1 || h < 1) return;
    int32_t W = slot->width, H = slot->height;
    if (x >= W || x <= -w || y >= H || y <= -h) return;
    // Visible width after cutting both sides. With a surface 320 wide and w = 50, x = -10 gives
    // min(40, 320) = 40 columns starting at source column 10, and x = 300 gives min(50, 20) = 20.
    int32_t vw = std::min(w + std::min(x, 0), W - std::max(x, 0));
    int32_t vh = std::min(h + std::min(y, 0), H - std::max(y, 0));
    if (vw < 1 || vh < 1) return;
    int32_t sx = std::max(-x, 0), sy = std::max(-y, 0);
    int32_t dx = std::max(x, 0), dy = std::max(y, 0);
    for (int32_t r = 0; r < vh; ++r) {
        // The source stride is the full width w, not the visible width, because the cut columns
        // are still present in the pixel data.
        const uint8_t* src = pixels + (int64_t(sy + r) * w + sx) * 3;
        uint16_t* dst = SurfaceRow(slot, dy + r) + dx;
        for (int32_t c = 0; c < vw; ++c)
            PutPixel(dst + c, src + c * 3, weightOf(src[c * 3]));
    }
}

int16_t Clamp16(int32_t v) {
    // Pins a coordinate to the 16-bit limits; a plain cast would wrap a far-off position back onto
    // the surface.
    return int16_t(std::clamp(v, -32768, 32767));
}

BitmapDrawObserver s_DrawObserver = nullptr;

} // namespace

void SetBitmapDrawObserver(BitmapDrawObserver observer) {
    s_DrawObserver = observer;
}

uint16_t BlendPixel565(uint16_t surface, uint16_t source, uint32_t weight) {
    uint32_t d = Spread(surface), s = Spread(source);
    // Blends the three channels at once. A channel that gets darker makes s - d wrap, and the mask
    // removes the stray bits. White 0xFFFF over black at weight 16 gives 0x03E0780F after the
    // mask, which folds to 0x7BEF.
    uint32_t r = (d + (((s - d) * weight) >> 5)) & 0x07E0F81Fu;
    return uint16_t((r | r >> 16) & 0xFFFF);
}

void BlitBitmapPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels,
                      int16_t surface) {
    BlitClipped(x, y, w, h, pixels, surface, MainWeight);
}

void BlitHelpPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels,
                    int16_t surface) {
    BlitClipped(x, y, w, h, pixels, surface, HelpWeight);
}

void BlitBitmapPart(int32_t x, int32_t y, int32_t bitmapW, int32_t bitmapH, int32_t partX,
                    int32_t partY, int32_t partW, int32_t partH, const uint8_t* pixels,
                    int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || pixels == nullptr || bitmapW < 1 || bitmapH < 1) return;
    // The part's edges are inclusive and are cut first to the bitmap, then to the surface. An
    // empty or outside part ends with l > r or t > b and draws nothing.
    int16_t l = Clamp16(x + partX), t = Clamp16(y + partY);
    int16_t r = Clamp16(x + partX + partW - 1), b = Clamp16(y + partY + partH - 1);
    l = std::max<int16_t>(l, Clamp16(x));
    t = std::max<int16_t>(t, Clamp16(y));
    r = std::min<int16_t>(r, Clamp16(x + bitmapW - 1));
    b = std::min<int16_t>(b, Clamp16(y + bitmapH - 1));
    l = std::max<int16_t>(l, 0);
    t = std::max<int16_t>(t, 0);
    r = std::min<int16_t>(r, int16_t(slot->width - 1));
    b = std::min<int16_t>(b, int16_t(slot->height - 1));
    if (l > r || t > b) return;
    for (int32_t row = t; row <= b; ++row) {
        uint16_t* dst = SurfaceRow(slot, row);
        for (int32_t col = l; col <= r; ++col) {
            // The source position is counted from the whole bitmap's corner. With x = 100, partX =
            // 20 and partW = 10, columns 120..129 read bitmap columns 20..29.
            const uint8_t* px = pixels + (int64_t(row - y) * bitmapW + (col - x)) * 3;
            PutPixel(dst + col, px, MainWeight(px[0]));
        }
    }
}

int32_t DrawBitmap(int32_t x, int32_t y, int32_t w, int32_t h, uintptr_t bitmap, uint32_t,
                   int16_t surface, uint16_t fromFile) {
    // A positive g_CardFreeze stops drawing from memory as well as from the file.
    if (g_CardFreeze > 0 || bitmap == 0) return BITMAP_NOT_READABLE;
    if (fromFile != 1) {
        BlitBitmapPixels(x, y, w, h, reinterpret_cast<const uint8_t*>(bitmap), surface);
        return BITMAP_READ_OK;
    }
    if (w < 1 || h < 1) return BITMAP_BAD_LENGTH;
    // Widened before multiplying, so large dimensions cannot overflow 32 bits.
    uint64_t bytes = uint64_t(w) * uint64_t(h) * 3;
    int32_t result = BITMAP_NOT_READABLE;
    const uint8_t* pixels = PackedPixels(uint32_t(bitmap), bytes, bytes, &result);
    if (pixels != nullptr) BlitBitmapPixels(x, y, w, h, pixels, surface);
    // The observer runs after the blit and hears only of file pictures whose pixels were obtained;
    // pictures drawn from memory are not reported.
    if (pixels != nullptr && s_DrawObserver != nullptr)
        s_DrawObserver(x, y, w, h, uint32_t(bitmap), surface, pixels);
    return result;
}

int32_t DrawBitmapHalo(int32_t x, int32_t y, int32_t w, int32_t h, uintptr_t bitmap,
                       uint16_t colour, int16_t surface) {
    if (g_CardFreeze > 0 || bitmap == 0) return BITMAP_NOT_READABLE;
    if (w < 1 || h < 1) return BITMAP_BAD_LENGTH;
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 3;
    int32_t result = BITMAP_NOT_READABLE;
    const uint8_t* pixels = PackedPixels(uint32_t(bitmap), bytes, bytes, &result);
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (pixels == nullptr || slot == nullptr) return result;
    const int32_t W = slot->width, H = slot->height;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            // Fully transparent pixels add nothing, so the outline follows the visible shape and
            // not the picture's rectangle.
            if (MainWeight(pixels[(int64_t(r) * w + c) * 3]) == 0) continue;
            // Each visible pixel colours the 3 x 3 square around it, itself included, so the
            // picture has to be drawn afterwards or it is covered. Neighbours are tested one by
            // one, since a pixel inside the surface may have some outside it.
            for (int32_t ny = y + r - 1; ny <= y + r + 1; ++ny)
                for (int32_t nx = x + c - 1; nx <= x + c + 1; ++nx)
                    if (nx >= 0 && ny >= 0 && nx < W && ny < H) SurfaceRow(slot, ny)[nx] = colour;
        }
    return BITMAP_READ_OK;
}

int32_t DrawBitmapPart(int32_t x, int32_t y, int32_t bitmapW, int32_t bitmapH, int32_t partX,
                       int32_t partY, int32_t partW, int32_t partH, uintptr_t bitmap, uint32_t,
                       int16_t surface, uint16_t fromFile) {
    if (g_CardFreeze > 0 || bitmap == 0) return BITMAP_NOT_READABLE;
    if (fromFile != 1) {
        BlitBitmapPart(x, y, bitmapW, bitmapH, partX, partY, partW, partH,
                       reinterpret_cast<const uint8_t*>(bitmap), surface);
        return BITMAP_READ_OK;
    }
    if (bitmapW < 1 || bitmapH < 1) return BITMAP_BAD_LENGTH;
    uint64_t bytes = uint64_t(bitmapW) * uint64_t(bitmapH) * 3;
    int32_t result = BITMAP_NOT_READABLE;
    const uint8_t* pixels = PackedPixels(uint32_t(bitmap), bytes, bytes, &result);
    if (pixels != nullptr)
        BlitBitmapPart(x, y, bitmapW, bitmapH, partX, partY, partW, partH, pixels, surface);
    // The reported rectangle is the requested part before clipping.
    if (pixels != nullptr && s_DrawObserver != nullptr)
        s_DrawObserver(x + partX, y + partY, partW, partH, uint32_t(bitmap), surface, nullptr);
    return result;
}

int32_t DrawPackedPixelBlock(int32_t x, int32_t y, int32_t w, int32_t h, uintptr_t bitmap,
                             int32_t key, int16_t surface, uint16_t fromFile) {
    if (g_CardFreeze > 0 || bitmap == 0) return BITMAP_NOT_READABLE;
    if (fromFile != 1) {
        GfxBlitPixels(x, y, w, h, reinterpret_cast<const uint16_t*>(bitmap), key, surface);
        return BITMAP_READ_OK;
    }
    if (w < 1 || h < 1) return BITMAP_BAD_LENGTH;
    uint64_t pixels = uint64_t(w) * uint64_t(h);
    int32_t result = BITMAP_NOT_READABLE;
    // The two sizes passed here are 2 and 3 bytes a pixel, where the 3-byte pictures pass the same
    // size twice; the blit itself reads 2 bytes a pixel.
    const uint8_t* packed = PackedPixels(uint32_t(bitmap), pixels * 2, pixels * 3, &result);
    if (packed != nullptr)
        GfxBlitPixels(x, y, w, h, reinterpret_cast<const uint16_t*>(packed), key, surface);
    return result;
}

// Paints the button whose zones react separately: the zone last hit shows the pressed or released
// picture, the rest the normal one. It relies on g_HitZoneCode, which ControlHitTest sets.
void PaintShapedControl(const ControlRecord* c) {
    if (c == nullptr || c->bitmap[0] == 0 || c->bitmap[0] != g_ShapedButtonPicture ||
        c->enabled == 0)
        return;
    int16_t surface = GetDisplaySurface();
    int32_t w = c->right - c->left + 1, h = c->bottom - c->top + 1;
    if (w < 1 || h < 1) return;
    // States other than 1 and 2 have no second picture and fall through to drawing the normal one
    // whole.
    uint32_t second = c->state == 1 ? c->bitmap[1] : c->state == 2 ? c->bitmap[2] : 0;
    if (second == 0 || g_HitZoneCode == 0 || g_ScratchBuffer == nullptr) {
        DrawBitmap(c->left, c->top, w, h, c->bitmap[0], 0xFF00FF, surface, 1);
        return;
    }
    uint32_t bytes = uint32_t(w) * uint32_t(h) * 3;
    // Both unpacked pictures lie one behind the other in the scratch buffer, so together they must
    // fit in SCRATCH_HALF_BYTES.
    if (uint64_t(bytes) * 2 > SCRATCH_HALF_BYTES) return;
    // Both pictures must unpack to exactly w x h pixels, because one index is used for both;
    // otherwise nothing is drawn.
    if (ReadPackedBitmap(c->bitmap[0], g_ScratchBuffer) != bytes) return;
    if (ReadPackedBitmap(second, g_ScratchBuffer + bytes) != bytes) return;
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    const uint8_t* normal = g_ScratchBuffer;
    const uint8_t* other = g_ScratchBuffer + bytes;
    // Pixels outside the hit mask show the normal picture; pixels outside the surface are skipped.
    for (int32_t row = 0; row < h; ++row) {
        int32_t sy = c->top + row;
        if (sy < 0 || sy >= slot->height) continue;
        uint16_t* dst = SurfaceRow(slot, sy);
        for (int32_t col = 0; col < w; ++col) {
            int32_t sx = c->left + col;
            if (sx < 0 || sx >= slot->width) continue;
            // The control may be larger than the mask, so the mask is read only within its own
            // rows and columns.
            bool inMask = row < SHAPED_MASK_ROWS && col < SHAPED_MASK_ROW;
            bool zone =
                inMask && g_ShapedButtonHitMask[row * SHAPED_MASK_ROW + col] == g_HitZoneCode;
            const uint8_t* px = (zone ? other : normal) + (int64_t(row) * w + col) * 3;
            PutPixel(dst + sx, px, MainWeight(px[0]));
        }
    }
}

int32_t DrawHelpPicture(int32_t x, int32_t y, int32_t, int32_t, uint32_t item, int32_t,
                        int16_t surface) {
    uint16_t w = 0, h = 0;
    uint32_t packed = 0;
    const uint8_t* data = GetHelpPicture(item, &w, &h, &packed);
    if (data == nullptr || g_ScratchBuffer == nullptr) return 1;
    uint64_t bytes = uint64_t(w) * h * 3;
    // Both the packed and the unpacked size must fit in half the scratch buffer, as each gets one
    // half.
    if (packed == 0 || packed > SCRATCH_HALF_BYTES || bytes == 0 || bytes > SCRATCH_HALF_BYTES)
        return 2;
    std::memcpy(g_ScratchHalfB, data, packed);
    // Goes in as the room available and comes back as the size written, which must match: a 100 x
    // 80 picture has to give exactly 24,000 bytes.
    uint32_t out = SCRATCH_HALF_BYTES;
    if (OsUncompress(g_ScratchBuffer, &out, g_ScratchHalfB, packed) != 0 || out != bytes) return 2;
    BlitHelpPixels(x, y, w, h, g_ScratchBuffer, surface);
    return 0;
}
