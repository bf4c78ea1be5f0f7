/*
 * Answers questions about districts from one binary file: a record by code, filtered lists of
 * children, ancestors by level, and the district around a point. OpenDistrictFile comes first in
 * every path that reads the file; it keeps the stream and header in a single shared object, to
 * which its callers hold a pointer. Code lookups go through a binary search of the code index to a
 * 124-byte record, which becomes a list item. Lists walk the record table directly, because the
 * children of a district stand next to each other in it. Relations between codes can also be told
 * from their digits alone, without the file.
 */
#include "search/district_directory.h"

#include "mapdb/byteorder.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"

#include "core/frame_state.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The one cached file. OpenDistrictFile returns its address, so a pointer held by a caller shows
// whatever the latest call stored here; nested calls such as ReadRecord inside a listing are
// harmless to it while the stream stays the same.
DistrictFile s_District;

constexpr int32_t kNoFile = 205, kNoMemory = 208;

// The district table the map directory names (slot 2016: file, offset) into the instance's
// buffer, once per instance; a table that cannot be read leaves the buffer cleared.
void LoadDistrictTable(MapInstance* instance, const uint8_t* header) {
    if (instance->searchBlock == nullptr || instance->searchBlockSize == 0) return;
    // Cleared before anything else, so that a missing file or a table larger than the buffer,
    // which is not read at all, leaves zeros.
    std::memset(instance->searchBlock, 0, instance->searchBlockSize);
    uint32_t size = 0;
    Stream* file = OpenDirectoryFile(instance, 0, int32_t(GetLe32(header + SLOT_SEARCH)), &size,
                                     DISTRICT_TABLE_FILE_KIND);
    const uint32_t at = GetLe32(header + SLOT_SEARCH + 4);
    // The size test must come before the read, as the read writes size bytes into the buffer. A
    // failed read may have filled part of it, hence the second clearing.
    if (file != nullptr && size <= instance->searchBlockSize &&
        ReadAt(instance->searchBlock, file, int32_t(at), size) != 1)
        std::memset(instance->searchBlock, 0, instance->searchBlockSize);
}

} // namespace

// The map database owns the stream (its handle cache) and closes it with the instance: it is
// asked for every time, and the header is read again when the stream is another.
const DistrictFile* OpenDistrictFile() {
    MapInstance* instance = GetMapInstance();
    if (instance == nullptr) return nullptr;
    OpenMapInstance(instance);
    const uint8_t* header = GetDataSetHeader(instance, 0);
    if (header != nullptr && instance->fileHandles != nullptr && instance->districtTableRead == 0) {
        LoadDistrictTable(instance, header);
        // Set whatever the outcome was: a table that could not be read is not tried again while
        // this flag stands.
        instance->districtTableRead = 1;
    }
    uint32_t size = 0;
    Stream* file =
        header == nullptr || instance->fileHandles == nullptr
            ? nullptr
            : OpenDirectoryFile(instance, 0, int32_t(GetLe32(header + DISTRICT_FILE_SLOT)), &size,
                                DISTRICT_FILE_KIND);
    if (file == nullptr) {
        // Forgetting the old header makes the next successful opening read it again, even if the
        // new stream has the same address as the old one.
        s_District = DistrictFile{};
        return nullptr;
    }
    if (file != s_District.file || instance != s_District.instance) {
        DistrictFile opened{instance, file, size, {}};
        // The cache is emptied before the header is read and filled only after it was read whole.
        // After a failed read its stream is null, so the next call tries again instead of using
        // half a header.
        s_District = DistrictFile{};
        if (ReadAt(opened.header, file, 0, DISTRICT_HEADER_BYTES) != 1) return nullptr;
        s_District = opened;
    }
    return &s_District;
}

namespace {

bool Inside(const DistrictFile& f, uint64_t offset, uint64_t bytes) {
    // Compares with the bytes left rather than adding, so the sum cannot wrap. With size 1000 and
    // offset 990, 20 bytes fail because only 10 are left.
    return offset <= f.size && bytes <= f.size - offset;
}

// The record count N, the record table and the code index, checked against the file.
bool Tables(const DistrictFile& f, int32_t* count, uint32_t* records, uint32_t* index) {
    // The count is a signed 16-bit number, so at most 32,767 districts. The index must be exactly
    // 8 N bytes, and the record table needs N + 1 records because of the root: N = 3 takes 24 and
    // 496 bytes. The count is written only on success.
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
    // The whole index is read in one go and searched in memory, rather than reading the file at
    // each step of the search.
    auto* entries = static_cast<uint8_t*>(MapAlloc(uint32_t(n) * DISTRICT_INDEX_ENTRY_BYTES));
    if (entries == nullptr) return kNoMemory;
    int32_t found = -1;
    if (ReadAt(entries, f->file, int32_t(index), uint32_t(n) * DISTRICT_INDEX_ENTRY_BYTES) == 1) {
        int32_t low = 0, high = n - 1;
        // Needs the index ascending by code as unsigned numbers. With five entries and the code in
        // entry 3, the middle is first 2, whose code is smaller, so low becomes 3 and the next
        // middle, 3, is the match.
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
    // Given back before the result is judged, so no later return can leak it. A failed index read
    // leaves found at -1 and ends as "not in the file".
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
    // The limit keeps the count lookup below inside the block's head: 16 counts of 2 bytes from
    // byte 8 end exactly at byte 40, where the points begin.
    if (rings < 1 || rings > DISTRICT_MAX_RINGS) return false;
    uint64_t at = DISTRICT_BOUNDARY_POINTS_AT;
    std::vector<GeoPoint> points;
    bool held = false;
    for (int32_t r = 0; r < rings; ++r) {
        const int32_t n = GetLeI16(block + 8 + 2 * r);
        if (n < 0 || at + 8ull * uint64_t(n) > bytes) return false;
        const uint8_t* p = block + at;
        // Moved on before the short-ring test, so that a skipped ring's points are still passed
        // over. Rings of 5 and 4 points start at bytes 40 and 80, and a third would start at 112.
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
            // Inside a later ring means inside a hole, so the point does not belong to this
            // district.
            return false;
        }
    }
    return held;
}

} // namespace

// Expects a full 124-byte record and an item that is not null. Clearing the item first also
// supplies the name's end: at most name[0] to name[30] are written, so name[31] stays 0.
void DistrictRecordToItem(const uint8_t* r, SearchListItem* item) {
    *item = SearchListItem{};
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
}

namespace {

// Record i (1..N) of the table.
bool ReadRecordAt(const DistrictFile& f, uint32_t records, int32_t i, uint8_t* r) {
    return ReadAt(r, f.file, int32_t(records + DISTRICT_RECORD_BYTES * uint32_t(i)),
                  DISTRICT_RECORD_BYTES) == 1;
}

// The record's narrow search name, empty when it has none or it lies outside the file.
void NarrowName(const DistrictFile& f, const uint8_t* r, char* out, uint32_t capacity) {
    out[0] = 0;
    // Here the name lies elsewhere in the file, with its offset at byte 88 and its length at byte
    // 92. The length must be below the capacity to leave room for the closing 0.
    if (r[73] == 1) {
        const uint32_t at = GetLe32(r + 88), n = GetLe32(r + 92);
        if (n > 0 && n < capacity && Inside(f, at, n) &&
            ReadAt(reinterpret_cast<uint8_t*>(out), f.file, int32_t(at), n) == 1)
            out[n] = 0;
        else
            out[0] = 0;
        return;
    }
    // Inline after the UTF-16 name and its 0, inside the name's 64 bytes.
    const uint32_t at = GetLe16(r + 78);
    uint32_t nameEnd = 0;
    while (nameEnd < 62 && GetLe16(r + 8 + nameEnd) != 0)
        nameEnd += 2;
    // The offset counts from the start of the name field. A name of 3 characters ends at 6 and its
    // 0 takes bytes 6 and 7, so a narrow name may start at 8 at the earliest; a smaller offset
    // would read the wide name as narrow text.
    if (at < nameEnd + 2 || at >= 64) return;
    uint32_t n = 0;
    while (at + n < 64 && r[8 + at + n] != 0 && n + 1 < capacity) {
        out[n] = char(r[8 + at + n]);
        ++n;
    }
    out[n] = 0;
}

// Plain substring search that respects case. An empty keyword passes every record before any name
// is read; mode 1 uses the narrow name, any other mode the UTF-16 name. A record without a narrow
// name fails each non-empty keyword in mode 1.
bool Matches(const DistrictFile& f, const uint8_t* r, const char16_t* keyword, int32_t mode) {
    if (keyword == nullptr || keyword[0] == 0) return true;
    if (mode == 1) {
        char narrow[128], key[128];
        NarrowName(f, r, narrow, sizeof narrow);
        uint32_t n = 0;
        for (; keyword[n] != 0 && n + 1 < sizeof key; ++n) {
            // A character outside ASCII ends the match as failed instead of being cut to a byte
            // that could match by chance.
            if (keyword[n] >= 0x80) return false;
            key[n] = char(keyword[n]);
        }
        key[n] = 0;
        return std::strstr(narrow, key) != nullptr;
    }
    char16_t name[32] = {};
    for (int32_t i = 0; i < 31; ++i) {
        name[i] = char16_t(GetLe16(r + 8 + 2 * i));
        if (name[i] == 0) break;
    }
    return std::u16string_view(name).find(keyword) != std::u16string_view::npos;
}

// Filter 2 keeps levels up to 2, so counties drop out; filter 3 lets them in; 100 and above keeps
// levels below 4. A filter of 0 or less passes everything.
bool PassesFilter(const uint8_t* r, int32_t filter) {
    const int32_t level = r[72];
    if (filter == 1) {
        const int32_t x = GetLeI32(r + 80), y = GetLeI32(r + 84);
        // Both (0, 0) and (-1, -1) stand for "no centre". A single coordinate of 0 or -1 is still
        // a valid centre.
        return !(x == 0 && y == 0) && !(x == -1 && y == -1);
    }
    if (filter >= 2 && filter <= 99) return level <= filter;
    if (filter >= 100) return level < 4;
    return true;
}

} // namespace

// The item may be null when only the presence of the code matters. It is cleared before the
// lookup, so a failure never leaves an earlier district in it.
int32_t GetDistrictRecord(int32_t code, SearchListItem* item) {
    if (item != nullptr) *item = SearchListItem{};
    uint8_t r[DISTRICT_RECORD_BYTES];
    const int32_t rc = ReadRecord(code, r);
    if (rc != 0 || item == nullptr) return rc;
    DistrictRecordToItem(r, item);
    return 0;
}

int32_t ListChildDistrictsInFile(int32_t parent, const char16_t* keyword, int32_t mode,
                                 int32_t filter, int32_t* count, SearchListItem* items) {
    // A missing count or items pointer gives capacity 0, so nothing is written through items and
    // the loop stops with 208 at its first record.
    const int32_t capacity = count != nullptr && items != nullptr && *count > 0 ? *count : 0;
    if (capacity > 0) std::memset(items, 0, sizeof(SearchListItem) * size_t(capacity));
    if (count != nullptr) *count = 0;
    const DistrictFile* f = OpenDistrictFile();
    if (f == nullptr) return kNoFile;
    int32_t n = 0;
    uint32_t records = 0, index = 0;
    if (!Tables(*f, &n, &records, &index)) return 1;
    int32_t first = 1, last = n;
    uint8_t r[DISTRICT_RECORD_BYTES];
    if (parent >= 0) {
        const int32_t rc = ReadRecord(parent, r);
        if (rc != 0) return rc;
        // The parent's record names its first child's record at byte 106 and the number of
        // children at byte 74: first 40 with 5 children means records 40 to 44. A parent without
        // children is a success with an empty list.
        first = GetLe16(r + 106);
        last = first + GetLe16(r + 74) - 1;
        if (GetLe16(r + 74) == 0) return 0;
        // Children past the table are damage.
        if (first < 1 || last > n) return 1;
    } else if (parent < -3) {
        return 1;
    }
    // Without map patches the province masks say which provinces have search data.
    const MapInstance* instance = GetMapInstance();
    // Zero switches the mask test off, both when patches are present and when neither mask is set.
    const uint64_t masks =
        instance != nullptr && instance->patchCount == 0
            ? uint64_t(instance->provinceMaskHigh) << 32 | instance->provinceMaskLow
            : 0;
    int32_t listed = 0;
    for (int32_t i = first; i <= last; ++i) {
        // Tested before the next record is read, so a list that fills up while records remain
        // returns 208 with its items valid. ListChildDistricts relies on this when it asks for a
        // single child.
        if (listed >= capacity) {
            if (count != nullptr) *count = listed;
            return kNoMemory;
        }
        if (!ReadRecordAt(*f, records, i, r)) break;
        // The provinces stand first: the list of them ends at the first record of another level.
        if (parent == -1 && r[72] != 1) break;
        // Record i belongs to bit i - 1: record 33 is the lowest bit of the high mask. Records
        // past 64 have no bit, and testing i first keeps the shift within the 64-bit width.
        if (parent == -1 && masks != 0 && (i > 64 || (masks >> (i - 1) & 1) == 0)) continue;
        if (parent == -3 && GetLe16(r + 74) != 0) continue;
        // The cheap filter goes first, since matching in mode 1 may need another read from the
        // file.
        if (!PassesFilter(r, filter) || !Matches(*f, r, keyword, mode)) continue;
        DistrictRecordToItem(r, &items[listed++]);
    }
    if (count != nullptr) *count = listed;
    return 0;
}

int32_t ListChildDistricts(int32_t parent, const char16_t* filterText, int32_t* count,
                           SearchListItem* items) {
    // An ASCII text is matched against the narrow names, any other against the names.
    int32_t mode = 1;
    for (int32_t i = 0; filterText != nullptr && filterText[i] != 0; ++i)
        if (filterText[i] >= 0x80) mode = 2;
    const bool browse = g_DistrictBrowseShown != nullptr && g_DistrictBrowseShown() != 0;
    int32_t filter = 3;
    if (browse) {
        filter = 1;
        if (parent >= -1) {
            // The first child decides: a list of leaves or of cities shows only centred districts.
            SearchListItem child{};
            int32_t one = 1;
            // With room for one item, a parent of several children returns 208 although the child
            // was stored, so the count decides and only a missing file is ruled out.
            if (ListChildDistrictsInFile(parent, nullptr, 2, 0, &one, &child) != kNoFile &&
                one == 1)
                filter = child.childCount == 0 || child.level == 2 ? 1 : 0;
            else
                filter = 0;
        }
    }
    const int32_t rc = ListChildDistrictsInFile(parent, filterText, mode, filter, count, items);
    if (browse && parent == -2 && count != nullptr) {
        // Kept items move forward in place. Since kept never passes i, no item is overwritten
        // before it was looked at.
        int32_t kept = 0;
        for (int32_t i = 0; i < *count; ++i) {
            const SearchListItem& item = items[i];
            const bool drop = item.level == 1 || (item.level == 3 && item.childCount > 0);
            if (drop && IsMunicipalityCode(int32_t(item.code)) == 0) continue;
            items[kept++] = item;
        }
        // Clears the stale copies behind the kept items: with 2 kept of 5, items 2 to 4 become
        // zero.
        for (int32_t i = kept; i < *count; ++i)
            items[i] = SearchListItem{};
        *count = kept;
    }
    return rc;
}

int32_t DistrictBrowseScreenIsCurrent() {
    return GetCurrentScreen() == DISTRICT_BROWSE_SCREEN ? 1 : 0;
}
int32_t (*g_DistrictBrowseShown)() = DistrictBrowseScreenIsCurrent;

// A result of 0 can also mean a province, a missing district file or no memory; callers that must
// tell these apart need GetDistrictRecord.
int32_t GetDistrictParentCode(int32_t code) {
    SearchListItem item;
    return GetDistrictRecord(code, &item) == 0 ? int32_t(item.parentCode) : 0;
}

namespace {
// 1 province level, 2 city level, 3 below (province 85 marks its upper levels by the thousands).
int32_t CodeRank(int32_t code) {
    // 440000 has rank 1, 440300 rank 2 and 440305 rank 3. In province 85 both 850000 and 851000
    // have rank 1, while 851100 has rank 2.
    const bool p85 = code / 10000 == 85;
    if (p85 ? code % 1000 == 0 : code % 10000 == 0) return 1;
    if (code % 100 == 0) return 2;
    return 3;
}
} // namespace

// 440305 lies under 440300 because both give 4403, and under 440000 because both give 44. 851123
// lies under 851000 (851 in both) but not under 850000. Codes of equal rank never lie under each
// other unless they are the same.
int32_t IsDistrictDescendant(int32_t a, int32_t b) {
    if (a == b) return 1;
    const int32_t ra = CodeRank(a), rb = CodeRank(b);
    if (ra <= rb) return 0;
    const bool p85 = b / 10000 == 85;
    if (rb == 1) return (p85 ? a / 1000 == b / 1000 : a / 10000 == b / 10000) ? 1 : 0;
    if (rb == 2 && ra == 3) return a / 100 == b / 100 ? 1 : 0;
    return 0;
}

// Hands out the stored values as they are: a district without a centre still returns 0, with (0,
// 0) or (-1, -1) as its position.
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
            // For a county (level 3) and wanted level 1, 1 >= 2 fails and the walk goes on to the
            // city (level 2); there 1 >= 1 holds, and the city's parent, the province, is the
            // answer.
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
    // One buffer serves every candidate block, so nothing is allocated inside the loop.
    const uint32_t capacity = std::max(tableBytes, DISTRICT_BLOCK_BUFFER_MIN);
    auto* table = static_cast<uint8_t*>(MapAlloc(tableBytes));
    auto* block = table != nullptr ? static_cast<uint8_t*>(MapAlloc(capacity)) : nullptr;
    if (block == nullptr) {
        if (table != nullptr) MapFree(table);
        return kNoMemory;
    }
    MapInstance* instance = GetMapInstance();
    int32_t rc = EnterMapLock(instance);
    // A lock that cannot be entered skips the search, but both buffers are still given back below
    // and its code is returned.
    if (rc == 0) {
        if (ReadAt(table, f->file, int32_t(tableAt), tableBytes) == 1)
            for (uint32_t i = 0; i < entries; ++i) {
                const uint8_t* e = table + DISTRICT_BOUNDARY_ENTRY_BYTES * i;
                // The box from the table rules out most districts without reading their boundary
                // blocks. Points on the box's edge stay candidates.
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
        // Each way out of the loop is a break, never a return, so the lock is left exactly once
        // after it was entered.
        rc = LeaveMapLock(instance);
    }
    MapFree(block);
    MapFree(table);
    return rc;
}

int32_t IsMunicipalityCode(int32_t code) {
    return code == 10000 || code == 20000 || code == 30000 || code == 40000 ? 1 : 0;
}
