/*
 * Shifts, intersects and thins polylines in integer map coordinates. Offsets all rest on
 * OffsetPoint: OffsetSegment uses it for both ends of a segment, and OffsetPolyline and
 * OffsetCorner intersect neighbouring shifted segments to find the new corner. SegmentsTouch tests
 * the bounded segments and LineIntersection the unbounded lines through them, so code that wants a
 * real crossing calls both. SimplifyPolyline stands apart and overwrites the caller's array while
 * SimplifyRange still reads it.
 */
#include "mapdb/polyline.h"

#include <algorithm>
#include <cmath>

#include "mapdb/geom_double.h"

void OffsetPoint(GeoPoint* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t along,
                 int32_t side) {
    // Coincident points end up here too, treated as heading towards larger y, so the division by
    // length below never sees them.
    if (x2 == x1) {
        out->x = y1 > y2 ? x1 + side : x1 - side;
        out->y = y1 > y2 ? y1 - along : y1 + along;
        return;
    }
    if (y2 == y1) {
        out->x = x1 > x2 ? x1 - along : x1 + along;
        out->y = x1 > x2 ? y1 - side : y1 + side;
        return;
    }
    int64_t length = PointDistance(x1, y1, x2, y2);
    int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
    // The shift is worked out in tenths and rounded back to whole units. From (0, 0) towards (30,
    // -40), length 50, with along 0 and side 10, qx is 80 and qy is 60, so the result is (8, 6).
    int64_t qx = (10 * (dx * along - dy * side)) / length;
    int64_t qy = (10 * (dx * side + dy * along)) / length;
    out->x = static_cast<int32_t>(x1 + (qx + 5) / 10);
    out->y = static_cast<int32_t>(y1 + (qy + 5) / 10);
}

void OffsetSegment(int32_t side, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GeoPoint* q1,
                   GeoPoint* q2) {
    OffsetPoint(q1, x1, y1, x2, y2, 0, side);
    // Seen from the far end the direction is reversed, so the sign of side flips to keep both
    // points on the same side.
    OffsetPoint(q2, x2, y2, x1, y1, 0, -side);
}

int SegmentsTouch(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  int32_t x4, int32_t y4) {
    // The bounding boxes must overlap first: for collinear segments all cross products are zero,
    // so this test alone keeps two separate pieces of one line apart.
    if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2) ||
        std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2))
        return 0;
    auto cross = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    auto side = [](double c) { return c >= 0 ? 1 : -1; };
    // An end point on the other line counts on both sides.
    auto apart = [&](double c1, double c2) {
        return c1 != 0 && c2 != 0 && side(c1) * side(c2) > 0;
    };
    if (apart(cross(x3, y3, x4, y4, x1, y1), cross(x3, y3, x4, y4, x2, y2))) return 0;
    if (apart(cross(x1, y1, x2, y2, x3, y3), cross(x1, y1, x2, y2, x4, y4))) return 0;
    return 1;
}

int LineIntersection(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy,
                     int32_t dx, int32_t dy, GeoPoint* out) {
    if ((ax == bx && ay == by) || (cx == dx && cy == dy)) return 0;
    // A shared point B = C is returned as it is, even when the lines are parallel and have no
    // single crossing.
    if (bx == cx && by == cy) {
        out->x = bx;
        out->y = by;
        return -1;
    }
    if (ax == bx && cx == dx) {
        // Two vertical lines: one line when they share x.
        if (ax != cx) return 1;
        out->x = bx;
        out->y = by;
        return -1;
    }
    if (ax == bx) {
        out->x = ax;
        out->y = static_cast<int32_t>(cy + (static_cast<int64_t>(dy) - cy) *
                                               (static_cast<int64_t>(ax) - cx) /
                                               (static_cast<int64_t>(dx) - cx));
        return -1;
    }
    if (cx == dx) {
        out->x = cx;
        out->y = static_cast<int32_t>(ay + (static_cast<int64_t>(by) - ay) *
                                               (static_cast<int64_t>(cx) - ax) /
                                               (static_cast<int64_t>(bx) - ax));
        return -1;
    }
    double k1 = (static_cast<double>(by) - ay) / (static_cast<double>(bx) - ax);
    double k2 = (static_cast<double>(dy) - cy) / (static_cast<double>(dx) - cx);
    if (std::fabs(k1 - k2) < 0.0001) {
        // Nearly parallel: a point only when C lies on the line AB.
        double offset = (static_cast<double>(cy) - ay) - k1 * (static_cast<double>(cx) - ax);
        // offset is the vertical gap at C's x. Under half a unit the two count as one line, and B
        // stands for the meeting point.
        if (std::fabs(offset) >= 0.5) return 1;
        out->x = bx;
        out->y = by;
        return -1;
    }
    double x = (cy - ay + k1 * ax - k2 * cx) / (k1 - k2);
    out->x = static_cast<int32_t>(x + 0.5);
    out->y = static_cast<int32_t>(k1 * (x - ax) + ay + 0.5);
    return -1;
}

int SegmentsMeetAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                   int32_t x4, int32_t y4, GeoPoint* out) {
    if (!SegmentsTouch(x1, y1, x2, y2, x3, y3, x4, y4)) return 0;
    return LineIntersection(x1, y1, x2, y2, x3, y3, x4, y4, out) == -1;
}

// Intersects the shifted lines rather than the segments, so the outer side of a bend gets its
// corner too. The result code is LineIntersection's.
int OffsetCorner(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t side, int32_t x3,
                 int32_t y3, GeoPoint* out) {
    GeoPoint a{}, b{}, c{}, d{};
    OffsetSegment(side, x1, y1, x2, y2, &a, &b);
    OffsetSegment(side, x2, y2, x3, y3, &c, &d);
    return LineIntersection(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, out);
}

int SegmentNearBox(int32_t x, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                   int32_t r) {
    int32_t x0 = x - r, y0 = y - r, x1 = x + r, y1 = y + r;
    if (PointInRect(ax, ay, x0, y0, x1, y1) && PointInRect(bx, by, x0, y0, x1, y1)) return 0;
    return SegmentMeetsRect(x0, y0, x1, y1, ax, ay, bx, by);
}

// For (0, 0), (10, 0), (10, 10) side 2 gives (0, 2), (8, 2), (8, 10). Side -2 leaves a gap at the
// outer corner, so both ends are kept: (0, -2), (10, -2), (12, 0), (12, 10). At most 2 * count - 2
// points are written.
int OffsetPolyline(int32_t side, const GeoPoint* points, int32_t count, GeoPoint* out, int32_t* n) {
    *n = 0;
    if (count < 2 || !points) return 0;
    GeoPoint prevStart{}, prevEnd{};
    OffsetSegment(side, points[0].x, points[0].y, points[1].x, points[1].y, &prevStart, &prevEnd);
    int32_t written = 0;
    out[written++] = prevStart;
    for (int32_t i = 1; i + 1 < count; ++i) {
        GeoPoint curStart{}, curEnd{};
        OffsetSegment(side, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, &curStart,
                      &curEnd);
        GeoPoint meet{};
        bool meets = SegmentsTouch(prevStart.x, prevStart.y, prevEnd.x, prevEnd.y, curStart.x,
                                   curStart.y, curEnd.x, curEnd.y) &&
                     LineIntersection(prevStart.x, prevStart.y, prevEnd.x, prevEnd.y, curStart.x,
                                      curStart.y, curEnd.x, curEnd.y, &meet) == -1;
        if (meets) {
            int32_t curLength = PointDistance(curStart.x, curStart.y, curEnd.x, curEnd.y);
            if (curLength <= PointDistance(curStart.x, curStart.y, meet.x, meet.y))
                continue; // swallowed by the corner: keep the previous segment
            out[written++] = meet;
            prevStart = meet;
        } else {
            out[written++] = prevEnd;
            out[written++] = curStart;
            prevStart = curStart;
        }
        prevEnd = curEnd;
    }
    out[written++] = prevEnd;
    *n = written;
    return 1;
}

namespace {

struct SimplifyState {
    GeoPoint* points;
    int32_t written;
    double tolerance2;
};

// Writes the kept points strictly between i and j and returns j; the caller writes the end point.
// written never passes the index of the point being kept, so writing in place does not destroy a
// point still to be read.
int32_t SimplifyRange(SimplifyState* s, int32_t i, int32_t j) {
    if (j - i < 2) return j;
    const GeoPoint pi = s->points[i], pj = s->points[j];
    double a = static_cast<double>(pi.y) - pj.y;
    double b = static_cast<double>(pj.x) - pi.x;
    double c = static_cast<double>(pj.y) * pi.x - static_cast<double>(pj.x) * pi.y;
    double norm = a * a + b * b;
    int32_t k = -1;
    double best = -1;
    for (int32_t m = i + 1; m < j; ++m) {
        const GeoPoint& p = s->points[m];
        // A closed chord has no direction: measure from its point.
        double v = norm > 0 ? std::fabs(a * p.x + b * p.y + c) : DistanceD(p.x, p.y, pi.x, pi.y);
        if (v > best) {
            best = v;
            k = m;
        }
    }
    // best is the distance times the chord length, so dividing its square by norm gives the
    // squared distance without a root. For the chord (0, 0) to (10, 0) and the point (5, 3), best
    // is 30, norm 100 and d2 9, so a tolerance of 3 drops the point.
    double d2 = norm > 0 ? best * best / norm : best * best;
    if (d2 <= s->tolerance2) return j;
    SimplifyRange(s, i, k);
    s->points[s->written++] = s->points[k];
    return SimplifyRange(s, k, j);
}

} // namespace

int SimplifyPolyline(GeoPoint* points, int32_t* count, double tolerance) {
    if (!points || !count || *count < 3) return 1;
    SimplifyState s{points, 1, tolerance * tolerance};
    int32_t last = SimplifyRange(&s, 0, *count - 1);
    points[s.written++] = points[last];
    *count = s.written;
    return 1;
}
