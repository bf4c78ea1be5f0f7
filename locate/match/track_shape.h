// Shape comparison of a road with the track the car drove: both resampled at one spacing, the
// road's shape slid along the track, and the distance of the best-fitting stretch once the
// common offset between them is removed. Fixed buffers only; sequences of at most 1,024 points.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

constexpr int32_t SHAPE_POINTS = 1024;
constexpr int32_t SHAPE_SAMPLE_POINTS = 128; // TrackDistance's limit

// Replaces the polyline by points every spacing units along it (the start point is not one of
// them, the last is the polyline's end); the new count, at most 1,024.
int32_t ResamplePolyline(LinkPoint* points, int32_t* count, int32_t spacing);
// Mean difference in radians of the turning of two sequences of n points.
double MeanTurnDifference(const LinkPoint* a, const LinkPoint* b, int32_t n);
// RMS nearest-point distance of two sequences of n points (2..128) after removing their
// common offset, whose length goes to shift; -1.0 for n < 2 or n > 128.
double TrackDistance(const LinkPoint* a, const LinkPoint* b, int32_t n, double* shift);
// The track index where the road's chord length is reached from the track's start; -1 none.
int32_t MatchChordEnd(const LinkPoint* road, int32_t roadCount, const LinkPoint* track,
                      int32_t trackCount);
// The best shape distance of the road along the track, -1.0 when no stretch fits; end: the
// track point matching the road's end, shift: that fit's offset. Inputs are not changed.
double ShapeMatchAlongTrack(NavContext* nav, const LinkPoint* track, int32_t trackCount,
                            const LinkPoint* road, int32_t roadCount, int32_t* endX, int32_t* endY,
                            double* shift);
