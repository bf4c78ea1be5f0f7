// The scanline pen: segment angles, solid segments against the capsule of their width, the
// outline and join rules, the polyline walk, styled run ends, dash phases across segments, band
// polylines, and golden images of solid, styled and dashed lines.
#include "gfx/gfx_pen.h"
#include "mapdb/geom_int.h"
#include "render/overlay/dashed_lines.h"
#include "render/raster/rgb565.h"
#include "render/raster/scanline_pen.h"
#include "render/view/style_tables.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace test_scanline_pen {

double CapsuleDistance(double x, double y, double xa, double ya, double xb, double yb) {
    const double dx = xb - xa, dy = yb - ya, len2 = dx * dx + dy * dy;
    const double t = len2 == 0 ? 0 : std::clamp(((x - xa) * dx + (y - ya) * dy) / len2, 0.0, 1.0);
    return std::hypot(x - (xa + t * dx), y - (ya + t * dy));
}

class ScanlineTest : public SurfaceTest {
protected:
    int32_t Segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t continued = 0) {
        const int32_t p0[2] = {x0, y0}, p1[2] = {x1, y1};
        return DrawSolidSegment(ctx_, bits_, p0, p1, continued, 0);
    }
};

TEST_F(ScanlineTest, SegmentAngle) {
    struct Case {
        int32_t dy, dx, angle;
    } cases[] = {
        {10, 10, 45},  {11, 10, 45},  {10, 11, 45}, // within 1 of the diagonal: no search
        {36, 100, 19}, {100, 36, 70}, {1, 100, 0},  {60000, 1, 90},
    };
    Surface(8, 8);
    for (const Case& c : cases) {
        int32_t s = 0, co = 0;
        EXPECT_EQ(SegmentAngle(ctx_, c.dy, c.dx, &s, &co), c.angle) << c.dy << "/" << c.dx;
        EXPECT_EQ(s, c.angle == 90 ? 1024 : SinDeg(c.angle));
        EXPECT_EQ(co, c.angle == 90 ? 0 : CosDeg(c.angle));
    }
}

// Every direction: the segment with its two round joins is the capsule of its width.
TEST_F(ScanlineTest, SolidSegmentIsTheCapsuleOfItsWidth) {
    const double pi = std::acos(-1.0);
    for (int32_t width : {5, 9, 15}) {
        for (int32_t deg = 0; deg < 360; deg += 7) {
            Surface(96, 96);
            ctx_->pen.lineWidth = uint16_t(width);
            const int32_t xa = 48 - int32_t(std::lround(28 * std::cos(deg * pi / 180)));
            const int32_t ya = 48 - int32_t(std::lround(28 * std::sin(deg * pi / 180)));
            ASSERT_EQ(Segment(xa, ya, 96 - xa, 96 - ya), 1);
            const double h = width / 2.0;
            int32_t wrong = 0, inside = 0, fx = -1, fy = -1;
            for (int32_t y = 0; y < 96; ++y) {
                for (int32_t x = 0; x < 96; ++x) {
                    const double d = CapsuleDistance(x, y, xa, ya, 96 - xa, 96 - ya);
                    const uint16_t p = S(x, y);
                    bool bad = false;
                    if (d <= h - 1.5) {
                        ++inside;
                        bad = p != LINE && p != uint16_t(LINE - 1);
                    } else if (d >= h + 2) {
                        // Bresenham's position and the rounded run width may reach a pixel
                        // further on a side.
                        bad = p != BG;
                    }
                    if (bad && wrong++ == 0) {
                        fx = x;
                        fy = y;
                    }
                }
            }
            EXPECT_GT(inside, 50);
            EXPECT_EQ(wrong, 0) << "width " << width << " angle " << deg << " first at " << fx
                                << "," << fy;
        }
    }
}

TEST_F(ScanlineTest, SegmentEdgeCases) {
    // Outside the clip: 0 and nothing drawn.
    Surface(64, 64);
    SetRasterClip(ctx_, 0, 0, 32, 32);
    EXPECT_EQ(Segment(40, 40, 60, 50), 0);
    EXPECT_EQ(Count(BG), 64 * 64);
    // A segment clipped to no length still stamps its joins; the centre keeps the join mark.
    Surface(64, 64);
    EXPECT_EQ(Segment(30, 30, 30, 30), 1);
    EXPECT_EQ(S(30, 30), uint16_t(LINE - 1));
    EXPECT_EQ(S(33, 30), LINE);
    EXPECT_EQ(S(30, 27), LINE);
    EXPECT_EQ(S(35, 30), BG);
    // A 1-pixel pen: one pixel a row, and no join mark (the join radius is 0).
    Surface(64, 64);
    ctx_->pen.lineWidth = 1;
    EXPECT_EQ(Segment(10, 5, 30, 60), 1);
    for (int32_t y = 6; y <= 59; ++y) {
        int32_t n = 0;
        for (int32_t x = 0; x < 64; ++x)
            n += S(x, y) == LINE;
        EXPECT_EQ(n, 1) << y;
    }
    EXPECT_EQ(Count(uint16_t(LINE - 1)), 0);
    // With no outline colour nothing but the line is written, whatever the outline width.
    Surface(64, 64);
    ctx_->pen.outlineWidth = 2;
    ctx_->pen.outlineColour = 0xFFFF;
    Segment(8, 50, 56, 12);
    for (int32_t i = 0; i < 64 * 64; ++i)
        ASSERT_TRUE(bits_[i] == BG || bits_[i] == LINE || bits_[i] == uint16_t(LINE - 1)) << i;
}

// Adjacent runs never paint their outline over the line: outline pixels lie only along the
// sides, and the far ones are outline.
TEST_F(ScanlineTest, OutlineOnlyAlongTheSides) {
    for (int32_t deg : {0, 20, 45, 70, 90, 135, 160}) {
        Surface(96, 96);
        Pen(2);
        ctx_->pen.lineWidth = 9;
        const double pi = std::acos(-1.0);
        const int32_t xa = 48 - int32_t(std::lround(30 * std::cos(deg * pi / 180)));
        const int32_t ya = 48 - int32_t(std::lround(30 * std::sin(deg * pi / 180)));
        Segment(xa, ya, 96 - xa, 96 - ya);
        int32_t edges = 0;
        for (int32_t y = 0; y < 96; ++y) {
            for (int32_t x = 0; x < 96; ++x) {
                const double d = CapsuleDistance(x, y, xa, ya, 96 - xa, 96 - ya);
                if (S(x, y) == EDGE) {
                    ++edges;
                    EXPECT_GT(d, 3.0) << deg << " at " << x << "," << y;
                }
                if (d <= 3.0) {
                    EXPECT_NE(S(x, y), EDGE) << deg;
                }
            }
        }
        EXPECT_GT(edges, 60) << deg;
    }
}

// Pens wider than the cap table (a style file may ask for one) read no further than its last
// column; joins that big are refused.
TEST_F(ScanlineTest, WidePenStaysInsideTheTables) {
    Surface(400, 300);
    ctx_->pen.lineWidth = 151;
    // 45 degrees: cap rows reach 106 columns from each end.
    EXPECT_EQ(Segment(60, 40, 300, 280), 1);
    EXPECT_EQ(S(180, 160), LINE);
    int32_t radius = -1;
    EXPECT_EQ(StampRoundJoin(ctx_, bits_, 50, 50, 131, 0, 0, &radius, EDGE, LINE, LINE), 0);
    EXPECT_EQ(radius, 65);
}

TEST_F(ScanlineTest, JoinsAndMarks) {
    Surface(64, 64);
    Pen(1);
    int32_t radius = 0;
    // An even width is made odd: 8 -> radius 3, outline ring 4.
    EXPECT_EQ(StampRoundJoin(ctx_, bits_, 30, 30, 8, 0, 0, &radius, EDGE, LINE, LINE), 1);
    EXPECT_EQ(radius, 3);
    EXPECT_EQ(S(33, 30), LINE);
    EXPECT_EQ(S(34, 30), EDGE);
    EXPECT_EQ(S(35, 30), BG);
    // A marked centre is not stamped again.
    EXPECT_EQ(MarkJoinPixel(ctx_, bits_, 10, 10, LINE), 1);
    EXPECT_EQ(S(10, 10), uint16_t(LINE - 1));
    EXPECT_EQ(StampRoundJoin(ctx_, bits_, 10, 10, 7, 0, 0, &radius, EDGE, LINE, LINE), 1);
    EXPECT_EQ(S(12, 10), BG);
    EXPECT_EQ(MarkJoinPixel(ctx_, bits_, 64, 10, LINE), 0);
    EXPECT_EQ(MarkJoinPixel(ctx_, bits_, 5, 5, 0), 1);
    EXPECT_EQ(S(5, 5), 0); // 0 stays 0
    // The mark differs from its colour by one step of blue; a colour without blue is not
    // borrowed from (pure red would become near white), and its marked centre is still known.
    struct Case {
        uint16_t colour, mark;
    } cases[] = {{0xF800, 0xF801}, {0xFFE0, 0xFFE1}, {0x07E0, 0x07E1},          {0x001F, 0x001E},
                 {0xFFFF, 0xFFFE}, {0x0001, 0x0000}, {LINE, uint16_t(LINE - 1)}};
    for (const Case& c : cases) {
        Surface(32, 32);
        EXPECT_EQ(MarkJoinPixel(ctx_, bits_, 16, 16, c.colour), 1);
        EXPECT_EQ(S(16, 16), c.mark) << std::hex << c.colour;
        S(17, 16) = BG;
        EXPECT_EQ(StampRoundJoin(ctx_, bits_, 16, 16, 7, 0, 0, &radius, EDGE, c.colour, c.colour),
                  1);
        EXPECT_EQ(S(17, 16), BG) << std::hex << c.colour << ": stamped again";
    }
}

TEST_F(ScanlineTest, PolylineWalk) {
    // An interior point within 2 pixels of the last drawn point is passed over; the first and
    // last segments never are, and two points 1 pixel apart are one segment.
    Surface(64, 64);
    const int32_t four[] = {10, 10, 30, 25, 32, 26, 50, 40};
    EXPECT_EQ(DrawStyledPolyline(SURFACE, four, 4, 0), 1);
    const std::vector<uint16_t> passedOver = Snapshot();
    Surface(64, 64);
    const int32_t three[] = {10, 10, 30, 25, 50, 40};
    DrawStyledPolyline(SURFACE, three, 3, 0);
    EXPECT_EQ(Snapshot(), passedOver);
    const int32_t two[] = {10, 10, 50, 40};
    Surface(64, 64);
    const int32_t close[] = {10, 10, 50, 40, 51, 40};
    DrawStyledPolyline(SURFACE, close, 3, 0);
    EXPECT_EQ(S(54, 40), LINE); // the last point's join
    Surface(64, 64);
    const int32_t short2[] = {30, 30, 31, 30};
    DrawStyledPolyline(SURFACE, short2, 2, 0);
    EXPECT_EQ(S(31, 33), LINE);
    // A surface the pen cannot reach goes to the graphics library's pen polyline.
    Surface(64, 64);
    SetRasterSize(ctx_, 32, 32);
    GfxSetPen(0x000000, 0x000000, 1, SURFACE);
    EXPECT_EQ(DrawStyledPolyline(SURFACE, two, 2, 0), 1);
    EXPECT_EQ(Count(LINE), 0);
    EXPECT_GT(Count(0x0000), 30);
}

TEST_F(ScanlineTest, EdgeCoverage) {
    struct Case {
        int32_t steps, exact, dir, weight;
    } cases[] = {
        {1, 1024, 1, 64}, {1, 512, 1, 128},  {2, 1024, 1, 128},   {0, 0, 1, 64},
        {0, 0, -1, 64},   {-1, -512, -1, 0}, {-1, -1024, -1, 64}, {1, 1536, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeCoverage(c.steps, c.exact, 0, c.dir), c.weight) << c.steps << "," << c.exact;
}

TEST_F(ScanlineTest, NextDashPhase) {
    DashPattern p{};
    for (int32_t i = 0; i < 5; ++i)
        p.phases[i].length = uint16_t(10 + i);
    struct Case {
        uint32_t kind;
        int32_t phase, next, length;
    } cases[] = {
        {0, 0, 1, 11}, {0, 1, 0, 10}, {2, 0, 1, 11}, {0, 3, 3, 0}, // unknown: kept, 0
        {1, 0, 3, 13}, {1, 3, 2, 12}, {1, 2, 4, 14}, {1, 4, 0, 10}, {1, 1, 1, 0}, {5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        p.kind = c.kind;
        int32_t phase = c.phase;
        EXPECT_EQ(NextDashPhase(&p, &phase), c.length) << c.kind << " " << c.phase;
        EXPECT_EQ(phase, c.next) << c.kind << " " << c.phase;
    }
}

// A band segment called with 4 left in its phase draws 5 steps in it, then runs the pattern on
// and returns what is left of the phase it ends in.
TEST_F(ScanlineTest, DashPhaseRunsAcrossSegments) {
    constexpr uint16_t A = 0x1082, B = 0x8410;
    Surface(64, 16);
    ctx_->pen.lineWidth = 1;
    DashPattern p{};
    p.kind = 2;
    p.phases[0] = {A, A, 9};
    p.phases[1] = {B, B, 3};
    int32_t phase = 0;
    EXPECT_EQ(DrawDashedWideLine(bits_, 10, 8, 30, 8, 0, &p, 4, &phase), 1);
    EXPECT_EQ(phase, 1);
    std::string row;
    for (int32_t x = 10; x <= 30; ++x)
        row += S(x, 8) == A ? 'a' : S(x, 8) == B ? 'b' : '.';
    EXPECT_EQ(row, "aaaaabbbbaaaaaaaaaabb");
    // The next segment goes on with 1 step of phase 1 and the phase-0 colours after it.
    EXPECT_EQ(DrawDashedWideLine(bits_, 30, 9, 40, 9, 0, &p, 1, &phase), 9 - 9);
    EXPECT_EQ(S(30, 9), B);
    EXPECT_EQ(S(31, 9), B);
    EXPECT_EQ(S(32, 9), A);
    EXPECT_EQ(ctx_->pen.lineColour, LINE); // the pen's colours come back
}

TEST_F(ScanlineTest, BandPolyline) {
    Surface(96, 48);
    ctx_->pen.lineWidth = 5;
    const LineStyle band{0, 5, 1, 0};
    // All points within 2 pixels of the first: nothing.
    const int32_t near[] = {20, 20, 22, 21, 21, 22};
    EXPECT_EQ(DrawBandPolyline(SURFACE, nullptr, 3, near, &band), 0);
    EXPECT_EQ(Count(BG), 96 * 48);
    EXPECT_EQ(DrawBandPolyline(SURFACE, nullptr, 1, near, &band), -1);
    EXPECT_EQ(DrawBandPolyline(SURFACE, nullptr, 3, near, nullptr), -1);
    // A 1-pixel line in the pattern's colours with its outline on both sides; a segment outside
    // the clip draws nothing but the walk goes on from its end.
    Surface(96, 48);
    ctx_->pen.lineWidth = 5;
    ctx_->pen.backgroundColour = 0x4208;
    SetRasterClip(ctx_, 0, 0, 96, 40);
    const int32_t pts[] = {4, 20, 90, 20, 90, 46, 60, 46, 60, 30};
    EXPECT_EQ(DrawBandPolyline(SURFACE, nullptr, 5, pts, &band), 0);
    EXPECT_EQ(ctx_->pen.lineWidth, 1);
    EXPECT_EQ(ctx_->pen.outlineWidth, 1);
    EXPECT_EQ(S(6, 20), LINE);    // the first half pattern element: 5 of 10
    EXPECT_EQ(S(10, 20), 0x4208); // then one step of the background
    EXPECT_EQ(S(12, 20), LINE);
    EXPECT_EQ(Count(BG) < 96 * 48 - 80, true);
    EXPECT_NE(S(60, 35), BG); // the last segment, after the one outside the clip
    for (int32_t x = 0; x < 96; ++x)
        for (int32_t y = 40; y < 48; ++y)
            ASSERT_EQ(S(x, y), BG);
}

TEST_F(ScanlineTest, GoldenImages) {
    const int32_t zigzag[] = {6, 40, 24, 8, 44, 34, 62, 12, 84, 40, 94, 38};
    const int32_t bend[] = {4, 22, 22, 5, 44, 20};
    const int32_t slant[] = {4, 18, 40, 6};
    struct Case {
        const char* name;
        int32_t style, width, outline;
        int32_t small; // the shaded styles have too many colours for the whole zigzag
    } cases[] = {
        {"scanline_solid", 0, 7, 0, 0},    {"scanline_solid_outlined", 0, 7, 2, 0},
        {"scanline_soft", 1, 7, 2, 0},     {"scanline_soft_plain", 1, 7, 0, 0},
        {"scanline_embossed", 2, 7, 2, 1}, {"scanline_tube", 3, 7, 2, 2},
    };
    for (const Case& c : cases) {
        Surface(c.small != 0 ? 48 : 100, c.small != 0 ? 28 : 48);
        Pen(c.outline);
        ctx_->pen.lineWidth = uint16_t(c.width);
        ctx_->renderOptions.layerFlags = uint32_t(c.style) << 16;
        if (c.small == 1)
            DrawStyledPolyline(SURFACE, bend, 3, 0);
        else if (c.small == 2)
            DrawStyledPolyline(SURFACE, slant, 2, 0);
        else
            DrawStyledPolyline(SURFACE, zigzag, 6, 0);
        EXPECT_EQ(SurfaceGolden(c.name), "") << c.name;
    }
    // A railway band across vertices.
    Surface(100, 48);
    Pen(2);
    ctx_->pen.lineWidth = 5;
    const LineStyle railway{0, 5, 20, 0};
    DrawBandPolyline(SURFACE, nullptr, 6, zigzag, &railway);
    EXPECT_EQ(SurfaceGolden("band_railway"), "");
}

} // namespace test_scanline_pen
