#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "gfx_fixture.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_polygon.h"
#include "gfx/gfx_convex.h"

namespace test_gfx_lines {

using GfxLines = GfxFixture;

static const uint32_t kRed = 0x0000FF;
static const uint16_t kRed565 = 0xF800;

TEST(GfxClip, SegmentsAgainstTheSurface) {
    struct Case {
        int32_t in[4];
        int32_t kept;
        int32_t out[4];
    } cases[] = {
        {{1, 1, 5, 5}, 1, {1, 1, 5, 5}},         // inside: unchanged
        {{-5, -5, -1, 3}, 0, {}},                // both left
        {{-10, 5, 10, 5}, 1, {0, 5, 10, 5}},     // enters through the left border
        {{10, 5, 40, 5}, 1, {10, 5, 31, 5}},     // leaves through the right border
        {{-10, -10, 40, 40}, 1, {0, 0, 23, 23}}, // through two borders
        {{40, -10, -10, 40}, 1, {30, 0, 7, 23}}, // top, then bottom
        {{25, -10, 40, 5}, 0, {}},               // passes beside the corner
        {{5, -50, 5, 100}, 1, {5, 0, 5, 23}},    // vertical through top and bottom
        {{-5, -5, 5, 5}, 1, {0, 0, 5, 5}},       // through the corner: one crossing
    };
    for (const Case& c : cases) {
        int32_t p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        int32_t kept = GfxClipSegment(&p[0], &p[1], &p[2], &p[3], 32, 24);
        EXPECT_EQ(kept, c.kept) << c.in[0] << "," << c.in[1] << " " << c.in[2] << "," << c.in[3];
        if (kept && c.kept) {
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_EQ(p[i], c.out[i]) << c.in[0] << " i=" << i;
        }
    }
}

TEST_F(GfxLines, ZeroLengthAndZeroWidthDrawNothing) {
    Clear(0);
    GfxSetPen(kRed, kNoColor, 3, 2);
    GfxPenLine(5, 5, 5, 5, 2);
    GfxSetPen(kRed, kNoColor, 0, 2);
    GfxPenLine(1, 1, 20, 9, 2);
    EXPECT_EQ(Count(0), 32 * 24);
}

TEST_F(GfxLines, HorizontalLineIsClippedToTheSurface) {
    Clear(0);
    GfxSetPen(kRed, kNoColor, 1, 2);
    GfxPenLine(-10, 5, 10, 5, 2);
    EXPECT_EQ(Row(5, kRed565), "###########.....................");
    EXPECT_EQ(Count(kRed565), 11);
}

TEST_F(GfxLines, WideHorizontalLineAtTheTopKeepsItsInsideRows) {
    Clear(0);
    GfxSetPen(kRed, kNoColor, 4, 2);
    GfxPenLine(2, 0, 9, 0, 2);
    EXPECT_EQ(Row(0, kRed565), "..########......................");
    EXPECT_EQ(Row(1, kRed565), "..########......................");
    EXPECT_EQ(Count(kRed565), 16);
    EXPECT_TRUE(GuardsHold(0));
}

TEST_F(GfxLines, WideVerticalLineTakesColumnsAroundX) {
    Clear(0);
    GfxSetPen(kRed, kNoColor, 3, 2);
    GfxPenLine(0, 4, 0, 6, 2);
    // Columns -1..1: the one left of the surface is left out.
    EXPECT_EQ(Row(5, kRed565).substr(0, 4), "##..");
    EXPECT_EQ(Count(kRed565), 6);
}

TEST_F(GfxLines, WideDiagonalLeavesOutSquaresCrossingTheEdge) {
    Clear(0);
    GfxSetPen(kRed, kNoColor, 4, 2);
    // Squares start at (x - 1, y - 1): the first plot at y = 0 would reach row -1.
    GfxPenLine(3, 0, 8, 5, 2);
    EXPECT_EQ(Px(2, 0), 0);
    EXPECT_EQ(Px(3, 0), kRed565); // from the square of (4, 1)
    EXPECT_TRUE(GuardsHold(0));
    // Near the bottom the last row of a square may fall on the first guard row.
    Clear(0);
    GfxPenLine(3, 22, 9, 23, 2);
    EXPECT_TRUE(GuardsHold(0) == false);
    const SurfaceSlot& s = g_GfxContext->slots[2];
    for (int32_t x = 0; x < 32; ++x)
        EXPECT_EQ(SurfaceRow(&s, 25)[x], 0); // second guard row
}

TEST_F(GfxLines, BresenhamLeavesTheFarEndOut) {
    Clear(0);
    GfxSetPen(kRed, kNoColor, 1, 2);
    GfxPenLine(0, 0, 6, 2, 2);
    EXPECT_EQ(Row(0, kRed565).substr(0, 8), "##......");
    EXPECT_EQ(Row(1, kRed565).substr(0, 8), "..###...");
    EXPECT_EQ(Row(2, kRed565).substr(0, 8), ".....#..");
    EXPECT_EQ(Px(6, 2), 0);
    Clear(0);
    GfxPenLine(1, 10, 0, 0, 2); // steep: starts at the upper end
    EXPECT_EQ(Count(kRed565), 10);
    EXPECT_EQ(Px(0, 0), kRed565);
    EXPECT_EQ(Px(1, 10), 0);
}

TEST_F(GfxLines, ExtremeCoordinatesStayInsideTheSurface) {
    const int32_t far[][4] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                              {INT_MAX, 3, INT_MIN, 7},
                              {-2000000000, 2000000000, 2000000000, -2000000000},
                              {5, INT_MIN, 6, INT_MAX}};
    for (int32_t width : {1, 5, 17, 40}) {
        for (const auto& f : far) {
            Clear(0x0101);
            GfxSetPen(kRed, kNoColor, width, 2);
            GfxPenLine(f[0], f[1], f[2], f[3], 2);
            int32_t poly[8] = {f[0], f[1], f[2], f[3], f[2], f[1], f[0], f[3]};
            GfxSetPen(kRed, 0x00FF00, width, 2);
            GfxPenPolygon(poly, 4, 2);
            GfxFillRect(f[0], f[1], f[2], f[3], width, kRed, 0xFF00, 2);
            GfxThickSegment(f[0], f[1], f[2], f[3], kRed, 0xFF00, width, 30, 2);
            FillCircle(f[0], f[1], INT_MAX, kRed, 0xFF00, width, 2);
            const SurfaceSlot& s = g_GfxContext->slots[2];
            for (int32_t x = 0; x < 32; ++x) {
                EXPECT_EQ(SurfaceRow(&s, -2)[x], 0x0101);
                EXPECT_EQ(SurfaceRow(&s, -1)[x], 0x0101);
                EXPECT_EQ(SurfaceRow(&s, 25)[x], 0x0101);
            }
        }
    }
}

TEST_F(GfxLines, PensBelongToTheirSurface) {
    GfxSetPen(kRed, 0x00FF00, 3, 0); // the screen's pen may be set, not drawn with
    EXPECT_EQ(g_SurfacePens[0].width, 3);
    GfxSetPen(kRed, 0x00FF00, 3, 5);
    GfxSetPen(kRed, 0x00FF00, 3, -1);
    Clear(0);
    GfxPenLine(0, 0, 20, 20, 0);
    GfxSetPen(0xFFFFFF, kNoColor, 1, 3);
    GfxSetPen(kRed, kNoColor, 1, 2);
    const int32_t pts[] = {0, 0, 10, 0, 10, 5};
    GfxPenPolyline(pts, 1, 2); // one point: nothing
    EXPECT_EQ(Count(0), 32 * 24);
    GfxPenPolyline(pts, 3, 2);         // the surface's own pen: red, not surface 3's white
    EXPECT_EQ(Count(kRed565), 11 + 5); // straight lines keep both ends; one pixel shared
    EXPECT_EQ(Count(0xFFFF), 0);
}

} // namespace test_gfx_lines
