// The over-speed warning page (604): three road groups, each with a switch and a speed limit
// stepped by 5 km/h that wraps around its range. The GPS fix handling warns by these values.
// Opened by the settings menu. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t SPEED_ALARM_SCREEN = 604;
constexpr int32_t SPEED_ALARM_CONTROLS = 19;
enum SpeedAlarmControl : int32_t {
    SA_BACK = 0,
    SA_MAP = 1,
    SA_FIRST_LABEL = 2, // 2..4: the switches of groups 1, 2, 3
    SA_GROUP1_BOX = 5,  // the limit's text box, then − and +
    SA_GROUP2_BOX = 8,
    SA_GROUP3_BOX = 11,
    SA_FIRST_CHECK = 14, // 14..16
    SA_OK = 17,
    SA_CANCEL = 18,
};
// SKIN_SPEED_ALARM: the controls' runs, a check box's on and off sets, the title bar.
constexpr int32_t SA_PICTURE_CHECK_ON = 4 * SPEED_ALARM_CONTROLS;
constexpr int32_t SA_PICTURE_CHECK_OFF = SA_PICTURE_CHECK_ON + 4;
constexpr int32_t SA_PICTURE_TITLE = SA_PICTURE_CHECK_OFF + 4;

// A group's limit one step down or up, wrapping within the group's range (group 1 60..150,
// 2 40..120, 3 40..90).
int32_t SpeedLimitStep(int32_t group, int32_t limit, bool up);

void OpenSpeedAlarmScreen(int32_t from, int32_t param);
void CreateSpeedAlarmScreen();
void DrawSpeedAlarmScreen();
void PaintSpeedAlarmScreen();
int32_t OnSpeedAlarmInput(InputEvent* event, const ScreenRecord* record);
int32_t SpeedAlarmCommand(int32_t index);
