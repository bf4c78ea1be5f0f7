/*
 * Loads up to three anti-aliased fonts and paints UTF-16 text with them on RGB565 surfaces.
 * Opening a font reads its header, then the optional code table and ASCII block, and last fills a
 * glyph cache from the sibling PCH file or, failing that, from the font itself. The font file
 * stays open, because drawing still reads uncached glyphs from it on demand. A non-null file is
 * what marks a font as loaded, here and for the callers that choose a font by size code.
 */
#include "gfx/gfx_prffont.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gfx/gfx_color.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_font.h"

PrfFont g_PrfFonts[kPrfFontCount] = {};

// Holds the uncached glyph being painted; the next uncached one overwrites it, so it must be
// painted before another is read.
static uint8_t s_glyphBuffer[kPrfGlyphBuffer];
static const uint8_t s_blankGlyph[kPrfGlyphBuffer] = {};

// A glyph is one coverage byte per pixel with no row padding: 20 by 20 takes 400 bytes.
static uint32_t GlyphBytes(const PrfFont* font) {
    return static_cast<uint32_t>(font->width) * font->height;
}

// Reads the glyph of code c (F..L) from the font file; false when the file does not hold it.
static bool ReadGlyph(const PrfFont* font, uint16_t c, uint8_t* out, uint32_t bytes) {
    // Glyphs lie in code order, so in a 20 by 20 font the code first + 3 starts 1200 bytes after
    // glyphBase. The sum is 64-bit so that it cannot wrap before the size check. The caller makes
    // sure that c is not below first.
    uint64_t offset = font->glyphBase + static_cast<uint64_t>(c - font->first) * GlyphBytes(font);
    if (offset + GlyphBytes(font) > font->fileSize) return false;
    if (OsFileSeek(font->file, static_cast<int32_t>(offset)) != 0) return false;
    // The request may be larger than a glyph, as when DrawPrfText asks for the full buffer, so a
    // short read near the end of the file still counts if it covers one glyph.
    return OsFileRead(out, bytes, font->file) >= GlyphBytes(font);
}

// Takes the cache from the .PCH file; false leaves the font's cache as it was.
static bool LoadCacheFile(PrfFont* font) {
    char pch[sizeof font->path];
    std::memcpy(pch, font->path, sizeof pch);
    size_t len = std::strlen(pch);
    // The last three characters are replaced, so ZEBFNT20.PRF leads to ZEBFNT20.PCH.
    if (len < 3) return false;
    std::memcpy(pch + len - 3, "PCH", 3);
    uint32_t size = 0;
    Stream* file = OsFileOpen(pch, 1, &size);
    if (file == nullptr) return false;
    uint8_t header[32];
    bool ok = OsFileRead(header, 32, file) == 32;
    uint32_t count = ok ? GetLe16(header + 8) : 0;
    uint32_t bytes = GlyphBytes(font);
    // The file must be long enough for all it announces: 100 glyphs of 400 bytes need 32 + 200 +
    // 40000 = 40232 bytes.
    ok = ok && count <= kPrfCacheGlyphs &&
         static_cast<uint32_t>(GetLe16(header + 10)) * GetLe16(header + 12) == bytes &&
         32 + count * 2 + static_cast<uint64_t>(count) * bytes <= size;
    // Codes are collected here and not in the font, because after a failure BuildCacheFromFont
    // still needs the table codes in cachedCodes.
    static uint16_t codes[kPrfCacheGlyphs];
    uint8_t raw[2 * kPrfCacheGlyphs];
    if (ok && count > 0) ok = OsFileRead(raw, count * 2, file) == count * 2;
    for (uint32_t i = 0; ok && i < count; ++i) {
        codes[i] = GetLe16(raw + 2 * i);
        // The lookup is a binary search: the codes must ascend.
        if (i > 0 && codes[i] < codes[i - 1]) ok = false;
    }
    uint8_t* glyphs = nullptr;
    // A valid file with no glyphs also succeeds: the cache is then empty and glyphs come from the
    // font file.
    if (ok && count > 0) {
        glyphs = static_cast<uint8_t*>(MemAlloc(count * bytes));
        ok = glyphs != nullptr && OsFileRead(glyphs, count * bytes, file) == count * bytes;
    }
    OsFileClose(file);
    if (!ok) {
        if (glyphs != nullptr) MemFree(glyphs);
        return false;
    }
    // From here nothing can fail. The font takes ownership of the glyph block, and ClosePrfFont
    // frees it.
    std::memcpy(font->cachedCodes, codes, count * sizeof(uint16_t));
    font->cachedCount = static_cast<int32_t>(count);
    font->cachedGlyphs = glyphs;
    return true;
}

// Expects in cachedCodes the codes OpenPrfFont took from the font's table, and sorts them because
// CachedGlyph searches by halving.
static void BuildCacheFromFont(PrfFont* font) {
    int32_t count = font->cachedCount;
    std::sort(font->cachedCodes, font->cachedCodes + count);
    uint32_t bytes = GlyphBytes(font);
    uint8_t* glyphs = count > 0 ? static_cast<uint8_t*>(MemAlloc(count * bytes)) : nullptr;
    // With a count of zero every lookup misses and drawing reads from the file instead.
    if (glyphs == nullptr) {
        font->cachedCount = 0;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint16_t c = font->cachedCodes[i];
        uint8_t* out = glyphs + static_cast<uint64_t>(i) * bytes;
        // A code the file cannot give stays a blank glyph.
        if (c < font->first || c > font->last || !ReadGlyph(font, c, out, bytes)) {
            // A failed read may have left part of a glyph behind.
            std::memset(out, 0, bytes);
        }
    }
    font->cachedGlyphs = glyphs;
}

// Clears the struct without releasing anything, so a font that is already open must go through
// ClosePrfFont first, as LoadPrfFonts does.
int32_t OpenPrfFont(PrfFont* font, const char* path) {
    std::memset(font, 0, sizeof *font);
    if (path == nullptr || std::strlen(path) >= sizeof font->path) return -1;
    uint32_t size = 0;
    Stream* file = OsFileOpen(path, 1, &size);
    if (file == nullptr) return -1;
    std::strcpy(font->path, path);
    if (OsFileRead(font->header, 32, file) != 32) {
        OsFileClose(file);
        return -1;
    }
    font->first = GetLe16(font->header + 8);
    font->last = GetLe16(font->header + 10);
    font->width = GetLe16(font->header + 12);
    font->height = GetLe16(font->header + 14);
    font->asciiFlag = font->header[17];
    font->tableFlag = font->header[18];
    uint32_t bytes = GlyphBytes(font);
    // The size limit keeps an uncached glyph within s_glyphBuffer: 32 by 32 just fits. A width
    // below 2 would give ASCII glyphs no columns.
    if (font->first > font->last || font->width < 2 || font->height < 1 ||
        bytes > static_cast<uint32_t>(kPrfGlyphBuffer)) {
        OsFileClose(file);
        font->path[0] = 0;
        return -1;
    }
    font->file = file;
    font->fileSize = size;
    uint32_t codes = static_cast<uint32_t>(font->last - font->first) + 1;
    uint32_t asciiBytes = (font->width >> 1) * font->height * 128u;
    // Offset of the next block: the 32-byte header, then the code table, the ASCII glyphs and the
    // full glyphs, where the optional ones move it only if flagged.
    uint64_t base = 32;
    if (font->tableFlag) {
        // The cache takes at most kPrfCacheGlyphs codes, but the table has two bytes for each code
        // from first to last and base must skip all of it. Ten codes move base from 32 to 52.
        uint32_t take = std::min<uint32_t>(codes, kPrfCacheGlyphs);
        uint8_t raw[2 * kPrfCacheGlyphs];
        uint32_t got = OsFileRead(raw, take * 2, file) / 2;
        for (uint32_t i = 0; i < got; ++i)
            font->cachedCodes[i] = GetLe16(raw + 2 * i);
        font->cachedCount = static_cast<int32_t>(got);
        base += codes * 2ull;
    }
    if (font->asciiFlag) {
        uint8_t* ascii = static_cast<uint8_t*>(MemAlloc(asciiBytes));
        // The seek is needed because the table read may have stopped before the table's end. If
        // this fails the font still opens, without ASCII glyphs.
        if (ascii != nullptr && (OsFileSeek(file, static_cast<int32_t>(base)) != 0 ||
                                 OsFileRead(ascii, asciiBytes, file) != asciiBytes)) {
            MemFree(ascii);
            ascii = nullptr;
        }
        font->ascii = ascii;
        base += asciiBytes;
    }
    font->glyphBase = static_cast<uint32_t>(std::min<uint64_t>(base, 0xFFFFFFFFu));
    // Comes last because reading glyphs needs file, fileSize and glyphBase.
    if (!LoadCacheFile(font)) BuildCacheFromFont(font);
    return 0;
}

// Also works on a zeroed font, and the final clear lets it be called twice.
void ClosePrfFont(PrfFont* font) {
    if (font->file != nullptr) OsFileClose(font->file);
    if (font->ascii != nullptr) MemFree(font->ascii);
    if (font->cachedGlyphs != nullptr) MemFree(font->cachedGlyphs);
    std::memset(font, 0, sizeof *font);
}

void LoadPrfFonts(const char* folder) {
    static const char* const kNames[kPrfFontCount] = {"ZEBFNT20.PRF", "ZEBFNT24.PRF",
                                                      "ZEBFNT28.PRF"};
    for (int32_t i = 0; i < kPrfFontCount; ++i) {
        ClosePrfFont(&g_PrfFonts[i]);
        char path[300];
        // Folder and name are joined as they are, so the folder must end in its separator. A path
        // cut here is far over the length OpenPrfFont accepts.
        std::snprintf(path, sizeof path, "%s%s", folder != nullptr ? folder : "", kNames[i]);
        OpenPrfFont(&g_PrfFonts[i], path);
    }
}

void ClosePrfFonts() {
    for (auto& font : g_PrfFonts)
        ClosePrfFont(&font);
}

PrfFont* PrfFontForSize(int32_t sizeCode) {
    // The indexes follow the order of the names in LoadPrfFonts.
    int32_t index = sizeCode == 5 ? 0 : sizeCode == 10 ? 1 : sizeCode == 20 ? 2 : -1;
    if (index < 0 || g_PrfFonts[index].file == nullptr) return nullptr;
    return &g_PrfFonts[index];
}

// The position of a code in cachedCodes is also the position of its glyph in cachedGlyphs.
static const uint8_t* CachedGlyph(const PrfFont* font, uint16_t c) {
    const uint16_t* end = font->cachedCodes + font->cachedCount;
    const uint16_t* it = std::lower_bound(font->cachedCodes, end, c);
    if (font->cachedGlyphs == nullptr || it == end || *it != c) return nullptr;
    return font->cachedGlyphs + static_cast<uint64_t>(it - font->cachedCodes) * GlyphBytes(font);
}

static void PaintGlyph(SurfaceSlot* slot, int32_t x, int32_t y, const uint8_t* glyph, int32_t gw,
                       int32_t gh, uint16_t ink, uint32_t background) {
    bool paintBack = background != kNoColor;
    bool opaque = ColorIsOpaque(background);
    uint16_t back = ColorToRgb565(background);
    uint32_t weight = ColorAlphaWeight(background);
    for (int32_t r = 0; r < gh; ++r) {
        int32_t py = y + r;
        if (py < 0) continue;
        if (py >= slot->height) break;
        uint16_t* row = SurfaceRow(slot, py);
        const uint8_t* cov = glyph + static_cast<int64_t>(r) * gw;
        for (int32_t c = 0; c < gw; ++c) {
            int32_t px = x + c;
            if (px < 0) continue;
            if (px >= slot->width) break;
            uint32_t a = cov[c];
            // Coverage from 254 up is plain ink, 2 to 253 is blended, and 0 or 1 shows the
            // background alone.
            if (a >= 254) {
                row[px] = ink;
                continue;
            }
            // The background goes down first so that the glyph's soft edges mix with it and not
            // with the old pixel.
            if (paintBack) row[px] = opaque ? back : BlendRgb565(row[px], back, weight);
            if (a >= 2) row[px] = CoverageBlendRgb565(row[px], ink, a);
        }
    }
}

void DrawPrfText(PrfFont* font, int32_t x, int32_t y, const char16_t* text, uint32_t textColor,
                 uint32_t background, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || font == nullptr || font->file == nullptr || text == nullptr) return;
    uint16_t ink = ColorToRgb565(textColor);
    const int32_t w = font->width, h = font->height;
    const int32_t section = w == 20 ? 3 : w == 24 ? 4 : w == 28 ? 5 : -1;
    for (const char16_t* p = text; *p != 0 && x < slot->width; ++p) {
        uint16_t c = *p;
        const uint8_t* glyph = nullptr;
        int32_t gw = w, gh = h;
        // A code inside the font's range never falls through to the ASCII or symbol glyphs, even
        // if the file cannot give it. GfxTextExtent repeats this choice and must change with it.
        if (c >= font->first && c <= font->last) {
            glyph = CachedGlyph(font, c);
            if (glyph == nullptr) {
                glyph = ReadGlyph(font, c, s_glyphBuffer, kPrfGlyphBuffer) ? s_glyphBuffer
                                                                           : s_blankGlyph;
            }
        } else if (font->ascii != nullptr && c > 0 && c < 128) {
            gw = w >> 1;
            // In a 20 by 20 font each ASCII glyph is 10 by 20, so code 65 starts at byte 13000.
            glyph = font->ascii + static_cast<uint64_t>(c) * gw * h;
        } else {
            glyph = SymbolGlyph(section, FindSymbolGlyph(c));
            if (glyph != nullptr) {
                // Symbol glyphs are square, as high as the font is wide.
                gh = w;
            } else {
                glyph = s_blankGlyph;
            }
        }
        PaintGlyph(slot, x, y, glyph, gw, gh, ink, background);
        x += gw;
    }
}
