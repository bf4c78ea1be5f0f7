// The settings pages' commands on a card: pending values change nothing until OK, OK writes
// them with the page's save, back and cancel leave the settings and the file as they were; the
// sound page sets the live volume and puts it back; the menu's keys; the factory reset.
#include "tests/params/params_fixture.h"

#include "core/frame_state.h"
#include "hmi/focus.h"
#include "hmi/message_box.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/settings/day_night_screen.h"
#include "hmi/screens/menus/settings/map_content_screen.h"
#include "hmi/screens/menus/settings/route_preference_screen.h"
#include "hmi/screens/menus/settings/settings_menu_screen.h"
#include "hmi/screens/menus/settings/settings_page.h"
#include "hmi/screens/menus/settings/sound_screens.h"
#include "hmi/screens/menus/settings/speed_alarm_screen.h"
#include "guidance/voice_output.h"
#include "locate/gps/demo_drive.h"
#include "platform/osadapt.h"
#include "render/view/map_view.h"

#include <vector>

namespace test_settings_pages {

std::vector<uint32_t> s_VolumeCalls;
int32_t s_CalibrationCalls = 0;

int32_t RecordVolume(uint32_t v) {
    // Only the low 16 bits are kept, so the tests compare plain volumes whatever the upper half
    // carries.
    s_VolumeCalls.push_back(v & 0xFFFF);
    return 1;
}
uint32_t DeviceVolume(int32_t) {
    // Answers 300 until a volume has been set and afterwards the last one set, as a device would
    // that remembers its volume.
    return s_VolumeCalls.empty() ? 300 : s_VolumeCalls.back();
}
int32_t Calibrate(int32_t) {
    ++s_CalibrationCalls;
    return 0;
}

// Adds to the parameter card what the pages need: the directory of the saved file, render options
// with known bits, and cleared call records. The base SetUp has to run first, because the lines
// after it use card_ and the global engine parameters.
class SettingsCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        options_ = MapRenderOptions{};
        options_.displayFlags = 0x31; // render mode 1 under other bits
        options_.poiListMode = 1;
        // The engine parameters only point at this member, so a test can read options_ directly to
        // see what a page wrote.
        g_EngineParams->renderOptions = &options_;
        s_VolumeCalls.clear();
        s_CalibrationCalls = 0;
        g_MinVolume = 0;
        g_DemoDrivePaused = 0;
        SetDayNightTransitionsForTest(-1);
    }
    void TearDown() override {
        // A forced answer about the transitions is global and would carry over into the next test,
        // so it is withdrawn both here and in SetUp.
        SetDayNightTransitionsForTest(-1);
        ParamsCard::TearDown();
    }
    bool Saved() const {
        // Tells whether a save has happened at some time in the test, not how many did; once true
        // it stays true.
        return std::filesystem::exists(card_ / "NaviParamsFile" / "NaviParams.pxd");
    }
    MapRenderOptions options_{};
};

TEST_F(SettingsCard, SpeedAlarmWrapsIgnoresASwitchedOffGroupAndWritesOnOk) {
    // Three switches come first and then three limits, both in the order of groups 3, 1, 2. Group
    // 3 therefore starts at 60, group 1 at 150 and group 2 at 90.
    const int16_t start[6] = {1, 1, 1, 60, 150, 90};
    std::memcpy(g_MainSettings->SpeedAlarmLimits, start, sizeof start);
    OpenSpeedAlarmScreen(SETTINGS_MENU_SCREEN, 0);
    // In each group's box + 1 lowers the limit and + 2 raises it.
    SpeedAlarmCommand(SA_GROUP1_BOX + 2);                // 150 + 5 wraps to 60
    SpeedAlarmCommand(SA_FIRST_CHECK + 1);               // group 2 off
    SpeedAlarmCommand(SA_GROUP2_BOX + 1);                // no effect while off
    SpeedAlarmCommand(SA_GROUP3_BOX + 1);                // 60 - 5
    EXPECT_EQ(g_MainSettings->SpeedAlarmLimits[4], 150); // nothing written yet
    EXPECT_EQ(SpeedAlarmCommand(SA_CANCEL), SETTINGS_MENU_SCREEN);
    EXPECT_EQ(std::memcmp(g_MainSettings->SpeedAlarmLimits, start, sizeof start), 0);
    EXPECT_FALSE(Saved());

    // Opening again reloads the stored limits, so the same presses start from 150 and 60 once more
    // and not from the cancelled values.
    OpenSpeedAlarmScreen(SETTINGS_MENU_SCREEN, 0);
    SpeedAlarmCommand(SA_GROUP1_BOX + 2);
    SpeedAlarmCommand(SA_FIRST_LABEL + 1); // the label toggles too
    SpeedAlarmCommand(SA_GROUP2_BOX + 1);
    SpeedAlarmCommand(SA_GROUP3_BOX + 1);
    EXPECT_EQ(SpeedAlarmCommand(SA_OK), SETTINGS_MENU_SCREEN);
    // Group 2 is stored as off with its limit still 90, because the press on its box came after
    // the switch and was ignored.
    const int16_t expected[6] = {1, 1, 0, 55, 60, 90}; // groups 3, 1, 2 then their limits
    EXPECT_EQ(std::memcmp(g_MainSettings->SpeedAlarmLimits, expected, sizeof expected), 0);
    EXPECT_TRUE(Saved());
}

TEST_F(SettingsCard, DayNightOkSetsTheNightFlagFromTheFixOrKeepsIt) {
    MainSettings* s = g_MainSettings;
    const struct {
        uint16_t fixState;
        uint32_t utc;
        // In the rows with a fix, before is the opposite of what the schedule gives, so OK has to
        // change it. In the rows without one it also differs from the schedule's answer, so a flag
        // that was recomputed anyway would show.
        uint8_t before, after;
    } cases[] = {
        {0, 110000, 0, 1}, // 19:00 local: the end is not day any more
        {0, 30000, 1, 0},  // 11:00 local
        {1, 110000, 0, 0}, // no fix: the flag stays
        {1, 30000, 1, 1},
    };
    for (const auto& c : cases) {
        s->ScheduleOn = 1;
        s->DayNightSchedule[0] = 7, s->DayNightSchedule[1] = 0;
        s->DayNightSchedule[2] = 19, s->DayNightSchedule[3] = 0;
        s->NightBySchedule = c.before;
        s->GpsFixState = c.fixState;
        // The time is UTC as hhmmss and the schedule is local, 8 hours ahead: 30000 is 03:00 UTC
        // and 11:00 local, inside 07:00 to 19:00.
        g_EngineParams->gpsFix.utcTime = c.utc;
        OpenDayNightScreen(SETTINGS_MENU_SCREEN, 0);
        EXPECT_EQ(DayNightCommand(DNP_OK), SETTINGS_MENU_SCREEN);
        EXPECT_EQ(s->NightBySchedule, c.after) << c.utc << " fix " << c.fixState;
    }
}

TEST_F(SettingsCard, DayNightManualChoiceSwitchesTheScheduleOffAndRenderToggleIsPendingOnly) {
    MainSettings* s = g_MainSettings;
    s->ScheduleOn = 1;
    s->TransitionEffectsOn = 1;
    // One hour from noon on each side, so two half-hour steps reach 12:00 and the third has to
    // stay there.
    s->DayNightSchedule[0] = 11, s->DayNightSchedule[1] = 0;
    s->DayNightSchedule[2] = 13, s->DayNightSchedule[3] = 0;
    OpenDayNightScreen(SETTINGS_MENU_SCREEN, 0);
    EXPECT_EQ(DayNightTransitionsOffered(), 0); // no 3D library here
    DayNightCommand(DNP_START_LATER);
    DayNightCommand(DNP_START_LATER);
    DayNightCommand(DNP_START_LATER); // stays at 12:00
    DayNightCommand(DNP_END_EARLIER);
    DayNightCommand(DNP_END_EARLIER);
    DayNightCommand(DNP_END_EARLIER);    // stays at 12:00
    DayNightCommand(DNP_TRANSITION_BOX); // not offered: nothing
    DayNightCommand(DNP_RENDER_BOX);
    EXPECT_EQ(s->MapRedrawRequest, 1); // the map is redrawn at once
    // Only the redraw has been requested; the render mode itself is still pending, so the flags
    // keep their value until OK.
    EXPECT_EQ(options_.displayFlags, 0x31u);
    DayNightCommand(DNP_CANCEL);
    EXPECT_EQ(options_.displayFlags, 0x31u);
    EXPECT_EQ(s->DayNightSchedule[0], 11);
    EXPECT_FALSE(Saved());

    // The cancelled values are gone and the page starts from the stored 11:00 and 13:00, so the
    // same steps are needed again.
    OpenDayNightScreen(SETTINGS_MENU_SCREEN, 0);
    DayNightCommand(DNP_START_LATER);
    DayNightCommand(DNP_START_LATER);
    DayNightCommand(DNP_START_LATER);
    DayNightCommand(DNP_END_EARLIER);
    DayNightCommand(DNP_END_EARLIER);
    DayNightCommand(DNP_END_EARLIER);
    DayNightCommand(DNP_TRANSITION_BOX);
    DayNightCommand(DNP_RENDER_BOX);
    // Choosing night by hand does two things on OK: it sets the night flag to 1 and switches the
    // schedule off. The times already stepped are stored all the same.
    DayNightCommand(DNP_NIGHT_RADIO);
    DayNightCommand(DNP_START_LATER); // the schedule is off now: no step
    DayNightCommand(DNP_OK);
    EXPECT_EQ(s->ScheduleOn, 0);
    EXPECT_EQ(s->NightBySchedule, 1);
    // The box was pressed, but the switch is not offered here, so OK must leave the stored value
    // alone.
    EXPECT_EQ(s->TransitionEffectsOn, 1);
    // The toggle takes render mode 1 to 0 in the lowest bit, 0x31 to 0x30.
    EXPECT_EQ(options_.displayFlags, 0x30u); // the other bits kept
    const uint8_t times[4] = {12, 0, 12, 0};
    EXPECT_EQ(std::memcmp(s->DayNightSchedule, times, 4), 0);
    EXPECT_TRUE(Saved());
}

TEST_F(SettingsCard, DayNightTransitionSwitchOnlyWhereOffered) {
    g_MainSettings->TransitionEffectsOn = 1;
    // Forces the answer that the switch is offered, which would otherwise be 0 in this
    // environment. It has to come before the page is opened and used.
    SetDayNightTransitionsForTest(1);
    OpenDayNightScreen(SETTINGS_MENU_SCREEN, 0);
    EXPECT_EQ(DayNightTransitionsOffered(), 1);
    DayNightCommand(DNP_TRANSITION_LABEL);
    DayNightCommand(DNP_OK);
    EXPECT_EQ(g_MainSettings->TransitionEffectsOn, 0);
}

TEST_F(SettingsCard, SoundPageVolumeIsLiveAndComesBackWithoutOk) {
    g_CusDll.CusDLL_SetVolume = RecordVolume;
    g_CusDll.CusDLL_GetVolume = DeviceVolume;
    g_MaxVolume = 800;
    MainSettings* s = g_MainSettings;
    s->Volume = 400;
    s->VoiceMuted = 1;
    s->TtsVoiceOn = 1;
    OpenSoundSettingsScreen(SETTINGS_MENU_SCREEN, 0);
    // The pending mode remembers mute even though the page clears VoiceMuted while it is open. The
    // flag therefore does not tell the user's choice during that time; the pending mode does.
    EXPECT_EQ(SoundPendingMode(), SOUND_MODE_MUTE);
    EXPECT_EQ(s->VoiceMuted, 0); // the tone can be heard while the page is open
    SoundSettingsCommand(SS_VOICE_RADIO);
    EXPECT_EQ(SoundPendingMode(), SOUND_MODE_SPEECH);
    // Back undoes what the page did live: mute is set again and the stored volume of 400 is sent
    // to the device, which makes it the last recorded call.
    SoundSettingsCommand(SS_BACK);
    EXPECT_EQ(s->VoiceMuted, 1);
    EXPECT_EQ(s_VolumeCalls.back(), 400u);
    EXPECT_EQ(s->Volume, 400u);
    EXPECT_FALSE(Saved());
}

TEST_F(SettingsCard, SoundOkStoresVolumeAndClipsWhenSpeechIsUnavailable) {
    g_CusDll.CusDLL_SetVolume = RecordVolume;
    MainSettings* s = g_MainSettings;
    s->Volume = 500;
    s->VoiceMuted = 0;
    s->TtsVoiceOn = 1;
    // The fixture does not handle this global, so the test saves it and puts it back itself. The
    // checks in between are EXPECT and not ASSERT, so a failed one cannot leave the function
    // before the restore.
    const int16_t savedEnabled = g_VoiceOutputEnabled;
    g_VoiceOutputEnabled = 0;
    OpenSoundSettingsScreen(SETTINGS_MENU_SCREEN, 0);
    SoundSettingsCommand(SS_VOICE_LABEL);
    // Speech was chosen but voice output is disabled, so OK stores recorded clips: TtsVoiceOn
    // becomes 0 while the sound stays on.
    EXPECT_EQ(SoundSettingsCommand(SS_OK), SETTINGS_MENU_SCREEN);
    g_VoiceOutputEnabled = savedEnabled;
    EXPECT_EQ(s->TtsVoiceOn, 0); // recorded clips
    EXPECT_EQ(s->VoiceMuted, 0);
    EXPECT_EQ(s->Volume, 500u);
    EXPECT_TRUE(Saved());

    // The second round starts from the clips stored above and shows that mute is kept apart from
    // the kind of voice: only VoiceMuted changes.
    OpenSoundSettingsScreen(SETTINGS_MENU_SCREEN, 0);
    SoundSettingsCommand(SS_MUTE_RADIO);
    SoundSettingsCommand(SS_OK);
    EXPECT_EQ(s->VoiceMuted, 1);
    EXPECT_EQ(s->TtsVoiceOn, 0); // unchanged by mute
}

TEST_F(SettingsCard, VoiceChoiceOkWithoutAChangeSavesNothing) {
    g_MainSettings->TtsVoiceStyle = 2;
    OpenVoiceChoiceScreen(SETTINGS_MENU_SCREEN, 0);
    VoiceChoiceCommand(VC_FIRST_RADIO + 1);
    // What counts is the choice at OK compared with the saved style, not whether a control was
    // touched: 2 to 1 and back to 2 is no change.
    VoiceChoiceCommand(VC_FIRST_LABEL + 2); // back to the saved one
    EXPECT_EQ(VoiceChoiceCommand(VC_OK), SETTINGS_MENU_SCREEN);
    EXPECT_FALSE(Saved());
    OpenVoiceChoiceScreen(SETTINGS_MENU_SCREEN, 0);
    // Radio + 3 stands for style 3. Cancel drops it, and the same choice followed by OK stores it
    // and writes the file for the first time in this test.
    VoiceChoiceCommand(VC_FIRST_RADIO + 3);
    VoiceChoiceCommand(VC_CANCEL);
    EXPECT_EQ(g_MainSettings->TtsVoiceStyle, 2);
    EXPECT_FALSE(Saved());
    OpenVoiceChoiceScreen(SETTINGS_MENU_SCREEN, 0);
    VoiceChoiceCommand(VC_FIRST_RADIO + 3);
    VoiceChoiceCommand(VC_OK);
    EXPECT_EQ(g_MainSettings->TtsVoiceStyle, 3);
    EXPECT_TRUE(Saved());
}

TEST_F(SettingsCard, RouteOptionsStoreTheCriterionAndTheInvertedNearbySwitch) {
    // The tens digit says whether the notice switch is offered and the units digit gives the value
    // it starts with here. 10 starts at 0 and is toggled to 1, 11 starts at 1 and is toggled to 0,
    // and 1 has no tens digit, so the press does nothing.
    const struct {
        int32_t noticeOption;
        uint8_t noticeAfter;
    } cases[] = {{1, 1}, {10, 1}, {11, 0}}; // 1: not offered, the saved value stays
    for (const auto& c : cases) {
        g_NaviConfig.StartupNoticeOption = c.noticeOption;
        MainSettings* s = g_MainSettings;
        // The fields are set anew for every row, because the OK of the row before has already
        // changed them.
        s->StartupNoticeOn = uint8_t(c.noticeOption % 10);
        s->DisplayOption = 1;
        s->RouteOptionA = 0;
        g_EngineParams->routeRequest.criterion = 1;
        g_EngineParams->routeRequest.tollFlag = 0;
        OpenRoutePreferenceScreen(SETTINGS_MENU_SCREEN, 0);
        RoutePreferenceCommand(RPP_NOTICE_BOX);
        RoutePreferenceCommand(RPP_NEARBY_LABEL);
        RoutePreferenceCommand(RPP_SINGLE_BOX);
        // One step back from criterion 1 wraps to 16, and OK sets tollFlag to 1 along with it.
        RoutePreferenceCommand(RPP_PREVIOUS); // least toll
        EXPECT_EQ(RoutePreferenceCommand(RPP_OK), SETTINGS_MENU_SCREEN);
        EXPECT_EQ(g_EngineParams->routeRequest.criterion, 16u);
        EXPECT_EQ(g_EngineParams->routeRequest.tollFlag, 1u);
        EXPECT_EQ(s->DisplayOption, 0);
        EXPECT_EQ(s->RouteOptionA, 1);
        // The notice switch acts only when the tens digit offers it.
        EXPECT_EQ(s->StartupNoticeOn, c.noticeAfter) << c.noticeOption;
    }
}

TEST_F(SettingsCard, SettingsMenuKeysAndTheCalibration) {
    g_NaviConfig.HostSettingsEntry = 1;
    OpenSettingsMenuScreen(584, 0);
    EXPECT_EQ(TouchCalibrationOffered(), 0); // the library lacks the entry
    EXPECT_EQ(SettingsMenuCommand(SMN_TOUCH_CALIBRATION), SETTINGS_MENU_SCREEN);
    // Calibration needs both the library's entry and HostSettingsEntry. The entry was missing
    // above, the setting is missing next, and only with both is it offered. The menu's command
    // checks this again itself, so a press without the offer must not reach the library.
    g_CusDll.CusDLL_TouchCalibrate = Calibrate;
    g_NaviConfig.HostSettingsEntry = 0;
    EXPECT_EQ(TouchCalibrationOffered(), 0);
    SettingsMenuCommand(SMN_TOUCH_CALIBRATION);
    EXPECT_EQ(s_CalibrationCalls, 0);
    g_NaviConfig.HostSettingsEntry = 1;
    EXPECT_EQ(TouchCalibrationOffered(), 1);
    EXPECT_EQ(SettingsMenuCommand(SMN_TOUCH_CALIBRATION), SETTINGS_MENU_SCREEN);
    EXPECT_EQ(s_CalibrationCalls, 1);

    // Esc clears the focus and stays; Enter then goes back to where the menu came from.
    InputEvent esc{0, 1, 0, 0, 0};
    EXPECT_EQ(OnSettingsMenuInput(&esc, nullptr), SETTINGS_MENU_SCREEN);
    InputEvent enter{0, 0, 0, 0, 0};
    EXPECT_EQ(OnSettingsMenuInput(&enter, nullptr), 584);
    InputEvent other{0, 40, 0, 0, 0};
    // Opened anew, because the Enter before has already left the menu.
    OpenSettingsMenuScreen(584, 0);
    EXPECT_EQ(OnSettingsMenuInput(&other, nullptr), SETTINGS_MENU_SCREEN);
    EXPECT_EQ(SettingsMenuOpener(), 584);
}

TEST_F(SettingsCard, FactoryResetQuestionAndItsTwoAnswers) {
    OpenSettingsMenuScreen(570, 3);
    // From the route simulation the reset is off.
    EXPECT_EQ(SettingsMenuCommand(SMN_FACTORY_RESET), SETTINGS_MENU_SCREEN);
    OpenSettingsMenuScreen(584, 0);
    // The command itself resets nothing; it fills in the message box request and moves to that
    // screen. The owner names the screen the question belongs to, and FactoryReset is handed over
    // as the action for yes.
    EXPECT_EQ(SettingsMenuCommand(SMN_FACTORY_RESET), MESSAGE_BOX_SCREEN);
    EXPECT_EQ(g_MessageBoxRequest.owner, SETTINGS_MENU_SCREEN);
    EXPECT_EQ(std::u16string(g_MessageBoxRequest.text), std::u16string(g_MsgConfirmFactoryReset));
    EXPECT_EQ(g_MessageBoxRequest.yes, FactoryReset);
}

TEST_F(SettingsCard, FactoryResetRestoresDefaultsKeepsThePatchNumberAndAppliesTheStart) {
    // The row that must not apply the configured start runs first. After the other row the map
    // centre could already hold those coordinates, and the check would no longer tell the two
    // apart.
    const struct {
        int32_t ignoreStart;
        bool startApplied;
    } cases[] = {{1, false}, {0, true}};
    for (const auto& c : cases) {
        MainSettings* s = g_MainSettings;
        g_NaviConfig.IgnoreConfiguredStart = c.ignoreStart;
        g_NaviConfig.StartX = 30000000;
        g_NaviConfig.StartY = 100000000;
        // The one value here that must survive the reset; the fields set below differ from their
        // defaults, so that each visibly returns to them.
        s->LastServicePack = 7;
        s->TtsVoiceStyle = 3;
        s->ScheduleOn = 0;
        s->VoiceMuted = 1;
        const int16_t changed[6] = {0, 0, 0, 40, 60, 40};
        std::memcpy(s->SpeedAlarmLimits, changed, sizeof changed);
        s->Destination.valid = 1;
        s->Destination.x = 5;
        s->ViaPointCount = 1;
        s->ViaPoints[0].valid = 1;
        s->RouteOptionA = 1;
        s->DisplayOption = 0;
        FactoryReset(0);
        EXPECT_EQ(s->LastServicePack, 7u);
        EXPECT_EQ(s->TtsVoiceStyle, 0);
        EXPECT_EQ(s->ScheduleOn, 1);
        EXPECT_EQ(s->VoiceMuted, 0);
        // Again in the order of groups 3, 1, 2: all switched on, with limits of 60, 120 and 90.
        const int16_t defaults[6] = {1, 1, 1, 60, 120, 90};
        EXPECT_EQ(std::memcmp(s->SpeedAlarmLimits, defaults, sizeof defaults), 0);
        EXPECT_EQ(s->Destination.valid, 0);
        EXPECT_EQ(s->Destination.x, 0);
        EXPECT_EQ(s->ViaPointCount, 0);
        EXPECT_EQ(s->RouteOptionA, 0);
        EXPECT_EQ(s->DisplayOption, 1);
        EXPECT_EQ(s->MapRedrawRequest, 1);
        // Both coordinates are combined into one truth value, so the same line checks that the
        // start was applied and that it was not.
        EXPECT_EQ(s->MapCentreX == 30000000 && s->MapCentreY == 100000000, c.startApplied)
            << c.ignoreStart;
        EXPECT_TRUE(Saved());
    }
}

// The screens share one key handling, so a single table of open and input functions runs the same
// keys through each of them.
TEST_F(SettingsCard, OneKeyTableOverTheSevenScreens) {
    using Open = void (*)(int32_t, int32_t);
    using Input = int32_t (*)(InputEvent*, const ScreenRecord*);
    const struct {
        int32_t screen;
        Open open;
        Input input;
        int32_t enterWithoutFocus; // the menu goes back; a page only focuses control 0
    } screens[] = {
        {SETTINGS_MENU_SCREEN, OpenSettingsMenuScreen, OnSettingsMenuInput, 584},
        {DAY_NIGHT_SCREEN, OpenDayNightScreen, OnDayNightInput, DAY_NIGHT_SCREEN},
        {SOUND_SETTINGS_SCREEN, OpenSoundSettingsScreen, OnSoundSettingsInput,
         SOUND_SETTINGS_SCREEN},
        {VOICE_CHOICE_SCREEN, OpenVoiceChoiceScreen, OnVoiceChoiceInput, VOICE_CHOICE_SCREEN},
        {SPEED_ALARM_SCREEN, OpenSpeedAlarmScreen, OnSpeedAlarmInput, SPEED_ALARM_SCREEN},
        {MAP_CONTENT_SCREEN, OpenMapContentScreen, OnMapContentInput, MAP_CONTENT_SCREEN},
        {ROUTE_PREFERENCE_SCREEN, OpenRoutePreferenceScreen, OnRoutePreferenceInput,
         ROUTE_PREFERENCE_SCREEN},
    };
    for (const auto& c : screens) {
        SCOPED_TRACE(c.screen);
        // The menu returns to 584 and the pages return to the menu, so the opener has to differ
        // for the results of Enter to be told apart.
        c.open(c.screen == SETTINGS_MENU_SCREEN ? 584 : SETTINGS_MENU_SCREEN, 0);
        InputEvent esc{0, 1, 0, 0, 0}, enter{0, 0, 0, 0, 0}, unbound{0, 40, 0, 0, 0};
        InputEvent arrow{0, 3, 0, 0, 0};
        // Esc, the arrow and the unbound key must all leave the screen without a focus. Otherwise
        // the first Enter would run a control and not show what it does when nothing is focused.
        EXPECT_EQ(c.input(&esc, nullptr), c.screen);
        EXPECT_EQ(c.input(&arrow, nullptr), c.screen); // no focus to move
        EXPECT_EQ(c.input(&unbound, nullptr), c.screen);
        EXPECT_EQ(c.input(&enter, nullptr), c.enterWithoutFocus);
        // The menu has already gone back on the first Enter, so the second one applies only to the
        // pages.
        if (c.screen == SETTINGS_MENU_SCREEN) continue;
        // Now control 0 (back) has the focus: Enter runs it, back to the menu.
        EXPECT_EQ(c.input(&enter, nullptr), SETTINGS_MENU_SCREEN);
    }
}

} // namespace test_settings_pages
