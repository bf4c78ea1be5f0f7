// Double-precision geometry over integer map points: overlap and crossing tests with
// tolerances, point in polygon, nearest points, point-to-line distances and the Gauss-Krueger
// forward projection used for plane distances in metres.
#pragma once

#include <cstdint>

#include "mapdb/geom_int.h"

struct GeoPointD {
    double x;
    double y;
};

// Tests.
int RectsOverlapD(double ax0, double ay0, double ax1, double ay1, double bx0, double by0,
                  double bx1, double by1);
// 0 outside, 1 inside, 2 on a vertical edge. The ring is closed only when the last point
// repeats the first.
int PointInPolygon(int32_t x, int32_t y, int32_t count, const GeoPoint* points);
int SegmentsCrossD(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                   double dy);
int SegmentMeetsRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ax, int32_t ay,
                     int32_t bx, int32_t by);
// -1 fewer than 4 points, 3 sides cross, 1 polygon inside the rectangle, 0 apart, 2 the
// rectangle inside the polygon.
int RectMeetsPolygon(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t count,
                     const GeoPoint* points);
// 0 none, 1 one point in p, 2 collinear segments overlapping from p to q.
int SegmentsIntersectD(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                       double dy, GeoPointD* p, GeoPointD* q);

// Angles, lines and distances.
double SafeAtan2(double y, double x);
double DistanceD(double x0, double y0, double x1, double y1);
void OffsetPointAlongLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d, int32_t* ox,
                          int32_t* oy);
int NearestPointOnSegmentD(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py,
                           int32_t* fx, int32_t* fy);
int ProjectPointOnSegmentD(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                           int32_t* fx, int32_t* fy, double* dist);
int NearestPointOnPolyline(int32_t count, const GeoPoint* points, GeoPoint point, GeoPoint* foot,
                           int32_t* segment);
double PointSegmentDistanceD(double px, double py, double ax, double ay, double bx, double by);
int32_t PointPolylineDistanceD(int32_t x, int32_t y, double limit, const GeoPoint* points,
                               int32_t count);
int32_t FirstSegmentWithin300(int32_t x, int32_t y, const GeoPoint* points, int32_t count);
double ScaledPolylineDistance(int32_t px, int32_t py, int32_t window, double limit,
                              const GeoPoint* points, int32_t count, int32_t sx, int32_t sy);

// Projection and metres. Degrees in, metres out; returns the easting.
double GaussKruegerForward(double lon, double lat, double* easting, double* northing,
                           double centralMeridian);
double PlaneDistanceMetres(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
