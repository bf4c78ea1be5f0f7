// The route line's pen from the styles, the screens' overlay polyline and the map text length.
#include "mapdb/map_instance.h"
#include "render/labels/route_pen.h"
#include "render/view/map_services.h"
#include "render/view/style_tables.h"
#include "render/view/view_transform.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

namespace {

class ServicesTest : public SurfaceTest {
protected:
    // A route style 10001 with line record 2 (colour 4, width 9) and outline record 3 (colour 5,
    // width 13), bird's-eye width 5.
    void RouteStyle(int16_t lineIndex = 2, int16_t outlineIndex = 3, int16_t birdsEyeWidth = 5) {
        StyleTables& t = ctx_->styles;
        t.scaleStyles[0] = ScaleStyle{10001, 0, lineIndex, outlineIndex, birdsEyeWidth, 0};
        ctx_->scaleStyleCount = 1;
        t.lineStyles[2] = LineStyle{4, 9, 0, 0};
        t.lineStyles[3] = LineStyle{5, 13, 0, 0};
        t.dayPalette[4] = 0x0000FF; // red
        t.dayPalette[5] = 0x00FF00; // green
    }
};

TEST_F(ServicesTest, RoutePenFromStyle) {
    Surface(16, 16);
    ViewTransform flat{};
    flat.mode = VIEW_NORTH_UP;
    ViewTransform birdsEye{};
    birdsEye.mode = VIEW_BIRDS_EYE;
    birdsEye.screenRect[2] = 99;
    birdsEye.screenRect[3] = 99;
    struct Case {
        const char* name;
        int16_t lineIndex, outlineIndex;
        const ViewTransform* view;
        int32_t result;
        uint16_t width, line, outline;
        int16_t outlineWidth;
        uint8_t rows;
    } cases[] = {
        {"flat", 2, 3, &flat, 0, 9, 0xF800, 0x07E0, 2, 0},
        {"bird's-eye at its own width", 2, 3, &birdsEye, 0, 5, 0xF800, 0x07E0, 1, 1},
        {"no outline record", 2, -1, &flat, 0, 9, 0xF800, 0xFFFF, 0, 0},
        {"no line record: pen kept", -1, 3, &flat, 0, 3, LINE, EDGE, 0, 0},
    };
    for (const Case& c : cases) {
        Surface(16, 16);
        ctx_->pen.lineWidth = 3;
        RouteStyle(c.lineIndex, c.outlineIndex);
        EXPECT_EQ(RoutePenFromStyle(c.view, 10001, SURFACE), c.result) << c.name;
        EXPECT_EQ(ctx_->pen.lineWidth, c.width) << c.name;
        EXPECT_EQ(ctx_->pen.lineColour, c.line) << c.name;
        EXPECT_EQ(ctx_->pen.outlineColour, c.outline) << c.name;
        EXPECT_EQ(ctx_->pen.outlineWidth, c.outlineWidth) << c.name;
        EXPECT_EQ(ctx_->pen.useRowWidths, c.rows) << c.name;
    }
    // Without any scale style there is no pen for the id.
    ctx_->scaleStyleCount = 0;
    EXPECT_EQ(RoutePenFromStyle(&flat, 10001, SURFACE), -1);
    EXPECT_EQ(RoutePenFromStyle(nullptr, 10001, SURFACE), -1);
}

TEST_F(ServicesTest, OverlayPolylineOnTheWholeSurface) {
    Surface(64, 48);
    SetRasterSize(ctx_, 8, 8); // whatever the pen held before
    SetRasterClip(ctx_, 0, 0, 8, 8);
    const int32_t pts[] = {4, 24, 60, 24};
    EXPECT_EQ(DrawOverlayPolyline(0x0000FF, 0x00FF00, 5, 2, pts, 2, SURFACE), 0);
    EXPECT_EQ(ctx_->pen.rasterWidth, 64u);
    EXPECT_EQ(ctx_->pen.rasterHeight, 48u);
    for (int32_t x : {10, 32, 58}) {
        EXPECT_EQ(S(x, 24), 0xF800) << x;
        EXPECT_EQ(S(x, 22), 0xF800) << x;
        EXPECT_EQ(S(x, 20), 0x07E0) << x; // outline beyond the 5-pixel body
        EXPECT_EQ(S(x, 16), BG) << x;
    }
    // Without an outline colour the body alone.
    Surface(64, 48);
    EXPECT_EQ(DrawOverlayPolyline(0x0000FF, 0xFFFFFFFF, 5, 2, pts, 2, SURFACE), 0);
    EXPECT_EQ(Count(0x07E0), 0);
    EXPECT_EQ(S(32, 24), 0xF800);
}

TEST_F(ServicesTest, MapTextLength) {
    EXPECT_EQ(MapTextLength(nullptr), 0);
    if (IsMapTextNarrow() != 0) {
        EXPECT_EQ(MapTextLength(""), 0);
        EXPECT_EQ(MapTextLength("Vaduz"), 5);
    } else {
        EXPECT_EQ(MapTextLength(u""), 0);
        EXPECT_EQ(MapTextLength(u"Vaduz"), 5);
    }
}

} // namespace
