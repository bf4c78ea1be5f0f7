/*
 * Checks the road units of a map cell, records where their tables lie and decodes single records
 * from them. OpenRoadCell loads a cell through OpenRoadView, which lets CheckRoadUnit judge the
 * held units under the map lock and stores the verdict in the cache entry. ReadRoadUnits then
 * fills a RoadUnits that the record readers, ShapePoint, PoolText and BorderContinuationOf index
 * into. RoadUnits only borrows the view's memory, so the view must stay held while it is used.
 * When patches are present, FixupRoadCell rewrites link numbers that refer to other levels, once
 * per cached unit.
 */
#include "mapdb/road_records.h"

#include "core/navcontext.h"
#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/unit_store.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kExt = UNIT_HEADER_BYTES;
constexpr uint32_t kFixedBit = 0x10; // UnitFlag: cross-level numbers translated

// The sum is taken in 64 bits because a 32-bit one could wrap: 0xFFFFFFF0 + 0x20 would come out as
// 0x10 and pass. An end exactly at size is allowed.
bool Fits(uint64_t offset, uint64_t bytes, uint32_t size) {
    return offset + bytes <= size;
}

// A UTF-16 text at `at` that ends inside the unit.
bool TextFits(const uint8_t* d, uint32_t size, uint64_t at) {
    // PoolText hands the text out as char16_t, so an odd offset is refused.
    if (at & 1) return false;
    // A zero byte at a time: a unit without a terminator is scanned to its end on every read.
    for (uint64_t p = at; p + 2 <= size;) {
        const void* zero = std::memchr(d + p, 0, size_t(size - p));
        if (zero == nullptr) return false;
        const uint64_t q = uint64_t(static_cast<const uint8_t*>(zero) - d);
        if ((q & 1) == 0 && q + 2 <= size && d[q + 1] == 0) return true;
        // The zero byte was only half of a character, so go on at the next even offset. For the
        // letter A, bytes 41 00 at offset 4, q is 5 and the scan resumes at 6.
        p = (q + 2) & ~uint64_t(1);
    }
    return false;
}

// kind stays -1 if the decoder sets nothing, and neither switch on it has such a case: the unit
// then passes the check and is left out of RoadUnits.
int32_t BaseKind(int32_t number) {
    int32_t kind = -1;
    DecodeFileSetNumber(0, number, &kind);
    return kind;
}

// The word at +16 counts 2-byte steps into the point pool while a point takes 4 bytes: a first
// point of 10 with 3 points covers pool bytes 20 to 31. The texts at +20 and +22 are optional,
// with -1 for none.
bool CheckShapeItem(const uint8_t* d, uint32_t size, uint64_t item, uint32_t points,
                    uint32_t texts) {
    if (!Fits(item, LINK_SHAPE_BYTES, size)) return false;
    int32_t count = GetLeI16(d + item + 2);
    if (count < 0) return false;
    if (count > 0 && (points == 0 ||
                      !Fits(points + 2ull * GetLe32(d + item + 16), 4ull * uint32_t(count), size)))
        return false;
    for (uint32_t at : {20u, 22u}) {
        int16_t off = GetLeI16(d + item + at);
        if (off == -1) continue;
        if (texts == 0 || !TextFits(d, size, uint64_t(texts) + uint16_t(off))) return false;
        // The byte at +15 is the one ReadShapeItem returns as nameBytes, so that many bytes from
        // the name's start must lie inside the unit too.
        if (at == 20 && !Fits(uint64_t(texts) + uint16_t(off), d[item + 15], size)) return false;
    }
    return true;
}

// Records of one item kind and their items.
template <typename ItemCheck>
bool CheckRecords(const uint8_t* d, uint32_t size, int32_t itemKind, uint32_t itemBytes,
                  ItemCheck check) {
    int32_t records = GetLeI16(d + 40);
    uint32_t table = uint32_t(GetLeI16(d + 46));
    // The value at byte 44 selects the record stride, 28 bytes for 22 to 24 and 20 otherwise. The
    // fields read below lie at the same offsets in both.
    bool wide = int8_t(d[44]) >= 22 && int8_t(d[44]) <= 24;
    for (int32_t r = 0; r < records; ++r) {
        const uint8_t* rec = d + table + uint32_t(r) * (wide ? 28 : 20);
        if (GetLeI16(rec + 4) != itemKind) continue;
        uint64_t first = GetLe32(rec + 16), count = GetLe32(rec + 8);
        // The offset of an empty record is ignored. The whole run is tested before check reads
        // from a single item.
        if (count > 0 && !Fits(first, count * itemBytes, size)) return false;
        for (uint64_t i = 0; i < count; ++i)
            if (!check(first + i * itemBytes)) return false;
    }
    return true;
}

bool CheckTopology(const uint8_t* d, uint32_t size) {
    if (d[45] == 0) return false;
    const uint8_t* x = d + kExt;
    int32_t links = GetLeI16(x + 28), nodes = GetLeI16(x + 30), entries = GetLeI16(x + 32);
    int32_t bans = GetLeI16(x + 34);
    uint32_t linkTable = GetLe32(x + 0), nodeTable = GetLe32(x + 4), entryTable = GetLe32(x + 8);
    uint32_t banTable = GetLe32(x + 12);
    uint32_t borderIndex = GetLe32(x + 20), borderEntries = GetLe32(x + 24);
    if (links < 0 || nodes < 0 || entries < 0 || bans < 0) return false;
    // Links, nodes and entries are numbered from 1, so each table needs count + 1 rows. The counts
    // were tested for negatives first because these sizes are computed unsigned.
    if (!Fits(linkTable, uint64_t(links + 1) * TOPOLOGY_LINK_BYTES, size) ||
        !Fits(nodeTable, uint64_t(nodes + 1) * ROAD_NODE_BYTES, size) ||
        !Fits(entryTable, uint64_t(entries + 1) * NODE_LINK_ENTRY_BYTES, size))
        return false;
    if (bans > 0 && (banTable == 0 || !Fits(banTable, uint64_t(bans + 1) * 8, size))) return false;
    // Every entry the table counts, listed by a node or not: the planner scans them all and
    // keeps one search mark per entry at the entry's own slot.
    for (int32_t i = 1; i <= entries; ++i) {
        const uint8_t* e = d + entryTable + uint32_t(i) * 8;
        // Bit 0 of the third word is the flag that ReadNodeEntry returns as atEnd. The node number
        // sits above it, so 15 means node 7 with the flag set.
        int32_t mark = GetLe16(e), far = GetLe16(e + 2), near = GetLe16(e + 4) >> 1;
        int32_t link = GetLe16(e + 6);
        if (mark < 1 || mark > entries || far < 1 || far > nodes || near < 1 || near > nodes ||
            link < 1 || link > links)
            return false;
    }
    for (int32_t n = 1; n <= nodes; ++n) {
        const uint8_t* r = d + nodeTable + uint32_t(n) * ROAD_NODE_BYTES;
        uint32_t flags = GetLe32(r + 8), word3 = GetLe32(r + 12);
        // A node's entries are one consecutive run: first 7 with count 3 uses 7 to 9, so the unit
        // must count at least 9 entries. The bans below follow the same rule.
        uint32_t count = (flags >> 6) & 31, first = word3 & 0xFFFF;
        if (count > 0 && (entryTable == 0 || first < 1 || first + count - 1 > uint32_t(entries)))
            return false;
        uint32_t banned = (flags >> 11) & 31, firstBan = (word3 >> 16) & 0x3FFF;
        if (banned > 0 && (firstBan < 1 || firstBan + banned - 1 > uint32_t(bans))) return false;
        if (!(flags & (1u << 16))) continue;
        uint32_t side = flags & 3;
        // Both the node's own number and its stored border index are tested, so either can be
        // passed to BorderContinuationOf as index.
        for (uint32_t index : {uint32_t(n), flags >> 17}) {
            if (x[64 + side] != 0) {
                int64_t at = int64_t(GetLeI16(x + 68 + 2 * side)) + index;
                if (borderEntries == 0 || at < 0 ||
                    !Fits(borderEntries + uint64_t(at) * 8, BORDER_NODE_ENTRY_BYTES, size))
                    return false;
            } else if (borderIndex == 0 || !Fits(borderIndex + uint64_t(index) * 2, 2, size)) {
                return false;
            }
        }
    }
    return true;
}

// Link shapes occur in a numbered table and also as items of records, and both go through the same
// item check.
bool CheckShapes(const uint8_t* d, uint32_t size) {
    uint32_t items = GetLe32(d + 28), points = GetLe32(d + 32), texts = GetLe32(d + 36);
    int32_t count = GetLeI16(d + 42);
    if (count > 0 && !Fits(items, uint64_t(count + 1) * LINK_SHAPE_BYTES, size)) return false;
    for (int32_t k = 1; k <= count; ++k)
        if (!CheckShapeItem(d, size, items + uint64_t(k) * LINK_SHAPE_BYTES, points, texts))
            return false;
    return CheckRecords(d, size, ITEM_KIND_LINK_SHAPE, LINK_SHAPE_BYTES, [&](uint64_t item) {
        return CheckShapeItem(d, size, item, points, texts);
    });
}

bool CheckAttributes(const uint8_t* d, uint32_t size) {
    if (d[45] == 0) return false;
    const uint8_t* x = d + kExt;
    uint32_t table = GetLe32(x + 0), extra = GetLe32(x + 16);
    int32_t count = GetLeI16(x + 28);
    if (count < 0 || !Fits(table, uint64_t(count + 1) * LINK_ATTR_BYTES, size)) return false;
    uint32_t nodeTexts = GetLe32(x + 20);
    int32_t nodeTextCount = GetLeI16(x + 30);
    if (nodeTexts != 0 &&
        (nodeTextCount < 0 || !Fits(nodeTexts, uint64_t(nodeTextCount + 1) * 4, size)))
        return false;
    for (int32_t k = 1; k <= count; ++k) {
        // A positive value at +10 is a row number in the extra table; zero or below means the link
        // has no extra row. Row 3 begins at extra + 48.
        int32_t e = GetLeI16(d + table + uint32_t(k) * LINK_ATTR_BYTES + 10);
        if (e > 0 && (extra == 0 || !Fits(extra + uint64_t(e) * 16, LINK_EXTRA_BYTES, size)))
            return false;
    }
    return true;
}

bool CheckLevelLinks(const uint8_t* d, uint32_t size) {
    uint32_t table = GetLe32(d + 28);
    int32_t count = GetLeI16(d + 42);
    if (count < 0 || !Fits(table, uint64_t(count + 1) * LEVEL_LINK_BYTES, size)) return false;
    for (int32_t k = 1; k <= count; ++k) {
        const uint8_t* e = d + table + uint32_t(k) * LEVEL_LINK_BYTES;
        uint64_t children = GetLe32(e), first = GetLe32(e + 4);
        if (int32_t(first) <= 0 || children == 0) continue;
        // Child rows are stored behind the main table and first counts from there: with 10 links,
        // first 1 begins at table + (1 + 11) * 8 = table + 96.
        if (!Fits(table + (first + uint64_t(count) + 1) * 8, children * 8, size)) return false;
    }
    return true;
}

bool CheckObjects(const uint8_t* d, uint32_t size) {
    return CheckRecords(d, size, ITEM_KIND_ROUTE_OBJECT, ROUTE_OBJECT_BYTES, [&](uint64_t item) {
        // Unlike the texts of shapes, this offset counts from the start of the unit, and 0 means
        // no text.
        uint32_t text = GetLe32(d + item + 20);
        return text == 0 || TextFits(d, size, text);
    });
}

// An id translation unit: a count word, then one word per old link number. The count read
// is bounded by the words the unit holds (a patch loader makes it the unit's whole word count).
uint32_t TranslationCount(const uint8_t* d, uint32_t size) {
    if (d == nullptr || size < 4) return 0;
    uint32_t held = (size - 4) / 4, count = GetLe32(d);
    return count < held ? count : held;
}

bool CheckTranslation(const uint8_t* d, uint32_t size) {
    return d != nullptr && size >= 4;
}

// Translation entries of the kind-18 unit of a cell, loaded under the lock already held.
struct Translation {
    int32_t cell = -1;
    int32_t kind = 0;
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};

// On true the caller holds a reference to the translation unit and must drop it with the cell and
// kind stored in t; after a failed check it is dropped here. Number n is translated by the word at
// entries + 4 * (n - 1).
bool LoadTranslation(MapInstance* m, int32_t cell, Translation* t) {
    CellUnitEntry* e = nullptr;
    int32_t kind = LayerToFileSet(0, 10, 18);
    if (cell == -1 || CellUnitLoader(m, cell, kind, &e) != 0) return false;
    t->cell = e->CellID;
    t->kind = kind;
    if (!CheckTranslation(e->data, e->CellDataLen)) {
        DropUnitReference(m, t->cell, kind);
        return false;
    }
    t->count = TranslationCount(e->data, e->CellDataLen);
    t->entries = e->data + 4;
    return true;
}

bool Translatable(const CellUnitEntry* e) {
    // The fixed bit keeps a unit from being translated twice, which would look up already
    // translated numbers as if they were old ones.
    return e != nullptr && (e->UnitFlag & 0xF) == UNIT_FROM_FILE && !(e->UnitFlag & kFixedBit);
}

void MarkFixed(MapInstance* m, int32_t cell, int32_t kind) {
    // Found again: loading the translation unit may have moved the table's entries.
    if (CellUnitEntry* e = FindUnitEntry(m, cell, kind)) e->UnitFlag |= kFixedBit;
}

} // namespace

bool CheckRoadUnit(int32_t kind, const uint8_t* d, uint32_t size) {
    if (d == nullptr || size < UNIT_MIN_BYTES) return true; // the cache reports it empty
    switch (kind) {
    case 2:
        return CheckShapes(d, size);
    case 3:
        return CheckTopology(d, size);
    case 4:
        return CheckLevelLinks(d, size);
    case 5:
        return CheckAttributes(d, size);
    case 8:
        return CheckObjects(d, size);
    case 18:
        return CheckTranslation(d, size);
    default:
        return true;
    }
}

// On MAPDB_OK the caller owns the held view and has to release it; failures after the load release
// it here.
int32_t OpenRoadView(int32_t cell, int32_t layer, CellUnitView* view) {
    int32_t rc = LoadCellUnit(cell, layer, view);
    if (rc != 0) return rc;
    MapInstance* m = GetMapInstance();
    rc = EnterMapLock(m);
    if (rc != 0) {
        ReleaseCellUnit(view);
        return rc;
    }
    bool readable = true;
    for (int32_t i = 0; i < view->heldCount; ++i) {
        CellUnitEntry* e = FindUnitEntry(m, view->heldCells[i], view->heldKinds[i]);
        if (e == nullptr) continue;
        // 0 means not yet checked, 1 passed, 2 failed. The verdict stays with the cache entry, so
        // reopening a cell need not scan its units again. One failed unit makes the whole view
        // absent.
        if (e->roadCheck == 0)
            e->roadCheck =
                CheckRoadUnit(BaseKind(view->heldKinds[i]), view->unitData[i], view->unitSizes[i])
                    ? 1
                    : 2;
        readable = readable && e->roadCheck == 1;
    }
    LeaveMapLock(m);
    if (!readable) {
        ReleaseCellUnit(view);
        return MAPDB_DATA_ABSENT;
    }
    return MAPDB_OK;
}

void ReadRoadUnits(const CellUnitView* v, RoadUnits* u) {
    // Clearing first leaves null pointers for units the view lacks, which is what the read
    // functions test.
    std::memset(u, 0, sizeof *u);
    u->cell = v->cell;
    u->level = v->level;
    for (int32_t i = 0; i < v->heldCount; ++i) {
        const uint8_t* d = v->unitData[i];
        uint32_t size = v->unitSizes[i];
        if (d == nullptr || size < UNIT_MIN_BYTES) continue;
        const uint8_t* x = d + kExt;
        switch (BaseKind(v->heldKinds[i])) {
        case 3:
            if (d[45] == 0) break;
            u->topo = d;
            u->topoSize = size;
            u->linkTable = GetLe32(x + 0);
            u->nodeTable = GetLe32(x + 4);
            u->entryTable = GetLe32(x + 8);
            u->borderIndexTable = GetLe32(x + 20);
            u->borderEntryTable = GetLe32(x + 24);
            u->banTable = GetLe32(x + 12);
            u->linkCount = GetLeI16(x + 28);
            u->nodeCount = GetLeI16(x + 30);
            u->entryCount = GetLeI16(x + 32);
            u->banCount = GetLeI16(x + 34);
            for (int32_t s = 0; s < 4; ++s) {
                // Each side either lists its own border entries or sends its nodes to the one
                // neighbour cell; BorderContinuationOf decides by sideListed.
                u->neighbour[s] = GetLe32(x + 48 + 4 * s);
                u->sideListed[s] = x[64 + s];
                u->sideBase[s] = GetLeI16(x + 68 + 2 * s);
            }
            break;
        case 2:
            u->shape = d;
            u->shapeSize = size;
            u->shapeItems = GetLe32(d + 28);
            u->shapeCount = GetLeI16(d + 42);
            u->pointPool = GetLe32(d + 32);
            u->textPool = GetLe32(d + 36);
            break;
        case 5:
            if (d[45] == 0) break;
            u->attr = d;
            u->attrSize = size;
            u->attrTable = GetLe32(x + 0);
            u->extraTable = GetLe32(x + 16);
            u->attrCount = GetLeI16(x + 28);
            u->nodeTextTable = GetLe32(x + 20);
            u->nodeTextCount = GetLeI16(x + 30);
            break;
        case 4:
            u->levels = d;
            u->levelsSize = size;
            u->levelTable = GetLe32(d + 28);
            u->levelCount = GetLeI16(d + 42);
            break;
        default:
            break;
        }
    }
}

bool ReadTopologyLink(const RoadUnits& u, int32_t link, TopologyLinkInfo* out) {
    if (u.topo == nullptr || link < 1 || link > u.linkCount ||
        !Fits(u.linkTable + uint64_t(link) * 12, TOPOLOGY_LINK_BYTES, u.topoSize))
        return false;
    const uint8_t* r = u.topo + u.linkTable + uint32_t(link) * TOPOLOGY_LINK_BYTES;
    out->w0 = GetLe32(r);
    out->w1 = GetLe32(r + 4);
    // The kind takes bits 0 to 3 and the length bits 5 to 23, so w1 = 0x642 gives kind 2 and
    // length 50. upperLink is the top 15 bits of w0, the part FixupRoadCell rewrites.
    out->kind = int32_t(out->w1 & 0xF);
    out->lengthM = int32_t((out->w1 >> 5) & 0x7FFFF);
    out->upperLink = int32_t(out->w0 >> 17);
    out->code = GetLe16(r + 8) & 3;
    // Headings are stored halved to fit a byte: 90 is read as 180.
    out->headingStart = r[10] * 2;
    out->headingEnd = r[11] * 2;
    return true;
}

bool ReadRoadNode(const RoadUnits& u, int32_t node, RoadNodeInfo* out) {
    if (u.topo == nullptr || node < 1 || node > u.nodeCount ||
        !Fits(u.nodeTable + uint64_t(node) * 16, ROAD_NODE_BYTES, u.topoSize))
        return false;
    const uint8_t* r = u.topo + u.nodeTable + uint32_t(node) * ROAD_NODE_BYTES;
    out->x = GetLeI32(r);
    out->y = GetLeI32(r + 4);
    out->flags = GetLe32(r + 8);
    // For flags 0x000B00C1 the side is 1, the type 0 and the entry count 3; bit 16 makes it a
    // border node, with border index 5.
    out->side = int32_t(out->flags & 3);
    out->type = int32_t((out->flags >> 2) & 0xF);
    out->entryCount = int32_t((out->flags >> 6) & 31);
    out->firstEntry = GetLe16(r + 12);
    out->border = (out->flags >> 16) & 1;
    out->borderIndex = int32_t(out->flags >> 17);
    return true;
}

// index is held only to the unit's size, not to entryCount. A node's own entries start at
// firstEntry and run for its entryCount rows.
bool ReadNodeEntry(const RoadUnits& u, int32_t index, NodeLinkInfo* out) {
    if (u.topo == nullptr || index < 0 ||
        !Fits(u.entryTable + uint64_t(index) * 8, NODE_LINK_ENTRY_BYTES, u.topoSize))
        return false;
    const uint8_t* e = u.topo + u.entryTable + uint32_t(index) * NODE_LINK_ENTRY_BYTES;
    out->mark = GetLe16(e);
    out->farNode = GetLe16(e + 2);
    out->atEnd = GetLe16(e + 4) & 1;
    out->link = GetLe16(e + 6);
    return true;
}

// A pointer before the unit is refused ahead of the subtraction: a distance of -8 would wrap as
// unsigned, and adding 24 bytes would give 16, which fits.
bool ReadShapeItem(const RoadUnits& u, const uint8_t* r, LinkShapeInfo* out) {
    // Callers hand a record found by an index or a cursor: it must lie whole inside the unit.
    if (u.shape == nullptr || r == nullptr || r < u.shape ||
        !Fits(uint64_t(r - u.shape), LINK_SHAPE_BYTES, u.shapeSize))
        return false;
    out->link = GetLeI16(r);
    out->pointCount = GetLeI16(r + 2);
    out->ax = GetLe16(r + 4);
    out->ay = GetLe16(r + 6);
    out->bx = GetLe16(r + 8);
    out->by = GetLe16(r + 10);
    out->flags = GetLe32(r + 12);
    out->kind = int32_t(out->flags & 0xF);
    out->code = (out->flags >> 4) & 3;
    out->structure = int32_t((out->flags >> 6) & 3);
    out->elevation = int32_t((out->flags >> 8) & 0xF);
    out->nameBytes = int32_t(out->flags >> 24);
    out->firstPoint = GetLe32(r + 16);
    out->nameOffset = GetLeI16(r + 20);
    out->attrOffset = GetLeI16(r + 22);
    return true;
}

const uint8_t* LinkShapeRecordOf(const RoadUnits& u, int32_t link) {
    if (u.shape == nullptr || link < 1 || link > u.shapeCount ||
        !Fits(u.shapeItems + uint64_t(u.shapeCount + 1) * 24, 0, u.shapeSize))
        return nullptr;
    const uint8_t* items = u.shape + u.shapeItems;
    const uint8_t* r = items + uint32_t(link) * LINK_SHAPE_BYTES;
    // The record at the link's own position is tried first; if it carries another number, the
    // table is searched from row 1. The first match wins, and null means the link has no shape.
    if (GetLeI16(r) == link) return r;
    for (int32_t k = 1; k <= u.shapeCount; ++k)
        if (GetLeI16(items + uint32_t(k) * LINK_SHAPE_BYTES) == link)
            return items + uint32_t(k) * LINK_SHAPE_BYTES;
    return nullptr;
}

bool ReadLinkShape(const RoadUnits& u, int32_t link, LinkShapeInfo* out) {
    return ReadShapeItem(u, LinkShapeRecordOf(u, link), out);
}

const uint8_t* RoadNodeRecordOf(const RoadUnits& u, int32_t node) {
    RoadNodeInfo n;
    return ReadRoadNode(u, node, &n) ? u.topo + u.nodeTable + uint32_t(node) * ROAD_NODE_BYTES
                                     : nullptr;
}

bool ReadLinkAttr(const RoadUnits& u, int32_t link, LinkAttrInfo* out) {
    if (u.attr == nullptr || link < 1 || link > u.attrCount ||
        !Fits(u.attrTable + uint64_t(link) * 24, LINK_ATTR_BYTES, u.attrSize))
        return false;
    const uint8_t* r = u.attr + u.attrTable + uint32_t(link) * LINK_ATTR_BYTES;
    out->startNode = GetLeI16(r);
    out->endNode = GetLeI16(r + 2);
    out->length0 = GetLeI16(r + 4);
    out->length1 = GetLeI16(r + 6);
    // level2, level4 and level5, at +8, +12 and +14, are the fields FixupRoadCell translates for
    // levels 2, 4 and 5.
    out->level2 = GetLeI16(r + 8);
    out->extra = GetLeI16(r + 10);
    out->level4 = GetLeI16(r + 12);
    out->level5 = GetLeI16(r + 14);
    out->flags = GetLe32(r + 16);
    out->trafficCode = GetLe32(r + 20);
    return true;
}

// index can be taken straight from the extra field of LinkAttrInfo, since values below 1 return
// false. Outputs the caller does not want may be null.
bool ReadLinkExtra(const RoadUnits& u, int32_t index, int32_t* picture1, int32_t* picture2,
                   int32_t* branch) {
    if (u.attr == nullptr || u.extraTable == 0 || index < 1 ||
        !Fits(u.extraTable + uint64_t(index) * 16, LINK_EXTRA_BYTES, u.attrSize))
        return false;
    const uint8_t* r = u.attr + u.extraTable + uint32_t(index) * LINK_EXTRA_BYTES;
    if (picture1 != nullptr) *picture1 = GetLeI16(r + 4);
    if (picture2 != nullptr) *picture2 = GetLeI16(r + 6);
    if (branch != nullptr) *branch = GetLe16(r + 8);
    return true;
}

bool ShapePoint(const CellUnitView* view, const RoadUnits& u, const LinkShapeInfo& s, int32_t i,
                int32_t* x, int32_t* y) {
    // firstPoint counts 2-byte steps and i whole 4-byte points: pool 1000, firstPoint 10 and i = 2
    // give offset 1028. i is not compared with pointCount, so the caller must keep it below that.
    uint64_t at = u.pointPool + 2 * uint64_t(s.firstPoint) + 4 * uint64_t(i);
    if (u.shape == nullptr || u.pointPool == 0 || i < 0 || !Fits(at, 4, u.shapeSize)) return false;
    const uint8_t* p = u.shape + at;
    DecodeRecordPoint(view, GetLe16(p), GetLe16(p + 2), x, y);
    return true;
}

// An unreadable link yields 0, which cannot be told from a real heading of 0.
int32_t EntryHeading(const RoadUnits& u, const NodeLinkInfo& e) {
    TopologyLinkInfo t;
    if (!ReadTopologyLink(u, e.link, &t)) return 0;
    return e.atEnd ? t.headingEnd : t.headingStart;
}

const char16_t* PoolText(const RoadUnits& u, int32_t offset) {
    if (u.shape == nullptr || u.textPool == 0 || offset == -1) return nullptr;
    // -1 was excluded above; other negative values are the upper half of the offset range, such as
    // -2 for 65534.
    uint64_t at = uint64_t(u.textPool) + uint16_t(offset);
    if (!TextFits(u.shape, u.shapeSize, at)) return nullptr;
    return reinterpret_cast<const char16_t*>(u.shape + at);
}

bool BorderContinuationOf(const RoadUnits& u, int32_t side, int32_t index, int32_t* cell,
                          int32_t* node) {
    if (u.topo == nullptr || side < 0 || side > 3 || index < 0) return false;
    // A listed side has an entry per index that names both cell and node. Otherwise the whole side
    // continues in one neighbour cell and the table supplies just the node number.
    if (u.sideListed[side] != 0) {
        int64_t at = int64_t(u.sideBase[side]) + index;
        if (u.borderEntryTable == 0 || at < 0 ||
            !Fits(u.borderEntryTable + uint64_t(at) * 8, BORDER_NODE_ENTRY_BYTES, u.topoSize))
            return false;
        const uint8_t* e = u.topo + u.borderEntryTable + uint64_t(at) * 8;
        *node = GetLeI16(e);
        *cell = GetLeI32(e + 4);
        return true;
    }
    if (u.borderIndexTable == 0 || !Fits(u.borderIndexTable + uint64_t(index) * 2, 2, u.topoSize))
        return false;
    *cell = int32_t(u.neighbour[side]);
    *node = GetLe16(u.topo + u.borderIndexTable + uint32_t(index) * 2);
    return true;
}

int32_t RoadRecordSize(int32_t layer, int32_t itemKind, const uint8_t*) {
    if (layer == 4 && itemKind == 6) return 16;
    if ((layer == 5 || layer == 6 || layer == 12) && itemKind == ITEM_KIND_LINK_SHAPE) return 24;
    if (layer == 9 && itemKind == 10) return 16;
    if (layer == 13 && itemKind == ITEM_KIND_ROUTE_OBJECT) return 24;
    // Layer 8 carries the same objects beside the roads as layer 13.
    if (layer == 8 && itemKind == ITEM_KIND_ROUTE_OBJECT) return 24;
    return 0;
}

// Runs under the map lock (inside LoadCellUnit, or OpenRoadCell's own lock).
void FixupRoadCell(int32_t layer, CellUnitView* v) {
    MapInstance* m = GetMapInstance();
    // Translation happens only when at least one patch is present, and only for layers 4 and 6.
    // Held unit 0 is treated as the topology unit and, on layer 6, held unit 2 as the attribute
    // unit.
    if (m == nullptr || m->patchCount < 1 || (layer != 4 && layer != 6) || v->heldCount < 1) return;
    const int32_t cell3 = v->heldCells[0], kind3 = v->heldKinds[0];
    if (layer == 6 && v->heldCount == 3) {
        const int32_t cell5 = v->heldCells[2], kind5 = v->heldKinds[2];
        const uint8_t* d5 = v->unitData[2];
        uint32_t size5 = v->unitSizes[2];
        // The check is made here as well because, as a load hook, this function runs before
        // OpenRoadView has judged the unit, and the writes below rely on the table's bounds.
        if (Translatable(FindUnitEntry(m, cell5, kind5)) && CheckAttributes(d5, size5)) {
            uint8_t* d = const_cast<uint8_t*>(d5);
            uint32_t table = GetLe32(d + kExt);
            int32_t count = GetLeI16(d + kExt + 28);
            // Each pair is a target level and the offset of the attribute field holding a link
            // number of that level.
            const int32_t targets[3][2] = {{2, 8}, {4, 12}, {5, 14}};
            for (const auto& t : targets) {
                Translation tr;
                if (!LoadTranslation(m, CellIdAtPoint(t[0], v->x0, v->y0), &tr)) continue;
                for (int32_t i = 1; i <= count; ++i) {
                    uint8_t* f = d + table + uint32_t(i) * LINK_ATTR_BYTES + t[1];
                    // A value of 3 is replaced by the low half of the third translation word, at
                    // entries + 8. Values outside 1 to tr.count stay unchanged.
                    int32_t value = GetLeI16(f);
                    if (value >= 1 && uint32_t(value) <= tr.count)
                        PutLe16(f, GetLe16(tr.entries + 4 * uint32_t(value - 1)));
                }
                DropUnitReference(m, tr.cell, tr.kind);
            }
            // Set even when a translation unit could not be loaded: those fields keep their
            // numbers and are not tried again while the entry stays cached.
            MarkFixed(m, cell5, kind5);
        }
    }
    int32_t level = CellLevel(cell3);
    // Links point one step up the levels 1, 2, 4, 5; a cell on another level has no upper links to
    // translate.
    int32_t target = level == 1 ? 2 : level == 2 ? 4 : level == 4 ? 5 : 0;
    if (target == 0 || !Translatable(FindUnitEntry(m, cell3, kind3))) return;
    const uint8_t* d3 = v->unitData[0];
    if (!CheckTopology(d3, v->unitSizes[0])) return;
    int32_t targetCell = CellIdAtPoint(target, v->x0, v->y0);
    if (targetCell == -1) return;
    Translation tr;
    if (LoadTranslation(m, targetCell, &tr)) {
        uint8_t* d = const_cast<uint8_t*>(d3);
        uint32_t table = GetLe32(d + kExt);
        int32_t count = GetLeI16(d + kExt + 28);
        for (int32_t i = 1; i <= count; ++i) {
            uint8_t* w = d + table + uint32_t(i) * TOPOLOGY_LINK_BYTES;
            uint32_t word = GetLe32(w), upper = word >> 17;
            if (upper >= 1 && upper <= tr.count) {
                int32_t to = GetLeI16(tr.entries + 4 * (upper - 1));
                // The low 17 bits stay. With upper 7 translated to 9, 0x000E0003 becomes
                // 0x00120003.
                PutLe32(w, (word & 0x1FFFF) | (uint32_t(to) << 17));
            }
        }
        DropUnitReference(m, tr.cell, tr.kind);
    }
    MarkFixed(m, cell3, kind3);
}

void InstallRoadCellHooks(NavContext* nav) {
    MapInstance* m =
        nav != nullptr && nav->mapInstance != nullptr ? nav->mapInstance : GetMapInstance();
    if (m == nullptr) return;
    OpenMapInstance(m);
    // With the hooks set, units are translated inside the load, which OpenRoadCell detects by
    // comparing roadUnitFixup.
    m->roadRecordSize = RoadRecordSize;
    m->roadUnitFixup = FixupRoadCell;
}

int32_t OpenRoadCell(int32_t cell, int32_t layer, CellUnitView* view) {
    int32_t rc = OpenRoadView(cell, layer, view);
    if (rc != 0) return rc;
    MapInstance* m = GetMapInstance();
    if (m->roadUnitFixup == FixupRoadCell) return MAPDB_OK; // ran inside the load
    if (EnterMapLock(m) == 0) {
        FixupRoadCell(layer, view);
        LeaveMapLock(m);
    }
    return MAPDB_OK;
}

int32_t SetRoadDataPaths(const char* text) {
    if (MapInstance* m = GetMapInstance()) SetDataPaths(m, text, 2);
    return 0;
}

uint32_t ExpandLevelAttribute(uint32_t a) {
    static const uint16_t kBits[8] = {0x0007, 0x0008, 0x0010, 0x0020,
                                      0x0040, 0x0380, 0x0C00, 0x3000};
    uint32_t mask = 0;
    // Each set bit among the low eight switches on its whole group: 0x21 has bits 0 and 5 and
    // gives 0x0007 | 0x0380 = 0x0387.
    for (int32_t b = 0; b < 8; ++b)
        if (a & (1u << b)) mask |= kBits[b];
    return mask;
}

// Bits 0 to 2 merge into bit 0 and bits 3 to 7 move down by two, so 0x0A becomes 0x03. Higher bits
// are ignored, so packing an expanded attribute returns its low six bits.
uint32_t PackLevelMask(uint32_t mask) {
    uint32_t a = (mask & 7) ? 1 : 0;
    for (int32_t b = 3; b <= 7; ++b)
        if (mask & (1u << b)) a |= 1u << (b - 2);
    return a;
}
