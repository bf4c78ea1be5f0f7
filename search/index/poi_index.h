// The POI index engine: a province's POI index file (POI<NN>.PXD, NN = district code / 10000,
// "POI-1.PXD" for region -1) with the map patches' POI tables (letters 'B', 'D', 'F'), opened
// for one region at a time. One block of the map pool, the work area, holds everything a
// search needs: the file's tables, the page buffer, both hit lists, the queries, two 64 KiB
// read windows and, when asked for, the character index's table and sets. The keyword search
// (poi_search.h) and the character index (poi_char_index.h) work in it.
//
// Index file (little-endian): a 112-byte header {68 unread; u32 district-kind table; i32 its
// entries; u32 page table; i32 its entries; i32 three block sizes (their sum sizes the page
// buffer); u32 character-index section; i32 present when above 0; 8 unread}; district-kind
// entries of 20 bytes, one per (district, kind) group with its pages consecutive in the page
// table; page entries of 32 bytes, page 0 a dummy; each page's search, detail and extension
// blocks stored scrambled (the card's block coding) and deflated.
//
// Every count, offset and size is checked against the file: a damaged table makes the file
// absent, a damaged group or page is skipped, and a damaged record ends its page.
#pragma once

#include "core/mainsettings.h"
#include "mapdb/map_blocks.h"
#include "search/index/poi_key_sketch.h"

#include <cstddef>
#include <cstdint>

struct MapInstance;
struct NavContext;
struct TableHandle;

constexpr uint32_t POI_HEADER_BYTES = 112;
constexpr uint32_t POI_GROUP_BYTES = 20;
constexpr uint32_t POI_PAGE_BYTES = 32;
constexpr uint32_t POI_SEARCH_HEAD_BYTES = 16;
constexpr uint32_t POI_DETAIL_BYTES = 40;
constexpr uint32_t POI_EXTENSION_HEAD_BYTES = 20;
constexpr uint32_t POI_PAGE_BUFFER_DEFAULT = 409600;
constexpr uint32_t POI_WINDOW_BYTES = 65536;
constexpr int32_t POI_TEXT_MAX = 2048; // longest narrow or wide text of a search record
constexpr int32_t POI_MAX_PATCH_TABLES = 16;
constexpr int32_t POI_LAYER = 14;     // the map data's POI layer
constexpr int32_t POI_ITEM_KIND = 11; // its POI records
constexpr int32_t POI_MAX_DISTRICTS = 128, POI_MAX_CATEGORIES = 64, POI_MAX_CODES = 191;
constexpr uint32_t CHAR_INDEX_HEADER_BYTES = 48;
constexpr uint32_t CHAR_TABLE_ENTRIES = 65536;
constexpr uint32_t CHAR_TABLE_BYTES = 4 * CHAR_TABLE_ENTRIES;

// The header as read; bytes the engine does not read are kept as they are.
struct PoiIndexHeader {
    uint8_t unread[68];
    uint32_t groupTable; // district-kind entries
    int32_t groupCount;
    uint32_t pageTable;
    int32_t pageCount;
    int32_t blockSizes[3]; // largest stored + inflated search, detail and extension block
    uint32_t charIndex;    // offset of the character-index section
    int32_t charIndexPresent;
    uint8_t unreadTail[8];
};
static_assert(sizeof(PoiIndexHeader) == POI_HEADER_BYTES);
static_assert(offsetof(PoiIndexHeader, groupTable) == 68);
static_assert(offsetof(PoiIndexHeader, blockSizes) == 84);
static_assert(offsetof(PoiIndexHeader, charIndexPresent) == 100);

// One (district, POI kind) group.
struct DistrictKindEntry {
    uint32_t district;
    uint32_t kind;
    uint32_t unread;
    uint32_t firstPage;
    int16_t pageCount;
    uint8_t replaced; // in memory: a patch table holds the group
    uint8_t unreadByte;
};
static_assert(sizeof(DistrictKindEntry) == POI_GROUP_BYTES);

struct PoiPageEntry {
    int16_t recordCount;
    uint8_t patched; // in memory: the page's group is replaced
    uint8_t unread;
    uint32_t searchOffset;
    uint16_t searchStored, searchInflated;
    uint32_t detailOffset;
    uint16_t detailStored, detailInflated;
    uint32_t extensionOffset;
    int32_t extensionStored, extensionInflated; // inflated 0 or less: no extension block
};
static_assert(sizeof(PoiPageEntry) == POI_PAGE_BYTES);

// The head of a search record; its narrow text (the letter key, zero-terminated) and its
// UTF-16 name (zero-terminated) follow, each 1..2048 bytes.
struct PoiSearchRecord {
    int32_t x, y;
    int16_t narrowLength, wideLength; // bytes, terminator included
    uint32_t detailRef; // bits 0..5 carried into the hit, 8..23 detail page, 24..31 its index
};
static_assert(sizeof(PoiSearchRecord) == POI_SEARCH_HEAD_BYTES);

// A detail record of a page's detail block, and the record of the map data's POI layer.
struct PoiDetailRecord {
    uint32_t kind;
    int32_t x, y;
    uint32_t district;
    uint32_t textsOffset; // from the text area: the detail block, or the cell unit's text area
    uint32_t textsLength;
    int16_t nameOffset; // within the texts
    int16_t unread;
    int16_t secondOffset, thirdOffset;
    uint8_t nameLength, secondLength; // bytes; the second text exists above 2
    int16_t extensionAdjust;          // map data only: bytes before the extension head
    uint32_t flags; // 0..15 third text's length, 16..19 extension head, 20..23 bytes before
                    // it (4: a tail value), 24 second and 25 first extension text
};
static_assert(sizeof(PoiDetailRecord) == POI_DETAIL_BYTES);
static_assert(offsetof(PoiDetailRecord, nameLength) == 32);
static_assert(offsetof(PoiDetailRecord, flags) == 36);

struct CharIndexHeader {
    uint8_t unread[4];
    uint16_t usable; // 0: the section is unusable
    uint8_t unread6[6];
    uint32_t characters; // set to 65,536 in memory
    uint32_t charTable;  // offsets from the section start
    uint32_t unread20;
    uint32_t groupTable;
    uint32_t unread28;
    uint32_t postingTable;
    int32_t groupTotal;
    int32_t postingTotal;
    uint8_t unread44[4];
};
static_assert(sizeof(CharIndexHeader) == CHAR_INDEX_HEADER_BYTES);
static_assert(offsetof(CharIndexHeader, groupTotal) == 36);

// A hit. position: bits 0..1 origin (0 index file, 1 patch table), 2..7 the patch table's
// number (origin 1) or the record's small number (63 once filled lazily), 8..23 the page,
// 24..31 the detail record's index in it (a patch record's search record's).
struct SearchHit {
    uint32_t kind; // 0 while not filled from its detail record
    int32_t x, y;
    char letterKey[128];
    char16_t name[32];
    uint32_t districtCode;
    int32_t score; // smaller is better
    uint32_t position;
    uint32_t directMatch; // bit 0: found as one piece
};
static_assert(sizeof(SearchHit) == 220);

// A query: the keyword, its kind (bits 0..1, 0 UTF-16) and length in bytes (2..7), the number
// of categories (8..19) and of districts (20..31); the codes hold the districts, then the
// categories (categoriesAt is the first category's index).
struct QueryRecord {
    union {
        char narrow[64];
        char16_t wide[32];
    } keyword;
    uint32_t flags;
    uint32_t categoriesAt;
    uint32_t districtsAt;
    uint32_t codes[192];
};
static_assert(sizeof(QueryRecord) == 844);

// The four sets of the character index (poi_char_index.h).
struct CharGroup {
    uint32_t key; // bits 0..7 the character's position in the name, 8..31 its postings
    uint32_t first;
};
struct CharPosting {
    uint16_t page;
    uint8_t index;
    uint8_t position;
};
struct CharSet {
    CharGroup* groups;
    CharPosting* postings;
    int32_t* scores;
    int32_t groupCount;
    int32_t postingCount;
    CharSet* self;
    int32_t groupCapacity;
    int32_t postingCapacity;
};

// A listed patch table of the open index.
struct PoiPatchTable {
    uint8_t dataSet;
    uint8_t number;
    uint8_t kind;
    char letter;
    uint32_t size;
    TableHandle* table; // null when it did not open
};

// Where a cached detail page came from.
struct DetailPageKey {
    int32_t page; // -1: none cached
    int32_t origin;
    int32_t table;
    uint32_t district, kind;
};

struct PoiSearchArea {
    int32_t codingMethod;
    PoiIndexHeader* header;
    DistrictKindEntry* groups;
    uint32_t groupBytes;
    PoiPageEntry* pages;
    uint32_t pageBytes;
    uint8_t* pageBuffer;
    uint32_t pageBufferSize;
    // The detail page in the page buffer.
    uint8_t* detailBlock;
    uint32_t detailSize; // inflated, rounded up to 4
    uint8_t* extensionBlock;
    uint32_t extensionSize;
    SearchHit* hitsA;
    SearchHit* hitsB;
    uint32_t* order; // slots of list A in ascending score
    int32_t capacity;
    int32_t hitCount;
    int32_t keptCount; // in list B
    int32_t directCount;
    QueryRecord current, previous;
    uint8_t hasPrevious;       // a search has run since the open
    char16_t matchKeyword[32]; // the UTF-16 keyword as matched (simplified in Hong Kong, Macao)
    int32_t currentGroup, currentPage;
    SearchRequest* request;
    BufferedReader* window1;
    uint16_t complete; // 1 while the last scan ran to its end
    // Where an incomplete scan goes on: the page's record before the next one to match, the
    // group and its page, or (table >= 0) the patch table, its record and search record.
    int16_t resumeRecord;
    int32_t resumeGroup;
    int32_t resumePage;
    int32_t resumePatchRecord;
    int16_t resumePatchTable;
    int16_t resumePatchSub;
    uint32_t* traditional;
    CharIndexHeader* charHeader; // null without the character index
    uint8_t* charTable;
    CharSet* loaded;
    CharSet* accumulator;
    CharSet* keywordSet;
    CharSet* scratch;
    DetailPageKey cached;
    BufferedReader* window2;
    PoiPatchTable patches[POI_MAX_PATCH_TABLES];
    int32_t patchCount;
    int32_t patchRecords;
    int32_t stepTotal;
    int32_t step;
    uint8_t options[3]; // the map database's patch letters: C/D, A/B, E/F
    void* pairIndex;
    uint8_t pagesMarked; // the scan reads only the pages the pair index marked for its keyword
    uint64_t fileSize;
    CharSet sets[4];
    // Search blocks inflated by earlier scans, kept while the index is open (null without room
    // in the pool): a scan over the region reads the same pages at every key.
    uint8_t* pageCache;
    uint32_t pageCacheSize, pageCacheUsed;
    uint32_t* pageCacheAt; // per page: its offset in pageCache + 1, 0 when not kept
    // The letter keys' sketches (poi_key_sketch.h; none without room in the pool).
    KeySketchBlock sketches;
    uint32_t searchBlocksRead; // search blocks the scans took, inflated or from the cache
};

// The most the open index keeps of inflated search blocks.
constexpr uint32_t POI_PAGE_CACHE_BYTES = 6u << 20;

// The bytes of the search request (core/mainsettings.h) the engine reads.
enum SearchRequestByte : uint32_t {
    REQUEST_MATCH_MODE = 3,      // 0 none, 1 characters in order, 2 in any order
    REQUEST_SEPARATOR = 4,       // keyword separator, 0 none
    REQUEST_USE_CHAR_INDEX = 9,  // 1 answers Chinese keywords from the character index
    REQUEST_RANK_BY_SCORE = 10,  // 1 keeps the hits in score order
    REQUEST_DIRECT_WANTED = 11,  // i8: direct matches a ranked scan needs before it stops
    REQUEST_USE_PAIR_INDEX = 12, // 1 loads the initials pair index
};
inline int32_t RequestByte(const SearchRequest* r, SearchRequestByte b) {
    return b == REQUEST_DIRECT_WANTED || b == REQUEST_SEPARATOR ? int32_t(int8_t(r->options[b]))
                                                                : int32_t(r->options[b]);
}

// The record-size hook of the map database: 40 for the POI layer's POI records, else 0.
int32_t PoiRecordSize(int32_t layer, int32_t itemKind, const uint8_t* item);
// The once-only set-up of a map instance: opens the map data and the district file through the
// district directory, installs PoiRecordSize and marks in the province masks the provinces of
// the district file (at most 64, up to the first record of another level) that have an index.
void InitPoiSearchModule(MapInstance* instance);
// Set 3's data root is root 0 (one data set); installs PoiRecordSize. A null context means the
// system's. 0.
int32_t SetPoiDataRoots(NavContext* context);
// Reads packedSize bytes at offset through the window into work, descrambles them with the
// method and inflates them into dest: 0, 202 when they cannot be read, 209 when they do not
// inflate to exactly destLength bytes.
int32_t ReadPackedBlock_Poi(int32_t method, BufferedReader* window, int32_t offset, uint8_t* dest,
                            uint32_t destLength, uint8_t* work, uint32_t packedSize);
// Opens the POI index of request->regionDistrict: 0; 211 an index is open; 210 maxResults below
// 1; 205 neither the file (or a sound one) nor a patch table; 208 no room in the pool. Clears
// useCharIndex in the caller's request when patch tables exist or memory is short.
int32_t OpenPoiIndex(SearchRequest* request);
// Closes whichever index is open: 0, or 212 when a running search did not stop within eleven
// waits of 100 ms. The work area is freed only while the caller holds the search claim.
int32_t ClosePoiSearch();
int32_t CloseCrossingIndex();

// The open POI index's work area, null when none is open (for the searches).
PoiSearchArea* OpenPoiArea();
// The open index's kind (0 none, 1 POI, 2 crossing), read and written atomically: another
// thread may ask while the claim's holder opens or closes.
uint8_t OpenIndexMode(const MapInstance* instance);
void SetOpenIndexMode(MapInstance* instance, uint8_t mode);
// Claims the index for one search or page load (0 -> 1): false when one is running. The work
// area is read only under the claim.
bool ClaimPoiSearch(MapInstance* instance);
void ReleasePoiSearch(MapInstance* instance);
// Releases a claim when it goes out of scope.
struct PoiSearchClaim {
    MapInstance* instance;
    ~PoiSearchClaim() { ReleasePoiSearch(instance); }
};
// Whether the map database's options enable a patch table's letter ('A'/'B' the second byte,
// 'C'/'D' the first, 'E'/'F' the third).
bool PatchLetterEnabled(const PoiSearchArea* area, char letter);
// A patch record's (length, data) field pair into dest, which has room bytes: data stored plain
// when the length field is 0 or the data's own length, else inflated to that length. Its
// length, or -1 when it does not fit or cannot be read.
int64_t ReadPatchFieldPair(TableHandle* table, int32_t lengthField, int32_t dataField,
                           uint8_t* dest, uint64_t room);
