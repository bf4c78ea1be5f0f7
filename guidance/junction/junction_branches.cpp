/*
 * Gathers the roads that meet at the junction ahead of a route link and works out how the turn the
 * route takes there should be told to the driver. CollectJunctionBranches does the main work: it
 * widens the junction over short connectors, follows the route ring to the exit, merges paired
 * carriageways, and hands the list to RefineTurnClass. The list it leaves has the entry road at
 * index 0 and the chosen exit at 1, or at 0 when the route turns back. The side, instruction and
 * fork sign tests count on that order, since they look for competing roads only behind the chosen
 * index.
 */
#include "guidance/junction/junction_branches.h"

#include "core/navcontext.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"

#include <cstdlib>
#include <utility>
#include <cstring>

namespace {

// A size in bytes, as CopyLinkName takes it; the char16_t buffers are therefore declared with half
// of it, 20 units including the terminator.
constexpr int32_t kNameBytes = 40;

// Classes 3 and 4 are the turns back to the right and to the left. Near 180 degrees the angle
// alone separates them poorly, so callers settle the side from the link shapes.
bool IsSharpBack(uint32_t c) {
    return c == 3 || c == 4;
}

// Turn angles run from 0 to 359 with 0 straight on and grow towards the left, so 315 to 359 leans
// right and 0 to 45 leans left.
bool NearStraight(int32_t angle) {
    return angle < 46 || angle >= 315;
}

// The angle of a turn from the entry into k, as TurnInfoByNode measures it between links.
int32_t TurnAngleBetween(const JunctionBranch& entry, const JunctionBranch& k) {
    // Both headings point away from the junction, so the entry's is turned by 180 to give the
    // driving direction. With the entry at 100 and k at 10 the result is 10 - (-80) = 90, a left;
    // the entry measured against itself gives 180.
    int32_t a = BranchHeading(k) - (BranchHeading(entry) - 180);
    a %= 360;
    return a < 0 ? a + 360 : a;
}

// Side test between two branches' pieces: 1 left, 0 not, -1 unreadable.
int32_t SideOf(const JunctionBranch& a, bool aDominant, const JunctionBranch& b, bool bDominant) {
    // Both rays must start at the junction: a piece with direction 0 leaves it from its start
    // point, hence the inverted flag for a. The answer is relative to a seen outwards, so for the
    // entry road, which is driven inwards, 1 means the driver's right.
    RoadLinkInfo ia, ib;
    uint32_t da = 0, db = 0;
    if (!BranchPieceInfo(a, aDominant, &ia, &da) || !BranchPieceInfo(b, bDominant, &ib, &db))
        return -1;
    uint16_t left = 0;
    if (BranchLiesLeft(ia, da == 0 ? 1 : 0, ib, int32_t(db), &left) != 0) return -1;
    return left;
}

bool RouteEndsAt(NavContext* nav, const RouteLinkEntry* z) {
    if (z == nullptr || !EntrySectionEnd(*z)) return false;
    // The link must close its section and that section must be the last. Without a section list, a
    // section end alone counts as the end of the route.
    const RouteSectionList* list = PlannedSections(nav);
    return list == nullptr || EntrySection(*z) + 1 >= list->count;
}

// The branch that holds a ring entry, -1 none.
int32_t BranchHolding(const JunctionBranch* list, int32_t n, const RouteLinkEntry* e) {
    for (int32_t k = 0; k < n; ++k)
        if (BranchHoldsEntry(list[k], e)) return k;
    return -1;
}

bool AppendKey(NodeKey* keys, int32_t* n, const NodeKey& key) {
    // A key already present counts as success, so false means only that a new key found no room.
    if (FindLinkKey(key, *n, keys)) return true;
    if (*n >= JUNCTION_NODES) return false;
    keys[(*n)++] = key;
    return true;
}

// A node key and its twin across a cell border (a border node lists the links of both cells).
bool AppendNodeAndTwin(NodeKey* keys, int32_t* n, const NodeKey& key) {
    if (!AppendKey(keys, n, key)) return false;
    RouteLinkEntry e{}, c{};
    // A node that is not on a border, or whose twin cannot be read, still counts as added; false
    // is kept for a full list.
    if (GetRouteLinkEntry(key.cell, key.node, &e) != 0 || !NodeBorder(e)) return true;
    if (GetContinuationEntry(e, &c) != 0 || !NodeBorder(c)) return true;
    return AppendKey(keys, n, NodeKey{c.cellId, uint16_t(NodeNumber(c))});
}

void RemoveAt(JunctionBranch* list, int32_t* n, int32_t at) {
    std::memmove(list + at, list + at + 1, size_t(*n - at - 1) * sizeof *list);
    --*n;
}

void MergeCarriageways(JunctionBranch* list, int32_t* n, const RouteLinkEntry* r,
                       const RouteLinkEntry* e) {
    for (int32_t i = 0; i < *n; ++i) {
        for (int32_t j = i + 1; j < *n;) {
            // After a merge j is not advanced, because RemoveAt has moved the next candidate into
            // its place.
            if (IsCarriagewayPair(list[i], list[j], 30) == 0) {
                ++j;
                continue;
            }
            // The headings are averaged before the survivor is picked, so whichever branch stays
            // carries the middle direction of both.
            CombineCarriagewayHeadings(&list[i], &list[j]);
            if (SecondCarriagewaySurvives(list[i], list[j], r, e, true)) {
                // The survivor keeps its own pieces first, since pieces[0] stands for the branch
                // in the duplicate test and on fork signs. The other's links are appended so that
                // ring entries on either carriageway are still found.
                JunctionBranch keep = list[j];
                AppendBranchPieces(&keep, list[i]);
                list[i] = keep;
            } else {
                AppendBranchPieces(&list[i], list[j]);
            }
            RemoveAt(list, n, j);
            char16_t name[kNameBytes / 2];
            BranchName(list[i], name);
            // An unnamed branch takes one partner at most; without a name to confirm the match,
            // further merges could swallow a different road.
            if (name[0] == 0) break;
        }
    }
}

} // namespace

void AppendBranchPieces(JunctionBranch* to, const JunctionBranch& from) {
    // Pieces beyond STRETCH_PIECES are dropped, after which BranchHasLink no longer finds them in
    // the merged branch.
    for (int32_t k = 0; k < from.s.pieceCount && to->s.pieceCount < STRETCH_PIECES; ++k)
        to->s.pieces[to->s.pieceCount++] = from.s.pieces[k];
}

void CombineCarriagewayHeadings(JunctionBranch* i, JunctionBranch* j) {
    // BranchHeading reads heading1 for a nonzero direction and heading0 otherwise. Stretches
    // stored in opposite directions therefore have their junction ends in different fields, and
    // the averages must be taken crosswise to pair near end with near end and far end with far
    // end.
    if (StretchDirection(i->s) == StretchDirection(j->s)) {
        const int16_t h0 = int16_t(BisectHeading(i->s.heading0, j->s.heading0));
        const int16_t h1 = int16_t(BisectHeading(i->s.heading1, j->s.heading1));
        i->s.heading0 = j->s.heading0 = h0;
        i->s.heading1 = j->s.heading1 = h1;
    } else {
        const int16_t a = int16_t(BisectHeading(i->s.heading0, j->s.heading1));
        const int16_t b = int16_t(BisectHeading(j->s.heading0, i->s.heading1));
        i->s.heading0 = j->s.heading1 = a;
        j->s.heading0 = i->s.heading1 = b;
    }
}

bool SecondCarriagewaySurvives(const JunctionBranch& i, const JunctionBranch& j,
                               const RouteLinkEntry* entry, const RouteLinkEntry* exit,
                               bool twoWayEnterable) {
    const auto enterable = [&](const JunctionBranch& b) {
        return IsBranchEnterable(b) && (twoWayEnterable || StretchOneWay(b.s) != 0);
    };
    // The branch with the exit comes first, since the route must still find it after the merge.
    // Next j wins with the entry if i lacks the exit, and last if i lacks the entry and only j can
    // be driven into. In a tie i stays.
    return BranchHoldsEntry(j, exit) ||
           (!BranchHoldsEntry(i, exit) && BranchHoldsEntry(j, entry)) ||
           (!BranchHoldsEntry(i, entry) && !enterable(i) && enterable(j));
}

bool BranchHoldsEntry(const JunctionBranch& b, const RouteLinkEntry* e) {
    return e != nullptr && BranchHasLink(e->cellId, EntryLink(*e), b);
}

// Two empty names compare equal, so callers that want a real match must also check that a name is
// not empty.
bool SameRoadName(const char16_t* a, const char16_t* b) {
    int32_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {}
    return a[i] == b[i];
}

int32_t BranchHeading(const JunctionBranch& b) {
    return StretchDirection(b.s) != 0 ? b.s.heading1 : b.s.heading0;
}

bool IsBranchEnterable(const JunctionBranch& b) {
    // 0 is open both ways; 1 allows travel from start to end and 2 the reverse. Direction 0 leaves
    // the junction at the start, so a one-way value of 1 is enterable with direction 0 and 2 with
    // direction 1.
    const uint32_t w = StretchOneWay(b.s);
    return w == 0 || w - 1 == StretchDirection(b.s);
}

bool BranchHasLink(uint32_t cell, uint16_t link, const JunctionBranch& b) {
    for (int32_t k = 0; k < b.s.pieceCount && k < STRETCH_PIECES; ++k)
        if (b.s.pieces[k].cell == cell && b.s.pieces[k].link == link) return true;
    return false;
}

bool BranchListHasLink(uint32_t cell, uint16_t link, int32_t count,
                       const JunctionBranch* branches) {
    for (int32_t k = 0; k < count; ++k)
        if (BranchHasLink(cell, link, branches[k])) return true;
    return false;
}

bool BranchListHasBranchLink(const JunctionBranch& b, int32_t count,
                             const JunctionBranch* branches) {
    return b.s.pieceCount > 0 &&
           BranchListHasLink(b.s.pieces[0].cell, b.s.pieces[0].link, count, branches);
}

// dest needs room for kNameBytes. It ends up empty when the branch has no pieces or the name
// cannot be copied, and a dominant index beyond the pieces falls back to the first.
void BranchName(const JunctionBranch& b, char16_t* dest) {
    dest[0] = 0;
    const uint32_t d = StretchDominant(b.s);
    if (b.s.pieceCount < 1) return;
    const StretchPiece& p = b.s.pieces[d < uint32_t(b.s.pieceCount) ? d : 0];
    if (CopyLinkName(p.cell, p.link, dest, kNameBytes) != 0) dest[0] = 0;
}

bool BranchPieceInfo(const JunctionBranch& b, bool dominant, RoadLinkInfo* out,
                     uint32_t* direction) {
    if (b.s.pieceCount < 1) return false;
    const uint32_t d = dominant ? StretchDominant(b.s) : 0;
    const StretchPiece& p = b.s.pieces[d < uint32_t(b.s.pieceCount) ? d : 0];
    *direction = PieceDirection(p);
    // direction is already set when this read fails, but is left untouched for a branch without
    // pieces.
    return GetRoadLinkInfo(p.cell, p.link, out) == 0;
}

// The smaller angle between two directions, 0 to 180: for 350 and 10 the raw difference 340 folds
// to 20.
int32_t AngleDifference(int32_t a, int32_t b) {
    int32_t d = std::abs(a - b) % 360;
    return d > 180 ? 360 - d : d;
}

bool LinkKeysEqual(const NodeKey& a, const NodeKey& b) {
    return a.cell == b.cell && a.node == b.node;
}

bool FindLinkKey(const NodeKey& key, int32_t n, const NodeKey* list) {
    for (int32_t k = 0; k < n; ++k)
        if (LinkKeysEqual(key, list[k])) return true;
    return false;
}

int32_t CountSignParts(const char16_t* text, int32_t, int32_t flag) {
    // Asterisks are counted only for text script 1 and a nonzero flag; "A*B*C" then gives 2.
    // Anything else, a null text included, gives 0.
    if (flag == 0 || text == nullptr || GetMapTextScript() != 1) return 0;
    int32_t n = 0;
    for (; *text != 0; ++text)
        n += *text == u'*';
    return n;
}

int32_t BisectHeading(int32_t a, int32_t b) {
    // Half the signed difference is added to a, so the middle stays right across north: 350 with a
    // difference of +20 gives 360, wrapped to 0, and 5 with -20 gives -5, wrapped to 355.
    int32_t h = (a + SignedHeadingDifference(a, b) / 2) % 360;
    return h < 0 ? h + 360 : h;
}

int32_t BranchLiesLeft(const RoadLinkInfo& a, int32_t fromStart, const RoadLinkInfo& b,
                       int32_t directionB, uint16_t* left) {
    // left holds 65535 until the shapes have been read, so a failed call cannot be taken for
    // either side.
    if (left != nullptr) *left = 65535;
    LinkShape sa(a), sb(b);
    if (sa.points == nullptr || sb.points == nullptr || sa.count < 2 || sb.count < 2) return -1;
    const GeoPoint p0 = fromStart != 0 ? sa.points[0] : sa.points[sa.count - 1];
    const GeoPoint p1 = fromStart != 0 ? sa.points[1] : sa.points[sa.count - 2];
    const GeoPoint q = directionB == 0 ? sb.points[1] : sb.points[sb.count - 2];
    // The sign of the cross product tells on which side of the ray p0 to p1 the point q lies. With
    // p0 (0,0), p1 (0,10) and q (-5,5) it is 0*5 - 10*(-5) = 50, so left. A point exactly on the
    // line counts as not left. The 64-bit products keep long segments from overflowing.
    const int64_t cross = int64_t(p1.x - p0.x) * (q.y - p0.y) - int64_t(p1.y - p0.y) * (q.x - p0.x);
    if (left != nullptr) *left = cross > 0 ? 1 : 0;
    return 0;
}

int32_t IsCarriagewayPair(const JunctionBranch& a, const JunctionBranch& b, int32_t maxAngle) {
    const int32_t d = AngleDifference(BranchHeading(a), BranchHeading(b));
    const uint32_t ka = StretchKind(a.s), kb = StretchKind(b.s);
    const uint32_t wa = StretchOneWay(a.s), wb = StretchOneWay(b.s);
    const bool oneWays = (wa == 1 || wa == 2) && (wb == 1 || wb == 2);
    const bool wayDiffers = wa != wb;
    const bool dirDiffers = StretchDirection(a.s) != StretchDirection(b.s);
    char16_t na[kNameBytes / 2], nb[kNameBytes / 2];
    BranchName(a, na);
    BranchName(b, nb);
    // Exactly one of the two differences must hold, which means that one road leads into the
    // junction and the other out of it, as the two halves of a divided road do. One-way 1 with
    // direction 0 and one-way 1 with direction 1 is such a pair.
    if (d <= maxAngle && ka == kb && oneWays && wayDiffers != dirDiffers) {
        // The wider the angle, the more proof is asked for: below 6 degrees none, below 19 both
        // unnamed, and up to maxAngle the same nonempty name.
        if (d < 6) return 1;
        if (na[0] == 0 && nb[0] == 0 && d < 19) return 1;
        return na[0] != 0 && SameRoadName(na, nb) ? 1 : 0;
    }
    const bool mainAndSide = ((ka == 1 || ka == 2) && kb == 6) || ((kb == 1 || kb == 2) && ka == 6);
    // A kind 6 road beside one of kind 1 or 2 pairs under the opposite rule: both must run the
    // same way relative to the junction, and the shared name is required at any angle.
    if (mainAndSide && d <= maxAngle && oneWays && wayDiffers == dirDiffers && na[0] != 0 &&
        SameRoadName(na, nb))
        return 1;
    return 0;
}

int32_t CollectJunctionBranches(NavContext* nav, const RouteLinkEntry* r, int32_t capacity,
                                JunctionBranch* branches, int16_t* countOut, uint16_t* chosenOut,
                                const RouteLinkEntry** exitOut, int16_t* ambiguityOut) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || r == nullptr) return -1;
    JunctionBranch local[JUNCTION_BRANCHES];
    JunctionBranch* list = branches != nullptr ? branches : local;
    // A capacity outside 1 to JUNCTION_BRANCHES is replaced by the maximum, so a caller passing
    // one must supply an array of that full size.
    if (capacity > JUNCTION_BRANCHES || capacity < 1) capacity = JUNCTION_BRANCHES;
    RoadLinkInfo info;
    if (GetRoadLinkInfo(r->cellId, EntryLink(*r), &info) != 0) return -1;
    // The node the car reaches at the end of r: a link driven against its stored direction ends at
    // its start node.
    const uint16_t first = uint16_t(EntryDirection(*r) != 0 ? info.startNode : info.endNode);
    RouteLinkEntry firstEntry{}, cont{};
    if (GetRouteLinkEntry(r->cellId, first, &firstEntry) != 0) return -1;
    NodeKey nodes[JUNCTION_NODES];
    int32_t nodeCount = 0, scan = 0;
    nodes[nodeCount++] = NodeKey{r->cellId, first};
    if (NodeBorder(firstEntry) && GetContinuationEntry(firstEntry, &cont) == 0 &&
        NodeBorder(cont) && cont.cellId != r->cellId) {
        nodes[nodeCount++] = NodeKey{cont.cellId, uint16_t(NodeNumber(cont))};
        // The twin lists the links of both cells, so the scan starts there. The first node stays
        // in the list because links are still matched against its key.
        scan = 1;
    }
    const RouteLinkEntry* next = RingNext(g, r);
    const RouteLinkEntry* last = RingLast(g);
    int32_t n = 0;
    bool connectors = false, full = false;
    for (; scan < nodeCount && !full; ++scan) {
        const NodeKey at = nodes[scan];
        LinkRef refs[JUNCTION_NODE_LINKS];
        int32_t listed = 0;
        // A failure with a full buffer is accepted and the links that fitted are used; any other
        // failure ends the call.
        if (GetLinksAtNode(int32_t(at.cell), at.node, JUNCTION_NODE_LINKS, &listed, refs) != 0 &&
            listed < JUNCTION_NODE_LINKS)
            return -1;
        for (int32_t k = 0; k < listed && !full; ++k) {
            RoadLinkInfo li;
            if (GetRoadLinkInfo(refs[k].cell, refs[k].link, &li) != 0) continue;
            const NodeKey startKey{refs[k].cell, uint16_t(li.startNode)};
            // 0 when the link starts at a node of this junction, so that following the stretch in
            // this direction leads away from it.
            const int32_t away = FindLinkKey(startKey, nodeCount, nodes) ? 0 : 1;
            JunctionBranch b;
            std::memset(&b, 0, sizeof b);
            if (BuildJunctionInfo(&b.s, refs[k].cell, refs[k].link, away, nullptr) != 0) continue;
            const bool holdsR = BranchHoldsEntry(b, r);
            // At a node with just two links, a branch other than the entry gets 20 in the 19-bit
            // field above bit 3 of wordB; the other bits are kept.
            if (listed == 2 && !holdsR) b.s.wordB = (b.s.wordB & ~(0x7FFFFu << 4)) | 20u << 4;
            const uint32_t kind = StretchKind(b.s), length = StretchLength(b.s);
            // Such a link only ties nodes of the same junction together. It is not listed as a
            // road; its far node joins the scan instead. The entry road is exempt, as is a short
            // kind 8 link that the route takes next.
            const bool connector = (IsPassOverLink(kind, length) ||
                                    (kind == 8 && length < 30 && !BranchHoldsEntry(b, next))) &&
                                   StretchBranchNumber(b.s) == 0 && !holdsR;
            if (connector) {
                if (BranchHoldsEntry(b, last) && RouteEndsAt(nav, last))
                    return JUNCTION_HOLDS_DESTINATION;
                connectors = true;
                // The stretch may be stored either way round, so the far end is whichever one is
                // not the node being scanned.
                const StretchNode& far =
                    b.s.end1Node.cell == at.cell && uint16_t(b.s.end1Node.node) == at.node
                        ? b.s.end0Node
                        : b.s.end1Node;
                if (!AppendNodeAndTwin(nodes, &nodeCount, NodeKey{far.cell, uint16_t(far.node)}))
                    full = true;
                continue;
            }
            // Both twins of a border node list the same links, and a stretch can touch several
            // junction nodes, so a road already held is not added again.
            if (b.s.pieceCount > 0 &&
                BranchListHasLink(b.s.pieces[0].cell, b.s.pieces[0].link, n, list))
                continue;
            list[n++] = b;
            if (n >= capacity) full = true;
        }
    }
    // Connectors between junction nodes are not roads of their own.
    for (int32_t k = 0; k < n;) {
        const NodeKey a{list[k].s.end1Node.cell, uint16_t(list[k].s.end1Node.node)};
        const NodeKey b{list[k].s.end0Node.cell, uint16_t(list[k].s.end0Node.node)};
        // This needs a second pass because the node list grows during the scan: a branch listed
        // early may turn out to end at a node added later. The entry road stays even if it loops
        // back.
        if (FindLinkKey(a, nodeCount, nodes) && FindLinkKey(b, nodeCount, nodes) &&
            !BranchHoldsEntry(list[k], r)) {
            if (BranchHoldsEntry(list[k], last) && RouteEndsAt(nav, last))
                return JUNCTION_HOLDS_DESTINATION;
            RemoveAt(list, &n, k);
        } else {
            ++k;
        }
    }
    const int32_t entry = BranchHolding(list, n, r);
    if (entry < 0 || next == nullptr) return -1;
    // The route's exit: past the links the entry road still holds, then the first a branch
    // holds, then to the far end of that branch.
    const RouteLinkEntry* e = next;
    const RouteLinkEntry* before = r;
    while (e != nullptr && BranchHoldsEntry(list[entry], e)) {
        // The same link in the opposite direction means the route turns round on the entry road.
        // Stopping here makes the entry branch its own exit; skipping on would lose the turn.
        if (e->cellId == before->cellId && EntryLink(*e) == EntryLink(*before) &&
            EntryDirection(*e) != EntryDirection(*before))
            break; // a turn back
        before = e;
        e = RingNext(g, e);
    }
    while (e != nullptr && BranchHolding(list, n, e) < 0)
        e = RingNext(g, e);
    if (e == nullptr) return -1;
    const int32_t exitBranch = BranchHolding(list, n, e);
    // The exit is moved to the last consecutive ring entry on its branch, so the caller gets the
    // far end of the stretch and not its first link.
    if (list[exitBranch].s.pieceCount > 1)
        for (const RouteLinkEntry* f = RingNext(g, e);
             f != nullptr && BranchHoldsEntry(list[exitBranch], f); f = RingNext(g, f))
            e = f;
    // Merging waits until the exit is known, since the choice of survivor depends on it. It moves
    // branches about, so indices found earlier are stale and the entry is looked up again.
    if (n >= 4 || connectors) MergeCarriageways(list, &n, r, e);
    const int32_t entryNow = BranchHolding(list, n, r);
    if (entryNow < 0) return -1;
    if (entryNow != 0) std::swap(list[0], list[entryNow]);
    for (int32_t k = 0; k < n; ++k) {
        JunctionBranch& b = list[k];
        // Angles are relative to list[0], so the entry must have been swapped there first.
        b.turnAngle = int16_t(TurnAngleBetween(list[0], b));
        b.turnClass = uint32_t(ClassifyTurnAngle(b.turnAngle));
        if (k >= 1 && IsSharpBack(b.turnClass)) {
            const int32_t side = SideOf(list[0], true, b, true);
            // The side test looks outwards along the entry road, so 1 is the driver's right and
            // gives class 3. If the shapes cannot be read, the class from the angle stays.
            if (side >= 0) b.turnClass = side == 1 ? 3 : 4;
        }
        b.finalClass = b.turnClass;
    }
    int32_t chosen = -1;
    // Holding the exit is not enough: the branch must also be open in the driving direction,
    // otherwise the call reports that no exit was found.
    for (int32_t k = 0; k < n && chosen < 0; ++k)
        if (IsBranchEnterable(list[k]) && BranchHoldsEntry(list[k], e)) chosen = k;
    if (chosen < 0) return JUNCTION_EXIT_NOT_FOUND;
    // Places the chosen road directly behind the entry, so that the indices after it are exactly
    // its competitors.
    if (chosen > 1) std::swap(list[1], list[chosen]), chosen = 1;
    uint16_t ambiguity = 0;
    if (RefineTurnClass(list, n, chosen, &ambiguity) != 0) return -1;
    if (countOut != nullptr) *countOut = int16_t(n);
    if (chosenOut != nullptr) *chosenOut = uint16_t(chosen);
    if (exitOut != nullptr) *exitOut = e;
    if (ambiguityOut != nullptr) *ambiguityOut = int16_t(ambiguity);
    return 0;
}

// 1 when the other roads all lie to the left of c, -1 when none does, 0 when c has roads on both
// sides. Only indices after c count, and turns back are ignored.
int32_t BranchSidePosition(const JunctionBranch* list, int32_t count, int32_t c) {
    bool anyLeft = false, anyRight = false;
    const int32_t tc = list[c].turnAngle;
    for (int32_t k = c + 1; k < count && !(anyLeft && anyRight); ++k) {
        if (IsSharpBack(list[k].turnClass)) continue;
        const int32_t tk = list[k].turnAngle;
        bool left;
        // Below 5 degrees the angles are too close to order the roads, so the link shapes decide.
        // An unreadable shape counts as right.
        if (std::abs(tk - tc) < 5) {
            left = SideOf(list[c], false, list[k], false) == 1;
        } else {
            // Angles grow to the left but wrap at straight on, so 30 is left of 350 although the
            // number is smaller.
            left = (tk <= 180 && (tc > 180 || tk > tc)) || (tk > 180 && tc > 180 && tk >= tc);
        }
        (left ? anyLeft : anyRight) = true;
    }
    if (!anyLeft) return -1;
    if (!anyRight) return 1;
    return 0;
}

// Settles classes 6 and 1, the slight left and right, when another road shares the class. The flag
// is 1 when the turn is weakened to straight on. -1 leaves the decision to the caller.
int32_t RefineSlightTurn(JunctionBranch* list, int32_t c, int32_t count, uint16_t* flag) {
    JunctionBranch& b = list[c];
    const int32_t tc = b.turnAngle;
    if (b.turnClass == 6) {
        bool crowded = false;
        for (int32_t k = 0; k < count; ++k)
            if (k != c && list[k].turnAngle <= 180 && list[k].turnAngle - tc < 90) crowded = true;
        if (!crowded) {
            b.finalClass = 6, *flag = 0;
            return 0;
        }
        // With a rival on the left side, up to 20 degrees passes as straight on; a wider slight
        // left is left to the caller.
        if (tc <= 20) {
            b.finalClass = 0, *flag = 1;
            return 0;
        }
        return -1;
    }
    if (b.turnClass == 1) {
        if (tc < 340)
            b.finalClass = 1, *flag = 0;
        else
            b.finalClass = 0, *flag = 1;
        return 0;
    }
    return -1;
}

// Writes the class to announce to finalClass and sets flag to 1 where a neighbouring road makes it
// ambiguous. The tests run from the clearest case to the weakest and the first match wins, so
// their order matters.
int32_t RefineTurnClass(JunctionBranch* list, int32_t count, int32_t c, uint16_t* flag) {
    if (list == nullptr || c < 0 || c >= count) return -1;
    uint16_t dummy = 0;
    if (flag == nullptr) flag = &dummy;
    JunctionBranch& b = list[c];
    bool others = false;
    for (int32_t k = c + 1; k < count; ++k)
        others |= !IsSharpBack(list[k].turnClass);
    if (!others) {
        b.finalClass = b.turnClass, *flag = 0;
        return 0;
    }
    const int32_t s = BranchSidePosition(list, count, c);
    if (c > 0 && IsSharpBack(b.turnClass)) {
        const int32_t side = SideOf(list[0], true, b, true);
        // 7 marks a turn back whose side could not be read.
        b.turnClass = side == 1 ? 3 : side == 0 ? 4 : 7;
    }
    const int32_t tc = b.turnAngle;
    // With a single competitor, the position beats the angle. For an exit at 10 and another road
    // at 60, the other lies left, s is 1 and the exit becomes class 1, slight right, although 10
    // itself leans left.
    if (s != 0 && count == 3 && NearStraight(tc)) {
        b.finalClass = s == 1 ? 1 : 6, *flag = 0;
        return 0;
    }
    bool closeSame = false, closeAny = false, sameAny = false;
    for (int32_t k = 0; k < count; ++k) {
        if (k == c) continue;
        const int32_t d = AngleDifference(list[k].turnAngle, tc);
        const bool same = list[k].turnClass == b.turnClass;
        closeSame |= d < 20 && same;
        closeAny |= d <= 20;
        sameAny |= same;
    }
    if (closeSame) {
        if (RefineSlightTurn(list, c, count, flag) == 0) return 0;
        b.finalClass = b.turnClass, *flag = 1;
        return 0;
    }
    for (int32_t k = 0; k < count; ++k) {
        if (k == c) continue;
        // The search ends at the first road of the same class, so a close neighbour of another
        // class raises the flag only if it comes earlier in the list.
        if (list[k].turnClass == b.turnClass) break;
        if (AngleDifference(list[k].turnAngle, tc) < 20) {
            b.finalClass = b.turnClass, *flag = 1;
            return 0;
        }
    }
    if (!closeAny && sameAny) {
        if (RefineSlightTurn(list, c, count, flag) == 0) return 0;
        if (b.turnClass == 5) {
            // Within 9 degrees of a right angle the turn is clear even with a rival of the same
            // class. Further off it is flagged, and the leftmost road beyond 150 becomes a sharp
            // left.
            if (tc >= 81 && tc <= 99)
                b.finalClass = 5, *flag = 0;
            else if (s == -1 && tc > 150)
                b.finalClass = 4, *flag = 1;
            else
                b.finalClass = 5, *flag = 1;
            return 0;
        }
        if (b.turnClass == 2) {
            if (tc >= 261 && tc <= 279)
                b.finalClass = 2, *flag = 0;
            else if (s == -1 && tc > 310)
                b.finalClass = 1, *flag = 1;
            else if (s == 1 && tc < 210)
                b.finalClass = 3, *flag = 1;
            else
                b.finalClass = 2, *flag = 1;
            return 0;
        }
    }
    if (s != 0 && NearStraight(tc))
        b.finalClass = s == -1 ? 6 : 1;
    else
        b.finalClass = b.turnClass;
    *flag = 0;
    return 0;
}

// 0 when the driver must be told about the turn, -1 when it can pass in silence. Turn classes and
// angles must already be set, and list[0] must be the entry.
int32_t NeedsJunctionInstruction(int32_t flag, const JunctionBranch* list, int32_t count,
                                 int32_t c) {
    const JunctionBranch& b = list[c];
    const int32_t tc = b.turnAngle;
    const uint32_t ke = StretchKind(list[0].s), kc = StretchKind(b.s);
    const auto ordinary = [](uint32_t k) { return k == 1 || k == 2; };
    const auto laterAny = [&](auto pred) {
        for (int32_t k = c + 1; k < count; ++k)
            if (pred(list[k])) return true;
        return false;
    };
    char16_t ne[kNameBytes / 2], nc[kNameBytes / 2];
    BranchName(list[0], ne);
    BranchName(b, nc);
    if (b.turnClass == 0 || b.turnClass == 6 || b.turnClass == 1) {
        const auto notBack = [](const JunctionBranch& k) { return k.turnClass != 4; };
        if ((ke == 3 || ke == 5) && ordinary(kc) && !laterAny(notBack)) return -1;
        if (ordinary(ke) && ordinary(kc) && !laterAny([](const JunctionBranch& k) {
                const uint32_t kk = StretchKind(k.s);
                return kk != 3 && kk != 5 && kk != 6;
            }))
            return -1;
        if (ne[0] != 0 && SameRoadName(ne, nc) &&
            ((ordinary(ke) && ordinary(kc)) || (ke == 6 && kc == 6)))
            return -1;
        // The road joined runs on both ways from here (another branch carries its name) and
        // the road come by is another: its driver must hear which way, even a slight one
        // with the other way far off.
        if (nc[0] != 0 && !SameRoadName(ne, nc) && laterAny([&](const JunctionBranch& k) {
                char16_t nk[kNameBytes / 2];
                BranchName(k, nk);
                return IsBranchEnterable(k) && SameRoadName(nk, nc);
            }))
            return 0;
        // For a nearly straight course, silence also follows if no other road competes, if none is
        // enterable or within 90 degrees of the exit, or if none lies within 120.
        if (!laterAny(notBack)) return -1;
        if (!laterAny([&](const JunctionBranch& k) {
                return IsBranchEnterable(k) || AngleDifference(k.turnAngle, tc) <= 90;
            }))
            return -1;
        if (!laterAny(
                [&](const JunctionBranch& k) { return AngleDifference(k.turnAngle, tc) <= 120; }))
            return -1;
    }
    // With flag 0 an almost straight exit, within 15 degrees, is announced only if another road
    // lies within 70 degrees of it. Between two unnamed roads of kind 1 or 2 the same holds up to
    // 30 degrees, and from 31 on it is always announced.
    if (flag == 0) {
        const auto within70 = [&](const JunctionBranch& k) {
            return AngleDifference(k.turnAngle, tc) <= 70;
        };
        if (tc <= 15 || tc >= 345) {
            if (!laterAny(within70)) return -1;
        } else if (ne[0] == 0 && nc[0] == 0 && ordinary(ke) && ordinary(kc)) {
            if (tc >= 31 && tc <= 329) return 0;
            if (!laterAny(within70)) return -1;
        }
    }
    return 0;
}

int32_t AnalyseForkSign(const JunctionBranch* list, int32_t count, int32_t c, UpcomingManeuver* m) {
    // Only a plain fork qualifies: entry, chosen exit at 1 and one other road at 2. On -1 the
    // manoeuvre is left unchanged.
    if (count != 3 || m == nullptr || c < 1 || c + 1 > 2) return -1;
    const int32_t o = c + 1;
    m->info.subtypeWord |= 1u << 31;
    m->exitCount = 0;
    const int32_t tc = list[c].turnAngle, to = list[o].turnAngle;
    // True when the chosen road is the right-hand one, allowing for the wrap at straight on: 350
    // against 30 is right.
    const bool right = (tc <= 180 && to <= 180 && tc < to) || (tc > 180 && (to <= 180 || tc <= to));
    const auto straight = [](int32_t a) { return a <= 10 || a >= 350; };
    uint32_t code;
    // Odd codes mean the chosen road is on the right. 4 and 5 are for leaving a straight road, 0
    // and 1 for staying on it, 2 and 3 for an even fork. An exit at 350 against 30 differs by 40
    // and is straight, so it gets 1.
    if (AngleDifference(tc, to) > 20 && !straight(tc) && straight(to))
        code = right ? 5 : 4;
    else if (AngleDifference(tc, to) > 20 && straight(tc))
        code = right ? 1 : 0;
    else
        code = right ? 3 : 2;
    m->forkSignCode = uint16_t(code);
    m->info.subtypeWord = (m->info.subtypeWord & ~(0xFFu << 23)) | code << 23;
    m->exitCount = 2;
    // Slot 0 holds the left road and slot 1 the right one, whichever is taken.
    const JunctionBranch& left = right ? list[o] : list[c];
    const JunctionBranch& rightB = right ? list[c] : list[o];
    m->signCell0 = left.s.pieces[0].cell;
    m->signLink0 = left.s.pieces[0].link;
    m->signPart0 = uint8_t(StretchDirection(left.s));
    m->signCell1 = rightB.s.pieces[0].cell;
    m->signLink1 = rightB.s.pieces[0].link;
    m->signPart1 = uint8_t(StretchDirection(rightB.s));
    return 0;
}

// Picks the node between a and b where the turn really happens. The first real junction with a
// turn of 61 to 299 degrees wins; failing that, the sharpest bend at one, and a when there is
// none. x and y stay unwritten if the node cannot be read, and the result is 0 even then.
int32_t FindManeuverPoint(NavContext* nav, const RouteLinkEntry* a, const RouteLinkEntry* b,
                          int32_t* x, int32_t* y, const RouteLinkEntry** pointLink) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteLinkEntry* point = a;
    int32_t best = -1;
    for (const RouteLinkEntry* p = a; g != nullptr && p != nullptr && p != b;) {
        const RouteLinkEntry* n = RingNext(g, p);
        if (n == nullptr) break;
        RoadLinkInfo ip, in;
        if (GetRoadLinkInfo(p->cellId, EntryLink(*p), &ip) == 0 &&
            GetRoadLinkInfo(n->cellId, EntryLink(*n), &in) == 0) {
            const int32_t node = EntryDirection(*p) != 0 ? ip.startNode : ip.endNode;
            RouteLinkEntry ne{};
            // Nodes with fewer than three links offer no choice of road, so a bend there is only
            // the shape of the road.
            if (GetRouteLinkEntry(p->cellId, node, &ne) == 0 && NodeLinkCount(ne) >= 3) {
                const int32_t angle =
                    LinkTurnAngle(ip, int32_t(EntryDirection(*p)), in, int32_t(EntryDirection(*n)));
                if (angle >= 61 && angle <= 299) {
                    point = p;
                    break;
                }
                const int32_t folded = angle > 180 ? 360 - angle : angle;
                // Angles are folded to 0 to 180 so left and right bends compare: 10, 340 and 15
                // become 10, 20 and 15, and the second wins. Equal bends keep the earlier one.
                if (folded > best) best = folded, point = p;
            }
        }
        p = n;
    }
    if (pointLink != nullptr) *pointLink = point;
    RoadLinkInfo info;
    RouteLinkEntry node{};
    if (point != nullptr && GetRoadLinkInfo(point->cellId, EntryLink(*point), &info) == 0 &&
        GetRouteLinkEntry(point->cellId,
                          EntryDirection(*point) != 0 ? info.startNode : info.endNode,
                          &node) == 0) {
        if (x != nullptr) *x = NodeX(node);
        if (y != nullptr) *y = NodeY(node);
    }
    return 0;
}

int32_t CopyNextRoadName(GuidanceContext* g, const RouteLinkEntry* entry, char16_t* dest,
                         int32_t sizeBytes) {
    if (dest == nullptr || sizeBytes < 2) return -1;
    dest[0] = 0;
    if (sizeBytes > 64) sizeBytes = 64;
    for (const RouteLinkEntry* e = entry; g != nullptr && e != nullptr; e = RingNext(g, e)) {
        const uint32_t k = EntryKind(*e);
        // The first road of one of these kinds decides; if it has no name, the search does not go
        // on to later links.
        if (k == 1 || k == 2 || k == 6)
            return CopyLinkName(e->cellId, EntryLink(*e), dest, int16_t(sizeBytes));
    }
    return -1;
}

int32_t CountEnterableBranches(const RouteLinkEntry& node, int32_t nodeNumber,
                               const RouteLinkEntry& ring, uint16_t* count) {
    *count = 0;
    LinkRef refs[JUNCTION_NODE_LINKS];
    int32_t listed = 0;
    if (GetLinksAtNode(int32_t(node.cellId), nodeNumber, JUNCTION_NODE_LINKS, &listed, refs) != 0 &&
        listed < JUNCTION_NODE_LINKS)
        return -1;
    for (int32_t k = 0; k < listed; ++k) {
        // The road come by is not counted as a way out.
        if (refs[k].cell == ring.cellId && refs[k].link == EntryLink(ring)) continue;
        RoadLinkInfo li;
        if (GetRoadLinkInfo(refs[k].cell, refs[k].link, &li) != 0) return -1;
        // Away from the node: direction 1 when the link ends there.
        const uint32_t away = refs[k].cell == node.cellId && li.startNode == nodeNumber ? 0u : 1u;
        const uint32_t w = LinkOneWay(li);
        // Counts links open both ways and one-way links that lead away from the node: 1 with away
        // 0, or 2 with away 1.
        if (w == 0 || w - 1 == away) ++*count;
    }
    return 0;
}
