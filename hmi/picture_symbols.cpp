/*
 * Serves small pictures by kind and id from one open file, and draws them. Opening checks the
 * magic, sets up the cache buffer and loads one index per kind. A lookup then tries the cache,
 * next the index, and last reads the packed bytes into one scratch half and inflates them into the
 * scratch buffer. The file handle, indexes, cache and scratch area are shared state with no lock
 * taken here, and a returned pointer leads into the cache or the scratch area, so callers use the
 * pixels at once and never free them.
 */
#include "hmi/picture_symbols.h"

#include <cstdio>
#include <cstring>

#include "core/frame_state.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "hmi/bitmap_draw.h"
#include "gfx/gfx_surface.h"
#include "hmi/resource_file.h"

SymbolCacheSlot g_SymbolCache[SYMBOL_CACHE_SLOTS];

namespace {

Stream* s_File;
uint32_t s_FileSize;
PictureSymbolRow* s_Rows[PICTURE_SYMBOL_KINDS];
int32_t s_RowCount[PICTURE_SYMBOL_KINDS];
uint8_t* s_CacheBuffer;

void FreeIndexes() {
    for (int32_t k = 0; k < PICTURE_SYMBOL_KINDS; ++k) {
        if (s_Rows[k] != nullptr) MemFree(s_Rows[k]);
        s_Rows[k] = nullptr;
        s_RowCount[k] = 0;
    }
}

// The rows of one kind, read field by field. A count whose rows do not lie inside the file
// loads nothing: the kind then misses every lookup.
void LoadRows(int32_t kind, const uint8_t* directory) {
    // Directory bytes 0 to 3 are not read; the count is at 4 and the file offset of the rows at 8.
    int32_t count = GetLeI32(directory + 4);
    uint32_t offset = GetLe32(directory + 8);
    if (count <= 0) return;
    // Widened to 64 bits so that a huge count or offset cannot wrap round and pass the size check.
    // Once it passes, the 32-bit sums below cannot overflow either.
    uint64_t bytes = uint64_t(count) * PICTURE_SYMBOL_ROW_BYTES;
    if (uint64_t(offset) + bytes > s_FileSize) return;
    auto* rows =
        static_cast<PictureSymbolRow*>(MemAlloc(uint32_t(count) * sizeof(PictureSymbolRow)));
    if (rows == nullptr) return;
    uint8_t raw[PICTURE_SYMBOL_ROW_BYTES];
    for (int32_t i = 0; i < count; ++i) {
        if (ReadBytesAt(s_File, offset + uint32_t(i) * PICTURE_SYMBOL_ROW_BYTES, raw, sizeof raw) !=
            sizeof raw) {
            MemFree(rows);
            return;
        }
        rows[i] = {GetLe32(raw), GetLeI16(raw + 4), GetLeI16(raw + 6), GetLe32(raw + 8),
                   GetLe32(raw + 12)};
    }
    // Stored only after the last row was read, so a kind has either its whole index or none.
    s_Rows[kind] = rows;
    s_RowCount[kind] = count;
}

// Binary search on ids compared as signed numbers: the file must sort them that way, with
// 0x80000000 and above ahead of 0. A kind without rows gives null. The caller checks that kind is
// in range.
const PictureSymbolRow* FindRow(uint32_t kind, uint32_t id) {
    const PictureSymbolRow* rows = s_Rows[kind];
    int32_t low = 0, high = s_RowCount[kind] - 1;
    while (rows != nullptr && low <= high) {
        int32_t middle = (low + high) / 2;
        int32_t at = int32_t(rows[middle].id);
        if (at == int32_t(id)) return &rows[middle];
        if (at < int32_t(id))
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// Kinds 0 to 3 take 3 bytes a pixel, 4 and 5 take 2: a 20 by 20 picture needs 1,200 or 800 bytes.
uint32_t BytesPerPixel(uint32_t kind) {
    return kind >= 4 ? 2 : 3;
}

// The slot a new picture goes to: the oldest, or the first empty one; every slot passed over
// grows older (slot 0 never does).
SymbolCacheSlot* ChooseSlot() {
    int32_t candidate = 0;
    uint32_t best = g_SymbolCache[0].age;
    for (int32_t i = 1; i < SYMBOL_CACHE_SLOTS; ++i) {
        SymbolCacheSlot& slot = g_SymbolCache[i];
        // Strictly greater, so the lowest slot wins a tie: ages 0, 4, 6, 6 pick slot 2. Slot 0
        // stays at age 0 and is picked only when the other slots are all in use and at age 0.
        if (slot.age > best) {
            candidate = i;
            best = slot.age;
        }
        if (slot.id == 0) {
            candidate = i;
            break;
        }
        ++slot.age;
    }
    return &g_SymbolCache[candidate];
}

} // namespace

int32_t OpenPictureSymbolFile(const char* root) {
    ClosePictureSymbolFile();
    char path[300];
    std::snprintf(path, sizeof path, "%s\\peltrinopicsymbol.dll", root != nullptr ? root : "");
    s_File = FileOpen(path, "rb");
    if (s_File == nullptr) {
        RunLog("picture symbols: %s not found", path);
        return -1;
    }
    s_FileSize = 0;
    if (FileSeek(s_File, 0, SEEK_END) == 0) {
        // If the size cannot be found it stays 0, and then no index passes its range check.
        int32_t end = FileTell(s_File);
        s_FileSize = end > 0 ? uint32_t(end) : 0;
    }
    uint8_t header[PICTURE_SYMBOL_HEADER_BYTES] = {};
    // The magic is the last word of the first 48 bytes. On a mismatch the file stays open until
    // the next open or close, but no index is loaded.
    if (ReadBytesAt(s_File, 0, header, 48) != 48 || GetLe32(header + 44) != PICTURE_SYMBOL_MAGIC) {
        RunLog("picture symbols: %s: wrong magic", path);
        return 1;
    }
    std::memset(g_SymbolCache, 0, sizeof g_SymbolCache);
    s_CacheBuffer = static_cast<uint8_t*>(MemAlloc(SYMBOL_CACHE_SLOTS * SYMBOL_SLOT_BYTES));
    if (s_CacheBuffer != nullptr)
        for (int32_t i = 0; i < SYMBOL_CACHE_SLOTS; ++i)
            g_SymbolCache[i].data = s_CacheBuffer + SYMBOL_SLOT_BYTES * uint32_t(i);
    // A file cut inside its directories loads no index: every lookup misses.
    if (ReadBytesAt(s_File, 48, header + 48, PICTURE_SYMBOL_HEADER_BYTES - 48) !=
        PICTURE_SYMBOL_HEADER_BYTES - 48) {
        RunLog("picture symbols: %s: short directory", path);
        return 0;
    }
    // Directories start at byte 60, 12 bytes each: d = 0 is kind 5 at 60, d = 1 is kind 0 at 72,
    // and d = 5 is kind 3 at 120, ending at 132.
    for (int32_t d = 0; d < PICTURE_SYMBOL_KINDS; ++d)
        LoadRows(PICTURE_SYMBOL_FILE_KINDS[d], header + 60 + 12 * d);
    RunLog("picture symbols: %s, symbols of kinds 0..5: %d %d %d %d %d %d", path, s_RowCount[0],
           s_RowCount[1], s_RowCount[2], s_RowCount[3], s_RowCount[4], s_RowCount[5]);
    return 0;
}

int32_t ClosePictureSymbolFile() {
    FreeIndexes();
    if (s_File != nullptr) FileClose(s_File);
    s_File = nullptr;
    s_FileSize = 0;
    if (s_CacheBuffer != nullptr) MemFree(s_CacheBuffer);
    s_CacheBuffer = nullptr;
    // The slots point into the buffer just freed, so they are cleared with it.
    std::memset(g_SymbolCache, 0, sizeof g_SymbolCache);
    return 0;
}

int32_t PictureSymbolRowCount(uint32_t kind) {
    return kind < uint32_t(PICTURE_SYMBOL_KINDS) ? s_RowCount[kind] : 0;
}

const uint8_t* LoadPictureSymbol(uint32_t kind, uint32_t id, int16_t* width, int16_t* height) {
    for (SymbolCacheSlot& slot : g_SymbolCache) {
        if (slot.kind != kind || slot.id != id) continue;
        // A hit makes the slot young again. It needs neither the file nor the scratch area, so
        // cached pictures are still found while g_CardFreeze is above 0.
        slot.age = 0;
        *width = slot.width;
        *height = slot.height;
        return slot.data;
    }
    if (s_File == nullptr || kind >= uint32_t(PICTURE_SYMBOL_KINDS) || g_CardFreeze > 0 ||
        g_ScratchBuffer == nullptr)
        return nullptr;
    const PictureSymbolRow* row = FindRow(kind, id);
    if (row == nullptr || row->width < 0 || row->height < 0) return nullptr;
    // The packed bytes must lie in the file and fit the scratch half they are read into.
    uint32_t packed = row->packedSize;
    if (packed == 0 || packed > SYMBOL_PACKED_LIMIT || uint64_t(row->offset) + packed > s_FileSize)
        return nullptr;
    if (ReadBytesAt(s_File, row->offset, g_ScratchHalfB, packed) != packed) return nullptr;
    // Goes in as the room available and comes back as the inflated length, which the checks below
    // rely on.
    uint32_t size = SCRATCH_HALF_BYTES;
    if (LockedUncompress(g_ScratchBuffer, &size, g_ScratchHalfB, packed) != 0) return nullptr;
    // A picture whose pixels its stream does not hold is never drawn or cached.
    uint64_t needed = uint64_t(row->width) * uint64_t(row->height) * BytesPerPixel(kind);
    if (size < needed) return nullptr;
    *width = row->width;
    *height = row->height;
    // Exactly 5,000 bytes is already too large: 50 by 50 at 2 bytes a pixel is not cached, 49 by
    // 50 (4,900) can be.
    if (size >= SYMBOL_SLOT_BYTES || s_CacheBuffer == nullptr) return g_ScratchBuffer;
    // Choosing also ages the slots it passes, so it is called only when a slot is about to be
    // filled.
    SymbolCacheSlot* slot = ChooseSlot();
    std::memset(slot->data, 0, SYMBOL_SLOT_BYTES);
    std::memcpy(slot->data, g_ScratchBuffer, size);
    slot->kind = kind;
    slot->id = id;
    slot->width = row->width;
    slot->height = row->height;
    slot->size = size;
    slot->age = 0;
    return g_ScratchBuffer;
}

int32_t DrawPictureSymbol(int32_t kind, int32_t x, int32_t y, uint32_t id, int16_t surface) {
    int16_t w = 0, h = 0;
    const uint8_t* pixels = LoadPictureSymbol(uint32_t(kind), id, &w, &h);
    if (pixels == nullptr) return -1;
    // Halves are rounded down: a picture 15 wide centred on x = 100 starts at 93.
    if (kind == 0 || kind == 1 || kind == 2 || kind == 5) {
        x -= w / 2;
        y -= h / 2;
    }
    if (kind <= 3)
        BlitBitmapPixels(x, y, w, h, pixels, surface);
    else
        GfxBlitPixels(x, y, w, h, reinterpret_cast<const uint16_t*>(pixels), 0xFF00FF, surface);
    return 1;
}
