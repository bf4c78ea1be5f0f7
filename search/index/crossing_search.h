// The crossroad search: a province's crossing index (RDCRS<NN>.PXD, named like the POI index)
// finds a crossing in two steps. First the roads whose name (UTF-16) or letter key (narrow)
// holds a keyword, incrementally as for POIs (the same query, comparison, district rule and
// matching, without kinds, ranking or patch tables); then the roads crossing the chosen one,
// read from its crossing list and filtered by a second keyword. It opens in the POI index's
// place (one index at a time) and closes with ClosePoiSearch; CancelPoiSearch stops it.
//
// File (little-endian): a 100-byte header {68 unread; u32 group table; i32 groups (16 bytes);
// u32 page table; i32 pages (44 bytes); i32 two block sizes (their sum sizes the page buffer);
// i32 the crossing-list buffer}; groups {u32 district; u32 unread; u32 first page; i32 pages};
// pages {i32 roads; u32 search block; u16 stored; u16 inflated; u32 detail block; u16 stored;
// 26 unread}, blocks scrambled and deflated like the POI index's: search records in the POI
// layout, 36-byte road details {10: i16 crossings; 16: u32 list offset; 20: u32 list length}.
// A crossing list is stored unpacked: 16-byte entries {i32 x; i32 y; u32 name; u32 letter key}
// (offsets from the list's start), then the texts.
#pragma once

#include "platform/pinyin.h"
#include "search/index/poi_index.h"

#include <cstdint>

constexpr uint32_t CROSSING_HEADER_BYTES = 100;
constexpr uint32_t CROSSING_GROUP_BYTES = 16;
constexpr uint32_t CROSSING_PAGE_BYTES = 44;
constexpr uint32_t CROSSING_DETAIL_BYTES = 36;
constexpr uint32_t CROSSING_ENTRY_BYTES = 16;

struct CrossingIndexHeader {
    uint8_t unread[68];
    uint32_t groupTable;
    int32_t groupCount;
    uint32_t pageTable;
    int32_t pageCount;
    int32_t blockSizes[2]; // search and detail blocks, stored + inflated
    int32_t listBufferSize;
    uint8_t unreadTail[4];
};
static_assert(sizeof(CrossingIndexHeader) == CROSSING_HEADER_BYTES);
static_assert(offsetof(CrossingIndexHeader, listBufferSize) == 92);

struct CrossingGroup {
    uint32_t district;
    uint32_t unread;
    uint32_t firstPage;
    int32_t pageCount;
};
static_assert(sizeof(CrossingGroup) == CROSSING_GROUP_BYTES);

struct CrossingPageEntry {
    int32_t roadCount;
    uint32_t searchOffset;
    uint16_t searchStored, searchInflated;
    uint32_t detailOffset;
    uint16_t detailStored;
    uint8_t unread[26];
};
static_assert(sizeof(CrossingPageEntry) == CROSSING_PAGE_BYTES);

// The work area of an open crossing index: one block of the map pool.
struct CrossingSearchArea {
    int32_t codingMethod;
    CrossingIndexHeader* header;
    CrossingGroup* groups;
    CrossingPageEntry* pages;
    uint8_t* pageBuffer;
    uint32_t pageBufferSize;
    SearchHit* hitsA;
    SearchHit* hitsB;
    int32_t capacity;
    int32_t hitCount;
    int32_t keptCount; // in list B
    QueryRecord current, previous;
    uint8_t hasPrevious;
    char16_t matchKeyword[32]; // simplified in Hong Kong and Macao
    int32_t currentGroup;
    SearchRequest* request;
    BufferedReader* window;
    uint16_t complete;
    int16_t resumeRecord;
    int32_t resumeGroup;
    int32_t resumePage;
    uint32_t* traditional;
    uint8_t* listBuffer;
    uint32_t listBufferSize;
    uint32_t listFilled;
    uint32_t listEntries; // the crossings the list in memory holds, cut to its length
    int32_t detailPage;   // whose detail block is in the page buffer, -1 none
    uint32_t detailSize;  // its inflated length
    int32_t listRoad;     // page << 8 | index of the list in memory, -1 none
    uint32_t* roads;      // the matching crossings' entries, capacity of them
    int32_t roadCount;
    int32_t step, stepTotal;
    uint64_t fileSize;
};

// Opens the crossing index of request->regionDistrict: 0; 211 an index is open; 210 maxResults
// below 1; 205 no file (or a damaged header); 208 no room in the pool.
int32_t OpenCrossingIndex(SearchRequest* request);
// keywordKind 0 UTF-16, else narrow. The number of first roads; -1 no index, -3 above 128
// districts, -4 the open index is a POI index, -2 a search is running.
int32_t CrossingSearch(const void* keyword, int32_t keywordKind, int32_t districtCount,
                       const uint32_t* districts);
// First road i as a result (kind -1, source kind 2): 0, 205 no index, 211 another kind, 210 i
// outside the hits.
int32_t GetCrossingResult(int32_t i, SearchResultRecord* result);
// The roads crossing first road i whose name or letter key holds the keyword (all for an empty
// one), at most maxResults: their number; -1 no index, -2 i outside the hits, -4 another kind,
// -5 the road's crossing list cannot be read.
int32_t SearchCrossingRoads(int32_t firstRoadIndex, const void* keyword, int32_t keywordKind);
// Crossing road i (kind -1, district -1, source kind 3): 0, 205, 211 another kind or an entry
// whose name leaves the list, 210 i outside the matches.
int32_t GetCrossingRoadResult(int32_t i, SearchResultRecord* result);
