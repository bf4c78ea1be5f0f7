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
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/skin_map.h"
#include "hmi/map_geometry.h"
#include "hmi/screens/map/auto_zoom.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"
#include "locate/gps/outage_drive.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_main_map_frames {

// The guidance answers for one scene. A test fills g_Script before painting, and the feed
// functions below read it whenever the screen asks, so a change between two paints shows in the
// second.
struct Script {
    std::vector<ManeuverInfo> maneuvers;
    int32_t metres = 0, seconds = 0;
};
Script g_Script;

// A missing picture fails the test but does not stop it: the caller then goes on with an all-zero
// record, whose width and height are 0.
SkinPicture SkinRectPicture(int32_t element, int32_t index) {
    SkinPicture p{};
    EXPECT_TRUE(GetSkinPicture(element, index, &p)) << element << " " << index;
    return p;
}

// Builds one scripted manoeuvre; whatever is not passed in stays zero.
ManeuverInfo Maneuver(uint32_t type, uint32_t subtype, int32_t distance, uint32_t icon,
                      const char16_t* road, const char16_t* sign = u"") {
    ManeuverInfo m{};
    m.type = type;
    m.subtypeWord = subtype;
    m.shown = 1;
    m.distance = distance;
    m.turnClass = icon;
    // Copying stops one short of the array, and m starts zeroed, so the name stays terminated even
    // when a longer text is cut. The sign text below follows the same rule.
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
    // An index outside the script gives -1 and leaves the output untouched. The sign is tested
    // first because a negative i cast to size_t would become a huge number.
    if (i < 0 || size_t(i) >= g_Script.maneuvers.size()) return -1;
    *out = g_Script.maneuvers[size_t(i)];
    return 0;
}
int32_t Remaining(int32_t, int32_t* metres, int32_t* seconds) {
    *metres = g_Script.metres;
    *seconds = g_Script.seconds;
    return 0;
}
// The whole route is 8000 m longer than what Remaining reports, for example 31456 m against 23456
// m, so a panel that took the wrong one of the two would show another distance.
int32_t RouteRemaining(int32_t* metres, int32_t* seconds) {
    *metres = g_Script.metres + 8000;
    *seconds = g_Script.seconds;
    return 0;
}
int32_t NoExit(NavContext*, int32_t, uint32_t*, uint32_t*) {
    return -1;
}
// The map's colour as 0xRRGGBB. A test may change it before painting; TearDown puts the plain
// colour back.
uint32_t g_MapColour = 0xF2EFE9;
// Stands in for the map drawing and ignores the view it is given: it fills the whole display
// surface with one colour, so the frames depend on the displays over the map and not on map data.
int32_t PlainMap(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t, int32_t) {
    GfxFillSurface(uint8_t(g_MapColour >> 16), uint8_t(g_MapColour >> 8), uint8_t(g_MapColour),
                   GetDisplaySurface());
    return 0;
}
int32_t NoView(NavContext*) {
    return 0;
}

// Each test runs once per orientation; the parameter is true for landscape. The global pointers
// are aimed at this object's members, so they are valid only between SetUp and TearDown.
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
        // Each level doubles the one before, so level 5 is 5000 << 5 = 160000. The shift stops at
        // 16, which holds the values at 327680000 or below and inside 32 bits however many levels
        // there are.
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        nav_.route = &route_;
        g_NavContext = &nav_;
        g_VehicleState = VehicleState{};
        g_VehicleState.x = 419477346;
        g_VehicleState.y = 169703081;
        g_VehicleState.heading = 60;
        g_Script = Script{};
        // The screen and the junction pictures both get their manoeuvres from the same Count and
        // Get, so the two cannot disagree about what comes next.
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
        // Has to come after the fix is cleared above, or the time would be wiped. It is written as
        // hhmmss.
        g_CurrentGpsFix.utcTime = 173000;
        g_StartupPromptStage = 3; // the start-up questions are over
        // Saved before it is overwritten, so that TearDown can give later tests the value they
        // would have found.
        savedSpeed_ = g_AverageSpeedKmh;
        g_AverageSpeedKmh = 60;
        SetCurrentScreen(MAIN_MAP_SCREEN);
    }
    // Puts the default links back and clears the pointers to this object's members before it is
    // destroyed; otherwise a later test in the same program could call this script or read freed
    // settings.
    void TearDown() override {
        g_MapColour = 0xF2EFE9;
        g_RoadNameBarLinks = g_DefaultRoadNameBarLinks;
        ResetRoadNameBar();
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
    // Paints a complete frame from the current script and settings. Some tests call it twice, so
    // it initialises the screen and forgets the last map refresh each time instead of building on
    // the earlier paint. Presenting comes last, once the drawing is complete.
    void Paint() {
        InitMainMapScreen();
        ForgetLastMapRefresh();
        SetRedrawMode(1);
        DrawMainMapScreen();
        PresentFrame(GetDisplaySurface(), 0);
    }
    // The orientation is part of the golden's name, as in main_map_box_4km_landscape, so the two
    // runs of a test never share a reference.
    std::string Name(const char* what) const {
        return std::string("main_map_") + what + (GetParam() ? "_landscape" : "_portrait");
    }
    void Expect(const char* what) {
        ExpectFrameMatches(Name(what).c_str(), 0, 0, g_ScreenWidth, g_ScreenHeight);
    }
};

// No manoeuvre is scripted, so Count returns 0.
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
    // The second scene has no road name and 999 m left, the last value below a full kilometre. The
    // seconds stay at 11100, which is 3 h 5 min.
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
    // Get hands these out in the order written, which is not by distance: 2300, 12800, then 640 m.
    // The sign texts are a service area, a toll station and an airport exit.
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
    // The only manoeuvre lies exactly as far ahead as the remaining distance, 4321 m, so the next
    // thing to come is the arrival.
    g_Script.maneuvers = {Maneuver(7, 0, 4321, 0, u"")};
    Paint();
    Expect("night_arrival");
    // The script is kept for the second paint; only the night setting and the outage drive change.
    // TearDown switches the drive off again.
    settings_.NightBySchedule = 0;
    g_GpsOutageDriveActive = 1;
    g_GpsOutageDriveStopped = 0;
    Paint();
    Expect("dead_reckoning");
}

// A long name of the road under the map: the bar takes its widest picture.
int32_t LongRoad(int32_t, int32_t, int32_t, int32_t* cell, int32_t* link, char16_t* name) {
    // Twelve characters, so the caller's buffer must hold at least 13 with the terminator, which
    // is written by hand after the loop.
    const std::u16string text = u"雅化大街东延长线辅路北段";
    for (size_t i = 0; i < text.size(); ++i)
        name[i] = text[i];
    name[text.size()] = 0;
    *cell = *link = 0;
    return 0;
}

struct Rect {
    int32_t l, t, r, b; // inclusive
    // Both edges count as covered, so 10..19 and 20..29 only stand side by side, while 10..19 and
    // 19..28 share column 19 and meet.
    bool Meets(const Rect& o) const { return l <= o.r && o.l <= r && t <= o.b && o.t <= b; }
};

// Turns position and size into inclusive edges: x 10 and width 20 give 10..29.
Rect SkinRect(int32_t element, int32_t index) {
    SkinPicture p{};
    EXPECT_TRUE(GetSkinPicture(element, index, &p)) << element << " " << index;
    return {p.x, p.y, p.x + p.w - 1, p.y + p.h - 1};
}

// What a driver reads on the main map stands clear of every control the paint shows, and of
// each other, in every state of the toolbar and the panel: the road-name bar as drawn, the
// next-manoeuvre box with its widest road line, the remaining panel in the layout drawn, the
// facility rows and the clock.
TEST_P(MainMapFrames, NothingADriverReadsLiesUnderAControl) {
    g_RoadNameBarLinks.FindRoadNear = LongRoad;
    struct State {
        const char* name;
        bool route, expressway, folded;
    } states[] = {
        {"no route", false, false, false},
        {"route", true, false, false},
        {"route, toolbar folded", true, false, true},
        {"no route, toolbar folded", false, false, true},
        {"expressway", true, true, false},
        {"expressway, toolbar folded", true, true, true},
    };
    for (const State& st : states) {
        SCOPED_TRACE(st.name);
        route_.present = st.route ? 1 : 0;
        g_VehicleState.flags = st.route ? 1u << 25 : 0;
        // Class 0 makes the road an expressway for the screen; 7 stands for an ordinary road.
        g_VehicleState.linkClass = int16_t(st.expressway ? 0 : 7);
        g_Script.metres = 23456;
        g_Script.seconds = 3000;
        g_Script.maneuvers = {Maneuver(2, 0, 4000, 2, u"班霍夫大街")};
        if (st.expressway)
            g_Script.maneuvers.push_back(Maneuver(10, 3, 2300, 1, u"", u"黑森林服务区"));
        InitMainMapScreen();
        // Folding comes after the initialisation and before the draw, so that the controls checked
        // below are those of the folded toolbar. Every state initialises the screen anew.
        if (st.folded) CollapseMainMapPanel();
        ForgetLastMapRefresh();
        SetRedrawMode(1);
        DrawMainMapScreen();
        std::vector<std::pair<std::string, Rect>> read;
        const BarRect& bar = g_RoadNameBarRect;
        // Without this a bar that was never drawn would have an empty rectangle, and the checks
        // below could pass without testing anything.
        ASSERT_GT(bar.w, 0);
        read.push_back({"bar", {bar.x, bar.y, bar.x + bar.w - 1, bar.y + bar.h - 1}});
        int16_t cx = 0, cy = 0;
        ASSERT_TRUE(GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_CLOCK, &cx, &cy));
        // Digit pictures lie in sets of ten, so set * 10 is the set's 0 and adding 8 gives its 8.
        // The width of the 0 serves for all four digits.
        const SkinPicture digit = SkinRectPicture(SKIN_DIGIT_SETS, DIGITS_CLOCK_DAY * 10);
        const SkinPicture colon = SkinRectPicture(SKIN_REMAINING_PANEL, RP_COLON_DAY);
        // The glyphs start 25 pixels right of the skin point. With digits 12 wide and a colon of
        // 6, the clock would span cx + 25 to cx + 78.
        read.push_back(
            {"clock", {cx + 25, cy, cx + 25 + 4 * digit.w + colon.w - 1, cy + digit.h - 1}});
        if (st.route) {
            read.push_back(
                {"panel", SkinRect(SKIN_REMAINING_PANEL, RP_BACKGROUND + (st.expressway ? 1 : 0))});
            if (st.expressway) {
                // The picture index goes up by three per row: 0, 3, 6. All three rows are checked
                // although the script has a single facility, so the space of the others must be
                // free too.
                for (int32_t row = 0; row < 3; ++row)
                    read.push_back({"facility row", SkinRect(SKIN_FACILITY_ROWS, 3 * row)});
            } else {
                read.push_back({"box", SkinRect(SKIN_MANEUVER_BOX, MB_BACKGROUND)});
                int16_t lx = 0, ly = 0;
                ASSERT_TRUE(GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_ROAD_LINE, &lx, &ly));
                const SkinPicture line = SkinRectPicture(SKIN_MANEUVER_BOX, MB_ROAD_LINE + 2);
                read.push_back({"road line", {lx, ly, lx + line.w - 1, ly + line.h - 1}});
            }
        }
        for (int32_t i = 0; i < CONTROL_ARRAY_SIZE; ++i) {
            const ControlRecord& c = g_ControlArray[i];
            // Only controls that are enabled and have a first bitmap count as shown. Their edges
            // are taken as they are, already inclusive.
            if (c.enabled == 0 || c.bitmap[0] == 0) continue;
            const Rect control{c.left, c.top, c.right, c.bottom};
            for (const auto& [what, r] : read)
                EXPECT_FALSE(control.Meets(r))
                    << "control " << i << " (" << c.left << "," << c.top << ")-(" << c.right << ","
                    << c.bottom << ") covers the " << what;
        }
        // Starting b after a compares each pair once and nothing with itself.
        for (size_t a = 0; a < read.size(); ++a)
            for (size_t b = a + 1; b < read.size(); ++b)
                EXPECT_FALSE(read[a].second.Meets(read[b].second))
                    << "the " << read[a].first << " and the " << read[b].first << " overlap";
    }
}

// The clock over a red traffic band, at 08:00 (the fix's 00:00 UTC), by day and by night: every
// red pixel near its glyphs borders only red or the outline's colour, so no stroke of the 8
// runs into the band and reads as a 0.
TEST_P(MainMapFrames, TheClockKeepsItsStrokesOnARedBand) {
    g_MapColour = 0xF82810; // the traffic overlay's red
    g_CurrentGpsFix.utcTime = 0;
    int16_t ax = 0, ay = 0;
    ASSERT_TRUE(GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_CLOCK, &ax, &ay));
    const SkinPicture digit = SkinRectPicture(SKIN_DIGIT_SETS, DIGITS_CLOCK_DAY * 10 + 8);
    const SkinPicture colon = SkinRectPicture(SKIN_REMAINING_PANEL, RP_COLON_DAY);
    // The region is the clock's rectangle with a margin of 3 pixels on each side, hence the 6
    // added to width and height; the margin brings in the band around the outline.
    const int x0 = ax + 25 - 3, y0 = ay - 3, w = 4 * digit.w + colon.w + 6, h = digit.h + 6;
    // The same red in the frame's 16-bit form, 5-6-5 bits: 31, 10 and 2 make 0xF942.
    const uint16_t red = uint16_t((0xF8 >> 3) << 11 | (0x28 >> 2) << 5 | 0x10 >> 3);
    for (const int night : {0, 1}) {
        SCOPED_TRACE(night ? "night" : "day");
        settings_.NightBySchedule = uint8_t(night);
        const uint16_t outline = night ? 0x10E4 : 0xFFFF;
        Paint();
        const std::vector<uint16_t> box = FrameRegion(x0, y0, w, h);
        int inked = 0, crossings = 0;
        // The outermost pixels are left out as centres, so the eight neighbours read below always
        // lie inside the region.
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x) {
                const uint16_t p = box[size_t(y * w + x)];
                inked += p != red && p != outline;
                if (p != red) continue;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const uint16_t n = box[size_t((y + dy) * w + x + dx)];
                        // A red pixel beside anything but red or outline means a glyph's ink
                        // touches the band. The centre is visited too but adds nothing, being red
                        // itself.
                        crossings += n != red && n != outline;
                    }
            }
        // With no clock painted the region would be plain red and have no crossings, so enough ink
        // must be found for the next check to mean something.
        EXPECT_GT(inked, 40) << "no clock drawn";
        EXPECT_EQ(crossings, 0) << "glyph pixels touch the band";
    }
}

// Bool() yields false and true: portrait at 480 by 800, landscape at 800 by 480.
INSTANTIATE_TEST_SUITE_P(Orientations, MainMapFrames, ::testing::Bool());

} // namespace test_main_map_frames
