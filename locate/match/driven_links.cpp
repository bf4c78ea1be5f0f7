/*
 * Compares how far the recent sensor track turned with how far the matched road turns, and
 * corrects the match or the step position from the outcome. RecordMatchedLink feeds a chain of
 * matched links; RoadTurnAlongTrack uses it to find the link before the current one, joins both
 * shapes and measures the bend under the newest samples. CheckTrackTurn picks a correction by the
 * size of the summed turn. The history's mark separates samples already dealt with from new ones.
 * File-level variables carry state between calls whichever context is passed, so
 * ResetTrackTurnState must run for a new engine.
 */
#include "locate/match/driven_links.h"

#include "core/navcontext.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/match_states.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "locate/match/match_round.h"
#include "locate/match/track_rematch.h"
#include "mapdb/road_topology.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int32_t NODE_LINKS = 100;

// 1 while the limits stand at 90 and 4000. CheckTrackTurn then sums the turn over all samples
// since the mark and skips its two small-turn branches.
uint32_t g_WidenedMatching = 0;
int32_t g_LastResyncX = 0;
int32_t g_LastResyncY = 0;

PositioningContext* Context(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

bool SameDrivenPoint(const LinkPoint& a, const LinkPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// Node numbers count within a cell only: across a cell border two links meet by their points.
bool Joined(const HistoryLink& a, const HistoryLink& b) {
    if (a.cellId == b.cellId && (a.startNode == b.startNode || a.startNode == b.endNode ||
                                 a.endNode == b.startNode || a.endNode == b.endNode))
        return true;
    const LinkPoint a0{a.x0, a.y0}, a1{a.x1, a.y1}, b0{b.x0, b.y0}, b1{b.x1, b.y1};
    return SameDrivenPoint(a0, b0) || SameDrivenPoint(a0, b1) || SameDrivenPoint(a1, b0) ||
           SameDrivenPoint(a1, b1);
}

// A usable link with its shape: readable, with points, direction code 0..2.
bool ReadShaped(uint32_t cell, uint16_t link, PositionLinkRecord* record, LinkPoint* shape,
                int32_t* count) {
    *count = LINK_SHAPE_POINTS;
    return ReadLinkForPositioning(int16_t(link), cell, record, 0, shape, count) == 0 &&
           *count > 0 && LinkDirectionCode(record->attributes) <= 2;
}

// A usable link as a path link, reversed when it must be driven from its end point to reach
// the joint (intoJoint) or to leave it.
bool FillPathLink(uint32_t cell, uint16_t link, const LinkPoint& joint, bool intoJoint,
                  PathLink* pl) {
    PositionLinkRecord record;
    int32_t count = 0;
    if (!ReadShaped(cell, link, &record, pl->points, &count)) return false;
    pl->cell = cell;
    pl->link = link;
    pl->startNode = record.startNode;
    pl->endNode = record.endNode;
    pl->pointCount = int16_t(count);
    pl->directionCode = uint8_t(LinkDirectionCode(record.attributes));
    // 1 means driven from the last point to the first. For points A to B with the joint at B, a
    // link into the joint gets 0, as A is not the joint, and a link away from it gets 1.
    pl->traversal = uint8_t(intoJoint ? SameDrivenPoint(pl->points[0], joint)
                                      : SameDrivenPoint(pl->points[count - 1], joint));
    pl->length = 0;
    return true;
}

// Signed sum over the newest samples, back to the mark or up to limit of them, so opposite turns
// cancel: 20 and -20 give 0.
double TurnSum(const SensorHistory& h, int32_t limit) {
    double t = 0.0;
    for (int32_t i = h.count - 1, used = 0; i >= h.mark && i >= 0 && used < limit; --i, ++used)
        t += h.entries[i].turn;
    return t;
}

double EntryDistance(const SensorHistoryEntry& a, const SensorHistoryEntry& b) {
    return PlainDistance(a.x, a.y, b.x, b.y);
}

// The older of the newest two consecutive samples that hardly turned, walking back to the
// mark; D (when asked) sums the distance walked. from keeps its value when there is none.
void FindCalmPair(const SensorHistory& h, int32_t* from, double* walked) {
    int32_t calm = 0;
    for (int32_t i = h.count - 1; i >= h.mark && i >= 0; --i) {
        if (walked != nullptr && i < h.count - 1)
            *walked += EntryDistance(h.entries[i], h.entries[i + 1]);
        if (std::fabs(h.entries[i].turn) < 2.0) {
            if (++calm >= 2) {
                *from = i;
                return;
            }
        } else {
            calm = 0;
        }
    }
}

// At least five samples to re-match over; never before the first.
void KeepFiveSamples(const SensorHistory& h, int32_t* from) {
    // With 12 samples and from at 9 only 3 would be left, so from moves back to 7; with 3 samples
    // it becomes 0.
    if (h.count - *from < 5) *from = h.count - 5 > 0 ? h.count - 5 : 0;
}

// The filter's position and velocity from the step position, both filter records.
void RebuildFilterVelocity(PositioningContext* ctx) {
    const double v = ctx->stepSpeed * 0.0002777777777777778;
    const double h = ctx->stepHeading * 0.017453292519944003;
    // Heading 0 puts the whole speed into x, as cos is 1 and sin 0. Both records get the same
    // motion so that they cannot disagree.
    for (FusionFilter* f : {&ctx->filter.fusion.linear, &ctx->filter.fusion.backup}) {
        f->x.m[0] = ctx->stepX;
        f->x.m[1] = ctx->unitsPerMetreX * std::cos(h) * v;
        f->x.m[3] = ctx->stepY;
        f->x.m[4] = ctx->unitsPerMetreY * std::sin(h) * v;
    }
}

void SetTolerances(PositioningContext* ctx, int16_t heading, int16_t distance, uint32_t widened) {
    ctx->headingLimit = heading;
    ctx->maxMatchDistance = distance;
    g_WidenedMatching = widened;
}

} // namespace

void ResetTrackTurnState() {
    g_WidenedMatching = 0;
    g_LastResyncX = 0;
    g_LastResyncY = 0;
}

int32_t TrackTurnWidened() {
    return int32_t(g_WidenedMatching);
}

void RecordMatchedLink(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    MatchedLinkHistory& h = ctx->match.driven;
    const LinkSlot cur = ctx->currentLink;
    // Only the newest entry is compared, so a link driven again after others gets a second entry.
    if (h.count > 0 && h.entries[h.count - 1].linkIndex == cur.link &&
        h.entries[h.count - 1].cellId == cur.cell)
        return;
    PositionLinkRecord record;
    LinkPoint shape[LINK_SHAPE_POINTS];
    int32_t count = LINK_SHAPE_POINTS;
    if (ReadLinkForPositioning(int16_t(cur.link), cur.cell, &record, 0, shape, &count) != 0 ||
        count <= 0)
        return;
    if (h.count >= DRIVEN_LINK_SLOTS) {
        for (int32_t i = 1; i < DRIVEN_LINK_SLOTS; ++i)
            h.entries[i - 1] = h.entries[i];
        h.count = DRIVEN_LINK_SLOTS - 1;
    }
    HistoryLink& e = h.entries[h.count++];
    e.cellId = cur.cell;
    e.linkIndex = cur.link;
    e.startNode = uint16_t(record.startNode);
    e.endNode = uint16_t(record.endNode);
    e.linkDirection = uint8_t(LinkDirectionCode(record.attributes));
    e.travelDirection = uint8_t(ctx->alongLinkDirection == 1 ? 1 : 0);
    e.x0 = shape[0].x;
    e.y0 = shape[0].y;
    e.x1 = shape[count - 1].x;
    e.y1 = shape[count - 1].y;
    // Older pairs passed this test when they were added, so a gap shows at the newest pair. With 4
    // entries and a gap before the last, i is 3, kept is 1 and the new link alone moves to the
    // front.
    for (int32_t i = h.count - 1; i >= 1; --i) {
        if (Joined(h.entries[i], h.entries[i - 1])) continue;
        const int32_t kept = h.count - i;
        for (int32_t k = 0; k < kept; ++k)
            h.entries[k] = h.entries[i + k];
        h.count = int16_t(kept);
        break;
    }
}

int32_t FindLinkInHistory(NavContext* nav, uint32_t cellId, uint16_t linkIndex) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return -1;
    const MatchedLinkHistory& h = ctx->match.driven;
    for (int32_t i = 0; i < h.count && i < DRIVEN_LINK_SLOTS; ++i)
        if (h.entries[i].linkIndex == linkIndex && h.entries[i].cellId == cellId) return i;
    return -1;
}

bool EntryNodeOf(const HistoryLink& e, uint16_t* node, LinkPoint* point) {
    if (e.linkDirection == 1 || e.travelDirection == 1) {
        *node = e.startNode;
        *point = LinkPoint{e.x0, e.y0};
        return true;
    }
    if (e.linkDirection == 2 || e.travelDirection == 0) {
        *node = e.endNode;
        *point = LinkPoint{e.x1, e.y1};
        return true;
    }
    return false;
}

int32_t RoadTurnAlongTrack(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return -1;
    MatchingBlock& m = ctx->match;
    // The path table serves as work space here: its earlier paths are given up even when the
    // result is -1.
    m.pathCount = 0;
    const LinkSlot cur = ctx->currentLink;
    const int32_t k = FindLinkInHistory(nav, cur.cell, cur.link);
    if (k < 0) return -1;
    const HistoryLink& entry = m.driven.entries[k];
    uint16_t node = 0;
    LinkPoint joint{};
    if (!EntryNodeOf(entry, &node, &joint)) return -1;

    LinkRef atNode[NODE_LINKS];
    int32_t n = 0;
    if (GetLinksAtNode(int32_t(entry.cellId), node, NODE_LINKS, &n, atNode) != 0) n = 0;
    // Points into atNode. A link from the driven chain comes first, because the car was matched to
    // it before; the matched link also meets this node and has to be skipped.
    const LinkRef* previous = nullptr;
    for (int32_t i = 0; i < n && previous == nullptr; ++i) {
        const LinkRef& l = atNode[i];
        if (l.link == cur.link && l.cell == cur.cell) continue;
        if (FindLinkInHistory(nav, l.cell, l.link) >= 0) previous = &l;
    }
    // Failing that, the last one that leads into the matched link.
    for (int32_t j = n - 1; j >= 0 && previous == nullptr; --j) {
        const LinkRef& l = atNode[j];
        if (l.link == cur.link && l.cell == cur.cell) continue;
        if (LinksConnected(l.cell, l.link, cur.cell, cur.link, nullptr) == 1) previous = &l;
    }
    if (previous == nullptr) return -1;

    ContinuityPath& path = m.paths[0];
    path.linkCount = 0;
    // The previous link runs into the joint, the matched link away from it; by the joint's point,
    // as node numbers differ across a cell border.
    if (!FillPathLink(previous->cell, previous->link, joint, true, &path.links[0]) ||
        !FillPathLink(cur.cell, cur.link, joint, false, &path.links[1]))
        return -1;
    path.linkCount = 2;
    m.pathCount = 1;

    LinkPoint line[SHAPE_JOIN_POINTS];
    const int32_t points = JoinPathPoints(&path, line, SHAPE_JOIN_POINTS, nullptr);
    const SensorHistory& h = ctx->filter.fusion.history;
    int32_t first = -1, last = -1;
    for (int32_t i = h.count - 1, used = 0; i >= h.mark && i >= 0 && used < 4; --i, ++used) {
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double d = 0.0;
        if (ProjectOntoPolyline(nav, points, line, 0, points - 1, h.entries[i].x, h.entries[i].y,
                                &fx, &fy, &segment, &kind, &d, &inside) != 1)
            break;
        // The newest sample fixes the far end of the range; older ones only move the near end.
        // With 8 points and feet on segments 4, 3 and 2, last is 5 and first ends at 2. An older
        // sample that does not fit stops the walk, and the range found so far stands.
        if (used == 0) {
            if (inside == 0 && d > 300.0) break;
            last = segment + 1 < points - 1 ? segment + 1 : points - 1;
            first = segment;
        } else {
            if (inside == 0) break;
            first = segment;
        }
    }
    if (first < 0 || last < 0 || first >= last) return -1;
    if (last - first + 1 > 2) {
        // Differences are added before the absolute value is taken, so an S bend evens out: 20
        // then -15 gives 5. The first piece only supplies a direction to compare with.
        int32_t sum = 0, before = 0;
        for (int32_t i = first; i < last; ++i) {
            const int32_t dir =
                int32_t(AzimuthFromDelta(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y) *
                        POS_RAD_TO_DEG);
            if (i > first) sum += HeadingDifference(before, dir);
            before = dir;
        }
        return std::abs(sum);
    }
    // A single piece has no bend to measure. It counts as straight only when longer than 350: a
    // length of 400 gives 0, 200 gives -1.
    return PlainDistance(line[first].x, line[first].y, line[last].x, line[last].y) > 350.0 ? 0 : -1;
}

int32_t FindTurnStart(NavContext* nav, int32_t* from) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr || from == nullptr) return 0;
    const SensorHistory& h = ctx->filter.fusion.history;
    *from = h.mark;
    // With the mark at the oldest sample, or only a candidate matched, the start is the mark
    // itself and no calm place is looked for.
    if (h.mark == 0 || ctx->matchState == MATCH_CANDIDATE) return 1;
    const double t = TurnSum(h, 2);
    if (std::fabs(t) >= 5.0) {
        double walked = 0.0;
        FindCalmPair(h, from, &walked);
        // from may already have moved when the answer is 0, so a caller can use it only after a 1.
        if (walked < 2500.0) return 0;
        KeepFiveSamples(h, from);
        return 1;
    }
    FindCalmPair(h, from, nullptr);
    KeepFiveSamples(h, from);
    // The start must also lie at least 1500 back along the track. This walk may pass the mark, and
    // the older start wins: a calm pair at 14 and 1500 reached at 9 give 9.
    double walked = 0.0;
    int32_t j = -1;
    for (int32_t i = h.count - 2; i >= 0; --i) {
        walked += EntryDistance(h.entries[i], h.entries[i + 1]);
        if (walked >= 1500.0) {
            j = i;
            break;
        }
    }
    if (j < 0) return 0;
    if (j < *from) *from = j;
    return 1;
}

void CheckTrackTurn(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    SensorHistory& h = ctx->filter.fusion.history;
    const int32_t n = h.count, s = h.mark;
    if (n <= 0) return;
    // Normally the newest five samples decide. Once widened, the turn adds up from the mark, so a
    // long bend does not slide out of the window.
    const double t = TurnSum(h, g_WidenedMatching == 1 ? n : 5);
    const bool enough = n - s >= 5;
    const bool widened = g_WidenedMatching == 1;
    if (std::fabs(t) >= 30.0 && enough) {
        int32_t from = 0;
        if (FindTurnStart(nav, &from) == 1) {
            if (ReMatchAroundTrack(nav, from) == 0) {
                // The samples up to here are used up; without this the same turn would set off
                // another re-match on the next call.
                h.mark = int16_t(n);
                SetTolerances(ctx, 45, 2000, 0);
            } else if (s == 0 || ctx->matchState == MATCH_CANDIDATE) {
                // The re-match already began at the mark in these cases, so the normal limits
                // return. After other failures limits and mark stay, and the same turn can be
                // tried again.
                SetTolerances(ctx, 45, 2000, 0);
            }
        } else {
            // The start cannot be placed yet: the limits open, and the mark stays so that a later
            // call still has these samples.
            SetTolerances(ctx, 90, 4000, 1);
        }
    } else if (std::fabs(t) < 5.0 && enough && !widened) {
        // -1 means the road could not be judged and must not pass as a turn. A straight road, 0,
        // against a track turn of 3 differs by 3 and agrees.
        const int32_t r = RoadTurnAlongTrack(nav);
        if (r != -1 && std::fabs(r - t) < 5.0) {
            const bool resynced = g_LastResyncX != 0 || g_LastResyncY != 0;
            const bool near = resynced && std::abs(ctx->matchedX - g_LastResyncX) < 300 &&
                              std::abs(ctx->matchedY - g_LastResyncY) < 300;
            // Stored before the near test takes effect, so the next call compares with this point
            // even when nothing is moved now.
            g_LastResyncX = ctx->matchedX;
            g_LastResyncY = ctx->matchedY;
            // Leaves the mark, the step position and the filters alone, so a car that hardly moves
            // is not pulled onto the matched point again and again.
            if (near) return;
            const int32_t d = HeadingDifference(int32_t(ctx->stepHeading), ctx->matchedHeading);
            ctx->stepX = ctx->matchedX;
            ctx->stepY = ctx->matchedY;
            if (std::abs(d) >= 5 && ctx->matchState == MATCH_ON_ROAD)
                ctx->stepHeading = ctx->matchedHeading;
            h.mark = int16_t(n);
        }
    } else if (std::fabs(t) < 10.0 && enough && !widened) {
        // Reached with a turn from 5 to below 10. Position and heading are corrected
        // independently, and the mark stops one short of the end, so the newest sample still
        // counts in the next sum.
        MatchResult k{};
        if (FindTrackResult(nav, &k) >= 0) {
            if (k.distance >= 600.0) {
                ctx->stepX = ctx->matchedX;
                ctx->stepY = ctx->matchedY;
                h.mark = int16_t(n - 1);
            }
            if (k.headingDiff >= 10) {
                ctx->stepHeading = ctx->matchedHeading;
                h.mark = int16_t(n - 1);
            }
        }
    }
    // Runs even when no branch corrected anything, so both filter records take the step position;
    // only the early returns skip it.
    RebuildFilterVelocity(ctx);
}
