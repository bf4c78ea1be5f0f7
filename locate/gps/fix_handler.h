// The navigation tick: OnGpsFix runs on the main thread for every WM_COMMAND 777 the NMEA
// receiver sends. It converts and checks the fix, hands it to the positioning step, keeps the
// speed statistics, gives the over-speed and track-deviation warnings, re-plans when the car
// left the route and redraws the map screens.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

extern GpsFix g_CurrentGpsFix; // the received fix in map coordinates
extern int16_t g_FirstGpsFixSeen;
extern int32_t g_RestartGuidanceOnFix;
// 1 while a recorded track is shown on screen 569 (the track list sets it): each fix is
// checked against the track.
extern int32_t g_TrackBrowseActive;
extern int16_t g_GpsOkPromptPending;
extern uint32_t g_LastRerouteTick; // 0xFFFFFFFF until the first automatic re-plan
extern int32_t g_SpeedSamples[5];  // km/h, oldest first; -1 no speed
extern uint32_t g_LastSpeedSampleTick;
extern int16_t g_OverspeedFirstWarning;
extern uint32_t g_LastOverspeedTick;
extern double g_AverageSpeedKmh;
struct SpeedBlock {
    int16_t count;
    double sumKmh;
};
extern SpeedBlock g_SpeedBlock;
extern int16_t g_TrackDeviationWarned;
extern uint32_t g_LastTrackDeviationTick;

// Prompt ids of the warnings.
constexpr int32_t PROMPT_OVERSPEED = 162;
constexpr int32_t PROMPT_OVERSPEED_HIGH = 163;
constexpr int32_t PROMPT_TRACK_DEVIATION = 180;
constexpr int32_t PROMPT_GPS_FOUND_FIRST = 187;
constexpr int32_t PROMPT_GPS_LOST = 188;
constexpr int32_t PROMPT_GPS_FOUND = 189;

// The received position must lie in 60°E..156°E, 1°20'N..65°20'N (1/3,600,000 degree).
constexpr int32_t FIX_MIN_LON = 216000000;
constexpr int32_t FIX_MAX_LON = 561600000;
constexpr int32_t FIX_MIN_LAT = 4800000;
constexpr int32_t FIX_MAX_LAT = 235200000;
constexpr int32_t REPLAN_OFF_ROUTE_UNITS = 2500;
constexpr int32_t REPLAN_WAIT_MS = 5000;

void OnGpsFix();
void OnGpsFixThunk();
// Copies the attached fix into g_CurrentGpsFix and converts it: 0 converted, -1 failed.
int32_t ConvertCurrentFix();
// 1 when the received position of fix lies inside the range the map covers.
int32_t FixInRange(const GpsFix* fix);
void UpdateAverageSpeed();
void CheckOverspeed();
// Keeps the km/h sample (cut to an integer; -1 after a gap of more than 3,000 ms); 1 when the
// five kept samples all lie in 21..300 km/h.
int32_t RecordSpeedSample(double speedKmh);
int32_t PreviousSpeedsAbove(int32_t limit);
// 1 for road classes 3..6, 2 for 7..15, 0 otherwise (class of the matched link).
int32_t GetRoadSpeedClass();
void GetSpeedLimitSetting(int32_t* limit, int32_t* enabled);
void CheckBrowsedTrackDeviation();
int32_t IsAwayFromBrowsedTrack();
int32_t NeedsFixRedraw();

// The travel-speed estimator fed by UpdateAverageSpeed (nothing calls it yet): the mean of
// the last n kept speeds of at least 10 km/h (all kept ones for n <= 0), 0 without any.
double AverageRecentSpeeds(int32_t n);
double EstimateTravelSpeed();

// The GPS-state announcer (nothing calls it yet).
void TrackGpsStateChanges();
void AnnounceGpsState(int32_t state);
void ResetGpsStateAnnouncer();
void SetGpsTickValue(int32_t value);

// Start-of-run state (tests).
void ResetFixHandler();
