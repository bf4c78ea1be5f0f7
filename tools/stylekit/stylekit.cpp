#include "tools/stylekit/stylekit.h"

#include "platform/le_bytes.h"

#include <cstdio>
#include <set>

namespace {

struct Out {
    std::vector<uint8_t> bytes;
    // Appends the low 16 bits, low byte first; higher bits are dropped, so a negative index cast
    // to uint16_t keeps its two's complement pattern.
    void U16(uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    // Low half first: 0x01020304 is appended as 04 03 02 01.
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // The zero fill matters: a directory slot that is never patched reads as present 0, count 0,
    // offset 0.
    size_t Reserve(size_t n) {
        size_t at = bytes.size();
        bytes.resize(at + n, 0);
        return at;
    }
    // Overwrites four bytes that must already exist; it does not grow the buffer.
    void Put32(size_t at, uint32_t v) { PutLe32(&bytes[at], v); }
};

void Header(Out& out) {
    // The text has 24 characters and is copied without its terminator. The limit of 40 in the loop
    // keeps a longer note clear of the magic at 44.
    const char note[] = "navi card kit style file";
    out.Reserve(48);
    for (size_t i = 0; i < sizeof note - 1 && i < 40; ++i)
        out.bytes[i] = uint8_t(note[i]);
    out.Put32(44, STYLE_FILE_MAGIC);
}

// Writes a table's present, count and offset at `slot`, then the entries.
template <class Entry, class Write>
void Table(Out& out, size_t slot, const std::vector<Entry>& entries, Write write) {
    // An empty table leaves its slot all zero and adds no bytes.
    if (entries.empty()) return;
    out.Put32(slot, 1);
    out.Put32(slot + 4, uint32_t(entries.size()));
    // The offset counts from the start of the file and is taken before the first entry is
    // appended, so it points at entry 0.
    out.Put32(slot + 8, uint32_t(out.bytes.size()));
    for (const Entry& e : entries)
        write(out, e);
}

// The order of the calls in these Write functions is the file layout. A line entry takes 8 bytes,
// the last two a zero filler.
void WriteLine(Out& o, const LineStyle& e) {
    o.U16(uint16_t(e.colourIndex));
    o.U16(uint16_t(e.width));
    o.U16(uint16_t(e.styleWord));
    o.U16(0);
}
// Four 16-bit fields come before the 32-bit picture index, 12 bytes in all.
void WriteArea(Out& o, const AreaStyle& e) {
    o.U16(uint16_t(e.fillIndex));
    o.U16(uint16_t(e.lineIndex));
    o.U16(uint16_t(e.width));
    o.U16(e.unused);
    o.U32(e.pictureIndex);
}
void WriteText(Out& o, const TextStyle& e) {
    o.U16(uint16_t(e.fontCode));
    o.U16(uint16_t(e.colourIndex));
    o.U16(e.haloKind);
    o.U16(uint16_t(e.haloValue));
}
void WriteGlyph(Out& o, const ShieldGlyph& e) {
    o.U16(e.width);
    o.U16(e.height);
    o.U32(e.symbolId);
}
void WriteBox(Out& o, const ShieldBox& e) {
    // The list order is the field order in the file; with the symbol id an entry is 16 bytes.
    for (uint16_t v : {e.a, e.b, e.heightMargin, e.d, e.maxWidth, e.maxHeight})
        o.U16(v);
    o.U32(e.symbolId);
}
void WriteBand(Out& o, const int32_t& e) {
    o.U32(uint32_t(e));
}
void WriteSymbol(Out& o, const SymbolStyle& e) {
    o.U32(e.code);
    for (uint32_t s : e.symbol)
        o.U32(s);
    for (uint16_t s : e.size)
        o.U16(s);
    o.U16(e.reserved);
}
void WriteScale(Out& o, const ScaleStyle& e) {
    o.U32(e.styleId);
    o.U32(e.bandId);
    for (int16_t v : {e.lineIndex, e.outlineIndex, e.birdsEyeWidth, e.reserved})
        o.U16(uint16_t(v));
}
void WriteAreaLink(Out& o, const AreaStyleLink& e) {
    o.U32(e.featureId);
    o.U16(uint16_t(e.areaStyleIndex));
    o.U16(0);
}
// The band id comes first here, while WriteScale puts the style id first.
void WriteTextLink(Out& o, const TextStyleLink& e) {
    o.U32(e.bandId);
    o.U32(e.styleId);
    o.U16(uint16_t(e.index2d));
    o.U16(uint16_t(e.index3d));
}
void WriteClassLink(Out& o, const ClassLink& e) {
    o.U32(e.code);
    o.U16(uint16_t(e.lineStyleIndex));
    o.U16(uint16_t(e.reserved));
}

// Classes the map view keeps for its own styles or treats specially in its passes.
bool IsReservedClass(uint32_t featureClass) {
    // Holds the last two decimal digits of an id, as callers pass id % 100: feature 1213 has class
    // 13 and is reserved, 1215 has class 15 and is not.
    static const std::set<uint32_t> reserved = {1,  2,  3,  4,  5,  6,  7,  8,  9, 11,
                                                12, 13, 14, 17, 18, 20, 21, 22, 49};
    return reserved.count(featureClass) != 0;
}

// Ids of the map view itself rather than of map features.
bool IsSystemId(uint32_t id) {
    // Callers test this before the class, which exempts ids such as 10011 whose last two digits
    // (11) would otherwise count as reserved.
    return id == 0 || id == 5 || id >= 10000;
}

// Both arguments are passed as long, so a format may use only %ld. One with a single %ld ignores
// b, and text beyond 159 characters is cut off.
std::string Say(const char* format, long a, long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

std::vector<uint8_t> BuildSymbolFile(const StyleSpec& spec) {
    Out out;
    Header(out);
    out.Reserve(SYMBOL_DIRECTORY_SIZE);
    const size_t n = spec.dayPalette.size();
    if (n > 0) {
        out.Put32(48, 1);
        // The count covers both palettes: two day colours give 4 entries, day 0 and 1 followed by
        // night 0 and 1. The night colour of index i is therefore entry n + i.
        out.Put32(52, uint32_t(2 * n));
        out.Put32(56, uint32_t(out.bytes.size()));
        for (uint32_t c : spec.dayPalette)
            out.U32(c);
        // A night palette shorter than the day one is filled up with 0, which keeps the count of 2
        // * n true even for a spec that was not checked.
        for (size_t i = 0; i < n; ++i)
            out.U32(i < spec.nightPalette.size() ? spec.nightPalette[i] : 0);
    }
    Table(out, 72, spec.lineStyles, WriteLine);
    Table(out, 84, spec.areaStyles, WriteArea);
    Table(out, 96, spec.textStyles, WriteText);
    if (!spec.shieldGlyphs.empty()) {
        out.Put32(108, 1);
        // The count is 1 because the whole glyph block is one entry. The loop below writes
        // GLYPH_COUNT records whatever the vector's length, padding with default glyphs.
        out.Put32(112, 1);
        out.Put32(116, uint32_t(out.bytes.size()));
        for (int i = 0; i < GLYPH_COUNT; ++i)
            WriteGlyph(out,
                       i < int(spec.shieldGlyphs.size()) ? spec.shieldGlyphs[i] : ShieldGlyph{});
    }
    Table(out, 120, spec.shieldBoxes, WriteBox);
    return out.bytes;
}

std::vector<uint8_t> BuildRenderFile(const StyleSpec& spec) {
    Out out;
    Header(out);
    out.Reserve(RENDER_DIRECTORY_SIZE);
    // The first slot used here is at 60; the directory bytes from 48 to 59 stay zero.
    Table(out, 60, spec.scaleBands2d, WriteBand);
    Table(out, 72, spec.scaleBands3d, WriteBand);
    Table(out, 84, spec.symbolStyles, WriteSymbol);
    Table(out, 96, spec.scaleStyles, WriteScale);
    Table(out, 108, spec.areaStyleLinks, WriteAreaLink);
    Table(out, 120, spec.textStyleLinks, WriteTextLink);
    Table(out, 132, spec.classLinks, WriteClassLink);
    return out.bytes;
}

// Returns the first problem found, so a spec with several faults reveals them one at a time.
std::string CheckStyleSpec(const StyleSpec& s) {
    // A table exactly at its capacity passes.
    auto over = [](size_t n, int32_t capacity) { return n > size_t(capacity); };
    if (s.dayPalette.size() != s.nightPalette.size() || over(s.dayPalette.size(), 256))
        return "the two palettes need the same size, at most 256";
    if (over(s.lineStyles.size(), STYLE_LINE_CAPACITY) ||
        over(s.areaStyles.size(), STYLE_AREA_CAPACITY) ||
        over(s.textStyles.size(), STYLE_TEXT_CAPACITY) ||
        over(s.shieldBoxes.size(), STYLE_SHIELD_BOX_CAPACITY) ||
        over(s.scaleBands2d.size(), STYLE_BAND_CAPACITY) ||
        over(s.symbolStyles.size(), STYLE_SYMBOL_CAPACITY) ||
        over(s.scaleStyles.size(), STYLE_SCALE_CAPACITY) ||
        over(s.areaStyleLinks.size(), STYLE_AREA_LINK_CAPACITY) ||
        over(s.textStyleLinks.size(), STYLE_TEXT_LINK_CAPACITY) ||
        over(s.classLinks.size(), STYLE_CLASS_LINK_CAPACITY) || over(s.shieldGlyphs.size(), 40))
        return "a table is above its capacity";
    // Also bounds the 3D table, which has no capacity test of its own above.
    if (s.scaleBands3d.size() > s.scaleBands2d.size()) return "more 3D than 2D scale bands";
    const auto colours = long(s.dayPalette.size());
    for (const LineStyle& e : s.lineStyles)
        if (e.colourIndex < 0 || e.colourIndex >= colours)
            return Say("line style colour %ld outside the palette", e.colourIndex);
    for (const AreaStyle& e : s.areaStyles)
        if (e.fillIndex < 0 || e.fillIndex >= colours || e.lineIndex < 0 || e.lineIndex >= colours)
            return Say("area style colour %ld/%ld outside the palette", e.fillIndex, e.lineIndex);
    for (const TextStyle& e : s.textStyles)
        if (e.colourIndex < 0 || e.colourIndex >= colours)
            return Say("text style colour %ld outside the palette", e.colourIndex);
    // With no line styles this is 0, and any scale style or class link is then refused.
    const auto lines = long(s.lineStyles.size());
    for (const ScaleStyle& e : s.scaleStyles) {
        if (e.lineIndex < 0 || e.lineIndex >= lines || e.outlineIndex < 0 ||
            e.outlineIndex >= lines)
            return Say("scale style %ld names a line style outside the table", long(e.styleId));
        if (!IsSystemId(e.styleId) && IsReservedClass(e.styleId % 100))
            return Say("feature %ld has a class the map view keeps for itself", long(e.styleId));
    }
    for (const AreaStyleLink& e : s.areaStyleLinks) {
        if (e.areaStyleIndex < 0 || e.areaStyleIndex >= long(s.areaStyles.size()))
            return Say("area link %ld names no area style", long(e.featureId));
        if (!IsSystemId(e.featureId) && IsReservedClass(e.featureId % 100))
            return Say("area %ld has a class the map view keeps for itself", long(e.featureId));
    }
    for (size_t i = 0; i < s.classLinks.size(); ++i) {
        const ClassLink& e = s.classLinks[i];
        // Equal neighbours fail too, so each code occurs at most once.
        if (i > 0 && s.classLinks[i - 1].code >= e.code) return "class links must ascend";
        if (e.lineStyleIndex < 0 || e.lineStyleIndex >= lines)
            return Say("class link %ld names no line style", long(e.code));
        if (!IsSystemId(e.code) && IsReservedClass(e.code % 100))
            return Say("class %ld is kept by the map view", long(e.code));
    }
    const auto texts = long(s.textStyles.size());
    for (const TextStyleLink& e : s.textStyleLinks)
        if (e.index2d < 0 || e.index2d >= texts || e.index3d < 0 || e.index3d >= texts)
            return Say("text link %ld names no text style", long(e.styleId));
    // With road names on, a road class without a text style is not drawn at all.
    for (int32_t band : s.scaleBands2d) {
        bool found = false;
        // The link must match this very band and style id 1000000. Only 2D bands are looked up; a
        // 3D band needs no such link.
        for (const TextStyleLink& e : s.textStyleLinks)
            found = found || (e.bandId == uint32_t(band) && e.styleId == 1000000);
        if (!found) return Say("band %ld has no road text style", band);
    }
    return "";
}

// Works on its own copy of the file and expects a complete image from the matching builder, since
// directory positions are indexed directly.
std::vector<uint8_t> DamageStyleFile(std::vector<uint8_t> file, bool renderFile,
                                     StyleDamage damage) {
    switch (damage) {
    case DAMAGE_WRONG_MAGIC:
        // The XOR flips the lowest bit of every byte, so all four differ from the real magic.
        PutLe32(&file[44], STYLE_FILE_MAGIC ^ 0x01010101u);
        break;
    case DAMAGE_SHORT_DIRECTORY:
        // Twenty bytes hold one 12-byte slot and only part of the second.
        file.resize(STYLE_HEADER_SIZE + 20);
        break;
    case DAMAGE_MORE_3D_BANDS:
        // 64 and 76 are the count fields of the 2D slot at 60 and the 3D slot at 72. Four 2D bands
        // make the 3D count 5, with no entry added.
        if (renderFile) PutLe32(&file[76], GetLe32(&file[64]) + 1);
        break;
    case DAMAGE_PALETTE_COUNT_600: {
        if (renderFile) break;
        // 300 day and 300 night colours, appended; the directory points at them.
        PutLe32(&file[52], 600);
        // Appending leaves the other tables where their offsets say. The old palette stays in the
        // file, but the directory no longer points at it.
        PutLe32(&file[56], uint32_t(file.size()));
        for (uint32_t i = 0; i < 600; ++i) {
            uint8_t word[4];
            PutLe32(word, i < 300 ? 0x010203u * i : 0xFFFFFFu - i);
            file.insert(file.end(), word, word + 4);
        }
        break;
    }
    case DAMAGE_TRUNCATED_TABLES: {
        // Cut half-way through the last table.
        uint32_t last = 0;
        // Starts at the offset field of the first slot filled through Table and steps one slot at
        // a time. Absent tables have offset 0 and never win; the symbol file's palette slot is not
        // looked at.
        for (uint32_t slot = renderFile ? 68 : 80;
             slot + 4 <= uint32_t(file.size()) && slot < (renderFile ? 144u : 132u); slot += 12)
            last = GetLe32(&file[slot]) > last ? GetLe32(&file[slot]) : last;
        // If the last table starts at 1000 in a file of 1100 bytes, 1050 remain.
        file.resize(last + (file.size() - last) / 2);
        break;
    }
    // The 16-bit sweep ignores field boundaries, so 32-bit fields and palette colours become
    // 0x7FFF7FFF as well. The palette count at 52 keeps its value.
    case DAMAGE_WILD_INDICES:
        // Every 16-bit index field after the directory becomes 0x7FFF, every count 0x7FFFFFFF.
        for (size_t i =
                 (renderFile ? RENDER_DIRECTORY_SIZE : SYMBOL_DIRECTORY_SIZE) + STYLE_HEADER_SIZE;
             i + 2 <= file.size(); i += 2)
            PutLe16(&file[i], 0x7FFF);
        for (uint32_t slot = renderFile ? 64 : 76; slot < (renderFile ? 144u : 132u); slot += 12)
            PutLe32(&file[slot], 0x7FFFFFFF);
        break;
    }
    return file;
}

std::string WriteStyleFiles(const std::string& cardFolder, const StyleSpec& spec) {
    // Checked before any file is opened, so a refused spec leaves the folder as it was.
    std::string problem = CheckStyleSpec(spec);
    if (!problem.empty()) return problem;
    const std::pair<const char*, std::vector<uint8_t>> files[] = {
        {"peltrinonavisymbol.dll", BuildSymbolFile(spec)},
        {"peltrinonavirender.dll", BuildRenderFile(spec)}};
    for (const auto& [name, bytes] : files) {
        std::string path = cardFolder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return "cannot write " + path;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose stands first so that the file is closed even after a short write, and because
        // buffered data may only fail to reach the disk at that point.
        ok = std::fclose(f) == 0 && ok;
        // Stops at the first failure; if that is the second file, the first one has already been
        // replaced.
        if (!ok) return "cannot write " + path;
    }
    return "";
}
