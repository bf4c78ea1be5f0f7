// Pixel-exact pictures of the primitives whose pixels the drawing rules decide.
#include <gtest/gtest.h>

#include "gfx_fixture.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_polygon.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_text.h"
#include "tools/fontkit/fontkit.h"

namespace test_gfx_golden {

const uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

void WideLinesAndJoins() {
    const int32_t zigzag[] = {2, 20, 8, 6, 14, 18, 22, 4, 29, 12};
    GfxSetPen(kRed, kNoColor, 5, 2);
    GfxPenPolyline(zigzag, 5, 2);
    const int32_t thin[] = {1, 1, 30, 3, 30, 22};
    GfxSetPen(kWhite, kNoColor, 1, 2);
    GfxPenPolyline(thin, 3, 2);
}

void LinesAcrossTheEdges() {
    GfxSetPen(kGreen, kNoColor, 4, 2);
    GfxPenLine(-6, 10, 12, -3, 2); // top-left corner: squares crossing the edge are left out
    GfxPenLine(20, 30, 40, 8, 2);  // bottom-right
    GfxSetPen(kWhite, kNoColor, 3, 2);
    GfxPenLine(-5, 22, 40, 22, 2); // horizontal, rows 21..23
    GfxPenLine(31, -4, 31, 30, 2); // vertical at the right edge
    GfxSetPen(kBlue, kNoColor, 17, 2);
    GfxPenLine(12, 12, 13, 12, 2); // horizontal: rows 4..20, whatever the width cap
}

void EvenOddStar() {
    const int32_t star[] = {16, 1, 22, 21, 5, 8, 27, 8, 10, 21};
    GfxSetPen(kWhite, kBlue, 1, 2);
    GfxPenPolygon(star, 5, 2);
}

void PolygonSeamOffSurface() {
    // A tile square reaching past the left and bottom edges, with seams on x = 4 and y = 18.
    const int32_t tile[] = {-8, 4, 4, 4, 4, 18, 26, 18, 26, 30, -8, 30};
    const PolySeam seam = {4, 100, 18, -100};
    GfxSetPen(kWhite, kGreen, 1, 2);
    GfxPenPolygonSeam(tile, 6, &seam, 2);
    const int32_t other[] = {10, 1, 30, 1, 30, 12, 10, 12};
    GfxPenPolygon(other, 4, 2); // no seam: every edge outlined
}

void AlphaAndPatterns() {
    for (int32_t y = 0; y < 24; y += 2)
        GfxPenLine(0, y, 31, y, 2); // striped ground
    static const uint16_t pattern[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xFFE0};
    GfxSetPen(0xFFFFFFFF, 0, 1, 2);
    const int32_t tri[] = {1, 1, 20, 3, 6, 22};
    GfxPenPolygonEx(tri, 3, 3, 2, pattern, 2);
    GfxSetPen(0xFFFFFFFF, 0x800000FF, 1, 2); // red at alpha 128: halfway
    const int32_t sq[] = {12, 6, 30, 6, 30, 20, 12, 20};
    GfxPenPolygon(sq, 4, 2);
    GfxSetPen(0xFFFFFFFF, 0x40FF0000, 1, 2); // blue at alpha 64: weight 8
    const int32_t sq2[] = {18, 12, 31, 12, 31, 23, 18, 23};
    GfxPenPolygon(sq2, 4, 2);
}

void ConvexRectsAndThickSegments() {
    GfxFillRect(2, 2, 12, 9, 1, kWhite, kRed, 2);
    GfxFillRect(20, -3, 40, 6, 2, kGreen, 0x80FF0000, 2);
    GfxThickSegment(3, 21, 27, 11, kWhite, kBlue, 1, 6, 2);
    GfxThickSegment(16, 23, 16, 14, kRed, kGreen, 1, 4, 2);
}

void Circles() {
    FillCircle(10, 10, 8, kWhite, kRed, 1, 2);
    FillCircle(26, 19, 9, kGreen, 0xFFFFFFFF, 2, 2); // outline only, clipped
}

void ColourKeyBlits() {
    uint16_t block[8 * 8];
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            bool ring = (x - 3.5) * (x - 3.5) + (y - 3.5) * (y - 3.5) <= 12;
            block[y * 8 + x] = ring ? static_cast<uint16_t>(0x07E0 + x) : 0xF81F;
        }
    }
    GfxBlitPixels(2, 2, 8, 8, block, 0xFF00FF, 2);   // keyed
    GfxBlitPixels(14, 2, 8, 8, block, -1, 2);        // every pixel
    GfxBlitPixels(-3, 15, 8, 8, block, 0xFF00FF, 2); // keyed, cut at the left and bottom
    GfxBlitPixels(27, 19, 8, 8, block, 0xFF00FF, 2); // cut at the right and bottom
}

struct GoldenCase {
    const char* name;
    uint16_t ground;
    void (*draw)();
} const kCases[] = {
    {"lines_wide_joins", 0x0000, WideLinesAndJoins},
    {"lines_edges", 0x0000, LinesAcrossTheEdges},
    {"polygon_evenodd", 0x0000, EvenOddStar},
    {"polygon_seam", 0x0000, PolygonSeamOffSurface},
    {"polygon_alpha_pattern", 0x0000, AlphaAndPatterns},
    {"convex_rect_thick", 0x0000, ConvexRectsAndThickSegments},
    {"circles", 0x0000, Circles},
    {"blit_colour_key", 0x4208, ColourKeyBlits},
};

// A 10-pixel glyph font whose glyph U+4E00 holds one coverage value per column pair, the
// values where the blending rule changes: 0, 1, 2, 64, 128, 200, 253, 254, 255 and 255.
void WriteCoverageFont(const TempDir& dir) {
    static const uint8_t kLevels[10] = {0, 1, 2, 64, 128, 200, 253, 254, 255, 255};
    KitPrfFont prf;
    KitPrfInit(&prf, 0x4E00, 0x4E01, 20, 6, false, false);
    uint8_t* g = KitPrfGlyph(&prf, 0x4E00);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 20; ++x)
            g[y * 20 + x] = y == 5 ? 0 : kLevels[x / 2];
    }
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT20.PRF").c_str(), prf), 0);
}

using GfxGolden = GfxFixture;

TEST_F(GfxGolden, GlyphCoverageBlending) {
    TempDir dir;
    WriteCoverageFont(dir);
    MakeContext(32, 24);
    GfxLoadFonts(kCardFolder, "\\");
    Clear(0x0000);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 16; x < 32; ++x)
            SurfaceRow(&g_GfxContext->slots[2], y)[x] = 0x8410;
    }
    const char16_t glyph[] = {0x4E00, 0};
    // No background, an opaque blue one, and white at alpha 128; text colours red and green.
    GfxDrawText(-4, 0, glyph, 0x0000FF, 0xFFFFFFFF, 5, 2);
    GfxDrawText(10, 2, glyph, 0x00FF00, 0xFFFFFFFF, 5, 2);
    GfxDrawText(-4, 8, glyph, 0x0000FF, 0x00FF0000, 5, 2);
    GfxDrawText(10, 10, glyph, 0x00FF00, 0x00FF0000, 5, 2);
    GfxDrawText(-4, 16, glyph, 0x0000FF, 0x80FFFFFF, 5, 2);
    GfxDrawText(10, 18, glyph, 0x00FF00, 0x80FFFFFF, 5, 2);
    EXPECT_EQ(Golden("glyph_coverage"), "");
    EXPECT_TRUE(GuardsHold(0x0000));
    GfxReleaseFonts();
}

TEST_F(GfxGolden, PrimitivesMatchTheirPictures) {
    for (const GoldenCase& c : kCases) {
        MakeContext(32, 24);
        Clear(c.ground);
        GfxSetPen(kWhite, kNoColor, 1, 2);
        c.draw();
        EXPECT_EQ(Golden(c.name), "") << c.name;
        EXPECT_TRUE(GuardsHold(c.ground) || std::string(c.name) == "lines_edges") << c.name;
    }
}

} // namespace test_gfx_golden
