// The keyword search of the open POI index: the POIs whose name holds a Chinese keyword, or
// whose letter key (the pinyin initials) holds a keyword of letters, within given districts
// and kinds. Incremental: a keyword that only grows filters the previous hits (no page read
// when the previous search was complete), an incomplete search goes on where it stopped. A
// search claims the index (a second one gets -2) and polls the cancel request before each
// group, page and record; hits are fetched one by one afterwards, and the texts of a hit's
// detail record read for display.
#pragma once

#include "platform/pinyin.h"
#include "search/index/poi_index.h"

#include <cstdint>

// The texts of one POI as GetPoiDetail fills them: pointers into the caller's buffer, null
// with length 0 for a text that is absent; lengths in bytes.
struct PoiDetail {
    const uint8_t* second;
    const uint8_t* third;
    const uint8_t* extension1;
    uint8_t secondLength;
    uint8_t thirdLength;
    uint16_t extension1Length;
    uint8_t nameLength;
    uint16_t extension2Length;
    const uint8_t* extension2;
    uint32_t tail; // the 4-byte value behind the third text, 0 without
    const char16_t* name;
};

// The shared result record's fields (platform/pinyin.h's SearchResultRecord, 96 bytes).
struct PoiResultFields {
    uint32_t kind;
    int32_t x, y;
    uint32_t district;
    int32_t distance;
    uint32_t sourceId;  // the page of an index hit, the cell of a map-data POI
    uint32_t sourcePos; // bits 0..3 source kind (0 map data, 1 POI index), 4..31 record
    uint32_t flags;     // bits 0..1 origin, 2..7 patch table
};
PoiResultFields ReadResultFields(const SearchResultRecord& r);
void WriteResultFields(SearchResultRecord* r, const PoiResultFields& f);

// keywordKind 0: keyword is UTF-16 (char16_t*), else narrow (char*). The hit count, or -4 no POI
// index open, -2 a search is running, -1 neither file nor patch table, -3 above 128 districts
// or 64 categories. Counts of 0 or less (or above 191) mean none.
int32_t PoiKeywordSearch(const void* keyword, int32_t keywordKind, int32_t districtCount,
                         const uint32_t* districts, int32_t categoryCount,
                         const uint32_t* categories);
// Hit i (score order when ranking) as a result record: 0; 205 no index or neither file nor
// patch tables; 211 another kind of index, or the hit's detail record cannot be read (the result
// then stays cleared: callers drop it); 210 i outside the hits. While the worker's search holds
// the index, a hit it has already filled is read under the worker's lock (213 for one it has
// not, and without a worker).
int32_t GetPoiResult(int32_t i, SearchResultRecord* result);
// 0 after asking the running search to stop; 211 when none runs or a stop is pending.
int32_t CancelPoiSearch();
int32_t CancelCrossingSearch();
// Bytes GetPoiDetail writes for a result of the map data (source kind 0) or the POI index (1);
// -1 while a search runs or for another source; 0 when its unit or page cannot be loaded.
int32_t GetPoiTextLength(const SearchResultRecord* result);
// The result's texts copied into buffer (bufferSize bytes): 0; 213 while a search runs; 211 when
// the page cannot be loaded, the record has no texts, a text lies outside its block, the
// buffer is too small or the source kind is neither; or LoadCellUnit's error.
int32_t GetPoiDetail(const SearchResultRecord* result, PoiDetail* detail, uint8_t* buffer,
                     uint32_t bufferSize);

// 0 same, 1 the current keyword extends the previous one, 2 new.
int32_t CompareQueries(const QueryRecord* previous, const QueryRecord* current);
// Whether a group (or patch record) of district code and kind belongs to the query.
int32_t RecordMatchesQuery(uint32_t code, uint32_t kind, const QueryRecord* query,
                           const SearchRequest* request, uint32_t traditional, int32_t patchMode);
// mode 0 letter set, 1 narrow, 2 UTF-16 (text and keyword of that width). 1 on a match, with
// the score (smaller is better, -1 for an empty keyword or none) and whether it was found as
// one piece; request may be null (no fallback).
int32_t MatchRecordText(int32_t mode, const void* text, const void* keyword,
                        const SearchRequest* request, uint32_t traditional, int32_t* score,
                        int32_t* direct);
// 1 when a district code lies in Hong Kong or Macao (852xxx, 853xxx, 81xxxx, 82xxxx).
int32_t IsTraditionalCode(uint32_t code);

// The detail record of a page (1..pages - 1) into a hit: 0, 210 outside the table, 211 the page
// cannot be read or the record lies outside it.
int32_t ReadPoiDetailRecord(PoiSearchArea* area, int32_t page, int32_t index, SearchHit* hit);
// Makes the page's detail (and extension) block the page buffer's: 0, 210, 211.
int32_t LoadDetailPage(PoiSearchArea* area, int32_t page);
