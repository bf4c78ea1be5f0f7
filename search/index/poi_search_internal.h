// What the POI keyword search shares with the crossing search and the initials pair index: the
// query record, the parse of a search record, the hit, the cancel poll and the callbacks.
// Engine-internal.
#pragma once

#include "search/index/poi_index.h"

#include <cstdint>

struct MapInstance;

// The hit lists change under the name-search worker's lock (nothing without a worker): the main
// thread's fetch reads them under it while the worker's search runs.
struct HitListLock {
    HitListLock();
    ~HitListLock();
    HitListLock(const HitListLock&) = delete;
    HitListLock& operator=(const HitListLock&) = delete;
};

// A size rounded up to 8 bytes: the tables carved one after another out of one pool block.
inline uint64_t SearchRound8(uint64_t n) {
    return (n + 7) & ~uint64_t(7);
}

bool SearchCancelled(MapInstance* m);
// The request's callbacks (MainSettings::searchCallbacks), when installed.
void ReportProgress(int32_t count);
void ReportDone(int32_t count, int32_t complete);
void ReportStep(int32_t step, int32_t total);

inline bool WideKeyword(const QueryRecord& q) {
    return (q.flags & 3) == 0;
}
inline int32_t DistrictCount(const QueryRecord& q) {
    return int32_t(q.flags >> 20);
}
inline int32_t CategoryCount(const QueryRecord& q) {
    return int32_t((q.flags >> 8) & 0xFFF);
}

// A search record parsed from an inflated block, its texts pointing into it.
struct RecordView {
    PoiSearchRecord head;
    const char* narrow;
    const uint8_t* wide; // UTF-16LE, maybe unaligned
    uint32_t next;       // offset of the record behind it
};
// The record at offset, or false when it is not a whole, sound record of the block.
bool ParseRecord(const uint8_t* block, uint32_t size, uint32_t at, RecordView* r);
// The texts, terminated within their stored length.
void NarrowText(const RecordView& r, char* out /* POI_TEXT_MAX + 1 */);
int32_t WideText(const RecordView& r, char16_t* out /* POI_TEXT_MAX / 2 + 1 */);
int32_t WideLength(const char16_t* s);

void FillHit(const RecordView& r, uint32_t kind, uint32_t district, uint32_t position,
             int32_t score, int32_t direct, SearchHit* hit);
// A hit's position from its record's detail reference, origin 0.
uint32_t IndexPosition(const RecordView& v);

// keywordKind 0: UTF-16 (31 characters kept), else narrow (63 bytes); districts and then
// categories when their counts are 1..191.
void BuildQuery(QueryRecord* q, const void* keyword, int32_t kind, int32_t districtCount,
                const uint32_t* districts, int32_t categoryCount, const uint32_t* categories);
// Whether the query's districts (or without any the request's region) lie in Hong Kong or Macao.
bool QueryTraditional(const QueryRecord& q, const SearchRequest* request);
