/*
 * Answers a keyword search on the open POI index and leaves the hits in list A of the work area.
 * PoiKeywordSearch claims the index and calls Search, which builds the query, compares it with the
 * previous one and picks a route: the character index, a ranked scan, the hits already held, or a
 * scan of the index pages followed by the patch tables. A scan that fills the list stores where it
 * stopped, so that a longer keyword can go on from there. The scans poll for cancellation, and
 * hits are added under HitListLock.
 */
#include "search/index/poi_search.h"

#include "core/mainsettings.h"
#include "mapdb/map_instance.h"
#include "mapdb/table_store.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "platform/scratch.h"
#include "platform/utf16text.h"
#include "search/index/pair_index.h"
#include "search/index/poi_char_index.h"
#include "search/index/poi_search_internal.h"
#include "search/search_result.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Patch-table record fields.
enum PatchField : int32_t {
    // Twelve bytes holding three little-endian words: the district code, the kind, and a number
    // whose low 16 bits go into the hit's position.
    PATCH_KEY = 0,
    PATCH_COUNT = 1,
    // A length field and its data field are read together through ReadPatchFieldPair.
    PATCH_SEARCH_LENGTH = 4,
    PATCH_SEARCH = 5,
    PATCH_DETAIL_LENGTH = 6,
    PATCH_DETAIL = 7,
    PATCH_EXTENSION_LENGTH = 8,
    PATCH_EXTENSION = 9,
};

// Matches a search record against the current query's keyword.
bool MatchRecord(PoiSearchArea* a, const RecordView& r, int32_t* score, int32_t* direct) {
    const QueryRecord& q = a->current;
    if (WideKeyword(q)) {
        // A wide text takes at most 2048 bytes, so 1024 units and a terminator fit.
        char16_t name[POI_TEXT_MAX / 2 + 1];
        // The name is compared with matchKeyword, which Search has already simplified where the
        // region needs it; MatchRecordText does the same to the name.
        WideText(r, name);
        return MatchRecordText(2, name, a->matchKeyword, a->request, *a->traditional, score,
                               direct) != 0;
    }
    char key[POI_TEXT_MAX + 1];
    NarrowText(r, key);
    return MatchRecordText(1, key, q.keyword.narrow, a->request, *a->traditional, score, direct) !=
           0;
}

// Any value other than 1 leaves the hits in the order they were found, and the order array is then
// not maintained by the scans.
bool Ranking(const PoiSearchArea* a) {
    return a->request->options[REQUEST_RANK_BY_SCORE] == 1;
}

// The hit's own text the keyword is matched against: the letter key or the name.
bool RematchHit(PoiSearchArea* a, SearchHit* hit) {
    // Works from the texts stored in the hit, so narrowing a list needs neither the index file nor
    // the page buffer. A hit that does not match keeps its old score and flag.
    int32_t score = -1, direct = 0;
    const QueryRecord& q = a->current;
    const bool match = WideKeyword(q)
                           ? MatchRecordText(2, hit->name, a->matchKeyword, a->request,
                                             *a->traditional, &score, &direct) != 0
                           : MatchRecordText(1, hit->letterKey, q.keyword.narrow, a->request,
                                             *a->traditional, &score, &direct) != 0;
    if (match) {
        hit->score = score;
        hit->directMatch = direct != 0 ? 1 : 0;
    }
    return match;
}

void RebuildOrder(PoiSearchArea* a) {
    HitListLock lock;
    // Slot numbers are sorted instead of the 220-byte hits. Scores 5, 2, 5 give the order 1, 0, 2:
    // the stable sort keeps equal scores in the order they were found.
    for (int32_t i = 0; i < a->hitCount; ++i)
        a->order[i] = uint32_t(i);
    std::stable_sort(a->order, a->order + a->hitCount,
                     [a](uint32_t l, uint32_t r) { return a->hitsA[l].score < a->hitsA[r].score; });
}

// Keeps the hits of a list that match the current keyword at the front of list A.
void FilterInto(PoiSearchArea* a, const SearchHit* from, int32_t count) {
    HitListLock lock;
    int32_t kept = 0;
    a->directCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A copy is matched because from may be list A itself. kept never passes i, so writing
        // slot kept cannot overwrite a hit that is still to be read.
        SearchHit hit = from[i];
        if (!RematchHit(a, &hit)) continue;
        a->directCount += int32_t(hit.directMatch & 1);
        a->hitsA[kept++] = hit;
    }
    a->hitCount = kept;
    // The lock is still held when RebuildOrder takes it again, so HitListLock has to allow nested
    // use by one thread.
    if (Ranking(a)) RebuildOrder(a);
}

// A group's pages, or none when they leave the page table.
bool GroupPages(const PoiSearchArea* a, const DistrictKindEntry& e, int32_t* first,
                int32_t* count) {
    *first = int32_t(e.firstPage);
    *count = e.pageCount;
    // The sum is taken in 64 bits, since a damaged firstPage such as 0xFFFFFFFF plus 2 would wrap
    // to 1 in 32 bits and pass. On false, *first holds an unchecked value and must not be used.
    if (e.pageCount <= 0 ||
        uint64_t(e.firstPage) + uint64_t(e.pageCount) > uint64_t(a->header->pageCount)) {
        *count = 0;
        return false;
    }
    return true;
}

bool GroupAccepted(PoiSearchArea* a, const DistrictKindEntry& e) {
    // A replaced group is left out because a patch table holds its records; reading both would
    // list them twice.
    return e.replaced == 0 &&
           RecordMatchesQuery(e.district, e.kind, &a->current, a->request, *a->traditional, 0) != 0;
}

// Progress is measured in pages for the index file and in records for the patch tables, the same
// units in which the scans advance step. The filters must stay those of ScanIndex, or step and
// stepTotal drift apart.
int32_t CountSteps(PoiSearchArea* a) {
    int64_t total = 0;
    for (int32_t g = 0; g < a->header->groupCount; ++g) {
        int32_t first, count;
        if (GroupAccepted(a, a->groups[g]) && GroupPages(a, a->groups[g], &first, &count))
            total += count;
    }
    total += a->patchRecords;
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

// The page's search block inflated into the page buffer: its inflated size, or 0 when the
// page does not fit the buffer, leaves the file or cannot be read.
uint32_t ReadSearchBlock(PoiSearchArea* a, int32_t page) {
    const PoiPageEntry& p = a->pages[page];
    const uint32_t stored = p.searchStored, inflated = p.searchInflated;
    a->cached.page = -1; // the buffer is reused
    ++a->searchBlocksRead;
    // The stored bytes are read in behind the space for the inflated result, so both must fit at
    // once: 3000 inflated and 1200 stored bytes need 4200.
    if (uint64_t(stored) + inflated > a->pageBufferSize || inflated == 0 ||
        uint64_t(p.searchOffset) + stored > a->fileSize)
        return 0;
    uint32_t* kept = a->pageCacheAt != nullptr ? &a->pageCacheAt[page] : nullptr;
    // The table holds offset + 1, so that the block at offset 0 differs from 0, "not kept".
    if (kept != nullptr && *kept != 0) {
        std::memcpy(a->pageBuffer, a->pageCache + (*kept - 1), inflated);
        SketchPage(a, page, a->pageBuffer, inflated);
        return inflated;
    }
    // A failed read is neither sketched nor kept, so the next scan tries the page again.
    if (ReadPackedBlock_Poi(a->codingMethod, a->window1, int32_t(p.searchOffset), a->pageBuffer,
                            inflated, a->pageBuffer + inflated, stored) != SEARCH_OK)
        return 0;
    SketchPage(a, page, a->pageBuffer, inflated);
    // Kept while there is room: the first pages a scan reads are the ones every scan reads.
    const uint32_t rounded = (inflated + 3u) & ~3u;
    // Blocks are not evicted: once the cache is full, later pages are inflated at each scan. Sizes
    // are rounded up to 4, so 1001 bytes take 1004.
    if (kept != nullptr && uint64_t(a->pageCacheUsed) + rounded <= a->pageCacheSize) {
        std::memcpy(a->pageCache + a->pageCacheUsed, a->pageBuffer, inflated);
        *kept = a->pageCacheUsed + 1;
        a->pageCacheUsed += rounded;
    }
    return inflated;
}

// Done also covers a page that ended early at a damaged record. Full means that a further match
// was found with no place left in list A.
enum class Walk { Done, Full, Cancelled };

// A walk of a sketched page: from its first record that may hold the keyword.
struct SketchWalk {
    const KeySketchPage* page;
    const KeywordSketch* want;
    // This record and columnsAt belong together: the offset must be that of this record's columns,
    // as FirstMayHold returns them, or each later test reads the wrong columns.
    int32_t first;
    uint32_t columnsAt;
};

// Walks the search records of an inflated block, skipping those up to and including skip;
// adds a hit for each match until list A is full (then *stoppedAt is the record). With the
// page's sketch, only the records whose sketch may hold the keyword are read.
template <class MakeHit>
Walk WalkRecords(PoiSearchArea* a, MapInstance* m, uint32_t size, int32_t count, int32_t skip,
                 int32_t* stoppedAt, MakeHit makeHit, const SketchWalk* sketch = nullptr) {
    uint32_t at = 0, columnsAt = sketch != nullptr ? sketch->columnsAt : 0;
    int32_t r = 0;
    // The sketch counts just the sound records, so its number replaces the page entry's. In this
    // mode at stays 0 and the loop bound on size merely rejects an empty block.
    if (sketch != nullptr) count = sketch->page->records, r = sketch->first;
    for (; r < count && at < size; ++r) {
        RecordView view;
        if (sketch != nullptr) {
            const uint32_t slot = sketch->page->first + uint32_t(r);
            // The sketch test comes first even for records to be skipped, because it moves
            // columnsAt on to the next record.
            if (!SlotMayHold(a->sketches, slot, &columnsAt, *sketch->want) || r <= skip) continue;
            if (!ParseRecord(a->pageBuffer, size, a->sketches.offsets[slot], &view)) break;
        } else {
            if (!ParseRecord(a->pageBuffer, size, at, &view)) break;
            at = view.next;
            // Skipped records still have to be parsed, since a record's length is what gives the
            // place of the next one.
            if (r <= skip) continue;
        }
        if (SearchCancelled(m)) return Walk::Cancelled;
        int32_t score = -1, direct = 0;
        if (!MatchRecord(a, view, &score, &direct)) continue;
        // Tested after the match, so that Full is returned for a real further hit and the walk can
        // start again at exactly this record.
        if (a->hitCount >= a->capacity) {
            *stoppedAt = r;
            return Walk::Full;
        }
        {
            // The slot is filled before hitCount grows, both under the lock, so another holder of
            // the lock does not see a half-written hit.
            HitListLock lock;
            const int32_t slot = a->hitCount;
            makeHit(view, r, score, direct, &a->hitsA[slot]);
            // Slots are entered unsorted here; RebuildOrder sorts them once at the end of the
            // search.
            if (Ranking(a)) a->order[slot] = uint32_t(slot);
            if (direct != 0) ++a->directCount;
            ++a->hitCount;
        }
        ReportProgress(a->hitCount);
    }
    return Walk::Done;
}

// The index file's part of a scan, from the resume point. A letter keyword matched as one piece
// reads only what the pages' sketches say can hold it.
void ScanIndex(PoiSearchArea* a, MapInstance* m) {
    KeywordSketch want;
    // A UTF-16 keyword is passed as null, which leaves want unusable and turns the sketch test
    // off.
    PrepareKeywordSketch(WideKeyword(a->current) ? nullptr : a->current.keyword.narrow, &want);
    // Other match modes and a separator can accept letters that are not next to each other. The
    // columns test consecutive letters, so they would drop such records.
    const bool sketched = want.usable && a->request->options[REQUEST_MATCH_MODE] == 0 &&
                          RequestByte(a->request, REQUEST_SEPARATOR) == 0;
    for (int32_t g = std::max(a->resumeGroup, 0); g < a->header->groupCount; ++g) {
        if (SearchCancelled(m)) {
            a->complete = 0;
            return;
        }
        const DistrictKindEntry& e = a->groups[g];
        int32_t first, count;
        if (!GroupAccepted(a, e) || !GroupPages(a, e, &first, &count)) continue;
        a->currentGroup = g;
        int32_t start = first;
        // The stored page counts just in the group where the scan stopped and just inside its
        // range; otherwise the group starts at its first page.
        if (g == a->resumeGroup && a->resumePage > first && a->resumePage < first + count)
            start = a->resumePage;
        for (int32_t p = start; p < first + count; ++p) {
            if (SearchCancelled(m)) {
                // A cancelled scan leaves the resume point where it was, although hits may have
                // been added since. Search restarts from the beginning when it finds the cancel
                // flag still set.
                a->complete = 0;
                return;
            }
            a->currentPage = p;
            ReportStep(++a->step, a->stepTotal);
            // No record of the page holds the letters: nothing to read.
            if (a->pagesMarked != 0 &&
                !PairPageMarked(static_cast<const PairIndexBlock*>(a->pairIndex), p))
                continue;
            const int32_t skip = g == a->resumeGroup && p == a->resumePage ? a->resumeRecord : -1;
            SketchWalk walk{sketched ? PageSketch(a, p) : nullptr, &want, 0, 0};
            if (walk.page != nullptr) {
                walk.first = FirstMayHold(a->sketches, *walk.page, skip, want, &walk.columnsAt);
                // The page is passed over without being read or inflated, which is the gain of the
                // sketches.
                if (walk.first < 0) continue;
            }
            const PoiPageEntry& page = a->pages[p];
            const uint32_t size = ReadSearchBlock(a, p);
            if (size == 0) continue;
            int32_t stopped = 0;
            const Walk w = WalkRecords(
                a, m, size, page.recordCount, skip, &stopped,
                [&](const RecordView& v, int32_t, int32_t score, int32_t direct, SearchHit* hit) {
                    FillHit(v, e.kind, e.district, IndexPosition(v), score, direct, hit);
                },
                walk.page != nullptr ? &walk : nullptr);
            if (w == Walk::Cancelled) {
                a->complete = 0;
                return;
            }
            if (w == Walk::Full) {
                a->resumeGroup = g;
                a->resumePage = p;
                // The record that found no place must be matched again, and a walk skips up to and
                // including resumeRecord. Stopping at record 7 stores 6, stopping at record 0
                // stores -1, which skips nothing.
                a->resumeRecord = int16_t(stopped - 1);
                a->complete = 0;
                return;
            }
        }
        const uint32_t pause = a->request->progressStep;
        // progressStep is used as a pause after each group that was scanned; groups that were
        // filtered out do not wait.
        if (pause > 0) OsSleep(pause);
    }
    // The index is done: a continued search goes on in the patch tables.
    a->resumeGroup = a->header->groupCount;
    a->resumeRecord = -1;
}

bool PatchKey(TableHandle* t, uint32_t key[3]) {
    uint8_t b[12];
    if (TableReadField(t, PATCH_KEY, b, 12) != 12) return false;
    for (int i = 0; i < 3; ++i)
        key[i] = GetLe32(b + 4 * i);
    return true;
}

// The patch tables' part of a scan, from the resume point.
void ScanPatches(PoiSearchArea* a, MapInstance* m) {
    // Tables are read from the highest index down to 0. A resume table of -1 means that no scan
    // has stopped in them, so the last one comes first.
    const int32_t from = a->resumePatchTable >= 0 ? a->resumePatchTable : a->patchCount - 1;
    for (int32_t t = from; t >= 0; --t) {
        const PoiPatchTable& pt = a->patches[t];
        if (pt.table == nullptr || !PatchLetterEnabled(a, pt.letter)) continue;
        if (SearchCancelled(m)) {
            a->complete = 0;
            return;
        }
        const bool resuming = t == a->resumePatchTable;
        const int32_t firstRecord = resuming ? a->resumePatchRecord : 0;
        const int32_t skipSub = resuming ? a->resumePatchSub : -1;
        if (TableRewind(pt.table) != 0) continue;
        int32_t record = 0;
        for (uint8_t* r = TableNextRecord(pt.table); r != nullptr;
             r = TableNextRecord(pt.table), ++record) {
            // A patch table is walked from its start again, so records already dealt with are
            // counted but not read. record must grow for each of them, or the stored number would
            // point elsewhere.
            if (record < firstRecord) continue;
            ReportStep(++a->step, a->stepTotal);
            if (SearchCancelled(m)) {
                a->complete = 0;
                return;
            }
            uint32_t key[3];
            if (!PatchKey(pt.table, key) || RecordMatchesQuery(key[0], key[1], &a->current,
                                                               a->request, *a->traditional, 1) == 0)
                continue;
            // The patch record's search block is about to overwrite the page buffer, so a detail
            // page remembered there is no longer valid.
            a->cached.page = -1;
            const int64_t size = ReadPatchFieldPair(pt.table, PATCH_SEARCH_LENGTH, PATCH_SEARCH,
                                                    a->pageBuffer, a->pageBufferSize);
            uint8_t word[4] = {};
            if (size <= 0 || TableReadField(pt.table, PATCH_COUNT, word, 4) < 0) continue;
            // The clamp keeps a huge unsigned count from turning negative; the walk still ends at
            // the block's size.
            const int32_t count = int32_t(std::min<uint32_t>(GetLe32(word), INT32_MAX));
            int32_t stopped = 0;
            const Walk w = WalkRecords(
                a, m, uint32_t(size), count, record == firstRecord ? skipSub : -1, &stopped,
                [&](const RecordView& v, int32_t index, int32_t score, int32_t direct,
                    SearchHit* hit) {
                    // Table number 3, page number 5 and record 2 give 1 | 12 | 0x500 | 0x2000000 =
                    // 0x0200050D. The origin bit 1 tells a later reader to look in the patch
                    // table.
                    const uint32_t position = 1u | (uint32_t(pt.number & 0x3F) << 2) |
                                              ((key[2] & 0xFFFFu) << 8) |
                                              (uint32_t(index & 0xFF) << 24);
                    FillHit(v, key[1], key[0], position, score, direct, hit);
                });
            if (w == Walk::Cancelled) {
                a->complete = 0;
                return;
            }
            if (w == Walk::Full) {
                // Table, record and search record are needed together, because one patch record
                // holds many search records. The last is stored minus 1 for the same reason as
                // resumeRecord.
                a->resumePatchTable = int16_t(t);
                a->resumePatchRecord = record;
                a->resumePatchSub = int16_t(stopped - 1);
                a->complete = 0;
                return;
            }
        }
        // The table is done; a continued search starts with the next one.
        a->resumePatchTable = int16_t(t - 1);
        a->resumePatchRecord = 0;
        a->resumePatchSub = -1;
    }
}

// Inserts a hit into list A by score, keeping the best capacity hits.
void InsertHitByScore(PoiSearchArea* a, const SearchHit& hit) {
    HitListLock lock;
    const int32_t n = a->hitCount;
    // In a full list a hit has to beat the worst one; on an equal score the older hit stays.
    if (n >= a->capacity && hit.score >= a->hitsA[a->order[n - 1]].score) return;
    // Finds the first entry with a greater score, so equal scores stay in order of arrival. A full
    // list leaves its last entry out, as that one is replaced: with 3, 5, 5, 9 and a new 5, low
    // ends at 3 and the 9 goes.
    int32_t low = 0, high = std::min(n, a->capacity) - (n >= a->capacity ? 1 : 0);
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (a->hitsA[a->order[mid]].score <= hit.score)
            low = mid + 1;
        else
            high = mid;
    }
    uint32_t slot;
    if (n < a->capacity) {
        slot = uint32_t(n);
        a->hitCount = n + 1;
    } else {
        // The new hit takes over the slot of the worst one, whose direct match must leave the
        // count before it is overwritten.
        slot = a->order[n - 1];
        if (a->hitsA[slot].directMatch & 1) --a->directCount;
    }
    const int32_t last = a->hitCount - 1; // the order entries at or behind low move up by one
    // In a full list this move overwrites the entry of the hit that was dropped; in a growing one
    // it fills the new last entry.
    std::memmove(a->order + low + 1, a->order + low, sizeof(uint32_t) * size_t(last - low));
    a->order[low] = slot;
    a->hitsA[slot] = hit;
    if (hit.directMatch & 1) ++a->directCount;
}

bool Satisfied(const PoiSearchArea* a) {
    if (a->hitCount < a->capacity) return false;
    if (a->request->options[REQUEST_MATCH_MODE] == 0) return true;
    // A positive value asks for that many direct matches in the full list: with 50 places and 10
    // wanted, the scan goes on until 10 of the 50 are direct. A negative value asks that every hit
    // held be direct.
    const int32_t wanted = RequestByte(a->request, REQUEST_DIRECT_WANTED);
    if (wanted > 0) return a->directCount >= wanted;
    if (wanted < 0) return a->directCount >= a->hitCount;
    return true;
}

void RankedScan(PoiSearchArea* a, MapInstance* m) {
    a->complete = 1;
    a->step = 0;
    // This scan reads just the index file, so the patch records are taken out of the total.
    a->stepTotal = CountSteps(a) - a->patchRecords;
    {
        HitListLock lock;
        a->hitCount = 0;
        a->directCount = 0;
    }
    for (int32_t g = 0; g < a->header->groupCount; ++g) {
        const DistrictKindEntry& e = a->groups[g];
        int32_t first, count;
        if (!GroupAccepted(a, e) || !GroupPages(a, e, &first, &count)) continue;
        for (int32_t p = first; p < first + count; ++p) {
            if (SearchCancelled(m)) {
                a->complete = 0;
                return;
            }
            ReportStep(++a->step, a->stepTotal);
            const PoiPageEntry& page = a->pages[p];
            const uint32_t size = ReadSearchBlock(a, p);
            uint32_t at = 0;
            for (int32_t r = 0; size > 0 && r < page.recordCount && at < size; ++r) {
                RecordView v;
                if (!ParseRecord(a->pageBuffer, size, at, &v)) break;
                at = v.next;
                if (SearchCancelled(m)) {
                    a->complete = 0;
                    return;
                }
                int32_t score = -1, direct = 0;
                if (!MatchRecord(a, v, &score, &direct)) continue;
                SearchHit hit;
                FillHit(v, e.kind, e.district, IndexPosition(v), score, direct, &hit);
                // Unlike the plain scan, a full list does not end this one: better hits keep
                // pushing out worse ones until Satisfied holds or the pages run out.
                InsertHitByScore(a, hit);
                ReportProgress(a->hitCount);
                if (Satisfied(a)) {
                    // Stopping early leaves complete at 0, since unread pages may still hold
                    // matches.
                    a->complete = 0;
                    return;
                }
            }
        }
        const uint32_t pause = a->request->progressStep;
        if (pause > 0) OsSleep(pause);
    }
}

int32_t Search(PoiSearchArea* a, MapInstance* m, const void* keyword, int32_t kind,
               int32_t districtCount, const uint32_t* districts, int32_t categoryCount,
               const uint32_t* categories) {
    const SearchRequest* request = a->request;
    BuildQuery(&a->current, keyword, kind, districtCount, districts, categoryCount, categories);
    // relation is 0 for the same query, 1 for the same codes with a longer keyword and 2 for a new
    // query. Without an earlier search nothing can be reused.
    int32_t relation = a->hasPrevious != 0 ? CompareQueries(&a->previous, &a->current) : 2;
    uint8_t pending = 1;
    // Takes over a cancel request that is still set, so that it does not stop this search at once.
    // The earlier scan may have ended midway, so its hits are not built upon.
    if (std::atomic_ref<uint8_t>(m->searchCancel).compare_exchange_strong(pending, 0)) relation = 2;
    const bool traditional = QueryTraditional(a->current, request);
    *a->traditional = traditional ? 1 : 0;
    const bool wide = WideKeyword(a->current);
    std::memcpy(a->matchKeyword, a->current.keyword.wide, sizeof a->matchKeyword);
    // Done once per query here instead of once per record. The original keyword stays in current,
    // where the next CompareQueries needs it.
    if (wide && traditional) WideToSimplified(a->matchKeyword);

    // The character index serves UTF-16 keywords without district or category codes; a query with
    // such codes goes on to the scans, which filter by group and record.
    if (request->options[REQUEST_USE_CHAR_INDEX] != 0 && a->charHeader != nullptr &&
        DistrictCount(a->current) == 0 && CategoryCount(a->current) == 0 && wide &&
        int32_t(request->regionDistrict) / 10000 != 85) {
        const int32_t postings = SearchCharIndex(a, a->matchKeyword);
        int32_t count = 0;
        {
            HitListLock lock;
            a->hitCount = 0;
            if (postings > 0)
                count = Ranking(a) ? CollectCharIndexHitsSorted(a) : CollectCharIndexHits(a);
        }
        a->previous = a->current;
        a->hasPrevious = 1;
        a->complete = 1;
        // Drops list B, which may belong to an older query and would otherwise be filtered for the
        // next one.
        a->keptCount = 0;
        ReportDone(count, 1);
        return count;
    }
    if (Ranking(a) && RequestByte(request, REQUEST_DIRECT_WANTED) != 0 && a->patchCount == 0 &&
        wide) {
        RankedScan(a, m);
        a->keptCount = 0;
        ReportDone(a->hitCount, a->complete);
        return a->hitCount;
    }
    // The same query again, after a scan that did not reach the end, gets the hits already held;
    // the scan is not carried on.
    if (relation == 0 && a->complete == 0 && int32_t(request->regionDistrict) > 0) {
        ReportDone(a->hitCount, 0);
        return a->hitCount;
    }
    // List B holds the whole result of a finished scan. Neither it nor previous changes here:
    // after "be" with 40 hits, "bei" and then "bej" are both filtered from those 40, although list
    // A was narrowed in between.
    if (relation != 2 && a->complete == 1 && a->keptCount >= 1 && a->keptCount < a->capacity) {
        FilterInto(a, a->hitsB, a->keptCount);
        ReportDone(a->hitCount, a->complete);
        return a->hitCount;
    }
    bool continued = false;
    if (relation == 1) {
        FilterInto(a, a->hitsA, a->hitCount);
        if (a->complete == 1) return a->hitCount;
        // The hits that still match stay at the front of list A and the scan goes on behind the
        // resume point. Records passed before did not match the shorter keyword, so they are not
        // read again.
        continued = true;
    }
    if (!continued) {
        HitListLock lock;
        a->hitCount = 0;
        a->directCount = 0;
        a->resumeRecord = -1;
        a->resumeGroup = 0;
        a->resumePage = 0;
        a->resumePatchRecord = 0;
        a->resumePatchTable = -1;
        a->resumePatchSub = -1;
        // A continued scan keeps step, so its progress goes on from where it stopped.
        a->step = 0;
    }
    // Assumed finished; the scans set it to 0 when they are cancelled or find a match without a
    // place.
    a->complete = 1;
    a->stepTotal = CountSteps(a);
    // Letters matched as one piece: the pair index names the pages that can hold a hit.
    a->pagesMarked = 0;
    // As with the sketches, the pair index can serve letters in one piece only. A negative result
    // from MarkPairPages leaves pagesMarked at 0, and no page is ruled out by it.
    if (!wide && a->pairIndex != nullptr && request->options[REQUEST_MATCH_MODE] == 0 &&
        RequestByte(request, REQUEST_SEPARATOR) == 0)
        a->pagesMarked =
            MarkPairPages(static_cast<PairIndexBlock*>(a->pairIndex), a->current.keyword.narrow,
                          &a->current, request, *a->traditional) >= 0
                ? 1
                : 0;
    // A search that stopped in the patch tables does not scan the index again.
    if (a->resumePatchTable < 0) ScanIndex(a, m);
    if (a->hitCount < a->capacity && !SearchCancelled(m) &&
        (a->complete == 1 || a->resumeGroup >= a->header->groupCount))
        ScanPatches(a, m);
    a->previous = a->current;
    a->hasPrevious = 1;
    a->keptCount = 0;
    // Only a complete result that did not fill the list is copied to list B, because a later
    // filter must not start from a cut-off list.
    if (a->complete == 1 && a->hitCount < a->capacity) {
        std::memcpy(a->hitsB, a->hitsA, sizeof(SearchHit) * size_t(a->hitCount));
        a->keptCount = a->hitCount;
    }
    if (Ranking(a)) RebuildOrder(a);
    ReportDone(a->hitCount, a->complete);
    return a->hitCount;
}

} // namespace

int32_t IsTraditionalCode(uint32_t code) {
    // Tests the code at two widths: 852000 / 1000 is 852 and 810100 / 10000 is 81, which both give
    // 1, while 440300 gives 440 and 44 and so 0.
    const uint32_t k = code / 1000, p = code / 10000;
    return k == 852 || k == 853 || p == 81 || p == 82 ? 1 : 0;
}

int32_t CompareQueries(const QueryRecord* previous, const QueryRecord* current) {
    if ((previous->flags & 3) != (current->flags & 3)) return 2;
    const uint32_t lp = (previous->flags >> 2) & 63, lc = (current->flags >> 2) & 63;
    int32_t keyword = 0; // 0 equal, 1 extends
    if (lp == 0 && lc == 0) {
        keyword = 0;
    } else if (lp == 0 || lc == 0) {
        // Going to or from an empty keyword counts as a new query, or the empty one would pass for
        // a prefix of any other.
        return 2;
    } else {
        const auto* p = reinterpret_cast<const uint8_t*>(&previous->keyword);
        const auto* c = reinterpret_cast<const uint8_t*>(&current->keyword);
        // Compares the common part. "be" then "bei" agrees in 2 bytes and gives 1; "bei" then "be"
        // gives 2, since the shorter keyword can match records the old list lacks.
        if (std::memcmp(p, c, std::min(lp, lc)) != 0) return 2;
        if (lp == lc)
            keyword = 0;
        else if (lp < lc)
            keyword = 1;
        else
            return 2;
    }
    const auto sameCodes = [&](int32_t np, uint32_t atp, int32_t nc, uint32_t atc) {
        // Codes are compared in their stored order, so the same districts in another order merely
        // cause a new scan.
        if (np != nc) return false;
        for (int32_t i = 0; i < np; ++i)
            if (previous->codes[atp + uint32_t(i)] != current->codes[atc + uint32_t(i)])
                return false;
        return true;
    };
    if (!sameCodes(DistrictCount(*previous), previous->districtsAt, DistrictCount(*current),
                   current->districtsAt) ||
        !sameCodes(CategoryCount(*previous), previous->categoriesAt, CategoryCount(*current),
                   current->categoriesAt))
        return 2;
    return keyword;
}

int32_t RecordMatchesQuery(uint32_t code, uint32_t kind, const QueryRecord* query,
                           const SearchRequest* request, uint32_t traditional, int32_t patchMode) {
    const int32_t n = DistrictCount(*query);
    const uint32_t region = request->regionDistrict;
    // Signed, so that codes of 0 and below count as one district in the exact tests.
    const int32_t c = int32_t(code);
    if (n == 1) {
        const int32_t d = int32_t(query->codes[query->districtsAt]);
        bool accepted;
        // The trailing zeros of a single district set its width: 440300 accepts 440305 because
        // both give 4403, while 440305 accepts just itself. With 440000 the index mode accepts
        // each code, as the file holds one province, and the patch mode compares the first two
        // digits.
        if (d % 10000 == 0)
            accepted = patchMode == 0 || c / 10000 == d / 10000;
        else if (traditional != 0 && d % 1000 == 0)
            accepted = c / 1000 == d / 1000;
        else if (d % 100 == 0)
            accepted = c / 100 == d / 100;
        else
            accepted = c == d || (c <= 0 && d <= 0);
        if (!accepted) return 0;
    } else if (n > 1) {
        bool accepted = false;
        for (int32_t i = 0; i < n && !accepted; ++i) {
            const int32_t d = int32_t(query->codes[query->districtsAt + uint32_t(i)]);
            // With several districts each code has to match exactly; 440300 in such a list does
            // not stand for 440305.
            accepted = c == d || (c <= 0 && d <= 0);
        }
        if (!accepted) return 0;
    } else if (traditional != 0 && c / 1000 != int32_t(region) / 1000) {
        return 0;
    }
    const int32_t categories = CategoryCount(*query);
    // No categories means that each kind is accepted.
    if (categories > 0) {
        bool found = false;
        for (int32_t i = 0; i < categories && !found; ++i)
            found = query->codes[query->categoriesAt + uint32_t(i)] == kind;
        if (!found) return 0;
    }
    if (traditional != 0) {
        // Narrows the province-wide acceptance above: under one first-two-digit prefix, the codes
        // must here agree in their thousands as well.
        if (n == 1 && c / 1000 != int32_t(query->codes[query->districtsAt]) / 1000) return 0;
        if (n == 0 && c / 1000 != int32_t(region) / 1000) return 0;
    }
    // Patch tables can hold records outside the open region, so a query without districts is held
    // to the region itself: 440300 accepts 440305 and rejects 440106, while 440000 accepts both.
    if (patchMode != 0 && n == 0) {
        const int32_t r = int32_t(region);
        if (traditional != 0 ? c / 1000 != r / 1000 : c / 10000 != r / 10000) return 0;
        const bool province = traditional != 0 ? r % 1000 == 0 : r % 10000 == 0;
        if (!province) {
            if (r % 100 == 0) {
                if (c / 100 != r / 100) return 0;
            } else if (c != r) {
                return 0;
            }
        }
    }
    return 1;
}

int32_t MatchRecordText(int32_t mode, const void* text, const void* keyword,
                        const SearchRequest* request, uint32_t traditional, int32_t* score,
                        int32_t* direct) {
    // The score stays -1 for an empty keyword and for a match by separator, which give no place in
    // the text.
    int32_t s = -1, d = 0;
    int32_t result = 0;
    // Without a request just the plain search for the whole keyword is left.
    const int32_t matchMode = request != nullptr ? request->options[REQUEST_MATCH_MODE] : 0;
    const char separator = request != nullptr ? char(request->options[REQUEST_SEPARATOR]) : 0;
    if (mode == 0) {
        const auto* t = static_cast<const char*>(text);
        const auto* k = static_cast<const char*>(keyword);
        if (k == nullptr || k[0] == 0) {
            result = 1;
        } else if (t != nullptr) {
            // Here the keyword is a set of letters, compared with the first letter of each
            // TAB-separated alternative: "bj", TAB, "pk" matches the keyword "xp" through its 'p'.
            for (const char* p = t; *p != 0 && result == 0; ++p)
                if ((p == t || p[-1] == '\t') && *p != '\t' && std::strchr(k, *p) != nullptr)
                    result = 1;
        }
    } else if (mode == 1) {
        const auto* t = text != nullptr ? static_cast<const char*>(text) : "";
        const auto* k = static_cast<const char*>(keyword);
        if (k == nullptr || k[0] == 0) {
            result = 1;
        } else if (int32_t at = StrFind(t, k); at >= 0) {
            // The place found is the score, so a keyword nearer the start of the key ranks better.
            s = at, d = 1, result = 1;
        } else if (matchMode == 0 && separator != 0) {
            result = MatchSearchKeywords(t, k, 0, separator);
        } else if (matchMode == 1 || matchMode == 2) {
            int32_t fallback = 0;
            // matchMode - 1 passes 0 for characters in order and 1 for any order. direct stays 0,
            // so these hits do not count towards the direct matches a ranked scan waits for.
            result = MatchSearchKeyword(t, k, 0, matchMode - 1, &fallback);
            if (result != 0) s = fallback;
        }
    } else if (mode == 2) {
        const auto* k = static_cast<const char16_t*>(keyword);
        char16_t copy[32];
        const char16_t* t = text != nullptr ? static_cast<const char16_t*>(text) : u"";
        if (traditional != 0) {
            // The name is simplified in a copy, because the caller's text must not change. The
            // copy takes the first 31 units, so the rest of a longer name is not searched in this
            // case.
            int32_t n = 0;
            for (; n < 31 && t[n] != 0; ++n)
                copy[n] = t[n];
            copy[n] = 0;
            WideToSimplified(copy);
            t = copy;
        }
        if (k == nullptr || k[0] == 0) {
            result = 1;
        } else if (int32_t at = WideStrFind(t, k); at >= 0) {
            // Place first, then length: place 0 in a name of 12 units scores 12, place 1 in one of
            // 6 units scores 262. This order holds for names below 256 units.
            s = at * 256 + WideLength(t), d = 1, result = 1;
        } else if (matchMode == 0 && separator != 0) {
            result = MatchSearchKeywords(t, k, 1, separator);
        } else if (matchMode == 1 || matchMode == 2) {
            int32_t fallback = 0;
            result = MatchSearchKeyword(t, k, 1, matchMode - 1, &fallback);
            if (result != 0) s = fallback;
        }
    }
    if (score != nullptr) *score = s;
    if (direct != nullptr) *direct = d;
    return result;
}

int32_t PoiKeywordSearch(const void* keyword, int32_t keywordKind, int32_t districtCount,
                         const uint32_t* districts, int32_t categoryCount,
                         const uint32_t* categories) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr || OpenIndexMode(m) != 1) return SEARCH_KEYWORD_WRONG_MODE;
    if (!ClaimPoiSearch(m)) return SEARCH_KEYWORD_BUSY;
    // Releases the claim at each return below, including the error ones.
    PoiSearchClaim claim{m};
    // The claim holds the area: a close waits for it.
    auto* a = static_cast<PoiSearchArea*>(m->searchArea);
    // Checked again under the claim, since the index may have been closed between the first check
    // and the claim.
    if (OpenIndexMode(m) != 1 || a == nullptr) return SEARCH_KEYWORD_WRONG_MODE;
    if (m->searchFile == nullptr && a->patchCount == 0) return SEARCH_KEYWORD_NO_INDEX;
    // Without an index file the scans then pass over the group table and read just the patch
    // tables.
    if (m->searchFile == nullptr) a->header->groupCount = 0;
    // 128 districts and 64 categories together fill the 192 codes of a query record exactly.
    if (districtCount > POI_MAX_DISTRICTS || categoryCount > POI_MAX_CATEGORIES)
        return SEARCH_KEYWORD_TOO_MANY;
    return Search(a, m, keyword, keywordKind, districtCount, districts, categoryCount, categories);
}

int32_t CancelPoiSearch() {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return SEARCH_BAD_STATE;
    // A request is accepted just while the index is claimed, so that it is not left behind for a
    // later search.
    if (std::atomic_ref<uint8_t>(m->searchBusy).load(std::memory_order_acquire) == 0)
        return SEARCH_BAD_STATE;
    uint8_t none = 0;
    // Changes the flag from 0 to 1 in one step; a second request before the first is taken reports
    // SEARCH_BAD_STATE. The search itself stops at its next poll, not before this returns.
    return std::atomic_ref<uint8_t>(m->searchCancel).compare_exchange_strong(none, 1)
               ? SEARCH_OK
               : SEARCH_BAD_STATE;
}

int32_t CancelCrossingSearch() {
    // Both kinds of index share the busy and cancel flags of the map instance, so one request
    // serves either.
    return CancelPoiSearch();
}
