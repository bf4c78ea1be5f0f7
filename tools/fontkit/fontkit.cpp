/*
 * Builds font images in memory and writes them to disk. An Init call sizes and zeroes the buffers,
 * glyphs are then stored through a Set call or through a pointer into a buffer, and a writer puts
 * out the header, if the format has one, followed by the raw blocks. The buffers already have the
 * layout of the file, so the offset arithmetic of the glyph calls is part of the file format. The
 * cache writer takes its glyphs from a filled glyph font.
 */
#include "tools/fontkit/fontkit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static void PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

static void SetU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes head and then the parts in the given order. After a failed write the remaining parts are
// skipped, and the partial file stays on disk.
static int32_t WriteAll(const char* path, const std::vector<uint8_t>& head,
                        const std::vector<const std::vector<uint8_t>*>& parts) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return -1;
    bool ok = head.empty() || std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (const auto* part : parts) {
        if (ok && !part->empty())
            ok = std::fwrite(part->data(), 1, part->size(), f) == part->size();
    }
    // fclose stands first in the test so that the file is closed even after a failed write. It
    // also flushes buffered data, so its own failure counts.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

void KitBuiltinInit(KitBuiltinFont* font) {
    for (int32_t b = 0; b < 3; ++b) {
        font->blocks[b].assign(static_cast<size_t>(kKitBuiltinSlots) * kKitBuiltinHeights[b] * 2,
                               0);
    }
}

void KitBuiltinSetAscii(KitBuiltinFont* font, int32_t block, uint8_t code, const uint8_t* rows) {
    if (block < 0 || block > 2 || code >= 0x80) return;
    int32_t h = kKitBuiltinHeights[block];
    // An ASCII glyph has one byte a row, so the 128 codes take 128 * h bytes, exactly the first 64
    // two-byte slots.
    std::memcpy(font->blocks[block].data() + code * h, rows, h);
}

void KitBuiltinSetCjk(KitBuiltinFont* font, int32_t block, uint16_t code, const uint8_t* rows) {
    if (block < 0 || block > 2 || code < 0x4E00 || code > 0x9FA5) return;
    int32_t h = kKitBuiltinHeights[block];
    // CJK slots follow those 64: 0x4E00 - 0x4DC0 is 64, and U+9FA5 lands in slot 20,965, the last
    // one.
    std::memcpy(font->blocks[block].data() + (code - 0x4DC0) * h * 2, rows, h * 2);
}

int32_t KitWriteBuiltinFont(const char* path, const KitBuiltinFont& font) {
    return WriteAll(path, {}, {&font.blocks[0], &font.blocks[1], &font.blocks[2]});
}

void KitSymbolInit(KitSymbolFont* font, const std::vector<uint16_t>& codes) {
    font->codes = codes;
    font->descriptorCount = kKitSymbolSections;
    for (int32_t k = 0; k < kKitSymbolSections; ++k) {
        font->glyphBytes[k] = kKitSymbolGlyphBytes[k];
        font->sections[k].assign(codes.size() * kKitSymbolGlyphBytes[k], 0);
    }
}

// Neither section nor index is checked. The pointer holds until the section's vector is resized,
// for instance by another KitSymbolInit.
uint8_t* KitSymbolGlyph(KitSymbolFont* font, int32_t section, int32_t index) {
    return font->sections[section].data() + static_cast<size_t>(index) * font->glyphBytes[section];
}

int32_t KitWriteSymbolFont(const char* path, const KitSymbolFont& font) {
    std::vector<uint8_t> head(16, 0);
    std::memcpy(head.data(), "ZEBFNSYM", 8);
    // The length of the code table is given in bytes, two a code, so the 16-bit field has room for
    // 32,767 codes.
    SetU16(&head[8], static_cast<uint16_t>(font.codes.size() * 2));
    SetU16(&head[10], font.descriptorCount);
    for (int32_t k = 0; k < font.descriptorCount; ++k) {
        uint8_t desc[16] = {};
        SetU16(desc + 0, static_cast<uint16_t>(k));
        // A descriptorCount above six yields extra descriptors with glyph size 0, and no section
        // data is written for them.
        SetU16(desc + 4, k < kKitSymbolSections ? font.glyphBytes[k] : 0);
        head.insert(head.end(), desc, desc + 16);
    }
    for (uint16_t c : font.codes)
        PutU16(&head, c);
    std::vector<const std::vector<uint8_t>*> parts;
    for (int32_t k = 0; k < std::min<int32_t>(font.descriptorCount, kKitSymbolSections); ++k) {
        parts.push_back(&font.sections[k]);
    }
    return WriteAll(path, head, parts);
}

void KitPrfInit(KitPrfFont* font, uint16_t first, uint16_t last, uint16_t width, uint16_t height,
                bool hasAscii, bool hasTable) {
    font->first = first;
    font->last = last;
    font->width = width;
    font->height = height;
    font->hasAscii = hasAscii;
    font->hasTable = hasTable;
    size_t count = static_cast<size_t>(last - first) + 1;
    font->table.clear();
    if (hasTable) {
        // The table starts in plain code order. A caller may reorder it freely, since glyphs are
        // placed by code and not by table position.
        for (size_t i = 0; i < count; ++i)
            font->table.push_back(static_cast<uint16_t>(first + i));
    }
    font->ascii.assign(hasAscii ? static_cast<size_t>(width >> 1) * height * 128 : 0, 0);
    font->glyphs.assign(count * width * height, 0);
}

// The code must lie in first..last. With 20 x 20 glyphs and first 0x4E00, U+4E02 starts at byte 2
// * 400 = 800.
uint8_t* KitPrfGlyph(KitPrfFont* font, uint16_t code) {
    return font->glyphs.data() +
           static_cast<size_t>(code - font->first) * font->width * font->height;
}

uint8_t* KitPrfAscii(KitPrfFont* font, uint8_t code) {
    return font->ascii.data() + static_cast<size_t>(code) * (font->width >> 1) * font->height;
}

int32_t KitWritePrfFont(const char* path, const KitPrfFont& font) {
    std::vector<uint8_t> head(32, 0);
    std::memcpy(head.data(), "ZEBFNT", 6);
    SetU16(&head[8], font.first);
    SetU16(&head[10], font.last);
    SetU16(&head[12], font.width);
    SetU16(&head[14], font.height);
    head[17] = font.hasAscii ? 1 : 0;
    head[18] = font.hasTable ? 1 : 0;
    if (font.hasTable) {
        for (uint16_t c : font.table)
            PutU16(&head, c);
    }
    return WriteAll(path, head, {&font.ascii, &font.glyphs});
}

int32_t KitWritePchFile(const char* path, const KitPrfFont& font, std::vector<uint16_t> codes) {
    // Sorting comes before the cut, so a longer list keeps its 2,000 lowest codes. A caller who
    // wants others must choose them beforehand.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    if (codes.size() > 2000) codes.resize(2000);
    std::vector<uint8_t> head(32, 0);
    std::memcpy(head.data(), "ZEBFNPCH", 8);
    SetU16(&head[8], static_cast<uint16_t>(codes.size()));
    SetU16(&head[10], font.width);
    SetU16(&head[12], font.height);
    for (uint16_t c : codes)
        PutU16(&head, c);
    std::vector<uint8_t> glyphs;
    size_t bytes = static_cast<size_t>(font.width) * font.height;
    for (uint16_t c : codes) {
        if (c >= font.first && c <= font.last) {
            const uint8_t* g = font.glyphs.data() + (c - font.first) * bytes;
            glyphs.insert(glyphs.end(), g, g + bytes);
        } else {
            // A code outside the font still gets a blank glyph, which keeps the n-th glyph paired
            // with the n-th code.
            glyphs.insert(glyphs.end(), bytes, 0);
        }
    }
    return WriteAll(path, head, {&glyphs});
}
