// What the fix handler needs of parts that are not built yet, under the names they will have,
// grouped by owner. None plays, plans or positions anything: each does the least and writes
// its request into the placeholder log, which tests read (and, for the positioning step, the
// platform's debug output, which the end-to-end harness reads). A group goes away when its
// owner lands.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>
#include <string>
#include <vector>

struct NavContext;

// The requests made so far, one line each ("PositioningStep 410848720 81360220 81836",
// "PlayPrompt 162", "SpeakNotice GPS信号正常", ...); tests clear it.
const std::vector<std::string>& FixPlaceholderLog();
void ClearFixPlaceholderLog();

// Route guidance and voice prompts.
void UpdateGuidanceAtPosition(NavContext* nav);
// The simulated drive along the route: mode 1 probes a start at (x, y), mode 0 moves on by
// distance map units; 0 done, 1 route end, 13 no route links, -1 no stop callback. Without
// guidance there is no route: 13 (-1 without a callback). Tests may script an answer.
using StopCallbackFn = int32_t (*)(int32_t);
using SimulateAlongRouteFn = int32_t (*)(int32_t distance, int32_t mode, int32_t* x, int32_t* y,
                                         int32_t* heading, StopCallbackFn stop);
int32_t SimulateAlongRoute(int32_t distance, int32_t mode, int32_t* x, int32_t* y, int32_t* heading,
                           StopCallbackFn stop);
void ScriptSimulateAlongRoute(SimulateAlongRouteFn script);

// Route planning.
void RerouteFromCurrentPosition();

// Map screens and guidance display.
extern int32_t g_TrackBrowseActive; // a recorded track is shown on screen 569
extern int16_t g_ShownTrackIndex;   // the recorded track the track list chose
// 0: the road-choice question was not opened.
int32_t CheckRoadChoice();
// Counts the satellites with a signal, stores the number in g_SatellitesWithSignal and
// returns it; the text is left alone until the screens draw it.
int32_t FormatSatelliteCount(char16_t* text, int32_t mode);
// The points {x, y} of the recorded track the track list chose; none until tracks are kept.
const int32_t* BrowsedTrackPoints(int32_t* count);
