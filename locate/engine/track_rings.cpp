/*
 * Keeps three rings of track points (GPS, sensor, dead reckoned) and fits straight pieces and
 * headings to each with the same code. A push stores the point and moves the ring's counter; the
 * matching fit update then adds that newest point to running regression sums, and either extends
 * the open piece or closes it into the segment ring. The update must run once after each push,
 * since a second run would add the same point again. The heading-fit functions restart a separate
 * follow fit from the last two points.
 */
#include "locate/engine/track_rings.h"

#include "core/navcontext.h"
#include "locate/engine/pos_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

enum Term { SX, SY, SXX, SYY, SXY };

int32_t Slot(int32_t i) {
    // The added ring length brings negative indices into range: -1 gives the last slot.
    return ((i % TRACK_RING_SLOTS) + TRACK_RING_SLOTS) % TRACK_RING_SLOTS;
}

// One ring as the fits see it.
struct Ring {
    // Index of the newest point, below 0 while the ring is empty; Slot turns it into an array
    // position.
    int32_t* counter;
    TrackOrigin* origin;
    TrackLineFit* fit;
    TrackSegmentRing* segments;
    PositioningContext* ctx;
    // The tracks hold different entry types, so the fits reach a point's x and y through this.
    void (*point)(PositioningContext* ctx, int32_t slot, int32_t* x, int32_t* y);
};

void GpsPoint(PositioningContext* ctx, int32_t slot, int32_t* x, int32_t* y) {
    *x = ctx->gpsTrack[slot].x;
    *y = ctx->gpsTrack[slot].y;
}
void SensorPoint(PositioningContext* ctx, int32_t slot, int32_t* x, int32_t* y) {
    *x = ctx->sensorTrack[slot].x;
    *y = ctx->sensorTrack[slot].y;
}
void DeadReckonedPoint(PositioningContext* ctx, int32_t slot, int32_t* x, int32_t* y) {
    *x = ctx->deadReckonedTrack[slot].x;
    *y = ctx->deadReckonedTrack[slot].y;
}

Ring GpsRing(PositioningContext* ctx) {
    return {&ctx->trackRingNewest, &ctx->gpsOrigin, &ctx->gpsFit, &ctx->gpsSegments, ctx, GpsPoint};
}
Ring SensorRing(PositioningContext* ctx) {
    return {&ctx->sensorRingNewest,
            &ctx->sensorOrigin,
            &ctx->sensorFit,
            &ctx->sensorSegments,
            ctx,
            SensorPoint};
}
Ring DeadReckonedRing(PositioningContext* ctx) {
    return {&ctx->deadReckonedRingNewest,
            &ctx->deadReckonedOrigin,
            &ctx->deadReckonedFit,
            &ctx->deadReckonedSegments,
            ctx,
            DeadReckonedPoint};
}

PositioningContext* RingsContext(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

// The next slot of a push; the ring's first push fixes its origin.
int32_t Advance(int32_t* counter, TrackOrigin* origin, int32_t x, int32_t y) {
    // 1001 becomes 201 and then 202, so the 0 that fixes the origin is not met again. The 800 must
    // be a multiple of TRACK_RING_SLOTS, or the new point would not land in the slot after the
    // last one.
    if (*counter > 1000) *counter -= 800;
    ++*counter;
    if (*counter == 0) *origin = TrackOrigin{x, y};
    return Slot(*counter);
}

void Terms(double px, double py, double* t) {
    t[SX] = px;
    t[SY] = py;
    t[SXX] = px * px;
    t[SYY] = py * py;
    t[SXY] = px * py;
}

int32_t FitOf(int32_t n, const double* s, double dx, double dy) {
    // Term lists SYY before SXY, while the call takes sxy before syy, so the sums are picked by
    // name.
    return FitHeadingFromSums(n, s[SX], s[SY], s[SXX], s[SXY], s[SYY], dx, dy);
}

void PushSegment(TrackSegmentRing* ring, const TrackSegment& piece) {
    // 101 becomes 21 and then 22; the 80 must be a multiple of TRACK_SEGMENT_SLOTS to keep the
    // pieces in sequence.
    if (ring->counter > 100) ring->counter = int16_t(ring->counter - 80);
    ++ring->counter;
    ring->entries[ring->counter % TRACK_SEGMENT_SLOTS] = piece;
}

// The fit after a push; false when the ring is empty (no heading comes out).
bool UpdateFit(const Ring& r, int32_t* heading) {
    const int32_t k = *r.counter;
    if (k < 0) return false;
    TrackLineFit& fit = *r.fit;
    int32_t px, py;
    r.point(r.ctx, Slot(k), &px, &py);
    // Offsets from the origin, scaled by 0.001, keep the squares and products small, so the double
    // sums lose little precision.
    const double p[2] = {(double(px) - r.origin->x) * 0.001, (double(py) - r.origin->y) * 0.001};
    double q[5];
    Terms(p[0], p[1], q);
    if (k == 0) {
        for (int i = 0; i < 5; ++i)
            fit.sums[i] = fit.lastTerms[i] = q[i];
        fit.piecePointCount = 1;
        // One point has no direction: -1 marks that no piece is open, and the next push opens one.
        fit.currentSegment.first = -1;
        return false;
    }
    double old[5];
    for (int i = 0; i < 5; ++i) {
        old[i] = fit.lastTerms[i];
        fit.sums[i] += q[i];
        fit.lastTerms[i] = q[i];
    }
    ++fit.piecePointCount;
    // At a junction the same terms also feed the follow fit, which RestartFollow seeds; its dx and
    // dy run from its start point to the newest one.
    if (r.ctx->matchState == MATCH_AT_JUNCTION) {
        FollowFit& f = fit.follow;
        for (int i = 0; i < 5; ++i)
            f.sums[i] += q[i];
        ++f.count;
        f.heading = FitOf(f.count, f.sums, double(px) - f.startX, double(py) - f.startY);
        f.newestX = px;
        f.newestY = py;
        f.last = int16_t(k);
    }
    // The previous point's terms plus the newest one's are the complete sums of a two-point fit,
    // which gives the heading of the last step alone.
    double two[5];
    for (int i = 0; i < 5; ++i)
        two[i] = old[i] + q[i];
    // A point farther from the ring's origin than the field holds (damaged coordinates) stands
    // at its edge.
    auto units = [](double v) {
        return int32_t(std::clamp(v * 1000.0 + 0.1, double(INT32_MIN), double(INT32_MAX)));
    };
    const int32_t pix = units(p[0]), piy = units(p[1]);
    const int32_t lix = units(old[SX]), liy = units(old[SY]);
    const int32_t h2 = FitOf(2, two, double(pix) - lix, double(piy) - liy);
    TrackSegment& piece = fit.currentSegment;
    auto start = [&]() {
        piece.first = int16_t(k - 1);
        piece.last = int16_t(k);
        piece.x0 = r.origin->x + lix;
        piece.y0 = r.origin->y + liy;
        piece.x1 = r.origin->x + pix;
        piece.y1 = r.origin->y + piy;
        piece.heading = h2;
        *heading = h2;
    };
    // At the second point the sums already hold both points and the count is 2, so opening the
    // piece is enough.
    if (piece.first < 0) {
        // With a tolerance of 5 and a piece heading of 90, a step heading 93 extends the piece and
        // one heading 100 closes it.
        start();
    } else if (std::abs(piece.heading - h2) <= r.ctx->segmentTolerance) {
        int32_t h = FitOf(fit.piecePointCount, fit.sums, double(pix) - lix, double(piy) - liy);
        piece.x1 = r.origin->x + pix;
        piece.y1 = r.origin->y + piy;
        piece.last = int16_t(k);
        piece.heading = h;
        *heading = h;
    } else {
        // The finished piece is stored first, because start overwrites it. The bend belongs to
        // both pieces: for points A, B, C, D with the bend at C, the stored piece ends at C and
        // the new one runs from C to D, so count and sums restart from those two points.
        PushSegment(r.segments, piece);
        start();
        fit.piecePointCount = 2;
        for (int i = 0; i < 5; ++i)
            fit.sums[i] = two[i];
    }
    return true;
}

void RestartFollow(const Ring& r) {
    const int32_t k = *r.counter;
    if (k <= 0) return;
    FollowFit& f = r.fit->follow;
    int32_t x0, y0, x1, y1;
    r.point(r.ctx, Slot(k - 1), &x0, &y0);
    r.point(r.ctx, Slot(k), &x1, &y1);
    double t[5];
    Terms((double(x0) - r.origin->x) * 0.001, (double(y0) - r.origin->y) * 0.001, t);
    // lastTerms must already belong to point k, so the ring's fit update has to run between the
    // push and this call; otherwise point k - 1 would be counted twice.
    for (int i = 0; i < 5; ++i)
        f.sums[i] = r.fit->lastTerms[i] + t[i];
    f.count = 2;
    f.heading = FitOf(2, f.sums, double(x1) - x0, double(y1) - y0);
    f.startX = x0;
    f.startY = y0;
    f.newestX = x1;
    f.newestY = y1;
    f.first = int16_t(k - 1);
    f.last = int16_t(k);
}

void CopySegment(const TrackSegmentRing& ring, int32_t i, TrackSegment* out) {
    // i counts like the segment ring's counter; a negative one leaves *out as it was.
    if (i < 0 || out == nullptr) return;
    *out = ring.entries[i % TRACK_SEGMENT_SLOTS];
}

} // namespace

int32_t FitHeadingFromSums(int32_t n, double sx, double sy, double sxx, double sxy, double syy,
                           double dx, double dy) {
    return RegressionHeading(n, sx, sy, sxx, sxy, syy, dx, dy);
}

void PushGpsTrackPoint(NavContext* nav, int32_t x, int32_t y, int32_t speed, int32_t clock,
                       int32_t heading) {
    PositioningContext* ctx = RingsContext(nav);
    if (ctx == nullptr) return;
    int32_t slot = Advance(&ctx->trackRingNewest, &ctx->gpsOrigin, x, y);
    // The braces fill the entry in its own order, clock before speed, the reverse of the
    // parameters.
    ctx->gpsTrack[slot] = GpsTrackEntry{x, y, clock, speed, heading};
}

void PushSensorTrackPoint(NavContext* nav, int32_t x, int32_t y, uint32_t speed, uint32_t time,
                          int32_t heading) {
    PositioningContext* ctx = RingsContext(nav);
    if (ctx == nullptr) return;
    int32_t slot = Advance(&ctx->sensorRingNewest, &ctx->sensorOrigin, x, y);
    ctx->sensorTrack[slot] = SensorTrackEntry{x, y, time, speed, heading};
}

void PushDeadReckonedPoint(NavContext* nav, int32_t x, int32_t y, int32_t) {
    PositioningContext* ctx = RingsContext(nav);
    if (ctx == nullptr) return;
    int32_t slot = Advance(&ctx->deadReckonedRingNewest, &ctx->deadReckonedOrigin, x, y);
    ctx->deadReckonedTrack[slot] = LinkPoint{x, y};
}

void GetGpsTrackPoint(NavContext* nav, int32_t i, int32_t* x, int32_t* y) {
    // i may be negative or beyond the array, as Slot wraps it; without a context x and y stay
    // unwritten.
    if (PositioningContext* ctx = RingsContext(nav)) GpsPoint(ctx, Slot(i), x, y);
}
void GetSensorTrackPoint(NavContext* nav, int32_t i, int32_t* x, int32_t* y) {
    if (PositioningContext* ctx = RingsContext(nav)) SensorPoint(ctx, Slot(i), x, y);
}
void GetDeadReckonedPoint(NavContext* nav, int32_t i, int32_t* x, int32_t* y) {
    if (PositioningContext* ctx = RingsContext(nav)) DeadReckonedPoint(ctx, Slot(i), x, y);
}
void CopyGpsTrackEntry(NavContext* nav, int32_t i, GpsTrackEntry* out) {
    if (PositioningContext* ctx = RingsContext(nav)) *out = ctx->gpsTrack[Slot(i)];
}
void CopySensorTrackEntry(NavContext* nav, int32_t i, SensorTrackEntry* out) {
    if (PositioningContext* ctx = RingsContext(nav)) *out = ctx->sensorTrack[Slot(i)];
}

void UpdateGpsTrackFit(NavContext* nav) {
    PositioningContext* ctx = RingsContext(nav);
    if (ctx == nullptr) return;
    int32_t h;
    // The GPS and sensor updates write the same trackHeading, so the later one wins; when no
    // heading comes out the old value stays.
    if (UpdateFit(GpsRing(ctx), &h)) ctx->trackHeading = int16_t(h);
}
void UpdateSensorTrackFit(NavContext* nav) {
    PositioningContext* ctx = RingsContext(nav);
    if (ctx == nullptr) return;
    int32_t h;
    if (UpdateFit(SensorRing(ctx), &h)) ctx->trackHeading = int16_t(h);
}
void UpdateDeadReckonedFit(NavContext* nav, int16_t* heading) {
    PositioningContext* ctx = RingsContext(nav);
    if (ctx == nullptr) return;
    int32_t h;
    // This heading goes to the caller only; trackHeading is left alone.
    if (UpdateFit(DeadReckonedRing(ctx), &h) && heading != nullptr) *heading = int16_t(h);
}

void TrackHeadingFit(NavContext* nav) {
    if (PositioningContext* ctx = RingsContext(nav)) RestartFollow(GpsRing(ctx));
}
void SensorTrackHeadingFit(NavContext* nav) {
    if (PositioningContext* ctx = RingsContext(nav)) RestartFollow(SensorRing(ctx));
}
void DeadReckonedTrackHeadingFit(NavContext* nav) {
    if (PositioningContext* ctx = RingsContext(nav)) RestartFollow(DeadReckonedRing(ctx));
}

void GetGpsTrackSegment(NavContext* nav, int32_t i, TrackSegment* out) {
    if (PositioningContext* ctx = RingsContext(nav)) CopySegment(ctx->gpsSegments, i, out);
}
void GetSensorTrackSegment(NavContext* nav, int32_t i, TrackSegment* out) {
    if (PositioningContext* ctx = RingsContext(nav)) CopySegment(ctx->sensorSegments, i, out);
}
void GetDeadReckonedSegment(NavContext* nav, int32_t i, TrackSegment* out) {
    if (PositioningContext* ctx = RingsContext(nav)) CopySegment(ctx->deadReckonedSegments, i, out);
}

int32_t GpsTrackSpan(NavContext*, int32_t* first, int32_t* last) {
    *first = Slot(*first);
    *last = Slot(*last);
    // 0 means the span does not cross the array's end. Otherwise last moves one ring on: with 50
    // slots, 48 and 3 become 48 and 53, and 6 is returned. Indices past the array then have to be
    // wrapped before use.
    if (*first <= *last) return 0;
    *last += TRACK_RING_SLOTS;
    return *last - *first + 1;
}
