// Reading the symbol and render files into the style tables, and the built-in defaults.
#include "core/navcontext.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "render/render_result.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Only a failure to open moves on to the second name. A first file that opens but is refused for
// its magic or directory ends the attempt.
const char* const SYMBOL_FILE_NAMES[2] = {"peltrinonavisymbol.dll", "symbol.dll"};
const char* const RENDER_FILE_NAMES[2] = {"peltrinonavirender.dll", "render.dll"};

namespace {

// Entries of the fixed-size symbol tables that the file (or the defaults) filled, for the log.
struct FilledEntries {
    int32_t palette, lines, areas, texts;
};
// Shared by the symbol loader and InstallStyleDefaults, which write it, and LogCounts, which reads
// it. The lookups do not depend on it.
FilledEntries s_Filled;

// One 12-byte directory entry of three little-endian words. The offset counts from the start of
// the file, and a present value below 1 marks the table as absent.
struct TableSlot {
    int32_t present;
    int32_t count;
    uint32_t offset;
};

// The callers give positions from the start of the file, while dir begins after the header, hence
// the subtraction. The position must lie past the header and leave 12 bytes inside dir, as nothing
// is checked here.
TableSlot SlotAt(const uint8_t* dir, uint32_t fileOffset) {
    const uint8_t* p = dir + (fileOffset - STYLE_HEADER_SIZE);
    return {GetLeI32(p), GetLeI32(p + 4), GetLe32(p + 8)};
}

// The path is kept beside the stream because LoadStyle logs it even when nothing could be opened.
// LoadStyle also closes the stream.
struct OpenedStyle {
    Stream* stream = nullptr;
    char path[300] = {};
};

// The maker-named file first, then the plain name, in the program folder.
bool OpenStyleFile(const char* given, const char* const names[2], OpenedStyle* out) {
    // A given path is the only one tried; there is no fallback to the program folder.
    if (given != nullptr) {
        std::snprintf(out->path, sizeof out->path, "%s", given);
        out->stream = FileOpen(out->path, "rb");
        return out->stream != nullptr;
    }
    // No null check is needed: LoadStyle has already found a view through this same context.
    const NavContext* nav = GetNavContext();
    for (int i = 0; i < 2; ++i) {
        std::snprintf(out->path, sizeof out->path, "%s%s%s", nav->programFolder, "\\", names[i]);
        out->stream = FileOpen(out->path, "rb");
        if (out->stream != nullptr) return true;
    }
    // From here the path only serves the log line, so it names both files that were tried.
    std::snprintf(out->path, sizeof out->path, "%s or %s", names[0], names[1]);
    return false;
}

// Reads the header and the directory; 0 or a STYLE_ code.
int32_t ReadHead(Stream* s, uint8_t* dir, uint32_t dirSize) {
    uint8_t head[STYLE_HEADER_SIZE] = {};
    // The count read is not looked at. The buffer starts zeroed, so after a short read the magic
    // comparison still works on defined bytes.
    ReadBytesAt(s, 0, head, sizeof head);
    if (GetLe32(head + 44) != STYLE_FILE_MAGIC) return STYLE_BAD_MAGIC;
    // A partial directory is refused because the callers zero dir first: the slots beyond the cut
    // would read as present 0 and pass for tables the file leaves out.
    if (ReadBytesAt(s, STYLE_HEADER_SIZE, dir, dirSize) != dirSize) return STYLE_BAD_DIRECTORY;
    return 0;
}

// Reads up to `capacity` entries of one table into `bytes`; the number of whole entries read,
// or -1 when the table is absent (not present, no entries, or its offset cannot be reached).
int32_t ReadTable(Stream* s, const TableSlot& slot, uint32_t entryBytes, int32_t capacity,
                  std::vector<uint8_t>* bytes, int32_t* wanted) {
    *wanted = 0;
    if (slot.present < 1 || slot.count < 1) return -1;
    // Only tests that the offset can be reached; the read below is given the offset again.
    if (FileSeek(s, int32_t(slot.offset), SEEK_SET) != 0) return -1;
    *wanted = slot.count < capacity ? slot.count : capacity;
    // Sized for the full request and zero-filled, so whatever a short read does not deliver stays
    // zero.
    bytes->assign(size_t(*wanted) * entryBytes, 0);
    uint32_t got = ReadBytesAt(s, slot.offset, bytes->data(), uint32_t(bytes->size()));
    // The division drops a partial last entry: 100 bytes of 12-byte entries count as 8. A result
    // of 0 means the table is there but not one whole entry came, which callers keep apart from
    // -1.
    return int32_t(got / entryBytes);
}

// The decoders pick each value from a fixed little-endian offset of the file record, so struct
// padding and the machine's byte order play no part. The values in the braces must follow the
// field order of the struct, and the offsets must stay inside the entry size given to LoadTable.
void DecodeLine(const uint8_t* p, LineStyle* e) {
    *e = {GetLeI16(p), GetLeI16(p + 2), GetLeI16(p + 4), GetLeI16(p + 6)};
}
void DecodeArea(const uint8_t* p, AreaStyle* e) {
    *e = {GetLeI16(p), GetLeI16(p + 2), GetLeI16(p + 4), GetLe16(p + 6), GetLe32(p + 8)};
}
void DecodeText(const uint8_t* p, TextStyle* e) {
    *e = {GetLeI16(p), GetLeI16(p + 2), GetLe16(p + 4), GetLeI16(p + 6)};
}
void DecodeGlyph(const uint8_t* p, ShieldGlyph* e) {
    *e = {GetLe16(p), GetLe16(p + 2), GetLe32(p + 4)};
}
void DecodeBox(const uint8_t* p, ShieldBox* e) {
    *e = {GetLe16(p),     GetLe16(p + 2),  GetLe16(p + 4), GetLe16(p + 6),
          GetLe16(p + 8), GetLe16(p + 10), GetLe32(p + 12)};
}
void DecodeBand(const uint8_t* p, int32_t* e) {
    *e = GetLeI32(p);
}
// A 24-byte record: the code, three 4-byte symbol ids, three 2-byte sizes and a last halfword. Ids
// and sizes are paired by index, so symbol[1] belongs with size[1].
void DecodeSymbol(const uint8_t* p, SymbolStyle* e) {
    *e = {GetLe32(p),
          {GetLe32(p + 4), GetLe32(p + 8), GetLe32(p + 12)},
          {GetLe16(p + 16), GetLe16(p + 18), GetLe16(p + 20)},
          GetLe16(p + 22)};
}
void DecodeScale(const uint8_t* p, ScaleStyle* e) {
    *e = {GetLe32(p),       GetLe32(p + 4),   GetLeI16(p + 8),
          GetLeI16(p + 10), GetLeI16(p + 12), GetLeI16(p + 14)};
}
void DecodeAreaLink(const uint8_t* p, AreaStyleLink* e) {
    *e = {GetLe32(p), GetLeI16(p + 4), GetLeI16(p + 6)};
}
void DecodeTextLink(const uint8_t* p, TextStyleLink* e) {
    *e = {GetLe32(p), GetLe32(p + 4), GetLeI16(p + 8), GetLeI16(p + 10)};
}
void DecodeClassLink(const uint8_t* p, ClassLink* e) {
    *e = {GetLe32(p), GetLeI16(p + 4), GetLeI16(p + 6)};
}

// One table: cleared, read, decoded. Returns the entries read, -1 when absent.
template <class Entry>
int32_t LoadTable(Stream* s, const TableSlot& slot, uint32_t entryBytes, Entry* table,
                  int32_t capacity, void (*decode)(const uint8_t*, Entry*), int32_t* wanted) {
    std::vector<uint8_t> bytes;
    int32_t got = ReadTable(s, slot, entryBytes, capacity, &bytes, wanted);
    // Leaves before the clearing below, so an absent table keeps the contents it had.
    if (got < 0) return -1;
    // Clears to the full capacity, not just the entries read, so that nothing of a longer table
    // loaded earlier remains behind the new entries.
    std::memset(static_cast<void*>(table), 0, sizeof(Entry) * size_t(capacity));
    for (int32_t i = 0; i < got; ++i)
        decode(bytes.data() + size_t(i) * entryBytes, &table[i]);
    return got;
}

// Render tables count only when read whole.
int16_t WholeCount(int32_t got, int32_t wanted) {
    // With 24 entries wanted and 23 read the count becomes 0, and the lookups search none of them
    // although they are decoded. The wanted number is already capped at the table's capacity, so a
    // file with more entries than fit still counts as whole.
    return int16_t(got >= 1 && got == wanted ? got : 0);
}

MapDrawContext* View() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->mapDraw : nullptr;
}

// Only a bad header or directory makes the load fail. An absent table keeps its earlier contents
// and the result is still 0, so the callers do not install the defaults for it.
int32_t LoadSymbolStream(MapDrawContext* ctx, Stream* s) {
    uint8_t dir[SYMBOL_DIRECTORY_SIZE] = {};
    int32_t result = ReadHead(s, dir, sizeof dir);
    if (result != 0) return result;
    StyleTables& t = ctx->styles;
    int32_t wanted = 0;
    s_Filled = {};
    // The palette does not go through LoadTable because one table in the file fills two arrays,
    // the day colours first and the night colours after them.
    const int32_t palettePresent = GetLeI32(dir + 0), paletteCount = GetLeI32(dir + 4);
    const uint32_t paletteOffset = GetLe32(dir + 8);
    if (palettePresent > 0 && paletteCount >= 1 &&
        FileSeek(s, int32_t(paletteOffset), SEEK_SET) == 0) {
        std::memset(t.dayPalette, 0, sizeof t.dayPalette);
        std::memset(t.nightPalette, 0, sizeof t.nightPalette);
        // Half of the entries belong to each palette: a count of 10 gives n = 5, with colours 0 to
        // 4 for day and 5 to 9 for night. An odd last colour is dropped, and the cap keeps n
        // within STYLE_PALETTE_SIZE.
        const int32_t n =
            (paletteCount < 2 * STYLE_PALETTE_SIZE ? paletteCount : 2 * STYLE_PALETTE_SIZE) / 2;
        std::vector<uint8_t> bytes(size_t(n) * 8, 0);
        uint32_t got = ReadBytesAt(s, paletteOffset, bytes.data(), uint32_t(bytes.size())) / 4;
        for (int32_t i = 0; i < n; ++i) {
            // Both tests matter after a short read. With n = 5 and 7 colours read, all five day
            // colours and night colours 0 and 1 are set, and the other night colours stay zero.
            if (uint32_t(i) < got) t.dayPalette[i] = GetLe32(&bytes[size_t(i) * 4]);
            if (uint32_t(n + i) < got) t.nightPalette[i] = GetLe32(&bytes[size_t(n + i) * 4]);
        }
        // Counts the day colours only, as the log prints the palette as two of the same size.
        s_Filled.palette = got < uint32_t(n) ? int32_t(got) : n;
    }
    // Turns the -1 of an absent table into 0 for the log.
    auto filled = [](int32_t got) { return got > 0 ? got : 0; };
    s_Filled.lines = filled(LoadTable(s, SlotAt(dir, 72), LINE_STYLE_BYTES, t.lineStyles,
                                      STYLE_LINE_CAPACITY, DecodeLine, &wanted));
    s_Filled.areas = filled(LoadTable(s, SlotAt(dir, 84), AREA_STYLE_BYTES, t.areaStyles,
                                      STYLE_AREA_CAPACITY, DecodeArea, &wanted));
    s_Filled.texts = filled(LoadTable(s, SlotAt(dir, 96), TEXT_STYLE_BYTES, t.textStyles,
                                      STYLE_TEXT_CAPACITY, DecodeText, &wanted));
    // The glyph table is one block of 40 entries.
    TableSlot glyphs = SlotAt(dir, 108);
    if (glyphs.count > 1) glyphs.count = 1;
    std::vector<uint8_t> bytes;
    // The whole block is passed as a single entry with capacity 1, so the result is 1 for a full
    // block and 0 for a short one.
    int32_t got = ReadTable(s, glyphs, GLYPH_COUNT * SHIELD_GLYPH_BYTES, 1, &bytes, &wanted);
    if (got >= 0) {
        std::memset(t.shieldGlyphs, 0, sizeof t.shieldGlyphs);
        // The buffer has the size of a full block whatever was read, so glyphs beyond a short read
        // are decoded from zeros.
        uint32_t whole = uint32_t(bytes.size()) / SHIELD_GLYPH_BYTES;
        for (uint32_t i = 0; i < whole && i < GLYPH_COUNT; ++i)
            DecodeGlyph(&bytes[i * SHIELD_GLYPH_BYTES], &t.shieldGlyphs[i]);
        ctx->shieldGlyphBlockCount = 1;
    }
    const TableSlot boxes = SlotAt(dir, 120);
    // The count stored is the number wanted, not the number read. FindShieldBox splits the table
    // into thirds by it, so a smaller count would move the boundaries between the kinds; boxes
    // that were not read stay zeroed.
    if (LoadTable(s, boxes, SHIELD_BOX_BYTES, t.shieldBoxes, STYLE_SHIELD_BOX_CAPACITY, DecodeBox,
                  &wanted) >= 0)
        ctx->shieldBoxCount = int16_t(wanted);
    return 0;
}

int32_t LoadRenderStream(MapDrawContext* ctx, Stream* s) {
    uint8_t dir[RENDER_DIRECTORY_SIZE] = {};
    int32_t result = ReadHead(s, dir, sizeof dir);
    if (result != 0) return result;
    StyleTables& t = ctx->styles;
    MapDrawParams& draw = ctx->drawParams;
    const TableSlot bands2d = SlotAt(dir, 60), bands3d = SlotAt(dir, 72);
    // Tested before any table is loaded, so a refused file leaves the tables as they were. The raw
    // counts from the directory are compared, before any cap: 14 bands against 13 are refused.
    if (bands3d.count > bands2d.count) return STYLE_MORE_3D_THAN_2D_BANDS;
    // Each LoadTable call overwrites both values, so a count has to be stored before the next
    // table is loaded.
    int32_t wanted = 0, got = 0;
    got = LoadTable(s, bands2d, 4, t.scaleBands2d, STYLE_BAND_CAPACITY, DecodeBand, &wanted);
    // An absent table (-1) keeps its old count, in step with its untouched contents; a short one
    // sets the count to 0.
    if (got >= 0) draw.scaleBandCount2d = WholeCount(got, wanted);
    got = LoadTable(s, bands3d, 4, t.scaleBands3d, STYLE_BAND_CAPACITY, DecodeBand, &wanted);
    if (got >= 0) draw.scaleBandCount3d = WholeCount(got, wanted);
    got = LoadTable(s, SlotAt(dir, 84), SYMBOL_STYLE_BYTES, t.symbolStyles, STYLE_SYMBOL_CAPACITY,
                    DecodeSymbol, &wanted);
    if (got >= 0) ctx->symbolStyleCount = WholeCount(got, wanted);
    got = LoadTable(s, SlotAt(dir, 96), SCALE_STYLE_BYTES, t.scaleStyles, STYLE_SCALE_CAPACITY,
                    DecodeScale, &wanted);
    if (got >= 0) ctx->scaleStyleCount = WholeCount(got, wanted);
    got = LoadTable(s, SlotAt(dir, 108), AREA_LINK_BYTES, t.areaStyleLinks,
                    STYLE_AREA_LINK_CAPACITY, DecodeAreaLink, &wanted);
    if (got >= 0) ctx->areaStyleLinkCount = WholeCount(got, wanted);
    got = LoadTable(s, SlotAt(dir, 120), TEXT_LINK_BYTES, t.textStyleLinks,
                    STYLE_TEXT_LINK_CAPACITY, DecodeTextLink, &wanted);
    if (got >= 0) ctx->textStyleLinkCount = WholeCount(got, wanted);
    // FindClassLink searches this table by halving and nothing here sorts it, so the file must
    // hold the codes in ascending order.
    got = LoadTable(s, SlotAt(dir, 132), CLASS_LINK_BYTES, t.classLinks, STYLE_CLASS_LINK_CAPACITY,
                    DecodeClassLink, &wanted);
    if (got >= 0) ctx->classLinkCount = WholeCount(got, wanted);
    return 0;
}

const char* ReasonText(int32_t result) {
    switch (result) {
    case STYLE_OPEN_FAILED:
        return "not found";
    case STYLE_BAD_MAGIC:
        return "wrong magic";
    case STYLE_BAD_DIRECTORY:
        return "short directory";
    case STYLE_MORE_3D_THAN_2D_BANDS:
        return "more 3D than 2D scale bands";
    default:
        return "no map view";
    }
}

int32_t LoadStyle(const char* path, const char* const names[2],
                  int32_t (*load)(MapDrawContext*, Stream*), const char* what) {
    MapDrawContext* ctx = View();
    // Leaves before a file is opened, and without a log line.
    if (ctx == nullptr) return STYLE_NO_CONTEXT;
    OpenedStyle file;
    int32_t result = STYLE_OPEN_FAILED;
    if (OpenStyleFile(path, names, &file)) {
        result = load(ctx, file.stream);
        // Closed whether the load succeeded or not, so the load functions must not keep the
        // stream.
        FileClose(file.stream);
    }
    if (result != 0)
        RunLog("map style: %s file %s: %s", what, file.path, ReasonText(result));
    else
        RunLog("map style: %s file %s", what, file.path);
    return result;
}

// The palette, line, area and text tables have their fill numbers in s_Filled; the other numbers
// are the counts kept in the context. The casts give each %d a plain int.
void LogCounts(const MapDrawContext* ctx) {
    RunLog("map style tables: palettes 2x%d, line styles %d, area styles %d, text styles %d, "
           "shield glyph blocks %d, shield boxes %d, 2D bands %d, 3D bands %d, symbol styles %d, "
           "scale styles %d, area links %d, text links %d, class links %d",
           int(s_Filled.palette), int(s_Filled.lines), int(s_Filled.areas), int(s_Filled.texts),
           int(ctx->shieldGlyphBlockCount), int(ctx->shieldBoxCount),
           int(ctx->drawParams.scaleBandCount2d), int(ctx->drawParams.scaleBandCount3d),
           int(ctx->symbolStyleCount), int(ctx->scaleStyleCount), int(ctx->areaStyleLinkCount),
           int(ctx->textStyleLinkCount), int(ctx->classLinkCount));
}

} // namespace

// With a null path the two symbol names are tried in the program folder. The result is 0 or a
// STYLE_ code, and a failure installs no defaults by itself.
int32_t LoadSymbolFile(const char* path) {
    return LoadStyle(path, SYMBOL_FILE_NAMES, LoadSymbolStream, "symbol");
}

int32_t LoadRenderFile(const char* path) {
    return LoadStyle(path, RENDER_FILE_NAMES, LoadRenderStream, "render");
}

// Overwrites the first entries of the tables without clearing the rest, so entries a file loaded
// further on remain. The context must not be null.
void InstallStyleDefaults(MapDrawContext* ctx) {
    StyleTables& t = ctx->styles;
    // Takes the larger number because later entries survive: 3 palette colours become 5, while 200
    // stay 200.
    s_Filled.palette = s_Filled.palette > 5 ? s_Filled.palette : 5;
    s_Filled.lines = s_Filled.lines > 7 ? s_Filled.lines : 7;
    s_Filled.areas = s_Filled.areas > 1 ? s_Filled.areas : 1;
    s_Filled.texts = s_Filled.texts > 1 ? s_Filled.texts : 1;
    static const uint32_t palette[5] = {0xFF00FF, 0xC28770, 0x39CEA6, 0xCE8D00, 0xFFFFFF};
    for (int i = 0; i < 5; ++i)
        t.dayPalette[i] = t.nightPalette[i] = palette[i];
    // Pairs of colour index and width. The indexes run from 0 to 4 and so stay within the five
    // colours set above.
    static const int16_t lines[7][2] = {{0, 5}, {1, 5}, {2, 5}, {3, 9}, {3, 15}, {0, 15}, {4, 1}};
    for (int i = 0; i < 7; ++i) {
        t.lineStyles[i].colourIndex = lines[i][0];
        t.lineStyles[i].width = lines[i][1];
    }
    t.lineStyles[6].styleWord = 1;
    t.areaStyles[0].fillIndex = 0;
    t.areaStyles[0].lineIndex = 0;
    t.textStyles[0] = {3, 0, 0, int16_t(0xFFFF)};
    t.shieldBoxes[0] = {0, 20, 0, 0, 16, 16, 0xFFFFFFFFu};
    static const int32_t bands2d[13] = {2500,     5000,     10000,    20000,   40000,
                                        80000,    200000,   500000,   1000000, 5000000,
                                        15000000, 50000000, 102400000};
    static const int32_t bands3d[13] = {450,   850,   1500,  2700,   4800,   8500,  15200,
                                        27000, 48000, 85500, 152200, 271000, 482400};
    // Copies 13 values, so STYLE_BAND_CAPACITY must not be smaller, and the two counts below have
    // to change together with the arrays.
    std::memcpy(t.scaleBands2d, bands2d, sizeof bands2d);
    std::memcpy(t.scaleBands3d, bands3d, sizeof bands3d);
    ctx->drawParams.scaleBandCount2d = 13;
    ctx->drawParams.scaleBandCount3d = 13;
    t.symbolStyles[0] = {0, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {16, 20, 24}, 0};
    ctx->symbolStyleCount = 1;
    // The 2500 in the last row equals bands2d[0], the limit the lookups use as the id of band 0,
    // so the two values belong together.
    static const ScaleStyle scales[7] = {{0, 0, 1, 1, 11, 2},     {10008, 0, 0, 1, 11, 2},
                                         {10009, 0, 2, 2, 11, 2}, {10001, 0, 0, 1, 11, 2},
                                         {20006, 0, 3, 5, 11, 2}, {5, 0, 6, 6, 11, 2},
                                         {0, 2500, 1, 1, 11, 2}};
    std::memcpy(t.scaleStyles, scales, sizeof scales);
    ctx->scaleStyleCount = 7;
    // The -1 is an index GetStyleRecord refuses, so FindAreaStyleByFeature returns null and the
    // callers use their own colours.
    t.areaStyleLinks[0] = {0, -1, 0};
    ctx->areaStyleLinkCount = 1;
    t.textStyleLinks[0] = {0, 20007, 0, 0};
    ctx->textStyleLinkCount = 1;
    t.classLinks[0] = {0, 0, 0};
    ctx->classLinkCount = 1;
}

int32_t LoadStyleFiles() {
    MapDrawContext* ctx = View();
    if (ctx == nullptr) return 0;
    // Cleared here because a symbol file that cannot be opened never reaches the reset in
    // LoadSymbolStream, and the log would show the numbers of an earlier load.
    s_Filled = {};
    // If the symbol file fails, the render file is not tried. One failure is enough to lay the
    // defaults over both sets of tables, even when the symbol file had loaded.
    if (LoadSymbolFile(nullptr) != 0 || LoadRenderFile(nullptr) != 0) {
        InstallStyleDefaults(ctx);
        RunLog("map style: built-in defaults in use");
    }
    LogCounts(ctx);
    // Also 0 when the defaults are in use; only the log tells the two cases apart.
    return 0;
}

// Unlike LoadStyleFiles it reports the fallback: -1 means there is no view or the defaults were
// installed. A null path counts as a failed load, and neither file is opened if one of the two is
// null.
int32_t LoadStyleFilesFrom(const char* symbolPath, const char* renderPath) {
    MapDrawContext* ctx = View();
    if (ctx == nullptr) return -1;
    if (symbolPath == nullptr || renderPath == nullptr || LoadSymbolFile(symbolPath) != 0 ||
        LoadRenderFile(renderPath) != 0) {
        InstallStyleDefaults(ctx);
        return -1;
    }
    return 0;
}
