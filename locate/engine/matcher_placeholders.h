// What the positioning step calls of route following, not built yet, under the names it will
// have. They do nothing and never claim success. Each call is noted in a trace that tests
// read. A line goes away when its stage lands.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

struct NavContext;

// Route following inside positioning (never switched on in this system).
void TakeGpsIntake(NavContext* nav, GpsFix* fix);
// 0 when it moved the car; the placeholder never does.
int32_t RouteFollowStep(NavContext* nav);
void ClearRouteFollow(NavContext* nav);

// Tests: the stages called since the last clear, in order.
const char* const* MatcherTrace(int32_t* count);
void ClearMatcherTrace();
