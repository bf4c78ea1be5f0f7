#include "locate/match/match_choice.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "locate/engine/junctions.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/road_links.h"
#include "locate/match/link_history.h"
#include "locate/match/match_round.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t ORIGIN_NEAR = 6000;
constexpr uint16_t NO_LINK = 0xFFFF;
constexpr uint32_t NO_CELL = 0xFFFFFFFFu;
// How much farther than the best result a rival may lie and still be close (map units).
constexpr double RIVAL_DISTANCE = 650.0;
// How old the matched point may be for the way on from it to be judged (seconds).
constexpr double MAX_REACH_AGE = 3.0;

const MatchResult& Result(const PositioningContext* ctx, int32_t i) {
    return ctx->match.results[i];
}

int32_t SlotOf(const PositioningContext* ctx, int32_t i) {
    int32_t piece = Result(ctx, i).piece;
    if (piece < 0 || piece > ctx->lastPieceIndex || piece >= PIECE_SLOTS) return -1;
    int32_t slot = ctx->match.pieces[piece].slot;
    return slot >= 0 && slot < ctx->nearLinkCount ? slot : -1;
}

void Prefer(PositioningContext* ctx, int32_t result) {
    LinkSlot l;
    if (!ResultLink(ctx, result, &l)) return;
    ctx->preferredCell = l.cell;
    ctx->preferredLink = l.link;
}

// Leaves junction mode with its history.
void LeaveJunction(PositioningContext* ctx) {
    ctx->junctionMode = 0;
    ctx->continuityCount = 0;
    ctx->match.historyReset = 1;
    EmptyLinkHistory(ctx);
}

bool RoutePresent(const NavContext* nav) {
    return nav->route != nullptr && nav->routeHeaderSize != 0 && nav->route->present != 0;
}

// The best of the results whose link the given link leads into; -1 none.
int32_t BestLedInto(PositioningContext* ctx, bool any, uint32_t cell, uint16_t link,
                    double* score) {
    int32_t best = -1;
    double s = 0.0;
    for (int32_t i = 0; i <= ctx->lastResultIndex && i < RESULT_SLOTS; ++i) {
        LinkSlot l;
        if (!ResultLink(ctx, i, &l)) continue;
        if (!any && LinksConnected(cell, link, l.cell, l.link, nullptr) != 1) continue;
        if (best < 0 || Result(ctx, i).score > s) {
            best = i;
            s = Result(ctx, i).score;
        }
    }
    if (score != nullptr) *score = best >= 0 ? s : 0.0;
    return best;
}

// In junction mode the branch the preferred or the current link leads into is held against the
// best result only while it is still a close rival of it, near in score and in distance: a
// branch the car did not take, ever farther from the fixes while another road fits them, is
// not held through the turn.
bool CloseRival(const PositioningContext* ctx, int32_t best, int32_t rival) {
    if (best < 0 || rival < 0 || best == rival) return true;
    const MatchResult& b = Result(ctx, best);
    const MatchResult& r = Result(ctx, rival);
    return b.score - r.score < ctx->scoreMargin && r.distance - b.distance < RIVAL_DISTANCE;
}

// Whether the car, on the matched point when it was last placed, can have reached the result's
// foot by now: a car leaves its link only at an end, so the way there is at least the straight
// line to one end of the link and on to the foot. It has driven at most twice what its speed
// shows, and the matched point and the foot, each a fix's projection, may each lie a matching
// distance off along their roads. Other links within the matching distance of a drifting fix (a
// road running beside the car's, joined to it only far behind or ahead) are no place the car can
// be.
bool CanHaveDriven(NavContext* nav, const MatchResult& r, const LinkSlot& link, double reach) {
    const PositioningContext* ctx = nav->positioning;
    if (link.cell == ctx->matchedCell && link.link == uint16_t(ctx->matchedLink)) return true;
    LinkPoint first{}, last{};
    uint32_t attributes = 0;
    if (ReadLinkEnds(int16_t(ctx->matchedLink), ctx->matchedCell, &attributes, nullptr, nullptr,
                     &first, &last) != 0)
        return true;
    const double viaFirst = PlainDistance(ctx->matchedX, ctx->matchedY, first.x, first.y) +
                            PlainDistance(first.x, first.y, r.footX, r.footY);
    const double viaLast = PlainDistance(ctx->matchedX, ctx->matchedY, last.x, last.y) +
                           PlainDistance(last.x, last.y, r.footX, r.footY);
    return std::min(viaFirst, viaLast) <= reach;
}

// Drops the results the car cannot have driven to since it was last placed on a road, while
// another result remains; nothing when the car was not on a road a moment ago.
void DropUnreachableResults(NavContext* nav) {
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    if (ctx->matchQuality == 0 || ctx->matchedLink < 0 || ctx->lastResultIndex < 1) return;
    const double age = FixClockSeconds(ctx->matchedClock, ctx->stepFixTime);
    if (age <= 0.0 || age > MAX_REACH_AGE) return;
    const double perMetre = std::max(ctx->unitsPerMetreX, ctx->unitsPerMetreY);
    const double driven = double(std::max(ctx->fixSpeed, 0)) / 3600.0 * age * perMetre;
    const double reach = 2.0 * (driven + double(ctx->maxMatchDistance));
    const int32_t last = std::min(ctx->lastResultIndex, RESULT_SLOTS - 1);
    bool reachable[RESULT_SLOTS] = {};
    int32_t kept = 0;
    for (int32_t i = 0; i <= last; ++i) {
        LinkSlot l;
        reachable[i] = !ResultLink(ctx, i, &l) || CanHaveDriven(nav, Result(ctx, i), l, reach);
        kept += reachable[i] ? 1 : 0;
    }
    if (kept == 0 || kept == last + 1) return;
    int32_t to = 0;
    for (int32_t i = 0; i <= last; ++i)
        if (reachable[i]) m.results[to++] = m.results[i];
    ctx->lastResultIndex = to - 1;
}

} // namespace

int32_t UpdateContinuityCount(NavContext* nav, int32_t result) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    LinkSlot l;
    if (!ResultLink(ctx, result, &l)) return ctx->continuityCount;
    if (ctx->continuityCount == 0)
        ctx->continuityCount = 1;
    else if (LinksConnected(m.continuityCell, uint16_t(m.continuityLink), l.cell, l.link,
                            nullptr) != 0)
        ++ctx->continuityCount;
    else
        ctx->continuityCount = 1;
    m.continuityCell = l.cell;
    m.continuityLink = int16_t(l.link);
    return ctx->continuityCount;
}

int32_t BestConnectedToPreferred(NavContext* nav, double* score) {
    if (score != nullptr) *score = 0.0;
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    bool any = ctx->preferredCell == NO_CELL || ctx->preferredLink == NO_LINK;
    int32_t best = BestLedInto(ctx, any, ctx->preferredCell, ctx->preferredLink, score);
    if (best >= 0) Prefer(ctx, best);
    return best;
}

int32_t BestConnectedToCurrent(NavContext* nav, double* score) {
    if (score != nullptr) *score = 0.0;
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    if (ctx->lastResultIndex == 0) return 0;
    return BestLedInto(ctx, false, ctx->currentLink.cell, ctx->currentLink.link, score);
}

int32_t NearContinuityOrigin(NavContext* nav, int32_t x, int32_t y) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    const ContinuityOrigin& o = nav->positioning->match.continuityOrigin;
    return std::abs(x - o.x) <= ORIGIN_NEAR && std::abs(y - o.y) <= ORIGIN_NEAR ? 1 : 0;
}

void AfterTrackStep(NavContext*, int32_t) {}

int32_t ChooseMatchResult(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    m.historyReset = 0;
    if (ctx->lastResultIndex < 0) return -1;
    DropUnreachableResults(nav);
    int32_t last = ctx->lastResultIndex < RESULT_SLOTS ? ctx->lastResultIndex : RESULT_SLOTS - 1;

    int32_t B = 0, N = 0, R = -1, H = 0;
    for (int32_t i = 1; i <= last; ++i) {
        if (Result(ctx, i).score > Result(ctx, B).score) B = i;
        if (Result(ctx, i).distance < Result(ctx, N).distance) N = i;
        if (Result(ctx, i).headingDiff < Result(ctx, H).headingDiff) H = i;
    }
    // The heading term outweighs the distance term of a score so far that a road 25 m beside
    // the car can lead one under it by a hundredth: among the results less than the score
    // margin behind the best, one nearer by the close-rival distance or more is the best. Not
    // another road whose direction disagrees with the car's by 15 degrees more than the best's
    // does: a drifting receiver error moves the fix onto a side road, not the course it reports.
    int32_t nearer = B;
    for (int32_t i = 0; i <= last; ++i)
        if (Result(ctx, B).score - Result(ctx, i).score < ctx->scoreMargin &&
            Result(ctx, i).distance <= Result(ctx, nearer).distance - RIVAL_DISTANCE &&
            (SlotOf(ctx, i) == SlotOf(ctx, B) ||
             Result(ctx, i).headingDiff <= Result(ctx, B).headingDiff + 15))
            nearer = i;
    B = nearer;
    for (int32_t i = 0; i <= last; ++i)
        if (Result(ctx, i).routeSide != -1 &&
            (R < 0 || Result(ctx, i).score > Result(ctx, R).score))
            R = i;
    double sB = Result(ctx, B).score;
    double sR = R >= 0 ? Result(ctx, R).score : 0.0;
    LinkSlot bLink{};
    bool bValid = ResultLink(ctx, B, &bLink);
    int32_t slotB = SlotOf(ctx, B);
    int32_t A = -1;
    for (int32_t i = 0; i <= last; ++i) {
        if (i == B) continue;
        int32_t slot = SlotOf(ctx, i);
        LinkSlot l;
        if (slotB < 0 || slot < 0 || slot == slotB || !bValid || !ResultLink(ctx, i, &l)) continue;
        if (LinksConnected(bLink.cell, bLink.link, l.cell, l.link, nullptr) != 0) continue;
        if (A < 0 || Result(ctx, i).score > Result(ctx, A).score) A = i;
    }
    if (A < 0) A = B;
    double sA = Result(ctx, A).score;

    const ContinuityOrigin& o = m.continuityOrigin;
    double d0 = PlainDistance(ctx->stepX, ctx->stepY, o.x, o.y);
    double far1 = 2000.0, far2 = 3200.0, margin = 0.05;
    uint32_t bothFlags = POS_FLAG_FUSION_AVAILABLE | POS_FLAG_FILTER_UPDATED;
    if (R >= 0) {
        far1 = 1000.0;
        far2 = 1800.0;
        margin = 0.25;
    } else if ((ctx->positioningFlags & bothFlags) == bothFlags) {
        far1 = 600.0;
        far2 = 1200.0;
        margin = 0.02;
    }
    m.fallbackResult = int16_t(B);

    if (ctx->junctionMode != 0) {
        double sK = 0.0;
        int32_t K = BestConnectedToCurrent(nav, &sK);
        bool closeRival = false;
        if (sB >= ctx->scoreThreshold) {
            LinkSlot aLink;
            bool unconnected =
                slotB < 0 || SlotOf(ctx, A) < 0 || !ResultLink(ctx, A, &aLink) || !bValid ||
                LinksConnected(bLink.cell, bLink.link, aLink.cell, aLink.link, nullptr) == 0;
            bool excused = (K >= 0 && sB - sK >= margin) || (m.originValid == 0 && B == R);
            closeRival = B != A && !excused && sB - sA < margin &&
                         Result(ctx, A).distance - Result(ctx, B).distance < RIVAL_DISTANCE &&
                         unconnected;
            if (closeRival) {
                ctx->continuityCount = 0;
            } else {
                UpdateContinuityCount(nav, B);
                int32_t n = ctx->continuityCount;
                if (m.originValid == 0 &&
                    ((n >= ctx->minContinuity && d0 >= far1) || (n >= 3 && d0 >= far2))) {
                    // The car has clearly left the junction on B.
                    LeaveJunction(ctx);
                    return B;
                }
            }
        }
        RecordLinkHistory(nav, B);
        if (m.originValid != 0) {
            // The junction still offers several branches: the ordinary choice decides.
        } else {
            int16_t h = LinkHistoryChain(nav, B);
            if (NearContinuityOrigin(nav, ctx->stepX, ctx->stepY) != 0) {
                if (h > 10 && d0 > 2000.0 && (R == -1 || B == R) &&
                    LinkHistorySupport(nav, B, A) >= 10) {
                    LeaveJunction(ctx);
                    return B;
                }
                const int32_t held = CloseRival(ctx, B, K) ? K : B;
                m.fallbackResult = int16_t(held);
                return held;
            }
            ctx->junctionMode = 0;
            ctx->continuityCount = 0;
            m.historyReset = 1;
            if (R == -1) {
                if (RoutePresent(nav)) {
                    const int32_t held = CloseRival(ctx, B, K) ? K : B;
                    m.fallbackResult = int16_t(held);
                    return held;
                }
                int32_t W = LinkHistoryChain(nav, A) <= h ? B : A;
                EmptyLinkHistory(ctx);
                m.fallbackResult = int16_t(W);
                return W;
            }
            if (B != R && R != A && sB - sR >= 0.2) return B;
            m.fallbackResult = int16_t(R);
            return R;
        }
    }
    int32_t state = ctx->matchState;
    if (state == MATCH_ACQUIRING || state == MATCH_CANDIDATE || state == MATCH_LOST) {
        int32_t P = sB >= ctx->scoreThreshold / 2 ? B : N;
        UpdateContinuityCount(nav, P);
        if (ctx->continuityCount >= 3 || (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE) != 0)
            return P;
        double sQ = 0.0;
        int32_t Q = BestConnectedToPreferred(nav, &sQ);
        if (Q == -1 || P == -1) return Q;
        // The preferred link's continuation is held off only while it is near: a road the car
        // is clearly nearer holds it off as a clear lead in score does.
        if (sB - sQ > ctx->scoreThreshold / 2 ||
            Result(ctx, Q).distance - Result(ctx, P).distance >= RIVAL_DISTANCE) {
            Prefer(ctx, P);
            return P;
        }
        return Q;
    }
    if (sB - sA >= ctx->scoreMargin) {
        if (state == MATCH_AT_JUNCTION && m.originValid != 0 && sB >= ctx->scoreThreshold) {
            // The junction is decided.
            if (ctx->junctionMode != 0) {
                ctx->junctionMode = 0;
                m.historyReset = 1;
            }
            ctx->continuityCount = 0;
            EmptyLinkHistory(ctx);
        }
        return B;
    }
    if (state != MATCH_AT_JUNCTION) return sB >= ctx->scoreThreshold ? B : N;

    // At a junction without a clear lead.
    if (m.originValid != 0 && slotB != SlotOf(ctx, A)) {
        if (ctx->junctionMode == 0) {
            ctx->junctionMode = 1;
            ctx->continuityCount = 0;
        }
        if (ctx->intakeMode != 0) {
            ctx->junctionMode = 0;
            ctx->continuityCount = 0;
        }
    }
    if (R >= 0) {
        if (m.originValid != 0 && R != B && sB - sR < ctx->scoreMargin) {
            ctx->continuityCount = 0;
            ctx->junctionMode = 1;
            if (ctx->intakeMode != 0) {
                ctx->continuityCount = 0;
                ctx->junctionMode = 0;
            }
        }
        if (sB - sR < 0.2) {
            Prefer(ctx, R);
            m.fallbackResult = int16_t(R);
            return R;
        }
    }
    int32_t P = sB >= ctx->scoreThreshold ? B : H;
    int32_t Q = BestConnectedToPreferred(nav, nullptr);
    const bool holdQ = Q != -1 && CloseRival(ctx, P, Q);
    m.fallbackResult = int16_t(FindEntryBranch(nav, SlotOf(ctx, P)) < 0 && holdQ ? Q : P);
    int32_t X =
        m.originValid != 0 && ctx->junctionMode != 0 && m.entryNearEnd == 0 && holdQ ? Q : P;
    Prefer(ctx, X);
    return X;
}
