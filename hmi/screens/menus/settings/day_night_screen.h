// The day and night page (601): the map's day and night colours by a daily schedule of
// half-hour steps or by a fixed choice, the screen transition effects (offered only where the
// 3D render library is loaded and transitions are not blocked) and the map's render mode. OK
// with the schedule on sets the night colours at once from the GPS fix's UTC time + 8 h.
// Opened by the settings menu. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t DAY_NIGHT_SCREEN = 601;
constexpr int32_t DAY_NIGHT_CONTROLS = 21;
enum DayNightControl : int32_t {
    DNP_BACK = 0,
    DNP_MAP = 1,
    DNP_START_BOX = 2,
    DNP_END_BOX = 3,
    DNP_START_EARLIER = 4,
    DNP_START_LATER = 5,
    DNP_END_EARLIER = 6,
    DNP_END_LATER = 7,
    DNP_SCHEDULE_LABEL = 8,
    DNP_DAY_LABEL = 9,
    DNP_NIGHT_LABEL = 10,
    DNP_TRANSITION_LABEL = 11,
    DNP_OK = 12,
    DNP_CANCEL = 13,
    DNP_RENDER_LABEL = 14,
    DNP_SCHEDULE_BOX = 15,
    DNP_DAY_RADIO = 16,
    DNP_NIGHT_RADIO = 17,
    DNP_UNUSED = 18,
    DNP_RENDER_BOX = 19,
    DNP_TRANSITION_BOX = 20,
};
// SKIN_DAY_NIGHT: the controls' runs, a check box's on and off sets, a radio button's on and off
// sets, the title bar.
constexpr int32_t DNP_PICTURE_CHECK_ON = 4 * DAY_NIGHT_CONTROLS;
constexpr int32_t DNP_PICTURE_CHECK_OFF = DNP_PICTURE_CHECK_ON + 4;
constexpr int32_t DNP_PICTURE_RADIO_ON = DNP_PICTURE_CHECK_OFF + 4;
constexpr int32_t DNP_PICTURE_RADIO_OFF = DNP_PICTURE_RADIO_ON + 4;
constexpr int32_t DNP_PICTURE_TITLE = DNP_PICTURE_RADIO_OFF + 4;

struct ClockTime {
    int16_t hour, minute; // minute 0 or 30
};
// The four time steps; each leaves the time as it is at its limit (start 0:00..12:00, end
// 12:00..23:30).
ClockTime StartEarlier(ClockTime t);
ClockTime StartLater(ClockTime t);
ClockTime EndEarlier(ClockTime t);
ClockTime EndLater(ClockTime t);
// "07:00": two digits each. out holds 6 units.
void FormatClockTime(ClockTime t, char16_t* out);
// The night flag from a fix's UTC hhmmss with the day from start up to (not including) end,
// local time UTC + 8 h.
uint8_t NightAtUtc(uint32_t utcHhmmss, ClockTime start, ClockTime end);

void OpenDayNightScreen(int32_t from, int32_t param);
void CreateDayNightScreen();
void EnterDayNightScreen(int32_t from);
void DrawDayNightScreen();
void PaintDayNightScreen();
int32_t OnDayNightInput(InputEvent* event, const ScreenRecord* record);
int32_t DayNightCommand(int32_t index);
// 1 when the page offers the transition switch (set when the page is created).
uint8_t DayNightTransitionsOffered();
// A test's stand-in for a loaded 3D render library: the page then offers the transition
// switch whatever g_Render3DAvailable says.
void SetDayNightTransitionsForTest(int32_t offered);
