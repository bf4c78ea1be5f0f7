// Positioning maths: angle conventions and differences, azimuths, the least-squares heading of
// a point run, projection on a segment, rounding and distances; the guarded positioning lock;
// the three debug logs (closed unless someone opens them). Pure computation except the lock,
// SetUnitsPerMetre and the logs. Angles are mathematical degrees (0 east, counter-clockwise)
// or radians in 0..2π.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>
#include <cstdio>

struct NavContext;

constexpr double POS_PI = 3.14159265359;
constexpr double POS_TWO_PI = 6.28318530718;
constexpr double POS_HALF_PI = 1.570796326795;
constexpr double POS_THREE_HALF_PI = 4.7123889803850005;
constexpr double POS_RAD_TO_DEG = 57.29577951308;
constexpr double POS_VERTICAL_EPSILON = 1e-5;

// The registered lock of the context; 0 and nothing done while none is registered.
int32_t LockPositioning(PositioningContext* ctx);
int32_t UnlockPositioning(PositioningContext* ctx);
// Map units per metre at (x, y) into the context; the geometry's result.
int32_t SetUnitsPerMetre(NavContext* nav, int32_t x, int32_t y);

int32_t SignOf(double d);
// Signed angle between the lines of two headings, -90..90 (degrees, or radians).
int32_t HeadingDifference(int32_t a, int32_t b);
double LineAngleDifference(double a, double b);
// 0..180.
int32_t HeadingAbsDiff(int16_t a, int16_t b);
double AzimuthFromDelta(int32_t dx, int32_t dy);
// Only the magnitudes of y and x count; sx, sy give the direction's quadrant.
double AzimuthFromComponents(double y, double x, double sx, double sy);
// Heading in degrees of the least-squares line through a point run (n points and its sums),
// pointed along the chord (dx, dy); the chord's own heading when the two differ by over 5.
int32_t RegressionHeading(int32_t n, double sx, double sy, double sxx, double sxy, double syy,
                          double dx, double dy);
// Result 1 foot at a's end, 2 at b's end, 3 inside; kind 1 beyond an end, 2 at an end or
// perpendicular to it, 3 inside.
int32_t ProjectPointOnSegment(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx,
                              int32_t by, int32_t* fx, int32_t* fy, double* distance,
                              uint16_t* kind);
// Compass heading (0 north, clockwise) to mathematical degrees and back again.
int16_t CompassToMathHeading(int16_t heading);
// 0..360; 360 stays 360.
int16_t NormalizeHeading(int16_t heading);
double NormalizeHeadingD(double heading);
// Halves round down: 2.5 gives 2, -2.7 gives -2.
int32_t RoundToInt(double d);
double PlainDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
uint32_t PosGetTickCount();

// Seconds from fix clock a to fix clock b (hhmmss x 1,000, plus milliseconds), by the seconds
// of the day wrapped into -12 h..+12 h: across a minute, an hour or midnight alike. Every
// difference of fix times goes through here.
double FixClockSeconds(uint32_t a, uint32_t b);
// Whole seconds from hhmmss to hhmmss, the same way.
int32_t SecondsBetweenFixTimes(uint32_t earlier, uint32_t later);
double PosSqrt(double d);
double PosAcos(double d);

// "zeb_gps.log", "zeb_gyro.log" and "zeb_locate.log" in the program folder, opened anew
// ("w+t"); returns the last stream. Nothing in the system opens them by default.
std::FILE* OpenPositioningLogs(NavContext* nav);
void ClosePositioningLogs(PositioningContext* ctx);
// Appends text and a newline; nothing for a null stream.
void AppendLogLine(std::FILE* stream, const char* text);
