/*
 * Compares the dead-reckoned step pose with the linear filter and the matched road, and steers how
 * far the next fusion output trusts each. PushSensorHistory collects the samples, and
 * FilterConsistencyStage looks back over those added since its mark. Its verdict goes into the
 * counter in positioningFlags, which the blend in the fusion filter reads: low keeps the step
 * pose, 60 gives way to the filter. Large gaps skip the weighing and reset the step pose at once.
 */
#include "locate/engine/fusion_pose.h"

#include "core/navcontext.h"
#include "locate/engine/fusion_filter.h"
#include "locate/engine/junctions.h"
#include "locate/engine/match_states.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_context.h"
#include "locate/match/driven_links.h"

#include <cmath>
#include <cstdlib>

namespace {

PositioningContext* Context(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

// The step position takes the linear filter's position and the given heading; the counter 60.
void Reanchor(PositioningContext* ctx, double heading) {
    // With the counter at 60 the next blend gives the step pose no weight.
    SetFusionCounter(ctx, 60);
    ctx->stepX = int32_t(ctx->filter.fusion.linear.x.m[0]);
    ctx->stepY = int32_t(ctx->filter.fusion.linear.x.m[3]);
    ctx->stepHeading = heading;
}

} // namespace

void PushSensorHistory(PositioningContext* ctx, int32_t x, int32_t y, double heading, double turn,
                       uint16_t pulses) {
    SensorHistory& h = ctx->filter.fusion.history;
    if (h.count >= SENSOR_HISTORY_SLOTS) {
        for (int i = 1; i < h.count; ++i)
            h.entries[i - 1] = h.entries[i];
        h.count = SENSOR_HISTORY_SLOTS - 1;
        // The entries have moved down by one, so the mark moves with them to stay on the same
        // sample; at 0 that sample has been dropped.
        if (h.mark > 0) --h.mark;
    }
    h.entries[h.count++] = SensorHistoryEntry{turn, pulses, uint16_t(int32_t(heading)), x, y};
}

int32_t FilterOutputOffset(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr || (ctx->positioningFlags & POS_FLAG_FILTER_UPDATED) == 0) return 0;
    const FusionState& fs = ctx->filter.fusion;
    double dx = fs.outX - fs.linear.x.m[0];
    double dy = fs.outY - fs.linear.x.m[3];
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

// Needs an existing positioning context; fractions are cut off, not rounded.
int32_t GetFilterPose(NavContext* nav, int32_t* x, int32_t* y, uint16_t* heading) {
    PositioningContext* ctx = Context(nav);
    const FusionFilter& f = ctx->filter.fusion.linear;
    *x = int32_t(f.x.m[0]);
    *y = int32_t(f.x.m[3]);
    *heading = uint16_t(NormalizeHeading(int16_t(int32_t(HeadingOfFilterState(ctx, &f)))));
    return *y;
}

int32_t FilterPoseOnRoad(NavContext* nav, int32_t* x, int32_t* y, uint16_t* heading) {
    int32_t px, py;
    uint16_t ph;
    GetFilterPose(nav, &px, &py, &ph);
    int32_t fx, fy, roadHeading;
    double distance = 0;
    int32_t headingDiff = 0;
    if (BestPieceForPoint(nav, px, py, ph, &fx, &fy, &roadHeading, &distance, &headingDiff) != 0)
        return -1;
    // Accepts a projection within 600 units and 10 degrees. On -1 the outputs are not written, so
    // the caller's values stay.
    if (!(distance <= 600.0) || headingDiff > 10) return -1;
    *x = fx;
    *y = fy;
    *heading = uint16_t(roadHeading);
    return 0;
}

// Ids are compared before points, so ends that coincide under different ids are still found. The
// result is an id of a, and its start wins if both ends are shared.
int32_t FindSharedLinkEnd(const SharedEndLink* a, const SharedEndLink* b) {
    if (a->startId == b->startId || a->startId == b->endId) return a->startId;
    if (a->endId == b->startId || a->endId == b->endId) return a->endId;
    auto same = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return x0 == x1 && y0 == y1; };
    if (same(a->startX, a->startY, b->startX, b->startY) ||
        same(a->startX, a->startY, b->endX, b->endY))
        return a->startId;
    if (same(a->endX, a->endY, b->startX, b->startY) || same(a->endX, a->endY, b->endX, b->endY))
        return a->endId;
    return -1;
}

// The dual-filter part runs only while both filter bits are set; this system clears bit 0
// before the stage. Branch order after the 250-unit test: the road projection first (taken
// when the road turns as the track did, or the track ran straight), then the counter lowered
// on a close, well-aligned candidate, else raised on a far, badly aligned one, then raised on
// the matched-link check, and the mark moved last.
void FilterConsistencyStage(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    const uint32_t flags = ctx->positioningFlags;
    const bool unscented = flags & POS_FLAG_FUSION_AVAILABLE;
    const bool linear = flags & POS_FLAG_FILTER_UPDATED;
    if (unscented && !linear) {
        CheckTrackTurn(nav);
        return;
    }
    if (!unscented || !linear) return;
    FusionState& fs = ctx->filter.fusion;
    if (ctx->filterReady == 0 || ctx->matchState == MATCH_LOST ||
        ctx->matchState == MATCH_CANDIDATE) {
        // Without a settled match the step pose is reset for a mere candidate, or once it is more
        // than 5,000 units out; otherwise nothing is judged.
        if ((ctx->filterReady != 0 && ctx->matchState == MATCH_CANDIDATE) ||
            FilterOutputOffset(nav) >= 5001)
            Reanchor(ctx, NormalizeHeadingD(fs.outHeading));
        return;
    }
    if (ctx->repeatedFix != 0) return;
    if (FilterOutputOffset(nav) > 5000) {
        Reanchor(ctx, double(int32_t(fs.outHeading)));
        return;
    }
    SensorHistory& h = fs.history;
    double turn = 0, travelled = 0;
    int32_t used = 0;
    // Goes back over at most five samples and not past the mark. With count 12 and mark 9 it uses
    // entries 11, 10 and 9: three turns but two distances, and too few samples to count as
    // straight.
    for (int32_t i = h.count - 1; i >= h.mark && used < 5; --i, ++used) {
        turn += std::fabs(h.entries[i].turn);
        if (i > h.mark)
            travelled += PlainDistance(h.entries[i - 1].x, h.entries[i - 1].y, h.entries[i].x,
                                       h.entries[i].y);
    }
    const bool straight = used >= 5 && turn < 5.0 && travelled >= 1000.0;
    const double fx = fs.linear.x.m[0], fy = fs.linear.x.m[3];
    int32_t dh =
        std::abs(int32_t(ctx->stepHeading) - int32_t(HeadingOfFilterState(ctx, &fs.linear)));
    // The shorter way round: 350 against 10 gives 340 and so 20.
    if (dh > 180) dh = 360 - dh;
    int32_t c = FusionCounter(ctx);
    // Both poses agree, so the counter restarts; the mark stays, and the next check still sees
    // these samples.
    if (std::fabs(ctx->stepX - fx) <= 250 && std::fabs(ctx->stepY - fy) <= 250 && dh < 3) {
        SetFusionCounter(ctx, 0);
        return;
    }
    int32_t x, y;
    uint16_t heading;
    if (FilterPoseOnRoad(nav, &x, &y, &heading) == 0) {
        int32_t road = RoadTurnAlongTrack(nav);
        if ((road >= 0 && std::fabs(road - turn) < 10.0) || straight) {
            ctx->stepX = x;
            ctx->stepY = y;
            ctx->stepHeading = heading;
        }
    }
    MatchResult best{};
    // A good candidate takes 20 off, a bad one adds 30, within 0 to 60; those in between change
    // nothing. So 15 drops to 0 and 35 rises to 60.
    if (FindTrackResult(nav, &best) >= 0) {
        if (best.headingDiff < 6 && best.distance <= 255)
            c = c <= 20 ? 0 : c - 20;
        else if (best.headingDiff >= 10 && best.distance >= 600)
            c = c + 30 > 60 ? 60 : c + 30;
    }
    // Uses the count just changed, so one stage can raise it twice: 10 becomes 40 and then 60.
    if (c > 30 && MatchedLinkEndNearby(nav) != 0) c = c + 30 > 60 ? 60 : c + 30;
    SetFusionCounter(ctx, c);
    // Moves past the samples judged here, so that the next window holds only newer ones.
    if (used > 0) h.mark = h.count;
}
