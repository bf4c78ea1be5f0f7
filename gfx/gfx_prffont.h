// Anti-aliased glyph fonts ZEBFNT20/24/28.PRF with their glyph caches (.PCH).
#pragma once

#include <cstdint>

#include "platform/fileio.h"

constexpr int32_t kPrfCacheGlyphs = 2000;
constexpr int32_t kPrfGlyphBuffer = 1024; // an uncached glyph is read whole into this
constexpr int32_t kPrfFontCount = 3;

struct PrfFont {
    uint8_t header[32];
    uint16_t first; // F
    uint16_t last;  // L
    uint16_t width; // W
    uint16_t height;
    uint8_t asciiFlag;
    uint8_t tableFlag;
    Stream* file; // open while the font is loaded; null when absent
    uint32_t fileSize;
    uint32_t glyphBase; // offset of the glyph of code F
    uint8_t* ascii;     // 128 half-width glyphs, or null
    int32_t cachedCount;
    uint16_t cachedCodes[kPrfCacheGlyphs];
    uint8_t* cachedGlyphs;
    char path[128];
};

// Fonts of 20, 24 and 28 pixels for the size codes 5, 10 and 20.
extern PrfFont g_PrfFonts[kPrfFontCount];

// 0 when loaded, -1 when the font is absent (file missing or its header unusable).
int32_t OpenPrfFont(PrfFont* font, const char* path);
void ClosePrfFont(PrfFont* font);
void LoadPrfFonts(const char* folder);
void ClosePrfFonts();
// The glyph font for a size code (5, 10, 20) when loaded, else null.
PrfFont* PrfFontForSize(int32_t sizeCode);
void DrawPrfText(PrfFont* font, int32_t x, int32_t y, const char16_t* text, uint32_t textColor,
                 uint32_t background, int16_t surface);
