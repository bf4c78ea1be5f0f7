/*
 * Pins integer geometry to exact results: angles in whole degrees, sines and tangents in 1,024ths,
 * roots, distances, metres per map unit, clipping and segment tests. Many tests walk a small table
 * of inputs and wanted values, and some sweep a whole range against a reference worked out in
 * floating point or by a plain loop. The wanted numbers include the routines' rounding and
 * truncation, so a change that is merely more accurate can fail here. No state is shared between
 * tests; results come back as return values or through pointers to local variables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mapdb/geom_int.h"

namespace test_geom_int {

struct AngleCase {
    int32_t a;
    int32_t sin, cos, tan;
};

TEST(GeomIntAngles, TableOfDegrees) {
    const AngleCase cases[] = {
        {0, 0, 1024, 0},          {30, 512, 886, 591},       {-30, 512, 886, 591},
        {90, 1024, 0, INT32_MIN}, {-90, 1024, 0, INT32_MIN}, {135, 724, -724, 1024},
        {180, 0, -1024, 0},       {270, -1024, 0, 0},        {300, -886, 512, 591},
        {359, -17, 1023, 58664},  {450, 1024, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SinDeg(c.a), c.sin) << c.a;
        EXPECT_EQ(CosDeg(c.a), c.cos) << c.a;
        // Where the cosine is 0 the table wants a fixed answer, not a quotient: INT32_MIN at 90
        // and -90, 0 at 270 and 450.
        EXPECT_EQ(TanDeg(c.a), c.tan) << c.a;
    }
    // The sine table is floor(1,024 sin d) throughout.
    for (int d = 0; d <= 90; ++d)
        EXPECT_EQ(SinDeg(d), int32_t(std::floor(1024 * std::sin(d * M_PI / 180) + 1e-9))) << d;
    // SinDeg takes its argument as 16 bits.
    EXPECT_EQ(SinDeg(65536 + 30), 512);
}

TEST(GeomIntAngles, AzimuthAndArcTan) {
    // The angle runs clockwise from north, with dx to the east and dy to the north, so (5, 0) is
    // 90. A zero vector has no direction; its answer is fixed at 270.
    struct Case {
        int32_t dx, dy, az;
    } cases[] = {
        {0, 5, 0},
        {5, 0, 90},
        {0, -5, 180},
        {-5, 0, 270},
        {200, 200, 45},
        {-200, -200, 225},
        {200, -200, 135},
        {-200, 200, 315},
        {100, 173, 30},
        {1, 100000, 0},
        {100000, 1, 90},
        {0, 0, 270},
        // Just west of north: the quadrant rule reads 360 - 0, which wraps to 0.
        {-1, 100000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AzimuthDeg(c.dx, c.dy), c.az) << c.dx << "," << c.dy;
    for (int d = 0; d < 360; ++d) {
        double r = d * M_PI / 180;
        int32_t az = AzimuthDeg(int32_t(std::lround(1e6 * std::sin(r))),
                                int32_t(std::lround(1e6 * std::cos(r))));
        // The error is taken around the circle: 359 for a wanted 0 gives diff 359, which counts as
        // 1 degree.
        int diff = std::abs(az - d);
        EXPECT_LE(std::min(diff, 360 - diff), 1) << d;
        EXPECT_LT(az, 360);
    }
    EXPECT_EQ(ArcTanDeg(7, 7), 45);
    EXPECT_EQ(ArcTanDeg(3, 100), 90);
    EXPECT_EQ(ArcTanDeg(1000, 0), 0);
    // In 1,024ths, 577 / 1,000 is 590 and 578 / 1,000 is 591; the sine and tangent table above has
    // 591 for 30 degrees.
    EXPECT_EQ(ArcTanDeg(1000, 577), 29); // tan 30 = 0.5773..: 577 just below
    EXPECT_EQ(ArcTanDeg(1000, 578), 30);
    EXPECT_EQ(ArcTanDeg(1000, 100000), 90);
    EXPECT_EQ(ArcTanDeg(10000000, 3000000), 0); // large b: (b / a) * 1,024 drops the fraction
}

// Every ratio up to the table's end against the table's rule, floor(1,024 x tan d), worked out
// here: the whole degrees whose tangent the ratio reaches.
TEST(GeomIntAngles, ArcTanOfEveryRatioIsTheLastDegreeItReaches) {
    int32_t table[90];
    for (int32_t d = 0; d < 90; ++d)
        table[d] =
            int32_t(std::floor(1024.0L * std::tan(d * 3.14159265358979323846L / 180) + 1e-9L));
    int32_t d = 0;
    for (int32_t b = 0; b <= 60000; ++b) {
        // Table and b both only rise, so d carries over from one b to the next. The d < 89 test
        // keeps table[d + 1] inside the array.
        while (d < 89 && table[d + 1] <= b)
            ++d;
        // Reaching the last entry, 58,664, already means 90, so 89 is never expected: 58,663 gives
        // 88 and 58,664 gives 90.
        const int32_t expected = b >= table[89] ? 90 : d;
        ASSERT_EQ(ArcTanDeg(1024, b), expected) << b;
    }
}

TEST(GeomIntDistance, SquareRootsAndPointDistances) {
    const uint32_t roots[][2] = {
        {0, 0}, {3, 2}, {7, 2}, {15, 4}, {16, 4}, {17, 4}, {1u << 31, 46340}, {0xFFFFFFFFu, 65536}};
    for (const auto& r : roots)
        EXPECT_EQ(IntSqrt(r[0]), r[1]) << r[0];
    // The answer of Newton's integer steps from n, which distances on stored routes rest on.
    auto newton = [](uint32_t n) {
        // 64 bits are needed: for n = 0xFFFFFFFF the first sum n / r + r is 2^32. An n of 0 would
        // divide by zero.
        uint64_t r = n, next = (n / r + r) / 2;
        while (next < r) {
            r = next;
            next = (n / r + r) / 2;
        }
        // Returns the step that stopped falling, not the smaller r: 15 goes through 8, 4 and 3,
        // then steps back up to 4.
        return uint32_t(next);
    };
    uint32_t mismatches = 0;
    for (uint32_t n = 1; n < 300000; ++n)
        mismatches += IntSqrt(n) != newton(n);
    // Covers the values around each square, where the root changes. At k = 65,535 the last one, k
    // * k + 2 * k, is exactly 0xFFFFFFFF, so nothing wraps; at k = 1 the first is 0, which must
    // not reach newton.
    for (uint32_t k = 1; k < 65536; ++k)
        for (uint32_t n : {k * k - 1, k * k, k * k + 1, k * k + 2 * k})
            mismatches += n != 0 && IntSqrt(n) != newton(n);
    for (uint64_t n = 0xFFFFFFFFull; n > 0xFFFFFFFFull - 100000; --n)
        mismatches += IntSqrt(uint32_t(n)) != newton(uint32_t(n));
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(PointDistance(0, 0, 3, 4), 5);
    EXPECT_EQ(PointDistance(0, 0, 32768, 32768), 46340);
    for (int32_t d : {40000, 1000000, 30000000, 1000000000}) {
        int32_t got = PointDistance(-d / 2, 0, d / 2, d / 3);
        // These long spans come back in steps of 32, which is why the tolerance below has a fixed
        // part beside its 0.2 percent.
        EXPECT_EQ(got % 32, 0) << d;
        double exact = std::hypot(double(d), double(d / 3));
        EXPECT_NEAR(got, exact, exact * 0.002 + 64) << d;
    }
    EXPECT_EQ(PointDistanceHalving(0, 0, 3, 4), 5);
    EXPECT_NEAR(PointDistanceHalving(0, 0, 300000, 400000), 500000, 64);
    EXPECT_EQ(LengthBySine(0, 0, 100, 2), 100);
    EXPECT_EQ(LengthBySine(0, 0, 2, 100), 100);
    EXPECT_NEAR(LengthBySine(0, 0, 1000, 1000), 1414, 4);
}

TEST(GeomIntDistance, ScaledDistancesAndRectangles) {
    EXPECT_EQ(ScaledPointDistance(0, 0, 3, 4, 1024, 1024), 5);
    // 2,000,000,000 marks a distance that is not measured: a zero scale gives it, and so does a
    // leg of 31,600, while 31,599 is still worked out.
    EXPECT_EQ(ScaledPointDistance(0, 0, 3, 4, 0, 1024), 2000000000);
    EXPECT_EQ(ScaledPointDistance(0, 0, 31600, 0, 1024, 1024), 2000000000);
    EXPECT_EQ(ScaledPointDistance(0, 0, 31599, 0, 1024, 1024), 31599);
    EXPECT_EQ(ScaledPointDistance(0, 0, 100, 0, 512, 1024), 200);
    struct Case {
        int32_t px, py, want;
    } cases[] = {
        {5, 5, 0},  {0, 0, 0},   {-3, 5, 3},  {13, 5, 3},  {5, -4, 4},
        {5, 14, 4}, {-3, -4, 5}, {13, 14, 5}, {-3, 14, 5}, {13, -4, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RectPointDistanceScaled(c.px, c.py, 0, 0, 10, 10, 1024, 1024), c.want)
            << c.px << "," << c.py;
    EXPECT_EQ(RectPointDistanceScaled(-3, 5, 0, 0, 10, 10, 0, 1024), 2000000000);
    // The limit is exclusive: the point is 3 away, so 4 accepts it and 3 does not.
    EXPECT_EQ(PointNearRect(-3, 5, 4, 0, 0, 10, 10, 1024, 1024), 1);
    EXPECT_EQ(PointNearRect(-3, 5, 3, 0, 0, 10, 10, 1024, 1024), 0);
    EXPECT_EQ(PointNearRect(-30, 5, 4, 0, 0, 10, 10, 1024, 1024), 0);
}

TEST(GeomIntRects, InclusiveTests) {
    GeoRect r{0, 0, 10, 10};
    GeoPoint in{10, 0}, out{11, 5};
    EXPECT_TRUE(PointInRectP(&in, &r));
    EXPECT_FALSE(PointInRectP(&out, &r));
    EXPECT_FALSE(PointInRectStrict(10, 5, 0, 0, 10, 10));
    EXPECT_TRUE(PointInRectStrict(9, 5, 0, 0, 10, 10));
    GeoRect touching{10, 10, 20, 20}, apart{11, 0, 20, 5}, inner{2, 2, 8, 8};
    EXPECT_TRUE(RectsOverlap(&r, &touching));
    EXPECT_FALSE(RectsOverlap(&r, &apart));
    EXPECT_TRUE(RectContainsRect(&inner, &r));
    EXPECT_FALSE(RectContainsRect(&r, &inner));
}

int FakeCellRect(uint32_t id, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    // Cells of 100 x 100 in one row: id n covers x from 100 n.
    *x0 = int32_t(id) * 100;
    *x1 = *x0 + 100;
    *y0 = 0;
    *y1 = 100;
    return 1;
}

TEST(GeomIntCells, SortedByCentreDistance) {
    // From (420, 50) the centres are 30 away for cell 4, 70 for 3, 130 for 5, 270 for 1, 330 for 7
    // and 530 for 9, so no tie affects the order.
    uint32_t ids[] = {7, 1, 4, 3, 9, 5};
    SortCellsByDistanceWith(420, 50, 6, ids, FakeCellRect);
    const uint32_t want[] = {4, 3, 5, 1, 7, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ids[i], want[i]) << i;
}

TEST(GeomIntMetres, TableRowsAndLookups) {
    // mx and my are metres per unit times 131,072, so 4,053 is about 0.031 m. With 3,600,000 units
    // to a degree, y = 108,000,000 is 30 degrees.
    struct Row {
        int32_t y;
        int32_t mx, my;
    } rows[] = {
        {0, 4053, 4026},       {108000000, 3512, 4036}, {144000000, 3108, 4043},
        {320400000, 70, 4067}, {322200000, 35, 4067},   {324000000, 1, 4067},
    };
    for (const auto& r : rows) {
        int32_t mx = 0, my = 0;
        ASSERT_EQ(MetresPerUnitRaw(0, r.y, &mx, &my), 0);
        EXPECT_EQ(mx, r.mx) << r.y;
        EXPECT_EQ(my, r.my) << r.y;
    }
    // Every row follows the ellipsoid: within a unit of the parallel and meridian lengths.
    for (int row = 1; row < 180; ++row) {
        int32_t mx = 0, my = 0;
        ASSERT_EQ(MetresPerUnitRaw(0, row * 1800000, &mx, &my), 0);
        // Rows are half a degree apart. The parallel's radius is a cos b / w and the meridian's
        // radius of curvature a (1 - e2) / w^3; k turns metres per radian into table units.
        double b = row / 2.0 * M_PI / 180, a = 6378137.0, e2 = 0.00669437999014;
        double w = std::sqrt(1 - e2 * std::sin(b) * std::sin(b));
        double k = M_PI / 180 / 3600000 * 131072;
        EXPECT_NEAR(mx, a / w * std::cos(b) * k, 1.1) << row;
        EXPECT_NEAR(my, a * (1 - e2) / (w * w * w) * k, 0.51) << row;
    }
    double mx = 0, my = 0;
    ASSERT_EQ(MetresPerUnit(0, 0, &mx, &my), 0);
    EXPECT_DOUBLE_EQ(mx, 4053 / 131072.0);
    EXPECT_DOUBLE_EQ(my, 4026 / 131072.0);
    ASSERT_EQ(MetresPerUnit(0, -1000000, &mx, &my), 0); // truncated toward zero: row 0
    EXPECT_DOUBLE_EQ(mx, 4053 / 131072.0);
    // Dividing by 1,800,000 gives row -1 here and row 183 on the next line, both outside rows 0 to
    // 180, so the call returns 1.
    EXPECT_EQ(MetresPerUnit(0, -2700000, &mx, &my), 1);
    EXPECT_EQ(MetresPerUnit(0, 330000000, &mx, &my), 1);
    int32_t ux = 0, uy = 0;
    ASSERT_EQ(UnitsPerMetre(0, 0, &ux, &uy), 0);
    EXPECT_EQ(ux, 131072 / 4053);
    EXPECT_EQ(uy, 131072 / 4026);
}

TEST(GeomIntMetres, DistancesInMetres) {
    // One degree of latitude near 40 N and one of longitude at 30 N.
    EXPECT_NEAR(DistanceMetres(0, 142200000, 0, 145800000), 111040, 100);
    EXPECT_NEAR(ApproxDistanceMetres(0, 142200000, 0, 145800000), 111040, 120);
    EXPECT_NEAR(DistanceMetres(410000000, 108000000, 413600000, 108000000), 96460, 100);
    EXPECT_NEAR(ApproxDistanceMetres(410000000, 108000000, 413600000, 108000000), 96460, 120);
    EXPECT_EQ(ApproxDistanceMetres(5, 5, 5, 5), 0);
    // Small steps take the unscaled path: 1,000 units east at the equator.
    EXPECT_EQ(ApproxDistanceMetres(0, 0, 1000, 0), (4053 * 1000) >> 17);
    EXPECT_NEAR(MetresToUnitFactor(0, 3), 0.000621371, 1e-9);
    EXPECT_DOUBLE_EQ(MetresToUnitFactor(2, 2), 2 * 39.37007874015748);
    EXPECT_DOUBLE_EQ(MetresToUnitFactor(0, 9), 1.0);
    double sx = 0, sy = 0;
    PixelScaleFromDpi(800, 480, 7.0, 4.2, &sx, &sy);
    EXPECT_NEAR(sx, 7.0 * 0.0254 / 800, 1e-15);
    EXPECT_NEAR(sy, 4.2 * 0.0254 / 480, 1e-15);
}

TEST(GeomIntClip, LiangBarskyOnSegments) {
    // With ok 0 the ends must come back unchanged. The line from (-10, 0) to (10, 7) meets x = 0
    // at y = 3.5, which becomes 4.
    struct Case {
        int32_t x0, y0, x1, y1;
        int ok;
        int32_t rx0, ry0, rx1, ry1;
    } cases[] = {
        {-50, 5, -10, 5, 0, -50, 5, -10, 5}, // wholly left: untouched
        {-10, 5, 20, 5, 1, 0, 5, 10, 5},     // crosses both sides
        {2, 2, 8, 8, 1, 2, 2, 8, 8},         // inside
        {-5, -5, 15, 15, 1, 0, 0, 10, 10},   // diagonal through corners
        {-10, 0, 10, 7, 1, 0, 4, 10, 7},     // rounded to the nearest unit
        {0, 20, 10, 30, 0, 0, 20, 10, 30},   // above
    };
    for (const auto& c : cases) {
        int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        EXPECT_EQ(ClipLineToRect(&x0, &y0, &x1, &y1, 0, 0, 10, 10), c.ok);
        EXPECT_EQ(x0, c.rx0);
        EXPECT_EQ(y0, c.ry0);
        EXPECT_EQ(x1, c.rx1);
        EXPECT_EQ(y1, c.ry1);
        double dx0 = c.x0, dy0 = c.y0, dx1 = c.x1, dy1 = c.y1;
        EXPECT_EQ(ClipSegmentToRectD(&dx0, &dy0, &dx1, &dy1, 0, 0, 10, 10), c.ok);
        if (c.ok) {
            EXPECT_NEAR(dx0, c.rx0, 0.5);
            EXPECT_NEAR(dy1, c.ry1, 0.5);
        }
    }
    // t0 and t1 bound the part still kept, in 1,024ths of the segment. A first argument of 0 means
    // parallel to the edge: -1 lies outside it, 0 on it.
    int32_t t0 = 0, t1 = 1024;
    EXPECT_EQ(ClipTest(0, -1, &t0, &t1), 0);
    EXPECT_EQ(ClipTest(0, 0, &t0, &t1), 1);
    EXPECT_EQ(ClipTest(-4000000, 1000000, &t0, &t1), 1); // shifted by 10 first
    EXPECT_EQ(t0, 0);
}

TEST(GeomIntClip, PolylineRuns) {
    GeoRect r{0, 0, 100, 100};
    // In, out, back in, in: two runs.
    const GeoPoint pts[] = {{10, 10}, {50, 50}, {150, 50}, {150, 80}, {50, 80}, {60, 90}};
    GeoPoint out[8];
    // n goes in as the room in out and comes back as the number of points written, so it is set
    // again before each call.
    int32_t n = 8;
    int32_t next = ClipPolylineToRect(pts, 6, &r, out, &n);
    // The result is the index to go on from: point 2 is outside, and the next run enters on a
    // later segment.
    ASSERT_EQ(next, 2);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[2].x, 100);
    EXPECT_EQ(out[2].y, 50);
    n = 8;
    EXPECT_EQ(ClipPolylineToRect(pts + next, 6 - next, &r, out, &n), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0].x, 100);
    EXPECT_EQ(out[0].y, 80);
    EXPECT_EQ(out[2].x, 60);
    // A full output stops the run where it is.
    n = 2;
    // The run stops at point 1, the last one stored, so going on from there loses no segment.
    EXPECT_EQ(ClipPolylineToRect(pts, 6, &r, out, &n), 1);
    EXPECT_EQ(n, 2);
    n = 1;
    EXPECT_EQ(ClipPolylineToRect(pts, 6, &r, out, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST(GeomIntClip, SutherlandHodgmanSteps) {
    // The result has two bits: 2 when the first value is on the kept side of the limit 5, 1 when
    // the second is. So 6 then 4 gives 2.
    EXPECT_EQ(ClassifyEdgeY(5, 6, 7, 0), 3);
    EXPECT_EQ(ClassifyEdgeY(5, 6, 4, 0), 2);
    EXPECT_EQ(ClassifyEdgeY(5, 4, 6, 0), 1);
    EXPECT_EQ(ClassifyEdgeY(5, 4, 3, 0), 0);
    EXPECT_EQ(ClassifyEdgeX(5, 6, 4, 1), 2);
    int32_t x = 0, y = 0;
    LineXAtY(5, 0, 0, 10, 10, &x, &y);
    EXPECT_EQ(x, 5);
    LineYAtX(3, 0, 0, 100000, 50000, &x, &y); // the double path
    EXPECT_EQ(y, 1);
    // Square 0..10 with point 0 repeating the last point; keep y >= 5.
    const GeoPoint ring[] = {{0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    GeoPoint out[16];
    // Four corners remain, (0, 10), (0, 5), (10, 5) and (10, 10), and the repeated point that
    // closes the ring makes five.
    int32_t n = ClipPolygonAtY(0, 0, 5, 5, ring, out);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(out[0].x, out[n - 1].x);
    EXPECT_EQ(out[0].y, out[n - 1].y);
    for (int i = 1; i < n; ++i)
        EXPECT_GE(out[i].y, 5);
    GeoPoint scratch[32], clipped[32];
    GeoRect box{2, 2, 6, 6};
    n = ClipPolygonToRect(&box, 5, ring, scratch, clipped);
    ASSERT_EQ(n, 5);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(PointInRect(clipped[i].x, clipped[i].y, 2, 2, 6, 6));
}

TEST(GeomIntSegments, IntersectionAndRotation) {
    EXPECT_EQ(SegmentsIntersect(0, 0, 10, 10, 0, 10, 10, 0), 1);
    EXPECT_EQ(SegmentsIntersect(0, 0, 10, 10, 20, 0, 30, 10), 0);
    EXPECT_EQ(SegmentsIntersect(0, 0, 10, 0, 10, 0, 10, 5), 1); // touching end
    EXPECT_EQ(SegmentsIntersect(0, 0, 10, 0, 5, 0, 20, 0), 1);  // collinear overlap
    EXPECT_EQ(SegmentsIntersect(0, 0, 10, 0, 11, 0, 20, 0), 0); // collinear apart
    EXPECT_EQ(SegmentsIntersect(0, 0, 10, 0, 0, 1, 10, 1), 0);  // parallel
    int32_t ox = 0, oy = 0;
    RotatePoint(100, 100, SinDeg(90), CosDeg(90), 0, 0, 200, 100, &ox, &oy);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 200);
    RotatePoint(0, 0, SinDeg(90), CosDeg(90), 0, 0, 4000000, 0, &ox, &oy); // shifted path
    // 4,000,000 * 1,024 would overflow 32 bits, so the shift comes first and costs the low bits:
    // 3,906 * 1,024 = 3,999,744.
    EXPECT_EQ(oy, (4000000 >> 10) * 1024);
    GeoRect r{0, 0, 10, 20};
    // A quarter turn sends (x, y) to (-y, x), so the height 0..20 becomes x from -20 to 0. The
    // rectangle is replaced in place.
    RotatedRectBounds(0, 0, SinDeg(90), CosDeg(90), 0, 0, &r);
    EXPECT_EQ(r.x0, -20);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.y1, 10);
}

TEST(GeomIntSmall, BitHelpers) {
    EXPECT_EQ(AverageFloor(3, 4), 3);
    EXPECT_EQ(AverageFloor(-3, -4), -4);
    EXPECT_EQ(AverageFloor(INT32_MAX, INT32_MAX - 2), INT32_MAX - 1);
    EXPECT_TRUE(IsPowerOfTwo(64));
    EXPECT_FALSE(IsPowerOfTwo(0));
    EXPECT_FALSE(IsPowerOfTwo(96));
    int32_t a = 3, b = -7;
    SwapValues(&a, &b);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, 3);
    // Swapping a value with itself must keep it; an XOR swap through one address would leave 0.
    SwapValues(&a, &a);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(5), 5);
}

} // namespace test_geom_int
