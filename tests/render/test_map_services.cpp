// The route line's pen from the styles, the distance to the route, the screens' overlay polyline,
// item boxes and the map text length.
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/labels/route_pen.h"
#include "render/view/map_services.h"
#include "render/view/style_tables.h"
#include "render/view/view_transform.h"
#include "core/planned_route.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test_map_services {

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

// The overlay polyline draws over the whole of its surface with its own pen, and gives the
// map's raster target and pen back afterwards.
TEST_F(ServicesTest, OverlayPolylineOnTheWholeSurface) {
    Surface(64, 48);
    SetRasterSize(ctx_, 8, 8); // the map surface's, as the frame left them
    SetRasterClip(ctx_, 1, 2, 6, 5);
    SetPenRgb(ctx_, 0xFF0000, 3, 0, 0x00FFFF, 1);
    const PenState before = ctx_->pen;
    const int32_t pts[] = {4, 24, 60, 24};
    EXPECT_EQ(DrawOverlayPolyline(0x0000FF, 0x00FF00, 5, 2, pts, 2, SURFACE), 0);
    const PenState& after = ctx_->pen;
    struct Field {
        const char* name;
        int64_t before, after;
    } fields[] = {
        {"raster width", before.rasterWidth, after.rasterWidth},
        {"raster height", before.rasterHeight, after.rasterHeight},
        {"clip left", before.clipLeft, after.clipLeft},
        {"clip top", before.clipTop, after.clipTop},
        {"clip right", before.clipRight, after.clipRight},
        {"clip bottom", before.clipBottom, after.clipBottom},
        {"line colour", before.lineColour, after.lineColour},
        {"outline colour", before.outlineColour, after.outlineColour},
        {"line width", before.lineWidth, after.lineWidth},
        {"outline width", before.outlineWidth, after.outlineWidth},
        {"surface", before.surface, after.surface},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.after, f.before) << f.name;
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

// A planned route of two sections as the route store lays it out:
//   section 0: (0,0) -> link points (100,0), (100,100) -> (200,100), three link records, the
//              last record's point far away at (5000,5000) (its end is the last point);
//   section 1: (200,100) -> (200,300), one link record whose point (-7000,-7000) is unused.
class RouteDistanceTest : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        const int32_t points[4][2] = {{100, 0}, {100, 100}, {5000, 5000}, {-7000, -7000}};
        for (int32_t i = 0; i < 4; ++i) {
            links_[i].x = points[i][0];
            links_[i].y = points[i][1];
        }
        Section(sections_[0], 0, 0, 200, 100, 3, 0);
        Section(sections_[1], 200, 100, 200, 300, 1, 3);
        route_.present = 1;
        route_.sectionList.count = 2;
        route_.sectionList.sections = sections_;
        route_.sectionList.links = links_;
        route_.links = links_;
        nav_.route = &route_;
    }
    static void Section(RouteSection& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        uint32_t links, uint32_t first) {
        s.firstPointX = x0;
        s.firstPointY = y0;
        s.lastPointX = x1;
        s.lastPointY = y1;
        s.marks = links << 18;
        s.firstLink = first;
    }

    PlannedRoute route_{};
    RouteSection sections_[2]{};
    RouteLinkRecord links_[4]{};
};

TEST_F(RouteDistanceTest, LimitsAndPolyline) {
    const double diag = std::hypot(50.0, 50.0); // (150,50) from (100,0) and from (200,100)
    struct Case {
        const char* name;
        int32_t x, y, limit;
        double distance;
    } cases[] = {
        // (150,50): 70.7 to the first segment, 50 to the second and third, 70.7 to section 1.
        {"limit above every distance: the first segment's", 150, 50, 1000, diag},
        {"first segment within the limit", 150, 50, 60, 50.0},
        {"limit 0 and no exact hit: the smallest", 150, 50, 0, 50.0},
        {"negative limit: the smallest", 150, 50, -1, 50.0},
        {"exactly on the one-link section, limit 0", 200, 200, 0, 0.0},
        {"one-link section within the limit", 200, 200, 120, 100.0},
        {"on a link point", 100, 100, 0, 0.0},
        {"the last record's point is not on the line", 5000, 5000, 0, std::hypot(4800.0, 4700.0)},
        {"a one-link section's record point is not on the line", -7000, -7000, 0,
         std::hypot(7000.0, 7000.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DistanceToRoute(c.x, c.y, c.limit), c.distance, 1e-6) << c.name;
}

TEST_F(RouteDistanceTest, NoRouteToMeasure) {
    struct Case {
        const char* name;
        bool route;
        uint16_t present;
        uint32_t sections, firstLinks;
    } cases[] = {
        {"no route store", false, 1, 2, 3},
        {"route cleared", true, 0, 2, 3},
        {"present word other than 1", true, 2, 2, 3},
        {"no section", true, 1, 0, 3},
        {"section count negative", true, 1, 0xFFFFFFFFu, 3},
        {"first section without links", true, 1, 2, 0},
    };
    for (const Case& c : cases) {
        nav_.route = c.route ? &route_ : nullptr;
        route_.present = c.present;
        route_.sectionList.count = c.sections;
        sections_[0].marks = c.firstLinks << 18;
        EXPECT_EQ(DistanceToRoute(0, 0, 1000), NO_ROUTE_DISTANCE) << c.name;
    }
}

// The corners decode with the unit's origin, scale and shift; 0xFFFF is the unit's far edge.
TEST(DecodeItemBox, CornersInMapCoordinates) {
    CellUnitView unit{};
    unit.x0 = 100000;
    unit.y0 = 200000;
    unit.x1 = 130000;
    unit.y1 = 260000;
    unit.scaleX = 3;
    unit.scaleY = 5;
    unit.shift = 2;
    struct Case {
        uint16_t x0, y0, x1, y1;
        int32_t out[4];
    } cases[] = {
        {0, 0, 0, 0, {100000, 200000, 100000, 200000}},
        {8, 4, 400, 40000, {100006, 200005, 100300, 250000}},
        {3, 1, 0xFFFF, 0xFFFF, {100002, 200001, 130000, 260000}},
        {0xFFFE,
         0xFFFF,
         1,
         0xFFFE,
         {100000 + 3 * 0xFFFE / 4, 260000, 100000, 200000 + 5 * 0xFFFE / 4}},
    };
    for (const Case& c : cases) {
        int32_t out[4] = {-1, -1, -1, -1};
        DecodeItemBox(&unit, c.x0, c.y0, c.x1, c.y1, out);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.out[i])
                << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " [" << i << "]";
    }
}

} // namespace test_map_services
