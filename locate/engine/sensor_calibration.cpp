/*
 * Derives the odometer factor, the heading estimate, the gyro zero and the gyro scale, and keeps
 * them in the positioning context. CollectCalibrationSample gathers a straight run in
 * calibrationSamples; when the run ends or the table is full, CalibrateOdometer and
 * ReseedHeadingFromCourses work on it before its count is reset. SampleGyroZero and
 * SampleGyroScale keep sums of their own, and the turn integral of the second uses the offset set
 * by the first.
 */
#include "locate/engine/sensor_calibration.h"

#include "core/navcontext.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/positioning_modes.h"

#include <cmath>
#include <cstdlib>

namespace {

PositioningContext* Context(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

int32_t PieceHeading(const PositioningContext* ctx) {
    return ctx->gpsFit.currentSegment.heading;
}

void EndRun(NavContext* nav, PositioningContext* ctx, const GpsFix* fix) {
    const int32_t n = ctx->calibrationSampleCount;
    // Runs of 5 to 9 samples serve the heading only. The count is reset last because both
    // calculations read it.
    if (n >= 5) ctx->headingEstimate = ReseedHeadingFromCourses(nav, fix);
    if (n >= 10) ctx->pulseFactor = CalibrateOdometer(nav);
    ctx->calibrationSampleCount = 0;
}

// The gyro's own turn of one sample, degrees.
double GyroRate(const PositioningContext* ctx, const GpsFix* sample) {
    return sample->gyroSum * 0.01 - ctx->gyroOffset;
}

} // namespace

void CollectCalibrationSample(NavContext* nav, const GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    const int32_t piece = PieceHeading(ctx);
    // The comparison is with the heading the run began with, not the previous piece, so slow drift
    // ends a run too: from 90, pieces of 91 and 92 stay in and 93 ends it.
    if (ctx->calibrationHeading != -1 &&
        std::abs(HeadingDifference(ctx->calibrationHeading, piece)) < 3) {
        const int32_t v = FixSpeedMetresPerHour(fix);
        if (ctx->gpsValid != 0 && fix->odometerPulses >= 1 && v >= 30001 && v < 150000) {
            CalibrationSample& s = ctx->calibrationSamples[ctx->calibrationSampleCount++];
            s = CalibrationSample{
                fix->lon, fix->lat,   int32_t(ctx->stepFixTime), fix->odometerPulses, fix->gyroSum,
                v,        fix->course};
            // Emptying the full table here keeps the next index inside calibrationSamples.
            if (ctx->calibrationSampleCount >= CALIBRATION_SLOTS) {
                ctx->pulseFactor = CalibrateOdometer(nav);
                ctx->headingEstimate = ReseedHeadingFromCourses(nav, fix);
                ctx->calibrationSampleCount = 0;
            }
        } else {
            // calibrationHeading stays, so the next suitable fix in this direction opens a new run
            // at once.
            EndRun(nav, ctx, fix);
        }
        return;
    }
    EndRun(nav, ctx, fix);
    ctx->calibrationHeading = piece;
}

int32_t CalibrateOdometer(NavContext* nav) {
    PositioningContext* ctx = Context(nav);
    const int32_t n = ctx->calibrationSampleCount;
    if (n < 8) return ctx->pulseFactor;
    double length = 0, pulses = 0;
    for (int32_t i = 1; i < n; ++i) {
        const CalibrationSample& a = ctx->calibrationSamples[i - 1];
        const CalibrationSample& b = ctx->calibrationSamples[i];
        length += PlainDistance(a.x, a.y, b.x, b.y);
        pulses += (a.pulses + b.pulses) / 2.0;
    }
    if (length < 1500.0 || pulses <= 0) return ctx->pulseFactor;
    // Length per pulse, averaged with the old factor and stored in thousandths: 1800 over 2400
    // pulses is 0.75, an old 500 counts as 0.5, and the mean 0.625 is stored as 625.
    double value = length / pulses;
    if (ctx->pulseFactor > 0) value = (value + ctx->pulseFactor * 0.001) / 2;
    return int32_t(value * 1000);
}

double ReseedHeadingFromCourses(NavContext* nav, const GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    const int32_t n = ctx->calibrationSampleCount;
    if (n < 5) return ctx->headingEstimate;
    double sum = 0;
    for (int32_t i = 1; i < n; ++i)
        sum += HeadingDifference(ctx->calibrationSamples[i].heading,
                                 ctx->calibrationSamples[i - 1].heading);
    // The mean change of course between samples. Changes adding up to 4 over 5 samples give 1, and
    // a fix course of 95 then yields 96; a mean of 3 or more keeps the old estimate.
    const double m = sum / (n - 1);
    if (std::fabs(m) < 3.0) ctx->headingEstimate = NormalizeHeadingD(fix->course + m);
    return ctx->headingEstimate;
}

void SampleGyroZero(NavContext* nav, const GpsFix* sample) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    if (sample->odometerPulses == 0) {
        ctx->gyroZeroSum += sample->gyroSum;
        ++ctx->gyroZeroCount;
        ctx->gyroStandstill = 1;
        return;
    }
    if (ctx->gyroStandstill == 0) return;
    // Reached by the first moving sample after a standstill. A sum of 1200 over 10 samples gives
    // 1.2, which averages with an old offset of 1.0 to 1.1; fewer than 10 samples are discarded.
    if (ctx->gyroZeroCount >= 10) {
        const double estimate = ctx->gyroZeroSum / ctx->gyroZeroCount * 0.01;
        if (ctx->gyroFreshRequest != 0) {
            ctx->gyroOffset = estimate;
            ctx->gyroFreshRequest = 0;
        } else {
            ctx->gyroOffset = (estimate + ctx->gyroOffset) / 2;
        }
    }
    ctx->gyroZeroSum = 0;
    ctx->gyroZeroCount = 0;
    ctx->gyroStandstill = 0;
}

void SampleGyroScale(NavContext* nav, const GpsFix* sample) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr) return;
    if (ctx->gpsValid == 0 || sample->odometerPulses < 1 || ctx->gpsSegments.counter < 0) {
        ctx->gyroTurnActive = 0;
        ctx->gyroTurnIntegral = 0;
        return;
    }
    if (ctx->gyroTurnActive == 0) {
        ctx->gyroTurnActive = 1;
        ctx->gyroTurnStartHeading = PieceHeading(ctx);
        ctx->gyroTurnIntegral = -GyroRate(ctx, sample);
    } else {
        ctx->gyroTurnIntegral -= GyroRate(ctx, sample);
    }
    // The GPS turn the same way as the gyro's, brought into 0..360: a turn across north
    // counts like any other.
    const int32_t h = PieceHeading(ctx);
    const int32_t h0 = ctx->gyroTurnStartHeading;
    // The integral's sign picks the order of subtraction, so a turn either way comes out positive:
    // 350 to 80 gives -270, then 90.
    int32_t turn = ctx->gyroTurnIntegral < 0 ? h - h0 : h0 - h;
    turn = ((turn % 360) + 360) % 360;
    if (turn >= 81 && turn <= 99) {
        ctx->gyroScale = GyroScaleFromTurn(nav, turn);
        ctx->gyroTurnActive = 0;
        ctx->gyroTurnIntegral = 0;
    }
}

double GyroScaleFromTurn(NavContext* nav, double turn) {
    PositioningContext* ctx = Context(nav);
    // Dropping the sign keeps the scale positive: 90 over an integral of -75 gives 1.2.
    const double integral = std::fabs(ctx->gyroTurnIntegral);
    if (integral == 0) return ctx->gyroScale;
    return turn / integral;
}
