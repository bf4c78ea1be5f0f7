/*
 * Widens packed pixels to three 8-bit channels, scales or mixes them in 128ths and packs the
 * result. The byte order is undone on entry and restored on exit. Shades are clamped because an
 * amount of 50 scales by 178/128, while mixes with weights 0 to 128 stay in range.
 */
#include "render/raster/rgb565.h"

#include "render/raster/pen_state.h"

namespace {

struct Rgb8 {
    int32_t r, g, b;
};

Rgb8 Widen(uint16_t surfacePixel) {
    uint16_t p = ToSurfaceOrder(surfacePixel);
    return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xF8};
}

uint16_t Pack(int32_t r, int32_t g, int32_t b) {
    uint16_t p = uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
    return ToSurfaceOrder(p);
}

int32_t Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

} // namespace

uint16_t ShadeRgb565(uint16_t colour, int32_t amount) {
    Rgb8 c = Widen(colour);
    return Pack(Clamp255((c.r * (amount + 128)) >> 7), Clamp255((c.g * (amount + 128)) >> 7),
                Clamp255((c.b * (amount + 128)) >> 7));
}

uint16_t ShadeLight(uint16_t colour) {
    return ShadeRgb565(colour, 50);
}

uint16_t ShadeDark(uint16_t colour) {
    return ShadeRgb565(colour, -30);
}

uint16_t ShadeBlack(uint16_t) {
    return 0;
}

// Darkening grows evenly with distance and reaches -30 at halfWidth: distance 2 of 4 gives -15, a
// factor of 113/128.
uint16_t ShadeByDistance(uint16_t colour, int32_t halfWidth, int32_t distance) {
    if (distance == 0) return colour;
    if (halfWidth == 0) halfWidth = 1;
    return ShadeRgb565(colour, (distance * -30) / halfWidth);
}

uint16_t MixRgb565(uint16_t a, uint16_t b, int32_t weight) {
    Rgb8 ca = Widen(a), cb = Widen(b);
    return Pack((ca.r * (128 - weight) + cb.r * weight) >> 7,
                (ca.g * (128 - weight) + cb.g * weight) >> 7,
                (ca.b * (128 - weight) + cb.b * weight) >> 7);
}
