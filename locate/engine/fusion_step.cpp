/*
 * Runs the fusion stage for one GPS fix and rewrites the fix in place with filtered, bridged or
 * sensor-based values. Until enough moving fixes have come in, it only warms up and then seeds the
 * filters. After that a plausible speed leads through the linear filter, while a halt or an
 * implausible speed either leaves a good fix alone, bridges a poor one or falls back on the
 * sensors. The last unbridged fix and the last speed are kept between calls, as the bridge starts
 * from them.
 */
#include "locate/engine/fusion_step.h"

#include "core/navcontext.h"
#include "locate/engine/fusion_filter.h"
#include "locate/engine/fusion_pose.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/positioning_modes.h"

#include <cmath>

namespace {

constexpr int32_t FAST_SPEED = 300000; // m/h from which a speed is implausible
constexpr double FUSION_MPH_TO_SPEED = 36 * 0.05399568034557235;
// Metres per second into 1/3,600 knot.
constexpr double MPS_TO_SPEED = 6997.840172786177;
constexpr uint32_t FILTER_BITS = POS_FLAG_FUSION_AVAILABLE | POS_FLAG_FILTER_UPDATED;

bool GpsInUse(const PositioningContext* ctx) {
    return ctx->positioningFlags & (1u << 4);
}

// The fix's velocity in map units per second, per axis.
void Velocity(const PositioningContext* ctx, const GpsFix* fix, int32_t v, double* vx, double* vy) {
    double h = fix->course * FUSION_DEG_TO_RAD;
    *vx = ctx->unitsPerMetreX * (v / 3600.0) * std::cos(h);
    *vy = ctx->unitsPerMetreY * (v / 3600.0) * std::sin(h);
}

void StartFilter(PositioningContext* ctx, const GpsFix* fix, int32_t v) {
    double vx, vy;
    Velocity(ctx, fix, v, &vx, &vy);
    const double x0[6] = {double(fix->lon), vx, 0, double(fix->lat), vy, 0};
    double p0[36] = {};
    for (int i = 0; i < 6; ++i)
        p0[i * 7] = FUSION_P0;
    // InitFusionFilters seeds only the filters whose bits are set, so both are raised for the call
    // and dropped again; the next moving fix sets the linear one.
    ctx->positioningFlags |= FILTER_BITS;
    InitFusionFilters(ctx, x0, 6, p0, 6);
    ctx->positioningFlags &= ~FILTER_BITS;
    ctx->filterReady = 1;
    ctx->slowFixCount = 0;
    ctx->filterWarmup = 0;
}

// The fix leaves the step unbridged: a later run of bridges starts from it.
void MarkUnbridged(PositioningContext* ctx, const GpsFix* fix) {
    ctx->bridging = 0;
    ctx->unbridgedFix = LinkPoint{fix->lon, fix->lat};
    ctx->unbridgedCourse = fix->course;
    ctx->unbridgedClock = ctx->stepFixTime;
}

// A poor fix on the last plausible motion: one second on from the last unbridged fix, or
// from where the run of bridges has got to.
void Bridge(PositioningContext* ctx, GpsFix* fix) {
    if (ctx->bridging == 0) {
        ctx->bridgePose = DeadReckonPose{ctx->unbridgedFix.x,  ctx->unbridgedFix.y, 0,
                                         ctx->unbridgedCourse, ctx->unbridgedClock, 1};
        ctx->bridging = 1;
    }
    const int32_t upm = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) / 2;
    // lastMoveSpeed is in map units per second, so as a distance it is one second of travel.
    DeadReckonStep(&ctx->bridgePose, 0, ctx->lastMoveSpeed, ctx->stepFixTime, upm, fix);
    ctx->gpsValid = 1;
    fix->satellites = 4;
    // Replaces the speed from DeadReckonStep, which was divided by the real clock interval: 250
    // units per second at 10 per metre is 25 m/s, stored as about 174,946.
    fix->speed = upm > 0 ? uint32_t(ctx->lastMoveSpeed / upm * MPS_TO_SPEED) : 0;
    ctx->intakeMode = 2;
    ctx->positioningMode = 1;
}

// The time step of the linear filter's models, rebuilt when the fix interval changes.
void FollowTimeStep(PositioningContext* ctx) {
    const int32_t dt = SecondsBetweenFixTimes(ctx->lastFusionTime / 1000, ctx->stepFixTime / 1000);
    FusionState& fs = ctx->filter.fusion;
    if (dt > 0 && dt != fs.fusionDt) {
        fs.fusionDt = dt;
        // Only the linear bit is up during the rebuild, so the unscented models keep their own
        // step; the caller's bits come back afterwards.
        const uint32_t kept = ctx->positioningFlags & FILTER_BITS;
        // The linear models follow the new interval even after a slow fix cleared bit 1.
        ctx->positioningFlags = (ctx->positioningFlags & ~FILTER_BITS) | POS_FLAG_FILTER_UPDATED;
        BuildFilterModels(ctx);
        ctx->positioningFlags = (ctx->positioningFlags & ~FILTER_BITS) | kept;
    }
    ctx->lastFusionTime = ctx->stepFixTime;
}

} // namespace

void SensorFusionStep(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = nav != nullptr ? nav->positioning : nullptr;
    if (ctx == nullptr || fix == nullptr) return;
    uint32_t& flags = ctx->positioningFlags;
    if (!GpsInUse(ctx)) {
        flags &= ~((1u << 5) | POS_FLAG_SECOND_SOURCE);
        ctx->filterReady = 1;
    } else if (ctx->filterReady != 0) {
        FollowTimeStep(ctx);
    }
    ctx->intakeMode = 0;
    if (fix->odometerPulses > 0)
        PushSensorHistory(ctx, ctx->snapX, ctx->snapY, ctx->snapHeading,
                          GyroAngle(fix->gyroSum, ctx->gyroOffset, ctx->gyroScale),
                          uint16_t(fix->odometerPulses));
    const int32_t v = FixSpeedMetresPerHour(fix);
    const bool sensors = flags & POS_FLAG_FUSION_AVAILABLE;
    if (ctx->filterReady == 0) {
        // Kept current during the warm-up, so the first interval after the start does not span all
        // of it.
        ctx->lastFusionTime = ctx->stepFixTime;
        // The count rises only on fixes with four satellites and more than 100 m/h, and a poor fix
        // in between does not reset it: the fourth such fix starts the filters.
        if (fix->satellites >= 4 && v > 100 && ++ctx->filterWarmup >= 4 && !sensors)
            StartFilter(ctx, fix, v);
        MarkUnbridged(ctx, fix);
        return;
    }
    if (v > 0 && v < FAST_SPEED) {
        ctx->slowFixCount = 0;
        // In map units per second: 90,000 m/h at 10 units per metre gives 250.
        ctx->lastMoveSpeed = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) / 2 * double(v) / 3600;
        if (GpsInUse(ctx)) {
            double vx, vy;
            Velocity(ctx, fix, v, &vx, &vy);
            Matrix6 z{};
            z.rows = 4;
            z.cols = 1;
            z.m[0] = fix->lon;
            z.m[1] = vx;
            z.m[2] = fix->lat;
            z.m[3] = vy;
            // Has to precede the next calls: without this bit SetLinearFilterNoise returns early
            // and FusionOutputStep publishes the backup.
            flags |= POS_FLAG_FILTER_UPDATED;
            SetLinearFilterNoise(ctx, fix);
            LinearFilterStep(ctx, z);
            FusionOutputStep(ctx);
            const FusionState& fs = ctx->filter.fusion;
            // Without the sensors the fix stays raw until the linear filter has made 60 steps,
            // which gives it time to settle.
            if ((flags & POS_FLAG_FILTER_UPDATED) == 0 || (flags & POS_FLAG_FUSION_AVAILABLE) ||
                fs.linear.stepCount >= 60) {
                fix->lon = fs.outX;
                fix->lat = fs.outY;
                fix->speed = uint32_t(int32_t(fs.outSpeed * FUSION_MPH_TO_SPEED));
                fix->course = uint16_t(NormalizeHeading(int16_t(int32_t(fs.outHeading))));
            }
            ctx->lostWhileSlow = 0;
            ResetMatchThresholds(nav);
        }
        if (fix->satellites >= 3 && ctx->gpsValid != 0) {
            if (ctx->glitchHolds > 0) --ctx->glitchHolds;
            MarkUnbridged(ctx, fix);
            return;
        }
        if (flags & POS_FLAG_FUSION_AVAILABLE) {
            MarkUnbridged(ctx, fix);
            return;
        }
        // A weak fix at speed is passed off as valid up to three times; each good moving fix gives
        // one of these holds back.
        if (ctx->lastMoveSpeed >= 150.0 && ctx->glitchHolds < 3) {
            ++ctx->glitchHolds;
            ctx->gpsValid = 1;
            fix->satellites = 4;
        }
        MarkUnbridged(ctx, fix);
        return;
    }
    if (fix->satellites >= 3 && ctx->gpsValid != 0) {
        MarkUnbridged(ctx, fix);
        return;
    }
    // Remembered until the next moving GPS fix clears it.
    const bool lost = ctx->matchState == MATCH_CANDIDATE || ctx->matchState == MATCH_LOST;
    if (lost) ctx->lostWhileSlow = 1;
    flags &= ~POS_FLAG_FILTER_UPDATED;
    ++ctx->slowFixCount;
    // The fourth such fix in a row without sensors, or used-up holds, sends the filter back to its
    // warm-up. Hence Bridge below covers at most three fixes in a row.
    if ((ctx->slowFixCount > 3 && !sensors) || ctx->glitchHolds >= 3) {
        ctx->slowFixCount = 0;
        ctx->filterReady = 0;
        LockPositioning(ctx);
        ctx->sensorStateValid = 0;
        UnlockPositioning(ctx);
        ctx->unscentedSeeded = 0;
        ctx->filterWarmup = 0;
        ctx->bridging = 0;
        return;
    }
    if (!sensors) {
        if (ctx->lastMoveSpeed >= 150.0 && !lost) Bridge(ctx, fix);
        return;
    }
    // The car still moves by its odometer, so the fix takes the snapped pose in place of the GPS
    // values.
    if (fix->odometerPulses > 0) {
        fix->lon = ctx->snapX;
        fix->lat = ctx->snapY;
        fix->speed = uint32_t(int32_t(ctx->snapSpeed * FUSION_MPH_TO_SPEED));
        fix->course = uint16_t(NormalizeHeading(int16_t(int32_t(ctx->snapHeading))));
        ctx->positioningMode = 5;
        SetMatchThresholds(nav, 80);
        ctx->intakeMode = 1;
        // At 15 the counter is below 31, so the next blend gives the step position 0.99 of the
        // weight.
        flags = (flags & ~POS_FLAGS_COUNTER_WIDE) | (15u << POS_COUNTER_SHIFT);
        ctx->deadReckonedRingNewest = -1;
    }
}
