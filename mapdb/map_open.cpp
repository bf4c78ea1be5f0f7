// The lazy open of the data set: work-area layout, directory, checks and layer files.
#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"

#include <zlib.h>

#include <cstring>

namespace {

// The packed check block may be at most this long, which is also the size of the work buffer
// CheckHeader takes for it.
constexpr uint32_t kCheckBlockMax = 1024;
constexpr uint32_t kCheckBlockBytes = 16; // {CRC-32; "NMCK"; 1; 0}
// The checksum covers the header bytes before HDR_CHECK_LENGTH (2040), so the length and offset
// that locate the check block are not part of the sum.
constexpr uint32_t kCheckedBytes = 2040;

// What the directory scan finds before any work area is carved. LayoutMapMemory needs the file
// count and the search block size first, because both decide how much room is taken.
struct DirectoryScan {
    uint32_t presence = 0;
    uint32_t files = 0;
    uint32_t searchBlockSize = 0;
    uint8_t labelVariant = 0;
};

// The file is opened only to see that it can be and is closed at once; OpenLayerFiles opens it
// again later. Each call overwrites the instance's shared path buffer.
bool FileOpens(MapInstance* instance, const char* name) {
    Stream* s = OpenDataFile(name, "rb", instance->roots[0].path, instance->separator,
                             instance->pathBuffer);
    if (s == nullptr) return false;
    FileClose(s);
    return true;
}

// A role slot's file counts when its directory entry exists and the file opens.
bool SlotFileOpens(MapInstance* instance, const uint8_t* header, uint32_t slot, uint32_t* size) {
    int32_t i = FindDirectoryEntry(header, int32_t(GetLe32(header + slot)));
    if (i < 0) return false;
    // A directory entry is 32 bytes, with the file size at +8 and a name of up to 20 bytes at +12.
    // The 21st byte stays zero, so a name that fills its field is still terminated.
    char name[21] = {};
    std::memcpy(name, header + HDR_DIRECTORY + 32 * i + 12, 20);
    if (size != nullptr) *size = GetLe32(header + HDR_DIRECTORY + 32 * i + 8);
    return FileOpens(instance, name);
}

// Fills the scan with the presence bits and the number of layer files that really open. It returns
// false, with nothing counted, when NAVIMAP.PXD cannot be opened or its 2048 header bytes cannot
// be read.
bool ReadNavimapDirectory(MapInstance* instance, uint8_t* header, DirectoryScan* scan) {
    Stream* s = OpenDataFile("NAVIMAP.PXD", "rb", instance->roots[0].path, instance->separator,
                             instance->pathBuffer);
    if (s == nullptr) return false;
    int32_t ok = ReadAt(header, s, 0, NAVIMAP_HEADER_BYTES);
    FileClose(s);
    if (!ok) return false;
    if (FileOpens(instance, "NAVIPOLY.PXD")) scan->presence |= HAS_POLY, scan->files++;
    if (FileOpens(instance, "NAVIRDEX.PXD")) scan->presence |= HAS_RDEX, scan->files++;
    const char* labels[4] = {"NAVILBL.PXD", "NAVILBL0.PXD", "NAVILBL1.PXD", "NAVILBL2.PXD"};
    // The first label file that opens wins, so at most one is counted. Its variant goes into bits
    // 27 and 28 of the presence word: variant 2 adds 2 << 27 = 0x10000000, and OpenLayerFiles gets
    // it back with (flags >> 27) & 3.
    for (uint8_t v = 0; v < 4; ++v) {
        if (!FileOpens(instance, labels[v])) continue;
        scan->presence |= HAS_LABEL | (uint32_t(v) << 27);
        scan->labelVariant = v;
        scan->files++;
        break;
    }
    instance->hasOptionalFiles = scan->files != 0;
    // Roles 0, 1 and 13 count only when no display file was found. OpenLayerFiles branches on the
    // same flag, so the records counted here are enough for the files opened there.
    if (!instance->hasOptionalFiles) {
        if (SlotFileOpens(instance, header, SLOT_ROLE0, nullptr))
            scan->presence |= HAS_ROLE0, scan->files++;
        // Role 13 is looked at only when role 1 does not open; the two share one record.
        if (SlotFileOpens(instance, header, SLOT_ROLE1, nullptr))
            scan->presence |= HAS_ROLE1, scan->files++;
        else if (SlotFileOpens(instance, header, SLOT_ROLE13, nullptr))
            scan->presence |= HAS_ROLE13, scan->files++;
    }
    const struct {
        uint32_t slot, bit;
    } rest[4] = {{SLOT_ROLE2, HAS_ROLE2},
                 {SLOT_ROLE4, HAS_ROLE4},
                 {SLOT_ROLE3, HAS_ROLE3},
                 {SLOT_ROLE9, HAS_ROLE9}};
    for (const auto& r : rest)
        if (SlotFileOpens(instance, header, r.slot, nullptr))
            scan->presence |= r.bit, scan->files++;
    // The search file adds no layer record. Only its size is kept, so that a block large enough
    // for it can be carved.
    uint32_t size = 0;
    if (SlotFileOpens(instance, header, SLOT_SEARCH, &size)) scan->searchBlockSize = size;
    return true;
}

// Hands out 8-byte aligned pieces of the work area from front to back. A request that does not fit
// returns null and leaves the position alone, so a later, smaller one can still succeed.
struct Carver {
    uint8_t* next;
    uint8_t* end;
    template <typename T>
    T* Take(uint64_t bytes) {
        // Rounds up to a multiple of 8: an address ending in 0x1003 becomes 0x1008. Rounding can
        // step past the end, so p is compared with end before the difference is taken as an
        // unsigned number.
        uint8_t* p =
            reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(next) + 7) & ~uintptr_t(7));
        if (p > end || bytes > uint64_t(end - p)) return nullptr;
        next = p + bytes;
        return reinterpret_cast<T*>(p);
    }
};

} // namespace

// Works in two passes: first it finds out which files and patch tables exist, then it carves the
// tables sized by those counts. Whatever is left becomes the map pool, so any new table must be
// taken before the pool starts.
void LayoutMapMemory(MapInstance* instance) {
    // Extra data sets: roots 1..3 that differ from root 0 (none is registered in this system).
    uint32_t extra = 0;
    for (int32_t i = 1; i <= 3; ++i)
        if (instance->roots[i].path != nullptr &&
            CompareNameNoCase(instance->roots[i].path, instance->roots[0].path, 0) != 0)
            ++extra;
    // One data set is supported: other roots are read as root 0.
    for (int32_t i = 1; i <= 3; ++i)
        instance->roots[i].path = instance->roots[0].path;
    // Clears the number of extra sets in bits 0..7 and keeps the registered roots and the path
    // count above them.
    instance->rootState &= ~0xFFu;
    (void)extra;

    // The header is read into a local buffer because instance->headers has not been carved yet.
    uint8_t header[NAVIMAP_HEADER_BYTES] = {};
    DirectoryScan scan;
    if (instance->roots[0].path != nullptr && ReadNavimapDirectory(instance, header, &scan)) {
        instance->roots[0].flags = scan.presence;
        instance->layerFileCount = uint16_t(scan.files);
        instance->searchBlockSize = scan.searchBlockSize;
        // Called with a null list, this only asks how many tables there are; the entries are
        // fetched in the second call, below.
        int32_t n = ListPatchTables(instance->roots[0].path, instance->separator[0], nullptr,
                                    MAP_MAX_PATCHES, 0, 0);
        instance->patchCount = uint16_t(n > 0 ? n : 0);
    }

    uint8_t* base = reinterpret_cast<uint8_t*>(instance);
    Carver c{base + sizeof(MapInstance), base + instance->bufferSize};
    instance->workArea = c.next;
    instance->unitTable = c.Take<CellUnitEntry>(sizeof(CellUnitEntry) * UNIT_TABLE_ENTRIES);
    instance->unitCapacity = UNIT_TABLE_ENTRIES;
    instance->rankList = c.Take<uint32_t>(4 * UNIT_TABLE_ENTRIES);
    instance->sortedIndex = c.Take<uint32_t>(4 * UNIT_TABLE_ENTRIES);
    instance->levelScales = c.Take<LevelScale>(sizeof(LevelScale) * 8);
    instance->searchWindow = c.Take<uint8_t>(MAP_SEARCH_WINDOW_BYTES);
    // The search block is optional. If it does not fit, its size is set back to 0 and the layout
    // goes on without it.
    if (instance->searchBlockSize > 0) {
        instance->searchBlock = c.Take<uint8_t>(instance->searchBlockSize);
        if (instance->searchBlock == nullptr) instance->searchBlockSize = 0;
    }
    instance->headers = c.Take<uint8_t>(NAVIMAP_HEADER_BYTES);
    instance->fileHandles = c.Take<Stream*>(sizeof(Stream*) * MAP_FILE_HANDLES);
    if (instance->patchCount > 0) {
        PatchEntry list[MAP_MAX_PATCHES];
        int32_t n = ListPatchTables(instance->roots[0].path, instance->separator[0], list,
                                    MAP_MAX_PATCHES, 0, 0);
        // Each table's need is rounded up to a multiple of 8, so 100 bytes count as 104 and tables
        // placed one after another stay aligned.
        uint64_t memory = 0;
        for (int32_t i = 0; i < n; ++i)
            memory += (list[i].memory + 7) & ~7u;
        // One block holds MAP_MAX_PATCHES entries, however many are in use, plus the room for the
        // open tables. If it does not fit, the set goes on with no patches.
        instance->patches = c.Take<PatchEntry>(sizeof(PatchEntry) * MAP_MAX_PATCHES + memory);
        if (instance->patches == nullptr || n < 1) {
            instance->patchCount = 0;
        } else {
            std::memcpy(instance->patches, list, sizeof(PatchEntry) * size_t(n));
            instance->patchCount = uint16_t(n);
            instance->patchListLength = uint32_t(n);
            instance->patchMemory = uint32_t(memory);
        }
    }
    if (instance->layerFileCount > 0) {
        instance->layerFiles =
            c.Take<LayerFileRecord>(sizeof(LayerFileRecord) * instance->layerFileCount);
        if (instance->layerFiles == nullptr) instance->layerFileCount = 0;
    }
    // The search block, patches and layer records may be missing, but none of these tables may.
    // Without them the counts go to zero and no pool is made, which CheckHeader would answer with
    // out of memory.
    bool fixedFit = instance->unitTable && instance->rankList && instance->sortedIndex &&
                    instance->levelScales && instance->searchWindow && instance->headers &&
                    instance->fileHandles;
    if (!fixedFit) {
        // Too little memory for the tables themselves: an empty set.
        instance->layerFileCount = 0;
        instance->patchCount = 0;
        return;
    }
    // Take does not clear what it hands out, so the handle slots are set to null here.
    std::memset(instance->fileHandles, 0, sizeof(Stream*) * MAP_FILE_HANDLES);
    // A request for 0 bytes only rounds the position up to 8 and returns it, which gives the start
    // of the remaining memory. The pool takes everything from there to the end of the buffer.
    uint8_t* poolStart = c.Take<uint8_t>(0);
    if (poolStart == nullptr) return;
    uint32_t poolSize = uint32_t(base + instance->bufferSize - poolStart);
    if (PoolInit(poolStart, poolSize, MAP_POOL_BLOCKS) == 0) {
        instance->pool = reinterpret_cast<MemPool*>(poolStart);
        instance->poolSize = poolSize;
    }
}

// For each level, finds a fixed-point factor from the 0..65535 coordinates inside a cell to map
// units. The shift grows until the larger side's factor reaches 9000, which keeps precision for
// small cells. A side of 65535 starts at 1.0 and stops at 16384, so shift is 14 and scale is
// 16384; (v * scale) >> shift then gives v back. One side must be above 0, or the loop would not
// end.
void ComputeLevelScales(MapInstance* instance) {
    if (instance->levelScales == nullptr) return;
    for (int32_t level = 0; level <= 7; ++level) {
        int32_t w, h;
        CellSizeAtLevel(level, &w, &h);
        double s = double(w > h ? w : h) / 65535.0;
        int32_t shift = 0;
        while (s < 9000.0) {
            s *= 2;
            ++shift;
        }
        instance->levelScales[level] = LevelScale{int32_t((int64_t(w) << shift) / 65535),
                                                  int32_t((int64_t(h) << shift) / 65535), shift};
    }
}

// Adds up eight windows of 64 bytes: one at the start and seven that end at each seventh of the
// file, the last at its very end. For 700 bytes the windows after the first end at 100, 200 and so
// on to 700. A file under 442 bytes gives -1, because its first seventh ends before byte 64.
int32_t SampledFileSum(Stream* file, uint32_t size) {
    if (file == nullptr || size < 64) return -1;
    uint8_t bytes[64];
    uint32_t sum = 0;
    auto add = [&](uint32_t offset) {
        if (!ReadAt(bytes, file, int32_t(offset), 64)) return false;
        for (uint8_t b : bytes)
            sum += b;
        return true;
    };
    if (!add(0)) return -1;
    for (uint32_t k = 7; k-- > 0;) {
        // The two forms round differently and must both stay, or the sums of large files change.
        // For size 300000006 and k = 6 the first subtracts 257142858, while the second would
        // subtract 257142862.
        uint32_t end =
            size > 300000000u ? size - (size / 7) * k : uint32_t(size - uint64_t(k) * size / 7);
        if (end < 64 || !add(end - 64)) return -1;
    }
    // 512 bytes can add up to 130560, so the sum is cut to the 16 bits that the directory entry
    // stores.
    return int32_t(sum & 0xFFFF);
}

namespace {

// Compares the CRC-32 of the header in memory with the first four bytes of a packed check block
// stored further on in NAVIMAP.PXD. Both buffers come from the pool and go back to it on every
// path after they are taken.
int32_t CheckHeader(MapInstance* instance) {
    const uint8_t* header = instance->headers;
    if (!instance->headerRead) return MAPDB_DATA_ABSENT;
    int32_t method = int8_t(header[HDR_CODING_METHOD]);
    int32_t length = GetLeI32(header + HDR_CHECK_LENGTH);
    int32_t offset = GetLeI32(header + HDR_CHECK_OFFSET);
    // Length and offset are read as signed, so negative values fail here, before the casts to
    // unsigned below. The block must lie after the 2048-byte header.
    if (method != 4 || offset < int32_t(NAVIMAP_HEADER_BYTES) || length < 1 ||
        length > int32_t(kCheckBlockMax))
        return MAPDB_FILE_CHECK_FAILED;
    if (instance->pool == nullptr) return MAPDB_OUT_OF_MEMORY;
    Stream* s = OpenDataFile("NAVIMAP.PXD", "rb", instance->roots[0].path, instance->separator,
                             instance->pathBuffer);
    if (s == nullptr) return MAPDB_DATA_ABSENT;
    int32_t e1 = 0, e2 = 0;
    uint8_t* stage = PoolAlloc(instance->pool, uint32_t(length), 1, FUNC_CHECK_STAGING, &e1);
    uint8_t* work = PoolAlloc(instance->pool, kCheckBlockMax, 1, FUNC_CHECK_WORK, &e2);
    int32_t rc = MAPDB_OUT_OF_MEMORY;
    if (stage != nullptr && work != nullptr) {
        rc = ReadPackedBlock(method, s, offset, work, kCheckBlockBytes, stage, uint32_t(length));
        uint32_t crc = uint32_t(crc32(0L, header, kCheckedBytes));
        // The CRC is written out as little-endian bytes, so the comparison does not depend on the
        // byte order of the machine.
        uint8_t expect[4];
        PutLe32(expect, crc);
        rc = rc == 0 && std::memcmp(work, expect, 4) == 0 ? 0 : MAPDB_FILE_CHECK_FAILED;
    }
    if (work != nullptr) PoolFree(instance->pool, work, FUNC_CHECK_WORK);
    if (stage != nullptr) PoolFree(instance->pool, stage, FUNC_CHECK_STAGING);
    FileClose(s);
    return rc;
}

int32_t CheckDataFile(MapInstance* instance, uint32_t slot) {
    const uint8_t* header = instance->headers;
    int32_t i = FindDirectoryEntry(header, int32_t(GetLe32(header + slot)));
    if (i <= 0) return 0; // absent, or described by the first entry: unchecked
    uint32_t size = 0;
    Stream* s = OpenDirectoryFile(instance, 0, int32_t(GetLe32(header + slot)), &size, 0);
    if (s == nullptr) return 0;
    // An unreadable file gives -1, which can never equal the 16-bit sum at +2 of the entry, so it
    // fails the check too.
    int32_t sum = SampledFileSum(s, size);
    return sum == int32_t(GetLe16(header + HDR_DIRECTORY + 32 * i + 2)) ? 0
                                                                        : MAPDB_FILE_CHECK_FAILED;
}

// Prepares the next free record but does not claim it: the caller raises *used once the file and
// its block table are in place. It returns null when the records counted by LayoutMapMemory are
// used up.
LayerFileRecord* NextRecord(MapInstance* instance, uint32_t* used, uint8_t dataSet, uint8_t role) {
    if (*used >= instance->layerFileCount) return nullptr;
    LayerFileRecord* r = &instance->layerFiles[*used];
    std::memset(r, 0, sizeof *r);
    r->dataSet = dataSet;
    r->role = role;
    r->header = instance->headers;
    ResetCellIndexCache(&r->index);
    return r;
}

// Opens a role slot's file into the next record; null when the file does not open.
LayerFileRecord* OpenSlot(MapInstance* instance, uint32_t* used, uint32_t slot, uint8_t role) {
    const uint8_t* header = instance->headers;
    int32_t fileId = int32_t(GetLe32(header + slot));
    uint32_t size = 0;
    Stream* s = OpenDirectoryFile(instance, 0, fileId, &size, 0);
    if (s == nullptr) return nullptr;
    LayerFileRecord* r = NextRecord(instance, used, 0, role);
    if (r == nullptr) return nullptr;
    r->file = s;
    uint32_t tableOffset = GetLe32(header + slot + 4);
    // A table that cannot be read leaves the record with no levels (every lookup absent).
    if (tableOffset % 4 != 0 ||
        !ReadAt(r->index.blockTable, s, int32_t(tableOffset), INDEX_BLOCK_TABLE_BYTES))
        std::memset(r->index.blockTable, 0, INDEX_BLOCK_TABLE_BYTES);
    ++*used;
    return r;
}

LayerFileRecord* OpenOptional(MapInstance* instance, uint32_t* used, const char* name,
                              uint8_t role) {
    Stream* s = OpenDataFile(name, "rb", instance->roots[0].path, instance->separator,
                             instance->pathBuffer);
    if (s == nullptr) return nullptr;
    LayerFileRecord* r = NextRecord(instance, used, 255, role);
    if (r == nullptr) {
        FileClose(s);
        return nullptr;
    }
    r->file = s;
    // Display files keep their block table at the fixed offset 64; they have no role slot that
    // could name another place.
    if (!ReadAt(r->index.blockTable, s, 64, INDEX_BLOCK_TABLE_BYTES))
        std::memset(r->index.blockTable, 0, INDEX_BLOCK_TABLE_BYTES);
    ++*used;
    return r;
}

} // namespace

// The header check must come first, since the format byte, the slots and the directory used
// afterwards are all read from that header. Any failure returns before a layer record is filled.
int32_t OpenLayerFiles(MapInstance* instance) {
    if (instance->headers == nullptr) return MAPDB_OUT_OF_MEMORY;
    int32_t rc = CheckHeader(instance);
    if (rc != 0) return rc;
    if (instance->headers[HDR_FORMAT] != MAP_FORMAT_BYTE) return MAPDB_FORMAT_UNSUPPORTED;
    // Only the file of role 1, or of role 13 when role 1 has no directory entry, has its sampled
    // sum checked.
    uint32_t roleOneSlot =
        FindDirectoryEntry(instance->headers, int32_t(GetLe32(instance->headers + SLOT_ROLE1))) >= 0
            ? SLOT_ROLE1
            : SLOT_ROLE13;
    rc = CheckDataFile(instance, roleOneSlot);
    if (rc != 0) return rc;
    uint32_t used = 0;
    if (instance->hasOptionalFiles) {
        // Must list the names in the same order as ReadNavimapDirectory, because the variant
        // number in the flags is an index into it.
        static const char* kLabels[4] = {"NAVILBL.PXD", "NAVILBL0.PXD", "NAVILBL1.PXD",
                                         "NAVILBL2.PXD"};
        uint32_t flags = instance->roots[0].flags;
        if (flags & HAS_POLY)
            instance->polyFile = OpenOptional(instance, &used, "NAVIPOLY.PXD", 17);
        if (flags & HAS_RDEX)
            instance->roadDisplayFile = OpenOptional(instance, &used, "NAVIRDEX.PXD", 19);
        if (flags & HAS_LABEL)
            instance->labelFile = OpenOptional(instance, &used, kLabels[(flags >> 27) & 3], 18);
    } else {
        instance->fileRole0 = OpenSlot(instance, &used, SLOT_ROLE0, 0);
        LayerFileRecord* r = OpenSlot(instance, &used, SLOT_ROLE1, 1);
        if (r == nullptr) r = OpenSlot(instance, &used, SLOT_ROLE13, 13);
        instance->fileRole1 = instance->fileRole1x = r;
    }
    // The paired pointers refer to one and the same record, and both are null when the file is
    // absent.
    instance->fileRole2 = instance->fileRole2x = OpenSlot(instance, &used, SLOT_ROLE2, 2);
    instance->fileRole4 = instance->fileRole4x = OpenSlot(instance, &used, SLOT_ROLE4, 4);
    instance->fileRole3 = OpenSlot(instance, &used, SLOT_ROLE3, 3);
    instance->fileRole9 = OpenSlot(instance, &used, SLOT_ROLE9, 9);
    // Until now the count was the number of records carved; from here on it is the number of
    // records filled.
    instance->layerFileCount = uint16_t(used);
    return 0;
}
