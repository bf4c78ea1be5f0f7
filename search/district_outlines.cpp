// The district directory's further questions of the file: a district by name, the codes under
// a code, the districts near a point, a district's box and its outline's points.
#include "search/district_directory.h"

#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "platform/utf16text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kOutlineNoFile = 205, kOutlineNoMemory = 208, kShortRead = 202,
                  kNoneRemembered = 213;

bool OutlineInside(const DistrictFile& f, uint64_t at, uint64_t bytes) {
    return at <= f.size && bytes <= f.size - at;
}

// Pool memory given back when it goes out of scope.
struct ScopedPoolBlock {
    // Null when the pool had no room; each user tests it before reading into it.
    uint8_t* bytes;
    explicit ScopedPoolBlock(uint32_t size) : bytes(static_cast<uint8_t*>(MapAlloc(size))) {}
    ~ScopedPoolBlock() {
        if (bytes != nullptr) MapFree(bytes);
    }
    // Two copies would give the same memory back twice.
    ScopedPoolBlock(const ScopedPoolBlock&) = delete;
    ScopedPoolBlock& operator=(const ScopedPoolBlock&) = delete;
};

// The boundary table read whole: its bytes, or an empty table when the file has none (or one
// that leaves it). 208 when the pool has no room.
int32_t ReadBoundaryTable(const DistrictFile& f, std::vector<uint8_t>* table) {
    table->clear();
    const uint32_t at = GetLe32(f.header + 44), bytes = GetLe32(f.header + 48);
    if (bytes < DISTRICT_BOUNDARY_ENTRY_BYTES || !OutlineInside(f, at, bytes)) return 0;
    ScopedPoolBlock block(bytes);
    if (block.bytes == nullptr) return kOutlineNoMemory;
    // A failed read counts as "no boundaries", not as an error: callers then see an empty table,
    // and 208 is the only failure they must handle.
    if (ReadAt(block.bytes, f.file, int32_t(at), bytes) != 1) return 0;
    // Bytes behind the last whole entry are cut off, so dividing the size by 28 gives the exact
    // number of entries: 60 bytes become 56, two entries.
    table->assign(block.bytes, block.bytes + bytes - bytes % DISTRICT_BOUNDARY_ENTRY_BYTES);
    return 0;
}

// Offset and size are taken from the file unchecked; they must pass OutlineInside before a block
// is read with them.
struct OutlineEntry {
    int32_t code;
    int32_t box[4]; // min x, min y, max x, max y
    uint32_t at, bytes;
};

// Does no range check: i must be below the table's size divided by 28.
OutlineEntry EntryAt(const std::vector<uint8_t>& table, size_t i) {
    const uint8_t* e = table.data() + DISTRICT_BOUNDARY_ENTRY_BYTES * i;
    return OutlineEntry{GetLeI32(e),
                        {GetLeI32(e + 4), GetLeI32(e + 8), GetLeI32(e + 12), GetLeI32(e + 16)},
                        GetLe32(e + 20),
                        GetLe32(e + 24)};
}

// Ring 0 of an entry's block when its points lie in the block: false otherwise.
bool ReadOutline(const DistrictFile& f, const OutlineEntry& e, std::vector<GeoPoint>* points) {
    points->clear();
    // The size is limited before the pool is asked, so a damaged entry cannot demand a huge block.
    // On each failure the points stay empty, as they were cleared first.
    if (e.bytes < DISTRICT_BOUNDARY_POINTS_AT || e.bytes > DISTRICT_OUTLINE_BUFFER ||
        !OutlineInside(f, e.at, e.bytes))
        return false;
    ScopedPoolBlock block(e.bytes);
    if (block.bytes == nullptr || ReadAt(block.bytes, f.file, int32_t(e.at), e.bytes) != 1)
        return false;
    const int32_t rings = GetLeI16(block.bytes + 2);
    const int32_t n = GetLeI16(block.bytes + 8);
    // Ring 0 starts at byte 40 whatever the number of rings, so its own count is enough to find
    // its points. A count of 10 needs a block of at least 120 bytes.
    if (rings < 1 || rings > DISTRICT_MAX_RINGS || n < 0 ||
        DISTRICT_BOUNDARY_POINTS_AT + 8ull * uint64_t(n) > e.bytes)
        return false;
    points->resize(size_t(n));
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* p = block.bytes + DISTRICT_BOUNDARY_POINTS_AT + 8 * k;
        (*points)[size_t(k)] = {GetLeI32(p), GetLeI32(p + 4)};
    }
    return true;
}

// A box with swapped limits or with four zeros holds no area to add. Letting the zeros through
// would stretch a union of boxes to the origin.
bool EmptyBox(const int32_t box[4]) {
    return box[0] > box[2] || box[1] > box[3] ||
           (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0);
}

// Works from a start box of INT32_MAX minima and INT32_MIN maxima, which the first real box
// replaces entirely. Growing {10, 10, 20, 20} by {15, 5, 30, 18} gives {10, 5, 30, 20}.
void Grow(int32_t out[4], const int32_t box[4]) {
    out[0] = std::min(out[0], box[0]);
    out[1] = std::min(out[1], box[1]);
    out[2] = std::max(out[2], box[2]);
    out[3] = std::max(out[3], box[3]);
}

// The code index read whole: its entries, empty when the file's tables fail.
bool ReadCodeIndex(const DistrictFile& f, std::vector<uint8_t>* index) {
    index->clear();
    const int32_t n = GetLeI16(f.header + 8);
    const uint32_t at = GetLe32(f.header + 12);
    if (n < 1 || GetLe32(f.header + 16) != uint32_t(n) * DISTRICT_INDEX_ENTRY_BYTES ||
        !OutlineInside(f, at, uint64_t(n) * DISTRICT_INDEX_ENTRY_BYTES))
        return false;
    // The 16-bit count keeps this to at most 32,767 entries, 262,136 bytes.
    index->resize(size_t(n) * DISTRICT_INDEX_ENTRY_BYTES);
    return ReadAt(index->data(), f.file, int32_t(at), uint32_t(index->size())) == 1;
}

// The boundary block LocateDistrictOutline found last, for the file it was found in.
struct Remembered {
    const MapInstance* instance = nullptr;
    const Stream* file = nullptr;
    int32_t code = -1;
    uint32_t at = 0, bytes = 0;
    int32_t points = 0;
};
// Written by LocateDistrictOutline and used by GetDistrictOutlinePoints, so the two must be called
// in that order, and a later locate replaces the outline for everyone.
Remembered s_Outline;

} // namespace

int32_t IsPlainTopLevelItem(const SearchListItem* item) {
    return item != nullptr && item->level == 0 && IsMunicipalityCode(int32_t(item->code)) == 0 ? 1
                                                                                               : 0;
}

int32_t FindDistrictByName(const char16_t* text, SearchListItem* item) {
    if (item != nullptr) *item = SearchListItem{};
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return kOutlineNoFile;
    const int32_t n = GetLeI16(f->header + 8);
    const uint32_t records = GetLe32(f->header + 4);
    // The code index is not needed here, so a file with a damaged index can still be searched by
    // name.
    if (n < 1 || GetLe16(f->header + 10) != DISTRICT_RECORD_BYTES) return 1;
    uint8_t r[DISTRICT_RECORD_BYTES];
    for (int32_t i = 0; i <= n; ++i) {
        const uint64_t at = uint64_t(records) + DISTRICT_RECORD_BYTES * uint64_t(i);
        // Checked record by record instead of for the whole table: when the file ends early, the
        // records before the end are still searched.
        if (!OutlineInside(*f, at, DISTRICT_RECORD_BYTES) ||
            ReadAt(r, f->file, int32_t(at), DISTRICT_RECORD_BYTES) != 1)
            break;
        char16_t name[32] = {};
        for (int32_t k = 0; k < 31; ++k)
            if ((name[k] = char16_t(GetLe16(r + 8 + 2 * k))) == 0) break;
        // An empty or null text skips the test, so the first record, the root, is returned.
        if (text != nullptr && text[0] != 0 && WideStrFind(name, text) < 0) continue;
        if (item != nullptr) DistrictRecordToItem(r, item);
        return 0;
    }
    return 1;
}

// Codes come out in the order of the index. The index alone is read, not the records, as the
// relation follows from the digits.
int32_t ListDescendantDistricts(int32_t code, int32_t* count, int32_t* codes) {
    const int32_t capacity = count != nullptr && codes != nullptr && *count > 0 ? *count : 0;
    if (count != nullptr) *count = 0;
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return kOutlineNoFile;
    std::vector<uint8_t> index;
    if (!ReadCodeIndex(*f, &index)) return 1;
    int32_t listed = 0;
    for (size_t k = 0; k < index.size(); k += DISTRICT_INDEX_ENTRY_BYTES) {
        const int32_t c = GetLeI32(index.data() + k);
        if (IsDistrictDescendant(c, code) == 0) continue;
        // Tested only once a further match is found, so a list that fits exactly returns 0. With
        // capacity 2 and three matches the first two are kept, count is 2 and the result is 208.
        if (listed >= capacity) {
            if (count != nullptr) *count = listed;
            return kOutlineNoMemory;
        }
        codes[listed++] = c;
    }
    if (count != nullptr) *count = listed;
    return 0;
}

int32_t ListDistrictsNearPoint(int32_t x, int32_t y, int32_t radiusMetres, int32_t* count,
                               int32_t* codes) {
    const int32_t capacity = count != nullptr && codes != nullptr && *count > 0 ? *count : 0;
    for (int32_t i = 0; i < capacity; ++i)
        codes[i] = -1;
    if (count != nullptr) *count = 0;
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return kOutlineNoFile;
    const int32_t radius = std::clamp(radiusMetres, 1, 30000);
    double mx = 1, my = 1;
    // When no usable scale comes back, one unit is taken as one metre.
    if (MetresPerUnit(x, y, &mx, &my) != 0 || mx <= 0 || my <= 0) mx = my = 1;
    // The added 1 makes up for the cut fraction, so the square is never smaller than asked: 1000
    // metres at 0.5 metres a unit reach 2001 units. The sums are made in 64 bits and then limited,
    // as a point near the edge of the 32-bit range would overflow.
    const int64_t dx = int64_t(radius / mx) + 1, dy = int64_t(radius / my) + 1;
    const int32_t square[4] = {int32_t(std::max<int64_t>(int64_t(x) - dx, INT32_MIN)),
                               int32_t(std::max<int64_t>(int64_t(y) - dy, INT32_MIN)),
                               int32_t(std::min<int64_t>(int64_t(x) + dx, INT32_MAX)),
                               int32_t(std::min<int64_t>(int64_t(y) + dy, INT32_MAX))};
    std::vector<uint8_t> table;
    if (ReadBoundaryTable(*f, &table) != 0) return kOutlineNoMemory;
    std::vector<GeoPoint> outline;
    int32_t listed = 0;
    for (size_t i = 0; i < table.size() / DISTRICT_BOUNDARY_ENTRY_BYTES; ++i) {
        const OutlineEntry e = EntryAt(table, i);
        // Entries whose box does not touch the square are passed over without reading their block.
        if (e.box[0] > square[2] || e.box[2] < square[0] || e.box[1] > square[3] ||
            e.box[3] < square[1])
            continue;
        // A district may have several entries. Once listed, its others are skipped; while it is
        // not, each of them gets its chance.
        if (std::find(codes, codes + listed, e.code) != codes + listed) continue;
        if (!ReadOutline(*f, e, &outline) || outline.size() <= 3 ||
            RectMeetsPolygon(square[0], square[1], square[2], square[3], int32_t(outline.size()),
                             outline.data()) == 0)
            continue;
        if (listed >= capacity) {
            if (count != nullptr) *count = listed;
            return kOutlineNoMemory;
        }
        codes[listed++] = e.code;
    }
    if (count != nullptr) *count = listed;
    return 0;
}

int32_t GetDistrictBounds(int32_t code, int32_t* minX, int32_t* minY, int32_t* maxX,
                          int32_t* maxY) {
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return kOutlineNoFile;
    std::vector<uint8_t> table;
    if (ReadBoundaryTable(*f, &table) != 0) return kOutlineNoMemory;
    // Own and lower boxes are gathered in the same pass because the table may hold them in either
    // order; which one counts is known only at the end.
    int32_t own[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int32_t under[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    bool hasOwn = false, hasUnder = false;
    std::vector<GeoPoint> outline;
    for (size_t i = 0; i < table.size() / DISTRICT_BOUNDARY_ENTRY_BYTES; ++i) {
        const OutlineEntry e = EntryAt(table, i);
        if (e.code == code) {
            // The box comes from the table, but it counts only when the block behind it gives a
            // real outline of more than 3 points. Boxes of lower districts are taken without this
            // check, which saves reading their blocks.
            if (EmptyBox(e.box) || !ReadOutline(*f, e, &outline) || outline.size() <= 3) continue;
            Grow(own, e.box);
            hasOwn = true;
        } else if (IsDistrictDescendant(e.code, code) != 0 && !EmptyBox(e.box)) {
            Grow(under, e.box);
            hasUnder = true;
        }
    }
    // The output values stay untouched when neither box was found.
    if (!hasOwn && !hasUnder) return 1;
    const int32_t* box = hasOwn ? own : under;
    if (minX != nullptr) *minX = box[0];
    if (minY != nullptr) *minY = box[1];
    if (maxX != nullptr) *maxX = box[2];
    if (maxY != nullptr) *maxY = box[3];
    return 0;
}

int32_t LocateDistrictOutline(int32_t code) {
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return -1;
    // Forgotten before the search, so a failure below leaves nothing remembered instead of the
    // previous district's outline.
    s_Outline = Remembered{};
    std::vector<uint8_t> table;
    if (ReadBoundaryTable(*f, &table) != 0) return -1;
    for (size_t i = 0; i < table.size() / DISTRICT_BOUNDARY_ENTRY_BYTES; ++i) {
        const OutlineEntry e = EntryAt(table, i);
        // The first entry with the code decides: if its block is unusable, the result is -1 and no
        // later entry is tried.
        if (e.code != code) continue;
        if (e.bytes < DISTRICT_BOUNDARY_POINTS_AT || e.bytes > DISTRICT_OUTLINE_BUFFER ||
            !OutlineInside(*f, e.at, e.bytes))
            return -1;
        ScopedPoolBlock block(e.bytes);
        if (block.bytes == nullptr || ReadAt(block.bytes, f->file, int32_t(e.at), e.bytes) != 1)
            return -1;
        const int32_t rings = GetLeI16(block.bytes + 2);
        const int32_t total = GetLeI32(block.bytes + 4);
        // A block with one ring gives its count at byte 4, one with several rings gives ring 0's
        // at byte 8. Either way the block limit allows at most (262,144 - 40) / 8 = 32,763 points.
        const int32_t points = rings > 1 ? GetLeI16(block.bytes + 8) : total;
        if (rings < 1 || rings > DISTRICT_MAX_RINGS || points < 0 ||
            DISTRICT_BOUNDARY_POINTS_AT + 8ull * uint64_t(points) > e.bytes)
            return -1;
        s_Outline = Remembered{f->instance, f->file, code, e.at, e.bytes, points};
        return points;
    }
    return -1;
}

int32_t GetDistrictOutlinePoints(int32_t max, int32_t* points) {
    const DistrictFile* f = OpenDistrictFile();
    // An offset is valid only in the file it was found in, so a changed instance or stream counts
    // as nothing remembered.
    if (f == nullptr || s_Outline.code < 0 || s_Outline.instance != f->instance ||
        s_Outline.file != f->file)
        return kNoneRemembered;
    // The count is not reported back: the caller takes it from LocateDistrictOutline. The buffer
    // needs room for two numbers a point, so max = 2 fills points[0] to points[3] from bytes 40 to
    // 55.
    const int32_t n = std::min(max, s_Outline.points);
    if (n <= 0 || points == nullptr) return 0;
    ScopedPoolBlock block(s_Outline.bytes);
    if (block.bytes == nullptr) return kOutlineNoMemory;
    if (ReadAt(block.bytes, f->file, int32_t(s_Outline.at), s_Outline.bytes) != 1)
        return kShortRead;
    // No further range check is needed, as the remembered count was tested against the block's
    // size when it was located.
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* p = block.bytes + DISTRICT_BOUNDARY_POINTS_AT + 8 * k;
        points[2 * k] = GetLeI32(p);
        points[2 * k + 1] = GetLeI32(p + 4);
    }
    return 0;
}
