/*
 * Translates road links of the upper map levels into the lower-level links they stand for, as
 * lists in travel order with a flag for links driven backwards. A link is resolved one level at a
 * time, and wherever a parent is driven in reverse the run of its children is turned round. Base
 * links belonging to a level-2 link are found by tracing the road from node to node, across cell
 * borders if needed. Two stores in the bound RouteExpansionCache save repeated work: a memo of
 * traced level-2 links and a packed table of route link expansions. RoadSvc_ExpandRouteLink needs
 * that cache; the memo is simply skipped without it.
 */
#include "routeplan/road_levels.h"

#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/road_topology.h"
#include "platform/le_bytes.h"
#include "routeplan/route_result.h"

#include <algorithm>
#include <cstring>

namespace {

// Set through BindExpansionCache and never freed here. While it is null the tracing functions
// still work, but RoadSvc_ExpandRouteLink returns -1.
RouteExpansionCache* s_Cache = nullptr;

// Frees a map-pool block when it goes out of scope.
struct EngineBlock {
    // Null when the pool has no room, so users test it before the first access.
    void* p;
    explicit EngineBlock(uint32_t bytes) : p(MapAlloc(bytes)) {}
    ~EngineBlock() {
        if (p != nullptr) MapFree(p);
    }
    // A copy would hold the same block and free it a second time.
    EngineBlock(const EngineBlock&) = delete;
    EngineBlock& operator=(const EngineBlock&) = delete;
};

int32_t LevelCell(int32_t level, uint32_t cell) {
    return CellIdAtLevel(level, int32_t(cell), nullptr);
}

// A failed query counts as no base data.
bool CarriesBaseData(uint32_t cell) {
    int32_t has = 0;
    return CellHasBaseData(int32_t(cell), &has) == 0 && has != 0;
}

// Reverses a run of a list and inverts its flags: the run of a child driven against its own
// direction.
void ReverseRun(LinkListEntry* list, int32_t n) {
    // A run a, b, c with flags 0, 0, 1 becomes c, b, a with flags 0, 1, 1: the order turns and so
    // does the driving direction of each link.
    std::reverse(list, list + n);
    for (int32_t i = 0; i < n; ++i)
        list[i].direction ^= 1u;
}

// The use of entry i: its sub-entries and base-link slots.
void EntryUse(const RouteExpansionCache* c, int32_t i, int32_t* subs, int32_t* bases) {
    // Entries store only where their runs start. The end is the next entry's start, or the array's
    // total for the last entry: with starts 0 and 12 and a total of 20, the two entries use 12 and
    // 8 base slots. This works only while runs lie in the order of their entries without gaps.
    const int32_t n = CacheEntryCount(c);
    const RouteLinkExpansion& e = c->entries[i];
    const uint32_t subEnd = i + 1 < n ? c->entries[i + 1].firstSub : uint32_t(CacheSubCount(c));
    const uint32_t baseEnd = i + 1 < n ? c->entries[i + 1].firstBase : uint32_t(CacheBaseCount(c));
    *subs = int32_t(subEnd - e.firstSub);
    *bases = int32_t(baseEnd - e.firstBase);
}

// Entries take bits 0-8, sub-entries bits 9-18 and base links the bits from 19 up. Nothing is
// masked, so a count too large for its field would spill into the next one.
void SetHeader(RouteExpansionCache* c, int32_t entries, int32_t subs, int32_t bases) {
    c->header = uint32_t(entries) | uint32_t(subs) << 9 | uint32_t(bases) << 19;
}

// Returns the index for the next entry, which is the entry count after any removal, or -1. Entries
// are appended at the end, so index 0 is the oldest. Removal shifts the entries behind it, and an
// expansion pointer handed out earlier may then show another entry.
int32_t MakeRoom(RouteExpansionCache* c, int32_t s, int32_t n, bool forSubs) {
    if (s < 0 || n < 0 || s > EXPANSION_SUB_ENTRIES || n > EXPANSION_BASE_LINKS) return -1;
    if (CacheEntryCount(c) >= EXPANSION_ENTRIES) RemoveExpansions(c, 0, 1);
    // How many slots are lacking: asking for 10 with 6 free gives 4. Zero or less means that there
    // is enough.
    const int32_t needS = s - (EXPANSION_SUB_ENTRIES - CacheSubCount(c));
    const int32_t needB = n - (EXPANSION_BASE_LINKS - CacheBaseCount(c));
    if (needS <= 0 && needB <= 0) return CacheEntryCount(c);
    const int32_t count = CacheEntryCount(c);
    // An entry that frees nothing of what is sought is passed over: it cannot hold room back.
    auto useless = [&](int32_t us, int32_t ub) { return forSubs ? us == 0 && ub == 0 : ub == 0; };
    // First choice is the oldest single entry whose removal alone covers both shortages, so that
    // the others stay cached.
    for (int32_t i = 0; i < count; ++i) {
        int32_t us = 0, ub = 0;
        EntryUse(c, i, &us, &ub);
        if (useless(us, ub)) continue;
        if (us >= needS && ub >= needB) {
            RemoveExpansions(c, i, 1);
            return CacheEntryCount(c);
        }
    }
    // No single entry was enough, so the shortest run of oldest entries that covers both shortages
    // goes together.
    int32_t sumS = 0, sumB = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t us = 0, ub = 0;
        EntryUse(c, i, &us, &ub);
        sumS += us;
        sumB += ub;
        if (sumS >= needS && sumB >= needB) {
            RemoveExpansions(c, 0, i + 1);
            return CacheEntryCount(c);
        }
    }
    return -1;
}

// Whether a cached entry answers for the base link (read into `base`) without the no-check flag.
bool ServesBaseLink(const RouteExpansionCache* c, const RouteLinkExpansion& e,
                    const RoadLinkDetail& base, uint32_t baseCell) {
    // The kind is the level of the expanded route link. Kinds 1 and 2 stand for themselves and
    // kind 4 needs at least one link. A kind 5 entry may be expanded only in part, so it serves
    // only if the sub-entry of the base link's own level-4 parent has links; a count of 0 there
    // marks a child that was not expanded.
    const int32_t kind = ExpansionKind(e);
    if (kind == 1 || kind == 2) return true;
    if (kind == 4) return ExpansionCountOf(e) > 0;
    if (kind != 5) return false;
    const int32_t cell4 = LevelCell(4, baseCell);
    for (int32_t g = 0; g < ExpansionCountOf(e); ++g) {
        const RouteLinkSubEntry& sub = c->subs[e.firstSub + uint32_t(g)];
        if (int32_t(sub.link.cell) == cell4 && int16_t(sub.link.link) == base.level4LinkId &&
            sub.count > 0)
            return true;
    }
    return false;
}

} // namespace

// The accept rule handed to TraceLinks: 1 lets the trace take the candidate, 0 refuses it. The
// Level2Key in context names the level-2 link the chain has to stay on.
int32_t RoutePlan_AcceptChildLink(const CellUnitView* view, const uint8_t*,
                                  const uint8_t* candidate, const uint8_t*, void* context) {
    const auto* key = static_cast<const Level2Key*>(context);
    RoadUnits u;
    ReadRoadUnits(view, &u);
    LinkAttrInfo a{};
    if (!ReadLinkAttr(u, GetLeI16(candidate), &a)) return 0;
    // The link number alone is not enough, because links are identified by cell and number
    // together; the candidate's level-2 cell must match too.
    return a.level2 == key->link && LevelCell(2, uint32_t(u.cell)) == key->cell ? 1 : 0;
}

namespace {

// TraceLinks with the accept rule from (cell, link) at node; a chain that goes on across the
// cell's border at that very node (TraceLinks crosses only after a link it took) is followed
// into the neighbouring cell. Every entry gets level 1.
int32_t TraceChain(uint32_t cell, int16_t link, int32_t node, Level2Key* key, int32_t max,
                   LinkListEntry* out, int32_t* count) {
    *count = 0;
    // Without room the chain ends with success and a count of 0. This also stops the recursion
    // below, which passes max - 1 on.
    if (max < 1) return 0;
    int32_t rc =
        TraceLinks(int32_t(cell), link, node, RoutePlan_AcceptChildLink, max, count, out, key);
    // Both 0 and 1 from TraceLinks leave a usable list.
    if (rc != 0 && rc != 1) return rc;
    for (int32_t i = 0; i < *count; ++i)
        out[i].code = 1;
    if (*count > 0) return 0;
    RoadView v;
    int32_t nextCell = 0, nextNode = 0;
    RoadNodeInfo n{};
    // A node without a border crossing, or a neighbour that cannot be opened, simply ends the
    // chain. The view is reopened on the neighbour here, so the reads that follow belong to the
    // next cell.
    if (v.Open(int32_t(cell), 6) != 0 || !CrossBorder(v.u, node, &nextCell, &nextNode) ||
        v.Open(nextCell, 6) != 0 || !ReadRoadNode(v.u, nextNode, &n))
        return 0;
    for (int32_t i = 0; i < n.entryCount; ++i) {
        NodeLinkInfo e{};
        if (!ReadNodeEntry(v.u, n.firstEntry + i, &e)) break;
        const uint8_t* candidate = LinkShapeRecordOf(v.u, e.link);
        if (candidate == nullptr ||
            RoutePlan_AcceptChildLink(&v.v, nullptr, candidate, RoadNodeRecordOf(v.u, nextNode),
                                      key) != 1)
            continue;
        // atEnd serves as the direction flag: a link met at its end node is driven from end to
        // start.
        out[0] = LinkListEntry{e.link, uint8_t(e.atEnd), 1, uint32_t(nextCell)};
        int32_t more = 0;
        // Goes on from the far node of the link just taken, so a chain can cross several borders
        // one after another. The count includes that link even if the deeper call reports an
        // error.
        rc = TraceChain(uint32_t(nextCell), int16_t(e.link), e.farNode, key, max - 1, out + 1,
                        &more);
        *count = 1 + more;
        return rc;
    }
    return 0;
}

} // namespace

// Pass null to detach the cache before its memory goes away, since the pointer is kept for later
// calls.
void BindExpansionCache(RouteExpansionCache* cache) {
    s_Cache = cache;
}

const RouteExpansionCache* RoadServiceExpansionCache() {
    return s_Cache;
}

// An entry without base links that was added when the array was full starts just past its end; the
// range test turns that into null.
const LinkListEntry* ExpansionBaseLinks(const RouteExpansionCache* cache,
                                        const RouteLinkExpansion* entry) {
    if (cache == nullptr || entry == nullptr || entry->firstBase >= EXPANSION_BASE_LINKS)
        return nullptr;
    return cache->bases + entry->firstBase;
}

// Only a level-5 expansion is split by child, so the other kinds give null.
const RouteLinkSubEntry* ExpansionSubEntries(const RouteExpansionCache* cache,
                                             const RouteLinkExpansion* entry) {
    if (cache == nullptr || entry == nullptr || ExpansionKind(*entry) != 5 ||
        entry->firstSub >= EXPANSION_SUB_ENTRIES)
        return nullptr;
    return cache->subs + entry->firstSub;
}

// A count of 0 gives null: the child has no base links stored, for example because it was skipped
// when only one child was wanted.
const LinkListEntry* SubEntryBaseLinks(const RouteExpansionCache* cache,
                                       const RouteLinkSubEntry* sub) {
    if (cache == nullptr || sub == nullptr || sub->count == 0 ||
        sub->firstBase >= EXPANSION_BASE_LINKS)
        return nullptr;
    return cache->bases + sub->firstBase;
}

// Searches the cell's entries, numbered from 1, for the link and returns its two nodes in the
// link's own direction. The result is 0 or an error code, so the nodes are to be used only after a
// 0.
int32_t GetUpperLinkEndNodes(uint32_t cell, int16_t link, NetNode* first, NetNode* second) {
    *first = NetNode{};
    *second = NetNode{};
    RoadView v;
    const int32_t rc = v.Open(int32_t(cell), 4);
    if (rc != 0) return rc;
    for (int32_t i = 1; i <= v.u.entryCount; ++i) {
        NetEntry e{};
        if (!NetEntryAt(v.u, i, &e) || e.link != link) continue;
        // An entry sees the link from one of its ends. With a non-zero dir that is the second end,
        // so near and far change places.
        const int32_t a = e.dir == 0 ? e.near : e.far;
        const int32_t b = e.dir == 0 ? e.far : e.near;
        if (!NetNodeAt(v.u, a, first) || !NetNodeAt(v.u, b, second)) return -1;
        return 0;
    }
    return -1;
}

// Collects the base links that share a level-2 link with the given one, in travel order around it.
// A link that is already in a level-2 cell is returned as the sole entry.
int32_t TraceBaseLinksOfLevel2Link(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                   int32_t* count) {
    *count = 0;
    if (out == nullptr || max < 1) return -1;
    if (CellLevel(int32_t(cell)) == 2) {
        out[0] = LinkListEntry{uint16_t(link), 0, 2, cell};
        *count = 1;
        return 0;
    }
    RoadLinkDetail d{};
    int32_t rc = ReadRoadLink(link, cell, &d, 0, nullptr, nullptr);
    if (rc != 0) return rc;
    // Link number and level-2 cell together tell which chain the trace must stay on, in both
    // directions.
    Level2Key key{LevelCell(2, cell), d.level2LinkId};
    // Backwards from the start node, then turned round into travel order.
    int32_t before = 0;
    // For a road p, q, link, r the trace from the start node meets q first and then p. ReverseRun
    // makes that p, q with turned flags, the link goes behind them, and the second trace adds r.
    rc = TraceChain(cell, link, d.startNode, &key, max, out, &before);
    if (rc != 0) return rc;
    ReverseRun(out, before);
    if (before >= max) return 0; // no room for the link itself: nothing to answer
    out[before] = LinkListEntry{uint16_t(link), 0, 1, cell};
    int32_t after = 0;
    rc = TraceChain(cell, link, d.endNode, &key, max - before - 1, out + before + 1, &after);
    if (rc != 0) return rc;
    *count = before + 1 + after;
    return 0;
}

namespace {

// The mask works as a remainder only if CONNECTED_MEMO_SLOTS is a power of two; the probing in
// MemoSlot wraps round with the same mask.
uint32_t MemoHash(uint32_t cell, int16_t link) {
    return (cell * 2654435761u ^ uint32_t(uint16_t(link)) * 40503u) &
           uint32_t(CONNECTED_MEMO_SLOTS - 1);
}

// The slot of (cell, link), or the empty slot where it would go.
ConnectedLinksSlot* MemoSlot(ConnectedLinksMemo* m, uint32_t cell, int16_t link) {
    // Has no end test of its own: it stops because MemoKeep never lets the table fill up, so an
    // empty slot is always met.
    for (uint32_t i = MemoHash(cell, link);; i = (i + 1) & uint32_t(CONNECTED_MEMO_SLOTS - 1)) {
        ConnectedLinksSlot* s = &m->slots[i];
        if (s->count == 0 || (s->cell == cell && s->link == link)) return s;
    }
}

void MemoKeep(ConnectedLinksMemo* m, uint32_t cell, int16_t link, const LinkListEntry* list,
              int32_t n) {
    // A count of 0 marks an empty slot, so an empty list cannot be kept; nor can one longer than
    // the whole link store.
    if (n < 1 || n > CONNECTED_MEMO_LINKS) return;
    // The memo is emptied as a whole once three quarters of the slots are used or the links no
    // longer fit. Clearing a single slot could cut a probe sequence and hide entries stored behind
    // it.
    if (m->slotsUsed >= CONNECTED_MEMO_SLOTS * 3 / 4 || m->linksUsed + n > CONNECTED_MEMO_LINKS)
        std::memset(m, 0, sizeof *m);
    // Looked up after a possible clearing, which would make a slot found earlier meaningless.
    ConnectedLinksSlot* s = MemoSlot(m, cell, link);
    if (s->count != 0) return; // kept already
    *s = ConnectedLinksSlot{cell, link, uint16_t(n), m->linksUsed, 0};
    std::memcpy(&m->links[m->linksUsed], list, size_t(n) * sizeof *list);
    m->linksUsed = uint16_t(m->linksUsed + n);
    ++m->slotsUsed;
}

int32_t ExpandConnectedLinksOnMap(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                  int16_t* count);

} // namespace

// Puts the memo in front of ExpandConnectedLinksOnMap. Without a bound cache it traces on the map
// at every call.
int32_t RoadSvc_ExpandConnectedLinks(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                     int16_t* count) {
    if (count != nullptr) *count = 0;
    if (out == nullptr || count == nullptr || max < 1) return -1;
    ConnectedLinksMemo* m = s_Cache != nullptr ? &s_Cache->connected : nullptr;
    if (m != nullptr) {
        const ConnectedLinksSlot* s = MemoSlot(m, cell, link);
        // A kept answer ended before its caller's room; with no more room a new trace might
        // end differently (full), so it is asked again.
        if (s->count != 0 && int32_t(s->count) < max) {
            std::memcpy(out, &m->links[s->first], size_t(s->count) * sizeof *out);
            *count = int16_t(s->count);
            return 0;
        }
    }
    const int32_t rc = ExpandConnectedLinksOnMap(cell, link, out, max, count);
    // Only a successful list that left room is kept, as one that filled `out` may have been cut
    // short.
    if (rc == 0 && m != nullptr && *count < max) MemoKeep(m, cell, link, out, *count);
    return rc;
}

namespace {

// A link in a cell with base data answers for itself, once reading it has shown that it exists.
// For a level-2 link without base data, its first end node is mapped to a base node, a base link
// there that belongs to it is found, and the chain is traced from that link on.
int32_t ExpandConnectedLinksOnMap(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                  int16_t* count) {
    if (CarriesBaseData(cell)) {
        const int32_t rc = ReadRoadLink(link, cell, nullptr, 0, nullptr, nullptr);
        if (rc != 0) return rc;
        out[0] = LinkListEntry{uint16_t(link), 0, uint8_t(CellLevel(int32_t(cell))), cell};
        *count = 1;
        return 0;
    }
    if (CellLevel(int32_t(cell)) != 2) return -1;
    NetNode first{}, second{};
    int32_t rc = GetUpperLinkEndNodes(cell, link, &first, &second);
    if (rc != 0) return rc;
    int32_t baseCell = -1;
    uint16_t baseNode = 0;
    // The position of the first end picks the end of the link at which the base chain begins, so
    // the list follows the link's own direction.
    rc = MapUpperLinkToBase(int32_t(cell), link, first.x, first.y, &baseCell, &baseNode);
    if (rc != 0) return rc;
    // Neither value names a base node, so there is no place to start from.
    if (baseNode == 0 || baseNode == 0xFFFF) return -1;
    LinkRef at[LINKS_AT_NODE_MAX];
    int32_t listed = 0;
    rc = GetLinksAtNode(baseCell, baseNode, LINKS_AT_NODE_MAX, &listed, at);
    if (rc != 0) return rc;
    for (int32_t i = 0; i < listed; ++i) {
        RoadLinkDetail d{};
        // Other roads meet at this node too. Only a link whose level-2 number and level-2 cell
        // both match belongs to the chain.
        if (ReadRoadLink(int16_t(at[i].link), at[i].cell, &d, 0, nullptr, nullptr) != 0 ||
            d.level2LinkId != link || LevelCell(2, at[i].cell) != int32_t(cell))
            continue;
        bool forward;
        // Node numbers count within one cell. In the base node's own cell they can be compared
        // directly; for a link of a neighbouring cell the coordinates of its first end are
        // compared instead.
        if (int32_t(at[i].cell) == baseCell) {
            forward = d.startNode == int32_t(baseNode);
        } else {
            NetNode a{}, b{};
            forward = GetUpperLinkEndNodes(at[i].cell, int16_t(at[i].link), &a, &b) == 0 &&
                      a.x == first.x && a.y == first.y;
        }
        out[0] = LinkListEntry{at[i].link, uint8_t(forward ? 0 : 1), 1, at[i].cell};
        Level2Key key{int32_t(cell), link};
        int32_t traced = 0;
        // The trace leaves from the other end of the first link, away from the node already
        // matched. If it fails the count stays 0, although out[0] has been written.
        rc = TraceChain(at[i].cell, int16_t(at[i].link), forward ? d.endNode : d.startNode, &key,
                        max - 1, out + 1, &traced);
        if (rc != 0) return rc;
        *count = int16_t(1 + traced);
        return 0;
    }
    return -1;
}

} // namespace

// Goes down a single step: a link with base data stays as it is, a level-2 link becomes its traced
// base links, and a higher one its children from GetLinkChildren.
int32_t RoadSvc_ResolveLinkDown(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                int32_t* count) {
    if (count != nullptr) *count = 0;
    if (out == nullptr || count == nullptr || max < 1) return -1;
    const int32_t level = CellLevel(int32_t(cell));
    if (CarriesBaseData(cell)) {
        out[0] = LinkListEntry{uint16_t(link), 0, uint8_t(level), cell};
        *count = 1;
        return 0;
    }
    if (level == 2) {
        int16_t n = 0;
        const int32_t rc = RoadSvc_ExpandConnectedLinks(cell, link, out, max, &n);
        *count = n;
        return rc;
    }
    int32_t n = 0;
    const int32_t rc = GetLinkChildren(int32_t(cell), link, out, max, &n);
    for (int32_t i = 0; i < n; ++i)
        out[i].code = uint8_t(level - 1);
    *count = n;
    return rc;
}

namespace {

// The children of an upper link, each expanded by `expand` into out behind the entries so far;
// a reversed child's run turned round. An error ends it with the count so far.
template <class Expand>
int32_t ExpandChildren(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max, int32_t* count,
                       Expand expand) {
    EngineBlock block(LEVEL_CHILDREN_MAX * sizeof(LinkListEntry));
    if (block.p == nullptr) return ROUTE_NO_MEMORY;
    auto* children = static_cast<LinkListEntry*>(block.p);
    int32_t n = 0;
    int32_t rc = RoadSvc_ResolveLinkDown(cell, link, children, LEVEL_CHILDREN_MAX, &n);
    if (rc != 0) return rc;
    int32_t total = 0;
    // Stops quietly once out is full, so a count equal to max can mean that children were left
    // out.
    for (int32_t i = 0; i < n && total < max; ++i) {
        int32_t got = 0;
        rc = expand(children[i], out + total, max - total, &got);
        if (rc != 0) {
            *count = total;
            return rc;
        }
        // Keeps a reported count within the room that was given, since the reversal and the next
        // write position depend on it.
        got = std::clamp(got, 0, max - total);
        // The child's own run is already in order for driving the child forwards; when the parent
        // uses the child backwards, the whole run is turned.
        if (children[i].direction != 0) ReverseRun(out + total, got);
        total += got;
    }
    // Overwrites whatever codes the expand step left, so a successful result carries one uniform
    // code.
    for (int32_t i = 0; i < total; ++i)
        out[i].code = 2;
    *count = total;
    return 0;
}

} // namespace

// Takes two steps down: the link's children first, then each child through RoadSvc_ResolveLinkDown
// into its place in the list.
int32_t ExpandLevel4Link(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                         int32_t* count) {
    *count = 0;
    if (out == nullptr || max < 1 || CellLevel(int32_t(cell)) != 4) return -1;
    return ExpandChildren(cell, link, out, max, count,
                          [](const LinkListEntry& c, LinkListEntry* o, int32_t m, int32_t* got) {
                              return RoadSvc_ResolveLinkDown(c.cell, int16_t(c.link), o, m, got);
                          });
}

// Nests ExpandLevel4Link inside ExpandChildren, so two child blocks from the pool are held at the
// same time. Directions combine on the way up: a run turned within a level-4 child is turned again
// if the level-5 link uses that child backwards.
int32_t ExpandLevel5Link(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                         int32_t* count) {
    *count = 0;
    if (out == nullptr || max < 1 || CellLevel(int32_t(cell)) != 5) return -1;
    return ExpandChildren(cell, link, out, max, count,
                          [](const LinkListEntry& c, LinkListEntry* o, int32_t m, int32_t* got) {
                              return ExpandLevel4Link(c.cell, int16_t(c.link), o, m, got);
                          });
}

// Level 1 and level 2 links are returned unchanged, so a level-2 link is not traced to its base
// links here; RoadSvc_ExpandConnectedLinks does that.
int32_t ResolveLinkToBaseLinks(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                               int32_t* count) {
    *count = 0;
    if (out == nullptr || max < 1) return -1;
    const int32_t level = CellLevel(int32_t(cell));
    if (level == 1 || level == 2) {
        out[0] = LinkListEntry{uint16_t(link), 0, uint8_t(level), cell};
        *count = 1;
        return 0;
    }
    if (level == 4) return ExpandLevel4Link(cell, link, out, max, count);
    if (level == 5) return ExpandLevel5Link(cell, link, out, max, count);
    return -1;
}

int32_t ExpandLinkToBaseLinks(uint32_t cell, int16_t link, LinkTrafficPair* out, int32_t max) {
    if (out == nullptr || max < 1) return 0;
    EngineBlock block(LEVEL_CHILDREN_MAX * sizeof(LinkListEntry));
    if (block.p == nullptr) return 0;
    auto* bases = static_cast<LinkListEntry*>(block.p);
    int32_t n = 0;
    // The result code is left aside: after an error n holds what was expanded so far, and those
    // links still give pairs.
    ResolveLinkToBaseLinks(cell, link, bases, LEVEL_CHILDREN_MAX, &n);
    int32_t pairs = 0;
    for (int32_t i = 0; i < n && pairs < max; ++i) {
        LinkListEntry listed[LINKS_AT_NODE_MAX];
        int16_t got = 0;
        if (RoadSvc_ExpandConnectedLinks(bases[i].cell, int16_t(bases[i].link), listed,
                                         LINKS_AT_NODE_MAX, &got) != 0)
            continue;
        for (int32_t k = 0; k < got && pairs < max; ++k) {
            const LinkTrafficPair p{
                listed[k].cell,
                uint32_t(GetLinkTrafficCode(int32_t(listed[k].cell), int32_t(listed[k].link)))};
            // Merges only neighbours in the list. Codes A, A, B, A within one cell give the pairs
            // A, B, A, so the order along the road is kept.
            if (pairs > 0 && out[pairs - 1].cell == p.cell &&
                out[pairs - 1].roadExtra == p.roadExtra)
                continue;
            out[pairs++] = p;
        }
    }
    return pairs;
}

// Follows a link down to the level of targetCell. At every level on the way only links in the cell
// that contains targetCell at that level are opened. Returns the number of entries; 0 also stands
// for a target level above the link's, or for no memory.
int32_t RoadSvc_MapLinkBetweenLevels(NavContext*, uint32_t targetCell, uint32_t linkCell,
                                     int16_t link, LinkListEntry* out, int32_t max) {
    if (out == nullptr || max < 1) return 0;
    const int32_t A = CellLevel(int32_t(targetCell));
    const int32_t B = CellLevel(int32_t(linkCell));
    if (A > B) return 0;
    if (A == B) {
        out[0] = LinkListEntry{uint16_t(link), 0, uint8_t(B), linkCell};
        return 1;
    }
    // One block holds two lists: the links of the current level in work and their children in
    // next, which change roles after each level.
    EngineBlock block(2 * LEVEL_WALK_MAX * sizeof(LinkListEntry));
    if (block.p == nullptr) return 0;
    auto* work = static_cast<LinkListEntry*>(block.p);
    auto* next = work + LEVEL_WALK_MAX;
    int32_t n = 1;
    work[0] = LinkListEntry{uint16_t(link), 0, uint8_t(B), linkCell};
    // Down the road levels between the two; level 3 has no road cells.
    static constexpr int32_t kRoadLevels[] = {5, 4, 2, 1};
    for (int32_t L : kRoadLevels) {
        // From level 5 to level 1 the steps run for L = 5, 4 and 2; from level 4 to level 2 only
        // for L = 4.
        if (L > B || L <= A) continue;
        const int32_t home = LevelCell(L, targetCell);
        int32_t m = 0;
        for (int32_t i = 0; i < n && m < LEVEL_WALK_MAX; ++i) {
            if (int32_t(work[i].cell) != home) continue;
            LinkListEntry kids[LEVEL_CHILDREN_MAX];
            int32_t got = 0;
            if (GetLinkChildren(int32_t(work[i].cell), int32_t(work[i].link), kids,
                                LEVEL_CHILDREN_MAX, &got) != 0)
                continue;
            got = std::min(got, LEVEL_WALK_MAX - m);
            if (work[i].direction != 0) ReverseRun(kids, got);
            for (int32_t k = 0; k < got; ++k) {
                // The code is the level of the children, with level 3 left out: 5 gives 4, 4 gives
                // 2 and 2 gives 1.
                kids[k].code = uint8_t(L == 5 ? 4 : L == 4 ? 2 : 1);
                next[m++] = kids[k];
            }
        }
        std::swap(work, next);
        n = m;
    }
    n = std::min(n, max);
    std::memcpy(out, work, size_t(n) * sizeof(LinkListEntry));
    return n;
}

// Compares by coordinates the point where link A's base chain starts with the first end node of
// link B. The other ends are not compared, and the answer is 1 as well when either link cannot be
// read.
int32_t LinksShareEndNode(uint32_t cellA, int16_t linkA, uint32_t cellB, int16_t linkB) {
    LinkListEntry list[32];
    int32_t n = 0;
    if (TraceBaseLinksOfLevel2Link(cellA, linkA, list, 32, &n) != 0 || n < 1) return 1;
    NetNode b0{}, b1{}, a0{}, a1{};
    if (GetUpperLinkEndNodes(cellB, linkB, &b0, &b1) != 0 ||
        GetUpperLinkEndNodes(list[0].cell, int16_t(list[0].link), &a0, &a1) != 0)
        return 1;
    // Where the chain starts in travel order: its first part's start, or its end when that part
    // is driven against its own direction.
    const NetNode& start = list[0].direction == 0 ? a0 : a1;
    return start.x == b0.x && start.y == b0.y ? 1 : 0;
}

// Returns the oldest entry for the link, which may be incomplete: RoadSvc_ExpandRouteLink can add
// a further entry for the same link when a partial one does not serve.
const RouteLinkExpansion* FindCachedExpansion(const RouteExpansionCache* cache, uint32_t cell,
                                              int16_t link) {
    if (cache == nullptr) return nullptr;
    for (int32_t i = 0; i < CacheEntryCount(cache); ++i)
        if (cache->entries[i].link == uint16_t(link) && cache->entries[i].cell == cell)
            return &cache->entries[i];
    return nullptr;
}

int32_t MakeRoomForBaseLinks(RouteExpansionCache* cache, int32_t n) {
    return MakeRoom(cache, 0, n, false);
}

int32_t MakeRoomForSubEntries(RouteExpansionCache* cache, int32_t s, int32_t n) {
    return MakeRoom(cache, s, n, true);
}

// Closes the gap in all three arrays so that the runs stay packed and in entry order, as EntryUse
// needs. A range outside the entries changes nothing.
void RemoveExpansions(RouteExpansionCache* c, int32_t first, int32_t count) {
    const int32_t n = CacheEntryCount(c);
    if (first < 0 || count < 1 || first + count > n) return;
    // The run bounds and totals are all taken before the first memmove, which would overwrite the
    // entries they come from.
    const uint32_t s0 = c->entries[first].firstSub, b0 = c->entries[first].firstBase;
    const uint32_t s1 =
        first + count < n ? c->entries[first + count].firstSub : uint32_t(CacheSubCount(c));
    const uint32_t b1 =
        first + count < n ? c->entries[first + count].firstBase : uint32_t(CacheBaseCount(c));
    const uint32_t subs = uint32_t(CacheSubCount(c)), bases = uint32_t(CacheBaseCount(c));
    std::memmove(c->subs + s0, c->subs + s1, (subs - s1) * sizeof(RouteLinkSubEntry));
    std::memmove(c->bases + b0, c->bases + b1, (bases - b1) * sizeof(LinkListEntry));
    std::memmove(c->entries + first, c->entries + first + count,
                 size_t(n - first - count) * sizeof(RouteLinkExpansion));
    const uint32_t dS = s1 - s0, dB = b1 - b0;
    // Later runs have slid down by the removed lengths. If the removed entry held base slots 0 to
    // 11, an entry that started at 12 now starts at 0.
    for (int32_t i = first; i < n - count; ++i) {
        c->entries[i].firstSub -= dS;
        c->entries[i].firstBase -= dB;
    }
    // Sub-entries hold positions in the base array as well, so those that moved need the same
    // correction.
    for (uint32_t i = s0; i < subs - dS; ++i)
        c->subs[i].firstBase -= dB;
    SetHeader(c, n - count, int32_t(subs - dS), int32_t(bases - dB));
}

// Answers from the cache if an entry serves, otherwise expands the link and appends an entry. With
// noCheck 0 the answer has to cover baseLink, and a partial expansion is enough; otherwise only a
// complete entry is accepted. The pointer in out leads into the cache and holds until entries are
// removed or the cache is unbound.
int32_t RoadSvc_ExpandRouteLink(NavContext*, uint32_t routeCell, int16_t routeLink, int32_t noCheck,
                                uint32_t baseCell, int16_t baseLink,
                                const RouteLinkExpansion** out) {
    if (out == nullptr) return -1;
    *out = nullptr;
    RouteExpansionCache* c = s_Cache;
    if (c == nullptr) return -1;
    RoadLinkDetail base{};
    if (noCheck == 0) {
        const int32_t rc = ReadRoadLink(baseLink, baseCell, &base, 0, nullptr, nullptr);
        if (rc != 0) return rc;
    }
    for (int32_t i = 0; i < CacheEntryCount(c); ++i) {
        const RouteLinkExpansion& e = c->entries[i];
        if (e.link != uint16_t(routeLink) || e.cell != routeCell) continue;
        if ((e.word & EXPANSION_COMPLETE) != 0 ||
            (noCheck == 0 && ServesBaseLink(c, e, base, baseCell))) {
            *out = &e;
            return 0;
        }
    }
    const int32_t level = CellLevel(int32_t(routeCell));
    if (level == 1 || level == 2 || level == 4) {
        LinkListEntry list[LEVEL_CHILDREN_MAX];
        int32_t n = 1;
        if (level == 4) {
            const int32_t rc = ExpandLevel4Link(routeCell, routeLink, list, LEVEL_CHILDREN_MAX, &n);
            if (rc != 0) return rc;
        } else {
            list[0] = LinkListEntry{uint16_t(routeLink), 0, uint8_t(level), routeCell};
        }
        // Room is made first, because removals change the counts from which the new entry takes
        // its firstSub and firstBase.
        const int32_t at = MakeRoomForBaseLinks(c, n);
        if (at < 0) return -1;
        RouteLinkExpansion& e = c->entries[at];
        e = RouteLinkExpansion{uint32_t(n) | uint32_t(level) << 16 | EXPANSION_COMPLETE,
                               uint16_t(routeLink),
                               0,
                               routeCell,
                               uint32_t(CacheSubCount(c)),
                               uint32_t(CacheBaseCount(c))};
        std::memcpy(c->bases + e.firstBase, list, size_t(n) * sizeof(LinkListEntry));
        // The new entry and its links lie beyond the counts until the header is rewritten, which
        // makes them part of the cache.
        SetHeader(c, at + 1, CacheSubCount(c), CacheBaseCount(c) + n);
        *out = &e;
        return 0;
    }
    if (level != 5) return -1;
    EngineBlock block(LEVEL5_BASE_LINKS_MAX * sizeof(LinkListEntry));
    if (block.p == nullptr) return -1;
    auto* work = static_cast<LinkListEntry*>(block.p);
    LinkListEntry kids[LEVEL_CHILDREN_MAX];
    int32_t kidCount = 0;
    int32_t rc = RoadSvc_ResolveLinkDown(routeCell, routeLink, kids, LEVEL_CHILDREN_MAX, &kidCount);
    if (rc != 0) return rc;
    const int32_t cell4 = noCheck == 0 ? LevelCell(4, baseCell) : 0;
    int32_t got[LEVEL_CHILDREN_MAX] = {};
    int32_t total = 0;
    bool complete = true;
    for (int32_t j = 0; j < kidCount; ++j) {
        // With a base link to cover, only the level-4 child that contains it is expanded. If the
        // third of six children matches, got is 0 for the other five and the entry is stored as
        // incomplete.
        if (noCheck == 0 &&
            !(int32_t(kids[j].cell) == cell4 && int16_t(kids[j].link) == base.level4LinkId)) {
            complete = false;
            continue;
        }
        rc = ResolveLinkToBaseLinks(kids[j].cell, int16_t(kids[j].link), work + total,
                                    LEVEL5_BASE_LINKS_MAX - total, &got[j]);
        if (rc != 0) return rc;
        if (kids[j].direction != 0) ReverseRun(work + total, got[j]);
        total += got[j];
        // Leaves the loop before a child would be given no room, which ResolveLinkToBaseLinks
        // answers with -1. The children left over make the entry incomplete.
        if (total >= LEVEL5_BASE_LINKS_MAX && j + 1 < kidCount) {
            complete = false;
            break;
        }
    }
    const int32_t at = MakeRoomForSubEntries(c, kidCount, total);
    if (at < 0) return -1;
    RouteLinkExpansion& e = c->entries[at];
    e = RouteLinkExpansion{uint32_t(kidCount) | 5u << 16 | (complete ? EXPANSION_COMPLETE : 0u),
                           uint16_t(routeLink),
                           0,
                           routeCell,
                           uint32_t(CacheSubCount(c)),
                           uint32_t(CacheBaseCount(c))};
    // Children share one packed run: with firstBase 100 and counts 0, 7 and 0, the sub-entries
    // start at 100, 100 and 107. A child without links still gets its sub-entry, so sub-entry j
    // matches child j.
    uint32_t slot = e.firstBase;
    for (int32_t j = 0; j < kidCount; ++j) {
        RouteLinkSubEntry& sub = c->subs[e.firstSub + uint32_t(j)];
        sub = RouteLinkSubEntry{uint16_t(got[j]), 0, kids[j], slot};
        slot += uint32_t(got[j]);
    }
    std::memcpy(c->bases + e.firstBase, work, size_t(total) * sizeof(LinkListEntry));
    SetHeader(c, at + 1, CacheSubCount(c) + kidCount, CacheBaseCount(c) + total);
    *out = &e;
    return 0;
}
