// Input dispatch by script: pen and key messages through the window procedure, on a button
// screen of our own, with the sample skin.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "platform/cusdll.h"
#include "app/frame_links.h"
#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_dispatch.h"
#include "hmi/popups.h"
#include "hmi/skin_map.h"
#include "hmi/volume_bar.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "script_fixture.h"

namespace test_dispatch_script {

constexpr int32_t kButtons = 700, kOther = 701;

// Handlers append "layer N" or "screen N", where N is the event type: 1 for a pen-down, 2 for a
// pen-up, 7 for a notification. Sharing one log lets a test check the order across popup layer and
// screen, and an empty log shows that neither was asked.
std::vector<std::string> g_Log;
int32_t g_Answer;      // what the button screen's OnInput answers to a pen-up
int32_t g_PopupAnswer; // what the popup layer answers
int32_t g_Paints;
uint16_t g_Focus = NO_FOCUS;
ControlList g_List{3, g_ControlArray};

void Log(const std::string& s) {
    g_Log.push_back(s);
}

void PaintButtons() {
    ++g_Paints;
    PaintControls(&g_List);
}
// Lays three buttons in a row with left edges at 20, 170 and 320, each running to left + 119 and
// from y 100 to 151. The tests rely on these places: (110, 120) and (120, 120) fall on the first
// button, (371, 101) on the third.
void CreateButtons() {
    ClearControlArray();
    ResetPopupLayers(kButtons);
    RegisterControlGroup(&g_Focus, FOCUS_SCREEN, &g_List);
    SkinPicture ok;
    GetSkinPicture(SKIN_MSGBOX_OK, 0, &ok);
    for (int i = 0; i < 3; ++i) {
        ControlRecord& c = g_ControlArray[i];
        c.bitmap[0] = ok.picture;
        c.left = int16_t(20 + i * 150), c.top = 100;
        c.right = int16_t(c.left + 119), c.bottom = 151;
        c.enabled = 1;
    }
}
// The returned id becomes the current screen. A pen-down answers kButtons whatever g_Answer holds,
// so a test can only leave this screen by a pen-up or by a notification, which names its target in
// value.
int32_t ButtonsInput(InputEvent* e, const ScreenRecord*) {
    Log("screen " + std::to_string(e->type));
    if (e->type == 7) return e->value;
    if (e->type == 2) return g_Answer;
    return kButtons;
}
void PaintOther() {
    ++g_Paints;
}
int32_t OtherInput(InputEvent*, const ScreenRecord*) {
    return kOther;
}

const ScreenRecord kRows[] = {
    {kButtons, PaintButtons, PaintButtons, ButtonsInput, CreateButtons, nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {kOther, PaintOther, PaintOther, OtherInput, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};

// Logs before answering, so the log shows that the layer was asked even when its 0 passes the
// event on to the screen.
int32_t LayerInput(InputEvent* e, PopupLayer*) {
    Log("layer " + std::to_string(e->type));
    return g_PopupAnswer;
}
PopupLayer g_Layer{1, LayerInput, nullptr};

std::vector<uint32_t> g_Saves;
int32_t RecordSave(uint32_t mask) {
    g_Saves.push_back(mask);
    return 0;
}
// Claims pen-downs only, in a square that includes 371 and 101 but excludes 420 and 150. A pen-up
// inside it gets 0 and goes on to the screen.
int32_t HotSpot(const char*, InputEvent* e) {
    return e->type == 1 && e->x >= 371 && e->x < 420 && e->y >= 101 && e->y < 150 ? 1 : 0;
}
void NoShutdown() {}

std::vector<uint32_t> g_DeviceVolumes;
// Keeps the low 16 bits, so an entry compares directly with a level such as 1000 whatever the
// upper half carries.
int32_t RecordDeviceVolume(uint32_t v) {
    g_DeviceVolumes.push_back(v & 0xFFFF);
    return 0;
}

MainSettings g_Settings;

class DispatchScript : public ScriptFixture,
                       public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // Two tests call this again between their cases, so everything a case may change has to be set
    // here. The parameter is the screen's width and height.
    void SetUp() override {
        ScriptFixture::SetUp();
        UseSampleSkin(GetParam().first, GetParam().second);
        g_Log.clear();
        g_Saves.clear();
        g_DeviceVolumes.clear();
        g_Answer = kButtons;
        g_PopupAnswer = 0;
        g_Paints = 0;
        g_Settings = MainSettings{};
        g_MainSettings = &g_Settings;
        g_DispatchLinks.SaveParams = RecordSave;
        g_DispatchLinks.SaveScreenshotOnHotSpot = HotSpot;
        // A test that leaves the program must not run the real shutdown calls inside the test
        // process.
        g_FrameLinks.SystemShutdown = NoShutdown;
        g_FrameLinks.GfxExit = NoShutdown;
        g_CusDll.CusDLL_SetVolume = RecordDeviceVolume;
        // What the drag loop and the volume bar read, whatever a test before this one left.
        g_NaviConfig.TouchFilter = 0;
        g_NaviConfig.TouchFilterParam = 0;
        g_NaviConfig.TouchFilterParam2 = 0;
        g_TouchCountingOn = 0;
        g_DragFastRepeat = 0;
        g_VolumeBarShown = 0;
    }
    // The base goes first, so anything it still runs finds g_MainSettings set. The volume range is
    // widened again because the knob test narrows it to 0..1000.
    void TearDown() override {
        ScriptFixture::TearDown();
        g_MainSettings = nullptr;
        g_CusDll = CusDllEntries{};
        g_VolumeBarShown = 0;
        g_MinVolume = 0;
        g_MaxVolume = 65535;
        g_NaviConfig.TouchFilter = 0;
    }
};

TEST_P(DispatchScript, PopupLayerSeesThePenFirst) {
    Start(kRows, 2, kButtons);
    // CreateButtons resets the popup layers, so the push has to come after Start.
    OnProgramThread([] { PushPopupLayer(&g_Layer); });
    Tap(110, 120);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"layer 1", "screen 1", "layer 2", "screen 2"}))
        << "a layer answering 0 lets the screen see the pen";
    g_Log.clear();
    g_PopupAnswer = kOther;
    Down(110, 120);
    EXPECT_EQ(g_Log, std::vector<std::string>{"layer 1"});
    EXPECT_EQ(GetCurrentScreen(), kOther) << "the layer's answer becomes current";
}

TEST_P(DispatchScript, ButtonPressedOnDownAndScreenIdOnUp) {
    Start(kRows, 2, kButtons);
    g_Answer = kOther;
    Down(120, 120);
    EXPECT_EQ(GetCurrentScreen(), kButtons);
    Up(120, 120);
    EXPECT_EQ(GetCurrentScreen(), kOther);
}

// Answering -1 to the pen-up leaves the program. Mask 513 is saved unless g_ExitWithoutSave is
// set; mask 32 follows whenever a track is being recorded, even then, so {1, 1} still yields {32}.
TEST_P(DispatchScript, LeavingSavesOnceAndClosesTheWindow) {
    struct Case {
        int32_t exitWithoutSave;
        uint16_t recording;
        std::vector<uint32_t> saves;
    } cases[] = {
        {0, 0, {513}},
        {1, 0, {}},
        {0, 1, {513, 32}},
        {1, 1, {32}},
    };
    for (const Case& c : cases) {
        Start(kRows, 2, kButtons);
        // Cleared after Start so that only saves made while leaving are compared.
        g_Saves.clear();
        g_ExitWithoutSave = c.exitWithoutSave;
        g_Settings.TrackRecording = c.recording;
        g_Answer = -1;
        Tap(120, 120);
        EXPECT_EQ(g_Saves, c.saves) << c.exitWithoutSave << " " << c.recording;
        EXPECT_FALSE(win::IsWindow(window)) << "the window closes";
        // The window is gone, so each case needs a new setup. Ending the loop on SetUp also leaves
        // the framework's own TearDown something to undo.
        TearDown();
        SetUp();
    }
}

TEST_P(DispatchScript, NotificationChangesScreenWithoutRedraw) {
    Start(kRows, 2, kButtons);
    int32_t paintsBefore = g_Paints;
    OnProgramThread([] {
        // The last member is value, which ButtonsInput returns for type 7, so kOther becomes
        // current without any pen message.
        InputEvent e{7, 1, 0, 0, kOther};
        DispatchInputEvent(&e);
    });
    EXPECT_EQ(GetCurrentScreen(), kOther);
    EXPECT_EQ(g_Paints, paintsBefore) << "the notified screen redraws itself";
}

TEST_P(DispatchScript, ScreenshotHotSpotConsumesThePen) {
    Start(kRows, 2, kButtons);
    Down(371, 101);
    EXPECT_TRUE(g_Log.empty());
    // The hot spot took the pen-down but ignores the pen-up, hence "screen 2" comes first in the
    // log. The next pen-down is one pixel outside on both axes and reaches the screen.
    Up(371, 101);
    Down(370, 100);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"screen 2", "screen 1"}));
}

// The knob dragged past either end of the track: the level stops at the end, and the device
// hears of it once, when the pen is lifted.
TEST_P(DispatchScript, VolumeKnobDraggedPastTheTrackEnds) {
    Start(kRows, 2, kButtons);
    g_MinVolume = 0;
    g_MaxVolume = 1000;
    g_Settings.Volume = 500;
    OnProgramThread([] { ShowVolumeBar(); });
    int32_t knob[4];
    VolumeKnobRect(knob);
    int32_t low, high;
    VolumeTrackEnds(&low, &high);
    // The rectangle is left, top, right, bottom, so this is the knob's centre.
    int x = (knob[0] + knob[2]) / 2, y = (knob[1] + knob[3]) / 2;
    // y grows downwards, so the high end has the smaller y and high - 30 lies beyond it.
    Drag(x, y, x, high - 30, 5, 40);
    EXPECT_EQ(g_Settings.Volume, 1000u);
    EXPECT_EQ(g_DeviceVolumes, std::vector<uint32_t>{1000});
    EXPECT_EQ(g_Saves, std::vector<uint32_t>{8192});
    // The knob has moved with the level, so its place is read again before the second drag; x
    // stays the same.
    VolumeKnobRect(knob);
    y = (knob[1] + knob[3]) / 2;
    Drag(x, y, x, low + 200, 5, 40);
    EXPECT_EQ(g_Settings.Volume, 0u);
    EXPECT_EQ(g_DeviceVolumes, (std::vector<uint32_t>{1000, 0}));
    EXPECT_TRUE(g_Log.empty()) << "the bar took the pens";
    EXPECT_EQ(IsVolumeBarShown(), 1);
    Wait(VOLUME_BAR_SHOW_MS + 10);
    EXPECT_EQ(IsVolumeBarShown(), 0) << "timer 615 hides the bar";
}

TEST_P(DispatchScript, MutedVolumeBarTakesThePenAndChangesNothing) {
    Start(kRows, 2, kButtons);
    g_Settings.VoiceMuted = 1;
    g_Settings.Volume = 100;
    OnProgramThread([] { ShowVolumeBar(); });
    SkinPicture slider;
    GetSkinPicture(SKIN_VOLUME_SLIDER, 0, &slider);
    Tap(slider.x + 5, slider.y + 5);
    EXPECT_EQ(g_Settings.Volume, 100u);
    EXPECT_TRUE(g_DeviceVolumes.empty());
    EXPECT_EQ(IsVolumeBarShown(), 1);
    // The bar consumes the pen-down, but the pen-up still reaches the screen.
    EXPECT_EQ(g_Log, std::vector<std::string>{"screen 2"}) << "only the pen-down is the bar's";
    Tap(120, 120); // elsewhere: the bar hides and the screen sees the pen
    EXPECT_EQ(IsVolumeBarShown(), 0);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"screen 2", "screen 1", "screen 2"}));
}

// Works on a local MainSettings, so the global pointer must be cleared before the test returns.
TEST(VolumeMaths, EmptyRangeAndStoredLevelsOutsideIt) {
    MainSettings s{};
    g_MainSettings = &s;
    int32_t low, high, rect[4];
    VolumeTrackEnds(&low, &high);
    g_MinVolume = 500;
    g_MaxVolume = 500;
    s.Volume = 500;
    VolumeKnobRect(rect);
    int32_t atLow = rect[1];
    EXPECT_EQ(VolumeFromPenY((low + high) / 2), 500u) << "no division by an empty range";
    g_MinVolume = 0;
    g_MaxVolume = 1000;
    s.Volume = 0;
    VolumeKnobRect(rect);
    EXPECT_EQ(rect[1], atLow) << "an empty range puts the knob at the low end";
    int32_t atMin = rect[1];
    // 5000 must put the knob exactly where 1000, the top of the range, puts it. The stored level
    // itself is not corrected first.
    s.Volume = 5000; // stored outside the range
    VolumeKnobRect(rect);
    int32_t atMax = rect[1];
    s.Volume = 1000;
    VolumeKnobRect(rect);
    EXPECT_EQ(rect[1], atMax);
    EXPECT_LT(atMax, atMin);
    EXPECT_EQ(VolumeFromPenY(low), 0u);
    EXPECT_EQ(VolumeFromPenY(high), 1000u);
    // Pen positions beyond the track are held to its ends: 100 pixels above gives 1000, 100 below
    // gives 0.
    EXPECT_EQ(VolumeFromPenY(high - 100), 1000u);
    EXPECT_EQ(VolumeFromPenY(low + 100), 0u);
    g_MainSettings = nullptr;
}

// A screen whose pen-down follows the pen in the drag loop and logs every idle call's time.
std::vector<uint32_t> g_IdleTimes;
// Runs for each event of the drag loop. The pen-up clears keepGoing and so ends the loop; type
// 0xFFFF is the idle call, whose tick is recorded.
void IdleLogger(InputEvent* e, int32_t* result, int32_t* keepGoing) {
    *result = kButtons;
    *keepGoing = e->type != 2 ? 1 : 0;
    if (e->type == 0xFFFF) g_IdleTimes.push_back(win::GetTickCount());
}
// The loop runs inside the pen-down's own handling, so the later pen-up goes to IdleLogger and not
// to this function.
int32_t DragInput(InputEvent* e, const ScreenRecord*) {
    if (e->type == 1) return RunPenDragLoopEx(IdleLogger);
    return kButtons;
}
const ScreenRecord kDragRows[] = {
    {kButtons, PaintButtons, PaintButtons, DragInput, CreateButtons, nullptr, nullptr, nullptr,
     nullptr, nullptr},
};

TEST_P(DispatchScript, HeldPenIdlesEvery300msAnd100msInFastRepeat) {
    for (int fast = 0; fast < 2; ++fast) {
        g_NaviConfig.TouchFilter = fast;
        g_DragFastRepeat = fast;
        Start(kDragRows, 1, kButtons);
        g_IdleTimes.clear();
        Down(120, 120);
        uint32_t t0 = win::GetTickCount();
        for (int i = 0; i < 10; ++i)
            Wait(100);
        Up(120, 120);
        // The pen is held for 1000 ms. At a pace of 300 the idle calls come at 300, 600 and 900,
        // so 1000 / 300 = 3; at 100 there are ten, the last at 1000 itself, before the pen lifts.
        uint32_t pace = fast ? 100 : 300;
        ASSERT_EQ(g_IdleTimes.size(), size_t(1000 / pace)) << fast;
        for (size_t i = 0; i < g_IdleTimes.size(); ++i)
            EXPECT_EQ(g_IdleTimes[i] - t0, pace * (i + 1)) << fast << " " << i;
        g_DragFastRepeat = 0;
        TearDown();
        SetUp();
    }
}

// Runs every TEST_P above once at 800 x 480 and once at 480 x 800; VolumeMaths is a plain TEST and
// runs once.
INSTANTIATE_TEST_SUITE_P(BothOrientations, DispatchScript,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(480, 800)),
                         [](const auto& info) {
                             return info.param.first > info.param.second ? "Landscape" : "Portrait";
                         });

} // namespace test_dispatch_script
