/*
 * Compares the shape of a road polyline with a driven track and gives the distance of the stretch
 * of track that fits it best. ShapeMatchAlongTrack copies both into file-level buffers, resamples
 * them at one spacing and slides a start index along the track. For each start MatchChordEnd picks
 * the end, Sample draws 31 points, the turning difference rejects unlike shapes and TrackDistance
 * scores the rest. The buffers, the resampler's copy included, are shared between calls, so only
 * one comparison can run at a time.
 */
#include "locate/match/track_shape.h"

#include "locate/engine/pos_math.h"
#include "mapdb/geom_double.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Largest gap on either axis, inclusive, at which a point's offset still joins an existing cluster
// in TrackDistance.
constexpr int32_t CLUSTER_LIMIT = 500;

// Module work buffers: the resampler's copy and the two resampled sequences being compared.
LinkPoint s_Work[SHAPE_POINTS];
LinkPoint s_Track[SHAPE_POINTS];
LinkPoint s_Road[SHAPE_POINTS];

// A group of similar point-to-point offsets; dx and dy hold the running mean of its members.
struct Cluster {
    int32_t dx, dy;
    int32_t count;
};

double Dist(const LinkPoint& a, const LinkPoint& b) {
    return DistanceD(a.x, a.y, b.x, b.y);
}

double Azimuth(const LinkPoint& a, const LinkPoint& b) {
    return AzimuthFromDelta(b.x - a.x, b.y - a.y);
}

// Sum over the points of a of the squared distance to the nearest point of b.
double NearestSquares(const LinkPoint* a, const LinkPoint* b, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        double best = -1.0;
        for (int32_t k = 0; k < n; ++k) {
            // Subtracting in double keeps far-apart coordinates from overflowing 32 bits.
            const double dx = double(a[i].x) - b[k].x, dy = double(a[i].y) - b[k].y;
            const double d = dx * dx + dy * dy;
            if (best < 0.0 || d < best) best = d;
        }
        sum += best;
    }
    return sum;
}

// 30 evenly spread points of a resampled sequence from its index `from` with step `step`, and
// the point at `last`: the 31-point sample the shapes are compared on.
void Sample(const LinkPoint* points, int32_t from, int32_t step, int32_t last, LinkPoint* out) {
    for (int32_t i = 0; i < 30; ++i)
        out[i] = points[from + i * step];
    out[30] = points[last];
}

} // namespace

int32_t ResamplePolyline(LinkPoint* points, int32_t* count, int32_t spacing) {
    if (points == nullptr || count == nullptr) return 0;
    int32_t n = *count;
    if (n > SHAPE_POINTS) n = SHAPE_POINTS;
    if (n <= 0 || spacing <= 0) {
        *count = n > 0 ? n : 0;
        return *count;
    }
    // The output overwrites the input array from its start, so the walk has to read from a copy.
    std::memcpy(s_Work, points, sizeof(LinkPoint) * size_t(n));
    LinkPoint prev = s_Work[0];
    // carried is the length walked since the last emitted point. With spacing 34 and segments of
    // 50 and 30, a point falls at 34, 16 is carried, and the next falls 18 into the second
    // segment.
    int32_t carried = 0, emitted = 0;
    bool full = false;
    for (int32_t i = 1; i < n && !full; ++i) {
        const LinkPoint p = s_Work[i];
        double L = Dist(prev, p);
        if (carried + L >= spacing) {
            do {
                LinkPoint q{};
                OffsetPointAlongLine(prev.x, prev.y, p.x, p.y, double(spacing - carried), &q.x,
                                     &q.y);
                points[emitted++] = q;
                prev = q;
                carried = 0;
                if (emitted == SHAPE_POINTS) {
                    full = true;
                    break;
                }
                L = Dist(prev, p);
            } while (L >= spacing);
            if (full) break;
        }
        carried += int32_t(L);
        prev = p;
    }
    // The last emitted point is moved onto the end of the input, so its gap to the one before can
    // differ from spacing. A line shorter than spacing emits nothing and the count becomes 0.
    if (emitted > 0) points[emitted - 1] = s_Work[n - 1];
    *count = emitted;
    return emitted;
}

double MeanTurnDifference(const LinkPoint* a, const LinkPoint* b, int32_t n) {
    if (a == nullptr || b == nullptr || n <= 0) return 0.0;
    double sum = 0.0;
    for (int32_t i = 1; i + 1 < n; ++i) {
        const double ta = LineAngleDifference(Azimuth(a[i - 1], a[i]), Azimuth(a[i], a[i + 1]));
        const double tb = LineAngleDifference(Azimuth(b[i - 1], b[i]), Azimuth(b[i], b[i + 1]));
        double d = std::fabs(tb - ta);
        // Folds a difference taken the long way round: 350 degrees counts as 10.
        if (d > POS_PI) d = POS_TWO_PI - d;
        sum += d;
    }
    return sum / n;
}

double TrackDistance(const LinkPoint* a, const LinkPoint* b, int32_t n, double* shift) {
    if (a == nullptr || b == nullptr || n < 2 || n > SHAPE_SAMPLE_POINTS) return -1.0;
    Cluster clusters[SHAPE_SAMPLE_POINTS];
    int32_t clusterCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t dx = a[i].x - b[i].x, dy = a[i].y - b[i].y;
        Cluster* near = nullptr;
        for (int32_t k = 0; k < clusterCount && near == nullptr; ++k)
            if (std::abs(clusters[k].dx - dx) <= CLUSTER_LIMIT &&
                std::abs(clusters[k].dy - dy) <= CLUSTER_LIMIT)
                near = &clusters[k];
        if (near != nullptr) {
            // The centre moves to the mean of its members: a centre of 100 from 3 offsets, joined
            // by 140, becomes (140 + 300) / 4 = 110.
            near->dx = int32_t((int64_t(dx) + int64_t(near->count) * near->dx) / (near->count + 1));
            near->dy = int32_t((int64_t(dy) + int64_t(near->count) * near->dy) / (near->count + 1));
            ++near->count;
        } else {
            clusters[clusterCount++] = Cluster{dx, dy, 1};
        }
    }
    int64_t sx = 0, sy = 0;
    for (int32_t k = 0; k < clusterCount; ++k) {
        sx += int64_t(clusters[k].count) * clusters[k].dx;
        sy += int64_t(clusters[k].count) * clusters[k].dy;
    }
    // Weighting each centre by its count gives the mean offset of all n points, up to integer
    // truncation.
    const int32_t ox = int32_t(sx / n), oy = int32_t(sy / n);
    if (shift != nullptr) *shift = std::sqrt(double(ox) * ox + double(oy) * oy);
    LinkPoint moved[SHAPE_SAMPLE_POINTS];
    for (int32_t i = 0; i < n; ++i)
        moved[i] = LinkPoint{b[i].x + ox, b[i].y + oy};
    // The larger of the two directions counts, because points bunched on one part of the other
    // sequence look near when measured one way only.
    const double s1 = NearestSquares(moved, a, n), s2 = NearestSquares(a, moved, n);
    return std::sqrt((s1 > s2 ? s1 : s2) / n);
}

int32_t MatchChordEnd(const LinkPoint* road, int32_t roadCount, const LinkPoint* track,
                      int32_t trackCount) {
    if (road == nullptr || track == nullptr || roadCount <= 0 || trackCount <= 0) return -1;
    if (trackCount < roadCount / 2) return -1;
    const int32_t h = int32_t(Dist(road[0], road[roadCount - 1]));
    int32_t best = -1;
    // For 40 road points the end is sought at track indices 20 to 60, and the one nearest to 39
    // wins.
    const int32_t from = int32_t(roadCount * 0.5), to = int32_t(roadCount * 1.5);
    for (int32_t k = from; k <= to && k < trackCount; ++k) {
        if (std::abs(int32_t(Dist(track[0], track[k])) - h) >= 35) continue;
        if (best < 0 || std::abs(k - (roadCount - 1)) < std::abs(best - (roadCount - 1))) best = k;
    }
    if (best >= 0) return best;
    // With no chord close enough, the road's own point count decides, provided the track reaches
    // that far.
    return roadCount - 1 < trackCount ? roadCount - 1 : -1;
}

double ShapeMatchAlongTrack(NavContext*, const LinkPoint* track, int32_t trackCount,
                            const LinkPoint* road, int32_t roadCount, int32_t* endX, int32_t* endY,
                            double* shift) {
    if (track == nullptr || road == nullptr || trackCount <= 0 || roadCount <= 0) return -1.0;
    if (trackCount > SHAPE_POINTS) trackCount = SHAPE_POINTS;
    if (roadCount > SHAPE_POINTS) roadCount = SHAPE_POINTS;
    double length = 0.0;
    for (int32_t i = 1; i < roadCount; ++i)
        length += Dist(road[i - 1], road[i]);
    int32_t spacing = int32_t(length * (1.0 / 30.0));
    // A road of 600 units is resampled every 20. One under 30 units gets 34, resamples to nothing
    // and is turned away below.
    if (spacing == 0 || spacing > 34) spacing = 34;

    int32_t nt = trackCount, nr = roadCount;
    std::memcpy(s_Track, track, sizeof(LinkPoint) * size_t(nt));
    std::memcpy(s_Road, road, sizeof(LinkPoint) * size_t(nr));
    ResamplePolyline(s_Track, &nt, spacing);
    ResamplePolyline(s_Road, &nr, spacing);
    // Sample needs at least 30 road points for a step of 1 or more.
    if (nt < nr || nr < 30) return -1.0;

    LinkPoint roadSample[31], trackSample[31];
    const int32_t s = int32_t(nr * (1.0 / 30.0));
    Sample(s_Road, 0, s, nr - 1, roadSample);
    bool fitted = false;
    double best = -1.0;
    for (int32_t o = 0; o < nt - nr / 4; ++o) {
        // The end index e counts from o, not from the start of the track.
        const int32_t e = MatchChordEnd(s_Road, nr, s_Track + o, nt - o);
        if (e == -1) continue;
        int32_t t = int32_t((e + 1) * (1.0 / 30.0));
        if (t == 0) t = 1;
        if (o + 29 * t >= nt) continue; // the sample would run past the track
        Sample(s_Track, o, t, o + e, trackSample);
        const int32_t turn =
            int32_t(MeanTurnDifference(trackSample, roadSample, 31) * 57.29577951308);
        // The degrees are truncated, so a mean just under 16 still passes.
        if (turn > 15) continue;
        double sh = 0.0;
        const double d = TrackDistance(trackSample, roadSample, 31, &sh);
        // Only a strictly smaller distance replaces the best, so the earliest of equal fits stays.
        // The outputs are left untouched when nothing fits.
        if (d == -1.0 || (fitted && !(d < best))) continue;
        fitted = true;
        best = d;
        if (endX != nullptr) *endX = s_Track[o + e].x;
        if (endY != nullptr) *endY = s_Track[o + e].y;
        if (shift != nullptr) *shift = sh;
    }
    return fitted ? best : -1.0;
}
