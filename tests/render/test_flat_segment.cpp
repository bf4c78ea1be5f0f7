// Flat wide segments, their edge bands and thin lines, checked against the rows the corners
// give, against a geometric model of the rectangle, by transposition (the steep fillers are the
// flat ones with x and y exchanged) and against small golden images.
#include "render/raster/flat_segment.h"
#include "render/raster/rgb565.h"
#include "render/raster/round_brush.h"
#include "tests/render/raster_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test_flat_segment {

QuadPoint Pt(int32_t x, int32_t y, int32_t width = 0) {
    QuadPoint p{};
    p.x = int16_t(x);
    p.y = int16_t(y);
    p.width = uint8_t(width);
    return p;
}

// The corners as the quad pen puts them: half the width to either side, rounded to pixels.
SegmentRecord Segment(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t width) {
    SegmentRecord s{};
    s.endA = Pt(xa, ya, width);
    s.endB = Pt(xb, yb, width);
    const double len = std::hypot(double(xb - xa), double(yb - ya));
    const double c = (xb - xa) / len, sn = (yb - ya) / len;
    const int32_t h = width >> 1;
    if (ya == yb || xa == xb) {
        const int32_t ox = ya == yb ? 0 : h, oy = ya == yb ? h : 0;
        s.a1 = Pt(xa - ox, ya - oy);
        s.a2 = Pt(xa + ox, ya + oy);
        s.b1 = Pt(xb - ox, yb - oy);
        s.b2 = Pt(xb + ox, yb + oy);
        return s;
    }
    const int32_t ox = int32_t(std::lround(h * std::fabs(sn)));
    const int32_t oy = int32_t(std::lround(h * std::fabs(c)));
    const bool same = (sn >= 0) == (c >= 0);
    auto corners = [&](const QuadPoint& e, QuadPoint* first, QuadPoint* second) {
        *first = same ? Pt(e.x - ox, e.y + oy) : Pt(e.x - ox, e.y - oy);
        *second = same ? Pt(e.x + ox, e.y - oy) : Pt(e.x + ox, e.y + oy);
    };
    corners(s.endA, &s.a1, &s.a2);
    corners(s.endB, &s.b1, &s.b2);
    return s;
}

SegmentRecord Transposed(const SegmentRecord& s) {
    SegmentRecord t = s;
    for (QuadPoint* p : {&t.endA, &t.endB, &t.a1, &t.b1, &t.a2, &t.b2})
        std::swap(p->x, p->y);
    return t;
}

class FlatSegmentTest : public RasterTest {
protected:
    void Fill(const SegmentRecord& s) {
        FillWideSegmentFlat(ctx_, &s.endA, &s.endB, &s, pixels_.data(), ctx_->pen.outlineColour,
                            ctx_->pen.lineColour);
    }
};

TEST_F(FlatSegmentTest, HorizontalWidthSevenRowByRow) {
    struct Case {
        int32_t outline;
        uint16_t rows[9]; // rows 46..54 of every covered column
    } cases[] = {
        // Without outline weight 0 makes row 47 the full line colour (marked); row 54 only
        // gains the mark.
        {0, {BG, LINE | 1, LINE, LINE, LINE, LINE, LINE, LINE, BG | 1}},
        // An outline of 2 shows as one pixel of outline colour on either side.
        {2, {BG, EDGE, LINE | 1, LINE, LINE, LINE, LINE, EDGE, BG | 1}},
        // 3: one more outline pixel outwards, the outermost blended with what was there.
        {3, {EDGE, EDGE, LINE | 1, LINE, LINE, LINE, LINE, EDGE, EDGE}},
    };
    for (const Case& c : cases) {
        Raster(64, 64);
        Pen(c.outline);
        SegmentRecord s = Segment(10, 50, 40, 50, 7);
        ASSERT_EQ(s.a1.y, 47);
        ASSERT_EQ(s.a2.y, 53);
        Fill(s);
        for (int32_t x : {10, 25, 40}) {
            for (int32_t r = 0; r < 9; ++r) {
                EXPECT_EQ(Px(x, 46 + r), c.rows[r])
                    << "outline " << c.outline << " column " << x << " row " << 46 + r;
            }
        }
        if (c.outline == 3) {
            EXPECT_EQ(Px(25, 45), BG);
            EXPECT_EQ(Px(25, 55), BG | 1);
        }
        for (int32_t y = 40; y < 60; ++y) {
            EXPECT_EQ(Px(9, y), BG);
            EXPECT_EQ(Px(41, y), BG);
        }
    }
}

TEST_F(FlatSegmentTest, OutlineBandStopsAtAnEarlierBodyUnlessOverLineIsSet) {
    for (uint8_t over : {0, 1}) {
        Raster(64, 64);
        Pen(2, over);
        // The body of an earlier segment crosses at column 20, a join mark at column 30.
        Px(20, 48) = LINE;
        Px(30, 53) = uint16_t(LINE - 2);
        Fill(Segment(10, 50, 40, 50, 7));
        EXPECT_EQ(Px(20, 47), over ? EDGE : BG) << int(over);
        EXPECT_EQ(Px(20, 48), over ? (LINE | 1) : LINE);
        EXPECT_EQ(Px(20, 53), EDGE); // the other side is drawn
        // A join is never overdrawn by a band.
        EXPECT_EQ(Px(30, 53), uint16_t(LINE - 2));
        EXPECT_EQ(Px(30, 54), BG);
        EXPECT_EQ(Px(21, 47), EDGE);
    }
}

TEST_F(FlatSegmentTest, SteepCasesAreTheFlatOnesTransposed) {
    struct Case {
        const char* name;
        int32_t xa, ya, xb, yb;
    } cases[] = {
        {"horizontal", 8, 30, 52, 30},        {"horizontal backwards", 52, 30, 8, 30},
        {"flat falling", 8, 20, 54, 41},      {"flat rising", 8, 41, 54, 20},
        {"flat falling back", 54, 41, 8, 20}, {"nearly diagonal", 10, 12, 50, 51},
    };
    for (const Case& c : cases) {
        for (int32_t outline : {0, 2}) {
            Raster(64, 64);
            Pen(outline);
            const SegmentRecord flat = Segment(c.xa, c.ya, c.xb, c.yb, 9);
            Fill(flat);
            const std::vector<uint16_t> first = pixels_;
            Raster(64, 64);
            Pen(outline);
            Fill(Transposed(flat));
            int32_t differ = 0;
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    differ += first[size_t(x) * 64 + size_t(y)] != Px(x, y);
            EXPECT_EQ(differ, 0) << c.name << " outline " << outline;
        }
    }
}

// The rectangle of half width h around the segment: well inside it everything is line colour,
// well outside nothing is touched. Pixel (x, y) is taken at its integer coordinates, the way the
// corners are.
TEST_F(FlatSegmentTest, EveryDirectionFillsTheRectangleOfTheGeometricModel) {
    const double pi = std::acos(-1.0);
    for (int32_t width : {7, 11}) {
        for (int32_t outline : {0, 2}) {
            std::vector<int32_t> angles{45, 135, 225, 315};
            for (int32_t deg = 0; deg < 360; deg += 11)
                angles.push_back(deg);
            for (int32_t deg : angles) {
                Raster(80, 80);
                Pen(outline);
                const int32_t xa = 40 - int32_t(std::lround(25 * std::cos(deg * pi / 180)));
                const int32_t ya = 40 - int32_t(std::lround(25 * std::sin(deg * pi / 180)));
                const int32_t xb = 80 - xa, yb = 80 - ya;
                Fill(Segment(xa, ya, xb, yb, width));
                const double len = std::hypot(double(xb - xa), double(yb - ya));
                const double ux = (xb - xa) / len, uy = (yb - ya) / len;
                const double h = width >> 1;
                int32_t inside = 0, wrong = 0;
                for (int32_t y = 0; y < 80; ++y) {
                    for (int32_t x = 0; x < 80; ++x) {
                        const double t = (x - xa) * ux + (y - ya) * uy;
                        const double d = std::fabs(-(x - xa) * uy + (y - ya) * ux);
                        const uint16_t p = Px(x, y);
                        if (d <= h - 2.5 && t >= 1 && t <= len - 1) {
                            ++inside;
                            wrong += p != LINE;
                        } else if (d >= h + 1.5 || t <= -1.5 || t >= len + 1.5) {
                            wrong += p != BG;
                        }
                    }
                }
                EXPECT_GT(inside, 30);
                EXPECT_EQ(wrong, 0) << "width " << width << " outline " << outline << " angle "
                                    << deg << " from " << xa << "," << ya;
            }
        }
    }
}

TEST_F(FlatSegmentTest, NothingOutsideTheClipOrTheRaster) {
    Raster(64, 64);
    Pen(2);
    SetRasterClip(ctx_, 16, 16, 32, 32); // columns and rows 16..47
    for (const SegmentRecord& s :
         {Segment(0, 0, 63, 63, 9), Segment(5, 58, 60, 8, 9), Segment(30, 0, 30, 63, 9),
          Segment(0, 47, 63, 47, 9), Segment(20, 2, 40, 62, 9)})
        Fill(s);
    int32_t outside = 0, drawn = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const bool in = x >= 16 && x <= 47 && y >= 16 && y <= 47;
            if (!in) outside += Px(x, y) != BG;
            drawn += in && Px(x, y) != BG;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(drawn, 200);

    // A clip reaching past the raster (the start-up clip is 240 x 320) stops at its edge.
    Raster(20, 12);
    Pen(3);
    ctx_->pen.clipRight = 240;
    ctx_->pen.clipBottom = 320;
    Fill(Segment(2, 2, 30, 40, 9));
    Fill(Segment(-5, 11, 25, 11, 9));
    const QuadPoint from = Pt(0, 0), to = Pt(100, 37);
    DrawThinAaLine(ctx_, &from, &to, LINE, pixels_.data());
}

TEST_F(FlatSegmentTest, ThinLines) {
    struct Case {
        int32_t x0, y0, x1, y1;
    } cases[] = {{2, 3, 29, 14}, {29, 14, 2, 3}, {2, 20, 30, 1}, {5, 1, 12, 30},
                 {12, 30, 5, 1}, {20, 2, 3, 29}, {3, 3, 28, 28}};
    for (const Case& c : cases) {
        Raster(32, 32);
        const QuadPoint a = Pt(c.x0, c.y0), b = Pt(c.x1, c.y1);
        DrawThinAaLine(ctx_, &a, &b, LINE, pixels_.data());
        const bool steep = std::abs(c.y1 - c.y0) > std::abs(c.x1 - c.x0);
        const int32_t m0 = steep ? std::min(c.y0, c.y1) : std::min(c.x0, c.x1);
        const int32_t m1 = steep ? std::max(c.y0, c.y1) : std::max(c.x0, c.x1);
        for (int32_t m = 0; m < 32; ++m) {
            // The exact line's minor position at m, and the two pixels that straddle it.
            double exact = steep ? c.x0 + double(m - c.y0) * (c.x1 - c.x0) / (c.y1 - c.y0)
                                 : c.y0 + double(m - c.x0) * (c.y1 - c.y0) / (c.x1 - c.x0);
            int32_t changed = 0;
            for (int32_t n = 0; n < 32; ++n) {
                const uint16_t p = steep ? Px(n, m) : Px(m, n);
                if (p == BG) continue;
                ++changed;
                EXPECT_EQ(p & 1, 1) << "thin lines leave their pixels marked";
                EXPECT_LT(std::fabs(n - exact), 1.1) << c.x0 << "," << c.y0 << " m " << m;
            }
            EXPECT_EQ(changed, m >= m0 && m <= m1 ? 2 : 0) << c.x0 << "," << c.y0 << " m " << m;
        }
        // The walk starts at the end with the smaller major coordinate, in full colour.
        const bool fromFirst = steep ? c.y0 < c.y1 : c.x0 < c.x1;
        EXPECT_EQ(fromFirst ? Px(c.x0, c.y0) : Px(c.x1, c.y1), LINE | 1);
    }

    // Axis-parallel: every pixel between the ends, cut at the clip, plain.
    Raster(32, 32);
    SetRasterClip(ctx_, 0, 0, 20, 32);
    QuadPoint a = Pt(5, 7), b = Pt(28, 7);
    DrawThinAaLine(ctx_, &a, &b, LINE, pixels_.data());
    for (int32_t x = 0; x < 32; ++x)
        EXPECT_EQ(Px(x, 7), x >= 5 && x <= 19 ? LINE : BG) << x;
    a = Pt(3, 30);
    b = Pt(3, 25);
    DrawThinAaLine(ctx_, &a, &b, LINE, pixels_.data());
    for (int32_t y = 20; y < 32; ++y)
        EXPECT_EQ(Px(3, y), y >= 25 && y <= 30 ? LINE : BG) << y;
}

// Checked by eye once: a segment of each of the six cases with outline, each ending in a round
// brush as the quad pen draws them; two crossing roads with the second's bands over and under
// the first's body; thin lines.
TEST_F(FlatSegmentTest, GoldenImages) {
    struct Piece {
        int32_t xa, ya, xb, yb;
    };
    auto road = [&](const Piece& p, int32_t width) {
        SegmentRecord s = Segment(p.xa, p.ya, p.xb, p.yb, width);
        StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, p.xa, p.ya, width >> 1);
        StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, p.xb, p.yb, width >> 1);
        Fill(s);
    };
    Raster(64, 80);
    Pen(2);
    for (const Piece& p : {Piece{4, 5, 59, 5}, Piece{5, 14, 5, 75}, Piece{16, 14, 58, 26},
                           Piece{16, 44, 58, 34}, Piece{18, 52, 28, 75}, Piece{44, 75, 56, 52}})
        road(p, 7);
    EXPECT_EQ(Golden("flat_six_cases"), "");

    for (uint8_t over : {0, 1}) {
        Raster(40, 40);
        Pen(2, over);
        road(Piece{4, 20, 35, 20}, 9);
        road(Piece{8, 34, 32, 5}, 7);
        EXPECT_EQ(Golden(over ? "flat_crossing_over_line" : "flat_crossing"), "");
    }

    Raster(32, 32);
    for (const Piece& p : {Piece{1, 2, 30, 12}, Piece{2, 30, 12, 3}, Piece{16, 30, 30, 16},
                           Piece{4, 20, 4, 28}, Piece{20, 4, 29, 4}}) {
        const QuadPoint a = Pt(p.xa, p.ya), b = Pt(p.xb, p.yb);
        DrawThinAaLine(ctx_, &a, &b, EDGE, pixels_.data());
    }
    EXPECT_EQ(Golden("thin_lines"), "");
}

} // namespace test_flat_segment
