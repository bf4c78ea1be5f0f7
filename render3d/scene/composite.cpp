/*
 * Lays the rendered models over the finished 2D map. Draw3DMapFrame turns the map area into a
 * request, Composite3DFrame reads the matching part of the GL image into the shared buffer, whole
 * or by dirty rectangles, and BlendRows mixes it into the destination pixel by pixel. Two pixel
 * values act as signals: 0xFFFF means no model, and 0 means shade, which tints the map. The scene
 * must have been drawn before, since its ready flag, model count and dirty rectangles steer the
 * read.
 */
#include "render3d/scene/composite.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "gfx/gfx_surface.h"
#include "render/view/map_view.h"
#include "render3d/render3d_result.h"
#include "render3d/render3d_setup.h"
#include "render3d/scene_gl.h"

#include <algorithm>
#include <cstring>

namespace {

// Channels keep their place in the byte with the low bits zero, so 0xFFFF gives 248, 252, 248.
// Pack565 turns an unchanged triple back into the same pixel.
void Split565(uint16_t p, uint8_t c[3]) {
    c[0] = uint8_t(((p >> 11) & 31) << 3);
    c[1] = uint8_t(((p >> 5) & 63) << 2);
    c[2] = uint8_t((p & 31) << 3);
}

// Channels must not exceed 255: a larger red is cut off by the cast, and a larger green or blue
// spills into its neighbour.
uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Shared by both read-back formats; pixelAt takes a pixel index and delivers the 565 value, plus
// the channels where the format has them.
template <typename PixelAt>
int32_t BlendRows(const BlendBlock* b, PixelAt pixelAt) {
    if (b == nullptr || b->rows == nullptr || b->destination == nullptr) return R3D_MISSING;
    // layerAlpha is the weight of the map, not of the model: at 255 the models, shade pixels
    // included, are left out altogether.
    if (b->layerAlpha == 255) return R3D_OK;
    // The block's columns inside the clip, once for all rows: the loop runs for every pixel of
    // the 3D area at every frame.
    const int32_t first = std::max(0, b->clip[0] - b->x);
    // Clip edges are inclusive, and so is last. With x = 10, width 8 and a clip from 12 to 15, the
    // loop runs over columns 2 to 5.
    const int32_t last = std::min(b->width - 1, b->clip[2] - b->x);
    for (int32_t r = 0; r < b->height; ++r) {
        const int32_t dy = b->y + r;
        if (dy < b->clip[1] || dy > b->clip[3]) continue;
        // Rows arrive bottom-up: the last row read is the top one.
        const int32_t source = b->height - 1 - r;
        // The stride counts pixels, not bytes, because destination is a uint16_t pointer.
        uint16_t* out = b->destination + int64_t(dy) * b->destinationStride + b->x;
        for (int32_t c = first; c <= last; ++c) {
            uint16_t p565;
            uint8_t rgb[3];
            pixelAt(int64_t(source) * b->stride + c, &p565, rgb);
            if (p565 == 0xFFFF) continue; // no model there: the map stays
            out[c] = Blend3DPixel(out[c], p565, rgb, b->layerAlpha, b->shade);
        }
    }
    return R3D_OK;
}

} // namespace

// The two signal values are decided before the alpha: 0xFFFF returns the map, and 0 mixes in the
// shade even at alpha 0. shade holds three colour channels and its weight in [3], and must not be
// null when a pixel can be 0.
uint16_t Blend3DPixel(uint16_t map, uint16_t pixel, const uint8_t rgb[3], uint8_t alpha,
                      const uint8_t* shade) {
    if (pixel == 0xFFFF) return map;
    uint8_t m[3];
    Split565(map, m);
    uint32_t out[3];
    if (pixel == 0) {
        // The shift divides by 256 while the weights add up to 255, so results come out slightly
        // low: a map channel of 200 under black shade of weight 128 gives 200 * 127 >> 8 = 99.
        for (int i = 0; i < 3; ++i)
            out[i] = (uint32_t(m[i]) * (255u - shade[3]) + uint32_t(shade[i]) * shade[3]) >> 8;
        return Pack565(out[0], out[1], out[2]);
    }
    // More than a shortcut: the formula below would turn a channel of 248 into 248 * 255 >> 8 =
    // 247, which loses one step when packed.
    if (alpha == 0) return pixel;
    uint8_t p[3];
    Split565(pixel, p);
    (void)rgb;
    for (int i = 0; i < 3; ++i)
        out[i] = (uint32_t(p[i]) * (255u - alpha) + uint32_t(m[i]) * alpha) >> 8;
    return Pack565(out[0], out[1], out[2]);
}

int32_t Composite3DSurface565(const BlendBlock* b) {
    // A null block must get as far as BlendRows, which answers R3D_MISSING before the reader is
    // used.
    const auto* rows = static_cast<const uint16_t*>(b != nullptr ? b->rows : nullptr);
    // The blend takes the 565 value itself: its channels are split only where it blends.
    return BlendRows(b, [rows](int64_t at, uint16_t* p, uint8_t*) { *p = rows[at]; });
}

// The signal values are tested after packing, so near misses count too: red and blue below 8 with
// green below 4 pack to 0 and act as shade. The fourth byte of a pixel is not read.
int32_t Composite3DSurface(const BlendBlock* b) {
    const auto* rows = static_cast<const uint8_t*>(b != nullptr ? b->rows : nullptr);
    return BlendRows(b, [rows](int64_t at, uint16_t* p, uint8_t rgb[3]) {
        const uint8_t* q = rows + 4 * at;
        rgb[0] = q[0];
        rgb[1] = q[1];
        rgb[2] = q[2];
        *p = Pack565(q[0], q[1], q[2]);
    });
}

int32_t Is3DPointViewOn() {
    if (g_Render3DAvailable != 1 || g_MainSettings == nullptr || g_MainSettings->MapViewMode != 2)
        return 0;
    const int32_t screen = GetCurrentScreen();
    return screen >= 571 && screen <= 577 ? 1 : 0;
}

// A level without a configured value gives 0 and leaves the scene as it is; a configured value
// outside 1 to 6 is an error.
int32_t Set3DScaleLevel(int32_t level) {
    const uint16_t* values = g_3DConfigTables.scaleLevelValues;
    const int32_t count = g_3DConfigHeader.scaleLevelValueCount;
    if (level < 0 || level > 3 || level >= count || values == nullptr) return 0;
    Scene3DRequest request = {};
    // Just the low byte counts: 0x0103 asks for level 3.
    request.maxModelLevel = uint8_t(values[level] & 0xFF);
    if (request.maxModelLevel < 1 || request.maxModelLevel > 6) return R3D_BAD_VALUE;
    return Set3DState(GetNavContext(), &request, SCENE_MAX_MODEL_LEVEL);
}

int32_t Draw3DMapFrame(const Map3DFrameArea* area) {
    if (g_Render3DAvailable == 0 || g_MainSettings == nullptr || area == nullptr ||
        g_MainSettings->MapViewMode != 2 || g_MainSettings->ScaleLevel > 3)
        return 0;
    if (g_EngineParams == nullptr || g_EngineParams->drawParams == nullptr) return R3D_MISSING;
    const MapDrawParams* draw = g_EngineParams->drawParams;
    CompositeRequest request = {};
    // Zero gives the map no weight, so model pixels replace it, while shade pixels still mix with
    // it.
    request.layerAlpha = 0;
    request.destinationFormat = 2;
    request.destinationWidth = int16_t(draw->screenWidth);
    request.destinationHeight = int16_t(draw->screenHeight);
    request.anchorX = int16_t(area->anchorX);
    request.anchorY = int16_t(area->anchorY);
    request.rect[0] = area->left;
    request.rect[1] = 0;
    request.rect[2] = area->right;
    request.rect[3] = area->bottom;
    request.pixels = GfxSurfaceBits(draw->displaySurface);
    return Composite3DFrame(GetNavContext(), &request, READ_BACK_BUFFER_BYTES, g_3DReadBackBuffer);
}

int32_t Composite3DFrame(NavContext* nav, const CompositeRequest* q, uint32_t bufferSize,
                         uint8_t* buffer) {
    Model3DContext* ctx = nav != nullptr ? nav->model3d : nullptr;
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || q == nullptr || buffer == nullptr || q->pixels == nullptr)
        return R3D_MISSING;
    if (s->sceneReady == 0) return R3D_BAD_VALUE;
    // Without a drawn model there is nothing to blend, so the read from GL is skipped.
    if (s->drawnModelCount == 0) return R3D_OK;
    if (ctx->gl.ReadPixels == nullptr || ctx->gl.GetError == nullptr) return R3D_EMPTY_ENTRY;
    const int32_t left = q->rect[0], top = q->rect[1], right = q->rect[2], bottom = q->rect[3];
    if (q->anchorX < left || q->anchorX > right || q->anchorY < top || q->anchorY > bottom)
        return R3D_WRONG_PATH;
    const int32_t imageWidth = s->width, imageHeight = s->height;
    // Puts the image's middle column on the anchor. For an image 800 wide, left 100 and anchorX
    // 450, srcX is 399 - 450 + 100 = 49, and column 399 falls on screen column 450.
    int32_t srcX = (imageWidth - 1) / 2 - q->anchorX + left;
    // GL counts rows from the bottom, so the rectangle's lower edge sets the start: in an image
    // 480 high, bottom 399 gives row 80.
    int32_t srcY = imageHeight - bottom - 1;
    if (srcX < 0) srcX = 0;
    if (srcY < 0) srcY = 0;
    const int32_t width = right - left + 1, height = bottom - top + 1;
    if (width > q->destinationWidth || height > q->destinationHeight || width < 1 || height < 1)
        return R3D_WRONG_PATH;
    const uint32_t bpp = s->readBackFormat == 2 ? 2 : 4;
    // Widened to 64 bits before multiplying, so a large rectangle cannot wrap round and pass the
    // test.
    if (uint64_t(width) * height * bpp > bufferSize) return R3D_CAPACITY;
    if (ctx->drawingMode == 1 && ctx->gl.SurfaceSync != nullptr) ctx->gl.SurfaceSync(ctx);
    // Blended pixels stay inside the request's rectangle and the destination surface.
    const int32_t clip[4] = {left > 0 ? left : 0, top > 0 ? top : 0,
                             right < q->destinationWidth - 1 ? right : q->destinationWidth - 1,
                             bottom < q->destinationHeight - 1 ? bottom : q->destinationHeight - 1};
    // Mode 2 reads one rectangle per drawn model, the other modes a single region; mode 0 takes
    // the whole request area instead of a dirty rectangle.
    const int32_t regions = s->dirtyRectMode == 2 ? s->drawnModelCount : 1;
    int32_t result = R3D_OK;
    for (int32_t i = 0; i < regions && i < MODEL_LIST_CAPACITY; ++i) {
        int32_t rx = srcX, ry = srcY, rw = width, rh = height, offX = 0, offY = 0;
        if (s->dirtyRectMode != 0) {
            const DirtyRect& d = s->dirty[i];
            // The dirty rectangle is cut to the requested part of the image. x1 and y1 are
            // exclusive, so a region with no overlap gives a size of zero or less and is skipped.
            const int32_t x0 = d.x0 > srcX ? d.x0 : srcX, y0 = d.y0 > srcY ? d.y0 : srcY;
            const int32_t x1 = d.x1 < srcX + width ? d.x1 : srcX + width;
            const int32_t y1 = d.y1 < srcY + height ? d.y1 : srcY + height;
            rw = x1 - x0;
            rh = y1 - y0;
            if (rw <= 0 || rh <= 0) continue;
            offX = x0 - srcX;
            // Image rows count upwards and block rows downwards: with srcY 0, height 480 and y1
            // 300, the block starts 180 rows below the top.
            offY = (srcY + height) - y1; // rows from the block's top
            rx = x0;
            ry = y0;
            rw = (rw + 3) & ~3;
            // Rows stay 4-byte aligned: a width that passes the image's edge starts the read
            // earlier instead of dropping the region's last columns.
            if (rx + rw > imageWidth) {
                // For an image 800 wide, rx 797 and rw 4, back is 1 and the read starts at 796;
                // offX moves along, so the pixels keep their screen position. back is limited to
                // rx, so the start cannot go below 0.
                const int32_t back = rx + rw - imageWidth < rx ? rx + rw - imageWidth : rx;
                rx -= back;
                offX -= back;
                // Reached when the start is already 0 and the rounded width is still too large:
                // 800 columns of a 798-wide image shrink to 796.
                if (rx + rw > imageWidth) rw -= 4;
            }
            if (rw <= 0) continue;
        }
        const GlEnum format = MapGlEnum(ctx, bpp == 2 ? GL_RGB_VALUE : GL_RGBA_VALUE);
        const GlEnum type =
            MapGlEnum(ctx, bpp == 2 ? GL_UNSIGNED_SHORT_5_6_5_VALUE : GL_UNSIGNED_BYTE_VALUE);
        ctx->gl.ReadPixels(ctx, rx, ry, rw, rh, format, type, buffer);
        // The GL error goes to the caller as it is; regions blended in earlier rounds stay on the
        // map.
        if (GlEnum error = ctx->gl.GetError(ctx); error != GL_NO_ERROR_VALUE) return int32_t(error);
        BlendBlock b{};
        b.rows = buffer;
        b.width = rw;
        b.height = rh;
        b.stride = rw;
        b.destination = q->pixels;
        b.destinationStride = q->destinationWidth;
        b.x = left + offX;
        b.y = top + offY;
        // Rounding and moving the read can bring in columns beside the requested rectangle; the
        // clip keeps them off the map.
        std::memcpy(b.clip, clip, sizeof clip);
        b.layerAlpha = q->layerAlpha;
        b.shade = s->shade;
        if (q->destinationFormat != 2) return R3D_WRONG_PATH;
        result = s->readBackFormat == 2   ? Composite3DSurface565(&b)
                 : s->readBackFormat == 1 ? Composite3DSurface(&b)
                                          : R3D_WRONG_PATH;
    }
    return result;
}
