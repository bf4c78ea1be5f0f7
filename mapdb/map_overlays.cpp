/*
 * Supplies cell units from tables that overlay the map's layer files: the named update table
 * first, then NaviDBuf, then the map-patch tables. MAPDB_LOCK_CALLBACK_FAILED doubles as "not
 * here" and sends the search to the next source, while any other result ends it. A hit is
 * registered in the shared unit table and filled from the record, and a failed read turns the new
 * entry into a fragment. The cell loaders take no lock themselves; opening, closing, evicting and
 * LoadTableUnit do, so those must not be called with the map lock held. Tables are opened outside
 * the lock and published under it, and closing unhooks them in the reverse order.
 */
#include "mapdb/map_overlays.h"

#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_cache.h"
#include "mapdb/unit_packages.h"
#include "mapdb/unit_store.h"

#include <cstdio>
#include <cstring>

namespace {

// Field numbers of a keyed record as laid out in OpenTableInPool: 0 is the 8-byte key, 1 the
// unit's bytes, 2 their inflated size.
constexpr int32_t kDataField = 1;
constexpr int32_t kSizeField = 2;
constexpr int32_t kTranslationKind = 18;
// Lies above the four source bits, so SetSource leaves it alone.
constexpr uint32_t kTableUnitBit = 32;

// One option switches a pair of letters. A letter outside A to F is never enabled, so its table is
// skipped.
bool LetterEnabled(const MapInstance* m, char letter) {
    if (letter == 'A' || letter == 'B') return m->patchOptionAB != 0;
    if (letter == 'C' || letter == 'D') return m->patchOptionCD != 0;
    if (letter == 'E' || letter == 'F') return m->patchOptionEF != 0;
    return false;
}

uint32_t PatchSource(char letter) {
    if (letter == 'A' || letter == 'B') return UNIT_FROM_PATCH_AB;
    if (letter == 'E' || letter == 'F') return UNIT_FROM_PATCH_EF;
    return UNIT_FROM_PATCH_CD;
}

// The source takes the low four bits of UnitFlag; the bits above are kept, because they carry
// other state such as the load count.
void SetSource(CellUnitEntry* e, uint32_t source) {
    e->UnitFlag = (e->UnitFlag & ~0xFu) | source;
}

// A unit of `inflated` bytes from the current record's data field (`stored` bytes): copied when
// the two sizes agree, else inflated, and then it must come out at exactly `inflated` bytes.
int32_t UnitFromRecord(MapInstance* m, TableHandle* t, int32_t field, int32_t cell, int32_t kind,
                       uint32_t stored, uint32_t inflated, uint32_t stamp, CellUnitEntry** out) {
    // Equal sizes mean that the record is not packed: 500 stored and 500 inflated bytes are read
    // straight into the unit, while 300 stored bytes for a 500-byte unit go through staging first.
    // A packed block must therefore never be stored at exactly its inflated size.
    bool plain = stored == inflated;
    uint8_t* data = nullptr;
    uint8_t* staging = nullptr;
    int32_t allocated = 0;
    CellUnitEntry* e = RegisterUnit(m, cell, kind, inflated, plain ? 1 : stored, &data, &staging,
                                    stamp, &allocated);
    if (e == nullptr) return MAPDB_OUT_OF_MEMORY;
    int32_t rc = MAPDB_OK;
    if (plain) {
        if (TableReadField(t, field, data, int32_t(inflated)) != MAPDB_OK)
            rc = MAPDB_SHORT_BLOCK_READ;
    } else if (TableReadField(t, field, staging, int32_t(stored)) != MAPDB_OK) {
        rc = MAPDB_SHORT_BLOCK_READ;
    } else {
        // The length goes in as the room available and is compared afterwards, so a block that
        // inflates to fewer bytes is refused as well.
        uint32_t length = inflated;
        if (LockedUncompress(data, &length, staging, stored) != 0 || length != inflated)
            rc = MAPDB_DECOMPRESS_FAILED;
    }
    // Staging is only needed while the unit is being filled, so it goes back before the result is
    // looked at. The entry is already in the unit table by then, and a failure must turn it into a
    // fragment or a later load could find half-filled data.
    if (allocated) PoolFree(m->pool, staging, FUNC_CELL_UNIT);
    if (rc != MAPDB_OK) {
        MakeUnitFragment(m, e);
        return rc;
    }
    *out = e;
    return MAPDB_OK;
}

// Field 2 of a patch or NaviDBuf record: the inflated size (0 when unreadable).
uint32_t RecordInflatedSize(TableHandle* t) {
    uint8_t word[4] = {};
    if (TableFieldLength(t, kSizeField) != 4 || TableReadField(t, kSizeField, word, 4) != 4)
        return 0;
    return GetLe32(word);
}

// The key is the cell and then the kind, each as four little-endian bytes: cell 5, kind 2 is 05 00
// 00 00 02 00 00 00. A missing record or one without data counts as "not here", but data without a
// usable inflated size is an error that ends the search. TableFind selects the record that the
// field calls then read, so nothing else may search this table in between.
int32_t LookupKeyed(MapInstance* m, TableHandle* t, int32_t cell, int32_t kind, uint32_t stamp,
                    CellUnitEntry** out) {
    uint8_t key[8];
    PutLe32(key, uint32_t(cell));
    PutLe32(key + 4, uint32_t(kind));
    if (TableFind(t, key) == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    int32_t stored = TableFieldLength(t, kDataField);
    if (stored < 1) return MAPDB_LOCK_CALLBACK_FAILED;
    uint32_t inflated = RecordInflatedSize(t);
    if (inflated < 1) return MAPDB_DECOMPRESS_FAILED;
    return UnitFromRecord(m, t, kDataField, cell, kind, uint32_t(stored), inflated, stamp, out);
}

// Update-table kinds for base kinds 2, 3, 5 and 7; 0 for the others.
uint32_t UpdateTableKind(int32_t baseKind) {
    switch (baseKind) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    case 7:
        return 5;
    default:
        return 0;
    }
}

int32_t LoadUnitFromUpdateTable(MapInstance* m, int32_t cell, int32_t kind, uint32_t stamp,
                                CellUnitEntry** out) {
    auto* t = static_cast<TableHandle*>(m->updateTable);
    int32_t baseKind = 0;
    int32_t set = DecodeFileSetNumber(0, kind, &baseKind);
    uint32_t part = UpdateTableKind(baseKind);
    // The table is passed over while layers 4 or 5 load, when its edition did not match, for file
    // sets other than 0 and 2, and for kinds that it has no part number for. All of these let the
    // next source answer.
    if (t == nullptr || !m->updateTableValid || m->roadLoad || (set != 0 && set != 2) || part == 0)
        return MAPDB_LOCK_CALLBACK_FAILED;
    int32_t length = PatchHasRecord(t, uint32_t(cell), 16, part);
    if (length < 1) return MAPDB_LOCK_CALLBACK_FAILED;
    uint8_t *data = nullptr, *staging = nullptr;
    int32_t allocated = 0;
    CellUnitEntry* e =
        RegisterUnit(m, cell, kind, uint32_t(length), 1, &data, &staging, stamp, &allocated);
    if (e == nullptr) return MAPDB_OUT_OF_MEMORY;
    int32_t read = 0;
    int32_t rc = ReadPatchRecord(uint32_t(cell), 16, part, t, data, length, &read);
    if (allocated) PoolFree(m->pool, staging, FUNC_CELL_UNIT);
    // A read that succeeds but returns fewer bytes than the announced length is treated as a
    // failure, so no unit is left partly filled.
    if (rc != 0 || read != length) {
        MakeUnitFragment(m, e);
        return MAPDB_SHORT_BLOCK_READ;
    }
    SetSource(e, UNIT_GENERATED);
    *out = e;
    return MAPDB_OK;
}

int32_t LoadUnitFromNaviDBuf(MapInstance* m, int32_t cell, int32_t kind, uint32_t stamp,
                             CellUnitEntry** out) {
    auto* t = static_cast<TableHandle*>(m->decompressedUnits);
    if (t == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    int32_t rc = LookupKeyed(m, t, cell, kind, stamp, out);
    // Only a plain "not here" for a level-1 cell goes on to the parent; a hit or an error is
    // final.
    if (rc != MAPDB_LOCK_CALLBACK_FAILED || CellLevel(cell) != 1) return rc;
    // A parent whose sub-cell table NaviDBuf holds answers for its level-1 cells.
    int32_t baseKind = 0;
    DecodeFileSetNumber(0, kind, &baseKind);
    // Chooses which of the parent's records to look for: base kinds 0, 1 and 17 use 17, kinds 2 to
    // 6, 13 and 16 use 16, and the rest have none. A level-1 cell of base kind 3 therefore asks
    // for the record (parent, 16).
    int32_t subKind = baseKind == 0 || baseKind == 1 || baseKind == 17                       ? 17
                      : (baseKind >= 2 && baseKind <= 6) || baseKind == 13 || baseKind == 16 ? 16
                                                                                             : -1;
    if (subKind < 0) return rc;
    uint8_t key[8];
    PutLe32(key, uint32_t(ParentCellOf(cell)));
    PutLe32(key + 4, uint32_t(subKind));
    // Finding the parent's record means that this cell is known to have no unit. MAPDB_DATA_ABSENT
    // says so and keeps LoadUnitFromOverlays from asking the patch tables.
    return TableFind(t, key) != nullptr ? MAPDB_DATA_ABSENT : rc;
}

// Table memory from the map pool's top; the table is closed and its memory given back on failure.
int32_t OpenTableInPool(const char* path, bool create, TableHandle** out) {
    *out = nullptr;
    // A new table is sized for a million records from its schema, an existing one from its file.
    // Either way the memory must be known and taken before the table can be opened in it.
    int32_t size =
        create ? TableSizeForSchema(1000000, NAVIDBUF_RECORD_BYTES, 8) : TableQuerySize(path);
    if (size < 1) return MAPDB_LOCK_CALLBACK_FAILED;
    auto* t = static_cast<TableHandle*>(MapAllocRecord8(uint32_t(size)));
    if (t == nullptr) return MAPDB_OUT_OF_MEMORY;
    int rc;
    if (create) {
        static const TableFieldDef kFields[3] = {
            {9, 8, 0, "KEY(8 bytes)"}, {6, 8, 0, "UnitData"}, {0, 4, 0, "UnzipSize"}};
        TableSchema s{};
        s.expectedRecords = 1000000;
        s.recordSize = NAVIDBUF_RECORD_BYTES;
        size_t n = std::strlen(path);
        // The name must fit with its terminator. The memory has already been taken at this point,
        // so it is given back before leaving.
        if (n >= sizeof s.name) {
            MapFreeRecord8(t);
            return MAPDB_LOCK_CALLBACK_FAILED;
        }
        std::memcpy(s.name, path, n + 1);
        s.fieldCount = 3;
        s.keyLength = 8;
        s.replace = 1;
        s.fields = kFields;
        rc = TableCreateFromSchema(&s, t, size);
    } else {
        rc = TableOpenForUpdate(path, t, size);
    }
    if (rc != 0) {
        MapFreeRecord8(t);
        return MAPDB_LOCK_CALLBACK_FAILED;
    }
    *out = t;
    return MAPDB_OK;
}

int32_t NaviDBufPath(MapInstance* m, char* path, size_t capacity) {
    if (m->roots[0].path == nullptr) return -1;
    int n = std::snprintf(path, capacity, "%s%sNaviDBuf", m->roots[0].path, m->separator);
    // snprintf returns the length the full path would have, so a result of capacity or more means
    // it was cut off, and the cut path is refused.
    return n < 0 || size_t(n) >= capacity ? -1 : 0;
}

int32_t OpenOrCreateNaviDBuf(bool create) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    // Opening the data set sets up the pool that the table's memory comes from, so it has to
    // happen first.
    OpenMapInstance(m);
    char path[MAP_PATH_BUFFER_BYTES];
    if (NaviDBufPath(m, path, sizeof path) != 0) return MAPDB_LOCK_CALLBACK_FAILED;
    // The old table goes before the new one is opened, which frees its pool memory for reuse. If
    // the open then fails, no NaviDBuf is left open.
    CloseNaviDBuf();
    TableHandle* t = nullptr;
    int32_t rc = OpenTableInPool(path, create, &t);
    if (rc != MAPDB_OK) return rc;
    // The table is complete before the loaders can see it through the instance. If the lock cannot
    // be taken, nobody else knows the table, so it is closed and freed here.
    rc = EnterMapLock(m);
    if (rc != 0) {
        TableClose(t);
        MapFreeRecord8(t);
        return rc;
    }
    m->decompressedUnits = t;
    LeaveMapLock(m);
    return MAPDB_OK;
}

// Unreferenced units of (cell, kinds) become fragments; false when one is still referenced.
bool EvictUnits(MapInstance* m, int32_t cell, const int32_t* kinds, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        CellUnitEntry* e = FindUnitEntry(m, cell, kinds[i]);
        if (e != nullptr && e->RefCount > 0) return false;
    }
    for (int32_t i = 0; i < n; ++i)
        if (CellUnitEntry* e = FindUnitEntry(m, cell, kinds[i])) MakeUnitFragment(m, e);
    return true;
}

} // namespace

// Packs the low eight bits of key and sub above the base: key 5 with sub 2 gives 5 + 512 = 517
// plus the base. Higher bits are dropped, so keys must stay within 0..255 to give distinct kinds.
int32_t TableUnitKind(int32_t key, int32_t sub) {
    return ((key & 255) | ((sub & 255) << 8)) + TABLE_UNIT_KIND_BASE;
}

// The presence of the marker record is the whole answer; its contents are not read.
bool UpdateTableMarksParent(const MapInstance* m, int32_t parent) {
    auto* t = static_cast<TableHandle*>(m->updateTable);
    return t != nullptr && m->updateTableValid &&
           PatchHasRecord(t, uint32_t(parent), 16, UNIT_PART_PARENT_MARKER) > 0;
}

// Keeps a record without data apart from no record at all: the first returns true with *hasData
// false. When the result is false, *hasData has not been written.
bool FindNaviDBufRecord(const MapInstance* m, int32_t cell, int32_t kind, bool* hasData) {
    auto* t = static_cast<TableHandle*>(m->decompressedUnits);
    if (t == nullptr) return false;
    uint8_t key[8];
    PutLe32(key, uint32_t(cell));
    PutLe32(key + 4, uint32_t(kind));
    if (TableFind(t, key) == nullptr) return false;
    *hasData = TableFieldLength(t, kDataField) > 0;
    return true;
}

int32_t LoadUnitFromPatchTables(MapInstance* m, int32_t cell, int32_t kind, uint32_t stamp,
                                CellUnitEntry** out) {
    *out = nullptr;
    if (m == nullptr || m->patches == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    // Goes from the last listed table to the first, so with three patches the order is 2, 1, 0 and
    // the later one wins when several hold the same unit.
    for (uint32_t i = m->patchCount; i-- > 0;) {
        const PatchEntry& p = m->patches[i];
        if (p.table == nullptr || !LetterEnabled(m, p.letter)) continue;
        int32_t rc = LookupKeyed(m, p.table, cell, kind, stamp, out);
        if (rc == MAPDB_LOCK_CALLBACK_FAILED) continue;
        // A damaged record or lack of memory ends the walk, so an earlier patch does not silently
        // take the place of the one that should have answered.
        if (rc != MAPDB_OK) return rc;
        CellUnitEntry* e = *out;
        SetSource(e, PatchSource(p.letter));
        int32_t baseKind = 0;
        // For base kind 18 the first word of the loaded copy is rewritten from the unit's size:
        // 400 bytes give 100. A unit under 4 bytes has no such word and is left as it is.
        DecodeFileSetNumber(0, kind, &baseKind);
        // The count word becomes the number of words in the unit, the count word included.
        if (baseKind == kTranslationKind && e->CellDataLen >= 4)
            PutLe32(e->data, e->CellDataLen / 4);
        return MAPDB_OK;
    }
    return MAPDB_LOCK_CALLBACK_FAILED;
}

int32_t LoadUnitFromOverlays(MapInstance* m, int32_t cell, int32_t kind, uint32_t stamp,
                             CellUnitEntry** out) {
    *out = nullptr;
    int32_t rc = LoadUnitFromUpdateTable(m, cell, kind, stamp, out);
    // Success and real errors both leave here. Only "not here" moves on, so a failing overlay is
    // reported and not covered up by the next source.
    if (rc != MAPDB_LOCK_CALLBACK_FAILED) return rc;
    rc = LoadUnitFromNaviDBuf(m, cell, kind, stamp, out);
    if (rc != MAPDB_LOCK_CALLBACK_FAILED) return rc;
    return LoadUnitFromPatchTables(m, cell, kind, stamp, out);
}

int32_t LoadTableUnit(int32_t key, CellUnitView* view) {
    if (view == nullptr) return MAPDB_BAD_ARGUMENT;
    // The view is put into its empty state before anything can fail, so a caller finds no stale
    // data or cursor in it after an error.
    std::memset(view, 0, sizeof *view);
    view->cursor.index = -1;
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_DATA_ABSENT;
    OpenMapInstance(m);
    if (m->updateTable == nullptr) return MAPDB_DATA_ABSENT;
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    int32_t kind = TableUnitKind(key, 0);
    uint32_t stamp = NextUseStamp(m);
    // Table units are kept under cell 0 and told apart by kind alone. A hit gains one more
    // reference, which stops the evicting functions from dropping the unit while the view uses it.
    CellUnitEntry* e = FindUnitEntry(m, 0, kind);
    if (e != nullptr) {
        e->RefCount++;
        e->UnitFlag += UNIT_LOAD_ONE;
        e->lastUse = stamp;
    } else {
        auto* t = static_cast<TableHandle*>(m->updateTable);
        // These records are addressed by cell 0, the key and part 0. The length comes first
        // because the unit must be registered with its exact size before it is read.
        int32_t length = PatchHasRecord(t, 0, uint32_t(key), 0);
        if (length < 1) {
            LeaveMapLock(m);
            return MAPDB_DATA_ABSENT;
        }
        uint8_t *data = nullptr, *staging = nullptr;
        int32_t allocated = 0;
        e = RegisterUnit(m, 0, kind, uint32_t(length), 1, &data, &staging, stamp, &allocated);
        if (e == nullptr) {
            LeaveMapLock(m);
            return MAPDB_OUT_OF_MEMORY;
        }
        int32_t read = 0;
        rc = ReadPatchRecord(0, uint32_t(key), 0, t, data, length, &read);
        if (allocated) PoolFree(m->pool, staging, FUNC_CELL_UNIT);
        if (rc != 0 || read != length) {
            MakeUnitFragment(m, e);
            LeaveMapLock(m);
            return MAPDB_DATA_ABSENT;
        }
        SetSource(e, UNIT_GENERATED);
        e->UnitFlag |= kTableUnitBit;
    }
    // The view copies the entry's address and data pointer, so it is filled before the lock is
    // released, while the entry cannot be changed by others.
    view->cell = 0;
    view->layer = kind;
    view->data = e->data;
    view->size = e->CellDataLen;
    view->units[0] = e;
    view->unitData[0] = e->data;
    view->unitSizes[0] = e->CellDataLen;
    view->heldCount = 1;
    view->heldCells[0] = 0;
    view->heldKinds[0] = kind;
    LeaveMapLock(m);
    return MAPDB_OK;
}

int32_t OpenNamedUpdateTable(const char* path) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr || path == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    OpenMapInstance(m);
    char name[MAP_PATH_BUFFER_BYTES];
    std::snprintf(name, sizeof name, "%s", path);
    size_t n = std::strlen(name);
    // The table calls get the name without its extension, so "UPD.CDX" and "UPD.cdt" both become
    // "UPD". Only all-upper and all-lower case extensions are removed; a name in mixed case stays
    // as it is.
    if (n >= 4) {
        const char* end = name + n - 4;
        if (std::strcmp(end, ".CDX") == 0 || std::strcmp(end, ".CDT") == 0 ||
            std::strcmp(end, ".cdx") == 0 || std::strcmp(end, ".cdt") == 0)
            name[n - 4] = 0;
    }
    // The size is asked for while the old table is still open, so a path that gives none leaves
    // that table in use. Once the old one is closed, a failure leaves no update table at all.
    int32_t size = TableQuerySize(name);
    if (size < 1) return MAPDB_LOCK_CALLBACK_FAILED;
    CloseNamedUpdateTable();
    // The memory is taken and given back outside the map lock: MapAlloc takes it itself. A table
    // handle holds 8-byte fields, and the pool's blocks are 4-byte aligned.
    auto* t = static_cast<TableHandle*>(MapAllocRecord8(uint32_t(size)));
    if (t == nullptr) return MAPDB_OUT_OF_MEMORY;
    if (TableOpenForUpdate(name, t, size) != 0) {
        MapFreeRecord8(t);
        return MAPDB_LOCK_CALLBACK_FAILED;
    }
    uint8_t record[VERSION_RECORD_BYTES];
    // A table without a version record is accepted. With one, the record must have the expected
    // length and its edition must match the data set's; any other length makes the table invalid.
    int32_t length = PatchHasRecord(t, 0, 0, 0);
    bool valid = length == 0;
    if (length == VERSION_RECORD_BYTES && ReadTableInfoRecord(t, 0, record) == 0) {
        const uint8_t* header = GetDataSetHeader(m, 0);
        // Both buffers are cleared and get at most 31 bytes, so they end in a zero and strcmp
        // stays inside them.
        char want[32] = {}, have[32] = {};
        if (header != nullptr) std::memcpy(want, header + HDR_EDITION, 31);
        std::memcpy(have, record + VERSION_RECORD_EDITION, 31);
        valid = std::strcmp(want, have) == 0;
    }
    int32_t rc = EnterMapLock(m);
    if (rc != 0) {
        TableClose(t);
        MapFreeRecord8(t);
        return rc;
    }
    // Handle, size and validity change together under the lock. A table that does not match stays
    // open, but LoadUnitFromUpdateTable and UpdateTableMarksParent ignore it.
    m->updateTable = t;
    m->updateTableSize = uint32_t(size);
    m->updateTableValid = valid ? 1 : 0;
    LeaveMapLock(m);
    return MAPDB_OK;
}

int32_t CloseNamedUpdateTable() {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    // The handle is taken out of the instance under the lock, so no loader that holds the lock can
    // be using the table when it is closed further down.
    auto* t = static_cast<TableHandle*>(m->updateTable);
    m->updateTable = nullptr;
    m->updateTableSize = 0;
    m->updateTableValid = 0;
    // Table units came from this table: another one must not find them.
    for (uint32_t i = 0; i < m->unitCount && m->unitTable != nullptr; ++i) {
        CellUnitEntry& e = m->unitTable[i];
        // Units with references are left alone, because a view still points at their data.
        if (!e.IsFragment && e.RefCount == 0 && e.CellID == 0 && e.CellType >= TABLE_UNIT_KIND_BASE)
            MakeUnitFragment(m, &e);
    }
    LeaveMapLock(m);
    // The pool memory goes back only after the lock has been released, since the pool's record
    // calls take the map lock themselves and it is not recursive.
    if (t != nullptr) {
        TableClose(t);
        MapFreeRecord8(t);
    }
    return MAPDB_OK;
}

int32_t OpenNaviDBuf() {
    return OpenOrCreateNaviDBuf(false);
}

int32_t CreateNaviDBuf() {
    return OpenOrCreateNaviDBuf(true);
}

// Unhooks the handle under the lock, then closes and frees it outside, as CloseNamedUpdateTable
// does. Units already loaded stay in the unit table, since their bytes were read into memory of
// their own. With no table open it does nothing and still returns MAPDB_OK.
int32_t CloseNaviDBuf() {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    auto* t = static_cast<TableHandle*>(m->decompressedUnits);
    m->decompressedUnits = nullptr;
    LeaveMapLock(m);
    if (t != nullptr) {
        TableClose(t);
        MapFreeRecord8(t);
    }
    return MAPDB_OK;
}

// Writes the edition and, when patches are listed, a dot and the number that GetPatchName returns
// for patch 0; the patch name itself is only scratch. The edition buffer has one byte more than is
// copied, so it is always terminated.
int32_t GetMapVersionText(char* dest, int32_t capacity) {
    if (dest == nullptr || capacity < 1) return -1;
    dest[0] = 0;
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return -1;
    OpenMapInstance(m);
    char edition[33] = {};
    if (const uint8_t* header = GetDataSetHeader(m, 0))
        std::memcpy(edition, header + HDR_EDITION, 32);
    char name[8];
    int n = GetPatchCount() > 0
                ? std::snprintf(dest, size_t(capacity), "%s.%d", edition, GetPatchName(0, name))
                : std::snprintf(dest, size_t(capacity), "%s", edition);
    // Returns the characters really in dest: a text of 12 with a capacity of 8 is cut to 7, and 7
    // is returned.
    return n < 0 ? -1 : n >= capacity ? capacity - 1 : n;
}

int32_t DumpCellUnits(const char* path) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr || path == nullptr) return MAPDB_DATA_ABSENT;
    Stream* s = FileOpen(path, "w+tc");
    if (s == nullptr) return MAPDB_DATA_ABSENT;
    // The table and the pool are printed under one hold of the lock, so the two lists describe the
    // same moment. Fragments are listed as well. The file is created before the lock is tried, so
    // a failed lock leaves it empty.
    if (EnterMapLock(m) == 0) {
        std::fprintf(s, "[CellUnit_DEBUG]CellCount:%d\n", int(m->unitCount));
        for (uint32_t i = 0; i < m->unitCount && m->unitTable != nullptr; ++i) {
            const CellUnitEntry& e = m->unitTable[i];
            std::fprintf(
                s,
                "%d)CellID:%d,CellType:%d,RefCount:%d,CellDataLen:%d,IsFragment:%d,UnitFlag:%d\n",
                int(i), int(e.CellID), int(e.CellType), int(e.RefCount), int(e.CellDataLen),
                int(e.IsFragment), int(e.UnitFlag & 0xF));
        }
        PoolDump(s, m->pool);
        LeaveMapLock(m);
    }
    FileClose(s);
    return MAPDB_OK;
}

// Spreads 0..65535 evenly over the cell's rectangle. In a cell from 0 to 131070 each step is 2, so
// x = 1 gives 2.0. The value 0xFFFF returns the far edge itself, free of rounding, so that
// neighbouring cells meet exactly. Either output may be null.
void DecodeCellPointD(int32_t cell, uint16_t x, uint16_t y, double* X, double* Y) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    CellRect(cell, &x0, &y0, &x1, &y1);
    if (X != nullptr) *X = x == 0xFFFF ? x1 : x0 + double(x1 - x0) / 65535.0 * x;
    if (Y != nullptr) *Y = y == 0xFFFF ? y1 : y0 + double(y1 - y0) / 65535.0 * y;
}

int32_t EvictCellUnit(int32_t cell, int32_t layer) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    int32_t kinds[3];
    // Layers from 15 up to the table-unit base have no unit kinds here, so nothing is evicted for
    // them and the call succeeds. The array has room for three kinds, the most that a layer may
    // yield.
    int32_t n = layer < 15 || layer >= TABLE_UNIT_KIND_BASE ? LayerUnitKinds(layer, kinds) : 0;
    // The unit table is searched by file-set number, so each base kind is first converted for data
    // set 0.
    for (int32_t i = 0; i < n; ++i)
        kinds[i] = LayerToFileSet(0, layer, kinds[i]);
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    bool ok = EvictUnits(m, cell, kinds, n);
    LeaveMapLock(m);
    // The same code is returned when a unit is still referenced as when the lock or the instance
    // is missing, so a caller cannot tell these cases apart.
    return ok ? MAPDB_OK : MAPDB_LOCK_CALLBACK_FAILED;
}

// Only the unit with sub 0 is dropped, the one that LoadTableUnit registers for this key. A key
// that is not loaded counts as success.
int32_t EvictTableUnit(int32_t key) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_LOCK_CALLBACK_FAILED;
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    int32_t kind = TableUnitKind(key, 0);
    bool ok = EvictUnits(m, 0, &kind, 1);
    LeaveMapLock(m);
    return ok ? MAPDB_OK : MAPDB_LOCK_CALLBACK_FAILED;
}

// Turns every unreferenced unit into a fragment and returns how many there were; 0 can also mean
// no instance or no lock. The walk by index needs MakeUnitFragment to leave the other entries in
// their places.
int32_t ReleaseUnusedUnits() {
    MapInstance* m = GetMapInstance();
    if (m == nullptr || EnterMapLock(m) != 0) return 0;
    int32_t released = 0;
    for (uint32_t i = 0; i < m->unitCount; ++i) {
        CellUnitEntry& e = m->unitTable[i];
        if (e.IsFragment || e.RefCount > 0) continue;
        MakeUnitFragment(m, &e);
        ++released;
    }
    LeaveMapLock(m);
    return released;
}

// Adds up the memory of the patch tables in groups 0 and 1 under a root, with no need for a map
// instance. The sizes are summed as they are, not rounded up to 8 as in LayoutMapMemory. The
// 64-bit total leaves room for many 32-bit sizes, and a failed listing of either group makes the
// whole result -1.
int64_t PatchTablesMemory(const char* root, char separator) {
    int64_t total = 0;
    for (int32_t group = 0; group < 2; ++group) {
        PatchEntry list[MAP_MAX_PATCHES * 3];
        int32_t n = ListPatchTables(root, separator, list, MAP_MAX_PATCHES * 3, group, 0);
        if (n < 0) return -1;
        for (int32_t i = 0; i < n; ++i)
            total += list[i].memory;
    }
    return total;
}
