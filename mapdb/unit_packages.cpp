/*
 * Reads and writes cell units as records of a keyed table, and copies one such unit into the
 * planned route. Stores and lookups build the eight-byte key through one mapping, so units of a
 * cell and table-level units can share a table. The table has a current record: a find or seek
 * sets it and the field calls after it work on it, so their order matters. A store writes the unit
 * first, then the version record's kinds, and last drops the cached table unit. Handles live in
 * pool memory, which CloseUnitTable gives back.
 */
#include "mapdb/unit_packages.h"

#include "core/navcontext.h"
#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_overlays.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_cache.h"
#include "core/planned_route.h"

#include <cstdio>
#include <cstring>

namespace {

// Returned when the pool has no memory for a handle, and also by ReadPatchRecord when the caller's
// buffer is too small.
constexpr int32_t kMemoryFailed = 3;

// Names as the descriptors hold them (19 characters at most).
const TableFieldDef kUnitFields[7] = {
    {9, 8, 0, "KEY(8 bytes)"},
    {0, 4, 0, "DataType"},
    {0, 4, 0, "Length Of Binary Da"},
    {0, 4, 0, "Length Of Per-Recor"},
    {0, 4, 0, "Upzip Length Of Bin"},
    {0, 4, 0, "Upzip Length Of Bin"},
    {6, 8, 0, "Data"},
};

// The record key: {cell, part} for a part, else the table-level record {0, code}.
bool RecordKey(uint32_t cell, uint32_t kindBits, uint32_t part, uint8_t key[8]) {
    // Any nonzero part selects the cell's own record, and the kind bits are not looked at. Cell
    // 500 with part 2 gives the key {500, 2}.
    if (part != 0) {
        PutLe32(key, cell);
        PutLe32(key + 4, part);
        return true;
    }
    // Without a part the cell is ignored: kind bits 4 give {0, 3} whatever the cell. Kind bits 0
    // give {0, 0}, the key of the version record.
    int32_t code = UnitKindCode(kindBits);
    if (code < 0) return false;
    PutLe32(key, 0);
    PutLe32(key + 4, uint32_t(code));
    return true;
}

// The store returns the number of bytes written, so anything but 4 is a failure.
bool WriteWord(TableHandle* t, int32_t field, uint32_t value) {
    uint8_t b[4];
    PutLe32(b, value);
    return TableWriteField(t, field, b, 4) == 4;
}

// Fields 1..6 of the current record.
int32_t WriteFields(TableHandle* t, const UnitRecord* r) {
    // The order must match fields 1 to 5 of kUnitFields. Field 0, the key, is not written here
    // because the record was already chosen by its key.
    const uint32_t words[5] = {r->dataType, r->dataLength, r->perRecordLength, r->inflated1,
                               r->inflated2};
    for (int32_t f = 0; f < 5; ++f)
        if (!WriteWord(t, f + 1, words[f])) return TABLE_NOT_FOUND;
    // The store takes the length as a signed 32-bit number, so a longer one cannot be passed on.
    if (r->dataLength > 0x7FFFFFFFu || r->data == nullptr) return TABLE_NOT_FOUND;
    if (TableWriteField(t, UNIT_TABLE_DATA_FIELD, r->data, int32_t(r->dataLength)) !=
        int32_t(r->dataLength))
        return TABLE_NOT_FOUND;
    return MAPDB_OK;
}

// Step 2 of a store: one record, then the version record's kinds.
int32_t StoreOne(const uint8_t* data, int32_t size, int32_t inflated2, int32_t inflated1,
                 uint32_t cell, uint32_t kindBits, uint32_t part, TableHandle* table) {
    uint8_t key[8];
    // Part 0 with a kind that has no code is refused here, before any change to the table begins.
    if (!RecordKey(cell, kindBits, part, key) || size < 1) return -1;
    // Cell and part are read back from the key, so a table-level unit gets cell 0 and its kind
    // code as part. Both length fields get the stored size.
    UnitRecord r{GetLe32(key),        GetLe32(key + 4),    kindBits, uint32_t(size), uint32_t(size),
                 uint32_t(inflated1), uint32_t(inflated2), data};
    TableBeginChange(table);
    // RewriteUnitRecord writes to whatever record is current, so it must directly follow the
    // successful find. WriteUnitRecord seeks the key itself.
    int32_t rc = TableFind(table, key) != nullptr ? RewriteUnitRecord(table, 0, &r)
                                                  : WriteUnitRecord(table, 0, &r);
    // Kind 16, which the package parts use, leaves the version record alone. For other kinds the
    // bit is added to those present: a word of 3 and kind 4 give 7.
    if (rc == MAPDB_OK && kindBits != 16) {
        uint8_t version[VERSION_RECORD_BYTES];
        if (ReadTableInfoRecord(table, 0, version) == 0) {
            PutLe32(version + VERSION_RECORD_KINDS,
                    GetLe32(version + VERSION_RECORD_KINDS) | kindBits);
        } else {
            // With no version record of the right length, a new one starts with just this kind.
            InitVersionRecord(version);
            PutLe32(version + VERSION_RECORD_KINDS, kindBits);
        }
        // Cell 0 and part 0 form the version record's key. It goes through WriteUnitRecord because
        // the current record may still be the unit just stored.
        UnitRecord v{0,
                     0,
                     0,
                     VERSION_RECORD_BYTES,
                     VERSION_RECORD_BYTES,
                     VERSION_RECORD_BYTES,
                     VERSION_RECORD_BYTES,
                     version};
        rc = WriteUnitRecord(table, 0, &v);
    }
    // Reached on success and failure alike, as nothing returns between the begin and the end of
    // the change.
    TableEndChange(table);
    // A cached table unit of this kind is stale now.
    if (rc == MAPDB_OK && part == 0 && GetMapInstance() != nullptr)
        EvictTableUnit(int32_t(kindBits));
    return rc;
}

// Allocates a block of the size the store asks for, then creates or opens the table in it. The
// handle and size are set on success alone; a failure after the allocation frees the block and
// returns the code.
int32_t OpenInPool(const char* name, bool create, int32_t replace, TableHandle** handle,
                   int32_t* size) {
    int32_t need = create ? TableSizeForSchema(UNIT_TABLE_EXPECTED_RECORDS, UNIT_TABLE_RECORD_BYTES,
                                               UNIT_TABLE_KEY_BYTES)
                          : TableQuerySize(name);
    if (need < 1) return -1;
    auto* t = static_cast<TableHandle*>(MapAllocRecord8(uint32_t(need)));
    if (t == nullptr) return kMemoryFailed;
    int rc;
    if (create) {
        TableSchema s{};
        s.expectedRecords = UNIT_TABLE_EXPECTED_RECORDS;
        s.recordSize = UNIT_TABLE_RECORD_BYTES;
        size_t n = std::strlen(name);
        // The schema's name must also hold the closing zero, so a name that exactly fills the
        // array is refused.
        if (n >= sizeof s.name) {
            MapFreeRecord8(t);
            return TABLE_BAD_ARGUMENT;
        }
        std::memcpy(s.name, name, n + 1);
        s.fieldCount = 7;
        s.keyOffset = 0;
        s.keyLength = UNIT_TABLE_KEY_BYTES;
        // Passes the caller's create value on as the replace flag.
        s.replace = uint16_t(replace);
        s.compareMode = 0;
        s.fields = kUnitFields;
        rc = TableCreateFromSchema(&s, t, need);
    } else {
        rc = TableOpenForUpdate(name, t, need);
    }
    if (rc != 0) {
        MapFreeRecord8(t);
        return rc;
    }
    *handle = t;
    if (size != nullptr) *size = need;
    return MAPDB_OK;
}

uint32_t Word(const uint8_t* p) {
    return GetLe32(p);
}

} // namespace

// The code is the second half of a table-level key. Just one bit at a time is accepted: 8 gives 4,
// but a combined mask such as 3 gives -1.
int32_t UnitKindCode(uint32_t kindBits) {
    switch (kindBits) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 8:
        return 4;
    case 16:
        return 5;
    default:
        return -1;
    }
}

int32_t OpenOrCreateUnitTable(const char* name, int32_t create, TableHandle** handle,
                              int32_t* size) {
    if (name == nullptr || handle == nullptr) return -1;
    *handle = nullptr;
    // An existing table is opened only when create is 0. A missing table is created even then,
    // with the replace flag 0.
    bool exists = TableQuerySize(name) > 0;
    return OpenInPool(name, !(exists && create == 0), create, handle, size);
}

int32_t OpenTableForUpdateAlloc(const char* name, TableHandle** handle, int32_t* size) {
    if (name == nullptr || handle == nullptr) return -1;
    *handle = nullptr;
    // Unlike OpenOrCreateUnitTable, a missing table is an error here and is not created.
    if (TableQuerySize(name) < 1) return -1;
    return OpenInPool(name, false, 0, handle, size);
}

int32_t CloseUnitTable(TableHandle* handle) {
    if (handle == nullptr) return -1;
    // The handle lies in the pool block, so the table is closed before the block is freed. The
    // block goes back even when closing fails, and the caller gets the close code.
    int rc = TableClose(handle);
    MapFreeRecord8(handle);
    return rc;
}

int32_t ReadTableInfoRecord(TableHandle* table, int32_t, uint8_t out[VERSION_RECORD_BYTES]) {
    if (out == nullptr) return -1;
    // Cleared before the lookup, so an absent record leaves zeros instead of old bytes.
    std::memset(out, 0, VERSION_RECORD_BYTES);
    int32_t length = 0;
    // Only a record of exactly 80 bytes is accepted, so the fixed offsets into it hold. A null
    // table also ends here, since the lookup returns -1.
    if (PatchHasRecord(table, 0, 0, 0) != VERSION_RECORD_BYTES) return -1;
    return ReadPatchRecord(0, 0, 0, table, out, VERSION_RECORD_BYTES, &length) == 0 ? 0 : -1;
}

int32_t PatchHasRecord(TableHandle* table, uint32_t cell, uint32_t kindBits, uint32_t part) {
    uint8_t key[8];
    if (table == nullptr || !RecordKey(cell, kindBits, part, key)) return -1;
    // A successful find leaves the record current, which ReadPatchRecord relies on for its field
    // read.
    if (TableFind(table, key) == nullptr) return 0;
    int32_t length = TableFieldLength(table, UNIT_TABLE_DATA_FIELD);
    // A record whose data is empty counts as absent.
    return length > 0 ? length : 0;
}

int32_t ReadPatchRecord(uint32_t cell, uint32_t kindBits, uint32_t part, TableHandle* table,
                        uint8_t* dest, int32_t size, int32_t* length) {
    if (length != nullptr) *length = 0;
    int32_t have = PatchHasRecord(table, cell, kindBits, part);
    if (have < 1) return -1;
    // The length output stays 0 here, so a caller that needs the required size must ask
    // PatchHasRecord.
    if (have > size || dest == nullptr) return kMemoryFailed;
    // Reads from the record PatchHasRecord just made current; no other table call may come between
    // the two.
    if (TableReadField(table, UNIT_TABLE_DATA_FIELD, dest, have) != MAPDB_OK) return -1;
    if (length != nullptr) *length = have;
    return MAPDB_OK;
}

int32_t WriteUnitRecord(TableHandle* table, int32_t, const UnitRecord* record) {
    if (table == nullptr || record == nullptr) return -1;
    uint8_t key[8];
    PutLe32(key, record->cell);
    PutLe32(key + 4, record->part);
    // The key comes straight from the record's cell and part, without the kind mapping, so
    // table-level writers must pass cell 0 and the kind code themselves.
    if (TableSeekKey(table, key) == nullptr) return TABLE_NOT_FOUND;
    return WriteFields(table, record);
}

// The record's cell and part are not used: the fields go to the current record, which the caller
// must have found just before.
int32_t RewriteUnitRecord(TableHandle* table, int32_t, const UnitRecord* record) {
    if (table == nullptr || record == nullptr) return -1;
    return WriteFields(table, record);
}

int32_t EnsureParentMarker(TableHandle* table, int32_t, int32_t cell) {
    if (table == nullptr) return -1;
    // Makes repeated calls harmless: a marker that is already there is not written again.
    if (PatchHasRecord(table, uint32_t(cell), 16, UNIT_PART_PARENT_MARKER) > 0) return MAPDB_OK;
    static const uint8_t kMarker = 1;
    // The marker is a single byte under {cell, 7}. Its presence carries the meaning, as the lookup
    // tests the length and not the value.
    UnitRecord r{uint32_t(cell), UNIT_PART_PARENT_MARKER, 16, 1, 1, 1, 0, &kMarker};
    return WriteUnitRecord(table, 0, &r);
}

// The kinds word stays 0 for the caller to fill. Eight letters are copied without a closing zero;
// the cleared bytes after them end the text.
int32_t InitVersionRecord(uint8_t record[VERSION_RECORD_BYTES]) {
    std::memset(record, 0, VERSION_RECORD_BYTES);
    std::memcpy(record, "peltrino", 8);
    PutLe32(record + 16, VERSION_RECORD_STAMP);
    PutLe32(record + 20, VERSION_RECORD_DATE);
    const char* info = nullptr;
    // At most 31 characters are copied from offset 40, ending at 71 at the latest, so a zero byte
    // follows the text inside the 80-byte record.
    if (GetMapInstance() != nullptr && GetMapDataInfo(&info) == MAPDB_OK && info != nullptr)
        std::memcpy(record + VERSION_RECORD_EDITION, info, strnlen(info, 31));
    return 0;
}

int32_t StoreUnitPackage(const uint8_t* data, int32_t size, int32_t inflated2, int32_t inflated1,
                         int32_t cell, uint32_t kindBits, int32_t part, TableHandle* table) {
    if (UnitKindCode(kindBits) < 0 || table == nullptr || data == nullptr) return -1;
    // Any other part number is stored as one record. For a package, the cell and inflated sizes
    // passed in are ignored and its directory supplies them.
    if (part != UNIT_PART_PACKAGE)
        return StoreOne(data, size, inflated2, inflated1, uint32_t(cell), kindBits, uint32_t(part),
                        table);
    if (size < UNIT_PACKAGE_DIRECTORY_BYTES) return -1;
    // The directory holds four sizes from 0, four offsets from 16, four inflated sizes from 32,
    // the owning cell at 48 and a shared second inflated size at 52.
    uint32_t owner = Word(data + 48);
    uint64_t sum = 0;
    for (int32_t i = 0; i < 4; ++i)
        sum += Word(data + 4 * i);
    // The sum is kept in 64 bits so that four large sizes cannot wrap and pass as small.
    if (owner == 0 || sum > uint64_t(size)) return -1;
    // Directory slots are not in part order: slot 0 is part 3, slot 3 is part 5.
    static const uint32_t kPartNumbers[4] = {3, 1, 2, 5};
    // Stays -1 when no part could be stored.
    int32_t rc = -1;
    for (int32_t i = 0; i < 4; ++i) {
        uint32_t partSize = Word(data + 4 * i), offset = Word(data + 16 + 4 * i);
        // An empty or misplaced part is skipped and the others still go in. A part of 100 bytes at
        // offset 56 just fits a package of 156.
        if (partSize < 1 || offset < 1 || uint64_t(offset) + partSize > uint64_t(size)) continue;
        rc = StoreOne(data + offset, int32_t(partSize), int32_t(Word(data + 52)),
                      int32_t(Word(data + 32 + 4 * i)), owner, 16, kPartNumbers[i], table);
    }
    // A level-1 owner also marks its level-2 parent. The marker's code is returned only if the
    // part result was good.
    if (CellLevel(int32_t(owner)) == 1) {
        int32_t marker = EnsureParentMarker(table, 0, ParentCellOf(int32_t(owner)));
        if (rc == MAPDB_OK) rc = marker;
    }
    return rc;
}

int32_t GetUnitRecordParts(const uint8_t* block, uint32_t length, int32_t index,
                           const uint8_t** record, const uint8_t** tail, const uint8_t** points,
                           const uint8_t** text) {
    if (block == nullptr || length < 32) return -1;
    // The index is cut to 16 signed bits, and a negative one lands below 32 and is refused. Index
    // 2 starts at 120 and needs a block of at least 164 bytes.
    int64_t at = 32 + 44 * int64_t(int16_t(index));
    if (at < 32 || at + 44 > int64_t(length)) return -1;
    const uint8_t* r = block + at;
    // Points are 8 bytes each, counted from the base in the header; 64-bit arithmetic keeps a
    // large index from wrapping.
    uint64_t pointsAt = uint64_t(Word(block + 16)) + 8ull * Word(r + 24);
    // The record's text offset is signed, so text may lie before the header's base, as long as it
    // starts inside the block.
    int64_t textAt = int64_t(Word(block + 24)) + GetLeI16(r + 28);
    if (pointsAt >= length || textAt < 0 || textAt >= int64_t(length)) return -1;
    // The outputs are optional and filled after all checks, so a refused record leaves them
    // unchanged.
    if (record != nullptr) *record = r;
    if (tail != nullptr) *tail = r + 32;
    if (points != nullptr) *points = block + pointsAt;
    if (text != nullptr) *text = block + textAt;
    return 0;
}

// A null pointer or a count below 1 gives 0. The sum wraps at 32 bits.
uint32_t ByteSum(const uint8_t* bytes, int32_t n) {
    uint32_t sum = 0;
    for (int32_t i = 0; bytes != nullptr && i < n; ++i)
        sum += bytes[i];
    return sum;
}

int32_t CopyCheckedHeader(int32_t, const uint8_t* block, int32_t length, uint8_t* dest) {
    if (block == nullptr || length < 32) return -1;
    // The first word holds the sum of the bytes after the header; a block of just 32 bytes must
    // therefore hold 0 there.
    if (Word(block) != ByteSum(block + 32, length - 32)) return -1;
    if (dest != nullptr) std::memcpy(dest, block, 32);
    return 0;
}

int32_t CopyCheckedHeader36(const uint8_t* block, int32_t length, uint8_t* dest) {
    if (block == nullptr || length < 36) return 0;
    // The copy comes before the sum test, so the destination is filled even when the result is 0
    // for a wrong sum. A short block leaves it unchanged.
    if (dest != nullptr) std::memcpy(dest, block, 36);
    return Word(block + 16) == ByteSum(block + 36, length - 36) ? 1 : 0;
}

int32_t LoadStoredRoute(NavContext* nav) {
    PlannedRoute* route = nav != nullptr ? nav->route : nullptr;
    if (route == nullptr || route->sectionList.sections == nullptr) return -1;
    // Set again only after a complete copy, so a failed load or an empty unit leaves the route
    // marked absent.
    route->present = 0;
    CellUnitView view;
    int32_t rc = LoadTableUnit(2, &view);
    if (rc != 0) return rc;
    const uint8_t* d = view.data;
    uint32_t size = view.size;
    rc = -1;
    uint8_t header[36];
    // An empty unit means no stored route, which is success with present still 0.
    if (size == 0) {
        rc = 0;
    } else if (size > 36 && CopyCheckedHeader36(d, int32_t(size), header) == 1 &&
               Word(header + 8) == STORED_ROUTE_VERSION && size >= 36 + 16) {
        // The section count, criterion and reserved word follow the header; the sections start at
        // byte 52.
        uint32_t sections = Word(d + 36);
        uint32_t at = 36 + 16;
        if (sections <= uint32_t(nav->viaPointLimit) + 1 &&
            uint64_t(sections) * STORED_ROUTE_SECTION_BYTES <= size - at) {
            // Checked whole first: a route that does not fit leaves the old one untouched.
            int64_t links = 0;
            uint64_t end = at;
            bool ok = true;
            for (uint32_t s = 0; s < sections && ok; ++s) {
                // The link count sits in the top 14 bits: 0x000C0000 gives 3. Such a section takes
                // 72 + 3 * 24 = 144 bytes.
                uint32_t n = Word(d + end + 64) >> 18;
                links += n;
                end += STORED_ROUTE_SECTION_BYTES + uint64_t(n) * STORED_ROUTE_LINK_BYTES;
                // The next section's fixed part must fit before the next round reads its link
                // count. The first one is covered by the size test above.
                ok = end <= size && links <= route->linkCapacity &&
                     (s + 1 == sections || end + STORED_ROUTE_SECTION_BYTES <= size);
            }
            ok = ok && (links == 0 || route->links != nullptr);
            // Counts again from 0, now as the position in the shared link array where the
            // section's links begin.
            links = 0;
            for (uint32_t s = 0; s < sections && ok; ++s) {
                const uint8_t* r = d + at;
                uint32_t n = Word(r + 64) >> 18;
                RouteSection& sec = route->sectionList.sections[s];
                // The order of these addresses is the stored order of the section's first twelve
                // words.
                int32_t* ints[12] = {&sec.startX,       &sec.startY,      &sec.endX,
                                     &sec.endY,         &sec.firstPointX, &sec.firstPointY,
                                     &sec.firstSegment, &sec.lastPointX,  &sec.lastPointY,
                                     &sec.lastSegment,  &sec.firstMetres, &sec.lastMetres};
                for (int32_t i = 0; i < 12; ++i)
                    *ints[i] = GetLeI32(r + 4 * i);
                sec.reserved = Word(r + 48);
                sec.startNodeX = GetLeI32(r + 52);
                sec.startNodeY = GetLeI32(r + 56);
                sec.startFlag = GetLe16(r + 60);
                sec.endFlag = GetLe16(r + 62);
                sec.marks = Word(r + 64);
                // Sections do not own their links; they refer to the shared array by this start
                // index.
                sec.firstLink = uint32_t(links);
                for (uint32_t k = 0; k < n; ++k) {
                    const uint8_t* l = r + STORED_ROUTE_SECTION_BYTES + k * STORED_ROUTE_LINK_BYTES;
                    RouteLinkRecord& rec = route->links[links + k];
                    rec.link = GetLe16(l);
                    rec.endNode = GetLe16(l + 2);
                    rec.lengthWord = Word(l + 4);
                    rec.flags = Word(l + 8);
                    rec.x = GetLeI32(l + 12);
                    rec.y = GetLeI32(l + 16);
                    rec.cell = Word(l + 20);
                }
                links += n;
                at += STORED_ROUTE_SECTION_BYTES + n * STORED_ROUTE_LINK_BYTES;
            }
            if (ok) {
                route->sectionList.count = sections;
                route->sectionList.criterion = Word(d + 40);
                route->sectionList.reserved = Word(d + 44);
                route->sectionList.links = route->links;
                route->linkCount = int16_t(links);
                route->present = 1;
                rc = 0;
            }
        }
    }
    // Each path after a successful load ends here. The data pointer must not be used afterwards,
    // as the unit may then leave the cache.
    ReleaseCellUnit(&view);
    return rc;
}
