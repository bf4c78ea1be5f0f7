/*
 * Reads the colour schemes, the skin coordinates and the start-up pictures from their files and
 * keeps the first two in global tables. The loaders check the file's counts against the room in
 * those tables, so a damaged count cannot write past them. The coordinate getters decode
 * g_SkinCoords on each call and therefore give zeros until LoadSkinCoordinates has filled it.
 * DrawStartupSplash keeps no table: it walks its file to one picture, reads that into
 * g_ScratchHalfB and draws it.
 */
#include "hmi/skin_files.h"
#include "platform/le_bytes.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/messages.h"
#include "platform/fileio.h"
#include "platform/osadapt.h"
#include "hmi/bitmap_draw.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"

ColourScheme g_ColourSchemes[COLOUR_SCHEME_LIMIT];
int32_t g_ColourSchemeCount;
uint32_t g_ColourFileWord64;
uint8_t g_ColourPalette[128];
uint8_t g_SkinCoords[SKIN_COORDS_BYTES];
int16_t g_ScreenWidth = 800;
int16_t g_ScreenHeight = 480;

namespace {

Stream* OpenResFile(const char* root, const char* name) {
    char path[512];
    std::snprintf(path, sizeof path, "%s%s%s%s%s", root, g_PathSep, "NaviResFile", g_PathSep, name);
    return FileOpen(path, "rb");
}

// Reads `count` items of `size` bytes at `offset` into dest, at most `limit` items; items the
// file does not hold stay as they were.
void ReadArray(Stream* f, uint32_t offset, uint32_t count, uint32_t size, uint32_t limit,
               uint8_t* dest) {
    // The limit also bounds the local buffer: the largest array, 2816 points of 4 bytes, needs
    // 11264 of its 15576 bytes.
    if (count > limit) count = limit;
    if (count == 0) return;
    uint8_t buffer[SKIN_COORDS_BYTES];
    uint32_t got = ReadBytesAt(f, offset, buffer, count * size);
    // Copies whole items only: if 10 bytes of 4-byte items arrive, 8 are copied.
    std::memcpy(dest, buffer, (got / size) * size);
}

} // namespace

// Adds to the schemes already loaded, as the count is not reset here. A missing file or a bad
// magic leaves all the globals unchanged.
int32_t LoadColourSchemes(const char* root) {
    Stream* f = OpenResFile(root, "NaviColor.dll");
    if (f == nullptr) return 0;
    uint8_t head[COLOUR_FILE_HEADER_BYTES] = {};
    uint32_t got = ReadBytesAt(f, 0, head, sizeof head);
    // The magic fills bytes 44 to 47, so at least 48 bytes must have been read before it is
    // compared.
    if (got < 48 || GetLe32(head + 44) != 0x0BF69393u) {
        FileClose(f);
        return -1;
    }
    // Each later word counts only if the header read reaches its end, otherwise it is 0. A file
    // cut off after the magic thus loads with no schemes.
    uint32_t count = got >= 64 ? GetLe32(head + 60) : 0;
    g_ColourFileWord64 = got >= 68 ? GetLe32(head + 64) : 0;
    uint32_t palette = got >= 76 ? GetLe32(head + 72) : 0;
    uint32_t schemes = got >= 84 ? GetLe32(head + 80) : 0;
    std::memset(g_ColourPalette, 0, sizeof g_ColourPalette);
    if (palette != 0) ReadBytesAt(f, palette, g_ColourPalette, sizeof g_ColourPalette);
    // The count is the file's word: the walk ends at the first record the file does not hold.
    static uint8_t record[COLOUR_SCHEME_BYTES];
    for (uint32_t i = 0; i < count; ++i) {
        // Computed in 64 bits so that a large offset or index cannot wrap round to an earlier
        // place in the file.
        uint64_t at = uint64_t(schemes) + uint64_t(i) * COLOUR_SCHEME_BYTES;
        if (at > 0x7FFFFFFFu ||
            ReadBytesAt(f, uint32_t(at), record, COLOUR_SCHEME_BYTES) != COLOUR_SCHEME_BYTES)
            break;
        int16_t id = GetLeI16(record + 2);
        bool known = false;
        for (int32_t k = 0; k < g_ColourSchemeCount; ++k)
            known = known || g_ColourSchemes[k].id == id;
        // The first scheme with an id wins, and later ones with the same id are passed over. With
        // the table full the walk goes on but stores nothing.
        if (known || g_ColourSchemeCount >= COLOUR_SCHEME_LIMIT) continue;
        g_ColourSchemes[g_ColourSchemeCount].id = id;
        std::memcpy(g_ColourSchemes[g_ColourSchemeCount].record, record, COLOUR_SCHEME_BYTES);
        ++g_ColourSchemeCount;
    }
    FileClose(f);
    return 1;
}

int32_t LoadSkinCoordinates(const char* root) {
    Stream* f = OpenResFile(root, "navicrood.dll");
    if (f == nullptr) return 0;
    uint8_t head[COORD_FILE_HEADER_BYTES];
    if (ReadBytesAt(f, 0, head, sizeof head) != sizeof head) {
        FileClose(f);
        return 0;
    }
    // The descriptor is sixteen words, bytes 48 to 111 of the file. Words 0 and 1 are the screen
    // size; the rest hold the arrays' counts and offsets.
    const uint8_t* d = head + 48;
    auto word = [d](int i) { return GetLe32(d + i * 4); };
    // Counts are limited to the room each array has in g_SkinCoords.
    ReadArray(f, word(4), word(2), 4, SKIN_POINTS_LIMIT, g_SkinCoords);
    // Written one point further on, over the first array: item 0 stays from the first, and items
    // from 1 on come from this one as far as it reaches. Starting one later costs one item of
    // room: 4 + 2815 x 4 = 11264.
    ReadArray(f, word(7), word(5), 4, SKIN_POINTS_LIMIT - 1, g_SkinCoords + 4);
    ReadArray(f, word(10), word(8), 16, SKIN_ITEMS_C_LIMIT, g_SkinCoords + SKIN_ITEMS_C_OFFSET);
    // This array's offset is in word 15, not two words after its count as with the others.
    ReadArray(f, word(15), word(11), 28, SKIN_LIST_AREAS_LIMIT,
              g_SkinCoords + SKIN_LIST_AREAS_OFFSET);
    g_ScreenWidth = int16_t(word(0) & 0xFFFF);
    g_ScreenHeight = int16_t(word(1) & 0xFFFF);
    FileClose(f);
    return 1;
}

int32_t GetSkinCoordPoint(int32_t item, int16_t* x, int16_t* y) {
    if (item < 0 || item >= SKIN_POINTS_LIMIT) return 0;
    *x = GetLeI16(g_SkinCoords + item * 4);
    *y = GetLeI16(g_SkinCoords + item * 4 + 2);
    return 1;
}

// Takes four values from the start of the 28-byte record and the row gap from byte 16. The last
// record ends at 13616 + 70 x 28 = 15576, the end of the table.
int32_t GetSkinListArea(int32_t item, SkinListArea* out) {
    if (item < 0 || item >= SKIN_LIST_AREAS_LIMIT) return 0;
    const uint8_t* p = g_SkinCoords + SKIN_LIST_AREAS_OFFSET + item * 28;
    *out = {GetLeI16(p), GetLeI16(p + 2), GetLeI16(p + 4), GetLeI16(p + 6), GetLeI16(p + 16)};
    return 1;
}

// The file is a count, then for each picture a 20-byte header followed by its data, if it has any.
// Without an index, the wanted picture is found by stepping over those before it.
int32_t DrawStartupSplash(int32_t which) {
    char path[512];
    std::snprintf(path, sizeof path, "%s\\%s\\%s", GetProgramDir(), "NaviResFile",
                  "StartUpRes.dll");
    Stream* f = FileOpen(path, "rb");
    if (f == nullptr) return -1;
    uint8_t b[STARTUP_PICTURE_HEADER_BYTES];
    int32_t count = 0;
    if (ReadBytesAt(f, 0, b, 4) == 4) count = int32_t(GetLe32(b));
    if (count <= 0) {
        FileClose(f);
        return -2;
    }
    bool landscape = g_NaviConfig.ScreenWidth > g_NaviConfig.ScreenHeight;
    // Landscape uses pictures 4 and 6, portrait 0 and 2; a square screen counts as portrait.
    int32_t target = which != 0 ? (landscape ? 6 : 2) : (landscape ? 4 : 0);
    uint64_t at = 4;
    // Stays -4 when the walk ends before the target.
    int32_t result = -4;
    uint32_t w = 0, h = 0, size = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (at > 0x7FFFFFFFu || ReadBytesAt(f, uint32_t(at), b, sizeof b) != sizeof b) break;
        // From here at points to this picture's data, which the read after the loop relies on.
        at += sizeof b;
        w = GetLe32(b + 4);
        h = GetLe32(b + 8);
        size = GetLe32(b + 12);
        bool hasData = GetLe32(b + 16) == 1;
        if (i == target) {
            result = hasData ? 0 : -3;
            break;
        }
        // A picture without data takes up just its header, whatever size it states.
        if (hasData) at += size;
    }
    if (result == 0) {
        // The size must be the picture's own and fit the scratch half it is read into.
        if (g_ScratchHalfB == nullptr || size > STARTUP_PICTURE_LIMIT || w == 0 || h == 0 ||
            uint64_t(w) * h * 2 != size)
            result = -5;
        else if (ReadBytesAt(f, uint32_t(at), g_ScratchHalfB, size) != size)
            result = -6;
        else
            DrawPackedPixelBlock(0, 0, int32_t(w), int32_t(h),
                                 reinterpret_cast<uintptr_t>(g_ScratchHalfB), -1,
                                 GetDisplaySurface(), 0);
    }
    FileClose(f);
    return result;
}
