/*
 * Reads links, nodes, names, shapes and sizes out of map cells, and follows roads from node to
 * node. Functions that take a cell id open it in a local RoadView, decode records by number and
 * copy results into the caller's arrays, mostly as LinkRef entries; the current-record functions
 * use the caller's view and cursor instead. Link and node numbers hold within one cell, so a walk
 * that reaches a border node asks CrossBorder for the neighbour cell and its node, reopens the
 * view there and drops its old link number. The size functions at the end read index entries,
 * under the map lock, without opening a cell.
 */
#include "mapdb/road_topology.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"

#include <cstring>
#include <initializer_list>

namespace {

// CellRect with an unsigned id, the signature SortCellsByDistanceWith takes for its rectangle
// callback.
int TopologyCellRect(uint32_t id, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    return CellRect(int32_t(id), x0, y0, x1, y1);
}

// Brings a heading difference into -180..180, both ends possible. 350 - 10 = 340 becomes -20, so
// headings on either side of north count as close.
int32_t NormaliseDiff(int32_t d) {
    d %= 360;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

// Points on the edges count as inside.
bool InBox(const GeoRect* box, int32_t x, int32_t y) {
    return x >= box->x0 && x <= box->x1 && y >= box->y0 && y <= box->y1;
}

// The index entry of a cell in a layer file (level 1 through its divided parent); under the
// map lock.
int32_t IndexEntryOf(MapInstance* m, LayerFileRecord* f, int32_t cell, CellIndexEntry* entry,
                     int32_t* parentDivided) {
    int32_t level = CellLevel(cell);
    // The file's index has no direct entry for a level 1 cell, so the lookup goes to the parent
    // and the sub-cell entry is fetched from there.
    int32_t key = level == 1 ? ParentCellOf(cell) : cell;
    int32_t rc = LoadCellIndexPage(m, key, f->file, &f->index);
    if (rc == 0) rc = LookupCellInPage(&f->index, key, entry);
    if (rc != 0) return rc;
    // Stored before the entry is replaced below: for a level 1 cell this is the parent's flag, for
    // other levels the cell's own.
    if (parentDivided != nullptr) *parentDivided = entry->divided;
    if (level != 1) return MAPDB_OK;
    if (!entry->divided) return MAPDB_DATA_ABSENT;
    int32_t px0, py0, px1, py1, x0, y0, x1, y1, w, h;
    CellRect(key, &px0, &py0, &px1, &py1);
    CellRect(cell, &x0, &y0, &x1, &y1);
    CellSizeAtLevel(1, &w, &h);
    CellIndexEntry own;
    // The sub-cell's column and row are its corner's offset from the parent's corner in whole
    // level 1 cells: a cell starting two widths right and one height up in y gives 2, 1.
    rc = LookupSubCellIndex(&f->index, f->file, entry->subCellOffset,
                            int32_t(entry->subCellInflated), (x0 - px0) / w, (y0 - py0) / h, &own);
    // On failure *entry still holds the parent's entry, so callers must test the result before
    // using it.
    if (rc == 0) *entry = own;
    return rc;
}

// False means the list is full; the list and the count are then unchanged.
bool AppendRef(LinkRef* out, int32_t* count, int32_t max, int32_t cell, int32_t link,
               int32_t direction, uint8_t code) {
    if (*count >= max) return false;
    out[*count] = LinkRef{uint16_t(link), uint8_t(direction), code, uint32_t(cell)};
    ++*count;
    return true;
}

} // namespace

// Direction is ignored, so a link met again from its other end counts as listed. FindLinksByCode
// relies on this to end loops.
bool LinkListed(const LinkRef* list, int32_t n, int32_t cell, int32_t link) {
    for (int32_t i = 0; i < n; ++i)
        if (int32_t(list[i].cell) == cell && list[i].link == link) return true;
    return false;
}

// False for an inner node, an unreadable one, or a border node without a continuation. On true,
// the outputs belong to the neighbour cell, and the caller must open that cell before using the
// node number.
bool CrossBorder(const RoadUnits& u, int32_t node, int32_t* cell, int32_t* outNode) {
    RoadNodeInfo n;
    if (!ReadRoadNode(u, node, &n) || !n.border) return false;
    // The card numbers its border tables by the node's own number (equal to its border index).
    return BorderContinuationOf(u, n.side, node, cell, outNode);
}

// Returns the number of cells, or -1 when there are none or more than the list can hold. A partial
// list is refused because the nearest cell could be among those left out.
int32_t ListCellsNearestFirst(int32_t mode, int32_t level, int32_t x, int32_t y, int32_t x0,
                              int32_t y0, int32_t x1, int32_t y1, int32_t* list, int32_t capacity) {
    int32_t n = capacity;
    int32_t got = ListCellsInRect(mode, level, x0, y0, x1, y1, &n, list);
    if (got < 1 || got > capacity) return -1;
    SortCellsByDistanceWith(x, y, got, reinterpret_cast<uint32_t*>(list), TopologyCellRect);
    return got;
}

// Lists links whose bounding box touches the square of half-width h around the point. It is a
// coarse filter: a long diagonal link can be listed although its road passes well away from the
// point. The search stops without an error when max is reached.
int32_t FindLinksNearPoint(int32_t x, int32_t y, int32_t h, int32_t max, int32_t* count,
                           LinkRef* out) {
    *count = 0;
    if (max <= 0 || h < 0) return MAPDB_OK;
    int32_t cells[16];
    int32_t n = 16;
    int32_t got =
        ListCellsInRect(1, 1, ClampToField(int64_t(x) - h), ClampToField(int64_t(y) - h),
                        ClampToField(int64_t(x) + h), ClampToField(int64_t(y) + h), &n, cells);
    for (int32_t c = 0; c < got && c < 16 && *count < max; ++c) {
        RoadView hv;
        // A cell that does not open is skipped, so MAPDB_OK does not mean that the whole square
        // was searched.
        if (hv.Open(cells[c], 6) != 0) continue;
        const RoadUnits& u = hv.u;
        // Record slots count from 1, hence the <= here. The link number comes from the record
        // itself, not from k.
        for (int32_t k = 1; k <= u.shapeCount && *count < max; ++k) {
            LinkShapeInfo s;
            if (!ReadShapeItem(u, u.shape + u.shapeItems + uint32_t(k) * LINK_SHAPE_BYTES, &s))
                continue;
            int32_t ax, ay, bx, by;
            DecodeRecordPoint(&hv.v, s.ax, s.ay, &ax, &ay);
            DecodeRecordPoint(&hv.v, s.bx, s.by, &bx, &by);
            // Points a and b serve as the low and high corners of the link's box. With x = 100 and
            // h = 10, a box from 105 to 300 in x passes, one from 111 does not.
            if (ax <= x + h && bx >= x - h && ay <= y + h && by >= y - h) {
                LinkRef& r = out[(*count)++];
                r.link = uint16_t(s.link);
                r.code = uint8_t(s.code);
                r.cell = uint32_t(u.cell);
            }
        }
    }
    return MAPDB_OK;
}

// Lists the links that meet at a node, joined across the border. The first pass reads the given
// cell; for a border node the second reads the matching node next door. The entries can thus come
// from two cells, and a link number means nothing without its r.cell.
int32_t GetLinksAtNode(int32_t cell, int32_t node, int32_t max, int32_t* count, LinkRef* out) {
    *count = 0;
    RoadView hv;
    int32_t rc = hv.Open(cell, 4);
    if (rc != 0) return rc;
    for (int32_t pass = 0; pass < 2; ++pass) {
        RoadNodeInfo n;
        // Only the caller's own node can be a bad argument. If the neighbour's node cannot be
        // read, the entries of the first pass stand.
        if (!ReadRoadNode(hv.u, node, &n)) return pass == 0 ? MAPDB_BAD_ARGUMENT : MAPDB_OK;
        for (int32_t i = 0; i < n.entryCount && *count < max; ++i) {
            NodeLinkInfo e;
            if (!ReadNodeEntry(hv.u, n.firstEntry + i, &e)) break;
            TopologyLinkInfo t;
            LinkRef& r = out[(*count)++];
            r.link = e.link;
            r.cell = uint32_t(hv.u.cell);
            if (ReadTopologyLink(hv.u, e.link, &t)) r.code = uint8_t(t.code);
        }
        int32_t nextCell, nextNode;
        if (pass == 1 || !CrossBorder(hv.u, node, &nextCell, &nextNode)) break;
        if (hv.Open(nextCell, 4) != 0) break; // the entries found so far
        node = nextNode;
    }
    return MAPDB_OK;
}

// Walks from link through node, letting choose pick the next link at each stop. Candidates are
// offered in entry order and the first to get 1 is taken, so choose sees no later ones. The
// starting link is not put in the list. When nothing is accepted, the walk ends with MAPDB_OK and
// the links found so far.
int32_t TraceLinks(int32_t cell, int32_t link, int32_t node, TraceChooseFn choose, int32_t max,
                   int32_t* count, LinkRef* out, void* context) {
    *count = 0;
    RoadView hv;
    int32_t rc = hv.Open(cell, 6);
    if (rc != 0) return rc;
    RoadNodeInfo n;
    if (link < 1 || link > hv.u.linkCount || !ReadRoadNode(hv.u, node, &n))
        return MAPDB_BAD_ARGUMENT;
    // The starting link must be among the node's entries; otherwise there would be no arriving
    // link to exclude or to hand to choose.
    bool arrives = false;
    for (int32_t i = 0; i < n.entryCount && !arrives; ++i) {
        NodeLinkInfo e;
        arrives = ReadNodeEntry(hv.u, n.firstEntry + i, &e) && e.link == link;
    }
    if (!arrives) return MAPDB_BAD_ARGUMENT;
    int32_t arriving = link;
    while (*count < max && choose != nullptr) {
        if (!ReadRoadNode(hv.u, node, &n)) break;
        // Null on the first step after a border, where the arriving link has no number in the new
        // cell; choose must cope with that.
        const uint8_t* from = arriving > 0 ? LinkShapeRecordOf(hv.u, arriving) : nullptr;
        const uint8_t* at = RoadNodeRecordOf(hv.u, node);
        NodeLinkInfo taken{};
        const uint8_t* takenShape = nullptr;
        for (int32_t i = 0; i < n.entryCount && takenShape == nullptr; ++i) {
            NodeLinkInfo e;
            if (!ReadNodeEntry(hv.u, n.firstEntry + i, &e) || e.link == arriving) continue;
            const uint8_t* cand = LinkShapeRecordOf(hv.u, e.link);
            if (cand != nullptr && choose(&hv.v, from, cand, at, context) == 1) {
                taken = e;
                takenShape = cand;
            }
        }
        if (takenShape == nullptr) break;
        // The code is bits 4..5 of the word at +12 of the shape record: a word of 0x25 gives 2.
        out[(*count)++] =
            LinkRef{taken.link, uint8_t(taken.atEnd), uint8_t((GetLe32(takenShape + 12) >> 4) & 3),
                    uint32_t(hv.u.cell)};
        // Leaving here keeps a full list from opening one more cell, whose failure would turn a
        // finished walk into an error.
        if (*count >= max) break;
        node = taken.farNode;
        arriving = taken.link;
        int32_t nextCell, nextNode;
        if (CrossBorder(hv.u, node, &nextCell, &nextNode)) {
            rc = hv.Open(nextCell, 6);
            if (rc != 0) return rc;
            node = nextNode;
            // No entry is excluded after a crossing, since the road's continuation is itself one
            // of this node's entries. On an error from Open just above, *count still covers the
            // links already taken.
            arriving = 0;
        }
    }
    return MAPDB_OK;
}

// Finds what lies across a cell's border at a side and index. Base cells with a list for the side
// use BorderContinuationOf; otherwise the answer is the side's neighbour cell plus an entry of the
// border index table. MAPDB_OK with *outCell -1 means that no continuation was found.
int32_t GetBorderContinuation(int32_t cell, int32_t side, int32_t index, int32_t* outCell,
                              uint16_t* outNode) {
    *outCell = -1;
    *outNode = 0;
    int32_t base = 0;
    int32_t rc = CellHasBaseData(cell, &base);
    if (rc != 0) return rc;
    RoadView hv;
    rc = hv.Open(cell, 4);
    if (rc != 0) return rc;
    const RoadUnits& u = hv.u;
    // Entry i takes two bytes, so i = 5 needs the unit to reach 12 bytes past the table start. The
    // sum is done in 64 bits so that a large i cannot wrap past the check. A missing table or an
    // entry outside it reads as 0.
    auto tableEntry = [&](int32_t i) -> uint16_t {
        if (u.borderIndexTable == 0 || i < 0 ||
            uint64_t(u.borderIndexTable) + 2ull * uint32_t(i) + 2 > u.topoSize)
            return 0;
        return GetLe16(u.topo + u.borderIndexTable + 2 * uint32_t(i));
    };
    // Without a valid side there is no neighbour to name, so at most the table entry is delivered.
    if (side < 0 || side > 3) {
        if (!base) *outNode = tableEntry(index);
        return MAPDB_OK;
    }
    if (base && u.sideListed[side]) {
        int32_t c, nd;
        if (BorderContinuationOf(u, side, index, &c, &nd)) {
            *outCell = c;
            *outNode = uint16_t(nd);
        }
        return MAPDB_OK;
    }
    *outCell = int32_t(u.neighbour[side]);
    *outNode = tableEntry(index);
    return MAPDB_OK;
}

// Finds the base cell and node where an upper-level link ends at (x, y). Base links carry their
// upper link's number, which several may share, so an end exactly at the point decides. Returns 1
// with -1 and 0xFFFF when nothing matches.
int32_t MapUpperLinkToBase(int32_t upperCell, int32_t upperLink, int32_t x, int32_t y,
                           int32_t* baseCell, uint16_t* baseNode) {
    *baseCell = -1;
    *baseNode = 0xFFFF;
    int32_t level = CellLevel(upperCell);
    if (level != 1 && level != 2 && level != 4 && level != 5) return MAPDB_BAD_ARGUMENT;
    int32_t ux0, uy0, ux1, uy1;
    CellRect(upperCell, &ux0, &uy0, &ux1, &uy1);
    int32_t cells[4];
    int32_t n = 4;
    // The small margin brings in the cells on both sides when the point lies on a border, up to
    // four at a corner.
    int32_t got = ListCellsInRect(1, 1, x - 3, y - 3, x + 3, y + 3, &n, cells);
    for (int32_t c = 0; c < got && c < 4; ++c) {
        int32_t x0, y0, x1, y1;
        CellRect(cells[c], &x0, &y0, &x1, &y1);
        // The base cell must overlap the upper cell by a real area. One that starts at 1000 where
        // the upper cell ends at 1000 overlaps by 0 and is skipped, as its links would be numbered
        // for another upper cell.
        if ((x1 < ux1 ? x1 : ux1) - (x0 > ux0 ? x0 : ux0) <= 0 ||
            (y1 < uy1 ? y1 : uy1) - (y0 > uy0 ? y0 : uy0) <= 0)
            continue;
        RoadView hv;
        if (hv.Open(cells[c], 6) != 0) continue;
        for (int32_t i = 1; i <= hv.u.attrCount; ++i) {
            LinkAttrInfo a;
            if (!ReadLinkAttr(hv.u, i, &a)) break;
            // At level 1 the link is already a base link, so its own index is the number to
            // compare.
            int32_t number = level == 1   ? i
                             : level == 2 ? a.level2
                             : level == 4 ? a.level4
                                          : a.level5;
            if (number != upperLink) continue;
            for (int32_t end : {a.startNode, a.endNode}) {
                RoadNodeInfo nd;
                if (ReadRoadNode(hv.u, end, &nd) && nd.x == x && nd.y == y) {
                    *baseCell = hv.u.cell;
                    *baseNode = uint16_t(end);
                    return MAPDB_OK;
                }
            }
        }
    }
    return 1;
}

// Copies a link's name, cut to fit: 64 bytes hold 31 characters and the terminator. Returns 1 if
// the shape record cannot be read, MAPDB_DATA_ABSENT if it has no name text.
int32_t GetLinkName(int32_t cell, int32_t link, char16_t* dest, int32_t destBytes) {
    int32_t units = destBytes / 2;
    // Cleared before any other check, so the caller gets an empty string on failure; the zeros
    // also terminate the copied name.
    if (dest != nullptr && units > 0) std::memset(dest, 0, size_t(units) * 2);
    if (dest == nullptr || units < 1) return MAPDB_BAD_ARGUMENT;
    RoadView hv;
    int32_t rc = hv.Open(cell, 12);
    if (rc != 0) return rc;
    if (link < 1 || link > hv.u.shapeCount) return MAPDB_BAD_ARGUMENT;
    LinkShapeInfo s;
    if (!ReadLinkShape(hv.u, link, &s)) return 1;
    const char16_t* name = PoolText(hv.u, s.nameOffset);
    if (name == nullptr) return MAPDB_DATA_ABSENT;
    // The pool text ends inside the unit (checked), and the copy leaves room for the terminator.
    for (int32_t i = 0; i + 1 < units && name[i] != 0; ++i)
        dest[i] = name[i];
    return MAPDB_OK;
}

// Lists the lower links that make up an upper-level link. The link's record gives the number of
// children and the index of the first; 0 or less there means none, which is a success with an
// empty list.
int32_t GetLinkChildren(int32_t cell, int32_t link, LinkRef* out, int32_t max, int32_t* count) {
    *count = 0;
    if (max < 1) return MAPDB_BAD_ARGUMENT;
    RoadView hv;
    int32_t rc = hv.Open(cell, 7);
    if (rc != 0) return rc;
    const RoadUnits& u = hv.u;
    if (u.levels == nullptr || link < 1 || link > u.levelCount) return MAPDB_BAD_ARGUMENT;
    const uint8_t* e = u.levels + u.levelTable + uint32_t(link) * LEVEL_LINK_BYTES;
    uint32_t children = GetLe32(e);
    int32_t first = GetLeI32(e + 4);
    if (first <= 0) return MAPDB_OK;
    // Too small an array is refused outright rather than filled in part; *count stays 0.
    if (children > uint32_t(max)) return MAPDB_OUT_OF_MEMORY;
    for (uint32_t j = 0; j < children; ++j) {
        // Child records follow the link records in the same table, after slots 0..levelCount. With
        // levelCount 10 and first 1, the first child is record 12.
        const uint8_t* c = u.levels + u.levelTable +
                           (uint64_t(first) + uint64_t(u.levelCount) + 1 + j) * LEVEL_LINK_BYTES;
        LinkRef& r = out[(*count)++];
        r.link = GetLe16(c);
        r.direction = c[3];
        r.cell = GetLe32(c + 4);
    }
    return MAPDB_OK;
}

namespace {

// Decodes points until capacity is reached or one cannot be read; returns how many were written.
int32_t DeliverShape(const CellUnitView* v, const RoadUnits& u, const LinkShapeInfo& s,
                     int32_t capacity, GeoPoint* out) {
    int32_t n = 0;
    for (int32_t i = 0; i < s.pointCount && n < capacity; ++i) {
        if (!ShapePoint(v, u, s, i, &out[n].x, &out[n].y)) break;
        ++n;
    }
    return n;
}

} // namespace

// *count is the capacity on entry and the number of points written on return. Failures give 0
// points, not an error code.
int32_t GetLinkShapePoints(int32_t cell, int32_t link, int32_t* count, GeoPoint* out) {
    int32_t capacity = *count;
    *count = 0;
    RoadView hv;
    if (hv.Open(cell, 12) != 0) return 0;
    const RoadUnits& u = hv.u;
    if (link < 1 || link > u.shapeCount) return 0;
    LinkShapeInfo s;
    const uint8_t* direct = u.shape + u.shapeItems + uint32_t(link) * LINK_SHAPE_BYTES;
    // Normally the record of link n sits in slot n. The number stored in it is checked, and on a
    // mismatch the unit's link shape records are searched for the link.
    bool found = ReadShapeItem(u, direct, &s) && s.link == link;
    if (!found) {
        int32_t records = hv.v.recordCount;
        for (int32_t r = 0; r < records && !found; ++r) {
            if (SeekCellUnitRecord(r, &hv.v) != 0 || hv.v.cursor.itemKind != ITEM_KIND_LINK_SHAPE)
                continue;
            for (const uint8_t* it = NextCellUnitRecord(&hv.v); it != nullptr && !found;
                 it = NextCellUnitRecord(&hv.v))
                found = ReadShapeItem(u, it, &s) && s.link == link;
        }
    }
    if (!found) return 0;
    *count = DeliverShape(&hv.v, u, s, capacity, out);
    return *count;
}

void ReverseShapePoints(GeoPoint* points, int32_t n) {
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        GeoPoint t = points[i];
        points[i] = points[j];
        points[j] = t;
    }
}

// Turns a path round: the order is reversed and so is the direction of each link, since the same
// road is now followed the other way.
void ReverseLinkRefs(LinkRef* list, int32_t n) {
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
        LinkRef t = list[i];
        list[i] = list[j];
        list[j] = t;
    }
    for (int32_t i = 0; i < n; ++i)
        list[i].direction = list[i].direction ? 0 : 1;
}

// With a null count, returns the total of the stored point counts and writes nothing, which lets a
// caller size its buffer. Otherwise joins the shapes in list order up to *count points. A point
// shared by neighbouring links appears twice.
int32_t GetLinkListShape(const LinkRef* list, int32_t n, int32_t* count, GeoPoint* out) {
    if (count == nullptr) {
        int32_t total = 0;
        for (int32_t i = 0; i < n; ++i) {
            RoadView hv;
            if (hv.Open(int32_t(list[i].cell), 12) != 0) continue;
            LinkShapeInfo s;
            if (list[i].link < 1 || list[i].link > hv.u.shapeCount) continue;
            if (ReadShapeItem(hv.u, hv.u.shape + hv.u.shapeItems + uint32_t(list[i].link) * 24, &s))
                total += s.pointCount;
        }
        return total;
    }
    int32_t capacity = *count, total = 0;
    for (int32_t i = 0; i < n && total < capacity; ++i) {
        // Each link gets what the earlier ones left: of 10 places, a first link with 6 points
        // leaves 4.
        int32_t room = capacity - total;
        int32_t got = GetLinkShapePoints(int32_t(list[i].cell), list[i].link, &room, out + total);
        // Points are stored in one fixed order, so a link followed with direction 1 is turned to
        // keep the joined line continuous.
        if (list[i].direction == 1) ReverseShapePoints(out + total, got);
        total += got;
    }
    *count = total;
    return total;
}

// Works on the link shape item under the caller's cursor. Returns the stored point count while
// *count gets the number delivered, so a larger return value tells the caller that the shape was
// cut.
int32_t GetCurrentRecordShape(const CellUnitView* view, int32_t* count, GeoPoint* out) {
    int32_t capacity = *count;
    *count = 0;
    if (view == nullptr || view->cursor.itemKind != ITEM_KIND_LINK_SHAPE ||
        view->cursor.item == nullptr)
        return 0;
    RoadUnits u;
    ReadRoadUnits(view, &u);
    LinkShapeInfo s;
    if (!ReadShapeItem(u, view->cursor.item, &s)) return 0;
    *count = DeliverShape(view, u, s, capacity, out);
    return s.pointCount;
}

// Goes from the shape item to its link number and from there to the attribute record, which holds
// the traffic code; -1 if a step fails.
int32_t GetCurrentRecordCode(const CellUnitView* view) {
    if (view == nullptr || view->cursor.itemKind != ITEM_KIND_LINK_SHAPE ||
        view->cursor.item == nullptr)
        return -1;
    RoadUnits u;
    ReadRoadUnits(view, &u);
    LinkShapeInfo s;
    LinkAttrInfo a;
    if (!ReadShapeItem(u, view->cursor.item, &s) || !ReadLinkAttr(u, s.link, &a)) return -1;
    return int32_t(a.trafficCode);
}

// Hands out the pointer from PoolText, not a copy, so it must not be used after the view's data is
// gone.
const char16_t* GetCurrentRecordAttributes(const CellUnitView* view) {
    if (view == nullptr || view->cursor.itemKind != ITEM_KIND_LINK_SHAPE ||
        view->cursor.item == nullptr)
        return nullptr;
    RoadUnits u;
    ReadRoadUnits(view, &u);
    LinkShapeInfo s;
    if (!ReadShapeItem(u, view->cursor.item, &s)) return nullptr;
    return PoolText(u, s.attrOffset);
}

// One step along the road with a traffic code, from link through node. Returns 0 with the next
// link, 1 when the road does not go on, and MAPDB_LOCK_CALLBACK_FAILED when the step would lie
// outside the box. Outputs are written only on success.
int32_t StepAlongCode(int32_t cell, int32_t link, int32_t node, uint32_t code, const GeoRect* box,
                      int32_t* outCell, int32_t* outLink, int32_t* outNode, int32_t* direction) {
    RoadView hv;
    int32_t rc = hv.Open(cell, 6);
    if (rc != 0) return rc;
    RoadNodeInfo n;
    if (link < 1 || link > hv.u.linkCount || !ReadRoadNode(hv.u, node, &n))
        return MAPDB_BAD_ARGUMENT;
    int32_t nextCell, nextNode;
    // At a border the step goes to the first entry of the matching node next door; neither code
    // nor heading is compared.
    if (CrossBorder(hv.u, node, &nextCell, &nextNode)) {
        int32_t hereX = n.x, hereY = n.y;
        rc = hv.Open(nextCell, 6);
        if (rc != 0) return rc;
        RoadNodeInfo m;
        NodeLinkInfo e;
        if (!ReadRoadNode(hv.u, nextNode, &m) || m.entryCount < 1 ||
            !ReadNodeEntry(hv.u, m.firstEntry, &e))
            return 1;
        RoadNodeInfo far;
        bool farIn = ReadRoadNode(hv.u, e.farNode, &far) && InBox(box, far.x, far.y);
        // One end inside is enough, so a link that leaves or enters the box is still delivered.
        if (!InBox(box, hereX, hereY) && !farIn) return MAPDB_LOCK_CALLBACK_FAILED;
        *outCell = hv.u.cell;
        *outLink = e.link;
        *outNode = e.farNode;
        *direction = e.atEnd;
        return MAPDB_OK;
    }
    int32_t arrivingHeading = -1;
    for (int32_t i = 0; i < n.entryCount; ++i) {
        NodeLinkInfo e;
        if (ReadNodeEntry(hv.u, n.firstEntry + i, &e) && e.link == link) {
            arrivingHeading = EntryHeading(hv.u, e);
            break;
        }
    }
    if (arrivingHeading < 0) return MAPDB_BAD_ARGUMENT;
    NodeLinkInfo best{};
    int32_t bestDiff = -1;
    for (int32_t i = 0; i < n.entryCount; ++i) {
        NodeLinkInfo e;
        LinkAttrInfo a;
        if (!ReadNodeEntry(hv.u, n.firstEntry + i, &e) || e.link == link ||
            !ReadLinkAttr(hv.u, e.link, &a) || a.trafficCode != code)
            continue;
        // Both headings are taken at this node, so the road straight ahead differs most from the
        // one arrived on. Arriving at 90, a candidate at 265 differs by 175 and beats one at 170,
        // which differs by 80. On a tie the earlier entry stays.
        int32_t d = Abs(NormaliseDiff(EntryHeading(hv.u, e) - arrivingHeading));
        if (d > bestDiff) {
            bestDiff = d;
            best = e;
        }
    }
    if (bestDiff < 0) return 1;
    RoadNodeInfo far;
    bool farIn = ReadRoadNode(hv.u, best.farNode, &far) && InBox(box, far.x, far.y);
    if (!InBox(box, n.x, n.y) && !farIn) return MAPDB_LOCK_CALLBACK_FAILED;
    *outCell = hv.u.cell;
    *outLink = best.link;
    *outNode = best.farNode;
    *direction = best.atEnd;
    return MAPDB_OK;
}

// Lists the road with a traffic code as one continuous path. From the first link S with the code
// it walks past the end node to F1, F2, reverses the list to F2, F1, S, then walks past the start
// node and appends B1, B2. *count is the capacity on entry.
int32_t FindLinksByCode(int32_t cell, uint32_t code, int32_t* count, LinkRef* out) {
    int32_t capacity = *count;
    *count = 0;
    if (capacity < 1) return MAPDB_BAD_ARGUMENT;
    RoadView hv;
    int32_t rc = hv.Open(cell, 6);
    if (rc != 0 && CellLevel(cell) == 1) rc = hv.Open(ParentCellOf(cell), 6);
    if (rc != 0) return rc;
    int32_t start = 0;
    LinkAttrInfo a{};
    // The loop stops at the match, so a still holds the starting link's record when its end nodes
    // are read below.
    for (int32_t i = 1; i <= hv.u.attrCount && start == 0; ++i)
        if (ReadLinkAttr(hv.u, i, &a) && a.trafficCode == code) start = i;
    if (start == 0) return 1;
    // Taken from the view because the parent may have been opened in place of the given cell.
    const int32_t startCell = hv.u.cell;
    GeoRect box;
    CellRect(startCell, &box.x0, &box.y0, &box.x1, &box.y1);
    // The walk may leave the cell by this margin, in map units, which bounds how far a long road
    // is followed.
    box.x0 -= 200000;
    box.y0 -= 200000;
    box.x1 += 200000;
    box.y1 += 200000;
    AppendRef(out, count, capacity, startCell, start, 0, LINK_CODE_UNKNOWN);
    const int32_t ends[2] = {a.endNode, a.startNode};
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t c = startCell, l = start, nd = ends[pass];
        for (;;) {
            int32_t nc, nl, nn, dir;
            // An error ends this direction just as the end of the road does; the links found so
            // far are kept.
            if (StepAlongCode(c, l, nd, code, &box, &nc, &nl, &nn, &dir) != 0) break;
            // A loop ends the walk where it meets the list (the backward walk would repeat it).
            if (LinkListed(out, *count, nc, nl)) break;
            if (!AppendRef(out, count, capacity, nc, nl, dir, LINK_CODE_UNKNOWN))
                return MAPDB_OUT_OF_MEMORY;
            c = nc;
            l = nl;
            nd = nn;
        }
        if (pass == 0) ReverseLinkRefs(out, *count);
    }
    return MAPDB_OK;
}

// -1 when the cell does not open or the link has no readable attribute record.
int32_t GetLinkTrafficCode(int32_t cell, int32_t link) {
    RoadView hv;
    if (hv.Open(cell, 6) != 0) return -1;
    LinkAttrInfo a;
    return ReadLinkAttr(hv.u, link, &a) ? int32_t(a.trafficCode) : -1;
}

// Adds up the stored sizes of the cells in a rectangle from the index, without loading their data.
// Cells without an entry or with size 0 are left out of both totals: sizes 500, 0 and 300 give 800
// bytes in 2 cells. At most 256 cells are examined.
int32_t SumCellDataInRect(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          int32_t* bytes, int32_t* cells) {
    *bytes = 0;
    *cells = 0;
    if ((level != 1 && level != 2 && level != 4 && level != 5) || x0 > x1 || y0 > y1)
        return MAPDB_BAD_ARGUMENT;
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_DATA_ABSENT;
    OpenMapInstance(m);
    LayerFileRecord* f = m->fileRole1;
    if (f == nullptr || f->file == nullptr) return MAPDB_DATA_ABSENT;
    int32_t list[256];
    int32_t n = 256;
    int32_t got = ListCellsInRect(1, level, x0, y0, x1, y1, &n, list);
    if (got < 1) return MAPDB_BAD_FORMAT;
    // IndexEntryOf loads pages into the file's shared index, so the lock spans the whole loop. The
    // loop has no return, so the lock is released below.
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    for (int32_t i = 0; i < got && i < 256; ++i) {
        CellIndexEntry e;
        if (IndexEntryOf(m, f, list[i], &e, nullptr) != 0) continue;
        if (int32_t(e.stored[1]) > 0) {
            *bytes += int32_t(e.stored[1]);
            ++*cells;
        }
    }
    LeaveMapLock(m);
    return MAPDB_OK;
}

// Stored size of one unit of a cell, or -1 if it cannot be told. The kind picks both the layer
// file and the size field: kind 3 reads stored[1] of fileRole1, the figure SumCellDataInRect adds
// up.
int32_t GetCellUnitSize(int32_t cell, int32_t kind) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr || kind < 0 || cell == 0 || cell == -1) return -1;
    OpenMapInstance(m);
    if (EnterMapLock(m) != 0) return -1;
    LayerFileRecord* f = kind <= 1   ? m->fileRole0
                         : kind <= 5 ? m->fileRole1
                         : kind == 6 ? m->fileRole2
                         : kind == 7 ? m->fileRole3
                         : kind == 8 ? m->fileRole4
                                     : m->fileRole1;
    int32_t result = -1;
    CellIndexEntry e;
    int32_t divided = 0;
    if (f != nullptr && f->file != nullptr && IndexEntryOf(m, f, cell, &e, &divided) == 0) {
        // Kinds above 8 have no size field: the result is 0 if the cell is in the fileRole1 index
        // and -1 if not.
        if (kind > 8)
            result = 0;
        else if (kind == 6 && CellLevel(cell) == 2 && e.divided)
            result = -1;
        else
            result = int32_t(e.stored[kind == 1 || kind == 3 ? 1 : kind == 4 || kind == 5 ? 2 : 0]);
    }
    LeaveMapLock(m);
    return result;
}
