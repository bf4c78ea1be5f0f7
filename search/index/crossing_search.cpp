/*
 * Searches a province's index of roads by keyword and district, then lists the roads that cross a
 * chosen hit. OpenCrossingIndex allocates one block holding the area, tables, buffers and hit
 * lists, and hands it to the map instance. CrossingSearch fills hit list A; SearchCrossingRoads
 * takes an index into that list, loads the road's crossings and matches them in turn, and the two
 * result calls read what these left behind. Search blocks and road details share one page buffer,
 * so detailPage and listRoad record what is currently loaded. Public calls claim the search before
 * touching this state.
 */
#include "search/index/crossing_search.h"

#include "mapdb/map_instance.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "platform/utf16text.h"
#include "search/index/poi_search.h"
#include "search/index/poi_search_internal.h"
#include "search/search_result.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Subtracts instead of adding, so an offset near the type's limit cannot wrap past the test.
bool Inside(uint64_t size, uint64_t offset, uint64_t bytes) {
    return offset <= size && bytes <= size - offset;
}

uint64_t StreamSize(Stream* file) {
    if (file == nullptr || FileSeek(file, 0, 2) != 0) return 0;
    // The size comes from a 32-bit signed value, so an offset found Inside the file also fits the
    // int32_t casts made for the read calls. A failure gives 0, which leaves room for no table.
    const int32_t size = FileTell(file);
    return size > 0 ? uint64_t(size) : 0;
}

// Counts and sizes are read as signed values, so that HeaderSound can refuse the negative ones.
void ReadHeader(const uint8_t* b, CrossingIndexHeader* h) {
    std::memcpy(h->unread, b, sizeof h->unread);
    h->groupTable = GetLe32(b + 68);
    h->groupCount = GetLeI32(b + 72);
    h->pageTable = GetLe32(b + 76);
    h->pageCount = GetLeI32(b + 80);
    h->blockSizes[0] = GetLeI32(b + 84);
    h->blockSizes[1] = GetLeI32(b + 88);
    h->listBufferSize = GetLeI32(b + 92);
    std::memcpy(h->unreadTail, b + 96, sizeof h->unreadTail);
}

// The header's tables lie in the file, its page buffer holds no more than two pages of 16-bit
// sizes and its list buffer no more than the file: else the file is no index.
bool HeaderSound(const CrossingIndexHeader& h, uint64_t size) {
    // Summed in 64 bits, as two large 32-bit sizes would overflow. The limit of 262140 is twice
    // 65535 stored plus 65535 inflated bytes.
    const int64_t buffer = int64_t(h.blockSizes[0]) + h.blockSizes[1];
    return h.groupCount >= 0 && h.pageCount >= 0 && h.blockSizes[0] >= 0 && h.blockSizes[1] >= 0 &&
           buffer > 0 && buffer <= 4 * 65535 && h.listBufferSize >= 0 &&
           uint64_t(h.listBufferSize) <= size &&
           Inside(size, h.groupTable, uint64_t(h.groupCount) * CROSSING_GROUP_BYTES) &&
           Inside(size, h.pageTable, uint64_t(h.pageCount) * CROSSING_PAGE_BYTES);
}

// Cuts consecutive pieces from one block, each rounded up by SearchRound8 so the next stays
// aligned. It knows no end: a new Take needs a matching term in the size sum of OpenCrossingIndex.
struct Carver {
    uint8_t* next;
    template <typename T>
    T* Take(uint64_t bytes) {
        T* p = reinterpret_cast<T*>(next);
        next += SearchRound8(bytes);
        return p;
    }
};

// The cast holds only while the open index mode is 2, which OpenArea tests first.
CrossingSearchArea* Area(MapInstance* m) {
    return static_cast<CrossingSearchArea*>(m->searchArea);
}

// A group's pages, or none when they leave the page table.
bool GroupPages(const CrossingSearchArea* a, const CrossingGroup& g, int32_t* first,
                int32_t* count) {
    *first = int32_t(g.firstPage);
    *count = 0;
    // Added in 64 bits, since a first page near the 32-bit limit would wrap to a small number. On
    // refusal the count stays 0.
    if (g.pageCount <= 0 ||
        uint64_t(g.firstPage) + uint64_t(g.pageCount) > uint64_t(a->header->pageCount))
        return false;
    *count = g.pageCount;
    return true;
}

// Decides for a whole group by its district, so a rejected group costs no page reads. It judges by
// the current query, which BuildQuery must have filled before.
bool GroupAccepted(CrossingSearchArea* a, const CrossingGroup& g) {
    return RecordMatchesQuery(g.district, uint32_t(-1), &a->current, a->request, *a->traditional,
                              0) != 0;
}

// The page's search block inflated into the page buffer: its size, or 0 when it does not fit,
// leaves the file or cannot be read.
uint32_t ReadSearchBlock(CrossingSearchArea* a, const CrossingPageEntry& p) {
    const uint32_t stored = p.searchStored, inflated = p.searchInflated;
    a->detailPage = -1; // the buffer is reused
    // The packed bytes go directly behind the space for the inflated ones, so both must fit
    // together: 600 inflated and 200 stored bytes need 800. An inflated size of 0 is refused
    // because 0 is the failure value.
    if (uint64_t(stored) + inflated > a->pageBufferSize || inflated == 0 ||
        !Inside(a->fileSize, p.searchOffset, stored))
        return 0;
    if (ReadPackedBlock_Poi(a->codingMethod, a->window, int32_t(p.searchOffset), a->pageBuffer,
                            inflated, a->pageBuffer + inflated, stored) != SEARCH_OK)
        return 0;
    return inflated;
}

// The page's detail block in the page buffer (its inflated length is not stored: whatever
// fits behind the packed bytes): false when it cannot be read.
bool LoadRoadDetails(CrossingSearchArea* a, int32_t page) {
    // Details stay loaded between calls, so several roads of one page cost one read.
    // ReadSearchBlock clears detailPage whenever it takes over the buffer.
    if (a->detailPage == page) return true;
    a->detailPage = -1;
    // The list goes with the page: -1 says that no road's list is loaded until LoadCrossingList
    // completes one.
    a->listRoad = -1;
    const CrossingPageEntry& p = a->pages[page];
    const uint32_t stored = p.detailStored;
    if (stored == 0 || stored >= a->pageBufferSize || !Inside(a->fileSize, p.detailOffset, stored))
        return false;
    // The packed bytes sit at the buffer's end and inflate to its front. With a buffer of 1000 and
    // 300 stored, they start at 700 and the result may take 700 bytes.
    uint8_t* work = a->pageBuffer + (a->pageBufferSize - stored);
    if (BufferedReaderRead(work, a->window, int32_t(p.detailOffset), int32_t(stored)) == 0)
        return false;
    // Descrambling works in place and must precede inflating, which reads the same bytes.
    DescrambleBlock(work, stored, -1, -1, a->codingMethod);
    uint32_t length = a->pageBufferSize - stored;
    if (LockedUncompress(a->pageBuffer, &length, work, stored) != 0) return false;
    a->detailSize = length;
    a->detailPage = page;
    return true;
}

// The wide keyword comes from matchKeyword, the copy Search may have turned into simplified
// characters; the narrow one is used as the query holds it. Score and direct are dropped, as only
// the match counts here.
bool MatchHitText(CrossingSearchArea* a, const char* key, const char16_t* name) {
    int32_t score = -1, direct = 0;
    return WideKeyword(a->current) ? MatchRecordText(2, name, a->matchKeyword, a->request,
                                                     *a->traditional, &score, &direct) != 0
                                   : MatchRecordText(1, key, a->current.keyword.narrow, a->request,
                                                     *a->traditional, &score, &direct) != 0;
}

// Keeps the hits of a list whose text holds the current keyword at the front of list A.
void FilterInto(CrossingSearchArea* a, const SearchHit* from, int32_t count) {
    HitListLock lock;
    int32_t kept = 0;
    // List A may be its own source: kept does not run ahead of i, so no unread hit is overwritten.
    // If hits 0 and 3 of four match, they end at 0 and 1 and the count becomes 2.
    for (int32_t i = 0; i < count; ++i)
        if (MatchHitText(a, from[i].letterKey, from[i].name)) a->hitsA[kept++] = from[i];
    a->hitCount = kept;
}

void Scan(CrossingSearchArea* a, MapInstance* m) {
    // Starts at the resume point and appends behind the hits already listed. The caller sets
    // complete to 1 first; a cancel or a full list lowers it to 0.
    const int32_t groups = a->header->groupCount;
    for (int32_t g = std::max(a->resumeGroup, 0); g < groups; ++g) {
        if (SearchCancelled(m)) {
            a->complete = 0;
            return;
        }
        const CrossingGroup& e = a->groups[g];
        int32_t first, count;
        if (!GroupAccepted(a, e) || !GroupPages(a, e, &first, &count)) continue;
        a->currentGroup = g;
        int32_t start = first;
        // The resume page matters only inside the resume group; later groups start at their first
        // page.
        if (g == a->resumeGroup && a->resumePage > first && a->resumePage < first + count)
            start = a->resumePage;
        for (int32_t p = start; p < first + count; ++p) {
            if (SearchCancelled(m)) {
                a->complete = 0;
                return;
            }
            ReportStep(++a->step, a->stepTotal);
            const CrossingPageEntry& page = a->pages[p];
            const uint32_t size = ReadSearchBlock(a, page);
            // An unreadable page loses its own roads only; the scan goes on with the next page.
            if (size == 0) continue;
            const int32_t skip = g == a->resumeGroup && p == a->resumePage ? a->resumeRecord : -1;
            uint32_t at = 0;
            for (int32_t r = 0; r < page.roadCount && at < size; ++r) {
                RecordView v;
                if (!ParseRecord(a->pageBuffer, size, at, &v)) break;
                // Records vary in length, so even those to be skipped are parsed to find where the
                // next one starts. Advancing after the skip test would read the same record again.
                at = v.next;
                if (r <= skip) continue;
                if (SearchCancelled(m)) {
                    a->complete = 0;
                    return;
                }
                int32_t score = -1, direct = 0;
                bool match;
                if (WideKeyword(a->current)) {
                    char16_t name[POI_TEXT_MAX / 2 + 1];
                    WideText(v, name);
                    match = MatchRecordText(2, name, a->matchKeyword, a->request, *a->traditional,
                                            &score, &direct) != 0;
                } else {
                    char key[POI_TEXT_MAX + 1];
                    NarrowText(v, key);
                    match = MatchRecordText(1, key, a->current.keyword.narrow, a->request,
                                            *a->traditional, &score, &direct) != 0;
                }
                if (!match) continue;
                // Noticed only when a further match turns up, so a list filled exactly by the last
                // match still counts as complete.
                if (a->hitCount >= a->capacity) {
                    a->resumeGroup = g;
                    a->resumePage = p;
                    // One before the match that found no room, so a continued scan tests it again.
                    // Stopped at record 7, it stores 6; the next scan passes 0 to 6 and begins
                    // with 7.
                    a->resumeRecord = int16_t(r - 1);
                    a->complete = 0;
                    return;
                }
                {
                    // Held for one hit at a time, so the hit and the raised count appear together
                    // without the list being locked during the whole scan.
                    HitListLock lock;
                    FillHit(v, uint32_t(-1), e.district, IndexPosition(v), 0, 0,
                            &a->hitsA[a->hitCount]);
                    ++a->hitCount;
                }
                ReportProgress(a->hitCount);
            }
        }
        const uint32_t pause = a->request->progressStep;
        if (pause > 0) OsSleep(pause);
    }
    // A finished scan leaves the resume point behind the last group, where a continuation would
    // find nothing.
    a->resumeGroup = groups;
    a->resumeRecord = -1;
}

int32_t Search(CrossingSearchArea* a, MapInstance* m, const void* keyword, int32_t kind,
               int32_t districtCount, const uint32_t* districts) {
    BuildQuery(&a->current, keyword, kind, districtCount, districts, 0, nullptr);
    // As used below, 2 means start afresh, 1 that the listed hits can be filtered and the scan
    // continued, and 0 that the query is the same. With no earlier scan to compare with, it is 2.
    int32_t relation = a->hasPrevious != 0 ? CompareQueries(&a->previous, &a->current) : 2;
    uint8_t pending = 1;
    // Takes back a pending cancel in one atomic step, so this search is not stopped by it, and
    // treats the query as unrelated so that it scans from the beginning.
    if (std::atomic_ref<uint8_t>(m->searchCancel).compare_exchange_strong(pending, 0)) relation = 2;
    const bool traditional = QueryTraditional(a->current, a->request);
    *a->traditional = traditional ? 1 : 0;
    std::memcpy(a->matchKeyword, a->current.keyword.wide, sizeof a->matchKeyword);
    // Only the copy is converted; a->current keeps the keyword as built, for comparison with later
    // queries.
    if (WideKeyword(a->current) && traditional) WideToSimplified(a->matchKeyword);

    // Repeating a query whose scan stopped early returns the hits found so far, reported as
    // incomplete, and does not scan further.
    if (relation == 0 && a->complete == 0) {
        ReportDone(a->hitCount, 0);
        return a->hitCount;
    }
    // List B holds the last complete scan and previous its query; neither changes here. After a
    // scan for a short keyword, a longer one is filtered from B, and going back to the short one
    // filters B again and restores the full list without reading the file.
    if (relation != 2 && a->complete == 1 && a->keptCount >= 1 && a->keptCount < a->capacity) {
        FilterInto(a, a->hitsB, a->keptCount);
        ReportDone(a->hitCount, a->complete);
        return a->hitCount;
    }
    bool continued = false;
    // Filters list A in place. If the earlier scan had stopped, it continues with the new keyword:
    // with a capacity of 100 and 30 hits left after filtering, 70 more places are open.
    if (relation == 1) {
        FilterInto(a, a->hitsA, a->hitCount);
        if (a->complete == 1) {
            ReportDone(a->hitCount, 1);
            return a->hitCount;
        }
        continued = true;
    }
    if (!continued) {
        HitListLock lock;
        a->hitCount = 0;
        a->resumeRecord = -1;
        a->resumeGroup = 0;
        a->resumePage = 0;
        a->step = 0;
    }
    // Set only now, because the branches above need the former scan's value.
    a->complete = 1;
    int64_t total = 0;
    for (int32_t g = 0; g < a->header->groupCount; ++g) {
        int32_t first, count;
        if (GroupAccepted(a, a->groups[g]) && GroupPages(a, a->groups[g], &first, &count))
            total += count;
    }
    // Pages are counted over the accepted groups beforehand, so progress has a total; the 64-bit
    // sum is capped to fit the field.
    a->stepTotal = int32_t(std::min<int64_t>(total, INT32_MAX));
    Scan(a, m);
    // Stored only after a scan, so a query answered from list B does not replace the one that B
    // belongs to.
    a->previous = a->current;
    a->hasPrevious = 1;
    // Cleared first, so that after a stopped or full scan list B is not taken for hits of the new
    // query.
    a->keptCount = 0;
    if (a->complete == 1 && a->hitCount < a->capacity) {
        std::memcpy(a->hitsB, a->hitsA, sizeof(SearchHit) * size_t(a->hitCount));
        a->keptCount = a->hitCount;
    }
    ReportDone(a->hitCount, a->complete);
    return a->hitCount;
}

// The entry's text at offset inside the list, terminated there: else null.
const uint8_t* ListText(const CrossingSearchArea* a, uint32_t offset, uint32_t unit) {
    const uint32_t end = a->listFilled;
    // The order matters: end - offset would wrap if offset were beyond the end.
    if (offset >= end || (end - offset) < unit) return nullptr;
    // Steps in whole units from the offset, so a zero pair lying across two units does not end a
    // UTF-16 text: the bytes 41 00 00 42 are the units 0041 and 4200.
    for (uint32_t at = offset; at + unit <= end; at += unit) {
        bool zero = true;
        for (uint32_t k = 0; k < unit; ++k)
            zero = zero && a->listBuffer[at + k] == 0;
        if (zero) return a->listBuffer + offset;
    }
    return nullptr;
}

// The entry number must be below listEntries. Both texts are required although a search matches
// only one of them. The buffers need 32 units and 128 bytes; longer texts are cut to 31 and 127.
bool EntryTexts(const CrossingSearchArea* a, uint32_t entry, char16_t* name, char* key) {
    const uint8_t* e = a->listBuffer + size_t(entry) * CROSSING_ENTRY_BYTES;
    const uint8_t* n = ListText(a, GetLe32(e + 8), 2);
    const uint8_t* k = ListText(a, GetLe32(e + 12), 1);
    if (n == nullptr || k == nullptr) return false;
    int32_t i = 0;
    for (; i < 31 && GetLe16(n + 2 * i) != 0; ++i)
        name[i] = char16_t(GetLe16(n + 2 * i));
    name[i] = 0;
    i = 0;
    for (; i < 127 && k[i] != 0; ++i)
        key[i] = char(k[i]);
    key[i] = 0;
    return true;
}

// Road `hit`'s crossing list in the list buffer: false when it cannot be read.
bool LoadCrossingList(CrossingSearchArea* a, const SearchHit& hit) {
    // The position holds the page in bits 8 to 23 and the road's place in the page above them:
    // 0x05001200 is page 18, road 5.
    const int32_t page = int32_t((hit.position >> 8) & 0xFFFF);
    const int32_t index = int32_t(hit.position >> 24);
    if (page < 1 || page >= a->header->pageCount) return false;
    // Comes before the tests below, since detailSize belongs to the loaded page, and before the
    // listRoad test, since loading a page drops the list.
    if (!LoadRoadDetails(a, page)) return false;
    if (index >= a->pages[page].roadCount ||
        uint64_t(index + 1) * CROSSING_DETAIL_BYTES > a->detailSize)
        return false;
    // Joins page and place into one key, 4613 for page 18 and road 5. It is not negative, so -1
    // stays free for no list.
    const int32_t road = page << 8 | index;
    if (a->listRoad == road) return true;
    // Cleared before the buffer is overwritten, so a failed read does not leave the old road's key
    // on new bytes.
    a->listRoad = -1;
    const uint8_t* d = a->pageBuffer + size_t(index) * CROSSING_DETAIL_BYTES;
    const int32_t crossings = GetLeI16(d + 10);
    const uint32_t offset = GetLe32(d + 16), length = GetLe32(d + 20);
    if (length > a->listBufferSize || !Inside(a->fileSize, offset, length)) return false;
    if (length > 0 &&
        BufferedReaderRead(a->listBuffer, a->window, int32_t(offset), int32_t(length)) == 0)
        return false;
    a->listFilled = length;
    // The stored count is trimmed to the whole entries the list has room for: 40 in a list with
    // room for 12 gives 12, and a negative count gives 0.
    a->listEntries = uint32_t(std::clamp<int64_t>(crossings, 0, length / CROSSING_ENTRY_BYTES));
    a->listRoad = road;
    return true;
}

// The open crossing index's area, or a negative code of the search operations.
int32_t OpenArea(MapInstance* m, CrossingSearchArea** out) {
    // The mode is tested before the cast because searchArea is an untyped pointer whose meaning
    // depends on the open index; mode 2 is the one set by OpenCrossingIndex.
    if (m == nullptr || OpenIndexMode(m) == 0 || m->searchArea == nullptr) return -1;
    if (OpenIndexMode(m) != 2) return -4;
    *out = Area(m);
    return 0;
}

// The result codes of the result operations for the same states.
int32_t ResultArea(MapInstance* m, CrossingSearchArea** out) {
    const int32_t rc = OpenArea(m, out);
    return rc == -1 ? SEARCH_NO_DATA : rc == -4 ? SEARCH_BAD_STATE : SEARCH_OK;
}

} // namespace

int32_t OpenCrossingIndex(SearchRequest* request) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr || request == nullptr) return SEARCH_NO_DATA;
    InitPoiSearchModule(m);
    if (OpenIndexMode(m) != 0) return SEARCH_BAD_STATE;
    // The cast also refuses values above INT32_MAX, which turn negative; capacity is later kept as
    // an int32_t.
    if (int32_t(request->maxResults) < 1) return SEARCH_BAD_ARGUMENT;
    if (!ClaimPoiSearch(m)) return SEARCH_BAD_STATE;
    PoiSearchClaim claim{m};

    char name[24];
    FormatProvinceIndexName(int32_t(request->regionDistrict), name, 1);
    Stream* file = OpenSetFile(m, 3, name, "rb");
    if (file == nullptr) return SEARCH_NO_DATA;
    const uint64_t fileSize = StreamSize(file);
    uint8_t b[CROSSING_HEADER_BYTES];
    CrossingIndexHeader header{};
    // The comma decodes the header only after a successful read and then checks it.
    if (ReadAt(b, file, 0, CROSSING_HEADER_BYTES) != 1 ||
        (ReadHeader(b, &header), !HeaderSound(header, fileSize))) {
        CloseDataFile(file);
        return SEARCH_NO_DATA;
    }
    // Rounded up to a multiple of 4: 1001 becomes 1004.
    const uint64_t pageBuffer =
        (uint64_t(header.blockSizes[0]) + uint64_t(header.blockSizes[1]) + 3) & ~uint64_t(3);
    const uint64_t capacity = request->maxResults;
    const uint64_t groupBytes = uint64_t(header.groupCount) * sizeof(CrossingGroup);
    const uint64_t pageBytes = uint64_t(header.pageCount) * sizeof(CrossingPageEntry);
    // One term for each piece carved below, with the hit list counted twice for A and B. The sum
    // is made in 64 bits, so a huge maxResults ends in SEARCH_NO_MEMORY instead of wrapping to a
    // small block.
    const uint64_t size =
        SearchRound8(sizeof(CrossingSearchArea)) + SearchRound8(sizeof(CrossingIndexHeader)) +
        SearchRound8(groupBytes) + SearchRound8(pageBytes) + SearchRound8(pageBuffer) +
        2 * SearchRound8(capacity * sizeof(SearchHit)) + SearchRound8(sizeof(SearchRequest)) +
        SearchRound8(sizeof(BufferedReader)) + POI_WINDOW_BYTES +
        SearchRound8(uint64_t(header.listBufferSize)) + SearchRound8(capacity * sizeof(uint32_t));
    void* block = size <= UINT32_MAX ? MapAlloc(uint32_t(size)) : nullptr;
    if (block == nullptr) {
        CloseDataFile(file);
        return SEARCH_NO_MEMORY;
    }
    // Zeroing sets the counts, hasPrevious and complete to their starting state; fields that must
    // start at -1 are set near the end.
    std::memset(block, 0, size);
    Carver c{static_cast<uint8_t*>(block)};
    auto* a = c.Take<CrossingSearchArea>(sizeof(CrossingSearchArea));
    a->header = c.Take<CrossingIndexHeader>(sizeof(CrossingIndexHeader));
    *a->header = header;
    a->groups = c.Take<CrossingGroup>(groupBytes);
    a->pages = c.Take<CrossingPageEntry>(pageBytes);
    a->pageBuffer = c.Take<uint8_t>(pageBuffer);
    a->pageBufferSize = uint32_t(pageBuffer);
    a->hitsA = c.Take<SearchHit>(capacity * sizeof(SearchHit));
    a->hitsB = c.Take<SearchHit>(capacity * sizeof(SearchHit));
    a->request = c.Take<SearchRequest>(sizeof(SearchRequest));
    a->window = c.Take<BufferedReader>(sizeof(BufferedReader));
    uint8_t* windowBuffer = c.Take<uint8_t>(POI_WINDOW_BYTES);
    a->listBuffer = c.Take<uint8_t>(uint64_t(header.listBufferSize));
    a->listBufferSize = uint32_t(header.listBufferSize);
    a->roads = c.Take<uint32_t>(capacity * sizeof(uint32_t));
    a->capacity = int32_t(capacity);

    // Both tables through one staging block; a table that cannot be read: no index.
    const uint64_t stage = std::max(uint64_t(header.groupCount) * CROSSING_GROUP_BYTES,
                                    uint64_t(header.pageCount) * CROSSING_PAGE_BYTES);
    // Sized for the larger table and reused for both. HeaderSound has kept each within the file,
    // so the 32-bit casts hold; with both tables empty, no staging is needed.
    uint8_t* raw = stage > 0 ? static_cast<uint8_t*>(MapAlloc(uint32_t(stage))) : nullptr;
    bool tables = stage == 0 || raw != nullptr;
    if (tables && header.groupCount > 0) {
        tables = ReadAt(raw, file, int32_t(header.groupTable),
                        uint32_t(header.groupCount) * CROSSING_GROUP_BYTES) == 1;
        for (int32_t i = 0; tables && i < header.groupCount; ++i) {
            const uint8_t* g = raw + size_t(i) * CROSSING_GROUP_BYTES;
            a->groups[i] =
                CrossingGroup{GetLe32(g), GetLe32(g + 4), GetLe32(g + 8), GetLeI32(g + 12)};
        }
    }
    if (tables && header.pageCount > 0) {
        tables = ReadAt(raw, file, int32_t(header.pageTable),
                        uint32_t(header.pageCount) * CROSSING_PAGE_BYTES) == 1;
        for (int32_t i = 0; tables && i < header.pageCount; ++i) {
            const uint8_t* p = raw + size_t(i) * CROSSING_PAGE_BYTES;
            CrossingPageEntry& e = a->pages[i];
            e.roadCount = GetLeI32(p);
            e.searchOffset = GetLe32(p + 4);
            e.searchStored = GetLe16(p + 8);
            e.searchInflated = GetLe16(p + 10);
            e.detailOffset = GetLe32(p + 12);
            e.detailStored = GetLe16(p + 16);
            std::memcpy(e.unread, p + 18, sizeof e.unread);
        }
    }
    // Freed before the outcome is tested, so both paths release it.
    if (raw != nullptr) MapFree(raw);
    if (!tables) {
        MapFree(block);
        CloseDataFile(file);
        return SEARCH_NO_DATA;
    }
    *a->request = *request;
    BufferedReaderInit(file, windowBuffer, int32_t(POI_WINDOW_BYTES), a->window);
    // Points into the map instance, so the value set by Search outlives the call and
    // SearchCrossingRoads reads the same one.
    a->traditional = &m->traditionalRegion;
    a->resumeRecord = -1;
    a->detailPage = -1;
    a->listRoad = -1;
    a->fileSize = fileSize;
    a->codingMethod = GetBlockCodingMethod(m, 3);
    // Handed over only after the last step that can fail; until here an error just frees the block
    // and closes the file. From now on the map instance holds both.
    m->searchFile = file;
    m->searchArea = a;
    SetOpenIndexMode(m, 2);
    return SEARCH_OK;
}

int32_t CrossingSearch(const void* keyword, int32_t keywordKind, int32_t districtCount,
                       const uint32_t* districts) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr || OpenIndexMode(m) == 0) return SEARCH_KEYWORD_NO_INDEX;
    if (districtCount > POI_MAX_DISTRICTS) return SEARCH_KEYWORD_TOO_MANY;
    if (OpenIndexMode(m) != 2) return SEARCH_KEYWORD_WRONG_MODE;
    if (!ClaimPoiSearch(m)) return SEARCH_KEYWORD_BUSY;
    PoiSearchClaim claim{m};
    CrossingSearchArea* a = nullptr;
    // Repeats the mode test under the claim, in case the index changed between the first test and
    // the claim.
    if (const int32_t rc = OpenArea(m, &a); rc != 0) return rc;
    return Search(a, m, keyword, keywordKind, districtCount, districts);
}

int32_t GetCrossingResult(int32_t i, SearchResultRecord* result) {
    if (result != nullptr) std::memset(result, 0, sizeof *result);
    MapInstance* m = GetMapInstance();
    CrossingSearchArea* a = nullptr;
    if (const int32_t rc = ResultArea(m, &a); rc != SEARCH_OK) return rc;
    if (!ClaimPoiSearch(m)) return SEARCH_BUSY;
    PoiSearchClaim claim{m};
    if (i < 0 || i >= a->hitCount || result == nullptr) return SEARCH_BAD_ARGUMENT;
    const SearchHit& hit = a->hitsA[i];
    PoiResultFields f{};
    f.kind = uint32_t(-1);
    f.x = hit.x;
    f.y = hit.y;
    f.district = hit.districtCode;
    // Gives back the page and road held in the position: 0x05001200 yields sourceId 18 and
    // sourcePos 5 * 16 + 2 = 82.
    f.sourceId = (hit.position >> 8) & 0xFFFF;
    f.sourcePos = (hit.position >> 24) * 16 + 2;
    WriteResultFields(result, f);
    std::memcpy(result->name, hit.name, sizeof result->name);
    result->name[31] = 0;
    return SEARCH_OK;
}

int32_t SearchCrossingRoads(int32_t firstRoadIndex, const void* keyword, int32_t keywordKind) {
    MapInstance* m = GetMapInstance();
    CrossingSearchArea* a = nullptr;
    if (const int32_t rc = OpenArea(m, &a); rc != 0) return rc;
    // The page buffer and the list are shared with a first-road search.
    if (!ClaimPoiSearch(m)) return -2;
    PoiSearchClaim claim{m};
    if (firstRoadIndex < 0 || firstRoadIndex >= a->hitCount) return -2;
    // Emptied before loading, so a failed load does not leave the former road's matches to be
    // fetched.
    a->roadCount = 0;
    if (!LoadCrossingList(a, a->hitsA[firstRoadIndex])) return -5;
    QueryRecord q;
    // Built into a local record, so the first-road query and its comparison with later ones stay
    // untouched.
    BuildQuery(&q, keyword, keywordKind, 0, nullptr, 0, nullptr);
    char16_t wide[32];
    std::memcpy(wide, q.keyword.wide, sizeof wide);
    if (WideKeyword(q) && *a->traditional != 0) WideToSimplified(wide);
    for (uint32_t t = 0; t < a->listEntries; ++t) {
        char16_t name[32];
        char key[128];
        // A damaged entry never matches.
        if (!EntryTexts(a, t, name, key)) continue;
        int32_t score, direct;
        const int32_t match = WideKeyword(q) ? MatchRecordText(2, name, wide, a->request,
                                                               *a->traditional, &score, &direct)
                                             : MatchRecordText(1, key, q.keyword.narrow, a->request,
                                                               *a->traditional, &score, &direct);
        if (match == 0) continue;
        // Stops without a sign of its own: a return equal to the capacity may mean that more roads
        // match.
        if (a->roadCount >= a->capacity) break;
        // Stores entry numbers, not texts, so the results can be read only while the list buffer
        // still holds this road's list.
        a->roads[a->roadCount++] = t;
    }
    return a->roadCount;
}

int32_t GetCrossingRoadResult(int32_t i, SearchResultRecord* result) {
    if (result != nullptr) std::memset(result, 0, sizeof *result);
    MapInstance* m = GetMapInstance();
    CrossingSearchArea* a = nullptr;
    if (const int32_t rc = ResultArea(m, &a); rc != SEARCH_OK) return rc;
    if (!ClaimPoiSearch(m)) return SEARCH_BUSY;
    PoiSearchClaim claim{m};
    if (i < 0 || i >= a->roadCount || result == nullptr) return SEARCH_BAD_ARGUMENT;
    const uint32_t t = a->roads[i];
    char16_t name[32];
    char key[128];
    // The texts are read again from the list buffer, so this first makes sure that a list is
    // loaded and still has the entry.
    if (a->listRoad < 0 || t >= a->listEntries || !EntryTexts(a, t, name, key))
        return SEARCH_BAD_STATE;
    const uint8_t* e = a->listBuffer + size_t(t) * CROSSING_ENTRY_BYTES;
    PoiResultFields f{};
    f.kind = uint32_t(-1);
    f.x = GetLeI32(e);
    f.y = GetLeI32(e + 4);
    // The entry supplies only coordinates and a name here, so district and source get fixed values
    // instead of a position in the index.
    f.district = uint32_t(-1);
    f.sourceId = uint32_t(-1);
    f.sourcePos = 0xFFFFFFF3u;
    WriteResultFields(result, f);
    std::memcpy(result->name, name, sizeof result->name);
    return SEARCH_OK;
}
