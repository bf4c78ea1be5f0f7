/*
 * Keeps a small summary of each search record's letter key, so that a letter search can rule out
 * records and whole pages before inflating them. AllocKeySketches lays out one pool block as
 * tables, SketchPage fills in a page once its block is inflated, and FirstMayHold and SlotMayHold
 * test a prepared keyword against it. A page's columns lie one after another without an offset per
 * record, so its records have to be tested in order. A yes from the test still needs a real match.
 */
#include "search/index/poi_key_sketch.h"

#include "mapdb/map_instance.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search_internal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kLastInColumn = 0x80;
// The length byte of a key of other shape, or of columns longer than a byte counts.
constexpr uint8_t kOtherShape = 0xFF;
// Arena bytes planned per record: the kit's keys take about 9.
constexpr uint64_t kColumnBytesPerRecord = 10;

// Folds each byte to 5 bits: 'A' (65) and 'a' (97) both set bit 1, and TAB (9) shares bit 9 with
// 'I'. Such collisions can let a record through but not drop one.
uint32_t LettersOf(const char* text) {
    uint32_t letters = 0;
    for (const char* p = text; *p != 0; ++p)
        letters |= uint32_t(1) << (uint8_t(*p) & 31u);
    return letters;
}

// Writes key's columns at out (room bytes at most): the bytes written, 0 when they do not fit.
uint32_t WriteColumns(const char* key, uint8_t* out, uint32_t room) {
    if (room == 0) return 0;
    const size_t length = std::strlen(key);
    // The alternatives: their common length, or none.
    const size_t width = std::strcspn(key, "\t");
    bool plain = true;
    // The bound includes length so that an empty alternative after a trailing TAB is checked too:
    // in "ab" plus TAB it has length 0, not 2, and the key is of other shape.
    for (size_t at = 0; at <= length && plain;) {
        const size_t end = at + std::strcspn(key + at, "\t");
        plain = end - at == width;
        at = end + 1;
    }
    // Keeps bit 7 free for the end-of-column mark and every byte within the 128 entries of seen.
    for (size_t i = 0; i < length && plain; ++i) {
        const uint8_t c = uint8_t(key[i]);
        plain = c == '\t' || (c >= 1 && c <= 126);
    }
    uint32_t n = 1;
    for (size_t column = 0; column < width && plain; ++column) {
        uint8_t seen[128] = {};
        uint32_t last = 0;
        // A step of width + 1 reaches the same position in the next alternative. For "ab", TAB,
        // "ac" the result is the length 3, then 'a' marked, 'b', and 'c' marked.
        for (size_t at = column; at < length; at += width + 1) {
            const uint8_t c = uint8_t(key[at]);
            if (seen[c] != 0) continue;
            seen[c] = 1;
            // At most 254 letters are stored, so the length byte cannot become 0xFF. Running out
            // of room here falls back to that single byte as well; 0 is returned just for a room
            // of 0.
            if (n >= room || n > 254) {
                plain = false;
                break;
            }
            last = n;
            out[n++] = c;
        }
        if (plain) out[last] |= kLastInColumn;
    }
    if (!plain) n = 1;
    out[0] = plain ? uint8_t(n - 1) : kOtherShape;
    return n;
}

// Whether the record's columns hold the keyword in consecutive columns (the shift-and of a set
// per column).
bool ColumnsHold(const uint8_t* c, const KeywordSketch& want) {
    if (c[0] == kOtherShape) return true;
    // The length must be at least 1, which usable ensures. For keyword "bc" on key "abc" the goal
    // is 2: column 'a' leaves state 0, 'b' gives 1, 'c' gives 2.
    const uint64_t goal = uint64_t(1) << (want.length - 1);
    uint64_t state = 0, column = 0;
    for (uint32_t i = 1; i <= c[0]; ++i) {
        column |= want.at[c[i] & 0x7F];
        if ((c[i] & kLastInColumn) == 0) continue;
        state = ((state << 1) | 1u) & column;
        if ((state & goal) != 0) return true;
        column = 0;
    }
    return false;
}

uint32_t ColumnsLength(const uint8_t* c) {
    return c[0] == kOtherShape ? 1u : 1u + c[0];
}

} // namespace

void PrepareKeywordSketch(const char* keyword, KeywordSketch* out) {
    // Cleared first, so that each early return below leaves usable false.
    std::memset(out, 0, sizeof *out);
    const size_t length = keyword != nullptr ? std::strlen(keyword) : 0;
    if (length == 0 || length > 63) return;
    for (size_t j = 0; j < length; ++j) {
        const uint8_t c = uint8_t(keyword[j]);
        // A keyword with a TAB would span two alternatives, which the columns do not record.
        if (c == '\t' || c > 126) return;
        out->at[c] |= uint64_t(1) << j;
    }
    out->letters = LettersOf(keyword);
    out->length = uint32_t(length);
    out->usable = true;
}

void AllocKeySketches(PoiSearchArea* a) {
    a->sketches = KeySketchBlock{};
    const int32_t pages = a->header->pageCount;
    if (pages <= 0) return;
    uint64_t slots = 0;
    for (int32_t p = 0; p < pages; ++p)
        slots += uint64_t(std::max<int16_t>(a->pages[p].recordCount, 0));
    const uint64_t fixed = SearchRound8(uint64_t(pages) * sizeof(KeySketchPage)) +
                           SearchRound8(slots * sizeof(uint32_t)) +
                           SearchRound8(slots * sizeof(uint16_t));
    // A third of the pool's free room at most: the page cache and the map's units come next.
    const uint64_t budget = std::min<uint64_t>(MapPoolFreeRoom() / 3, UINT32_MAX - 8);
    // With no room for even the fixed tables the block stays null and scans read pages without a
    // sketch.
    if (fixed >= budget) return;
    const uint64_t arena = std::min(slots * kColumnBytesPerRecord, budget - fixed);
    void* raw = nullptr;
    auto* block = static_cast<uint8_t*>(MapAllocAligned8(uint32_t(fixed + arena), &raw));
    if (block == nullptr) return;
    auto* pageSketches = reinterpret_cast<KeySketchPage*>(block);
    // Sets each page's state to 0. The other tables stay uninitialised, since they are read just
    // for pages that SketchPage has brought to state 1.
    std::memset(pageSketches, 0, size_t(pages) * sizeof(KeySketchPage));
    uint32_t first = 0;
    for (int32_t p = 0; p < pages; ++p) {
        // A running sum of the slots: pages of 3, 0 and 5 records start at slots 0, 3 and 3.
        pageSketches[p].first = first;
        pageSketches[p].slots = std::max<int16_t>(a->pages[p].recordCount, 0);
        first += uint32_t(pageSketches[p].slots);
    }
    uint8_t* next = block + SearchRound8(uint64_t(pages) * sizeof(KeySketchPage));
    KeySketchBlock& b = a->sketches;
    b.block = raw;
    b.pages = pageSketches;
    b.letters = reinterpret_cast<uint32_t*>(next);
    next += SearchRound8(slots * sizeof(uint32_t));
    b.offsets = reinterpret_cast<uint16_t*>(next);
    next += SearchRound8(slots * sizeof(uint16_t));
    b.columns = next;
    b.columnsSize = uint32_t(arena);
    b.columnsUsed = 0;
}

void FreeKeySketches(PoiSearchArea* a) {
    if (a->sketches.block != nullptr) MapFree(a->sketches.block);
    a->sketches = KeySketchBlock{};
}

void SketchPage(PoiSearchArea* a, int32_t page, const uint8_t* block, uint32_t size) {
    KeySketchBlock& b = a->sketches;
    if (b.pages == nullptr || page < 0 || page >= a->header->pageCount) return;
    KeySketchPage& s = b.pages[page];
    // State 2 returns here too, so a page that found no room is not tried again.
    if (s.state != 0) return;
    // The walk of a scan: the page's count, the block's end, the first unsound record.
    const uint32_t columnsAt = b.columnsUsed;
    uint32_t used = columnsAt, at = 0;
    int16_t r = 0;
    for (; r < s.slots && at < size; ++r) {
        RecordView view;
        if (!ParseRecord(block, size, at, &view)) break;
        char key[POI_TEXT_MAX + 1];
        NarrowText(view, key);
        const uint32_t n = WriteColumns(key, b.columns + used, b.columnsSize - used);
        if (n == 0) {
            // columnsUsed has not moved yet, so the columns already written for this page are
            // given up.
            s.state = 2;
            return;
        }
        used += n;
        b.letters[s.first + uint32_t(r)] = LettersOf(key);
        // 16 bits are enough because a page's inflated size is itself a 16-bit field.
        b.offsets[s.first + uint32_t(r)] = uint16_t(at);
        at = view.next;
    }
    s.columnsAt = columnsAt;
    s.records = r;
    s.state = 1;
    b.columnsUsed = used;
}

const KeySketchPage* PageSketch(const PoiSearchArea* a, int32_t page) {
    if (a->sketches.pages == nullptr || page < 0 || page >= a->header->pageCount) return nullptr;
    const KeySketchPage& s = a->sketches.pages[page];
    return s.state == 1 ? &s : nullptr;
}

bool SlotMayHold(const KeySketchBlock& b, uint32_t r, uint32_t* columnsAt,
                 const KeywordSketch& want) {
    const uint8_t* c = b.columns + *columnsAt;
    *columnsAt += ColumnsLength(c);
    return (b.letters[r] & want.letters) == want.letters && ColumnsHold(c, want);
}

int32_t FirstMayHold(const KeySketchBlock& b, const KeySketchPage& page, int32_t skip,
                     const KeywordSketch& want, uint32_t* columnsAt) {
    uint32_t at = page.columnsAt;
    for (int32_t r = 0; r < page.records; ++r) {
        // The start is kept because the page walk tests this record again from there.
        const uint32_t from = at;
        // SlotMayHold has to run before the skip test, since it also moves at past the columns of
        // skipped records.
        if (SlotMayHold(b, page.first + uint32_t(r), &at, want) && r > skip) {
            *columnsAt = from;
            return r;
        }
    }
    return -1;
}
