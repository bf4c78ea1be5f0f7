/*
 * Runs one matching step for the state the car is in and moves the matched position accordingly. A
 * step fills nearLinks around the step position, cuts those links into match.pieces, lets
 * MatchRound score the pieces into match.results and takes the index ChooseMatchResult returns. A
 * result names its piece, and a piece names its nearLinks slot, so the three arrays belong
 * together: refilling one makes indexes into the others stale until a new round has run. Adoption
 * goes in order: the position first, then the snapshot that records it, then the current link. The
 * services for the final stage reuse the same arrays and overwrite what the round left there.
 */
#include "locate/engine/match_states.h"

#include "core/navcontext.h"
#include "locate/engine/junctions.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "locate/engine/track_rings.h"
#include "locate/match/candidate_score.h"
#include "locate/match/link_history.h"
#include "locate/match/match_choice.h"
#include "locate/match/match_round.h"
#include "locate/match/route_membership.h"
#include "mapdb/road_topology.h"

#include <cmath>

namespace {

// Compared after the increment, so two misses in a row are tolerated and the third one acts.
constexpr int32_t FAILED_ROUND_LIMIT = 3;
// Room for the links at one node.
constexpr int32_t NODE_LINKS = 16;

// Null for a missing nav or one without a positioning block. The exported functions go through
// here first; the helpers below dereference nav->positioning directly and may be called only after
// that check.
PositioningContext* StatesContext(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

// The links within half of the step position into nearLinks, fresh (no direction preset);
// false on an error or when there is none.
bool LinksNearStep(PositioningContext* ctx, int32_t half, int32_t max, int32_t at = 0) {
    int32_t count = 0;
    // A count above max is treated as a failure, so the loop below cannot run past the room the
    // caller granted. On failure nearLinkCount falls back to at, which keeps the entries that
    // stood before it.
    if (FindLinksNearPoint(ctx->stepX, ctx->stepY, half, max, &count, ctx->nearLinks + at) != 0 ||
        count <= 0 || count > max) {
        ctx->nearLinkCount = at;
        return false;
    }
    // Starts at at, not 0, so that directions preset on earlier entries survive.
    for (int32_t i = at; i < at + count; ++i)
        ctx->nearLinks[i].direction = 0;
    ctx->nearLinkCount = at + count;
    return true;
}

// The box is a square with side 2 * half: at stepX 5000 a half of 100 searches 4900 to 5100. The
// pieces of the previous call are discarded, so a second call with a wider half replaces them
// rather than adding to them.
void PiecesAroundStep(NavContext* nav, int32_t half) {
    const PositioningContext* ctx = nav->positioning;
    CollectLinkPieces(nav, ctx->stepX - half, ctx->stepY - half, ctx->stepX + half,
                      ctx->stepY + half);
}

void PlaceStepOffRoad(NavContext* nav) {
    PositioningContext* ctx = nav->positioning;
    PlaceOffRoad(nav, ctx->stepX, ctx->stepY, int32_t(ctx->stepHeading));
}

// All ones in both fields stands for no preferred link; AdoptSlot puts a real one there.
void ForgetPreferred(PositioningContext* ctx) {
    ctx->preferredCell = 0xFFFFFFFFu;
    ctx->preferredLink = 0xFFFF;
}

// The link a result's piece belongs to: its nearLinks slot, or the current link when the piece
// has none.
LinkSlot LinkOfResult(const PositioningContext* ctx, int32_t j) {
    LinkSlot slot{};
    if (ResultLink(ctx, j, &slot)) return slot;
    return ctx->currentLink;
}

// The lower bound matters because -1 is the usual "no result" index here. The upper one is the
// filled part of the array as well as its size: with lastResultIndex 2, only 0 to 2 pass.
bool ValidResult(const PositioningContext* ctx, int32_t j) {
    return j >= 0 && j <= ctx->lastResultIndex && j < RESULT_SLOTS;
}

// Unlike LinkOfResult there is no fallback to the current link: a result whose piece has no slot
// leaves the preference as it was.
void AdoptSlot(NavContext* nav, int32_t j) {
    PositioningContext* ctx = nav->positioning;
    LinkSlot slot{};
    if (!ResultLink(ctx, j, &slot)) return;
    ctx->preferredCell = slot.cell;
    ctx->preferredLink = slot.link;
}

// A result without a slot keeps the current link loaded, which is the link LinkOfResult would name
// for it.
void LoadResultLink(NavContext* nav, int32_t j) {
    LinkSlot slot{};
    if (ResultLink(nav->positioning, j, &slot)) LoadCurrentLinkShape(nav, &slot);
}

// The confirmed road: the state follows it from now on.
void ConfirmRoad(PositioningContext* ctx) {
    // Misses counted while searching do not count against the road just confirmed.
    ctx->failedRounds = 0;
    ctx->match.originCount = 0;
    ctx->waitRounds = 0;
    ctx->matchState = MATCH_ON_ROAD;
    // Callers compare this counter with roundsToConfirm before coming here, so a later
    // confirmation has to earn its rounds again.
    ctx->continuityCount = 0;
    ForgetPreferred(ctx);
}

// count goes in as the capacity of shape and comes back as the number of points. True guarantees
// at least one point, so callers may index count - 1; one that needs a real segment must still
// test for two.
bool ReadWithShape(const LinkSlot& slot, PositionLinkRecord* record, LinkPoint* shape,
                   int32_t* count) {
    *count = LINK_SHAPE_POINTS;
    return ReadLinkForPositioning(int16_t(slot.link), slot.cell, record, 0, shape, count) == 0 &&
           *count > 0;
}

// Stores the exact coordinates of a shape end. JunctionStep and AddTwinEndLinks later compare them
// for equality with a link's ends to tell which end is the junction, so a rounded or projected
// point would not be recognised. The cell of the node is set separately by the caller.
void SetEntryEnd(PositioningContext* ctx, int16_t node, const LinkPoint& p) {
    ctx->match.entryNode = uint16_t(node);
    ctx->match.entryX = p.x;
    ctx->match.entryY = p.y;
}

// The newest point of the ring the positioning mode fits its heading on.
LinkPoint RecentTrackPoint(NavContext* nav) {
    PositioningContext* ctx = nav->positioning;
    // Starts as the step position, so an empty ring gives a distance of 0 to the step and cannot
    // by itself make the road count as lost.
    LinkPoint p{ctx->stepX, ctx->stepY};
    if (ctx->trackSource == 1) {
        if (ctx->trackRingNewest >= 0) GetGpsTrackPoint(nav, ctx->trackRingNewest, &p.x, &p.y);
    } else if (ctx->trackSource == 5) {
        if (ctx->deadReckonedRingNewest >= 0)
            GetDeadReckonedPoint(nav, ctx->deadReckonedRingNewest, &p.x, &p.y);
    } else if (ctx->sensorRingNewest >= 0) {
        GetSensorTrackPoint(nav, ctx->sensorRingNewest, &p.x, &p.y);
    }
    return p;
}

// How far the car moved with the last point of the ring the positioning mode fits its heading
// on: a car still crawling through the junction stays there however far its fit reaches back.
double LastTrackDisplacement(NavContext* nav) {
    const PositioningContext* ctx = nav->positioning;
    const int32_t newest = ctx->trackSource == 1   ? ctx->trackRingNewest
                           : ctx->trackSource == 5 ? ctx->deadReckonedRingNewest
                                                   : ctx->sensorRingNewest;
    // Two points are needed. Fewer give 0, which JunctionStep reads as a car that has hardly moved
    // and may stay in the junction.
    if (newest < 1) return 0.0;
    // The getter must be chosen by the same trackSource cases as the index above, otherwise an
    // index of one ring would be used to read another.
    void (*get)(NavContext*, int32_t, int32_t*, int32_t*) = ctx->trackSource == 1 ? GetGpsTrackPoint
                                                            : ctx->trackSource == 5
                                                                ? GetDeadReckonedPoint
                                                                : GetSensorTrackPoint;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    get(nav, newest - 1, &x0, &y0);
    get(nav, newest, &x1, &y1);
    return PlainDistance(x0, y0, x1, y1);
}

// The score a result of the matched road gets in the final stage's questions.
double TrackScore(const PositioningContext* ctx, double distance, int32_t headingDiff) {
    // Mean map units per metre over both axes, which turns the distance into metres: 3 and 5 give
    // 4, so 80 units count as 20 m. The guard below keeps the division valid when the scale is not
    // set.
    int32_t u = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) >> 1;
    if (u <= 0) u = 1;
    // The 10 keeps the divisor above zero and caps the distance term at a tenth of its weight; at
    // 20 m it is distanceWeight / 30. The cosine gives the full heading weight at 0 degrees, half
    // at 60 and nothing at 90. Both callers run SetMatchWeights just before.
    return ctx->distanceWeight / (distance / double(u) + 10.0) +
           ctx->headingWeight * std::cos(double(headingDiff) * 0.017453292519944003);
}

// Compares identity only; the direction and code of the slot play no part.
bool OnCurrentLink(const PositioningContext* ctx, const LinkSlot& s) {
    return s.link == ctx->currentLink.link && s.cell == ctx->currentLink.cell;
}

// The failed rounds of state 8 ran out without a result: the car reaches a junction at a
// near end of its link, moves along it, or the road is lost.
int32_t FollowWithoutResult(NavContext* nav, int32_t remembered) {
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    PositionLinkRecord record;
    LinkPoint shape[LINK_SHAPE_POINTS];
    int32_t count = 0;
    // An unreadable link ends the step before failedRounds is raised, so it does not count as a
    // miss.
    if (!ReadWithShape(ctx->currentLink, &record, shape, &count)) return 1;
    const LinkPoint first = shape[0], last = shape[count - 1];
    const double d1 = PlainDistance(ctx->stepX, ctx->stepY, first.x, first.y);
    const double d2 = PlainDistance(ctx->stepX, ctx->stepY, last.x, last.y);
    const bool near1 = d1 < ctx->nearEndRadius, near2 = d2 < ctx->nearEndRadius;
    // Within the matching distance of a node the car that no longer fits its link took another
    // branch there: the fix's error carried it past the node along the branch it did not take,
    // or along the link it left.
    const bool nearer1 = d1 <= d2;
    // Applies only when neither end is within nearEndRadius. With a radius of 10 and a
    // maxMatchDistance of 30, distances of 25 and 80 to the ends make the first end the node that
    // was reached.
    const bool nodeNear = !near1 && !near2 && (nearer1 ? d1 : d2) <= ctx->maxMatchDistance;
    // At an end of its link the car that no longer fits the link has turned into the junction:
    // waiting for more failed rounds would only hold it on the link it left.
    if (++ctx->failedRounds < FAILED_ROUND_LIMIT && !near1 && !near2 && !nodeNear) return 1;
    // The failed round may have left this at -1. The count from before the round is put back so
    // that ValidResult can accept the snapshot's index below.
    ctx->lastResultIndex = remembered;
    ctx->trackedSteps = 0;
    m.entryCell = ctx->currentLink.cell;
    if (near1 || near2 || nodeNear) {
        bool atStart = nodeNear ? nearer1 : near1 && !near2;
        // On a short link both ends can be near, and distance no longer tells which one the car
        // reached. The direction of the snapshot's result decides: 1 runs along the shape and so
        // leaves at its last point; another direction, or no valid result, takes the first.
        if (near1 && near2) {
            const int32_t s = m.snapshot.result;
            atStart = !(ValidResult(ctx, s) && m.results[s].direction == 1);
        }
        if (atStart)
            SetEntryEnd(ctx, record.startNode, first);
        else
            SetEntryEnd(ctx, record.endNode, last);
        ctx->matchState = MATCH_AT_JUNCTION;
        ctx->failedRounds = 0;
        return 0;
    }
    const LinkPoint track = RecentTrackPoint(nav);
    // Two signs of a lost road: the step has drifted from the recent track, or it is too far from
    // the point stored when a result was last adopted.
    if ((PlainDistance(ctx->stepX, ctx->stepY, track.x, track.y) > ctx->trackDeviation &&
         ctx->failedRounds > 2) ||
        PlainDistance(ctx->stepX, ctx->stepY, m.snapshot.x, m.snapshot.y) >
            ctx->snapshotDeviation) {
        ctx->matchState = MATCH_LOST;
        ctx->failedRounds = 0;
        return 0;
    }
    // The snapshot's piece was cut in an earlier round; the matched link's whole shape holds
    // it, whatever the pieces of this round are.
    int32_t fx = 0, fy = 0;
    uint16_t segment = 0, kind = 0, inside = 0;
    double distance = 0.0;
    if (ProjectOntoPolyline(nav, count, shape, 0, count - 1, ctx->stepX, ctx->stepY, &fx, &fy,
                            &segment, &kind, &distance, &inside) != 1)
        return 1;
    if (distance > ctx->maxMatchDistance && ctx->failedRounds > 2) {
        ctx->matchState = MATCH_LOST;
        ctx->failedRounds = 0;
        return 0;
    }
    // Only the position fields are refreshed; the direction, score and route side of the
    // snapshot's result stay as the last good round set them.
    const int32_t s = m.snapshot.result;
    if (ValidResult(ctx, s)) {
        MatchResult& r = m.results[s];
        r.segment = int16_t(segment);
        r.projectionKind = int16_t(kind);
        r.footX = fx;
        r.footY = fy;
    }
    // failedRounds is left at its value, so the next miss gets past the waiting test at once and
    // moves the point again instead of freezing it for two more rounds.
    MoveMatchedPoint(nav, segment, fx, fy);
    return 0;
}

// A road drawn twice: a link leaving the node the car entered its link from, whose far end
// lies within the matching distance of that link and of the car. The fixes cannot tell the two
// apart while they run together (a few metres apart, under the receiver's drift); where they
// part, the car that fits no branch at its own link's end took one at the twin's: those
// branches join the round. Appended to nearLinks (fresh, no direction preset); false when the
// car's link has no twin.
bool AddTwinEndLinks(NavContext* nav) {
    PositioningContext* ctx = nav->positioning;
    const MatchingBlock& m = ctx->match;
    PositionLinkRecord record;
    LinkPoint shape[LINK_SHAPE_POINTS];
    int32_t count = 0;
    if (!ReadWithShape(ctx->currentLink, &record, shape, &count) || count < 2) return false;
    const LinkPoint first = shape[0], last = shape[count - 1];
    int16_t from = 0;
    LinkPoint fromPoint{};
    // The junction is the end the car is heading for, so the node it came from is the opposite
    // one. A link whose ends match neither way has no known starting node, and no twin can be
    // looked for.
    if (m.entryX == last.x && m.entryY == last.y) {
        from = record.startNode;
        fromPoint = first;
    } else if (m.entryX == first.x && m.entryY == first.y) {
        from = record.endNode;
        fromPoint = last;
    } else {
        return false;
    }
    LinkSlot atNode[NODE_LINKS];
    int32_t n = 0;
    if (GetLinksAtNode(int32_t(ctx->currentLink.cell), from, NODE_LINKS, &n, atNode) != 0)
        return false;
    bool added = false;
    for (int32_t i = 0; i < n && i < NODE_LINKS; ++i) {
        const LinkSlot t = atNode[i];
        if (t.cell == ctx->currentLink.cell && t.link == ctx->currentLink.link) continue;
        LinkEnds e;
        if (!ReadUsableLinkEnds(t.cell, t.link, &e)) continue;
        // Node links may be drawn in either sense. Comparing the first point with the shared node
        // tells which end is the far one.
        const bool leaves = e.first.x == fromPoint.x && e.first.y == fromPoint.y;
        const LinkPoint far = leaves ? e.last : e.first;
        const int16_t farNode = leaves ? e.endNode : e.startNode;
        // A link that ends at the junction itself does not part from the car's link, so it offers
        // no other set of branches.
        if (far.x == m.entryX && far.y == m.entryY) continue;
        // Both distances must hold. With a maxMatchDistance of 30, a far end 20 from the car and 8
        // from its link qualifies, while one 35 from the car is skipped before the costlier
        // projection.
        if (PlainDistance(ctx->stepX, ctx->stepY, far.x, far.y) > ctx->maxMatchDistance) continue;
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double apart = 0.0;
        if (ProjectOntoPolyline(nav, count, shape, 0, count - 1, far.x, far.y, &fx, &fy, &segment,
                                &kind, &apart, &inside) != 1 ||
            apart > ctx->maxMatchDistance)
            continue;
        int32_t k = 0;
        LinkSlot beyond[NODE_LINKS];
        if (GetLinksAtNode(int32_t(t.cell), farNode, NODE_LINKS, &k, beyond) != 0) continue;
        // The bound on nearLinkCount is tested before each append, since the list may already be
        // nearly full of branches and nearby links.
        for (int32_t j = 0; j < k && j < NODE_LINKS && ctx->nearLinkCount < NEAR_LINK_SLOTS; ++j) {
            LinkSlot l = beyond[j];
            l.direction = 0;
            ctx->nearLinks[ctx->nearLinkCount++] = l;
            added = true;
        }
    }
    // The links at the far node can include the twin itself or links the list already holds.
    if (added) DedupeLinkSlots(&ctx->nearLinkCount, ctx->nearLinks);
    return added;
}

// A branch whose foot lies on the junction's node has not been entered: the car is still
// on the link it came on (shown there, also for guidance, until it is past the node), when
// the round holds a result on that link.
int32_t ApproachResult(const PositioningContext* ctx, int32_t j) {
    if (OnCurrentLink(ctx, LinkOfResult(ctx, j))) return j;
    // Takes the highest score among the results on the current link, the earlier one on a tie, and
    // falls back to j when the round has none there.
    int32_t best = -1;
    for (int32_t i = 0; i <= ctx->lastResultIndex && i < RESULT_SLOTS; ++i)
        if (OnCurrentLink(ctx, LinkOfResult(ctx, i)) &&
            (best < 0 || ctx->match.results[i].score > ctx->match.results[best].score))
            best = i;
    return best >= 0 ? best : j;
}

} // namespace

void TrackFromResult(NavContext* nav, int32_t j) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr || !ValidResult(ctx, j)) return;
    const MatchResult& r = ctx->match.results[j];
    // The piece index is only meaningful while pieces still holds the round that produced the
    // results, so adoption has to happen before the pieces are collected again.
    if (r.piece < 0 || r.piece >= PIECE_SLOTS) return;
    const LinkPiece& piece = ctx->match.pieces[r.piece];
    const LinkSlot slot = LinkOfResult(ctx, j);
    PositionLinkRecord record;
    // An unreadable link adopts nothing: no read code is ever published as a link.
    if (ReadLinkForPositioning(int16_t(slot.link), slot.cell, &record, 0, nullptr, nullptr) != 0)
        return;
    // A piece's heading follows the shape, so travel against it adds half a turn: 300 becomes 480,
    // which normalises to 120.
    const int32_t heading =
        r.direction == 1 ? piece.heading : NormalizeHeading(int16_t(piece.heading + 180));
    // A result with routeSide -1 gets 48, the value AcquireRoadStep also uses for a merely nearest
    // road; others get 16. The cast below turns -1 into 65535, the same marker passed there.
    const int32_t quality = r.routeSide == -1 ? 48 : 16;
    UpdateMatchedTrack(nav, record.link, record.linkLevel2, r.segment, r.direction,
                       uint16_t(r.routeSide), quality, heading, r.footX, r.footY, record.cell,
                       int32_t(LinkClassNibble(record.attributes)));
}

// Call it after TrackFromResult, as is done here throughout, so that it stores the point just
// adopted. FollowWithoutResult later measures the drift from this point and updates the result
// with this index.
void SnapshotMatch(NavContext* nav, int32_t j) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr) return;
    ctx->match.snapshot = MatchSnapshot{ctx->trackRingNewest,  ctx->deadReckonedRingNewest,
                                        ctx->sensorRingNewest, j,
                                        ctx->matchedX,         ctx->matchedY};
}

int32_t AcquireRoadStep(NavContext* nav) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr) return 1;
    // With no link in reach there is nothing to score, so the car is placed off road at once,
    // without the waiting rounds used further down.
    if (!LinksNearStep(ctx, ctx->searchRadius, NEAR_LINK_SLOTS)) {
        PlaceStepOffRoad(nav);
        return 1;
    }
    PiecesAroundStep(nav, ctx->searchRadius);
    if (MatchRound(nav) != 0 && ctx->lastResultIndex >= 0) {
        ctx->waitRounds = 0;
        const int32_t j = ChooseMatchResult(nav);
        if (j < 0) return 1;
        TrackFromResult(nav, j);
        SnapshotMatch(nav, j);
        LoadResultLink(nav, j);
        // Tested after the link has been loaded, because the follow state works from the current
        // link from the next step on.
        if (ctx->continuityCount >= ctx->roundsToConfirm) ConfirmRoad(ctx);
        return 0;
    }
    int32_t fx = 0, fy = 0, link = -1, level2 = -1, segment = -1, along = 0, side = 0, cls = -1;
    uint32_t cell = 0;
    if (NearestPieceWithin(nav, ctx->stepX, ctx->stepY, &fx, &fy, &link, &level2, &segment, &along,
                           &side, &cell, &cls) != 0 &&
        ctx->matchState == MATCH_ACQUIRING) {
        // No result fitted, but while acquiring a nearby road is still shown. The car's own
        // heading is passed instead of the road's, and no snapshot is taken, so nothing later
        // builds on this guess.
        UpdateMatchedTrack(nav, link, level2, segment, 1, 65535, 48, int32_t(ctx->stepHeading), fx,
                           fy, cell, cls);
        return 0;
    }
    ++ctx->waitRounds;
    // A candidate keeps its last place for a while: with roundsToConfirm 3, misses one and two
    // leave the point alone and the third goes off road. waitRounds is not cleared here, so
    // further misses go off road directly. The acquiring state does not wait at all.
    if (ctx->matchState == MATCH_CANDIDATE && ctx->waitRounds < ctx->roundsToConfirm) return 0;
    PlaceStepOffRoad(nav);
    ForgetPreferred(ctx);
    return 0;
}

int32_t FollowMatchedRoadStep(NavContext* nav) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr) return 1;
    MatchingBlock& m = ctx->match;
    ctx->nearLinkCount = 0;
    // Outside junction mode the car's own link is the only one matched. In it the surroundings
    // compete too, capped at 99 so that the own link can still be appended if the search missed
    // it.
    if (ctx->junctionMode != 0) LinksNearStep(ctx, ctx->holdRadius, 99);
    bool listed = false;
    for (int32_t i = 0; i < ctx->nearLinkCount && !listed; ++i)
        listed = OnCurrentLink(ctx, ctx->nearLinks[i]);
    if (!listed && ctx->nearLinkCount < NEAR_LINK_SLOTS)
        ctx->nearLinks[ctx->nearLinkCount++] = ctx->currentLink;

    PiecesAroundStep(nav, ctx->searchRadius);
    // Must be read before MatchRound, which replaces the results and their last index;
    // FollowWithoutResult needs the old value.
    const int32_t remembered = ctx->lastResultIndex;
    if (MatchRound(nav) == 0 || ctx->lastResultIndex < 0)
        return FollowWithoutResult(nav, remembered);

    const int32_t j = ChooseMatchResult(nav);
    // A round whose results the choice refuses all is a round without a result.
    if (j < 0) return FollowWithoutResult(nav, remembered);
    const LinkSlot slot = LinkOfResult(ctx, j);
    PositionLinkRecord record;
    LinkPoint shape[LINK_SHAPE_POINTS];
    int32_t count = 0;
    if (!ReadWithShape(slot, &record, shape, &count)) return 1;
    const int32_t e = DecideEntry(nav, j, &record, shape, count);
    // On entering a junction neither the matched point nor the snapshot is updated here, and the
    // count of steps tracked on the road starts over.
    if (e != 0) {
        ctx->trackedSteps = 0;
        ctx->matchState = MATCH_AT_JUNCTION;
    } else {
        ++ctx->trackedSteps;
        TrackFromResult(nav, j);
        SnapshotMatch(nav, j);
    }
    ctx->failedRounds = 0;
    AdoptSlot(nav, j);
    // For 2 the link loaded before stays current, while the preferred link has already moved to
    // the result's.
    if (e != 2) LoadResultLink(nav, j);
    const int16_t direction = m.results[j].direction;
    // The same link in the opposite direction means the car turned round, so the junction origins
    // behind it no longer apply. The comparison has to come before lastTracked is overwritten
    // below.
    if (m.lastTracked.cell == ctx->currentLink.cell &&
        m.lastTracked.link == ctx->currentLink.link && m.lastTracked.direction != direction)
        m.originCount = 0;
    m.lastTracked = TrackedLink{ctx->currentLink.cell, ctx->currentLink.link, direction};
    return 0;
}

int32_t JunctionStep(NavContext* nav) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr) return 1;
    MatchingBlock& m = ctx->match;
    // Links preset by an earlier stage are used as they stand, directions included; the branches
    // of the entry node are collected only when there are none.
    ctx->nearLinkCount = ctx->presetLinkCount;
    if (ctx->nearLinkCount == 0) {
        if (CollectEntryBranches(nav) != 0 || ctx->nearLinkCount <= 0) {
            ctx->matchState = MATCH_CANDIDATE;
            return 1;
        }
        if (ctx->junctionMode != 0) {
            const int32_t have = ctx->nearLinkCount;
            // Appends behind the branches: with 4 of them, up to 96 more go in from index 4. A
            // search that finds nothing leaves the branches in place.
            if (have < NEAR_LINK_SLOTS) LinksNearStep(ctx, ctx->holdRadius, 100 - have, have);
            if (ctx->nearLinkCount < have) ctx->nearLinkCount = have;
            DedupeLinkSlots(&ctx->nearLinkCount, ctx->nearLinks);
        }
    }
    // Half the radius keeps roads away from the node out of the round; the full radius is used
    // only if that box yields no piece.
    PiecesAroundStep(nav, ctx->searchRadius / 2);
    if (ctx->lastPieceIndex < 0) PiecesAroundStep(nav, ctx->searchRadius);

    bool matched = MatchRound(nav) != 0 && ctx->lastResultIndex >= 0;
    // Tried only after the entry's own branches failed, so a parallel road cannot compete with a
    // branch that fits.
    if (!matched && AddTwinEndLinks(nav)) {
        PiecesAroundStep(nav, ctx->searchRadius / 2);
        matched = MatchRound(nav) != 0 && ctx->lastResultIndex >= 0;
    }
    if (!matched) {
        // The third miss in a row gives the junction up; until then the state stays and the same
        // entry is tried again.
        if (++ctx->failedRounds >= FAILED_ROUND_LIMIT) ctx->matchState = MATCH_CANDIDATE;
        return 1;
    }
    const int32_t j = ChooseMatchResult(nav);
    if (j < 0) {
        if (++ctx->failedRounds >= FAILED_ROUND_LIMIT) ctx->matchState = MATCH_CANDIDATE;
        return 1;
    }
    ctx->failedRounds = 0;
    const LinkSlot slot = LinkOfResult(ctx, j);
    // While the flag is 1 the test for staying below cannot pass, so a result on the current link
    // leaves the junction at once. A result on another link clears it, and the normal distance
    // test applies again.
    if (m.entryNearEnd == 1 && !OnCurrentLink(ctx, slot)) m.entryNearEnd = 0;

    const double driven = LastTrackDisplacement(nav);
    PositionLinkRecord record;
    LinkPoint shape[LINK_SHAPE_POINTS];
    int32_t count = 0;
    if (!ReadWithShape(slot, &record, shape, &count)) return 1;
    const MatchResult& r = m.results[j];
    const LinkPoint first = shape[0], last = shape[count - 1];
    bool usable = false;
    double dE = 0.0, dO = 0.0;
    // dE is measured from the foot to the junction end and dO to the other end, as straight lines.
    // If neither end is the junction, usable stays false and the junction is left.
    if (m.entryX == first.x && m.entryY == first.y) {
        usable = true;
        dE = PlainDistance(r.footX, r.footY, first.x, first.y);
        dO = PlainDistance(r.footX, r.footY, last.x, last.y);
    } else if (m.entryX == last.x && m.entryY == last.y) {
        usable = true;
        dE = PlainDistance(r.footX, r.footY, last.x, last.y);
        dO = PlainDistance(r.footX, r.footY, first.x, first.y);
    }
    // The car stays while its foot is no farther from the junction than from the other end: 20 and
    // 60 stays, 50 and 30 leaves. A last movement above nearEndRadius also ends the stay, whatever
    // the foot says.
    if (usable && dE <= dO && driven <= ctx->nearEndRadius && m.entryNearEnd == 0) {
        // Only the shown position moves; current link, preferred link and snapshot wait until the
        // junction is left. A dE of exactly 0 means the foot sits on the node itself.
        TrackFromResult(nav, dE == 0.0 ? ApproachResult(ctx, j) : j);
        return 0;
    }
    // Out of the junction: the road the choice fell back on is followed.
    const int32_t f = m.fallbackResult;
    // The same index goes to all four calls, so that position, snapshot, preferred link and
    // current link agree on one road.
    TrackFromResult(nav, f);
    SnapshotMatch(nav, f);
    AdoptSlot(nav, f);
    LoadResultLink(nav, f);
    ctx->matchState = MATCH_ON_ROAD;
    return 0;
}

int32_t RematchFromScratch(NavContext* nav) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr) return 1;
    ctx->waitRounds = 0;
    if (!LinksNearStep(ctx, ctx->searchRadius, NEAR_LINK_SLOTS)) {
        ctx->matchState = MATCH_CANDIDATE;
        return 1;
    }
    PiecesAroundStep(nav, ctx->searchRadius);
    const bool found = MatchRound(nav) != 0 && ctx->lastResultIndex >= 0;
    if (!found && (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE) == 0) {
        // No road around with the usual tolerances: one more try along the road it had, wider.
        ctx->matchState = MATCH_ON_ROAD;
        // The wider limits are for this one call and are put back right after it, whatever it
        // returned; a return placed in between would leave them in force for later steps.
        ctx->headingLimit = 90;
        ctx->maxMatchDistance = ctx->wideMatchDistance;
        const int32_t early = FollowMatchedRoadStep(nav);
        ctx->headingLimit = 60;
        ctx->maxMatchDistance = ctx->maxMatchDistanceReset;
        // Success needs both: a miss inside can return 1 with the state unchanged, and reaching a
        // junction returns 0 with another state. Either way the car becomes a candidate.
        if (ctx->matchState == MATCH_ON_ROAD && early == 0)
            ctx->matchQuality = 48;
        else
            ctx->matchState = MATCH_CANDIDATE;
        return 0;
    }
    if (found) {
        const int32_t j = ChooseMatchResult(nav);
        if (j >= 0) {
            TrackFromResult(nav, j);
            SnapshotMatch(nav, j);
            LoadResultLink(nav, j);
            if (ctx->continuityCount >= ctx->roundsToConfirm) {
                ConfirmRoad(ctx);
                return 0;
            }
        }
    }
    // A result that was found but not yet confirmed has already been adopted and shown; only the
    // state remains provisional.
    ctx->matchState = MATCH_CANDIDATE;
    return 0;
}

int32_t FindTrackResult(NavContext* nav, MatchResult* best) {
    PositioningContext* ctx = StatesContext(nav);
    // Answers only for a road that the latest round confirmed; a single pending miss is enough to
    // refuse.
    if (ctx == nullptr || ctx->matchState != MATCH_ON_ROAD || ctx->failedRounds != 0) return -1;
    ctx->lastResultIndex = -1;
    // The step pose is replaced and not restored, so code that runs later in the step sees this
    // pose. The heading is cut to whole degrees, 89.7 becoming 89.
    ctx->stepX = ctx->snapX;
    ctx->stepY = ctx->snapY;
    ctx->stepHeading = double(int32_t(ctx->snapHeading));
    if (!LinksNearStep(ctx, ctx->searchRadius, NEAR_LINK_SLOTS)) return -1;
    PiecesAroundStep(nav, ctx->searchRadius);
    const int32_t heading = int32_t(ctx->stepHeading);
    for (int32_t i = 0; i <= ctx->lastPieceIndex && i < PIECE_SLOTS; ++i) {
        const LinkPiece& piece = ctx->match.pieces[i];
        if (piece.slot < 0 || piece.slot >= ctx->nearLinkCount) continue;
        const LinkSlot& slot = ctx->nearLinks[piece.slot];
        int16_t diff = 0;
        const int32_t direction = PieceDirection(nav, heading, piece.heading, slot.code, &diff);
        if (direction == -1) continue;
        PositionLinkRecord record;
        int32_t count = 0;
        // Reads into the shared linkShape, which afterwards holds whichever link was read last,
        // not necessarily the current one.
        if (!ReadWithShape(slot, &record, ctx->linkShape, &count)) continue;
        ctx->linkShapeCount = count;
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double d = 0.0;
        // Only the piece's own range of points is projected on, so the foot belongs to the stretch
        // whose heading was just compared.
        if (ProjectOntoPolyline(nav, count, ctx->linkShape, piece.firstPoint, piece.lastPoint,
                                ctx->stepX, ctx->stepY, &fx, &fy, &segment, &kind, &d,
                                &inside) != 1 ||
            d > ctx->maxMatchDistance)
            continue;
        int16_t side = -1, index = -1;
        RouteMembership(nav, &record, direction, segment, fx, fy, &side, &index);
        SetMatchWeights(nav);
        StoreMatchResult(nav, i, TrackScore(ctx, d, diff), diff, fx, fy, segment, kind, d,
                         direction, side, index);
    }
    int32_t own = -1, rival = -1;
    for (int32_t j = 0; j <= ctx->lastResultIndex && j < RESULT_SLOTS; ++j) {
        LinkSlot s{};
        if (!ResultLink(ctx, j, &s)) continue;
        const double score = ctx->match.results[j].score;
        if (OnCurrentLink(ctx, s)) {
            // A link joined to the current one may be its continuation, so it does not count as a
            // rival; only separate roads can put the match in doubt.
            if (own < 0 || score > ctx->match.results[own].score) own = j;
        } else if (LinksConnected(s.cell, s.link, ctx->currentLink.cell, ctx->currentLink.link,
                                  nullptr) == 0) {
            if (rival < 0 || score > ctx->match.results[rival].score) rival = j;
        }
    }
    int32_t chosen = own;
    // Own 2.5 against rival 2.0 is accepted, 2.5 against 2.25 is not. Written as a negation, the
    // test also refuses a difference that is not a number.
    if (own >= 0 && rival >= 0 &&
        !(ctx->match.results[own].score - ctx->match.results[rival].score >= 0.5))
        chosen = -1;
    if (chosen >= 0 && best != nullptr) *best = ctx->match.results[chosen];
    return chosen;
}

int32_t BestPieceForPoint(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t* fx,
                          int32_t* fy, int32_t* pieceHeading, double* distance,
                          int32_t* headingDiff) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr || ctx->matchState != MATCH_ON_ROAD || ctx->junctionMode != 0) return -1;
    // Replaces the link list and the pieces of the round, so results stored earlier must not be
    // resolved through them after this call.
    ctx->nearLinks[0] = ctx->currentLink;
    ctx->nearLinkCount = 1;
    const int32_t r = ctx->searchRadius;
    CollectLinkPieces(nav, x - r, y - r, x + r, y + r);
    if (ctx->lastPieceIndex < 0) return -1;
    PositionLinkRecord record;
    LinkPoint shape[LINK_SHAPE_POINTS];
    int32_t count = 0;
    if (!ReadWithShape(ctx->currentLink, &record, shape, &count)) return -1;
    bool scored = false;
    double best = 0.0;
    for (int32_t i = 0; i <= ctx->lastPieceIndex && i < PIECE_SLOTS; ++i) {
        const LinkPiece& piece = ctx->match.pieces[i];
        if (piece.slot != 0) continue;
        int16_t diff = 0;
        const int32_t direction =
            PieceDirection(nav, heading, piece.heading, ctx->currentLink.code, &diff);
        if (direction == -1) continue;
        int32_t px = 0, py = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double d = 0.0;
        if (ProjectOntoPolyline(nav, count, shape, piece.firstPoint, piece.lastPoint, x, y, &px,
                                &py, &segment, &kind, &d, &inside) != 1 ||
            d > ctx->maxMatchDistance)
            continue;
        SetMatchWeights(nav);
        const double s = TrackScore(ctx, d, diff);
        // The first fitting piece is taken whatever its score, later ones only if strictly better.
        // The outputs are written only past this line, so on -1 they keep the caller's values.
        if (scored && !(s > best)) continue;
        scored = true;
        best = s;
        *fx = px;
        *fy = py;
        *pieceHeading =
            direction == 1 ? piece.heading : NormalizeHeading(int16_t(piece.heading + 180));
        *distance = d;
        *headingDiff = diff;
    }
    return scored ? 0 : -1;
}

void RestartMatchingAfterGap(NavContext* nav) {
    PositioningContext* ctx = StatesContext(nav);
    // Before fusion has started, or while still acquiring, there is no match to drop.
    if (ctx == nullptr || ctx->fusionStarted == 0 || ctx->matchState == MATCH_ACQUIRING) return;
    ctx->matchState = MATCH_CANDIDATE;
    ctx->failedRounds = 0;
    ctx->waitRounds = 0;
    ctx->continuityCount = 0;
    ctx->trackedSteps = 0;
    ctx->presetLinkCount = 0;
    ctx->junctionMode = 0;
    ctx->match.entryNearEnd = 0;
    // Nor from the junctions before the gap: the track holds nothing of the way driven in it,
    // so the roads reachable from them within the distance it shows miss the car's.
    ctx->match.originCount = 0;
    EmptyLinkHistory(ctx);
    ForgetPreferred(ctx);
}

void KeepMatchedPointCurrent(NavContext* nav) {
    PositioningContext* ctx = StatesContext(nav);
    if (ctx == nullptr || ctx->matchedThisStep != 0) return;
    // Both are needed: quality 0 marks a point off road, and a negative link names none.
    const bool onRoad = ctx->matchQuality != 0 && ctx->matchedLink >= 0;
    const double away = PlainDistance(ctx->matchedX, ctx->matchedY, ctx->stepX, ctx->stepY);
    if (onRoad && FixClockSeconds(ctx->matchedClock, ctx->stepFixTime) <= 1.0 &&
        away <= ctx->maxMatchDistance)
        return;
    if (onRoad) {
        // Built from the published link rather than currentLink, because JunctionStep can show a
        // result without making its link current.
        const LinkSlot slot{uint16_t(ctx->matchedLink), 0, 0, ctx->matchedCell};
        PositionLinkRecord record;
        LinkPoint shape[LINK_SHAPE_POINTS];
        int32_t count = 0;
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double distance = 0.0;
        // All conditions must hold for the point to slide along its link: a real segment, a foot
        // strictly inside one, a distance within reach and a heading within headingLimit. Failing
        // one of them, the car is placed at the fix.
        if (ReadWithShape(slot, &record, shape, &count) && count >= 2 &&
            ProjectOntoPolyline(nav, count, shape, 0, count - 1, ctx->stepX, ctx->stepY, &fx, &fy,
                                &segment, &kind, &distance, &inside) == 1 &&
            inside != 0 && distance <= ctx->maxMatchDistance &&
            HeadingAbsDiff(int16_t(ctx->matchedHeading), int16_t(int32_t(ctx->stepHeading))) <=
                ctx->headingLimit) {
            MoveMatchedPoint(nav, segment, fx, fy);
            return;
        }
    }
    PlaceStepOffRoad(nav);
}
