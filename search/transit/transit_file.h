// The public-transport data: the index file ptdata.pxd (a 160-byte header and 84-byte city
// entries) and one data file per city (a 264-byte header and its tables), all little-endian,
// neither compressed nor scrambled. Every read of a city file goes through the context's one
// read window, which loads from the card or, while the open city's file is held in memory
// (TransitContext::held), from that copy with the very same window rules; the readers below take
// the context first and return 0, -1 (failed seek or an index of 0xFFFF), -2 (no city open) or
// -5 (missing buffer, non-positive count).
//
// Counts and offsets come from the file and are never trusted: every position is computed in
// 64 bits and refused beyond 2 GiB, a negative count reads as 0, and every list is cut to the
// bound of the array that receives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int32_t TRANSIT_NAME_POOL_VERSION = 2011010100;
constexpr uint32_t TRANSIT_FILE_HEADER_BYTES = 160;
constexpr uint32_t TRANSIT_CITY_ENTRY_BYTES = 84;
constexpr uint32_t TRANSIT_CITY_HEADER_BYTES = 264;
constexpr int32_t TRANSIT_WINDOW_BYTES = 16384;
constexpr int32_t TRANSIT_WINDOW_MARGIN = 32; // a seek never lands in a window's last 32 bytes
// A city file up to this size is held in memory while its city is open (from the map pool).
constexpr int32_t TRANSIT_HELD_FILE_BYTES = 2 << 20;
constexpr int32_t TRANSIT_NAME_SLOT_BYTES = 44;
constexpr int32_t TRANSIT_LINE_NAME_BYTES = 40;
constexpr int32_t TRANSIT_NAME_MAX_BYTES = 128;
// Bounds of the lists the file's counts fill.
constexpr int32_t TRANSIT_STATION_STOPS = 8;
constexpr int32_t TRANSIT_STATION_ENTRIES = 16;
constexpr int32_t TRANSIT_MAX_LINKS = 128;
constexpr int32_t TRANSIT_MAX_STOP_ITEMS = TRANSIT_MAX_LINKS + 1;
constexpr int32_t TRANSIT_LINE_STATIONS = 128;
constexpr int32_t TRANSIT_STOP_LINES = 128;
constexpr int32_t TRANSIT_STATION_LINES = 256;

struct TransitFileHeader {
    int32_t version; // yyyymmddnn; decides how names are stored
    uint8_t unread[144];
    int32_t cityCount;
    uint32_t directoryOffset;
    uint8_t unreadTail[4];
};
static_assert(sizeof(TransitFileHeader) == TRANSIT_FILE_HEADER_BYTES);
static_assert(offsetof(TransitFileHeader, cityCount) == 148);

struct CityDirEntry {
    uint32_t code;
    uint32_t dataOffset; // of the city's header inside its file
    uint32_t word;
    char16_t name[20];
    char fileName[32]; // narrow, beside ptdata.pxd
};
static_assert(sizeof(CityDirEntry) == TRANSIT_CITY_ENTRY_BYTES);
static_assert(offsetof(CityDirEntry, fileName) == 52);

// Table offsets are relative to the city's data offset; record sizes may grow in later data.
struct CityDataHeader {
    uint8_t unread[152];
    int16_t lineCount, stationCount, stopCount;
    uint8_t unread158[4];
    int16_t placeCount;
    uint8_t unread164[4];
    uint32_t lineTable, lineIndexTable, linkRefPool, linkTable, stationTable, stationNames,
        stopTable, stopNames;
    uint8_t unread200[8];
    uint32_t shapePool, lineListPool, stopItemPool, auxTable, placeTable, linePairTable;
    uint8_t unread232[8];
    int16_t stationSize, stopSize, lineSize, size246, lineIndexSize, linkSize, auxSize, placeSize,
        linePairSize, size258;
    int16_t keptWord;
    uint8_t unread262[2];
};
static_assert(sizeof(CityDataHeader) == TRANSIT_CITY_HEADER_BYTES);
static_assert(offsetof(CityDataHeader, lineCount) == 152);
static_assert(offsetof(CityDataHeader, placeCount) == 162);
static_assert(offsetof(CityDataHeader, lineTable) == 168);
static_assert(offsetof(CityDataHeader, shapePool) == 208);
static_assert(offsetof(CityDataHeader, stationSize) == 240);
static_assert(offsetof(CityDataHeader, keptWord) == 260);

// The 60-byte line record; copied whole into results, so the carried words reach callers.
struct LineRecord {
    uint16_t word0, word2;
    char16_t name[20]; // the name before the name-pool version
    uint16_t word44, word46;
    int16_t kind; // 2: stops listed station by station, preferred by the ranking
    int16_t pairIndex;
    uint32_t word52, word56;
};
static_assert(sizeof(LineRecord) == 60);
static_assert(offsetof(LineRecord, kind) == 48);

struct LineIndexRecord {
    uint16_t unread;
    int16_t linkCount;
    uint32_t linkRefOffset;  // into the link-reference pool
    uint32_t stopItemOffset; // into the stop-list item pool: linkCount + 1 items
};

// {link; direction}: direction 0 runs against the link's stored shape order.
struct TransitLinkRef {
    uint16_t link;
    uint16_t direction;
};
static_assert(sizeof(TransitLinkRef) == 4);

struct LinkRecord {
    uint16_t node0, node1; // end nodes in stored order
    uint16_t word;
    uint16_t pointCount;
    uint32_t shapeOffset;
};

struct StationRecord {
    int16_t kind; // -1 and -2 are hidden while the hide flag is set
    int16_t stopCount;
    uint16_t stops[TRANSIT_STATION_STOPS];
    int32_t x, y;
    uint32_t word;
};

struct StopRecord {
    uint16_t station;
    int16_t lineCount; // 0: not a stop entry
    int32_t x, y;
    uint32_t lineListOffset;
    uint32_t word;
};

struct StopListItem {
    uint16_t station, stop;
    uint32_t valid; // 0: skipped wherever stops are listed or reached
    int32_t x, y;
};
static_assert(sizeof(StopListItem) == 16);

struct AuxRecord {
    uint16_t unread;
    uint16_t word;
    char16_t text[16];
    uint32_t words[3];
    uint32_t last;
};

struct PlaceRecord {
    uint16_t a, b; // b: the record's own index, the key of a lookup
    char16_t name[64];
    uint16_t words[4];
    char16_t text1[16];
    char16_t text2[64];
    char16_t text3[16];
};

struct LinePairRecord {
    uint16_t a, b;
};

struct ReadWindow {
    uint8_t* buffer; // null while an enlarged window shows the city file held in memory
    int32_t size;    // TRANSIT_WINDOW_BYTES unless the planner enlarged it
    int32_t valid;   // bytes loaded
    int32_t start;   // file offset of the first byte, -1 when nothing is loaded
    int32_t cursor;
    const uint8_t* bytes; // the loaded bytes: the buffer, or the held file from start on
};

struct TransitContext;

// Window reads of the city file.
int32_t TransitSeek(TransitContext* c, int32_t offset, int origin);
int32_t TransitReadBytes(TransitContext* c, void* out, int32_t count);
int32_t TransitReadI16(TransitContext* c);
uint32_t TransitReadU32(TransitContext* c);
// Seeks to city offset + table + index * size; -1 when that lies beyond the file's reach.
int32_t TransitSeekRecord(TransitContext* c, uint32_t table, int64_t index, int32_t size);

// Record readers. A short read leaves the remaining fields as read.
int32_t TransitReadStation(TransitContext* c, uint32_t station, StationRecord* out);
int32_t TransitReadStationPosition(TransitContext* c, uint32_t station, int32_t* x, int32_t* y);
int32_t TransitReadStationKind(TransitContext* c, uint32_t station, int16_t* kind);
int32_t TransitReadStop(TransitContext* c, uint32_t stop, StopRecord* out);
int32_t TransitReadLink(TransitContext* c, uint32_t link, LinkRecord* out);
int32_t TransitReadLinkEnds(TransitContext* c, uint32_t link, uint16_t* node0, uint16_t* node1);
int32_t TransitReadLine(TransitContext* c, uint32_t line, LineRecord* out);
int32_t TransitReadLineNameField(TransitContext* c, uint32_t line, char16_t* out20);
int32_t TransitReadLinePair(TransitContext* c, uint32_t line, LinePairRecord* out);
int32_t TransitReadLineIndex(TransitContext* c, uint32_t line, LineIndexRecord* out);
// The line's stop-list items (link count capped at 128, plus one) into out (129 entries);
// *count 0 for a line without links.
int32_t TransitReadStopItems(TransitContext* c, uint32_t line, StopListItem* out, int32_t* count);
// The line's link references (at most 128) into out; *itemOffset the stop-list offset.
int32_t TransitReadLinkRefs(TransitContext* c, uint32_t line, TransitLinkRef* out, int32_t* count,
                            uint32_t* itemOffset);
// The stop's line indices (at most max, never above 128).
int32_t TransitReadStopLineList(TransitContext* c, const StopRecord* stop, uint16_t* out,
                                int32_t max, int32_t* count);
// Up to capacity shape points {x, y} of the link, in stored order.
int32_t TransitReadShapePoints(TransitContext* c, const LinkRecord* link, int32_t* xy,
                               int32_t capacity, int32_t* count);
int32_t TransitReadAux(TransitContext* c, uint32_t index, AuxRecord* out);
int32_t TransitReadPlace(TransitContext* c, uint32_t index, PlaceRecord* out);

// Names: kind 0 station, 1 stop, 2 line. The locator gives the file position (relative to the
// file, not the city) and the stored length; -1 when the version stores no names.
enum TransitNameKind { TRANSIT_NAME_STATION = 0, TRANSIT_NAME_STOP = 1, TRANSIT_NAME_LINE = 2 };
int32_t TransitLocateName(TransitContext* c, int32_t kind, uint32_t index, int32_t* position,
                          int32_t* length);
// Reads the name into out (outBytes >= 2), always terminated in its last two bytes.
int32_t TransitReadName(TransitContext* c, int32_t kind, uint32_t index, char16_t* out,
                        int32_t outBytes);

// The directory: -1 when the index file is closed, the index outside the directory or the
// entry short.
int32_t TransitReadCityEntry(TransitContext* c, int32_t index, CityDirEntry* out);
// Decoders of the two headers from their stored bytes.
void DecodeTransitFileHeader(const uint8_t* bytes, TransitFileHeader* out);
void DecodeCityDataHeader(const uint8_t* bytes, CityDataHeader* out);
void DecodeCityDirEntry(const uint8_t* bytes, CityDirEntry* out);
