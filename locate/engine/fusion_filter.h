// The sensor-fusion filter: a Kalman filter over [x, vx, ax, y, vy, ay] (map units, seconds)
// whose process noise follows the current-statistical manoeuvring model, with GPS position
// and velocity as measurements and Potter's square-root scalar update; an unscented variant
// (heading and travelled distance), a backup record and a federated master for the dual-filter
// branches; the outputs the fusion step copies into the fix; and dead reckoning of a pose.
// Everything works on the context's filter block and flag word, main thread only.
#pragma once

#include "core/gps_fix.h"
#include "locate/engine/positioning_context.h"

#include <cstdint>

constexpr double FUSION_DEG_TO_RAD = 0.017453292519944003;
constexpr double FUSION_P0 = 30.0;

// The context's fusion state (through GetNavContext); null before the memory plan.
FusionState* GetFusionState();
void GetFusionUnitsPerMetre(const PositioningContext* ctx, int32_t* ux, int32_t* uy);
// Degrees 0 <= h < 360 of the velocity (elements 1 and 4, per metre on each axis).
double HeadingOfFilterState(const PositioningContext* ctx, const FusionFilter* f);
// Heading of (vx, vy) (map units, per metre on each axis) minus the reference, in -180..180.
double HeadingOffsetOfVelocity(const PositioningContext* ctx, double vy, double vx,
                               double reference);
// Initialises every filter whose flag bit is set (bit 1 linear, bit 0 unscented); 0, or -1
// when neither is set (only the noise code changes then).
int32_t InitFusionFilters(PositioningContext* ctx, const double* x0, int32_t n, const double* P0,
                          int32_t m);
// Transitions and noises of every flagged filter for its time step; clears bits 11-26. 0.
int32_t BuildFilterModels(PositioningContext* ctx);
// alpha, noise scale and R of the linear filter from the fix (heading mathematical). 0.
int32_t SetLinearFilterNoise(PositioningContext* ctx, const GpsFix* fix);
int32_t UpdateProcessNoise(PositioningContext* ctx, FusionFilter* f, double ax, double ay);
// One predict-and-update cycle of the linear filter with z = [x, vx, y, vy]. 0.
int32_t LinearFilterStep(PositioningContext* ctx, Matrix6 z);
// Chooses and publishes the state; 0, or the failure flag of the federated inverse.
int32_t FusionOutputStep(PositioningContext* ctx);
int32_t SeedUnscentedFilter(PositioningContext* ctx);
// Bit 0: linear P = 30 I; bit 1: unscented P = 30 I; mask 3 also halves both sharing factors.
void ResetFilterCovariance(PositioningContext* ctx, int32_t mask);
void PredictUnscentedMeasurement(const PositioningContext* ctx, Matrix6* out, const Matrix6* sigma);
// One unscented cycle with z = [heading offset, distance]. 0.
int32_t UnscentedFilterStep(PositioningContext* ctx, Matrix6 z);

// Advances the pose by distance (map units) along its heading, then turns it by turn degrees;
// clock is the fix clock (hhmmss x 1,000, plus milliseconds) of this advance, unitsPerMetre
// the mean of the two axes. The record takes the position, speed (1/3,600 knot) and heading
// (whole degrees). A repeated clock keeps the speed. With distance 0 only the heading turns. 0.
int32_t DeadReckonStep(DeadReckonPose* pose, double turn, double distance, uint32_t clock,
                       int32_t unitsPerMetre, GpsFix* record);

// The consistency counter, bits 11-18 of positioningFlags.
int32_t FusionCounter(const PositioningContext* ctx);
void SetFusionCounter(PositioningContext* ctx, int32_t value);
