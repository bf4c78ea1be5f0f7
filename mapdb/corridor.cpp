/*
 * Turns a polyline into a closed ring around it at a given half width, and measures sides and
 * offsets along lines. Both public builders convert metres to map units at the first point and
 * pass the polyline to BuildOutline. That walks it once, drops or merges points that are too close
 * together or nearly in line, and adds the corners of each remaining segment to an Outline. The
 * Outline fills the caller's array from both ends, so both edges grow in one pass and are joined
 * at the end.
 */
#include "mapdb/corridor.h"

#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/road_topology.h"

#include <cmath>
#include <cstring>

namespace {

bool Same(const GeoPoint& a, const GeoPoint& b) {
    return a.x == b.x && a.y == b.y;
}

GeoPoint Mid(const GeoPoint& a, const GeoPoint& b) {
    return GeoPoint{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

// The two edges of an outline built from both ends of one array: the left edge forward from
// the start, the right edge backward from the end.
struct Outline {
    GeoPoint* out;
    int32_t capacity;
    // left + right never passes capacity, which keeps the two edges from overwriting each other.
    int32_t left = 0, right = 0;
    bool full = false;

    GeoPoint& Right(int32_t k) { return out[capacity - 1 - k]; } // k-th right point
    bool Room() {
        if (left + right < capacity) return true;
        full = true;
        return false;
    }
    void AddLeft(const GeoPoint& p) {
        if (left > 0 && Same(out[left - 1], p)) return;
        if (Room()) out[left++] = p;
    }
    void AddRight(const GeoPoint& p) {
        if (right > 0 && Same(Right(right - 1), p)) return;
        if (Room()) Right(right++) = p;
    }
    // A segment's two corners on one side: where the new corner segment crosses the previous
    // edge segment, the previous edge point moves to the midpoint instead of a new point.
    void AddCorners(bool leftSide, const GeoPoint& c0, const GeoPoint& c1) {
        int32_t n = leftSide ? left : right;
        if (n >= 2) {
            GeoPoint& last = leftSide ? out[left - 1] : Right(right - 1);
            const GeoPoint& before = leftSide ? out[left - 2] : Right(right - 2);
            // On the inner side of a bend the new edge starts behind the old one and crosses it.
            // Keeping both last and c0 would leave a loop in the ring, so they merge into one
            // point.
            if (SegmentsCrossD(before.x, before.y, last.x, last.y, c0.x, c0.y, c1.x, c1.y)) {
                last = Mid(last, c0);
                leftSide ? AddLeft(c1) : AddRight(c1);
                return;
            }
        }
        leftSide ? AddLeft(c0) : AddRight(c0);
        leftSide ? AddLeft(c1) : AddRight(c1);
    }
    // The ring: left edge, front point, right edge moved down behind them.
    int32_t Close(const GeoPoint& front) {
        if (Room()) out[left++] = front;
        // The ranges may overlap, hence memmove. With capacity 10 and three points on each side,
        // indices 7..9 move to 3..5.
        std::memmove(out + left, out + capacity - right, sizeof(GeoPoint) * size_t(right));
        return left + right;
    }
};

// Builds the outline of a polyline at half width r (map units) into out; the point count.
int32_t BuildOutline(const GeoPoint* p, int32_t n, int32_t r, GeoPoint* out, int32_t capacity,
                     bool* full) {
    // (0,0) to (100,0) with r = 10 gives the ring (-10,10), (110,10), (110,0), (110,-10),
    // (-10,-10), (-10,0). p[0] is read at once, so n must be at least 1.
    Outline o{out, capacity};
    GeoPoint prev = p[0];
    int32_t segments = 0;
    SegmentCorners last{};
    for (int32_t i = 1; i < n && !o.full; ++i) {
        const GeoPoint& pi = p[i];
        bool isLast = i == n - 1;
        // prev stays put when a point is dropped, so the next segment spans it. The last point is
        // exempt because p[i + 1] would lie past the end.
        if (!isLast && !Same(pi, prev) &&
            NearlyCollinear(p[i + 1].x, p[i + 1].y, prev.x, prev.y, pi.x, pi.y))
            continue;
        // The squares around both points overlap, and their corners would fold over each other. A
        // clear turn becomes one apex on its outer side; otherwise the point is skipped and prev
        // kept, so the distance can build up. The last point still gets its segment.
        if (!SquaresApart(prev.x, prev.y, pi.x, pi.y, r)) {
            int32_t side, X, Y;
            if (TurnApex(prev.x, prev.y, r, 30, p + i, n - i, &side, &X, &Y) && segments > 0) {
                side == 1 ? o.AddLeft(GeoPoint{X, Y}) : o.AddRight(GeoPoint{X, Y});
                prev = pi;
                continue;
            }
            if (!isLast) continue;
        }
        // Without a segment so far a repeated last point goes on, so two coinciding points give a
        // square instead of nothing.
        if (Same(prev, pi) && segments > 0) continue;
        SegmentCorners c;
        SegmentBufferCorners(prev.x, prev.y, pi.x, pi.y, r, &c);
        if (segments == 0) o.AddRight(c.backP0); // ends the ring after the right edge
        o.AddCorners(true, c.leftP0, c.leftP1);
        o.AddCorners(false, c.rightP0, c.rightP1);
        last = c;
        prev = pi;
        ++segments;
    }
    *full = o.full;
    if (segments == 0) return 0;
    int32_t count = o.Close(last.frontP1);
    *full = *full || o.full;
    return count;
}

// Uses the x scale only. 1024 / mx is cut to a whole number first: with mx = 0.03125, 32768 * 50
// >> 10 makes 50 m into 1600 units. Returns 0 if there is no usable scale.
int32_t HalfWidthUnits(const GeoPoint& at, int32_t halfWidthM) {
    double mx, my;
    if (MetresPerUnit(at.x, at.y, &mx, &my) != 0 || mx <= 0) return 0;
    return int32_t((int64_t(1024 / mx) * halfWidthM) >> 10);
}

} // namespace

// Touching squares count as apart: with r = 10, x = 0 and x = 20 pass, while 0 and 19 on the same
// y do not.
int32_t SquaresApart(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r) {
    if (r < 1) return 1;
    int64_t a = x0, b = y0, c = x1, d = y1;
    return a - r >= c + r || a + r <= c - r || b - r >= d + r || b + r <= d - r ? 1 : 0;
}

int32_t SegmentBufferCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r,
                             SegmentCorners* c) {
    const int32_t L = x0 - r, R = x0 + r, D = y0 - r, U = y0 + r;
    const int32_t l = x1 - r, rr = x1 + r, d = y1 - r, u = y1 + r;
    int32_t code;
    if (x0 == x1 && y0 == y1)
        code = 8;
    else if (x0 == x1)
        code = y0 < y1 ? 0 : 4;
    else if (y0 == y1)
        code = x0 < x1 ? 2 : 6;
    else if (x1 > x0)
        code = y1 > y0 ? 1 : 3;
    else
        code = y1 > y0 ? 7 : 5;
    // Left and right are seen in the direction of travel. On a diagonal the edges join like
    // corners of the two squares: (0,0) to (100,50) with r = 10 has its left edge from (-10,10) to
    // (90,60) and its right edge from (10,-10) to (110,40).
    switch (code) {
    case 0:
        *c = {{L, D}, {R, D}, {l, u}, {rr, u}, {x0, D}, {x1, u}};
        break;
    case 2:
        *c = {{L, U}, {L, D}, {rr, u}, {rr, d}, {L, y0}, {rr, y1}};
        break;
    case 3:
        *c = {{R, U}, {L, D}, {rr, u}, {l, d}, {L, U}, {rr, d}};
        break;
    case 4:
        *c = {{R, U}, {L, U}, {rr, d}, {l, d}, {x0, U}, {x1, d}};
        break;
    case 5:
        *c = {{R, D}, {L, U}, {rr, d}, {l, u}, {R, U}, {l, d}};
        break;
    case 6:
        *c = {{R, D}, {R, U}, {l, d}, {l, u}, {R, y0}, {l, y1}};
        break;
    case 7:
        *c = {{L, D}, {R, U}, {l, d}, {rr, u}, {R, D}, {l, u}};
        break;
    default: // 1 and 8
        *c = {{L, U}, {R, D}, {l, u}, {rr, d}, {L, D}, {rr, u}};
        break;
    }
    return code;
}

// Positive when p lies left of the direction a to b, negative on the right, 0 in line: a (0,0), b
// (10,0), p (0,5) gives 50.
int64_t CrossAt(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py) {
    return (int64_t(ax) - px) * (int64_t(by) - py) - (int64_t(bx) - px) * (int64_t(ay) - py);
}

int32_t SideOfPolyline(int32_t x, int32_t y, int32_t n, const GeoPoint* points) {
    if (n < 2 || points == nullptr) return -1;
    double mx, my;
    if (MetresPerUnit(x, y, &mx, &my) != 0) return -1;
    // Map units per 1024 m on each axis. They turn differences into metres, so that x and y weigh
    // alike in the distance; 0 is refused because both are divisors.
    int64_t kx = int64_t(1024 / mx), ky = int64_t(1024 / my);
    if (kx <= 0 || ky <= 0) return -1;
    double best = 5000000.0;
    int32_t side = -1;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const GeoPoint& a = points[i];
        const GeoPoint& b = points[i + 1];
        double ax = double(((int64_t(a.x) - x) * 1024) / kx);
        double ay = double(((int64_t(a.y) - y) * 1024) / ky);
        double bx = double(((int64_t(b.x) - x) * 1024) / kx);
        double by = double(((int64_t(b.y) - y) * 1024) / ky);
        double d = PointSegmentDistanceD(0, 0, ax, ay, bx, by);
        if (d < best) {
            best = d;
            int64_t cross = CrossAt(a.x, a.y, b.x, b.y, x, y);
            side = cross > 0 ? 2 : cross < 0 ? 1 : 0;
        }
    }
    return side;
}

// Moves d in the direction from start to end, measured from either end; from the far end it lands
// beyond the segment. (0,0) to (30,40) with d = 10 gives (6,8) or (36,48). The axis cases also
// keep a zero length out of the division.
int32_t PointAlongSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t d,
                          int32_t fromStart, int32_t* X, int32_t* Y) {
    int32_t bx = fromStart ? x0 : x1, by = fromStart ? y0 : y1;
    if (x0 == x1) {
        *X = x0;
        *Y = y1 > y0 ? by + d : by - d;
    } else if (y0 == y1) {
        *X = x1 > x0 ? bx + d : bx - d;
        *Y = y0;
    } else {
        double dx = double(x1) - x0, dy = double(y1) - y0;
        double len = std::sqrt(dx * dx + dy * dy);
        *X = bx + int32_t(std::trunc(dx * d / len));
        *Y = by + int32_t(std::trunc(dy * d / len));
    }
    return 0;
}

// The right normal of (ux, uy) is (uy, -ux): heading north from (0,0) to (0,10), d = 5 gives
// (5,10). Coinciding points count as heading east.
int32_t OffsetPointRight(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t d, int32_t* X,
                         int32_t* Y) {
    double dx = double(x1) - x0, dy = double(y1) - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    double ux = 1, uy = 0;
    if (len >= 1e-6) {
        ux = dx / len;
        uy = dy / len;
    }
    *X = x1 + int32_t(std::trunc(d * uy));
    *Y = y1 + int32_t(std::trunc(-ux * d));
    return 0;
}

// The product is twice the area of the triangle abc, and less than 100 square units counts as
// straight. c on b is answered 0 although that area is zero.
int32_t NearlyCollinear(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
    if (cx == bx && cy == by) return 0;
    int64_t v = (int64_t(ay) - by) * (int64_t(cx) - bx) - (int64_t(ax) - bx) * (int64_t(cy) - by);
    return (v < 0 ? -v : v) < 100 ? 1 : 0;
}

int32_t TurnApex(int32_t x, int32_t y, int32_t r, int32_t tolerance, const GeoPoint* points,
                 int32_t n, int32_t* side, int32_t* X, int32_t* Y) {
    *side = *X = *Y = -1;
    if (n < 2 || points == nullptr) return 0;
    const GeoPoint& p0 = points[0];
    if (PointInRectStrict(p0.x, p0.y, x - r, y - r, x + r, y + r)) return 0;
    int32_t k = 1;
    while (k < n && PointInRect(points[k].x, points[k].y, p0.x - r, p0.y - r, p0.x + r, p0.y + r))
        ++k;
    if (k >= n) return 0;
    const GeoPoint& pk = points[k];
    // Arguments as (dy, dx): the angles run counter-clockwise from east.
    int32_t a1 = AzimuthDeg(p0.y - y, p0.x - x);
    int32_t a2 = AzimuthDeg(pk.y - p0.y, pk.x - p0.x);
    // C++ remainders keep the sign, so 360 is added: from 350 to 10 degrees gives 20. With a
    // tolerance of 30, turns of 31..149 (left) and 211..329 (right) count.
    int32_t t = ((a2 - a1) % 360 + 360) % 360;
    if (t > tolerance && t < 180 - tolerance)
        *side = 0;
    else if (t > 180 + tolerance && t < 360 - tolerance)
        *side = 1;
    else
        return 0;
    int32_t dist = PointDistanceHalving(x, y, p0.x, p0.y);
    int32_t tx, ty;
    // With both legs equally long, the line from their ends' midpoint to p0 halves the bend. Going
    // on past p0 by two thirds of r puts the apex on the outer side.
    PointAlongSegment(p0.x, p0.y, pk.x, pk.y, dist, 1, &tx, &ty);
    int32_t mx = int32_t((int64_t(tx) + x) >> 1), my = int32_t((int64_t(ty) + y) >> 1);
    PointAlongSegment(mx, my, p0.x, p0.y, int32_t(2 * int64_t(r) / 3), 0, X, Y);
    return 1;
}

int32_t BuildLinkCorridor(const LinkRef* list, int32_t n, int32_t halfWidthM, int32_t* count,
                          GeoPoint* out) {
    // *count holds the room in points on entry; cleared here, it stays 0 on every failure below.
    int32_t capacity = *count;
    *count = 0;
    if (halfWidthM < 1 || halfWidthM > 10000) return MAPDB_BAD_ARGUMENT;
    int32_t total = GetLinkListShape(list, n, nullptr, nullptr);
    if (total <= 0) return MAPDB_DATA_ABSENT;
    GeoPoint* shape = static_cast<GeoPoint*>(MapAlloc(uint32_t(total) * sizeof(GeoPoint)));
    if (shape == nullptr) return MAPDB_OUT_OF_MEMORY;
    int32_t got = total;
    GetLinkListShape(list, n, &got, shape);
    int32_t rc = MAPDB_DATA_ABSENT;
    if (got > 0) {
        int32_t r = HalfWidthUnits(shape[0], halfWidthM);
        bool full = false;
        int32_t points = BuildOutline(shape, got, r, out, capacity, &full);
        rc = full ? MAPDB_OUT_OF_MEMORY : MAPDB_OK;
        if (!full) *count = points;
    }
    MapFree(shape);
    return rc;
}

int32_t BuildCorridorOutline(int32_t pointCount, const GeoPoint* points, int32_t halfWidthM,
                             int32_t capacity, int32_t* out) {
    // The room: two corners on each side per segment or one apex per point, the back point and
    // the front point, two words each. One point per polyline point would cut winding outlines
    // short.
    if (out == nullptr) return pointCount < 1 ? 0 : (4 * pointCount + 2) * 2;
    // Done before the checks, so a refused call leaves zeros; points must not lie in out.
    if (capacity > 0) std::memset(out, 0, sizeof(int32_t) * size_t(capacity));
    if (pointCount < 1 || points == nullptr || halfWidthM < 1 || halfWidthM > 10000) return -1;
    int32_t r = HalfWidthUnits(points[0], halfWidthM);
    bool full = false;
    GeoPoint* ring = reinterpret_cast<GeoPoint*>(out);
    return BuildOutline(points, pointCount, r, ring, capacity / 2, &full);
}
