/*
 * Finds or loads the units of map cells into a shared, reference-counted cache and gives callers a
 * view for walking their records. LoadCellUnit takes the map lock, turns a layer into unit kinds,
 * and gets each unit from the cache, the overlays, the level-2 parent or a layer file, or from
 * client hooks for traffic layers. It then checks the unit's header and sets the view's pointers
 * straight into the cached bytes, so a view that loaded needs ReleaseCellUnit when its user is
 * done. Records are read by SeekCellUnitRecord first, then NextCellUnitRecord until it returns
 * null. Table entries can move during a load, so references are kept by cell and kind, and entry
 * pointers are looked up again or the load is retried.
 */
#include "mapdb/unit_cache.h"

#include "core/navcontext.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_overlays.h"
#include "mapdb/model_units.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/road_records.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t kLayer6Attempts = 3;

// Picks the block within a cell's index entry. Kinds 2 to 5 share one file: 2 reads block 0, 3
// reads block 1, and 4 and 5 both read block 2, which CellUnitLoader tells apart by the cell's
// level.
int32_t SubBlockOfKind(int32_t kind) {
    if (kind == 1 || kind == 3) return 1;
    if (kind == 4 || kind == 5) return 2;
    return 0;
}

// Kinds without a layer file give null, which CellUnitLoader reports as MAPDB_DATA_ABSENT.
LayerFileRecord* FileOfKind(const MapInstance* m, int32_t kind) {
    switch (kind) {
    case 0:
    case 1:
        return m->fileRole0;
    case 2:
    case 3:
    case 4:
    case 5:
        return m->fileRole1;
    case 6:
        return m->fileRole2;
    case 7:
        return m->fileRole3;
    case 8:
        return m->fileRole4;
    case 20:
        return m->fileRole9;
    case 22:
        return m->polyFile;
    case 23:
        return m->labelFile;
    case 24:
        return m->roadDisplayFile;
    default:
        return nullptr;
    }
}

// Takes one reference for the caller, to be paired with one DropUnitReference. The load step is
// added to UnitFlag rather than ORed in, so repeated hits accumulate.
void Hit(MapInstance* m, CellUnitEntry* e, uint32_t stamp) {
    CountCacheHit(m);
    e->RefCount++;
    e->UnitFlag += UNIT_LOAD_ONE;
    e->lastUse = stamp;
}

// Reads a unit's block into a freshly registered entry.
int32_t ReadUnit(MapInstance* m, LayerFileRecord* file, int32_t unitCell, int32_t kind,
                 int32_t offset, uint32_t stored, uint32_t inflated, uint32_t stamp,
                 CellUnitEntry** out) {
    uint8_t* data = nullptr;
    uint8_t* staging = nullptr;
    int32_t allocated = 0;
    // The entry is in the unit table before its bytes are read, so each failure after this point
    // has to undo the registration.
    CellUnitEntry* e =
        RegisterUnit(m, unitCell, kind, inflated, stored, &data, &staging, stamp, &allocated);
    if (e == nullptr) return MAPDB_OUT_OF_MEMORY;
    int32_t method = GetBlockCodingMethod(m, 0);
    int32_t rc = ReadPackedBlock(method, file->file, offset, data, inflated, staging, stored);
    // Freed before rc is tested so that the success and failure paths both give the staging block
    // back. When allocated is 0 there is no separate block to free.
    if (allocated) PoolFree(m->pool, staging, FUNC_CELL_UNIT);
    if (rc != 0) {
        // Re-find it: freeing the staging block moved nothing in the unit table.
        MakeUnitFragment(m, e);
        return rc;
    }
    *out = e;
    return MAPDB_OK;
}

// The level-2 parent's unit standing in for a level-1 cell: cached, else from the patches.
int32_t ParentUnit(MapInstance* m, int32_t parent, int32_t kind, uint32_t stamp,
                   CellUnitEntry** out) {
    if (CellUnitEntry* e = FindUnitEntry(m, parent, kind)) {
        Hit(m, e, stamp);
        *out = e;
        return MAPDB_OK;
    }
    // MAPDB_LOCK_CALLBACK_FAILED from here serves as "nothing found, try the next source";
    // CellUnitLoader treats any other code as final.
    return LoadUnitFromPatchTables(m, parent, kind, stamp, out);
}

// Whether the layer file's index shows the level-2 parent divided into its level-1 cells.
bool IndexShowsDivided(MapInstance* m, LayerFileRecord* f, int32_t parent) {
    // A missing file, an unreadable index page or an unlisted parent all count as not divided. The
    // page is loaded into the file record's own index, so the load must come before the lookup.
    CellIndexEntry e;
    return f != nullptr && f->file != nullptr &&
           LoadCellIndexPage(m, parent, f->file, &f->index) == 0 &&
           LookupCellInPage(&f->index, parent, &e) == 0 && e.divided;
}

// Blocks lie one after another, so the stored sizes of the earlier ones are added up: offset 1000
// with stored sizes 200 and 300 puts block 2 at 1500. The sum is 64-bit so that a position beyond
// the signed 32-bit range yields -1 instead of wrapping.
int32_t SubBlockOffset(const CellIndexEntry& entry, int32_t sub) {
    int64_t at = entry.offset;
    for (int32_t s = 0; s < sub; ++s)
        at += entry.stored[s];
    return at > 0x7FFFFFFF ? -1 : int32_t(at);
}

} // namespace

// Returns how many kinds were written, 0 when the layer has no units. Several layers can share a
// kind: 2, 5 and 12 all map to kind 2.
int32_t LayerUnitKinds(int32_t layer, int32_t kinds[3]) {
    static const int8_t kTable[24] = {0, 1, 2, 6,  3,  2,  -1, 4,  8,  7,  18, 5,
                                      2, 8, 6, -2, -2, 20, -2, 28, 29, 22, 23, 24};
    // The order matters: LoadRoadTriple loads the same 3, 2, 5 into slots 0, 1 and 2, and
    // LoadCellUnit reads those slots by position.
    if (layer == 6) {
        kinds[0] = 3;
        kinds[1] = 2;
        kinds[2] = 5;
        return 3;
    }
    // Numbers from 400000 up are already kinds and pass through unchanged.
    if (layer >= 400000) {
        kinds[0] = layer;
        return 1;
    }
    if (layer < 0 || layer > 23 || kTable[layer] < 0) return 0;
    kinds[0] = kTable[layer];
    return 1;
}

// Tries the cheapest source first: cache, overlays, parent, then the layer file. On success the
// entry carries one reference for the caller. Its CellID may be the parent's rather than the
// requested cell's, so callers must read the cell back from the entry. The caller is expected to
// hold the map lock, as LoadCellUnit does.
int32_t CellUnitLoader(MapInstance* m, int32_t cell, int32_t kind, CellUnitEntry** out) {
    *out = nullptr;
    uint32_t stamp = NextUseStamp(m);
    if (cell == 0 || cell == -1) return MAPDB_DATA_ABSENT;
    int32_t level = CellLevel(cell);
    int32_t parent = ParentCellOf(cell);
    int32_t baseKind = 0;
    DecodeFileSetNumber(0, kind, &baseKind);
    // Model units are keyed by their own id, not by a cell, and come only from the model table.
    if (baseKind >= MODEL_UNIT_MESH && baseKind <= MODEL_UNIT_TEXTURES)
        return ModelUnitLoader(m, cell, baseKind, out);
    if (CellUnitEntry* e = FindUnitEntry(m, cell, kind)) {
        Hit(m, e, stamp);
        *out = e;
        return MAPDB_OK;
    }
    int32_t rc = LoadUnitFromOverlays(m, cell, kind, stamp, out);
    // Only MAPDB_LOCK_CALLBACK_FAILED lets the search go on; a loaded unit or a real error from
    // the overlays ends it.
    if (rc != MAPDB_LOCK_CALLBACK_FAILED) return rc;

    if (level == 1) {
        if ((baseKind == 0 || baseKind == 1) && FindCellPatch(m, parent, 0))
            return MAPDB_LOCK_CALLBACK_FAILED;
        bool fromParent = false;
        if (baseKind >= 2 && baseKind <= 5 && FindCellPatch(m, parent, 1)) {
            // With the parent patched, a level-1 cell has its own unit only where the file's index
            // divides the parent; otherwise the request ends here.
            if (!IndexShowsDivided(m, m->fileRole1, parent)) return MAPDB_DATA_ABSENT;
        } else if (baseKind == 0 || baseKind == 1) {
            fromParent = true;
        } else if (baseKind == 6) {
            // A parent the POI index divides has no unit of its own for its level-1 cells.
            fromParent = !IndexShowsDivided(m, m->fileRole2, parent);
        }
        if (fromParent) {
            rc = ParentUnit(m, parent, kind, stamp, out);
            if (rc != MAPDB_LOCK_CALLBACK_FAILED) return rc;
        }
    }
    LayerFileRecord* file = FileOfKind(m, baseKind);
    if (file == nullptr || file->file == nullptr) return MAPDB_DATA_ABSENT;
    if (baseKind == 4 && level < 3) return MAPDB_DATA_ABSENT;
    int32_t unitCell = cell;
    CellIndexEntry entry;
    // Level-1 cells have no entry of their own on the index page. Their level-2 parent is looked
    // up, and its sub-cell index then leads to the cell.
    rc = LoadCellIndexPage(m, level == 1 ? parent : cell, file->file, &file->index);
    if (rc != 0) return rc;
    rc = LookupCellInPage(&file->index, level == 1 ? parent : cell, &entry);
    if (rc != 0) return rc;
    int32_t sub = SubBlockOfKind(baseKind);
    if (level == 1) {
        if (entry.divided) {
            int32_t px0, py0, px1, py1, x0, y0, x1, y1, w, h;
            CellRect(parent, &px0, &py0, &px1, &py1);
            CellRect(cell, &x0, &y0, &x1, &y1);
            CellSizeAtLevel(1, &w, &h);
            CellIndexEntry own;
            // The cell's column and row come from its distance to the parent's corner in level-1
            // cell sizes: with the parent at x 1000, a width of 50 and the cell at x 1100, the
            // column is 2.
            rc = LookupSubCellIndex(&file->index, file->file, entry.subCellOffset,
                                    int32_t(entry.subCellInflated), (x0 - px0) / w, (y0 - py0) / h,
                                    &own);
            if (rc != 0) return rc;
            entry = own;
        } else {
            // An undivided parent holds the data for its level-1 cells. The unit is registered
            // under the parent's id, so a sibling cell asking later finds the same entry instead
            // of reading it again.
            unitCell = parent;
            rc = ParentUnit(m, parent, kind, stamp, out);
            if (rc != MAPDB_LOCK_CALLBACK_FAILED) return rc;
        }
    } else {
        if (baseKind == 5 && level == 2 && entry.stored[2] == entry.inflated[2])
            return MAPDB_DATA_ABSENT;
        if (baseKind == 6 && level == 2 && entry.divided) return MAPDB_DATA_ABSENT;
        // In a divided entry the last block is not served as a unit. In a file with three blocks
        // per cell this refuses block 2, while blocks 0 and 1 can still be loaded.
        if (entry.divided && sub == file->index.subBlocks - 1) return MAPDB_DATA_ABSENT;
    }
    // The block number is compared with the file's block count before it indexes the size arrays.
    // A zero stored or inflated size means the cell has no unit of this kind.
    if (sub >= file->index.subBlocks || entry.stored[sub] < 1 || entry.inflated[sub] < 1) {
        // Kinds 2..5 of a level-1 cell may fall back to the parent's cached or patched unit.
        if (level == 1 && baseKind >= 2 && baseKind <= 5) {
            rc = ParentUnit(m, parent, kind, stamp, out);
            if (rc != MAPDB_LOCK_CALLBACK_FAILED) return rc;
        }
        return MAPDB_DATA_ABSENT;
    }
    int32_t offset = SubBlockOffset(entry, sub);
    if (offset < 0) return MAPDB_BAD_FORMAT;
    return ReadUnit(m, file, unitCell, kind, offset, entry.stored[sub], entry.inflated[sub], stamp,
                    out);
}

namespace {

// The sum is 64-bit, so an offset close to the 32-bit limit cannot wrap around to a small value
// and pass.
bool Inside(uint32_t offset, uint64_t bytes, uint32_t size) {
    return uint64_t(offset) + bytes <= size;
}

// The unit's tables must lie inside it; false makes the unit empty.
bool HeaderFits(const uint8_t* d, uint32_t size, int32_t layer) {
    // Needed because the fields read below lie within the first UNIT_MIN_BYTES. LoadCellUnit turns
    // such a unit into MAPDB_DATA_ABSENT after filling the view.
    if (size < UNIT_MIN_BYTES) return true; // reported empty by the caller
    if (layer == 22) {
        uint64_t records = uint64_t(GetLeI32(d + 4) < 0 ? 0 : GetLeI32(d + 4));
        int32_t counts[3] = {GetLeI16(d + 8), GetLeI16(d + 12), GetLeI16(d + 10)};
        for (int32_t c : counts) {
            if (c < 0) return false;
            records += uint64_t(c);
        }
        int32_t block = GetLeI32(d + 36);
        if (block < 0) return false;
        // The layout is a 56-byte header, the 20-byte records of all four arrays, then one or two
        // blocks. Counts of 2, 1, 0 and 1 with a 100-byte block need 56 + 80 + 100 = 236 bytes.
        uint64_t total = 56 + records * 20 + uint64_t(block);
        if (GetLe32(d + 52) != 0 && GetLeI32(d + 44) > 0) total += uint64_t(GetLeI32(d + 44));
        return total <= size;
    }
    int32_t records = GetLeI16(d + 40);
    int32_t recordKind = int8_t(d[44]);
    int32_t recordTable = GetLeI16(d + 46);
    // SeekCellUnitRecord makes the same choice of record size; the two must agree, or the range
    // checked here would not be the range read there.
    uint32_t recordBytes = recordKind >= 22 && recordKind <= 24 ? 28 : 20;
    if (records < 0 || recordTable < 0 || GetLeI16(d + 42) < 0) return false;
    if (records > 0 && !Inside(uint32_t(recordTable), uint64_t(records) * recordBytes, size))
        return false;
    // An offset equal to the size is accepted: it stands for an empty table at the unit's end.
    for (uint32_t at : {28u, 32u, 36u}) {
        int32_t off = GetLeI32(d + at);
        if (off < 0 || uint32_t(off) > size) return false;
    }
    // A non-zero byte 45 announces the extended header right after the plain one. Its seven
    // offsets count from the start of the unit, not from the extended header.
    if (d[45] != 0) {
        if (!Inside(UNIT_HEADER_BYTES, UNIT_EXTENDED_HEADER_BYTES, size)) return false;
        const uint8_t* x = d + UNIT_HEADER_BYTES;
        for (uint32_t at : {0u, 4u, 8u, 12u, 16u, 20u, 24u})
            if (GetLe32(x + at) > size) return false;
    }
    return true;
}

// Expects data that HeaderFits has accepted, since most offsets are turned into pointers without
// another check. The rectangle from the unit's header replaces the one LoadCellUnit took from the
// cell.
void FillFromHeader(CellUnitView* v, int32_t layer) {
    const uint8_t* d = v->data;
    uint32_t size = v->size;
    if (size < UNIT_MIN_BYTES) return;
    v->x0 = GetLeI32(d + 4);
    v->y0 = GetLeI32(d + 8);
    v->x1 = GetLeI32(d + 12);
    v->y1 = GetLeI32(d + 16);
    v->recordCount = GetLeI16(d + 40);
    v->itemCount = GetLeI16(d + 42);
    int32_t a = GetLeI32(d + 32), b = GetLeI32(d + 36), items = GetLeI32(d + 28);
    // Offset 0 means the unit lacks the table, since position 0 is the header itself.
    v->tableA = a != 0 ? d + a : nullptr;
    v->tableB = b != 0 ? d + b : nullptr;
    v->itemTable = d + items;
    if (layer == 7) {
        v->groupTable = d + items;
        // The index has one entry more than there are items, and the data follows it: items at 100
        // with 3 items puts the group data at 100 + 4 * 8 = 132.
        uint64_t groupAt = uint64_t(items) + (uint64_t(v->itemCount) + 1) * 8;
        v->groupData = groupAt <= size ? d + groupAt : nullptr;
    }
    if (layer == 9) {
        v->pictureCount = v->itemCount;
        v->pictureIndex = d + items;
        uint64_t at = uint64_t(items) + (uint64_t(v->itemCount) + 1) * 16;
        v->pictureData = v->itemCount > 0 && at <= size ? d + at : nullptr;
    }
    if (layer == 17) {
        v->layer17Count = v->itemCount;
        v->layer17Table = d + items;
    }
    if ((layer == 4 || layer == 6) && d[45] != 0) {
        const uint8_t* x = d + UNIT_HEADER_BYTES;
        // Thirteen words are packed in the order 4, 1, 4, 4, which differs from their order in the
        // file. Code that reads roadWords by position depends on it.
        uint32_t* w = v->roadWords;
        for (int32_t i = 0; i < 4; ++i)
            *w++ = GetLe16(x + 28 + 2 * i);
        *w++ = GetLe16(x + 38);
        for (int32_t i = 0; i < 4; ++i)
            *w++ = GetLe32(x + 48 + 4 * i);
        for (int32_t i = 0; i < 4; ++i)
            *w++ = GetLe16(x + 40 + 2 * i);
        const uint32_t at[5] = {4, 0, 8, 12, 20};
        for (int32_t i = 0; i < 5; ++i)
            v->roadTables[i] = d + GetLe32(x + at[i]);
        v->extraTable = d + GetLe32(x + 24);
        std::memcpy(v->extraBytes, x + 64, 4);
        for (int32_t i = 0; i < 4; ++i)
            v->extraWords[i] = GetLe16(x + 68 + 2 * i);
    }
}

void FillLayer22(CellUnitView* v) {
    const uint8_t* d = v->data;
    CellUnitLayer22& l = v->layer22;
    l.size = v->size;
    l.data = d;
    if (v->size < UNIT_MIN_BYTES) return;
    l.counts[0] = GetLeI32(d + 4);
    l.counts[1] = GetLeI16(d + 8);
    l.counts[2] = GetLeI16(d + 12);
    // The third and fourth counts are stored in swapped order: the one at 12 comes before the one
    // at 10. HeaderFits only needs their sum, but here the order decides where each array starts.
    l.counts[3] = GetLeI16(d + 10);
    // The counts and sizes come from the file: an offset they put outside the unit stands at its
    // end, so no pointer leaves it and the readers find no room there.
    auto at = [&](int64_t offset) {
        return d + (offset < 0 || offset > int64_t(v->size) ? int64_t(v->size) : offset);
    };
    int64_t p = 56;
    for (int32_t i = 0; i < 4; ++i) {
        l.arrays[i] = at(p);
        p += 20 * int64_t(l.counts[i]);
    }
    l.blocks[0] = at(p);
    l.blockSizes[0] = GetLe32(d + 36);
    p += l.blockSizes[0];
    // The second block exists only when both the word at 52 and its size at 44 are set, the same
    // condition HeaderFits uses for the total.
    if (GetLe32(d + 52) != 0 && GetLeI32(d + 44) > 0) {
        l.blocks[1] = at(p);
        l.blockSizes[1] = GetLe32(d + 44);
    }
}

// Releases by cell and kind because entry pointers may have gone stale. Zeroing the count makes a
// second call harmless.
void DropHeld(MapInstance* m, CellUnitView* v) {
    for (int32_t i = 0; i < v->heldCount; ++i)
        DropUnitReference(m, v->heldCells[i], v->heldKinds[i]);
    v->heldCount = 0;
}

// Records a reference the loader has already taken; it does not take one itself. The slot fixes
// the unit's role in the view, while the held list only grows in load order.
void Hold(CellUnitView* v, CellUnitEntry* e, int32_t slot) {
    v->units[slot] = e;
    v->unitData[slot] = e->data;
    v->unitSizes[slot] = e->CellDataLen;
    v->heldCells[v->heldCount] = e->CellID;
    v->heldKinds[v->heldCount] = e->CellType;
    v->heldCount++;
}

// Layer 6: kinds 3, 2 and 5 of one cell, settled in at most three attempts.
int32_t LoadRoadTriple(MapInstance* m, int32_t cell, CellUnitView* v) {
    static const int32_t kKinds[3] = {3, 2, 5};
    for (int32_t attempt = 0; attempt < kLayer6Attempts; ++attempt) {
        // The counter reveals moves in the unit table. It is only compared for inequality, and a
        // change while the first kind loads is accepted because no earlier entry pointer exists
        // yet.
        uint8_t changes = m->unitTableChanges;
        bool settled = true;
        for (int32_t k = 0; k < 3; ++k) {
            CellUnitEntry* e = nullptr;
            int32_t rc = CellUnitLoader(m, cell, LayerToFileSet(0, 6, kKinds[k]), &e);
            // Without the first kind there is nothing to show, so this ends at once. A failure of
            // a later kind, or another error, drops the references and starts a new attempt, which
            // can find units already loaded in the cache.
            if (rc == MAPDB_DATA_ABSENT && k == 0) {
                DropHeld(m, v);
                return rc;
            }
            if (rc == 0) Hold(v, e, k);
            // A move while a later kind loaded makes the earlier entry pointers stale.
            if (rc != 0 || (k > 0 && m->unitTableChanges != changes)) {
                settled = false;
                break;
            }
            changes = m->unitTableChanges;
        }
        if (settled) {
            // Entry pointers are current: nothing moved during this attempt.
            int32_t c = v->units[0]->CellID;
            // The loader may answer with the parent's unit for one kind and the cell's own for
            // another. Tables from different cells do not belong together, so such a mix is
            // refused.
            if (v->units[1]->CellID != c || v->units[2]->CellID != c) {
                DropHeld(m, v);
                return MAPDB_BAD_FORMAT;
            }
            return MAPDB_OK;
        }
        DropHeld(m, v);
    }
    return MAPDB_OUT_OF_MEMORY;
}

// Layers 19 and 20 (kinds 28 and 29): traffic units, built by the client's hooks from the
// traffic data file instead of read from a layer file. A unit smaller than a map unit's header
// is normal here.
int32_t TrafficUnitLoader(MapInstance* m, int32_t cell, int32_t kind, CellUnitEntry** out) {
    *out = nullptr;
    const uint32_t stamp = NextUseStamp(m);
    if (CellUnitEntry* e = FindUnitEntry(m, cell, kind)) {
        Hit(m, e, stamp);
        *out = e;
        return MAPDB_OK;
    }
    if (m->trafficUnitSize == nullptr || m->trafficUnitFill == nullptr) return MAPDB_DATA_ABSENT;
    NavContext* nav = GetNavContext();
    // The first hook call passes no buffer and only asks for the size, so that the entry can be
    // registered at exactly that length.
    const int32_t size = m->trafficUnitSize(nav, cell, nullptr, 0);
    if (size <= 0) return MAPDB_DATA_ABSENT;
    uint8_t* data = nullptr;
    uint8_t* staging = nullptr;
    int32_t allocated = 0;
    CellUnitEntry* e =
        RegisterUnit(m, cell, kind, uint32_t(size), 4, &data, &staging, stamp, &allocated);
    if (e == nullptr) return MAPDB_OUT_OF_MEMORY;
    // Nothing is unpacked for a traffic unit, so a separately allocated staging block goes back
    // before the fill.
    if (allocated) PoolFree(m->pool, staging, FUNC_CELL_UNIT);
    int32_t written = 0;
    // The fill must write exactly the announced size. Otherwise the entry is given up, so that a
    // later request does not find a partly filled unit.
    if (m->trafficUnitFill(nav, cell, data, size, &written) != 0 || written != size) {
        MakeUnitFragment(m, e);
        return MAPDB_DATA_ABSENT;
    }
    *out = e;
    return MAPDB_OK;
}

} // namespace

int32_t LoadCellUnit(int32_t cell, int32_t layer, CellUnitView* view) {
    if (view == nullptr) return MAPDB_BAD_ARGUMENT;
    // Cleared before the other arguments are checked, so a view from a failed load holds nothing
    // and ReleaseCellUnit on it does nothing.
    std::memset(view, 0, sizeof *view);
    view->cursor.index = -1;
    if (cell == 0 || cell == -1) return MAPDB_BAD_ARGUMENT;
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_DATA_ABSENT;
    OpenMapInstance(m);
    int32_t level = CellLevel(cell);
    if (layer == 6) {
        int32_t flag = 0;
        if (CellHasBaseData(cell, &flag) != 0 || !flag) return MAPDB_DATA_ABSENT;
    }
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    // Set for the loads below and valid only under the lock; each way out after this point clears
    // it before leaving the lock.
    m->roadLoad = layer == 4 || layer == 5;
    view->cell = cell;
    view->layer = layer;
    CellRect(cell, &view->x0, &view->y0, &view->x1, &view->y1);
    if (m->levelScales != nullptr && level >= 0) {
        view->scaleX = m->levelScales[level].scaleX;
        view->scaleY = m->levelScales[level].scaleY;
        view->shift = m->levelScales[level].shift;
    }
    int32_t kinds[3];
    int32_t n = LayerUnitKinds(layer, kinds);
    rc = MAPDB_OK;
    // A layer without units is not an error: the caller gets MAPDB_OK and a view with no data.
    if (n == 0) {
        m->roadLoad = 0;
        LeaveMapLock(m);
        return MAPDB_OK;
    }
    // Traffic units leave here because the header checks and the minimum size below do not apply
    // to them.
    if (layer == 19 || layer == 20) {
        CellUnitEntry* e = nullptr;
        rc = TrafficUnitLoader(m, cell, LayerToFileSet(0, layer, kinds[0]), &e);
        if (rc == 0) {
            Hold(view, e, 0);
            view->data = e->data;
            view->size = e->CellDataLen;
            view->level = level;
        }
        m->roadLoad = 0;
        LeaveMapLock(m);
        return rc;
    }
    if (layer == 6) {
        if (level != 1 && level != 2)
            rc = MAPDB_DATA_ABSENT;
        else
            rc = LoadRoadTriple(m, cell, view);
    } else {
        CellUnitEntry* e = nullptr;
        rc = CellUnitLoader(m, cell, LayerToFileSet(0, layer, kinds[0]), &e);
        if (rc == 0) Hold(view, e, 0);
    }
    if (rc == 0) {
        // For layer 6 the records come from slot 1, the kind 2 unit; slot 0 supplies the road
        // tables.
        CellUnitEntry* first = layer == 6 ? view->units[1] : view->units[0];
        view->cell = first->CellID;
        view->data = first->data;
        view->size = first->CellDataLen;
        int32_t unitLevel = CellLevel(first->CellID);
        // When the parent's unit stands in, its points are relative to the parent's rectangle and
        // scale. Keeping the requested cell's values would put every decoded point in the wrong
        // place.
        if (unitLevel != level && m->levelScales != nullptr && unitLevel >= 1) {
            CellRect(first->CellID, &view->x0, &view->y0, &view->x1, &view->y1);
            view->scaleX = m->levelScales[unitLevel].scaleX;
            view->scaleY = m->levelScales[unitLevel].scaleY;
            view->shift = m->levelScales[unitLevel].shift;
        }
        view->level = unitLevel;
        bool fits = true;
        for (int32_t i = 0; i < view->heldCount; ++i)
            fits = fits && HeaderFits(view->units[i]->data, view->units[i]->CellDataLen, layer);
        if (!fits) {
            rc = MAPDB_DATA_ABSENT;
        } else if (layer == 22) {
            FillLayer22(view);
        } else {
            const uint8_t* d = layer == 6 ? view->units[0]->data : view->data;
            uint32_t size = layer == 6 ? view->units[0]->CellDataLen : view->size;
            if ((layer == 4 || layer == 6) && (size < UNIT_MIN_BYTES || d[45] == 0)) {
                rc = MAPDB_DATA_ABSENT;
            } else if (layer == 6) {
                // Road tables from unit 3, records and tables from unit 2.
                CellUnitView road = *view;
                road.data = d;
                road.size = size;
                // Works on a copy because the call also sets the bounds, counts and record tables,
                // which in the view must come from the kind 2 unit.
                FillFromHeader(&road, 6);
                std::memcpy(view->roadWords, road.roadWords, sizeof road.roadWords);
                std::memcpy(view->roadTables, road.roadTables, sizeof road.roadTables);
                view->extraTable = road.extraTable;
                std::memcpy(view->extraBytes, road.extraBytes, 4);
                std::memcpy(view->extraWords, road.extraWords, sizeof road.extraWords);
                // The third unit (kind 5) carries the link attribute tables.
                const uint8_t* d5 = view->units[2]->data;
                // The extended header is optional in this unit; without it the tables stay null
                // from the initial clearing.
                if (view->units[2]->CellDataLen >= UNIT_MIN_BYTES && d5[45] != 0) {
                    const uint8_t* x = d5 + UNIT_HEADER_BYTES;
                    view->unit3Word = GetLe16(x + 36);
                    view->unit3Tables[0] = d5 + GetLe32(x + 0);
                    view->unit3Tables[1] = d5 + GetLe32(x + 16);
                }
                // Layer 2 is passed instead of 6 to skip the extended-header branch, which would
                // overwrite the road fields just copied.
                FillFromHeader(view, 2);
            } else {
                FillFromHeader(view, layer);
            }
        }
        if (rc == 0 && layer != 22 && m->roadUnitFixup != nullptr) {
            m->roadUnitFixup(layer, view);
            // The units the fix-up loads may have moved the table's entries: the view's own
            // (held, so still there) are found again.
            for (int32_t i = 0; i < view->heldCount; ++i)
                view->units[i] = FindUnitEntry(m, view->heldCells[i], view->heldKinds[i]);
        }
        if (rc != 0) DropHeld(m, view);
    }
    m->roadLoad = 0;
    LeaveMapLock(m);
    // Done after leaving the lock because ReleaseCellUnit enters it itself.
    if (rc == 0 && view->size < UNIT_MIN_BYTES) {
        ReleaseCellUnit(view);
        return MAPDB_DATA_ABSENT;
    }
    return rc;
}

// The view's pointers are not cleared, but nothing keeps their units in the cache any longer, so
// they must not be used afterwards. If the lock cannot be entered, the references stay and the
// call can be repeated.
int32_t ReleaseCellUnit(CellUnitView* view) {
    if (view == nullptr) return MAPDB_BAD_ARGUMENT;
    if (view->heldCount == 0) return 0;
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_DATA_ABSENT;
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    DropHeld(m, view);
    LeaveMapLock(m);
    return 0;
}

int32_t CellUnitRecordCount(const CellUnitView* view, int32_t* count) {
    int32_t n = view == nullptr || view->layer == 22 ? 0 : view->recordCount;
    if (count != nullptr) *count = n;
    return n;
}

// Places the cursor before the record's first item, index -1; NextCellUnitRecord then delivers the
// items. Even a failed seek resets the cursor, so an earlier walk cannot continue.
int32_t SeekCellUnitRecord(int32_t index, CellUnitView* view) {
    if (view == nullptr) return MAPDB_BAD_ARGUMENT;
    CellUnitCursor& c = view->cursor;
    std::memset(&c, 0, sizeof c);
    c.index = -1;
    if (view->layer == 22) return MAPDB_OK;
    if (view->data == nullptr || view->size < 1) return MAPDB_DATA_ABSENT;
    if (index < 0 || index >= view->recordCount) return MAPDB_BAD_ARGUMENT;
    const uint8_t* d = view->data;
    int32_t recordKind = int8_t(d[44]);
    bool wide = recordKind >= 22 && recordKind <= 24;
    // With the table at 64, record 3 starts at 64 + 60 = 124 when narrow and at 64 + 84 = 148 when
    // wide.
    const uint8_t* r = d + GetLeI16(d + 46) + index * (wide ? 28 : 20);
    c.id = GetLeI32(r);
    c.itemKind = GetLeI16(r + 4);
    c.itemCount = GetLe32(r + 8);
    c.word = GetLe32(r + 12);
    c.firstItem = GetLe32(r + 16);
    // Level masks: a wide record's flags word packs into the 16-bit mask, a narrow record's
    // level attribute (low byte of its flags) expands into the mask word.
    if (wide) {
        c.maskWord = GetLe32(r + 20);
        c.word2 = GetLe32(r + 24);
        c.mask = int16_t(PackLevelMask(c.maskWord));
    } else {
        c.mask = GetLeI16(r + 6);
        c.maskWord = ExpandLevelAttribute(uint32_t(c.mask) & 0xFF);
    }
    return MAPDB_OK;
}

// Items have no stored index, so each step needs the size of the current item to reach the next.
// The view must still be held, as the returned pointer lies in the unit's bytes.
const uint8_t* NextCellUnitRecord(CellUnitView* view) {
    if (view == nullptr || view->layer == 22 || view->data == nullptr) return nullptr;
    CellUnitCursor& c = view->cursor;
    if (c.index < 0) {
        if (c.itemCount == 0 || uint64_t(c.firstItem) + RECORD_MIN_BYTES > view->size)
            return nullptr;
        c.index = 0;
        c.item = view->data + c.firstItem;
        return c.item;
    }
    // With an item count of 3 the walk gives indexes 0, 1 and 2, then null. Clearing the item
    // keeps further calls at null until the next seek.
    if (c.item == nullptr || uint32_t(c.index) + 1 >= c.itemCount ||
        uint64_t(c.item - view->data) + RECORD_HEAD_BYTES > view->size) {
        c.item = nullptr;
        return nullptr;
    }
    MapInstance* m = GetMapInstance();
    int32_t size = 0;
    // The hooks are asked in a fixed order and the first positive size wins; a hook that does not
    // know the item leaves it to the next.
    for (RecordSizeFn fn : {m->renderRecordSize, m->roadRecordSize, m->searchRecordSize}) {
        if (fn == nullptr) continue;
        size = fn(view->layer, c.itemKind, c.item);
        if (size > 0) break;
    }
    // An item no hook knows, or one that would leave the unit, ends the walk.
    if (size <= 0 ||
        uint64_t(c.item - view->data) + uint64_t(size) + RECORD_MIN_BYTES > view->size) {
        c.item = nullptr;
        return nullptr;
    }
    c.item += size;
    c.index++;
    return c.item;
}

// 0xFFFF stands for the far edge itself, so the edge is met exactly despite rounding. Other values
// are scaled in 64 bits to avoid overflow: x0 1000, scale 3, shift 1 and x 5 give 1000 + (15 >> 1)
// = 1007. Either output may be null.
void DecodeRecordPoint(const CellUnitView* view, uint16_t x, uint16_t y, int32_t* X, int32_t* Y) {
    if (X != nullptr)
        *X = x == 0xFFFF ? view->x1
                         : int32_t(view->x0 + ((int64_t(view->scaleX) * x) >> view->shift));
    if (Y != nullptr)
        *Y = y == 0xFFFF ? view->y1
                         : int32_t(view->y0 + ((int64_t(view->scaleY) * y) >> view->shift));
}
