/*
 * Keeps the list of road links that can be reached from a continuity origin and uses it to tell
 * whether a nearby link continues the car's way. Collection starts from the links at the origin's
 * node, follows each road up to a fork, a dead end or the edge of a box, and merges repeated
 * entries. Classification looks a near link up in that list, or adds it when it joins a listed
 * link. The list lives in the matching block of the positioning context, while the origin last
 * collected is remembered once for the whole file. Separately, a link can be scored by how closely
 * its shape follows the GPS track.
 */
#include "locate/engine/connected_links.h"

#include "core/navcontext.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/road_links.h"
#include "locate/engine/track_rings.h"
#include "locate/match/match_round.h"
#include "mapdb/road_topology.h"

#include <algorithm>
#include <cstring>

namespace {

// Half the side of the square around the origin, in map units; roads are not followed beyond it.
constexpr int32_t CONNECT_BOX = 7000;
constexpr int32_t LINKS_PER_NODE = 10;

struct OriginCache {
    int32_t x, y, node;
};
OriginCache s_Origin{-1, -1, -1};

bool Same(const LinkPoint& a, const LinkPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// A full list drops its oldest entry and moves the others down, so any index held across this call
// may be off by one.
void AppendConnected(MatchingBlock& m, LinkRef entry) {
    if (m.connectedCount >= CONNECTED_LINK_SLOTS) {
        std::memmove(&m.connectedLinks[0], &m.connectedLinks[1],
                     sizeof(LinkSlot) * size_t(CONNECTED_LINK_SLOTS - 1));
        m.connectedCount = CONNECTED_LINK_SLOTS - 1;
    }
    m.connectedLinks[m.connectedCount++] = entry;
}

// Follows the road from node n at point p (previous: the link just appended) up to a fork.
void FollowRoad(MatchingBlock& m, LinkRef previous, int16_t n, LinkPoint p, int32_t x, int32_t y) {
    // Each further round has added exactly one link, so even a ring road ends the loop once the
    // list is full.
    for (;;) {
        if (m.connectedCount >= CONNECTED_LINK_SLOTS) return;
        LinkRef listed[LINKS_PER_NODE];
        int32_t count = 0;
        // A single link at the node is the one just driven: a dead end.
        if (GetLinksAtNode(int32_t(previous.cell), n, LINKS_PER_NODE, &count, listed) != 0 ||
            count < 2)
            return;
        int32_t taken = 0;
        LinkEnds far{};
        LinkRef last{};
        for (int32_t i = 0; i < count; ++i) {
            const LinkRef& l = listed[i];
            if (l.cell == previous.cell && l.link == previous.link) continue;
            LinkEnds e;
            if (!ReadUsableLinkEnds(l.cell, l.link, &e)) continue;
            // A link whose first point lies here would be driven first to last, sense 1, and is
            // skipped if code 2 allows only the opposite way. The other branch is the mirror
            // image, with sense 0 and code 1.
            if (Same(e.first, p)) {
                if (e.code == 2) continue;
                AppendConnected(m, LinkRef{l.link, 1, 0, l.cell});
                far = e;
                far.first = e.last;
                far.startNode = e.endNode;
            } else {
                if (e.code == 1) continue;
                AppendConnected(m, LinkRef{l.link, 0, 0, l.cell});
                far = e;
                far.first = e.first;
                far.startNode = e.startNode;
            }
            last = l;
            ++taken;
        }
        // At a fork all drivable branches are already in the list; they are just not followed
        // further.
        if (taken != 1) return; // nothing leaves, or a fork
        // far.first / far.startNode: the far point and node of the one link taken.
        if (far.first.x < x - CONNECT_BOX || far.first.x > x + CONNECT_BOX ||
            far.first.y < y - CONNECT_BOX || far.first.y > y + CONNECT_BOX)
            return;
        previous = last;
        n = far.startNode;
        p = far.first;
    }
}

// Keeps the first entry of each link; a link reached from the origin in both senses (a two-way
// link at the far end of a fork and beside it) is kept as drivable either way, or the car on it
// in the sense found second would be thrown out of the round as unreachable.
void MergeConnectedSenses(MatchingBlock& m) {
    // Compacts in place. (L, 1), (M, 0), (L, 0) becomes (L, 2), (M, 0).
    int32_t kept = 0;
    for (int32_t i = 0; i < m.connectedCount; ++i) {
        const LinkSlot& e = m.connectedLinks[i];
        int32_t k = 0;
        while (k < kept &&
               (m.connectedLinks[k].link != e.link || m.connectedLinks[k].cell != e.cell))
            ++k;
        if (k < kept) {
            if (m.connectedLinks[k].direction != e.direction) m.connectedLinks[k].direction = 2;
            continue;
        }
        m.connectedLinks[kept++] = e;
    }
    m.connectedCount = kept;
}

} // namespace

// For when the list should be collected afresh although the origin may not have moved.
void ForgetConnectedOrigin() {
    s_Origin = OriginCache{-1, -1, -1};
}

// Adds to what the list already holds and returns its whole length after merging, not the number
// of new links.
int32_t CollectConnectedLinks(NavContext* nav, int32_t x, int32_t y, uint32_t cell, int16_t node) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    LinkRef listed[LINKS_PER_NODE];
    int32_t count = 0;
    // A failed read counts as a node without links; the list is still merged and its length
    // returned.
    if (GetLinksAtNode(int32_t(cell), node, LINKS_PER_NODE, &count, listed) != 0) count = 0;
    const LinkPoint origin{x, y};
    for (int32_t i = 0; i < count; ++i) {
        const LinkRef& k = listed[i];
        LinkEnds e;
        if (!ReadUsableLinkEnds(k.cell, k.link, &e)) continue;
        bool follow;
        uint8_t along;
        int16_t farNode;
        LinkPoint farPoint;
        if (Same(e.first, origin)) {
            // Code 2 forbids leaving along this link. It is listed all the same, in the sense that
            // leads into the origin, but not followed.
            follow = e.code != 2;
            along = follow ? 1 : 0;
            farNode = e.endNode;
            farPoint = e.last;
        } else {
            follow = e.code != 1;
            along = follow ? 0 : 1;
            farNode = e.startNode;
            farPoint = e.first;
        }
        // Any two-way link except the current one may be driven either way. The current link keeps
        // the sense that leaves the origin.
        if (follow && e.code == 0 &&
            (k.cell != ctx->currentLink.cell || k.link != ctx->currentLink.link))
            along = 2;
        LinkRef entry{k.link, along, 0, k.cell};
        AppendConnected(m, entry);
        if (follow) FollowRoad(m, entry, farNode, farPoint, x, y);
    }
    MergeConnectedSenses(m);
    return m.connectedCount;
}

int32_t PruneConnectedLinks(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    // With code 0 on the current link nothing is pruned.
    if (ctx->currentLink.code == 0) return m.connectedCount;
    int32_t kept = 0;
    for (int32_t i = 0; i < m.connectedCount; ++i) {
        const LinkSlot& e = m.connectedLinks[i];
        // A two-way link that could feed the current link is as likely the branch beside it at
        // the node behind, which the car may have taken instead: only one-way feeders are behind.
        LinkEnds ends;
        // Drops an entry that leads into the current link, unless it is known to be two-way. If
        // its ends cannot be read it counts as one-way and goes.
        if (LinksConnected(e.cell, e.link, ctx->currentLink.cell, ctx->currentLink.link, nullptr) ==
                1 &&
            !(ReadUsableLinkEnds(e.cell, e.link, &ends) && ends.code == 0))
            continue;
        m.connectedLinks[kept++] = e;
    }
    m.connectedCount = kept;
    return kept;
}

// Returns an index into connectedLinks, or -1 if the slot is invalid or no listed link leads to
// it. For a link added here it is the index of the entry it joins, not its own.
int32_t ClassifySlotContinuity(NavContext* nav, int32_t slot) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    if (slot < 0 || slot >= ctx->nearLinkCount || slot >= NEAR_LINK_SLOTS) return -1;
    const ContinuityOrigin& o = m.continuityOrigin;
    if (o.x != s_Origin.x && o.y != s_Origin.y) {
        CollectConnectedLinks(nav, o.x, o.y, o.cell, o.node);
        s_Origin = OriginCache{o.x, o.y, o.node};
        // Done right after collecting, so later slots of the same origin reuse the pruned list.
        if (ctx->matchState == MATCH_AT_JUNCTION) PruneConnectedLinks(nav);
    }
    const LinkSlot s = ctx->nearLinks[slot];
    // A link already listed is the cheap case and needs no map reads.
    for (int32_t i = 0; i < m.connectedCount; ++i)
        if (m.connectedLinks[i].link == s.link && m.connectedLinks[i].cell == s.cell) return i;
    if (m.connectedCount == 0) return -1;
    for (int32_t i = 0; i < m.connectedCount; ++i) {
        const LinkSlot e = m.connectedLinks[i];
        uint16_t ends = 0;
        if (LinksConnected(e.cell, e.link, s.cell, s.link, &ends) != 1) continue;
        LinkEnds own;
        uint32_t attributes = 0;
        if (ReadLinkEnds(int16_t(s.link), s.cell, &attributes, &own.startNode, &own.endNode,
                         &own.first, &own.last) != 0)
            continue;
        uint32_t code = LinkDirectionCode(attributes);
        int32_t along = -1;
        // One-way links have their sense fixed by the code. For a two-way link it follows from the
        // entry's own sense and the ends that meet: from sense 1, ends 3 gives 1 and ends 4 gives
        // 0.
        if (code == 1)
            along = 1;
        else if (code == 2)
            along = 0;
        else if (code == 3)
            along = 2;
        else if (e.direction == 1)
            along = ends == 3 ? 1 : ends == 4 ? 0 : -1;
        else if (e.direction == 0)
            along = ends == 1 ? 1 : ends == 2 ? 0 : -1;
        else if (e.direction == 2)
            along = 2;
        // The ends do not fit the way the entry is driven, so another entry may still lead here.
        if (along == -1) continue;
        // Must be read before appending, since afterwards a full list looks the same whether or
        // not it has shifted.
        bool shifts = m.connectedCount >= CONNECTED_LINK_SLOTS;
        AppendConnected(m, LinkRef{s.link, uint8_t(along), uint8_t(code), s.cell});
        // A full list dropped its oldest entry: e moved down with the rest.
        return shifts ? std::max(i - 1, 0) : i;
    }
    return -1;
}

// Higher is better, and 0.0 means no match or no data. The score rises with the number of shape
// points that project onto the track and falls with their mean distance from it.
double TrackScore(NavContext* nav, uint32_t cell, uint16_t link, int32_t from, int32_t to) {
    if (nav == nullptr || nav->positioning == nullptr) return 0.0;
    PositioningContext* ctx = nav->positioning;
    GpsTrackSpan(nav, &from, &to);
    LinkPoint track[TRACK_RING_SLOTS + 1];
    int32_t n = 0;
    // The bound on n protects the array if the span is longer than the ring.
    for (int32_t i = from; i <= to && n <= TRACK_RING_SLOTS; ++i, ++n)
        GetGpsTrackPoint(nav, i, &track[n].x, &track[n].y);
    LinkPoint points[LINK_SHAPE_POINTS];
    PositionLinkRecord r;
    // Goes in as the capacity of `points` and comes back as the number read.
    int32_t count = LINK_SHAPE_POINTS;
    if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, points, &count) != 0 || count <= 0)
        return 0.0;
    uint32_t code = LinkDirectionCode(r.attributes);
    if (code == 3) return 0.0;
    if (code == 2) {
        std::reverse(points, points + count);
    } else if (code == 0) {
        uint16_t segFirst = 0, segLast = 0;
        // Both ends of a two-way link must project onto the track, or the link scores nothing;
        // one-way links are not held to this.
        if (ProjectOntoPolyline(nav, n, track, 0, n - 1, points[0].x, points[0].y, nullptr, nullptr,
                                &segFirst, nullptr, nullptr, nullptr) != 1 ||
            ProjectOntoPolyline(nav, n, track, 0, n - 1, points[count - 1].x, points[count - 1].y,
                                nullptr, nullptr, &segLast, nullptr, nullptr, nullptr) != 1)
            return 0.0;
        if (segLast < segFirst) std::reverse(points, points + count);
    }
    double sum = 0.0;
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        double d = 0.0;
        if (ProjectOntoPolyline(nav, n, track, 0, n - 1, points[i].x, points[i].y, nullptr, nullptr,
                                nullptr, nullptr, &d, nullptr) != 1)
            continue;
        sum += d;
        ++k;
    }
    if (k == 0) return 0.0;
    double mean = sum / k;
    if (mean > ctx->wideMatchDistance) return 0.0;
    // A link lying exactly on the track would divide by zero: below one unit counts as one.
    if (mean < 1.0) mean = 1.0;
    int32_t u = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) >> 1;
    // Equals u * k / mean: with u = 10, a mean of 20 and 4 points, 10 / (20 / 4) = 2. Twice the
    // points at the same mean doubles it.
    return double(u) / (mean / k);
}
