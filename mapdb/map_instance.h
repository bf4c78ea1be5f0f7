// The map instance: the one context of the map database, placed at the start of the memory
// that start-up allocates for it (the configured map memory size) and followed by its work
// area. Nothing is read at start-up; the first operation that needs map data opens the data set
// (NAVIMAP.PXD, its layer files, the map-patch tables) once, and a set that fails its checks
// stays open but empty, so every cell load reports absence (205).
// The map lock guards everything after the open; the lock word is taken atomically, is not
// recursive, and is always taken before the pool lock.
#pragma once

#include "platform/fileio.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_pool.h"
#include "mapdb/unit_store.h"

#include <cstdint>

struct NavContext;
struct TableHandle;
struct CellUnitView;

constexpr uint32_t NAVIMAP_HEADER_BYTES = 2048;
constexpr uint32_t MAP_PATH_POOL_BYTES = 896;
constexpr uint32_t MAP_PATH_POOL_FREE = 768; // what ClearDataRoots gives the pool
constexpr uint32_t MAP_PATH_BUFFER_BYTES = 256;
constexpr uint32_t MAP_DIRECTORY_ENTRIES = 48;
constexpr uint32_t MAP_FILE_HANDLES = 50;
constexpr uint32_t MAP_SEARCH_WINDOW_BYTES = 8192;
constexpr uint32_t MAP_MAX_PATCHES = 16;

// NAVIMAP.PXD header fields.
constexpr uint32_t HDR_EDITION = 192;
constexpr uint32_t HDR_CODING_METHOD = 322;
constexpr uint32_t HDR_FORMAT = 328;
constexpr uint32_t HDR_DEFAULT_X = 352;
constexpr uint32_t HDR_DEFAULT_Y = 356;
constexpr uint32_t HDR_DIRECTORY_COUNT = 366;
constexpr uint32_t HDR_DIRECTORY = 384;
constexpr uint32_t HDR_ROLE_SLOTS = 1920;
constexpr uint32_t HDR_CHECK_LENGTH = 2040;
constexpr uint32_t HDR_CHECK_OFFSET = 2044;
constexpr uint8_t MAP_FORMAT_BYTE = 3;
// Role slots: offsets of {file id; block-table offset} in the header.
constexpr uint32_t SLOT_ROLE0 = 1920, SLOT_ROLE1 = 1928, SLOT_ROLE2 = 1936, SLOT_ROLE3 = 1944,
                   SLOT_ROLE4 = 1952, SLOT_ROLE9 = 1992, SLOT_SEARCH = 2016, SLOT_ROLE13 = 2024;

// Presence bits of root 0's flag word.
enum MapPresence : uint32_t {
    HAS_ROLE0 = 1,
    HAS_ROLE1 = 2,
    HAS_ROLE2 = 4,
    HAS_ROLE3 = 8,
    HAS_ROLE4 = 16,
    HAS_ROLE9 = 0x200,
    HAS_ROLE13 = 0x2000,
    HAS_POLY = 0x1000000,
    HAS_LABEL = 0x2000000,
    HAS_RDEX = 0x4000000,
};

struct DataRoot {
    const char* path;
    uint32_t flags;
};

// One listed map-patch table.
struct PatchEntry {
    uint8_t setTag;
    uint8_t number; // 0..15
    uint8_t kind;   // 'A' 1 .. 'F' 6
    char letter;
    uint32_t memory; // bytes the open table needs
    TableHandle* table;
};

struct LayerFileRecord {
    uint8_t dataSet; // 255: an optional display file
    uint8_t role;
    const uint8_t* header;
    Stream* file;
    CellIndexCache index; // its first 256 bytes are the file's block table
};

// A record-size hook reads at most the first RECORD_HEAD_BYTES of the item; the record walk hands
// it only items whose head lies inside the unit and gives back only a next item of at least
// RECORD_MIN_BYTES, the smallest record, inside it (so a walk of a whole unit never stops short).
constexpr uint32_t RECORD_HEAD_BYTES = 12;
constexpr uint32_t RECORD_MIN_BYTES = 8;
using RecordSizeFn = int32_t (*)(int32_t layer, int32_t itemKind, const uint8_t* item);
using UnitFixupFn = void (*)(int32_t layer, CellUnitView* view);
using TrafficSizeFn = int32_t (*)(NavContext* nav, int32_t cell, const uint8_t* header,
                                  int32_t dataSet);
using TrafficFillFn = int32_t (*)(NavContext* nav, int32_t cell, uint8_t* unit, int32_t capacity,
                                  int32_t* size);
using MapLockFn = int32_t (*)(uint32_t handle);

struct LevelScale {
    int32_t scaleX;
    int32_t scaleY;
    int32_t shift;
};

struct MapInstance {
    uint32_t bufferSize;
    DataRoot roots[4];
    const char* rootPaths[8];
    char separator[4];
    char pathPool[MAP_PATH_POOL_BYTES];
    uint32_t rootState; // 0..7 extra sets, 8..15 registered roots, 16..19 paths, 20..31 free
    uint16_t patchCount;
    uint16_t layerFileCount;
    uint32_t searchBlockSize;
    uint32_t patchMemory;
    uint8_t mapLockBusy; // only touched atomically
    uint8_t unitTableChanges;
    uint8_t opened; // once-flag of OpenMapInstance
    uint32_t useCounter;
    uint8_t patchOptionCD, patchOptionAB, patchOptionEF;
    CellUnitEntry* unitTable;
    uint32_t unitCapacity;
    uint32_t unitCount;
    uint32_t* rankList;
    uint32_t* sortedIndex;
    uint32_t sortedCount;
    LevelScale* levelScales; // levels 0..7
    uint8_t* searchWindow;
    uint8_t* searchBlock;
    uint8_t* headers;
    Stream** fileHandles;
    PatchEntry* patches;
    uint32_t patchListLength;
    LayerFileRecord* layerFiles;
    MemPool* pool;
    uint32_t poolSize;
    LayerFileRecord *fileRole0, *fileRole1x, *fileRole2x, *fileRole4x, *fileRole9, *fileRole2,
        *fileRole1, *fileRole4, *fileRole3;
    RecordSizeFn renderRecordSize, roadRecordSize, searchRecordSize;
    UnitFixupFn roadUnitFixup;
    void* updateTable;
    uint32_t updateTableSize;
    uint16_t updateTableValid;
    uint16_t roadLoad; // 1 while layers 4 or 5 load
    TrafficSizeFn trafficUnitSize;
    TrafficFillFn trafficUnitFill;
    char pathBuffer[MAP_PATH_BUFFER_BYTES];
    void* decompressedUnits;
    uint32_t lockHandle;
    MapLockFn lockFn, unlockFn;
    uint8_t has3dData;
    uint8_t hasOptionalFiles;
    uint8_t scaleLevelMode;
    LayerFileRecord *roadDisplayFile, *labelFile, *polyFile;
    NavContext* nav;
    uint32_t openResult; // why the open left the set empty (0 when it did not)
    uint8_t headerRead;  // 1 when NAVIMAP.PXD's header was read
    uint8_t* workArea;   // first byte after the record
    CellCacheFigures cacheFigures;
    // The search engine's (search/index/): the open index file and its work area (in the pool),
    // whether province i of the district file has a POI or crossing index (bits 0..31 and
    // 32..63), which index is open (0 none, 1 POI, 2 crossing), the running search's claim and
    // the request to stop it (both only touched atomically: a search runs in a worker while
    // the main thread cancels or closes), the once-flag of the module's set-up, whether the
    // current query lies in Hong Kong or Macao, and the initials pair index file.
    Stream* searchFile;
    void* searchArea;
    uint32_t provinceMaskLow, provinceMaskHigh;
    uint8_t searchMode;
    uint8_t searchBusy;   // only touched atomically
    uint8_t searchCancel; // only touched atomically
    uint8_t searchModuleReady;
    uint8_t districtTableRead; // the district table (slot 2016) was read into searchBlock
    uint32_t traditionalRegion;
    Stream* pairIndexFile;
    // Installed by the search module: closes its index before the instance goes.
    void (*closeSearch)();
    // The 3D model table NAVI3DML (its handle in the map pool from MapAlloc while it is open:
    // a unit without the 3D view gives no memory to it), the selector pair its records are read
    // with, whether it is open, the texture count of the last mesh unit loaded, and the flag the
    // loader sets when the unit table moved while a model unit loaded.
    TableHandle* modelTable;
    int32_t modelSelector[2];
    uint8_t modelTableOpen;
    uint8_t unitsMoved;
    uint16_t modelTextureCount;
};

// The instance start-up registered (null before InitMapDatabase).
MapInstance* GetMapInstance();

int32_t InitMapDatabase(NavContext* nav);
const char* SetDataPaths(MapInstance* instance, const char* path, int32_t index);
void ClearDataRoots(MapInstance* instance);
void SetMapDatabaseOptions(uint8_t cd, uint8_t ab, uint8_t ef);
void OpenMapInstance(MapInstance* instance);
// Closes the data set and gives the pool back; logs the cache's figures (CellCacheFigures) and
// any unit reference still held.
int32_t FreeMapDatabase();
// The cache's figures so far (zero before InitMapDatabase).
void GetCellCacheFigures(CellCacheFigures* out);
int32_t GetMapDataInfo(const char** info);
int32_t GetMapDefaultPosition(int32_t* x, int32_t* y);
int32_t IsMapTextNarrow();
int32_t GetMapTextScript();
int32_t HasOptionalLayerFiles();
int32_t SetScaleLevelMode(int32_t mode);
int32_t GetScaleLevelMode();
uint32_t GetDataFileHeaderWord();
uint32_t GetPoolSize();
int32_t GetPatchCount();
int32_t GetPatchName(int32_t index, char* dest);
const uint8_t* GetDataSetHeader(const MapInstance* instance, int32_t set);
int32_t GetBlockCodingMethod(const MapInstance* instance, int32_t set);
Stream* OpenDirectoryFile(MapInstance* instance, int32_t set, int32_t fileId, uint32_t* size,
                          int32_t kind);
// The layer file that serves a role (null when absent).
LayerFileRecord* LayerFileForRole(const MapInstance* instance, int32_t role);
// Steps of the open sequence (mapdb/map_open.cpp).
void LayoutMapMemory(MapInstance* instance);
void ComputeLevelScales(MapInstance* instance);
int32_t OpenLayerFiles(MapInstance* instance);
// Low 16 bits of the sum of the 512 sampled bytes of a file of the given size; -1 unreadable.
int32_t SampledFileSum(Stream* file, uint32_t size);
// The directory entry of a file id in a header: its index, -1 when absent.
int32_t FindDirectoryEntry(const uint8_t* header, int32_t fileId);

int32_t EnterMapLock(MapInstance* instance);
int32_t LeaveMapLock(MapInstance* instance);
int32_t SetMapLockCallbacks(uint32_t handle, MapLockFn lockFn, MapLockFn unlockFn);

void* MapAlloc(uint32_t size);
int32_t MapFree(void* pointer);
// A block for a record with 8-byte fields: the pool's blocks are 4-byte aligned, so the record
// starts at the first 8-byte boundary of a block 4 bytes larger, and *block (what MapFree takes
// back) is that block. Null, and *block too, when the pool has no room.
void* MapAllocAligned8(uint32_t size, void** block);
// The same for a record its owners give back by its own address (a table handle):
// MapFreeRecord8 finds the pool's block again by the offset kept in the 4 bytes in front of the
// record. Null when the pool has no room.
void* MapAllocRecord8(uint32_t size);
int32_t MapFreeRecord8(void* record);
// The pool's free room (what it can hand out without pushing out a unit), 0 without a pool.
uint32_t MapPoolFreeRoom();
