// The store of inflated cell units in the low end of the map pool: a fixed table of up to 256
// entries in the address order of their data, an index sorted by (cell, kind), reference
// counts held by views, use stamps, and the eviction and compaction that make room. A unit with
// references never moves and never leaves. Everything here runs under the map lock.
#pragma once

#include <cstdint>

struct MapInstance;

constexpr uint32_t UNIT_TABLE_ENTRIES = 256;

struct CellUnitEntry {
    int32_t CellID; // the level-2 parent when a level-1 cell uses its parent's data
    int32_t CellType;
    uint16_t IsFragment; // 1: released memory waiting for reuse or compaction
    uint16_t RefCount;
    uint32_t CellDataLen;
    uint8_t* data;
    uint32_t loadStamp;
    uint32_t lastUse;
    uint32_t UnitFlag; // bits 0..3 source, 5..31 loads that found it
    uint32_t score;
    int32_t indexPos;  // position in the sorted index, -1 none
    uint8_t roadCheck; // road readers: 0 not checked, 1 readable, 2 damaged (absent)
};

enum UnitSource : uint32_t {
    UNIT_FROM_FILE = 0,
    UNIT_FROM_PATCH_AB = 1,
    UNIT_FROM_PATCH_CD = 2,
    UNIT_FROM_PATCH_EF = 3,
    UNIT_GENERATED = 5,
};
constexpr uint32_t UNIT_LOAD_ONE = 32; // one load in UnitFlag's count

// What the cache did since the map database started, for its log line at the end and the
// tests: a unit evicted to make room and loaded again later is counted as reloaded when it was
// among the last CACHE_EVICTED_KEYS evicted.
constexpr uint32_t CACHE_EVICTED_KEYS = 64;
struct CellCacheFigures {
    uint32_t loaded;        // units registered: read from the card, a patch, or made
    uint32_t reloaded;      // of those, units evicted before
    uint32_t found;         // loads the cache served
    uint32_t evicted;       // units dropped to make room
    uint32_t peakUnits;     // the most units held at once
    uint32_t peakBytes;     // the most bytes they held at once
    uint32_t refusedUnits;  // units the pool found no room for (their loads failed)
    uint32_t refusedBlocks; // MapAlloc blocks it found no room for
    int32_t evictedKeys[CACHE_EVICTED_KEYS][2]; // (cell, kind) of the latest evictions
    uint32_t nextEvicted;
};

CellUnitEntry* FindUnitEntry(MapInstance* instance, int32_t cell, int32_t kind);
int32_t SearchUnitIndex(const MapInstance* instance, int32_t cell, int32_t kind, int insert);
CellUnitEntry* RegisterUnit(MapInstance* instance, int32_t cell, int32_t kind, uint32_t inflated,
                            uint32_t stored, uint8_t** data, uint8_t** staging, uint32_t stamp,
                            int32_t* stagingAllocated);
uint32_t NextUseStamp(MapInstance* instance);
int32_t DropUnitReference(MapInstance* instance, int32_t cell, int32_t kind);
// Turns a live entry into a fragment (it leaves the sorted index).
void MakeUnitFragment(MapInstance* instance, CellUnitEntry* entry);
void RankUnitsForEviction(MapInstance* instance, int32_t cell, uint32_t counter);
void CompactUnitPool(MapInstance* instance, uint32_t need);
int32_t EnsurePoolRoom(MapInstance* instance, uint32_t size);
// References still held by views (0 when every view was released).
uint32_t CountUnitReferences(const MapInstance* instance);
// A load the cache served, for the figures (the caller stamps the entry).
void CountCacheHit(MapInstance* instance);
