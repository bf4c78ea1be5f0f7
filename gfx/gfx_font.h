// The built-in 1-bit font ZEBFONT.BIN, the symbol font ZEBFNSYM.BIN, 1-bit blits and the font
// set's loading and release.
#pragma once

#include <cstdint>

// ZEBFONT.BIN: three blocks back to back; only the 16-pixel block is loaded.
constexpr uint32_t kBuiltinBlock16Offset = 1090232;
constexpr uint32_t kBuiltinBlock16Size = 670912;
constexpr int32_t kBuiltinSlots = 20966;
constexpr int32_t kBuiltinLastSlot = 20965;
constexpr int32_t kSymbolSections = 6;

struct SymbolFont {
    uint8_t* data; // code table, then the sections
    uint32_t dataSize;
    uint32_t codeCount;
    uint32_t sectionStart[kSymbolSections];
    uint32_t glyphBytes[kSymbolSections];
    uint8_t sectionPresent[kSymbolSections];
};

extern uint8_t* g_BuiltinFont16; // 16-pixel block, or null
extern SymbolFont g_SymbolFont;

// Returns 0, or 8 when the file cannot be opened or holds no whole 16-pixel block.
int32_t LoadBuiltinFonts(const char* path);
void FreeBuiltinFonts();
void LoadSymbolFont(const char* path);
void FreeSymbolFont();
// Position of a code in the symbol code table, 0 when absent.
uint32_t FindSymbolGlyph(uint16_t code);
// Glyph of the symbol section (0..5) at position `pos`, or null when the section is absent.
const uint8_t* SymbolGlyph(int32_t section, uint32_t pos);

void BlitMonoBitmap(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits,
                    uint32_t textColor, uint32_t background, int16_t surface);

// The association table of the text entry lives with it; start-up wires these in.
struct GfxAssocEntries {
    int32_t (*open)(const char* path);
    void (*close)();
};
extern GfxAssocEntries g_GfxAssoc;

// Loads every font file from `folder` + `separator` + name (GfxInit's steps 2 to 5).
void GfxLoadFonts(const char* folder, const char* separator);
void GfxReleaseFonts();
