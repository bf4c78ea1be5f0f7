/*
 * Supplies the angle, projection and clock arithmetic that the engine builds on. The azimuth
 * functions reduce a direction to an angle in the first quadrant, then place it by the signs of
 * its components; the regression heading checks one such azimuth against another. The projection
 * compares distances and the angle at the nearer end before it solves for a foot. The lock, scale
 * and log functions work on the positioning context or its streams, while the arithmetic keeps no
 * state.
 */
#include "locate/engine/pos_math.h"

#include "core/messages.h"
#include "core/navcontext.h"
#include "platform/fileio.h"
#include "mapdb/geom_int.h"
#include "port/win_time.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int32_t LockPositioning(PositioningContext* ctx) {
    if (ctx == nullptr || ctx->lockCallbacks.handle == nullptr ||
        ctx->lockCallbacks.lock == nullptr)
        return 0;
    return ctx->lockCallbacks.lock(ctx->lockCallbacks.handle);
}

// The callbacks are read afresh here, so the registration must not change between a lock and its
// unlock.
int32_t UnlockPositioning(PositioningContext* ctx) {
    if (ctx == nullptr || ctx->lockCallbacks.handle == nullptr ||
        ctx->lockCallbacks.unlock == nullptr)
        return 0;
    return ctx->lockCallbacks.unlock(ctx->lockCallbacks.handle);
}

int32_t SetUnitsPerMetre(NavContext* nav, int32_t x, int32_t y) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    return UnitsPerMetre(x, y, &ctx->unitsPerMetreX, &ctx->unitsPerMetreY);
}

int32_t SignOf(double d) {
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// One turn of 360 is folded out first, so a and b must be less than 540 apart. 350 and 10 differ
// by 340, which becomes -20; a difference of 120 becomes 60 and -120 becomes -60.
int32_t HeadingDifference(int32_t a, int32_t b) {
    int32_t d = a - b;
    if (std::abs(d) > 180) d += d > 0 ? -360 : 360;
    if (std::abs(d) <= 90) return d;
    return d > 0 ? 180 - d : -180 - d;
}

double LineAngleDifference(double a, double b) {
    double d = a - b;
    if (std::fabs(d) > POS_PI) d = d > 0 ? -(POS_TWO_PI - d) : d + POS_TWO_PI;
    if (std::fabs(d) <= std::fabs(POS_PI - std::fabs(d))) return d;
    return d > 0 ? POS_PI - d : -(d + POS_PI);
}

// For 350 and 10 the difference -340 becomes 340, then 20. Headings more than 360 apart would give
// a negative result.
int32_t HeadingAbsDiff(int16_t a, int16_t b) {
    int16_t d = int16_t(b - a);
    if (d < 0) d = int16_t(-d);
    return d > 180 ? 360 - d : d;
}

namespace {

// The quadrant rule shared by both azimuths: a is the angle to the x axis, 0..π/2.
double Quadrant(double a, bool left, bool down) {
    if (left) return down ? POS_PI + a : POS_PI - a;
    return down ? POS_TWO_PI - a : a;
}

} // namespace

double AzimuthFromDelta(int32_t dx, int32_t dy) {
    // A vertical delta is settled here, and two equal points give 0 (east).
    if (dx == 0) return dy == 0 ? 0.0 : dy > 0 ? POS_HALF_PI : POS_THREE_HALF_PI;
    double a = std::atan2(std::fabs(double(dy)), std::fabs(double(dx)));
    return Quadrant(a, dx < 0, dy < 0);
}

double AzimuthFromComponents(double y, double x, double sx, double sy) {
    // A nearly zero x means a vertical line, so the signs alone choose the heading.
    if (std::fabs(x) < POS_VERTICAL_EPSILON) {
        if (sy < 0) return POS_THREE_HALF_PI;
        if (sy > 0) return POS_HALF_PI;
        return sx < 0 ? POS_PI : 0.0;
    }
    double a = std::atan2(std::fabs(y), std::fabs(x));
    return Quadrant(a, sx <= 0, sy < 0);
}

int32_t RegressionHeading(int32_t n, double sx, double sy, double sxx, double sxy, double,
                          double dx, double dy) {
    // The slope's numerator and denominator go in undivided, so a vertical run (denominator 0)
    // needs no division. For (0,0), (1,1), (2,2) both are 15 - 9 = 6, which is about 45 degrees.
    // The slope's sign is dropped and the chord supplies the quadrant.
    double r = AzimuthFromComponents(n * sxy - sx * sy, n * sxx - sx * sx, dx, dy) * POS_RAD_TO_DEG;
    double chord = AzimuthFromDelta(int32_t(dx), int32_t(dy)) * POS_RAD_TO_DEG;
    // No wrap-around: headings either side of east give the chord.
    return std::fabs(chord - r) > 5.0 ? int32_t(chord) : int32_t(r);
}

namespace {

// acos covers just 0..π, so a direction pointing below is mirrored to π..2π. The length must not
// be 0; the caller returns early for coinciding points.
double DirectionAngle(double ex, double length, bool below) {
    double a = std::acos(ex / length);
    return below ? POS_TWO_PI - a : a;
}

// The angle at one end between the segment and the point, 0..π.
double AngleAtEnd(double toOther, double toPoint) {
    double d = std::fabs(toOther - toPoint);
    return d > POS_PI ? POS_TWO_PI - d : d;
}

// Within 1e-5 of a right angle counts as one (kind 2): acos of an exact perpendicular may
// land a hair below the rounded π/2.
bool RightAngle(double angle) {
    return std::fabs(angle - POS_HALF_PI) <= 1e-5;
}

bool RightOrObtuse(double angle) {
    return angle >= POS_HALF_PI || RightAngle(angle);
}

} // namespace

// Testing the nearer end is enough: the larger angle of a triangle faces its longer side, so when
// the angle at the nearer end is acute, the other one is too and the foot lies inside.
int32_t ProjectPointOnSegment(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx,
                              int32_t by, int32_t* fx, int32_t* fy, double* distance,
                              uint16_t* kind) {
    // Each exit goes through here, so the four outputs are filled whatever the result; none may be
    // null.
    auto end = [&](int32_t x, int32_t y, double d, uint16_t k, int32_t result) {
        *fx = x;
        *fy = y;
        *distance = d;
        *kind = k;
        return result;
    };
    if (px == ax && py == ay) return end(px, py, 0.0, 2, 1);
    if (px == bx && py == by) return end(px, py, 0.0, 2, 2);
    double da = PlainDistance(px, py, ax, ay);
    if (ax == bx && ay == by) return end(ax, ay, da, 2, 1);
    double db = PlainDistance(px, py, bx, by);
    double length = PlainDistance(ax, ay, bx, by);
    bool aNearer = da < db;
    if (aNearer) {
        double angle = AngleAtEnd(DirectionAngle(double(bx) - ax, length, ay > by),
                                  DirectionAngle(double(px) - ax, da, ay > py));
        if (RightOrObtuse(angle)) return end(ax, ay, da, RightAngle(angle) ? 2 : 1, 1);
    } else {
        double angle = AngleAtEnd(DirectionAngle(double(ax) - bx, length, by > ay),
                                  DirectionAngle(double(px) - bx, db, by > py));
        if (RightOrObtuse(angle)) return end(bx, by, db, RightAngle(angle) ? 2 : 1, 2);
    }
    // Level and upright segments are answered directly, because the general formula divides by
    // both ex and ey.
    if (ay == by) return end(px, ay, std::fabs(double(ay) - py), 3, 3);
    if (ax == bx) return end(ax, py, std::fabs(double(ax) - px), 3, 3);
    double ex = double(bx) - ax;
    double ey = double(by) - ay;
    // Intersects the segment's line with the perpendicular through the point. For a (0,0), b
    // (10,10) and p (4,0) this is (0 + 4 - 0) / 2 = 2, so the foot is (2,2) and the distance about
    // 2.83.
    double x = (ey * ax / ex + ex * px / ey - (double(ay) - py)) / (ey / ex + ex / ey);
    double y = (x - ax) * ey / ex + ay;
    // With a nearer, y is cut to a whole unit before the distance is taken, so the distance
    // belongs to the cut foot.
    if (aNearer) y = std::trunc(y);
    double d = std::sqrt((y - py) * (y - py) + (x - px) * (x - px));
    return end(int32_t(x + 0.5), int32_t(y + 0.5), d, 3, 3);
}

// Amounts to 90 - heading, which is its own inverse and so serves both ways: 0 gives 90, and 180
// gives -90, normalised to 270.
int16_t CompassToMathHeading(int16_t heading) {
    int32_t t = heading - 90;
    if (t <= 360) t += 360;
    return NormalizeHeading(int16_t(360 - t));
}

// 725 gives 5 and -90 gives 270. East can come out as 0 or as 360: 720 gives 0, -360 gives 360.
int16_t NormalizeHeading(int16_t heading) {
    int32_t h = heading;
    if (h > 360) return int16_t(h - 360 * (h / 360));
    if (h < 0) return int16_t(h + (1 - h / 360) * 360);
    return heading;
}

double NormalizeHeadingD(double heading) {
    if (heading > 360) return heading - 360 * std::trunc(std::trunc(heading) / 360);
    if (heading < 0) return heading - 360 * std::trunc(std::trunc(heading) / 360) + 360;
    return heading;
}

int32_t RoundToInt(double d) {
    int32_t i = int32_t(d);
    return d - i > 0.5 ? i + 1 : i;
}

// Widening to double before subtracting keeps distant coordinates from overflowing int32_t.
double PlainDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double dx = double(x1) - x0;
    double dy = double(y1) - y0;
    return std::sqrt(dx * dx + dy * dy);
}

uint32_t PosGetTickCount() {
    return win::GetTickCount();
}

namespace {

// Clock 123456789 is 12:34:56.789, or 45296.789 seconds. Subtracting raw clocks would count
// 12:59:59 to 13:00:00 as 4,041 seconds.
double SecondsOfDay(uint32_t clock) {
    uint32_t hhmmss = clock / 1000;
    return double((hhmmss / 10000) * 3600 + (hhmmss / 100 % 100) * 60 + hhmmss % 100) +
           (clock % 1000) * 0.001;
}

} // namespace

// From 23:59:59.5 to 00:00:00.5 the raw difference is -86399, which wraps to 1. Gaps beyond 12
// hours cannot be told from shorter ones the other way.
double FixClockSeconds(uint32_t a, uint32_t b) {
    double d = SecondsOfDay(b) - SecondsOfDay(a);
    if (d > 43200) d -= 86400;
    if (d < -43200) d += 86400;
    return d;
}

int32_t SecondsBetweenFixTimes(uint32_t earlier, uint32_t later) {
    return int32_t(std::lround(FixClockSeconds(earlier * 1000u, later * 1000u)));
}

double PosSqrt(double d) {
    return std::sqrt(d);
}

double PosAcos(double d) {
    return std::acos(d);
}

// The pointers are nulled, so a second call does nothing.
void ClosePositioningLogs(PositioningContext* ctx) {
    if (ctx == nullptr) return;
    std::FILE** logs[] = {&ctx->logGps, &ctx->logGyro, &ctx->logLocate};
    for (std::FILE** log : logs) {
        if (*log != nullptr) FileClose(*log);
        *log = nullptr;
    }
}

std::FILE* OpenPositioningLogs(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return nullptr;
    PositioningContext* ctx = nav->positioning;
    // Closing first keeps a second call from losing streams that are still open.
    ClosePositioningLogs(ctx);
    struct Log {
        std::FILE** stream;
        const char* name;
    } logs[] = {{&ctx->logGps, "zeb_gps.log"},
                {&ctx->logGyro, "zeb_gyro.log"},
                {&ctx->logLocate, "zeb_locate.log"}};
    for (const Log& log : logs) {
        char path[sizeof nav->programFolder + 32];
        std::snprintf(path, sizeof path, "%s%s%s", nav->programFolder, g_PathSep, log.name);
        *log.stream = FileOpen(path, "w+t");
    }
    return ctx->logLocate;
}

void AppendLogLine(std::FILE* stream, const char* text) {
    if (stream == nullptr || text == nullptr) return;
    // Moves nothing, but C requires a positioning call between a read and a write on a stream
    // opened for update.
    FileSeek(stream, 0, SEEK_CUR);
    ChunkedWrite(text, 1, uint32_t(std::strlen(text)), stream);
    ChunkedWrite("\n", 1, 1, stream);
}
