// Geometry of the network: stations near a point, link shapes and a line's course between two
// nodes, cut at two positions.
#include "search/transit/transit_geometry.h"
#include "tests/search/transit/transit_fixture.h"

#include "mapdb/geom_double.h"

#include <gtest/gtest.h>

namespace test_transit_geometry {

using namespace transit_fixture;

constexpr int32_t DX = 4700, DY = 3200;

// A B C D east in a row (1路), back from D over E to A as a loop (环线 A B C D E A).
Net Row() {
    Net net;
    net.at = {{'A', {X0, Y0}},
              {'B', {X0 + DX, Y0}},
              {'C', {X0 + 2 * DX, Y0}},
              {'D', {X0 + 3 * DX, Y0}},
              {'E', {X0 + DX, Y0 + DY}}};
    net.lines = {{u"1路", "ABCD"}, {u"环线", "ABCDEA"}};
    return net;
}

std::vector<GeoPoint> Shape(const City& city, uint16_t link, bool reversed) {
    std::vector<GeoPoint> out;
    for (const Point& p : city.links[link].shape)
        out.push_back({p.x, p.y});
    if (reversed) std::reverse(out.begin(), out.end());
    return out;
}

using XY = std::pair<int32_t, int32_t>;
std::vector<XY> Points(const GeoPoint* p, int32_t n) {
    std::vector<XY> out;
    for (int32_t i = 0; i < n; ++i)
        out.push_back({p[i].x, p[i].y});
    return out;
}
std::vector<XY> Points(const std::vector<GeoPoint>& p) {
    return Points(p.data(), int32_t(p.size()));
}
XY At(const GeoPoint& p) {
    return {p.x, p.y};
}

using TransitGeometryTest = TransitTest;

TEST_F(TransitGeometryTest, LinkShapesComeInTravelOrder) {
    City city = BuildCity(Row());
    Open({city});
    GeoPoint points[8];
    for (uint16_t link = 0; link < 3; ++link)
        for (uint16_t direction : {0, 1}) {
            int32_t n = TransitGetLinkShape({link, direction}, points, 8);
            EXPECT_EQ(Points(points, n), Points(Shape(city, link, direction == 0)));
        }
    EXPECT_EQ(TransitGetLinkShape({0, 1}, points, 2), 2); // the capacity cuts
    EXPECT_EQ(TransitGetLinkShape({0xFFFF, 1}, points, 8), 0);
}

TEST_F(TransitGeometryTest, TheCourseBetweenTwoNodes) {
    City city = BuildCity(Row());
    Open({city});
    // Links of 1路: 0 (A to B, stored forward), 1 (B to C, stored backwards), 2 (C to D).
    std::vector<GeoPoint> ab = Shape(city, 0, false), bc = Shape(city, 1, true),
                          cd = Shape(city, 2, false);
    std::vector<GeoPoint> abcd = ab;
    abcd.insert(abcd.end(), bc.begin() + 1, bc.end());
    abcd.insert(abcd.end(), cd.begin() + 1, cd.end());
    std::vector<GeoPoint> bcd = bc;
    bcd.insert(bcd.end(), cd.begin() + 1, cd.end());
    GeoPoint out[32];
    struct Case {
        uint16_t from, to;
        std::vector<GeoPoint> course;
    } cases[] = {
        {0, 3, abcd}, {1, 3, bcd}, {1, 2, bc}, {3, 1, {}}, // the to node comes before the from node
        {0, 9, {}},                                        // no such node
    };
    for (const Case& c : cases) {
        int32_t n = TransitGetLineShapeBetween(0, c.from, c.to, 0, 0, 0, 0, 0, out, 32);
        EXPECT_EQ(Points(out, n), Points(c.course)) << c.from << "-" << c.to;
        n = TransitGetLoopLineShapeBetween(0, c.from, c.to, 0, 0, 0, 0, 0, out, 32);
        EXPECT_EQ(Points(out, n), Points(c.course)) << "loop " << c.from << "-" << c.to;
    }
    // A capacity that ends the collection before the to node leaves the course without end.
    EXPECT_EQ(TransitGetLineShapeBetween(0, 0, 3, 0, 0, 0, 0, 0, out, 4), 0);
    EXPECT_EQ(TransitGetLineShapeBetween(0, 0, 1, 0, 0, 0, 0, 0, out, 3), 3);
}

TEST_F(TransitGeometryTest, ALoopCourseWrapsAroundItsEnd) {
    City city = BuildCity(Row());
    Open({city});
    // 环线 runs A B C D E A over links 3..7; from D (node 3) to B (node 1) it goes D E A B.
    std::vector<GeoPoint> expected;
    for (uint16_t link : {6, 7, 3}) {
        auto s = Shape(city, link, link % 2 == 1);
        expected.insert(expected.end(), s.begin() + (expected.empty() ? 0 : 1), s.end());
    }
    GeoPoint out[32];
    int32_t n = TransitGetLoopLineShapeBetween(1, 3, 1, 0, 0, 0, 0, 0, out, 32);
    EXPECT_EQ(Points(out, n), Points(expected));
    EXPECT_EQ(TransitGetLineShapeBetween(1, 3, 1, 0, 0, 0, 0, 0, out, 32), 0);
}

TEST_F(TransitGeometryTest, TheCutCourseEndsAtTheFeetOfTheGivenPositions) {
    City city = BuildCity(Row());
    Open({city});
    GeoPoint full[32], cut[32];
    int32_t n = TransitGetLineShapeBetween(0, 0, 3, 0, 0, 0, 0, 0, full, 32);
    ASSERT_GT(n, 3);
    // Points beside the course, a third of the way along its second segment and near its end.
    GeoPoint from{(full[1].x * 2 + full[2].x) / 3, (full[1].y * 2 + full[2].y) / 3 + 300};
    GeoPoint to{full[n - 1].x - 1000, full[n - 1].y - 200};
    int32_t m = TransitGetLineShapeBetween(0, 0, 3, from.x, from.y, to.x, to.y, 1, cut, 32);
    ASSERT_GE(m, 2);
    GeoPoint foot{};
    int32_t s1 = 0, s2 = 0;
    ASSERT_EQ(NearestPointOnPolyline(n, full, from, &foot, &s1), 0);
    EXPECT_EQ(At(cut[0]), At(foot));
    ASSERT_EQ(NearestPointOnPolyline(n, full, to, &foot, &s2), 0);
    EXPECT_EQ(At(cut[m - 1]), At(foot));
    EXPECT_EQ(m, s2 - s1 + 2);
    for (int32_t i = 1; i < m - 1; ++i)
        EXPECT_EQ(At(cut[i]), At(full[s1 + i]));
    // Positions in the wrong order give nothing.
    EXPECT_EQ(TransitGetLineShapeBetween(0, 0, 3, to.x, to.y, from.x, from.y, 1, cut, 32), 0);
}

TEST_F(TransitGeometryTest, StationsNearAPoint) {
    // 40 stations in a row 10 m apart east of the point (station i at 10 (i + 1) m), the
    // first hidden, station 5 of kind 2.
    Net net;
    int32_t ux = 0, uy = 0;
    ASSERT_EQ(UnitsPerMetre(X0, Y0, &ux, &uy), 0);
    std::string letters;
    for (int i = 0; i < 40; ++i) {
        char letter = char('0' + i); // '0'..'W': distinct keys in order
        letters += letter;
        net.at[letter] = {X0 + (i + 1) * 10 * ux, Y0};
    }
    net.kinds = {{'0', -1}, {'5', 2}};
    OpenNet(net);
    NamedStationDetail out[40];
    // Radius 50 m: station 4 (50 m) lies on the box edge and the hidden station 0 is left out.
    int32_t n = TransitFindStationsNear(X0, Y0, 50, nullptr, out, 40, 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0].detail.station, 1);
    EXPECT_EQ(out[2].detail.station, 3);
    ASSERT_EQ(TransitSetHideSpecialStations(0), 0);
    EXPECT_EQ(TransitFindStationsNear(X0, Y0, 50, nullptr, out, 40, 0), 4);
    // With 51 m station 4 is inside the box and within the radius.
    ASSERT_EQ(TransitFindStationsNear(X0, Y0, 51, nullptr, out, 40, 0), 5);
    EXPECT_EQ(out[4].detail.station, 4);
    // Kind filter and name filter.
    ASSERT_EQ(TransitFindStationsNear(X0, Y0, 1000, nullptr, out, 40, 2), 1);
    EXPECT_EQ(out[0].detail.station, 5);
    ASSERT_EQ(TransitFindStationsNear(X0, Y0, 1000, u"站3", out, 40, 0), 1);
    EXPECT_EQ(out[0].detail.station, 3);
    // All 40 in range: the 32 kept are the nearest, nearest first.
    n = TransitFindStationsNear(X0, Y0, 1000, nullptr, out, 40, 0);
    ASSERT_EQ(n, 32);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(out[i].detail.station, i);
    EXPECT_EQ(TransitFindStationsNear(X0, Y0, 1000, nullptr, out, 3, 0), 3);
    EXPECT_EQ(TransitFindStationsNear(X0, Y0, 1000, nullptr, out, 0, 0), 0);
}

TEST_F(TransitGeometryTest, TheRadiusIsCappedAt30Kilometres) {
    int32_t ux = 0, uy = 0;
    ASSERT_EQ(UnitsPerMetre(X0, Y0, &ux, &uy), 0);
    Net net;
    net.at = {{'A', {X0 + 29000 * ux, Y0}}, {'B', {X0 + 31000 * ux, Y0}}};
    OpenNet(net);
    NamedStationDetail out[4];
    ASSERT_EQ(TransitFindStationsNear(X0, Y0, 50000, nullptr, out, 4, 0), 1);
    EXPECT_EQ(out[0].detail.station, 0);
    TransitClose(&nav_);
    EXPECT_EQ(TransitFindStationsNear(X0, Y0, 50000, nullptr, out, 4, 0), -2);
}

} // namespace test_transit_geometry
