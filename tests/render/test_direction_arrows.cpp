// Direction arrows: the unit vector, the head's polygon against vertices worked out by hand,
// placement along segments against the spacing rule, sizes from the row widths of the
// bird's-eye view, arrows on a wide polyline, and a golden image.
#include "gfx/gfx_polygon.h"
#include "mapdb/geom_int.h"
#include "render/raster/direction_arrows.h"
#include "render/raster/quad_pen.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_direction_arrows {

constexpr uint16_t INK = 0x0000; // the surface pen's black

class ArrowTest : public SurfaceTest {
protected:
    void Canvas(int32_t w, int32_t h) {
        Surface(w, h);
        GfxSetPen(0x000000, 0x000000, 1, SURFACE);
    }
};

TEST_F(ArrowTest, UnitVector) {
    struct Case {
        int32_t x0, y0, x1, y1, uy, ux;
    } cases[] = {
        {0, 0, 100, 0, 0, 1024},
        {0, 0, -100, 0, 0, -1024},
        {0, 0, 0, 100, 1024, 0},
        {0, 100, 0, 0, -1024, 0}, // straight up points up
        {0, 0, 100, 100, SinDeg(45), CosDeg(45)},
        {0, 0, 100, 101, SinDeg(45), CosDeg(45)}, // within 1 of the diagonal: 45
        {0, 0, -100, 50, SinDeg(26), -CosDeg(26)},
        {10, 10, 0, -90, -SinDeg(84), -CosDeg(84)},
        {0, 0, 1, 60000, 1024, 0}, // beyond the tangent table: 90
    };
    Canvas(16, 16);
    for (const Case& c : cases) {
        int32_t uy = 0, ux = 0;
        DirectionUnitVector(ctx_, c.x0, c.y0, c.x1, c.y1, &uy, &ux);
        EXPECT_EQ(uy, c.uy) << c.x1 << "," << c.y1;
        EXPECT_EQ(ux, c.ux) << c.x1 << "," << c.y1;
    }
}

// The heads' vertices worked out by hand from the rule: tip `length` ahead, base corners half
// the size to either side, notch a quarter of the way to the tip.
TEST_F(ArrowTest, HeadPolygon) {
    struct Case {
        int32_t size, length, uy, ux;
        int32_t polygon[10]; // tip, left, notch, right, tip, from the base (30, 20)
    } cases[] = {
        {7, 14, 0, 1024, {44, 20, 30, 24, 34, 20, 30, 16, 44, 20}},
        {7, 14, -1024, 0, {30, 6, 34, 20, 30, 17, 26, 20, 30, 6}},
        {3, 6, 0, -1024, {20, 20, 30, 17, 28, 20, 30, 23, 20, 20}}, // small: length 10, size 5
    };
    for (const Case& c : cases) {
        Canvas(60, 40);
        DrawArrowHead(30, 20, c.size, c.length, c.uy, c.ux, SURFACE);
        const std::vector<uint16_t> head = Snapshot();
        Canvas(60, 40);
        GfxPenPolygon(c.polygon, 5, SURFACE);
        EXPECT_EQ(Snapshot(), head) << c.size << " " << c.uy << "," << c.ux;
        EXPECT_GT(Count(INK), 10);
    }
}

// Arrows at the places the spacing rule gives: every 120 pixels along the segment starting half
// a step in (or at 60 along an axis), none within 60 pixels of the end.
TEST_F(ArrowTest, Placement) {
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1, mode, width;
        std::vector<std::pair<int32_t, int32_t>> bases;
    } cases[] = {
        {"100 along a row", 10, 40, 110, 40, 1, 7, {}},
        {"121 along a row", 10, 40, 131, 40, 1, 7, {{70, 40}}},
        {"300 along a row", 10, 40, 310, 40, 1, 7, {{70, 40}, {190, 40}}},
        {"against the points", 10, 40, 310, 40, 2, 7, {{250, 40}, {130, 40}}},
        {"300 down a column", 40, 10, 41, 310, 1, 7, {{40, 70}, {40, 190}}},
        {"diagonal", 10, 10, 310, 310, 1, 7, {{52, 52}, {136, 136}, {220, 220}}},
        {"shallow", 10, 10, 310, 110, 1, 7, {{67, 29}, {181, 67}}}, // 18 degrees: step 114
        {"too narrow", 10, 40, 310, 40, 1, 4, {}},
        {"no mode", 10, 40, 310, 40, 0, 7, {}},
        {"unknown mode", 10, 40, 310, 40, 3, 7, {}},
    };
    for (const Case& c : cases) {
        Canvas(330, 330);
        DrawDirectionArrows(ctx_, SURFACE, c.width, c.x0, c.y0, c.x1, c.y1, c.mode, 1);
        const std::vector<uint16_t> drawn = Snapshot();
        Canvas(330, 330);
        int32_t uy = 0, ux = 0;
        if (c.mode == 2)
            DirectionUnitVector(ctx_, c.x1, c.y1, c.x0, c.y0, &uy, &ux);
        else
            DirectionUnitVector(ctx_, c.x0, c.y0, c.x1, c.y1, &uy, &ux);
        for (const auto& [x, y] : c.bases)
            DrawArrowHead(x, y, c.width, 2 * c.width, uy, ux, SURFACE);
        EXPECT_EQ(Snapshot(), drawn) << c.name;
        EXPECT_EQ(Count(BG) == 330 * 330, c.bases.empty()) << c.name;
    }
}

TEST_F(ArrowTest, BirdsEyeSizes) {
    struct Case {
        int32_t fixedWidth;
        uint8_t scale16, rowWidth;
        int32_t size; // 0: no arrow
    } cases[] = {
        {0, 16, 0, 9},  {0, 8, 0, 5}, // (8 x 9 + 8) >> 4
        {0, 6, 0, 0},                 // 3: below 5, left out while row widths are in use
        {1, 0, 11, 11},               // fixed: the row's width
        {1, 0, 3, 0},
    };
    for (const Case& c : cases) {
        Canvas(200, 60);
        ctx_->pen.useRowWidths = 1;
        for (int32_t y = 0; y < PEN_ROWS; ++y) {
            ctx_->pen.rowScale16[y] = c.scale16;
            ctx_->pen.rowWidths[y] = c.rowWidth;
        }
        DrawDirectionArrows(ctx_, SURFACE, 9, 10, 30, 190, 30, 1, c.fixedWidth);
        const std::vector<uint16_t> drawn = Snapshot();
        Canvas(200, 60);
        if (c.size != 0) DrawArrowHead(70, 30, c.size, 2 * c.size, 0, 1024, SURFACE);
        EXPECT_EQ(Snapshot(), drawn) << c.fixedWidth << " " << int(c.scale16);
    }
}

// A one-way road: the wide pen draws its arrows over the body in both views.
TEST_F(ArrowTest, WidePolylineDrawsArrows) {
    for (bool birdsEye : {false, true}) {
        for (int32_t mode : {0, 1}) {
            Canvas(320, 80);
            ctx_->pen.lineWidth = 9;
            if (birdsEye) BirdsEye();
            const int32_t pts[] = {10, 40, 310, 40};
            ASSERT_EQ(DrawWidePolyline(ctx_, pts, 2, SURFACE, mode, &spans_), 0);
            EXPECT_EQ(S(80, 40) == INK, mode == 1) << birdsEye << " " << mode;
            EXPECT_EQ(S(200, 40) == INK, mode == 1) << birdsEye << " " << mode;
            EXPECT_EQ(S(150, 40), LINE);
        }
    }
}

// Eight directions out of the centre (sizes 7 and 9), the first head of each segment.
TEST_F(ArrowTest, GoldenImage) {
    Canvas(160, 160);
    const int32_t dx[] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[] = {0, 1, 1, 1, 0, -1, -1, -1};
    for (int32_t k = 0; k < 8; ++k)
        DrawDirectionArrows(ctx_, SURFACE, 7 + 2 * (k & 1), 80, 80, 80 + dx[k] * 140,
                            80 + dy[k] * 140, 1, 1);
    EXPECT_EQ(SurfaceGolden("direction_arrows"), "");
}

} // namespace test_direction_arrows
