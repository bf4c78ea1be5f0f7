/*
 * Turns a planned route into self-contained export data, written into one caller buffer or into
 * records of a table. The central form is the block: each leg's links are expanded to base-link
 * records behind a copy of the leg, then a header with length and byte sum is put in front. The
 * parts about shapes and cells don't use the planner's lists but read the links back out of a
 * finished block, so the block has to be built first, aside if it wasn't asked for. The link list
 * then drives both the shape part and the search for cells near the route, and those cells drive
 * the copies of the map layers. The size pass and the writing pass over the shapes share one
 * reader and so arrive at the same lengths.
 */
#include "routeplan/route_export.h"

#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_packages.h"
#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSectionBytes = sizeof(RouteSection);
constexpr uint32_t kRecordBytes = sizeof(RouteLinkRecord);
constexpr uint32_t kBodyStart = EXPORT_HEADER_BYTES + EXPORT_LIST_BYTES; // 52

// Tests for a 4-byte boundary. The segment writer lays route records straight into the output
// through a cast pointer, so an odd address is refused before anything is written there.
bool Aligned(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 3u) == 0;
}

// Rounds up to the next multiple of 4: 5 becomes 8, 8 stays 8.
uint32_t Align4(uint32_t n) {
    return (n + 3u) & ~3u;
}

// The next part's place behind a part of n bytes at `at`, never past the output's end.
uint32_t Behind(uint32_t at, uint32_t n, uint32_t size) {
    // Added in 64 bits so that the sum can't wrap before it is compared. With at 52, n 10 and size
    // 60 the sum is 64 and the result 60: the caller's next `at >= size` test then refuses a
    // further part, and `size - at` never goes below zero.
    const uint64_t next = uint64_t(at) + Align4(n);
    return next > size ? size : uint32_t(next);
}

// Puts the record count into the upper 14 bits of the marks and keeps the lower 18 as they are. 14
// bits hold at most 16383 (0x3FFF), so callers must refuse a larger count first; the mask would
// cut it silently. The block reader gets the count back with a shift by 18.
void SetExportSectionCount(RouteSection* s, uint32_t q) {
    s->marks = (s->marks & 0x3FFFFu) | (q & 0x3FFFu) << 18;
}

constexpr int32_t kRoadRecordLayer = 6;
// The order here is the order of the layers in an exported cell, and kLayerParts runs parallel to
// it: change both together.
constexpr int32_t kCellLayers[4] = {11, 12, 4, 9};

// One link of a cell's road records as the shape part takes it.
struct ShapeLink {
    // The topology and name pointers below lead into the reader's open view, so they must be used
    // before a read that moves to another cell.
    LinkShapeInfo s;
    const uint8_t* topology; // its 12-byte attribute record
    const char16_t* name;    // null without one
    uint32_t nameBytes;
};

// The road records of the links' cells, opened as the links change cells.
struct ShapeReader {
    RoadView view;
    // The cell whose view is open, or -1 for none. Links that follow each other in one cell share
    // the view, so a route's order keeps the number of openings low.
    int32_t cell = -1;
    // Fills `out` from the link's shape record, its topology entry and its name. False means that
    // the cell or one of the records couldn't be read, and `out` may then be half filled.
    bool Read(const ExportLinkItem& item, ShapeLink* out) {
        if (int32_t(item.cell) != cell) {
            // Forgotten before the opening, so that a failed one can't leave the old cell number
            // standing for a view that is no longer its own.
            cell = -1;
            if (view.Open(int32_t(item.cell), kRoadRecordLayer) != 0) return false;
            cell = int32_t(item.cell);
        }
        const RoadUnits& u = view.u;
        TopologyLinkInfo t{};
        const uint8_t* geometry = LinkShapeRecordOf(u, item.link);
        // A negative point count is refused here because the users convert it to unsigned for
        // sizes and offsets.
        if (geometry == nullptr || !ReadShapeItem(u, geometry, &out->s) || out->s.pointCount < 0 ||
            !ReadTopologyLink(u, item.link, &t))
            return false;
        out->topology = u.topo + u.linkTable + uint32_t(item.link) * TOPOLOGY_LINK_BYTES;
        out->name = nullptr;
        out->nameBytes = 0;
        // A link without a name is valid: the name stays null with length 0 and the read still
        // succeeds.
        if (out->s.nameBytes > 0 && out->s.nameOffset != -1) {
            const char16_t* text = PoolText(u, out->s.nameOffset);
            const auto* at = reinterpret_cast<const uint8_t*>(text);
            // The name's whole stated length must lie inside the shape unit, since the search for
            // its end below reads up to that limit.
            if (text == nullptr ||
                uint64_t(at - u.shape) + uint32_t(out->s.nameBytes) > u.shapeSize)
                return false;
            out->name = text;
            out->nameBytes = RoutePlan_MapTextBytes(text, uint32_t(out->s.nameBytes));
        }
        return true;
    }
};

} // namespace

// Adds the bytes as unsigned numbers modulo 2^32: 1, 2 and 255 give 258. Null gives 0, as does a
// length of 0.
uint32_t RoutePlan_ExportChecksum(const uint8_t* bytes, uint32_t length) {
    uint32_t sum = 0;
    if (bytes == nullptr) return 0;
    for (uint32_t i = 0; i < length; ++i)
        sum += bytes[i];
    return sum;
}

uint32_t RoutePlan_ExportSize(NavContext* nav) {
    if (nav == nullptr || nav->route == nullptr) return 0;
    // A negative limit counts as 0, since it would become a huge number once converted to
    // unsigned.
    const uint32_t via = uint32_t(nav->viaPointLimit > 0 ? nav->viaPointLimit : 0);
    return (3 * via + nav->route->linkCapacity) * kRecordBytes + 88;
}

void RoutePlan_InitExportHeader(const uint8_t* data, uint32_t length, ExportHeader* header) {
    if (header == nullptr) return;
    uint8_t* h = header->bytes;
    // The clearing also supplies the zero behind the three letters, which the check compares as
    // the fourth byte of the mark.
    std::memset(h, 0, EXPORT_HEADER_BYTES);
    std::memcpy(h, "PXD", 3);
    PutLe32(h + 8, EXPORT_VERSION);
    // The stored length includes the header, while the sum below covers the data behind it. The
    // check takes both the same way.
    PutLe32(h + 12, EXPORT_HEADER_BYTES + length);
    PutLe32(h + 16, RoutePlan_ExportChecksum(data, length));
}

// Returns 1 for a block whose mark, version, length and sum agree, else 0. The block may be
// shorter than `size`, so bytes behind its stated length are allowed. `header` is optional and is
// filled on success only.
int32_t RoutePlan_CheckExportHeader(const uint8_t* block, uint32_t size, ExportHeader* header) {
    if (block == nullptr || size < EXPORT_HEADER_BYTES) return 0;
    const uint32_t total = GetLe32(block + 12);
    // The length is held against both the header size and `size` before the sum is taken, because
    // the sum reads as many bytes as the length says.
    if (std::memcmp(block, "PXD", 4) != 0 || GetLe32(block + 8) != EXPORT_VERSION ||
        total < EXPORT_HEADER_BYTES || total > size)
        return 0;
    if (RoutePlan_ExportChecksum(block + EXPORT_HEADER_BYTES, total - EXPORT_HEADER_BYTES) !=
        GetLe32(block + 16))
        return 0;
    if (header != nullptr) std::memcpy(header->bytes, block, EXPORT_HEADER_BYTES);
    return 1;
}

// Writes one leg: its section, then the base-link records of its links. An empty leg returns 0
// with `*bytes` 0, so a caller has to look at both to tell it from a written one. After an error
// the output may already hold some records, but `*bytes` stays 0.
int32_t RoutePlan_ExportSegment(NavContext* nav, const RouteSectionList* list,
                                const RouteSection* section, uint8_t* out, uint32_t size,
                                uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (nav == nullptr || list == nullptr || section == nullptr ||
        RouteSectionLinkCount(*section) == 0 || list->links == nullptr)
        return 0;
    if (out == nullptr || !Aligned(out)) return ROUTE_BAD_ARGUMENT;
    if (size < kSectionBytes) return ROUTE_TABLE_FULL;
    RouteSection copy = *section;
    // The records go straight to their final place; the room for the section in front of them is
    // filled last, when count and geometry are known.
    auto* records = reinterpret_cast<RouteLinkRecord*>(out + kSectionBytes);
    uint32_t room = size - kSectionBytes;
    auto* work =
        static_cast<LinkListEntry*>(MapAlloc(EXPORT_SCRATCH_LINKS * sizeof(LinkListEntry)));
    if (work == nullptr) return ROUTE_NO_MEMORY;
    const uint32_t n = RouteSectionLinkCount(*section);
    uint32_t written = 0;
    int32_t rc = 0;
    for (uint32_t k = 0; k < n && rc == 0; ++k) {
        const RouteLinkRecord& r = *RouteSectionLink(*list, *section, k);
        // The leg's first link is expanded with side 1 and a different last one with side 2, so
        // that the records can be cut at the leg's start and end. Links between them get 0 and
        // stay whole. In a leg of three links the sides are 1, 0, 2.
        const int32_t side = k == 0 ? 1 : k + 1 == n ? 2 : 0;
        int32_t got = 0;
        rc = RoutePlan_ExpandRouteLink(r.cell, int16_t(r.link), int32_t(RouteLinkDirection(r)),
                                       section, side, work, EXPORT_SCRATCH_LINKS, records + written,
                                       room, &got);
        if (rc != 0) break;
        written += uint32_t(got);
        // `room` is kept in bytes while `written` counts records; both move together so that the
        // next link can't write past the output.
        room -= uint32_t(got) * kRecordBytes;
    }
    MapFree(work);
    if (rc != 0) return rc;
    // One planned link can become many base links, so the count is checked again here against the
    // 14 bits it has in the section.
    if (written == 0 || written > 0x3FFFu) return written == 0 ? 0 : ROUTE_TABLE_FULL;
    SetExportSectionCount(&copy, written);
    // The copy's records now begin right behind it, so its first index is 0 in that array. The
    // geometry is worked out anew over the expanded records and needs the count and this index set
    // first.
    copy.firstLink = 0;
    rc = RoutePlan_SegmentGeometryOver(&copy, records);
    if (rc != 0) return rc;
    std::memcpy(out, &copy, kSectionBytes);
    if (bytes != nullptr) *bytes = kSectionBytes + written * kRecordBytes;
    return 0;
}

// Builds header, list words and legs in one aligned buffer. If a leg fails or turns out empty, the
// function stops with `*bytes` still 0, and an empty leg gives return value 0: callers must test
// the byte count too.
int32_t RoutePlan_BuildExportBlock(NavContext* nav, const RouteSectionList* list, uint8_t* out,
                                   uint32_t size, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (nav == nullptr || list == nullptr || out == nullptr || !Aligned(out))
        return ROUTE_BAD_ARGUMENT;
    if (size < kBodyStart + 1) return ROUTE_TABLE_FULL;
    // Four list words stand between the header and the first leg, at 36 to 51; the first of them
    // is the leg count that the reader relies on.
    PutLe32(out + 36, list->count);
    PutLe32(out + 40, list->criterion);
    PutLe32(out + 44, list->reserved);
    PutLe32(out + 48, 0);
    uint32_t at = kBodyStart;
    for (uint32_t s = 0; s < list->count; ++s) {
        uint32_t got = 0;
        const int32_t rc =
            RoutePlan_ExportSegment(nav, list, &list->sections[s], out + at, size - at, &got);
        if (rc != 0 || got == 0) return rc;
        // In the block a leg names its first record by the record's offset.
        PutLe32(out + at + 68, at + kSectionBytes);
        at += got;
    }
    // The header comes last because its sum covers the list words, the legs and the offsets just
    // patched into them.
    ExportHeader header;
    RoutePlan_InitExportHeader(out + EXPORT_HEADER_BYTES, at - EXPORT_HEADER_BYTES, &header);
    std::memcpy(out, header.bytes, EXPORT_HEADER_BYTES);
    if (bytes != nullptr) *bytes = at;
    return 0;
}

// Takes the links out of a block in route order. Mode 1 writes 8 bytes a link: link, direction, a
// zero byte, cell. Mode 2 writes groups of cell, number of links, then 4 bytes a link. `*count` is
// the number of links or of groups, and stays 0 on an error although `out` may have been partly
// written.
int32_t RoutePlan_ReadExportBlock(NavContext*, const uint8_t* block, uint32_t size, int32_t mode,
                                  uint8_t* out, uint32_t capacity, uint32_t* count) {
    if (count != nullptr) *count = 0;
    if (block == nullptr || out == nullptr) return 0;
    if ((mode != 1 && mode != 2) || !Aligned(block) || !Aligned(out) ||
        RoutePlan_CheckExportHeader(block, size, nullptr) == 0)
        return ROUTE_NO_REQUEST;
    // The sum holds: the counts are still checked against the block before any is relied on.
    const uint32_t total = GetLe32(block + 12);
    if (total < kBodyStart) return ROUTE_NO_REQUEST;
    const uint32_t sections = GetLe32(block + 36);
    // Dividing the space instead of multiplying the count keeps a huge count from wrapping past
    // the test.
    if (sections > (total - kBodyStart) / kSectionBytes) return ROUTE_NO_REQUEST;
    uint32_t at = kBodyStart, used = 0, items = 0, group = 0;
    for (uint32_t s = 0; s < sections; ++s) {
        // Needed again for each leg, since the records of the legs before it have used up space
        // that the first test took as free for sections. `at` never passes `total`, so the
        // difference can't wrap.
        if (total - at < kSectionBytes) return ROUTE_NO_REQUEST;
        const uint32_t q = GetLe32(block + at + 64) >> 18;
        at += kSectionBytes;
        if (q > (total - at) / kRecordBytes) return ROUTE_NO_REQUEST;
        for (uint32_t k = 0; k < q; ++k, at += kRecordBytes) {
            const uint16_t link = GetLe16(block + at);
            // The direction is bit 16 of the record's word at offset 8; the route link builder's
            // record layout and this reader have to agree on it.
            const uint32_t direction = (GetLe32(block + at + 8) >> 16) & 1u;
            const uint32_t cell = GetLe32(block + at + 20);
            if (mode == 1) {
                if (capacity - used < sizeof(ExportLinkItem)) return ROUTE_TABLE_FULL;
                PutLe16(out + used, link);
                out[used + 2] = uint8_t(direction);
                out[used + 3] = 0;
                PutLe32(out + used + 4, cell);
                used += sizeof(ExportLinkItem);
                ++items;
                continue;
            }
            // Mode 2: a run of links in one cell is one group; the route keeps its order.
            if (items == 0 || GetLe32(out + group) != cell) {
                // 8 bytes for the group's head and 4 for its first link, so that no group is
                // opened that would stay empty.
                if (capacity - used < 12) return ROUTE_TABLE_FULL;
                group = used;
                PutLe32(out + group, cell);
                PutLe32(out + group + 4, 0);
                used += 8;
                ++items;
            }
            if (capacity - used < 4) return ROUTE_TABLE_FULL;
            PutLe16(out + used, link);
            PutLe16(out + used + 2, uint16_t(direction));
            PutLe32(out + group + 4, GetLe32(out + group + 4) + 1);
            used += 4;
        }
    }
    if (count != nullptr) *count = items;
    return 0;
}

// Length in bytes of a text up to its terminator or the limit, without the terminator. An odd
// limit is rounded down: four letters under a limit of 5 give 4 bytes, which is two of them.
uint32_t RoutePlan_MapTextBytes(const char16_t* text, uint32_t limit) {
    uint32_t n = 0;
    while (text != nullptr && n + 2 <= limit && text[n / 2] != 0)
        n += 2;
    return n;
}

// Adds up what the shape part will need, without its header. One unreadable link fails the whole
// call, and the sums so far stay in `out`.
int32_t RoutePlan_ShapePartSizes(const ExportLinkItem* links, uint32_t count, ShapePartSizes* out) {
    *out = ShapePartSizes{};
    if (links == nullptr && count > 0) return ROUTE_BAD_ARGUMENT;
    ShapeReader reader;
    for (uint32_t i = 0; i < count; ++i) {
        ShapeLink l{};
        if (!reader.Read(links[i], &l)) return ROUTE_BAD_ARGUMENT;
        out->records += EXPORT_SHAPE_RECORD_BYTES;
        out->points += 8u * uint32_t(l.s.pointCount);
        // The 2 bytes are the terminator, so a link without a name still takes up an empty text.
        out->names += l.nameBytes + 2;
    }
    return 0;
}

// Writes header, link records, points and names in that order. A first pass finds the sizes and a
// second fills the parts, so nothing is written unless the whole fits. Failures in the sizes, the
// fit or the reading all give the same error.
int32_t RoutePlan_ExportShapes(NavContext*, const ExportLinkItem* links, uint32_t count,
                               uint8_t* out, uint32_t size, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    ShapePartSizes sizes{};
    if (out == nullptr || !Aligned(out) || RoutePlan_ShapePartSizes(links, count, &sizes) != 0)
        return ROUTE_BAD_ARGUMENT;
    const uint64_t total =
        uint64_t(EXPORT_SHAPE_HEADER_BYTES) + sizes.records + sizes.points + sizes.names;
    if (total > size) return ROUTE_BAD_ARGUMENT;
    const uint32_t pointsAt = EXPORT_SHAPE_HEADER_BYTES + sizes.records;
    const uint32_t namesAt = pointsAt + sizes.points;
    // Clears the output for more than tidiness: the name terminators and the record bytes that
    // aren't set below rely on these zeros.
    std::memset(out, 0, size_t(total));
    ShapeReader reader;
    uint32_t point = 0, name = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ShapeLink l{};
        if (!reader.Read(links[i], &l)) return ROUTE_BAD_ARGUMENT;
        uint8_t* r = out + EXPORT_SHAPE_HEADER_BYTES + i * EXPORT_SHAPE_RECORD_BYTES;
        // The cell's view goes into each decoding of a point, so the points of a link must be
        // decoded while its own cell is the open one.
        const CellUnitView* view = &reader.view.v;
        int32_t x = 0, y = 0;
        PutLe16(r, uint16_t(l.s.link));
        PutLe16(r + 2, uint16_t(l.s.pointCount));
        DecodeRecordPoint(view, l.s.ax, l.s.ay, &x, &y);
        PutLe32(r + 4, uint32_t(x));
        PutLe32(r + 8, uint32_t(y));
        DecodeRecordPoint(view, l.s.bx, l.s.by, &x, &y);
        PutLe32(r + 12, uint32_t(x));
        PutLe32(r + 16, uint32_t(y));
        // Keeps the low 16 and the top 8 bits of the flags; bits 16 to 23 are written as 0.
        PutLe32(r + 20, (l.s.flags & 0xFFFFu) | (l.s.flags & 0xFF000000u));
        // An index into the points of all links, not a byte offset. After a link with 3 points the
        // next record holds 3, and its first point lies 24 bytes into the points part.
        PutLe32(r + 24, point);
        PutLe16(r + 28, uint16_t(name));
        PutLe32(r + 32, GetLe32(l.topology) & 0x7FFFu);
        PutLe32(r + 36, GetLe32(l.topology + 4));
        // Of the topology record's last word this keeps the lowest 2 bits and the upper two bytes:
        // 0xAABBCCDD becomes 0xAABB0001.
        PutLe32(r + 40, (GetLe32(l.topology + 8) & 3u) | uint32_t(l.topology[10]) << 16 |
                            uint32_t(l.topology[11]) << 24);
        for (int32_t k = 0; k < l.s.pointCount; ++k, ++point) {
            if (!ShapePoint(view, reader.view.u, l.s, k, &x, &y)) return ROUTE_BAD_ARGUMENT;
            PutLe32(out + pointsAt + 8 * point, uint32_t(x));
            PutLe32(out + pointsAt + 8 * point + 4, uint32_t(y));
        }
        if (l.nameBytes > 0) std::memcpy(out + namesAt + name, l.name, l.nameBytes);
        // Steps by the same amount that the size pass counted; if the two differed, the names
        // would run past their part.
        name += l.nameBytes + 2;
    }
    PutLe32(out + 4, uint32_t(total));
    PutLe32(out + 8, EXPORT_SHAPE_HEADER_BYTES);
    PutLe32(out + 12, sizes.records);
    PutLe32(out + 16, pointsAt);
    PutLe32(out + 20, sizes.points);
    PutLe32(out + 24, namesAt);
    PutLe32(out + 28, sizes.names);
    // Written last, as the sum covers everything behind the header. The header's own words are not
    // part of it.
    PutLe32(out, RoutePlan_ExportChecksum(out + EXPORT_SHAPE_HEADER_BYTES,
                                          uint32_t(total) - EXPORT_SHAPE_HEADER_BYTES));
    if (bytes != nullptr) *bytes = uint32_t(total);
    return 0;
}

// Adds up the sizes of four kinds of unit; results of 0 or below add nothing. Callers just ask
// whether the sum is above 0.
uint32_t RoutePlan_CellHasExportData(uint32_t cell) {
    uint32_t sum = 0;
    for (int32_t kind : {2, 3, 5, 7}) {
        const int32_t n = GetCellUnitSize(int32_t(cell), kind);
        if (n > 0) sum += uint32_t(n);
    }
    return sum;
}

// Collects the cells around each link's end points, without repeats and in the order they are
// first met. It does what it can: links that can't be read and failed searches are passed over,
// and a full array ends the search without an error.
uint32_t RoutePlan_CollectCellsAlong(NavContext*, const ExportLinkItem* links, uint32_t count,
                                     int32_t margin, uint32_t* cells, uint32_t capacity) {
    uint32_t found = 0;
    ShapeReader reader;
    for (uint32_t i = 0; links != nullptr && i < count && found < capacity; ++i) {
        ShapeLink l{};
        if (!reader.Read(links[i], &l)) continue;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        DecodeRecordPoint(&reader.view.v, l.s.ax, l.s.ay, &x1, &y1);
        DecodeRecordPoint(&reader.view.v, l.s.bx, l.s.by, &x2, &y2);
        // The box of the two ends whichever way the link is drawn.
        int32_t ids[16];
        // Goes in as the room in `ids`; the loop below is bounded by 16 as well as by the number
        // that comes back.
        int32_t n = 16;
        // Ends at x 300 and 100 with a margin of 10 give the range 90 to 310.
        if (ListCellsInRect(1, 1, std::min(x1, x2) - margin, std::min(y1, y2) - margin,
                            std::max(x1, x2) + margin, std::max(y1, y2) + margin, &n, ids) < 0)
            continue;
        for (int32_t k = 0; k < n && k < 16 && found < capacity; ++k) {
            const uint32_t id = uint32_t(ids[k]);
            if (std::find(cells, cells + found, id) != cells + found) continue;
            if (RoutePlan_CellHasExportData(id) > 0) cells[found++] = id;
        }
    }
    return found;
}

// Writes a head and then the four layers back to back. The head has the four sizes, the four
// offsets from `out`, the sizes once more and the cell. With sizes 100, 0, 40, 8 the offsets are
// the head's length plus 0, 100, 100 and 140.
int32_t RoutePlan_ExportCellLayers(NavContext*, uint32_t cell, uint8_t* out, uint32_t size,
                                   uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (out == nullptr) return ROUTE_BAD_ARGUMENT;
    if (size < EXPORT_CELL_HEAD_BYTES) return ROUTE_NO_MEMORY;
    uint32_t at = EXPORT_CELL_HEAD_BYTES;
    for (int32_t i = 0; i < 4; ++i) {
        CellUnitView view;
        // Cleared first because the release below also runs when the cell lacks the layer.
        std::memset(&view, 0, sizeof view);
        const int32_t rc = LoadCellUnit(int32_t(cell), kCellLayers[i], &view);
        // A layer the cell does not have is an empty blob; one that cannot be read ends it.
        if (rc != 0 && rc != 205) return ROUTE_BAD_ARGUMENT;
        const uint32_t n = rc == 0 && view.data != nullptr ? view.size : 0;
        if (uint64_t(at) + n > size) {
            ReleaseCellUnit(&view);
            return ROUTE_NO_MEMORY;
        }
        if (n > 0) std::memcpy(out + at, view.data, n);
        // The view is given back only after its bytes have been copied.
        ReleaseCellUnit(&view);
        PutLe32(out + 4 * i, n);
        PutLe32(out + 16 + 4 * i, at);
        PutLe32(out + 32 + 4 * i, n);
        at += n;
    }
    PutLe32(out + 48, cell);
    PutLe32(out + 52, 0);
    if (bytes != nullptr) *bytes = at;
    return 0;
}

int32_t RoutePlan_ExportRoute(NavContext* nav, uint32_t flags, int32_t mode, uint8_t* out,
                              uint32_t size, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    constexpr uint32_t kParts = EXPORT_PART_COPY | EXPORT_PART_BLOCK | EXPORT_PART_SHAPES |
                                EXPORT_PART_CELL_DATA | EXPORT_PART_CELLS;
    // In mode 2 `out` is the table and `size` the record key, so this must come before the checks
    // that treat them as a buffer and its length.
    if (mode == 2)
        return RoutePlan_ExportRouteToTable(nav, flags, reinterpret_cast<TableHandle*>(out), size,
                                            bytes);
    if (nav == nullptr || nav->route == nullptr || nav->route->present == 0 ||
        nav->route->list == nullptr || out == nullptr || !Aligned(out) || mode != 1 ||
        (flags & ~kParts) != 0)
        return ROUTE_BAD_ARGUMENT;
    uint32_t at = 0;
    if (flags & EXPORT_PART_COPY) {
        // The copy part begins with four words, three from the copy's header and a zero, and the
        // route follows at 16. `need` is compared with the whole `size`, so it has to include
        // them.
        const uint32_t need = RoutePlan_CopyRouteSize(nav);
        if (need == 0) return ROUTE_BAD_ARGUMENT;
        if (need > size) return ROUTE_NO_MEMORY;
        RouteCopyHeader header{};
        const int32_t rc = RoutePlan_CopyRouteOut(nav, &header, out + 16, int32_t(size - 16));
        if (rc != 0) return rc;
        PutLe32(out, header.words[0]);
        PutLe32(out + 4, header.words[1]);
        PutLe32(out + 8, header.words[2]);
        PutLe32(out + 12, 0);
        at = Align4(need);
    }
    const uint8_t* block = nullptr;
    uint32_t blockBytes = 0;
    if (flags & EXPORT_PART_BLOCK) {
        if (at >= size) return ROUTE_TABLE_FULL;
        const int32_t rc =
            RoutePlan_BuildExportBlock(nav, nav->route->list, out + at, size - at, &blockBytes);
        if (rc != 0) return rc;
        block = out + at;
        at = Behind(at, blockBytes, size);
    }
    if ((flags & (EXPORT_PART_SHAPES | EXPORT_PART_CELLS | EXPORT_PART_CELL_DATA)) == 0) {
        if (bytes != nullptr) *bytes = at;
        return 0;
    }
    // The later parts are about the block's links: built aside when it was not asked for.
    void* aside = nullptr;
    // From here on failures are carried in `rc` instead of returned, so that every path reaches
    // the two frees at the end.
    auto* items = static_cast<ExportLinkItem*>(MapAlloc(EXPORT_LINK_LIST_BYTES));
    int32_t rc = items == nullptr ? ROUTE_NO_MEMORY : 0;
    if (rc == 0 && block == nullptr) {
        const uint32_t room = RoutePlan_ExportSize(nav) + EXPORT_HEADER_BYTES;
        aside = MapAlloc(room);
        rc = aside == nullptr
                 ? ROUTE_NO_MEMORY
                 : RoutePlan_BuildExportBlock(nav, nav->route->list, static_cast<uint8_t*>(aside),
                                              room, &blockBytes);
        block = static_cast<const uint8_t*>(aside);
        if (rc == 0 && blockBytes == 0) rc = ROUTE_BAD_ARGUMENT;
    }
    uint32_t count = 0;
    if (rc == 0)
        rc = RoutePlan_ReadExportBlock(nav, block, blockBytes, 1, reinterpret_cast<uint8_t*>(items),
                                       EXPORT_LINK_LIST_BYTES, &count);
    if (rc == 0 && (flags & EXPORT_PART_SHAPES)) {
        uint32_t got = 0;
        rc = at >= size ? ROUTE_BAD_ARGUMENT
                        : RoutePlan_ExportShapes(nav, items, count, out + at, size - at, &got);
        at = Behind(at, got, size);
    }
    if (rc == 0 && (flags & (EXPORT_PART_CELLS | EXPORT_PART_CELL_DATA))) {
        // Room for four cells a link, but at least 16: 3 links get 16 places, 10 links get 40.
        const uint32_t capacity = count * 4 < 16 ? 16 : count * 4;
        auto* cells = static_cast<uint32_t*>(MapAlloc(capacity * 4));
        const uint32_t n = cells == nullptr
                               ? 0
                               : RoutePlan_CollectCellsAlong(nav, items, count, EXPORT_CELL_MARGIN,
                                                             cells, capacity);
        if (cells == nullptr) rc = ROUTE_NO_MEMORY;
        if (rc == 0 && (flags & EXPORT_PART_CELLS)) {
            // Compared in 64 bits, so a large `n` can't wrap past the test.
            if (uint64_t(at) + 4 + 4ull * n > size) {
                rc = ROUTE_NO_MEMORY;
            } else {
                PutLe32(out + at, n);
                for (uint32_t k = 0; k < n; ++k)
                    PutLe32(out + at + 4 + 4 * k, cells[k]);
                at += 4 + 4 * n;
            }
        }
        for (uint32_t k = 0; rc == 0 && (flags & EXPORT_PART_CELL_DATA) && k < n; ++k) {
            uint32_t got = 0;
            rc = at >= size ? ROUTE_NO_MEMORY
                            : RoutePlan_ExportCellLayers(nav, cells[k], out + at, size - at, &got);
            // Each cell's data starts on a 4-byte boundary, though the layers inside it are packed
            // without gaps.
            at = Behind(at, got, size);
        }
        if (cells != nullptr) MapFree(cells);
    }
    if (items != nullptr) MapFree(items);
    if (aside != nullptr) MapFree(aside);
    if (rc != 0) return rc;
    if (bytes != nullptr) *bytes = at;
    return 0;
}

namespace {

// The unit-package part each exported layer is kept under (layers 11, 12, 4, 9).
constexpr uint32_t kLayerParts[4] = {3, 1, 2, 5};

// One record {key, part} of the table: rewritten when it exists, else added.
int32_t PutTableRecord(TableHandle* table, uint32_t key, uint32_t part, uint32_t type,
                       const uint8_t* data, uint32_t n) {
    // The lookup key is the 8 bytes of key and part in little-endian order and must match the two
    // fields of the record below.
    uint8_t k[8];
    PutLe32(k, key);
    PutLe32(k + 4, part);
    const UnitRecord r{key, part, type, n, n, n, 0, data};
    // Lookup and write stand inside one change of the table, which is ended whether or not the
    // write succeeds.
    TableBeginChange(table);
    const int32_t rc = TableFind(table, k) != nullptr ? RewriteUnitRecord(table, 0, &r)
                                                      : WriteUnitRecord(table, 0, &r);
    TableEndChange(table);
    return rc;
}

// A block of the map pool, given back when it goes out of scope.
struct ExportScratch {
    // A failed allocation leaves `bytes` null, which users must test. Copying is ruled out below,
    // since two owners would free the same block.
    explicit ExportScratch(uint32_t n) : bytes(static_cast<uint8_t*>(MapAlloc(n))), size(n) {}
    ~ExportScratch() {
        if (bytes != nullptr) MapFree(bytes);
    }
    ExportScratch(const ExportScratch&) = delete;
    ExportScratch& operator=(const ExportScratch&) = delete;
    uint8_t* bytes;
    uint32_t size;
};

// The four layers of a cell as unit-package parts; a layer the cell lacks writes nothing.
int32_t StoreCellLayers(TableHandle* table, uint32_t cell, uint32_t* written) {
    for (int32_t i = 0; i < 4; ++i) {
        CellUnitView view;
        std::memset(&view, 0, sizeof view);
        const int32_t rc = LoadCellUnit(int32_t(cell), kCellLayers[i], &view);
        if (rc != 0 && rc != 205) return ROUTE_BAD_ARGUMENT;
        const uint32_t n = rc == 0 && view.data != nullptr ? view.size : 0;
        int32_t stored = 0;
        // A missing or empty layer leaves `stored` at 0 and the loop goes on. The view is released
        // before the result is looked at, so an error doesn't leave it open.
        if (n > 0)
            stored =
                StoreUnitPackage(static_cast<const uint8_t*>(view.data), int32_t(n), 0, int32_t(n),
                                 int32_t(cell), 16, int32_t(kLayerParts[i]), table);
        ReleaseCellUnit(&view);
        if (stored != 0) return stored;
        *written += n;
    }
    // A cell of level 1 also needs a marker for its parent cell in the table; other levels are
    // done at this point.
    if (CellLevel(int32_t(cell)) == 1)
        return EnsureParentMarker(table, 0, ParentCellOf(int32_t(cell)));
    return 0;
}

} // namespace

// Stores each part as its own record under `key`, with the part's flag as second half of the
// record key. Parts stored before an error stay in the table. `*bytes` is the sum of the parts'
// data and is set on success only.
int32_t RoutePlan_ExportRouteToTable(NavContext* nav, uint32_t flags, TableHandle* table,
                                     uint32_t key, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    constexpr uint32_t kParts = EXPORT_PART_COPY | EXPORT_PART_BLOCK | EXPORT_PART_SHAPES |
                                EXPORT_PART_CELL_DATA | EXPORT_PART_CELLS;
    // Key 0 holds the table's own records (its version and kinds).
    if (nav == nullptr || nav->route == nullptr || nav->route->present == 0 ||
        nav->route->list == nullptr || table == nullptr || key == 0 || (flags & ~kParts) != 0)
        return ROUTE_BAD_ARGUMENT;
    uint32_t written = 0;
    int32_t rc = 0;
    if (flags & EXPORT_PART_COPY) {
        const uint32_t need = RoutePlan_CopyRouteSize(nav);
        // The first 16 bytes are the four words in front, so a size that doesn't go beyond them
        // holds no route.
        if (need <= 16) return ROUTE_BAD_ARGUMENT;
        ExportScratch copy(need);
        if (copy.bytes == nullptr) return ROUTE_NO_MEMORY;
        RouteCopyHeader header{};
        rc = RoutePlan_CopyRouteOut(nav, &header, copy.bytes + 16, int32_t(need - 16));
        if (rc != 0) return rc;
        PutLe32(copy.bytes, header.words[0]);
        PutLe32(copy.bytes + 4, header.words[1]);
        PutLe32(copy.bytes + 8, header.words[2]);
        PutLe32(copy.bytes + 12, 0);
        rc = PutTableRecord(table, key, EXPORT_PART_COPY, EXPORT_PART_COPY, copy.bytes, need);
        if (rc != 0) return rc;
        written += need;
    }
    const bool linkParts =
        (flags & (EXPORT_PART_SHAPES | EXPORT_PART_CELLS | EXPORT_PART_CELL_DATA)) != 0;
    if (flags &
        (EXPORT_PART_BLOCK | EXPORT_PART_SHAPES | EXPORT_PART_CELLS | EXPORT_PART_CELL_DATA)) {
        // The block is built for the link parts too, even if it isn't to be stored; the scratch
        // blocks free themselves on each early return below.
        ExportScratch block(RoutePlan_ExportSize(nav) + EXPORT_HEADER_BYTES);
        ExportScratch list(EXPORT_LINK_LIST_BYTES);
        if (block.bytes == nullptr || list.bytes == nullptr) return ROUTE_NO_MEMORY;
        uint32_t blockBytes = 0;
        rc =
            RoutePlan_BuildExportBlock(nav, nav->route->list, block.bytes, block.size, &blockBytes);
        if (rc != 0) return rc;
        // A route with an empty leg has no block: nothing of it is written.
        if ((flags & EXPORT_PART_BLOCK) && blockBytes > 0) {
            rc = PutTableRecord(table, key, EXPORT_PART_BLOCK, EXPORT_PART_BLOCK, block.bytes,
                                blockBytes);
            if (rc != 0) return rc;
            written += blockBytes;
        }
        if (linkParts && blockBytes == 0) return ROUTE_BAD_ARGUMENT;
        uint32_t count = 0;
        if (linkParts)
            rc = RoutePlan_ReadExportBlock(nav, block.bytes, blockBytes, 1, list.bytes, list.size,
                                           &count);
        if (rc != 0) return rc;
        const auto* items = reinterpret_cast<const ExportLinkItem*>(list.bytes);
        if (flags & EXPORT_PART_SHAPES) {
            ShapePartSizes sizes{};
            if (RoutePlan_ShapePartSizes(items, count, &sizes) != 0) return ROUTE_BAD_ARGUMENT;
            ExportScratch shapes(EXPORT_SHAPE_HEADER_BYTES + sizes.records + sizes.points +
                                 sizes.names);
            if (shapes.bytes == nullptr) return ROUTE_NO_MEMORY;
            uint32_t got = 0;
            rc = RoutePlan_ExportShapes(nav, items, count, shapes.bytes, shapes.size, &got);
            if (rc == 0)
                rc = PutTableRecord(table, key, EXPORT_PART_SHAPES, EXPORT_PART_SHAPES,
                                    shapes.bytes, got);
            if (rc != 0) return rc;
            written += got;
        }
        if (flags & (EXPORT_PART_CELLS | EXPORT_PART_CELL_DATA)) {
            const uint32_t capacity = count * 4 < 16 ? 16 : count * 4;
            ExportScratch cells(4 + capacity * 4);
            if (cells.bytes == nullptr) return ROUTE_NO_MEMORY;
            auto* ids = reinterpret_cast<uint32_t*>(cells.bytes + 4);
            const uint32_t n =
                RoutePlan_CollectCellsAlong(nav, items, count, EXPORT_CELL_MARGIN, ids, capacity);
            if (flags & EXPORT_PART_CELLS) {
                // Stored as the buffer form has it: the count, then the ids.
                std::vector<uint8_t> part(4 + 4 * size_t(n));
                PutLe32(part.data(), n);
                for (uint32_t k = 0; k < n; ++k)
                    PutLe32(part.data() + 4 + 4 * k, ids[k]);
                rc = PutTableRecord(table, key, EXPORT_PART_CELLS, EXPORT_PART_CELLS, part.data(),
                                    uint32_t(part.size()));
                if (rc != 0) return rc;
                written += uint32_t(part.size());
            }
            for (uint32_t k = 0; (flags & EXPORT_PART_CELL_DATA) && k < n; ++k) {
                rc = StoreCellLayers(table, ids[k], &written);
                if (rc != 0) return rc;
            }
        }
    }
    // The table says which parts it holds.
    uint8_t version[VERSION_RECORD_BYTES];
    // A table without a readable version record gets a fresh one. The flags are then added to
    // those already there, so parts from earlier exports stay listed: 1 and 4 give 5. This comes
    // after the parts, so an export that fails on the way doesn't change the list.
    if (ReadTableInfoRecord(table, 0, version) != 0) InitVersionRecord(version);
    PutLe32(version + VERSION_RECORD_KINDS, GetLe32(version + VERSION_RECORD_KINDS) | flags);
    rc = PutTableRecord(table, 0, 0, 0, version, VERSION_RECORD_BYTES);
    if (rc != 0) return rc;
    if (bytes != nullptr) *bytes = written;
    return 0;
}
