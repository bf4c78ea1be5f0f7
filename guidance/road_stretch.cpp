/*
 * Builds one stretch record out of a road link and the links that carry it on, by walking node to
 * node through the map cells. BuildJunctionInfo fills the record from the first link, or picks up
 * where an earlier call stopped, then joins further links while the joining rule holds and fewer
 * than six pieces are stored. The joined links share one set of packed fields, most of them taken
 * from the longest piece so far. CombineStretchHeadings runs last, because it needs the finished
 * piece list to blend the headings.
 */
#include "guidance/road_stretch.h"

#include "guidance/junction_links.h"
#include "guidance/road_links.h"
#include "mapdb/road_records.h"
#include "mapdb/road_search.h"

namespace {

// Kinds that win over others when pieces merge.
bool InWinningKinds(uint32_t k) {
    return k == 1 || k == 2 || k == 6 || k == 7 || k == 8 || k == 10;
}

int32_t InfoClass(const RoadLinkInfo& i) {
    return LinkFixedClass(i) ? 3 : SpeedToRoadClass(uint16_t(LinkSpeed(i)));
}

// Degrees into 0..359 after a signed move.
int32_t Wrap(int32_t a) {
    // One added turn is enough for input down to -360: -20 becomes 340, and 365 becomes 5 through
    // the remainder.
    if (a < 0) a += 360;
    return a % 360;
}

// A run of consecutive pieces in one cell folds to the headings of its ends: the first piece's
// pair (turned to the first direction), the far one replaced by each later piece's.
void GroupHeadings(const RoadStretchInfo& s, int32_t from, int32_t to, int32_t* g1, int32_t* g2,
                   int32_t* length) {
    // The first piece's direction decides which of g1 and g2 is the far end, so pieces stored the
    // other way round are swapped to match. With a first direction of 1 the far end is g1,
    // otherwise g2.
    const uint32_t first = StretchDirection(s);
    const StretchPiece& p = s.pieces[from];
    if (PieceDirection(p) == first)
        *g1 = p.heading0, *g2 = p.heading1;
    else
        *g1 = p.heading1, *g2 = p.heading0;
    *length = int32_t(PieceLength(p));
    for (int32_t k = from + 1; k < to; ++k) {
        const StretchPiece& q = s.pieces[k];
        const int32_t h = PieceDirection(q) == 0 ? q.heading1 : q.heading0;
        (first == 1 ? *g1 : *g2) = h;
        *length += int32_t(PieceLength(q));
    }
}

} // namespace

// Needs at least one piece, since piece 0 supplies the starting pair. A single run of pieces in
// one cell goes through without blending.
void CombineStretchHeadings(RoadStretchInfo* s) {
    int32_t n = 1;
    while (n < s->pieceCount && s->pieces[n].cell == s->pieces[0].cell)
        ++n;
    int32_t a = 0, b = 0, length = 0;
    {
        // The first group: piece 0's own pair, its far end replaced as the group runs on.
        const StretchPiece& p = s->pieces[0];
        a = p.heading0, b = p.heading1, length = int32_t(PieceLength(p));
        for (int32_t k = 1; k < n; ++k) {
            const StretchPiece& q = s->pieces[k];
            // The heading at the end the piece is left by: heading1 when travelled in direction 0,
            // heading0 in direction 1.
            const int32_t h = PieceDirection(q) == 0 ? q.heading1 : q.heading0;
            (StretchDirection(*s) == 1 ? a : b) = h;
            length += int32_t(PieceLength(q));
        }
    }
    for (int32_t from = n; from < s->pieceCount;) {
        int32_t to = from + 1;
        while (to < s->pieceCount && s->pieces[to].cell == s->pieces[from].cell)
            ++to;
        int32_t g1 = 0, g2 = 0, g = 0;
        GroupHeadings(*s, from, to, &g1, &g2, &g);
        // Pieces may all have length 0, and the division below would then fail, so such a run
        // leaves the headings alone.
        if (length + g > 0) {
            // With 100 m at 350 degrees so far and a run of 50 m at 20, the difference is +30 and
            // the share 30 * 50 / 150 = 10, giving 360, which wraps to 0.
            a = Wrap(a + SignedHeadingDifference(a, g1) * g / (length + g));
            b = Wrap(b + SignedHeadingDifference(b, g2) * g / (length + g));
        }
        length += g;
        from = to;
    }
    s->heading0 = int16_t(a);
    s->heading1 = int16_t(b);
}

namespace {

uint32_t LinkSpeedOrDefault(const RoadLinkInfo& i) {
    return LinkSpeed(i) != 0 ? LinkSpeed(i) : 60u;
}

// The caller checks that a slot is free. A piece of 120 m travelled in direction 1 is packed as
// 0x8078.
void AppendPiece(RoadStretchInfo* s, const RoadLinkInfo& i, int32_t direction) {
    StretchPiece& p = s->pieces[s->pieceCount++];
    p.cell = i.cellId;
    p.link = uint16_t(i.linkId);
    p.lengthDirection = uint16_t((LinkLengthM(i) & 0x7FFFu) | uint32_t(direction != 0) << 15);
    p.heading0 = i.heading0;
    p.heading1 = i.heading1;
}

void SetBranchNumber(RoadStretchInfo* s, uint32_t cell, int32_t link) {
    const int32_t n = GetLinkBranchNumber(int32_t(cell), link);
    // A result of zero or less leaves the number already in the record untouched.
    if (n > 0) s->wordC = (s->wordC & ~(0x3FFu << 17)) | (uint32_t(n) & 0x3FFu) << 17;
}

// The word A, C and speed fields a dominant piece brings.
void TakeDominant(RoadStretchInfo* s, const RoadLinkInfo& i, int32_t index) {
    // Each word is masked first, so the low attributes, length, kind, one-way code and branch
    // number survive a change of dominant piece.
    s->wordA = (s->wordA & 0xFFFFu) | LinkAttrLow(i) << 16 | ((i.attributes >> 4) & 0xFu) << 20 |
               ((i.attributes >> 12) & 0xFu) << 24 | ((i.attributes >> 9) & 7u) << 28;
    s->wordC = (s->wordC & ~(7u | 7u << 8 | 0x3Fu << 11)) | ((i.attributes >> 9) & 7u) |
               LinkSpeedClass(i) << 8 | (uint32_t(index) & 0x3Fu) << 11;
    s->wordB = (s->wordB & ~(0xFFu << 23)) | (LinkSpeedOrDefault(i) & 0xFFu) << 23;
}

} // namespace

int32_t SignedHeadingDifference(int32_t a, int32_t b) {
    int32_t d = b - a;
    // From 350 to 10 the raw difference is -340 and becomes +20. Exactly 180 or -180 stays as it
    // is.
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

int32_t StretchRoadClass(const RoadStretchInfo& s) {
    return StretchFixedClass(s) ? 3 : SpeedToRoadClass(uint16_t(StretchSpeed(s)));
}

int32_t BuildJunctionInfo(RoadStretchInfo* s, uint32_t cell, int32_t link, int32_t direction,
                          StretchNode* endNode) {
    if (s == nullptr) return -1;
    RoadView hv;
    int32_t rc = hv.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    if (hv.u.topo == nullptr || link < 1 || link > hv.u.linkCount) return -1;
    RoadLinkInfo info;
    rc = GetRoadLinkInfo(cell, link, &info);
    if (rc != 0) return rc;
    int32_t node = 0;
    uint32_t longest = 0;
    // Only a record with neither length nor pieces starts anew; the other branch extends what it
    // holds.
    if (StretchLength(*s) == 0 && s->pieceCount == 0) {
        s->wordA = (info.attributes >> 17) & 0xFFFFu;
        s->wordB = LinkKind(info) | (LinkLengthM(info) & 0x7FFFFu) << 4 |
                   (LinkFixedClass(info) != 0 ? 1u << 31 : 0u);
        // Bits 5 and 6 are carried over from the caller's record and the rest is rebuilt, so this
        // has to come before TakeDominant and SetBranchNumber, which fill in their own fields.
        s->wordC = (s->wordC & (3u << 5)) | LinkOneWay(info) << 3 | uint32_t(direction != 0) << 7;
        TakeDominant(s, info, 0);
        s->roadExtra = info.roadExtra;
        s->sign1 = info.sign1;
        s->sign0 = info.sign0;
        s->heading0 = info.heading0;
        s->heading1 = info.heading1;
        s->end1Node = StretchNode{cell, uint32_t(uint16_t(info.startNode))};
        s->end0Node = StretchNode{cell, uint32_t(uint16_t(info.endNode))};
        s->pieceCount = 0;
        AppendPiece(s, info, direction);
        SetBranchNumber(s, cell, link);
        node = direction != 0 ? info.startNode : info.endNode;
        if (endNode != nullptr) *endNode = StretchNode{cell, uint32_t(uint16_t(node))};
        longest = LinkLengthM(info);
        // A first link of 51 m or more stands alone with its own headings, unless it is of kind 4,
        // which can go on joining at any length.
        if (LinkLengthM(info) > 50 && LinkKind(info) != 4) return 0;
    } else {
        // Continuing: the current node is where the stretch ends so far.
        const StretchNode& at = StretchDirection(*s) != 0 ? s->end1Node : s->end0Node;
        // To continue, the caller passes the cell in which the stretch ends and its last link,
        // which is how the way back is told from the way on at the next node.
        if (at.cell != cell) return -1;
        node = int32_t(at.node & 0xFFFFu);
        for (int32_t k = 0; k < s->pieceCount; ++k)
            longest = PieceLength(s->pieces[k]) > longest ? PieceLength(s->pieces[k]) : longest;
    }
    uint32_t curCell = cell;
    int32_t curLink = link;
    while (s->pieceCount < STRETCH_PIECES) {
        // Step over the node to the link that continues the stretch.
        RoadNodeInfo n;
        if (!ReadRoadNode(hv.u, node, &n)) return -1;
        int32_t nextLink = 0, nextDirection = 0;
        uint32_t nextCell = curCell;
        const RoadUnits* u = &hv.u;
        RoadView other;
        if (n.border == 0) {
            // Inside a cell the walk goes on only through a node with exactly two entries: the
            // link it came by and one other. Forks and dead ends stop it.
            if (n.entryCount != 0 && n.entryCount != 2) break;
            if (n.entryCount == 0) break;
            NodeLinkInfo e;
            if (!ReadNodeEntry(*u, n.firstEntry, &e)) return -1;
            // If the first entry is the link just travelled, the second one is the way on.
            if (e.link == curLink && !ReadNodeEntry(*u, n.firstEntry + 1, &e)) return -1;
            nextLink = e.link, nextDirection = e.atEnd;
        } else {
            uint32_t c = 0;
            int32_t m = 0;
            if (ContinueBorderNode(hv.u, node, &c, &m) != 0) return -1;
            rc = other.Open(int32_t(c), 6);
            if (rc != 0) return rc;
            RoadNodeInfo o;
            if (!ReadRoadNode(other.u, m, &o)) return -1;
            // Across a border the twin node must hold one link, otherwise the road forks there.
            if (o.entryCount != 1) break;
            NodeLinkInfo e;
            if (!ReadNodeEntry(other.u, o.firstEntry, &e)) return -1;
            nextLink = e.link, nextDirection = e.atEnd, nextCell = c;
            u = &other.u;
        }
        if (nextLink < 1 || nextLink > u->linkCount) return -1;
        RoadLinkInfo next;
        rc = GetRoadLinkInfo(nextCell, nextLink, &next);
        if (rc != 0) return rc;
        // Whether the link joins the stretch.
        const uint32_t sk = StretchKind(*s), lk = LinkKind(next);
        RouteLinkEntry nodeEntry{};
        const bool named =
            GetRouteLinkEntry(curCell, node, &nodeEntry) == 0 && NodeType(nodeEntry) == 4;
        // Two ways to join. A stretch still under 50 m takes a link of the same class if there are
        // no signs, no kind 8 and no node of type 4 between them. Two parts of kind 4 join
        // regardless of all that. So 30 m plus 40 m gives 70 m, and the first rule then stops.
        const bool joins = (StretchLength(*s) < 50 && sk != 8 && lk != 8 && s->sign1 < 1 &&
                            s->sign0 < 1 && next.sign1 < 1 && next.sign0 < 1 && !named &&
                            StretchRoadClass(*s) == InfoClass(next)) ||
                           (sk == 4 && lk == 4);
        if (!joins) break;
        node = nextDirection != 0 ? next.startNode : next.endNode;
        // Signs get this far only through the kind 4 rule; the one at the new far end replaces the
        // stretch's.
        if (next.sign1 > 0 || next.sign0 > 0)
            (StretchDirection(*s) != 0 ? s->sign1 : s->sign0) =
                nextDirection != 0 ? next.sign1 : next.sign0;
        (StretchDirection(*s) != 0 ? s->end1Node : s->end0Node) =
            StretchNode{nextCell, uint32_t(uint16_t(node))};
        if (endNode != nullptr) *endNode = StretchNode{nextCell, uint32_t(uint16_t(node))};
        uint32_t kind = sk;
        if (kind != lk && !InWinningKinds(kind) && InWinningKinds(lk)) kind = lk;
        // Kind 4 gives way to whatever kind it meets. Between two different winning kinds, the
        // stretch's own stays unless the new link is the longest so far.
        if (kind != lk && kind == 4) kind = lk;
        // On equal lengths the earlier piece stays dominant. The piece count is still the new
        // piece's index here, so this must precede AppendPiece.
        if (LinkLengthM(next) > longest) {
            if (kind != lk && InWinningKinds(kind) && InWinningKinds(lk)) kind = lk;
            TakeDominant(s, next, s->pieceCount);
            longest = LinkLengthM(next);
        }
        s->wordB = (s->wordB & ~0xFu) | (kind & 0xFu);
        AppendPiece(s, next, nextDirection);
        if (StretchBranchNumber(*s) == 0) SetBranchNumber(s, nextCell, nextLink);
        const uint32_t total = StretchLength(*s) + LinkLengthM(next);
        // The sum is capped at 524287 m, the most its 19 bits hold, so it can't spill into the
        // speed field.
        s->wordB = (s->wordB & ~(0x7FFFFu << 4)) | (total > 0x7FFFFu ? 0x7FFFFu : total) << 4;
        if (nextCell != curCell) {
            // The next turn reads its node through this view, so it has to follow the stretch into
            // the new cell.
            rc = hv.Open(int32_t(nextCell), 6);
            if (rc != 0) return rc;
        }
        curCell = nextCell, curLink = nextLink;
    }
    if (s->pieceCount >= 2) CombineStretchHeadings(s);
    return 0;
}
