// The raster pen: widths, clip and per-row widths; the RGB565 colour arithmetic on the worked
// examples; round brush grids and stamping.
#include "gfx/gfx_pen.h"
#include "render/raster/rgb565.h"
#include "render/raster/round_brush.h"
#include "render/view/view_transform.h"
#include "tests/render/raster_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test_raster_pen {

using PenTest = RasterTest;

// Even widths are raised to the next odd one, so 4 becomes 5 and 6 becomes 7. The outline is half
// of what the outer width, rounded the same way, has beyond the line: 9 over 5 gives 2, 6 counts
// as 7 and gives 1, and an outer width of 3 under a line of 5 gives 0, not a negative value.
TEST_F(PenTest, WidthsAndOutlines) {
    struct Case {
        int32_t width, outer;
        uint16_t lineWidth;
        int16_t outline;
    } cases[] = {
        {4, 0, 5, 0}, {1, 0, 1, 0}, {5, 9, 5, 2}, {5, 6, 5, 1}, {5, 3, 5, 0}, {6, 6, 7, 0},
    };
    for (const Case& c : cases) {
        SetPenFromStyle(ctx_, 1, c.width, 0, 2, c.outer);
        EXPECT_EQ(ctx_->pen.lineWidth, c.lineWidth) << c.width << "/" << c.outer;
        EXPECT_EQ(ctx_->pen.outlineWidth, c.outline) << c.width << "/" << c.outer;
    }
    // No outline colour: the pen says so.
    SetPenRgb(ctx_, 0x00FF00, 3, 0, -1, 0);
    // 0xFFFF marks an absent outline, here asked for with colour -1.
    EXPECT_EQ(ctx_->pen.outlineColour, 0xFFFF);
    EXPECT_EQ(ctx_->pen.lineColour, 0x07E0);
}

TEST_F(PenTest, ClipIsInclusiveAndCutToTheRaster) {
    // Before any clip the start-up clip holds.
    EXPECT_EQ(ctx_->pen.clipLeft, 0);
    EXPECT_EQ(ctx_->pen.clipTop, 0);
    EXPECT_EQ(ctx_->pen.clipRight, 240);
    EXPECT_EQ(ctx_->pen.clipBottom, 320);
    // The raster size has to be set before the clips, because each one is cut against it: 700 +
    // 300 - 1 = 999 ends at 799.
    SetRasterSize(ctx_, 800, 480);
    struct Case {
        int32_t left, top, width, height;
        int32_t clip[4];
    } cases[] = {
        {0, 0, 800, 480, {0, 0, 799, 479}},
        {-5, -7, 100, 50, {0, 0, 99, 49}}, // the origin is raised, the extent kept
        {700, 400, 300, 300, {700, 400, 799, 479}},
        {10, 20, 1, 1, {10, 20, 10, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetRasterClip(ctx_, c.left, c.top, c.width, c.height), 1);
        const int32_t got[4] = {ctx_->pen.clipLeft, ctx_->pen.clipTop, ctx_->pen.clipRight,
                                ctx_->pen.clipBottom};
        // Comparing bytes works because both arrays are four int32_t without padding.
        EXPECT_EQ(std::memcmp(got, c.clip, sizeof got), 0)
            << c.left << "," << c.top << " " << got[0] << "," << got[1] << "," << got[2] << ","
            << got[3];
    }
}

TEST_F(PenTest, RowWidthsOfTheBirdsEyeView) {
    ViewTransform view{};
    view.mode = VIEW_BIRDS_EYE;
    view.screenRect[0] = 0;
    view.screenRect[1] = 0;
    view.screenRect[2] = 799;
    view.screenRect[3] = 479;
    // The width 9 grows by 6 for kind 0, so the ramp heads for 15. The last row stops just short
    // of it and truncation leaves 14; with kind 1 it heads for 13 and ends at 12.
    SetPenRowWidths(ctx_, &view, 9, 0);
    EXPECT_EQ(ctx_->pen.useRowWidths, 1);
    EXPECT_EQ(ctx_->pen.rowWidths[0], 1);    // the ramp's 0 raised to 1
    EXPECT_EQ(ctx_->pen.rowWidths[479], 14); // w = 15, truncated
    for (int32_t i = 1; i < 480; ++i)
        EXPECT_GE(ctx_->pen.rowWidths[i], ctx_->pen.rowWidths[i - 1]) << i;
    // Kind 1 adds 4, not 6.
    SetPenRowWidths(ctx_, &view, 9, 1);
    EXPECT_EQ(ctx_->pen.rowWidths[479], 12);
    // A surface taller than the tables fills them to their last row and no further; rows above
    // the rectangle's top get 1.
    std::vector<uint8_t> after(sizeof ctx_->pen.ringMap);
    // The snapshot of ringMap is taken before the oversized call, so a write that runs over into
    // it shows up in the comparison below.
    std::memcpy(after.data(), ctx_->pen.ringMap, after.size());
    view.screenRect[1] = 100;
    view.screenRect[3] = 5000;
    SetPenRowWidths(ctx_, &view, 9, 0);
    EXPECT_EQ(ctx_->pen.rowWidths[99], 1);
    // The ramp is scaled to the table's last row and not to the rectangle's bottom. Stretched down
    // to row 5000 it would have reached only about 15 * 923 / 4900, or 2, here.
    EXPECT_GE(ctx_->pen.rowWidths[PEN_ROWS - 1], 13);
    EXPECT_EQ(std::memcmp(after.data(), ctx_->pen.ringMap, after.size()), 0);
    // Flat views: one width everywhere, row widths off.
    view.mode = VIEW_NORTH_UP;
    SetPenRowWidths(ctx_, &view, 7, 0);
    EXPECT_EQ(ctx_->pen.useRowWidths, 0);
    // The table is still filled for a flat view, although useRowWidths tells the drawing not to
    // use it.
    EXPECT_EQ(ctx_->pen.rowWidths[PEN_ROWS - 1], 7);

    SetPenWidthRamp(ctx_, 9, 3, 100);
    EXPECT_EQ(ctx_->pen.useRowWidths, 1);
    EXPECT_EQ(ctx_->pen.rowWidths[0], 3);
    // Row 99 of 100 gets 3 + 99 * 6 / 100 = 8.94, cut to 8, so the near width 9 is approached but
    // not reached.
    EXPECT_EQ(ctx_->pen.rowWidths[99], 8);
    SetPenWidthRamp(ctx_, 3, 9, 100); // far wider than near: no ramp
    EXPECT_EQ(ctx_->pen.useRowWidths, 0);
    SetPenWidthRamp(ctx_, 9, 3, 5000); // never past the table
    // Unlike the bird's-eye rows, this ramp keeps the full 5000 rows as its divisor: 21138 / 5000
    // gives 4 in the last row.
    EXPECT_EQ(ctx_->pen.rowWidths[PEN_ROWS - 1], uint8_t((3 * 5000 + 1023 * 6) / 5000));
}

TEST_F(PenTest, SurfacePenColoursAreNeverEqual) {
    // When both colours are equal the line colour is moved to a neighbouring value, while the fill
    // keeps its own. Colour 1 moves up to 2 and not down to 0; 5 moves to 4. The mask 0xF7FFFF
    // clears bit 19 of both.
    struct Case {
        uint32_t colour, second, line;
    } cases[] = {{1, 1, 2}, {5, 5, 4}, {0, 0, 1}, {0x123456, 0x654321, 0x654321 & 0xF7FFFF}};
    for (const Case& c : cases) {
        SetSurfacePenColours(ctx_, 1, c.colour, c.second, 3);
        EXPECT_EQ(g_SurfacePens[1].lineColor, c.line) << c.colour;
        EXPECT_EQ(g_SurfacePens[1].fillColor, c.colour & 0xF7FFFF) << c.colour;
    }
}

TEST(Rgb565, WorkedExamples) {
    EXPECT_EQ(ShadeRgb565(0xFFFF, 50), 0xFFFF);
    // The amount is added on the 8-bit scale: each channel of 0x8410 is 128, plus 50 is 178, which
    // packs to 22, 44, 22. White above saturates instead of wrapping.
    EXPECT_EQ(ShadeRgb565(0x8410, 50), 0xB596);
    EXPECT_EQ(ShadeByDistance(0x8410, 3, 0), 0x8410);
    EXPECT_EQ(ShadeByDistance(0x8410, 0, 2), ShadeRgb565(0x8410, -60));
    EXPECT_EQ(ShadeLight(0x8410), ShadeRgb565(0x8410, 50));
    EXPECT_EQ(ShadeDark(0x8410), ShadeRgb565(0x8410, -30));
    EXPECT_EQ(ShadeBlack(0x8410), 0);
    EXPECT_EQ(MixRgb565(0x8411, 0x1234, 0), 0x8411); // a, re-packed
    EXPECT_EQ(MixRgb565(0x8410, 0x1234, 128), 0x1234);
    // The weight belongs to the second colour and runs to 128. Half of 31 truncates to 15 in red
    // and in blue.
    EXPECT_EQ(MixRgb565(0xF800, 0x001F, 64), 0x780F);
    // Here the weight belongs to the first colour and runs to 1024, the reverse of MixRgb565. The
    // result also has its lowest bit set, so even a full weight turns 0x8410 into 0x8411.
    EXPECT_EQ(BlendRgb565(0x8410, 0x1234, 1024), 0x8411);
    EXPECT_EQ(BlendRgb565(0x8410, 0x1234, 0), 0x1235);
    EXPECT_EQ(BlendRgb565(0xF800, 0x001F, 512), 0x780F);
    EXPECT_EQ(BlendRgb565Fast(0xF800, 0x001F, 512), 0x780F);
    EXPECT_EQ(BlendRgb565Fast(0xF800, 0x0010, 0), 0x0011);
    EXPECT_EQ(BlendRgb565Fast(0xF800, 0x0010, 1024), 0xF801);
    // Palette words 0x00BBGGRR.
    EXPECT_EQ(PaletteToRgb565(0xE9EFF2), 0xF77D); // #F2EFE9
    EXPECT_EQ(PaletteToRgb565(0x0000FF), 0xF800);
    EXPECT_EQ(PaletteToRgb565(0xFF0000), 0x001F);
    EXPECT_EQ(PaletteToRgb565(0x00FF00), 0x07E0);
}

using BrushTest = RasterTest;

TEST_F(BrushTest, GridsOfRadiusOneAndTwo) {
    // A grid has 2 * radius + 3 cells a side, which leaves a border of zeros around the brush.
    const uint8_t one[5][5] = {{0, 0, 0, 0, 0},
                               {0, 0, 129, 0, 0},
                               {0, 129, 1, 129, 0},
                               {0, 0, 129, 0, 0},
                               {0, 0, 0, 0, 0}};
    const uint8_t* grid = RoundBrushGrid(ctx_, 1);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(std::memcmp(grid, one, sizeof one), 0);
    grid = RoundBrushGrid(ctx_, 2);
    ASSERT_NE(grid, nullptr);
    const uint8_t middle[7] = {0, 129, 1, 1, 1, 129, 0};
    const uint8_t above[7] = {0, 92, 35, 1, 35, 92, 0};
    // The centre row of a grid is radius + 1, so row 3 of the seven-cell rows here.
    EXPECT_EQ(std::memcmp(grid + 3 * 7, middle, 7), 0);
    EXPECT_EQ(std::memcmp(grid + 2 * 7, above, 7), 0);
    EXPECT_EQ(std::memcmp(grid + 4 * 7, above, 7), 0); // symmetric
    // Radii 1 to 40 have a grid; either side of that range the answer is null.
    EXPECT_EQ(RoundBrushGrid(ctx_, 0), nullptr);
    EXPECT_EQ(RoundBrushGrid(ctx_, 41), nullptr);
    EXPECT_NE(RoundBrushGrid(ctx_, 40), nullptr);
}

TEST_F(BrushTest, StampingLayersMarksAndClip) {
    const uint16_t mark = uint16_t(LINE - 2);
    struct Case {
        int32_t outline;
        // The reach is not simply radius plus outline: at radius 3 an outline of 2 still ends at
        // 3, and an outline of 1 changes nothing on the axis but the centre.
        int32_t touchedAt; // farthest axis distance from the centre that changed
    } cases[] = {{0, 3}, {1, 0}, {2, 3}, {3, 4}};
    for (const Case& c : cases) {
        Raster(24, 24);
        Pen(c.outline);
        EXPECT_EQ(StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, 12, 12, 3), 0);
        EXPECT_EQ(Px(12, 12), mark) << c.outline;
        int32_t farthest = 0;
        for (int32_t d = 1; d < 8; ++d)
            if (Px(12 + d, 12) != BG) farthest = d;
        EXPECT_EQ(farthest, c.touchedAt) << "outline " << c.outline;
        if (c.outline != 1) {
            EXPECT_EQ(Px(13, 12), LINE) << c.outline;
        }
        // The next segment at the same point only turns the mark back.
        const std::vector<uint16_t> before = pixels_;
        StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, 12, 12, 3);
        EXPECT_EQ(Px(12, 12), LINE);
        // The centre is put back to the mark so that the comparison covers all the other pixels,
        // which the second stamp must leave alone.
        pixels_[12 * 24 + 12] = before[12 * 24 + 12];
        EXPECT_EQ(pixels_, before) << c.outline;
    }

    Raster(24, 24);
    Pen(2);
    // The limit of 40 applies to radius plus outline, so 38 + 2 just fits.
    EXPECT_EQ(StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, 12, 12, 38), 0);
    EXPECT_EQ(StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, 12, 12, 39), -1); // 41
    // Radius 0 is refused on its own account, even though the outline would bring the sum to 2.
    EXPECT_EQ(StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, 12, 12, 0), -1);

    // Partly outside the clip: only the visible cells.
    Raster(24, 24);
    Pen(2);
    SetRasterClip(ctx_, 6, 6, 12, 12);
    // The centre sits on the clip's lower left corner, so only about a quarter of the brush can
    // show. The next stamp, around the raster's origin, also covers negative coordinates.
    StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, 6, 17, 5);
    StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, 0, 0, 5);
    int32_t outside = 0, inside = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            const bool in = x >= 6 && x <= 17 && y >= 6 && y <= 17;
            (in ? inside : outside) += Px(x, y) != BG;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 10);
}

// Checked by eye once: brushes of radius 1 to 5 without outline (top row) and with an outline
// of 2 (bottom row).
TEST_F(BrushTest, GoldenImage) {
    Raster(56, 26);
    for (int32_t outline : {0, 2}) {
        Pen(outline);
        const int32_t y = outline == 0 ? 6 : 19;
        int32_t x = 3;
        for (int32_t r = 1; r <= 5; ++r) {
            StampRoundBrush(ctx_, pixels_.data(), EDGE, LINE, x, y, r);
            // The step of 2r + 5 keeps three free columns between one radius and the next larger
            // one, outlines not counted.
            x += 2 * r + 5;
        }
    }
    EXPECT_EQ(Golden("round_brushes"), "");
}

} // namespace test_raster_pen
