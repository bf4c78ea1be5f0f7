// The district directory: the district file of the map data ("NAVIDIST.PXD", named by the
// map directory's slot at 2000; else "NaviDistr3.PXD", else "NaviDistrict.PXD"), read at need:
// the record of a district code, its centre, its ancestor at a level, and the district whose
// boundary holds a point. Every count, offset and size is checked against the file: a damaged
// file reads as one without the district asked for.
//
// File (little-endian): a 52-byte header {u32 unused; u32 record table; i16 record count N;
// u16 record size 124; u32 code index; u32 its bytes (8 N); 24 unused; u32 boundary table; u32
// its bytes (28 an entry)}; N + 1 records of 124 bytes (0 the root); the code index {u32 code;
// u32 record index} ascending by code; the boundary table {u32 code; i32 min x, min y, max x,
// max y; u32 block offset; u32 block bytes}; a boundary block {i16 unused; i16 rings (at most
// 16); i32 points; i16 points of each ring (16 of them); from byte 40 the points {i32 x; i32 y}
// ring after ring}, ring 0 the outline, the others holes.
#pragma once

#include "platform/fileio.h"

#include <cstdint>

struct MapInstance;

constexpr uint32_t DISTRICT_HEADER_BYTES = 52;
constexpr uint32_t DISTRICT_RECORD_BYTES = 124;
constexpr uint32_t DISTRICT_INDEX_ENTRY_BYTES = 8;
constexpr uint32_t DISTRICT_BOUNDARY_ENTRY_BYTES = 28;
constexpr uint32_t DISTRICT_BOUNDARY_POINTS_AT = 40;
constexpr int32_t DISTRICT_MAX_RINGS = 16;
constexpr uint32_t DISTRICT_BLOCK_BUFFER_MIN = 20480;
constexpr uint32_t DISTRICT_FILE_SLOT = 2000; // of the map directory's header
constexpr int32_t DISTRICT_FILE_KIND = 10;    // OpenDirectoryFile's kind
constexpr int32_t DISTRICT_TABLE_FILE_KIND = 12;

// The district file of the open map instance as its one opening found it.
struct DistrictFile {
    const MapInstance* instance = nullptr;
    Stream* file = nullptr;
    uint64_t size = 0; // the directory's size of the file
    uint8_t header[DISTRICT_HEADER_BYTES] = {};
};
// The district file (the directory's, else NaviDistr3.PXD, else NaviDistrict.PXD), opened and
// its header read once per instance, and the district table the directory names read into the
// instance's buffer at the same moment; null without a file. Every reader of the district data
// goes through it.
const DistrictFile* OpenDistrictFile();

// A district record as the search lists hold it (80 bytes).
struct SearchListItem {
    uint32_t code;
    uint16_t level;      // 1 province, 2 city, 3 county
    int16_t childCount;  // the record's number of children
    uint32_t parentCode; // 0 for a province
    char16_t name[32];   // at most 31 characters
    uint32_t zero;
};
static_assert(sizeof(SearchListItem) == 80);
// A 124-byte record of the file or the district table as its list item.
void DistrictRecordToItem(const uint8_t* record, SearchListItem* item);

// 0 found, 1 the code is not in the file, 205 no district file, 208 no memory; the item is
// cleared first.
int32_t GetDistrictRecord(int32_t code, SearchListItem* item);
// The same results; x and y are 0 unless found.
int32_t GetDistrictCentre(int32_t code, int32_t* x, int32_t* y);
// The ancestor's code at the level (the district's parent when the level is at least the
// district's own level less one), -1 when there is none; also written to out when given.
int32_t FindDistrictAncestor(int32_t code, int32_t level, int32_t* out);
// The first district in boundary-table order whose outline holds the point (an edge counts as
// inside) and none of whose holes does: 0, 205, 208 or the map lock's failure; code is -1 when
// no district holds the point.
int32_t FindDistrictAtPoint(int32_t x, int32_t y, int32_t* code);
// The municipalities 10000, 20000, 30000 and 40000.
int32_t IsMunicipalityCode(int32_t code);
// The parent's code, 0 when the code is not in the file.
int32_t GetDistrictParentCode(int32_t code);
// 1 when district a lies under district b by the digits of their codes (or is b).
int32_t IsDistrictDescendant(int32_t a, int32_t b);

// The districts listed from the file into items (capacity *count on entry, the number listed on
// return; the capacity is cleared first): the children of a parent code (0 or above), the
// provinces (-1; the list ends at the first record of another level), every district (-2) or
// every district without children (-3). keyword: empty matches all; mode 1 matches it within
// the narrow search names, mode 2 within the names. filter: 0 none, 1 districts with a centre,
// 2..99 levels up to the filter, 100 and above levels 1..3. Without map patches, province k of
// the province list is listed only when bit k of the instance's province masks is set (when
// either mask is). 0, 1 (the parent not in the file), 205 no district file, 208 the list is full.
int32_t ListChildDistrictsInFile(int32_t parent, const char16_t* keyword, int32_t mode,
                                 int32_t filter, int32_t* count, SearchListItem* items);
// The browse list of the district screens: an ASCII text is matched against the narrow names,
// any other against the names. On the district browse screen the first child decides between
// districts with a centre and all (filter 1 or 0; 1 for other parents), and the list of every
// district drops the provinces and the counties with children but the municipalities; elsewhere
// levels 1..3.
int32_t ListChildDistricts(int32_t parent, const char16_t* filterText, int32_t* count,
                           SearchListItem* items);
constexpr int32_t DISTRICT_BROWSE_SCREEN = 620;
// Whether the district browse screen (or the history pop-up over it) is shown: the screens
// install their answer; until then, whether screen 620 is the current one.
extern int32_t (*g_DistrictBrowseShown)();

// 1 for an item of level 0 whose code is no municipality.
int32_t IsPlainTopLevelItem(const SearchListItem* item);
// The first of the file's records 0..N whose name holds the text: 0; 1 none; 205.
int32_t FindDistrictByName(const char16_t* text, SearchListItem* item);
// Every code of the file's code index under the code by their digits (IsDistrictDescendant; the
// code itself included) into codes (capacity *count, the number on return): 0, 1 (the file's
// tables fail), 205, 208 full.
int32_t ListDescendantDistricts(int32_t code, int32_t* count, int32_t* codes);
// The districts whose outline (ring 0 of more than 3 points) meets the square of radiusMetres
// (1..30,000) around the point, each once, into codes (capacity *count, all set to -1 first; the
// number on return): 0, 205, 208 full or no memory.
int32_t ListDistrictsNearPoint(int32_t x, int32_t y, int32_t radiusMetres, int32_t* count,
                               int32_t* codes);
// The box of the district's own outlines of more than 3 points; without one the union of the
// boxes of the districts under it (empty boxes left out). 0; 1 neither; 205; 208.
int32_t GetDistrictBounds(int32_t code, int32_t* minX, int32_t* minY, int32_t* maxX, int32_t* maxY);
// Reads the district's (first) boundary block and remembers it: its outline's point count (ring
// 0's when it has several rings, else all), -1 when it cannot be read or is larger than 262,144
// bytes.
constexpr uint32_t DISTRICT_OUTLINE_BUFFER = 262144;
int32_t LocateDistrictOutline(int32_t code);
// The first max points (x, y pairs) of the remembered outline: 0, 213 none remembered, 208 no
// memory, 202 the block no longer reads.
int32_t GetDistrictOutlinePoints(int32_t max, int32_t* points);
