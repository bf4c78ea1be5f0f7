// The walks of the nearest-road searches: one step at a node by name, by straightness or along
// kind-10 links, and the walks and lists built from them.
#include "mapdb/mapdb_result.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "platform/utf16text.h"

#include <cstring>

namespace {

// Folds a heading difference to 0..180 whatever its sign or number of turns: 350 becomes -10 and
// then 10, and -190 becomes 170.
int32_t Diff(int32_t d) {
    d %= 360;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d < 0 ? -d : d;
}

// A null box admits every point; the edges of a box count as inside.
bool WalkInBox(const GeoRect* box, int32_t x, int32_t y) {
    return box == nullptr || (x >= box->x0 && x <= box->x1 && y >= box->y0 && y <= box->y1);
}

// Where one step stands: the open cell, the node and the arriving heading, or (after a border
// crossing) the continuation's first entry already chosen.
struct StepStart {
    RoadView rv;
    // Belongs to the cell first opened. After a crossing rv shows another cell, so this node's
    // entry numbers must not be read through it.
    RoadNodeInfo node{};
    int32_t arriving = 0; // heading of the arriving link's entry
    int32_t hereX = 0, hereY = 0;
    bool crossed = false;
    NodeLinkInfo chosen{};
};

// Prepares one step. The node is read before the border test because a crossing reopens rv on the
// neighbour cell. There the first entry of the continuation node becomes the chosen link, and no
// heading is compared. A continuation without a readable entry gives 1, the same as no way on.
int32_t BeginStep(StepStart* s, int32_t cell, int32_t link, int32_t node) {
    int32_t rc = s->rv.Open(cell, 6);
    if (rc != 0) return rc;
    if (link < 1 || link > s->rv.u.linkCount || !ReadRoadNode(s->rv.u, node, &s->node))
        return MAPDB_BAD_ARGUMENT;
    // Kept from the near side of the border, so FarInBox can still test the point the step leaves
    // from.
    s->hereX = s->node.x;
    s->hereY = s->node.y;
    int32_t nextCell, nextNode;
    if (CrossBorder(s->rv.u, node, &nextCell, &nextNode)) {
        rc = s->rv.Open(nextCell, 6);
        if (rc != 0) return rc;
        RoadNodeInfo m;
        if (!ReadRoadNode(s->rv.u, nextNode, &m) || m.entryCount < 1 ||
            !ReadNodeEntry(s->rv.u, m.firstEntry, &s->chosen))
            return 1;
        s->crossed = true;
        return MAPDB_OK;
    }
    // Without a crossing the arriving link must be among the node's entries: its heading here is
    // what the candidates are measured against. A link that does not touch the node is a bad
    // argument.
    for (int32_t i = 0; i < s->node.entryCount; ++i) {
        NodeLinkInfo e;
        if (ReadNodeEntry(s->rv.u, s->node.firstEntry + i, &e) && e.link == link) {
            s->arriving = EntryHeading(s->rv.u, e);
            return MAPDB_OK;
        }
    }
    return MAPDB_BAD_ARGUMENT;
}

// The straightest of the node's other entries that `accept` admits; false when none.
template <typename Accept>
bool Straightest(const StepStart& s, int32_t link, Accept accept, NodeLinkInfo* best,
                 int32_t* bestDiff, int32_t* admitted) {
    *bestDiff = -1;
    *admitted = 0;
    // Both headings are taken at the same node, so going straight on gives the greatest
    // difference, near 180, and turning back gives one near 0. With an arriving entry of 90, a
    // candidate at 270 scores 180 and beats one at 0, which scores 90.
    for (int32_t i = 0; i < s.node.entryCount; ++i) {
        NodeLinkInfo e;
        // The arriving link is skipped before accept is called, and accept runs once per remaining
        // entry; StepAlongName counts matches inside its accept and depends on that.
        if (!ReadNodeEntry(s.rv.u, s.node.firstEntry + i, &e) || e.link == link || !accept(e))
            continue;
        ++*admitted;
        int32_t d = Diff(EntryHeading(s.rv.u, e) - s.arriving);
        // Starting from -1 lets a difference of 0 still count as found; among equal differences
        // the first entry stays.
        if (d > *bestDiff) {
            *bestDiff = d;
            *best = e;
        }
    }
    return *bestDiff >= 0;
}

// An unreadable shape gives -1, which matches none of the kinds tested by the steps.
int32_t ShapeKind(const RoadUnits& u, int32_t link) {
    LinkShapeInfo s;
    return ReadLinkShape(u, link, &s) ? s.kind : -1;
}

// Null stands for an unreadable shape as well as for a link without a name. The byte length is
// left in s and is valid only with a non-null result.
const char16_t* NameOf(const RoadUnits& u, int32_t link, LinkShapeInfo* s) {
    if (!ReadLinkShape(u, link, s) || s->nameOffset <= 0 || s->nameBytes == 0) return nullptr;
    return PoolText(u, s->nameOffset);
}

// The cell comes from the open view, so it is the neighbour's after a crossing. The far node and
// the direction are what the next step of a walk needs.
void Finish(const StepStart& s, const NodeLinkInfo& e, int32_t* cell, int32_t* link, int32_t* node,
            int32_t* direction) {
    *cell = s.rv.u.cell;
    *link = e.link;
    *node = e.farNode;
    *direction = e.atEnd;
}

// One end inside the box is enough, so a walk may take the link that leads out of it. A link that
// cuts through the box with both ends outside is refused.
bool FarInBox(const StepStart& s, const NodeLinkInfo& e, const GeoRect* box) {
    RoadNodeInfo far;
    return WalkInBox(box, s.hereX, s.hereY) ||
           (ReadRoadNode(s.rv.u, e.farNode, &far) && WalkInBox(box, far.x, far.y));
}

// Copies a link's name bytes (length byte of its shape record), cut to capacity - 2.
int32_t CopyName(const RoadUnits& u, int32_t link, char16_t* dest, int32_t capacity) {
    LinkShapeInfo s;
    const char16_t* name = NameOf(u, link, &s);
    if (dest == nullptr || capacity < 2) return 0;
    std::memset(dest, 0, size_t(capacity / 2) * 2);
    if (name == nullptr) return 0;
    // Two bytes stay zero as the terminator, and an odd length is rounded down to whole UTF-16
    // units. A 40-byte name with capacity 33 is cut to 31 and then to 30 bytes.
    int32_t n = s.nameBytes <= capacity - 2 ? s.nameBytes : capacity - 2;
    n &= ~1;
    std::memcpy(dest, name, size_t(n));
    return n;
}

} // namespace

// Picks the next link of a named road. A single name match of kind 1 wins at any angle; otherwise
// the straightest match is taken if it differs by 135 or more. Failing both, an unnamed link may
// bridge a gap in the name. After a crossing the link is already fixed and only the box is tested.
// The outputs are written only on success.
int32_t StepAlongName(int32_t cell, int32_t link, int32_t node, int32_t, const char16_t* name,
                      const GeoRect* box, int32_t* outCell, int32_t* outLink, int32_t* outNode,
                      int32_t* outDirection) {
    StepStart s;
    int32_t rc = BeginStep(&s, cell, link, node);
    if (rc != 0) return rc;
    NodeLinkInfo chosen = s.chosen;
    if (!s.crossed) {
        int32_t kind1 = 0, admitted = 0, diff = -1;
        NodeLinkInfo only{};
        // Also counts the matches whose topology kind is 1 while Straightest runs it, so kind1 and
        // only are complete just after that call.
        auto named = [&](const NodeLinkInfo& e) {
            LinkShapeInfo sh;
            const char16_t* own = NameOf(s.rv.u, e.link, &sh);
            bool match = own != nullptr && name != nullptr && CompareWideBytes(own, name) == 0;
            TopologyLinkInfo t;
            if (match && ReadTopologyLink(s.rv.u, e.link, &t) && t.kind == 1) {
                ++kind1;
                only = e;
            }
            return match;
        };
        NodeLinkInfo best{};
        bool any = Straightest(s, link, named, &best, &diff, &admitted);
        if (kind1 == 1) {
            chosen = only;
        } else if (any && diff >= 135) {
            chosen = best;
        } else {
            // The second search admits every other entry, so the bridge must be the straightest
            // link of all, not merely the straightest unnamed one.
            if (!Straightest(
                    s, link, [](const NodeLinkInfo&) { return true; }, &best, &diff, &admitted) ||
                diff < 135)
                return 1;
            LinkShapeInfo sh;
            if (NameOf(s.rv.u, best.link, &sh) != nullptr) return 1;
            int32_t kind = ShapeKind(s.rv.u, best.link);
            // Kind 4 bridges from 135 up; other kinds need 175, and kinds 3 and 5 never qualify.
            // At a difference of 150 a kind 4 link is taken and a kind 1 link refused.
            if (kind != 4 && (diff < 175 || kind == 3 || kind == 5)) return 1;
            chosen = best;
        }
    }
    if (!FarInBox(s, chosen, box)) return MAPDB_LOCK_CALLBACK_FAILED;
    Finish(s, chosen, outCell, outLink, outNode, outDirection);
    return MAPDB_OK;
}

int32_t StepStraight(int32_t cell, int32_t link, int32_t node, int32_t, int32_t* outCell,
                     int32_t* outLink, int32_t* outNode, int32_t* outDirection, int32_t* lengthM,
                     char16_t* name, int32_t* nameBytes) {
    // nameBytes carries the capacity in and the length out, so it is read before being cleared;
    // every failing return then reports an empty name.
    int32_t capacity = nameBytes != nullptr ? *nameBytes : 0;
    if (nameBytes != nullptr) *nameBytes = 0;
    StepStart s;
    int32_t rc = BeginStep(&s, cell, link, node);
    if (rc != 0) return rc;
    NodeLinkInfo chosen = s.chosen;
    if (!s.crossed) {
        auto groupA = [&](const NodeLinkInfo& e) {
            int32_t k = ShapeKind(s.rv.u, e.link);
            return k == 1 || k == 2;
        };
        NodeLinkInfo best{};
        int32_t diff = -1, admitted = 0;
        // Links of kind 1 or 2 take precedence even over a straighter link of another kind. A lone
        // candidate is followed at any angle; with several, the best must reach 45 here, or 135 in
        // the other group.
        if (Straightest(s, link, groupA, &best, &diff, &admitted)) {
            if (admitted > 1 && diff < 45) return 1;
        } else if (Straightest(
                       s, link, [&](const NodeLinkInfo& e) { return !groupA(e); }, &best, &diff,
                       &admitted)) {
            if (admitted > 1 && diff < 135) return 1;
        } else {
            return 1;
        }
        chosen = best;
    }
    Finish(s, chosen, outCell, outLink, outNode, outDirection);
    // Zeroed first, so an unreadable record yields length 0.
    TopologyLinkInfo t{};
    ReadTopologyLink(s.rv.u, chosen.link, &t);
    if (lengthM != nullptr) *lengthM = t.lengthM;
    if (nameBytes != nullptr) *nameBytes = CopyName(s.rv.u, chosen.link, name, capacity);
    return MAPDB_OK;
}

int32_t StepAlongKind10(int32_t cell, int32_t link, int32_t node, int32_t, int32_t* outCell,
                        int32_t* outLink, int32_t* outNode, int32_t* outDirection,
                        int32_t* lengthM) {
    StepStart s;
    int32_t rc = BeginStep(&s, cell, link, node);
    if (rc != 0) return rc;
    NodeLinkInfo chosen = s.chosen;
    if (!s.crossed) {
        NodeLinkInfo best{};
        int32_t diff = -1, admitted = 0;
        // Works like StepStraight but admits kind 10 only, with no second group to fall back on.
        if (!Straightest(
                s, link, [&](const NodeLinkInfo& e) { return ShapeKind(s.rv.u, e.link) == 10; },
                &best, &diff, &admitted))
            return 1;
        if (admitted > 1 && diff < 45) return 1;
        chosen = best;
    }
    Finish(s, chosen, outCell, outLink, outNode, outDirection);
    TopologyLinkInfo t{};
    ReadTopologyLink(s.rv.u, chosen.link, &t);
    if (lengthM != nullptr) *lengthM = t.lengthM;
    return MAPDB_OK;
}

// Repeats StepStraight until a link has a name, and returns the number of links listed, not a
// result code. The starting link is neither listed nor checked for a name. Without nameBytes the
// walk still ends at the first named link.
int32_t WalkStraightToNamedLink(int32_t cell, int32_t link, int32_t node, int32_t direction,
                                int32_t limitM, int32_t* count, LinkRef* out, int32_t* nameBytes,
                                char16_t* name) {
    int32_t capacity = *count;
    int32_t nameCapacity = nameBytes != nullptr ? *nameBytes : 0;
    if (nameBytes != nullptr) *nameBytes = 0;
    *count = 0;
    if (capacity < 1) return MAPDB_BAD_ARGUMENT;
    int32_t steps = 0, total = 0;
    int32_t c = cell, l = link, n = node, d = direction;
    for (;;) {
        char16_t found[32];
        int32_t foundBytes = 64, length = 0;
        int32_t nc, nl, nn, nd;
        if (StepStraight(c, l, n, d, &nc, &nl, &nn, &nd, &length, found, &foundBytes) != 0) break;
        // Coming back to the starting link ends a ring. A loop that misses that link is stopped
        // only by the limit, a name or the capacity.
        if (nc == cell && nl == link) break;
        if (!AppendLinkRef(capacity, out, count, nc, nl, nd)) break;
        ++steps;
        total += length;
        if (foundBytes > 0) {
            // A missing or zero capacity makes this negative, so neither name nor nameBytes is
            // touched.
            int32_t copy = foundBytes <= nameCapacity - 2 ? foundBytes : nameCapacity - 2;
            if (copy > 0 && name != nullptr) {
                std::memset(name, 0, size_t(nameCapacity / 2) * 2);
                std::memcpy(name, found, size_t(copy & ~1));
                *nameBytes = copy & ~1;
            }
            break;
        }
        // Tested after the link is listed, so the last one may pass the limit: with 500 and links
        // of 300 each, two are listed.
        if (total >= limitM) break;
        c = nc;
        l = nl;
        n = nn;
        d = nd;
    }
    return steps;
}

int32_t TraceNamedRoad(int32_t x, int32_t y, const char16_t* name, int32_t x0, int32_t y0,
                       int32_t x1, int32_t y1, int32_t* count, LinkRef* out) {
    int32_t capacity = *count;
    *count = 0;
    if (capacity < 1 || name == nullptr || name[0] == 0) return MAPDB_BAD_ARGUMENT;
    int32_t link = -1, cell = -1;
    uint16_t start = 0, end = 0;
    bool found = false;
    // Doubles the radius from 100 to 3200, six tries at most, and stops at the first that finds
    // the name.
    for (int32_t r = 100; r <= 3200 && !found; r *= 2)
        found = FindNamedRoadNear(1, x, y, r, name, &link, &cell, &start, &end) == 0;
    if (!found) return 1;
    AppendLinkRef(capacity, out, count, cell, link, 0);
    GeoRect box{x0, y0, x1, y1};
    // Pass 0 walks on from the link's end node and pass 1 from its start node, both from the same
    // first link.
    const int32_t ends[2] = {end, start};
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t c = cell, l = link, n = ends[pass], d = pass;
        for (;;) {
            int32_t nc, nl, nn, nd;
            if (StepAlongName(c, l, n, d, name, &box, &nc, &nl, &nn, &nd) != 0) break;
            // A ring ends the walk where it meets the list (the backward walk would repeat it).
            if (LinkListed(out, *count, nc, nl)) break;
            if (!AppendLinkRef(capacity, out, count, nc, nl, nd)) return MAPDB_OUT_OF_MEMORY;
            c = nc;
            l = nl;
            n = nn;
            d = nd;
        }
        // Puts the first link last, so the second walk can simply append. L, A, B becomes B, A, L,
        // and a backward find C gives B, A, L, C, one continuous chain with directions flipped to
        // suit.
        if (pass == 0) ReverseLinkRefs(out, *count);
    }
    return MAPDB_OK;
}

// Works in passes over one array: walk the kind 10 links, attach a side road to each node, name
// the side roads, then pair them. Running out of room ends only the first pass; the records
// gathered are still completed and counted, and the error is returned with them.
int32_t ListSideRoadsAlongKind10(int32_t x, int32_t y, int32_t limitM, int32_t* count,
                                 SideRoadRecord* out) {
    int32_t capacity = *count;
    *count = 0;
    if (capacity < 1 || out == nullptr) return MAPDB_BAD_ARGUMENT;
    int32_t link, cell;
    uint16_t start, end;
    uint8_t code = 0;
    int32_t rc = FindNearestKind10Link(1, x, y, 50, &link, &cell, &start, &end, &code);
    if (rc != 0) return rc;
    // Later passes read zeros as meaning: sideLink 0 is a node without a side road, ordinal 0 one
    // whose side road is not usable.
    std::memset(out, 0, sizeof(SideRoadRecord) * size_t(capacity));
    int32_t n = 0;
    auto record = [&](int32_t c, int32_t l, int32_t nd, int32_t dir) {
        if (n >= capacity) return false;
        out[n].cell = uint32_t(c);
        out[n].link = uint16_t(l);
        out[n].node = uint16_t(nd);
        out[n].direction = uint8_t(dir);
        ++n;
        return true;
    };
    // A link with code 2 is followed from its end to its start, so the walk goes on at its start
    // node; with other codes it goes on at the end node.
    int32_t c = cell, l = link, nd = code == 2 ? start : end, dir = code == 2 ? 1 : 0;
    record(c, l, nd, dir);
    int32_t total = 0;
    rc = MAPDB_OK;
    while (total < limitM) {
        int32_t nc, nl, nn, ndir, length = 0;
        if (StepAlongKind10(c, l, nd, dir, &nc, &nl, &nn, &ndir, &length) != 0) break;
        if (nc == cell && nl == link) break;
        if (!record(nc, nl, nn, ndir)) {
            rc = MAPDB_OUT_OF_MEMORY;
            break;
        }
        total += length;
        c = nc;
        l = nl;
        nd = nn;
        dir = ndir;
    }
    // Side roads, their names and walked links.
    static const int32_t kWalk = 64;
    LinkRef walked[2][kWalk];
    int32_t walkedCount[2] = {0, 0};
    int32_t ordinal = 0;
    for (int32_t i = 0; i < n; ++i) {
        SideRoadRecord& r = out[i];
        RoadView rv;
        if (rv.Open(int32_t(r.cell), 4) != 0) continue;
        RoadNodeInfo node;
        if (!ReadRoadNode(rv.u, r.node, &node)) continue;
        r.x = node.x;
        r.y = node.y;
        // The first readable entry not of kind 10 becomes the side road, so a node gets at most
        // one.
        for (int32_t k = 0; k < node.entryCount; ++k) {
            NodeLinkInfo e;
            TopologyLinkInfo t;
            if (!ReadNodeEntry(rv.u, node.firstEntry + k, &e) ||
                !ReadTopologyLink(rv.u, e.link, &t) || t.kind == 10)
                continue;
            r.sideCell = uint32_t(rv.u.cell);
            r.sideLink = e.link;
            r.sideFarNode = e.farNode;
            r.sideDirection = uint8_t(e.atEnd);
            r.sideHeading = int16_t(EntryHeading(rv.u, e));
            // Leaving from the link's start needs code 0 or 1, leaving from its end code 0 or 2.
            // Only usable roads advance the numbering: usable, blocked, usable gives 1, 0, 2.
            bool usable = (e.atEnd == 0 && (t.code == 0 || t.code == 1)) ||
                          (e.atEnd == 1 && (t.code == 0 || t.code == 2));
            if (usable) r.ordinal = int8_t(++ordinal);
            break;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        SideRoadRecord& r = out[i];
        if (r.sideLink == 0) continue;
        int32_t walkCount = kWalk, bytes = int32_t(sizeof r.name);
        WalkStraightToNamedLink(int32_t(r.sideCell), r.sideLink, r.sideFarNode, r.sideDirection,
                                limitM, &walkCount, walked[0], &bytes, r.name);
        r.nameBytes = uint8_t(bytes);
        // Stays the road's own heading unless the last pass finds a partner.
        r.combinedHeading = r.sideHeading;
    }
    for (int32_t i = 0; i < n; ++i) {
        SideRoadRecord& r = out[i];
        if (r.ordinal == 0) continue;
        // Two usable side roads belong together when their names are equal and not empty, or when
        // the walks from them meet in a common link. The names come first because the second test
        // costs two walks.
        auto partnerOf = [&](int32_t j) {
            const SideRoadRecord& p = out[j];
            if (p.ordinal == 0) return false;
            if (r.nameBytes > 0 && r.nameBytes == p.nameBytes &&
                std::memcmp(r.name, p.name, r.nameBytes) == 0)
                return true;
            int32_t bytes = 0;
            walkedCount[0] = walkedCount[1] = kWalk;
            WalkStraightToNamedLink(int32_t(r.sideCell), r.sideLink, r.sideFarNode, r.sideDirection,
                                    limitM, &walkedCount[0], walked[0], &bytes, nullptr);
            WalkStraightToNamedLink(int32_t(p.sideCell), p.sideLink, p.sideFarNode, p.sideDirection,
                                    limitM, &walkedCount[1], walked[1], &bytes, nullptr);
            return LinkListsShareLink(walked[0], walkedCount[0], walked[1], walkedCount[1]) == 1;
        };
        int32_t partner = -1;
        // Later nodes are tried before earlier ones, nearest first on each side: with four
        // records, record 2 tries 3, then 1, then 0.
        for (int32_t j = i + 1; j < n && partner < 0; ++j)
            if (partnerOf(j)) partner = j;
        for (int32_t j = i - 1; j >= 0 && partner < 0; --j)
            if (partnerOf(j)) partner = j;
        if (partner >= 0)
            r.combinedHeading = int16_t(MeanHeading(r.sideHeading, out[partner].sideHeading));
    }
    *count = n;
    return rc;
}
