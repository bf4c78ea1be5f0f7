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

namespace {

// Beyond this distance (map units) a piece whose foot is held at one of its ends is far.
constexpr double FAR_PIECE = 1000.0;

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
        int16_t routeSide = -1, routeIndex = -1;
        RouteMembership(nav, &record, direction, segment, fx, fy, &routeSide, &routeIndex);
        double score = CandidateScore(nav, diff, distance, routeSide, direction, i) + bonus;
        StoreMatchResult(nav, i, score, diff, fx, fy, segment, kind, distance, direction, routeSide,
                         routeIndex);
        found = 1;
    }
    return found;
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
