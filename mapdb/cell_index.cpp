/*
 * Finds where a map cell's data lies in a layer file, and tells which cells hold data, by reading
 * the file's index step by step into a CellIndexCache. Level 2 goes from its level record to the
 * top directory, then to the page table of one top cell, then to a page; levels 3 to 7 go from the
 * level record straight to a page table. Level-1 cells have no pages: a divided level-2 cell
 * points to a table of its sixteen sub-cells. The cache holds one item per step, so the steps must
 * run in order, and reloading one makes those after it stale. Patches and other overlays are asked
 * before the index.
 */
#include "mapdb/cell_index.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_overlays.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"

#include <algorithm>
#include <cstring>

// Only keys, counts and positions are reset. The block table and the buffers keep their bytes,
// which no longer count because -1 keys and zero counts mean nothing is loaded.
void ResetCellIndexCache(CellIndexCache* cache) {
    cache->level = cache->topKey = cache->pageKey = cache->subCellOffset = -1;
    cache->directoryCount = cache->pageTableCount = 0;
    cache->pageRecord = -1;
    cache->pageBytes = cache->subCellBytes = 0;
    cache->pageX0 = cache->pageY0 = 0;
    cache->cellColumns = cache->cellRows = cache->subBlocks = 0;
    cache->walkRow = -1;
    cache->walkColumn = 0;
    cache->walkOffset = 0;
}

namespace {

// Forgets the page but keeps the level, the top key and the page table, so another page can be
// found without reading those again. The sub-cell table and the walk go too, as both belong to the
// page.
void ClearPage(CellIndexCache* cache) {
    cache->pageKey = -1;
    cache->pageRecord = -1;
    cache->pageBytes = 0;
    cache->subCellOffset = -1;
    cache->walkRow = -1;
}

// The level record of a grid level in the block table, null when none.
const uint8_t* FindLevelRecord(const CellIndexCache* cache, int32_t level) {
    int32_t count = GetLeI32(cache->blockTable);
    // There are seven grid levels, so a count outside 0..7 is taken as an empty table instead of
    // steering the loop.
    if (count < 0 || count > 7) count = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = cache->blockTable + 4 + INDEX_LEVEL_RECORD_BYTES * i;
        if (GetLeI16(r) == level) return r;
    }
    return nullptr;
}

int32_t ReadLevel(CellIndexCache* cache, Stream* file, int32_t level) {
    // Everything that hangs on the level is dropped before anything can fail, so an early return
    // leaves an empty cache and the next load tries again.
    cache->level = cache->topKey = -1;
    cache->directoryCount = cache->pageTableCount = 0;
    ClearPage(cache);
    const uint8_t* r = FindLevelRecord(cache, level);
    if (r == nullptr) return MAPDB_DATA_ABSENT;
    int32_t count = GetLeI16(r + 2);
    int32_t offset = GetLeI32(r + 8);
    int32_t size = GetLeI32(r + 12);
    uint32_t room = level == 2 ? INDEX_TOP_DIRECTORY_BYTES : INDEX_PAGE_TABLE_BYTES;
    // A table larger than its room is absent, never read past the room.
    if (offset <= 0 || size <= 0 || uint32_t(size) > room) return MAPDB_DATA_ABSENT;
    // Level 2 has a directory of top cells in between; for the other levels the same record points
    // directly to the page table.
    uint8_t* dest = level == 2 ? cache->topDirectory : cache->pageTable;
    if (!ReadAt(dest, file, offset, uint32_t(size))) return MAPDB_SHORT_BLOCK_READ;
    // The record count is cut to what the bytes read can hold, so later scans do not run into
    // bytes left from an earlier, longer table.
    int32_t fits = size / int32_t(INDEX_DIRECTORY_RECORD_BYTES);
    if (count < 0) count = 0;
    if (count > fits) count = fits;
    if (level == 2)
        cache->directoryCount = count;
    else
        cache->pageTableCount = count;
    // Set last: LoadCellIndexPage skips this read when the level matches, so it may match only
    // after a full success.
    cache->level = level;
    return MAPDB_OK;
}

// Swaps in the page table of one top cell of level 2. ReadLevel must have filled the top directory
// first. The old table is dropped at once, so after a failure topKey is -1 and no page can be
// found through it.
int32_t ReadTopCell(CellIndexCache* cache, Stream* file, int32_t topKey) {
    cache->topKey = -1;
    cache->pageTableCount = 0;
    const uint8_t* found = nullptr;
    for (int32_t i = 0; i < cache->directoryCount; ++i) {
        const uint8_t* r = cache->topDirectory + INDEX_DIRECTORY_RECORD_BYTES * i;
        // The scan does not stop at a match, so of several records with the same key the last one
        // counts.
        if (int32_t(GetLe32(r)) == topKey) found = r;
    }
    if (found == nullptr) return MAPDB_DATA_ABSENT;
    int32_t offset = GetLeI32(found + 28);
    int32_t size = GetLeI32(found + 32);
    if (offset < 1 || size < 1 || uint32_t(size) > INDEX_PAGE_TABLE_BYTES) return MAPDB_DATA_ABSENT;
    // The page count comes from the first record and must fit both the room and the read.
    int32_t count =
        int32_t(GetLeI16(cache->topDirectory + 20)) * GetLeI16(cache->topDirectory + 22);
    if (count < 0 || int64_t(count) * INDEX_PAGE_RECORD_BYTES > size) return MAPDB_BAD_FORMAT;
    if (!ReadAt(cache->pageTable, file, offset, uint32_t(size))) return MAPDB_BAD_FORMAT;
    cache->pageTableCount = count;
    cache->topKey = topKey;
    return MAPDB_OK;
}

// Reads a page through the page table now loaded and takes its corner, columns, rows and
// sub-blocks from the table record. Callers run ClearPage first: on failure the old pageKey is not
// reset here, and it would then stand beside the new page's geometry.
int32_t ReadPage(CellIndexCache* cache, Stream* file, int32_t pageKey) {
    cache->walkRow = -1; // the walk was through other bytes
    const uint8_t* found = nullptr;
    int32_t index = -1;
    for (int32_t i = 0; i < cache->pageTableCount; ++i) {
        const uint8_t* r = cache->pageTable + INDEX_PAGE_RECORD_BYTES * i;
        if (int32_t(GetLe32(r)) == pageKey) {
            found = r;
            index = i;
            break;
        }
    }
    if (found == nullptr) return MAPDB_DATA_ABSENT;
    cache->pageRecord = index;
    cache->pageX0 = GetLeI32(found + 4);
    cache->pageY0 = GetLeI32(found + 8);
    cache->cellColumns = GetLeI16(found + 20);
    cache->cellRows = GetLeI16(found + 22);
    cache->subBlocks = found[24];
    int32_t offset = GetLeI32(found + 28);
    int32_t size = GetLeI32(found + 32);
    if (offset < 1 || size < 1 || uint32_t(size) > INDEX_PAGE_BYTES) return MAPDB_DATA_ABSENT;
    if (!ReadAt(cache->page, file, offset, uint32_t(size))) return MAPDB_BAD_FORMAT;
    cache->pageBytes = uint32_t(size);
    // Set only after the bytes are in, since the lookups take any key but -1 as a usable page.
    cache->pageKey = pageKey;
    return MAPDB_OK;
}

// Stored size as offsets count it: a sub-cell table is stored as long as it inflates.
uint32_t StoredForOffset(uint32_t stored, uint32_t inflated) {
    return (stored & INDEX_DIVIDED_FLAG) ? inflated : stored;
}

// Fills entry from the sub-block sizes at cell (sizes inside the read bytes).
void FillEntry(const uint8_t* sizes, int32_t subBlocks, uint32_t offset, CellIndexEntry* entry) {
    // Example: offset 1000, two sub-blocks, the first stored in 200 bytes, the second flagged as
    // divided with inflated size 264. The first keeps 200, and the sub-cell table is placed at
    // 1200 with length 264.
    entry->offset = int32_t(offset);
    uint32_t at = offset;
    for (int32_t s = 0; s < subBlocks; ++s) {
        uint32_t stored = GetLe32(sizes + 8 * s);
        uint32_t inflated = GetLe32(sizes + 8 * s + 4);
        bool last = s == subBlocks - 1;
        // Only the last sub-block can turn the entry into a divided one; on an earlier one the
        // flag bit is just stripped from the size.
        if (last && (stored & INDEX_DIVIDED_FLAG)) {
            entry->divided = 1;
            entry->subCellOffset = int32_t(at);
            entry->subCellInflated = inflated;
            entry->subCellStored = inflated;
            entry->stored[s] = inflated;
            entry->inflated[s] = inflated;
        } else {
            entry->stored[s] = stored & ~INDEX_DIVIDED_FLAG;
            entry->inflated[s] = inflated;
        }
        at += StoredForOffset(stored, inflated);
    }
}

// The rows of the current page that lie inside the bytes read: a lookup in any other fails.
int32_t RowsInPage(const CellIndexCache* cache) {
    const int32_t sb = cache->subBlocks;
    if (cache->pageKey == -1 || sb < 1 || sb > 3 || cache->cellColumns < 1) return 0;
    // Each row is an 8-byte header followed by 8 bytes per sub-block of each column. With 10
    // columns and 2 sub-blocks that is 168 bytes, so a page of 1000 bytes read gives 5 whole rows
    // even if its record claims 8.
    const uint64_t rowBytes = 8 + uint64_t(cache->cellColumns) * uint64_t(sb) * 8;
    const uint64_t rows = cache->pageBytes / rowBytes;
    return int32_t(std::min<uint64_t>(rows, uint64_t(std::max(cache->cellRows, 0))));
}

// Offset 0 could pass for a real place, so -1 stands for none; the zeroed sizes make unused
// sub-blocks count as empty.
void ClearEntry(CellIndexEntry* entry) {
    std::memset(entry, 0, sizeof *entry);
    entry->offset = -1;
    entry->subCellOffset = -1;
}

} // namespace

// Makes the page that covers the cell current, reading only the steps that differ from the last
// call. A hit costs no file access, so neighbouring cells are cheap to look up in turn. The cell's
// place in the page is found afterwards by LookupCellInPage.
int32_t LoadCellIndexPage(MapInstance*, int32_t cell, Stream* file, CellIndexCache* cache) {
    if (cache == nullptr || file == nullptr) return MAPDB_DATA_ABSENT;
    int32_t level = CellLevel(cell);
    if (level < 1) return MAPDB_BAD_ARGUMENT;
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    // The index has no level-1 pages. The south-west corner of a level-1 cell lies inside its
    // level-2 parent, so it leads to the parent's page.
    if (level < 2) level = 2;
    int32_t pageKey = PageKey(level, x0, y0);
    if (cache->level != level) {
        int32_t rc = ReadLevel(cache, file, level);
        if (rc != 0) return rc;
    }
    // Only level 2 is split by top cell; -1 for the other levels is never compared.
    int32_t topKey = level == 2 ? TopKeyAtPoint(x0, y0) : -1;
    if (cache->pageKey == pageKey && cache->pageKey != -1) {
        if (level > 2) return MAPDB_OK;
        return topKey == cache->topKey ? MAPDB_OK : MAPDB_BAD_FORMAT;
    }
    // The old page goes before the next reads, so a failure in either leaves no page instead of
    // the wrong one.
    ClearPage(cache);
    if (level == 2 && topKey != cache->topKey) {
        int32_t rc = ReadTopCell(cache, file, topKey);
        if (rc != 0) return rc;
    }
    int32_t rc = ReadPage(cache, file, pageKey);
    if (rc != 0) return rc;
    return cache->pageKey != -1 ? MAPDB_OK : MAPDB_DATA_ABSENT;
}

// Finds the entry at a place counted from the page's south-west corner. The file stores sizes, not
// offsets, per cell: a cell's offset is the row's base offset plus the sizes of all sub-blocks to
// its west. The entry is cleared first, so on failure it holds no offset.
int32_t LookupCellIndex(CellIndexCache* cache, int32_t column, int32_t row, CellIndexEntry* entry) {
    ClearEntry(entry);
    if (cache == nullptr || cache->pageKey == -1) return MAPDB_DATA_ABSENT;
    if (column < 0 || row < 0 || column >= cache->cellColumns || row >= cache->cellRows)
        return MAPDB_BAD_ARGUMENT;
    int32_t sb = cache->subBlocks;
    if (sb < 1 || sb > 3) return MAPDB_BAD_FORMAT;
    uint64_t rowBytes = 8 + uint64_t(cache->cellColumns) * sb * 8;
    // With rows of 168 bytes, row 3 starts at 504 and needs 672 bytes read. The sums are 64-bit so
    // that they cannot wrap before the check.
    uint64_t rowAt = rowBytes * uint64_t(row);
    // The walk stays inside the page that was read.
    if (rowAt + rowBytes > cache->pageBytes) return MAPDB_BAD_FORMAT;
    const uint8_t* rowHeader = cache->page + rowAt;
    entry->rowWord = GetLe32(rowHeader);
    const uint8_t* sizes = rowHeader + 8;
    // The sizes of the columns before this one, from the row's base offset or from where the
    // last lookup in this row stood (a row of 3,000 columns walked from its start each time
    // made a listing quadratic).
    uint64_t offset = GetLe32(rowHeader + 4);
    int32_t c = 0;
    if (cache->walkRow == row && cache->walkColumn <= column) {
        offset = cache->walkOffset;
        c = cache->walkColumn;
    }
    // A lookup further west than the last one cannot use the remembered position, as the sum only
    // runs eastwards, and starts again from the row's base.
    for (; c < column; ++c)
        for (int32_t s = 0; s < sb; ++s) {
            const uint8_t* e = sizes + (uint64_t(c) * sb + s) * 8;
            offset += StoredForOffset(GetLe32(e), GetLe32(e + 4));
        }
    // The position kept is the start of this column, before its own sizes, so asking for the same
    // column again takes no steps. ReadPage and ClearPage reset walkRow, since the sum holds for
    // one page only.
    cache->walkRow = row;
    cache->walkColumn = column;
    cache->walkOffset = offset;
    if (offset > 0x7FFFFFFF) return MAPDB_BAD_FORMAT;
    FillEntry(sizes + uint64_t(column) * sb * 8, sb, uint32_t(offset), entry);
    return MAPDB_OK;
}

// Finds one of the sixteen level-1 cells in the table of a divided level-2 cell. Offset and length
// come from the entry LookupCellIndex filled, and the sub-block count from the current page, so
// that page must still be loaded.
int32_t LookupSubCellIndex(CellIndexCache* cache, Stream* file, int32_t offset, int32_t length,
                           int32_t column, int32_t row, CellIndexEntry* entry) {
    ClearEntry(entry);
    if (cache == nullptr || file == nullptr) return MAPDB_DATA_ABSENT;
    int32_t sb = cache->subBlocks;
    if (sb < 1 || sb > 3 || column < 0 || column > 3 || row < 0 || row > 3) return MAPDB_BAD_FORMAT;
    // One 8-byte header and sixteen cells: 136 bytes with one sub-block, 392 with three. A shorter
    // table would let the walk run past the bytes read.
    uint32_t need = 8 + 16 * uint32_t(sb) * 8;
    if (length < int32_t(need) || uint32_t(length) > INDEX_SUBCELL_BYTES) return MAPDB_BAD_FORMAT;
    // The table stays loaded between calls, so going through all sixteen sub-cells reads the file
    // once. The offset is dropped before reading so that a failed read is not taken for a hit next
    // time.
    if (cache->subCellOffset != offset || cache->subCellBytes != uint32_t(length)) {
        cache->subCellOffset = -1;
        if (!ReadAt(cache->subCells, file, offset, uint32_t(length))) return MAPDB_BAD_FORMAT;
        cache->subCellOffset = offset;
        cache->subCellBytes = uint32_t(length);
    }
    entry->rowWord = GetLe32(cache->subCells);
    uint64_t at = GetLe32(cache->subCells + 4);
    // Row by row from the south-west: column 2 in row 1 is number 6, so the sizes of six cells are
    // added to the base offset.
    int32_t wanted = row * 4 + column;
    const uint8_t* sizes = cache->subCells + 8;
    for (int32_t i = 0; i < wanted; ++i)
        for (int32_t s = 0; s < sb; ++s) {
            const uint8_t* e = sizes + (uint32_t(i) * sb + s) * 8;
            // Sub-cells are not divided further, so the stored size counts as it is, without the
            // flag bit.
            at += GetLe32(e) & ~INDEX_DIVIDED_FLAG;
        }
    if (at > 0x7FFFFFFF) return MAPDB_BAD_FORMAT;
    const uint8_t* own = sizes + uint32_t(wanted) * sb * 8;
    entry->offset = int32_t(at);
    for (int32_t s = 0; s < sb; ++s) {
        entry->stored[s] = GetLe32(own + 8 * s) & ~INDEX_DIVIDED_FLAG;
        entry->inflated[s] = GetLe32(own + 8 * s + 4);
    }
    return MAPDB_OK;
}

// The page must already be the one LoadCellIndexPage chose for this cell. For a level-1 cell pass
// its parent, because columns and rows are counted in the width and height of the cell's own
// level.
int32_t LookupCellInPage(CellIndexCache* cache, int32_t cell, CellIndexEntry* entry) {
    int32_t x0, y0, x1, y1;
    int32_t level = CellRect(cell, &x0, &y0, &x1, &y1);
    int32_t w, h;
    CellSizeAtLevel(level, &w, &h);
    int64_t column = (int64_t(x0) - cache->pageX0) / w;
    int64_t row = (int64_t(y0) - cache->pageY0) / h;
    // Integer division rounds towards zero, so a corner less than one cell west or south of the
    // page would come out as column or row 0. Setting both to -1 makes the lookup refuse it.
    if (int64_t(x0) < cache->pageX0 || int64_t(y0) < cache->pageY0) column = row = -1;
    return LookupCellIndex(cache, int32_t(column), int32_t(row), entry);
}

namespace {

// Patch tables from the last listed to the first; with honourOptions, letters whose option is
// off are skipped. *hasData gets whether field 1 of the found record is not empty.
bool FindPatchRecord(MapInstance* instance, int32_t cell, int32_t kind, bool honourOptions,
                     bool* hasData) {
    if (instance->patches == nullptr) return false;
    // The key is the cell id and the record kind, each as four little-endian bytes.
    uint8_t key[8];
    PutLe32(key, uint32_t(cell));
    PutLe32(key + 4, uint32_t(kind));
    for (uint32_t i = instance->patchCount; i-- > 0;) {
        const PatchEntry& e = instance->patches[i];
        if (e.table == nullptr) continue;
        if (honourOptions) {
            if ((e.letter == 'A' || e.letter == 'B') && !instance->patchOptionAB) continue;
            if ((e.letter == 'C' || e.letter == 'D') && !instance->patchOptionCD) continue;
            if ((e.letter == 'E' || e.letter == 'F') && !instance->patchOptionEF) continue;
        }
        if (TableFind(e.table, key) == nullptr) continue;
        *hasData = TableFieldLength(e.table, 1) > 0;
        // The first hit ends the search even when its field is empty, so an empty record in a
        // later table hides a filled one in an earlier table.
        return true;
    }
    return false;
}

// The record kind under which patches and the other overlay keep the data of a listing mode.
int32_t ModeKind(int32_t mode) {
    return mode == 0 ? 17 : mode == 1 ? 13 : 16;
}

// With the optional files in use, modes 0 and 1 are answered from their own files instead of the
// role files. The result may be null, which callers must check.
LayerFileRecord* ModeFile(const MapInstance* instance, int32_t mode) {
    if (mode == 0) return instance->hasOptionalFiles ? instance->polyFile : instance->fileRole0;
    if (mode == 1)
        return instance->hasOptionalFiles ? instance->roadDisplayFile : instance->fileRole1;
    if (mode == 2) return instance->fileRole2;
    return nullptr;
}

} // namespace

// Patch records are kept per level-2 cell, so a level-1 cell is looked up by its parent. A record
// that is found but empty gives 0, the same as no record.
int32_t FindCellPatch(MapInstance* instance, int32_t cell, int32_t mode) {
    if (instance == nullptr || mode < 0 || mode > 2) return 0;
    int32_t level = CellLevel(cell);
    if (level != 1 && level != 2) return 0;
    bool hasData = false;
    return FindPatchRecord(instance, ParentCellOf(cell), ModeKind(mode), true, &hasData) && hasData;
}

// Tells whether road data is kept at the level of this very cell: a level-2 cell counts when
// undivided, a level-1 cell when its parent is divided. The sources are asked in order of
// precedence, and the first that knows the parent decides. A failed index read returns its code
// with the flag at 0.
int32_t CellHasBaseData(int32_t cell, int32_t* flag) {
    if (flag != nullptr) *flag = 0;
    MapInstance* instance = GetMapInstance();
    if (instance == nullptr) return MAPDB_DATA_ABSENT;
    int32_t level = CellLevel(cell);
    if (level != 1 && level != 2) return MAPDB_BAD_ARGUMENT;
    OpenMapInstance(instance);
    int32_t rc = EnterMapLock(instance);
    if (rc != 0) return rc;
    int32_t parent = ParentCellOf(cell);
    int32_t has = 0;
    bool dbufData = false;
    if (UpdateTableMarksParent(instance, parent) || FindCellPatch(instance, parent, 1)) {
        // Update table and patch data replace the parent at level 1, so the level-2 cell itself no
        // longer counts.
        has = level == 1;
    } else if (FindNaviDBufRecord(instance, parent, ModeKind(1), &dbufData)) {
        // As the listings read it: a sub-cell record with data divides the parent.
        has = dbufData ? level == 1 : level == 2;
    } else if (instance->fileRole1 == nullptr) {
        // With no file to ask, the cell counts at either level.
        has = 1;
    } else {
        LayerFileRecord* r = instance->fileRole1;
        CellIndexEntry entry;
        rc = LoadCellIndexPage(instance, parent, r->file, &r->index);
        if (rc == 0) rc = LookupCellInPage(&r->index, parent, &entry);
        if (rc == 0) has = level == 2 ? !entry.divided : entry.divided;
    }
    LeaveMapLock(instance);
    if (flag != nullptr) *flag = has;
    return rc;
}

// Returns 1 only when the id was added; a duplicate, a full list and a null pointer all give 0.
// The search is linear, so long lists make it slow.
int32_t AppendUniqueCell(int32_t id, int32_t* list, int32_t capacity, int32_t* count) {
    if (list == nullptr || count == nullptr) return 0;
    for (int32_t i = 0; i < *count; ++i)
        if (list[i] == id) return 0;
    if (*count >= capacity) return 0;
    list[(*count)++] = id;
    return 1;
}

// Turns a level-1 cell into the cell that really holds its data: itself when the parent is
// divided, otherwise the parent. The sixteen children of an undivided parent thus collapse into
// one entry. Returns how many ids were added, so 0 can also mean a duplicate. It moves the layer
// file's shared index cache without entering the map lock, which the other functions here hold
// while doing so.
int32_t FilterCellsByIndex(MapInstance* instance, int32_t cell, int32_t parent, int32_t* list,
                           int32_t capacity, int32_t* count, int32_t mode) {
    if (instance == nullptr || count == nullptr) return 0;
    int32_t before = *count;
    bool hasData = false;
    // Options are ignored here: a patch table whose letter is switched off still decides.
    if (FindPatchRecord(instance, parent, ModeKind(mode), false, &hasData) ||
        FindNaviDBufRecord(instance, parent, ModeKind(mode), &hasData)) {
        AppendUniqueCell(hasData ? cell : parent, list, capacity, count);
        return *count - before;
    }
    LayerFileRecord* r = ModeFile(instance, mode);
    // The update table carries road units only: its marker speaks for the road listings.
    if (mode == 1 && UpdateTableMarksParent(instance, parent)) {
        AppendUniqueCell(cell, list, capacity, count);
        return *count - before;
    }
    if (r == nullptr) {
        AppendUniqueCell(parent, list, capacity, count);
        return *count - before;
    }
    CellIndexEntry entry;
    if (LoadCellIndexPage(instance, parent, r->file, &r->index) != 0 ||
        LookupCellInPage(&r->index, parent, &entry) != 0)
        return 0;
    if (entry.divided) {
        AppendUniqueCell(cell, list, capacity, count);
        // With the optional files, mode 0 lists the parent beside the divided cell, so one call
        // can add two ids.
        if (mode == 0 && instance->hasOptionalFiles)
            AppendUniqueCell(parent, list, capacity, count);
    } else {
        AppendUniqueCell(parent, list, capacity, count);
    }
    return *count - before;
}

namespace {

bool HasData(const CellIndexEntry& e) {
    // Any sub-block with stored bytes is enough. The whole array can be tested because ClearEntry
    // zeroed the sub-blocks the page does not have.
    for (uint32_t s : e.stored)
        if (s >= 1) return true;
    return false;
}

// The cell of idLevel at place (col, row) of the current page of gridLevel; -1 where a damaged
// page's corner or width puts the place outside the world.
int32_t PlaceCell(const CellIndexCache* cache, int32_t gridLevel, int32_t idLevel, int32_t col,
                  int32_t row) {
    int32_t w, h;
    CellSizeAtLevel(gridLevel, &w, &h);
    // The corner comes from the file and may be any 32-bit value, so the sum is made in 64 bits
    // and tested before it is narrowed.
    const int64_t x = int64_t(cache->pageX0) + int64_t(col) * w;
    const int64_t y = int64_t(cache->pageY0) + int64_t(row) * h;
    if (x < WORLD_X0 || x > WORLD_X1 || y < WORLD_Y0 || y > WORLD_Y1) return -1;
    return CellIdAtPoint(idLevel, int32_t(x), int32_t(y));
}

} // namespace

// Lists every cell with stored data by walking the index itself, without patches or overlays.
// Returns the number of cells, or a negative code: -1 for a bad mode, -2 with 3D data, -3 when the
// list is too small, -5 when there is no instance, file or lock. Unreadable pages and entries are
// skipped, so the listing goes on past them.
int32_t ListIndexedCells(int32_t mode, int32_t* list, int32_t capacity) {
    if (mode < 0 || mode > 2) return -1;
    MapInstance* instance = GetMapInstance();
    if (instance == nullptr) return -5;
    OpenMapInstance(instance);
    if (instance->has3dData) return -2;
    LayerFileRecord* r = ModeFile(instance, mode);
    if (r == nullptr) return -5;
    if (EnterMapLock(instance) != 0) return -5;
    int32_t n = 0;
    bool full = false;
    auto add = [&](int32_t id) {
        // Full means one cell too many, so a list filled exactly to capacity is still a success.
        if (n >= capacity) {
            full = true;
            return;
        }
        list[n++] = id;
    };
    CellIndexCache* cache = &r->index;
    // Level 2 (with its level-1 cells) page by page through the top directory.
    if (ReadLevel(cache, r->file, 2) == 0) {
        int32_t tops = cache->directoryCount;
        for (int32_t t = 0; t < tops && !full; ++t) {
            int32_t topKey =
                int32_t(GetLe32(cache->topDirectory + INDEX_DIRECTORY_RECORD_BYTES * t));
            if (ReadTopCell(cache, r->file, topKey) != 0) continue;
            for (int32_t p = 0; p < cache->pageTableCount && !full; ++p) {
                int32_t key = int32_t(GetLe32(cache->pageTable + INDEX_PAGE_RECORD_BYTES * p));
                ClearPage(cache);
                if (ReadPage(cache, r->file, key) != 0) continue;
                const int32_t rows = RowsInPage(cache);
                for (int32_t row = 0; row < rows && !full; ++row)
                    for (int32_t col = 0; col < cache->cellColumns && !full; ++col) {
                        CellIndexEntry e;
                        if (LookupCellIndex(cache, col, row, &e) != 0) continue;
                        const int32_t id = PlaceCell(cache, 2, 2, col, row);
                        if (id < 0) continue;
                        if (!e.divided) {
                            if (HasData(e)) add(id);
                            continue;
                        }
                        // The level-1 cell at the parent's south-west corner serves as the
                        // starting id for finding its siblings by index.
                        const int32_t first = PlaceCell(cache, 2, 1, col, row);
                        for (int32_t i = 0; i < 16 && !full; ++i) {
                            CellIndexEntry s;
                            // Number 6 is column 2, row 1, the same order in which
                            // LookupSubCellIndex counts.
                            if (LookupSubCellIndex(cache, r->file, e.subCellOffset,
                                                   int32_t(e.subCellInflated), i % 4, i / 4,
                                                   &s) == 0 &&
                                HasData(s))
                                add(CellInParentByIndex(first, 2, i));
                        }
                    }
            }
        }
    }
    // Levels 3..7: one page table each.
    for (int32_t level = 3; level <= 7 && !full; ++level) {
        // Overwrites the page table left from level 2, which is why level 2 has to be finished
        // first.
        if (ReadLevel(cache, r->file, level) != 0) continue;
        for (int32_t p = 0; p < cache->pageTableCount && !full; ++p) {
            int32_t key = int32_t(GetLe32(cache->pageTable + INDEX_PAGE_RECORD_BYTES * p));
            ClearPage(cache);
            if (ReadPage(cache, r->file, key) != 0) continue;
            const int32_t rows = RowsInPage(cache);
            for (int32_t row = 0; row < rows && !full; ++row)
                for (int32_t col = 0; col < cache->cellColumns && !full; ++col) {
                    CellIndexEntry e;
                    if (LookupCellIndex(cache, col, row, &e) != 0 || !HasData(e)) continue;
                    const int32_t id = PlaceCell(cache, level, level, col, row);
                    if (id >= 0) add(id);
                }
        }
    }
    // The walk went past LoadCellIndexPage, so the cache is emptied and the next lookup starts
    // again from the level record.
    ResetCellIndexCache(cache);
    LeaveMapLock(instance);
    return full ? -3 : n;
}
