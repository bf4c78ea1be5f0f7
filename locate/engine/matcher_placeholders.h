// What the positioning step calls of stages that are not built yet (map matching, publishing,
// the matched-link history and the final stage's turn checks),
// under the names they will have. They match nothing and never claim a match: the fix's
// position becomes an off-road car position and is published as such. Each call is noted in
// a trace that tests read and may script. A line goes away when its stage lands.
#pragma once

#include "core/gps_fix.h"
#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;
struct PositioningContext;

void RecordMatchedLink(NavContext* nav);

// The final stage's turn checks and what it asks of matching: each gives its "cannot" answer.
// The best result of the matched road (its distance and heading deviation); -1 none.
int32_t FindTrackResult(NavContext* nav, MatchResult* best);
// -1: no piece of the matched road takes the point.
int32_t BestPieceForPoint(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t* fx,
                          int32_t* fy, int32_t* pieceHeading, double* distance,
                          int32_t* headingDiff);
// -1: the road's turn cannot be judged.
int32_t RoadTurnAlongTrack(NavContext* nav);
void CheckTrackTurn(NavContext* nav);

// Map matching.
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
