// The picture-symbol file "peltrinopicsymbol.dll": small pictures the map and the guidance
// display draw by number (map symbols, road-number shields, signs), six kinds each with an
// index sorted by id, every picture a zlib stream. Pictures that inflate to fewer than 5,000
// bytes are kept in a 20-slot cache; larger ones are inflated into the scratch area each time.
#pragma once

#include <cstdint>

constexpr uint32_t PICTURE_SYMBOL_MAGIC = 0x0BFB2C55;
constexpr uint32_t PICTURE_SYMBOL_HEADER_BYTES = 132; // 48 + 12 reserved + six 12-byte directories
constexpr uint32_t PICTURE_SYMBOL_ROW_BYTES = 16;
constexpr int32_t PICTURE_SYMBOL_KINDS = 6;
constexpr int32_t SYMBOL_CACHE_SLOTS = 20;
constexpr uint32_t SYMBOL_SLOT_BYTES = 5000;
constexpr uint32_t SYMBOL_PACKED_LIMIT = 1152000;
// The directories follow in this order of kinds.
constexpr int32_t PICTURE_SYMBOL_FILE_KINDS[PICTURE_SYMBOL_KINDS] = {5, 0, 1, 2, 4, 3};

struct PictureSymbolRow {
    uint32_t id;
    int16_t width;
    int16_t height;
    uint32_t packedSize;
    uint32_t offset;
};

struct SymbolCacheSlot {
    uint32_t kind;
    uint32_t age; // misses since the slot was last used
    uint32_t id;  // 0 = empty
    int16_t width;
    int16_t height;
    uint32_t size;
    uint8_t* data; // the slot's 5,000 bytes of the cache buffer
};

extern SymbolCacheSlot g_SymbolCache[SYMBOL_CACHE_SLOTS];

// 0 opened, -1 file missing, 1 bad magic (every lookup then misses).
int32_t OpenPictureSymbolFile(const char* root);
int32_t ClosePictureSymbolFile();
// Rows loaded for a kind (0 for an unknown kind or one whose directory did not fit the file).
int32_t PictureSymbolRowCount(uint32_t kind);
// The pixels (BitmapPixels for kinds 0..3, RGB565 for 4 and 5), 0 when missing. Valid until
// the next cache fill or the next use of the scratch area.
const uint8_t* LoadPictureSymbol(uint32_t kind, uint32_t id, int16_t* width, int16_t* height);
// 1 drawn, -1 missing. Kinds 0, 1, 2 and 5 are centred on (x, y); 3 and 4 start there.
int32_t DrawPictureSymbol(int32_t kind, int32_t x, int32_t y, uint32_t id, int16_t surface);
