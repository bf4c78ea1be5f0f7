// Calibration of the sensors from GPS: odometer pulses per distance and the heading from
// straight runs at a steady speed, the gyro's zero offset while standing and its scale over a
// GPS-measured turn of about 90 degrees.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

struct NavContext;

// At most once per mode-4 fix (speed, position and course of the fix).
void CollectCalibrationSample(NavContext* nav, const GpsFix* fix);
// The odometer factor the samples give (the old one with too few of them).
int32_t CalibrateOdometer(NavContext* nav);
// The heading estimate from the samples' courses and the fix's course.
double ReseedHeadingFromCourses(NavContext* nav, const GpsFix* fix);
// Single sensor samples: raw gyro in gyroSum, pulses in odometerPulses.
void SampleGyroZero(NavContext* nav, const GpsFix* sample);
void SampleGyroScale(NavContext* nav, const GpsFix* sample);
// turn / the integrated gyro angle; the old scale while the gyro integrated nothing.
double GyroScaleFromTurn(NavContext* nav, double turn);
