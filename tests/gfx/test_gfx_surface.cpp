/*
 * Checks colour conversion, blending and the operations on surfaces: filling, copying, clipping,
 * colour keys and scaling. The colour tests call plain functions; the others run on a fixture that
 * supplies a context, by default with surfaces of 32 x 24 pixels. The usual pattern is to clear a
 * surface to a known value, run one operation, then count the pixels that still hold that value.
 * Guard pixels around the visible area are checked as well, so a write outside the surface is
 * noticed even when the picture looks right.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_surface.h"

namespace test_gfx_surface {

// Colour words keep red in the low byte and blue in the third. For 0x00102030, red 0x30 >> 3 = 6,
// green 0x20 >> 2 = 8 and blue 0x10 >> 3 = 2, which gives 0x3000 + 0x0100 + 0x0002 = 0x3102.
TEST(GfxColor, ColourWordsBecomeRgb565) {
    struct Case {
        uint32_t color;
        uint16_t pixel;
    } cases[] = {
        {0x000000FF, 0xF800}, // red byte lands in bits 11-15
        {0x0000FF00, 0x07E0}, {0x00FF0000, 0x001F},
        {0x00FFFFFF, 0xFFFF}, {0xFF0000FF, 0xF800}, // the alpha byte plays no part
        {0x00102030, 0x3102},                       // red 0x30, green 0x20, blue 0x10
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorToRgb565(c.color), c.pixel) << std::hex << c.color;
    EXPECT_EQ(RgbToRgb565(0x30, 0x20, 0x10), 0x3102);
    EXPECT_EQ(RgbToRgb565(255, 255, 255), 0xFFFF);
}

// The weight runs from 0 (all p) to 32 (all q). At 16, black and white give 31 / 2 = 15 for red
// and blue and 63 / 2 = 31 for green, which packs to 0x7BEF.
TEST(GfxColor, BlendOnTheSpreadForm) {
    struct Case {
        uint16_t p, q;
        uint32_t w;
        uint16_t out;
    } cases[] = {
        {0x0000, 0xFFFF, 0, 0x0000},  {0x0000, 0xFFFF, 32, 0xFFFF},
        {0x0000, 0xFFFF, 16, 0x7BEF}, // each channel halfway, rounded down
        {0xFFFF, 0x0000, 16, 0x7BEF}, // the borrows cancel: the same halfway point
        {0x0000, 0xF800, 16, 0x7800}, {0x1234, 0x1234, 20, 0x1234},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendRgb565(c.p, c.q, c.w), c.out) << std::hex << c.p << " " << c.q << " " << c.w;
    }
    // Alpha 0xFF has to reach the full weight of 32, or a blend would keep a trace of the
    // background. ColorIsOpaque reads the same byte the other way round: there 0 means opaque.
    EXPECT_EQ(ColorAlphaWeight(0x80000000u), 16u);
    EXPECT_EQ(ColorAlphaWeight(0xFF000000u), 32u);
    EXPECT_TRUE(ColorIsOpaque(0x00FFFFFF));
    EXPECT_FALSE(ColorIsOpaque(0x01FFFFFF));
}

using GfxSurface = GfxFixture;

// A full turn has 1440 steps of a quarter degree, scaled by 1024 and cut toward zero: sin(1
// degree) * 1024 = 17.87 is stored as 17 at index 4, and index 1439 holds -4, not -5.
TEST_F(GfxSurface, TrigTablesMatchTheShippedValues) {
    struct Case {
        int32_t i, sine;
    } sines[] = {{0, 0}, {1, 4}, {4, 17}, {360, 1024}, {720, 0}, {1080, -1024}, {1439, -4}};
    for (const Case& c : sines)
        EXPECT_EQ(g_GfxContext->sine[c.i], c.sine) << c.i;
    Case cosines[] = {{0, 1024}, {1, 1023}, {360, 0}, {720, -1024}, {1439, 1023}};
    for (const Case& c : cosines)
        EXPECT_EQ(g_GfxContext->cosine[c.i], c.sine) << c.i;
}

TEST_F(GfxSurface, SurfaceRectsOnTheLargeScreen) {
    MakeContext(800, 480);
    int16_t r[4];
    GfxGetSurfaceRect(r, 1);
    // Right and bottom are inclusive, so 1599 x 959 means a surface of 1600 x 960, twice the
    // screen each way. A surface without pixels reports -1 for both.
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), (std::vector<int16_t>{0, 0, 1599, 959}));
    GfxGetSurfaceRect(r, 0);
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), (std::vector<int16_t>{0, 0, 799, 479}));
    GfxGetSurfaceRect(r, 4);
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), (std::vector<int16_t>{0, 0, -1, -1}));
    EXPECT_EQ(g_GfxContext->slots[2].firstPixel, 1600);
    EXPECT_EQ(GfxSurfaceBits(2), g_GfxContext->slots[2].pixels + 1600);
}

TEST_F(GfxSurface, LayerCodeChoosesTheSurfaces) {
    // Each character of the code belongs to one surface, counted from 1; here only the second is
    // not 0, so only surface 2 exists.
    MakeContext(32, 24, "0100");
    EXPECT_EQ(GfxSurfaceBits(1), nullptr);
    EXPECT_NE(GfxSurfaceBits(2), nullptr);
    EXPECT_EQ(GfxSurfaceBits(3), nullptr);
    EXPECT_EQ(GfxSurfaceBits(4), nullptr);
    GfxFillSurface(255, 0, 0, 1); // nothing to draw on: must not crash
    EXPECT_EQ(GfxSurfaceBits(0), nullptr);
    EXPECT_EQ(GfxSurfaceBits(5), nullptr);
    // Texts that are not four characters long leave the code as it was.
    GfxSetLayerCode("210");
    EXPECT_STREQ(GfxGetLayerCode(), "0100");
    GfxSetLayerCode("21100");
    EXPECT_STREQ(GfxGetLayerCode(), "0100");
    GfxSetLayerCode("0011");
    EXPECT_STREQ(GfxGetLayerCode(), "0011");
}

TEST_F(GfxSurface, NothingHappensWithoutAContext) {
    GfxDestroyContext();
    EXPECT_EQ(GfxSurfaceBits(2), nullptr);
    GfxFillSurface(1, 2, 3, 2);
    int16_t r[4] = {7, 7, 7, 7};
    GfxGetSurfaceRect(r, 2);
    // Without a context the caller's array stays unwritten, unlike a missing surface in a live
    // context, which yields 0, 0, -1, -1.
    EXPECT_EQ(r[2], 7);
    uint16_t block[4] = {};
    GfxBlitPixels(0, 0, 2, 2, block, -1, 2);
    GfxBlit(2, 0, 0, 4, 4, 0, 0, 3);
    GfxPresent(2, 0);
}

TEST_F(GfxSurface, FillWritesEveryVisiblePixelAndNoGuard) {
    Clear(0x1111);
    GfxFillSurface(0xFF, 0x80, 0x00, 2);
    EXPECT_EQ(Count(RgbToRgb565(0xFF, 0x80, 0)), 32 * 24);
    EXPECT_TRUE(GuardsHold(0x1111));
}

TEST_F(GfxSurface, BlitCopiesAndClips) {
    Clear(0, 2);
    Clear(0, 3);
    // Each pixel holds its own position, y * 32 + x, so a copied value tells which source pixel it
    // came from.
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 32; ++x)
            SurfaceRow(&g_GfxContext->slots[2], y)[x] = y * 32 + x;
    }
    GfxBlit(2, 4, 5, 3, 2, 10, 11, 3);
    EXPECT_EQ(Px(10, 11, 3), 5 * 32 + 4);
    EXPECT_EQ(Px(12, 12, 3), 6 * 32 + 6);
    EXPECT_EQ(Count(0, 3), 32 * 24 - 6);
    // Target column at the right edge or left of it: nothing.
    Clear(0, 3);
    // A target column of -1 draws nothing at all; GfxBlit does not cut on the left as
    // GfxBlitPixels does below.
    GfxBlit(2, 0, 0, 4, 4, 32, 0, 3);
    GfxBlit(2, 0, 0, 4, 4, -1, 0, 3);
    GfxBlit(2, 0, 0, 4, 4, 0, 24, 3);
    EXPECT_EQ(Count(0, 3), 32 * 24);
    // Rows and columns beyond either surface are cut, the source's too.
    GfxBlit(2, 30, 20, 100, 100, 0, 0, 3);
    // From (30, 20) the source has only 2 columns and 4 rows left, so 8 pixels are written, the
    // last from (31, 23).
    EXPECT_EQ(Count(0, 3), 32 * 24 - 2 * 4);
    EXPECT_EQ(Px(1, 3, 3), 23 * 32 + 31);
    EXPECT_TRUE(GuardsHold(0, 3));
}

TEST_F(GfxSurface, BlitWithinOneSurfaceIsOverlapSafe) {
    uint16_t* row = SurfaceRow(&g_GfxContext->slots[2], 0);
    for (int32_t x = 0; x < 32; ++x)
        row[x] = x;
    // Source 0..9 and target 2..11 overlap. A plain copy from left to right would overwrite
    // columns 2 and 3 before reading them and repeat 0, 1 along the row.
    GfxBlit(2, 0, 0, 10, 1, 2, 0, 2);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(row[x + 2], x);
}

TEST_F(GfxSurface, BlitPixelsClipsAtEveryEdge) {
    uint16_t block[3 * 10];
    for (int32_t i = 0; i < 30; ++i)
        block[i] = 100 + i;
    Clear(0);
    // Three of the ten columns fall off the left edge, leaving 7 * 3 = 21 pixels. The last block
    // entry, 100 + 29 = 129, lands on (6, 2).
    GfxBlitPixels(-3, 0, 10, 3, block, -1, 2);
    EXPECT_EQ(Px(0, 0), 103); // block column 3 lands on column 0
    EXPECT_EQ(Px(6, 2), 129);
    EXPECT_EQ(Px(7, 0), 0);
    EXPECT_EQ(Count(0), 32 * 24 - 21);
    struct Case {
        // At (28, 22) four columns and two rows remain; at (-9, -2) only the block's bottom right
        // pixel is still on the surface.
        int32_t x, y, written;
    } cases[] = {{28, 22, 4 * 2}, {-10, 0, 0}, {0, -3, 0}, {32, 0, 0}, {0, 24, 0}, {-9, -2, 1}};
    for (const Case& c : cases) {
        Clear(0);
        GfxBlitPixels(c.x, c.y, 10, 3, block, -1, 2);
        EXPECT_EQ(32 * 24 - Count(0), c.written) << c.x << "," << c.y;
        EXPECT_TRUE(GuardsHold(0));
    }
}

TEST_F(GfxSurface, ColourKeyIsComparedAfterConversion) {
    // Magenta converts to 0xF81F. The key 0xFA03FC gives the same pixel, as 0xFC >> 3 = 31, 0x03
    // >> 2 = 0 and 0xFA >> 3 = 31.
    const uint16_t magenta = ColorToRgb565(0xFF00FF);
    const uint16_t block[4] = {0x1234, magenta, magenta, 0x0001};
    Clear(0x0FF0);
    // A colour word that is not the key itself but converts to the same pixel.
    GfxBlitPixels(0, 0, 4, 1, block, 0xFA03FC, 2);
    EXPECT_EQ(Px(0, 0), 0x1234);
    EXPECT_EQ(Px(1, 0), 0x0FF0);
    EXPECT_EQ(Px(2, 0), 0x0FF0);
    EXPECT_EQ(Px(3, 0), 0x0001);
    // A key of -1 means no key, so the magenta pixels are copied too.
    GfxBlitPixels(0, 1, 4, 1, block, -1, 2);
    EXPECT_EQ(Px(1, 1), magenta);
}

TEST_F(GfxSurface, ScaleTakesNearestPixels) {
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 32; ++x)
            SurfaceRow(&g_GfxContext->slots[2], y)[x] = y * 32 + x;
    }
    std::vector<uint16_t> out(16 * 12, 0xEEEE);
    // Halving 32 x 24 takes every second pixel: target (15, 11) comes from source (30, 22).
    GfxScaleSurface(2, 16, 12, out.data());
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[16 + 1], 2 * 32 + 2);
    EXPECT_EQ(out[11 * 16 + 15], 22 * 32 + 30);
    // A target far smaller than 1% of the source draws nothing rather than dividing by zero.
    MakeContext(800, 480);
    uint16_t tiny[4] = {9, 9, 9, 9};
    GfxScaleSurface(2, 2, 2, tiny);
    EXPECT_EQ(tiny[0], 9);
}

} // namespace test_gfx_surface
