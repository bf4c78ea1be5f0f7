/*
 * Finds districts by name, level or parent in a table held in memory, and answers ancestor and
 * descendant questions over the same records. Calls that need the table get it through View, which
 * has the district file opened and tests the header. Records are then read through SoundRecord, so
 * a malformed one drops out of a listing instead of ending it. Records are numbered from 1, which
 * leaves 0 free to mean no record. Climbing goes either by record index, as in Under, or by
 * district code through the sorted code index.
 */
#include "search/district_table.h"

#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "platform/utf16text.h"
#include "search/keyword_search.h"

#include <cstring>

namespace {

// The list calls report any failure of View as 205; only GetDistrictTableRecord passes 211 on to
// its caller.
constexpr int32_t kNotFound = 1, kNoTable = 205, kFull = 208, kBadTable = 211;
// Levels there are; a longer chain of parents is damage.
constexpr int32_t kMaxDepth = 8;

// A view into the map instance's buffer that owns nothing. Its offsets count from base and hold
// good only after View returned 0, since View stores them before it checks them.
struct Table {
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    int32_t n = 0;
    uint32_t records = 0, index = 0;
};

// Subtracts instead of adding, so a large offset cannot wrap: with size 100, at 90 and bytes 20,
// only 10 are left and the test fails.
bool Inside(const Table& t, uint64_t at, uint64_t bytes) {
    return at <= t.size && bytes <= t.size - at;
}

// The table the district file's opening read: 0, 205 none, 211 its header fails.
int32_t View(Table* t) {
    OpenDistrictFile();
    const MapInstance* instance = GetMapInstance();
    if (instance == nullptr || instance->searchBlock == nullptr ||
        instance->searchBlockSize < DISTRICT_HEADER_BYTES || instance->districtTableRead == 0)
        return kNoTable;
    t->base = instance->searchBlock;
    t->size = instance->searchBlockSize;
    const uint8_t* h = t->base;
    const int32_t n = GetLeI16(h + 8);
    t->records = GetLe32(h + 4);
    t->index = GetLe32(h + 12);
    // The count is a signed 16-bit value, so one stored above 32767 arrives negative and is
    // refused. Room for n + 1 records is required because numbering starts at 1: 3 districts need
    // places 0 to 3.
    if (n < 1 || GetLe16(h + 10) != DISTRICT_RECORD_BYTES ||
        GetLe32(h + 16) != uint32_t(n) * DISTRICT_INDEX_ENTRY_BYTES ||
        !Inside(*t, t->records, uint64_t(n + 1) * DISTRICT_RECORD_BYTES) ||
        !Inside(*t, t->index, uint64_t(n) * DISTRICT_INDEX_ENTRY_BYTES))
        return kBadTable;
    t->n = n;
    return 0;
}

const uint8_t* RecordAt(const Table& t, int32_t i) {
    return t.base + t.records + DISTRICT_RECORD_BYTES * uint32_t(i);
}

// Units of the UTF-16 name before its terminator, -1 when it has none in its 64 bytes.
int32_t NameUnits(const uint8_t* r) {
    for (int32_t i = 0; i < 32; ++i)
        if (GetLe16(r + 8 + 2 * i) == 0) return i;
    return -1;
}

// The record's narrow search name: where it lies and its length; false when the record has none.
bool NarrowName(const Table& t, const uint8_t* r, const char** text, uint32_t* length) {
    // Byte 73 chooses the place. With 1, offset and length count from the table's start; otherwise
    // the offset counts from the UTF-16 name at byte 8. The outside offset is not tested here, so
    // pass only records that SoundRecord returned.
    if (r[73] == 1) {
        const uint32_t at = GetLe32(r + 88), n = GetLe32(r + 92);
        if (n == 0) return false;
        *text = reinterpret_cast<const char*>(t.base + at);
        *length = n;
        return true;
    }
    const uint32_t at = GetLe16(r + 78);
    if (at == 0) return false;
    const char* inline_ = reinterpret_cast<const char*>(r + 8 + at);
    uint32_t n = 0;
    while (at + n < 64 && inline_[n] != 0)
        ++n;
    *text = inline_;
    *length = n;
    return true;
}

// Record i (1..N) when every field it is read by lies in its place: its name terminated in its
// 64 bytes, its narrow name after the name and terminated there or inside the table, its parent
// and children records of the table.
const uint8_t* SoundRecord(const Table& t, int32_t i) {
    if (i < 1 || i > t.n) return nullptr;
    const uint8_t* r = RecordAt(t, i);
    const int32_t units = NameUnits(r);
    if (units < 0) return nullptr;
    if (r[73] == 1) {
        if (!Inside(t, GetLe32(r + 88), GetLe32(r + 92))) return nullptr;
    } else if (const uint32_t at = GetLe16(r + 78); at != 0) {
        // The narrow name may begin only behind the wide one's terminator: 3 units take 6 bytes
        // and the zero 2 more, so 8 is the lowest offset.
        if (at < 2 * uint32_t(units) + 2 || at >= 64) return nullptr;
        uint32_t end = at;
        while (end < 64 && r[8 + end] != 0)
            ++end;
        if (end >= 64) return nullptr;
    }
    // Parent 0 passes and means no parent; a climb ends there because index 0 is refused above.
    if (GetLe16(r + 104) > t.n) return nullptr;
    const int32_t children = GetLe16(r + 74);
    const int32_t first = GetLe16(r + 106);
    // Children form one run of records: 4 children from record 12 end at 15, which must not exceed
    // n. The keyword search walks that run unchecked.
    if (children > 0 && (first < 1 || first + children - 1 > t.n)) return nullptr;
    return r;
}

// The record index of a code by the code index, 0 when it is not there.
int32_t IndexOf(const Table& t, int32_t code) {
    // A binary search, so the entries must stand in ascending order of unsigned code. A found
    // entry with a record index outside 1..N counts as missing; the 0 returned is then refused by
    // SoundRecord, so callers need no test of their own.
    int32_t low = 0, high = t.n - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint8_t* e = t.base + t.index + DISTRICT_INDEX_ENTRY_BYTES * uint32_t(middle);
        const uint32_t at = GetLe32(e);
        if (at == uint32_t(code)) {
            const uint32_t i = GetLe32(e + 4);
            return i >= 1 && i <= uint32_t(t.n) ? int32_t(i) : 0;
        }
        if (at < uint32_t(code))
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

bool Matches(const Table& t, const uint8_t* r, const void* keyword, int32_t mode) {
    if (mode == 1) {
        const char* k = static_cast<const char*>(keyword);
        // Tested before the narrow name is fetched, so an empty keyword also lists records that
        // have none.
        if (k == nullptr || k[0] == 0) return true;
        const char* text = nullptr;
        uint32_t length = 0;
        if (!NarrowName(t, r, &text, &length)) return false;
        char name[128];
        // An outside name comes with a length, not a terminator, hence the copy. A name longer
        // than 127 bytes is matched by its first 127.
        if (length >= sizeof name) length = sizeof name - 1;
        std::memcpy(name, text, length);
        name[length] = 0;
        return MatchDistrictName(1, name, k) != 0;
    }
    char16_t name[32] = {};
    for (int32_t i = 0; i < 31; ++i)
        if ((name[i] = char16_t(GetLe16(r + 8 + 2 * i))) == 0) break;
    return MatchDistrictName(2, name, keyword) != 0;
}

// Whether record a is record b or lies under it by the parent indexes.
bool Under(const Table& t, int32_t a, int32_t b) {
    // Without this, b = 0 would match any climb that runs out at parent 0.
    if (b < 1 || b > t.n) return false;
    // The limit also ends a ring of parents: a is compared as itself and then as up to eight
    // parents.
    for (int32_t steps = 0; steps <= kMaxDepth; ++steps) {
        if (a == b) return true;
        const uint8_t* r = SoundRecord(t, a);
        if (r == nullptr) return false;
        a = GetLe16(r + 104);
    }
    return false;
}

// Starts a list: the capacity cleared, the count 0.
int32_t Begin(int32_t* count, SearchListItem* items) {
    // Null pointers or a count below 1 give capacity 0, and a search then returns 208 at its first
    // record. Call this once per list, as it overwrites the capacity.
    const int32_t capacity = count != nullptr && items != nullptr && *count > 0 ? *count : 0;
    if (capacity > 0) std::memset(items, 0, sizeof(SearchListItem) * size_t(capacity));
    if (count != nullptr) *count = 0;
    return capacity;
}

} // namespace

int32_t GetDistrictTableRecord(int32_t index, SearchListItem* item) {
    if (item != nullptr) *item = SearchListItem{};
    Table t;
    if (const int32_t rc = View(&t); rc != 0) return rc;
    const uint8_t* r = SoundRecord(t, index);
    if (r == nullptr) return kNotFound;
    if (item != nullptr) DistrictRecordToItem(r, item);
    return 0;
}

int32_t MatchDistrictName(int32_t mode, const void* name, const void* keyword) {
    // The keyword is judged before the name, so an empty one matches even a null name.
    if (keyword == nullptr) return 1;
    if (mode == 1) {
        const char* k = static_cast<const char*>(keyword);
        if (k[0] == 0) return 1;
        return name != nullptr && StrFind(static_cast<const char*>(name), k) >= 0 ? 1 : 0;
    }
    const char16_t* k = static_cast<const char16_t*>(keyword);
    if (k[0] == 0) return 1;
    return name != nullptr && WideStrFind(static_cast<const char16_t*>(name), k) >= 0 ? 1 : 0;
}

int32_t SearchDistrictsOfLevel(int32_t level, const void* keyword, int32_t mode, int32_t* count,
                               SearchListItem* items) {
    const int32_t capacity = Begin(count, items);
    Table t;
    if (View(&t) != 0) return kNoTable;
    int32_t listed = 0;
    for (int32_t i = 1; i <= t.n; ++i) {
        // Tested before the record is looked at, so 208 means records were left unexamined, not
        // that another one matches.
        if (listed >= capacity) {
            if (count != nullptr) *count = listed;
            return kFull;
        }
        const uint8_t* r = SoundRecord(t, i);
        if (r == nullptr) continue;
        if (r[72] != level) {
            // The stop depends on a listed record, not on having met the level: while nothing has
            // matched, the scan runs on to the table's end.
            if (listed > 0) break;
            continue;
        }
        if (Matches(t, r, keyword, mode)) DistrictRecordToItem(r, &items[listed++]);
    }
    if (count != nullptr) *count = listed;
    return 0;
}

int32_t SearchDistrictsByKeyword(int32_t parent, const void* keyword, int32_t mode, int32_t exclude,
                                 int32_t* count, SearchListItem* items) {
    // Handed over before Begin, which would set *count to 0 and leave the second call no capacity.
    if (parent == -1) return SearchDistrictsOfLevel(1, keyword, mode, count, items);
    const int32_t capacity = Begin(count, items);
    Table t;
    if (View(&t) != 0) return kNoTable;
    int32_t first = 1, last = t.n;
    if (parent == 0 || parent < -3) return 0;
    if (parent > 0) {
        const uint8_t* p = SoundRecord(t, IndexOf(t, parent));
        if (p == nullptr) return kNotFound;
        first = GetLe16(p + 106);
        // A parent without children gives last = first - 1, so the loop does not run.
        last = first + GetLe16(p + 74) - 1;
    }
    int32_t listed = 0;
    for (int32_t i = first; i <= last; ++i) {
        if (listed >= capacity) {
            if (count != nullptr) *count = listed;
            return kFull;
        }
        const uint8_t* r = SoundRecord(t, i);
        if (r == nullptr) continue;
        if (exclude == 1 && GetLe16(r + 116) != 0) continue;
        if (exclude == 2 && GetLe16(r + 118) != 0) continue;
        if (parent == -3 && GetLe16(r + 74) != 0) continue;
        if (Matches(t, r, keyword, mode)) DistrictRecordToItem(r, &items[listed++]);
    }
    if (count != nullptr) *count = listed;
    return 0;
}

int32_t SearchDistrictNames(int32_t parent, const char16_t* text, int32_t exclude, int32_t* count,
                            SearchListItem* items) {
    int32_t mode = KEYWORD_MODE_DETECT;
    const void* keyword = NormalizeKeyword(text, &mode);
    // NormalizeKeyword has replaced the detect mode by now, and its answer chooses between narrow
    // and UTF-16 matching.
    return SearchDistrictsByKeyword(parent, keyword, mode == KEYWORD_MODE_LETTERS ? 1 : 2, exclude,
                                    count, items);
}

int32_t SearchLevelDistrictNames(int32_t level, const char16_t* text, int32_t mode, int32_t* count,
                                 SearchListItem* items) {
    int32_t m = mode == 0   ? KEYWORD_MODE_DETECT
                : mode == 1 ? KEYWORD_MODE_LETTERS
                            : KEYWORD_MODE_CHINESE;
    const void* keyword = NormalizeKeyword(text, &m);
    return SearchDistrictsOfLevel(level, keyword, m == KEYWORD_MODE_LETTERS ? 1 : 2, count, items);
}

int32_t FindDistrictAncestorInTable(int32_t code, int32_t level, int32_t* out) {
    int32_t result = -1;
    Table t;
    if (level < 255 && View(&t) == 0) {
        for (int32_t steps = 0; code >= 1 && steps < kMaxDepth; ++steps) {
            const uint8_t* r = SoundRecord(t, IndexOf(t, code));
            if (r == nullptr) break;
            // The answer is the parent code of the first record at most one level below the wanted
            // one. From a level 3 district with level 1 wanted, 1 >= 2 fails, the climb moves to
            // the level 2 parent, 1 >= 1 holds and that record's parent code is returned.
            if (level >= int32_t(r[72]) - 1) {
                result = int32_t(GetLe32(r + 4));
                break;
            }
            code = int32_t(GetLe32(r + 4));
        }
    }
    if (out != nullptr) *out = result;
    return result;
}

int32_t IsDescendantInTable(int32_t a, int32_t b) {
    Table t;
    return View(&t) == 0 && Under(t, a, b) ? 1 : 0;
}

int32_t ListDescendantsInTable(int32_t code, int32_t* count, int32_t* codes) {
    const int32_t capacity = count != nullptr && codes != nullptr && *count > 0 ? *count : 0;
    if (count != nullptr) *count = 0;
    Table t;
    if (View(&t) != 0) return kNoTable;
    const int32_t top = IndexOf(t, code);
    if (SoundRecord(t, top) == nullptr) return kNotFound;
    int32_t listed = 0;
    // Walking the code index gives the codes in index order, not record order. The capacity is
    // tested after the match, so here 208 does mean a further descendant exists.
    for (int32_t k = 0; k < t.n; ++k) {
        const uint8_t* e = t.base + t.index + DISTRICT_INDEX_ENTRY_BYTES * uint32_t(k);
        const uint32_t i = GetLe32(e + 4);
        if (i < 1 || i > uint32_t(t.n) || !Under(t, int32_t(i), top)) continue;
        if (listed >= capacity) {
            if (count != nullptr) *count = listed;
            return kFull;
        }
        codes[listed++] = int32_t(GetLe32(e));
    }
    if (count != nullptr) *count = listed;
    return 0;
}
