/*
 * Draws and measures one line of text, given as UTF-16 or GBK. A loaded glyph font for the size
 * code takes the line; otherwise the built-in 16-pixel font is assembled into a one-bit image of
 * the whole line and blitted once. Measuring follows the same choice of font and the same widths,
 * so it has to change together with the drawing. The line image and the converted GBK text are
 * static buffers, reused by each call.
 */
#include "gfx/gfx_text.h"

#include <cstring>

#include "platform/textenc.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_prffont.h"

// Exactly the largest line: 256 doubled characters of 32 pixels make 1024 bytes a row, times 32
// rows.
static uint8_t s_lineImage[32768];
// A GBK character takes at least one byte, so 256 bytes and a terminator fit.
static char16_t s_gbkWide[260];
static GfxTextObserver s_textObserver = nullptr;

void GfxSetTextObserver(GfxTextObserver observer) {
    s_textObserver = observer;
}

// The 16 rows of one built-in glyph, two bytes a row (an ASCII glyph fills the first byte).
static void BuiltinGlyphRows(char16_t c, uint8_t rows[32], int32_t* bytesPerRow) {
    const int32_t h = 16;
    if (c < 0x80) {
        *bytesPerRow = 1;
        // The ASCII glyphs take 16 bytes each, 2048 bytes in all, at the start of the font.
        std::memcpy(rows, g_BuiltinFont16 + c * h, h);
        return;
    }
    *bytesPerRow = 2;
    const uint8_t* glyph = nullptr;
    if (c >= 0x4E00 && c <= 0x9FA5) {
        // The offset puts 0x4E00 in slot 64 of 32 bytes, at byte 2048, right behind the ASCII
        // glyphs.
        glyph = g_BuiltinFont16 + (c - 0x4DC0) * h * 2;
    } else {
        glyph = g_SymbolFont.data != nullptr ? SymbolGlyph(2, FindSymbolGlyph(c)) : nullptr;
        // Characters found in neither font share the glyph in the last slot.
        if (glyph == nullptr) glyph = g_BuiltinFont16 + kBuiltinLastSlot * h * 2;
    }
    std::memcpy(rows, glyph, 2 * h);
}

// Spreads each bit of a byte over two bits.
static uint16_t Widen(uint8_t b) {
    // For example 0xA0, with bits 7 and 5 set, becomes 0xCC00.
    uint16_t out = 0;
    for (int32_t i = 0; i < 8; ++i) {
        if (b & (0x80 >> i)) out |= static_cast<uint16_t>(0xC000 >> (2 * i));
    }
    return out;
}

static void DrawBuiltinText(int32_t x, int32_t y, const char16_t* text, uint32_t textColor,
                            uint32_t background, bool doubled, int16_t surface) {
    if (g_BuiltinFont16 == nullptr) return;
    const int32_t cell = doubled ? 32 : 16;
    int32_t count = 0, lineWidth = 0;
    for (; count < kBuiltinMaxChars && text[count] != 0; ++count) {
        lineWidth += text[count] < 0x80 ? cell / 2 : cell;
    }
    if (lineWidth == 0) return;
    int32_t pitch = (lineWidth + 7) / 8;
    // Rows are padded to an even number of bytes: three ASCII characters are 24 pixels wide, 3
    // bytes, and get a pitch of 4.
    pitch += pitch & 1;
    std::memset(s_lineImage, 0, static_cast<size_t>(pitch) * cell);
    int32_t byteX = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t rows[32];
        int32_t bpr = 1;
        BuiltinGlyphRows(text[i], rows, &bpr);
        for (int32_t r = 0; r < 16; ++r) {
            for (int32_t b = 0; b < bpr; ++b) {
                uint8_t bits = rows[r * bpr + b];
                if (!doubled) {
                    s_lineImage[r * pitch + byteX + b] = bits;
                    continue;
                }
                uint16_t wide = Widen(bits);
                // A doubled glyph writes each source row twice, here and one pitch further down.
                uint8_t* even = s_lineImage + (2 * r) * pitch + byteX + 2 * b;
                even[0] = static_cast<uint8_t>(wide >> 8);
                even[1] = static_cast<uint8_t>(wide);
                even[pitch] = even[0];
                even[pitch + 1] = even[1];
            }
        }
        // Glyph widths are whole bytes, so each glyph starts on a byte boundary and needs no
        // shifting.
        byteX += doubled ? 2 * bpr : bpr;
    }
    BlitMonoBitmap(x, y, lineWidth, cell, s_lineImage, textColor, background, surface);
}

void GfxDrawText(int32_t x, int32_t y, const char16_t* text, uint32_t textColor,
                 uint32_t background, int16_t sizeCode, int16_t surface) {
    if (text == nullptr || GfxDrawableSurface(surface) == nullptr) return;
    PrfFont* font = PrfFontForSize(sizeCode);
    if (font != nullptr) {
        DrawPrfText(font, x, y, text, textColor, background, surface);
    } else {
        DrawBuiltinText(x, y, text, textColor, background, sizeCode >= 10, surface);
    }
    if (s_textObserver != nullptr) {
        int32_t w = 0, h = 0;
        GfxTextExtent(text, sizeCode, &w, &h);
        s_textObserver(x, y, text, sizeCode, w, h, surface);
    }
}

void GfxTextExtent(const char16_t* text, int16_t sizeCode, int32_t* width, int32_t* height) {
    const PrfFont* font = PrfFontForSize(sizeCode);
    const int32_t cell = font != nullptr ? font->width : sizeCode >= 10 ? 32 : 16;
    int32_t w = 0;
    for (int32_t i = 0; text != nullptr && text[i] != 0; ++i) {
        const char16_t c = text[i];
        if (font == nullptr) {
            // DrawBuiltinText stops after this many characters, so the rest adds no width.
            if (i == kBuiltinMaxChars) break;
            w += c < 0x80 ? cell / 2 : cell;
        } else {
            // The same test by which DrawPrfText picks a half-width ASCII glyph.
            const bool half =
                (c < font->first || c > font->last) && font->ascii != nullptr && c > 0 && c < 128;
            w += half ? cell / 2 : cell;
        }
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = font != nullptr ? font->height : cell;
}

void GfxDrawTextGbk(int32_t x, int32_t y, char* text, uint32_t textColor, uint32_t background,
                    int16_t sizeCode, int16_t surface) {
    if (text == nullptr) return;
    if (std::strlen(text) >= 256) text[256] = 0;
    GbkToUnicode(text, s_gbkWide);
    // An observer gets a pointer into s_gbkWide here, valid only until the next GBK text is drawn.
    GfxDrawText(x, y, s_gbkWide, textColor, background, sizeCode, surface);
}
