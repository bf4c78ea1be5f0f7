#include "locate/engine/positioning_modes.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/fusion_pose.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/sensor_calibration.h"
#include "locate/engine/track_rings.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t SLOW_SPEED = 5000;  // m/h under which a fix counts as standing
constexpr int32_t STANDING_JUMP = 70; // map units
constexpr double GYRO_JUMP = 60.0;    // degrees of gyro turn per fix taken as a fault
constexpr double RAD_PER_DEG = 0.017453292519944444;
// From this speed (m/h) a receiver's course, from its Doppler, is steadier than the direction
// between two noisy positions a second apart.
constexpr int32_t STEADY_COURSE_SPEED = 15000;
// A gap in the track longer than this (seconds) says nothing of the turn the car made in it.
constexpr double TRACK_GAP_SECONDS = 3.0;
// A fix this far (metres) from where the last track point, the course and the speed put the car
// was thrown aside.
constexpr double ASIDE_METRES = 40.0;

PositioningContext* Context(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

int8_t VehicleStateByte(NavContext* nav) {
    return nav->vehicle != nullptr ? nav->vehicle->stateByte : g_VehicleState.stateByte;
}

void StoreLastFix(NavContext* nav, int32_t x, int32_t y, uint32_t clock, int32_t pulses,
                  int32_t gyro) {
    StoreLastSample(nav, x, y, clock, pulses, gyro);
}

int32_t Speed(const GpsFix* fix) {
    return FixSpeedMetresPerHour(fix);
}

// The rounded heading estimate, or the GPS heading when the two differ by 45 degrees or more.
void BlendHeading(PositioningContext* ctx) {
    double h = ctx->headingEstimate;
    int32_t t = int32_t(h);
    if (std::abs(ctx->trackHeading - t) < 45)
        ctx->trackHeading = int16_t(h - t < 0.5 ? t : int32_t(h + 1));
    else
        ctx->headingEstimate = ctx->trackHeading;
}

void Grade(PositioningContext* ctx, const GpsFix* fix) {
    if (fix->flags & GPS_FLAG_GYRO)
        ctx->fixQuality = 0;
    else if (fix->speed * 0.5144444444444444 <= 1000.0)
        ctx->fixQuality = 3;
    else
        ctx->fixQuality = fix->satellites < 3 ? 1 : 0;
}

int32_t StepGpsOnly(NavContext* nav, PositioningContext* ctx, GpsFix* fix) {
    int32_t r = AcceptGpsFix(nav, fix);
    if (r != 0) {
        ctx->lastPosition = LinkPoint{fix->lon, fix->lat};
        StoreLastFix(nav, fix->lon, fix->lat, ctx->stepFixTime, fix->odometerPulses, fix->gyroSum);
        if (r == 2) return 0;
    }
    ctx->headingEstimate = ctx->trackHeading;
    ctx->trackSource = 1;
    return r;
}

int32_t StepAllSensors(NavContext* nav, PositioningContext* ctx, GpsFix* fix) {
    GpsFix f = *fix;
    ctx->lastPosition = LinkPoint{fix->lon, fix->lat};
    ctx->trackHeading = int16_t(fix->course);
    const int32_t ringBefore = ctx->deadReckonedRingNewest;
    const bool ok = StepSensorDeadReckoning(nav, fix) != 0;
    // The filter's pose only once the filter runs: before that it holds no position.
    if (ok && (ctx->positioningFlags & (1u << 4)) && ctx->filterReady != 0 &&
        ctx->filter.fusion.linear.stepCount > 0) {
        int32_t x, y;
        uint16_t h;
        GetFilterPose(nav, &x, &y, &h);
        f.lon = x;
        f.lat = y;
        f.course = h;
    }
    const int32_t v = Speed(fix);
    if (ctx->odometerPresent != 0) {
        if (fix->odometerPulses == 0) {
            StoreLastFix(nav, ctx->lastPosition.x, ctx->lastPosition.y, ctx->stepFixTime, 0,
                         fix->gyroSum);
            return 0;
        }
        int32_t r = AcceptGpsFix(nav, &f);
        CollectCalibrationSample(nav, &f);
        if (ok) {
            ctx->fixSpeed = v;
            ctx->fixTime = int32_t(ctx->stepFixTime);
            PushSensorTrackPoint(nav, fix->lon, fix->lat, fix->speed, fix->utcTime,
                                 RoundToInt(fix->course));
            UpdateSensorTrackFit(nav);
            ctx->trackHeading = int16_t(fix->course);
            ctx->trackSource = 4;
            // The next dead-reckoned step goes on from a confirmed GPS position, else from
            // this one: without it every step would start again from the same stale fix.
            LinkPoint from = ctx->lastPosition;
            if (r != 1 && ctx->deadReckonedRingNewest != ringBefore) {
                int32_t x, y;
                GetDeadReckonedPoint(nav, ctx->deadReckonedRingNewest, &x, &y);
                from = LinkPoint{x, y};
                ctx->lastPosition = from;
                ctx->trackHeading = int16_t(NormalizeHeadingD(ctx->headingEstimate));
            }
            StoreLastFix(nav, from.x, from.y, ctx->stepFixTime, fix->odometerPulses, fix->gyroSum);
            return 1;
        }
        if (r != 0)
            StoreLastFix(nav, ctx->lastPosition.x, ctx->lastPosition.y, ctx->stepFixTime,
                         fix->odometerPulses, fix->gyroSum);
        ctx->trackSource = 1;
        return r;
    }
    int32_t r = AcceptGpsFix(nav, fix);
    CollectCalibrationSample(nav, &f);
    if (r == 0) return 0;
    ctx->headingLimit = 60;
    int32_t pulses = fix->odometerPulses == -1 ? ctx->lastFix.odometer : fix->odometerPulses;
    StoreLastFix(nav, fix->lon, fix->lat, ctx->stepFixTime, pulses, fix->gyroSum);
    ctx->trackSource = 1;
    if (r != 1) return 0;
    int32_t x, y;
    GetGpsTrackPoint(nav, ctx->trackRingNewest, &x, &y);
    ctx->lastPosition = LinkPoint{x, y};
    int32_t t = int32_t(ctx->headingEstimate);
    if (std::abs(ctx->trackHeading - t) >= 45)
        ctx->headingEstimate = ctx->trackHeading;
    else
        ctx->trackHeading =
            int16_t(ctx->headingEstimate - t < 0.5 ? t : int32_t(ctx->headingEstimate + 1));
    return 1;
}

} // namespace

int32_t FixSpeedMetresPerHour(const GpsFix* fix) {
    return int32_t(fix->speed * 0.5144444444444444);
}

double GyroAngle(int32_t raw, double offset, double scale) {
    return (raw * 0.01 - offset) * scale;
}

double OdometerDistance(int32_t pulses, int32_t factor) {
    return pulses * double(factor) * 0.001;
}

int32_t IsNonZero(int32_t value) {
    return value != 0 ? 1 : 0;
}

double RatioTimesThousand(uint32_t a, uint32_t b) {
    return b != 0 ? double(a / b) * 1000.0 : 0.0;
}

int32_t ClassifyPositioningMode(const GpsFix* fix) {
    const bool gps = fix->flags & GPS_FLAG_PORT_ATTACHED;
    const bool gyro = fix->flags & GPS_FLAG_GYRO;
    const bool odometer = fix->flags & GPS_FLAG_ODOMETER;
    if (gps) return gyro ? (odometer ? 4 : 2) : (odometer ? 3 : 1);
    return gyro && odometer ? 5 : 0;
}

void PreparePositioningFix(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr || fix == nullptr) return;
    ctx->repeatedFix = ctx->previousUtcSeen != 0 && fix->utcTime == ctx->previousUtcTime ? 1 : 0;
    ctx->fixGapSeconds =
        ctx->previousUtcSeen != 0
            ? int32_t(FixClockSeconds(ctx->previousUtcTime * 1000u, fix->utcTime * 1000u))
            : 0;
    ctx->previousUtcTime = fix->utcTime;
    ctx->previousUtcSeen = 1;
    const int32_t mode = ClassifyPositioningMode(fix);
    ctx->positioningMode = mode;
    ctx->stepFixTime = fix->utcTime * 1000u;
    if (fix->flags & GPS_FLAG_NO_POSITION) {
        ctx->gpsValid = 0;
        SetUnitsPerMetre(nav, ctx->lastPosition.x, ctx->lastPosition.y);
    } else {
        ctx->gpsValid = 1;
        SetUnitsPerMetre(nav, fix->lon, fix->lat);
        fix->course = uint16_t(CompassToMathHeading(int16_t(fix->course)));
        ctx->stepX = fix->lon;
        ctx->stepY = fix->lat;
        ctx->stepHeading = fix->course;
        ctx->stepSpeed = FixSpeedMetresPerHour(fix);
    }
    ctx->odometerPresent = IsNonZero(ctx->pulseFactor);
    const int32_t v = FixSpeedMetresPerHour(fix);
    const int32_t d = ctx->odometerPresent != 0
                          ? int32_t(OdometerDistance(fix->odometerPulses, ctx->pulseFactor))
                          : 0;
    const int32_t g = int32_t(GyroAngle(fix->gyroSum, ctx->gyroOffset, ctx->gyroScale));
    const bool lastFix = ctx->lastFix.stored != 0;
    ctx->headingLimit = 60;
    ctx->maxMatchDistanceReset = 2000;
    ctx->maxMatchDistance = 2000;
    ctx->roundsToConfirm = 3;
    switch (mode) {
    case 2:
        ctx->roundsToConfirm = 3;
        ctx->headingLimit = 45;
        if (std::abs(g) > GYRO_JUMP && lastFix) fix->gyroSum = ctx->lastFix.gyro;
        break;
    case 3:
        ctx->roundsToConfirm = 1;
        if (fix->odometerPulses == 0 && v < SLOW_SPEED) fix->speed = 0;
        break;
    case 4:
        ctx->headingLimit = 45;
        ctx->maxMatchDistance = 1200;
        ctx->maxMatchDistanceReset = 1200;
        ctx->roundsToConfirm = 1;
        if (fix->odometerPulses == 0 && v < SLOW_SPEED) {
            fix->speed = 0;
            break;
        }
        if (ctx->odometerPresent != 0 && d >= ctx->odometerStepLimit && lastFix)
            fix->odometerPulses = ctx->lastFix.odometer;
        if (std::abs(g) > GYRO_JUMP && lastFix) fix->gyroSum = ctx->lastFix.gyro;
        break;
    case 5:
        ctx->headingLimit = 45;
        ctx->roundsToConfirm = 1;
        if (fix->odometerPulses == 0 || ctx->odometerPresent == 0) break;
        if (d >= ctx->odometerStepLimit) fix->odometerPulses = ctx->lastFix.odometer;
        if (std::abs(g) > GYRO_JUMP && lastFix) fix->gyroSum = ctx->lastFix.gyro;
        break;
    default:
        break;
    }
}

namespace {

// What the turn test makes of a fix.
enum class TurnVerdict {
    PLAUSIBLE,
    COURSE_ONLY, // the course turned beyond the tolerance, the position lies where it belongs
    IMPLAUSIBLE,
};

// Whether the direction from the newest track point p (entry k of the ring) to the fix turned
// from the track's last direction, as the positions give them, by more than the tolerance.
bool PositionsTurned(NavContext* nav, const PositioningContext* ctx, const GpsFix* fix,
                     const GpsTrackEntry& p, int32_t k) {
    const int32_t tolerance = ctx->jumpHeadingTolerance;
    int32_t bx, by;
    GetGpsTrackPoint(nav, k - 1, &bx, &by);
    double a = AzimuthFromDelta(fix->lon - p.x, fix->lat - p.y) * POS_RAD_TO_DEG;
    double b = AzimuthFromDelta(p.x - bx, p.y - by) * POS_RAD_TO_DEG;
    double d = std::fabs(b - a);
    return d > tolerance && 360 - d > tolerance;
}

// The turn test of a fix against the newest track point p (entry k of the ring), seconds
// after it. Moving steadily, the receiver's course decides: it turned more than the tolerance
// a second, or the fix lies far from where the course and speed put the car. Slower, the
// positions' directions decide.
TurnVerdict TestTurn(NavContext* nav, const PositioningContext* ctx, const GpsFix* fix,
                     const GpsTrackEntry& p, int32_t k, double seconds) {
    const int32_t tolerance = ctx->jumpHeadingTolerance;
    const int32_t v = Speed(fix);
    if (v >= STEADY_COURSE_SPEED && p.speed >= STEADY_COURSE_SPEED) {
        const int32_t turn = HeadingAbsDiff(int16_t(fix->course), int16_t(p.heading));
        const double a = fix->course * RAD_PER_DEG, b = p.heading * RAD_PER_DEG;
        const double heading = std::atan2(std::sin(a) + std::sin(b), std::cos(a) + std::cos(b));
        const double metres = (v + p.speed) / 2.0 / 3600.0 * std::max(1.0, seconds);
        const double ux = std::max(1, ctx->unitsPerMetreX), uy = std::max(1, ctx->unitsPerMetreY);
        const double ex = (fix->lon - p.x) / ux - metres * std::cos(heading);
        const double ey = (fix->lat - p.y) / uy - metres * std::sin(heading);
        if (std::hypot(ex, ey) > ASIDE_METRES) return TurnVerdict::IMPLAUSIBLE;
        return turn > tolerance * std::max(1.0, seconds) ? TurnVerdict::COURSE_ONLY
                                                         : TurnVerdict::PLAUSIBLE;
    }
    return PositionsTurned(nav, ctx, fix, p, k) ? TurnVerdict::IMPLAUSIBLE : TurnVerdict::PLAUSIBLE;
}

} // namespace

int32_t CheckGpsFixPlausible(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    const int32_t v = Speed(fix);
    const int8_t state = VehicleStateByte(nav);
    auto push = [&]() {
        PushGpsTrackPoint(nav, fix->lon, fix->lat, v, int32_t(ctx->stepFixTime), fix->course);
        ctx->fixSpeed = v;
        ctx->fixTime = int32_t(ctx->stepFixTime);
        UpdateGpsTrackFit(nav);
    };
    if (state == 2) {
        push();
        return 1;
    }
    if (state == 1 ? v < 101 : v <= ctx->minAcceptSpeed) return 0;
    const int32_t k = ctx->trackRingNewest;
    if (k >= 0) {
        GpsTrackEntry p;
        CopyGpsTrackEntry(nav, k, &p);
        ctx->stepDistance = PlainDistance(p.x, p.y, fix->lon, fix->lat);
        if (state == 0 && ctx->matchState == MATCH_CANDIDATE && ctx->stepDistance < 100) return 0;
        // Seconds of the day: a minute, an hour or midnight between the two is no jump.
        double seconds = FixClockSeconds(uint32_t(p.clock), ctx->stepFixTime);
        if (seconds <= 0)
            ctx->goodFixRun = 0;
        else if (ctx->stepDistance / seconds > ctx->maxUnitsPerSecond)
            ctx->goodFixRun = 0;
        else if (++ctx->jumpFreeRun > 3)
            ctx->jumpFreeRun = 3;
        TurnVerdict turn = ctx->goodFixRun > 0 && k >= 1 && seconds <= TRACK_GAP_SECONDS
                               ? TestTurn(nav, ctx, fix, p, k, seconds)
                               : TurnVerdict::PLAUSIBLE;
        // While the run is short of three no fix is shown, and refusing one whose course alone
        // turned too fast only holds the run back: it counts when the positions' directions
        // pass the test, as a slower fix's do. Moving off from a stand and turning out of the
        // junction, refusing it kept the car unshown for a sixth fix.
        if (turn == TurnVerdict::COURSE_ONLY && ctx->goodFixRun < 3 &&
            !PositionsTurned(nav, ctx, fix, p, k))
            turn = TurnVerdict::PLAUSIBLE;
        if (turn != TurnVerdict::PLAUSIBLE) {
            if (fix->satellites < 3) return 0;
            // A course turned past the tolerance while the position lies where the courses and
            // the speed put the car is no jump of the track: that fix alone is refused and the
            // run goes on. Restarting the run on the course alone kept the car unshown for 5 to
            // 6 s through a town's bends, where the course between two fixes turns that fast.
            if (turn == TurnVerdict::COURSE_ONLY) return 0;
            // One fix thrown aside from a confirmed run is refused alone; the run goes on from
            // the point before it. A second in a row starts the run again.
            if (ctx->goodFixRun >= 3 && ctx->refusedFixRun == 0) {
                ctx->refusedFixRun = 1;
                return 0;
            }
            ctx->goodFixRun = 0;
        }
    }
    ctx->refusedFixRun = 0;
    if (++ctx->goodFixRun > 3) ctx->goodFixRun = 3;
    push();
    return ctx->goodFixRun >= 3 || ctx->matchState == MATCH_ACQUIRING ? 1 : 0;
}

int32_t AcceptGpsFix(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr || ctx->gpsValid == 0 || fix->satellites < 3) return 0;
    if (Speed(fix) < SLOW_SPEED &&
        PlainDistance(ctx->lastFix.x, ctx->lastFix.y, fix->lon, fix->lat) >= STANDING_JUMP) {
        ctx->goodFixRun = 0;
        return 2;
    }
    return CheckGpsFixPlausible(nav, fix) != 0 ? 1 : 2;
}

int32_t StepGpsWithGyro(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    ctx->lastPosition = LinkPoint{fix->lon, fix->lat};
    ctx->trackHeading = int16_t(fix->course);
    int32_t r = AcceptGpsFix(nav, fix);
    ctx->headingEstimate += GyroAngle(fix->gyroSum, ctx->gyroOffset, ctx->gyroScale);
    BlendHeading(ctx);
    if (r != 1) {
        // Unconfirmed: on from the car along the estimate at the fix's speed.
        double seconds =
            ctx->lastFix.stored != 0 ? FixClockSeconds(ctx->lastFix.clock, ctx->stepFixTime) : 0.0;
        double upm = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) / 2;
        double d = Speed(fix) * seconds / 3600.0 * upm;
        double h = ctx->headingEstimate * RAD_PER_DEG;
        int32_t x = int32_t(ctx->matchedX + std::cos(h) * d);
        int32_t y = int32_t(ctx->matchedY + std::sin(h) * d);
        StoreLastFix(nav, x, y, ctx->stepFixTime, fix->odometerPulses, fix->gyroSum);
        ctx->lastPosition = LinkPoint{x, y};
    } else {
        StoreLastFix(nav, fix->lon, fix->lat, ctx->stepFixTime, fix->odometerPulses, fix->gyroSum);
    }
    ctx->trackSource = 1;
    return 1;
}

int32_t StepGpsWithOdometer(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    ctx->lastPosition = LinkPoint{fix->lon, fix->lat};
    ctx->trackHeading = int16_t(fix->course);
    if (fix->odometerPulses == 0) return 0;
    if (ctx->odometerPresent != 0) {
        ctx->odometerStepDistance = OdometerDistance(fix->odometerPulses, ctx->pulseFactor);
        int32_t upm = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) >> 1;
        if (upm > 0)
            fix->speed = uint32_t(ctx->odometerStepDistance * 1.9726027397260273 / upm * 3600.0);
    }
    if (AcceptGpsFix(nav, fix) != 0)
        StoreLastFix(nav, fix->lon, fix->lat, ctx->stepFixTime, fix->odometerPulses, fix->gyroSum);
    ctx->trackSource = 1;
    return 1;
}

int32_t StepSensorDeadReckoning(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    ctx->odometerPresent = IsNonZero(ctx->pulseFactor);
    if (fix->odometerPulses == 0) return 0;
    ctx->headingEstimate = NormalizeHeadingD(
        ctx->headingEstimate + GyroAngle(fix->gyroSum, ctx->gyroOffset, ctx->gyroScale));
    if (ctx->odometerPresent == 0) return 0;
    const double perPulse = ctx->pulseFactor * 0.001;
    LinkPoint point;
    if (ctx->deadReckonedRingNewest < 0) {
        if (fix->odometerPulses > ctx->odometerStepLimit / perPulse) {
            ctx->calibrationSampleCount = 0;
            fix->odometerPulses = -1;
            return 0;
        }
        if (ctx->gpsValid != 0 && (fix->flags & GPS_FLAG_PORT_ATTACHED))
            point = LinkPoint{fix->lon, fix->lat};
        else
            point = LinkPoint{ctx->matchedX, ctx->matchedY};
    } else {
        const double seconds = FixClockSeconds(ctx->lastFix.clock, ctx->stepFixTime);
        if (fix->odometerPulses - ctx->lastFix.odometer >
            seconds * ctx->odometerStepLimit / perPulse) {
            ctx->calibrationSampleCount = 0;
            fix->odometerPulses = ctx->lastFix.odometer;
            return 0;
        }
        const double d = OdometerDistance(fix->odometerPulses, ctx->pulseFactor);
        if (d > seconds * ctx->maxUnitsPerSecond) {
            ctx->calibrationSampleCount = 0;
            fix->odometerPulses = ctx->lastFix.odometer;
            return 0;
        }
        const double h = ctx->headingEstimate * RAD_PER_DEG;
        point = LinkPoint{RoundToInt(std::cos(h) * d + ctx->lastFix.x),
                          RoundToInt(std::sin(h) * d + ctx->lastFix.y)};
    }
    ctx->fixSpeed = FixSpeedMetresPerHour(fix);
    ctx->fixTime = int32_t(ctx->stepFixTime);
    PushDeadReckonedPoint(nav, point.x, point.y, int32_t(ctx->headingEstimate));
    int16_t heading = 0;
    UpdateDeadReckonedFit(nav, &heading);
    return 1;
}

int32_t StepDeadReckoningOnly(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    if (fix->odometerPulses == 0 || ctx->odometerPresent == 0) return 0;
    ctx->headingEstimate += GyroAngle(fix->gyroSum, ctx->gyroOffset, ctx->gyroScale);
    ctx->lastPosition = LinkPoint{fix->lon, fix->lat};
    ctx->trackHeading = int16_t(fix->course);
    StoreLastFix(nav, fix->lon, fix->lat, ctx->stepFixTime, fix->odometerPulses, fix->gyroSum);
    ctx->fixSpeed = FixSpeedMetresPerHour(fix);
    ctx->fixTime = int32_t(ctx->stepFixTime);
    PushDeadReckonedPoint(nav, fix->lon, fix->lat, fix->course);
    int16_t heading = 0;
    UpdateDeadReckonedFit(nav, &heading);
    ctx->trackSource = 5;
    return 1;
}

int32_t PositioningModeStep(NavContext* nav, GpsFix* fix) {
    PositioningContext* ctx = Context(nav);
    if (ctx == nullptr || fix == nullptr) return 0;
    int32_t result = 0;
    switch (ctx->positioningMode) {
    case 1:
        result = StepGpsOnly(nav, ctx, fix);
        break;
    case 2:
        result = StepGpsWithGyro(nav, fix);
        break;
    case 3:
        result = StepGpsWithOdometer(nav, fix);
        break;
    case 4:
        result = StepAllSensors(nav, ctx, fix);
        break;
    case 5:
        result = StepDeadReckoningOnly(nav, fix);
        break;
    default:
        break;
    }
    Grade(ctx, fix);
    if (result != 0) {
        // Matching works on the fix as fusion and the mode left it.
        const int32_t mode = ctx->positioningMode;
        ctx->stepX = ctx->lastPosition.x;
        ctx->stepY = ctx->lastPosition.y;
        ctx->stepHeading =
            mode == 2 || mode == 4 || mode == 5 ? double(ctx->trackHeading) : double(fix->course);
        ctx->stepSpeed = FixSpeedMetresPerHour(fix);
    }
    return result;
}
