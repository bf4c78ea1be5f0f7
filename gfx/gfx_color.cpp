#include "gfx/gfx_color.h"

uint16_t ColorToRgb565(uint32_t c) {
    return static_cast<uint16_t>(((c & 0xF8) << 8) | (((c >> 8) & 0xFC) << 3) |
                                 (((c >> 16) & 0xFF) >> 3));
}

uint16_t RgbToRgb565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((((r & 0xFF) >> 3) << 11) | (((g & 0xFF) >> 2) << 5) |
                                 ((b & 0xFF) >> 3));
}

static inline uint32_t Spread(uint32_t x) {
    return (x | x << 16) & 0x07E0F81Fu;
}

uint16_t BlendRgb565(uint16_t p, uint16_t q, uint32_t w) {
    uint32_t sp = Spread(p);
    uint32_t sq = Spread(q);
    // Unsigned wrap-around is intended: the gaps between the spread channels absorb the borrows.
    uint32_t t = (sp + (((sq - sp) * w) >> 5)) & 0x07E0F81Fu;
    return static_cast<uint16_t>(t | t >> 16);
}

// The same arithmetic as BlendRgb565, written where the compiler sees the whole loop so it can
// blend several pixels per instruction.
void BlendRgb565Row(uint16_t* out, const uint16_t* p, const uint16_t* q, size_t n, uint32_t w) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t sp = Spread(p[i]), sq = Spread(q[i]);
        const uint32_t t = (sp + (((sq - sp) * w) >> 5)) & 0x07E0F81Fu;
        out[i] = static_cast<uint16_t>(t | t >> 16);
    }
}

uint16_t CoverageBlendRgb565(uint16_t p, uint16_t t, uint32_t a) {
    int32_t ia = static_cast<int32_t>(a);
    int32_t r = p & 0xF800, g = p & 0x07E0, b = p & 0x001F;
    r = (r + (((static_cast<int32_t>(t & 0xF800) - r) * ia) >> 8)) & 0xF800;
    g = (g + (((static_cast<int32_t>(t & 0x07E0) - g) * ia) >> 8)) & 0x07E0;
    b = (b + (((static_cast<int32_t>(t & 0x001F) - b) * ia) >> 8)) & 0x001F;
    return static_cast<uint16_t>(r | g | b);
}
