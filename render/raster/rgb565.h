// RGB565 colour arithmetic of the map raster: shading, 1/128 mixes and 1/1024 blends with the
// anti-aliasing mark in bit 0. Channels are widened to 8 bits without filling their low bits,
// so mixing two equal colours gives the same colour back. Values in and out are in the
// surface's byte order.
#pragma once

#include "render/raster/pen_state.h"

#include <cstdint>

uint16_t ShadeRgb565(uint16_t colour, int32_t amount);
uint16_t ShadeLight(uint16_t colour);
uint16_t ShadeDark(uint16_t colour);
uint16_t ShadeBlack(uint16_t colour);
uint16_t ShadeByDistance(uint16_t colour, int32_t halfWidth, int32_t distance);
// weight 0..128: the share of b. No mark forced.
uint16_t MixRgb565(uint16_t a, uint16_t b, int32_t weight);
// A little-endian RGB565 word with its channels 16 bits apart (blue at 0, green at 16, red at
// 32), so that one multiply weighs all three: with weights summing to at most 1,024 no field
// reaches the next. Weighing the 5- and 6-bit channels and shifting gives what weighing the
// widened 8-bit ones and masking gives (the brushes' mixes).
inline uint64_t SpreadRgb565(uint16_t p) {
    return uint64_t(p & 0x1Fu) | uint64_t((p >> 5) & 0x3Fu) << 16 | uint64_t(p >> 11) << 32;
}
// The fields of a weighed sum shifted right by `shift`, packed again.
inline uint16_t GatherRgb565(uint64_t sum, int32_t shift) {
    sum >>= shift;
    return uint16_t((sum & 0x1F) | ((sum >> 16) & 0x3F) << 5 | ((sum >> 32) & 0x1F) << 11);
}

// weight 0..1024: the share of a. Bit 0 of the result is set (edge mark). Inline: the edge
// writers blend two pixels at every step of every wide line.
inline uint16_t BlendRgb565(uint16_t a, uint16_t b, int32_t weight) {
    const int32_t pa = ToSurfaceOrder(a), pb = ToSurfaceOrder(b);
    const int32_t wb = 1024 - weight;
    const int32_t r = ((((pb >> 8) & 0xF8) * wb + ((pa >> 8) & 0xF8) * weight) >> 10) & 0xF8;
    const int32_t g = ((((pb >> 3) & 0xFC) * wb + ((pa >> 3) & 0xFC) * weight) >> 10) & 0xFC;
    const int32_t bl = ((((pb << 3) & 0xF8) * wb + ((pa << 3) & 0xF8) * weight) >> 10) & 0xF8;
    return ToSurfaceOrder(uint16_t(r << 8 | g << 3 | bl >> 3 | 1));
}
inline uint16_t BlendRgb565Fast(uint16_t a, uint16_t b, int32_t weight) {
    if (weight == 0) return ToSurfaceOrder(uint16_t(ToSurfaceOrder(b) | 1));
    if (weight == 1024) return ToSurfaceOrder(uint16_t(ToSurfaceOrder(a) | 1));
    return BlendRgb565(a, b, weight);
}
