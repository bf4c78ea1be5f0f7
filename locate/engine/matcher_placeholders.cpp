#include "locate/engine/matcher_placeholders.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/pos_math.h"
#include "port/win_debug.h"

#include <cstdio>

namespace {

constexpr int32_t TRACE_LIMIT = 64;
const char* s_Trace[TRACE_LIMIT];
int32_t s_TraceCount = 0;
MatcherScriptFn s_Script = nullptr;

PositioningContext* Context(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

void Note(const char* stage, NavContext* nav) {
    if (s_TraceCount < TRACE_LIMIT) s_Trace[s_TraceCount++] = stage;
    if (s_Script != nullptr) s_Script(stage, nav);
}

VehicleState* Vehicle(NavContext* nav) {
    return nav != nullptr && nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

// Flag-word bits 27-28 of a matching state.
uint32_t MatchStateBits(int32_t state) {
    switch (state) {
    case MATCH_LOST:
    case MATCH_AT_JUNCTION:
    case MATCH_ON_ROAD:
        return 2;
    case MATCH_ACQUIRING:
        return 1;
    case MATCH_CANDIDATE:
        return 3;
    default:
        return 0;
    }
}

// Places the car off road at (x, y).
void OffRoad(PositioningContext* ctx, int32_t x, int32_t y, int32_t heading) {
    ctx->matchedX = x;
    ctx->matchedY = y;
    ctx->matchedHeading = heading;
    ctx->matchedLink = -1;
    ctx->matchedCell = 0;
    ctx->matchedSegment = -1;
    ctx->matchedLinkClass = -1;
    ctx->matchQuality = 0;
    ctx->fixSpeed = ctx->stepSpeed;
    ctx->fixTime = int32_t(ctx->stepFixTime);
}

} // namespace

void RecordMatchedLink(NavContext* nav) {
    Note("RecordMatchedLink", nav);
}

int32_t FindTrackResult(NavContext* nav, MatchResult*) {
    Note("FindTrackResult", nav);
    return -1;
}

int32_t BestPieceForPoint(NavContext* nav, int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*,
                          double*, int32_t*) {
    Note("BestPieceForPoint", nav);
    return -1;
}

int32_t RoadTurnAlongTrack(NavContext* nav) {
    Note("RoadTurnAlongTrack", nav);
    return -1;
}

void CheckTrackTurn(NavContext* nav) {
    Note("CheckTrackTurn", nav);
}

void AcquireRoadStep(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx != nullptr) OffRoad(ctx, ctx->stepX, ctx->stepY, int32_t(ctx->stepHeading));
    Note("AcquireRoadStep", nav);
}

void FollowMatchedRoadStep(NavContext* nav) {
    Note("FollowMatchedRoadStep", nav);
}
void JunctionStep(NavContext* nav) {
    Note("JunctionStep", nav);
}
void RematchFromScratch(NavContext* nav) {
    Note("RematchFromScratch", nav);
}
void ChooseMatchCandidate(NavContext* nav, int32_t, const void*) {
    Note("ChooseMatchCandidate", nav);
}
void TakeGpsIntake(NavContext* nav, GpsFix*) {
    Note("TakeGpsIntake", nav);
}
int32_t RouteFollowStep(NavContext* nav) {
    Note("RouteFollowStep", nav);
    return -1;
}
void ClearRouteFollow(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx != nullptr) ctx->routeFollowActive = 0;
    Note("ClearRouteFollow", nav);
}

void UpdateMatchedTrack(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t) {
    PositioningContext* ctx = Context(nav);
    if (ctx != nullptr) OffRoad(ctx, x, y, heading);
    Note("UpdateMatchedTrack", nav);
}

void PublishPosition(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    VehicleState* car = Vehicle(nav);
    car->x = ctx->matchedX;
    car->y = ctx->matchedY;
    car->link = 0;
    car->reserved78 = 0;
    car->cell = 0;
    car->linkClass = -1;
    car->heading = int16_t(ctx->matchedHeading);
    car->flags = MatchStateBits(ctx->matchState) << 27 | (ctx->junctionMode != 0 ? 1u << 20 : 0u);
    car->trackWord = ctx->trackWord;
    car->fixSpeed = ctx->fixSpeed;
    car->fixTime = ctx->fixTime;
    car->segment = -1;
    car->lostX = ctx->lostX;
    car->lostY = ctx->lostY;
    car->lostLink = ctx->lostLink;
    car->lostSegment = ctx->lostSegment;
    car->lostCell = ctx->lostCell;
    car->offRouteDistance = 0;
    car->pulseFactor = ctx->pulseFactor;
    car->gyroOffset = int32_t(ctx->gyroOffset * 100.0);
    car->gyroScale = int32_t(ctx->gyroScale * 100.0);
    char line[128];
    std::snprintf(line, sizeof line, "VehicleState %d %d %d %d %d %u %d %08X", car->x, car->y,
                  car->heading, car->fixSpeed, car->fixTime, car->link, car->linkClass, car->flags);
    char16_t wide[128];
    size_t n = 0;
    for (; line[n] != 0 && n + 1 < sizeof wide / sizeof wide[0]; ++n)
        wide[n] = char16_t(line[n]);
    wide[n] = 0;
    win::OutputDebugStringW(wide);
    Note("PublishPosition", nav);
}

void SetMatcherScript(MatcherScriptFn script) {
    s_Script = script;
}

const char* const* MatcherTrace(int32_t* count) {
    *count = s_TraceCount;
    return s_Trace;
}

void ClearMatcherTrace() {
    s_TraceCount = 0;
}
