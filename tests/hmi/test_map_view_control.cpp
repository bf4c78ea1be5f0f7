// The map view control's scale levels, zoom limits, route fit and point tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/vehiclestate.h"
#include "core/mainsettings.h"
#include "params/routetemp.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/map_geometry.h"
#include "hmi/map_view_control.h"

namespace test_map_view_control {

// Checks how the map view control changes, limits, saves and fits the scale level, with the tone,
// the saving and the route fit replaced by functions that count or answer from globals. The
// fixture gives both views simple doubling scale tables, so expected levels can be worked out by
// hand, and it resets the zoom limit state, which decides whether a tone is due. Steps within a
// test share one settings object and depend on their order. The geometry and unit tests at the end
// call plain functions and need no fixture.
int g_Tones;
// Holds the mask of each save in call order, so its length is also the number of saves.
std::vector<uint32_t> g_Saves;
int32_t g_RouteScale; // 0: no route

void CountTone() {
    ++g_Tones;
}
int32_t RecordSave(uint32_t mask) {
    g_Saves.push_back(mask);
    return 0;
}
// Without a route it returns 0 and writes nothing, leaving the caller to fill the outputs.
// Otherwise it reports a fixed centre and the scale the test has chosen.
int32_t RouteFit(int32_t* x, int32_t* y, int32_t* scale, int32_t) {
    if (g_RouteScale == 0) return 0;
    *x = 400000000;
    *y = 100000000;
    *scale = g_RouteScale;
    return 1;
}

class MapViewControl : public ::testing::Test {
protected:
    void SetUp() override {
        settings = MainSettings{};
        g_MainSettings = &settings;
        g_ScaleLevelCount = 15;
        // The whole configuration is copied before the tables are overwritten, and TearDown puts
        // it back.
        savedConfig = g_NaviConfig;
        // Level i shows 1:(1000 << i); the 3D table is ten times wider.
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i) {
            // Level 3 is therefore 8,000 here and 80,000 in the 3D table. The shift stops at 16
            // because 10000 << 19 would overflow 32 bits.
            g_NaviConfig.ScaleLevelTable[i] = 1000u << (i < 16 ? i : 16);
            g_NaviConfig.ScaleLevelTable3D[i] = 10000u << (i < 16 ? i : 16);
        }
        g_ScaleOffset = 0;
        g_ZoomLimitState = ZOOM_LIMIT_NONE;
        g_UserZoomSet = 0;
        g_Tones = 0;
        g_Saves.clear();
        g_RouteScale = 0;
        g_MapControlLinks.PlayFeedbackTone = CountTone;
        g_MapControlLinks.SaveParams = RecordSave;
        g_MapControlLinks.FitRouteInView = RouteFit;
    }
    void TearDown() override {
        g_MapControlLinks = g_DefaultMapControlLinks;
        g_MainSettings = nullptr;
        g_NaviConfig = savedConfig;
    }
    MainSettings settings;
    NaviConfig savedConfig;
};

// One step after another on the same settings, as a user presses the buttons.
TEST_F(MapViewControl, ZoomStepsAndTheirLimitTone) {
    struct Step {
        uint32_t flags;
        // The result is 0 when the step ends at a limit, even if the level did change: the first
        // row moves from 1 to 0 and still returns 0.
        int32_t result, level, tones, limitState;
        const char* what;
    } steps[] = {
        {ZOOM_IN, 0, 0, 1, ZOOM_LIMIT_DETAILED, "level 1 to 0: the limit, one tone"},
        {ZOOM_IN, 0, 0, 1, ZOOM_LIMIT_DETAILED, "again at 0: nothing, no second tone"},
        {0, 1, 1, 1, ZOOM_LIMIT_NONE, "out again: the limit is forgotten"},
        {ZOOM_IN | ZOOM_SILENT, 0, 0, 1, ZOOM_LIMIT_DETAILED, "bit 1: the limit without a tone"},
        {0, 1, 1, 1, ZOOM_LIMIT_NONE, "out"},
        {ZOOM_IN, 0, 0, 2, ZOOM_LIMIT_DETAILED, "the tone plays again after the limit was left"},
    };
    settings.ScaleLevel = 1;
    for (const Step& s : steps) {
        EXPECT_EQ(ZoomStep(s.flags), s.result) << s.what;
        EXPECT_EQ(settings.ScaleLevel, s.level) << s.what;
        EXPECT_EQ(g_Tones, s.tones) << s.what;
        EXPECT_EQ(g_ZoomLimitState, s.limitState) << s.what;
    }
    // Five of the six steps change the level; the second one starts at 0 and cannot.
    EXPECT_EQ(g_Saves, (std::vector<uint32_t>(5, SAVE_MASK_SETTINGS)))
        << "every change of level is saved, a step at the limit is not";
}

TEST_F(MapViewControl, ZoomOutStopsAtTheWidestLevel) {
    // With 15 levels in use the widest is 14, so this first step lands on the limit and plays the
    // one tone; the next step out is silent.
    settings.ScaleLevel = 13;
    EXPECT_EQ(ZoomStep(0), 0);
    EXPECT_EQ(settings.ScaleLevel, 14);
    EXPECT_EQ(g_ZoomLimitState, ZOOM_LIMIT_WIDEST);
    EXPECT_EQ(ZoomStep(0), 0);
    EXPECT_EQ(settings.ScaleLevel, 14);
    EXPECT_EQ(g_Tones, 1);
    EXPECT_EQ(ZoomStep(ZOOM_IN), 1);
    EXPECT_EQ(settings.ScaleLevel, 13);
}

TEST_F(MapViewControl, ZoomOnTheRouteKeepsTheUsersLevel) {
    settings.ScaleLevel = 5;
    // The field starting at bit 25 holds 1 here, and the step from 5 to 4 is remembered as the
    // user's own level. With 2 in that field the step still works but nothing is remembered.
    g_VehicleState.flags = 1u << 25;
    g_VehicleState.reserved78 = 0;
    EXPECT_EQ(ZoomStep(ZOOM_IN), 1);
    EXPECT_EQ(g_UserZoomSet, 1);
    EXPECT_EQ(g_UserZoomLevel, 4);
    g_UserZoomSet = 0;
    g_VehicleState.flags = 2u << 25; // off the route
    EXPECT_EQ(ZoomStep(ZOOM_IN), 1);
    EXPECT_EQ(g_UserZoomSet, 0);
    // The fixture does not reset the vehicle state, so the test clears its own flags.
    g_VehicleState.flags = 0;
}

TEST_F(MapViewControl, ScaleLevelSetterBounds) {
    settings.ScaleLevel = 4;
    EXPECT_EQ(SetScaleLevel(32), -1);
    EXPECT_EQ(GetScaleLevel(), 4) << "a refused level keeps the old one";
    // The setter accepts levels up to 31, although only 15 are in use here.
    EXPECT_EQ(SetScaleLevel(31), 0);
    EXPECT_EQ(GetScaleLevel(), 31);
    g_MainSettings = nullptr;
    EXPECT_EQ(SetScaleLevel(1), -1);
    EXPECT_EQ(GetScaleLevel(), -1);
}

TEST_F(MapViewControl, ScaleOfLevelAddsTheOffsetInBothViews) {
    // The offset is added as it stands in both views, not multiplied by ten for the 3D table.
    g_ScaleOffset = 7;
    EXPECT_EQ(ScaleOfLevel(3, 0), 8000 + 7);
    EXPECT_EQ(ScaleOfLevel(3, 1), 80000 + 7);
}

TEST_F(MapViewControl, FitViewTakesTheWiderLevel) {
    struct Case {
        // The fit takes the first level whose scale is at least the route's: 8,000 gives level 3,
        // 8,001 gives level 4. Beyond the last level it stays at 14.
        int32_t routeScale, mode, level;
    } cases[] = {
        {500, 0, 0},               // more detailed than level 0
        {1000, 0, 0},              // exactly level 0
        {8000, 0, 3},              // exactly level 3
        {8001, 0, 4},              // between 3 and 4: the wider
        {15999, 0, 4},             // just below level 4
        {1000 << 14, 0, 14},       // the widest level
        {(1000 << 14) + 1, 0, 14}, // beyond it
        {80000, 2, 3},             // the 3D table in view mode 2
        {80001, 2, 4},
    };
    for (const Case& c : cases) {
        g_RouteScale = c.routeScale;
        settings.MapViewMode = uint16_t(c.mode);
        // No case expects level 9, so the saved level cannot be confused with a fitted one.
        settings.ScaleLevel = 9;
        int32_t x = 0, y = 0;
        int16_t level = -1;
        EXPECT_EQ(ComputeFitView(&x, &y, &level), 1);
        EXPECT_EQ(level, c.level) << c.routeScale << " mode " << c.mode;
        EXPECT_EQ(x, 400000000);
        EXPECT_EQ(g_SavedScaleLevel, 9) << "the level before the fit is kept aside";
    }
    g_ScaleLevelCount = 1;
    g_RouteScale = 1000;
    int32_t x = 0, y = 0;
    int16_t level = -1;
    ComputeFitView(&x, &y, &level);
    EXPECT_EQ(level, 0) << "one level in use";
    // The fit leaves its saved level in a global the fixture does not reset.
    g_SavedScaleLevel = -1;
}

TEST_F(MapViewControl, FitWithoutARouteKeepsTheView) {
    settings.MapCentreX = 123;
    settings.MapCentreY = 456;
    settings.ScaleLevel = 6;
    int32_t x = 0, y = 0;
    int16_t level = -1;
    // The result 0 reports that no route was fitted, while the outputs carry the current centre
    // and level.
    EXPECT_EQ(ComputeFitView(&x, &y, &level), 0);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 456);
    EXPECT_EQ(level, 6);
    g_SavedScaleLevel = -1;
}

TEST_F(MapViewControl, ZoomButtonsGreyAtTheirLimitsAndComeBack) {
    ClearControlArray();
    settings.ScaleLevel = 0;
    DisableZoomButtonsAtLimits(6, 7);
    // Control 7 zooms in and control 6 zooms out, so at level 0 only 7 is greyed, with state 3.
    EXPECT_EQ(g_ControlArray[7].state, 3);
    EXPECT_EQ(g_ControlArray[6].state, 0);
    settings.ScaleLevel = 1;
    DisableZoomButtonsAtLimits(6, 7);
    EXPECT_EQ(g_ControlArray[7].state, 3) << "disabling alone never restores";
    UpdateZoomButtons(6, 7);
    EXPECT_EQ(g_ControlArray[7].state, 0);
    settings.ScaleLevel = 14;
    UpdateZoomButtons(6, 7);
    EXPECT_EQ(g_ControlArray[6].state, 3);
    EXPECT_EQ(g_ControlArray[7].state, 0);
}

TEST(MapGeometry, NearPointsAndConvexAreas) {
    // The limit of 1,500 applies to each axis separately and is included; the straight distance
    // here is about 2,121.
    EXPECT_EQ(IsNearPoint(0, 0, 1500, -1500), 1);
    EXPECT_EQ(IsNearPoint(0, 0, 1501, 0), 0);
    EXPECT_EQ(IsNearPoint(0, 0, 0, -1501), 0);
    // The true difference is 4,294,967,295, which in 32 bits would wrap to -1 and look near.
    EXPECT_EQ(IsNearPoint(2147483647, 0, -2147483647 - 1, 0), 0) << "no overflow";
    const MapPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const MapPoint clockwise[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    struct Case {
        // Points on the border count as inside, such as (0, 5) on an edge and (10, 10) on a
        // corner.
        int32_t x, y, inside;
    } cases[] = {{5, 5, 1},   {0, 5, 1},  {10, 10, 1}, {11, 5, 0}, {5, -1, 0},
                 {-3, 12, 0}, {50, 0, 0}, {0, -40, 0}}; // the last two: on an edge's line
    // Each point is tested against both directions of the outline, as the answer must not depend
    // on the winding. On an edge's line, as at (50, 0), that edge cannot reject the point and
    // another has to.
    for (const Case& c : cases) {
        EXPECT_EQ(PointInConvexPolygon(c.x, c.y, square, 4), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(PointInConvexPolygon(c.x, c.y, clockwise, 4), c.inside) << c.x << "," << c.y;
    }
}

TEST(MapUnits, MetricTexts) {
    char16_t text[8];
    GetDistanceUnitText(1, text);
    EXPECT_EQ(std::u16string(text), u"km");
    GetDistanceUnitText(0, text);
    EXPECT_EQ(std::u16string(text), u"m");
    GetHourUnitText(1, text);
    EXPECT_EQ(std::u16string(text), u"小时");
    // Unit 1 turns metres into kilometres, while unit 2 returns the value unchanged.
    EXPECT_DOUBLE_EQ(ScaleDistanceForUnit(1, 2500.0), 2.5);
    EXPECT_DOUBLE_EQ(ScaleDistanceForUnit(2, 2500.0), 2500.0);
}

} // namespace test_map_view_control
