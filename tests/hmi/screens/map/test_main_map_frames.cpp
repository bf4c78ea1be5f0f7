// Reference frames of the main map's guidance displays on the sample skin, over a plain map, in
// both orientations: without a route, the next-manoeuvre box at 4.0 km and 350 m with the
// remaining panel, the facility rows on an expressway, night colours and the dead-reckoning mark.
// Guidance is a scripted feed. Regenerate on purpose with NAVI_UPDATE_GOLDEN=1 and look at them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/junction_pictures.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/map_geometry.h"
#include "hmi/screens/map/auto_zoom.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"
#include "locate/gps/outage_drive.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace {

struct Script {
    std::vector<ManeuverInfo> maneuvers;
    int32_t metres = 0, seconds = 0;
};
Script g_Script;

ManeuverInfo Maneuver(uint32_t type, uint32_t subtype, int32_t distance, uint32_t icon,
                      const char16_t* road, const char16_t* sign = u"") {
    ManeuverInfo m{};
    m.type = type;
    m.subtypeWord = subtype;
    m.shown = 1;
    m.distance = distance;
    m.turnClass = icon;
    for (int i = 0; road[i] != 0 && i < MANEUVER_ROAD_NAME_CHARS - 1; ++i)
        m.roadName[i] = road[i];
    for (int i = 0; sign[i] != 0 && i < MANEUVER_SIGN_TEXT_CHARS - 1; ++i)
        m.signText[i] = sign[i];
    return m;
}

int32_t Count(NavContext*) {
    return int32_t(g_Script.maneuvers.size());
}
int32_t Get(NavContext*, int16_t i, ManeuverInfo* out) {
    if (i < 0 || size_t(i) >= g_Script.maneuvers.size()) return -1;
    *out = g_Script.maneuvers[size_t(i)];
    return 0;
}
int32_t Remaining(int32_t, int32_t* metres, int32_t* seconds) {
    *metres = g_Script.metres;
    *seconds = g_Script.seconds;
    return 0;
}
int32_t RouteRemaining(int32_t* metres, int32_t* seconds) {
    *metres = g_Script.metres + 8000;
    *seconds = g_Script.seconds;
    return 0;
}
int32_t NoExit(NavContext*, int32_t, uint32_t*, uint32_t*) {
    return -1;
}
int32_t PlainMap(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t, int32_t) {
    GfxFillSurface(0xF2, 0xEF, 0xE9, GetDisplaySurface());
    return 0;
}
int32_t NoView(NavContext*) {
    return 0;
}

class MainMapFrames : public SampleSkinFixture, public ::testing::WithParamInterface<bool> {
protected:
    MainSettings settings_{};
    NavContext nav_{};
    PlannedRoute route_{};
    double savedSpeed_ = 0;
    void SetUp() override {
        SampleSkinFixture::SetUp();
        const bool landscape = GetParam();
        UseSampleSkin(landscape ? 800 : 480, landscape ? 480 : 800);
        UseSampleFonts();
        settings_.ScaleLevel = 5;
        settings_.GpsFixState = 0; // the clock from the fix: 17:30 UTC shows 01:30
        settings_.GuidancePicturesOn = 1;
        std::u16string dest = u"苏黎世湖";
        for (size_t i = 0; i < dest.size(); ++i)
            settings_.Destination.name[i] = dest[i];
        settings_.Destination.x = 419440000;
        settings_.Destination.y = 169690000;
        settings_.Destination.valid = 1;
        g_MainSettings = &settings_;
        g_ScaleLevelCount = 15;
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        nav_.route = &route_;
        g_NavContext = &nav_;
        g_VehicleState = VehicleState{};
        g_VehicleState.x = 419477346;
        g_VehicleState.y = 169703081;
        g_VehicleState.heading = 60;
        g_Script = Script{};
        g_GuidanceFeed = {Count, Get, Remaining, RouteRemaining, NoExit};
        g_JunctionPictureLinks.GetJunctionViewMode = NoView;
        g_JunctionPictureLinks.GetUpcomingManeuverCount = Count;
        g_JunctionPictureLinks.GetUpcomingManeuver = Get;
        g_MapRefreshLinks.MapViewDraw = PlainMap;
        // What earlier tests of the program may have left: no satellites, no zoom held.
        g_GpsSatellites = SatelliteTable{};
        g_CurrentGpsFix = GpsFix{};
        ResetAutoZoom();
        g_SidePanelWidth = 0;
        g_CurrentGpsFix.utcTime = 173000;
        g_StartupPromptStage = 3; // the start-up questions are over
        savedSpeed_ = g_AverageSpeedKmh;
        g_AverageSpeedKmh = 60;
        SetCurrentScreen(MAIN_MAP_SCREEN);
    }
    void TearDown() override {
        g_GuidanceFeed = g_DefaultGuidanceFeed;
        g_JunctionPictureLinks = g_DefaultJunctionPictureLinks;
        g_MapRefreshLinks = g_DefaultMapRefreshLinks;
        g_GpsOutageDriveActive = 0;
        g_AverageSpeedKmh = savedSpeed_;
        g_VehicleState = VehicleState{};
        g_NavContext = nullptr;
        g_MainSettings = nullptr;
        SampleSkinFixture::TearDown();
    }
    void Paint() {
        InitMainMapScreen();
        ForgetLastMapRefresh();
        SetRedrawMode(1);
        DrawMainMapScreen();
        PresentFrame(GetDisplaySurface(), 0);
    }
    std::string Name(const char* what) const {
        return std::string("main_map_") + what + (GetParam() ? "_landscape" : "_portrait");
    }
    void Expect(const char* what) {
        ExpectFrameMatches(Name(what).c_str(), 0, 0, g_ScreenWidth, g_ScreenHeight);
    }
};

TEST_P(MainMapFrames, NoRoute) {
    Paint();
    Expect("no_route");
}

TEST_P(MainMapFrames, BoxAtFourKilometresAndAtThreeHundredFiftyMetres) {
    route_.present = 1;
    g_Script.metres = 23456;
    g_Script.seconds = 3 * 3600 + 5 * 60;
    g_Script.maneuvers = {Maneuver(2, 0, 4000, 2, u"班霍夫大街")};
    Paint();
    Expect("box_4km");
    g_Script.maneuvers = {Maneuver(2, 0, 350, 3, u"")};
    g_Script.metres = 999;
    Paint();
    Expect("box_350m");
}

TEST_P(MainMapFrames, FacilityRowsOnAnExpressway) {
    route_.present = 1;
    g_VehicleState.flags = 1u << 25; // on the route
    g_Script.metres = 150000;
    g_Script.seconds = 5400;
    g_Script.maneuvers = {Maneuver(10, 3, 2300, 1, u"", u"黑森林服务区"),
                          Maneuver(10, 4, 12800, 1, u"", u"北收费站"),
                          Maneuver(6, 0, 640, 1, u"", u"机场出口")};
    Paint();
    Expect("facilities");
}

TEST_P(MainMapFrames, NightAndDeadReckoning) {
    route_.present = 1;
    settings_.NightBySchedule = 1;
    g_Script.metres = 4321;
    g_Script.seconds = 600;
    g_Script.maneuvers = {Maneuver(7, 0, 4321, 0, u"")};
    Paint();
    Expect("night_arrival");
    settings_.NightBySchedule = 0;
    g_GpsOutageDriveActive = 1;
    g_GpsOutageDriveStopped = 0;
    Paint();
    Expect("dead_reckoning");
}

INSTANTIATE_TEST_SUITE_P(Orientations, MainMapFrames, ::testing::Bool());

} // namespace
