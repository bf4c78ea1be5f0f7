// Route-corridor geometry: the corner table, the side test and the outlines.
#include <gtest/gtest.h>

#include "mapdb/corridor.h"
#include "mapdb/geom_double.h"

#include <cmath>
#include <algorithm>
#include <vector>

namespace test_corridor {

constexpr int32_t kX = 419475240, kY = 169707600; // Vaduz

bool Eq(const GeoPoint& a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Largest distance (map units) from the outline's points to the polyline, and whether every
// polyline point lies inside the outline.
void Measure(const std::vector<GeoPoint>& line, const GeoPoint* ring, int32_t n, double* far,
             bool* containsLine) {
    *far = 0;
    for (int32_t i = 0; i < n; ++i) {
        double best = 1e18;
        for (size_t k = 0; k + 1 < line.size(); ++k)
            best = std::min(best, PointSegmentDistanceD(ring[i].x, ring[i].y, line[k].x, line[k].y,
                                                        line[k + 1].x, line[k + 1].y));
        *far = std::max(*far, best);
    }
    std::vector<GeoPoint> closed(ring, ring + n);
    closed.push_back(ring[0]);
    *containsLine = true;
    for (const GeoPoint& p : line)
        *containsLine = *containsLine && PointInPolygon(p.x, p.y, n + 1, closed.data()) != 0;
}

TEST(Corridor, CornerTable) {
    struct {
        int32_t x1, y1, code;
        GeoPoint leftP0, rightP0, leftP1, rightP1, back, front;
    } cases[] = {
        {10, 0, 2, {-2, 2}, {-2, -2}, {12, 2}, {12, -2}, {-2, 0}, {12, 0}},
        {0, 10, 0, {-2, -2}, {2, -2}, {-2, 12}, {2, 12}, {0, -2}, {0, 12}},
        {-10, -10, 5, {2, -2}, {-2, 2}, {-8, -12}, {-12, -8}, {2, 2}, {-12, -12}},
        {0, 0, 8, {-2, 2}, {2, -2}, {-2, 2}, {2, -2}, {-2, -2}, {2, 2}}, // one point: as NE
    };
    for (const auto& c : cases) {
        SegmentCorners s;
        EXPECT_EQ(SegmentBufferCorners(0, 0, c.x1, c.y1, 2, &s), c.code);
        EXPECT_TRUE(Eq(s.leftP0, c.leftP0) && Eq(s.rightP0, c.rightP0) && Eq(s.leftP1, c.leftP1) &&
                    Eq(s.rightP1, c.rightP1) && Eq(s.backP0, c.back) && Eq(s.frontP1, c.front))
            << c.code;
    }
    EXPECT_EQ(SquaresApart(0, 0, 1, 1, 0), 1);
    EXPECT_EQ(SquaresApart(0, 0, 3, 0, 2), 0);
    EXPECT_EQ(SquaresApart(0, 0, 4, 0, 2), 1); // touching edges count as apart
}

TEST(Corridor, SidesPointsAndApexes) {
    const GeoPoint line[2] = {{kX, kY}, {kX + 100, kY}};
    EXPECT_EQ(SideOfPolyline(kX + 50, kY + 10, 2, line), 2);
    EXPECT_EQ(SideOfPolyline(kX + 50, kY - 10, 2, line), 1);
    EXPECT_EQ(SideOfPolyline(kX + 50, kY, 2, line), 0);
    EXPECT_EQ(SideOfPolyline(kX + 50, kY, 1, line), -1);
    int32_t X, Y;
    PointAlongSegment(0, 0, 30, 40, 10, 1, &X, &Y);
    EXPECT_TRUE(X == 6 && Y == 8);
    PointAlongSegment(0, 0, 30, 40, 10, 0, &X, &Y);
    EXPECT_TRUE(X == 36 && Y == 48);
    PointAlongSegment(5, 5, 5, -5, 3, 1, &X, &Y);
    EXPECT_TRUE(X == 5 && Y == 2);
    OffsetPointRight(0, 0, 10, 0, 4, &X, &Y);
    EXPECT_TRUE(X == 10 && Y == -4);
    EXPECT_EQ(NearlyCollinear(0, 0, 50, 0, 100, 1), 1); // twice the area: 50
    EXPECT_EQ(NearlyCollinear(0, 0, 50, 1, 100, 0), 0); // 100 is not below 100
    EXPECT_EQ(NearlyCollinear(0, 0, 50, 50, 100, 0), 0);
    EXPECT_EQ(NearlyCollinear(0, 0, 50, 50, 50, 50), 0);
    int32_t side;
    const GeoPoint straight[3] = {{100, 0}, {200, 0}, {300, 0}};
    EXPECT_EQ(TurnApex(0, 0, 20, 30, straight, 3, &side, &X, &Y), 0); // t = 180
    const GeoPoint left[2] = {{100, 0}, {100, 100}};
    ASSERT_EQ(TurnApex(0, 0, 20, 30, left, 2, &side, &X, &Y), 1);
    EXPECT_EQ(side, 0);
    EXPECT_GT(X, 100); // beyond the corner, away from the turn
    EXPECT_LT(Y, 0);
    const GeoPoint right[2] = {{100, 0}, {100, -100}};
    ASSERT_EQ(TurnApex(0, 0, 20, 30, right, 2, &side, &X, &Y), 1);
    EXPECT_EQ(side, 1);
    const GeoPoint near[2] = {{10, 0}, {100, 100}};
    EXPECT_EQ(TurnApex(0, 0, 20, 30, near, 2, &side, &X, &Y), 0); // first point in the square
}

// Outlines of drawn polylines hold the line and stay within 1.5 half widths of it.
TEST(Corridor, OutlinesHoldTheirLine) {
    const std::vector<std::vector<GeoPoint>> lines = {
        {{kX, kY}, {kX + 20000, kY}},
        {{kX, kY}, {kX + 20000, kY}, {kX + 20000, kY + 15000}},
        {{kX, kY}, {kX + 8000, kY + 6000}, {kX + 16000, kY}, {kX + 24000, kY + 6000}},
        {{kX, kY}, {kX + 5000, kY + 50}, {kX + 10000, kY}, {kX + 10000, kY - 9000}},
        // A zigzag: every point a corner, more outline points than line points.
        {{kX, kY},
         {kX + 9000, kY + 9000},
         {kX + 18000, kY},
         {kX + 27000, kY + 9000},
         {kX + 36000, kY},
         {kX + 45000, kY + 9000}},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.size());
        int32_t n = int32_t(line.size());
        // The room asked for holds the whole outline, as a generous buffer does.
        int32_t room = BuildCorridorOutline(n, line.data(), 80, 0, nullptr);
        std::vector<int32_t> whole(1000, 7);
        int32_t wholeCount = BuildCorridorOutline(n, line.data(), 80, 1000, whole.data());
        std::vector<int32_t> out(size_t(room), 7);
        int32_t count = BuildCorridorOutline(n, line.data(), 80, room, out.data());
        ASSERT_EQ(count, wholeCount);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * count, whole.begin()));
        ASSERT_GE(count, 4);
        const GeoPoint* ring = reinterpret_cast<const GeoPoint*>(out.data());
        double far = 0;
        bool contains = false;
        Measure(line, ring, count, &far, &contains);
        double mx, my;
        MetresPerUnit(kX, kY, &mx, &my);
        double half = 80.0 / mx;
        EXPECT_TRUE(contains);
        // Square corners reach sqrt(2) half widths (the y extent uses the x factor too).
        EXPECT_LE(far, 1.5 * half * (mx / my > 1 ? mx / my : my / mx));
        EXPECT_GE(far, 0.9 * half);
    }
    int32_t out[8];
    const GeoPoint one[1] = {{kX, kY}};
    EXPECT_EQ(BuildCorridorOutline(1, one, 0, 8, out), -1);
    EXPECT_EQ(BuildCorridorOutline(1, one, 10001, 8, out), -1);
    EXPECT_EQ(BuildCorridorOutline(0, one, 80, 8, out), -1);
}

} // namespace test_corridor
