// The public-transport search: one city at a time from ptdata.pxd and its city file, read
// through one window taken from the map pool. Its state is one record, TransitContext, that the
// memory planner allocates (TransitContextSize) into NavContext::transitSearch. Single-threaded:
// one open city, one window, one cursor; callers never run two operations at once. Lookups on a
// context without an open city return -2 (names -1, searches and counts 0).
#pragma once

#include "platform/fileio.h"
#include "search/transit/transit_file.h"
#include "search/transit/transit_result.h"

#include <cstdint>
#include <cstdio>

struct NavContext;

// The staged planner's cancel check: a non-zero word cancels.
using TransitCancelFn = void (*)(uint32_t* cancel, int32_t, int32_t);

// A start or end station of the planner with how far the user is from it.
struct TransitStationListEntry {
    uint16_t station;
    int16_t access;
};

struct TransitContext {
    char dataFolder[256]; // empty at opening: the program folder
    int32_t cityIndex;
    uint16_t openFlag;
    uint8_t hostOrder; // IsLittleEndianHost
    uint8_t hideFlag;  // 1 hides stations of kind -1 and -2
    CityDirEntry city;
    ReadWindow window;
    CityDataHeader header;
    TransitFileHeader fileHeader;
    TransitCancelFn cancel;
    FILE* indexFile;
    FILE* cityFile;
    // The open city's file as read when it was opened (map pool), or null: too large, no room,
    // or the card no longer shows that file. Its path and stamp tell whether the card still holds
    // that very file: every lookup and planning checks them first.
    uint8_t* held;
    int32_t heldSize;
    char cityPath[128];
    FileStamp cityStamp;
    // The city file's size (0 unknown): no table the header counts and no seek reaches past it.
    int64_t cityBytes;
    // Set by a read the file's end cut short, cleared by the next seek: the record read fails.
    uint8_t readCut;
    // Lookups in progress (TransitCityUse): only the outermost asks the card about the file.
    int32_t uses;
    TransitStationListEntry* startList;
    TransitStationListEntry* endList;
    int16_t startCount, endCount;
    int16_t compareMode; // of the three-ride redundancy test
};

struct StopEntry {
    int32_t x, y;
    uint16_t stop;
    int16_t stationKind;
    char16_t name[32];
};

struct StationDetail {
    int16_t kind;
    int16_t count; // stop entries, at most 16
    uint16_t station;
    StopEntry entries[TRANSIT_STATION_ENTRIES];
    int32_t x, y;
};

struct NamedStationDetail {
    StationDetail detail;
    char16_t name[32];
};

struct LineDetail {
    LineRecord line;
    int16_t stationCount;
    NamedStationDetail stations[TRANSIT_LINE_STATIONS];
    TransitLinkRef links[TRANSIT_MAX_LINKS];
};

struct LineNameEntry {
    uint16_t line;
    uint16_t kind; // filled by the line search only
    char16_t name[20];
};

struct StationNameEntry {
    uint16_t station;
    int16_t kind;
    char16_t name[32];
};

struct PlaceRef {
    uint16_t a;
    uint16_t place; // the record's word b
};

struct PlaceDetail {
    char16_t name[64];
    uint16_t words[4];
    char16_t text1[16];
    char16_t text2[64];
    char16_t text3[16];
};

struct AuxDetail {
    uint16_t index;
    uint16_t word;
    char16_t text[16];
    uint32_t words[3];
    uint32_t last;
};

struct CityInfo {
    uint32_t code;
    char16_t name[20];
};

// The context the operations reach through GetNavContext.
TransitContext* GetTransitContext();
// 1 while a city is open.
int TransitCityOpen(const TransitContext* c);
// Keeps the open city's file in memory current: a file the card no longer shows (the card is
// out) is let go, the reads going to the card again as before; a changed file opens the city
// afresh; an unchanged one that was let go is read in again. 1 while a city is open.
int TransitKeepCityCurrent(TransitContext* c);
// One lookup's use of the open city (GetTransitContext's): the outermost use keeps the city
// current (TransitKeepCityCurrent), a use inside it (a search reads each station's name through
// a lookup of its own) takes the city as it stands, so the card's folder is read once an
// operation and not once a record. city is null when no city is open.
struct TransitCityUse {
    TransitCityUse();
    ~TransitCityUse();
    TransitCityUse(const TransitCityUse&) = delete;
    TransitCityUse& operator=(const TransitCityUse&) = delete;
    TransitContext* city;

private:
    TransitContext* context_;
};
// 1 when a station of this kind is hidden now.
int TransitHidden(const TransitContext* c, int16_t kind);

uint32_t TransitContextSize();
int32_t TransitSetDataFolder(const char* text, int32_t length);
int32_t TransitOpen(NavContext* nav);
int32_t TransitClose(NavContext* nav);
int32_t TransitSetHideSpecialStations(int32_t flag);
int32_t TransitSelectCity(int32_t index);
int32_t TransitIsReady();
int32_t TransitSetCompareMode(int32_t mode);

int32_t TransitGetCityCount(NavContext* nav);
int32_t TransitGetCityEntry(NavContext* nav, int32_t index, CityInfo* out);
int32_t TransitGetCurrentCityName(char16_t* out20);
int32_t TransitGetLineCount(NavContext* nav);
int32_t TransitGetStationCount(NavContext* nav);
int32_t TransitGetStopCount(NavContext* nav);

int32_t TransitGetStationName(uint32_t station, char16_t* out, int32_t outBytes);
int32_t TransitGetStopName(uint32_t stop, char16_t* out, int32_t outBytes);
int32_t TransitGetLineName(uint32_t line, char16_t* out, int32_t outBytes);

int32_t TransitGetStationDetail(uint32_t station, StationDetail* out);
int32_t TransitGetStopEntry(uint32_t stop, StopEntry* out);
int32_t TransitGetLineStops(uint32_t line, StopEntry* out, int32_t capacity, int32_t* count);
int32_t TransitGetLineDetail(uint32_t line, LineDetail* out);
int32_t TransitGetStopLines(uint32_t stop, LineNameEntry* out, int32_t capacity);
int32_t TransitGetStationLines(uint32_t station, LineNameEntry* out, int32_t capacity);
int32_t TransitGetLinePair(uint32_t line, uint16_t* a, uint16_t* b);
int32_t TransitGetLinkInfo(uint32_t link, uint16_t* out4);
int32_t TransitGetAuxRecord(uint32_t index, AuxDetail* out);
int32_t TransitGetPlaceRecord(const PlaceRef* ref, PlaceDetail* out);

int32_t TransitSearchLines(const char16_t* query, LineNameEntry* out, int32_t capacity);
int32_t TransitSearchStations(const char16_t* query, StationNameEntry* out, int32_t capacity);
int32_t TransitSearchPlaces(const char16_t* query, PlaceRef* out, int32_t capacity);
