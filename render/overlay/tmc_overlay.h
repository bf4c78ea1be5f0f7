// The traffic overlay: the record inside the map view's block that holds the open traffic data
// file (its header, index and road groups), the traffic service's link records with their cell
// index, and the level table; the traffic data file's reader and the two unit hooks through
// which the map database builds the traffic layer's cell units (kinds 28 and 29, layers 19 and
// 20). The link-record array stays the traffic service's; the overlay sorts it in place. The
// cell index and a road-group table too large for the inline buffer come from the map pool and
// go back at TmcOverlayExit (or the next TmcOpenFile).
#pragma once

#include "platform/fileio.h"

#include <cstddef>
#include <cstdint>

struct NavContext;

constexpr uint32_t TRAFFIC_FILE_MAGIC = 0x00993325;
constexpr uint32_t TRAFFIC_HEADER_BYTES = 232;
constexpr uint32_t TRAFFIC_INLINE_BYTES = 98304;
constexpr uint32_t TRAFFIC_INDEX_ENTRY_BYTES = 16;
constexpr uint32_t TRAFFIC_SHAPE_BYTES = 36;
constexpr uint32_t TRAFFIC_POINT_BYTES = 8;
constexpr uint32_t TRAFFIC_GROUP_BYTES = 12;
constexpr uint32_t TRAFFIC_LOCATION_BYTES = 16;
constexpr uint32_t TRAFFIC_UNIT_HEAD_BYTES = 16;
constexpr int32_t TRAFFIC_LEVEL_CAPACITY = 8;

// Header fields (byte offsets in the file's first 232 bytes).
enum TrafficHeaderField : uint32_t {
    TRAFFIC_HDR_MAGIC = 0,
    TRAFFIC_HDR_X0 = 108,
    TRAFFIC_HDR_Y0 = 112,
    TRAFFIC_HDR_X1 = 116,
    TRAFFIC_HDR_Y1 = 120,
    TRAFFIC_HDR_GROUP_COUNT = 144,
    TRAFFIC_HDR_GROUP_OFFSET = 148,
    TRAFFIC_HDR_LOCATION_COUNT = 152,
    TRAFFIC_HDR_LOCATION_OFFSET = 156,
    TRAFFIC_HDR_INDEX_COUNT = 160,
    TRAFFIC_HDR_INDEX_OFFSET = 164,
    TRAFFIC_HDR_SHAPE_OFFSET = 220,
    TRAFFIC_HDR_POINT_OFFSET = 228,
};

// Result codes of the file reader and the unit hooks.
enum TmcResult : int32_t {
    TMC_OK = 0,
    TMC_NO_OVERLAY = -1,   // also: the hooks' "no unit" (no file, no entry, bad level, null buffer)
    TMC_OPEN_FAILED = 1,   // cannot open, a count not positive, a road-group or index read failed,
                           // an inverted area rectangle
    TMC_BAD_HEADER = 2,    // short header or wrong magic; the fill hook: a seek or read failed
    TMC_TOO_LARGE = 3,     // index above the inline buffer, or no room for the road groups;
                           // the fill hook: the buffer is smaller than the unit
    TMC_NO_CELL_INDEX = 2, // TmcSetTrafficRecords before any file opened
    TMC_NO_RECORDS = 4,    // TmcDrawTraffic with no records or no cell-index entries
};

struct TrafficLevelEntry {
    int16_t threshold;
    int16_t styleId;
};

// The index table's entries, as read (16 bytes each in the file and in the inline buffer).
struct TrafficIndexEntry {
    uint32_t cellId; // level 1..4
    uint32_t firstPoint;
    uint32_t firstShape;
    uint16_t pointCount;
    uint16_t shapeCount;
};
static_assert(sizeof(TrafficIndexEntry) == 16);
static_assert(offsetof(TrafficIndexEntry, firstShape) == 8);
static_assert(offsetof(TrafficIndexEntry, shapeCount) == 14);

struct TrafficCellIndexEntry {
    uint32_t cellId; // level 1
    int32_t firstRecord;
};

struct TmcOverlay {
    Stream* file; // the open traffic data file, null when none
    uint8_t header[TRAFFIC_HEADER_BYTES];
    uint8_t* roadGroups;      // 12-byte records as read
    TrafficIndexEntry* index; // header's index count entries
    uint16_t roadGroupsApart; // 1: roadGroups is a map-pool block of its own
    alignas(8) uint8_t inlineBuffer[TRAFFIC_INLINE_BYTES];
    uint8_t* linkRecords; // the traffic service's 28-byte TrafficLinkRecords
    int32_t linkRecordCount;
    TrafficCellIndexEntry* cellIndex; // map pool, CellCountInRect(1, header area) entries
    int32_t cellIndexCount;
    int32_t levelCount;
    TrafficLevelEntry levels[TRAFFIC_LEVEL_CAPACITY];
    int32_t cellIndexCapacity; // entries the cell index holds
    uint32_t fileSize;         // of the open file: the index entries' tables must lie inside
};

TmcOverlay* TmcOverlayOf(NavContext* nav);

int32_t TmcOverlayInit(NavContext* nav);
void TmcOverlayExit(NavContext* nav);
int32_t TmcOpenFile(NavContext* nav, const char* path);

uint32_t TrafficUnitSize(NavContext* nav, uint32_t cellId);
int32_t TrafficUnitFill(NavContext* nav, uint32_t cellId, uint8_t* buffer, uint32_t size,
                        uint32_t* written);

// Header fields of the open (or last opened) file.
uint32_t TrafficHeaderWord(const TmcOverlay* overlay, TrafficHeaderField field);

const TrafficIndexEntry* FindTrafficIndexEntry(const TrafficIndexEntry* index, int32_t count,
                                               uint32_t cellId);
// (C + 2) x (R + 2) with C and R the whole cells of the level across and up the rectangle; 0 for
// an inverted rectangle or a bad level, and INT32_MAX at most.
int32_t CellCountInRect(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The location entries of n road groups (pointers to their 12-byte records) read into out, whole
// groups only and never past capacity entries; the number read, 0 when anything fails.
int32_t TmcReadLocationEntries(NavContext* nav, const uint8_t* const* groups, int32_t n,
                               uint8_t* out, int32_t capacity);
int32_t TmcCheckOverlay(NavContext* nav, const void* unused, int32_t n);
uint32_t TmcOverlaySize();
