// The shared map buttons by script on the main map with the sample skin: the volume
// bar, the muted knob, the quick-zoom panel's 3 s, the traffic cycle, minimise and the shaped
// button.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/config.h"
#include "app/frame_links.h"
#include "platform/cusdll.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/input_dispatch.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/map_buttons.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/volume_bar.h"
#include "hmi/zoom_panel.h"
#include "port/win_window.h"
#include "script_fixture.h"

namespace test_map_buttons_script {

// Control index of the first shared button on the main map; MAP_BUTTON_ numbers count from it, so
// button k is g_ControlArray[kFirst + k].
constexpr int16_t kFirst = MAIN_MAP_FIRST_SHARED;

// The table holds the main map alone, so a command that leads to another screen is judged by the
// number it returns.
const ScreenRecord kRows[] = {
    {MAIN_MAP_SCREEN, PaintMainMapScreen, DrawMainMapScreen, OnMainMapInput, InitMainMapScreen,
     OpenMainMapScreen, EnterMainMapScreen, nullptr, nullptr, nullptr},
};

MainSettings g_Settings;
std::vector<uint32_t> g_Saves;
std::vector<uint32_t> g_DeviceVolumes;
int32_t g_MinimiseAnswer;
int g_Minimised;
int32_t g_TrafficState;
int32_t g_PointView3D;
int g_MapDraws;

int32_t RecordSave(uint32_t mask) {
    g_Saves.push_back(mask);
    return 0;
}
// Keeps the low 16 bits only: 0x01F401F4 is recorded as 0x01F4, which is 500.
int32_t RecordDeviceVolume(uint32_t v) {
    g_DeviceVolumes.push_back(v & 0xFFFF);
    return 0;
}
// Returns what the test chose in g_MinimiseAnswer, since the program's next step depends on that
// answer.
int32_t Minimise(int32_t) {
    ++g_Minimised;
    return g_MinimiseAnswer;
}
int32_t TrafficState() {
    return g_TrafficState;
}
int32_t PointView3D() {
    return g_PointView3D;
}
// Counts the call and then answers -1 without painting, so tests can tell how often the map was
// asked for.
int32_t CountDraw(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, int32_t) {
    ++g_MapDraws;
    return -1;
}
void NoShutdown() {}

// The centre of a control's rectangle.
void Centre(int32_t k, int* x, int* y) {
    const ControlRecord& c = g_ControlArray[kFirst + k];
    *x = (c.left + c.right) / 2;
    *y = (c.top + c.bottom) / 2;
}

// Replaces the calls that save, set the device's volume, minimise and draw the map with recorders,
// so a test can check what the buttons asked for as well as how they look.
class MapButtonsScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        UseSampleSkin(800, 480);
        g_Settings = MainSettings{};
        g_Settings.MapCentreX = 400000000;
        g_Settings.MapCentreY = 100000000;
        g_Settings.ScaleLevel = 5;
        g_Settings.Volume = 500;
        g_MainSettings = &g_Settings;
        g_ScaleLevelCount = 15;
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        // The recorders are globals and outlive a test, so they are emptied here to keep each
        // count to one test.
        g_Saves.clear();
        g_DeviceVolumes.clear();
        g_Minimised = 0;
        g_MinimiseAnswer = 1;
        g_TrafficState = 0;
        g_PointView3D = 0;
        g_MapDraws = 0;
        // A range of 0 to 1000 to go with the volume of 500 set above; TearDown puts the upper end
        // back to 65535.
        g_MinVolume = 0;
        g_MaxVolume = 1000;
        // Both tables get the same recorder, so g_Saves holds the saves in order whichever of the
        // two they came through.
        g_DispatchLinks.SaveParams = RecordSave;
        g_MapControlLinks.SaveParams = RecordSave;
        g_MapButtonLinks.GetTrafficState = TrafficState;
        g_MapButtonLinks.Is3DPointViewOn = PointView3D;
        g_MapRefreshLinks.MapViewDraw = CountDraw;
        g_FrameLinks.SystemShutdown = NoShutdown;
        g_FrameLinks.GfxExit = NoShutdown;
        g_CusDll.CusDLL_SetVolume = RecordDeviceVolume;
        g_CusDll.CusDLL_SetMinimize = Minimise;
        // The bars and panel start hidden, whatever a test before this one left.
        g_VolumeBarShown = 0;
        g_ZoomPanelShown = 0;
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        g_DispatchLinks = g_DefaultDispatchLinks;
        g_MapControlLinks = g_DefaultMapControlLinks;
        g_MapButtonLinks = g_DefaultMapButtonLinks;
        g_MapRefreshLinks = g_DefaultMapRefreshLinks;
        g_CusDll = CusDllEntries{};
        // The traffic test points this at a local variable of its own, which is gone once the test
        // body ends.
        g_TrafficSettings = nullptr;
        g_VolumeBarShown = 0;
        g_ZoomPanelShown = 0;
        g_MinVolume = 0;
        g_MaxVolume = 65535;
        g_MainSettings = nullptr;
    }
    void TapButton(int32_t k) {
        int x = 0, y = 0;
        Centre(k, &x, &y);
        Tap(x, y);
    }
    const ControlRecord& Button(int32_t k) const { return g_ControlArray[kFirst + k]; }
};

TEST_F(MapButtonsScript, VolumeButtonTogglesTheBarAndTheKnobSetsTheVolumeOnceAtPenUp) {
    Start(kRows, 1, MAIN_MAP_SCREEN);
    EXPECT_EQ(Button(MAP_BUTTON_VOLUME_KNOB).enabled, 0) << "the bar starts hidden";
    TapButton(MAP_BUTTON_VOLUME);
    EXPECT_EQ(IsVolumeBarShown(), 1);
    EXPECT_EQ(Button(MAP_BUTTON_VOLUME_KNOB).enabled, 1);
    // The button took the device's level (volume mode 0) before the bar showed it.
    const uint32_t before = g_Settings.Volume;
    // Filled as left, top, right, bottom. It is read after the bar is shown, and its middle is
    // where the drag takes hold of the knob.
    int32_t knob[4];
    VolumeKnobRect(knob);
    int x = (knob[0] + knob[2]) / 2, y = (knob[1] + knob[3]) / 2;
    Drag(x, y, x, y - 60, 4, 40);
    // The list runs from SetUp, so the count of one covers opening the bar as well as every move
    // of the drag.
    EXPECT_EQ(g_DeviceVolumes.size(), 1u) << "the device hears of it once";
    EXPECT_GT(g_Settings.Volume, before) << "up the track is louder";
    // Taken just before the tap, so the comparison below sees the redraw caused by hiding the bar
    // and no earlier one.
    int draws = g_MapDraws;
    TapButton(MAP_BUTTON_VOLUME);
    EXPECT_EQ(IsVolumeBarShown(), 0) << "a second tap hides it";
    EXPECT_EQ(g_MapDraws, draws + 1) << "and the map under it is drawn again";
}

TEST_F(MapButtonsScript, MutedKnobCannotBePressedAndShowsTheMutedPicture) {
    Start(kRows, 1, MAIN_MAP_SCREEN);
    // The bar has to be open first: the knob is disabled while it is hidden, and its normal
    // picture is needed for the comparisons below.
    TapButton(MAP_BUTTON_VOLUME);
    uint32_t normalKnob = Button(MAP_BUTTON_VOLUME_KNOB).bitmap[0];
    uint32_t unmutedVolume = Button(MAP_BUTTON_VOLUME).bitmap[0];
    TapButton(MAP_BUTTON_MUTE);
    EXPECT_EQ(g_Settings.VoiceMuted, 1);
    EXPECT_EQ(g_Saves.back(), SAVE_MASK_SETTINGS);
    EXPECT_EQ(IsVolumeBarShown(), 1) << "mute keeps the bar";
    // State 3 is what keeps the knob from being pressed while muted; unmuting brings it back to 0.
    EXPECT_EQ(Button(MAP_BUTTON_VOLUME_KNOB).state, 3);
    EXPECT_NE(Button(MAP_BUTTON_VOLUME_KNOB).bitmap[0], normalKnob);
    EXPECT_NE(Button(MAP_BUTTON_VOLUME).bitmap[0], unmutedVolume) << "the muted set";
    // Emptied so that anything recorded from here on can only come from the drag on the muted
    // knob.
    g_DeviceVolumes.clear();
    const uint32_t before = g_Settings.Volume;
    int32_t knob[4];
    VolumeKnobRect(knob);
    // Starts 4 pixels below the knob's top edge, inside the knob, so the drag fails because of the
    // mute and not because it missed.
    Drag((knob[0] + knob[2]) / 2, knob[1] + 4, (knob[0] + knob[2]) / 2, knob[1] - 50, 3, 40);
    EXPECT_TRUE(g_DeviceVolumes.empty());
    EXPECT_EQ(g_Settings.Volume, before);
    TapButton(MAP_BUTTON_MUTE);
    EXPECT_EQ(g_Settings.VoiceMuted, 0);
    EXPECT_EQ(Button(MAP_BUTTON_VOLUME_KNOB).state, 0);
    EXPECT_EQ(Button(MAP_BUTTON_VOLUME_KNOB).bitmap[0], normalKnob);
}

TEST_F(MapButtonsScript, QuickZoomPanelHidesAfter3s) {
    Start(kRows, 1, MAIN_MAP_SCREEN);
    // The command is called directly on the program's thread instead of through a tap, so the
    // redraw is asked for here as well.
    OnProgramThread([] {
        MapScreenCommand(kFirst + MAP_BUTTON_SCALE, kFirst, MAIN_MAP_SCREEN);
        RedrawScreen();
    });
    EXPECT_EQ(IsZoomPanelShown(), 1);
    EXPECT_EQ(Button(MAP_BUTTON_ZOOM_7).enabled, 1);
    TapButton(MAP_BUTTON_ZOOM_7 + 2); // level 2, and the 3 s start again
    EXPECT_EQ(g_Settings.ScaleLevel, 2);
    // The two waits stand on either side of the limit: 2900 ms after the tap the panel is still
    // there, and at 3100 ms it is gone. Had the tap not restarted the time, the panel would have
    // been gone by the first check if any time had passed before it.
    Wait(ZOOM_PANEL_SHOW_MS - 100);
    EXPECT_EQ(IsZoomPanelShown(), 1);
    int draws = g_MapDraws;
    Wait(200);
    EXPECT_EQ(IsZoomPanelShown(), 0) << "timer 614 hides it";
    EXPECT_EQ(Button(MAP_BUTTON_ZOOM_7).enabled, 0);
    EXPECT_EQ(g_MapDraws, draws + 1) << "with a full redraw";
}

TEST_F(MapButtonsScript, TrafficStateTwoCyclesThreePictureSets) {
    int traffic = 1;
    // The settings pointer must be set before the start for this test; SetUp and TearDown
    // otherwise leave the program without one.
    g_TrafficSettings = &traffic;
    g_TrafficState = 2;
    Start(kRows, 1, MAIN_MAP_SCREEN);
    std::vector<uint32_t> shown;
    // The picture moves on with each paint and not with time, since no wait stands between the
    // redraws. Six paints go through the three sets twice, so paint 0 matches 3 and paint 1
    // matches 4.
    for (int i = 0; i < 6; ++i) {
        OnProgramThread([] { RedrawScreen(); });
        shown.push_back(Button(MAP_BUTTON_TRAFFIC).bitmap[0]);
    }
    EXPECT_EQ(std::set<uint32_t>(shown.begin(), shown.end()).size(), 3u);
    EXPECT_EQ(shown[0], shown[3]);
    EXPECT_EQ(shown[1], shown[4]);
    EXPECT_NE(shown[0], shown[1]);
    // State 13 is the off state and 0 the idle one; they must differ in picture, and the button
    // stays enabled when idle.
    g_TrafficState = 13;
    OnProgramThread([] { RedrawScreen(); });
    uint32_t off = Button(MAP_BUTTON_TRAFFIC).bitmap[0];
    g_TrafficState = 0;
    OnProgramThread([] { RedrawScreen(); });
    EXPECT_NE(Button(MAP_BUTTON_TRAFFIC).bitmap[0], off) << "idle and off differ";
    EXPECT_EQ(Button(MAP_BUTTON_TRAFFIC).enabled, 1);
}

TEST_F(MapButtonsScript, MinimiseAnsweredZeroHidesTheWindow) {
    g_NaviConfig.MapLayoutFlag = 1; // the minimise button is pressable
    struct Case {
        int32_t answer;
        bool visible;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        Start(kRows, 1, MAIN_MAP_SCREEN);
        // The window stays visible when the answer is 1 and is hidden when it is 0. The call
        // itself is made once in both cases, and SetUp sets the counter back between them.
        g_MinimiseAnswer = c.answer;
        TapButton(MAP_BUTTON_MINIMISE);
        EXPECT_EQ(g_Minimised, 1);
        EXPECT_EQ(win::IsWindowVisible(window) != 0, c.visible) << "answer " << c.answer;
        TearDown();
        SetUp();
        g_NaviConfig.MapLayoutFlag = 1;
    }
    // This class's TearDown does not touch the flag, so the test puts it back itself.
    g_NaviConfig.MapLayoutFlag = 0;
}

TEST_F(MapButtonsScript, ShapedButtonOnlyInThe3DPointView) {
    Start(kRows, 1, MAIN_MAP_SCREEN);
    EXPECT_EQ(Button(MAP_BUTTON_SHAPED).enabled, 0);
    // The index is known even while the button is disabled; only the 3D point view enables it.
    EXPECT_EQ(g_ShapedButtonControl, kFirst + MAP_BUTTON_SHAPED);
    g_PointView3D = 1;
    OnProgramThread([] { RedrawScreen(); });
    EXPECT_EQ(Button(MAP_BUTTON_SHAPED).enabled, 1);
    EXPECT_EQ(Button(MAP_BUTTON_ADD_CAMERA).enabled, 0) << "no camera buttons in the 3D point view";
    struct Case {
        int32_t zone, screen;
    } cases[] = {{1, 580}, {2, 580}, {3, MAIN_MAP_SCREEN}};
    for (const Case& c : cases) {
        // The zone is set by hand because no tap comes before the command: zones 1 and 2 lead to
        // 580, while 3 returns the main map's own number.
        g_HitZoneCode = c.zone;
        EXPECT_EQ(MapScreenCommand(kFirst + MAP_BUTTON_SHAPED, kFirst, MAIN_MAP_SCREEN), c.screen)
            << "zone " << c.zone;
    }
}

TEST_F(MapButtonsScript, ViewModeButtonCyclesItsPictures) {
    Start(kRows, 1, MAIN_MAP_SCREEN);
    std::vector<uint32_t> shown;
    for (int i = 0; i < 4; ++i) {
        // The picture is noted before each tap, so the four entries belong to modes 0, 1, 2 and 0
        // again, and the fourth tap leaves the mode at 1.
        shown.push_back(Button(MAP_BUTTON_VIEW_MODE).bitmap[0]);
        TapButton(MAP_BUTTON_VIEW_MODE);
    }
    EXPECT_EQ(g_Settings.MapViewMode, 1) << "0, 1, 2, 0, 1";
    EXPECT_EQ(std::set<uint32_t>(shown.begin(), shown.begin() + 3).size(), 3u);
    EXPECT_EQ(shown[0], shown[3]);
}

} // namespace test_map_buttons_script
