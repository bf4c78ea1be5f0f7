// The sensor-fusion step at the head of every positioning step once matching has started:
// it smooths the GPS fix with the fusion filter, bridges short GPS glitches with the last
// motion and, where gyro and odometer feed the engine, replaces an unusable fix by the
// dead-reckoned position. It rewrites the fix in place.
#pragma once

#include "core/gps_fix.h"

struct NavContext;

void SensorFusionStep(NavContext* nav, GpsFix* fix);
