// Card kit: writer of the picture store's files (the reader is mapdb/picture_store). Layout:
// - Picture index, the map's role-3 layer file: the layer header, the 40-byte index header at
//   64 (+8/+12 screen-size table and count, +16/+20 image-kind table and count, +24 record
//   base B, +32 caption base T), the block table at 128, the blocks of the layer-9 units
//   (kind 7, undivided level-2 cells), then the tables: screen sizes {set, width, height},
//   image kinds {code, 0, 0}, picture records at B (record 0 holds the default display value;
//   the first variant table or image entries start right after the last record, so record 1's
//   +12 is the record table's size), their image entries and variants, caption records at T
//   and caption texts (UTF-16).
// - Picture file "RUDIDOV<set>.PXD": a 24-byte header (+16 the scramble value), records of 24
//   bytes at 24 x id (id 1 up), then the stored bytes: zlib streams for method 0, the bytes as
//   given (scrambled when the value is not 0) for other methods.
// - Layer-9 unit: the unit header, one record of item kind 10 at 128, the item table (entry 0
//   unused, 16 bytes per item), the picture entries behind it, then the caption texts.
#pragma once

#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct KitPicture {
    uint32_t id = 1;
    int16_t width = 0, height = 0;
    uint32_t colour = 0xFF00FF; // the key colour word
    uint8_t method = 0;         // 0: `data` is raw pixels, packed here; other: stored as given
    Bytes data;
    int16_t display[2] = {0, 0};
    // Fixtures: values written instead of the true ones (-1 keeps them).
    int64_t storedSizeOverride = -1;
    int64_t unpackedOverride = -1;
};

struct KitPictureFileLayout {
    std::map<uint32_t, uint32_t> dataAt; // id -> offset of its stored bytes
};

Bytes BuildPictureFile(const std::vector<KitPicture>& pictures, uint32_t scramble,
                       KitPictureFileLayout* layout = nullptr);
// The kit's own scrambling of pictures stored as is (its own inverse).
void KitScramblePicture(uint8_t* data, uint32_t length, uint32_t scramble);

struct KitPictureImage {
    uint32_t id;
    uint32_t kind;
};

struct KitPictureVariant {
    uint8_t number = 1;
    uint32_t display = 0; // bits 8..31 of the variant word
    uint32_t captionId = 0;
    std::vector<KitPictureImage> images;
};

struct KitPictureRecord {
    uint32_t groupWord = 0;
    std::vector<KitPictureImage> images;
    std::vector<KitPictureVariant> variants;
    int32_t counterpart = -1; // -1: the record itself
    int32_t imageCountOverride = -1;
    int32_t variantCountOverride = -1;
};

struct KitPictureCaption {
    std::u16string text;
    int16_t value = 0;
    int32_t lengthOverride = -1;
    int64_t offsetOverride = -1;
};

struct KitPictureIndex {
    std::vector<std::vector<uint32_t>> screens; // {set, width, height}
    std::vector<uint32_t> kindCodes;
    int32_t kindCountOverride = -1;
    uint32_t defaultDisplay = 120;
    std::vector<KitPictureRecord> records;   // records 1..n
    std::vector<KitPictureCaption> captions; // caption ids 1..n
    std::vector<KitCell> cells;              // level-2 cells, one layer-9 unit each
};

struct KitPictureIndexLayout {
    uint32_t recordBase = 0, captionBase = 0;
    KitLayerLayout layer;
};

constexpr uint32_t KIT_PICTURE_BLOCK_TABLE_AT = 128;
// The role-3 layer file.
Bytes BuildPictureIndex(const KitPictureIndex& index, KitPictureIndexLayout* layout = nullptr);

struct KitPictureEntry {
    uint32_t key;
    int32_t variant = 0;
    uint32_t captionId = 0;
    std::u16string caption; // in the unit; empty: none
};

struct KitPictureItem {
    uint32_t record;
    uint8_t value = 0;
    std::vector<KitPictureEntry> entries;
    int32_t firstOverride = -2; // -2 keeps the true index
};

Bytes BuildPictureUnit(int32_t cell, const std::vector<KitPictureItem>& items);
