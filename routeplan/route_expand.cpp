/*
 * Turns one link of a found route into the detailed link records it stands for, in driving order.
 * A link is first expanded to a work list, each item of that list to connected links, and each of
 * those is read from its cell's road view and packed into a record. The driving direction is
 * combined with each item's own direction at both stages. At the route's ends the records outside
 * the snapped end points are cut off. Error codes pass up unchanged, and the count tells how many
 * records hold data. A separate function describes a link at several levels for the avoided-link
 * table.
 */
#include "routeplan/route_expand.h"

#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_search.h"
#include "routeplan/leg_ends.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps records [from, to) of a list, moved to its start; the new count.
int32_t KeepRecords(RouteLinkRecord* records, int32_t from, int32_t to) {
    // The ranges can overlap, hence memmove. Keeping [3, 10) moves seven records to the front.
    if (from > 0 && to > from)
        std::memmove(records, records + from, size_t(to - from) * sizeof(RouteLinkRecord));
    return to > from ? to - from : 0;
}

// The index of (cell, link) among the records, -1 when none.
int32_t RecordOf(const RouteLinkRecord* records, int32_t n, int32_t cell, int16_t link) {
    // Both sides are compared as int16_t because a record stores the link unsigned: 40000 there
    // and -25536 from a snap are the same link.
    for (int32_t i = 0; i < n; ++i)
        if (int32_t(records[i].cell) == cell && int16_t(records[i].link) == link) return i;
    return -1;
}

} // namespace

int32_t RoutePlan_LinkEndNodes(const RoadUnits* view, int32_t link, int32_t* start, int32_t* end) {
    if (view == nullptr || view->topo == nullptr) return -1;
    // One entry is enough, whichever end lists it: dir 0 means it is listed at the link's start.
    // When no entry matches, the outputs stay untouched.
    for (int32_t i = 1; i <= view->entryCount; ++i) {
        NetEntry e{};
        if (!NetEntryAt(*view, i, &e) || e.link != link) continue;
        *start = e.dir == 0 ? e.near : e.far;
        *end = e.dir == 0 ? e.far : e.near;
        return 0;
    }
    return ROUTE_LINK_MISSING;
}

void RoutePlan_BuildRouteLinkRecord(RouteLinkRecord* r, const NetEntry& entry, const NetLink& l,
                                    const NetNode& node, uint32_t direction) {
    const uint32_t length = NetLinkLength(l);
    r->link = uint16_t(entry.link);
    r->endNode = uint16_t(NetNodeNumber(node));
    // The low five bits hold the entry count, the rest the length: 3 entries and length 100 give 3
    // + 3200 = 3203. A count above 31 would spill into the length.
    r->lengthWord = uint32_t(NetNodeEntryCount(node)) | length << 5;
    // This assigns the whole word and leaves bits 19 to 21 clear for the cell level, which the
    // caller adds along with the cell. The travel time has to stay below bit 16.
    r->flags = RouteTravelTime(length, NetLinkSpeed(l), NetLinkClass(l)) | (direction & 1u) << 16 |
               ((l.w1 >> 4) & 1u) << 22 | (l.w1 & 0xFu) << 23 | NetNodeType(node) << 27;
    r->x = node.x;
    r->y = node.y;
}

int32_t RoutePlan_BuildRecordFromLink(const RoadUnits* view, RouteLinkRecord* record, int32_t link,
                                      int32_t reverse) {
    if (view == nullptr || record == nullptr) return -1;
    int32_t start = 0, end = 0;
    const int32_t rc = RoutePlan_LinkEndNodes(view, link, &start, &end);
    if (rc != 0) return rc;
    NetLink l{};
    NetNode n{};
    // The record carries the node where the car leaves the link, so in reverse that is the link's
    // start.
    if (!NetLinkAt(*view, link, &l) || !NetNodeAt(*view, reverse != 0 ? start : end, &n))
        return ROUTE_LINK_MISSING;
    // The record builder reads nothing but the link index from the entry, so a bare one will do.
    NetEntry e{};
    e.link = link;
    RoutePlan_BuildRouteLinkRecord(record, e, l, n, reverse != 0 ? 1u : 0u);
    record->cell = uint32_t(view->cell);
    // Must follow the build, which overwrites the flags.
    record->flags |= uint32_t(CellLevel(view->cell) & 7) << 19;
    return 0;
}

int32_t RoutePlan_ExpandBaseToRecords(uint32_t cell, int16_t link, int32_t reverse,
                                      RouteLinkRecord* records, int32_t recordMax, int32_t* count) {
    *count = 0;
    LinkListEntry bases[RECORD_STEP_LINKS];
    int32_t n = 0;
    int32_t rc = RoutePlan_ConnectedLinks(cell, link, bases, RECORD_STEP_LINKS, &n);
    if (rc != 0) return rc;
    RoadView v;
    int32_t open = -1;
    for (int32_t i = 0; i < n; ++i) {
        // Driving in reverse takes the list back to front and also flips each link's direction
        // below.
        const LinkListEntry& b = bases[reverse != 0 ? n - 1 - i : i];
        // Tested before the write, so an exact fit succeeds. With room for 5 and 7 links, 5
        // records are written and the table is reported full.
        if (*count >= recordMax) return ROUTE_TABLE_FULL;
        // Neighbouring links often share a cell; the view is opened again only when the cell
        // changes.
        if (int32_t(b.cell) != open) {
            rc = v.Open(int32_t(b.cell), 4);
            if (rc != 0) return rc;
            open = int32_t(b.cell);
        }
        // Two reversals cancel out: a link listed against its own direction, on a route driven in
        // reverse, is driven from start to end.
        rc = RoutePlan_BuildRecordFromLink(&v.u, &records[*count], b.link,
                                           int32_t((reverse != 0 ? 1u : 0u) ^ (b.direction & 1u)));
        if (rc != 0) return rc;
        ++*count;
    }
    return 0;
}

int32_t RoutePlan_ExpandToRecords(uint32_t cell, int16_t link, int32_t reverse, LinkListEntry* work,
                                  int32_t workMax, RouteLinkRecord* records, int32_t recordMax,
                                  int32_t* count) {
    *count = 0;
    if (work == nullptr || records == nullptr || workMax < 1) return -1;
    int32_t n = 0;
    int32_t rc = RoutePlan_ExpandLinkToBase(cell, link, work, workMax, &n);
    if (rc != 0) return rc;
    for (int32_t i = 0; i < n; ++i) {
        const LinkListEntry& e = work[reverse != 0 ? n - 1 - i : i];
        if (*count >= recordMax) return ROUTE_TABLE_FULL;
        int32_t got = 0;
        // Each item gets only the room that is left, behind the records already written.
        rc = RoutePlan_ExpandBaseToRecords(e.cell, int16_t(e.link),
                                           int32_t((reverse != 0 ? 1u : 0u) ^ (e.direction & 1u)),
                                           records + *count, recordMax - *count, &got);
        *count += got;
        // Checked after the count has grown, so records written before a failure are still
        // counted.
        if (rc != 0) return rc;
    }
    return 0;
}

int32_t RoutePlan_ExpandRouteLink(uint32_t cell, int16_t link, int32_t reverse,
                                  const RouteSection* section, int32_t side, LinkListEntry* work,
                                  int32_t workMax, RouteLinkRecord* records, uint32_t recordBytes,
                                  int32_t* count) {
    *count = 0;
    const int32_t recordMax =
        int32_t(std::min<uint32_t>(recordBytes / sizeof(RouteLinkRecord), 0x7FFFFFFF));
    int32_t rc =
        RoutePlan_ExpandToRecords(cell, link, reverse, work, workMax, records, recordMax, count);
    // Only side 1, the section's start, and side 2, its end, are cut; other values return the full
    // expansion.
    if (rc != 0 || section == nullptr || (side != 1 && side != 2)) return rc;
    int32_t has = 0;
    CellHasBaseData(int32_t(cell), &has);
    // A single record can't be shortened, and cells with base data keep their records whole.
    if (has != 0 || *count < 2) return 0;
    auto footLink = [&](bool start, int32_t* index) {
        int16_t l = 0;
        int32_t c = 0;
        const int32_t x = start ? section->firstPointX : section->lastPointX;
        const int32_t y = start ? section->firstPointY : section->lastPointY;
        // The end point is snapped at level 1, so that its cell and link can be compared with the
        // records. A failed snap ends the expansion with its code; a link that is not among the
        // records gives -1 and cuts nothing.
        const int32_t r = SnapPointToLink(1, x, y, SNAP_RADIUS, &l, &c);
        *index = r == 0 ? RecordOf(records, *count, c, l) : -1;
        return r;
    };
    int32_t at = -1;
    if (RouteSectionLinkCount(*section) > 1) {
        if (side == 1 && section->startFlag == 0) {
            // With 8 records and the start found at 3, records 3 to 7 remain. Index 0 needs no
            // cut.
            rc = footLink(true, &at);
            if (rc != 0) return rc;
            if (at > 0) *count = KeepRecords(records, at, *count);
        } else if (side == 2 && section->endFlag == 0) {
            // The record that holds the end point stays: found at 5, the count becomes 6.
            rc = footLink(false, &at);
            if (rc != 0) return rc;
            if (at >= 0) *count = at + 1;
        }
        return 0;
    }
    // One record: both ends on the same link.
    int32_t from = 0, to = *count;
    // Both bounds are found on the uncut list before anything moves, as moving first would shift
    // the second index. Start at 2 and end at 5 give [2, 6), four records. If the end lies before
    // the start, the count becomes 0.
    if (section->startFlag == 0) {
        rc = footLink(true, &at);
        if (rc != 0) return rc;
        if (at > 0) from = at;
    }
    if (section->endFlag == 0) {
        rc = footLink(false, &at);
        if (rc != 0) return rc;
        if (at >= 0) to = at + 1;
    }
    *count = KeepRecords(records, from, std::max(from, to));
    return 0;
}

int32_t RoutePlan_ExpandRouteLinkAlloc(uint32_t cell, int16_t link, int32_t reverse,
                                       const RouteSection* section, int32_t side,
                                       RouteLinkRecord* records, uint32_t recordBytes,
                                       int32_t* count) {
    *count = 0;
    void* block = MapAlloc(EXPANSION_WORK_LINKS * sizeof(LinkListEntry));
    if (block == nullptr) return ROUTE_NO_MEMORY;
    // The result is held so that the work list is released on failure too.
    const int32_t rc = RoutePlan_ExpandRouteLink(cell, link, reverse, section, side,
                                                 static_cast<LinkListEntry*>(block),
                                                 EXPANSION_WORK_LINKS, records, recordBytes, count);
    MapFree(block);
    return rc;
}

int32_t RoutePlan_DescribeLink(NavContext*, uint32_t cell, int16_t link, AvoidedLinkEntry* entry) {
    if (entry == nullptr) return -1;
    const int32_t level = CellLevel(int32_t(cell));
    // Only level 1 and 2 cells are accepted; the ids for levels 4 and 5 are looked up from there.
    if (level < 1 || level > 2) return -1;
    LinkListEntry bases[10];
    int32_t n = 0;
    if (RoutePlan_ConnectedLinks(cell, link, bases, 10, &n) != 0 || n < 1) return -1;
    RoadLinkDetail d{};
    const int32_t rc =
        RoutePlan_ReadRoadLink(int16_t(bases[0].link), bases[0].cell, &d, 0, nullptr, nullptr);
    // The entry is written only after every read has succeeded, so a failure leaves it as it was.
    if (rc != 0) return rc;
    // The first connected link stands for the whole link at level 1. The slots must keep the order
    // RoutePlan_ApplyAvoidedLinks reads; direction and avoid level are left to the caller.
    entry->cells[0] = bases[0].cell;
    entry->cells[1] = uint32_t(CellIdAtLevel(2, int32_t(cell), nullptr));
    entry->cells[2] = uint32_t(CellIdAtLevel(4, int32_t(cell), nullptr));
    entry->cells[3] = uint32_t(CellIdAtLevel(5, int32_t(cell), nullptr));
    entry->links[0] = bases[0].link;
    entry->links[1] = uint16_t(d.level2LinkId);
    entry->links[2] = uint16_t(d.level4LinkId);
    entry->links[3] = uint16_t(d.level5LinkId);
    return 0;
}
