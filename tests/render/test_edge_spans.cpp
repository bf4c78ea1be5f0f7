// Triangle edges: span records (their bounds, the table's ends), the span fill, the tracers'
// last column and band rules, and an outlined triangle drawn by a small driver, checked against
// the triangle's geometry and a golden image.
#include "render/raster/edge_spans.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace test_edge_spans {

class EdgeSpanTest : public SurfaceTest {
protected:
    void Table(int16_t first, int16_t count) {
        rows_.assign(size_t(count) + 4, EdgeSpanRow{});
        table_ = EdgeSpanTable{first, count, rows_.data()};
    }
    // A triangle the way the inset view's driver draws it: every edge indexed by row, walked
    // along its major axis, its band on the outside and its bound on the inside.
    void Triangle(const int32_t (&v)[3][2]) {
        Table(0, int16_t(h_));
        const double cx = (v[0][0] + v[1][0] + v[2][0]) / 3.0;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t* a = v[k];
            const int32_t* b = v[(k + 1) % 3];
            const double midX = (a[0] + b[0]) / 2.0;
            const bool leftEdge = midX < cx;
            const int32_t bound = leftEdge ? 1 : 2, inward = leftEdge ? 1 : 0;
            if (std::abs(b[0] - a[0]) >= std::abs(b[1] - a[1])) {
                const double midY = (a[1] + b[1]) / 2.0;
                const double cy = (v[0][1] + v[1][1] + v[2][1]) / 3.0;
                TraceShallowEdge(ctx_, &table_, a, b, bits_, 0, 0, 1, bound, inward,
                                 midY > cy ? 1 : 0, 0);
            } else {
                TraceSteepEdge(ctx_, &table_, a, b, bits_, 0, 0, 1, bound, inward, leftEdge ? 2 : 0,
                               0);
            }
        }
        FillEdgeSpans(&ctx_->pen, &table_, 1, bits_);
    }
    std::vector<EdgeSpanRow> rows_;
    EdgeSpanTable table_{};
};

TEST_F(EdgeSpanTest, Records) {
    Surface(16, 16);
    Table(10, 4);
    struct Case {
        int32_t x, y, bound, inward, low, high; // row y's bounds afterwards (-1: not set)
    } cases[] = {
        {5, 11, 1, 1, 5, -1},  {7, 11, 1, 1, 7, -1}, // inward: the largest value stays
        {3, 11, 1, 1, 7, -1},  {9, 11, 2, 0, 7, 9},  {4, 11, 2, 0, 7, 4}, // outward: the smallest
        {6, 9, 1, 1, -1, -1},                                             // before the first index
        {6, 14, 1, 1, -1, -1}, // past the entries the caller cleared
    };
    for (const Case& c : cases) {
        RecordEdgeSpan(c.x, c.y, 1, c.bound, c.inward, &table_);
        if (c.y < 10 || c.y > 13) continue;
        const EdgeSpanRow& r = rows_[size_t(c.y - 10)];
        EXPECT_EQ((r.flags & 1) ? r.low : -1, c.low) << c.x << "," << c.y;
        EXPECT_EQ((r.flags & 2) ? r.high : -1, c.high) << c.x << "," << c.y;
    }
    for (size_t i = 4; i < rows_.size(); ++i)
        EXPECT_EQ(rows_[i].flags, 0) << i;
    // By column: x is the index, y the value.
    RecordEdgeSpan(12, 3, 0, 2, 1, &table_);
    EXPECT_EQ(rows_[2].flags & 2, 2);
    EXPECT_EQ(rows_[2].high, 3);
}

TEST_F(EdgeSpanTest, Fill) {
    Surface(32, 16);
    SetRasterClip(ctx_, 0, 0, 20, 16);
    Table(4, 4);
    RecordEdgeSpan(3, 4, 1, 1, 1, &table_); // row 4: only a low bound
    RecordEdgeSpan(3, 5, 1, 1, 1, &table_); // row 5: 3..8
    RecordEdgeSpan(8, 5, 1, 2, 0, &table_);
    RecordEdgeSpan(15, 6, 1, 1, 1, &table_); // row 6: 15..40, cut at the clip
    RecordEdgeSpan(40, 6, 1, 2, 0, &table_);
    FillEdgeSpans(&ctx_->pen, &table_, 1, bits_);
    EXPECT_EQ(Count(LINE), 6 + 5);
    EXPECT_EQ(S(3, 5), LINE);
    EXPECT_EQ(S(8, 5), LINE);
    EXPECT_EQ(S(9, 5), BG);
    EXPECT_EQ(S(19, 6), LINE);
    EXPECT_EQ(S(20, 6), BG);
    EXPECT_EQ(S(3, 4), BG);
}

TEST_F(EdgeSpanTest, TracerBands) {
    // The edge's last column is left to the next edge.
    for (int32_t outline : {0, 2}) {
        Surface(48, 32);
        Pen(outline);
        Table(0, 32);
        const int32_t a[2] = {10, 10}, b[2] = {30, 15};
        TraceShallowEdge(ctx_, &table_, a, b, bits_, 0, 0, 1, 1, 1, 0, 0);
        int32_t at29 = 0, at30 = 0;
        for (int32_t y = 0; y < 32; ++y) {
            at29 += S(29, y) != BG;
            at30 += S(30, y) != BG;
        }
        EXPECT_GT(at29, 0) << outline;
        EXPECT_EQ(at30, 0) << outline;
        // Bounds one column inside, on the edge's row and the one below; inward, the largest
        // stays: row 10's last column is 13 (the edge falls a row every 4 columns).
        EXPECT_EQ(rows_[10].flags & 1, 1);
        EXPECT_EQ(rows_[10].low, 14);
        EXPECT_EQ(rows_[11].low, 18);
    }
    // A band that would touch the line colour is skipped there unless outlineOverLine is set;
    // with stopAtMarked one touching a marked pixel is skipped too.
    struct Case {
        uint8_t overLine;
        uint16_t blocker;
        int32_t stopAtMarked;
        bool drawn;
    } cases[] = {
        {0, LINE, 0, false},
        {1, LINE, 0, true},
        {0, BG | 1, 0, true},
        {0, BG | 1, 1, false},
    };
    for (const Case& c : cases) {
        Surface(32, 32);
        Pen(2, c.overLine);
        // The band of Up at row 10 covers rows 11 (next to the body) and 10.
        S(10, 10) = c.blocker;
        TriangleBandUp(ctx_, bits_, 10, 10, 512, c.stopAtMarked);
        EXPECT_EQ(S(10, 11) != BG, c.drawn) << int(c.overLine) << " " << c.stopAtMarked;
    }
}

TEST_F(EdgeSpanTest, OutlinedTriangle) {
    Surface(64, 56);
    Pen(2);
    const int32_t v[3][2] = {{8, 6}, {56, 22}, {20, 50}};
    Triangle(v);
    // Well inside: the line colour; well outside: untouched.
    auto side = [&](int32_t k, double x, double y) {
        const double ax = v[k][0], ay = v[k][1], bx = v[(k + 1) % 3][0], by = v[(k + 1) % 3][1];
        return ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / std::hypot(bx - ax, by - ay);
    };
    int32_t inside = 0, wrong = 0;
    for (int32_t y = 0; y < h_; ++y) {
        for (int32_t x = 0; x < w_; ++x) {
            const double d = std::min({side(0, x, y), side(1, x, y), side(2, x, y)});
            if (d >= 3) {
                ++inside;
                wrong += S(x, y) != LINE;
            } else if (d <= -4) {
                wrong += S(x, y) != BG;
            }
        }
    }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(SurfaceGolden("edge_triangle"), "");
}

} // namespace test_edge_spans
