// The track rings: pieces open, continue and close by the heading tolerance, counters wrap
// keeping their index sequence, the segment ring and the follow fit, straight runs fitted
// within a degree, and each ring's origin kept while the ring wraps.
#include "locate/engine/track_rings.h"
#include "tests/locate/engine/engine_fixture.h"

#include <climits>
#include <cmath>

namespace test_track_rings {

class TrackRingTest : public EngineTest {
protected:
    // A point d map units on from (x, y) along mathematical heading h (degrees), a hair
    // past it: the fits truncate to whole degrees.
    static void Step(double* x, double* y, double h, double d) {
        *x += d * std::cos((h + 0.01) * M_PI / 180);
        *y += d * std::sin((h + 0.01) * M_PI / 180);
    }
    void PushGps(double x, double y) {
        PushGpsTrackPoint(&nav_, int32_t(std::lround(x)), int32_t(std::lround(y)), 20000, 101500000,
                          0);
        UpdateGpsTrackFit(&nav_);
    }
    int32_t Difference(int32_t a, int32_t b) {
        int32_t d = std::abs(a - b) % 360;
        return d > 180 ? 360 - d : d;
    }
};

// Points farther apart than the map's field holds (damaged coordinates) stand at its edge: the
// piece still heads from the one to the other.
TEST_F(TrackRingTest, PointsBeyondTheFieldStandAtItsEdge) {
    PushGps(2000000000, 5);
    PushGps(-2000000000, 5);
    EXPECT_EQ(ctx_->gpsFit.currentSegment.first, 0);
    EXPECT_EQ(ctx_->gpsFit.currentSegment.heading, 180);
    EXPECT_EQ(ctx_->gpsFit.currentSegment.x1 - ctx_->gpsFit.currentSegment.x0, INT32_MIN);
}

TEST_F(TrackRingTest, PiecesOpenContinueAndClose) {
    double x = 410000000, y = 81000000;
    PushGps(x, y);
    EXPECT_EQ(ctx_->gpsFit.currentSegment.first, -1);
    Step(&x, &y, 30, 100000);
    PushGps(x, y);
    // The second point opens the first piece, first to second.
    EXPECT_EQ(ctx_->gpsFit.currentSegment.first, 0);
    EXPECT_EQ(ctx_->gpsFit.currentSegment.last, 1);
    EXPECT_EQ(ctx_->trackHeading, 30);
    const struct {
        const char* name;
        double heading;
        bool closes;
    } turns[] = {{"on", 30, false}, {"ten degrees", 40, false}, {"eleven", 51, true}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.name);
        int16_t closed = ctx_->gpsSegments.counter;
        Step(&x, &y, t.heading, 100000);
        PushGps(x, y);
        EXPECT_EQ(ctx_->gpsSegments.counter, closed + (t.closes ? 1 : 0));
    }
    // A new piece from the last two points.
    const int32_t k = ctx_->trackRingNewest;
    EXPECT_EQ(ctx_->gpsFit.currentSegment.first, k - 1);
    EXPECT_EQ(ctx_->gpsFit.currentSegment.heading, 51);
    EXPECT_EQ(ctx_->gpsFit.piecePointCount, 2);
    TrackSegment closed{};
    GetGpsTrackSegment(&nav_, 0, &closed);
    EXPECT_EQ(closed.first, 0);
    EXPECT_EQ(closed.last, k - 1);
    TrackSegment untouched{7, 7, 7, 7, 7, 7, 7};
    GetGpsTrackSegment(&nav_, -1, &untouched);
    EXPECT_EQ(untouched.first, 7);
}

TEST_F(TrackRingTest, CountersWrapKeepingTheirIndexSequence) {
    const struct {
        int32_t before, after, slot;
    } cases[] = {{1001, 202, 2}, {1000, 1001, 1}, {-1, 0, 0}, {99, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ctx_->trackRingNewest = c.before;
        PushGpsTrackPoint(&nav_, 5, 6, 0, 0, 0);
        EXPECT_EQ(ctx_->trackRingNewest, c.after);
        EXPECT_EQ(ctx_->gpsTrack[c.slot].x, 5);
        ctx_->gpsTrack[c.slot].x = 0;
    }
    // The segment ring: the eleventh closed piece overwrites the oldest.
    InitPositioning(&nav_);
    double x = 0, y = 0;
    PushGps(x, y);
    for (int i = 0; i < 12; ++i) {
        Step(&x, &y, (i % 2) * 90, 50000);
        PushGps(x, y);
    }
    EXPECT_EQ(ctx_->gpsSegments.counter, 10);
    TrackSegment oldest{};
    GetGpsTrackSegment(&nav_, 0, &oldest);
    EXPECT_EQ(oldest.first, 10); // slot 0 holds the eleventh piece now
}

TEST_F(TrackRingTest, SpanAcrossTheWrap) {
    const struct {
        int32_t first, last, result, firstAfter, lastAfter;
    } cases[] = {{3, 7, 0, 3, 7}, {95, 4, 10, 95, 104}, {103, 207, 0, 3, 7}, {50, 50, 0, 50, 50}};
    for (const auto& c : cases) {
        int32_t first = c.first, last = c.last;
        EXPECT_EQ(GpsTrackSpan(&nav_, &first, &last), c.result) << c.first;
        EXPECT_EQ(first, c.firstAfter);
        EXPECT_EQ(last, c.lastAfter);
    }
}

TEST_F(TrackRingTest, FollowFitRestartsFromTheLastTwoPoints) {
    // Nothing with an empty ring or one point.
    TrackHeadingFit(&nav_);
    EXPECT_EQ(ctx_->gpsFit.follow.first, -1);
    PushGps(1000, 1000);
    TrackHeadingFit(&nav_);
    EXPECT_EQ(ctx_->gpsFit.follow.first, -1);
    PushGps(1000, 3000);
    TrackHeadingFit(&nav_);
    EXPECT_EQ(ctx_->gpsFit.follow.first, 0);
    EXPECT_EQ(ctx_->gpsFit.follow.count, 2);
    EXPECT_EQ(ctx_->gpsFit.follow.heading, 90);
    // While matching is at a junction the follow fit takes the new points.
    ctx_->matchState = MATCH_AT_JUNCTION;
    PushGps(1000, 5000);
    EXPECT_EQ(ctx_->gpsFit.follow.count, 3);
    EXPECT_EQ(ctx_->gpsFit.follow.newestY, 5000);
    EXPECT_EQ(ctx_->gpsFit.follow.last, 2);
    for (auto restart : {SensorTrackHeadingFit, DeadReckonedTrackHeadingFit}) {
        restart(&nav_);
    }
    EXPECT_EQ(ctx_->sensorFit.follow.first, -1);
    EXPECT_EQ(ctx_->deadReckonedFit.follow.first, -1);
}

TEST_F(TrackRingTest, NoiseFreeRunsAreFittedWithinADegree) {
    for (int heading : {0, 17, 30, 45, 90, 135, 200, 269, 300, 359}) {
        SCOPED_TRACE(heading);
        InitPositioning(&nav_);
        double x = 410000000, y = 81000000;
        int16_t drHeading = -1;
        for (int i = 0; i < 30; ++i) {
            PushGps(x, y);
            PushSensorTrackPoint(&nav_, int32_t(std::lround(x)), int32_t(std::lround(y)), 0, 0, 0);
            UpdateSensorTrackFit(&nav_);
            EXPECT_LE(Difference(ctx_->trackHeading, heading), i >= 1 ? 1 : 360);
            PushDeadReckonedPoint(&nav_, int32_t(std::lround(x)), int32_t(std::lround(y)), 0);
            UpdateDeadReckonedFit(&nav_, &drHeading);
            Step(&x, &y, heading, 400); // about 11 m a fix
        }
        EXPECT_LE(Difference(ctx_->gpsFit.currentSegment.heading, heading), 1);
        EXPECT_LE(Difference(drHeading, heading), 1);
    }
}

TEST_F(TrackRingTest, EachRingKeepsItsOwnOriginWhileItWraps) {
    double x = 410000000, y = 81000000;
    const int32_t x0 = int32_t(x), y0 = int32_t(y);
    int16_t drHeading = -1;
    for (int i = 0; i < 250; ++i) {
        PushGps(x, y);
        PushDeadReckonedPoint(&nav_, int32_t(std::lround(x)), int32_t(std::lround(y)), 0);
        UpdateDeadReckonedFit(&nav_, &drHeading);
        if (i == 0) PushSensorTrackPoint(&nav_, 1, 2, 0, 0, 0);
        Step(&x, &y, 60, 400);
    }
    EXPECT_EQ(ctx_->gpsOrigin.x, x0);
    EXPECT_EQ(ctx_->gpsOrigin.y, y0);
    EXPECT_EQ(ctx_->deadReckonedOrigin.x, x0);
    EXPECT_EQ(ctx_->deadReckonedOrigin.y, y0);
    // The sensor ring's first point does not move the GPS ring's origin.
    EXPECT_EQ(ctx_->sensorOrigin.x, 1);
    // One straight piece all along, still fitted right after the 101st push overwrote entry 0.
    EXPECT_EQ(ctx_->deadReckonedSegments.counter, -1);
    EXPECT_LE(Difference(drHeading, 60), 1);
    EXPECT_LE(Difference(ctx_->trackHeading, 60), 1);
}

} // namespace test_track_rings
