// The positioning modes: which sources a fix carries (GPS, gyro, odometer), the cleaning of
// its sensor values, GPS acceptance for the track rings, the step of each mode (GPS alone,
// with gyro, with odometer, dead reckoning with all sensors, dead reckoning without GPS) and
// the grading of the GPS for matching. Headings are mathematical degrees once prepared.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

struct NavContext;
struct PositioningContext;

// flags bits of a fix that sensors feed.
constexpr uint32_t GPS_FLAG_GYRO = 1u << 1;
constexpr uint32_t GPS_FLAG_ODOMETER = 1u << 2;

// 1 GPS, 2 GPS and gyro, 3 GPS and odometer, 4 all three, 5 gyro and odometer, else 0.
int32_t ClassifyPositioningMode(const GpsFix* fix);
// The mode, fix clock, GPS validity, units per metre, mathematical course, repeated-fix mark,
// the step position as received, the cleaned sensor values and the matching tolerances.
void PreparePositioningFix(NavContext* nav, GpsFix* fix);
// 0 when there is nothing to publish for this fix; else the step position holds the fix.
int32_t PositioningModeStep(NavContext* nav, GpsFix* fix);
// 0 no usable GPS, 2 a standing jump or not yet confirmed, 1 confirmed.
int32_t AcceptGpsFix(NavContext* nav, GpsFix* fix);
// 1 when the fix passes (it is then in the GPS track ring), else 0.
int32_t CheckGpsFixPlausible(NavContext* nav, GpsFix* fix);
int32_t StepGpsWithGyro(NavContext* nav, GpsFix* fix);
int32_t StepGpsWithOdometer(NavContext* nav, GpsFix* fix);
int32_t StepSensorDeadReckoning(NavContext* nav, GpsFix* fix);
int32_t StepDeadReckoningOnly(NavContext* nav, GpsFix* fix);

// Conversions.
int32_t FixSpeedMetresPerHour(const GpsFix* fix);
// (raw x 0.01 - offset) x scale degrees.
double GyroAngle(int32_t raw, double offset, double scale);
// pulses x factor x 0.001 map units.
double OdometerDistance(int32_t pulses, int32_t factor);
int32_t IsNonZero(int32_t value);
double RatioTimesThousand(uint32_t a, uint32_t b);
