/*
 * Draws polygons, rectangles, thick segments and circles on a 32 x 24 surface and checks the
 * RGB565 pixels read back. The tests clear the surface and, for polygons, set its pen first, since
 * GfxPenPolygon takes its line and fill colours from there; the rectangle, segment and circle
 * calls take theirs as arguments. Colours go in with red in the low byte and come back as RGB565,
 * so 0x0000FF reads 0xF800. Polygon fills share one work buffer, guarded by polygonInUse in the
 * context. The clipper is tested alone, on plain point lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_polygon.h"

namespace test_gfx_polygon {

using GfxPolygon = GfxFixture;

TEST_F(GfxPolygon, TriangleRowsFollowTheEdgeStepping) {
    Clear(0);
    GfxSetPen(0x00FF00, 0x00FF00, 1, 2); // same line and fill colour: no outline
    const int32_t tri[] = {0, 0, 10, 0, 0, 10};
    GfxPenPolygon(tri, 3, 2);
    // Row y covers columns 0..10 - y, both ends included: 11 pixels in row 0, 2 in row 9. The fill
    // leaves out the lowest row, so row 10 stays empty without an outline.
    EXPECT_EQ(Row(0, 0x07E0), "###########.....................");
    EXPECT_EQ(Row(1, 0x07E0), "##########......................");
    EXPECT_EQ(Row(9, 0x07E0), "##..............................");
    EXPECT_EQ(Row(10, 0x07E0), "................................");
}

TEST_F(GfxPolygon, PolygonOutsideGivesTheWorkBufferBack) {
    Clear(0);
    GfxSetPen(0xFFFFFF, 0x0000FF, 1, 2);
    const int32_t left[] = {-50, 0, -10, 0, -10, 10, -50, 10};
    GfxPenPolygon(left, 4, 2);
    EXPECT_EQ(Count(0), 32 * 24);
    // A flag left set here would make the next polygon draw nothing.
    EXPECT_EQ(g_GfxContext->polygonInUse, 0u);
    const int32_t inside[] = {2, 2, 8, 2, 8, 8, 2, 8};
    GfxPenPolygon(inside, 4, 2);
    EXPECT_GT(Count(0xF800), 0);
}

TEST_F(GfxPolygon, TakenWorkBufferDrawsNothing) {
    Clear(0);
    GfxSetPen(0xFFFFFF, 0x0000FF, 1, 2);
    const int32_t sq[] = {2, 2, 8, 2, 8, 8, 2, 8};
    // Stands for a fill already in progress: the call must neither draw nor clear a flag it did
    // not set.
    g_GfxContext->polygonInUse = 1;
    GfxPenPolygon(sq, 4, 2);
    EXPECT_EQ(Count(0), 32 * 24);
    EXPECT_EQ(g_GfxContext->polygonInUse, 1u);
    g_GfxContext->polygonInUse = 0;
}

TEST_F(GfxPolygon, BadCountsDrawNothing) {
    Clear(0);
    GfxSetPen(0xFFFFFF, 0x0000FF, 1, 2);
    // Holds 4097 points, so even the largest count below stays inside the vector.
    std::vector<int32_t> many(2 * 4097, 5);
    for (int32_t n : {-1, 0, 2, 4097})
        GfxPenPolygon(many.data(), n, 2);
    GfxPenPolygon(nullptr, 4, 2);
    GfxPenPolygon(many.data(), 4, 7);
    EXPECT_EQ(Count(0), 32 * 24);
}

TEST_F(GfxPolygon, AlphaByteBlendsTheFill) {
    struct Case {
        uint32_t fill;
        uint16_t pixel;
    } cases[] = {{0x800000FF, 0x7800},
                 {0xFF0000FF, 0xF800},
                 {0x000000FF, 0xF800},
                 {0x070000FF, 0x0000}}; // alpha 7: weight 1 of 32 moves nothing off black
    const int32_t sq[] = {0, 0, 31, 0, 31, 23, 0, 23};
    for (const Case& c : cases) {
        Clear(0);
        GfxSetPen(0xFFFFFFFF, c.fill, 1, 2);
        GfxPenPolygon(sq, 4, 2);
        EXPECT_EQ(Px(10, 10), c.pixel) << std::hex << c.fill;
    }
}

TEST_F(GfxPolygon, PatternTilesFromTheSurfaceOrigin) {
    uint16_t pattern[16];
    for (int32_t i = 0; i < 16; ++i)
        pattern[i] = static_cast<uint16_t>(100 + i);
    Clear(0);
    GfxSetPen(0xFFFFFFFF, 0, 1, 2);
    const int32_t sq[] = {5, 6, 20, 6, 20, 20, 5, 20};
    GfxPenPolygonEx(sq, 4, 4, 4, pattern, 2);
    // The index is (y % 4) * 4 + x % 4, whatever the polygon's corner: (5, 6) gives row 2, column
    // 1, so 109.
    EXPECT_EQ(Px(5, 6), 100 + 2 * 4 + 1);
    EXPECT_EQ(Px(8, 9), 100 + 1 * 4 + 0);
    // Without a pattern the area is black.
    Clear(0x1111);
    // A pattern dimension of 0 counts as no pattern even with a pointer given.
    GfxPenPolygonEx(sq, 4, 0, 4, pattern, 2);
    EXPECT_EQ(Px(10, 10), 0);
}

TEST_F(GfxPolygon, FillRectFillsThenOutlines) {
    Clear(0);
    GfxFillRect(10, 10, 20, 15, 1, 0xFFFFFFFF, 0x0000FF, 2);
    for (int32_t y = 10; y <= 14; ++y) {
        EXPECT_EQ(Row(y, 0xF800),
                  std::string(10, '.') + std::string(11, '#') + std::string(11, '.'));
    }
    // The fill spans columns 10..20 but stops at row 14; row 15 is painted only by an outline.
    EXPECT_EQ(Count(0xF800), 5 * 11);
    Clear(0);
    GfxFillRect(10, 10, 20, 15, 1, 0xFFFFFF, 0x0000FF, 2);
    EXPECT_EQ(Row(10, 0xFFFF), std::string(10, '.') + std::string(11, '#') + std::string(11, '.'));
    EXPECT_EQ(Row(15, 0xFFFF), std::string(10, '.') + std::string(11, '#') + std::string(11, '.'));
    EXPECT_EQ(Px(10, 12), 0xFFFF);
    EXPECT_EQ(Px(20, 12), 0xFFFF);
    EXPECT_EQ(Px(15, 12), 0xF800);
}

TEST_F(GfxPolygon, ThickSegmentOutlinesItsLongSides) {
    Clear(0);
    GfxThickSegment(5, 10, 25, 10, 0xFFFFFF, 0x0000FF, 1, 6, 2);
    // Thickness 6 around y = 10 puts the sides on rows 7 and 13. The short ends get no outline, so
    // columns 5 and 25 stay red between them.
    std::string body = std::string(5, '.') + std::string(21, '#') + std::string(6, '.');
    EXPECT_EQ(Row(7, 0xFFFF), body);
    EXPECT_EQ(Row(13, 0xFFFF), body);
    for (int32_t y = 8; y <= 12; ++y)
        EXPECT_EQ(Row(y, 0xF800), body) << y;
    EXPECT_EQ(Count(0), 32 * 24 - 7 * 21);
}

TEST_F(GfxPolygon, CircleIsSymmetricAndInside) {
    Clear(0);
    FillCircle(15, 11, 6, 0xFFFFFFFF, 0x00FF00, 1, 2);
    int32_t filled = Count(0x07E0);
    EXPECT_GT(filled, 90); // pi * 36 is about 113
    EXPECT_LT(filled, 140);
    EXPECT_EQ(Px(15, 11), 0x07E0);
    EXPECT_EQ(Px(9, 11), 0x07E0);
    EXPECT_EQ(Px(22, 11), 0);
    EXPECT_TRUE(GuardsHold(0));
}

TEST(GfxClipPolygonTest, ClipsClosesAndCounts) {
    std::vector<int32_t> out(kPolyClipWords);
    const int32_t inside[] = {1, 1, 5, 1, 5, 5};
    // The count includes the first point repeated at the end, hence 4 for a triangle.
    EXPECT_EQ(GfxClipPolygon(0, 0, 10, 10, 3, inside, kPolyClipWords, out.data()), 4);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 8),
              (std::vector<int32_t>{1, 1, 5, 1, 5, 5, 1, 1}));
    const int32_t half[] = {-10, 0, 10, 0, 10, 4, -10, 4};
    EXPECT_EQ(GfxClipPolygon(0, 0, 10, 10, 4, half, kPolyClipWords, out.data()), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_GE(out[2 * i], 0);
    const int32_t outside[] = {-10, 0, -5, 0, -5, 4};
    // Wholly outside gives 1, refused input 0, so a nonzero result does not mean there is
    // something to draw.
    EXPECT_EQ(GfxClipPolygon(0, 0, 10, 10, 3, outside, kPolyClipWords, out.data()), 1);
    EXPECT_EQ(GfxClipPolygon(0, 0, 10, 10, 2, inside, kPolyClipWords, out.data()), 0);
    // Capacity counts words, two a point; 11 are refused although the closed triangle fills only
    // 8.
    EXPECT_EQ(GfxClipPolygon(0, 0, 10, 10, 3, inside, 11, out.data()), 0);
    // A diamond around the whole rectangle leaves the rectangle; its first pass already
    // needs more room than four points.
    const int32_t big[] = {-100, 5, 5, -100, 110, 5, 5, 110};
    EXPECT_EQ(GfxClipPolygon(0, 0, 10, 10, 4, big, 16, out.data()), 0);
    ASSERT_EQ(GfxClipPolygon(0, 0, 10, 10, 4, big, 64, out.data()), 5);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_TRUE(out[i] == 0 || out[i] == 10) << i;
}

} // namespace test_gfx_polygon
