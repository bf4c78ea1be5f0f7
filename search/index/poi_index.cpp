/*
 * Opens and closes the place search index of a map instance. Opening checks the header and tables
 * of one index file, adds the patch tables listed beside it, and carves nearly all the search
 * state from a single zeroed pool block whose address becomes the instance's searchArea. File
 * offsets are checked against the file size before they are read, and a file that fails is treated
 * as absent, so a search can run on patch tables alone. A busy byte keeps opening and closing
 * apart, and a mode byte, stored last with release order, tells readers that the area is complete.
 * Closing must release what the area points to before the area itself.
 */
#include "search/index/poi_index.h"

#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "mapdb/table_store.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "search/district_directory.h"
#include "search/index/pair_index.h"
#include "search/index/poi_search_internal.h"
#include "search/search_result.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Together these bound the wait in ClosePoiSearch: 11 sleeps of 100 ms, so about 1.1 seconds
// before it gives up.
constexpr int32_t kCloseWaits = 11;
constexpr uint32_t kCloseWaitMs = 100;

MapInstance* Instance() {
    return GetMapInstance();
}

// Returns 0 for a missing stream, a failed seek or an empty file. A size comes from a positive
// int32_t, so an offset that passes PoiInside against it also fits the int32_t casts made for
// ReadAt. The stream is left positioned at its end.
uint64_t PoiStreamSize(Stream* file) {
    if (file == nullptr || FileSeek(file, 0, 2) != 0) return 0;
    const int32_t size = FileTell(file);
    return size > 0 ? uint64_t(size) : 0;
}

// Decodes field by field at fixed little-endian offsets, so neither the struct's padding nor the
// host's byte order matters. The three block sizes sit at 84, 88 and 92, just before charIndex at
// 96.
void ReadHeader(const uint8_t* b, PoiIndexHeader* h) {
    std::memcpy(h->unread, b, sizeof h->unread);
    h->groupTable = GetLe32(b + 68);
    h->groupCount = GetLeI32(b + 72);
    h->pageTable = GetLe32(b + 76);
    h->pageCount = GetLeI32(b + 80);
    for (int i = 0; i < 3; ++i)
        h->blockSizes[i] = GetLeI32(b + 84 + 4 * i);
    h->charIndex = GetLe32(b + 96);
    h->charIndexPresent = GetLeI32(b + 100);
    std::memcpy(h->unreadTail, b + 104, sizeof h->unreadTail);
}

// The three table offsets read here count from the start of the character index section, not of
// the file; users must add header.charIndex first.
void ReadCharHeader(const uint8_t* b, CharIndexHeader* h) {
    std::memcpy(h->unread, b, 4);
    h->usable = GetLe16(b + 4);
    std::memcpy(h->unread6, b + 6, 6);
    h->characters = GetLe32(b + 12);
    h->charTable = GetLe32(b + 16);
    h->unread20 = GetLe32(b + 20);
    h->groupTable = GetLe32(b + 24);
    h->unread28 = GetLe32(b + 28);
    h->postingTable = GetLe32(b + 32);
    h->groupTotal = GetLeI32(b + 36);
    h->postingTotal = GetLeI32(b + 40);
    std::memcpy(h->unread44, b + 44, 4);
}

// Compares by subtraction so that offset + bytes cannot wrap. With a size of 100 and offset 90, 20
// bytes fail because only 10 remain. Zero bytes at an offset equal to the size pass, so an empty
// table may sit at the end of the file.
bool PoiInside(uint64_t fileSize, uint64_t offset, uint64_t bytes) {
    return offset <= fileSize && bytes <= fileSize - offset;
}

// The header's tables lie in the file and its counts are not negative.
bool TablesInFile(const PoiIndexHeader& h, uint64_t size) {
    // The sign tests must come first: a negative count cast to uint64_t would turn into a huge
    // one.
    return h.groupCount >= 0 && h.pageCount >= 0 &&
           PoiInside(size, h.groupTable, uint64_t(h.groupCount) * POI_GROUP_BYTES) &&
           PoiInside(size, h.pageTable, uint64_t(h.pageCount) * POI_PAGE_BYTES);
}

// The character index can be used: its header, table, groups and postings lie in the file.
bool CharIndexInFile(const CharIndexHeader& c, uint64_t section, uint64_t size) {
    // section is 64 bits wide, so adding a 32-bit table offset to it cannot wrap round to a small
    // value that would pass.
    return c.usable != 0 && c.groupTotal >= 0 && c.postingTotal >= 0 &&
           PoiInside(size, section + c.charTable, CHAR_TABLE_BYTES) &&
           PoiInside(size, section + c.groupTable, uint64_t(c.groupTotal) * 8) &&
           PoiInside(size, section + c.postingTable, uint64_t(c.postingTotal) * 4);
}

// One buffer holds the three block sizes together, rounded up to a multiple of 4: 1000 + 2000 +
// 301 = 3301 gives 3304. The sum is taken in 64 bits, and a zero or negative sum, as with an
// absent file's cleared header, falls back to the default.
uint32_t PageBufferSize(const PoiIndexHeader& h) {
    const int64_t sum = int64_t(h.blockSizes[0]) + h.blockSizes[1] + h.blockSizes[2];
    if (sum <= 0) return POI_PAGE_BUFFER_DEFAULT;
    return uint32_t(std::min<int64_t>((sum + 3) & ~int64_t(3), int64_t(UINT32_MAX) & ~3));
}

// Flags each district and kind pair that an enabled patch table also holds, together with the
// pages of that group. It needs the options, the patch slots and the final header counts in place,
// so OpenPoiIndex calls it after all of them.
void MarkPatchedGroups(PoiSearchArea* a) {
    for (int32_t g = 0; g < a->header->groupCount; ++g) {
        DistrictKindEntry& e = a->groups[g];
        // The lookup key is 12 bytes: district, kind and a zero word, each little-endian.
        uint8_t key[12];
        PutLe32(key, e.district);
        PutLe32(key + 4, e.kind);
        PutLe32(key + 8, 0);
        for (int32_t t = a->patchCount - 1; t >= 0; --t) {
            const PoiPatchTable& p = a->patches[t];
            if (p.table == nullptr || !PatchLetterEnabled(a, p.letter)) continue;
            if (TableFind(p.table, key) == nullptr) continue;
            e.replaced = 1;
            // firstPage and pageCount come straight from the file and are first checked here; a
            // group whose range runs past the page table is still marked replaced, but no page is
            // touched.
            if (e.pageCount > 0 &&
                uint64_t(e.firstPage) + uint64_t(e.pageCount) <= uint64_t(a->header->pageCount))
                for (int32_t k = 0; k < e.pageCount; ++k)
                    a->pages[e.firstPage + uint32_t(k)].patched = 1;
            // One match settles the group, so the remaining tables need no lookup.
            break;
        }
    }
}

// Hands out consecutive rounded pieces of one block. It has no end to check against, so every Take
// must be matched by a term in the size that OpenPoiIndex adds up.
struct PoiCarver {
    uint8_t* next;
    template <typename T>
    T* Take(uint64_t bytes) {
        T* p = reinterpret_cast<T*>(next);
        next += SearchRound8(bytes);
        return p;
    }
};

// Clears both pointers after closing, so a second call finds nothing to close.
void CloseFiles(MapInstance* m) {
    if (m->searchFile != nullptr) CloseDataFile(m->searchFile);
    if (m->pairIndexFile != nullptr) CloseDataFile(m->pairIndexFile);
    m->searchFile = nullptr;
    m->pairIndexFile = nullptr;
}

// Room for every page's inflated search block up to POI_PAGE_CACHE_BYTES and half the pool's free
// room, in one block behind the page directory; halved while the pool has less, down to 4 KiB,
// else none.
void AllocPageCache(PoiSearchArea* a) {
    a->pageCache = nullptr;
    a->pageCacheAt = nullptr;
    a->pageCacheSize = a->pageCacheUsed = 0;
    const int32_t pages = a->header->pageCount;
    if (pages <= 0) return;
    uint64_t total = 0;
    // A page whose block would not fit the page buffer is left out of the total. Each counted size
    // is rounded up to 4 bytes, so 301 counts as 304.
    for (int32_t p = 0; p < pages; ++p)
        if (a->pages[p].searchInflated <= a->pageBufferSize)
            total += (a->pages[p].searchInflated + 3u) & ~3u;
    // Only from the pool's free room, and half of it at most: the map's units are not pushed
    // out for it.
    total = std::min<uint64_t>({total, POI_PAGE_CACHE_BYTES, MapPoolFreeRoom() / 2});
    const uint64_t directory = SearchRound8(uint64_t(pages) * sizeof(uint32_t));
    // A failed attempt reaches the halving through continue: 20000, 10000, 5000, then stop,
    // because 5000 is below 8192. Without any block the cache pointers stay null and opening still
    // succeeds.
    for (uint64_t room = total; room > 0; room = room >= 8192 ? room / 2 : 0) {
        void* block = MapAlloc(uint32_t(directory + room));
        if (block == nullptr) continue;
        // Only the directory is cleared; the cache bytes behind it are left as allocated.
        std::memset(block, 0, directory);
        a->pageCacheAt = static_cast<uint32_t*>(block);
        a->pageCache = static_cast<uint8_t*>(block) + directory;
        a->pageCacheSize = uint32_t(room);
        return;
    }
}

// Drops the result code so that the close fits the instance's closeSearch hook.
void CloseAtExit() {
    ClosePoiSearch();
}

} // namespace

// The option slots do not follow the alphabet: slot 0 governs C and D, slot 1 A and B, slot 2 E
// and F. Any other letter counts as disabled.
bool PatchLetterEnabled(const PoiSearchArea* a, char letter) {
    if (letter == 'A' || letter == 'B') return a->options[1] != 0;
    if (letter == 'C' || letter == 'D') return a->options[0] != 0;
    if (letter == 'E' || letter == 'F') return a->options[2] != 0;
    return false;
}

// Reads a data field that may be packed, guided by a companion field holding its inflated length.
// Returns the number of bytes left at the start of dest, 0 for an empty pair, or -1 on failure,
// when dest may already be partly overwritten.
int64_t ReadPatchFieldPair(TableHandle* t, int32_t lengthField, int32_t dataField, uint8_t* dest,
                           uint64_t room) {
    uint8_t word[4] = {};
    if (TableReadField(t, lengthField, word, 4) < 0) return -1;
    const uint32_t inflated = GetLe32(word);
    const int32_t stored = TableFieldLength(t, dataField);
    // An empty data field is valid only if the stated length is 0 too; a negative length is an
    // error.
    if (stored <= 0) return stored == 0 && inflated == 0 ? 0 : -1;
    // A variable-length field reads 0 on success.
    if (inflated == 0 || inflated == uint32_t(stored)) {
        if (uint64_t(stored) > room) return -1;
        return TableReadField(t, dataField, dest, stored) == 0 ? stored : -1;
    }
    // The packed bytes are parked behind the space for the result, so dest must hold both. With
    // 300 stored and 1000 inflated, they are read to dest + 1000, unpacked to dest, and room must
    // be at least 1300.
    if (uint64_t(stored) + inflated > room) return -1;
    if (TableReadField(t, dataField, dest + inflated, stored) != 0) return -1;
    uint32_t length = inflated;
    if (LockedUncompress(dest, &length, dest + inflated, uint32_t(stored)) != 0 ||
        length != inflated)
        return -1;
    return inflated;
}

// Installed as the instance's searchRecordSize hook. Just one pair of layer and item kind has a
// size here; the others get 0.
int32_t PoiRecordSize(int32_t layer, int32_t itemKind, const uint8_t*) {
    return layer == POI_LAYER && itemKind == POI_ITEM_KIND ? int32_t(POI_DETAIL_BYTES) : 0;
}

// The acquire load pairs with the release store in SetOpenIndexMode: a thread that sees mode 1
// also sees the searchArea pointer and contents written before it. The const_cast is there because
// the atomic_ref is formed on a non-const byte.
uint8_t OpenIndexMode(const MapInstance* instance) {
    return std::atomic_ref<uint8_t>(const_cast<MapInstance*>(instance)->searchMode)
        .load(std::memory_order_acquire);
}

void SetOpenIndexMode(MapInstance* instance, uint8_t mode) {
    std::atomic_ref<uint8_t>(instance->searchMode).store(mode, std::memory_order_release);
}

// Tries once and never waits. The claim does not nest: a holder that calls again gets false.
bool ClaimPoiSearch(MapInstance* instance) {
    uint8_t idle = 0;
    return std::atomic_ref<uint8_t>(instance->searchBusy)
        .compare_exchange_strong(idle, 1, std::memory_order_acquire);
}

void ReleasePoiSearch(MapInstance* instance) {
    std::atomic_ref<uint8_t>(instance->searchBusy).store(0, std::memory_order_release);
}

// Takes no claim itself. The pointer stays valid only until ClosePoiSearch frees the area, so a
// caller must keep a close from running while it uses the result.
PoiSearchArea* OpenPoiArea() {
    MapInstance* m = Instance();
    return m == nullptr || OpenIndexMode(m) != 1 ? nullptr
                                                 : static_cast<PoiSearchArea*>(m->searchArea);
}

// The hooks are set on each call, but the scan for present province files runs only until
// searchModuleReady is set. That flag is set even when no district file opened, so a later call
// does not scan again.
void InitPoiSearchModule(MapInstance* instance) {
    if (instance == nullptr) return;
    OpenMapInstance(instance);
    instance->searchRecordSize = PoiRecordSize;
    instance->closeSearch = CloseAtExit;
    if (instance->searchModuleReady != 0) return;
    const DistrictFile* f = OpenDistrictFile();
    if (f != nullptr && instance->provinceMaskLow == 0 && instance->provinceMaskHigh == 0) {
        const int32_t n = GetLeI16(f->header + 8);
        const uint32_t records = GetLe32(f->header + 4);
        uint8_t r[DISTRICT_RECORD_BYTES];
        // Two 32-bit masks limit the scan to 64 entries. Record 0 is skipped, and the first
        // unreadable record, or one whose byte 72 is not 1, ends the scan.
        for (int32_t i = 0; i < n && i < 64; ++i) {
            const uint64_t at = uint64_t(records) + DISTRICT_RECORD_BYTES * uint64_t(i + 1);
            if (!PoiInside(f->size, at, DISTRICT_RECORD_BYTES) ||
                ReadAt(r, f->file, int32_t(at), DISTRICT_RECORD_BYTES) != 1 || r[72] != 1)
                break;
            const int32_t code = GetLeI32(r);
            char name[24];
            bool found = false;
            // Either of the two name forms is enough; the file is opened only to see that it
            // exists.
            for (int32_t kind = 0; kind < 2 && !found; ++kind) {
                FormatProvinceIndexName(code, name, kind);
                if (Stream* s = OpenSetFile(instance, 3, name, "rb")) {
                    CloseDataFile(s);
                    found = true;
                }
            }
            if (!found) continue;
            // The bit number is the record's position in the scan, not its code: i = 35 sets bit 3
            // of the high mask.
            if (i < 32)
                instance->provinceMaskLow |= 1u << i;
            else
                instance->provinceMaskHigh |= 1u << (i - 32);
        }
    }
    instance->searchModuleReady = 1;
}

// Falls back to the current context when given none. Returns 0 whether or not an instance was
// found, so the result does not tell the two apart.
int32_t SetPoiDataRoots(NavContext* context) {
    if (context == nullptr) context = GetNavContext();
    MapInstance* m = context != nullptr ? context->mapInstance : nullptr;
    if (m == nullptr) return 0;
    // With one data set, set 3's root is root 0 (the open sequence lays them out so).
    OpenMapInstance(m);
    m->searchRecordSize = PoiRecordSize;
    return 0;
}

// Reads, descrambles and inflates one block. work must hold packedSize bytes and dest destLength
// bytes, and the two must not overlap.
int32_t ReadPackedBlock_Poi(int32_t method, BufferedReader* window, int32_t offset, uint8_t* dest,
                            uint32_t destLength, uint8_t* work, uint32_t packedSize) {
    if (packedSize == 0 || packedSize > uint32_t(INT32_MAX) ||
        BufferedReaderRead(work, window, offset, int32_t(packedSize)) == 0)
        return SEARCH_SHORT_READ;
    // Descrambling happens in place in work and has to come before inflating, which expects the
    // plain packed stream.
    DescrambleBlock(work, packedSize, -1, -1, method);
    uint32_t length = destLength;
    // An output shorter than destLength counts as a failure too, so success means dest is
    // completely filled.
    if (LockedUncompress(dest, &length, work, packedSize) != 0 || length != destLength)
        return SEARCH_INFLATE_FAILED;
    return SEARCH_OK;
}

// On success the instance owns the file, the area and everything carved from it until
// ClosePoiSearch. The caller's request may come back with its character index option switched off.
int32_t OpenPoiIndex(SearchRequest* request) {
    MapInstance* m = Instance();
    if (m == nullptr || request == nullptr) return SEARCH_NO_DATA;
    InitPoiSearchModule(m);
    if (OpenIndexMode(m) != 0) return SEARCH_BAD_STATE;
    if (int32_t(request->maxResults) < 1) return SEARCH_BAD_ARGUMENT;
    // An open or close in another thread would race this one: the claim holds them off.
    if (!ClaimPoiSearch(m)) return SEARCH_BAD_STATE;
    // Gives the claim back on every return below, early failures included.
    struct Release {
        MapInstance* m;
        ~Release() { ReleasePoiSearch(m); }
    } release{m};

    char name[24];
    FormatProvinceIndexName(int32_t(request->regionDistrict), name, 0);
    Stream* file = OpenSetFile(m, 3, name, "rb");
    const uint64_t fileSize = PoiStreamSize(file);

    PatchEntry listed[POI_MAX_PATCH_TABLES] = {};
    int32_t patchCount = 0;
    if ((m->rootState & 0xFF) == 0) {
        patchCount =
            ListPatchTables(m->roots[0].path, m->separator[0], listed, POI_MAX_PATCH_TABLES, 1, 0);
        if (patchCount < 0) patchCount = 0;
    }
    // Patch tables rule out the character index for this search. Clearing the option here, before
    // useChars is worked out, also keeps its memory from being reserved.
    if (patchCount > 0) request->options[REQUEST_USE_CHAR_INDEX] = 0;

    PoiIndexHeader header{};
    CharIndexHeader charHeader{};
    bool charIndex = false;
    if (file != nullptr) {
        uint8_t b[POI_HEADER_BYTES];
        const bool read = ReadAt(b, file, 0, POI_HEADER_BYTES) == 1;
        if (read) ReadHeader(b, &header);
        // A short header or a table outside the file: the file is absent.
        if (!read || !TablesInFile(header, fileSize)) {
            CloseDataFile(file);
            file = nullptr;
            // Zero counts make the sizes below come out right for an open that has patch tables
            // only.
            header = PoiIndexHeader{};
        }
    }
    if (file == nullptr && patchCount == 0) return SEARCH_NO_DATA;
    // The initials pair index, only when asked for; a file that is no sound pair index stays
    // open until the close, unused.
    PairIndexHeader pairHeader{};
    // Zero means there is no usable pair index; the carving and loading further down are then
    // skipped.
    uint64_t pairBytes = 0;
    if (request->options[REQUEST_USE_PAIR_INDEX] == 1) {
        m->pairIndexFile = OpenSetFile(m, 3, "POIFPALL.PXD", "rb");
        pairBytes = ProbePairIndex(m->pairIndexFile, &pairHeader, header.pageCount);
    }
    if (file != nullptr && header.charIndexPresent > 0) {
        uint8_t b[CHAR_INDEX_HEADER_BYTES];
        if (PoiInside(fileSize, header.charIndex, CHAR_INDEX_HEADER_BYTES) &&
            ReadAt(b, file, int32_t(header.charIndex), CHAR_INDEX_HEADER_BYTES) == 1) {
            ReadCharHeader(b, &charHeader);
            charIndex = CharIndexInFile(charHeader, header.charIndex, fileSize);
        }
    }
    const uint32_t pageBuffer = PageBufferSize(header);
    const uint64_t capacity = request->maxResults;
    // This sum must mirror the Take calls below, piece for piece. The terms are 64-bit, so the
    // later test against UINT32_MAX sees the true total before it is narrowed for MapAlloc.
    uint64_t size = SearchRound8(sizeof(PoiSearchArea)) + SearchRound8(sizeof(PoiIndexHeader)) +
                    SearchRound8(uint64_t(header.groupCount) * sizeof(DistrictKindEntry)) +
                    SearchRound8(uint64_t(header.pageCount) * sizeof(PoiPageEntry)) +
                    SearchRound8(pageBuffer) + 2 * SearchRound8(capacity * sizeof(SearchHit)) +
                    SearchRound8(sizeof(SearchRequest)) +
                    2 * (SearchRound8(sizeof(BufferedReader)) + POI_WINDOW_BYTES) +
                    SearchRound8(capacity * sizeof(uint32_t));
    for (int32_t i = 0; i < patchCount; ++i)
        size += SearchRound8(listed[i].memory);
    size += pairBytes;
    // Covers four equal sets, each large enough for all groups and postings of the file. The 32
    // extra bytes per set belong to its scores array.
    const uint64_t charBytes =
        SearchRound8(sizeof(CharIndexHeader)) + CHAR_TABLE_BYTES +
        4 * (SearchRound8(uint64_t(charHeader.groupTotal) * sizeof(CharGroup)) +
             2 * SearchRound8(uint64_t(charHeader.postingTotal) * 4) + 32);
    bool useChars = request->options[REQUEST_USE_CHAR_INDEX] == 1 && charIndex;
    void* block = nullptr;
    if (useChars && size + charBytes <= UINT32_MAX) block = MapAlloc(uint32_t(size + charBytes));
    // When the larger block is unavailable, the open drops the character index and tries again
    // with the smaller size instead of failing.
    if (block == nullptr && useChars) {
        request->options[REQUEST_USE_CHAR_INDEX] = 0;
        useChars = false;
    }
    if (block == nullptr && size <= UINT32_MAX) block = MapAlloc(uint32_t(size));
    if (block == nullptr) {
        // The index file is still a local at this point, while the pair index file is already
        // stored in the instance, so each needs its own close.
        if (file != nullptr) CloseDataFile(file);
        CloseFiles(m);
        return SEARCH_NO_MEMORY;
    }
    const uint64_t total = size + (useChars ? charBytes : 0);
    // Zeroing makes every pointer and count not set below start out null or 0, among them
    // charHeader and pairIndex.
    std::memset(block, 0, total);
    PoiCarver c{static_cast<uint8_t*>(block)};
    // Taken first, so the area's address is the block's address; ClosePoiSearch relies on this
    // when it frees searchArea.
    auto* a = c.Take<PoiSearchArea>(sizeof(PoiSearchArea));
    a->header = c.Take<PoiIndexHeader>(sizeof(PoiIndexHeader));
    a->groupBytes = uint32_t(uint64_t(header.groupCount) * sizeof(DistrictKindEntry));
    a->groups = c.Take<DistrictKindEntry>(a->groupBytes);
    a->pageBytes = uint32_t(uint64_t(header.pageCount) * sizeof(PoiPageEntry));
    a->pages = c.Take<PoiPageEntry>(a->pageBytes);
    a->pageBuffer = c.Take<uint8_t>(pageBuffer);
    a->pageBufferSize = pageBuffer;
    a->hitsA = c.Take<SearchHit>(capacity * sizeof(SearchHit));
    a->hitsB = c.Take<SearchHit>(capacity * sizeof(SearchHit));
    a->request = c.Take<SearchRequest>(sizeof(SearchRequest));
    a->window1 = c.Take<BufferedReader>(sizeof(BufferedReader));
    uint8_t* buffer1 = c.Take<uint8_t>(POI_WINDOW_BYTES);
    a->window2 = c.Take<BufferedReader>(sizeof(BufferedReader));
    uint8_t* buffer2 = c.Take<uint8_t>(POI_WINDOW_BYTES);
    a->order = c.Take<uint32_t>(capacity * sizeof(uint32_t));
    a->capacity = int32_t(capacity);
    *a->header = header;
    if (useChars) {
        a->charHeader = c.Take<CharIndexHeader>(sizeof(CharIndexHeader));
        *a->charHeader = charHeader;
        // Replaces the file's own count, because the table is always read at its fixed size of
        // CHAR_TABLE_BYTES.
        a->charHeader->characters = CHAR_TABLE_ENTRIES;
        a->charTable = c.Take<uint8_t>(CHAR_TABLE_BYTES);
        CharSet* sets[4] = {&a->sets[0], &a->sets[1], &a->sets[2], &a->sets[3]};
        for (CharSet* s : sets) {
            s->self = s;
            s->groupCapacity = charHeader.groupTotal;
            s->postingCapacity = charHeader.postingTotal;
            s->groups = c.Take<CharGroup>(uint64_t(charHeader.groupTotal) * sizeof(CharGroup));
            s->postings = c.Take<CharPosting>(uint64_t(charHeader.postingTotal) * 4);
            s->scores = c.Take<int32_t>(uint64_t(charHeader.postingTotal) * 4 + 32);
        }
        a->loaded = sets[0];
        a->accumulator = sets[1];
        a->keywordSet = sets[2];
        a->scratch = sets[3];
        if (ReadAt(a->charTable, file, int32_t(header.charIndex + charHeader.charTable),
                   CHAR_TABLE_BYTES) != 1)
            a->charHeader = nullptr; // checked in the file above: only a failing card gets here
    }
    // The patch tables, last listed first, each in its slot of the area.
    a->patchCount = patchCount;
    const char* edition = reinterpret_cast<const char*>(GetDataSetHeader(m, 3) + HDR_EDITION);
    for (int32_t i = patchCount - 1; i >= 0; --i) {
        PoiPatchTable& p = a->patches[i];
        p = PoiPatchTable{listed[i].setTag, listed[i].number, listed[i].kind,
                          listed[i].letter, listed[i].memory, nullptr};
        // Taken before the open is tried, so a table that fails still uses up its reserved bytes.
        // Its slot keeps a null table, which users of the slots must check for.
        auto* handle = c.Take<TableHandle>(listed[i].memory);
        char path[MAP_PATH_BUFFER_BYTES];
        if (GetDataSetHeader(m, 3) == nullptr ||
            BuildPatchPath(m->roots[0].path, m->separator[0], edition, p.number, &p.letter, path,
                           sizeof path) < 0)
            continue;
        // Read only: the search never writes a patch table.
        if (TableOpenReadOnly(path, handle, int32_t(p.size)) != 0) continue;
        p.table = handle;
        const int32_t n = TableRecordCount(handle);
        if (n > 0) a->patchRecords += n;
    }
    if (pairBytes > 0)
        a->pairIndex = LoadPairIndex(m->pairIndexFile, pairHeader, header.pageCount,
                                     c.Take<uint8_t>(pairBytes), pairBytes);
    if (file != nullptr) {
        // Stages the raw rows in a temporary pool block and decodes them one at a time through
        // fill. An empty table succeeds without allocating anything.
        const auto readTable = [&](uint32_t at, uint64_t count, uint32_t bytes, auto fill) {
            if (count == 0) return true;
            auto* raw = static_cast<uint8_t*>(MapAlloc(uint32_t(count * bytes)));
            if (raw == nullptr) return false;
            const bool ok = ReadAt(raw, file, int32_t(at), uint32_t(count * bytes)) == 1;
            if (ok)
                for (uint64_t i = 0; i < count; ++i)
                    fill(raw + i * bytes, i);
            MapFree(raw);
            return ok;
        };
        const bool tables =
            readTable(header.groupTable, uint64_t(header.groupCount), POI_GROUP_BYTES,
                      [&](const uint8_t* b, uint64_t i) {
                          DistrictKindEntry& e = a->groups[i];
                          e.district = GetLe32(b);
                          e.kind = GetLe32(b + 4);
                          e.unread = GetLe32(b + 8);
                          e.firstPage = GetLe32(b + 12);
                          e.pageCount = GetLeI16(b + 16);
                          // File byte 18 is not carried over: the flag starts at 0 and is raised
                          // by MarkPatchedGroups.
                          e.replaced = 0;
                          e.unreadByte = b[19];
                      }) &&
            readTable(header.pageTable, uint64_t(header.pageCount), POI_PAGE_BYTES,
                      [&](const uint8_t* b, uint64_t i) {
                          PoiPageEntry& p = a->pages[i];
                          p.recordCount = GetLeI16(b);
                          p.patched = 0;
                          p.unread = b[3];
                          p.searchOffset = GetLe32(b + 4);
                          p.searchStored = GetLe16(b + 8);
                          p.searchInflated = GetLe16(b + 10);
                          p.detailOffset = GetLe32(b + 12);
                          p.detailStored = GetLe16(b + 16);
                          p.detailInflated = GetLe16(b + 18);
                          p.extensionOffset = GetLe32(b + 20);
                          p.extensionStored = GetLeI32(b + 24);
                          p.extensionInflated = GetLeI32(b + 28);
                      });
        // A table that cannot be read (or no room to stage it): the file is absent.
        if (!tables) {
            CloseDataFile(file);
            file = nullptr;
            a->charHeader = nullptr;
            // With no patch tables there are no table handles to close, so the block can be freed
            // directly.
            if (patchCount == 0) {
                MapFree(block);
                CloseFiles(m);
                return SEARCH_NO_DATA;
            }
        }
    }
    *a->request = *request;
    // The windows are set up only now because a failed table read may have just turned file into
    // null.
    BufferedReaderInit(file, buffer1, int32_t(POI_WINDOW_BYTES), a->window1);
    BufferedReaderInit(file, buffer2, int32_t(POI_WINDOW_BYTES), a->window2);
    a->traditional = &m->traditionalRegion;
    // Record, table and page numbers start at 0, so the zeroed memory would look like a real
    // position; -1 marks none.
    a->resumeRecord = -1;
    a->resumePatchTable = -1;
    a->cached.page = -1;
    a->fileSize = fileSize;
    // The arrays were sized from the old counts, but with zero counts nothing walks their unfilled
    // entries.
    if (file == nullptr) {
        a->header->groupCount = 0;
        a->header->pageCount = 0;
    }
    a->options[0] = m->patchOptionCD;
    a->options[1] = m->patchOptionAB;
    a->options[2] = m->patchOptionEF;
    MarkPatchedGroups(a);
    a->codingMethod = GetBlockCodingMethod(m, 3);
    AllocKeySketches(a);
    AllocPageCache(a);
    // The mode goes last: OpenPoiArea reads searchArea only after seeing mode 1.
    m->searchFile = file;
    m->searchArea = a;
    SetOpenIndexMode(m, 1);
    return SEARCH_OK;
}

// Returns SEARCH_STILL_RUNNING, with the index still open, if the claim cannot be had in time.
// Closing when nothing is open succeeds.
int32_t ClosePoiSearch() {
    MapInstance* m = Instance();
    if (m == nullptr) return SEARCH_OK;
    std::atomic_ref<uint8_t> cancel(m->searchCancel);
    for (int32_t wait = 0; !ClaimPoiSearch(m); ++wait) {
        if (wait >= kCloseWaits) return SEARCH_STILL_RUNNING;
        uint8_t none = 0;
        // Asks the holder of the claim to stop. Only a 0 is changed, so another value already
        // there is kept.
        cancel.compare_exchange_strong(none, 1);
        OsSleep(kCloseWaitMs);
    }
    // Mode 1 is the one OpenPoiIndex sets; an area under another mode is not read as a
    // PoiSearchArea.
    if (OpenIndexMode(m) == 1 && m->searchArea != nullptr) {
        auto* a = static_cast<PoiSearchArea*>(m->searchArea);
        // The cache is a block of its own, reachable only through the area, so it has to go first.
        // The patch table handles lie inside the area's block and must likewise be closed before
        // that block is freed.
        if (a->pageCacheAt != nullptr) MapFree(a->pageCacheAt);
        a->pageCacheAt = nullptr;
        a->pageCache = nullptr;
        FreeKeySketches(a);
        for (int32_t i = a->patchCount - 1; i >= 0; --i)
            if (a->patches[i].table != nullptr) TableClose(a->patches[i].table);
    }
    if (m->searchArea != nullptr) MapFree(m->searchArea);
    CloseFiles(m);
    m->searchArea = nullptr;
    SetOpenIndexMode(m, 0);
    ReleasePoiSearch(m);
    return SEARCH_OK;
}

// Shares the claim, the bounded wait and the result codes of ClosePoiSearch.
int32_t CloseCrossingIndex() {
    return ClosePoiSearch();
}
