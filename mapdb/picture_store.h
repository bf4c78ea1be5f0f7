// The picture store: junction and sign pictures of map items for guidance and the map screens.
// A cell's layer-9 unit lists per item its picture entries (key, variant, caption); the picture
// index (the map's role-3 layer file) holds the picture records with their image entries,
// variants and captions; the pictures themselves lie in one picture file chosen for the screen
// size, "RUDIDOV%02d.PXD" or its small-screen variant "RUDIDOV%02dS.PXD".
// Handles, images and captions are caller-owned. The picture file is read with positioned
// reads under the store's own lock; the index file, which the unit cache reads too, only under
// the map lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct TableHandle;

constexpr int32_t PICTURE_KIND_SLOTS = 8;
constexpr int32_t PICTURE_ENTRIES_PER_ITEM = 16;
constexpr int32_t PICTURE_MAX_VARIANTS = 15;
constexpr uint32_t PICTURE_INDEX_HEADER_AT = 64;
constexpr uint32_t PICTURE_INDEX_HEADER_BYTES = 40;
constexpr uint32_t PICTURE_RECORD_BYTES = 20;     // index: B + 20 r
constexpr uint32_t PICTURE_IMAGE_ENTRY_BYTES = 8; // {picture id; kind code}
constexpr uint32_t PICTURE_VARIANT_BYTES = 12;
constexpr uint32_t PICTURE_CAPTION_RECORD_BYTES = 24; // index: T + 24 c
constexpr uint32_t PICTURE_FILE_HEADER_BYTES = 24;
constexpr uint32_t PICTURE_FILE_RECORD_BYTES = 24; // picture file: 24 p
constexpr uint32_t PICTURE_ITEM_BYTES = 16;        // layer-9 item and picture entry
constexpr int32_t PICTURE_CAPTION_TEXT_BYTES = 254;
constexpr uint32_t PICTURE_DEFAULT_DISPLAY = 120;

// Image kind codes on the kit's cards: the day and the night picture.
constexpr uint32_t PICTURE_KIND_DAY = 0, PICTURE_KIND_NIGHT = 1;
// Storage methods: 0 a zlib stream of raw RGB565 pixels; any other value stored as is (1 JPEG).
constexpr uint16_t PICTURE_METHOD_ZLIB = 0, PICTURE_METHOD_JPEG = 1;
// Modes of GetPictureImage: the base picture, or the chosen variant's (the arrow layer).
constexpr int32_t PICTURE_MODE_BASE = 1, PICTURE_MODE_VARIANT = 2;

// Byte scrambling of pictures stored as is: the scramble value's low byte is XOR-ed into the
// first RUN bytes of every STRIDE bytes, up to LIMIT bytes.
constexpr uint32_t PICTURE_SCRAMBLE_RUN = 16;
constexpr uint32_t PICTURE_SCRAMBLE_STRIDE = 512;
constexpr uint32_t PICTURE_SCRAMBLE_LIMIT = 65536;

struct PictureHandle {
    uint32_t recordNumber; // picture record the handle was built from
    uint32_t groupWord;    // of the first record read
    uint8_t kindCount;
    uint8_t itemValue;
    int16_t variantNumber;
    uint8_t kindCodes[PICTURE_KIND_SLOTS];
    uint32_t captionId;
    uint32_t variantPictureIds[PICTURE_KIND_SLOTS]; // per slot: the chosen variant's picture
    uint32_t basePictureIds[PICTURE_KIND_SLOTS];    // per slot: the base record's picture
    uint32_t checkWordB;                            // record number + 100,010,002
    uint32_t checkWordC;                            // + 100,010,003
    uint32_t checkWordA;                            // + 100,010,001
    char16_t caption[128];
    uint8_t displayField;  // variant bits 8..11
    uint8_t displayBits;   // low half variant bits 12..13, high half bits 14..15
    uint16_t displayValue; // variant bits 16..31 (the store's default when 0 and asked for)
};
static_assert(offsetof(PictureHandle, kindCodes) == 12);
static_assert(offsetof(PictureHandle, captionId) == 20);
static_assert(offsetof(PictureHandle, variantPictureIds) == 24);
static_assert(offsetof(PictureHandle, basePictureIds) == 56);
static_assert(offsetof(PictureHandle, checkWordB) == 88);
static_assert(offsetof(PictureHandle, caption) == 100);
static_assert(offsetof(PictureHandle, displayField) == 356);
static_assert(offsetof(PictureHandle, displayValue) == 358);
static_assert(sizeof(PictureHandle) == 360);

struct PictureImage {
    int16_t width;
    int16_t height;
    uint8_t* buffer;     // the caller's
    int32_t capacity;    // bytes
    uint32_t colourWord; // key colour; 0xFF0000 until read
    uint32_t unpackedSize;
    uint32_t groupWord;
    int16_t display[2];
    uint16_t method; // PICTURE_METHOD_*
};

// What GetPictureText fills: 284 bytes.
struct PictureCaption {
    char16_t text[134]; // at most 254 bytes of text, zero-padded
    uint32_t zero;
    uint32_t captionId;
    int16_t value; // the caption record's +10
    uint8_t reserved[6];
};
static_assert(offsetof(PictureCaption, zero) == 268);
static_assert(offsetof(PictureCaption, captionId) == 272);
static_assert(offsetof(PictureCaption, value) == 276);
static_assert(sizeof(PictureCaption) == 284);

// 0; 205 no index, no set for this size or no file; 210 a size below 1.
int32_t OpenPictureStore(int32_t width, int32_t height);
// Closes the picture file (the map database's shut-down calls it).
void ClosePictureStore();
int32_t ListItemPictureIds(int32_t cell, int32_t item, int32_t* count, uint32_t* ids);
int32_t GetItemPicture(int32_t cell, int32_t item, uint32_t key, PictureHandle* handle);
int32_t GetItemPictureAlt(int32_t cell, int32_t item, uint32_t key, PictureHandle* handle);
int32_t GetPictureImage(const PictureHandle* handle, uint32_t kind, int32_t mode,
                        PictureImage* image);
int32_t GetPictureCaption(const PictureHandle* handle, PictureCaption* caption);
int32_t GetPictureText(int32_t captionId, PictureCaption* caption);
int32_t GetPictureRecord(int32_t pictureId, uint8_t record[24]);
int32_t ReadPicture(int32_t pictureId, PictureImage* image);
void DescramblePicture(uint8_t* buffer, uint32_t length, uint32_t scramble);
int32_t GetPictureByRecord(uint32_t groupWord, uint32_t kind, int32_t variant, PictureImage* image);
int32_t CountPictureSets();
int32_t GetPictureSetSize(int32_t index, int32_t* width, int32_t* height);
// 1 when the table holds a record keyed {key, 2}, else 0.
int32_t TableHasKey(TableHandle* table, int32_t unused, uint32_t key);
