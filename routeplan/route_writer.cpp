/*
 * Turns the marks left by search runs into stored paths, and the stored paths of a leg into its
 * link records. After a run, RoutePlan_RecordPaths follows the predecessors from each reached
 * target back to the source and appends the slots to the plan's path buffer; this needs the run's
 * cells and marks still in place. RoutePlan_WriteLeg later joins the stored paths from the end of
 * the leg to its start, finding each next path by the coordinates of the node where the last one
 * began. Records fill the link buffer from its back downwards, which puts them in driving order,
 * and are finally moved behind the route's earlier links.
 */
#include "routeplan/route_writer.h"

#include "mapdb/cell_grid.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t WRITER_ROUTE_NETWORK = 4;
// A block is the cell id (4 bytes), the slot count shifted left by 2 (2 bytes) and the slot bytes
// without padding (2 bytes), followed by 16-bit slots padded to 4 bytes.
constexpr uint32_t BLOCK_HEADER_BYTES = 8;

// The head sits at the start of the buffer it describes, and the offsets in it count from the
// buffer's first byte.
PathBuffer* HeadOf(RoutePlanContext* plan) {
    return reinterpret_cast<PathBuffer*>(plan->pathBuffer);
}

// Kinds on neither side, such as 0, 1, 2 and 9, share the middle slot.
bool StartSide(int32_t kind) {
    return kind == 3 || kind == 5 || kind == 7;
}
bool EndSide(int32_t kind) {
    return kind == 4 || kind == 6 || kind == 8;
}

// The slot of a run: the middle one, or the next free one of its side. A kind that runs again
// (the start expansion grows its area and runs up to three times) takes its own slot again.
int32_t TakeSlot(PathBuffer* head, int32_t kind) {
    if (!StartSide(kind) && !EndSide(kind)) return PATH_MIDDLE_SLOT;
    const int32_t from = StartSide(kind) ? 0 : PATH_END_SLOTS_FROM;
    int16_t& used = StartSide(kind) ? head->startSlots : head->endSlots;
    // The search covers one side and gives an index within it, hence the offset added on return.
    const int32_t own = RoutePlan_FindSlotByKind(head->slots + from, used, kind);
    if (own >= 0) return from + own;
    // The same limit serves both sides; a further kind is refused rather than spilling into slots
    // beyond its side.
    if (used >= PATH_END_SLOTS_FROM) return -1;
    return from + used++;
}

// Appends bytes to the path data; false when they would reach the buffer's end.
bool Put(RoutePlanContext* plan, const void* bytes, uint32_t size) {
    PathBuffer* head = HeadOf(plan);
    // The sum is taken in 64 bits so it can't wrap. With a buffer of 1000 bytes and 996 used, 4
    // more are refused, since 1000 is not below the size; nothing is copied then.
    if (uint64_t(head->freeOffset) + size >= plan->pathBufferSize) return false;
    std::memcpy(plan->pathBuffer + head->freeOffset, bytes, size);
    head->freeOffset += size;
    if (head->freeOffset > plan->peakPathUsed) plan->peakPathUsed = head->freeOffset;
    return true;
}

// Records one path of the run: from the target's arrival slot back to the run's source.
int32_t RecordPath(NavContext* nav, PathHead* path, uint32_t startCell, int32_t startSlot,
                   int32_t kind) {
    RoutePlanContext* plan = nav->routePlan;
    PathBuffer* head = HeadOf(plan);
    uint32_t blockAt = 0;
    uint16_t blockSlots = 0;
    bool open = false;
    // The count is known only once the cell changes or the path ends, so it is written back into
    // the header here. Five slots give the word 20, 10 slot bytes and 2 bytes of padding; the
    // padding is not counted.
    auto closeBlock = [&]() -> bool {
        if (!open) return true;
        // Pad the slot list to 4 bytes.
        if (blockSlots % 2 == 1) {
            const uint16_t zero = 0;
            if (!Put(plan, &zero, 2)) return false;
        }
        uint8_t* at = plan->pathBuffer + blockAt;
        const uint16_t word = uint16_t(blockSlots << 2);
        const uint16_t bytes = uint16_t(blockSlots * 2);
        std::memcpy(at + 4, &word, 2);
        std::memcpy(at + 6, &bytes, 2);
        open = false;
        return true;
    };
    // Appends a slot of cell, beginning a block when the cell changes.
    uint32_t blockCell = 0;
    auto putSlot = [&](uint32_t cell, int32_t slot) -> bool {
        if (open && blockCell != cell && !closeBlock()) return false;
        if (!open) {
            blockAt = head->freeOffset;
            // The cell id is laid down low byte first; the other four bytes stay zero until
            // closeBlock fills them. A path that comes back to a cell later begins another block
            // for it.
            const uint8_t header[BLOCK_HEADER_BYTES] = {uint8_t(cell), uint8_t(cell >> 8),
                                                        uint8_t(cell >> 16), uint8_t(cell >> 24)};
            if (!Put(plan, header, BLOCK_HEADER_BYTES)) return false;
            blockSlots = 0;
            blockCell = cell;
            open = true;
            ++path->blocks;
        }
        const uint16_t s = uint16_t(slot);
        if (!Put(plan, &s, 2)) return false;
        ++blockSlots;
        return true;
    };
    uint32_t cell = startCell;
    int32_t slot = startSlot;
    int32_t steps = 0;
    // A path without a ring can't pass more marks than the arena holds, so this bound ends a walk
    // that would otherwise go round for ever.
    const int32_t stepLimit = int32_t(plan->arenaUsed / sizeof(LinkMark)) + 1;
    // Slot 0 and cell 0 mean none. The slots are stored target first, source last.
    while (slot != 0 && cell != 0) {
        const int32_t entry = RoutePlan_FindCellEntry(nav, cell);
        if (entry < 0) return -1;
        if (slot >= plan->cells.entries[entry].slots) return -1;
        if (!putSlot(cell, slot)) return ROUTE_TABLE_FULL;
        const LinkMark& m = SearchMarks(plan, entry)[slot];
        const int32_t predecessor = MarkPredecessor(m);
        // A mark without a predecessor belongs to the run's source; its slot has already been
        // stored.
        if (predecessor == 0 || ++steps > stepLimit) break;
        uint32_t next = cell;
        // The predecessor's slot number counts in the cell the path came from, so at a border the
        // cell must change before the slot is used.
        if (MarkEnteredAtBorder(m)) {
            int32_t neighbour = -1;
            if (kind == 7 || kind == 8 || kind == 9) {
                // Level-1 sides may border several cells: the node's own border tables say.
                RoadView hv;
                NetEntry e{};
                NetNode n{};
                int32_t node = 0;
                if (hv.Open(int32_t(cell), WRITER_ROUTE_NETWORK) == 0 &&
                    NetEntryAt(hv.u, MarkOwnSlot(m), &e) && NetNodeAt(hv.u, e.near, &n))
                    BorderContinuationOf(hv.u, int32_t(NetNodeSide(n)), e.near, &neighbour, &node);
            } else {
                neighbour = RoutePlan_NeighbourBySide(cell, MarkEntrySide(m));
            }
            if (neighbour <= 0) break;
            next = uint32_t(neighbour);
        }
        // Without this test the walk would take the same ring again until the step limit and store
        // the links repeatedly.
        if (next == startCell && predecessor == startSlot) {
            // The path came back round to the target's own link: the run began on it (start
            // and end on one one-way link, the end behind the start), so the path begins with
            // it as well.
            if (!putSlot(next, predecessor)) return ROUTE_TABLE_FULL;
            break;
        }
        cell = next;
        slot = predecessor;
    }
    if (!closeBlock()) return ROUTE_TABLE_FULL;
    return 0;
}

// The records this leg has written so far lie at the back of the buffer.
RouteLinkRecord* WrittenRecords(RoutePlanContext* plan) {
    // With room for 2,048 records and 3 written they are 2045..2047, the newest at 2045.
    return plan->links + (plan->linkCapacity - plan->recordsWritten);
}

} // namespace

// Gives the code WriteRecord stores in bits 19..21 of a record's flags; an unlisted kind gives 0.
int32_t RoutePlan_LevelCodeOfKind(int32_t kind) {
    switch (kind) {
    case 0:
    case 3:
    case 4:
        return 2;
    case 1:
    case 5:
    case 6:
        return 4;
    case 2:
        return 5;
    case 7:
    case 8:
    case 9:
        return 1;
    default:
        return 0;
    }
}

int32_t RoutePlan_NeighbourBySide(uint32_t cell, int32_t side) {
    if (side < 0 || side > 3) return -1;
    // Sides 0..3 become directions 0, 2, 4 and 6. Other sides give -1, on which RecordPath ends
    // its walk.
    return NeighbourCell(int32_t(cell), 2 * side);
}

// The index is relative to the pointer passed in, so callers that look through the end side add
// PATH_END_SLOTS_FROM.
int32_t RoutePlan_FindSlotByKind(const PathSlot* slots, int32_t count, int32_t kind) {
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].kind == kind) return i;
    return -1;
}

void RoutePlan_ForgetPaths(NavContext* nav, int32_t kind) {
    RoutePlanContext* plan = nav->routePlan;
    if (plan->pathBuffer == nullptr || (!StartSide(kind) && !EndSide(kind))) return;
    PathBuffer* head = HeadOf(plan);
    const int32_t from = StartSide(kind) ? 0 : PATH_END_SLOTS_FROM;
    int16_t& used = StartSide(kind) ? head->startSlots : head->endSlots;
    const int32_t own = RoutePlan_FindSlotByKind(head->slots + from, used, kind);
    if (own < 0) return;
    // The later slots of the side move down, because lookups scan just the first `used` slots and
    // a gap would hide the last one. The path bytes stay in the buffer; freeOffset is not lowered.
    for (int32_t i = from + own; i + 1 < from + used; ++i)
        head->slots[i] = head->slots[i + 1];
    --used;
    std::memset(&head->slots[from + used], 0, sizeof(PathSlot));
}

int32_t RoutePlan_RecordPaths(NavContext* nav, SearchDescriptor* target, int32_t kind) {
    RoutePlanContext* plan = nav->routePlan;
    if (plan->pathBuffer == nullptr || target->list == nullptr) return -1;
    PathBuffer* head = HeadOf(plan);
    // A head fresh from zeroing has freeOffset 0; the first path must begin behind the head or it
    // would overwrite it.
    if (head->freeOffset < PATH_DATA_OFFSET) head->freeOffset = PATH_DATA_OFFSET;
    const int32_t index = TakeSlot(head, kind);
    if (index < 0) return -1;
    PathSlot& slot = head->slots[index];
    // A kind that runs again replaces its old paths. The path count is set last, so after a
    // failure it stays 0 and WritePath refuses the slot.
    std::memset(&slot, 0, sizeof slot);
    slot.kind = uint16_t(kind);
    const SearchEndpointList* list = target->list;
    // The kind decides which of an endpoint's two cells holds its arrival slot.
    const bool lower = kind == 3 || kind == 5 || kind == 7 || kind == 8;
    for (int32_t i = 0; i < list->count && i < ENDPOINTS_MAX; ++i) {
        const SearchEndpoint& e = list->entries[i];
        PathHead& path = slot.heads[i];
        path.kind = uint16_t(kind);
        path.blocks = 0;
        path.offset = head->freeOffset;
        const uint32_t cell = lower ? e.lowerCell : e.upperCell;
        // An endpoint that was not reached keeps its place with no blocks, so path numbers go on
        // matching list positions.
        if (cell == 0 || cell == 0xFFFFFFFFu || e.arrivalSlot == 0) continue;
        const int32_t rc = RecordPath(nav, &path, cell, e.arrivalSlot, kind);
        if (rc != 0) return rc;
    }
    slot.paths = list->count;
    return 0;
}

int32_t RoutePlan_WriteRecord(RoutePlanContext* plan, RouteSection* section, const RoadUnits& view,
                              int32_t levelCode, uint32_t cell, int32_t nodeLinkIndex,
                              int32_t forward) {
    NetEntry e{};
    NetLink l{};
    NetNode n{};
    if (plan->route == nullptr || plan->links == nullptr || !NetEntryAt(view, nodeLinkIndex, &e) ||
        !NetLinkAt(view, e.link, &l) || !NetNodeAt(view, forward ? e.far : e.near, &n))
        return -1;
    // The route's links grow from the front and this leg's from the back; the buffer is full when
    // they meet, as with 2,000 in front and 48 behind in a buffer of 2,048.
    if (int32_t(plan->route->linkCount) + plan->recordsWritten >= plan->linkCapacity)
        return ROUTE_TABLE_FULL;
    const int32_t at = plan->linkCapacity - plan->recordsWritten - 1;
    // Tells RoutePlan_ClearRoute how far down it has to zero, also for a leg that is given up
    // later.
    if (at < plan->backLow) plan->backLow = at;
    RouteLinkRecord& r = plan->links[at];
    const uint32_t length = NetLinkLength(l);
    // A stored entry runs from its near to its far node. Written backwards, the link ends at the
    // near node and its direction bit flips.
    const uint32_t direction = forward ? e.dir : e.dir ^ 1u;
    r.link = uint16_t(e.link);
    r.endNode = uint16_t(forward ? e.far : e.near);
    // Node entry count in the low five bits, length above them: 500 m and 3 entries give 500 * 32
    // + 3 = 16003.
    r.lengthWord = uint32_t(NetNodeEntryCount(n)) | length << 5;
    r.flags = RouteTravelTime(length, NetLinkSpeed(l), NetLinkClass(l)) | direction << 16 |
              uint32_t(levelCode & 7) << 19 | ((l.w1 >> 4) & 1u) << 22 | (l.w1 & 0xFu) << 23 |
              NetNodeType(n) << 27;
    r.x = n.x;
    r.y = n.y;
    r.cell = cell;
    ++plan->recordsWritten;
    // Adds one to the 14-bit link count at bit 18 and keeps the 18 bits below. The store's largest
    // buffer, 8,192 records, stays well under the 16,383 the field can hold.
    section->marks = (section->marks & 0x3FFFFu) | (((section->marks >> 18) + 1) & 0x3FFFu) << 18;
    return 0;
}

int32_t RoutePlan_WritePath(NavContext* nav, RouteSection* section, int32_t slotIndex,
                            int32_t pathIndex, int32_t forward, NetNode* node) {
    RoutePlanContext* plan = nav->routePlan;
    if (plan->pathBuffer == nullptr || slotIndex < 0 || slotIndex >= PATH_SLOTS || pathIndex < 0 ||
        pathIndex >= ENDPOINTS_MAX)
        return -1;
    const PathBuffer* head = HeadOf(plan);
    const PathSlot& slot = head->slots[slotIndex];
    if (pathIndex >= slot.paths) return -1;
    const PathHead& path = slot.heads[pathIndex];
    const int32_t level = RoutePlan_LevelCodeOfKind(slot.kind);
    uint32_t at = path.offset;
    int32_t written = 0;
    // Slots come target first and each record goes below the one before, so a forward path ends up
    // in driving order without sorting. A failure part way leaves the records written so far
    // counted; undoing that is up to the caller.
    for (int32_t b = 0; b < path.blocks; ++b) {
        if (uint64_t(at) + BLOCK_HEADER_BYTES > plan->pathBufferSize) return -1;
        uint32_t cell;
        uint16_t word, bytes;
        std::memcpy(&cell, plan->pathBuffer + at, 4);
        std::memcpy(&word, plan->pathBuffer + at + 4, 2);
        std::memcpy(&bytes, plan->pathBuffer + at + 6, 2);
        const int32_t slots = word >> 2;
        // Has to round as closeBlock does, or the next header would be read from the wrong place:
        // 5 slots are 10 bytes, padded to 12.
        const uint32_t padded = (uint32_t(slots) * 2 + 3) & ~3u;
        at += BLOCK_HEADER_BYTES;
        if (uint64_t(at) + padded > plan->pathBufferSize) return -1;
        RoadView hv;
        int32_t rc = hv.Open(int32_t(cell), WRITER_ROUTE_NETWORK);
        if (rc != 0) return rc;
        for (int32_t k = 0; k < slots; ++k) {
            uint16_t s;
            std::memcpy(&s, plan->pathBuffer + at + 2 * uint32_t(k), 2);
            rc = RoutePlan_WriteRecord(plan, section, hv.u, level, cell, s, forward);
            if (rc != 0) return rc;
            ++written;
            // The last slot of the last block is the source end of the path; its near node is
            // where the next path has to join.
            if (b == path.blocks - 1 && k == slots - 1) {
                NetEntry e{};
                if (!NetEntryAt(hv.u, s, &e) || !NetNodeAt(hv.u, e.near, node)) return -1;
            }
        }
        at += padded;
    }
    // A path without blocks, as for an endpoint not reached, counts as a failure.
    return written > 0 ? 0 : -1;
}

int32_t RoutePlan_WriteLeg(NavContext* nav) {
    RoutePlanContext* plan = nav->routePlan;
    PlannedRoute* route = plan->route;
    if (plan->pathBuffer == nullptr || route == nullptr || route->list == nullptr) return -1;
    RouteSectionList* list = route->list;
    if (int32_t(list->count) >= plan->viaLimit + 1) return -1;
    RouteSection* section = &list->sections[list->count];
    section->marks &= 0xFFFFu;
    section->marks &= ~(3u << 16);
    // The leg's links will follow those already in the route; they are moved there at the end.
    section->firstLink = uint32_t(route->linkCount);
    plan->recordsWritten = 0;
    const PathBuffer* head = HeadOf(plan);

    // The end: the cheapest reached end junction after a backward run, else the first reached
    // entry of the end list.
    const int32_t backward =
        RoutePlan_FindSlotByKind(head->slots + PATH_END_SLOTS_FROM, head->endSlots, 8);
    const SearchEndpointList* ends =
        backward >= 0 ? &plan->lists[LIST_END_JUNCTIONS] : &plan->lists[LIST_END];
    int32_t chosen = -1;
    for (int32_t i = 0; i < ends->count; ++i) {
        const SearchEndpoint& e = ends->entries[i];
        if (e.arrivalSlot == 0) continue;
        if (backward < 0) {
            chosen = i;
            break;
        }
        // On equal cost the earlier junction stays chosen.
        if (chosen < 0 || EndpointCost(e) < EndpointCost(ends->entries[chosen])) chosen = i;
    }
    if (chosen < 0) return -1;
    plan->lastLegCost = EndpointCost(ends->entries[chosen]);

    NetNode first{};
    // Neighbouring runs meet in one node, listed by both, so equal coordinates find the path to go
    // on with. -1 means the paths don't join.
    auto matching = [&](const SearchEndpointList& l) {
        for (int32_t i = 0; i < l.count; ++i)
            if (l.entries[i].x == first.x && l.entries[i].y == first.y) return i;
        return -1;
    };
    auto endSlot = [&](int32_t kind) {
        const int32_t s =
            RoutePlan_FindSlotByKind(head->slots + PATH_END_SLOTS_FROM, head->endSlots, kind);
        return s < 0 ? -1 : PATH_END_SLOTS_FROM + s;
    };
    int32_t rc;
    // End side, from the end backwards.
    if (backward >= 0) {
        const PathSlot& endSlot = head->slots[PATH_END_SLOTS_FROM + backward];
        if (chosen < endSlot.paths && endSlot.heads[chosen].blocks == 0) {
            // The end point lies on the junction itself: the backward run listed the node with
            // no path to it, and the leg ends where the run before it arrived.
            first.x = ends->entries[chosen].x;
            first.y = ends->entries[chosen].y;
        } else {
            rc = RoutePlan_WritePath(nav, section, PATH_END_SLOTS_FROM + backward, chosen, 0,
                                     &first);
            if (rc != 0) return rc;
            // The backward path was stored from the junction towards the end, so links A, B, C
            // land at 2047, 2046, 2045 and must be turned round to make A the first driven. This
            // has to come before further paths are written, as it turns every record written so
            // far.
            if (plan->recordsWritten >= 2)
                std::reverse(WrittenRecords(plan), WrittenRecords(plan) + plan->recordsWritten);
        }
    }
    // Kind 4 was recorded against the end list and so takes the chosen index; kind 6 leads to a
    // portal and is found by the node where kind 4's path began.
    const int32_t down2 = endSlot(4);
    if (down2 >= 0) {
        rc = RoutePlan_WritePath(nav, section, down2, chosen, 1, &first);
        if (rc != 0) return rc;
        const int32_t down4 = endSlot(6);
        if (down4 >= 0) {
            const int32_t at = matching(plan->lists[LIST_L4_END_PORTALS]);
            if (at < 0) return -1;
            rc = RoutePlan_WritePath(nav, section, down4, at, 1, &first);
            if (rc != 0) return rc;
        }
    }
    // The middle run.
    const PathSlot& middle = head->slots[PATH_MIDDLE_SLOT];
    if (middle.paths > 0) {
        // A middle run of kind 1 or 2 ended at portals, so its path is looked up by node; for the
        // other kinds the chosen end's index fits directly.
        int32_t at = chosen;
        if (middle.kind == 1) at = matching(plan->lists[LIST_L4_END_PORTALS]);
        if (middle.kind == 2) at = matching(plan->lists[LIST_L5_END_PORTALS]);
        if (at < 0) return -1;
        rc = RoutePlan_WritePath(nav, section, PATH_MIDDLE_SLOT, at, 1, &first);
        if (rc != 0) return rc;
    }
    // Start side, outwards runs in reverse.
    const struct {
        int32_t kind;
        EndpointListIndex list;
    } outwards[3] = {
        {5, LIST_L5_START_PORTALS}, {3, LIST_L4_START_PORTALS}, {7, LIST_START_JUNCTIONS}};
    // The order goes from the highest level down to the start, each path ending where the one
    // written before begins. Kinds that did not run are passed over.
    for (const auto& o : outwards) {
        const int32_t s = RoutePlan_FindSlotByKind(head->slots, head->startSlots, o.kind);
        if (s < 0) continue;
        const int32_t at = matching(plan->lists[o.list]);
        // WritePath may fail after some records. The node, the record count and the marks with
        // their link count are kept so that a failed kind 7 can be undone as a whole; for the
        // other kinds the leg fails.
        const NetNode before = first;
        const int16_t writtenBefore = plan->recordsWritten;
        const uint32_t marksBefore = section->marks;
        rc = at < 0 ? -1 : RoutePlan_WritePath(nav, section, s, at, 1, &first);
        if (rc != 0) {
            if (o.kind != 7) return rc;
            // The leg then begins where the path written before it began.
            first = before;
            plan->recordsWritten = writtenBefore;
            section->marks = marksBefore;
        }
    }
    // Nothing to drive counts as success, but no leg is added.
    if (plan->recordsWritten == 0) return 0;
    section->startNodeX = first.x;
    section->startNodeY = first.y;
    section->marks = (section->marks & ~0xFFFFu) | (uint32_t(NetNodeNumber(first)) & 0xFFFFu);
    section->startX = plan->source.pointX;
    section->startY = plan->source.pointY;
    section->endX = plan->target.pointX;
    section->endY = plan->target.pointY;
    // The ranges can overlap in a nearly full buffer, hence memmove: 100 records at 1948..2047
    // moved to 1900 reach up to 1999.
    std::memmove(plan->links + route->linkCount, WrittenRecords(plan),
                 size_t(plan->recordsWritten) * sizeof(RouteLinkRecord));
    // The leg counts from here on, once its records are in place; the earlier returns leave the
    // list's count as it was. The geometry fields are left to RoutePlan_BuildSegmentGeometry.
    ++list->count;
    route->linkCount = int16_t(route->linkCount + plan->recordsWritten);
    return 0;
}
