// The initials pair index (POIFPALL.PXD, country-wide): for every pair of consecutive pinyin
// initials, per (district, kind), the POIs whose letter key holds the pair and where. It tells
// the letter keyboard which letters can still extend the typed initials to a POI of the region.
// Loaded into the POI work area when the open request asks for it (usePairIndex).
//
// File (little-endian): a 48-byte header {4: u16 letters per row; 9: i8 letter-table entry
// size (8); 12: u32 letter table; 16: i32 its entries; 28: u32 group directory; 32: i32 its
// entries; 36: i32 most groups of a set; 40: i32 most postings of a set; 44: i32 record bytes of
// a set}. The letter table holds one 8-byte cell per pair {u32 first group reference; i16
// references} (row the first letter, column the second), then the references {u32 directory
// entry; 2 unread; i8 carried; i8 the pair's position in the initials}. A directory entry
// {u32 offset from the directory's end; u32 stored size; i16 records} names a zlib group of
// 16-byte records {u32 district; u32 kind; u32 first posting; i16 postings; i16 unread} sorted
// by (district, kind), then their 4-byte postings {u16 page; u8 detail index; u8 the letter
// key's alternative}, sorted by (alternative, page, index).
#pragma once

#include "search/index/poi_index.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t PAIR_HEADER_BYTES = 48;
constexpr uint32_t PAIR_WINDOW_BYTES = 8192;
constexpr int32_t PAIR_PREFIX_SHORT = 32323232; // fewer than two letters: every letter allowed

struct PairIndexHeader {
    uint8_t unread0[4];
    uint16_t lettersPerRow; // the second letter's stride, at least 26
    uint8_t unread6[3];
    int8_t entrySize; // of the letter table, 8
    uint8_t unread10[2];
    uint32_t letterTable;
    int32_t letterEntries;
    uint8_t unread20[8];
    uint32_t directory;
    int32_t directoryCount;
    int32_t maxGroups;
    int32_t maxPostings;
    int32_t recordBytes;
};
static_assert(sizeof(PairIndexHeader) == PAIR_HEADER_BYTES);
static_assert(offsetof(PairIndexHeader, entrySize) == 9);
static_assert(offsetof(PairIndexHeader, directory) == 28);
static_assert(offsetof(PairIndexHeader, recordBytes) == 44);

// A set's group: its entries and the pair's position; an entry: its records and postings in the
// data area (records first, then the postings they index).
struct PairGroup {
    uint32_t firstEntry;
    uint16_t entryCount;
    int8_t carried;
    int8_t position;
};
struct PairEntry {
    uint32_t offset; // in the data area
    uint32_t bytes;
    int16_t records;
    int16_t postings;
};
struct PairRecord {
    uint32_t district;
    uint32_t kind;
    uint32_t firstPosting; // within its entry
    int16_t postings;
    int16_t carried;
};
static_assert(sizeof(PairGroup) == 8 && sizeof(PairEntry) == 12 && sizeof(PairRecord) == 16);

struct PairSet {
    PairGroup* groups;
    PairEntry* entries;
    PairSet* self;
    int32_t groupCapacity;
    int32_t entryCapacity;
    int32_t groupCount;
    int32_t recordCount;
    uint8_t* data;
    uint32_t dataSize;
    int32_t postingTotal;
    uint32_t dataUsed;
    int32_t entryCount;
    uint8_t overflow; // something did not fit: the set holds less than the pair's postings
};

// The pair index in the POI work area.
struct PairIndexBlock {
    PairIndexHeader header;
    const uint8_t* letterTable;
    const uint8_t* directory;
    PairSet sets[3]; // the prefix's postings, a new pair's, scratch
    // The keyword search's own three, so that a search in the worker and the keyboard's prefix
    // on the main thread never share one; and its marks of the POI index's pages.
    PairSet searchSets[3];
    uint8_t* pageMarks;
    int32_t markedPages; // the POI index's page count the marks cover
    BufferedReader* window;
    uint64_t fileSize;
    uint64_t groupsAt;       // the packed groups' base: the directory's end
    char lastLetter;         // 0: no prefix
    uint8_t letterCache[32]; // 0 not asked, 1 allowed, 2 not allowed
    QueryRecord query;       // the prefix's districts and kinds
};

// Reads the header of the open pair file: the bytes its block needs in the work area, 0 when
// the file is no usable pair index (strides, sizes or tables outside the file).
// pages: the POI index's page count (the keyword search marks its pages).
uint64_t ProbePairIndex(Stream* file, PairIndexHeader* header, int32_t pages);
// Lays the block out in memory (the probe's bytes) and reads the letter table and directory:
// the block, or null when they cannot be read.
PairIndexBlock* LoadPairIndex(Stream* file, const PairIndexHeader& header, int32_t pages,
                              uint8_t* memory, uint64_t bytes);
// The keyword search's page filter: marks the POI index's pages that hold a record of the
// query's districts and kinds whose letter key holds the keyword (2 or more letters 'A'..'Z').
// The number of postings; -1 when the pair index cannot tell (another keyword, or a set that
// overflowed): then every page must be read.
int32_t MarkPairPages(PairIndexBlock* block, const char* keyword, const QueryRecord* query,
                      const SearchRequest* request, uint32_t traditional);
inline bool PairPageMarked(const PairIndexBlock* block, int32_t page) {
    return page >= 0 && page < block->markedPages &&
           (block->pageMarks[page >> 3] >> (page & 7) & 1) != 0;
}

// The postings (POI occurrences) whose initials hold the typed letters, within the districts
// (the region without) and kinds: their number; -4 no POI index open; -6 no pair index; 32323232
// for fewer than two letters.
int32_t SetInitialsPrefix(const char* initials, int32_t districtCount, const uint32_t* districts,
                          int32_t categoryCount, const uint32_t* categories);
// 1 when the letter can follow the typed initials; 1 as well without a POI index, a pair index
// or a prefix, and for a character that is no letter.
uint8_t InitialKeyAllowed(char letter);

// The postings of one letter pair that pass the query, into set (scratch's data area unpacks
// the groups): the set's posting total.
int32_t CollectPairPostings(PairIndexBlock* block, char first, char second, PairSet* set,
                            const QueryRecord* query, const SearchRequest* request,
                            PairSet* scratch, uint32_t traditional);
// The postings of previous that continue, one position on, in pair: into result; their number.
int32_t IntersectPairSets(const PairSet* previous, const PairSet* pair, PairSet* result);
