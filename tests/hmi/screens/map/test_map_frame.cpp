// The map frame's pieces: the label point along a segment, the car icon of any heading, the
// distance label, and the frame per view mode, panel and orientation.
#include <gtest/gtest.h>

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/map_geometry.h"
#include "gfx/gfx_color.h"
#include "hmi/bitmap_draw.h"
#include "hmi/resource_file.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "render/view/view_transform.h"
#include "tests/hmi/sample_skin_fixture.h"

#include <vector>

namespace test_map_frame {

TEST(PointAlongSegment, Table) {
    struct Case {
        int32_t x1, y1, x2, y2;
        int32_t result, x, y;
    } cases[] = {
        {100, 100, 100, 100, -1, 100, 100}, // one point
        {100, 100, 120, 110, -1, 100, 100}, // shorter than 30 pixels
        {100, 100, 100, 300, 0, 100, 130},  // vertical: down the segment
        {100, 100, 100, 10, 0, 100, 70},
        {100, 100, 300, 100, 1, 130, 100}, // horizontal
        {100, 100, 20, 100, 1, 70, 100},
        {100, 100, 200, 300, 2, 115, 130}, // steep: y moves 30, x follows the slope
        {100, 100, 300, 200, 2, 130, 115}, // flat: x moves 30, y follows
        {100, 100, 0, 50, 2, 70, 85},
    };
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        EXPECT_EQ(PointAlongSegment(c.x1, c.y1, c.x2, c.y2, &x, &y), c.result)
            << c.x2 << "," << c.y2;
        EXPECT_EQ(x, c.x) << c.x2 << "," << c.y2;
        EXPECT_EQ(y, c.y) << c.x2 << "," << c.y2;
    }
}

TEST(CarIcon, AnyHeadingPicksOneOfTheTable) {
    // Mathematical headings: 90 is north (icon 0), 0 east (icon 18 = 90 degrees clockwise).
    struct Case {
        int32_t heading, icon;
    } cases[] = {{90, 0},   {0, 18},  {180, 54}, {270, 36},  {89, 0},     {91, 71},
                 {-90, 36}, {-1, 18}, {450, 0},  {-721, 18}, {100000, 34}};
    for (const Case& c : cases) {
        int32_t icon = CarIconIndex(c.heading);
        EXPECT_EQ(icon, c.icon) << c.heading;
        EXPECT_GE(icon, 0);
        EXPECT_LT(icon, CAR_ICON_COUNT);
    }
}

TEST(TargetDistance, Texts) {
    struct Case {
        int32_t metres;
        std::u16string text;
    } cases[] = {
        {0, u"0m"}, {999, u"999m"}, {1000, u"1.0km"}, {1550, u"1.5km"}, {12345, u"12.3km"}};
    for (const Case& c : cases) {
        char16_t out[32];
        FormatTargetDistance(c.metres, out);
        EXPECT_EQ(std::u16string(out), c.text);
    }
}

class MapFrame : public SampleSkinFixture {
protected:
    MainSettings settings_{};
    void SetUp() override {
        SampleSkinFixture::SetUp();
        g_MainSettings = &settings_;
        g_VehicleState = VehicleState{};
    }
    void TearDown() override {
        g_MainSettings = nullptr;
        SetCurrentScreen(0);
        SampleSkinFixture::TearDown();
    }
};

TEST_F(MapFrame, FramesPerViewModeScreenAndOrientation) {
    struct Case {
        int32_t w, h, screen;
        uint16_t mode;
        int32_t heading;
        MapViewport want; // left, top, right, bottom, anchor x, y, birdsEye, tilt, angle
    } cases[] = {
        {800, 480, 568, 0, 0, {0, 0, 799, 479, 399, 240, 0, 0, 0, 0, -1, -1}},
        {800, 480, 568, 1, 0, {0, 0, 799, 479, 399, 300, 0, 0, 90, 0, -1, -1}},
        {800, 480, 568, 1, 90, {0, 0, 799, 479, 399, 300, 0, 0, 0, 0, -1, -1}},
        {800, 480, 568, 1, 135, {0, 0, 799, 479, 399, 300, 0, 0, 315, 0, -1, -1}},
        // The bird's-eye anchor keeps the band above; no map view here, so no tilt.
        {800, 480, 568, 2, 0, {0, 0, 799, 479, 399, 315, 0, 0, 90, 0, -1, -1}},
        // Other screens: the middle of the frame.
        {800, 480, 571, 1, 0, {0, 0, 799, 479, 399, 240, 0, 0, 90, 0, -1, -1}},
        {480, 800, 568, 0, 0, {0, 0, 479, 799, 239, 400, 0, 0, 0, 0, -1, -1}},
        {480, 800, 568, 1, 0, {0, 0, 479, 799, 239, 500, 0, 0, 90, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        UseSampleSkin(c.w, c.h);
        settings_.MapViewMode = c.mode;
        g_VehicleState.heading = int16_t(c.heading);
        SetCurrentScreen(c.screen);
        MapViewport f{};
        EXPECT_EQ(ComputeMapViewFrame(&f, 0, 0), 0);
        const MapViewport& e = c.want;
        EXPECT_EQ(f.left, e.left);
        EXPECT_EQ(f.top, e.top);
        EXPECT_EQ(f.right, e.right);
        EXPECT_EQ(f.bottom, e.bottom);
        EXPECT_EQ(f.anchorX, e.anchorX) << c.screen << " mode " << c.mode;
        EXPECT_EQ(f.anchorY, e.anchorY) << c.screen << " mode " << c.mode;
        EXPECT_EQ(f.angle, e.angle) << c.heading;
        EXPECT_EQ(f.insetX, -1);
        EXPECT_EQ(f.insetY, -1);
    }
}

TEST_F(MapFrame, APortraitPanelTakesTheUpperHalf) {
    UseSampleSkin(480, 800);
    SetCurrentScreen(568);
    MapViewport f{};
    ComputeMapViewFrame(&f, 1, 0);
    EXPECT_EQ(f.top, 400);
    EXPECT_EQ(f.insetX, 239);
    EXPECT_EQ(f.insetY, 200);
    int32_t rect[4];
    InsetRectFromFrame(&f, rect);
    EXPECT_EQ(rect[2], 479);
    EXPECT_EQ(rect[3], 399) << "the area above the map";
    EXPECT_EQ(GetMapTopMargin(), 40);
    // The car stands in the lower half, where the mode puts it on a whole screen, not at the
    // picture's edge.
    const struct {
        uint16_t mode;
        int32_t anchorY;
    } anchors[] = {{0, 600}, {1, 650}};
    for (const auto& a : anchors) {
        settings_.MapViewMode = a.mode;
        ComputeMapViewFrame(&f, 1, 0);
        EXPECT_EQ(f.anchorY, a.anchorY) << "mode " << a.mode;
        ComputeMapViewFrame(&f, 0, 0);
        EXPECT_EQ(f.anchorY, a.mode == 0 ? 400 : 500) << "mode " << a.mode << " without a panel";
    }
}

TEST_F(MapFrame, TheCarIconIsCentredOnTheCarInEveryViewMode) {
    // The map is drawn centred on the car, so the car's own point is the frame's anchor (the
    // frame's anchors are checked on their own above). The mark must be the icon of the
    // compass heading, its bitmap centred there.
    UseSampleSkin(800, 480);
    SetCurrentScreen(568);
    g_VehicleState.x = 116 * 3600000 + 400000;
    g_VehicleState.y = 39 * 3600000 + 2000000;
    struct Case {
        uint16_t mode;
        int32_t heading; // mathematical degrees
        int32_t element, icon;
    } cases[] = {
        {0, 90, SKIN_CAR_ICONS, 0},   {0, 0, SKIN_CAR_ICONS, 18},   {0, 37, SKIN_CAR_ICONS, 10},
        {0, 200, SKIN_CAR_ICONS, 50}, {0, -45, SKIN_CAR_ICONS, 27}, {1, 200, SKIN_CAR_ICONS, 0},
        {2, 200, SKIN_CAR_MARKS, 0},
    };
    for (const Case& c : cases) {
        settings_.MapViewMode = c.mode;
        g_VehicleState.heading = int16_t(c.heading);
        g_MapViewport = MapViewport{};
        ComputeMapViewFrame(&g_MapViewport, 0, 0);
        Fill(0);
        DrawPositionMark(1, 0);
        std::vector<uint16_t> drawn;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 800; ++x)
                drawn.push_back(Px(x, y));
        SkinPicture icon{};
        ASSERT_NE(GetSkinPicture(c.element, c.icon, &icon), 0);
        Fill(0);
        DrawBitmap(g_MapViewport.anchorX - icon.w / 2, g_MapViewport.anchorY - icon.h / 2, icon.w,
                   icon.h, icon.picture, 0xFF00FF, 2, 1);
        int32_t differ = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 800; ++x)
                differ += drawn[size_t(y * 800 + x)] != Px(x, y) ? 1 : 0;
        EXPECT_EQ(differ, 0) << "mode " << c.mode << " heading " << c.heading;
    }
}

TEST_F(MapFrame, TheTargetLineRunsFromTheCarToTheMapCentreAndNotInTheBirdsEyeView) {
    UseSampleSkin(800, 480);
    const int32_t cx = 116 * 3600000 + 400000, cy = 39 * 3600000 + 2000000;
    settings_.MapCentreX = cx;
    settings_.MapCentreY = cy;
    settings_.ScaleLevel = 3;
    const uint16_t line = ColorToRgb565(g_UiColors[UI_COLOR_TARGET_LINE]);
    struct Case {
        int32_t screen;
        uint16_t mode;
        bool drawn;
    } cases[] = {{571, 0, true},   // a point map: from the car to the map centre
                 {571, 2, false},  // the bird's-eye view has no target line
                 {568, 0, false}}; // the main map draws it only to a route's destination
    for (const Case& c : cases) {
        SetCurrentScreen(c.screen);
        settings_.MapViewMode = c.mode;
        g_MapViewport = MapViewport{};
        ComputeMapViewFrame(&g_MapViewport, 0, 0);
        const MapViewport& f = g_MapViewport;
        // The car where the map centre's view shows it at (600, 340).
        int32_t carX = 0, carY = 0;
        ASSERT_EQ(ViewScreenToWorld(cx, cy, f.left, f.top, f.right, f.bottom, f.anchorX, f.anchorY,
                                    ScaleOfLevel(3, 0), 0, 0, 0, 600, 340, &carX, &carY),
                  0);
        g_VehicleState.x = carX;
        g_VehicleState.y = carY;
        Fill(0);
        DrawTargetLine(0, 0);
        int32_t onLine = 0, anywhere = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 800; ++x)
                anywhere += Px(x, y) == line ? 1 : 0;
        // The middle of the segment from (600, 340) to the anchor, 2 pixels wide.
        const int32_t mx = (600 + f.anchorX) / 2, my = (340 + f.anchorY) / 2;
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                onLine += Px(mx + dx, my + dy) == line ? 1 : 0;
        if (c.drawn) {
            EXPECT_GT(onLine, 0) << c.screen;
            EXPECT_GT(anywhere, 200) << "a line about 220 pixels long";
            EXPECT_EQ(Px(700, 100), 0) << "nothing off the segment";
        } else {
            EXPECT_EQ(anywhere, 0) << c.screen << " mode " << c.mode;
        }
    }
}

// The track browse map draws the line from the car to where the browsed track ends (its last
// point, not its first), and none without a track shown.
TEST_F(MapFrame, TheTrackBrowseLineRunsFromTheCarToTheEndOfTheShownTrack) {
    UseSampleSkin(800, 480);
    SetCurrentScreen(569);
    settings_.ScaleLevel = 3;
    const uint16_t line = ColorToRgb565(g_UiColors[UI_COLOR_TARGET_LINE]);
    g_VehicleState.x = 116 * 3600000 + 400000;
    g_VehicleState.y = 39 * 3600000 + 2000000;
    g_MapViewport = MapViewport{};
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    const MapViewport& f = g_MapViewport;
    auto world = [&](int32_t sx, int32_t sy) {
        TrackPoint p{};
        EXPECT_EQ(ViewScreenToWorld(g_VehicleState.x, g_VehicleState.y, f.left, f.top, f.right,
                                    f.bottom, f.anchorX, f.anchorY, ScaleOfLevel(3, 0), 0, 0, 0, sx,
                                    sy, &p.x, &p.y),
                  0);
        return p;
    };
    const TrackPoint first = world(150, 100), middle = world(300, 420), last = world(640, 330);
    struct Case {
        uint16_t recording;
        int16_t points;
        bool drawn;
    } cases[] = {{1, 3, true}, {0, 3, false}, {1, 0, false}};
    for (const Case& c : cases) {
        g_ShownTrack = HistoryTrack{};
        g_ShownTrack.recording = c.recording;
        g_ShownTrack.pointCount = c.points;
        g_ShownTrack.points[0] = first;
        g_ShownTrack.points[1] = middle;
        g_ShownTrack.points[2] = last;
        Fill(0);
        DrawTargetLine(0, 0);
        auto near = [&](int32_t x, int32_t y) {
            int32_t n = 0;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    n += Px(x + dx, y + dy) == line ? 1 : 0;
            return n;
        };
        int32_t anywhere = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 800; ++x)
                anywhere += Px(x, y) == line ? 1 : 0;
        SCOPED_TRACE(testing::Message() << "recording " << c.recording << ", " << c.points);
        if (c.drawn) {
            EXPECT_GT(near((640 + f.anchorX) / 2, (330 + f.anchorY) / 2), 0) << "to the end";
            EXPECT_EQ(near((150 + f.anchorX) / 2, (100 + f.anchorY) / 2), 0) << "not the start";
            EXPECT_GT(anywhere, 200);
        } else {
            EXPECT_EQ(anywhere, 0);
        }
    }
    g_ShownTrack = HistoryTrack{};
}

TEST_F(MapFrame, AProjectedSegmentKeepsARealCornerPointAndDropsAnInvisibleOne) {
    UseSampleSkin(800, 480);
    SetCurrentScreen(568);
    MapViewport f{};
    ComputeMapViewFrame(&f, 0, 0);
    const int32_t cx = 116 * 3600000 + 400000, cy = 39 * 3600000 + 2000000;
    const int32_t scale = ScaleOfLevel(3, 0);
    // The world point under the screen's top-left pixel: a real (0, 0) end.
    int32_t wx = 0, wy = 0;
    ASSERT_EQ(ViewScreenToWorld(cx, cy, f.left, f.top, f.right, f.bottom, f.anchorX, f.anchorY,
                                scale, 0, 0, 0, 0, 0, &wx, &wy),
              0);
    int32_t p[4] = {-9, -9, -9, -9};
    EXPECT_EQ(ProjectClippedSegment(&f, scale, cx, cy, wx, wy, cx, cy, &p[0], &p[1], &p[2], &p[3]),
              SEGMENT_END_1 | SEGMENT_END_2);
    EXPECT_NEAR(p[0], f.anchorX, 1);
    EXPECT_NEAR(p[1], f.anchorY, 1);
    EXPECT_NEAR(p[2], 0, 1);
    EXPECT_NEAR(p[3], 0, 1);
    // Wholly beyond the frame: nothing is written and no end is reported.
    int32_t q[4] = {-9, -9, -9, -9};
    const int32_t far = 30 * (wx > cx ? wx - cx : cx - wx);
    EXPECT_EQ(ProjectClippedSegment(&f, scale, cx + far, cy, cx + 2 * far, cy + far, cx, cy, &q[0],
                                    &q[1], &q[2], &q[3]),
              0);
    EXPECT_EQ(q[0], -9);
    EXPECT_EQ(q[3], -9);
}

} // namespace test_map_frame
