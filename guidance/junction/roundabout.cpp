/*
 * Turns a route that runs over links of kind 10 into one manoeuvre for entering the circle and
 * another for leaving it. ClassifyRoundabout decides which from two successive ring links. For
 * entering it adds up the circle's links along the ring, has WalkRound list the roads met going
 * round, joins the two carriageways of a road, drops roads one cannot drive out on and reads the
 * exit's number from its place in what is left. Each of these steps must therefore keep the order
 * round the circle. The list lives on the stack, and out is written only after the last failing
 * return.
 */
#include "guidance/junction/roundabout.h"

#include "core/navcontext.h"
#include "guidance/junction/maneuver_classifiers.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "mapdb/road_topology.h"

#include <cstring>
#include <utility>

namespace {

// Bytes, not characters: 40 bytes hold 20 UTF-16 units, which is why the local name buffers are
// declared with half of it.
constexpr int32_t kRoundaboutNameBytes = 40;

// Guards branches[chosen] on the leaving path. The test for count >= 1 comes first so that a
// negative count cannot pass as a large unsigned number. The entering path builds its own list and
// does not use this one.
bool ValidRoundaboutBranch(const JunctionBranch* branches, int16_t count, uint16_t chosen) {
    return branches != nullptr && count >= 1 && chosen < uint16_t(count);
}

// The node a border node continues at, when it has one.
bool TwinOf(const NodeKey& key, NodeKey* twin) {
    // On false the caller's twin is untouched, so callers keep the returned flag beside the key
    // and test it first.
    RouteLinkEntry e{}, c{};
    if (GetRouteLinkEntry(key.cell, key.node, &e) != 0 || !NodeBorder(e)) return false;
    if (GetContinuationEntry(e, &c) != 0 || !NodeBorder(c)) return false;
    *twin = NodeKey{c.cellId, uint16_t(NodeNumber(c))};
    return true;
}

// A border node has one key in each of its two cells. Comparing only one key would let the walk
// pass its starting node without noticing.
bool SameNode(const NodeKey& a, const NodeKey& b, bool haveTwin, const NodeKey& twin) {
    return LinkKeysEqual(a, b) || (haveTwin && LinkKeysEqual(a, twin));
}

// Goes round from X in the driving direction and lists the roads that meet the circle in the
// order met, the entry road first. -1 when the walk does not come back to X.
int32_t WalkRound(const RouteLinkEntry& f, const NodeKey& x, JunctionBranch* list, int32_t* n) {
    NodeKey xTwin{};
    const bool xHasTwin = TwinOf(x, &xTwin);
    NodeKey cur = x;
    JunctionBranch cameBy;
    std::memset(&cameBy, 0, sizeof cameBy);
    // Visited counts the nodes already handled. A circle of 32 nodes still closes, since its last
    // node is handled with visited at 31; a 33rd node ends the walk.
    for (int32_t visited = 0;; ++visited) {
        // A ring that never comes back (odd data, a circle link leading away) stops here.
        if (visited >= ROUNDABOUT_NODES) return -1;
        LinkRef refs[JUNCTION_NODE_LINKS];
        int32_t listed = 0;
        // A failure code with a full array is let through and the links that fitted are used. With
        // fewer links the node counts as unreadable.
        if (GetLinksAtNode(int32_t(cur.cell), cur.node, JUNCTION_NODE_LINKS, &listed, refs) != 0 &&
            listed < JUNCTION_NODE_LINKS)
            return -1;
        NodeKey twin{};
        const bool haveTwin = TwinOf(cur, &twin);
        bool moved = false;
        NodeKey next{};
        JunctionBranch way;
        std::memset(&way, 0, sizeof way);
        for (int32_t k = 0; k < listed; ++k) {
            NodeKey here = cur;
            // A link from the neighbouring cell numbers its nodes in that cell, so its start node
            // must be compared with the twin's number and not with cur's.
            if (refs[k].cell != cur.cell) {
                if (!haveTwin || twin.cell != refs[k].cell) return -1;
                here = twin;
            }
            RoadLinkInfo li;
            if (GetRoadLinkInfo(refs[k].cell, refs[k].link, &li) != 0) continue;
            // 0 when the link starts at this node, otherwise 1; ClassifyRoundabout uses the same
            // rule for the entry road.
            const int32_t away = uint16_t(li.startNode) != here.node ? 1 : 0;
            JunctionBranch b;
            std::memset(&b, 0, sizeof b);
            if (BuildJunctionInfo(&b.s, refs[k].cell, refs[k].link, away, nullptr) != 0) continue;
            // A road off the circle is listed once, by its first piece. The entry road already
            // stands in place 0, so meeting it at X adds nothing; roads beyond the 32nd are left
            // out.
            if (StretchKind(b.s) != 10) {
                if (*n < ROUNDABOUT_BRANCHES &&
                    !BranchListHasLink(b.s.pieces[0].cell, b.s.pieces[0].link, *n, list))
                    list[(*n)++] = b;
                continue;
            }
            // The loop goes on after the onward link is found, because side roads later in the
            // node's list must still be collected.
            if (moved) continue;
            // The first step has to be the route's own circle link, which fixes the direction of
            // travel. Later steps take a circle link that can be entered and is not the one just
            // used.
            if (visited == 0) {
                if (refs[k].cell != f.cellId || refs[k].link != EntryLink(f)) continue;
            } else if (BranchHasLink(refs[k].cell, refs[k].link, cameBy) || !IsBranchEnterable(b)) {
                continue;
            }
            // The stretch may be stored either way round, so the far end is whichever end is not
            // this node.
            const StretchNode& far =
                b.s.end1Node.cell == here.cell && uint16_t(b.s.end1Node.node) == here.node
                    ? b.s.end0Node
                    : b.s.end1Node;
            next = NodeKey{far.cell, uint16_t(far.node)};
            way = b;
            moved = true;
        }
        // Without an onward link, or with one that ends where it began, the walk would make no
        // progress.
        if (!moved || SameNode(next, cur, haveTwin, twin)) return -1;
        cameBy = way;
        cur = next;
        if (SameNode(cur, x, xHasTwin, xTwin)) return 0;
    }
}

// Closes the gap by moving the later roads down, because places in the list become exit numbers.
// The place must lie in 0..n-1.
void RemoveBranch(JunctionBranch* list, int32_t* n, int32_t at) {
    std::memmove(list + at, list + at + 1, size_t(*n - at - 1) * sizeof *list);
    --*n;
}

// The two carriageways of one road count as one exit; the order round the circle is kept.
void MergeRoundaboutPairs(JunctionBranch* list, int32_t* n, const RouteLinkEntry* l,
                          const RouteLinkEntry* q) {
    for (int32_t i = 0; i < *n;) {
        bool again = false;
        for (int32_t j = i + 1; j < *n;) {
            if (IsRoundaboutBranchPair(list, *n, i, j, 100) == 0) {
                ++j;
                continue;
            }
            // Done while both places still exist, since one of the two is removed below.
            CombineCarriagewayHeadings(&list[i], &list[j]);
            // Whichever place survives takes over the other's pieces, so the later searches for
            // the entry link and for q can match either carriageway.
            if (SecondCarriagewaySurvives(list[i], list[j], l, q, false)) {
                AppendBranchPieces(&list[j], list[i]);
                RemoveBranch(list, n, i);
                // Place i now holds the road that followed it, so i is examined again instead of
                // being stepped over.
                again = true;
                break;
            }
            AppendBranchPieces(&list[i], list[j]);
            RemoveBranch(list, n, j);
        }
        if (!again) ++i;
    }
}

} // namespace

int32_t IsRoundaboutBranchPair(const JunctionBranch* list, int32_t count, int32_t i, int32_t j,
                               int32_t maxAngle) {
    const JunctionBranch& a = list[i];
    const JunctionBranch& b = list[j];
    // Two branch numbers other than 0 settle the question alone; position, heading and name count
    // only when at least one is missing.
    if (StretchBranchNumber(a.s) != 0 && StretchBranchNumber(b.s) != 0)
        return StretchBranchNumber(a.s) == StretchBranchNumber(b.s) ? 1 : 0;
    // The list is a circle, so the first and last places are neighbours too.
    if (!(j == i + 1 || (i == 0 && j == count - 1))) return 0;
    if (AngleDifference(BranchHeading(a), BranchHeading(b)) > maxAngle) return 0;
    const uint32_t wa = StretchOneWay(a.s), wb = StretchOneWay(b.s);
    if (!((wa == 1 || wa == 2) && (wb == 1 || wb == 2))) return 0;
    const bool wayDiffers = wa != wb;
    const bool dirDiffers = StretchDirection(a.s) != StretchDirection(b.s);
    // Exactly one of the two must differ. One-way values 1 and 2 with equal directions pass, as do
    // 1 and 1 with unequal directions; 1 and 2 with unequal directions cancel out and fail.
    if (wayDiffers == dirDiffers) return 0;
    // Headings of 90 and 95 are a pair without looking at names; 90 and 96 still need the tests
    // below.
    if (AngleDifference(BranchHeading(a), BranchHeading(b)) < 6) return 1;
    char16_t na[kRoundaboutNameBytes / 2], nb[kRoundaboutNameBytes / 2];
    BranchName(a, na);
    BranchName(b, nb);
    if (na[0] != 0 && nb[0] != 0) return SameRoadName(na, nb) ? 1 : 0;
    if (na[0] != 0 || nb[0] != 0) return 0;
    // With neither road named, place i must be the one that cannot be driven out on and place j
    // the one that can; the reverse is no pair.
    return !IsBranchEnterable(a) && IsBranchEnterable(b) ? 1 : 0;
}

// The ring link f after l selects the case: from kind 10 to another is leaving, from another to
// kind 10 is entering, and two circle links in a row give -1.
int32_t ClassifyRoundabout(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                           JunctionBranch* branches, int16_t count, uint16_t chosen,
                           UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || l == nullptr || e == nullptr) return -1;
    const RouteLinkEntry* f = RingNext(g, l);
    if (f == nullptr) return -1;
    const uint32_t kl = EntryKind(*l), kf = EntryKind(*f);
    if (kl != 10 && kf != 10) return -1;
    RouteLinkEntry x{};
    int32_t xNumber = 0;
    if (!JunctionNodeOf(*l, &x, &xNumber)) return -1;
    if (kl == 10) {
        // Leaving the circle.
        if (kf == 10 || !ValidRoundaboutBranch(branches, count, chosen)) return -1;
        out->info.type = 5;
        out->info.subtypeWord = 4;
        out->info.shown = out->info.valid = 1;
        out->info.x = NodeX(x), out->info.y = NodeY(x);
        SetStandardLinkFields(g, out, l, e);
        out->pendingDistance = out->pendingTime = 0;
        out->info.turnClass = branches[chosen].finalClass;
        std::memset(out->info.roadName, 0, sizeof out->info.roadName);
        CopyNextRoadName(g, e, out->info.roadName, kRoundaboutNameBytes);
        return 0;
    }
    // Entering: the way round to the exit link Q.
    uint32_t round = 0, roundTime = 0;
    // Circle links of length 30, 25 and 20 before q give round 75. This is stored as
    // pendingDistance, apart from the distance to the entry.
    const RouteLinkEntry* q = f;
    for (; q != nullptr && EntryKind(*q) == 10; q = RingNext(g, q))
        round += EntryLength(*q), roundTime += EntryTravelTime(*q);
    if (q == nullptr) return JUNCTION_HOLDS_DESTINATION;
    RoadLinkInfo li;
    if (GetRoadLinkInfo(l->cellId, EntryLink(*l), &li) != 0) return -1;
    JunctionBranch list[ROUNDABOUT_BRANCHES];
    std::memset(&list[0], 0, sizeof list[0]);
    if (BuildJunctionInfo(&list[0].s, l->cellId, EntryLink(*l), li.startNode != xNumber ? 1 : 0,
                          nullptr) != 0)
        return -1;
    int32_t n = 1;
    if (WalkRound(*f, NodeKey{x.cellId, uint16_t(xNumber)}, list, &n) != 0) return -1;
    MergeRoundaboutPairs(list, &n, l, q);
    // The entry road may have left place 0: when it pairs with the last road and that one
    // survives, the merged road stands at the end.
    int32_t entry = -1;
    for (int32_t k = 0; k < n && entry < 0; ++k)
        if (BranchHasLink(l->cellId, EntryLink(*l), list[k])) entry = k;
    if (entry < 0) return -1;
    // The entry road first, the order round the circle kept; then the exits one may take.
    if (entry > 0) {
        const JunctionBranch keep = list[entry];
        // Rotates only the front part: with the entry at place 3, A B C E becomes E A B C.
        std::memmove(list + 1, list, size_t(entry) * sizeof *list);
        list[0] = keep;
    }
    // Starts at 1 because the entry road stays even when one cannot drive out on it; angles and
    // numbers are counted from it.
    for (int32_t k = 1; k < n;) {
        if (IsBranchEnterable(list[k]))
            ++k;
        else
            RemoveBranch(list, &n, k);
    }
    for (int32_t k = 0; k < n; ++k) {
        // Measured from the straight-on direction. With the entry at heading 300, a road at 45
        // gives 45 - 120 = -75, stored as 285; the entry road itself gets 180.
        int32_t a = (BranchHeading(list[k]) - (BranchHeading(list[0]) - 180)) % 360;
        list[k].turnAngle = int16_t(a < 0 ? a + 360 : a);
        list[k].turnClass = list[k].finalClass = uint32_t(ClassifyTurnAngle(list[k].turnAngle));
    }
    int32_t exit = -1;
    for (int32_t k = 0; k < n && exit < 0; ++k)
        if (IsBranchEnterable(list[k]) && BranchHasLink(q->cellId, EntryLink(*q), list[k]))
            exit = k;
    if (exit < 0) return JUNCTION_EXIT_NOT_FOUND;
    // Counts from 0, with the entry road last: of four roads, places 1, 2, 3 give 0, 1, 2 and a
    // turn back out on the entry road gives 3.
    const int32_t exitIndex = exit == 0 ? n - 1 : exit - 1;
    // Must follow the line above, because the swap destroys the order round the circle.
    if (exit > 1) std::swap(list[1], list[exit]), exit = 1;
    uint16_t ambiguity = 0;
    if (RefineTurnClass(list, n, exit, &ambiguity) != 0) return -1;
    out->info.type = 4;
    // Exit index 1 of 4 roads gives 4 + 512 + 262144 = 0x40204. The masks keep each number within
    // its seven bits.
    out->info.subtypeWord = 4u | (uint32_t(exitIndex) & 0x7Fu) << 9 | (uint32_t(n) & 0x7Fu) << 16;
    out->ambiguity = int16_t(ambiguity);
    out->info.shown = out->info.valid = 1;
    out->info.x = NodeX(x), out->info.y = NodeY(x);
    SetStandardLinkFields(g, out, l, f);
    out->pendingDistance = round, out->pendingTime = roundTime;
    out->info.turnClass = list[exit].finalClass;
    std::memset(out->info.roadName, 0, sizeof out->info.roadName);
    CopyNextRoadName(g, e, out->info.roadName, kRoundaboutNameBytes);
    return 0;
}
