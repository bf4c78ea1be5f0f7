// The three track rings (accepted GPS fixes, GPS fixes taken with gyro and odometer, and
// dead-reckoned positions): the last 100 points each, an incremental least-squares line fit
// over the current straight piece, the last 10 closed pieces, and the follow fit that runs
// while matching follows a road. Each ring keeps its own origin, its first point.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

void PushGpsTrackPoint(NavContext* nav, int32_t x, int32_t y, int32_t speed, int32_t clock,
                       int32_t heading);
void PushSensorTrackPoint(NavContext* nav, int32_t x, int32_t y, uint32_t speed, uint32_t time,
                          int32_t heading);
void PushDeadReckonedPoint(NavContext* nav, int32_t x, int32_t y, int32_t heading);

// The point of entry i (mod 100).
void GetGpsTrackPoint(NavContext* nav, int32_t i, int32_t* x, int32_t* y);
void GetSensorTrackPoint(NavContext* nav, int32_t i, int32_t* x, int32_t* y);
void GetDeadReckonedPoint(NavContext* nav, int32_t i, int32_t* x, int32_t* y);
void CopyGpsTrackEntry(NavContext* nav, int32_t i, GpsTrackEntry* out);
void CopySensorTrackEntry(NavContext* nav, int32_t i, SensorTrackEntry* out);

// The fit after a push: trackHeading, or the caller's heading for the dead-reckoned ring.
void UpdateGpsTrackFit(NavContext* nav);
void UpdateSensorTrackFit(NavContext* nav);
void UpdateDeadReckonedFit(NavContext* nav, int16_t* heading);

// Restart of the follow fit from the ring's last two points; nothing with fewer.
void TrackHeadingFit(NavContext* nav);
void SensorTrackHeadingFit(NavContext* nav);
void DeadReckonedTrackHeadingFit(NavContext* nav);

// Closed piece i (mod 10); nothing for i < 0.
void GetGpsTrackSegment(NavContext* nav, int32_t i, TrackSegment* out);
void GetSensorTrackSegment(NavContext* nav, int32_t i, TrackSegment* out);
void GetDeadReckonedSegment(NavContext* nav, int32_t i, TrackSegment* out);

// Both indices into 0..99; 0 when first <= last, else last + 100 and the entries from first to
// last across the wrap.
int32_t GpsTrackSpan(NavContext* nav, int32_t* first, int32_t* last);

// The heading of the least-squares line through n points (sums Sx, Sy, Sxx, Sxy, Syy) in the
// quadrant of (dx, dy), or the direction of (dx, dy) when the two differ by more than 5.
int32_t FitHeadingFromSums(int32_t n, double sx, double sy, double sxx, double sxy, double syy,
                           double dx, double dy);
