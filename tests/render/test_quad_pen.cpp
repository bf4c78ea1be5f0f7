// The quad pen: segment geometry (angles, end widths, corners on the brush rims, quad sides),
// the bird's-eye quad fill against a geometric model, the polyline walk's rules and golden
// images of wide polylines.
#include "mapdb/geom_int.h"
#include "render/raster/quad_pen.h"
#include "render/raster/rgb565.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace test_quad_pen {

QuadPoint Pt(int32_t x, int32_t y, int32_t width = 0) {
    QuadPoint p{};
    p.x = int16_t(x);
    p.y = int16_t(y);
    p.width = uint8_t(width);
    return p;
}

SegmentRecord Ends(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    SegmentRecord s{};
    s.endA = Pt(xa, ya);
    s.endB = Pt(xb, yb);
    return s;
}

// Distance of (x, y) from the segment a-b, and whether its foot lies strictly between the ends.
double SegmentDistance(double x, double y, double xa, double ya, double xb, double yb) {
    const double dx = xb - xa, dy = yb - ya, len2 = dx * dx + dy * dy;
    double t = len2 == 0 ? 0 : ((x - xa) * dx + (y - ya) * dy) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (xa + t * dx), y - (ya + t * dy));
}

// Smallest distance of (x, y) from a polyline of (x, y) pairs.
double PolylineDistance(double x, double y, const std::vector<int32_t>& pts) {
    double best = 1e9;
    for (size_t i = 0; i + 3 < pts.size(); i += 2)
        best = std::min(best, SegmentDistance(x, y, pts[i], pts[i + 1], pts[i + 2], pts[i + 3]));
    return best;
}

class QuadPenTest : public SurfaceTest {
protected:
    // Marked pixels left inside the band (the fill clears every mark between a row's bounds;
    // an edge's outer pixels beyond them may keep theirs).
    int32_t OddWithin(const std::vector<int32_t>& pts, double distance) {
        int32_t n = 0;
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x)
                n += (S(x, y) & 1) != 0 && PolylineDistance(x, y, pts) <= distance;
        return n;
    }
    std::string Picture() {
        std::string out = "\n";
        for (int32_t y = 0; y < h_; ++y) {
            for (int32_t x = 0; x < w_; ++x) {
                const uint16_t p = S(x, y);
                out += p == BG                   ? '.'
                       : p == LINE               ? '#'
                       : (p & 1)                 ? 'o'
                       : p == uint16_t(LINE - 2) ? 'j'
                                                 : '+';
            }
            out += "\n";
        }
        return out;
    }
    int32_t Draw(const std::vector<int32_t>& pts, int32_t arrowMode = 0) {
        return DrawWidePolyline(ctx_, pts.data(), int32_t(pts.size() / 2), SURFACE, arrowMode,
                                &spans_);
    }
    // One segment through the bird's-eye fill, as the pen draws it.
    void FillQuad(SegmentRecord s, int32_t continued = 0) {
        BuildSegmentEnds(ctx_, &s, nullptr);
        QuadPoint quad[4];
        ASSERT_EQ(BuildSegmentQuad(ctx_, &s.endA, &s.endB, &s, quad), 4);
        ASSERT_EQ(FillWideSegment(ctx_, &s.endA, &s.endB, continued, quad, 4, ctx_->pen.lineColour,
                                  ctx_->pen.outlineColour, bits_, &spans_),
                  0);
    }
    // Well inside the band everything is line colour, well outside nothing is touched.
    // `inner` and `outer` are the distances from the centre line that bound the two zones.
    // `rimMargin`: columns at the surface's right edge where the inner zone is not checked
    // (a segment continued from outside the clip has no start cap there).
    void ExpectBand(const std::vector<int32_t>& pts, double inner, double outer,
                    const std::string& what, int32_t rimMargin = 0) {
        int32_t inside = 0, wrong = 0, firstX = -1, firstY = -1;
        for (int32_t y = 0; y < h_; ++y) {
            for (int32_t x = 0; x < w_; ++x) {
                const double d = PolylineDistance(x, y, pts);
                const uint16_t p = S(x, y);
                bool bad = false;
                if (d <= inner) {
                    if (x >= w_ - rimMargin) continue;
                    ++inside;
                    bad = p != ctx_->pen.lineColour && p != uint16_t(ctx_->pen.lineColour - 2);
                } else if (d >= outer) {
                    bad = p != BG;
                }
                if (bad && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
        EXPECT_GT(inside, 20) << what;
        EXPECT_EQ(wrong, 0) << what << ": first at " << firstX << "," << firstY;
    }
};

TEST_F(QuadPenTest, SegmentAnglesFromXTowardsScreenDown) {
    struct Case {
        int32_t dx, dy, angle;
    } cases[] = {
        {10, 0, 0},    {0, 10, 90},      {-10, 0, 180},   {0, -10, 270},
        {10, 10, 45},  {-10, 10, 135},   {-10, -10, 225}, {10, -10, 315},
        {100, 36, 19}, {-100, -36, 199}, {0, 0, 90}, // a point: treated as pointing down
    };
    Surface(16, 16);
    for (const Case& c : cases) {
        SegmentRecord s = Ends(100, 100, 100 + c.dx, 100 + c.dy);
        BuildSegmentEnds(ctx_, &s, nullptr);
        EXPECT_EQ(s.angle, c.angle) << c.dx << "," << c.dy;
        EXPECT_EQ(s.turnClass, -1);
    }
}

TEST_F(QuadPenTest, EndWidths) {
    struct Case {
        int32_t lineWidth, outline;
        uint8_t scale16; // 0: flat view
        int32_t widthAt10;
    } cases[] = {
        {7, 0, 0, 7},  {7, 2, 0, 9},      {7, 3, 0, 9},   // an outline adds one pixel a side
        {7, 0, 16, 7}, {7, 0, 8, 4},      {9, 2, 24, 17}, // (w x scale + 8) >> 4
        {1, 0, 4, 2},  {255, 0, 32, 255},                 // at least 2, at most a byte
    };
    Surface(16, 16);
    for (const Case& c : cases) {
        ctx_->pen.lineWidth = uint16_t(c.lineWidth);
        ctx_->pen.outlineWidth = int16_t(c.outline);
        ctx_->pen.useRowWidths = c.scale16 != 0;
        ctx_->pen.rowScale16[10] = c.scale16;
        ctx_->pen.rowScale16[20] = 16;
        QuadPoint a = Pt(0, 10), b = Pt(0, 20);
        SetSegmentEndWidths(ctx_, &a, &b);
        EXPECT_EQ(a.width, c.widthAt10) << c.lineWidth << " " << c.outline << " " << int(c.scale16);
        const int32_t full = std::min(255, c.lineWidth + (c.outline ? 2 : 0));
        EXPECT_EQ(b.width, c.scale16 != 0 ? std::max(2, full) : c.widthAt10);
    }
}

// Corners lie half the end's width across the segment, on the rim that the round brush of that
// radius is drawn on (the ring map), a1 and b1 on one side, a2 and b2 on the other.
TEST_F(QuadPenTest, CornersSitOnTheBrushRimAcrossTheSegment) {
    Surface(16, 16);
    ctx_->pen.outlineWidth = 0;
    const double pi = std::acos(-1.0);
    for (int32_t width : {3, 7, 15, 41, 127}) {
        ctx_->pen.lineWidth = uint16_t(width);
        const int32_t h = width >> 1;
        for (int32_t deg = 0; deg < 360; deg += 3) {
            const int32_t dx = int32_t(std::lround(200 * std::cos(deg * pi / 180)));
            const int32_t dy = int32_t(std::lround(200 * std::sin(deg * pi / 180)));
            SegmentRecord s = Ends(1000, 1000, 1000 + dx, 1000 + dy);
            BuildSegmentEnds(ctx_, &s, nullptr);
            const double ux = dx / 200.0, uy = dy / 200.0;
            struct {
                const QuadPoint& corner;
                const QuadPoint& end;
                bool first;
            } corners[] = {{s.a1, s.endA, true},
                           {s.b1, s.endB, true},
                           {s.a2, s.endA, false},
                           {s.b2, s.endB, false}};
            const double firstSide = -(s.a1.x - s.endA.x) * uy + (s.a1.y - s.endA.y) * ux;
            for (const auto& c : corners) {
                const int32_t ox = c.corner.x - c.end.x, oy = c.corner.y - c.end.y;
                const std::string where = "width " + std::to_string(width) + " angle " +
                                          std::to_string(deg) + " offset " + std::to_string(ox) +
                                          "," + std::to_string(oy);
                if (h <= 63) {
                    EXPECT_EQ(ctx_->pen.ringMap[64 + oy][64 + ox], h) << where;
                } else {
                    EXPECT_NEAR(std::hypot(ox, oy), h, 1.0) << where;
                }
                // Across the segment: the rim's flat runs near the axes shift a corner along it
                // by up to about the square root of the radius.
                EXPECT_LE(std::fabs(ox * ux + oy * uy), 0.5 * std::sqrt(double(h)) + 1.0) << where;
                const double across = -ox * uy + oy * ux;
                if (h > 0) {
                    EXPECT_EQ((across > 0) == (firstSide > 0), c.first) << where;
                }
            }
        }
    }
    // A horizontal segment of width 7 has its corners 3 pixels above and below each end.
    ctx_->pen.lineWidth = 7;
    SegmentRecord s = Ends(10, 50, 40, 50);
    BuildSegmentEnds(ctx_, &s, nullptr);
    EXPECT_EQ(s.a1.y, 47);
    EXPECT_EQ(s.a2.y, 53);
    EXPECT_EQ(s.b1.y, 47);
    EXPECT_EQ(s.b2.y, 53);
    EXPECT_EQ(s.a1.x, 10);
    EXPECT_EQ(s.b2.x, 40);
}

// Half-widths beyond the ring map take the offsets computed from sine and cosine.
TEST_F(QuadPenTest, WideEndsTakeComputedOffsets) {
    Surface(16, 16);
    const QuadPoint end = Pt(500, 500);
    QuadPoint left{}, right{};
    // 30 degrees, half-width 70: sine 512, cosine 887.
    OffsetSegmentEnd(ctx_, 30, SinDeg(30), CosDeg(30), 141, -1, &end, &left, &right);
    const int32_t ox = (70 * SinDeg(30) + 512) >> 10, oy = (70 * CosDeg(30) + 512) >> 10;
    EXPECT_EQ(left.x, 500 - ox);
    EXPECT_EQ(left.y, 500 + oy);
    EXPECT_EQ(right.x, 500 + ox);
    EXPECT_EQ(right.y, 500 - oy);
}

// The fill of one quad: every direction, with and without outline, straight and as a
// trapezoid; inside is body, far outside untouched, and no mark bit survives the fill.
TEST_F(QuadPenTest, QuadFillMatchesTheGeometricModel) {
    const double pi = std::acos(-1.0);
    for (int32_t outline : {0, 2}) {
        for (int32_t width : {7, 13}) {
            for (int32_t deg = 0; deg < 360; deg += 7) {
                Surface(96, 96);
                Pen(outline);
                ctx_->pen.lineWidth = uint16_t(width);
                BirdsEye();
                const int32_t xa = 48 - int32_t(std::lround(28 * std::cos(deg * pi / 180)));
                const int32_t ya = 48 - int32_t(std::lround(28 * std::sin(deg * pi / 180)));
                FillQuad(Ends(xa, ya, 96 - xa, 96 - ya));
                const double h = (width + (outline ? 2 : 0)) >> 1;
                const std::string what = "width " + std::to_string(width) + " outline " +
                                         std::to_string(outline) + " angle " + std::to_string(deg);
                ExpectBand({xa, ya, 96 - xa, 96 - ya}, h - 1.5 - outline, h + outline + 1.5, what);
                EXPECT_EQ(OddWithin({xa, ya, 96 - xa, 96 - ya}, h - 1), 0) << what << Picture();
            }
        }
    }
}

TEST_F(QuadPenTest, TrapezoidFollowsTheRowScale) {
    // Rows grow from half to double scale down the surface: the band narrows towards the top.
    Surface(96, 120);
    ctx_->pen.lineWidth = 11;
    BirdsEye();
    for (int32_t y = 0; y < 120; ++y)
        ctx_->pen.rowScale16[y] = uint8_t(8 + y / 5);
    for (const auto& seg : {std::array<int32_t, 4>{48, 8, 48, 110}, {20, 10, 76, 110}}) {
        Surface(96, 120);
        ctx_->pen.lineWidth = 11;
        ctx_->pen.useRowWidths = 1;
        FillQuad(Ends(seg[0], seg[1], seg[2], seg[3]));
        EXPECT_EQ(OddWithin({seg[0], seg[1], seg[2], seg[3]}, 2), 0) << Picture();
        // Count the body's width on a row near each end.
        auto bodyWidth = [&](int32_t y) {
            int32_t n = 0;
            for (int32_t x = 0; x < w_; ++x)
                n += S(x, y) == LINE;
            return n;
        };
        const int32_t top = bodyWidth(seg[1] + 14), bottom = bodyWidth(seg[3] - 14);
        EXPECT_GT(bottom, top + 4) << seg[0];
        EXPECT_GE(top, 3);
    }
}

TEST_F(QuadPenTest, QuadFillEdgeCases) {
    // Ends 1 and 2 pixels wide: only the thin anti-aliased line.
    Surface(64, 64);
    BirdsEye();
    SegmentRecord s = Ends(5, 10, 50, 40);
    s.endA.width = 1;
    s.endB.width = 2;
    QuadPoint quad[4] = {Pt(5, 9), Pt(50, 39), Pt(50, 41), Pt(5, 11)};
    ASSERT_EQ(FillWideSegment(ctx_, &s.endA, &s.endB, 0, quad, 4, LINE, EDGE, bits_, &spans_), 0);
    const std::vector<uint16_t> viaFill = Snapshot();
    Surface(64, 64);
    DrawAaLine(ctx_, &s.endA, &s.endB, LINE, 0, bits_);
    EXPECT_EQ(Snapshot(), viaFill);
    EXPECT_GT(64 * 64 - Count(BG), 40);

    // Vertex counts outside 3..2047 are refused before anything is drawn.
    struct Case {
        int32_t count, result;
    } counts[] = {{2, -1}, {2048, -1}, {3, 0}, {4, 0}};
    for (const Case& c : counts) {
        Surface(64, 64);
        BirdsEye();
        SegmentRecord q = Ends(10, 20, 50, 20);
        BuildSegmentEnds(ctx_, &q, nullptr);
        QuadPoint vertices[4];
        BuildSegmentQuad(ctx_, &q.endA, &q.endB, &q, vertices);
        EXPECT_EQ(FillWideSegment(ctx_, &q.endA, &q.endB, 0, vertices, c.count, LINE, EDGE, bits_,
                                  &spans_),
                  c.result)
            << c.count;
        EXPECT_EQ(Count(BG) == 64 * 64, c.result != 0) << c.count;
    }
    EXPECT_EQ(ResetQuadVertexFlags(quad, 2), -1);
}

// Two consecutive quads: the second has no start cap, and the first one's end brush leaves its
// centre mark, which the fill keeps.
TEST_F(QuadPenTest, ContinuedQuadKeepsTheJoinMark) {
    Surface(96, 64);
    ctx_->pen.lineWidth = 9;
    BirdsEye();
    FillQuad(Ends(10, 40, 50, 20));
    EXPECT_EQ(S(50, 20), uint16_t(LINE - 2));
    FillQuad(Ends(50, 20, 85, 45), 1);
    EXPECT_EQ(S(50, 20), uint16_t(LINE - 2));
    ExpectBand({10, 40, 50, 20, 85, 45}, 2.5, 7, "two quads");
    // Without a start cap the start of a lone continued quad is cut square.
    Surface(96, 64);
    ctx_->pen.lineWidth = 9;
    BirdsEye();
    FillQuad(Ends(20, 30, 80, 30), 1);
    EXPECT_EQ(S(17, 30), BG);
    EXPECT_EQ(S(83, 30), LINE);
}

// A long edge over pixels that already hold the line colour (an earlier segment) only marks
// their neighbours; nothing there is blended.
TEST_F(QuadPenTest, EdgeOverAnEarlierBodyIsNotBlended) {
    for (int32_t outline : {0, 2}) {
        Surface(64, 64);
        Pen(outline);
        BirdsEye();
        spans_.top = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 30; x < 40; ++x)
                S(x, y) = LINE;
        QuadPoint from = Pt(10, 10), to = Pt(60, 30);
        from.recordLimit = to.recordLimit = 2;
        TraceQuadEdge(ctx_, &from, &to, 1, 1, bits_, EDGE, LINE, &spans_);
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 30; x < 40; ++x)
                ASSERT_EQ(S(x, y), LINE) << x << "," << y;
            // Where the edge crosses the body its other pixel is only marked.
            EXPECT_TRUE(S(29, y) == BG || S(29, y) == (BG | 1) || (S(29, y) & 1)) << y;
        }
        int32_t blended = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                blended += S(x, y) != BG && S(x, y) != (BG | 1) && S(x, y) != LINE;
        EXPECT_GT(blended, 15) << "the edge is drawn elsewhere";
    }
}

TEST_F(QuadPenTest, SpanRecords) {
    Surface(16, 16);
    std::vector<RowSpan> rows(4, RowSpan{ROW_SPAN_FREE, ROW_SPAN_FREE, nullptr});
    RowSpanTable t{10, 13, 0, 4, rows.data()};
    QuadPoint from = Pt(0, 10), to = Pt(0, 13);
    from.recordLimit = to.recordLimit = 2;
    struct Case {
        int32_t x, y, side;
        int16_t left, right; // row's bounds afterwards
    } cases[] = {
        {5, 11, 1, 5, ROW_SPAN_FREE},
        {7, 11, 1, 5, ROW_SPAN_FREE}, // left keeps the smallest
        {3, 11, 1, 3, ROW_SPAN_FREE},
        {9, 11, 0, 3, 9},
        {8, 11, 0, 3, 9}, // right keeps the largest
        {4, 10, 1, 4, ROW_SPAN_FREE},
        {2, 10, 1, 2, ROW_SPAN_FREE},
        {1, 10, 1, 2, ROW_SPAN_FREE}, // a vertex row takes two records, no more
        {6, 9, 1, 0, 0},              // above the table: ignored
        {6, 14, 1, 0, 0},             // beyond its entries: ignored
    };
    for (const Case& c : cases) {
        RecordQuadSpan(c.x, c.y, c.side, &from, &to, &t);
        if (c.y < 10 || c.y > 13) continue;
        EXPECT_EQ(rows[size_t(c.y - 10)].left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(rows[size_t(c.y - 10)].right, c.right) << c.x << "," << c.y;
    }
    EXPECT_EQ(t.count, 2);
    // Rows with both bounds are painted between them (marks cleared, join mark kept); a lone
    // bound only clears its own pixel's mark.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            S(x, y) = BG;
    S(5, 11) = EDGE;               // marked edge pixel
    S(6, 11) = uint16_t(LINE - 2); // join mark
    S(2, 10) = BG | 1;
    S(3, 10) = BG | 1;
    rows[3] = {ROW_SPAN_FREE, 7, nullptr};
    S(7, 13) = BG | 1;
    EXPECT_EQ(FillQuadSpans(ctx_, bits_, LINE, &t), 13);
    EXPECT_EQ(S(2, 11), BG);
    for (int32_t x = 3; x <= 9; ++x) {
        const uint16_t want = x == 5 ? uint16_t(EDGE & ~1) : x == 6 ? uint16_t(LINE - 2) : LINE;
        EXPECT_EQ(S(x, 11), want) << x;
    }
    EXPECT_EQ(S(10, 11), BG);
    EXPECT_EQ(S(2, 10), BG);     // row 10 has only its left bound
    EXPECT_EQ(S(3, 10), BG | 1); // and nothing else changes there
    EXPECT_EQ(S(7, 13), BG);
    EXPECT_EQ(rows[1].left, ROW_SPAN_FREE);
    EXPECT_EQ(rows[3].right, ROW_SPAN_FREE);
}

TEST_F(QuadPenTest, AaLineLeavesTheBodyAndItsJoinsAlone) {
    Surface(64, 64);
    for (int32_t y = 0; y < 64; ++y)
        S(30, y) = LINE;
    S(20, 14) = uint16_t(LINE - 2);
    const QuadPoint a = Pt(2, 4), b = Pt(60, 34);
    DrawAaLine(ctx_, &a, &b, LINE, 0, bits_);
    for (int32_t y = 0; y < 64; ++y)
        EXPECT_EQ(S(30, y), LINE);
    EXPECT_EQ(S(20, 14), uint16_t(LINE - 2));
    EXPECT_EQ(CountOdd(), 0);
    // Every changed pixel lies next to the exact line.
    int32_t changed = 0;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            if (S(x, y) == BG || x == 30 || (x == 20 && y == 14)) continue;
            ++changed;
            EXPECT_LT(SegmentDistance(x, y, 2, 4, 60, 34), 1.5) << x << "," << y;
        }
    }
    EXPECT_GT(changed, 58);
    // Axis lines are plain, cut at the clip.
    Surface(32, 32);
    SetRasterClip(ctx_, 0, 0, 20, 32);
    const QuadPoint c = Pt(4, 5), d = Pt(40, 5);
    DrawAaLine(ctx_, &c, &d, LINE, 0, bits_);
    EXPECT_EQ(Count(LINE), 16);
    EXPECT_EQ(S(19, 5), LINE);
    EXPECT_EQ(S(20, 5), BG);
}

TEST_F(QuadPenTest, PolylineWalk) {
    // Nothing for fewer than two points; -1 without pixels or without a span table.
    Surface(64, 64);
    const std::vector<int32_t> two{10, 10, 50, 50};
    EXPECT_EQ(DrawWidePolyline(ctx_, two.data(), 1, SURFACE, 0, &spans_), 0);
    EXPECT_EQ(DrawWidePolyline(ctx_, two.data(), 2, 4, 0, &spans_), -1); // surface 4: none
    EXPECT_EQ(DrawWidePolyline(ctx_, two.data(), 2, SURFACE, 0, nullptr), -1);
    // A pen set up for a taller raster than the surface would reach past its pixels.
    SetRasterSize(ctx_, 64, 80);
    EXPECT_EQ(DrawWidePolyline(ctx_, two.data(), 2, SURFACE, 0, &spans_), -1);
    SetRasterSize(ctx_, 64, 64);
    EXPECT_EQ(Count(BG), 64 * 64);
    // Two identical points draw nothing.
    EXPECT_EQ(Draw({20, 20, 20, 20}), 0);
    EXPECT_EQ(Count(BG), 64 * 64);
    // A middle point within 2 pixels of the first is passed over: one segment first -> last.
    for (bool birdsEye : {false, true}) {
        Surface(64, 64);
        if (birdsEye) BirdsEye();
        Draw({10, 12, 12, 10, 55, 40});
        const std::vector<uint16_t> passedOver = Snapshot();
        Surface(64, 64);
        if (birdsEye) BirdsEye();
        Draw({10, 12, 55, 40});
        EXPECT_EQ(Snapshot(), passedOver) << birdsEye;
    }
}

// After a drawn segment the next one is drawn at once however short: here a 1-pixel step makes
// the last segment vertical at x = 51, where passing the point over would slant it from x = 50.
TEST_F(QuadPenTest, LookAheadDrawsAShortNextSegment) {
    Surface(100, 220);
    Draw({10, 30, 50, 30, 51, 31, 51, 200});
    // Width 7 centred on column 51: its right edge band puts the last body pixel at 54.
    EXPECT_EQ(S(54, 60), LINE);
    EXPECT_EQ(S(55, 60), BG | 1);
    // Without the short step the same walk draws the slanted segment, a column further left.
    Surface(100, 220);
    Draw({10, 30, 50, 30, 51, 200});
    EXPECT_NE(S(54, 60), LINE);
    EXPECT_EQ(S(53, 60), LINE);
}

TEST_F(QuadPenTest, ThinPen) {
    // Width 1 without outline, flat: thin anti-aliased lines, marked.
    const QuadPoint a = Pt(3, 5), b = Pt(60, 40);
    Surface(64, 64);
    ctx_->pen.lineWidth = 1;
    Draw({3, 5, 60, 40});
    const std::vector<uint16_t> pen = Snapshot();
    Surface(64, 64);
    DrawThinAaLine(ctx_, &a, &b, LINE, bits_);
    EXPECT_EQ(Snapshot(), pen);
    // The same pen in the bird's-eye view goes through the quad fill, which draws ends below 3
    // pixels as an unmarked line.
    Surface(64, 64);
    ctx_->pen.lineWidth = 1;
    BirdsEye();
    Draw({3, 5, 60, 40});
    EXPECT_LT(Count(BG), 64 * 64 - 40);
    EXPECT_EQ(CountOdd(), 0);
}

TEST_F(QuadPenTest, PenIsNormalised) {
    struct Case {
        uint16_t line, outline, background;
        int16_t outlineWidth;
        uint8_t birdsEye;
        uint16_t wantLine, wantOutline;
        int16_t wantWidth;
    } cases[] = {
        {0xFEB5, 0x8C70, 0xFFFF, 0, 0, 0xFEB4, 0x8C71, 0},
        {0xFEB4, 0x8C71, 0xFFFF, 1, 0, 0xFEB4, 0x8C71, 2}, // outline 1 draws as 2
        {0xFEB4, 0x8C71, 0xFFFF, 3, 0, 0xFEB4, 0x8C71, 3},
        {0xFEB4, 0x8C71, 0xFFFF, 3, 1, 0xFEB4, 0x8C71, 2}, // bird's-eye: always 2
        {0xEF7D, 0x8C71, 0xEF7C, 0, 0, 0xEF7A, 0x8C71, 0}, // the background's colour moves off
        {0x0001, 0x8C71, 0x0000, 0, 0, 0x0002, 0x8C71, 0}, // ... upwards from black
    };
    for (const Case& c : cases) {
        Surface(32, 32);
        ctx_->pen.lineColour = c.line;
        ctx_->pen.outlineColour = c.outline;
        ctx_->pen.backgroundColour = c.background;
        ctx_->pen.outlineWidth = c.outlineWidth;
        if (c.birdsEye) BirdsEye();
        Draw({5, 5, 25, 25});
        EXPECT_EQ(ctx_->pen.lineColour, c.wantLine) << std::hex << c.line;
        EXPECT_EQ(ctx_->pen.outlineColour, c.wantOutline) << std::hex << c.line;
        EXPECT_EQ(ctx_->pen.outlineWidth, c.wantWidth) << std::hex << c.line;
    }
    // An outline of 1 and one of 2 give the same picture.
    Surface(64, 64);
    Pen(1);
    Draw({5, 50, 30, 10, 60, 40});
    const std::vector<uint16_t> one = Snapshot();
    Surface(64, 64);
    Pen(2);
    Draw({5, 50, 30, 10, 60, 40});
    EXPECT_EQ(Snapshot(), one);
}

// Every view: a polyline with sharp and shallow turns, through and out of the clip, matches the
// band of its width around the centre line.
TEST_F(QuadPenTest, PolylineMatchesTheBandModel) {
    const std::vector<int32_t> pts{-20, 30, 40, 10, 70, 70, 100, 20, 130, 90, 180, 85, 130, 150};
    for (int32_t outline : {0, 2}) {
        for (bool birdsEye : {false, true}) {
            Surface(160, 120);
            Pen(outline);
            ctx_->pen.lineWidth = 9;
            if (birdsEye) BirdsEye();
            ASSERT_EQ(Draw(pts), 0);
            const double h = (9 + (outline ? 2 : 0)) >> 1;
            ExpectBand(pts, h - 1.5 - outline, h + outline + 1.5,
                       std::string(birdsEye ? "bird's-eye" : "flat") + " outline " +
                           std::to_string(outline),
                       birdsEye ? 6 : 0);
            if (birdsEye) {
                EXPECT_EQ(OddWithin(pts, h - 1), 0) << Picture();
            }
        }
    }
}

TEST_F(QuadPenTest, ClipAndFarPoints) {
    // A clip inside the surface: nothing outside it changes; a polyline leaving and re-entering
    // draws both parts; far points (beyond the fixed-point clipper) are clipped too.
    for (bool birdsEye : {false, true}) {
        Surface(80, 80);
        Pen(2);
        ctx_->pen.lineWidth = 9;
        if (birdsEye) BirdsEye();
        SetRasterClip(ctx_, 10, 10, 60, 60);
        EXPECT_EQ(Draw({20, 20, 200, 40, 2000000000, 60, 30, 60, -2000000000, -2000000000}), 0);
        int32_t outside = 0;
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (x < 10 || x > 69 || y < 10 || y > 69) outside += S(x, y) != BG;
        EXPECT_EQ(outside, 0) << birdsEye;
        EXPECT_EQ(S(40, 60), LINE) << birdsEye; // re-entered part
        EXPECT_EQ(S(25, 21), LINE) << birdsEye; // first part
    }
}

TEST_F(QuadPenTest, GoldenImages) {
    const std::vector<int32_t> pts{6, 40, 26, 8, 44, 30, 58, 12, 76, 42, 92, 38};
    struct Case {
        const char* name;
        int32_t width, outline;
        bool birdsEye;
    } cases[] = {
        {"wide_flat_outlined", 7, 2, false},
        {"wide_flat_plain", 9, 0, false},
        {"wide_birdseye_outlined", 9, 2, true},
    };
    for (const Case& c : cases) {
        Surface(100, 48);
        Pen(c.outline);
        ctx_->pen.lineWidth = uint16_t(c.width);
        if (c.birdsEye) {
            BirdsEye();
            for (int32_t y = 0; y < 48; ++y)
                ctx_->pen.rowScale16[y] = uint8_t(6 + y / 3);
        }
        Draw(pts);
        EXPECT_EQ(SurfaceGolden(c.name), "") << c.name;
    }
}

} // namespace test_quad_pen
