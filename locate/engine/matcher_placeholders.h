// What the positioning step calls of stages that are not built yet (sensor fusion, the
// positioning modes, map matching, publishing, the plausibility checks and the final stage),
// under the names they will have. They match nothing and never claim a match: the fix's
// position becomes an off-road car position and is published as such. Each call is noted in
// a trace that tests read and may script. A line goes away when its stage lands.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

struct NavContext;
struct PositioningContext;

// Positioning modes: mode 1 (GPS only) for every fix. Sets the step time, gpsValid, the step
// position and heading (while the fix has a position), the units per metre and the per-mode
// tuning values.
void PreparePositioningFix(NavContext* nav, GpsFix* fix);
// 1 while the fix has a position (there is something to publish), else 0.
int32_t PositioningModeStep(NavContext* nav, GpsFix* fix);
void TrackHeadingFit(NavContext* nav);
void DeadReckonedTrackHeadingFit(NavContext* nav);
void SensorTrackHeadingFit(NavContext* nav);
void RecordMatchedLink(NavContext* nav);
void FilterConsistencyStage(NavContext* nav, GpsFix* fix);

// Sensor fusion (never reached: matching never starts).
void SensorFusionStep(NavContext* nav, GpsFix* fix);

// Map matching. StartMatchingFromFix passes a fix with a position (1) and starts nothing.
int32_t StartMatchingFromFix(NavContext* nav, GpsFix* fix);
// State 4: the car stands off road at the step position.
void AcquireRoadStep(NavContext* nav);
void FollowMatchedRoadStep(NavContext* nav);
void JunctionStep(NavContext* nav);
void RematchFromScratch(NavContext* nav);
void ChooseMatchCandidate(NavContext* nav, int32_t mode, const void* preset);

// Route following inside positioning (never switched on in this system).
void TakeGpsIntake(NavContext* nav, GpsFix* fix);
// 0 when it moved the car; the placeholder never does.
int32_t RouteFollowStep(NavContext* nav);
void ClearRouteFollow(NavContext* nav);

// Publishing: the matched position, heading, speed and time go into VehicleState with no
// link, class -1, match quality 0, the match-state bits and no off-route alarm. Each publish
// is also written to the platform's debug output ("VehicleState x y heading speed time link
// class flags") for the end-to-end tests.
void PublishPosition(NavContext* nav);
// A position set directly (demo, simulation): the car takes it, off road.
void UpdateMatchedTrack(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t link);

// Tests: the stages called since the last clear, in order, and a script run after each
// stage's own work (null: none).
using MatcherScriptFn = void (*)(const char* stage, NavContext* nav);
void SetMatcherScript(MatcherScriptFn script);
const char* const* MatcherTrace(int32_t* count);
void ClearMatcherTrace();
