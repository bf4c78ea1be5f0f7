// The GPS status screen (589): the receiver's view of the sky. The satellite count, the time and
// speed of the last fix, the location code of the car (opened from 568 or 569) or of the map
// centre, a sky plot of the satellites in view and a signal bar for each. Opened by the GPS
// button of every map screen except the simulation screen; its back button returns there, its
// map button goes to the main map (from the route alternatives, after installing the first
// alternative). With the fast heartbeat the screen repaints once a tick and shows a kept clock
// that the heartbeat advances. Main thread.
#pragma once

#include <cstdint>

#include "core/gps_fix.h"

struct InputEvent;
struct ScreenRecord;

constexpr int32_t GPS_STATUS_SCREEN_ID = 589;

enum GpsStatusControl : int32_t { GPS_STATUS_BACK = 0, GPS_STATUS_MAP = 1, GPS_STATUS_CONTROLS };

// SKIN_GPS_STATUS: the background, the title bar, the received and the not-received satellite
// marks, back (4), map (4); SKIN_GPS_STATUS_PLACES: the satellite, time and speed lines (x, y,
// height), the first signal bar (x, y, width, height) and the second (its x gives the pitch).
enum GpsStatusSkin : int32_t {
    GS_BACKGROUND = 0,
    GS_TITLE = 1,
    GS_MARK_RECEIVED = 2,
    GS_MARK_LOST = 3,
    GS_BACK = 4,
    GS_MAP = 8,
    GS_PICTURES = 12
};
// SKIN_GPS_STATUS_PLACES.
enum GpsStatusPlace : int32_t {
    GS_SATELLITE_LINE = 0,
    GS_TIME_LINE = 1,
    GS_SPEED_LINE = 2,
    GS_FIRST_BAR = 3,
    GS_SECOND_BAR = 4,
};

// The kept clock and the repaint flag the heartbeat sets each tick while 589 is current with
// the fast heartbeat (`ticked`: 1 repaints once; a pen off the buttons clears it).
struct GpsStatusClock {
    int32_t seconds;
    int32_t minutes;
    int32_t hours;
    uint8_t ticked;
};
extern GpsStatusClock g_GpsStatusClock;
// 1 from Create with the fast heartbeat until the next paint took the time from the fix; the
// heartbeat does not advance the kept clock meanwhile.
int32_t GpsStatusTimeRecompute();
void SetGpsStatusTimeRecompute(int32_t flag);

void OpenGpsStatusScreen(int32_t from, int32_t param);
void CreateGpsStatusScreen();
void EnterGpsStatusScreen(int32_t from);
void DrawGpsStatusScreen();
void PaintGpsStatusScreen();
int32_t OnGpsStatusInput(InputEvent* event, const ScreenRecord* record);
int32_t GpsStatusCommand(int32_t index);
int32_t GetGpsStatusOrigin();

// The satellite count of the status line: with GpsStatusOption 1 and a fix of fewer than three
// satellites, the satellites in view (only the fix's count of received ones keep their signal
// in the shared table), else those with a signal. Stores it in g_SatellitesWithSignal; text
// (when given) "卫星颗数:%d" with a label, "%d" without.
int32_t FormatSatelliteCount(char16_t* text, int32_t withLabel);

// Pure pieces of the paint, for the tests.
// The fix's UTC hhmmss as China's time of day.
void GpsStatusTimeOfFix(uint32_t utcHhmmss, int32_t* hours, int32_t* minutes, int32_t* seconds);
// km/h from 1/3,600 knot, as shown: whole part and tenths.
void GpsStatusSpeed(uint32_t speed, int32_t* whole, int32_t* tenths);
// The sky plot's place of a satellite (zenith at (235, 195), horizon at 135 pixels).
void GpsStatusSkyPoint(int32_t elevation, int32_t azimuth, int32_t* x, int32_t* y);
// The four lines as the screen writes them (satellites, time, speed, location code).
void GpsStatusLines(char16_t lines[4][64]);
// Line i as the last paint drew it (empty before one).
const char16_t* GpsStatusShownLine(int32_t i);
// A satellite as the last paint drew it: its number, its mark's centre (received: the mark of a
// satellite with a signal) and its bar's height in pixels (0: no bar).
struct GpsStatusShownSatellite {
    int16_t id, x, y, received, barHeight;
};
// The satellites the last paint drew (at most capacity into out); their count.
int32_t GpsStatusShownSky(GpsStatusShownSatellite* out, int32_t capacity);
