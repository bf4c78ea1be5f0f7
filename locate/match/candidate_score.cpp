/*
 * Rates how well a road piece near the car explains the current position and heading. Each scoring
 * call first rebuilds the two weights in the positioning context from fix quality and matching
 * state, then adds a distance term and a heading term. The matching state finally decides which
 * bonus applies: the road being followed, a turn seen by the sensors, or the planned route.
 */
#include "locate/match/candidate_score.h"

#include "core/navcontext.h"
#include "locate/engine/junctions.h"
#include "locate/engine/positioning_context.h"

#include <cmath>

namespace {

constexpr double DEGREE = 0.017453292519944003;
constexpr int32_t TURN_ENTRIES = 5;
constexpr double TURN_DEGREES = 5.0;
constexpr double TURN_BONUS = 0.3;

// Code 0 and codes above 4 fall to the default, the full weights. Code 4 removes the term
// altogether, and tripling it later still gives 0.
void WeightsOfCode(uint32_t code, double* heading, double* distance) {
    switch (code) {
    case 1:
        *heading = 0.8;
        *distance = 1.6;
        break;
    case 2:
        *heading = 0.5;
        *distance = 1.0;
        break;
    case 3:
        *heading = 0.2;
        *distance = 0.4;
        break;
    case 4:
        *heading = 0.0;
        *distance = 0.0;
        break;
    default:
        *heading = 1.0;
        *distance = 2.0;
        break;
    }
}

// The car's turn over the newest sensor steps, degrees; 0 without sensor history.
double RecentTurn(const PositioningContext* ctx, bool* any) {
    const SensorHistory& h = ctx->filter.fusion.history;
    int32_t count = h.count;
    if (count > SENSOR_HISTORY_SLOTS) count = SENSOR_HISTORY_SLOTS;
    double sum = 0.0;
    *any = count > 0;
    // The newest entry is the last one, so the sum runs backwards over at most five steps.
    for (int32_t i = count - 1, n = 0; i >= 0 && n < TURN_ENTRIES; --i, ++n)
        sum += h.entries[i].turn;
    return sum;
}

} // namespace

// Both weights are set afresh before the tripling, so repeated calls do not multiply them up.
void SetMatchWeights(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    ctx->thirdWeight = 1.0;
    // The heading's code is the fix's quality class; the distance's stays 0.
    double distanceUnused = 0.0, headingUnused = 0.0;
    WeightsOfCode(uint32_t(ctx->fixQuality), &ctx->headingWeight, &distanceUnused);
    WeightsOfCode(0, &headingUnused, &ctx->distanceWeight);
    int32_t state = ctx->matchState;
    // Junction mode takes precedence over the matching state; at most one of the two weights is
    // tripled.
    if (ctx->junctionMode != 0) {
        ctx->headingWeight *= 3.0;
    } else if (state == MATCH_AT_JUNCTION) {
        if (ctx->match.originValid != 0)
            ctx->headingWeight *= 3.0;
        else
            ctx->distanceWeight *= 3.0;
    } else if (state == MATCH_ACQUIRING || state == MATCH_CANDIDATE || state == MATCH_LOST ||
               state == MATCH_ON_ROAD) {
        ctx->distanceWeight *= 3.0;
    }
}

double CandidateScore(NavContext* nav, int32_t headingDiff, double distance, int32_t routeSide,
                      int32_t, int32_t piece) {
    if (nav == nullptr || nav->positioning == nullptr) return 0.0;
    PositioningContext* ctx = nav->positioning;
    SetMatchWeights(nav);
    int32_t u = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) >> 1;
    if (u <= 0) u = 1;
    // The 10 m offset bounds the distance term and avoids a division by zero. With weights 6 and
    // 1, a piece 20 m away and 60 degrees off scores 6/30 + 0.5 = 0.7.
    double s = ctx->distanceWeight / (distance / double(u) + 10.0) +
               ctx->headingWeight * std::cos(double(headingDiff) * DEGREE);
    if (piece < 0 || piece > ctx->lastPieceIndex || piece >= PIECE_SLOTS) return 0.0;
    int32_t slot = ctx->match.pieces[piece].slot;
    if (slot < 0 || slot >= ctx->nearLinkCount) return 0.0;
    const LinkSlot& link = ctx->nearLinks[slot];
    switch (ctx->matchState) {
    case MATCH_ON_ROAD:
        // The road already followed counts double, so 0.7 becomes 1.4 and a neighbour must fit
        // clearly better to win.
        if (ctx->junctionMode == 0 && link.link == ctx->currentLink.link &&
            link.cell == ctx->currentLink.cell)
            return 2.0 * s;
        return s;
    case MATCH_AT_JUNCTION: {
        const MatchingBlock& m = ctx->match;
        if (m.originValid == 0 || m.entryNearEnd != 0) return s;
        int32_t j = FindEntryBranch(nav, slot);
        if (j < 0) return s;
        bool any = false;
        double turn = RecentTurn(ctx, &any);
        if (!any || std::fabs(turn) < TURN_DEGREES) return s;
        uint16_t side = m.junction[j].side;
        // Side 1 pairs with a positive turn sum and side 2 with a negative one; a sum under 5
        // degrees was dismissed above.
        if ((side == 1 && turn > 0.0) || (side == 2 && turn < 0.0)) return s + TURN_BONUS;
        return s;
    }
    case MATCH_ACQUIRING:
        return s;
    default:
        return routeSide == 1 ? s + 0.1 * s : s;
    }
}
