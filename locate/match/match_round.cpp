#include "locate/match/match_round.h"

#include "core/navcontext.h"
#include "locate/engine/connected_links.h"
#include "locate/engine/junctions.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "locate/match/candidate_score.h"
#include "locate/match/continuity_paths.h"
#include "locate/match/link_history.h"
#include "locate/match/route_membership.h"
#include "mapdb/road_topology.h"

#include <algorithm>

namespace {

// Beyond this distance (map units) a piece whose foot is held at one of its ends is far.
constexpr double FAR_PIECE = 1000.0;
// Beyond this distance (map units) a foot held at a piece's end ahead of the car at a junction
// is weighed against the link before that end.
constexpr double AHEAD_FOOT = 700.0;
// The road the car is on stays a candidate beyond the matching distance only while the car moves
// this fast (m/h; the receiver's course is steady from here) and its course runs this close
// (degrees) to the road's.
constexpr int32_t HOLD_SPEED = 15000;
constexpr int32_t HOLD_HEADING = 20;

LinkPoint s_LastOriginPoint{-1, -1};

bool SameRoundPoint(const LinkPoint& a, const LinkPoint& b) {
    return a.x == b.x && a.y == b.y;
}

bool SameRoundPoint(const LinkPoint& a, int32_t x, int32_t y) {
    return a.x == x && a.y == y;
}

struct Differences {
    int32_t along;
    int32_t against;
};

Differences HeadingDifferences(int32_t heading, int32_t pieceHeading) {
    int16_t h = int16_t(heading);
    return {HeadingAbsDiff(int16_t(pieceHeading), h),
            HeadingAbsDiff(NormalizeHeading(int16_t(pieceHeading + 180)), h)};
}

// The sense of a two-way piece when both are open: the preferred one first.
int32_t Prefer(int32_t first, int32_t firstDiff, int32_t second, int32_t secondDiff, int32_t limit,
               int16_t* diff) {
    if (firstDiff < limit) {
        *diff = int16_t(firstDiff);
        return first;
    }
    if (secondDiff < limit) {
        *diff = int16_t(secondDiff);
        return second;
    }
    return -1;
}

// Reads a slot's link into linkShape; false when it cannot be read or has no point.
bool ReadSlotLink(PositioningContext* ctx, const LinkSlot& s, PositionLinkRecord* record) {
    int32_t count = LINK_SHAPE_POINTS;
    ctx->linkShapeCount = LINK_SHAPE_POINTS;
    int32_t rc = ReadLinkForPositioning(int16_t(s.link), s.cell, record, 0, ctx->linkShape, &count);
    ctx->linkShapeCount = rc == 0 ? count : 0;
    return rc == 0 && count > 0;
}

// The sense a junction suggests for a piece in state 1; -2 when none does.
int32_t JunctionHint(NavContext* nav, PositioningContext* ctx, int32_t slot) {
    const LinkSlot& s = ctx->nearLinks[slot];
    const MatchingBlock& m = ctx->match;
    const LinkPoint& first = ctx->linkShape[0];
    const LinkPoint& last = ctx->linkShape[ctx->linkShapeCount - 1];
    if (m.entryNearEnd != 0 && s.link == ctx->currentLink.link && s.cell == ctx->currentLink.cell) {
        if (SameRoundPoint(first, m.entryX, m.entryY)) return 0;
        if (SameRoundPoint(last, m.entryX, m.entryY)) return 1;
        return -1;
    }
    if (SameRoundPoint(first, m.entryX, m.entryY)) return 1;
    if (SameRoundPoint(last, m.entryX, m.entryY)) return 0;
    int32_t j = FindEntryBranch(nav, slot);
    return j >= 0 ? m.junction[j].along : -2;
}

// The smallest difference between the course and a segment, in a sense the link allows, over
// the segments of every road within the matching distance of the fix that the held link does not
// lead into (where the held road leads is no rival of it); 181 when none.
int32_t NearbyRoadFit(NavContext* nav, PositioningContext* ctx, int32_t heading,
                      const LinkSlot& held) {
    LinkRef near[NEAR_LINK_SLOTS];
    int32_t count = 0;
    int32_t best = 181;
    if (FindLinksNearPoint(ctx->stepX, ctx->stepY, ctx->maxMatchDistance, NEAR_LINK_SLOTS, &count,
                           near) != 0)
        return best;
    LinkPoint shape[LINK_SHAPE_POINTS];
    for (int32_t i = 0; i < count && i < NEAR_LINK_SLOTS; ++i) {
        if (LinksConnected(held.cell, held.link, near[i].cell, near[i].link, nullptr) != 0)
            continue;
        PositionLinkRecord record;
        int32_t n = LINK_SHAPE_POINTS;
        if (ReadLinkForPositioning(int16_t(near[i].link), near[i].cell, &record, 0, shape, &n) !=
                0 ||
            n < 2)
            continue;
        const uint32_t code = LinkDirectionCode(record.attributes);
        if (code == 3) continue;
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double distance = 0.0;
        if (ProjectOntoPolyline(nav, n, shape, 0, n - 1, ctx->stepX, ctx->stepY, &fx, &fy, &segment,
                                &kind, &distance, &inside) != 1 ||
            distance > ctx->maxMatchDistance)
            continue;
        const int32_t from = segment + 1 < n ? segment : segment - 1;
        const int16_t along = int16_t(
            AzimuthFromDelta(shape[from + 1].x - shape[from].x, shape[from + 1].y - shape[from].y) *
            POS_RAD_TO_DEG);
        const int16_t h = int16_t(heading);
        if (code != 2) best = std::min(best, HeadingAbsDiff(NormalizeHeading(along), h));
        if (code != 1)
            best = std::min(best, HeadingAbsDiff(NormalizeHeading(int16_t(along + 180)), h));
    }
    return best;
}

// A candidate kept beyond the matching distance: one link's piece at the fix's foot.
struct HeldCandidate {
    int32_t slot = -1, direction = 0, from = 0, diff = 181;
};

bool SlotHasPiece(const PositioningContext* ctx, int32_t s) {
    for (int32_t i = 0; i <= ctx->lastPieceIndex && i < PIECE_SLOTS; ++i)
        if (ctx->match.pieces[i].slot == s) return true;
    return false;
}

// The piece of link slot s at the fix's foot for a car driving it in the given sense, within the
// wide matching distance, and beyond the matching distance unless the round had no piece of the
// link (the junction's box left it out; a link the round saw its own rules judge): the foot neither
// on the end the car came in by nor, unless the end ahead may be reached, on that one. false when
// there is none.
bool HeldPiece(NavContext* nav, PositioningContext* ctx, int32_t s, int32_t direction,
               bool endAhead, HeldCandidate* held) {
    const LinkSlot slot = ctx->nearLinks[s];
    PositionLinkRecord record;
    if (!ReadSlotLink(ctx, slot, &record) || ctx->linkShapeCount < 2) return false;
    const uint32_t code = LinkDirectionCode(record.attributes);
    if (code == 3 || (code == 1 && direction != 1) || (code == 2 && direction != 0)) return false;
    const int32_t n = ctx->linkShapeCount;
    int32_t fx = 0, fy = 0;
    uint16_t segment = 0, kind = 0, inside = 0;
    double distance = 0.0;
    if (ProjectOntoPolyline(nav, n, ctx->linkShape, 0, n - 1, ctx->stepX, ctx->stepY, &fx, &fy,
                            &segment, &kind, &distance, &inside) != 1 ||
        (distance <= ctx->maxMatchDistance && SlotHasPiece(ctx, s)) ||
        distance > ctx->wideMatchDistance)
        return false;
    const LinkPoint& behind = direction == 1 ? ctx->linkShape[0] : ctx->linkShape[n - 1];
    const LinkPoint& ahead = direction == 1 ? ctx->linkShape[n - 1] : ctx->linkShape[0];
    if (SameRoundPoint(behind, fx, fy) || (!endAhead && SameRoundPoint(ahead, fx, fy)))
        return false;
    // The segment the car is on, or, with the foot on a bend or the end ahead, the one it
    // leaves there.
    int32_t from = segment;
    if (kind == 2 && direction == 1) from = segment - 1;
    if (from + 1 >= n) from = n - 2;
    if (from < 0) return false;
    const int16_t h =
        int16_t(AzimuthFromDelta(ctx->linkShape[from + 1].x - ctx->linkShape[from].x,
                                 ctx->linkShape[from + 1].y - ctx->linkShape[from].y) *
                POS_RAD_TO_DEG);
    const int32_t diff = HeadingAbsDiff(NormalizeHeading(direction == 1 ? h : int16_t(h + 180)),
                                        int16_t(int32_t(ctx->stepHeading)));
    if (diff >= held->diff) return false;
    *held = HeldCandidate{s, direction, from, diff};
    return true;
}

// A receiver's error drifts slowly and can carry the fix a little past the matching distance of
// the road the car is on for many seconds, while its course and speed still say the car drives
// that road; three failed rounds then lose the road and the fix, nearer to some other road, is
// matched there. A car leaves its link only at an end. So while the car moves steadily, was
// placed on a road at the last fix and no road within the matching distance fits its course as
// well, the road stays a candidate up to the wide matching distance when its course runs along
// the road at the fix's foot: following a road, the link it is on (its foot up to the end ahead,
// where the junction is entered); at a junction, that link or a branch there that continues it.
// One piece, the foot's segment, scored as any.
void HoldMatchedRoad(NavContext* nav, PositioningContext* ctx) {
    const int32_t state = ctx->matchState;
    if ((state != MATCH_ON_ROAD && state != MATCH_AT_JUNCTION) || ctx->junctionMode != 0 ||
        ctx->matchQuality == 0 || ctx->matchedLink < 0 || ctx->stepSpeed < HOLD_SPEED)
        return;
    const MatchingBlock& m = ctx->match;
    for (int32_t j = 0; j <= ctx->lastResultIndex && j < RESULT_SLOTS; ++j) {
        LinkSlot other{};
        // The road within the matching distance: the round has it.
        if (ResultLink(ctx, j, &other) && other.link == uint16_t(ctx->matchedLink) &&
            other.cell == ctx->matchedCell)
            return;
    }
    HeldCandidate held;
    held.diff = HOLD_HEADING + 1;
    const int32_t matchedDirection = ctx->alongLinkDirection == 1 ? 1 : 0;
    for (int32_t s = 0; s < ctx->nearLinkCount && s < NEAR_LINK_SLOTS; ++s) {
        const LinkSlot& slot = ctx->nearLinks[s];
        if (slot.link == uint16_t(ctx->matchedLink) && slot.cell == ctx->matchedCell) {
            HeldPiece(nav, ctx, s, matchedDirection, state == MATCH_ON_ROAD, &held);
            continue;
        }
        if (state != MATCH_AT_JUNCTION || slot.cell != m.entryCell ||
            LinksConnected(ctx->matchedCell, uint16_t(ctx->matchedLink), slot.cell, slot.link,
                           nullptr) != 1 ||
            !ReadSlotLink(ctx, slot, nullptr))
            continue;
        // A branch is driven away from the junction's node.
        const LinkPoint& first = ctx->linkShape[0];
        const LinkPoint& last = ctx->linkShape[ctx->linkShapeCount - 1];
        if (SameRoundPoint(first, m.entryX, m.entryY))
            HeldPiece(nav, ctx, s, 1, true, &held);
        else if (SameRoundPoint(last, m.entryX, m.entryY))
            HeldPiece(nav, ctx, s, 0, true, &held);
    }
    if (held.slot < 0) return;
    const LinkSlot slot = ctx->nearLinks[held.slot];
    if (NearbyRoadFit(nav, ctx, int32_t(ctx->stepHeading), slot) <= held.diff) return;
    PositionLinkRecord record;
    if (!ReadSlotLink(ctx, slot, &record)) return;
    const int32_t piece = ctx->lastPieceIndex + 1;
    const LinkPoint& a = ctx->linkShape[held.from];
    const LinkPoint& b = ctx->linkShape[held.from + 1];
    // The box only has to meet the segment.
    SplitLinkIntoPieces(nav, held.slot, ctx->linkShapeCount, ctx->linkShape, held.from,
                        held.from + 1, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                        std::max(a.y, b.y));
    int32_t fx = 0, fy = 0;
    uint16_t segment = 0, kind = 0, inside = 0;
    double distance = 0.0;
    if (ctx->lastPieceIndex != piece ||
        ProjectOntoPolyline(nav, ctx->linkShapeCount, ctx->linkShape, held.from, held.from + 1,
                            ctx->stepX, ctx->stepY, &fx, &fy, &segment, &kind, &distance,
                            &inside) != 1) {
        ctx->lastPieceIndex = piece - 1;
        return;
    }
    const int16_t pieceHeading = ctx->match.pieces[piece].heading;
    const int32_t diff = HeadingAbsDiff(
        held.direction == 1 ? pieceHeading : NormalizeHeading(int16_t(pieceHeading + 180)),
        int16_t(int32_t(ctx->stepHeading)));
    int16_t routeSide = -1, routeIndex = -1;
    RouteMembership(nav, &record, held.direction, segment, fx, fy, &routeSide, &routeIndex);
    const double score = CandidateScore(nav, diff, distance, routeSide, held.direction, piece);
    StoreMatchResult(nav, piece, score, diff, fx, fy, segment, kind, distance, held.direction,
                     routeSide, routeIndex);
}

// At a junction, a foot held at a piece's end ahead of the car (over AHEAD_FOOT away) while
// the link before that end runs at less than half that distance from the car is not where the
// car is: the car has just turned onto the part before, whose heading the receiver's course,
// lagging in the turn, does not fit yet. Taken, it throws the car on along the link (at a turn
// onto a short link with a bend, 63 m at once).
bool FootAheadOfCar(NavContext* nav, const PositioningContext* ctx, const LinkPiece& piece,
                    int32_t direction, uint16_t kind, uint16_t segment, double distance) {
    const int32_t n = ctx->linkShapeCount;
    if (ctx->matchState != MATCH_AT_JUNCTION || distance <= AHEAD_FOOT) return false;
    int32_t first = 0, last = 0;
    if (direction == 1 && kind == 1 && segment == piece.firstPoint && piece.firstPoint > 0) {
        first = 0;
        last = piece.firstPoint;
    } else if (direction == 0 && kind == 2 && segment == piece.lastPoint &&
               piece.lastPoint < n - 1) {
        first = piece.lastPoint;
        last = n - 1;
    } else {
        return false;
    }
    uint16_t s = 0, k = 0, inside = 0;
    double before = 0.0;
    if (ProjectOntoPolyline(nav, n, ctx->linkShape, first, last, ctx->stepX, ctx->stepY, nullptr,
                            nullptr, &s, &k, &before, &inside) != 1)
        return false;
    return before * 2.0 < distance;
}

} // namespace

void ForgetLastOriginPoint() {
    s_LastOriginPoint = LinkPoint{-1, -1};
}

bool ResultLink(const PositioningContext* ctx, int32_t result, LinkSlot* link) {
    if (ctx == nullptr || result < 0 || result > ctx->lastResultIndex || result >= RESULT_SLOTS)
        return false;
    int32_t piece = ctx->match.results[result].piece;
    if (piece < 0 || piece > ctx->lastPieceIndex || piece >= PIECE_SLOTS) return false;
    int32_t slot = ctx->match.pieces[piece].slot;
    if (slot < 0 || slot >= ctx->nearLinkCount || slot >= NEAR_LINK_SLOTS) return false;
    if (link != nullptr) *link = ctx->nearLinks[slot];
    return true;
}

int32_t PieceDirection(NavContext* nav, int32_t heading, int32_t pieceHeading,
                       int32_t directionCode, int16_t* diff) {
    if (nav == nullptr || nav->positioning == nullptr || diff == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    Differences d = HeadingDifferences(heading, pieceHeading);
    int32_t limit = ctx->headingLimit;
    switch (directionCode) {
    case 1:
        return Prefer(1, d.along, -1, 181, limit, diff);
    case 2:
        return Prefer(0, d.against, -1, 181, limit, diff);
    case 0:
        break;
    default:
        return -1;
    }
    if (ctx->lastResultIndex >= RESULT_SLOTS - 1) return -1;
    if (ctx->lastResultIndex < 0) {
        if (d.along > d.against) return Prefer(0, d.against, -1, 181, limit, diff);
        return Prefer(1, d.along, -1, 181, limit, diff);
    }
    if (ctx->match.results[ctx->lastResultIndex].direction == 1)
        return Prefer(1, d.along, 0, d.against, limit, diff);
    return Prefer(0, d.against, 1, d.along, limit, diff);
}

int32_t PieceDirectionWithHint(NavContext* nav, int32_t heading, int32_t pieceHeading,
                               int32_t directionCode, int32_t hint, int16_t* diff) {
    if (nav == nullptr || nav->positioning == nullptr || diff == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    Differences d = HeadingDifferences(heading, pieceHeading);
    int32_t limit = ctx->headingLimit;
    bool along = hint == 1 && d.along < limit && (directionCode == 0 || directionCode == 1);
    bool against = hint == 0 && d.against < limit && (directionCode == 0 || directionCode == 2);
    if (along) {
        *diff = int16_t(d.along);
        return 1;
    }
    if (against) {
        *diff = int16_t(d.against);
        return 0;
    }
    return -1;
}

void StoreMatchResult(NavContext* nav, int32_t piece, double score, int32_t headingDiff,
                      int32_t footX, int32_t footY, int32_t segment, int32_t projectionKind,
                      double distance, int32_t direction, int32_t routeSide, int32_t routeIndex) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    if (ctx->lastResultIndex >= RESULT_SLOTS - 1) return;
    // A far piece still ahead of the car is no match while the car is being followed.
    bool searching = ctx->matchState == MATCH_CANDIDATE || ctx->matchState == MATCH_LOST;
    bool endAhead =
        (direction == 1 && projectionKind == 1) || (direction == 0 && projectionKind == 2);
    if (projectionKind != 3 && distance > FAR_PIECE && !searching && endAhead) return;
    MatchResult& r = ctx->match.results[++ctx->lastResultIndex];
    r = MatchResult{};
    r.piece = int16_t(piece);
    r.headingDiff = int16_t(headingDiff);
    r.footX = footX;
    r.footY = footY;
    r.segment = int16_t(segment);
    r.projectionKind = int16_t(projectionKind);
    r.distance = distance;
    r.score = score;
    r.direction = int16_t(direction);
    r.routeSide = int16_t(routeSide);
    r.routeIndex = int16_t(routeIndex);
}

int32_t MatchRound(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    ctx->lastResultIndex = -1;
    if (ctx->lastPieceIndex < 0) return 0;
    int32_t state = ctx->matchState;
    bool searching = state == MATCH_CANDIDATE || state == MATCH_LOST;
    if (state == MATCH_AT_JUNCTION) {
        if (m.originValid != 0) {
            m.originValid = 1;
            if (ctx->junctionMode == 0) {
                m.connectedCount = 0;
                ctx->continuityCount = 0;
            }
        }
        if (s_LastOriginPoint.x != m.entryX && s_LastOriginPoint.y != m.entryY &&
            ctx->nearLinkCount > 2) {
            s_LastOriginPoint = LinkPoint{m.entryX, m.entryY};
            if (m.originValid == 1) {
                m.continuityOrigin = ContinuityOrigin{int16_t(m.entryNode), m.entryX, m.entryY,
                                                      ctx->currentLink.cell};
                m.originValid = 1;
                PushContinuityOrigin(nav);
            }
        }
        PruneConnectedLinks(nav);
    } else {
        m.originValid = 0;
        if (state == MATCH_ACQUIRING || searching) {
            ctx->junctionMode = 0;
            m.historyReset = 0;
            EmptyLinkHistory(ctx);
            m.connectedCount = 0;
        }
        if (searching) BuildContinuityPaths(nav);
    }

    int32_t found = 0;
    int32_t heading = int32_t(ctx->stepHeading);
    for (int32_t i = 0; i <= ctx->lastPieceIndex && i < PIECE_SLOTS; ++i) {
        const LinkPiece& piece = m.pieces[i];
        int32_t s = piece.slot;
        if (s < 0 || s >= ctx->nearLinkCount || s >= NEAR_LINK_SLOTS) continue;
        const LinkSlot slot = ctx->nearLinks[s];
        double bonus = 0.0;
        int32_t e = -1;
        if (ctx->junctionMode != 0) {
            e = ClassifySlotContinuity(nav, s);
            if (e == -1) continue;
        }
        int16_t diff = 0;
        int32_t direction = -1;
        if (state == MATCH_AT_JUNCTION) {
            if (slot.direction == 2 || slot.direction == 3) {
                direction = PieceDirectionWithHint(nav, heading, piece.heading, slot.code,
                                                   slot.direction - 2, &diff);
            } else {
                if (!ReadSlotLink(ctx, slot, nullptr)) continue;
                int32_t hint = JunctionHint(nav, ctx, s);
                direction = hint == -2
                                ? PieceDirection(nav, heading, piece.heading, slot.code, &diff)
                                : PieceDirectionWithHint(nav, heading, piece.heading, slot.code,
                                                         hint, &diff);
            }
        } else {
            direction = PieceDirection(nav, heading, piece.heading, slot.code, &diff);
        }
        if (ctx->junctionMode != 0 && e != -1) {
            int32_t a = m.connectedLinks[e].direction;
            if (a != direction && a != 2) direction = -1;
        }
        if (searching && direction != -1) {
            int32_t p = FindLinkOnPaths(nav, s, direction);
            if (p >= 0)
                bonus = 0.8;
            else if (p == -2 && slot.code != 0)
                direction = -1;
        }
        if (direction == -1) continue;

        PositionLinkRecord record;
        if (!ReadSlotLink(ctx, slot, &record)) continue;
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double distance = 0.0;
        if (ProjectOntoPolyline(nav, ctx->linkShapeCount, ctx->linkShape, piece.firstPoint,
                                piece.lastPoint, ctx->stepX, ctx->stepY, &fx, &fy, &segment, &kind,
                                &distance, &inside) != 1)
            continue;
        if (distance > ctx->maxMatchDistance) continue;
        // Nor is a far piece the car has driven past, its foot held at the piece's end behind
        // the car, while the car is followed: taken, it pulls the car back along a road it left
        // (the link's own end aside: there the junction ahead is decided).
        const bool leftBehind =
            (direction == 1 && kind == 2 && segment + 2 < ctx->linkShapeCount) ||
            (direction == 0 && kind == 1 && segment > 0);
        if (kind != 3 && distance > FAR_PIECE && !searching && leftBehind) {
            found = 1;
            continue;
        }
        if (!searching && FootAheadOfCar(nav, ctx, piece, direction, kind, segment, distance)) {
            found = 1;
            continue;
        }
        int16_t routeSide = -1, routeIndex = -1;
        RouteMembership(nav, &record, direction, segment, fx, fy, &routeSide, &routeIndex);
        double score = CandidateScore(nav, diff, distance, routeSide, direction, i) + bonus;
        StoreMatchResult(nav, i, score, diff, fx, fy, segment, kind, distance, direction, routeSide,
                         routeIndex);
        found = 1;
    }
    const int32_t stored = ctx->lastResultIndex;
    HoldMatchedRoad(nav, ctx);
    return found != 0 || ctx->lastResultIndex > stored ? 1 : 0;
}

int32_t LinksConnected(uint32_t cellA, uint16_t linkA, uint32_t cellB, uint16_t linkB,
                       uint16_t* ends) {
    if (cellA == cellB && linkA == linkB) return 1;
    uint32_t attrA = 0, attrB = 0;
    LinkPoint bF, bL, aF, aL;
    if (ReadLinkEnds(int16_t(linkB), cellB, &attrB, nullptr, nullptr, &bF, &bL) != 0) return 0;
    if (ReadLinkEnds(int16_t(linkA), cellA, &attrA, nullptr, nullptr, &aF, &aL) != 0) return 0;
    bool ff = SameRoundPoint(aF, bF), fl = SameRoundPoint(aF, bL), lf = SameRoundPoint(aL, bF),
         ll = SameRoundPoint(aL, bL);
    if (ends != nullptr) *ends = ff ? 1 : fl ? 2 : lf ? 3 : ll ? 4 : 0;
    uint32_t cA = LinkDirectionCode(attrA), cB = LinkDirectionCode(attrB);
    switch (cA * 4 + cB) {
    case 1 * 4 + 1:
        return fl ? 2 : lf ? 1 : 0;
    case 1 * 4 + 2:
        return ff ? 2 : ll ? 1 : 0;
    case 1 * 4 + 0:
        return ff || fl ? 2 : ll || lf ? 1 : 0;
    case 2 * 4 + 0:
        return ff || fl ? 1 : ll || lf ? 2 : 0;
    case 2 * 4 + 2:
        return fl ? 1 : lf ? 2 : 0;
    case 2 * 4 + 1:
        return ff ? 1 : ll ? 2 : 0;
    case 0 * 4 + 1:
        return fl || ll ? 2 : lf || ff ? 1 : 0;
    case 0 * 4 + 2:
        return ff || lf ? 2 : fl || ll ? 1 : 0;
    case 0 * 4 + 0:
        return ff || fl || lf || ll ? 1 : 0;
    default:
        return 0;
    }
}
