// What the positioning step calls of stages that are not built yet (the matched-link history,
// the final stage's turn checks and route following), under the names they will have. They
// do nothing and never claim success. Each call is noted in a trace that tests read. A line
// goes away when its stage lands.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

struct NavContext;

void RecordMatchedLink(NavContext* nav);
// -1: the road's turn cannot be judged.
int32_t RoadTurnAlongTrack(NavContext* nav);
void CheckTrackTurn(NavContext* nav);

// Route following inside positioning (never switched on in this system).
void TakeGpsIntake(NavContext* nav, GpsFix* fix);
// 0 when it moved the car; the placeholder never does.
int32_t RouteFollowStep(NavContext* nav);
void ClearRouteFollow(NavContext* nav);

// Tests: the stages called since the last clear, in order.
const char* const* MatcherTrace(int32_t* count);
void ClearMatcherTrace();
