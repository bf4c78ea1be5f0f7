/*
 * Decodes packed search records, turns them into texts and hits, packs a keyword and its code
 * lists into a query record, and wraps the worker lock, the cancel flag and the settings'
 * callbacks. ParseRecord comes first: NarrowText, WideText and FillHit trust the lengths and
 * pointers it left in the RecordView and do not check them against the block again. The view
 * points into the block, so the block's memory must stay in place while a view is in use.
 */
#include "search/index/poi_search_internal.h"

#include "core/mainsettings.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "platform/scratch.h"
#include "search/index/poi_search.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
// Null without settings or with an empty slot, so each Report function tests the result and then
// does nothing.
SearchCallback Callback(int32_t which) {
    return g_MainSettings != nullptr ? g_MainSettings->searchCallbacks[which] : nullptr;
}
} // namespace

// Holds the worker lock for the object's lifetime, so an early return from the enclosing scope
// releases it too.
HitListLock::HitListLock() {
    LockSearchWorker();
}
HitListLock::~HitListLock() {
    UnlockSearchWorker();
}

// The flag is a plain byte in the map instance. The atomic view lets another thread set it during
// a search, and the acquire load makes what that thread released before it visible here.
bool SearchCancelled(MapInstance* m) {
    return std::atomic_ref<uint8_t>(m->searchCancel).load(std::memory_order_acquire) != 0;
}

void ReportProgress(int32_t count) {
    if (SearchCallback f = Callback(0)) f(count, 0);
}
void ReportDone(int32_t count, int32_t complete) {
    if (SearchCallback f = Callback(1)) f(count, complete);
}
void ReportStep(int32_t step, int32_t total) {
    if (SearchCallback f = Callback(2)) f(step, total);
}

// The record at offset, or false when it is not a whole, sound record of the block.
bool ParseRecord(const uint8_t* block, uint32_t size, uint32_t at, RecordView* r) {
    // Summed in 64 bits, as an offset near the 32-bit limit would otherwise wrap and pass the
    // test.
    if (uint64_t(at) + POI_SEARCH_HEAD_BYTES > size) return false;
    const uint8_t* p = block + at;
    r->head = PoiSearchRecord{GetLeI32(p), GetLeI32(p + 4), GetLeI16(p + 8), GetLeI16(p + 10),
                              GetLe32(p + 12)};
    const int32_t n = r->head.narrowLength, w = r->head.wideLength;
    if (n < 1 || n > POI_TEXT_MAX || w < 1 || w > POI_TEXT_MAX) return false;
    const uint64_t end = uint64_t(at) + POI_SEARCH_HEAD_BYTES + uint64_t(n) + uint64_t(w);
    if (end > size) return false;
    r->narrow = reinterpret_cast<const char*>(p + POI_SEARCH_HEAD_BYTES);
    r->wide = p + POI_SEARCH_HEAD_BYTES + n;
    r->next = uint32_t(end);
    return true;
}

// The texts, terminated within their stored length.
void NarrowText(const RecordView& r, char* out /* POI_TEXT_MAX + 1 */) {
    const int32_t n = r.head.narrowLength;
    int32_t i = 0;
    for (; i < n && r.narrow[i] != 0; ++i)
        out[i] = r.narrow[i];
    out[i] = 0;
}
int32_t WideText(const RecordView& r, char16_t* out /* POI_TEXT_MAX / 2 + 1 */) {
    const int32_t units = r.head.wideLength / 2;
    int32_t i = 0;
    for (; i < units; ++i) {
        // Read byte by byte: the wide text starts right after the narrow one, so a narrow length
        // of 5 can leave it at an odd address.
        out[i] = char16_t(GetLe16(r.wide + 2 * i));
        if (out[i] == 0) break;
    }
    out[i] = 0;
    return i;
}

int32_t WideLength(const char16_t* s) {
    int32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

void FillHit(const RecordView& r, uint32_t kind, uint32_t district, uint32_t position,
             int32_t score, int32_t direct, SearchHit* hit) {
    *hit = SearchHit{};
    hit->kind = kind;
    hit->x = r.head.x;
    hit->y = r.head.y;
    for (int32_t i = 0; i < 127 && i < r.head.narrowLength && r.narrow[i] != 0; ++i)
        hit->letterKey[i] = r.narrow[i];
    for (int32_t i = 0; i < 31 && i < r.head.wideLength / 2; ++i) {
        const char16_t c = char16_t(GetLe16(r.wide + 2 * i));
        if (c == 0) break;
        hit->name[i] = c;
    }
    hit->districtCode = district;
    hit->score = score;
    hit->position = position;
    hit->directMatch = direct != 0 ? 1 : 0;
}

// Keeps the upper 24 bits, drops bits 6 and 7 and moves the low six bits up by two: 0x00012305
// becomes 0x00012314, as 5 << 2 is 0x14.
uint32_t IndexPosition(const RecordView& v) {
    const uint32_t ref = v.head.detailRef;
    return (ref & 0xFFFFFF00u) | ((ref & 0x3Fu) << 2);
}

void BuildQuery(QueryRecord* q, const void* keyword, int32_t kind, int32_t districtCount,
                const uint32_t* districts, int32_t categoryCount, const uint32_t* categories) {
    std::memset(q, 0, sizeof *q);
    uint32_t bytes = 0;
    if (kind == 0) {
        const auto* k = static_cast<const char16_t*>(keyword);
        for (int32_t i = 0; k != nullptr && i < 31 && k[i] != 0; ++i)
            q->keyword.wide[i] = k[i], bytes += 2;
    } else {
        const auto* k = static_cast<const char*>(keyword);
        for (int32_t i = 0; k != nullptr && i < 63 && k[i] != 0; ++i)
            q->keyword.narrow[i] = k[i], ++bytes;
    }
    const uint32_t nd = districtCount >= 1 && districtCount <= POI_MAX_CODES && districts
                            ? uint32_t(districtCount)
                            : 0;
    uint32_t nc = categoryCount >= 1 && categoryCount <= POI_MAX_CODES && categories
                      ? uint32_t(categoryCount)
                      : 0;
    // Both lists share the 192 code slots and the districts go first, so 10 districts leave room
    // for at most 182 categories.
    nc = std::min<uint32_t>(nc, 192 - nd);
    for (uint32_t i = 0; i < nd; ++i)
        q->codes[i] = districts[i];
    for (uint32_t i = 0; i < nc; ++i)
        q->codes[nd + i] = categories[i];
    q->districtsAt = 0;
    q->categoriesAt = nd;
    // A two-character wide keyword (4 bytes) with one district and three categories gives 16 +
    // 0x300 + 0x100000 = 0x100310. The keyword limits of 31 wide or 63 narrow characters keep the
    // byte count within its six bits.
    q->flags = (kind == 0 ? 0u : 1u) | ((bytes & 63u) << 2) | (nc << 8) | (nd << 20);
}

// One traditional district in the list is enough; without a list the request's region decides.
bool QueryTraditional(const QueryRecord& q, const SearchRequest* request) {
    const int32_t nd = DistrictCount(q);
    if (nd == 0) return IsTraditionalCode(request->regionDistrict) != 0;
    for (int32_t i = 0; i < nd; ++i)
        if (IsTraditionalCode(q.codes[q.districtsAt + uint32_t(i)]) != 0) return true;
    return false;
}
