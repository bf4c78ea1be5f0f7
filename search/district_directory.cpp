#include "search/district_directory.h"

#include "mapdb/byteorder.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// What the once-per-instance open found.
struct DistrictFile {
    const MapInstance* instance = nullptr;
    Stream* file = nullptr;
    uint64_t size = 0; // the directory's size of the file
    uint8_t header[DISTRICT_HEADER_BYTES] = {};
};
DistrictFile s_District;

constexpr int32_t kNoFile = 205, kNoMemory = 208;

// The district file of the open map instance, or null. The map database owns the stream (its
// handle cache) and closes it with the instance: it is asked for every time, and the header is
// read again when the stream is another.
const DistrictFile* OpenDistrictFile() {
    MapInstance* instance = GetMapInstance();
    if (instance == nullptr) return nullptr;
    OpenMapInstance(instance);
    const uint8_t* header = GetDataSetHeader(instance, 0);
    uint32_t size = 0;
    Stream* file =
        header == nullptr || instance->fileHandles == nullptr
            ? nullptr
            : OpenDirectoryFile(instance, 0, int32_t(GetLe32(header + DISTRICT_FILE_SLOT)), &size,
                                DISTRICT_FILE_KIND);
    if (file == nullptr) {
        s_District = DistrictFile{};
        return nullptr;
    }
    if (file != s_District.file || instance != s_District.instance) {
        DistrictFile opened{instance, file, size, {}};
        s_District = DistrictFile{};
        if (ReadAt(opened.header, file, 0, DISTRICT_HEADER_BYTES) != 1) return nullptr;
        s_District = opened;
    }
    return &s_District;
}

bool Inside(const DistrictFile& f, uint64_t offset, uint64_t bytes) {
    return offset <= f.size && bytes <= f.size - offset;
}

// The record count N, the record table and the code index, checked against the file.
bool Tables(const DistrictFile& f, int32_t* count, uint32_t* records, uint32_t* index) {
    const int32_t n = GetLeI16(f.header + 8);
    *records = GetLe32(f.header + 4);
    *index = GetLe32(f.header + 12);
    if (n < 1 || GetLe16(f.header + 10) != DISTRICT_RECORD_BYTES ||
        GetLe32(f.header + 16) != uint32_t(n) * DISTRICT_INDEX_ENTRY_BYTES)
        return false;
    if (!Inside(f, *records, uint64_t(n + 1) * DISTRICT_RECORD_BYTES) ||
        !Inside(f, *index, uint64_t(n) * DISTRICT_INDEX_ENTRY_BYTES))
        return false;
    *count = n;
    return true;
}

// The record of a code: 0 with its bytes, 1 not in the file, or 205, 208.
int32_t ReadRecord(int32_t code, uint8_t record[DISTRICT_RECORD_BYTES]) {
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return kNoFile;
    int32_t n = 0;
    uint32_t records = 0, index = 0;
    if (!Tables(*f, &n, &records, &index)) return 1;
    auto* entries = static_cast<uint8_t*>(MapAlloc(uint32_t(n) * DISTRICT_INDEX_ENTRY_BYTES));
    if (entries == nullptr) return kNoMemory;
    int32_t found = -1;
    if (ReadAt(entries, f->file, int32_t(index), uint32_t(n) * DISTRICT_INDEX_ENTRY_BYTES) == 1) {
        int32_t low = 0, high = n - 1;
        while (low <= high) {
            const int32_t middle = low + (high - low) / 2;
            const uint32_t at = GetLe32(entries + DISTRICT_INDEX_ENTRY_BYTES * uint32_t(middle));
            if (at == uint32_t(code)) {
                found =
                    int32_t(GetLe32(entries + DISTRICT_INDEX_ENTRY_BYTES * uint32_t(middle) + 4));
                break;
            }
            if (at < uint32_t(code))
                low = middle + 1;
            else
                high = middle - 1;
        }
    }
    MapFree(entries);
    // Record 0 is the root, no district; an index past the table is damage.
    if (found < 1 || found > n) return 1;
    if (ReadAt(record, f->file, int32_t(records + DISTRICT_RECORD_BYTES * uint32_t(found)),
               DISTRICT_RECORD_BYTES) != 1)
        return 1;
    return 0;
}

// Whether ring 0 of the block holds the point and no later ring does; a ring of 3 points or
// fewer fails the entry before ring 0 held the point and is skipped after.
bool BlockHolds(const uint8_t* block, uint32_t bytes, int32_t x, int32_t y) {
    if (bytes < DISTRICT_BOUNDARY_POINTS_AT) return false;
    const int32_t rings = GetLeI16(block + 2);
    if (rings < 1 || rings > DISTRICT_MAX_RINGS) return false;
    uint64_t at = DISTRICT_BOUNDARY_POINTS_AT;
    std::vector<GeoPoint> points;
    bool held = false;
    for (int32_t r = 0; r < rings; ++r) {
        const int32_t n = GetLeI16(block + 8 + 2 * r);
        if (n < 0 || at + 8ull * uint64_t(n) > bytes) return false;
        const uint8_t* p = block + at;
        at += 8ull * uint64_t(n);
        if (n <= 3) {
            if (!held) return false;
            continue;
        }
        points.resize(size_t(n));
        for (int32_t k = 0; k < n; ++k)
            points[size_t(k)] = {GetLeI32(p + 8 * k), GetLeI32(p + 8 * k + 4)};
        const bool inside = PointInPolygon(x, y, n, points.data()) != 0;
        if (r == 0) {
            if (!inside) return false;
            held = true;
        } else if (inside) {
            return false;
        }
    }
    return held;
}

} // namespace

int32_t GetDistrictRecord(int32_t code, SearchListItem* item) {
    if (item != nullptr) *item = SearchListItem{};
    uint8_t r[DISTRICT_RECORD_BYTES];
    const int32_t rc = ReadRecord(code, r);
    if (rc != 0 || item == nullptr) return rc;
    item->code = GetLe32(r);
    item->parentCode = GetLe32(r + 4);
    item->level = r[72];
    item->childCount = int16_t(GetLe16(r + 74));
    // At most 31 characters, ended by the first 0 inside the name's 64 bytes.
    for (int32_t i = 0; i < 31; ++i) {
        const char16_t c = char16_t(GetLe16(r + 8 + 2 * i));
        if (c == 0) break;
        item->name[i] = c;
    }
    return 0;
}

int32_t GetDistrictCentre(int32_t code, int32_t* x, int32_t* y) {
    if (x != nullptr) *x = 0;
    if (y != nullptr) *y = 0;
    uint8_t r[DISTRICT_RECORD_BYTES];
    const int32_t rc = ReadRecord(code, r);
    if (rc != 0) return rc;
    if (x != nullptr) *x = GetLeI32(r + 80);
    if (y != nullptr) *y = GetLeI32(r + 84);
    return 0;
}

int32_t FindDistrictAncestor(int32_t code, int32_t level, int32_t* out) {
    int32_t result = -1;
    if (level < 255) {
        // A chain of parents longer than the levels there are is damage.
        for (int32_t steps = 0; code >= 1 && steps < 8; ++steps) {
            SearchListItem item;
            if (GetDistrictRecord(code, &item) != 0) break;
            if (level >= int32_t(item.level) - 1) {
                result = int32_t(item.parentCode);
                break;
            }
            code = int32_t(item.parentCode);
        }
    }
    if (out != nullptr) *out = result;
    return result;
}

int32_t FindDistrictAtPoint(int32_t x, int32_t y, int32_t* code) {
    if (code != nullptr) *code = -1;
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return kNoFile;
    const uint32_t tableAt = GetLe32(f->header + 44), tableBytes = GetLe32(f->header + 48);
    if (tableBytes == 0 || !Inside(*f, tableAt, tableBytes)) return 0;
    const uint32_t entries = tableBytes / DISTRICT_BOUNDARY_ENTRY_BYTES;
    const uint32_t capacity = std::max(tableBytes, DISTRICT_BLOCK_BUFFER_MIN);
    auto* table = static_cast<uint8_t*>(MapAlloc(tableBytes));
    auto* block = table != nullptr ? static_cast<uint8_t*>(MapAlloc(capacity)) : nullptr;
    if (block == nullptr) {
        if (table != nullptr) MapFree(table);
        return kNoMemory;
    }
    MapInstance* instance = GetMapInstance();
    int32_t rc = EnterMapLock(instance);
    if (rc == 0) {
        if (ReadAt(table, f->file, int32_t(tableAt), tableBytes) == 1)
            for (uint32_t i = 0; i < entries; ++i) {
                const uint8_t* e = table + DISTRICT_BOUNDARY_ENTRY_BYTES * i;
                if (x < GetLeI32(e + 4) || y < GetLeI32(e + 8) || x > GetLeI32(e + 12) ||
                    y > GetLeI32(e + 16))
                    continue;
                const uint32_t at = GetLe32(e + 20), bytes = GetLe32(e + 24);
                // A block larger than the buffer ends the search without a result.
                if (bytes > capacity) break;
                if (!Inside(*f, at, bytes) || ReadAt(block, f->file, int32_t(at), bytes) != 1)
                    continue;
                if (BlockHolds(block, bytes, x, y)) {
                    if (code != nullptr) *code = int32_t(GetLe32(e));
                    break;
                }
            }
        rc = LeaveMapLock(instance);
    }
    MapFree(block);
    MapFree(table);
    return rc;
}

int32_t IsMunicipalityCode(int32_t code) {
    return code == 10000 || code == 20000 || code == 30000 || code == 40000 ? 1 : 0;
}
