// Shape comparison of a road with the driven track: resampling, the turn difference, the
// offset-free distance, the chord end and the search along the track.
#include "locate/match/track_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace test_track_shape {

std::vector<LinkPoint> Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t n) {
    std::vector<LinkPoint> p;
    for (int32_t i = 0; i < n; ++i)
        p.push_back(LinkPoint{x0 + (x1 - x0) * i / (n - 1), y0 + (y1 - y0) * i / (n - 1)});
    return p;
}

TEST(TrackShape, ResampleAtOneSpacing) {
    std::vector<LinkPoint> p = {{0, 0}, {250, 0}, {250, 1000}};
    int32_t n = int32_t(p.size());
    p.resize(SHAPE_POINTS);
    ASSERT_EQ(ResamplePolyline(p.data(), &n, 100), 12);
    // Every 100 units along the way, not the start; the corner's remainder carried over (the
    // carry is kept in whole units); the last point is the polyline's end.
    EXPECT_EQ(p[0].x, 100);
    EXPECT_EQ(p[1].x, 200);
    EXPECT_EQ(p[2].x, 250);
    EXPECT_EQ(p[2].y, 50);
    EXPECT_EQ(p[3].y, 150);
    EXPECT_EQ(p[11].x, 250);
    EXPECT_EQ(p[11].y, 1000);
    // Stops at 1,024 points.
    std::vector<LinkPoint> longLine = {{0, 0}, {200000, 0}};
    n = 2;
    longLine.resize(SHAPE_POINTS);
    EXPECT_EQ(ResamplePolyline(longLine.data(), &n, 10), SHAPE_POINTS);
    EXPECT_EQ(longLine[SHAPE_POINTS - 1].x, 200000);
    // Shorter than the spacing: nothing.
    std::vector<LinkPoint> shortLine = {{0, 0}, {50, 0}};
    n = 2;
    EXPECT_EQ(ResamplePolyline(shortLine.data(), &n, 100), 0);
    EXPECT_EQ(n, 0);
}

TEST(TrackShape, DistanceWithoutTheCommonOffset) {
    const std::vector<LinkPoint> a = Line(0, 0, 3000, 600, 31);
    double shift = -1;
    EXPECT_DOUBLE_EQ(TrackDistance(a.data(), a.data(), 31, &shift), 0.0);
    EXPECT_DOUBLE_EQ(shift, 0.0);
    std::vector<LinkPoint> moved = a;
    for (LinkPoint& p : moved)
        p.x += 1000;
    EXPECT_DOUBLE_EQ(TrackDistance(a.data(), moved.data(), 31, &shift), 0.0);
    EXPECT_DOUBLE_EQ(shift, 1000.0);
    // A bend is not an offset: the distance grows.
    std::vector<LinkPoint> bent = a;
    for (size_t i = 16; i < bent.size(); ++i)
        bent[i].y += int32_t(40 * (i - 15));
    EXPECT_GT(TrackDistance(a.data(), bent.data(), 31, &shift), 50.0);
    EXPECT_DOUBLE_EQ(TrackDistance(a.data(), a.data(), 1, &shift), -1.0);
    EXPECT_DOUBLE_EQ(TrackDistance(a.data(), a.data(), 129, &shift), -1.0);
    // Turning: none for two straight lines, a quarter turn once over n points for a corner.
    EXPECT_DOUBLE_EQ(MeanTurnDifference(a.data(), moved.data(), 31), 0.0);
    std::vector<LinkPoint> corner = {{0, 0}, {100, 0}, {100, 100}, {100, 200}};
    std::vector<LinkPoint> straight = Line(0, 0, 300, 0, 4);
    EXPECT_NEAR(MeanTurnDifference(corner.data(), straight.data(), 4), 1.570796 / 4, 1e-5);
}

TEST(TrackShape, ChordEnd) {
    const std::vector<LinkPoint> road = Line(0, 0, 900, 0, 10);
    const std::vector<LinkPoint> track = Line(0, 0, 2000, 0, 21);
    // The track point 900 units from its start.
    EXPECT_EQ(MatchChordEnd(road.data(), 10, track.data(), 21), 9);
    // Shorter than half the road: none.
    EXPECT_EQ(MatchChordEnd(road.data(), 10, track.data(), 4), -1);
    // No point at the chord's length: the road's last index, when the track has it.
    const std::vector<LinkPoint> curled = Line(0, 0, 0, 100, 21);
    EXPECT_EQ(MatchChordEnd(road.data(), 10, curled.data(), 21), 9);
    EXPECT_EQ(MatchChordEnd(road.data(), 10, curled.data(), 9), -1);
}

TEST(TrackShape, RoadAlongTheTrack) {
    // A straight road of 900 units and a longer track beside it, 200 units off, that turns off
    // after the road's end.
    const std::vector<LinkPoint> road = Line(1000, 0, 1900, 0, 10);
    std::vector<LinkPoint> track = Line(0, 200, 2400, 200, 25);
    for (int32_t i = 1; i <= 10; ++i)
        track.push_back(LinkPoint{2400, 200 + 100 * i});
    const std::vector<LinkPoint> trackCopy = track;
    int32_t ex = 0, ey = 0;
    double shift = 0;
    const double d = ShapeMatchAlongTrack(nullptr, track.data(), int32_t(track.size()), road.data(),
                                          int32_t(road.size()), &ex, &ey, &shift);
    ASSERT_GE(d, 0.0);
    EXPECT_LT(d, 5.0);
    EXPECT_EQ(ey, 200);
    EXPECT_NEAR(shift, std::hypot(ex - 1900.0, 200.0), 40.0);
    EXPECT_EQ(track.size(), trackCopy.size());
    EXPECT_EQ(track[3].x, trackCopy[3].x); // inputs unchanged

    const struct {
        const char* name;
        std::vector<LinkPoint> track, road;
    } none[] = {
        {"road too short", track, Line(0, 0, 20, 0, 2)},
        {"track shorter than the road", Line(0, 0, 500, 0, 6), road},
        // Where the road runs straight the track turns every few metres.
        {"track turns",
         [] {
             std::vector<LinkPoint> z;
             for (int32_t i = 0; i < 60; ++i)
                 z.push_back(LinkPoint{i * 40, (i / 3) % 2 == 0 ? 0 : 120});
             return z;
         }(),
         road},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ShapeMatchAlongTrack(nullptr, c.track.data(), int32_t(c.track.size()),
                                              c.road.data(), int32_t(c.road.size()), &ex, &ey,
                                              &shift),
                         -1.0);
    }
}

} // namespace test_track_shape
