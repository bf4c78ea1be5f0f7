/*
 * Holds the one map database instance: set up by InitMapDatabase in memory the navigation context
 * supplies, opened by the first call that needs map data, and torn down by FreeMapDatabase.
 * Opening lays out memory, reads the main header, then opens the layer files and the patch tables.
 * Later calls find headers and directory files through that state, and the allocation functions
 * hand out pool blocks under the map lock. Initialisation must come first, and no other call may
 * be running during teardown, which drops the instance pointer and the pool without a lock.
 */
#include "mapdb/map_instance.h"

#include "platform/debuglog.h"
#include "mapdb/picture_store.h"

#include "core/navcontext.h"
#include "platform/le_bytes.h"
#include "mapdb/map_blocks.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>

namespace {
MapInstance* s_Instance;
std::mutex s_OpenMutex; // the once-flag's slow path: a second thread waits for the first
} // namespace

MapInstance* GetMapInstance() {
    return s_Instance;
}

void ClearDataRoots(MapInstance* instance) {
    std::memset(instance->roots, 0, sizeof instance->roots);
    std::memset(instance->rootPaths, 0, sizeof instance->rootPaths);
    // The word packs several fields: the low byte is non-zero when there are several data sets,
    // bits 8, 10, 12 and 14 mark roots 0 to 3 as set, bits 16 to 19 count the stored paths, and
    // the bits from 20 up hold the free bytes of the path pool.
    instance->rootState = MAP_PATH_POOL_FREE << 20;
}

// Stores each distinct path once, so roots with equal text share one pointer into the instance's
// pool. Returns null on a bad argument or when the path slots or the pool are full, and then
// leaves the roots unchanged.
const char* SetDataPaths(MapInstance* instance, const char* path, int32_t index) {
    if (instance == nullptr || path == nullptr || index < 0 || index > 3) return nullptr;
    uint32_t stored = (instance->rootState >> 16) & 0xF;
    const char* text = nullptr;
    for (uint32_t i = 0; i < stored && i < 8; ++i)
        if (std::strcmp(instance->rootPaths[i], path) == 0) text = instance->rootPaths[i];
    if (text == nullptr) {
        uint32_t free = instance->rootState >> 20;
        uint32_t used = MAP_PATH_POOL_FREE - free;
        // The terminator counts too: "/maps" takes 6 bytes, and the next path starts right behind
        // them.
        size_t need = std::strlen(path) + 1;
        if (stored >= 8 || need > free) return nullptr; // never past the pool
        char* dest = instance->pathPool + used;
        std::memcpy(dest, path, need);
        instance->rootPaths[stored] = dest;
        // The first path stored decides the separator for all roots: a slash anywhere in it
        // selects "/", otherwise a backslash is used.
        if (stored == 0) std::strcpy(instance->separator, std::strchr(path, '/') ? "/" : "\\");
        stored++;
        free -= uint32_t(need);
        instance->rootState = (instance->rootState & 0xFFFF) | (stored << 16) | (free << 20);
        text = dest;
    }
    instance->roots[index].path = text;
    instance->rootState |= 1u << (8 + 2 * index);
    // Setting any root from 1 to 3 switches to several data sets, which changes how
    // GetDataSetHeader picks a header.
    if (index >= 1) instance->rootState = (instance->rootState & ~0xFFu) | 3u;
    return text;
}

int32_t InitMapDatabase(NavContext* nav) {
    if (nav == nullptr || nav->mapInstance == nullptr || nav->mapInstanceSize < sizeof(MapInstance))
        return MAPDB_BAD_ARGUMENT;
    MapInstance* instance = nav->mapInstance;
    std::memset(instance, 0, sizeof *instance);
    instance->bufferSize = nav->mapInstanceSize;
    instance->nav = nav;
    // This has to precede SetDataPaths: the cleared instance shows no free bytes in the path pool,
    // so every path would be refused.
    ClearDataRoots(instance);
    SetDataPaths(instance, nav->programFolder, 0);
    instance->patchOptionCD = instance->patchOptionAB = instance->patchOptionEF = 1;
    instance->has3dData = 0;
    instance->scaleLevelMode = 1;
    s_Instance = instance;
    return MAPDB_OK;
}

// Has no effect before InitMapDatabase, which also puts all three options back to 1.
void SetMapDatabaseOptions(uint8_t cd, uint8_t ab, uint8_t ef) {
    if (s_Instance == nullptr) return;
    s_Instance->patchOptionCD = cd;
    s_Instance->patchOptionAB = ab;
    s_Instance->patchOptionEF = ef;
}

// Opens the database once, however many threads ask. Callers that find the flag set skip the
// mutex. The mutex is not recursive and the flag is set last, so nothing run from here may call a
// function that opens the instance, such as MapAlloc.
void OpenMapInstance(MapInstance* instance) {
    if (instance == nullptr) return;
    std::atomic_ref<uint8_t> opened(instance->opened);
    if (opened.load(std::memory_order_acquire) != 0) return;
    std::lock_guard<std::mutex> guard(s_OpenMutex);
    if (opened.load(std::memory_order_relaxed) != 0) return;
    LayoutMapMemory(instance);
    ComputeLevelScales(instance);
    if (instance->headers != nullptr) {
        Stream* s = OpenDataFile("NAVIMAP.PXD", "rb", instance->roots[0].path, instance->separator,
                                 instance->pathBuffer);
        if (s != nullptr) {
            instance->headerRead = uint8_t(ReadAt(instance->headers, s, 0, NAVIMAP_HEADER_BYTES));
            // A partly read header is wiped, so that no field of it is taken for real data.
            if (!instance->headerRead) std::memset(instance->headers, 0, NAVIMAP_HEADER_BYTES);
            FileClose(s);
        }
    }
    int32_t rc = OpenLayerFiles(instance);
    instance->openResult = uint32_t(rc);
    if (rc != 0) {
        for (uint32_t i = 0; i < instance->layerFileCount; ++i)
            std::memset(instance->layerFiles[i].index.blockTable, 0, INDEX_BLOCK_TABLE_BYTES);
    } else if (instance->patches != nullptr && instance->patchCount > 0) {
        // The table handles lie behind the full array of patch entries, each in its own stretch of
        // e.memory bytes.
        uint8_t* area = reinterpret_cast<uint8_t*>(instance->patches + MAP_MAX_PATCHES);
        char path[MAP_PATH_BUFFER_BYTES];
        const char* edition = reinterpret_cast<const char*>(instance->headers + HDR_EDITION);
        for (uint32_t i = 0; i < instance->patchCount; ++i) {
            PatchEntry& e = instance->patches[i];
            auto* handle = reinterpret_cast<TableHandle*>(area);
            // Rounding up keeps the next handle at a multiple of 8 from the start of the area:
            // 1001 bytes advance it by 1008. The step comes before the path is built, so a patch
            // that is skipped still keeps its room.
            area += (e.memory + 7) & ~7u;
            if (BuildPatchPath(instance->roots[0].path, instance->separator[0], edition, e.number,
                               &e.letter, path, sizeof path) < 0)
                continue;
            if (TableOpenReadOnly(path, handle, int32_t(e.memory)) == 0) e.table = handle;
        }
    }
    // Pairs with the acquiring load above: a thread that sees 1 also sees everything written
    // during the open. The flag is set after a failure too, so the open is not retried and
    // openResult keeps the code.
    opened.store(1, std::memory_order_release);
}

// Closes tables and files before the pool is released, because table handles lie in pool memory.
// The instance itself belongs to the navigation context and is not freed here. A second call finds
// no instance and returns 0.
int32_t FreeMapDatabase() {
    MapInstance* instance = s_Instance;
    if (instance == nullptr) return 0;
    // The search's index file and tables live in the pool and the handle it opened.
    if (instance->closeSearch != nullptr) instance->closeSearch();
    if (instance->opened) {
        // Counted while the units are still in place; the result goes into the warning and the
        // cache summary.
        uint32_t lost = CountUnitReferences(instance);
        if (lost != 0)
            std::fprintf(stderr, "map database: %u unit references were never released\n", lost);
        const CellCacheFigures& f = instance->cacheFigures;
        RunLog("cell cache: %u units loaded (%u again after eviction), %u loads served from "
               "the cache, %u evicted, at most %u units (%u bytes) of a %u-byte pool, %u "
               "references held at the end; no room for %u units and %u blocks",
               f.loaded, f.reloaded, f.found, f.evicted, f.peakUnits, f.peakBytes,
               instance->poolSize, lost, f.refusedUnits, f.refusedBlocks);
        for (uint32_t i = 0; i < instance->patchCount && instance->patches != nullptr; ++i) {
            if (instance->patches[i].table != nullptr) TableClose(instance->patches[i].table);
            instance->patches[i].table = nullptr;
        }
        if (instance->modelTable != nullptr && instance->modelTableOpen)
            TableClose(instance->modelTable);
        instance->modelTable = nullptr; // its memory goes with the pool
        instance->modelTableOpen = 0;
        // Tables opened on request live in the pool, which goes with the instance.
        for (void** table : {&instance->updateTable, &instance->decompressedUnits})
            if (*table != nullptr) {
                TableClose(static_cast<TableHandle*>(*table));
                *table = nullptr;
            }
        // These are the streams OpenDirectoryFile keeps open for reuse, so its callers must not
        // close them.
        for (uint32_t i = 0; i < MAP_FILE_HANDLES && instance->fileHandles != nullptr; ++i) {
            if (instance->fileHandles[i] != nullptr) FileClose(instance->fileHandles[i]);
            instance->fileHandles[i] = nullptr;
        }
        // Optional display files are opened outside the handle cache.
        for (LayerFileRecord* r :
             {instance->polyFile, instance->roadDisplayFile, instance->labelFile})
            if (r != nullptr && r->file != nullptr) {
                FileClose(r->file);
                r->file = nullptr;
            }
    }
    ClosePictureStore();
    if (instance->pool != nullptr) PoolRelease(instance->pool);
    s_Instance = nullptr;
    return 0;
}

void GetCellCacheFigures(CellCacheFigures* out) {
    *out = s_Instance != nullptr ? s_Instance->cacheFigures : CellCacheFigures{};
}

// With a single data set, sets 0 and 3 share the one header and 1 and 2 have none. With several,
// the headers lie one behind the other: set 1 is at the start and set 3 two header lengths further
// on.
const uint8_t* GetDataSetHeader(const MapInstance* instance, int32_t set) {
    if (instance == nullptr || instance->headers == nullptr || set < 0 || set > 3) return nullptr;
    bool several = (instance->rootState & 0xFF) != 0;
    if (!several) return set == 0 || set == 3 ? instance->headers : nullptr;
    return instance->headers + NAVIMAP_HEADER_BYTES * uint32_t(set - 1);
}

// The byte is read as signed, and a missing header gives -1. DescrambleBlock leaves a block alone
// for any method outside 1 to 4, so -1 means no descrambling there.
int32_t GetBlockCodingMethod(const MapInstance* instance, int32_t set) {
    const uint8_t* header = GetDataSetHeader(instance, set);
    return header == nullptr ? -1 : int32_t(int8_t(header[HDR_CODING_METHOD]));
}

int32_t GetMapDataInfo(const char** info) {
    if (info == nullptr) return MAPDB_BAD_ARGUMENT;
    *info = nullptr;
    MapInstance* instance = s_Instance;
    if (instance == nullptr) return MAPDB_DATA_ABSENT;
    OpenMapInstance(instance);
    // Without a readable NAVIMAP.PXD there is no map data to describe.
    if (instance->headers == nullptr || !instance->headerRead) return MAPDB_DATA_ABSENT;
    *info = reinterpret_cast<const char*>(instance->headers + HDR_EDITION);
    return MAPDB_OK;
}

// Returns 0 in every case; -1 in both outputs tells the caller that there was no instance or no
// header memory. Either pointer may be null.
int32_t GetMapDefaultPosition(int32_t* x, int32_t* y) {
    if (x != nullptr) *x = -1;
    if (y != nullptr) *y = -1;
    MapInstance* instance = s_Instance;
    if (instance == nullptr) return 0;
    OpenMapInstance(instance);
    if (instance->headers == nullptr) return 0;
    if (x != nullptr) *x = GetLeI32(instance->headers + HDR_DEFAULT_X);
    if (y != nullptr) *y = GetLeI32(instance->headers + HDR_DEFAULT_Y);
    return 0;
}

int32_t IsMapTextNarrow() {
    return 0;
}
int32_t GetMapTextScript() {
    return 1;
}
// Does not open the database, so the answer is 0 until an open has filled it in.
int32_t HasOptionalLayerFiles() {
    return s_Instance != nullptr ? s_Instance->hasOptionalFiles : 0;
}
int32_t SetScaleLevelMode(int32_t mode) {
    if (mode != 0 && mode != 1) return MAPDB_BAD_ARGUMENT;
    if (s_Instance != nullptr) s_Instance->scaleLevelMode = uint8_t(mode);
    return 0;
}
int32_t GetScaleLevelMode() {
    // Without an instance the answer is 1, the same mode InitMapDatabase sets.
    return s_Instance != nullptr ? s_Instance->scaleLevelMode : 1;
}
uint32_t GetPoolSize() {
    return s_Instance != nullptr ? s_Instance->poolSize : 0;
}

// Reads the little-endian word at byte 8 of the role 4 file. A missing file or a failed read gives
// 0, which a caller cannot tell from a stored 0.
uint32_t GetDataFileHeaderWord() {
    MapInstance* instance = s_Instance;
    if (instance == nullptr) return 0;
    OpenMapInstance(instance);
    LayerFileRecord* r = instance->fileRole4;
    uint8_t word[4];
    if (r == nullptr || r->file == nullptr || !ReadAt(word, r->file, 8, 4)) return 0;
    return GetLe32(word);
}

int32_t GetPatchCount() {
    if (s_Instance == nullptr) return -1;
    OpenMapInstance(s_Instance); // the tables are listed by the open
    return int32_t(s_Instance->patchCount);
}

// Counts from the end of the list: with three patches, index 0 names entry 2 and index 2 names
// entry 0. dest needs room for 8 bytes including the terminator, and is left empty when 0 is
// returned for a bad index.
int32_t GetPatchName(int32_t index, char* dest) {
    if (dest != nullptr) dest[0] = 0;
    MapInstance* instance = s_Instance;
    if (instance != nullptr) OpenMapInstance(instance);
    if (instance == nullptr || instance->patches == nullptr || index < 0 ||
        index >= int32_t(instance->patchCount))
        return 0;
    const PatchEntry& e = instance->patches[instance->patchCount - 1 - uint32_t(index)];
    if (dest != nullptr) std::snprintf(dest, 8, "%c%d", e.letter, int(e.number));
    return e.number;
}

int32_t FindDirectoryEntry(const uint8_t* header, int32_t fileId) {
    if (header == nullptr || fileId < 1) return -1;
    int32_t count = GetLeI16(header + HDR_DIRECTORY_COUNT);
    // The count comes from the file, so it is capped at the directory's fixed size; a negative one
    // makes the loop find nothing.
    if (count > int32_t(MAP_DIRECTORY_ENTRIES)) count = MAP_DIRECTORY_ENTRIES;
    for (int32_t i = 0; i < count; ++i)
        if (GetLe16(header + HDR_DIRECTORY + 32 * i) == uint16_t(fileId)) return i;
    return -1;
}

// Looks the file up in the set's directory and opens it on first use. *size comes from the
// directory entry, not from the file, and is filled in even when the open then fails.
Stream* OpenDirectoryFile(MapInstance* instance, int32_t set, int32_t fileId, uint32_t* size,
                          int32_t kind) {
    if (size != nullptr) *size = 0;
    const uint8_t* header = GetDataSetHeader(instance, set);
    int32_t i = FindDirectoryEntry(header, fileId);
    if (i < 0) return nullptr;
    const uint8_t* entry = header + HDR_DIRECTORY + 32 * i;
    if (size != nullptr) *size = GetLe32(entry + 8);
    if (instance->fileHandles != nullptr && instance->fileHandles[i] != nullptr)
        return instance->fileHandles[i];
    // The name field may use all 20 bytes without a terminator; the extra zero byte supplies it.
    char name[21] = {};
    std::memcpy(name, entry + 12, 20);
    const char* root = instance->roots[set == 3 ? 3 : 0].path;
    Stream* s = OpenDataFile(name, "rb", root, instance->separator, instance->pathBuffer);
    // Kind 10 may be stored under other names, so two fixed ones are tried in turn after the
    // directory's own.
    if (s == nullptr && kind == 10)
        s = OpenDataFile("NaviDistr3.PXD", "rb", root, instance->separator, instance->pathBuffer);
    if (s == nullptr && kind == 10)
        s = OpenDataFile("NaviDistrict.PXD", "rb", root, instance->separator, instance->pathBuffer);
    if (s != nullptr && instance->fileHandles != nullptr) instance->fileHandles[i] = s;
    return s;
}

LayerFileRecord* LayerFileForRole(const MapInstance* instance, int32_t role) {
    if (instance == nullptr) return nullptr;
    switch (role) {
    case 0:
        return instance->fileRole0;
    case 1:
        return instance->fileRole1;
    case 2:
        return instance->fileRole2;
    case 3:
        return instance->fileRole3;
    case 4:
        return instance->fileRole4;
    case 9:
        return instance->fileRole9;
    default:
        return nullptr;
    }
}

// Takes the host's lock if callbacks are installed, otherwise the built-in spin lock with a
// timeout. Anything but 0 means the lock is not held, so the caller must neither touch the pool
// nor call LeaveMapLock.
int32_t EnterMapLock(MapInstance* instance) {
    if (instance == nullptr) return MAPDB_DATA_ABSENT;
    if (instance->lockFn != nullptr)
        return instance->lockFn(instance->lockHandle) == 0 ? 0 : MAPDB_LOCK_CALLBACK_FAILED;
    return TakeSpinLock8(&instance->mapLockBusy, 0, MAPDB_MAP_LOCK_TIMEOUT);
}

int32_t LeaveMapLock(MapInstance* instance) {
    if (instance == nullptr) return MAPDB_DATA_ABSENT;
    if (instance->unlockFn != nullptr)
        return instance->unlockFn(instance->lockHandle) == 0 ? 0 : MAPDB_LOCK_CALLBACK_FAILED;
    DropSpinLock8(&instance->mapLockBusy);
    return 0;
}

// Both callbacks return 0 for success. Install them while nobody holds the map lock: LeaveMapLock
// chooses by what is installed at that moment, so a change in between would release a different
// lock from the one taken.
int32_t SetMapLockCallbacks(uint32_t handle, MapLockFn lockFn, MapLockFn unlockFn) {
    if (handle == 0 || lockFn == nullptr || unlockFn == nullptr || s_Instance == nullptr)
        return MAPDB_LOCK_CALLBACK_FAILED;
    s_Instance->lockHandle = handle;
    s_Instance->lockFn = lockFn;
    s_Instance->unlockFn = unlockFn;
    return 0;
}

// The instance is opened before the lock is taken, and room is made and the block allocated under
// one hold of the lock, so that no other thread can take that room in between. A failed request of
// size 0 is not counted as refused.
void* MapAlloc(uint32_t size) {
    MapInstance* instance = s_Instance;
    if (instance == nullptr) return nullptr;
    OpenMapInstance(instance);
    if (instance->pool == nullptr || EnterMapLock(instance) != 0) return nullptr;
    void* block = nullptr;
    if (EnsurePoolRoom(instance, size)) {
        int32_t error = 0;
        block = PoolAlloc(instance->pool, size, 1, FUNC_ENGINE, &error);
    }
    if (block == nullptr && size > 0) instance->cacheFigures.refusedBlocks++;
    LeaveMapLock(instance);
    return block;
}

// Four spare bytes are enough when blocks start at multiples of 4: a block at 0x1004 gives 0x1008,
// one at 0x1000 is used as it is. MapFree needs the address left in *block, not the aligned one
// returned.
void* MapAllocAligned8(uint32_t size, void** block) {
    *block = size <= UINT32_MAX - 4 ? MapAlloc(size + 4) : nullptr;
    if (*block == nullptr) return nullptr;
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(*block) + 7) & ~uintptr_t(7));
}

// Like MapAllocAligned8, but the record remembers its own block. At least 4 bytes stay free in
// front of it for the distance back: a block at 0x1000 gives a record at 0x1008 with distance 8,
// and one at 0x1004 gives 0x1008 with distance 4.
void* MapAllocRecord8(uint32_t size) {
    auto* block = static_cast<uint8_t*>(size <= UINT32_MAX - 8 ? MapAlloc(size + 8) : nullptr);
    if (block == nullptr) return nullptr;
    auto* record =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 11) & ~uintptr_t(7));
    PutLe32(record - 4, uint32_t(record - block));
    return record;
}

// Accepts only pointers from MapAllocRecord8, as it trusts the word in front of the record to find
// the block.
int32_t MapFreeRecord8(void* record) {
    if (record == nullptr) return MAPDB_NOT_IN_POOL;
    auto* r = static_cast<uint8_t*>(record);
    return MapFree(r - GetLe32(r - 4));
}

// The figure may be out of date as soon as the lock is released, so a MapAlloc of that size can
// still fail. It does not open the database and gives 0 before that.
uint32_t MapPoolFreeRoom() {
    MapInstance* instance = s_Instance;
    if (instance == nullptr || instance->pool == nullptr || EnterMapLock(instance) != 0) return 0;
    const int32_t gap = PoolGapSize(instance->pool);
    LeaveMapLock(instance);
    return uint32_t(std::max(gap, 0));
}

// Returns the lock's error without freeing anything when the lock cannot be taken; the block then
// still belongs to the caller.
int32_t MapFree(void* pointer) {
    MapInstance* instance = s_Instance;
    if (instance == nullptr || instance->pool == nullptr) return MAPDB_NOT_IN_POOL;
    int32_t rc = EnterMapLock(instance);
    if (rc != 0) return rc;
    rc = PoolFree(instance->pool, pointer, FUNC_ENGINE);
    LeaveMapLock(instance);
    return rc;
}
