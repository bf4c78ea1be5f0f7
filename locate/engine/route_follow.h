// Route following: when the GPS degrades while the car moves on a planned route, the car is
// moved along the route's links by the distance the last good speed gives per fix, instead of
// standing still, until good fixes come back. The intake keeps the GPS speed and decides when
// to start and stop; nothing in the system switches it on (SetRouteFollowEnabled).
#pragma once

#include "core/gps_fix.h"
#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

void TakeGpsIntake(NavContext* nav, GpsFix* fix);
// 0 when route following was started, -1 otherwise.
int32_t StartRouteFollow(NavContext* nav);
// The cursor and the follow counters; not the switch, the reach or the step.
void ClearRouteFollow(NavContext* nav);
// 0 when the car was moved along the route, -1 otherwise.
int32_t RouteFollowStep(NavContext* nav);
// The followed position into the position frame (nothing when the cursor's link cannot be
// read).
void PlaceOnRouteLink(NavContext* nav, int32_t x, int32_t y, int32_t along, int32_t heading,
                      int32_t point);
// 0 with the heading of segment index..index+1 in the sense of travel (along 1: towards
// index + 1), -1 when index >= count - 1.
int32_t LinkSegmentHeading(const LinkPoint* points, int32_t count, int32_t along, int32_t index,
                           int32_t* heading);
// A new engine: no GPS speed, no poor fixes.
void ResetGpsIntake();
// Tests: the last GPS speed in km/h and the poor fixes counted while moving.
double GpsIntakeSpeedKmh();
int16_t GpsIntakePoorFixes();
