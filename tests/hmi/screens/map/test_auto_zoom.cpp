// Auto zoom on a scripted guidance feed: the approach levels and offsets at 400, 300 and 100 m,
// the way out over the next 500 m, a start at level 1, refused zoom keys, the bird's-eye view,
// and the nearest manoeuvre the zoom follows.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/screens/map/auto_zoom.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"

namespace test_auto_zoom {

// The feed: the upcoming manoeuvres' types and distances, and the distance to the destination.
struct Script {
    std::vector<std::pair<uint32_t, int32_t>> maneuvers;
    int32_t destination = 0;
};
Script g_Script;

int32_t Count(NavContext*) {
    return int32_t(g_Script.maneuvers.size());
}
int32_t Maneuver(NavContext*, int16_t i, ManeuverInfo* out) {
    if (i < 0 || size_t(i) >= g_Script.maneuvers.size()) return -1;
    *out = ManeuverInfo{};
    out->type = g_Script.maneuvers[size_t(i)].first;
    out->distance = g_Script.maneuvers[size_t(i)].second;
    return 0;
}
int32_t Remaining(int32_t, int32_t* metres, int32_t* seconds) {
    *metres = g_Script.destination;
    *seconds = 0;
    return 0;
}
int32_t Total(int32_t* metres, int32_t* seconds) {
    return Remaining(-1, metres, seconds);
}
int32_t NoExit(NavContext*, int32_t, uint32_t*, uint32_t*) {
    return -1;
}

class AutoZoom : public ::testing::Test {
protected:
    MainSettings settings_{};
    void SetUp() override {
        g_MainSettings = &settings_;
        g_VehicleState = VehicleState{};
        g_VehicleState.linkClass = 0;    // matched on a class-0 road
        g_VehicleState.flags = 1u << 25; // the re-plan guard at 1
        for (int32_t i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = uint32_t(1000 * (i + 1) * (i + 1));
        g_GuidanceFeed = {Count, Maneuver, Remaining, Total, NoExit};
        g_Script = {};
        SetScaleOffset(0);
        SetCurrentScreen(568);
        ResetAutoZoom();
        InitAutoZoomSteps();
        // The level-3 hold took the level on the class-0 road: start from where the test says.
    }
    void TearDown() override {
        g_GuidanceFeed = g_DefaultGuidanceFeed;
        g_MainSettings = nullptr;
        SetScaleOffset(0);
        SetCurrentScreen(0);
    }
    void At(int32_t metres) {
        g_Script.maneuvers = {{2, metres}};
        RunAutoZoom();
    }
    int32_t Step21() const { return 9000 - 4000; }
    int32_t Step32() const { return 16000 - 9000; }
};

TEST_F(AutoZoom, ApproachAndLeave) {
    RunAutoZoom(); // the hold puts level 3 on
    SetScaleLevel(5);
    struct Step {
        int32_t metres, level, offset;
    } approach[] = {
        {400, 3, int32_t(100 * Step32() * -0.005)}, // half of -step32
        {300, 2, 0},
        {200, 2, int32_t(100 * Step21() * -0.005)},
        {100, 1, 0},
    };
    for (const Step& s : approach) {
        At(s.metres);
        EXPECT_EQ(GetScaleLevel(), s.level) << s.metres;
        EXPECT_EQ(GetScaleOffset(), s.offset) << s.metres;
        EXPECT_NE(IsAutoZoomActive(), 0);
    }
    // Passed: the next manoeuvre is 2,000 m away, and the car drives on.
    struct Leave {
        int32_t driven, level, offset;
    } leave[] = {
        {0, 1, 0},   {49, 1, 0},
        {50, 1, 0},  {175, 1, int32_t(125 * Step21() * 0.004)},
        {300, 2, 0}, {400, 2, int32_t(100 * Step32() * 0.005)},
        {500, 5, 0}, // the saved level returns
    };
    for (const Leave& l : leave) {
        At(2000 - l.driven);
        EXPECT_EQ(GetScaleLevel(), l.level) << l.driven;
        EXPECT_EQ(GetScaleOffset(), l.offset) << l.driven;
    }
    EXPECT_EQ(IsAutoZoomActive(), 0);
}

TEST_F(AutoZoom, AStartAtLevelOneDoesNothing) {
    RunAutoZoom();
    SetScaleLevel(1);
    At(400);
    EXPECT_EQ(GetScaleLevel(), 1);
    EXPECT_EQ(GetScaleOffset(), 0);
    EXPECT_EQ(IsAutoZoomActive(), 0);
}

TEST_F(AutoZoom, ZoomKeysAreRefusedWhileItHoldsTheScale) {
    RunAutoZoom();
    SetScaleLevel(6);
    At(250);
    ASSERT_NE(IsAutoZoomActive(), 0);
    EXPECT_EQ(ZoomStep(ZOOM_IN | ZOOM_SILENT), 0);
    EXPECT_EQ(ZoomStep(ZOOM_SILENT), 0);
    EXPECT_EQ(GetScaleLevel(), 2);
}

TEST_F(AutoZoom, NeverInTheBirdsEyeView) {
    settings_.MapViewMode = 2;
    SetScaleLevel(6);
    At(250);
    EXPECT_EQ(GetScaleLevel(), 6);
    EXPECT_EQ(IsAutoZoomActive(), 0);
}

TEST_F(AutoZoom, OffTheRoadClassOrWithoutAFixItEndsAndGivesTheLevelBack) {
    RunAutoZoom();
    SetScaleLevel(6);
    At(250);
    ASSERT_EQ(GetScaleLevel(), 2);
    settings_.GpsFixState = 1;
    At(240);
    EXPECT_EQ(GetScaleLevel(), 6);
    EXPECT_EQ(GetScaleOffset(), 0);
    EXPECT_EQ(IsAutoZoomActive(), 0);
}

TEST_F(AutoZoom, NearestManeuverSkipsArrivals) {
    g_Script.destination = 4321;
    EXPECT_EQ(NearestManeuverDistance(), 4321) << "no manoeuvre: the destination";
    g_Script.maneuvers = {{7, 90}, {2, 700}, {4, 350}};
    EXPECT_EQ(NearestManeuverDistance(), 350);
    g_Script.maneuvers = {{7, 90}};
    EXPECT_EQ(NearestManeuverDistance(), 0);
}

} // namespace test_auto_zoom
