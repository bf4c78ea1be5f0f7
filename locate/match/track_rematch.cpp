/*
 * Puts the car back on a road by comparing its recent sensor samples with paths through the road
 * network. ReMatchAroundTrack collects paths around the samples and hands them to
 * ComparePathsWithTrack, which clips them, scores their shape against the track and lets
 * ChooseRematchCandidate move the car to the lowest score. ReMatchAlongHistory instead walks the
 * driven links from the newest back and looks for the place where the road has turned as much as
 * the track. Both return 0 once the car and the filter have been moved and 1 otherwise. They share
 * ctx->match.paths, so each run replaces the paths of the one before.
 */
#include "locate/match/track_rematch.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/match_states.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "locate/match/continuity_paths.h"
#include "locate/match/driven_links.h"
#include "locate/match/match_round.h"
#include "locate/match/track_shape.h"
#include "mapdb/road_topology.h"

#include <cmath>
#include <cstring>

namespace {

// The margins and track lengths are in map units; only HISTORY_END_METRES is in metres. Paths are
// searched up to 6000 units beyond the track but kept only where they come within 1500 of it.
constexpr int32_t TRACK_BOX_MARGIN = 6000;
constexpr int32_t PATH_BOX_MARGIN = 1500;
constexpr double TRACK_JUMP = 1000.0;
constexpr double SHORT_TRACK = 600.0;
constexpr int32_t NODE_LINKS = 100;
constexpr int32_t HISTORY_BOX = 2500;
constexpr int32_t HISTORY_PATH_BOX = 3000;
constexpr double HISTORY_END_METRES = 80.0;
constexpr int32_t HISTORY_PIECES = 50;
constexpr int32_t HISTORY_PLACES = 50;

// The bounds are inclusive. Start a box from a real point before calling Take, because a zeroed
// box would stretch to the map's origin.
struct Box {
    int32_t xmin, xmax, ymin, ymax;
    bool Holds(const LinkPoint& p) const {
        return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax;
    }
    void Take(const LinkPoint& p) {
        if (p.x < xmin) xmin = p.x;
        if (p.x > xmax) xmax = p.x;
        if (p.y < ymin) ymin = p.y;
        if (p.y > ymax) ymax = p.y;
    }
    Box Widened(int32_t d) const { return Box{xmin - d, xmax + d, ymin - d, ymax + d}; }
};

PositioningContext* Context(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

VehicleState* Vehicle(NavContext* nav) {
    return nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

bool Same(const LinkPoint& a, const LinkPoint& b) {
    return a.x == b.x && a.y == b.y;
}

LinkPoint SamplePoint(const SensorHistoryEntry& e) {
    return LinkPoint{e.x, e.y};
}

// Link in bits 0 to 15, traversal from bit 16, direction code from bit 24: link 5 with traversal 1
// and code 2 gives 0x02010005. MoveCarOnto takes the word apart the same way, so the two must
// change together.
uint32_t LinkWordOf(const PathLink& pl) {
    return uint32_t(pl.link) | uint32_t(pl.traversal) << 16 | uint32_t(pl.directionCode) << 24;
}

// The car onto a link: matched link, last position and heading, the follow step of state 8 on
// it, and the published position.
void MoveCarOnto(NavContext* nav, uint32_t linkWord, uint32_t cell, int32_t x, int32_t y,
                 int16_t heading) {
    PositioningContext* ctx = nav->positioning;
    const LinkSlot slot{uint16_t(linkWord & 0xFFFF), uint8_t(linkWord >> 16),
                        uint8_t(linkWord >> 24), cell};
    // The shape, position and heading have to be in place before the follow step, which works on
    // the matched link.
    LoadCurrentLinkShape(nav, &slot);
    ctx->lastPosition = LinkPoint{x, y};
    ctx->trackHeading = heading;
    ctx->matchState = MATCH_ON_ROAD;
    FollowMatchedRoadStep(nav);
    // Set again so that the position is published as on the road whatever state the follow step
    // left behind.
    ctx->matchState = MATCH_ON_ROAD;
    PublishPosition(nav);
}

// The filter's outputs, step position and the unscented filter's position at (x, y).
void MoveFilterTo(PositioningContext* ctx, int32_t x, int32_t y) {
    FusionState& fs = ctx->filter.fusion;
    fs.outX = x;
    fs.outY = y;
    ctx->stepX = x;
    ctx->stepY = y;
    // Elements 0 and 3 of the filter's state are the x and y position; the other elements keep
    // their values.
    fs.unscented.x.m[0] = x;
    fs.unscented.x.m[3] = y;
}

// The result lies between 0 and 180. For 350 and 10 the raw difference 340 becomes -20 and then
// 20.
double WrappedDifference(int32_t a, int32_t b) {
    int32_t d = a - b;
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d < 0 ? -d : d;
}

int32_t SegmentHeading(const LinkPoint& a, const LinkPoint& b) {
    return int32_t(AzimuthFromDelta(b.x - a.x, b.y - a.y) * POS_RAD_TO_DEG);
}

} // namespace

// Lays the path's links end to end in driving order. Returns the number of points written, which
// stops at room even when the path goes on; owner, when given, needs the same room as out.
int32_t JoinPathPoints(const ContinuityPath* path, LinkPoint* out, int32_t room, int16_t* owner) {
    if (path == nullptr || out == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < path->linkCount && i < PATH_LINK_SLOTS; ++i) {
        const PathLink& pl = path->links[i];
        const int32_t count = pl.pointCount < LINK_SHAPE_POINTS ? pl.pointCount : LINK_SHAPE_POINTS;
        for (int32_t k = 0; k < count; ++k) {
            const LinkPoint p = pl.points[pl.traversal != 0 ? count - 1 - k : k];
            // A joint shared by two links is stored once and handed to the later link, so looking
            // up the owner at a joint yields the link that leaves it. Links of 3 and 4 points
            // sharing a joint give 6 points, and owner[2] is 1. Links that do not meet exactly
            // keep both points.
            if (k == 0 && n > 0 && Same(out[n - 1], p)) {
                if (owner != nullptr) owner[n - 1] = int16_t(i);
                continue;
            }
            if (n >= room) return n;
            if (owner != nullptr) owner[n] = int16_t(i);
            out[n++] = p;
        }
    }
    return n;
}

// The samples from index from up to the newest are used, the entries being stored oldest first.
int32_t ReMatchAroundTrack(NavContext* nav, int32_t from) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return 1;
    const SensorHistory& h = ctx->filter.fusion.history;
    if (from < 0 || from >= h.count) return 1;
    MatchingBlock& m = ctx->match;
    const LinkPoint first = SamplePoint(h.entries[from]);
    Box box{first.x, first.x, first.y, first.y};
    for (int32_t i = from + 1; i < h.count; ++i)
        box.Take(SamplePoint(h.entries[i]));
    box = box.Widened(TRACK_BOX_MARGIN);
    // Cleared early so that a failure below does not leave the paths of an earlier search counted
    // as current.
    m.pathCount = 0;

    uint32_t cell = 0;
    uint16_t link = 0;
    int16_t node = 0;
    bool found = false;
    // The first origin inside the box is taken as the start of the search; only when there is none
    // is a start derived from the driven links.
    for (int32_t i = 0; i < m.originCount && i < ORIGIN_SLOTS && !found; ++i) {
        const OriginEntry& o = m.originHistory[i];
        if (!box.Holds(LinkPoint{o.x, o.y})) continue;
        cell = o.cell;
        link = uint16_t(o.linkWord & 0xFFFF);
        node = o.node;
        found = true;
    }
    if (!found &&
        FindStartLinkInBox(nav, box.xmin, box.xmax, box.ymin, box.ymax, &cell, &link, &node) == 1)
        return 1;
    int32_t count = 0;
    SearchContinuityPaths(nav, cell, link, node, box.xmin, box.xmax, box.ymin, box.ymax, -1,
                          m.paths, &count);
    m.pathCount = count;
    return ComparePathsWithTrack(nav, from) == 0 ? 0 : 1;
}

// Works back from the current link to the link the car came from. Returns 1 with the outputs
// untouched when the current link is not in the driven history or its entry node cannot be found.
int32_t FindStartLinkInBox(NavContext* nav, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                           uint32_t* cell, uint16_t* link, int16_t* node) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return 1;
    const int32_t k = FindLinkInHistory(nav, ctx->currentLink.cell, ctx->currentLink.link);
    if (k < 0) return 1;
    const HistoryLink e = ctx->match.driven.entries[k];
    uint16_t entryNode = 0;
    LinkPoint joint{};
    if (!EntryNodeOf(e, &entryNode, &joint)) return 1;
    *cell = e.cellId;
    *link = e.linkIndex;
    const Box box{xmin, xmax, ymin, ymax};
    // The car entered the link outside the box, so the link before it is of no use. The link
    // itself is returned with its other node.
    if (!box.Holds(joint)) {
        *node = int16_t(entryNode == e.startNode ? e.endNode : e.startNode);
        return 0;
    }
    *node = int16_t(entryNode);
    LinkRef atNode[NODE_LINKS];
    int32_t n = 0;
    if (GetLinksAtNode(int32_t(e.cellId), entryNode, NODE_LINKS, &n, atNode) != 0) n = 0;
    // Until a neighbour qualifies, the answer stays the current link with its entry node. A driven
    // neighbour ends the search at once and needs no connection test; others must allow driving
    // into the current link, and the last of them wins if no driven one follows. The node is found
    // by comparing coordinates with the joint and is given in the neighbour's own numbering.
    for (int32_t i = 0; i < n; ++i) {
        const LinkRef& l = atNode[i];
        if (l.cell == e.cellId && l.link == e.linkIndex) continue;
        LinkEnds ends{};
        const bool history = FindLinkInHistory(nav, l.cell, l.link) >= 0;
        if (!history && LinksConnected(l.cell, l.link, e.cellId, e.linkIndex, nullptr) != 1)
            continue;
        // A usable link: read with a shape and not closed.
        if (!ReadUsableLinkEnds(l.cell, l.link, &ends)) continue;
        *cell = l.cell;
        *link = l.link;
        *node = Same(ends.last, joint) ? ends.endNode : ends.startNode;
        if (history) return 0;
    }
    return 0;
}

// Only the cells and links are compared, in order; the traversal and the points are ignored. A
// null path equals nothing, not even another null.
int32_t SamePath(const ContinuityPath* a, const ContinuityPath* b) {
    if (a == nullptr || b == nullptr || a->linkCount != b->linkCount) return 0;
    for (int32_t i = 0; i < a->linkCount && i < PATH_LINK_SLOTS; ++i)
        if (a->links[i].cell != b->links[i].cell || a->links[i].link != b->links[i].link) return 0;
    return 1;
}

// Keeps the first unbroken run of links that touch the box. With links outside, inside, inside,
// outside, inside, the second and third are kept. The links are copied whole, so their points may
// still reach out of the box.
int32_t CollectPathsInBox(NavContext* nav, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return 0;
    MatchingBlock& m = ctx->match;
    RematchBlock& r = m.rematch;
    r.clippedCount = 0;
    for (int32_t p = 0; p < m.pathCount && p < PATH_SLOTS; ++p) {
        const ContinuityPath& raw = m.paths[p];
        // The path is built in the next free slot, which counts only once clippedCount is raised.
        // An empty or repeated path is thus overwritten by the next one.
        ContinuityPath& out = r.clipped[r.clippedCount];
        out.linkCount = 0;
        for (int32_t i = 0; i < raw.linkCount && i < PATH_LINK_SLOTS; ++i) {
            const PathLink& pl = raw.links[i];
            int32_t first = -1, last = -1;
            if (SegmentsInRect(pl.pointCount, pl.points, xmin, ymin, xmax, ymax, &first, &last) ==
                1) {
                out.links[out.linkCount++] = pl;
            } else if (out.linkCount > 0) {
                break; // left the box: cut where it first leaves
            }
        }
        if (out.linkCount == 0) continue;
        // Paths that differ only outside the box become equal once cut, and would otherwise be
        // scored twice.
        bool repeated = false;
        for (int32_t q = 0; q < r.clippedCount && !repeated; ++q)
            repeated = SamePath(&r.clipped[q], &out) == 1;
        if (!repeated) ++r.clippedCount;
    }
    return r.clippedCount;
}

void AddRematchCandidate(NavContext* nav, uint32_t linkWord, uint32_t cell, int32_t x, int32_t y,
                         int16_t heading, double distance, double score) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    RematchBlock& r = ctx->match.rematch;
    // Candidates beyond the last slot are dropped, whatever their score.
    if (r.candidateCount >= REMATCH_CANDIDATE_SLOTS) return;
    r.candidates[r.candidateCount++] =
        RematchCandidate{linkWord, cell, x, y, score, distance, heading};
}

// The lowest score wins, and of equal scores the first added. Returns 1 without moving anything
// when there are no candidates.
int32_t ChooseRematchCandidate(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return 1;
    const RematchBlock& r = ctx->match.rematch;
    int32_t best = -1;
    for (int32_t i = 0; i < r.candidateCount && i < REMATCH_CANDIDATE_SLOTS; ++i)
        if (best < 0 || r.candidates[i].score < r.candidates[best].score) best = i;
    if (best < 0) return 1;
    const RematchCandidate c = r.candidates[best];
    MoveCarOnto(nav, c.linkWord, c.cell, c.x, c.y, c.heading);
    // The filter takes the matched position and heading as they stand after the follow step, not
    // the candidate's own values, so this must come after MoveCarOnto.
    MoveFilterTo(ctx, ctx->matchedX, ctx->matchedY);
    ctx->filter.fusion.outHeading = ctx->matchedHeading;
    ctx->stepHeading = ctx->matchedHeading;
    return 0;
}

int32_t ComparePathsWithTrack(NavContext* nav, int32_t from) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return 1;
    const SensorHistory& h = ctx->filter.fusion.history;
    if (h.count <= 0 || from < 0) return 1;
    // The track, newest first; jumps of 1,000 units or more are left out.
    LinkPoint kept[SENSOR_HISTORY_SLOTS];
    int32_t k = 0;
    double length = 0.0;
    Box box{};
    for (int32_t i = h.count - 1; i >= from && i >= 0 && k < SENSOR_HISTORY_SLOTS; --i) {
        const LinkPoint p = SamplePoint(h.entries[i]);
        // The distance is measured from the last sample kept, so one stray sample is dropped and
        // the track goes on with the next. After a real gap, older samples stay out until one lies
        // within 1,000 units of the last kept.
        if (k > 0) {
            const double d = PlainDistance(kept[k - 1].x, kept[k - 1].y, p.x, p.y);
            if (d >= TRACK_JUMP) continue;
            length += d;
            box.Take(p);
        } else {
            box = Box{p.x, p.x, p.y, p.y};
        }
        kept[k++] = p;
    }
    // Only a partial track has to be 600 units long; with from 0 the whole history is compared
    // however short it is.
    if (length < SHORT_TRACK && from != 0) return 1;
    const Box wide = box.Widened(PATH_BOX_MARGIN);
    CollectPathsInBox(nav, wide.xmin, wide.xmax, wide.ymin, wide.ymax);
    RematchBlock& r = ctx->match.rematch;
    r.candidateCount = 0;
    // The candidate count has just been set to 0, so this returns 1 and the car stays where it is.
    if (r.clippedCount == 0) return ChooseRematchCandidate(nav);

    // The shape compare slides the track along the road: oldest first, its end the newest.
    LinkPoint track[SENSOR_HISTORY_SLOTS];
    for (int32_t i = 0; i < k; ++i)
        track[i] = kept[k - 1 - i];
    // Static buffers shared by all calls, so two calls must not run at the same time.
    static LinkPoint line[SHAPE_JOIN_POINTS];
    static int16_t owner[SHAPE_JOIN_POINTS];
    for (int32_t p = 0; p < r.clippedCount && p < PATH_SLOTS; ++p) {
        const ContinuityPath& path = r.clipped[p];
        const int32_t n = JoinPathPoints(&path, line, SHAPE_JOIN_POINTS, owner);
        int32_t first = -1, last = -1;
        if (n < 2 ||
            SegmentsInRect(n, line, wide.xmin, wide.ymin, wide.xmax, wide.ymax, &first, &last) != 1)
            continue;
        int32_t ex = 0, ey = 0;
        double shift = 0.0;
        const double score =
            ShapeMatchAlongTrack(nav, line + first, last - first + 1, track, k, &ex, &ey, &shift);
        // -1 means no score. It has to be dropped here, because the lowest score wins and -1 would
        // beat every real score of 0 or more.
        if (score == -1.0) continue;
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double d = 0.0;
        // The foot is taken on the whole joined line, not on the part from first to last, so that
        // the segment can index owner directly.
        if (ProjectOntoPolyline(nav, n, line, 0, n - 1, ex, ey, &fx, &fy, &segment, &kind, &d,
                                &inside) != 1)
            continue;
        const int32_t at = segment < n ? segment : n - 1;
        const PathLink& pl = path.links[owner[at]];
        // The candidate carries the step heading cut to whole degrees, not the heading of the
        // road.
        AddRematchCandidate(nav, LinkWordOf(pl), pl.cell, fx, fy,
                            int16_t(int32_t(ctx->stepHeading)), d, score);
    }
    return ChooseRematchCandidate(nav);
}

// Splits a line into nearly straight runs and returns how many were stored. Neighbouring pieces
// share their corner point: five points with a bend at index 2 give the pieces 0 to 2 and 2 to 4.
// When limit is reached, the rest of the line is left out.
int32_t CutIntoPieces(const LinkPoint* points, int32_t count, int32_t degrees, int16_t path,
                      StraightPiece* pieces, int32_t limit) {
    if (points == nullptr || pieces == nullptr || count < 2 || limit <= 0) return 0;
    int32_t n = 0;
    double sums[5] = {};
    int32_t inPiece = 0;
    StraightPiece piece{};
    // The sums use offsets from the first point in thousands of units, which keeps the squares
    // small: an offset of 5000 adds 25 rather than 25,000,000.
    const LinkPoint origin = points[0];
    auto add = [&](const LinkPoint& p) {
        const double x = (double(p.x) - origin.x) * 0.001, y = (double(p.y) - origin.y) * 0.001;
        sums[0] += x;
        sums[1] += y;
        sums[2] += x * x;
        sums[3] += x * y;
        sums[4] += y * y;
        ++inPiece;
    };
    // Reads point i + 1 as well, so i must not be the last point. Both uses keep to this: count is
    // at least 2, and i - 1 is followed by i.
    auto start = [&](int32_t i) {
        for (double& s : sums)
            s = 0.0;
        inPiece = 0;
        add(points[i]);
        add(points[i + 1]);
        piece = StraightPiece{int16_t(SegmentHeading(points[i], points[i + 1])),
                              path,
                              int16_t(i),
                              int16_t(i + 1),
                              points[i],
                              points[i + 1]};
    };
    start(0);
    for (int32_t i = 2; i < count; ++i) {
        const int32_t h2 = SegmentHeading(points[i - 1], points[i]);
        // A repeated point has no heading of its own and would otherwise look like a bend.
        if (Same(points[i - 1], points[i])) continue;
        if (WrappedDifference(piece.heading, h2) <= degrees) {
            add(points[i]);
            // The heading is fitted again over all points of the piece, so the next segment is
            // measured against the whole run and not just against the segment before it.
            piece.last = int16_t(i);
            piece.p1 = points[i];
            piece.heading = int16_t(RegressionHeading(inPiece, sums[0], sums[1], sums[2], sums[3],
                                                      sums[4], double(piece.p1.x) - piece.p0.x,
                                                      double(piece.p1.y) - piece.p0.y));
            continue;
        }
        pieces[n++] = piece;
        if (n >= limit) return n;
        start(i - 1);
    }
    // The piece still open is stored here. There is room for it, since the loop returns as soon as
    // limit is reached.
    pieces[n++] = piece;
    return n;
}

// With withHeading 0 only the filter's position is moved and its heading stays. A return of 1 can
// still leave ctx->match.paths overwritten.
int32_t ReMatchAlongHistory(NavContext* nav, int32_t withHeading) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return 1;
    MatchingBlock& m = ctx->match;
    const MatchedLinkHistory& hist = m.driven;
    const SensorHistory& sensors = ctx->filter.fusion.history;
    // The turn is summed over the whole sensor history and later compared with the turn of the
    // road from the start of each path.
    double trackTurn = 0.0;
    for (int32_t i = 0; i < sensors.count; ++i)
        trackTurn += sensors.entries[i].turn;
    const LinkPoint car = ctx->lastPosition;
    const Box box{car.x - HISTORY_BOX, car.x + HISTORY_BOX, car.y - HISTORY_BOX,
                  car.y + HISTORY_BOX};
    // A missing scale falls back to 1 so that the distances below do not divide by zero.
    const double ux = ctx->unitsPerMetreX > 0 ? ctx->unitsPerMetreX : 1;
    const double uy = ctx->unitsPerMetreY > 0 ? ctx->unitsPerMetreY : 1;
    auto metres = [&](const LinkPoint& a, const LinkPoint& b) {
        const double dx = (double(a.x) - b.x) / ux, dy = (double(a.y) - b.y) / uy;
        return std::sqrt(dx * dx + dy * dy);
    };
    // An entry that cannot be used, or yields no place, passes the search on to the next older
    // link; the first that yields a place ends it.
    for (int32_t e = hist.count - 1; e >= 0; --e) {
        const HistoryLink& entry = hist.entries[e];
        const LinkPoint p0{entry.x0, entry.y0}, p1{entry.x1, entry.y1};
        LinkPoint end{};
        uint16_t node = 0;
        // Finds the end by which the car leaves the link, and its node. Direction code 1 leaves by
        // the last point and code 2 by the first.
        if (entry.linkDirection == 1) {
            end = p1;
            node = entry.endNode;
        } else if (entry.linkDirection == 2) {
            end = p0;
            node = entry.startNode;
        } else if (entry.linkDirection == 0) {
            if (hist.count > 1) {
                if (e == 0) continue; // no older link to tell its ends apart
                const HistoryLink& older = hist.entries[e - 1];
                const LinkPoint q0{older.x0, older.y0}, q1{older.x1, older.y1};
                // A two-way link is left by the end it does not share with the older link: if p0
                // touches the older link, the car came in there and leaves by p1. When both ends
                // touch it, p1 is taken.
                const bool shares0 = Same(p0, q0) || Same(p0, q1);
                const bool shares1 = Same(p1, q0) || Same(p1, q1);
                if (!shares0 && !shares1) continue;
                end = shares0 ? p1 : p0;
                node = shares0 ? entry.endNode : entry.startNode;
            } else {
                // With a single driven link there is nothing to tell its ends apart, so the nearer
                // one is used, and only if both are within 80 m of the car.
                const double d0 = metres(p0, car), d1 = metres(p1, car);
                if (d0 > HISTORY_END_METRES || d1 > HISTORY_END_METRES) return 1;
                end = d0 <= d1 ? p0 : p1;
                node = d0 <= d1 ? entry.startNode : entry.endNode;
            }
        } else {
            continue;
        }
        const bool matched =
            entry.cellId == ctx->currentLink.cell && entry.linkIndex == ctx->currentLink.link;
        int32_t count = 0;
        // Paths are searched from the link's end only when the car is within 80 m of it. Farther
        // away, only the link the car is matched to is still considered, as a path of its own.
        if (metres(end, car) > HISTORY_END_METRES) {
            if (!matched) continue;
            // The matched link alone, clipped to the box.
            PathLink& pl = m.paths[0].links[0];
            PositionLinkRecord record;
            int32_t n = LINK_SHAPE_POINTS;
            if (ReadLinkForPositioning(int16_t(entry.linkIndex), entry.cellId, &record, 0,
                                       pl.points, &n) != 0 ||
                n <= 0)
                continue;
            pl.cell = entry.cellId;
            pl.link = entry.linkIndex;
            pl.startNode = record.startNode;
            pl.endNode = record.endNode;
            pl.pointCount = int16_t(n);
            pl.directionCode = uint8_t(LinkDirectionCode(record.attributes));
            // Traversal 0 follows the stored order of the points and 1 reverses it, as
            // JoinPathPoints reads it. The entered node below must be chosen by the same test.
            pl.traversal = uint8_t(entry.travelDirection == 1 ? 0 : 1);
            const uint16_t entered = entry.travelDirection == 1 ? entry.startNode : entry.endNode;
            ClipPathLinkToBox(&pl, int16_t(entered), box.xmin, box.ymin, box.xmax, box.ymax);
            m.paths[0].linkCount = 1;
            count = 1;
        } else {
            SearchContinuityPaths(nav, entry.cellId, entry.linkIndex, int16_t(node),
                                  end.x - HISTORY_PATH_BOX, end.x + HISTORY_PATH_BOX,
                                  end.y - HISTORY_PATH_BOX, end.y + HISTORY_PATH_BOX, -1, m.paths,
                                  &count);
        }
        // The count must be replaced together with the paths, or later readers would walk paths of
        // the previous search.
        m.pathCount = count;

        // The places along the paths where the road has turned as the track did.
        static LinkPoint line[SHAPE_JOIN_POINTS];
        static int16_t owner[SHAPE_JOIN_POINTS];
        StraightPiece pieces[HISTORY_PIECES];
        // point is an index on the joined line of its path, which is turned into a link through
        // owner once the best place is known.
        struct Place {
            double value;
            int32_t path;
            int32_t x, y;
            int32_t point;
            int16_t heading;
        } places[HISTORY_PLACES];
        int32_t placeCount = 0;
        for (int32_t p = 0; p < count && p < PATH_SLOTS; ++p) {
            const int32_t n = JoinPathPoints(&m.paths[p], line, SHAPE_JOIN_POINTS, nullptr);
            const int32_t pieceCount =
                CutIntoPieces(line, n, 5, int16_t(p), pieces, HISTORY_PIECES);
            // Starts at 0 for each path, so the first piece counts as not having turned yet.
            double turned = 0.0;
            for (int32_t q = 0; q < pieceCount && placeCount < HISTORY_PLACES; ++q) {
                // Signed as the gyro turns: a left turn is positive.
                if (q > 0) turned += HeadingDifference(pieces[q].heading, pieces[q - 1].heading);
                int32_t fx = 0, fy = 0;
                uint16_t segment = 0, kind = 0, inside = 0;
                double d = 0.0;
                // Only the points of this piece are offered, so the foot lies on the stretch whose
                // turn is being judged, while the indices still refer to the whole line.
                if (ProjectOntoPolyline(nav, n, line, pieces[q].first, pieces[q].last, car.x, car.y,
                                        &fx, &fy, &segment, &kind, &d, &inside) != 1)
                    continue;
                // One degree of turn weighs as much as four metres of distance: 10 degrees off at
                // 20 m gives 8 + 4 = 12, and so does 5 degrees off at 40 m, both a value of about
                // 0.083. The tiny last term prevents a division by zero at a perfect fit.
                const double value = 1.0 / (0.8 * std::fabs(turned - trackTurn) +
                                            0.2 * metres(LinkPoint{fx, fy}, car) + 1e-9);
                places[placeCount++] = Place{value, p, fx, fy, segment, pieces[q].heading};
            }
        }
        // Here the highest value wins, unlike the scores in ChooseRematchCandidate, where the
        // lowest does.
        int32_t best = -1;
        for (int32_t i = 0; i < placeCount; ++i)
            if (best < 0 || places[i].value > places[best].value) best = i;
        if (best < 0) continue;
        const Place& w = places[best];
        const ContinuityPath& path = m.paths[w.path];
        // Joined again because line now holds the last path tried, and the owners were not
        // recorded in the loop.
        const int32_t n = JoinPathPoints(&path, line, SHAPE_JOIN_POINTS, owner);
        const int32_t at = w.point < n ? w.point : n - 1;
        if (at < 0) continue;
        const PathLink& pl = path.links[owner[at]];
        MoveCarOnto(nav, LinkWordOf(pl), pl.cell, w.x, w.y, w.heading);
        // Read after the car has been moved, so that the filter continues from the vehicle's
        // position after publishing and not from the raw foot.
        const VehicleState* v = Vehicle(nav);
        MoveFilterTo(ctx, v->x, v->y);
        if (withHeading != 0) {
            ctx->filter.fusion.outHeading = v->heading;
            ctx->stepHeading = v->heading;
        }
        return 0;
    }
    return 1;
}
