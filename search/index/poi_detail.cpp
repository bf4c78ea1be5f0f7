// Hits as result records, and the detail records with their texts.
#include "search/index/poi_search.h"

#include "mapdb/map_instance.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"
#include "platform/scratch.h"
#include "search/search_result.h"

#include <cstring>

namespace {

// Reads 40 bytes, which the caller must have checked to lie inside the block.
PoiDetailRecord ParseDetail(const uint8_t* b) {
    PoiDetailRecord r{};
    r.kind = GetLe32(b);
    r.x = GetLeI32(b + 4);
    r.y = GetLeI32(b + 8);
    r.district = GetLe32(b + 12);
    r.textsOffset = GetLe32(b + 16);
    r.textsLength = GetLe32(b + 20);
    r.nameOffset = GetLeI16(b + 24);
    r.unread = GetLeI16(b + 26);
    r.secondOffset = GetLeI16(b + 28);
    r.thirdOffset = GetLeI16(b + 30);
    r.nameLength = b[32];
    r.secondLength = b[33];
    r.extensionAdjust = GetLeI16(b + 34);
    // PlanTexts reads the flags as: bits 0-15 the third text's length, 16-19 nonzero for an
    // extension head, 20-23 equal to 4 for a tail value, 24 the second and 25 the first extension
    // text. 0x02410010 thus means a third text of 16 bytes, a tail, a head and the first extension
    // text.
    r.flags = GetLe32(b + 36);
    return r;
}

// Subtracting from size instead of adding to at keeps a huge length from wrapping around. With
// size 100 and at 96, 4 bytes fit and 5 do not; zero bytes at the very end fit.
bool Within(uint64_t size, int64_t at, uint64_t bytes) {
    return at >= 0 && uint64_t(at) <= size && bytes <= size - uint64_t(at);
}

// The detail and extension blocks of a patch record into the page buffer; the record's number
// of search (and detail) records in *count.
int32_t LoadPatchDetail(PoiSearchArea* a, int32_t number, uint32_t district, uint32_t kind,
                        int32_t page, int32_t* count) {
    // Origin 1 keeps a patch block apart from an index page with the same page number in the one
    // page buffer.
    const DetailPageKey key{page, 1, number, district, kind};
    uint8_t k[12];
    PutLe32(k, district);
    PutLe32(k + 4, kind);
    PutLe32(k + 8, uint32_t(page));
    // The last patch table that is enabled and holds the record wins. If its data cannot be read
    // the load fails; older tables are not tried.
    for (int32_t t = a->patchCount - 1; t >= 0; --t) {
        const PoiPatchTable& p = a->patches[t];
        if (p.table == nullptr || p.number != number || !PatchLetterEnabled(a, p.letter)) continue;
        if (TableFind(p.table, k) == nullptr) continue;
        uint8_t word[4] = {};
        // The record count is not part of the cached state, so it is read even when the block is
        // already in the buffer.
        if (TableReadField(p.table, 1, word, 4) < 0) return SEARCH_BAD_STATE;
        *count = int32_t(GetLe32(word) & 0x7FFFFFFF);
        if (std::memcmp(&a->cached, &key, sizeof key) == 0) return SEARCH_OK;
        // The buffer is about to be overwritten; without this, a failed read would leave the old
        // key naming broken contents.
        a->cached.page = -1;
        const int64_t detail = ReadPatchFieldPair(p.table, 6, 7, a->pageBuffer, a->pageBufferSize);
        if (detail <= 0) return SEARCH_BAD_STATE;
        a->detailBlock = a->pageBuffer;
        // Rounded up to a multiple of 4 only to place the extension block behind it: 41 bytes of
        // detail put the extension at 44.
        a->detailSize = uint32_t((detail + 3) & ~int64_t(3));
        a->extensionBlock = nullptr;
        a->extensionSize = 0;
        if (a->detailSize < a->pageBufferSize) {
            const int64_t ext = ReadPatchFieldPair(p.table, 8, 9, a->pageBuffer + a->detailSize,
                                                   a->pageBufferSize - a->detailSize);
            // A missing extension block is no error: the record is then delivered without its
            // extension texts.
            if (ext > 0) {
                a->extensionBlock = a->pageBuffer + a->detailSize;
                a->extensionSize = uint32_t(ext);
            }
        }
        // Back to the true size, so that bounds checks do not accept the padding.
        a->detailSize = uint32_t(detail);
        a->cached = key;
        return SEARCH_OK;
    }
    return SEARCH_BAD_STATE;
}

// The page of a hit or result: (origin, table) from its flags, its place; the detail block
// loaded and the record's bytes at *record.
int32_t LoadRecordOf(PoiSearchArea* a, uint32_t flags, uint32_t district, uint32_t kind,
                     int32_t page, int32_t index, const uint8_t** record) {
    int32_t count = 0;
    int32_t rc;
    // Flag bits 0-1 hold the origin and bits 2-7 the patch number: 0x15 is patch 5. District and
    // kind matter only for a patch.
    if ((flags & 3) == 1) {
        rc = LoadPatchDetail(a, int32_t((flags >> 2) & 0x3F), district, kind, page, &count);
    } else {
        rc = LoadDetailPage(a, page);
        if (rc == SEARCH_OK) count = a->pages[page].recordCount;
    }
    if (rc != SEARCH_OK) return rc;
    if (index < 0 || index >= count) return SEARCH_BAD_ARGUMENT;
    // The record count comes from a table, not from the block, so the block's real size is checked
    // as well. The pointer handed out lasts until another page is loaded into the buffer.
    if (!Within(a->detailSize, int64_t(index) * POI_DETAIL_BYTES, POI_DETAIL_BYTES))
        return SEARCH_BAD_STATE;
    *record = a->detailBlock + uint32_t(index) * POI_DETAIL_BYTES;
    return SEARCH_OK;
}

// Where a record's texts lie: the text area (size bytes) and, for index records, the extension
// block. mapData: the map data's form (extension texts inside the copied texts).
struct TextSource {
    const uint8_t* area;
    uint64_t size;
    const uint8_t* extension;
    uint64_t extensionSize;
    bool mapData;
};

// What PlanTexts found out about a record. An offset of -1 means there is no such extension text;
// ok is set last, so an early return means refusal.
struct TextPlan {
    uint32_t texts; // bytes of the record's texts
    uint32_t ext1 = 0, ext2 = 0;
    int64_t ext1At = -1, ext2At = -1; // in the extension block (index) or the texts (map data)
    bool ok = false;
};

// Checks every text of the record against its block: false when one lies outside.
TextPlan PlanTexts(const PoiDetailRecord& r, const TextSource& s) {
    TextPlan plan;
    plan.texts = r.textsLength;
    const int64_t base = int64_t(r.textsOffset);
    // Compared as signed, so zero and values from 0x80000000 up are refused.
    if (int32_t(r.textsLength) <= 0 || int32_t(r.textsOffset) <= 0 ||
        !Within(s.size, base, r.textsLength))
        return plan;
    const uint64_t texts = r.textsLength;
    if (!Within(texts, r.nameOffset, r.nameLength)) return plan;
    // A length of 2 or less counts as no text, and its offset is not checked; FillDetail must use
    // the same limit.
    if (r.secondLength > 2 && !Within(texts, r.secondOffset, r.secondLength)) return plan;
    const uint32_t third = r.flags & 0xFFFF;
    if (third > 2 && !Within(texts, r.thirdOffset, third)) return plan;
    const uint32_t before = (r.flags >> 20) & 0xF;
    // The tail value follows the third text and may lie behind the record's own texts, so it is
    // checked against the whole area.
    if (before == 4 && !Within(s.size, base + r.thirdOffset + int64_t(third), 4)) return plan;
    if (((r.flags >> 16) & 0xF) != 0) {
        // The extension head is found by adding up lengths, not by the offsets: name 20, second 6,
        // third 10 and a tail of 4 put it 40 bytes behind the texts' start. Map data corrects this
        // by the record's adjustment.
        const int64_t head = base + r.nameLength + r.secondLength + third + before +
                             (s.mapData ? r.extensionAdjust : 0);
        if (!Within(s.size, head, POI_EXTENSION_HEAD_BYTES)) return plan;
        const uint8_t* h = s.area + head;
        const int64_t off1 = GetLeI16(h), len1 = GetLeI16(h + 2);
        const int64_t off2 = GetLeI16(h + 4), len2 = GetLeI16(h + 6);
        // Map data counts the extension offsets within the record's texts, the index within the
        // separate extension block.
        const uint64_t extSize = s.mapData ? texts : s.extensionSize;
        const bool extThere = s.mapData || s.extension != nullptr;
        if ((r.flags >> 25 & 1) && len1 > 0 && extThere) {
            if (!Within(extSize, off1, uint64_t(len1))) return plan;
            plan.ext1At = off1;
            plan.ext1 = uint32_t(len1);
        }
        if ((r.flags >> 24 & 1) && len2 > 0 && extThere) {
            if (!Within(extSize, off2, uint64_t(len2))) return plan;
            plan.ext2At = off2;
            plan.ext2 = uint32_t(len2);
        }
    }
    plan.ok = true;
    return plan;
}

// Copies the record's texts into the caller's buffer and points the detail's fields into it, so
// they last only as long as the buffer. Texts the record lacks leave their fields untouched, which
// is why GetPoiDetail zeroes the detail first.
int32_t FillDetail(const PoiDetailRecord& r, const TextSource& s, PoiDetail* d, uint8_t* buffer,
                   uint32_t bufferSize) {
    const TextPlan plan = PlanTexts(r, s);
    if (!plan.ok) return SEARCH_BAD_STATE;
    // Texts of 60 bytes with extensions of 20 and 10 need 90 bytes from the index, but 60 from map
    // data, where the extensions are part of the texts.
    const uint64_t need = uint64_t(plan.texts) + (s.mapData ? 0 : uint64_t(plan.ext1) + plan.ext2);
    if (buffer == nullptr || need > bufferSize) return SEARCH_BAD_STATE;
    // The name is handed out as UTF-16: it must sit on an even address.
    if ((reinterpret_cast<uintptr_t>(buffer) + uint32_t(r.nameOffset)) % 2 != 0)
        return SEARCH_BAD_STATE;
    std::memcpy(buffer, s.area + r.textsOffset, plan.texts);
    d->name = reinterpret_cast<const char16_t*>(buffer + r.nameOffset);
    d->nameLength = r.nameLength;
    if (r.secondLength > 2) {
        d->second = buffer + r.secondOffset;
        d->secondLength = r.secondLength;
    }
    const uint32_t third = r.flags & 0xFFFF;
    if (third > 2) {
        d->third = buffer + r.thirdOffset;
        // The length field has one byte, so a third text of 300 bytes is reported as 255, though
        // all of it was copied.
        d->thirdLength = uint8_t(third > 255 ? 255 : third);
    }
    // Read from the source and not the buffer, because only the record's own texts were copied.
    if (((r.flags >> 20) & 0xF) == 4)
        d->tail = GetLe32(s.area + r.textsOffset + uint32_t(r.thirdOffset) + third);
    uint32_t at = plan.texts;
    if (plan.ext1At >= 0) {
        if (s.mapData) {
            d->extension1 = buffer + plan.ext1At;
        } else {
            std::memcpy(buffer + at, s.extension + plan.ext1At, plan.ext1);
            d->extension1 = buffer + at;
            at += plan.ext1;
        }
        d->extension1Length = uint16_t(plan.ext1);
    }
    if (plan.ext2At >= 0) {
        if (s.mapData) {
            d->extension2 = buffer + plan.ext2At;
        } else {
            std::memcpy(buffer + at, s.extension + plan.ext2At, plan.ext2);
            d->extension2 = buffer + at;
        }
        d->extension2Length = uint16_t(plan.ext2);
    }
    return SEARCH_OK;
}

// A result's map-data record: the unit loaded into view and the record's bytes; 0 or the
// load's error (211 when the record lies outside the unit).
int32_t MapRecord(const PoiResultFields& f, CellUnitView* view, const uint8_t** record) {
    GetMapInstance()->searchRecordSize = PoiRecordSize;
    std::memset(view, 0, sizeof *view);
    const int32_t rc = LoadCellUnit(int32_t(f.sourceId), POI_LAYER, view);
    if (rc != 0) return rc;
    // The upper 28 bits are the record's byte offset in the unit, the lower 4 the source: 0x1230
    // is offset 0x123, source 0.
    const uint64_t at = f.sourcePos >> 4;
    if (view->data == nullptr || !Within(view->size, int64_t(at), POI_DETAIL_BYTES)) {
        // A failure releases the unit here. After success the caller must release the view, and
        // must be done with the record by then, as it points into the unit.
        ReleaseCellUnit(view);
        return SEARCH_BAD_STATE;
    }
    *record = view->data + at;
    return SEARCH_OK;
}

TextSource MapSource(const CellUnitView& view) {
    TextSource s{};
    // When the text table is missing or outside the unit, the area stays null with size 0, and
    // PlanTexts then refuses the record.
    if (view.tableB != nullptr && view.tableB >= view.data &&
        uint64_t(view.tableB - view.data) <= view.size) {
        s.area = view.tableB;
        s.size = view.size - uint64_t(view.tableB - view.data);
    }
    s.mapData = true;
    return s;
}

// The texts lie in the same block as the detail records, with offsets from the block's start.
TextSource IndexSource(const PoiSearchArea* a) {
    return TextSource{a->detailBlock, a->detailSize, a->extensionBlock, a->extensionSize, false};
}

} // namespace

// The initializers must follow the declaration order of PoiResultFields. WriteResultFields must
// use the same byte offsets, or results handed back by a caller would name another record.
PoiResultFields ReadResultFields(const SearchResultRecord& r) {
    return PoiResultFields{GetLe32(r.head),      GetLeI32(r.head + 4), GetLeI32(r.head + 8),
                           GetLe32(r.head + 12), GetLeI32(r.tail),     GetLe32(r.tail + 4),
                           GetLe32(r.tail + 8),  GetLe32(r.tail + 12)};
}

void WriteResultFields(SearchResultRecord* r, const PoiResultFields& f) {
    PutLe32(r->head, f.kind);
    PutLe32(r->head + 4, uint32_t(f.x));
    PutLe32(r->head + 8, uint32_t(f.y));
    PutLe32(r->head + 12, f.district);
    PutLe32(r->tail, uint32_t(f.distance));
    PutLe32(r->tail + 4, f.sourceId);
    PutLe32(r->tail + 8, f.sourcePos);
    PutLe32(r->tail + 12, f.flags);
}

int32_t LoadDetailPage(PoiSearchArea* a, int32_t page) {
    if (page < 1 || page >= a->header->pageCount) return SEARCH_BAD_ARGUMENT;
    if (a->cached.page == page && a->cached.origin == 0) return SEARCH_OK;
    a->cached.page = -1;
    const PoiPageEntry& p = a->pages[page];
    const uint32_t stored = p.detailStored, inflated = p.detailInflated;
    // The packed bytes are read behind the space for the unpacked ones, so both must fit together:
    // 4000 bytes unpacked from 1500 need 5500.
    if (inflated == 0 || uint64_t(stored) + inflated > a->pageBufferSize ||
        uint64_t(p.detailOffset) + stored > a->fileSize ||
        ReadPackedBlock_Poi(a->codingMethod, a->window2, int32_t(p.detailOffset), a->pageBuffer,
                            inflated, a->pageBuffer + inflated, stored) != SEARCH_OK)
        return SEARCH_BAD_STATE;
    a->detailBlock = a->pageBuffer;
    a->detailSize = inflated;
    const uint32_t rounded = (inflated + 3) & ~3u;
    a->extensionBlock = nullptr;
    a->extensionSize = 0;
    const int64_t extStored = p.extensionStored, extInflated = p.extensionInflated;
    // The extension block reuses the space of the packed detail bytes, which are no longer needed.
    // When it does not fit or cannot be read, the page is still usable, only without extension
    // texts.
    if (extInflated > 0 && extStored > 0 &&
        uint64_t(rounded) + uint64_t(extStored) + uint64_t(extInflated) <= a->pageBufferSize &&
        uint64_t(p.extensionOffset) + uint64_t(extStored) <= a->fileSize &&
        ReadPackedBlock_Poi(a->codingMethod, a->window2, int32_t(p.extensionOffset),
                            a->pageBuffer + rounded, uint32_t(extInflated),
                            a->pageBuffer + rounded + uint32_t(extInflated),
                            uint32_t(extStored)) == SEARCH_OK) {
        a->extensionBlock = a->pageBuffer + rounded;
        a->extensionSize = uint32_t(extInflated);
    }
    // The key is set only once the detail block is in place. It also covers a page whose extension
    // failed, which is not tried again while the page stays cached.
    a->cached = DetailPageKey{page, 0, 0, 0, 0};
    return SEARCH_OK;
}

int32_t ReadPoiDetailRecord(PoiSearchArea* a, int32_t page, int32_t index, SearchHit* hit) {
    if (page < 1 || page >= a->header->pageCount) return SEARCH_BAD_ARGUMENT;
    if (index < 0 || index >= a->pages[page].recordCount) return SEARCH_BAD_ARGUMENT;
    const uint8_t* record = nullptr;
    const int32_t rc = LoadRecordOf(a, 0, 0, 0, page, index, &record);
    if (rc != SEARCH_OK) return rc;
    const PoiDetailRecord r = ParseDetail(record);
    const int64_t name = int64_t(r.textsOffset) + r.nameOffset;
    if (!Within(a->detailSize, name, r.nameLength)) return SEARCH_BAD_STATE;
    // The hit is changed only after all checks have passed, so a failure leaves it as it was.
    hit->kind = r.kind;
    hit->x = r.x;
    hit->y = r.y;
    hit->districtCode = r.district;
    std::memset(hit->letterKey, 0, sizeof hit->letterKey);
    std::memset(hit->name, 0, sizeof hit->name);
    // At most 31 units are copied, so the last one stays zero and ends the name. An odd last byte
    // is dropped: 7 bytes give 3 units.
    for (int32_t i = 0; i < 31 && 2 * i + 1 < r.nameLength; ++i) {
        const char16_t c = char16_t(GetLe16(a->detailBlock + name + 2 * i));
        if (c == 0) break;
        hit->name[i] = c;
    }
    // Page and index stay in the upper 24 bits; the low byte becomes 0xFC, origin 0 with number
    // 63. 0x05000300 becomes 0x050003FC.
    hit->position = (hit->position & 0xFFFFFF00u) | (63u << 2);
    return SEARCH_OK;
}

namespace {

void WriteHit(const SearchHit& hit, SearchResultRecord* result) {
    PoiResultFields f{};
    f.kind = hit.kind;
    f.x = hit.x;
    f.y = hit.y;
    f.district = hit.districtCode;
    f.sourceId = (hit.position >> 8) & 0xFFFF;
    // The low 4 bits name the source, 1 for the index, and the rest is the detail index. A
    // position of 0x050003FC gives sourceId 3, sourcePos 81 and flags 0xFC, from which
    // GetPoiDetail finds page 3, record 5 again.
    f.sourcePos = (hit.position >> 24) * 16 + 1;
    f.flags = hit.position & 0xFF;
    WriteResultFields(result, f);
    std::memcpy(result->name, hit.name, sizeof result->name);
    result->name[31] = 0;
}

// A hit of the search the worker runs, read under the worker's lock, under which the search
// changes its lists: only a hit it has filled (its page buffer is the search's).
int32_t RunningHit(MapInstance* m, int32_t i, SearchResultRecord* result) {
    if (g_SearchWorkerLock == nullptr) return SEARCH_BUSY;
    LockSearchWorker();
    int32_t rc = SEARCH_OK;
    auto* a = static_cast<const PoiSearchArea*>(m->searchArea);
    if (OpenIndexMode(m) != 1 || a == nullptr) {
        rc = SEARCH_NO_DATA;
    } else if (i < 0 || i >= a->hitCount || result == nullptr) {
        rc = SEARCH_BAD_ARGUMENT;
    } else {
        // With ranking, i counts in score order and order gives the slot in list A; otherwise i is
        // the slot itself.
        const bool ranked = a->request->options[REQUEST_RANK_BY_SCORE] == 1;
        const SearchHit& hit = a->hitsA[ranked ? a->order[i] : uint32_t(i)];
        // Filling the hit would need the page buffer the search is using, so the caller is told to
        // come back later.
        if (hit.kind == 0 && hit.x == 0)
            rc = SEARCH_BUSY;
        else
            WriteHit(hit, result);
    }
    UnlockSearchWorker();
    return rc;
}

} // namespace

int32_t GetPoiResult(int32_t i, SearchResultRecord* result) {
    if (result != nullptr) std::memset(result, 0, sizeof *result);
    MapInstance* m = GetMapInstance();
    if (m == nullptr || OpenIndexMode(m) == 0) return SEARCH_NO_DATA;
    if (OpenIndexMode(m) != 1) return SEARCH_BAD_STATE;
    // The hits and the page buffer are the running search's.
    if (!ClaimPoiSearch(m)) return RunningHit(m, i, result);
    PoiSearchClaim claim{m};
    auto* a = static_cast<PoiSearchArea*>(m->searchArea);
    // The mode and the area are checked again, since the earlier look was taken before the claim
    // was held.
    if (OpenIndexMode(m) != 1 || a == nullptr) return SEARCH_NO_DATA;
    if (m->searchFile == nullptr && a->patchCount == 0) return SEARCH_NO_DATA;
    if (i < 0 || i >= a->hitCount || result == nullptr) return SEARCH_BAD_ARGUMENT;
    const bool ranked = a->request->options[REQUEST_RANK_BY_SCORE] == 1;
    SearchHit& hit = a->hitsA[ranked ? a->order[i] : uint32_t(i)];
    // Hits from the character index arrive with only page and index. They are read on first
    // request and stored back into the list, so later requests find them filled.
    if (hit.kind == 0 && hit.x == 0) {
        if ((hit.position & 3) == 0) {
            const int32_t page = int32_t((hit.position >> 8) & 0xFFFF);
            const int32_t index = int32_t(hit.position >> 24);
            SearchHit filled = hit;
            if (ReadPoiDetailRecord(a, page, index, &filled) != SEARCH_OK) return SEARCH_BAD_STATE;
            hit = filled;
        } else {
            // A patch hit is not read here; the changed x keeps it from being taken as unfilled
            // again.
            hit.x = -1;
        }
    }
    WriteHit(hit, result);
    return SEARCH_OK;
}

// Gives the buffer size GetPoiDetail needs for the same result. It returns -1 for a null result,
// an unknown source or while a search holds the area, and 0 when the record cannot be loaded.
int32_t GetPoiTextLength(const SearchResultRecord* result) {
    if (result == nullptr) return -1;
    const PoiResultFields f = ReadResultFields(*result);
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return -1;
    const uint32_t source = f.sourcePos & 15;
    if (source == 0) {
        CellUnitView view;
        const uint8_t* record = nullptr;
        if (MapRecord(f, &view, &record) != SEARCH_OK) return 0;
        // Taken before the release, because the record points into the unit.
        const int32_t length = int32_t(ParseDetail(record).textsLength);
        ReleaseCellUnit(&view);
        return length;
    }
    if (source != 1) return -1;
    if (OpenIndexMode(m) != 1) return 0;
    if (!ClaimPoiSearch(m)) return -1;
    PoiSearchClaim claim{m};
    auto* a = OpenIndexMode(m) == 1 ? static_cast<PoiSearchArea*>(m->searchArea) : nullptr;
    if (a == nullptr) return 0;
    const uint8_t* record = nullptr;
    if (LoadRecordOf(a, f.flags, f.district, f.kind, int32_t(f.sourceId), int32_t(f.sourcePos >> 4),
                     &record) != SEARCH_OK)
        return 0;
    const PoiDetailRecord r = ParseDetail(record);
    const TextPlan plan = PlanTexts(r, IndexSource(a));
    if (!plan.ok) return int32_t(r.textsLength);
    // The same sum FillDetail demands of the buffer for an index record.
    return int32_t(r.textsLength + plan.ext1 + plan.ext2);
}

// Copies one result's texts and details for the caller; the low 4 bits of sourcePos choose between
// map data (0) and the index (1). Only the index way needs the search claim, because it loads into
// the shared page buffer.
int32_t GetPoiDetail(const SearchResultRecord* result, PoiDetail* detail, uint8_t* buffer,
                     uint32_t bufferSize) {
    if (detail != nullptr) std::memset(detail, 0, sizeof *detail);
    MapInstance* m = GetMapInstance();
    if (result == nullptr || detail == nullptr || m == nullptr) return SEARCH_BAD_STATE;
    const PoiResultFields f = ReadResultFields(*result);
    const uint32_t source = f.sourcePos & 15;
    if (source == 0) {
        CellUnitView view;
        const uint8_t* record = nullptr;
        const int32_t rc = MapRecord(f, &view, &record);
        if (rc != SEARCH_OK) return rc;
        const PoiDetailRecord r = ParseDetail(record);
        int32_t out = SEARCH_OK;
        // A map-data record without texts is still a success, with an all-zero detail; an index
        // record without texts is refused by FillDetail.
        if (int32_t(r.textsLength) > 0 && int32_t(r.textsOffset) > 0)
            out = FillDetail(r, MapSource(view), detail, buffer, bufferSize);
        // The detail points into the caller's buffer and not into the unit, so the unit can go
        // before returning.
        ReleaseCellUnit(&view);
        if (out != SEARCH_OK) std::memset(detail, 0, sizeof *detail);
        return out;
    }
    if (source != 1) return SEARCH_BAD_STATE;
    if (OpenIndexMode(m) != 1) return SEARCH_BAD_STATE;
    if (!ClaimPoiSearch(m)) return SEARCH_BUSY;
    PoiSearchClaim claim{m};
    auto* a = OpenIndexMode(m) == 1 ? static_cast<PoiSearchArea*>(m->searchArea) : nullptr;
    if (a == nullptr) return SEARCH_BAD_STATE;
    const uint8_t* record = nullptr;
    if (LoadRecordOf(a, f.flags, f.district, f.kind, int32_t(f.sourceId), int32_t(f.sourcePos >> 4),
                     &record) != SEARCH_OK)
        return SEARCH_BAD_STATE;
    const int32_t out = FillDetail(ParseDetail(record), IndexSource(a), detail, buffer, bufferSize);
    if (out != SEARCH_OK) std::memset(detail, 0, sizeof *detail);
    return out;
}
