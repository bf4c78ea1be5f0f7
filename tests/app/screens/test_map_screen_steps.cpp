// Steps of the map-screen framework that the scripts do not reach: the simulation view's start
// and stop, the fixed button areas, the settings list's row pictures, the voice step of each
// map screen, the shaped button's drag step and the key handlers of the program-wide keys.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/input_dispatch.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "locate/gps/demo_drive.h"
#include "locate/gps/nmea_receiver.h"
#include "platform/osadapt.h"
#include "script_fixture.h"

extern int32_t g_HitZoneCode;

namespace test_map_screen_steps {

// ---- The simulation view ----

MainSettings s_Settings;
EngineParams s_Engine;

class SimulationView : public ::testing::Test {
protected:
    void SetUp() override {
        s_Settings = MainSettings{};
        s_Engine = EngineParams{};
        g_MainSettings = &s_Settings;
        g_EngineParams = &s_Engine;
        g_VehicleState = {};
    }
    void TearDown() override {
        EndDemoDriveThread();
        AttachGpsFix(nullptr, nullptr);
        g_MainSettings = nullptr;
        g_EngineParams = nullptr;
        g_VehicleState = {};
    }
};

// Start, a change of the settings words while it runs (a settings load, a screen), stop: the
// car comes back to the pose the settings hold, in the car record and the last known position.
TEST_F(SimulationView, StopRestoresThePoseFromTheSettingsWords) {
    g_VehicleState.x = 410000100;
    g_VehicleState.y = 81000200;
    g_VehicleState.heading = 77;
    s_Settings.StartPoint.x = 410500000;
    s_Settings.StartPoint.y = 81500000;
    StartSimulationView();
    // The demo thread writes the state byte as it starts.
    EXPECT_EQ(std::atomic_ref<int8_t>(g_VehicleState.stateByte).load(), 2);
    EXPECT_EQ(s_Settings.DemoHeading, 77);
    EXPECT_EQ(s_Settings.DemoParams[0], 410000100);
    EXPECT_EQ(s_Settings.DemoParams[1], 81000200);
    EXPECT_EQ(g_VehicleState.x, 410500000) << "the car stands at the route's start";
    EXPECT_EQ(g_VehicleState.y, 81500000);
    EXPECT_EQ(g_SimulationViewState, 2);

    s_Settings.DemoHeading = 181;
    s_Settings.DemoParams[0] = 410777000;
    s_Settings.DemoParams[1] = 81777000;
    g_VehicleState.x = 1;
    StopSimulationView();
    EXPECT_EQ(std::atomic_ref<int8_t>(g_VehicleState.stateByte).load(), 0);
    EXPECT_EQ(g_SimulationViewState, 0);
    EXPECT_EQ(g_VehicleState.x, 410777000);
    EXPECT_EQ(g_VehicleState.y, 81777000);
    EXPECT_EQ(g_VehicleState.heading, 181);
    EXPECT_EQ(s_Engine.start.x, 410777000);
    EXPECT_EQ(s_Engine.start.y, 81777000);
    EXPECT_EQ(s_Engine.start.heading, 181);
}

// ---- The voice step ----

std::string s_Calls;
const char16_t* District(int32_t, int32_t, int32_t, int32_t*) {
    s_Calls += "district ";
    return nullptr;
}
void Guidance() {
    s_Calls += "guidance ";
}
int32_t Notice(int32_t, int32_t, const char16_t* const*) {
    s_Calls += "notice ";
    return 0;
}
void Alert() {
    s_Calls += "alert ";
}

TEST(MapScreenVoiceStep, EachMapScreenRunsItsVoiceParts) {
    g_MapRefreshLinks.UpdateDistrictFmText = District;
    g_MapRefreshLinks.RunGuidanceVoice = Guidance;
    g_MapRefreshLinks.PlayNoticeDeferred = Notice;
    g_MapRefreshLinks.CheckUserPointAlert = Alert;
    struct Case {
        int32_t screen;
        uint32_t paused;
        const char* calls;
    };
    const Case cases[] = {
        {568, 0, "district guidance notice "},
        {569, 0, "district alert notice "},
        {570, 0, "district guidance notice "},
        {570, 1, "guidance notice "},
        {571, 0, ""},
        {615, 0, ""},
    };
    const int32_t saved = GetCurrentScreen();
    for (const Case& c : cases) {
        s_Calls.clear();
        SetCurrentScreen(c.screen);
        g_DemoDrivePaused = c.paused;
        EXPECT_EQ(MapScreenVoiceStep(), 0);
        EXPECT_EQ(s_Calls, c.calls) << c.screen << " paused " << c.paused;
    }
    g_DemoDrivePaused = 0;
    SetCurrentScreen(saved);
    g_MapRefreshLinks = g_DefaultMapRefreshLinks;
}

// ---- On the sample skin ----

class MapScreenSkin : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        UseSampleSkin(800, 480);
        saved_ = GetCurrentScreen();
    }
    void TearDown() override {
        SetCurrentScreen(saved_);
        g_CameraButtonShown = 0;
        ScriptFixture::TearDown();
    }
    int32_t saved_ = 0;
};

// The fixed button areas of the sample skin: the right column everywhere but on the overviews,
// the left column on the main map only, the speaker always, the overviews' left panel, and the
// add-camera button while it is shown.
TEST_F(MapScreenSkin, FixedButtonAreasAreNotMap) {
    struct Case {
        int32_t screen;
        int16_t x, y;
        int32_t cameras;
        int32_t onMap;
    };
    const Case cases[] = {
        {568, 400, 240, 0, 1}, {568, 724, 60, 0, 0},  {568, 795, 415, 0, 0}, {568, 723, 60, 0, 1},
        {569, 760, 200, 0, 0}, {578, 760, 200, 0, 1}, {568, 8, 459, 0, 0},   {569, 40, 300, 0, 1},
        {569, 12, 68, 0, 0},   {578, 300, 200, 0, 0}, {578, 301, 200, 0, 1}, {568, 7, 200, 0, 1},
    };
    for (const Case& c : cases) {
        SetCurrentScreen(c.screen);
        g_CameraButtonShown = c.cameras;
        EXPECT_EQ(IsOnMapArea(c.x, c.y), c.onMap) << c.screen << " " << c.x << "," << c.y;
    }
    // The add-camera button counts only while it is shown.
    SkinPicture camera;
    ASSERT_TRUE(GetSkinPicture(SKIN_MAP_CAMERA_BUTTON, 4, &camera));
    SetCurrentScreen(569);
    const int16_t cx = int16_t(camera.x + camera.w / 2), cy = int16_t(camera.y + camera.h / 2);
    g_CameraButtonShown = 0;
    EXPECT_EQ(IsOnMapArea(cx, cy), 1);
    g_CameraButtonShown = 1;
    EXPECT_EQ(IsOnMapArea(cx, cy), 0);
}

// A page of six rows over a list of n entries: rows past the end are greyed, the selected row
// shows the highlighted picture, a greyed row of an earlier page comes back.
TEST_F(MapScreenSkin, SettingsRowsFollowTheListAndTheSelection) {
    SkinPicture normal, highlight;
    GetSkinPicture(SKIN_LIST_ROWS, 0, &normal);
    GetSkinPicture(SKIN_LIST_ROWS, 2, &highlight);
    ASSERT_NE(normal.picture, highlight.picture);
    struct Case {
        int32_t count;
        int16_t selected, firstVisible;
        const char* rows; // per row: n normal, h highlighted, g greyed
    };
    const Case cases[] = {
        {10, 2, 0, "nnhnnn"}, {10, 8, 6, "nnhngg"}, {3, 0, 0, "hnnggg"},
        {10, 9, 0, "nnnnnn"}, {0, 0, 0, "gggggg"},  {10, -1, 0, "nnnnnn"},
    };
    for (const Case& c : cases) {
        ListReset();
        ListSetCount(c.count);
        for (int16_t row = 20; row < 26; ++row) {
            g_ControlArray[row] = ControlRecord{};
            g_ControlArray[row].state = 3;
        }
        LayoutSettingsRows(20, 25, 0, c.selected, c.firstVisible);
        std::string got;
        for (int16_t row = 20; row < 26; ++row) {
            const ControlRecord& r = g_ControlArray[row];
            got += r.state == 3                       ? 'g'
                   : r.bitmap[0] == highlight.picture ? 'h'
                   : r.bitmap[0] == normal.picture    ? 'n'
                                                      : '?';
        }
        EXPECT_EQ(got, c.rows) << c.count << " " << c.selected << " " << c.firstVisible;
    }
    ListReset();
}

// The shaped button's drag step: the pen held in the zone it went down in goes on, the pen
// lifted, moved to another zone or off the button ends it with the button focused; an empty
// poll goes on; another event ends it without touching the button.
TEST_F(MapScreenSkin, ShapedButtonDragStepFollowsThePenInItsZone) {
    int16_t left = 0, top = 0;
    GetSkinPoint(SKIN_SHAPED_MASK_ORIGIN, &left, &top);
    auto at = [&](int dx, int dy) { return std::pair<uint16_t, uint16_t>(left + dx, top + dy); };
    // Other tests write the zone mask: this one lays the zones it needs and puts it back.
    std::vector<uint8_t> mask(g_ShapedButtonHitMask,
                              g_ShapedButtonHitMask + SHAPED_MASK_ROWS * SHAPED_MASK_ROW);
    std::memset(g_ShapedButtonHitMask, 0, mask.size());
    g_ShapedButtonHitMask[20 * SHAPED_MASK_ROW + 122] = 3;
    g_ShapedButtonHitMask[105 * SHAPED_MASK_ROW + 122] = 4;
    g_ShapedButtonControl = 40;
    struct Case {
        uint16_t type;
        std::pair<uint16_t, uint16_t> pen;
        int32_t result, keepGoing;
        uint8_t state;
    };
    const Case cases[] = {
        {1, at(122, 20), 3, 1, 1},   // held in the up zone
        {0xFFFF, at(0, 0), 3, 1, 1}, // nothing in the queue
        {1, at(122, 105), 4, 0, 2},  // moved into the down zone
        {1, at(122, 0), 0, 0, 2},    // off the pad
        {2, at(122, 20), 3, 0, 2},   // lifted
        {0, at(122, 20), 3, 0, 1},   // a key: the button is left alone
    };
    for (const Case& c : cases) {
        g_HitZoneCode = 3;
        g_ControlArray[40].state = 1;
        InputEvent e{};
        e.type = c.type;
        e.x = c.pen.first;
        e.y = c.pen.second;
        int32_t result = -9, keepGoing = -9;
        ShapedButtonDragStep(&e, &result, &keepGoing);
        EXPECT_EQ(result, c.result) << c.type << " at " << e.x << "," << e.y;
        EXPECT_EQ(keepGoing, c.keepGoing) << c.type;
        EXPECT_EQ(g_ControlArray[40].state, c.state) << c.type;
    }
    g_ShapedButtonControl = -1;
    g_ControlArray[40] = ControlRecord{};
    std::memcpy(g_ShapedButtonHitMask, mask.data(), mask.size());
}

// ---- The program-wide keys ----

std::vector<uint32_t> s_Saves;
int32_t RecordSave(uint32_t mask) {
    s_Saves.push_back(mask);
    return 0;
}
int32_t NoAutoZoom() {
    return 0;
}

TEST(KeyHandlers, ViewModeMuteNightZoomAndTheEmptyKey) {
    MainSettings s{};
    g_MainSettings = &s;
    g_ScaleLevelCount = 15;
    g_MapControlLinks.SaveParams = RecordSave;
    g_MapControlLinks.IsAutoZoomActive = NoAutoZoom;
    s.ScaleLevel = 4;
    s.ScheduleOn = 1;
    struct Case {
        int32_t index;
        const char* what;
        int32_t viewMode, muted, night, redraw, level;
    };
    const Case cases[] = {
        {KEY_VIEW_MODE, "heading-up", 1, 0, 0, 0, 4},
        {KEY_VIEW_MODE, "3D", 2, 0, 0, 0, 4},
        {KEY_VIEW_MODE, "north-up again", 0, 0, 0, 0, 4},
        {KEY_MUTE, "muted", 0, 1, 0, 0, 4},
        {KEY_MUTE, "unmuted", 0, 0, 0, 0, 4},
        {KEY_NIGHT, "night, the map redrawn", 0, 0, 1, 1, 4},
        {KEY_NIGHT, "day again", 0, 0, 0, 1, 4},
        {KEY_ZOOM_IN, "one level closer", 0, 0, 0, 0, 3},
        {KEY_ZOOM_OUT, "and back", 0, 0, 0, 0, 4},
        {KEY_EMPTY, "nothing", 0, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        s.MapRedrawRequest = 0;
        EXPECT_EQ(RunKeyBinding(568, 0, c.index, nullptr), 568) << c.what;
        EXPECT_EQ(s.MapViewMode, c.viewMode) << c.what;
        EXPECT_EQ(IsVoiceMuted() ? 1 : 0, c.muted) << c.what;
        EXPECT_EQ(s.NightBySchedule, c.night) << c.what;
        EXPECT_EQ(s.MapRedrawRequest, c.redraw) << c.what;
        EXPECT_EQ(s.ScaleLevel, c.level) << c.what;
    }
    EXPECT_EQ(s.ScheduleOn, 0) << "the night key takes over from the schedule";
    EXPECT_EQ(s_Saves, (std::vector<uint32_t>{8192, 8192})) << "each zoom keeps the level";
    // A mute byte another program left (2) counts as muted: the key unmutes.
    s.VoiceMuted = 2;
    RunKeyBinding(568, 0, KEY_MUTE, nullptr);
    EXPECT_EQ(s.VoiceMuted, 0);
    // Clear route without a route: nothing, and no save.
    s_Saves.clear();
    EXPECT_EQ(RunKeyBinding(568, 0, KEY_CLEAR_ROUTE, nullptr), 568);
    EXPECT_TRUE(s_Saves.empty());
    g_MapControlLinks = g_DefaultMapControlLinks;
    g_MainSettings = nullptr;
}

} // namespace test_map_screen_steps
