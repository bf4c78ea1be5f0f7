// Writers of the system's font files: the built-in 1-bit font ZEBFONT.BIN, the symbol font
// ZEBFNSYM.BIN, the glyph fonts ZEBFNTnn.PRF and their .PCH glyph caches. Every field is
// written little-endian, one by one.
#pragma once

#include <cstdint>
#include <vector>

// The CJK outline font the kit draws its fonts and its pictures' texts from.
constexpr const char* KIT_CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// ZEBFONT.BIN: blocks of 12, 14 and 16 rows, 20,966 slots of two bytes a row each.
constexpr int32_t kKitBuiltinSlots = 20966;
constexpr int32_t kKitBuiltinHeights[3] = {12, 14, 16};

struct KitBuiltinFont {
    std::vector<uint8_t> blocks[3];
};

void KitBuiltinInit(KitBuiltinFont* font);
// rows: one byte a row, `height` rows of the block.
void KitBuiltinSetAscii(KitBuiltinFont* font, int32_t block, uint8_t code, const uint8_t* rows);
// rows: two bytes a row (left byte first); code in U+4E00..U+9FA5.
void KitBuiltinSetCjk(KitBuiltinFont* font, int32_t block, uint16_t code, const uint8_t* rows);
// 0, or -1 when the file cannot be written.
int32_t KitWriteBuiltinFont(const char* path, const KitBuiltinFont& font);

// ZEBFNSYM.BIN: a code table and six sections (12/14/16 1-bit, 20/24/28 coverage).
constexpr int32_t kKitSymbolSections = 6;
constexpr uint16_t kKitSymbolGlyphBytes[kKitSymbolSections] = {24, 28, 32, 400, 576, 784};

struct KitSymbolFont {
    std::vector<uint16_t> codes;
    uint16_t descriptorCount;
    uint16_t glyphBytes[kKitSymbolSections];
    std::vector<uint8_t> sections[kKitSymbolSections];
};

void KitSymbolInit(KitSymbolFont* font, const std::vector<uint16_t>& codes);
uint8_t* KitSymbolGlyph(KitSymbolFont* font, int32_t section, int32_t index);
int32_t KitWriteSymbolFont(const char* path, const KitSymbolFont& font);

// ZEBFNTnn.PRF: glyphs of W x H coverage bytes for every code F..L, an optional code table
// (its first 2,000 codes are the cached ones) and an optional half-width ASCII block.
struct KitPrfFont {
    uint16_t first, last, width, height;
    bool hasAscii, hasTable;
    std::vector<uint16_t> table;
    std::vector<uint8_t> ascii;
    std::vector<uint8_t> glyphs;
};

void KitPrfInit(KitPrfFont* font, uint16_t first, uint16_t last, uint16_t width, uint16_t height,
                bool hasAscii, bool hasTable);
uint8_t* KitPrfGlyph(KitPrfFont* font, uint16_t code);
uint8_t* KitPrfAscii(KitPrfFont* font, uint8_t code);
int32_t KitWritePrfFont(const char* path, const KitPrfFont& font);
// The .PCH cache of the given codes (at most 2,000), written in ascending order.
int32_t KitWritePchFile(const char* path, const KitPrfFont& font, std::vector<uint16_t> codes);
