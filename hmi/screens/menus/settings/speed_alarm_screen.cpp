/*
 * Edits the three over-speed groups on a working copy, s_Alarm, and writes it to g_MainSettings on
 * OK alone. Opening resets the focus and runs CreateSpeedAlarmScreen, which lays the controls and
 * then loads the copy. Input goes to SettingsPageInput together with SpeedAlarmCommand, which
 * toggles a switch, steps a limit or leaves the page. Drawing derives the check pictures, the
 * enabled buttons and the limit texts from the copy. Back, cancel and map store nothing.
 */
#include "hmi/screens/menus/settings/speed_alarm_screen.h"

#include <cstdio>

#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/settings/settings_page.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"

namespace {

constexpr int32_t kLimitColour = 22; // colour word of the limits
constexpr int32_t kLimitSize = 2;

struct GroupRange {
    int32_t low, high;
};
// Groups 1, 2, 3.
constexpr GroupRange kRanges[3] = {{60, 150}, {40, 120}, {40, 90}};
// Where group g's switch and limit sit among the six stored values (groups 3, 1, 2 order).
constexpr int32_t kSwitchSlot[3] = {1, 2, 0};
// A group's limit lies three slots after its switch: group 1 has its switch in slot 1 and its
// limit in slot 4. Loading and storing both go through these two tables, so the slots must stay
// paired.
constexpr int32_t kLimitSlot[3] = {4, 5, 3};
constexpr int32_t kBox[3] = {SA_GROUP1_BOX, SA_GROUP2_BOX, SA_GROUP3_BOX};

struct SpeedAlarmState {
    int32_t from = SETTINGS_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    uint8_t on[3] = {1, 1, 1};
    uint32_t limit[3] = {120, 90, 60};
    ControlList list{SPEED_ALARM_CONTROLS, g_ControlArray};
};
SpeedAlarmState s_Alarm;

} // namespace

// Wrapping lands on the opposite bound and drops the overshoot: for group 1, 150 up makes 155 and
// so 60, while 60 down makes 55 and so 150. An unknown group gets its limit back unchanged.
int32_t SpeedLimitStep(int32_t group, int32_t limit, bool up) {
    if (group < 1 || group > 3) return limit;
    const GroupRange r = kRanges[group - 1];
    const int32_t next = limit + (up ? 5 : -5);
    if (next < r.low) return r.high;
    if (next > r.high) return r.low;
    return next;
}

void OpenSpeedAlarmScreen(int32_t from, int32_t param) {
    s_Alarm.from = from;
    s_Alarm.param = param;
    s_Alarm.focus = 0;
    CreateSpeedAlarmScreen();
}

void CreateSpeedAlarmScreen() {
    LaySettingsControls(SPEED_ALARM_SCREEN, SKIN_SPEED_ALARM, SPEED_ALARM_CONTROLS, &s_Alarm.focus,
                        &s_Alarm.list);
    for (int32_t box : kBox) {
        g_ControlArray[box].state = 3;
        // A box and its two buttons have consecutive indexes, so group 1 marks 5, 6 and 7.
        RepaintEveryDraw({box, box + 1, box + 2});
    }
    const MainSettings* s = g_MainSettings;
    // Without settings the copy keeps what it held: the initial values or those of the last visit.
    if (s == nullptr) return;
    for (int32_t g = 0; g < 3; ++g) {
        s_Alarm.on[g] = uint8_t(s->SpeedAlarmLimits[kSwitchSlot[g]]);
        // Going through uint16_t keeps a negative stored value from growing into a huge 32-bit
        // limit: -1 reads as 65535.
        s_Alarm.limit[g] = uint32_t(uint16_t(s->SpeedAlarmLimits[kLimitSlot[g]]));
    }
}

void DrawSpeedAlarmScreen() {
    DrawSettingsFrame(SKIN_SPEED_ALARM, SA_PICTURE_TITLE, &s_Alarm.list, s_Alarm.focus, true);
    // Runs over 2 to 16 without the boxes 5, 8 and 11. The − and + buttons are enabled here too,
    // and the next loop sets them again by their group's switch.
    for (int32_t i = SA_FIRST_LABEL; i <= SA_FIRST_CHECK + 2; ++i)
        if (i != SA_GROUP1_BOX && i != SA_GROUP2_BOX && i != SA_GROUP3_BOX)
            SetMenuControlEnabled(i, true);
    for (int32_t g = 0; g < 3; ++g) {
        const bool on = s_Alarm.on[g] == 1;
        SetControlPictures(SA_FIRST_CHECK + g, SKIN_SPEED_ALARM,
                           on ? SA_PICTURE_CHECK_ON : SA_PICTURE_CHECK_OFF);
        SetMenuControlEnabled(kBox[g] + 1, on);
        SetMenuControlEnabled(kBox[g] + 2, on);
    }
    PaintControls(&s_Alarm.list);
    // Written after PaintControls so that the limits lie on top of the boxes' pictures.
    for (int32_t g = 0; g < 3; ++g) {
        char narrow[16];
        std::snprintf(narrow, sizeof narrow, "%ukm/h", unsigned(s_Alarm.limit[g]));
        char16_t text[16] = {};
        // At most 15 units are copied into the zeroed array, so a terminator always remains.
        for (int32_t i = 0; narrow[i] != 0 && i < 15; ++i)
            text[i] = char16_t(narrow[i]);
        DrawSettingsText(kBox[g], text, kLimitColour, kLimitSize);
    }
}

void PaintSpeedAlarmScreen() {
    DrawSpeedAlarmScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t SpeedAlarmCommand(int32_t index) {
    switch (index) {
    case SA_BACK:
        return LeaveToSettingsMenu(SPEED_ALARM_SCREEN, SETTINGS_STEP_TRANSITION);
    case SA_CANCEL:
        return LeaveToSettingsMenu(SPEED_ALARM_SCREEN, SETTINGS_LEAVE_TRANSITION);
    case SA_MAP:
        return SettingsPageToMap(SPEED_ALARM_SCREEN, true);
    case SA_OK: {
        MainSettings* s = g_MainSettings;
        if (s != nullptr)
            for (int32_t g = 0; g < 3; ++g) {
                s->SpeedAlarmLimits[kSwitchSlot[g]] = s_Alarm.on[g];
                s->SpeedAlarmLimits[kLimitSlot[g]] = int16_t(s_Alarm.limit[g]);
            }
        SaveSettings(SAVE_SETTINGS, "over-speed warning");
        return LeaveToSettingsMenu(SPEED_ALARM_SCREEN, SETTINGS_LEAVE_TRANSITION);
    }
    default:
        break;
    }
    if ((index >= SA_FIRST_LABEL && index < SA_FIRST_LABEL + 3) ||
        (index >= SA_FIRST_CHECK && index < SA_FIRST_CHECK + 3)) {
        // A label and its check box act on the same switch: 3 and 15 both give g = 1.
        const int32_t g = index >= SA_FIRST_CHECK ? index - SA_FIRST_CHECK : index - SA_FIRST_LABEL;
        s_Alarm.on[g] = ToggleSetting(s_Alarm.on[g]);
        return SPEED_ALARM_SCREEN;
    }
    // Buttons of a group that is switched off do nothing. Index 10 is the + of group 2 (box 8), so
    // a limit of 90 becomes 95.
    for (int32_t g = 0; g < 3; ++g)
        if ((index == kBox[g] + 1 || index == kBox[g] + 2) && s_Alarm.on[g] == 1)
            s_Alarm.limit[g] =
                uint32_t(SpeedLimitStep(g + 1, int32_t(s_Alarm.limit[g]), index == kBox[g] + 2));
    return SPEED_ALARM_SCREEN;
}

int32_t OnSpeedAlarmInput(InputEvent* e, const ScreenRecord*) {
    const SettingsPage page{SPEED_ALARM_SCREEN,    &s_Alarm.focus, &s_Alarm.list, SpeedAlarmCommand,
                            PaintSpeedAlarmScreen, false,          nullptr,       nullptr};
    return SettingsPageInput(page, e);
}
