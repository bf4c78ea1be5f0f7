#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "mapdb/geom_double.h"

namespace test_geom_double {

const GeoPoint kSquare[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

TEST(GeomDoublePolygon, PointInPolygonCases) {
    struct Case {
        int32_t x, y, want;
    } cases[] = {
        {5, 5, 1},  {15, 5, 0}, {-1, 5, 0},
        {0, 5, 2},  {10, 5, 2}, {5, 10, 0}, // on the top edge: not below it, no crossing counted
        {5, 0, 1},                          // on the bottom edge: below the top edge only
        {5, 11, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointInPolygon(c.x, c.y, 5, kSquare), c.want) << c.x << "," << c.y;
    // An open ring ignores its closing edge: the triangle's diagonal only counts when the
    // last point repeats the first.
    const GeoPoint triangle[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    EXPECT_EQ(PointInPolygon(5, 2, 4, triangle), 1);
    EXPECT_EQ(PointInPolygon(5, 2, 3, triangle), 0);
    EXPECT_EQ(PointInPolygon(5, 5, 1, kSquare), 0);
    // A concave ring: the notch is outside.
    const GeoPoint u[] = {{0, 0},   {30, 0},  {30, 30}, {20, 30}, {20, 10},
                          {10, 10}, {10, 30}, {0, 30},  {0, 0}};
    EXPECT_EQ(PointInPolygon(15, 20, 9, u), 0);
    EXPECT_EQ(PointInPolygon(5, 20, 9, u), 1);
    EXPECT_EQ(PointInPolygon(15, 5, 9, u), 1);
}

TEST(GeomDoublePolygon, RectMeetsPolygon) {
    EXPECT_EQ(RectMeetsPolygon(0, 0, 1, 1, 3, kSquare), -1);
    EXPECT_EQ(RectMeetsPolygon(5, 5, 15, 7, 5, kSquare), 3);    // sides cross
    EXPECT_EQ(RectMeetsPolygon(-1, -1, 11, 11, 5, kSquare), 1); // polygon inside
    EXPECT_EQ(RectMeetsPolygon(20, 20, 30, 30, 5, kSquare), 0); // apart
    EXPECT_EQ(RectMeetsPolygon(2, 2, 4, 4, 5, kSquare), 2);     // rectangle inside
}

TEST(GeomDoubleSegments, CrossingsAndMeetings) {
    EXPECT_EQ(SegmentsCrossD(0, 0, 10, 10, 0, 10, 10, 0), 1);
    EXPECT_EQ(SegmentsCrossD(0, 0, 10, 0, 10, 0, 20, 5), 0); // touch at an end only
    EXPECT_EQ(SegmentsCrossD(0, 0, 10, 0, 0, 1, 10, 1), 0);  // parallel
    EXPECT_EQ(SegmentMeetsRect(0, 0, 10, 10, -5, 5, 15, 5), 1);
    EXPECT_EQ(SegmentMeetsRect(0, 0, 10, 10, 5, 5, 50, 50), 1);
    EXPECT_EQ(SegmentMeetsRect(0, 0, 10, 10, 20, 0, 20, 10), 0);
    EXPECT_TRUE(RectsOverlapD(0, 0, 1, 1, 1.00005, 0, 2, 1));
    EXPECT_FALSE(RectsOverlapD(0, 0, 1, 1, 1.001, 0, 2, 1));
    GeoPointD p{}, q{};
    EXPECT_EQ(SegmentsIntersectD(0, 0, 10, 10, 0, 10, 10, 0, &p, &q), 1);
    EXPECT_NEAR(p.x, 5, 1e-12);
    EXPECT_NEAR(p.y, 5, 1e-12);
    EXPECT_EQ(SegmentsIntersectD(0, 0, 10, 0, 5, 0, 20, 0, &p, &q), 2);
    EXPECT_NEAR(p.x, 5, 1e-12);
    EXPECT_NEAR(q.x, 10, 1e-12);
    EXPECT_EQ(SegmentsIntersectD(0, 0, 10, 0, 0, 1, 10, 1, &p, &q), 0);
    EXPECT_EQ(SegmentsIntersectD(0, 0, 0.00001, 0, 0, 0, 1, 1, &p, &q), 0);
}

TEST(GeomDoubleNearest, NearestPointOnSegment) {
    struct Case {
        int32_t ax, ay, bx, by, px, py;
        int want, fx, fy;
    } cases[] = {
        {0, 0, 10, 10, 20, 25, 1, 10, 10}, // beyond B of a slanted segment
        {0, 0, 10, 10, -5, -9, 1, 0, 0},   // beyond A
        {0, 0, 10, 0, 4, 7, 1, 4, 0},      // above the middle of a horizontal one
        {0, 0, 0, 10, 3, 6, 1, 0, 6},      // vertical
        {0, 0, 10, 10, 0, 10, 2, 5, 5},    // computed foot
        {0, 0, 10, 10, 10, 10, 1, 10, 10}, // P on an end
        {3, 3, 3, 3, 9, 9, 1, 3, 3},       // A = B
    };
    for (const auto& c : cases) {
        int32_t fx = 0, fy = 0;
        EXPECT_EQ(NearestPointOnSegmentD(c.ax, c.ay, c.bx, c.by, c.px, c.py, &fx, &fy), c.want);
        EXPECT_EQ(fx, c.fx);
        EXPECT_EQ(fy, c.fy);
    }
}

TEST(GeomDoubleNearest, ProjectPointOnSegment) {
    int32_t fx = 0, fy = 0;
    double d = -1;
    EXPECT_EQ(ProjectPointOnSegmentD(0, 0, 0, 0, 10, 10, &fx, &fy, &d), 1);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(ProjectPointOnSegmentD(10, 10, 0, 0, 10, 10, &fx, &fy, &d), 2);
    EXPECT_EQ(ProjectPointOnSegmentD(20, 20, 0, 0, 10, 10, &fx, &fy, &d), 2);
    EXPECT_NEAR(d, std::sqrt(200.0), 1e-9);
    EXPECT_EQ(ProjectPointOnSegmentD(-3, -4, 0, 0, 10, 10, &fx, &fy, &d), 1);
    EXPECT_NEAR(d, 5, 1e-9);
    EXPECT_EQ(ProjectPointOnSegmentD(5, 5, 2, 2, 2, 2, &fx, &fy, &d), 1);
    EXPECT_NEAR(d, std::sqrt(18.0), 1e-9);
    EXPECT_EQ(ProjectPointOnSegmentD(4, 7, 0, 0, 10, 0, &fx, &fy, &d), 3);
    EXPECT_EQ(fx, 4);
    EXPECT_EQ(d, 7);
    // Foot (4.5, 4.5) nearer A: y truncated first, then rounded; x rounded.
    EXPECT_EQ(ProjectPointOnSegmentD(2, 7, 0, 0, 20, 20, &fx, &fy, &d), 3);
    EXPECT_EQ(fx, 5);
    EXPECT_EQ(fy, 4);
    EXPECT_NEAR(d, std::sqrt(2 * 2.5 * 2.5), 1e-9);
    // The same foot nearer B rounds both coordinates.
    EXPECT_EQ(ProjectPointOnSegmentD(2, 7, 20, 20, -10, -10, &fx, &fy, &d), 3);
    EXPECT_EQ(fx, 5);
    EXPECT_EQ(fy, 5);
}

TEST(GeomDoubleNearest, PolylineFootAndDistances) {
    const GeoPoint line[] = {{0, 0}, {100, 0}, {100, 100}, {200, 100}};
    GeoPoint foot{};
    int32_t seg = -1;
    EXPECT_EQ(NearestPointOnPolyline(0, line, {1, 1}, &foot, &seg), -1);
    ASSERT_EQ(NearestPointOnPolyline(4, line, {90, 30}, &foot, &seg), 0);
    EXPECT_EQ(seg, 1);
    EXPECT_EQ(foot.x, 100);
    EXPECT_EQ(foot.y, 30);
    ASSERT_EQ(NearestPointOnPolyline(4, line, {-5, 5}, &foot, &seg), 0);
    EXPECT_EQ(seg, 0);
    EXPECT_EQ(foot.x, 0);
    ASSERT_EQ(NearestPointOnPolyline(4, line, {180, 120}, &foot, &seg), 0);
    EXPECT_EQ(seg, 2);
    EXPECT_EQ(foot.x, 180);
    EXPECT_EQ(foot.y, 100);

    EXPECT_EQ(PointSegmentDistanceD(0, 0, 0, 0, 10, 10), 0);
    EXPECT_NEAR(PointSegmentDistanceD(5, 5, 2, 1, 2, 1), 5, 1e-12);
    EXPECT_NEAR(PointSegmentDistanceD(5, 5, 0, 0, 10, 10), 0, 1e-9);
    EXPECT_NEAR(PointSegmentDistanceD(5, 3, 0, 0, 10, 0), 3, 1e-9);
    EXPECT_NEAR(PointSegmentDistanceD(-3, 4, 0, 0, 10, 0), 5, 1e-9);
    EXPECT_EQ(PointPolylineDistanceD(7, 9, 0, line, 1), 16);
    EXPECT_EQ(PointPolylineDistanceD(7, 9, 0, line, 0), 0);
    int32_t d = PointPolylineDistanceD(150, 130, 0, line, 4); // 30, truncated from doubles
    EXPECT_GE(d, 29);
    EXPECT_LE(d, 30);
    EXPECT_EQ(PointPolylineDistanceD(50, 0, 0, line, 4), 0);
    EXPECT_EQ(PointPolylineDistanceD(150, 130, 1000, line, 4), 139); // first below the limit
    EXPECT_EQ(FirstSegmentWithin300(150, 500, line, 4), -1);
    EXPECT_EQ(FirstSegmentWithin300(150, 350, line, 4), 1);
    // Only segments whose box grown by twice the window holds the point are measured.
    EXPECT_EQ(ScaledPolylineDistance(150, 130, 10, 1000, line, 4, 1024, 1024), 2000);
    EXPECT_NEAR(ScaledPolylineDistance(150, 130, 20, 1000, line, 4, 1024, 1024), 30, 1e-6);
    EXPECT_NEAR(ScaledPolylineDistance(150, 130, 20, 1000, line, 4, 512, 1024), 30, 1e-6);
    EXPECT_NEAR(ScaledPolylineDistance(150, 130, 20, 1000, line, 4, 1024, 512), 60, 1e-6);
    EXPECT_EQ(ScaledPolylineDistance(150, 130, 10, 1000, line, 4, 0, 1024), 2000);
    EXPECT_EQ(ScaledPolylineDistance(500, 500, 10, 1000, line, 4, 1024, 1024), 2000);
}

TEST(GeomDoubleLines, AnglesAndOffsets) {
    EXPECT_EQ(SafeAtan2(0.00001, -0.00001), 0);
    EXPECT_NEAR(SafeAtan2(1, 0), M_PI / 2, 1e-12);
    EXPECT_DOUBLE_EQ(DistanceD(0, 0, 3, 4), 5);
    int32_t ox = 0, oy = 0;
    OffsetPointAlongLine(0, 0, 30, 40, 10, &ox, &oy);
    EXPECT_EQ(ox, 6);
    EXPECT_EQ(oy, 8);
    OffsetPointAlongLine(0, 0, 30, 40, -10, &ox, &oy);
    EXPECT_EQ(ox, -6);
    EXPECT_EQ(oy, -8);
    OffsetPointAlongLine(5, 5, 5, -20, 7, &ox, &oy);
    EXPECT_EQ(ox, 5);
    EXPECT_EQ(oy, -2);
}

// The polyline distance skips a segment whose box or line lies no nearer than the best so far:
// the answer must be the very minimum over every segment it measures, bit for bit, also for
// points on a vertex, on a segment's line beyond its end, and segments of no length.
TEST(GeomDoubleNearest, ScaledPolylineDistanceIsTheMinimumOverItsSegments) {
    auto everySegment = [](int32_t px, int32_t py, int32_t window, double limit,
                           const std::vector<GeoPoint>& p, int32_t sx, int32_t sy) {
        double best = 2 * limit;
        const int64_t grow = 2 * int64_t(window);
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const GeoPoint& a = p[i];
            const GeoPoint& b = p[i + 1];
            if (px < std::min<int64_t>(a.x, b.x) - grow ||
                px > std::max<int64_t>(a.x, b.x) + grow ||
                py < std::min<int64_t>(a.y, b.y) - grow || py > std::max<int64_t>(a.y, b.y) + grow)
                continue;
            best = std::min(best, PointSegmentDistanceD(0, 0, (double(a.x) - px) * 1024 / sx,
                                                        (double(a.y) - py) * 1024 / sy,
                                                        (double(b.x) - px) * 1024 / sx,
                                                        (double(b.y) - py) * 1024 / sy));
        }
        return best;
    };
    std::mt19937 rng(62);
    std::uniform_int_distribution<int32_t> coord(-4000, 4000), scale(600, 1600), len(1, 12);
    int32_t within = 0;
    for (int32_t round = 0; round < 20000; ++round) {
        std::vector<GeoPoint> p(size_t(len(rng)) + 1);
        const int32_t base = round % 3 == 0 ? 420000000 : 0; // far from the origin as on a card
        for (GeoPoint& q : p)
            q = {base + coord(rng), 169000000 + coord(rng)};
        if (round % 7 == 0) p[1] = p[0]; // a segment of no length
        GeoPoint at{base + coord(rng), 169000000 + coord(rng)};
        if (round % 11 == 0) at = p[0];                                       // on a vertex
        if (round % 13 == 0) at = {2 * p[1].x - p[0].x, 2 * p[1].y - p[0].y}; // on the line
        const int32_t sx = scale(rng), sy = scale(rng), window = coord(rng) + 4000;
        const double limit = 50.0 + (round % 5) * 1000.0;
        const double want = everySegment(at.x, at.y, window, limit, p, sx, sy);
        const double got =
            ScaledPolylineDistance(at.x, at.y, window, limit, p.data(), int32_t(p.size()), sx, sy);
        ASSERT_EQ(got, want) << "round " << round;
        within += want < 2 * limit;
    }
    EXPECT_GT(within, 10000); // most rounds met a segment within their limit
}

} // namespace test_geom_double
