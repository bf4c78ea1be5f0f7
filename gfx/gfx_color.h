// Colour words (COLORREF layout plus an alpha byte) and the one RGB565 blend of the library.
#pragma once

#include <cstddef>
#include <cstdint>

// The whole word -1 means "no colour".
constexpr uint32_t kNoColor = 0xFFFFFFFFu;

uint16_t ColorToRgb565(uint32_t color);
uint16_t RgbToRgb565(uint32_t r, uint32_t g, uint32_t b);
// Alpha byte 0: the colour is written as it is; any other alpha blends toward it.
inline bool ColorIsOpaque(uint32_t color) {
    return (color >> 24) == 0;
}
// Blend weight 0..32 of a colour word's alpha byte.
inline uint32_t ColorAlphaWeight(uint32_t color) {
    return ((color >> 24) + 1) >> 3;
}
// Moves pixel p toward q by w/32 on the spread form of both pixels.
uint16_t BlendRgb565(uint16_t p, uint16_t q, uint32_t w);
// BlendRgb565 over n pixels at once (whole frames): out[i] = blend of p[i] toward q[i].
void BlendRgb565Row(uint16_t* out, const uint16_t* p, const uint16_t* q, size_t n, uint32_t w);
// Moves each channel of p toward text colour t by coverage a/256 (glyph edges).
uint16_t CoverageBlendRgb565(uint16_t p, uint16_t t, uint32_t a);
