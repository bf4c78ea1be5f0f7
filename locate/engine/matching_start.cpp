#include "locate/engine/matching_start.h"

#include "core/navcontext.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/positioning_modes.h"
#include "locate/engine/track_rings.h"

int32_t StartMatchingFromFix(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = nav != nullptr ? nav->positioning : nullptr;
    if (ctx == nullptr || ctx->gpsValid == 0 || fix->satellites < 3 || ctx->fusionStarted != 0)
        return 0;
    const int32_t v = FixSpeedMetresPerHour(fix);
    PushGpsTrackPoint(nav, fix->lon, fix->lat, v, int32_t(ctx->stepFixTime), fix->course);
    ctx->fixSpeed = v;
    ctx->fixTime = int32_t(ctx->stepFixTime);
    UpdateGpsTrackFit(nav);
    ctx->trackHeading = int16_t(fix->course);
    ctx->headingEstimate = fix->course;
    ctx->matchState = MATCH_ACQUIRING;
    ctx->fusionStarted = 1;
    if (ctx->positioningMode >= 1 && ctx->positioningMode <= 4) ctx->stepHeading = fix->course;
    return 1;
}
