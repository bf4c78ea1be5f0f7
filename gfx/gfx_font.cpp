/*
 * Loads the font files into memory, looks up glyphs in them and paints 1-bit bitmaps onto a
 * surface. GfxLoadFonts builds each path and hands it to a loader, and GfxReleaseFonts undoes the
 * steps in reverse order. The two loaders here free the old block first and publish the new one in
 * a global only after a good read, so a failed load leaves that font empty. FindSymbolGlyph turns
 * a code into a position and SymbolGlyph turns that into a pointer into the loaded block, which
 * dies with the next load or release.
 */
#include "gfx/gfx_font.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/fileio.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_prffont.h"

uint8_t* g_BuiltinFont16 = nullptr;
SymbolFont g_SymbolFont = {};
GfxAssocEntries g_GfxAssoc = {nullptr, nullptr};

int32_t LoadBuiltinFonts(const char* path) {
    FreeBuiltinFonts();
    uint32_t size = 0;
    Stream* file = OsFileOpen(path, 1, &size);
    if (file == nullptr) return 8;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(kBuiltinBlock16Size));
    // The && chain stops at the first failure, so nothing is read after a failed seek. A short
    // read counts as failure too.
    bool ok = block != nullptr && OsFileSeek(file, kBuiltinBlock16Offset) == 0 &&
              OsFileRead(block, kBuiltinBlock16Size, file) == kBuiltinBlock16Size;
    OsFileClose(file);
    if (!ok) {
        if (block != nullptr) MemFree(block);
        return 8;
    }
    g_BuiltinFont16 = block;
    return 0;
}

void FreeBuiltinFonts() {
    if (g_BuiltinFont16 != nullptr) MemFree(g_BuiltinFont16);
    g_BuiltinFont16 = nullptr;
}

// Bytes each section needs per glyph: 1-bit 12/14/16 rows of two bytes, then size x size.
static const uint32_t kSectionNeed[kSymbolSections] = {24, 28, 32, 400, 576, 784};

void LoadSymbolFont(const char* path) {
    FreeSymbolFont();
    uint32_t fileSize = 0;
    Stream* file = OsFileOpen(path, 1, &fileSize);
    if (file == nullptr) return;
    uint8_t header[16];
    if (OsFileRead(header, 16, file) != 16) {
        OsFileClose(file);
        return;
    }
    uint32_t tableBytes = GetLe16(header + 8);
    uint32_t descriptors = GetLe16(header + 10);
    // Descriptors beyond the sixth are not read, but dataStart below still counts them. With 8
    // descriptors the data begins at 16 + 16 * 8 = 144.
    uint32_t read = std::min<uint32_t>(descriptors, kSymbolSections);
    uint32_t glyphBytes[kSymbolSections] = {};
    for (uint32_t k = 0; k < read; ++k) {
        uint8_t desc[16];
        if (OsFileRead(desc, 16, file) != 16) {
            OsFileClose(file);
            return;
        }
        glyphBytes[k] = GetLe16(desc + 4);
    }
    uint64_t dataStart = 16 + 16ull * descriptors;
    uint32_t codes = tableBytes / 2;
    // The sum is 64-bit because 16-bit code and glyph sizes multiplied over six sections can
    // exceed 32 bits.
    uint64_t dataSize = tableBytes;
    for (uint32_t k = 0; k < read; ++k)
        dataSize += static_cast<uint64_t>(codes) * glyphBytes[k];
    // Only what the file holds is loaded; sections cut off by its end stay absent.
    uint64_t available = fileSize > dataStart ? fileSize - dataStart : 0;
    uint64_t want = std::min(dataSize, available);
    // The code table must be there in full, since every lookup scans it; missing sections are
    // tolerated.
    if (codes == 0 || want < tableBytes || OsFileSeek(file, static_cast<int32_t>(dataStart)) != 0) {
        OsFileClose(file);
        return;
    }
    auto* data = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(want)));
    uint32_t got = data != nullptr ? OsFileRead(data, static_cast<uint32_t>(want), file) : 0;
    OsFileClose(file);
    if (data == nullptr || got < tableBytes) {
        if (data != nullptr) MemFree(data);
        return;
    }
    SymbolFont& font = g_SymbolFont;
    font.data = data;
    font.dataSize = got;
    font.codeCount = codes;
    uint64_t start = tableBytes;
    for (uint32_t k = 0; k < read; ++k) {
        uint64_t bytes = static_cast<uint64_t>(codes) * glyphBytes[k];
        font.sectionStart[k] = static_cast<uint32_t>(start);
        font.glyphBytes[k] = glyphBytes[k];
        // A section counts as present only if its glyphs are large enough for their format and its
        // last byte was really read. SymbolGlyph relies on this flag for its bounds.
        font.sectionPresent[k] = glyphBytes[k] >= kSectionNeed[k] && start + bytes <= got;
        // The start advances past absent sections as well, so later ones keep their place in the
        // file layout.
        start += bytes;
    }
}

void FreeSymbolFont() {
    if (g_SymbolFont.data != nullptr) MemFree(g_SymbolFont.data);
    g_SymbolFont = {};
}

// Scans the table linearly, and the first match wins. Result 0 is also the position of the first
// code, so it does not prove that the code was found.
uint32_t FindSymbolGlyph(uint16_t code) {
    const SymbolFont& font = g_SymbolFont;
    if (font.data == nullptr) return 0;
    for (uint32_t i = 0; i < font.codeCount; ++i) {
        if (GetLe16(font.data + 2 * i) == code) return i;
    }
    return 0;
}

const uint8_t* SymbolGlyph(int32_t section, uint32_t pos) {
    const SymbolFont& font = g_SymbolFont;
    if (font.data == nullptr || section < 0 || section >= kSymbolSections ||
        !font.sectionPresent[section] || pos >= font.codeCount) {
        return nullptr;
    }
    return font.data + font.sectionStart[section] +
           static_cast<uint64_t>(pos) * font.glyphBytes[section];
}

void BlitMonoBitmap(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bits,
                    uint32_t textColor, uint32_t background, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || bits == nullptr || w < 1 || h < 1) return;
    // Rejecting boxes that lie wholly outside first also keeps the subtractions below from
    // overflowing on extreme coordinates.
    if (x <= -w || y <= -h || x > slot->width || y > slot->height) return;
    int32_t c0 = std::max(0, -x), c1 = std::min(w, slot->width - x);
    int32_t r0 = std::max(0, -y), r1 = std::min(h, slot->height - y);
    // Source rows are padded to an even number of bytes: w = 12 gives 2, and w = 17 gives 3,
    // rounded up to 4.
    int64_t pitch = ((static_cast<int64_t>(w) + 7) >> 3);
    pitch += pitch & 1;
    uint16_t ink = ColorToRgb565(textColor);
    bool paintBack = background != kNoColor;
    uint16_t back = ColorToRgb565(background);
    bool opaque = ColorIsOpaque(background);
    uint32_t weight = ColorAlphaWeight(background);
    // Whole source bytes eight pixels at a time: a blank byte leaves the surface or paints the
    // box, a mixed one is a select per pixel.
    auto one = [&](const uint8_t* src, uint16_t* dst, int32_t c) {
        if ((src[c >> 3] >> (7 - (c & 7)) & 1) != 0)
            dst[c] = ink;
        else if (paintBack)
            dst[c] = opaque ? back : BlendRgb565(dst[c], back, weight);
    };
    for (int32_t r = r0; r < r1; ++r) {
        const uint8_t* src = bits + r * pitch;
        // Shifted by x so that source column c indexes both rows. For x = -3 the loops start at c0
        // = 3, which is surface column 0.
        uint16_t* dst = SurfaceRow(slot, y + r) + x;
        int32_t c = c0;
        // Steps singly up to a byte boundary, because the loop below consumes whole source bytes.
        for (; c < c1 && (c & 7) != 0; ++c)
            one(src, dst, c);
        for (; c + 8 <= c1; c += 8) {
            const uint32_t b = src[c >> 3];
            uint16_t* d = dst + c;
            if (b == 0 && !paintBack) continue;
            // No pixel here needs blending or skipping: either all eight are ink, or the
            // background is opaque.
            if (b == 0xFF || (paintBack && opaque)) {
                for (int32_t k = 0; k < 8; ++k)
                    d[k] = (b >> (7 - k) & 1) != 0 ? ink : back;
            } else {
                for (int32_t k = 0; k < 8; ++k)
                    one(src, dst, c + k);
            }
        }
        for (; c < c1; ++c)
            one(src, dst, c);
    }
}

void GfxLoadFonts(const char* folder, const char* separator) {
    char path[300];
    // Results are not checked, so one missing file does not stop the others from loading. snprintf
    // cuts a path that exceeds the buffer.
    std::snprintf(path, sizeof path, "%s%s%s", folder, separator, "ZEBFONT.BIN");
    LoadBuiltinFonts(path);
    std::snprintf(path, sizeof path, "%s%s%s", folder, separator, "ZEBFNSYM.BIN");
    LoadSymbolFont(path);
    std::snprintf(path, sizeof path, "%s%s%s", folder, separator, "tatotblx.pak");
    if (g_GfxAssoc.open != nullptr) g_GfxAssoc.open(path);
    std::snprintf(path, sizeof path, "%s%s", folder, separator);
    LoadPrfFonts(path);
}

void GfxReleaseFonts() {
    ClosePrfFonts();
    if (g_GfxAssoc.close != nullptr) g_GfxAssoc.close();
    FreeSymbolFont();
    FreeBuiltinFonts();
}
