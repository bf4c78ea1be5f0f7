#include "mapdb/picture_store.h"

#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_cache.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kCheckA = 100010001, kCheckB = 100010002, kCheckC = 100010003;

struct PictureStore {
    uint8_t header[PICTURE_INDEX_HEADER_BYTES];
    uint8_t kindCodes[PICTURE_KIND_SLOTS];
    int32_t kindCount;
    int32_t set; // -1 none
    uint8_t small;
    uint32_t scramble;
    uint32_t defaultDisplay;
    uint32_t indexSize; // bytes of the index file
    Stream* file;       // the picture file
    uint32_t fileSize;
};

PictureStore s_Store = {{}, {}, 0, -1, 0, 0, PICTURE_DEFAULT_DISPLAY, 0, nullptr, 0};
// Seek and read of the picture file go together: the picture thread and the main thread read it.
std::mutex s_FileLock;

uint32_t HeaderWord(uint32_t at) {
    return GetLe32(s_Store.header + at);
}

Stream* IndexFile(MapInstance* m) {
    return m != nullptr && m->fileRole3 != nullptr ? m->fileRole3->file : nullptr;
}

// The index file is shared with the unit cache's loads: read only under the map lock.
int32_t ReadIndex(uint64_t offset, void* dest, uint32_t n) {
    MapInstance* m = GetMapInstance();
    Stream* f = IndexFile(m);
    if (f == nullptr) return MAPDB_DATA_ABSENT;
    if (offset + n > s_Store.indexSize) return MAPDB_DATA_ABSENT;
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    int32_t ok = ReadAt(static_cast<uint8_t*>(dest), f, int32_t(offset), n);
    LeaveMapLock(m);
    return ok ? MAPDB_OK : MAPDB_DATA_ABSENT;
}

bool ReadPictureFile(uint64_t offset, void* dest, uint32_t n) {
    std::lock_guard<std::mutex> hold(s_FileLock);
    if (s_Store.file == nullptr || offset + n > s_Store.fileSize) return false;
    return ReadAt(static_cast<uint8_t*>(dest), s_Store.file, int32_t(offset), n) == 1;
}

uint32_t StreamSize(Stream* s) {
    if (s == nullptr || FileSeek(s, 0, SEEK_END) != 0) return 0;
    int32_t size = FileTell(s);
    return size > 0 ? uint32_t(size) : 0;
}

void CloseFile() {
    std::lock_guard<std::mutex> hold(s_FileLock);
    if (s_Store.file != nullptr) CloseDataFile(s_Store.file);
    s_Store.file = nullptr;
    s_Store.fileSize = 0;
    s_Store.set = -1;
    s_Store.small = 0;
}

// A picture record of the index (B + 20 r).
struct IndexRecord {
    uint32_t groupWord;
    uint8_t hasVariants;
    int32_t imageCount;   // clamped to 0..8
    int32_t variantCount; // as stored
    uint32_t imageOffset;
    uint32_t variantOffset;
    uint32_t counterpart;
};

int32_t ReadIndexRecord(uint32_t r, IndexRecord* out) {
    int32_t base = int32_t(HeaderWord(24));
    if (base <= 0) return MAPDB_DATA_ABSENT;
    uint8_t b[PICTURE_RECORD_BYTES];
    int32_t rc = ReadIndex(uint64_t(base) + uint64_t(r) * PICTURE_RECORD_BYTES, b, sizeof b);
    if (rc != 0) return rc;
    out->groupWord = GetLe32(b);
    out->hasVariants = b[4];
    out->imageCount = std::clamp<int32_t>(int8_t(b[5]), 0, PICTURE_KIND_SLOTS);
    out->variantCount = GetLeI16(b + 6);
    out->imageOffset = GetLe32(b + 8);
    out->variantOffset = GetLe32(b + 12);
    out->counterpart = GetLe32(b + 16);
    return MAPDB_OK;
}

bool HasVariantTable(const IndexRecord& r) {
    return r.hasVariants == 1 && r.variantCount >= 1 && r.variantCount <= PICTURE_MAX_VARIANTS;
}

struct Variant {
    uint32_t word;
    uint32_t captionId;
    uint32_t imageOffset;
};

// The variant of a record whose number (bits 0..7) is `number`; false when none.
bool FindVariant(const IndexRecord& r, int32_t number, int32_t maxCount, Variant* out) {
    if (r.variantCount < 1 || r.variantCount > maxCount) return false;
    uint64_t at = uint64_t(HeaderWord(24)) + r.variantOffset;
    for (int32_t i = 0; i < r.variantCount; ++i) {
        uint8_t b[PICTURE_VARIANT_BYTES];
        if (ReadIndex(at + uint64_t(i) * PICTURE_VARIANT_BYTES, b, sizeof b) != 0) return false;
        if (int32_t(b[0]) != number) continue;
        out->word = GetLe32(b);
        out->captionId = GetLe32(b + 4);
        out->imageOffset = GetLe32(b + 8);
        return true;
    }
    return false;
}

void TakeDisplayFields(PictureHandle* h, const Variant& v) {
    h->captionId = v.captionId;
    h->displayField = uint8_t((v.word >> 8) & 0xF);
    h->displayBits = uint8_t(((v.word >> 12) & 3) | ((v.word >> 14) & 3) << 4);
    h->displayValue = uint16_t(v.word >> 16);
}

// Image entries of a record or variant matched to the handle's slots by position.
void MatchImages(const PictureHandle* h, uint32_t offset, int32_t count, uint32_t* ids) {
    uint64_t at = uint64_t(HeaderWord(24)) + offset;
    for (int32_t i = 0; i < count && i < PICTURE_KIND_SLOTS; ++i) {
        uint8_t b[PICTURE_IMAGE_ENTRY_BYTES];
        if (ReadIndex(at + uint64_t(i) * PICTURE_IMAGE_ENTRY_BYTES, b, sizeof b) != 0) return;
        if (i < h->kindCount && GetLe32(b + 4) == h->kindCodes[i]) ids[i] = GetLe32(b);
    }
}

bool ValidPicture(uint32_t id) {
    uint8_t rec[PICTURE_FILE_RECORD_BYTES];
    return id >= 1 && id <= 0x7FFFFFFF && GetPictureRecord(int32_t(id), rec) == 0;
}

// The item's picture entry for `key` from the layer-9 unit of the cell.
struct ItemEntry {
    uint32_t recordNumber;
    int32_t variant;
    uint32_t captionId;
    uint8_t itemValue;
};

// Item k (1-based) of a layer-9 view and picture entry `index`, null when outside the unit.
const uint8_t* ItemAt(const CellUnitView& v, int32_t item) {
    if (v.data == nullptr || v.pictureIndex == nullptr || item < 1 || item > v.pictureCount)
        return nullptr;
    uint64_t at = uint64_t(v.pictureIndex - v.data) + uint64_t(item) * PICTURE_ITEM_BYTES;
    return at + PICTURE_ITEM_BYTES <= v.size ? v.data + at : nullptr;
}

const uint8_t* EntryAt(const CellUnitView& v, int32_t first, int32_t j) {
    if (v.data == nullptr || v.pictureData == nullptr || first < 0) return nullptr;
    uint64_t at =
        uint64_t(v.pictureData - v.data) + (uint64_t(first) + uint64_t(j)) * PICTURE_ITEM_BYTES;
    return at + PICTURE_ITEM_BYTES <= v.size ? v.data + at : nullptr;
}

// Copies at most 127 characters of a caption inside the unit.
void CopyUnitCaption(const CellUnitView& v, uint32_t offset, char16_t* dest) {
    for (int32_t i = 0; i < 127; ++i) {
        uint64_t at = uint64_t(offset) + 2 * uint64_t(i);
        if (at + 2 > v.size) break;
        char16_t c = char16_t(GetLe16(v.data + at));
        if (c == 0) break;
        dest[i] = c;
    }
}

int32_t FindItemEntry(int32_t cell, int32_t item, uint32_t key, PictureHandle* h, ItemEntry* out) {
    CellUnitView v;
    std::memset(&v, 0, sizeof v);
    int32_t rc = LoadCellUnit(cell, 9, &v);
    if (rc != 0) return rc;
    const uint8_t* it = ItemAt(v, item);
    if (it == nullptr) {
        ReleaseCellUnit(&v);
        return MAPDB_BAD_ARGUMENT;
    }
    out->recordNumber = GetLe32(it);
    int32_t entries = int8_t(it[4]);
    out->itemValue = it[5];
    int32_t first = GetLeI32(it + 8);
    rc = MAPDB_BAD_ARGUMENT;
    for (int32_t j = 0; first >= 0 && j < entries; ++j) {
        if (j == PICTURE_ENTRIES_PER_ITEM) {
            rc = 204;
            break;
        }
        const uint8_t* e = EntryAt(v, first, j);
        if (e == nullptr) break;
        if (GetLe32(e + 4) != key) continue;
        if (h != nullptr) {
            uint32_t caption = GetLe32(e);
            if (caption != 0) CopyUnitCaption(v, caption, h->caption);
        }
        out->variant = GetLeI32(e + 8);
        out->captionId = GetLe32(e + 12);
        rc = MAPDB_OK;
        break;
    }
    ReleaseCellUnit(&v);
    return rc;
}

int32_t ItemPicture(int32_t cell, int32_t item, uint32_t key, PictureHandle* h, bool alt) {
    if (h == nullptr) return MAPDB_BAD_ARGUMENT;
    std::memset(h, 0, sizeof *h);
    if (item < 1) return MAPDB_BAD_ARGUMENT;
    if (s_Store.file == nullptr) return MAPDB_DATA_ABSENT;
    h->kindCount = uint8_t(s_Store.kindCount);
    std::memcpy(h->kindCodes, s_Store.kindCodes, sizeof h->kindCodes);
    ItemEntry entry{};
    int32_t rc = FindItemEntry(cell, item, key, h, &entry);
    if (rc != 0) return rc;
    h->itemValue = entry.itemValue;
    h->captionId = entry.captionId;
    if (entry.variant < 0 || int32_t(entry.recordNumber) < 1) return MAPDB_BAD_ARGUMENT;

    uint32_t record = entry.recordNumber;
    bool haveGroup = false;
    bool matched = false;
    // The variant lookup: display fields of the entry's variant, then the counterpart record.
    auto lookup = [&]() -> int32_t {
        IndexRecord r;
        int32_t lrc = ReadIndexRecord(record, &r);
        if (lrc != 0) return lrc;
        if (!haveGroup) h->groupWord = r.groupWord, haveGroup = true;
        Variant var;
        if (HasVariantTable(r) && FindVariant(r, entry.variant, PICTURE_MAX_VARIANTS, &var)) {
            TakeDisplayFields(h, var);
            matched = true;
        }
        record = r.counterpart;
        return MAPDB_OK;
    };
    bool looked = alt || s_Store.small;
    if (looked && (rc = lookup()) != 0) return rc;

    h->variantNumber = int16_t(entry.variant);
    IndexRecord r;
    for (;;) {
        h->checkWordA = record + kCheckA;
        h->checkWordB = record + kCheckB;
        h->checkWordC = record + kCheckC;
        rc = ReadIndexRecord(record, &r);
        if (rc != 0) return rc;
        h->recordNumber = record;
        if (!haveGroup) h->groupWord = r.groupWord, haveGroup = true;
        std::memset(h->basePictureIds, 0, sizeof h->basePictureIds);
        MatchImages(h, r.imageOffset, r.imageCount, h->basePictureIds);
        bool retry = false;
        bool first = true;
        for (int32_t i = 0; i < r.imageCount; ++i) {
            if (h->basePictureIds[i] == 0) continue;
            if (ValidPicture(h->basePictureIds[i])) {
                first = false;
                continue;
            }
            if (!looked && r.hasVariants == 1 && first) {
                retry = true;
                break;
            }
            return MAPDB_DATA_ABSENT;
        }
        if (!retry) break;
        looked = true;
        if ((rc = lookup()) != 0) return rc;
    }
    Variant var;
    if (HasVariantTable(r) && FindVariant(r, entry.variant, PICTURE_MAX_VARIANTS, &var)) {
        MatchImages(h, var.imageOffset, r.imageCount, h->variantPictureIds);
        if (h->captionId == 0 && int32_t(var.captionId) > 0 && !matched) TakeDisplayFields(h, var);
    }
    if (h->caption[0] == 0 && int32_t(h->captionId) > 0) {
        PictureCaption c;
        if (GetPictureText(int32_t(h->captionId), &c) == 0) {
            std::memcpy(h->caption, c.text, sizeof h->caption - sizeof(char16_t));
            h->caption[127] = 0;
        }
    }
    if (h->displayValue == 0 && (h->displayBits >> 4) == 1)
        h->displayValue = uint16_t(s_Store.defaultDisplay);
    return MAPDB_OK;
}

bool HandleValid(const PictureHandle* h) {
    return h != nullptr && h->checkWordA == h->recordNumber + kCheckA &&
           h->checkWordB == h->recordNumber + kCheckB && h->checkWordC == h->recordNumber + kCheckC;
}

bool OpenSetPicture(MapInstance* m, int32_t set, Stream** out, uint8_t* small) {
    char name[32];
    std::snprintf(name, sizeof name, "RUDIDOV%02d.PXD", set);
    Stream* s = OpenSetFile(m, 0, name, "rb");
    *small = 0;
    if (s == nullptr) {
        std::snprintf(name, sizeof name, "RUDIDOV%02dS.PXD", set);
        s = OpenSetFile(m, 0, name, "rb");
        *small = s != nullptr ? 1 : 0;
    }
    *out = s;
    return s != nullptr;
}

// The screen-size table: entry count kept inside the index file.
int32_t ScreenEntries() {
    int32_t at = int32_t(HeaderWord(8));
    if (at < 1) return -1;
    uint64_t count = HeaderWord(12);
    uint64_t room = s_Store.indexSize > uint32_t(at) ? (s_Store.indexSize - uint32_t(at)) / 12 : 0;
    return int32_t(std::min<uint64_t>(count, room));
}

bool ScreenEntry(int32_t i, uint32_t e[3]) {
    uint8_t b[12];
    if (ReadIndex(uint64_t(HeaderWord(8)) + 12 * uint64_t(i), b, sizeof b) != 0) return false;
    for (int32_t k = 0; k < 3; ++k)
        e[k] = GetLe32(b + 4 * k);
    return true;
}

// Reads the index header of the map's picture index; false without one.
bool LoadIndexHeader() {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return false;
    OpenMapInstance(m);
    Stream* f = IndexFile(m);
    if (f == nullptr) return false;
    if (EnterMapLock(m) != 0) return false;
    s_Store.indexSize = StreamSize(f);
    int32_t ok = ReadAt(s_Store.header, f, PICTURE_INDEX_HEADER_AT, PICTURE_INDEX_HEADER_BYTES);
    LeaveMapLock(m);
    if (!ok) {
        s_Store.indexSize = 0;
        return false;
    }
    return true;
}

} // namespace

int32_t OpenPictureStore(int32_t width, int32_t height) {
    s_Store.scramble = 0;
    if (width < 1 || height < 1) return MAPDB_BAD_ARGUMENT;
    CloseFile();
    std::memset(s_Store.header, 0, sizeof s_Store.header);
    std::memset(s_Store.kindCodes, 0, sizeof s_Store.kindCodes);
    s_Store.kindCount = 0;
    s_Store.defaultDisplay = PICTURE_DEFAULT_DISPLAY;
    if (!LoadIndexHeader()) return MAPDB_DATA_ABSENT;
    if (int32_t(HeaderWord(24)) > 0) {
        uint8_t b[4];
        if (ReadIndex(HeaderWord(24), b, 4) == 0) s_Store.defaultDisplay = GetLe32(b);
    }
    // Counts from the index never run past the eight slots.
    int32_t kinds = std::clamp<int32_t>(int32_t(HeaderWord(20)), 0, PICTURE_KIND_SLOTS);
    for (int32_t i = 0; i < kinds && int32_t(HeaderWord(16)) > 0; ++i) {
        uint8_t b[4];
        if (ReadIndex(uint64_t(HeaderWord(16)) + 12 * uint64_t(i), b, 4) != 0) {
            kinds = i;
            break;
        }
        s_Store.kindCodes[i] = b[0];
    }
    s_Store.kindCount = kinds;
    int32_t entries = ScreenEntries();
    if (entries < 0) return MAPDB_DATA_ABSENT;
    int32_t set = -1;
    for (int32_t i = 0; i < entries && set < 0; ++i) {
        uint32_t e[3];
        if (!ScreenEntry(i, e)) break;
        if (e[1] == uint32_t(width) && e[2] == uint32_t(height)) set = int32_t(e[0]);
    }
    if (set < 0 || set > 99) return MAPDB_DATA_ABSENT;
    Stream* s = nullptr;
    uint8_t small = 0;
    if (!OpenSetPicture(GetMapInstance(), set, &s, &small)) return MAPDB_DATA_ABSENT;
    uint8_t head[PICTURE_FILE_HEADER_BYTES];
    uint32_t size = StreamSize(s);
    if (size < PICTURE_FILE_HEADER_BYTES || ReadAt(head, s, 0, sizeof head) != 1) {
        CloseDataFile(s);
        return MAPDB_DATA_ABSENT;
    }
    std::lock_guard<std::mutex> hold(s_FileLock);
    s_Store.file = s;
    s_Store.fileSize = size;
    s_Store.set = set;
    s_Store.small = small;
    s_Store.scramble = GetLe32(head + 16) & 0xFF;
    return MAPDB_OK;
}

void ClosePictureStore() {
    CloseFile();
    s_Store.indexSize = 0;
    s_Store.kindCount = 0;
    s_Store.scramble = 0;
    std::memset(s_Store.header, 0, sizeof s_Store.header);
}

int32_t ListItemPictureIds(int32_t cell, int32_t item, int32_t* count, uint32_t* ids) {
    if (count == nullptr) return MAPDB_BAD_ARGUMENT;
    int32_t capacity = *count;
    *count = 0;
    if (ids != nullptr)
        for (int32_t i = 0; i < capacity; ++i)
            ids[i] = 0;
    if (item < 1) return MAPDB_BAD_ARGUMENT;
    if (s_Store.file == nullptr) return MAPDB_DATA_ABSENT;
    CellUnitView v;
    std::memset(&v, 0, sizeof v);
    int32_t rc = LoadCellUnit(cell, 9, &v);
    if (rc != 0) return rc;
    const uint8_t* it = ItemAt(v, item);
    if (it == nullptr) {
        ReleaseCellUnit(&v);
        return MAPDB_BAD_ARGUMENT;
    }
    int32_t entries = int8_t(it[4]);
    int32_t first = GetLeI32(it + 8);
    rc = first < 0 ? MAPDB_DATA_ABSENT : MAPDB_OK;
    for (int32_t j = 0; rc == 0 && j < entries; ++j) {
        if (j == PICTURE_ENTRIES_PER_ITEM) {
            rc = 204;
            break;
        }
        const uint8_t* e = EntryAt(v, first, j);
        if (e == nullptr) {
            rc = MAPDB_DATA_ABSENT;
            break;
        }
        if (ids == nullptr || *count >= capacity) {
            rc = MAPDB_OUT_OF_MEMORY;
            break;
        }
        ids[(*count)++] = GetLe32(e + 4);
    }
    ReleaseCellUnit(&v);
    return rc;
}

int32_t GetItemPicture(int32_t cell, int32_t item, uint32_t key, PictureHandle* handle) {
    return ItemPicture(cell, item, key, handle, false);
}

int32_t GetItemPictureAlt(int32_t cell, int32_t item, uint32_t key, PictureHandle* handle) {
    return ItemPicture(cell, item, key, handle, true);
}

int32_t GetPictureImage(const PictureHandle* handle, uint32_t kind, int32_t mode,
                        PictureImage* image) {
    if (!HandleValid(handle) || image == nullptr) return MAPDB_BAD_ARGUMENT;
    int32_t slot = -1;
    for (int32_t i = 0; i < handle->kindCount && i < PICTURE_KIND_SLOTS && slot < 0; ++i)
        if (handle->kindCodes[i] == kind) slot = i;
    if (slot < 0) return MAPDB_DATA_ABSENT;
    int32_t rc;
    if (mode == PICTURE_MODE_BASE) {
        rc = ReadPicture(int32_t(handle->basePictureIds[slot]), image);
    } else if (mode == PICTURE_MODE_VARIANT) {
        rc = ReadPicture(int32_t(handle->variantPictureIds[slot]), image);
        for (int32_t i = 0; rc != 0 && i < PICTURE_KIND_SLOTS; ++i)
            rc = ReadPicture(int32_t(handle->variantPictureIds[i]), image);
    } else {
        return MAPDB_BAD_ARGUMENT;
    }
    image->groupWord = handle->groupWord;
    return rc;
}

int32_t GetPictureCaption(const PictureHandle* handle, PictureCaption* caption) {
    if (!HandleValid(handle)) return MAPDB_BAD_ARGUMENT;
    return GetPictureText(int32_t(handle->captionId), caption);
}

int32_t GetPictureText(int32_t captionId, PictureCaption* caption) {
    if (caption == nullptr) return MAPDB_BAD_ARGUMENT;
    std::memset(caption, 0, sizeof *caption);
    if (captionId < 1) return MAPDB_BAD_ARGUMENT;
    int32_t base = int32_t(HeaderWord(32));
    if (IndexFile(GetMapInstance()) == nullptr || s_Store.indexSize == 0 || base <= 0)
        return MAPDB_DATA_ABSENT;
    uint8_t r[PICTURE_CAPTION_RECORD_BYTES];
    int32_t rc =
        ReadIndex(uint64_t(base) + uint64_t(captionId) * PICTURE_CAPTION_RECORD_BYTES, r, sizeof r);
    if (rc != 0) return rc;
    caption->captionId = uint32_t(captionId);
    caption->value = GetLeI16(r + 10);
    int32_t offset = GetLeI32(r + 4);
    int32_t length = GetLeI16(r + 8);
    if (length > 0 && offset > 0) {
        // The text stays inside the index file.
        uint64_t at = uint64_t(base) + uint32_t(offset);
        uint64_t room = at < s_Store.indexSize ? s_Store.indexSize - at : 0;
        uint32_t n = uint32_t(
            std::min<uint64_t>({uint64_t(length), uint64_t(PICTURE_CAPTION_TEXT_BYTES), room}));
        if (n > 0) {
            uint8_t text[PICTURE_CAPTION_TEXT_BYTES];
            rc = ReadIndex(at, text, n);
            if (rc != 0) return rc;
            for (uint32_t i = 0; i + 1 < n; i += 2)
                caption->text[i / 2] = char16_t(GetLe16(text + i));
        }
    }
    return MAPDB_OK;
}

int32_t GetPictureRecord(int32_t pictureId, uint8_t record[24]) {
    if (s_Store.file == nullptr || pictureId < 1 || record == nullptr) return MAPDB_DATA_ABSENT;
    if (!ReadPictureFile(uint64_t(pictureId) * PICTURE_FILE_RECORD_BYTES, record,
                         PICTURE_FILE_RECORD_BYTES))
        return MAPDB_DATA_ABSENT;
    uint32_t stored = GetLe32(record + 12) >> 8;
    return GetLeI32(record + 16) > 0 && stored >= 1 ? MAPDB_OK : MAPDB_DATA_ABSENT;
}

int32_t ReadPicture(int32_t pictureId, PictureImage* image) {
    if (image == nullptr) return MAPDB_BAD_ARGUMENT;
    image->width = image->height = -1;
    image->colourWord = 0xFF0000;
    image->groupWord = 0xFFFFFFFFu;
    image->unpackedSize = 0;
    if (pictureId < 1) return MAPDB_BAD_ARGUMENT;
    if (s_Store.file == nullptr) return MAPDB_DATA_ABSENT;
    uint8_t rec[PICTURE_FILE_RECORD_BYTES] = {};
    int32_t rc = GetPictureRecord(pictureId, rec);
    image->width = GetLeI16(rec);
    image->height = GetLeI16(rec + 2);
    image->colourWord = GetLe32(rec + 4);
    int32_t unpacked = GetLeI32(rec + 16);
    image->unpackedSize = uint32_t(unpacked);
    uint32_t offset = GetLe32(rec + 8);
    uint32_t method = GetLe32(rec + 12) & 0xFF;
    uint32_t stored = GetLe32(rec + 12) >> 8;
    image->method = uint16_t(method);
    if (rc != 0) return rc;
    if (image->buffer == nullptr || image->capacity < unpacked) return MAPDB_OUT_OF_MEMORY;
    if (method == PICTURE_METHOD_ZLIB) {
        uint8_t* work = static_cast<uint8_t*>(MapAlloc(stored));
        if (work == nullptr) return MAPDB_OUT_OF_MEMORY;
        rc = MAPDB_DECOMPRESS_FAILED;
        if (ReadPictureFile(offset, work, stored)) {
            uint32_t out = uint32_t(image->capacity);
            if (LockedUncompress(image->buffer, &out, work, stored) == Z_OK &&
                out == uint32_t(unpacked))
                rc = MAPDB_OK;
        }
        MapFree(work);
    } else {
        // Stored as is: read straight into the caller's buffer, so the stored size must be the
        // size the capacity was checked against.
        if (stored != uint32_t(unpacked)) return MAPDB_DECOMPRESS_FAILED;
        if (!ReadPictureFile(offset, image->buffer, stored)) return MAPDB_DECOMPRESS_FAILED;
        if (s_Store.scramble != 0) DescramblePicture(image->buffer, stored, s_Store.scramble);
        rc = MAPDB_OK;
    }
    if (rc == 0) {
        image->display[0] = GetLeI16(rec + 20);
        image->display[1] = GetLeI16(rec + 22);
    }
    return rc;
}

void DescramblePicture(uint8_t* buffer, uint32_t length, uint32_t scramble) {
    if (buffer == nullptr) return;
    uint8_t k = uint8_t(scramble);
    uint32_t end = std::min(length, PICTURE_SCRAMBLE_LIMIT);
    for (uint32_t at = 0; at < end; at += PICTURE_SCRAMBLE_STRIDE)
        for (uint32_t i = at; i < at + PICTURE_SCRAMBLE_RUN && i < end; ++i)
            buffer[i] ^= k;
}

int32_t GetPictureByRecord(uint32_t groupWord, uint32_t kind, int32_t variant,
                           PictureImage* image) {
    if (s_Store.file == nullptr || int32_t(HeaderWord(24)) <= 0) return MAPDB_DATA_ABSENT;
    // The record table's size is the offset of the first data behind it: record 1's +12.
    IndexRecord second;
    if (ReadIndexRecord(1, &second) != 0) return MAPDB_DATA_ABSENT;
    uint32_t n = second.variantOffset / PICTURE_RECORD_BYTES;
    int32_t rc = MAPDB_DATA_ABSENT;
    for (uint32_t r = 1; r < n; ++r) {
        IndexRecord rec;
        if (ReadIndexRecord(r, &rec) != 0) return MAPDB_DATA_ABSENT;
        if (rec.groupWord != groupWord) continue;
        if (rec.imageCount < 1 || rec.imageCount != s_Store.kindCount) return MAPDB_DATA_ABSENT;
        uint32_t images = rec.imageOffset;
        if (variant > 0) {
            Variant var;
            if (!FindVariant(rec, variant, PICTURE_ENTRIES_PER_ITEM, &var))
                return MAPDB_DATA_ABSENT;
            images = var.imageOffset;
        }
        uint32_t ids[PICTURE_KIND_SLOTS] = {};
        uint32_t kinds[PICTURE_KIND_SLOTS] = {};
        uint64_t at = uint64_t(HeaderWord(24)) + images;
        for (int32_t i = 0; i < rec.imageCount; ++i) {
            uint8_t b[PICTURE_IMAGE_ENTRY_BYTES];
            if (ReadIndex(at + uint64_t(i) * PICTURE_IMAGE_ENTRY_BYTES, b, sizeof b) != 0)
                return MAPDB_DATA_ABSENT;
            ids[i] = GetLe32(b);
            kinds[i] = GetLe32(b + 4);
        }
        for (int32_t i = 0; i < rec.imageCount; ++i)
            if (kinds[i] == kind && (rc = ReadPicture(int32_t(ids[i]), image)) == 0) return 0;
        for (int32_t i = 0; i < rec.imageCount; ++i)
            if ((rc = ReadPicture(int32_t(ids[i]), image)) == 0) return 0;
        return rc;
    }
    return rc;
}

namespace {

// Whether a set's picture file is on the card, asked of the card once per set and call: the
// screen table's count comes from the file, and thousands of entries naming the same sets would
// each open files otherwise.
bool SetFileExists(int32_t set, int8_t (&known)[100]) {
    if (known[set] == 0) {
        Stream* s = nullptr;
        uint8_t small = 0;
        known[set] = OpenSetPicture(GetMapInstance(), set, &s, &small) ? 1 : -1;
        if (s != nullptr) CloseDataFile(s);
    }
    return known[set] > 0;
}

} // namespace

int32_t CountPictureSets() {
    if (s_Store.indexSize == 0 && !LoadIndexHeader()) return -1;
    int32_t entries = ScreenEntries();
    if (entries < 0) return -1;
    int32_t count = 0;
    int8_t known[100] = {};
    for (int32_t i = 0; i < entries; ++i) {
        uint32_t e[3];
        if (!ScreenEntry(i, e) || e[0] > 99) continue;
        if (SetFileExists(int32_t(e[0]), known)) ++count;
    }
    return count;
}

int32_t GetPictureSetSize(int32_t index, int32_t* width, int32_t* height) {
    if (index < 0 || width == nullptr || height == nullptr) return MAPDB_BAD_ARGUMENT;
    if (s_Store.indexSize == 0 && !LoadIndexHeader()) return MAPDB_DATA_ABSENT;
    int32_t entries = ScreenEntries();
    if (entries < 0) return MAPDB_DATA_ABSENT;
    int32_t seen = 0;
    int8_t known[100] = {};
    for (int32_t i = 0; i < entries; ++i) {
        uint32_t e[3];
        if (!ScreenEntry(i, e) || e[0] > 99) continue;
        if (!SetFileExists(int32_t(e[0]), known)) continue;
        if (seen++ == index) {
            *width = int32_t(e[1]);
            *height = int32_t(e[2]);
            return MAPDB_OK;
        }
    }
    return MAPDB_BAD_ARGUMENT;
}

int32_t TableHasKey(TableHandle* table, int32_t, uint32_t key) {
    if (table == nullptr) return 0;
    uint8_t k[8];
    PutLe32(k, key);
    PutLe32(k + 4, 2);
    return TableFind(table, k) != nullptr ? 1 : 0;
}
