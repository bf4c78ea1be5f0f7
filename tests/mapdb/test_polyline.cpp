/*
 * Checks integer polyline geometry and a sort and search that hand a context to their comparison
 * function. The geometry cases build up from offsetting a point and a segment to whole polylines,
 * then cover the meeting of segments and the thinning of points, mostly against small figures that
 * can be worked out by hand. Thinning and sorting also run on seeded random input, judged by a
 * rule or by the standard library's result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mapdb/polyline.h"
#include "mapdb/sort_context.h"

namespace test_polyline {

TEST(PolylineOffset, OffsetPointExamples) {
    // The line starts at (0, 0) and heads for (x2, y2). A positive side lies to the left of that
    // heading with y upwards: going along +x, side 5 gives (0, 5). For (30, 40) the length is 50,
    // so 10 along gives (6, 8).
    struct Case {
        int32_t x2, y2, along, side, x, y;
    } cases[] = {
        {0, 10, 0, 5, -5, 0},  {10, 0, 0, 5, 0, 5},    {0, -10, 0, 5, 5, 0},
        {-10, 0, 0, 5, 0, -5}, {0, 10, 3, 0, 0, 3},    {-10, 0, 3, 0, -3, 0},
        {30, 40, 10, 0, 6, 8}, {30, 40, 0, 10, -7, 6}, // (q + 5) / 10 rounds -8.0 toward zero: -7
    };
    for (const auto& c : cases) {
        GeoPoint p{};
        OffsetPoint(&p, 0, 0, c.x2, c.y2, c.along, c.side);
        EXPECT_EQ(p.x, c.x) << c.x2 << "," << c.y2;
        EXPECT_EQ(p.y, c.y) << c.x2 << "," << c.y2;
    }
    GeoPoint q1{}, q2{};
    OffsetSegment(5, 0, 0, 100, 0, &q1, &q2);
    EXPECT_EQ(q1.x, 0);
    EXPECT_EQ(q1.y, 5);
    EXPECT_EQ(q2.x, 100);
    EXPECT_EQ(q2.y, 5);
}

TEST(PolylineOffset, StraightCornerAndGap) {
    // Must have room for more points than go in, since a gap at a corner turns one input point
    // into two.
    GeoPoint out[8];
    int32_t n = 0;
    const GeoPoint straight[] = {{0, 0}, {50, 0}, {100, 0}};
    ASSERT_EQ(OffsetPolyline(5, straight, 3, out, &n), 1);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].x, straight[i].x);
        EXPECT_EQ(out[i].y, 5);
    }
    // A left turn: the inner offsets meet at one corner point.
    const GeoPoint turn[] = {{0, 0}, {100, 0}, {100, 100}};
    ASSERT_EQ(OffsetPolyline(10, turn, 3, out, &n), 1);
    ASSERT_EQ(n, 3);
    // The first leg moves to y = 10 and the second to x = 90; these lines cross at (90, 10), which
    // replaces the corner.
    EXPECT_EQ(out[1].x, 90);
    EXPECT_EQ(out[1].y, 10);
    EXPECT_EQ(out[2].x, 90);
    EXPECT_EQ(out[2].y, 100);
    // The outer side of the same turn leaves a gap bridged by both ends.
    ASSERT_EQ(OffsetPolyline(-10, turn, 3, out, &n), 1);
    ASSERT_EQ(n, 4);
    // On the outer side the legs end at (100, -10) and start again at (110, 0); both points are
    // kept, which makes four.
    EXPECT_EQ(out[1].x, 100);
    EXPECT_EQ(out[1].y, -10);
    EXPECT_EQ(out[2].x, 110);
    EXPECT_EQ(out[2].y, 0);
    EXPECT_EQ(OffsetPolyline(10, turn, 1, out, &n), 0);
    ASSERT_EQ(OffsetPolyline(10, turn, 2, out, &n), 1);
    EXPECT_EQ(n, 2);
}

TEST(PolylineSegments, TouchAndIntersection) {
    EXPECT_EQ(SegmentsTouch(0, 0, 10, 10, 0, 10, 10, 0), 1);
    EXPECT_EQ(SegmentsTouch(0, 0, 10, 0, 10, 0, 20, 5), 1); // shared end
    EXPECT_EQ(SegmentsTouch(0, 0, 10, 0, 0, 5, 10, 5), 0);  // boxes apart
    EXPECT_EQ(SegmentsTouch(0, 0, 10, 10, 6, 5, 20, 0), 0); // boxes overlap, no meeting
    GeoPoint p{};
    // LineIntersection gives 0 here because AB is a single point, -1 where the lines meet and 1
    // for parallels.
    EXPECT_EQ(LineIntersection(0, 0, 0, 0, 1, 1, 2, 2, &p), 0);
    EXPECT_EQ(LineIntersection(0, 0, 5, 5, 5, 5, 9, 0, &p), -1);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(LineIntersection(3, 0, 3, 10, 0, 0, 10, 10, &p), -1); // vertical AB
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 3);
    EXPECT_EQ(LineIntersection(0, 0, 10, 5, 4, -10, 4, 10, &p), -1); // vertical CD
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(LineIntersection(0, 0, 10, 10, 0, 10, 10, 0, &p), -1);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(LineIntersection(0, 0, 10, 10, 0, 1, 10, 11, &p), 1); // separate parallels
    EXPECT_EQ(LineIntersection(0, 0, 0, 10, 5, 0, 5, 10, &p), 1);
    EXPECT_EQ(SegmentsMeetAt(0, 0, 10, 10, 0, 10, 10, 0, &p), 1);
    // The two lines do cross, at (2.5, 2.5), but beyond the ends of both segments, so this counts
    // as no meeting.
    EXPECT_EQ(SegmentsMeetAt(0, 0, 1, 1, 5, 0, 6, -1, &p), 0);
    EXPECT_EQ(OffsetCorner(0, 0, 100, 0, 10, 100, 100, &p), -1);
    EXPECT_EQ(p.x, 90);
    EXPECT_EQ(p.y, 10);
    EXPECT_EQ(SegmentNearBox(0, 0, 1, 1, 2, 2, 5), 0);
    EXPECT_EQ(SegmentNearBox(0, 0, -20, 0, 20, 0, 5), 1);
    EXPECT_EQ(SegmentNearBox(0, 0, -20, 30, 20, 30, 5), 0);
}

TEST(PolylineSimplify, DouglasPeucker) {
    GeoPoint two[] = {{0, 0}, {5, 5}};
    int32_t n = 2;
    EXPECT_EQ(SimplifyPolyline(two, &n, 100), 1);
    EXPECT_EQ(n, 2);
    // Tolerance 0 keeps every point off the chord and drops the collinear one.
    GeoPoint pts[] = {{0, 0}, {10, 0}, {20, 0}, {30, 5}, {40, 0}};
    // The count goes in and out, and the points are thinned in place. Here (30, 5) is farthest
    // from the chord and splits it, then (20, 0) splits the left part, and (10, 0) lies exactly on
    // what remains.
    n = 5;
    SimplifyPolyline(pts, &n, 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(pts[1].x, 20);
    EXPECT_EQ(pts[2].x, 30);
    EXPECT_EQ(pts[3].x, 40);
    // A wide tolerance keeps only the ends.
    GeoPoint zig[] = {{0, 0}, {10, 3}, {20, -2}, {30, 4}, {40, 0}};
    n = 5;
    // The largest distance from the chord is 4, below the tolerance of 5, so no split happens.
    SimplifyPolyline(zig, &n, 5);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(zig[1].x, 40);
    // Every dropped point lies within the tolerance of the kept polyline.
    std::mt19937 rng(7);
    std::vector<GeoPoint> walk(400);
    for (size_t i = 0; i < walk.size(); ++i)
        walk[i] = {int32_t(i * 10), int32_t(rng() % 200) - 100};
    std::vector<GeoPoint> kept = walk;
    n = int32_t(kept.size());
    SimplifyPolyline(kept.data(), &n, 60);
    ASSERT_GE(n, 2);
    ASSERT_LT(n, 400);
    EXPECT_EQ(kept[0].x, 0);
    EXPECT_EQ(kept[n - 1].x, walk.back().x);
    for (const GeoPoint& p : walk) {
        auto it = std::upper_bound(kept.begin(), kept.begin() + n, p.x,
                                   [](int32_t x, const GeoPoint& q) { return x < q.x; });
        // Only the last point has no kept point to its right, and it is itself kept. For the
        // others it - 1 is valid, as the first kept point has x = 0.
        if (it == kept.begin() + n) continue;
        const GeoPoint& b = *it;
        const GeoPoint& a = *(it - 1);
        double t = double(p.x - a.x) / double(b.x - a.x);
        double y = a.y + t * (b.y - a.y);
        // Vertical distance bounds the perpendicular one from above.
        double len = std::hypot(double(b.x - a.x), double(b.y - a.y));
        EXPECT_LE(std::fabs(p.y - y) * (b.x - a.x) / len, 60.0 + 1e-9);
    }
}

// The context must point to an int, which counts the calls. Comparing instead of subtracting keeps
// far-apart values from overflowing.
int CompareInts(void* context, const void* a, const void* b) {
    ++*static_cast<int*>(context);
    int32_t x = 0, y = 0;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x > y ? 1 : x < y ? -1 : 0;
}

// The payload repeats the key as text, so an element moved only in part no longer matches itself.
struct Wide {
    int32_t key;
    char payload[12];
};

int CompareWide(void*, const void* a, const void* b) {
    const Wide* x = static_cast<const Wide*>(a);
    const Wide* y = static_cast<const Wide*>(b);
    return x->key > y->key ? 1 : x->key < y->key ? -1 : 0;
}

TEST(SortWithContext, SortsAndSearches) {
    std::mt19937 rng(11);
    for (int count : {0, 1, 2, 7, 8, 9, 100, 3000}) {
        std::vector<int32_t> v(static_cast<size_t>(count), 0);
        for (auto& x : v)
            x = int32_t(rng() % 500);
        std::vector<int32_t> want = v;
        std::sort(want.begin(), want.end());
        int calls = 0;
        SortWithContext(v.data(), count, 4, CompareInts, &calls);
        EXPECT_EQ(v, want) << count;
        if (count > 1) {
            EXPECT_GT(calls, 0);
        }
        // Values lie in 0 to 499, so -1 and 1000 are never found; for 250 and 499 the standard
        // search decides. Duplicates are common, so only the value of a hit is checked, not its
        // position.
        for (int32_t key : {-1, 250, 499, 1000}) {
            void* hit = SearchWithContext(&calls, v.data(), count, 4, CompareInts, &key);
            bool present = std::binary_search(want.begin(), want.end(), key);
            EXPECT_EQ(hit != nullptr, present) << key;
            if (hit) {
                EXPECT_EQ(*static_cast<int32_t*>(hit), key);
            }
        }
    }
    // Already sorted, reversed and all-equal inputs, with odd-sized elements.
    for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<Wide> w(1000);
        for (int i = 0; i < 1000; ++i) {
            // Keys run from 0 to 999, from 1000 down to 1, or are all 42.
            w[size_t(i)].key = pattern == 0 ? i : pattern == 1 ? 1000 - i : 42;
            std::snprintf(w[size_t(i)].payload, sizeof(w[size_t(i)].payload), "%d",
                          w[size_t(i)].key);
        }
        SortWithContext(w.data(), 1000, int32_t(sizeof(Wide)), CompareWide, nullptr);
        for (int i = 1; i < 1000; ++i)
            ASSERT_LE(w[size_t(i - 1)].key, w[size_t(i)].key);
        for (const Wide& x : w)
            EXPECT_EQ(std::atoi(x.payload), x.key); // moved whole
    }
    int32_t one[] = {3, 1};
    // A null array or an element size of 0 must return before any comparison, since CompareInts
    // would write through the null context. {3, 1} therefore stays unsorted.
    SortWithContext(nullptr, 2, 4, CompareInts, nullptr);
    SortWithContext(one, 2, 0, CompareInts, nullptr);
    EXPECT_EQ(one[0], 3);
}

} // namespace test_polyline
