/*
 * Decides where a car that follows a road enters a junction, builds the table of roads it may
 * leave by, and answers short questions about the road ahead. DecideEntry writes the entry node,
 * point and cell into the MatchingBlock, either itself or through EnterFromFeeder.
 * CollectEntryBranches starts from those values and from currentLink to fill the junction table,
 * which FindEntryBranch then searches. The positioning context carries the state between calls.
 * CollectEntryBranches and JunctionAheadInBox both rewrite its nearLinks list, so slot numbers
 * taken before either call no longer hold afterwards.
 */
#include "locate/engine/junctions.h"

#include "core/navcontext.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/road_links.h"
#include "locate/match/match_round.h"
#include "mapdb/road_topology.h"

#include <cstdlib>

namespace {

constexpr int32_t JUNCTION_LINKS_PER_NODE = 10;
constexpr int32_t ENTRY_LINKS = 100;
// END_NEARBY and AHEAD_BOX are half sides for InBox: 150 gives a square 300 units wide around the
// car.
constexpr int32_t END_NEARBY = 150;
constexpr int32_t AHEAD_BOX = 2000;
constexpr int32_t WALK_LIMIT = 100;

// Link ends are tied to a junction by exact coordinates, without tolerance: ends one unit apart
// count as two different places.
bool SameJunctionPoint(const LinkPoint& a, const LinkPoint& b) {
    return a.x == b.x && a.y == b.y;
}

bool SameLink(const LinkRef& a, const LinkRef& b) {
    return a.cell == b.cell && a.link == b.link;
}

// A link with its shape into the caller's buffer: false when unreadable, empty or closed.
bool ReadShape(uint32_t cell, uint16_t link, PositionLinkRecord* r, LinkPoint* points,
               int32_t* count) {
    *count = LINK_SHAPE_POINTS;
    // count goes in as the capacity of the buffer and comes back as the number of points read.
    if (ReadLinkForPositioning(int16_t(link), cell, r, 0, points, count) != 0 || *count <= 0)
        return false;
    // Code 3 rejects the link. Elsewhere here 0 means drivable both ways, 1 only from the first
    // point to the last, 2 only from the last to the first.
    return LinkDirectionCode(r->attributes) != 3;
}

bool InBox(const LinkPoint& p, int32_t cx, int32_t cy, int32_t half) {
    return p.x >= cx - half && p.x <= cx + half && p.y >= cy - half && p.y <= cy + half;
}

void EmptyConnected(MatchingBlock& m) {
    // Only the count is cleared; the old entries stay in the array but are no longer looked at.
    m.connectedCount = 0;
}

// The four values describe one junction and must change together: CollectEntryBranches looks the
// links up by cell and node, then compares their ends with x and y.
void SetEntry(MatchingBlock& m, int16_t node, const LinkPoint& p, uint32_t cell) {
    m.entryNode = uint16_t(node);
    m.entryX = p.x;
    m.entryY = p.y;
    m.entryCell = cell;
}

// The fraction is cut off, not rounded, so a difference of two such headings can be off by nearly
// one degree.
int32_t TruncatedDegrees(const LinkPoint& a, const LinkPoint& b) {
    return int32_t(AzimuthFromDelta(b.x - a.x, b.y - a.y) * POS_RAD_TO_DEG);
}

// Appends a junction entry; false when the table is full afterwards.
bool AppendBranch(MatchingBlock& m, const JunctionBranch& b) {
    // The write comes before the check, so a caller has to stop as soon as it gets false; one more
    // call would write past the table.
    m.junction[m.junctionCount++] = b;
    return m.junctionCount < JUNCTION_SLOTS;
}

} // namespace

int32_t TurnSide(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    // A leg of zero length has no heading and counts as straight. CollectEntryBranches ends up
    // here when the current link has a single shape point.
    if ((x2 == x3 && y2 == y3) || (x2 == x1 && y2 == y1)) return 0;
    // The sign of this cross product gives the side. From (0,0) over (0,10) to (10,20) it is 10*10
    // - 20*0 = 100, a right turn; with (-10,20) it is -100, a left turn.
    double q = (double(x3) - x1) * (double(y2) - y1) - (double(y3) - y1) * (double(x2) - x1);
    int32_t h1 = TruncatedDegrees(LinkPoint{x1, y1}, LinkPoint{x2, y2});
    int32_t h2 = TruncatedDegrees(LinkPoint{x2, y2}, LinkPoint{x3, y3});
    // Bends below 5 whole degrees count as straight. Because the headings are truncated, 10.9 and
    // 15.1 become 10 and 15 and already pass as a turn.
    bool turns = std::abs(HeadingDifference(h1, h2)) >= 5;
    if (turns && q > 0) return 2;
    if (turns && q < 0) return 1;
    return 0;
}

int32_t IsForkAtNode(uint32_t cell, uint16_t link, int16_t node) {
    LinkRef listed[JUNCTION_LINKS_PER_NODE];
    int32_t count = 0;
    // The list includes the link itself, so a fork needs at least three entries: the link and two
    // ways out.
    if (GetLinksAtNode(int32_t(cell), node, JUNCTION_LINKS_PER_NODE, &count, listed) != 0 ||
        count < 3)
        return 0;
    LinkEnds own;
    if (!ReadUsableLinkEnds(cell, link, &own)) return 0;
    LinkPoint at;
    if (node == own.startNode) {
        if (own.code == 1) return 0; // the car cannot arrive at its start
        at = own.first;
    } else {
        if (own.code == 2) return 0;
        at = own.last;
    }
    int32_t leaving = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (listed[i].cell == cell && listed[i].link == link) continue;
        LinkEnds e;
        if (!ReadUsableLinkEnds(listed[i].cell, listed[i].link, &e)) continue;
        // A link that begins here can be left by unless it is one-way towards its start; one that
        // ends here, unless it is one-way towards its end.
        bool leaves = SameJunctionPoint(e.first, at) ? e.code != 2 : e.code != 1;
        if (leaves && ++leaving >= 2) return 1;
    }
    return 0;
}

int32_t FindEntryBranch(NavContext* nav, int32_t slot) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    if (slot < 0 || slot >= ctx->nearLinkCount || slot >= NEAR_LINK_SLOTS) return -1;
    const LinkSlot& s = ctx->nearLinks[slot];
    const MatchingBlock& m = ctx->match;
    // Entries merged to along 2 are passed over, since they don't tell in which sense the link
    // would be driven.
    for (int32_t i = 0; i < m.junctionCount && i < JUNCTION_SLOTS; ++i)
        if (m.junction[i].link == s.link && m.junction[i].cell == s.cell &&
            m.junction[i].along != 2)
            return i;
    return -1;
}

int32_t CollectEntryBranches(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    // The table is cleared before anything can fail, so after a return of -1 it is empty and holds
    // no branches of an earlier junction.
    m.originValid = 0;
    for (JunctionBranch& b : m.junction)
        b = JunctionBranch{};
    m.junctionCount = 0;
    if (GetLinksAtNode(int32_t(m.entryCell), int16_t(m.entryNode), ENTRY_LINKS, &ctx->nearLinkCount,
                       ctx->nearLinks) != 0 ||
        ctx->nearLinkCount <= 0) {
        ctx->nearLinkCount = 0;
        ctx->matchState = MATCH_CANDIDATE;
        return -1;
    }
    // The list is read fresh: no direction is preset on it.
    for (int32_t i = 0; i < ctx->nearLinkCount; ++i)
        ctx->nearLinks[i].direction = 0;
    PositionLinkRecord r;
    LinkPoint shape[LINK_SHAPE_POINTS];
    int32_t count = 0;
    if (!ReadShape(ctx->currentLink.cell, ctx->currentLink.link, &r, shape, &count)) return -1;
    const LinkPoint entry{m.entryX, m.entryY};
    LinkPoint approach = entry;
    // The point next to the entry on the current link, so that the turn is measured from the last
    // stretch driven, not from the whole link.
    if (count >= 2) approach = SameJunctionPoint(shape[0], entry) ? shape[1] : shape[count - 2];

    // The loop below appends second-level links to the same nearLinks array; the count is frozen
    // so that only links at the entry itself are expanded.
    int32_t atEntry = ctx->nearLinkCount;
    int32_t branches = 0;
    for (int32_t i = 0; i < atEntry; ++i) {
        const LinkSlot k = ctx->nearLinks[i];
        if (!ReadShape(k.cell, k.link, &r, shape, &count)) continue;
        uint8_t code = uint8_t(LinkDirectionCode(r.attributes));
        JunctionBranch b{k.link, 0, code, k.cell, 0};
        bool isBranch = false;
        LinkPoint far{}, turn{};
        int16_t farNode = 0;
        if (SameLink(k, ctx->currentLink)) {
            // The road the car came by is recorded in the sense that leads to the entry, opposite
            // to the branches, and keeps side 0.
            b.along = SameJunctionPoint(shape[0], entry) ? 0 : 1;
        } else if (SameJunctionPoint(shape[0], entry)) {
            // A link that starts at the entry but is one-way towards its start cannot be driven
            // away from here.
            if (code == 2) continue;
            b.along = 1;
            turn = count >= 2 ? shape[1] : shape[0];
            far = shape[count - 1];
            farNode = r.endNode;
            isBranch = true;
        } else {
            if (code == 1) continue;
            b.along = 0;
            turn = count >= 2 ? shape[count - 2] : shape[count - 1];
            far = shape[0];
            farNode = r.startNode;
            isBranch = true;
        }
        // One way out leaves nothing to choose; the flag is raised from the second branch on.
        if (isBranch && ++branches >= 2) m.originValid = 1;
        if (isBranch)
            b.side = uint16_t(TurnSide(approach.x, approach.y, entry.x, entry.y, turn.x, turn.y));
        if (!AppendBranch(m, b)) return 0;
        if (!isBranch) continue;
        if (GetLinksAtNode(int32_t(k.cell), farNode, ENTRY_LINKS, &m.branchLinkCount,
                           m.branchLinks) != 0)
            continue;
        // Measured from the far end of the branch. It decides whether the links beyond may also be
        // matching candidates; the junction table takes them either way.
        bool nearEntry = std::abs(far.x - entry.x) <= 1000 && std::abs(far.y - entry.y) <= 1000;
        int32_t secondLevel = 0;
        for (int32_t j = 0; j < m.branchLinkCount; ++j) {
            LinkSlot l = m.branchLinks[j];
            if (SameLink(l, k)) continue;
            LinkEnds e;
            if (!ReadUsableLinkEnds(l.cell, l.link, &e)) continue;
            bool starts = SameJunctionPoint(e.first, far);
            if ((starts && e.code == 2) || (!starts && e.code == 1)) continue;
            // 65535 marks a second-level entry, for which no turn side is worked out.
            if (!AppendBranch(m, JunctionBranch{l.link, uint8_t(starts ? 1 : 0), uint8_t(e.code),
                                                l.cell, 65535}))
                return 0;
            if (!nearEntry) continue;
            // The count starts anew for each branch, so two ways on beyond the same short branch
            // are needed, not one beyond each of two.
            if (++secondLevel >= 2) m.originValid = 1;
            l.direction = 0;
            l.code = uint8_t(e.code);
            ctx->nearLinks[ctx->nearLinkCount++] = l;
            if (ctx->nearLinkCount >= NEAR_LINK_SLOTS) return 0;
        }
    }
    DedupeLinkSlots(&ctx->nearLinkCount, ctx->nearLinks);
    // One entry per link: a link reached in both senses may be driven either way.
    int32_t kept = 0;
    // Compacts the table in place; kept never passes i, so no unread entry is overwritten. A link
    // stored with along 1 from one node and 0 from another ends as one entry with along 2, and the
    // first entry's side stays.
    for (int32_t i = 0; i < m.junctionCount; ++i) {
        int32_t same = -1;
        for (int32_t j = 0; j < kept && same < 0; ++j)
            if (m.junction[j].cell == m.junction[i].cell &&
                m.junction[j].link == m.junction[i].link)
                same = j;
        if (same < 0)
            m.junction[kept++] = m.junction[i];
        else if (m.junction[same].along != m.junction[i].along)
            m.junction[same].along = 2;
    }
    m.junctionCount = kept;
    return 0;
}

int32_t EnterFromFeeder(NavContext* nav, int32_t slot, int32_t direction) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    if (slot < 0 || slot >= ctx->nearLinkCount || slot >= NEAR_LINK_SLOTS) return 0;
    const LinkSlot s = ctx->nearLinks[slot];
    LinkEnds own;
    if (!ReadUsableLinkEnds(s.cell, s.link, &own)) return 0;
    const LinkPoint origin{m.continuityOrigin.x, m.continuityOrigin.y};
    // If the continuity origin is already an end of this link, the car is known to have come
    // through that junction and no feeder is looked for.
    if (SameJunctionPoint(origin, own.first) || SameJunctionPoint(origin, own.last)) return 0;
    // The node behind the car.
    int16_t node = direction == 1 ? own.startNode : own.endNode;
    LinkPoint at = direction == 1 ? own.first : own.last;
    LinkRef listed[JUNCTION_LINKS_PER_NODE];
    int32_t count = 0;
    // Besides the link itself at least two more are needed here, otherwise there is no junction to
    // have come in by.
    if (GetLinksAtNode(int32_t(s.cell), node, JUNCTION_LINKS_PER_NODE, &count, listed) != 0 ||
        count < 3)
        return 0;
    int32_t feeder = -1;
    bool leaveFound = false;
    for (int32_t i = 0; i < count; ++i) {
        if (SameLink(listed[i], s)) continue;
        LinkEnds e;
        if (!ReadUsableLinkEnds(listed[i].cell, listed[i].link, &e)) continue;
        bool starts = SameJunctionPoint(e.first, at);
        bool ends = SameJunctionPoint(e.last, at);
        // A feeder can be driven towards the node: it starts there and is not one-way away from
        // it, or ends there and is not one-way back. If several qualify, the last one listed is
        // taken.
        bool feeds = (starts && e.code != 1) || (ends && e.code != 2);
        if (feeds) {
            feeder = i;
            // A two-way feeder also serves as a way out, so it meets both conditions by itself.
            if (e.code == 0) leaveFound = true;
        }
        if ((starts && e.code == 1) || (ends && e.code == 2)) leaveFound = true;
    }
    if (feeder < 0 || !leaveFound) {
        if (m.historyReset != 0) EmptyConnected(m);
        return 0;
    }
    const LinkRef& f = listed[feeder];
    // The feeder must join a link in connectedLinks; a road that merely meets the node is not
    // enough to rewrite the car's path.
    bool connected = false;
    for (int32_t i = 0; i < m.connectedCount && !connected; ++i)
        connected = LinksConnected(f.cell, f.link, m.connectedLinks[i].cell,
                                   m.connectedLinks[i].link, nullptr) == 1;
    // Must come after the loop above, which still reads the list.
    if (m.historyReset != 0) EmptyConnected(m);
    if (!connected) return 0;
    SetEntry(m, node, at, f.cell);
    // The feeder becomes the current link, so a following CollectEntryBranches measures turns from
    // it and sees the matched link as one of the branches.
    ctx->currentLink = f;
    ctx->currentLink.direction = 0;
    return 1;
}

int32_t DecideEntry(NavContext* nav, int32_t j, const PositionLinkRecord* record,
                    const LinkPoint* shape, int32_t count) {
    if (nav == nullptr || nav->positioning == nullptr || record == nullptr || shape == nullptr ||
        count <= 0)
        return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    if (j < 0 || j > ctx->lastResultIndex || j >= RESULT_SLOTS) return 0;
    const MatchResult& r = m.results[j];
    const LinkPoint first = shape[0], last = shape[count - 1];
    int32_t decided = 0;
    if (r.projectionKind != 3 && r.distance > ctx->entryDistance) {
        // With count points the segments run from 0 to count - 1 exclusive, so this index names
        // the last point: the car has run off the end it was driving towards. Segment 0 with
        // direction 0 is the same case at the start.
        if (r.segment == count - 1 && r.direction == 1) {
            SetEntry(m, record->endNode, last, record->cell);
            m.entryNearEnd = 0;
            decided = 1;
        } else if (r.segment == 0 && r.direction == 0) {
            SetEntry(m, record->startNode, first, record->cell);
            m.entryNearEnd = 0;
            decided = 1;
        } else {
            m.entryCell = record->cell;
        }
    }
    if (decided == 0 && ctx->junctionMode == 0) {
        bool along = r.direction == 1;
        const LinkPoint& ahead = along ? last : first;
        // The entry is set before the node is reached. With 700 units left to the end ahead, the
        // car enters at the limit of 1000 but not yet at 600.
        double limit = (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE) != 0 ? 600.0 : 1000.0;
        if (PlainDistance(r.footX, r.footY, ahead.x, ahead.y) < limit) {
            SetEntry(m, along ? record->endNode : record->startNode, ahead, record->cell);
            m.entryNearEnd = 1;
            decided = 1;
        }
    }
    if (decided == 0 && (ctx->junctionMode != 0 || m.historyReset != 0)) {
        int32_t piece = r.piece;
        // The piece leads back to its nearLinks slot, so that list must still be the one the
        // pieces were cut from.
        if (piece >= 0 && piece <= ctx->lastPieceIndex &&
            EnterFromFeeder(nav, m.pieces[piece].slot, r.direction) == 1)
            decided = 2;
    }
    if (decided == 0 && LinkDirectionCode(record->attributes) == 0 &&
        ctx->currentLink.cell == m.lastTracked.cell &&
        uint32_t(ctx->currentLink.link) == m.lastTracked.link &&
        r.direction != m.lastTracked.direction) {
        // The car turned back on a two-way road.
        double reach = double(ctx->nearEndRadius) + 500.0;
        // The last tracked direction tells which end the car was heading for. If it is still
        // within reach of that end, it is taken to have turned there, and that node becomes the
        // entry.
        if (m.lastTracked.direction != 1) {
            if (PlainDistance(ctx->stepX, ctx->stepY, first.x, first.y) < reach) {
                SetEntry(m, record->startNode, first, record->cell);
                if (m.historyReset != 0) EmptyConnected(m);
                return 1;
            }
        } else if (PlainDistance(ctx->stepX, ctx->stepY, last.x, last.y) < reach) {
            SetEntry(m, record->endNode, last, record->cell);
            decided = 1;
        }
    }
    // Left until now because EnterFromFeeder needs the connected links.
    if (m.historyReset != 0) EmptyConnected(m);
    return decided;
}

int32_t MatchedLinkEndNearby(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    if (ctx->matchState != MATCH_ON_ROAD) return -1;
    LinkEnds e;
    if (!ReadUsableLinkEnds(ctx->currentLink.cell, ctx->currentLink.link, &e)) return -1;
    // The end ahead depends on the driving sense: the last point when driving along the link, the
    // first when driving against it.
    const LinkPoint& ahead = ctx->alongLinkDirection == 1 ? e.last : e.first;
    return InBox(ahead, ctx->matchedX, ctx->matchedY, END_NEARBY) ? 1 : 0;
}

int32_t JunctionAheadInBox(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    if (ctx->matchState != MATCH_ON_ROAD) return -1;
    const MatchingBlock& m = ctx->match;
    LinkRef link = ctx->currentLink;
    LinkEnds e;
    if (!ReadUsableLinkEnds(link.cell, link.link, &e)) return -1;
    const int32_t cx = ctx->matchedX, cy = ctx->matchedY;
    bool along = ctx->alongLinkDirection == 1;
    LinkPoint a = along ? e.last : e.first;
    LinkPoint b = along ? e.first : e.last;
    int16_t node = along ? e.endNode : e.startNode;
    // With both ends of the matched link outside the box the answer is 0 at once, without a look
    // at the origin history.
    if (!InBox(a, cx, cy, AHEAD_BOX) && !InBox(b, cx, cy, AHEAD_BOX)) return 0;
    bool decided = false, fork = false;
    // A fork at the end of the matched link settles the search even when it lies outside the box,
    // since anything further along would come after it.
    if (IsForkAtNode(link.cell, link.link, node) == 1) {
        decided = true;
        fork = InBox(a, cx, cy, AHEAD_BOX);
    }
    // Follow the road ahead to its next fork; a link is taken once, and at most 100 of them,
    // so that a road closing on itself inside the box ends the walk.
    LinkRef walked[WALK_LIMIT];
    int32_t walkedCount = 0;
    walked[walkedCount++] = link;
    while (!decided && walkedCount < WALK_LIMIT) {
        // The context's nearLinks serves as scratch space here and is overwritten at each node.
        // Fewer than two links means a dead end.
        if (GetLinksAtNode(int32_t(link.cell), node, ENTRY_LINKS, &ctx->nearLinkCount,
                           ctx->nearLinks) != 0 ||
            ctx->nearLinkCount < 2)
            break;
        bool found = false;
        for (int32_t i = 0; i < ctx->nearLinkCount && !found; ++i) {
            const LinkRef l = ctx->nearLinks[i];
            bool seen = false;
            for (int32_t w = 0; w < walkedCount && !seen; ++w)
                seen = SameLink(walked[w], l);
            if (seen) continue;
            LinkEnds n;
            if (!ReadUsableLinkEnds(l.cell, l.link, &n)) continue;
            // The node is no fork, so the first link not yet walked that may be driven away from
            // it is taken as the continuation.
            if (SameJunctionPoint(n.first, a) && n.code != 2) {
                a = n.last;
                node = n.endNode;
            } else if (SameJunctionPoint(n.last, a) && n.code != 1) {
                a = n.first;
                node = n.startNode;
            } else {
                continue;
            }
            // link and node move on together, because the next lookup asks for node within
            // link.cell.
            link = l;
            found = true;
        }
        if (!found || !InBox(a, cx, cy, AHEAD_BOX)) break;
        walked[walkedCount++] = link;
        if (IsForkAtNode(link.cell, link.link, node) == 1) {
            decided = true;
            fork = true; // a lies in the box
        }
    }
    // Without a fork in the box, a remembered continuity origin inside it gives the same answer,
    // whether it lies ahead or behind.
    if (decided && fork) return 1;
    for (int32_t i = 0; i < m.originCount && i < ORIGIN_SLOTS; ++i)
        if (InBox(LinkPoint{m.originHistory[i].x, m.originHistory[i].y}, cx, cy, AHEAD_BOX))
            return 1;
    return 0;
}
