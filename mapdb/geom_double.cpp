/*
 * Does plane geometry in double precision, mostly on integer map points: distances and feet on
 * segments and polylines, crossings, and tests of points and rectangles against polygons, with a
 * projection to metres at the end. The point-to-segment functions work from the nearer end and the
 * angle seen there: past a right angle the end itself is nearest, otherwise the foot lies inside.
 * The polyline functions loop over these and differ in when they stop and which segment they
 * prefer. Nothing is stored between calls.
 */
#include "mapdb/geom_double.h"

#include <algorithm>
#include <cmath>

namespace {

const double kTwoPi = 6.28318530718;
const double kPi = 3.14159265359;
const double kHalfPi = 1.570796326795;

int32_t Trunc(double v) {
    return static_cast<int32_t>(v);
}

// Direction of E->Q from the x axis, 0 .. 2 pi, by acos as the segment tests measure it.
double AcosAngle(double ex, double ey, double qx, double qy, double length) {
    // Rounding can push the quotient just past 1, where acos gives NaN, hence the clamp. acos
    // covers only 0..pi, so a Q below E is mirrored: E (0,0) and Q (0,-5) give 3/2 pi. length must
    // not be 0.
    double c = std::clamp((qx - ex) / length, -1.0, 1.0);
    double a = std::acos(c);
    return ey > qy ? kTwoPi - a : a;
}

// The smaller angle between two directions, 0..pi: 350 and 10 degrees differ by 340, folded to 20.
double FoldedDifference(double a, double b) {
    double d = std::fabs(a - b);
    return d > kPi ? kTwoPi - d : d;
}

double Atan2Normalised(double y, double x) {
    double a = std::atan2(y, x);
    return a < 0 ? a + 2 * M_PI : a;
}

} // namespace

int RectsOverlapD(double ax0, double ay0, double ax1, double ay1, double bx0, double by0,
                  double bx1, double by1) {
    return ax0 - 0.0001 <= bx1 && ax1 + 0.0001 >= bx0 && ay0 - 0.0001 <= by1 && ay1 + 0.0001 >= by0;
}

// Counts the edges above the point; an odd number means inside (1). 2 is returned just for a point
// on a vertical edge. No closing edge is added, so the last point has to repeat the first.
int PointInPolygon(int32_t x, int32_t y, int32_t count, const GeoPoint* points) {
    if (count < 2 || !points) return 0;
    int inside = 0;
    double px = x, py = y;
    for (int32_t i = 0; i + 1 < count; ++i) {
        double x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
        if (x0 == x1) {
            if (((y0 <= py && py < y1) || (y1 <= py && py < y0)) && px == x0) return 2;
            continue;
        }
        // Half-open ranges count a vertex shared by two edges once: at px = 5, of the edges 0..5
        // and 5..10 only the second matches.
        if ((x0 <= px && px < x1) || (x1 <= px && px < x0)) {
            double edgeY = y0 + (y1 - y0) * (px - x0) / (x1 - x0);
            if (py < edgeY) inside ^= 1;
        }
    }
    return inside;
}

// Solves a + t(b - a) = c + u(d - c) and asks for a true crossing inside both segments; parallel
// segments and mere contact at an end give 0. (0,0)-(10,0) and (5,-5)-(5,5) have den = 100 and t =
// u = 0.5. If the second one starts at (5,0), u is 0 and there is no crossing.
int SegmentsCrossD(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                   double dy) {
    double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    if (std::fabs(den) < 1e-7) return 0;
    double t = ((dx - cx) * (ay - cy) - (dy - cy) * (ax - cx)) / den;
    if (!(t > 0 && t < 1)) return 0;
    double u = ((bx - ax) * (ay - cy) - (by - ay) * (ax - cx)) / den;
    return u >= 1e-7 && u - 1 <= -1e-7;
}

int SegmentMeetsRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ax, int32_t ay,
                     int32_t bx, int32_t by) {
    // The ends are tested first because a segment wholly inside crosses no side.
    if (PointInRect(ax, ay, x0, y0, x1, y1) || PointInRect(bx, by, x0, y0, x1, y1)) return 1;
    return SegmentsCrossD(ax, ay, bx, by, x0, y0, x1, y0) ||
           SegmentsCrossD(ax, ay, bx, by, x1, y0, x1, y1) ||
           SegmentsCrossD(ax, ay, bx, by, x1, y1, x0, y1) ||
           SegmentsCrossD(ax, ay, bx, by, x0, y1, x0, y0);
}

// Returns 3 if the outlines cross, 1 if the polygon lies in the rectangle, 2 if the rectangle lies
// in the polygon, 0 if neither holds and -1 for bad input. The order matters: the containment
// tests rely on crossings having been ruled out. The points must form a closed ring, at least a
// triangle with its first point repeated.
int RectMeetsPolygon(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t count,
                     const GeoPoint* points) {
    if (count < 4 || !points) return -1;
    const double cx[5] = {double(x0), double(x1), double(x1), double(x0), double(x0)};
    const double cy[5] = {double(y0), double(y0), double(y1), double(y1), double(y0)};
    for (int side = 0; side < 4; ++side) {
        for (int32_t i = 0; i + 1 < count; ++i) {
            if (SegmentsCrossD(cx[side], cy[side], cx[side + 1], cy[side + 1], points[i].x,
                               points[i].y, points[i + 1].x, points[i + 1].y))
                return 3;
        }
    }
    bool allInside = true;
    for (int32_t i = 0; i < count && allInside; ++i)
        allInside = PointInRect(points[i].x, points[i].y, x0, y0, x1, y1) != 0;
    if (allInside) return 1;
    for (int corner = 0; corner < 4; ++corner) {
        if (PointInPolygon(Trunc(cx[corner]), Trunc(cy[corner]), count, points) == 0) return 0;
    }
    return 2;
}

// Unlike in SegmentsCrossD, contact at an end counts. Returns the number of points found: a single
// one goes to p, the ends of a shared stretch to p and q; q is left untouched unless the result is
// 2.
int SegmentsIntersectD(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                       double dy, GeoPointD* p, GeoPointD* q) {
    if (DistanceD(ax, ay, bx, by) < 0.0001 || DistanceD(cx, cy, dx, dy) < 0.0001) return 0;
    if (!RectsOverlapD(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by),
                       std::min(cx, dx), std::min(cy, dy), std::max(cx, dx), std::max(cy, dy)))
        return 0;
    double rx = bx - ax, ry = by - ay, sx = dx - cx, sy = dy - cy;
    double den = rx * sy - ry * sx;
    double qpx = cx - ax, qpy = cy - ay;
    double lenR2 = rx * rx + ry * ry;
    // den is the product of both lengths and the sine of the angle between them, so the limit is a
    // sine of 1e-9 whatever the lengths are.
    if (std::fabs(den) < 1e-9 * std::sqrt(lenR2 * (sx * sx + sy * sy))) {
        // Parallel: only collinear segments can overlap.
        if (std::fabs(qpx * ry - qpy * rx) > 1e-9 * lenR2) return 0;
        // c and d as fractions along ab, later clipped to 0..1. For (0,0)-(10,0) and (5,0)-(20,0)
        // they are 0.5 and 2, so the overlap runs from (5,0) to (10,0).
        double t0 = (qpx * rx + qpy * ry) / lenR2;
        double t1 = t0 + (sx * rx + sy * ry) / lenR2;
        if (t0 > t1) std::swap(t0, t1);
        double lo = std::max(0.0, t0), hi = std::min(1.0, t1);
        if (lo > hi) return 0;
        p->x = ax + rx * lo;
        p->y = ay + ry * lo;
        if (hi - lo < 1e-12) return 1;
        q->x = ax + rx * hi;
        q->y = ay + ry * hi;
        return 2;
    }
    double t = (qpx * sy - qpy * sx) / den;
    double u = (qpx * ry - qpy * rx) / den;
    if (t < 0 || t > 1 || u < 0 || u > 1) return 0;
    p->x = ax + rx * t;
    p->y = ay + ry * t;
    return 1;
}

double SafeAtan2(double y, double x) {
    if (std::fabs(x) < 0.0001 && std::fabs(y) < 0.0001) return 0;
    return std::atan2(y, x);
}

double DistanceD(double x0, double y0, double x1, double y1) {
    return std::sqrt((x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1));
}

void OffsetPointAlongLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double d, int32_t* ox,
                          int32_t* oy) {
    double ad = std::fabs(d);
    double sign = d >= 1 ? 1.0 : -1.0;
    if (x1 == x2) {
        *ox = x1;
        *oy = Trunc(y1 + (y2 >= y1 ? sign : -sign) * ad);
        return;
    }
    // Moving ad along the line changes x by ad / sqrt(k * k + 1). From (0,0) towards (40,30) with
    // d = 10, k is 0.75, step 8 and the result (8,6). A vertical line has no slope and is handled
    // above.
    double k = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    double step = ad / std::sqrt(k * k + 1);
    double x = x1 + (x2 > x1 ? sign : -sign) * step;
    *ox = Trunc(x);
    *oy = Trunc((x - x1) * k + y1);
}

namespace {

// The shared part of the two nearest-point operations: which end is nearer, whether the foot
// falls beyond it, the axis cases and the computed foot (unrounded).
struct FootResult {
    int kind; // 1 end A, 2 end B, 3 axis foot, 4 computed foot
    double fx, fy;
    bool nearA;
};

// E is the end nearer to P. The foot cannot fall beyond the farther end, so the angle at E alone
// decides. The ends must differ and P must not coincide with either, or AcosAngle divides by zero;
// both callers check this first.
FootResult FindFoot(double ax, double ay, double bx, double by, double px, double py) {
    double ap = DistanceD(ax, ay, px, py), bp = DistanceD(bx, by, px, py);
    double ab = DistanceD(ax, ay, bx, by);
    bool nearA = ap < bp;
    double ex = nearA ? ax : bx, ey = nearA ? ay : by, fx = nearA ? bx : ax, fy = nearA ? by : ay;
    double ep = nearA ? ap : bp;
    double diff = FoldedDifference(AcosAngle(ex, ey, fx, fy, ab), AcosAngle(ex, ey, px, py, ep));
    if (diff >= kHalfPi) return {nearA ? 1 : 2, ex, ey, nearA};
    if (ay == by) return {3, px, ay, nearA};
    if (ax == bx) return {3, ax, py, nearA};
    double k = (by - ay) / (bx - ax);
    // The line through a with slope k meets its perpendicular through p, whose slope is -1 / k;
    // the axis cases above keep k from being 0 or infinite. a (0,0), b (10,10), p (4,0) gives x =
    // 4 / 2 = 2 and y = 2.
    double x = (px / k + ax * k - ay + py) / (1 / k + k);
    return {4, x, ay + k * (x - ax), nearA};
}

} // namespace

int NearestPointOnSegmentD(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py,
                           int32_t* fx, int32_t* fy) {
    if ((ax == px && ay == py) || (bx == px && by == py)) {
        *fx = px;
        *fy = py;
        return 1;
    }
    if (DistanceD(ax, ay, bx, by) < 0.0001) {
        *fx = ax;
        *fy = ay;
        return 1;
    }
    FootResult r = FindFoot(ax, ay, bx, by, px, py);
    *fx = Trunc(r.fx);
    *fy = Trunc(r.fy);
    // 2 marks a foot computed on a sloping segment, whose coordinates may have been cut; an end or
    // an axis foot is exact and gives 1.
    return r.kind == 4 ? 2 : 1;
}

int ProjectPointOnSegmentD(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                           int32_t* fx, int32_t* fy, double* dist) {
    if (px == ax && py == ay) {
        *fx = ax;
        *fy = ay;
        *dist = 0;
        return 1;
    }
    if (px == bx && py == by) {
        *fx = px;
        *fy = py;
        *dist = 0;
        return 2;
    }
    if (ax == bx && ay == by) {
        *fx = ax;
        *fy = ay;
        *dist = DistanceD(px, py, ax, ay);
        return 1;
    }
    // dist is measured to the foot before it is brought to whole units. The result is 1 or 2 when
    // end A or B is nearest, 3 for a foot in between.
    FootResult r = FindFoot(ax, ay, bx, by, px, py);
    *dist = DistanceD(r.fx, r.fy, px, py);
    if (r.kind == 1 || r.kind == 2) {
        *fx = Trunc(r.fx);
        *fy = Trunc(r.fy);
        return r.kind;
    }
    if (r.kind == 3) {
        *fx = Trunc(r.fx);
        *fy = Trunc(r.fy);
        return 3;
    }
    *fx = Trunc(r.fx + 0.5);
    *fy = r.nearA ? Trunc(Trunc(r.fy) + 0.5) : Trunc(r.fy + 0.5);
    return 3;
}

int NearestPointOnPolyline(int32_t count, const GeoPoint* points, GeoPoint point, GeoPoint* foot,
                           int32_t* segment) {
    if (count < 1 || !points) return -1;
    if (count == 1) {
        *foot = points[0];
        *segment = 0;
        return 0;
    }
    // The nearest vertex is found first, and feet are then taken only on the segments that meet
    // there: one at either end of the polyline, two elsewhere.
    int32_t best = 0;
    int32_t bestDistance = PointDistance(points[0].x, points[0].y, point.x, point.y);
    for (int32_t i = 1; i < count; ++i) {
        int32_t d = PointDistance(points[i].x, points[i].y, point.x, point.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    auto footOn = [&](int32_t s, GeoPoint* f) {
        NearestPointOnSegmentD(points[s].x, points[s].y, points[s + 1].x, points[s + 1].y, point.x,
                               point.y, &f->x, &f->y);
    };
    if (best == 0 || best == count - 1) {
        int32_t s = best == 0 ? 0 : count - 2;
        footOn(s, foot);
        *segment = s;
        return 0;
    }
    GeoPoint before{}, after{};
    footOn(best - 1, &before);
    footOn(best, &after);
    int32_t db = PointDistance(before.x, before.y, point.x, point.y);
    int32_t da = PointDistance(after.x, after.y, point.x, point.y);
    if (db <= da) {
        *foot = before;
        *segment = best - 1;
    } else {
        *foot = after;
        *segment = best;
    }
    return 0;
}

double PointSegmentDistanceD(double px, double py, double ax, double ay, double bx, double by) {
    if ((px == ax && py == ay) || (px == bx && py == by)) return 0;
    double pa = DistanceD(px, py, ax, ay);
    if (ax == bx && ay == by) return pa;
    double pb = DistanceD(px, py, bx, by);
    bool nearA = pa < pb;
    double ex = nearA ? ax : bx, ey = nearA ? ay : by, ox = nearA ? bx : ax, oy = nearA ? by : ay;
    double pe = nearA ? pa : pb;
    double angle =
        FoldedDifference(Atan2Normalised(oy - ey, ox - ex), Atan2Normalised(py - ey, px - ex));
    // The height of the triangle over the segment is pe * sin(angle). For p (3,4) and the segment
    // (0,0)-(10,0), pe is 5, the sine 0.8 and the distance 4.
    if (angle > M_PI / 2) return pe;
    return std::sin(angle) * pe;
}

// Stops at the first segment nearer than limit, so the result need not be the minimum: distances
// 50 and 20 give 50 with limit 60, but 20 with limit 10. A single point is measured as |dx| +
// |dy|, and no points give 0.
int32_t PointPolylineDistanceD(int32_t x, int32_t y, double limit, const GeoPoint* points,
                               int32_t count) {
    if (count < 1 || !points) return 0;
    if (count == 1)
        return Trunc(std::fabs(static_cast<double>(x) - points[0].x) +
                     std::fabs(static_cast<double>(y) - points[0].y));
    double best = 99999999999.0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        double d =
            PointSegmentDistanceD(x, y, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
        if (d <= 1e-5) return 0;
        if (d < limit) return Trunc(d);
        best = std::min(best, d);
    }
    return Trunc(best);
}

int32_t FirstSegmentWithin300(int32_t x, int32_t y, const GeoPoint* points, int32_t count) {
    if (count < 2 || !points) return -1;
    for (int32_t i = 0; i + 1 < count; ++i) {
        double d =
            PointSegmentDistanceD(x, y, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
        // The first segment under 300 units is returned, even if a later one is nearer.
        if (Trunc(d) < 300) return i;
    }
    return -1;
}

// Differences in x and y are scaled by 1024 / sx and 1024 / sy, and limit and the result are in
// that scale, while window is in map units. 2 * limit is both the start value and the answer when
// no segment comes nearer.
double ScaledPolylineDistance(int32_t px, int32_t py, int32_t window, double limit,
                              const GeoPoint* points, int32_t count, int32_t sx, int32_t sy) {
    if (sx == 0 || sy == 0) return 2 * limit;
    double best = 2 * limit;
    int64_t grow = 2 * static_cast<int64_t>(window);
    for (int32_t i = 0; i + 1 < count; ++i) {
        const GeoPoint& a = points[i];
        const GeoPoint& b = points[i + 1];
        if (px < std::min<int64_t>(a.x, b.x) - grow || px > std::max<int64_t>(a.x, b.x) + grow ||
            py < std::min<int64_t>(a.y, b.y) - grow || py > std::max<int64_t>(a.y, b.y) + grow)
            continue;
        double ax = (static_cast<double>(a.x) - px) * 1024 / sx;
        double ay = (static_cast<double>(a.y) - py) * 1024 / sy;
        double bx = (static_cast<double>(b.x) - px) * 1024 / sx;
        double by = (static_cast<double>(b.y) - py) * 1024 / sy;
        // The angles' distance (two arc tangents and a sine) only for a segment that can come
        // nearer than the best so far: its box and its line are at least as far as the segment,
        // less a margin far above the roundings of either measure, so the minimum is the same.
        const double boxX = std::max({0.0, std::min(ax, bx), -std::max(ax, bx)});
        // The gap between 0 and the segment's extent on an axis: 3 for 3..8 and for -8..-3, 0 when
        // the extent spans 0.
        const double boxY = std::max({0.0, std::min(ay, by), -std::max(ay, by)});
        const double ex = bx - ax, ey = by - ay, length = std::sqrt(ex * ex + ey * ey);
        const double line = length > 0 ? std::fabs(ax * by - ay * bx) / length : 0.0;
        const double margin =
            1e-9 * (std::fabs(ax) + std::fabs(ay) + std::fabs(bx) + std::fabs(by)) + 1e-9;
        if (std::max(std::sqrt(boxX * boxX + boxY * boxY), line) - margin >= best) continue;
        best = std::min(best, PointSegmentDistanceD(0, 0, ax, ay, bx, by));
    }
    return best;
}

// Angles come in degrees here, and the ellipsoid constants differ from those of
// GaussKruegerKrassovsky, so results of the two must not be mixed.
double GaussKruegerForward(double lon, double lat, double* easting, double* northing,
                           double centralMeridian) {
    const double e2 = 0.006694384999596808;
    const double ep2 = 0.0067395018194819035;
    const double c = 6399596.651988039;
    const double semiLatusRectum = 6335442.2752586715; // a (1 - e^2)
    const double e4 = e2 * e2;
    double b = lat * 0.017453292519944444;
    double l = (lon - centralMeridian) * 0.017453292519944447;
    double cosB = std::cos(b);
    double eta2 = ep2 * cosB * cosB;
    double n = c / std::sqrt(1 + eta2);
    double t = std::tan(b);
    double t2 = t * t;
    double m = l * cosB;
    double m2 = m * m;
    // Meridian arc from the equator to b as a series up to e^4; 0.703125, 0.9375 and 0.234375 are
    // 45/64, 15/16 and 15/64.
    double arc = semiLatusRectum * ((1.0050207887496976 + 0.703125 * e4) * b -
                                    0.5 * (0.005020788749697606 + 0.9375 * e4) * std::sin(2 * b) +
                                    0.25 * 0.234375 * e4 * std::sin(4 * b));
    *northing = arc + n * t *
                          (m2 / 2 + (5 - t2 + 9 * eta2 + 4 * eta2 * eta2) * m2 * m2 / 24 +
                           (61 - 58 * t2 + t2 * t2) * m2 * m2 * m2 / 720);
    *easting = n * (m + (1 - t2 + eta2) * m2 * m / 6 +
                    (5 - 18 * t2 + t2 * t2 + 14 * eta2 - 58 * t2 * eta2) * m2 * m2 * m / 120);
    return *easting;
}

// 3,600,000 units make one degree. The central meridian midway between the points keeps both close
// to it, where the projection distorts least; unlike GeoDistance, the result is not truncated.
double PlaneDistanceMetres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double lon0 = x0 / 3600000.0, lat0 = y0 / 3600000.0;
    double lon1 = x1 / 3600000.0, lat1 = y1 / 3600000.0;
    double centre = (lon0 + lon1) / 2;
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    GaussKruegerForward(lon0, lat0, &e0, &n0, centre);
    GaussKruegerForward(lon1, lat1, &e1, &n1, centre);
    return DistanceD(e0, n0, e1, n1);
}
