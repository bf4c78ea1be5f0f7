/*
 * Finds the postings that contain a run of letters, from a file that lists postings for pairs of
 * adjacent letters. ProbePairIndex checks the header and sizes one memory block, which
 * LoadPairIndex then carves into tables and two triples of working sets. A run is resolved pair by
 * pair: CollectPairPostings unpacks and filters one pair's postings, and IntersectPairSets keeps
 * those the next pair holds one position further on. Keyword search turns the outcome into page
 * marks; for key entry, SetInitialsPrefix stores the prefix result that InitialKeyAllowed tests
 * single letters against, so it has to run first.
 */
#include "search/index/pair_index.h"

#include "mapdb/map_instance.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "search/index/poi_search.h"
#include "search/index/poi_search_internal.h"
#include "search/search_result.h"

#include <algorithm>
#include <cstring>

namespace {

// kRecordBytes and kPostingBytes measure the file's data and also the sets in memory, where
// postings are found by skipping records * 16 bytes. PairRecord therefore has to stay 16 bytes
// long.
constexpr uint32_t kCellBytes = 8, kDirectoryBytes = 12, kRecordBytes = 16, kPostingBytes = 4;
constexpr uint64_t kMaxSetData = 64u << 20; // a set's data area, whatever the header says
// zlib inflates to at most about a thousand times its input.
constexpr uint64_t kInflateRatio = 1032;

// Compares against size - offset instead of adding, so a huge offset cannot wrap round: with size
// 100 and offset 90, 20 bytes fail because only 10 remain.
bool PairInside(uint64_t size, uint64_t offset, uint64_t bytes) {
    return offset <= size && bytes <= size - offset;
}

uint64_t SetGroups(const PairIndexHeader& h) {
    return uint64_t(h.maxGroups) + 2;
}
// Room for the records plus twice the largest posting count: 100 record bytes and 10 postings give
// 100 + 2 * 10 * 4 = 180 bytes before rounding.
uint64_t SetData(const PairIndexHeader& h) {
    return SearchRound8(uint64_t(h.recordBytes) + 2 * uint64_t(h.maxPostings) * kPostingBytes);
}
// Groups, entries and data are rounded one by one because LoadPairIndex takes them as three
// separate pieces; the two must change together.
uint64_t SetBytes(const PairIndexHeader& h) {
    return SearchRound8(SetGroups(h) * sizeof(PairGroup)) +
           SearchRound8(SetGroups(h) * sizeof(PairEntry)) + SetData(h);
}

// Resets the counts only. Capacities and pointers stay, and the old bytes in the data area are
// simply overwritten by the next fill.
void ClearSet(PairSet* s) {
    s->overflow = 0;
    s->groupCount = 0;
    s->entryCount = 0;
    s->recordCount = 0;
    s->postingTotal = 0;
    s->dataUsed = 0;
}

PairRecord* Records(const PairSet* s, const PairEntry& e) {
    return reinterpret_cast<PairRecord*>(s->data + e.offset);
}
// An entry's postings start right behind its last record, so the entry's record count must be set
// before this is called.
uint32_t* Postings(const PairSet* s, const PairEntry& e) {
    return reinterpret_cast<uint32_t*>(s->data + e.offset + uint32_t(e.records) * kRecordBytes);
}

// Postings compare by alternative (byte 3), page (bytes 0..1), then detail index (byte 2).
uint32_t PostingKey(const uint8_t* p) {
    // Bytes 34 12 05 02 (hex) give 0x02123405: alternative 2, page 0x1234, detail 5. MarkPairPages
    // takes the page back out of bits 8 to 23.
    return uint32_t(p[3]) << 24 | uint32_t(GetLe16(p)) << 8 | p[2];
}

// Binary search for the first record not below (district, kind), so an entry's records must be
// sorted by district and then kind. Collecting and intersecting both keep the order they read.
const PairRecord* FindRecord(const PairRecord* records, int32_t count, uint32_t district,
                             uint32_t kind) {
    int32_t low = 0, high = count;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        const PairRecord& r = records[mid];
        if (r.district < district || (r.district == district && r.kind < kind))
            low = mid + 1;
        else
            high = mid;
    }
    return low < count && records[low].district == district && records[low].kind == kind
               ? &records[low]
               : nullptr;
}

// A record's postings inside its entry, or false for a damaged one.
bool RecordPostings(const PairEntry& e, const PairRecord& r) {
    // The sum is made in 64 bits, so a first posting near the 32-bit limit cannot wrap into range;
    // a negative entry count is taken as 0.
    return r.postings >= 0 && uint64_t(r.firstPosting) + uint64_t(r.postings) <=
                                  uint64_t(std::max<int16_t>(e.postings, 0));
}

// Whether the pair set holds the posting for the record, one position on.
bool PairHolds(const PairSet* pair, int32_t position, const PairRecord& r, uint32_t key) {
    // Several groups can share a position, so the scan goes on past a group without the key and
    // stops at the first one that has it.
    for (int32_t g = 0; g < pair->groupCount; ++g) {
        const PairGroup& group = pair->groups[g];
        if (group.position != position) continue;
        for (uint32_t k = 0; k < group.entryCount; ++k) {
            const PairEntry& e = pair->entries[group.firstEntry + k];
            const PairRecord* found = FindRecord(Records(pair, e), e.records, r.district, r.kind);
            if (found == nullptr || !RecordPostings(e, *found)) continue;
            const uint32_t* p = Postings(pair, e) + found->firstPosting;
            // Relies on each record's postings being in ascending PostingKey order.
            if (std::binary_search(p, p + found->postings, key)) return true;
        }
    }
    return false;
}

// The block of the open POI index, or a negative code.
int32_t OpenBlock(PairIndexBlock** out) {
    // -4 means no POI index is open, -6 that the open one has no pair index; callers pass these
    // codes on.
    PoiSearchArea* a = OpenPoiArea();
    if (a == nullptr) return -4;
    if (a->pairIndex == nullptr) return -6;
    *out = static_cast<PairIndexBlock*>(a->pairIndex);
    return 0;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

} // namespace

// Returns the bytes LoadPairIndex needs for this header and page count, or 0 when the file cannot
// serve as a pair index. The caller must hand the same header and page count to LoadPairIndex.
uint64_t ProbePairIndex(Stream* file, PairIndexHeader* h, int32_t pages) {
    if (file == nullptr || h == nullptr) return 0;
    uint8_t b[PAIR_HEADER_BYTES];
    if (ReadAt(b, file, 0, PAIR_HEADER_BYTES) != 1) return 0;
    std::memcpy(h->unread0, b, 4);
    h->lettersPerRow = GetLe16(b + 4);
    std::memcpy(h->unread6, b + 6, 3);
    h->entrySize = int8_t(b[9]);
    std::memcpy(h->unread10, b + 10, 2);
    h->letterTable = GetLe32(b + 12);
    h->letterEntries = GetLeI32(b + 16);
    std::memcpy(h->unread20, b + 20, 8);
    h->directory = GetLe32(b + 28);
    h->directoryCount = GetLeI32(b + 32);
    h->maxGroups = GetLeI32(b + 36);
    h->maxPostings = GetLeI32(b + 40);
    h->recordBytes = GetLeI32(b + 44);
    if (FileSeek(file, 0, 2) != 0) return 0;
    const int32_t end = FileTell(file);
    const uint64_t size = end > 0 ? uint64_t(end) : 0;
    const uint64_t cells = 26 * uint64_t(h->lettersPerRow);
    // A pair's cell is row * lettersPerRow + column, so a row needs at least 26 cells and the
    // table 26 rows: with 26 per row, ZZ is cell 25 * 26 + 25 = 675 of 676. The signed comparison
    // turns down a negative letterEntries before it is cast to unsigned below.
    if (h->lettersPerRow < 26 || h->entrySize != int8_t(kCellBytes) ||
        h->letterEntries < int64_t(cells) || h->directoryCount < 0 ||
        !PairInside(size, h->letterTable, uint64_t(h->letterEntries) * kCellBytes) ||
        !PairInside(size, h->directory, uint64_t(h->directoryCount) * kDirectoryBytes))
        return 0;
    const uint64_t data = uint64_t(h->recordBytes) + 2 * uint64_t(h->maxPostings) * kPostingBytes;
    // Bounds the memory a damaged header can ask for. A file of 10,000 bytes allows at most
    // 10,320,000 bytes of data per set, and no file more than kMaxSetData. Negative counts make
    // data meaningless, but the sign tests come first and reject them.
    if (h->maxGroups <= 0 || h->maxPostings <= 0 || h->recordBytes < 0 ||
        h->maxGroups > h->letterEntries || data > kMaxSetData || data > kInflateRatio * size)
        return 0;
    // Has to add up to the pieces LoadPairIndex takes, including four spare directory entries, six
    // sets and one mark bit per page. PAIR_WINDOW_BYTES is added unrounded, so it must be a value
    // SearchRound8 leaves unchanged.
    return SearchRound8(sizeof(PairIndexBlock)) + SearchRound8(sizeof(BufferedReader)) +
           PAIR_WINDOW_BYTES + SearchRound8(uint64_t(h->letterEntries) * kCellBytes) +
           SearchRound8((uint64_t(h->directoryCount) + 4) * kDirectoryBytes) + 6 * SetBytes(*h) +
           SearchRound8((uint64_t(std::max(pages, 0)) + 7) / 8);
}

// The block and everything it points to lie inside memory, which stays the caller's and must
// outlive the block. The header must be one ProbePairIndex accepted; nullptr comes back when
// either table cannot be read.
PairIndexBlock* LoadPairIndex(Stream* file, const PairIndexHeader& h, int32_t pages,
                              uint8_t* memory, uint64_t bytes) {
    if (file == nullptr || memory == nullptr || bytes == 0) return nullptr;
    // Zeroing also sets lastLetter to 0, which makes InitialKeyAllowed permit every key until a
    // prefix is set.
    std::memset(memory, 0, bytes);
    uint8_t* next = memory;
    // Hands out the next piece without checking it against bytes, so a new piece here needs its
    // size added in ProbePairIndex.
    const auto take = [&](uint64_t n) {
        uint8_t* p = next;
        next += SearchRound8(n);
        return p;
    };
    auto* block = reinterpret_cast<PairIndexBlock*>(take(sizeof(PairIndexBlock)));
    block->header = h;
    block->window = reinterpret_cast<BufferedReader*>(take(sizeof(BufferedReader)));
    uint8_t* buffer = take(PAIR_WINDOW_BYTES);
    auto* letters = take(uint64_t(h.letterEntries) * kCellBytes);
    auto* directory = take((uint64_t(h.directoryCount) + 4) * kDirectoryBytes);
    if ((h.letterEntries > 0 && ReadAt(letters, file, int32_t(h.letterTable),
                                       uint32_t(h.letterEntries) * kCellBytes) != 1) ||
        (h.directoryCount > 0 && ReadAt(directory, file, int32_t(h.directory),
                                        uint32_t(h.directoryCount) * kDirectoryBytes) != 1))
        return nullptr;
    block->letterTable = letters;
    block->directory = directory;
    block->markedPages = std::max(pages, 0);
    block->pageMarks = take((uint64_t(block->markedPages) + 7) / 8);
    // Keyword search works in searchSets and key entry in sets, so a search does not destroy the
    // stored prefix result.
    for (PairSet* all : {block->sets, block->searchSets})
        for (int32_t k = 0; k < 3; ++k) {
            PairSet& s = all[k];
            s.self = &s;
            s.groupCapacity = s.entryCapacity = int32_t(SetGroups(h));
            s.groups = reinterpret_cast<PairGroup*>(take(SetGroups(h) * sizeof(PairGroup)));
            s.entries = reinterpret_cast<PairEntry*>(take(SetGroups(h) * sizeof(PairEntry)));
            s.data = take(SetData(h));
            s.dataSize = uint32_t(SetData(h));
        }
    BufferedReaderInit(file, buffer, int32_t(PAIR_WINDOW_BYTES), block->window);
    FileSeek(file, 0, 2);
    const int32_t end = FileTell(file);
    block->fileSize = end > 0 ? uint64_t(end) : 0;
    // Directory offsets count from the end of the directory: one at 6000 with 10 entries puts the
    // packed groups at 6000 + 10 * 12 = 6120.
    block->groupsAt = uint64_t(h.directory) + uint64_t(h.directoryCount) * kDirectoryBytes;
    return block;
}

// Fills set with the postings of one letter pair that pass the query and returns their number;
// anything but two capitals gives an empty set. The data area of scratch is overwritten while its
// counts stay as they were, so scratch must be a different set whose contents are no longer
// needed.
int32_t CollectPairPostings(PairIndexBlock* b, char first, char second, PairSet* set,
                            const QueryRecord* query, const SearchRequest* request,
                            PairSet* scratch, uint32_t traditional) {
    ClearSet(set);
    if (first < 'A' || first > 'Z' || second < 'A' || second > 'Z') return 0;
    // With 26 letters per row, B and C give cell 1 * 26 + 2 = 28, at byte 224. The cell names a
    // run of references, which are 8-byte entries of the same table.
    const uint64_t cell = uint64_t(first - 'A') * b->header.lettersPerRow + uint64_t(second - 'A');
    const uint8_t* c = b->letterTable + cell * kCellBytes;
    const uint32_t firstRef = GetLe32(c);
    const int32_t refs = GetLeI16(c + 4);
    if (refs <= 0 || uint64_t(firstRef) + uint64_t(refs) > uint64_t(b->header.letterEntries))
        return 0;
    // Only the first groupCapacity references are read then, and the flag tells callers that
    // postings may be absent.
    if (refs > set->groupCapacity) set->overflow = 1;
    for (int32_t r = 0; r < refs && set->groupCount < set->groupCapacity; ++r) {
        const uint8_t* ref = b->letterTable + (uint64_t(firstRef) + uint64_t(r)) * kCellBytes;
        const uint32_t entry = GetLe32(ref);
        // The group is opened before its data is checked. If a test below skips the data, the
        // group stays with no entries and the loops over it do nothing.
        PairGroup& group = set->groups[set->groupCount++];
        group = PairGroup{uint32_t(set->entryCount), 0, int8_t(ref[6]), int8_t(ref[7])};
        if (entry >= uint32_t(b->header.directoryCount)) continue;
        const uint8_t* d = b->directory + uint64_t(entry) * kDirectoryBytes;
        const uint64_t at = b->groupsAt + GetLe32(d);
        const uint32_t stored = GetLe32(d + 4);
        const int32_t records = GetLeI16(d + 8);
        // The packed bytes at the scratch area's end, inflated into its start.
        if (stored == 0 || stored >= scratch->dataSize || !PairInside(b->fileSize, at, stored) ||
            at > uint64_t(INT32_MAX) || records <= 0)
            continue;
        // One buffer serves input and output: with 1000 bytes of scratch and 200 stored, the
        // packed bytes sit at 800 and inflating is limited to 800 bytes, so the output ends where
        // the input starts.
        uint8_t* packed = scratch->data + (scratch->dataSize - stored);
        if (BufferedReaderRead(packed, b->window, int32_t(at), int32_t(stored)) == 0) continue;
        uint32_t length = scratch->dataSize - stored;
        if (LockedUncompress(scratch->data, &length, packed, stored) != 0) continue;
        const uint8_t* g = scratch->data;
        if (uint64_t(records) * kRecordBytes > length) continue;
        const uint64_t postingsAt = uint64_t(records) * kRecordBytes;
        // A leftover of less than one posting is dropped: 2 records in 50 bytes leave 18 bytes,
        // which is 4 postings.
        const uint64_t postingsIn = (length - postingsAt) / kPostingBytes;
        // Two passes: what passes the query and fits, then the entry's records and postings.
        int32_t kept = 0;
        uint64_t keptPostings = 0;
        for (int32_t i = 0; i < records; ++i) {
            const uint8_t* rec = g + uint64_t(i) * kRecordBytes;
            const uint32_t firstPosting = GetLe32(rec + 8);
            const int32_t n = GetLeI16(rec + 12);
            // A record without postings, or with postings beyond the unpacked data, is skipped and
            // the rest of the group is still used.
            if (n <= 0 || uint64_t(firstPosting) + uint64_t(n) > postingsIn) continue;
            if (RecordMatchesQuery(GetLe32(rec), GetLe32(rec + 4), query, request, traditional,
                                   0) == 0)
                continue;
            ++kept;
            keptPostings += uint64_t(n);
        }
        if (kept == 0) continue;
        const uint64_t need = uint64_t(kept) * kRecordBytes + keptPostings * kPostingBytes;
        // The entry stores its posting count in 16 bits, hence the INT16_MAX limit. The record
        // count needs no such test, as it cannot exceed a number read from 16 bits.
        if (set->dataUsed + need > set->dataSize || keptPostings > INT16_MAX ||
            set->entryCount >= set->entryCapacity) {
            set->overflow = 1;
            break; // the set is full: what was collected stays
        }
        PairEntry& e = set->entries[set->entryCount++];
        e = PairEntry{set->dataUsed, uint32_t(need), int16_t(kept), int16_t(keptPostings)};
        PairRecord* out = Records(set, e);
        uint32_t* postings = Postings(set, e);
        uint32_t p = 0;
        int32_t k = 0;
        // Must apply exactly the tests of the first pass; a record accepted only here would write
        // past the space reserved in need.
        for (int32_t i = 0; i < records; ++i) {
            const uint8_t* rec = g + uint64_t(i) * kRecordBytes;
            const uint32_t firstPosting = GetLe32(rec + 8);
            const int32_t n = GetLeI16(rec + 12);
            if (n <= 0 || uint64_t(firstPosting) + uint64_t(n) > postingsIn) continue;
            if (RecordMatchesQuery(GetLe32(rec), GetLe32(rec + 4), query, request, traditional,
                                   0) == 0)
                continue;
            // The first posting is renumbered to p, counting kept postings only: if a first record
            // with 3 postings was dropped, the second one starts at 0 instead of 3.
            out[k++] =
                PairRecord{GetLe32(rec), GetLe32(rec + 4), p, int16_t(n), GetLeI16(rec + 14)};
            for (int32_t j = 0; j < n; ++j)
                postings[p++] = PostingKey(g + postingsAt +
                                           (uint64_t(firstPosting) + uint64_t(j)) * kPostingBytes);
        }
        // Set only once the entry is complete, so a collected group has either one entry or none.
        group.entryCount = 1;
        set->dataUsed += uint32_t(SearchRound8(need));
        set->recordCount += kept;
        set->postingTotal += int32_t(keptPostings);
    }
    return set->postingTotal;
}

// Keeps the postings of previous that pair also holds for the same district and kind one position
// on, and returns their number. The result takes the later position: AB at 0 and BC at 1 leave a
// group at 1, so CD must then be at 2. The result is cleared first and so must be neither input.
int32_t IntersectPairSets(const PairSet* previous, const PairSet* pair, PairSet* result) {
    ClearSet(result);
    // A cut-off input marks the result too, so the flag survives a whole chain of intersections.
    result->overflow = previous->overflow | pair->overflow;
    for (int32_t g = 0; g < previous->groupCount && result->groupCount < result->groupCapacity;
         ++g) {
        const PairGroup& from = previous->groups[g];
        const int32_t next = from.position + 1;
        for (uint32_t k = 0; k < from.entryCount; ++k) {
            const PairEntry& e = previous->entries[from.firstEntry + k];
            const PairRecord* records = Records(previous, e);
            const uint32_t* postings = Postings(previous, e);
            // Two passes again: the surviving records and postings, then their entry.
            int32_t kept = 0, keptPostings = 0;
            for (int32_t r = 0; r < e.records; ++r) {
                if (!RecordPostings(e, records[r])) continue;
                int32_t n = 0;
                for (int32_t j = 0; j < records[r].postings; ++j)
                    n += PairHolds(pair, next, records[r], postings[records[r].firstPosting + j]);
                // A record survives if at least one of its postings does.
                kept += n > 0;
                keptPostings += n;
            }
            if (kept == 0) continue;
            const uint64_t need =
                uint64_t(kept) * kRecordBytes + uint64_t(keptPostings) * kPostingBytes;
            if (result->dataUsed + need > result->dataSize ||
                result->entryCount >= result->entryCapacity ||
                result->groupCount >= result->groupCapacity) {
                // Stops at the first entry that does not fit; the groups already written remain
                // valid and counted.
                result->overflow = 1;
                return result->postingTotal;
            }
            // Each surviving entry gets a group of its own, which is why group room is tested
            // again inside the entry loop.
            PairGroup& group = result->groups[result->groupCount++];
            group = PairGroup{uint32_t(result->entryCount), 1, from.carried, int8_t(next)};
            PairEntry& out = result->entries[result->entryCount++];
            out = PairEntry{result->dataUsed, uint32_t(need), int16_t(kept), int16_t(keptPostings)};
            PairRecord* outRecords = Records(result, out);
            uint32_t* outPostings = Postings(result, out);
            int32_t rk = 0;
            uint32_t pk = 0;
            for (int32_t r = 0; r < e.records; ++r) {
                if (!RecordPostings(e, records[r])) continue;
                const uint32_t start = pk;
                for (int32_t j = 0; j < records[r].postings; ++j) {
                    const uint32_t key = postings[records[r].firstPosting + j];
                    if (PairHolds(pair, next, records[r], key)) outPostings[pk++] = key;
                }
                // Records left without postings are not written, matching the count made in the
                // first pass.
                if (pk == start) continue;
                outRecords[rk++] = PairRecord{records[r].district, records[r].kind, start,
                                              int16_t(pk - start), records[r].carried};
            }
            result->dataUsed += uint32_t(SearchRound8(need));
            result->recordCount += kept;
            result->postingTotal += keptPostings;
        }
    }
    return result->postingTotal;
}

namespace {

// The postings of the letters into sets[0] (sets[1] and sets[2] the new pair and scratch): their
// number, the result in sets[0].
int32_t Prefix(PairIndexBlock* b, PairSet* sets, const char* letters, int32_t n,
               const QueryRecord* query, const SearchRequest* request, uint32_t traditional) {
    // Reads two letters at once, so n must be at least 2. ABCD takes AB here, then BC and CD in
    // the loop, which ends early once nothing is left.
    CollectPairPostings(b, Upper(letters[0]), Upper(letters[1]), &sets[0], query, request, &sets[2],
                        traditional);
    for (int32_t i = 2; i < n && sets[0].postingTotal > 0; ++i) {
        CollectPairPostings(b, Upper(letters[i - 1]), Upper(letters[i]), &sets[1], query, request,
                            &sets[2], traditional);
        // The result moves to scratch, which the collection used for unpacking.
        std::swap(sets[0], sets[2]);
        // The swap exchanged whole sets, pointers included, so no postings were copied. It has to
        // come after collecting, which would otherwise unpack over the result.
        IntersectPairSets(&sets[2], &sets[1], &sets[0]);
    }
    return sets[0].postingTotal;
}

} // namespace

// Marks the pages that can hold the keyword and returns the number of postings found. -1 means the
// pair index gives no answer: a character outside A to Z (small letters included), fewer than two
// letters, or a set that overflowed.
int32_t MarkPairPages(PairIndexBlock* b, const char* keyword, const QueryRecord* query,
                      const SearchRequest* request, uint32_t traditional) {
    int32_t n = 0;
    for (; keyword != nullptr && keyword[n] != 0; ++n)
        if (keyword[n] < 'A' || keyword[n] > 'Z') return -1;
    if (b == nullptr || n < 2) return -1;
    PairSet* sets = b->searchSets;
    const int32_t found = Prefix(b, sets, keyword, n, query, request, traditional);
    // An overflowed set may lack postings, and marks made from it would leave out matching pages.
    // The old marks are left untouched in this case.
    if (sets[0].overflow != 0) return -1;
    std::memset(b->pageMarks, 0, (size_t(b->markedPages) + 7) / 8);
    for (int32_t e = 0; e < sets[0].entryCount; ++e) {
        const PairEntry& entry = sets[0].entries[e];
        const uint32_t* postings = Postings(&sets[0], entry);
        for (int32_t k = 0; k < entry.postings; ++k) {
            // Page 0x1234 is 4660, which is bit 4 of byte 582.
            const int32_t page = int32_t((postings[k] >> 8) & 0xFFFF);
            if (page < b->markedPages) b->pageMarks[page >> 3] |= uint8_t(1u << (page & 7));
        }
    }
    return found;
}

// Stores the result for the typed letters in sets[0] and returns its number of postings,
// PAIR_PREFIX_SHORT below two letters, or the negative code of OpenBlock.
int32_t SetInitialsPrefix(const char* initials, int32_t districtCount, const uint32_t* districts,
                          int32_t categoryCount, const uint32_t* categories) {
    PairIndexBlock* b = nullptr;
    if (const int32_t rc = OpenBlock(&b); rc != 0) return rc;
    PoiSearchArea* a = OpenPoiArea();
    PairSet& result = b->sets[0];
    ClearSet(&result);
    int32_t n = 0;
    while (initials != nullptr && initials[n] != 0)
        ++n;
    // One letter forms no pair to look up. A cache filled with 1 and a lastLetter of 0 both stand
    // for every key being allowed.
    if (n < 2) {
        b->lastLetter = 0;
        std::memset(b->letterCache, 1, sizeof b->letterCache);
        return PAIR_PREFIX_SHORT;
    }
    // Missing districts, or more than the query can hold, fall back to the request's own region.
    if (districtCount < 1 || districts == nullptr || districtCount > POI_MAX_CODES) {
        districts = &a->request->regionDistrict;
        districtCount = 1;
    }
    if (categories == nullptr || categoryCount < 1) categoryCount = 0;
    // Districts and categories share POI_MAX_CODES places; districts go first and surplus
    // categories are cut off.
    categoryCount = std::min(categoryCount, POI_MAX_CODES - districtCount);
    BuildQuery(&b->query, "", 1, districtCount, districts, categoryCount, categories);
    const uint32_t traditional = QueryTraditional(b->query, a->request) ? 1 : 0;
    Prefix(b, b->sets, initials, n, &b->query, a->request, traditional);
    // The last letter becomes the first half of the next pair. Cached answers belong to the former
    // prefix, so they go back to 0, not yet known.
    b->lastLetter = Upper(initials[n - 1]);
    std::memset(b->letterCache, 0, sizeof b->letterCache);
    return b->sets[0].postingTotal;
}

// Returns 1 if the letter can follow the stored prefix, 0 if not. Without a pair index or a
// prefix, or for a character that is no letter, it answers 1 so that no key is ruled out without
// evidence.
uint8_t InitialKeyAllowed(char letter) {
    PairIndexBlock* b = nullptr;
    if (OpenBlock(&b) != 0 || b->lastLetter == 0) return 1;
    const char upper = Upper(letter);
    if (upper < 'A' || upper > 'Z') return 1;
    uint8_t& cached = b->letterCache[upper - 'A'];
    // Cache values are 0 unknown, 1 allowed and 2 ruled out, so each letter is looked up once per
    // prefix.
    if (cached != 0) return cached == 1 ? 1 : 0;
    PoiSearchArea* a = OpenPoiArea();
    const uint32_t traditional = QueryTraditional(b->query, a->request) ? 1 : 0;
    // After prefix AB, key C collects BC into sets[1]. sets[2] serves first as scratch and then as
    // the result, which leaves sets[0] intact for testing the next key.
    CollectPairPostings(b, b->lastLetter, upper, &b->sets[1], &b->query, a->request, &b->sets[2],
                        traditional);
    const int32_t found = IntersectPairSets(&b->sets[0], &b->sets[1], &b->sets[2]);
    cached = found > 0 ? 1 : 2;
    return found > 0 ? 1 : 0;
}
