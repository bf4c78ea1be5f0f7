// The positioning engine's entries: the context's defaults and start position, the step that
// turns each fix into the car position of VehicleState, the sensor entry and the small
// services guidance, the screens and the GPS-outage drive use. Main thread, except
// FeedSensorData, which a sensor source may call from its own thread (it and the step touch
// the shared sensor fields only under the registered positioning lock).
#pragma once

#include "locate/engine/positioning_context.h"
#include "core/gps_fix.h"

#include <cstdint>

struct NavContext;
struct StartPosition;

uint32_t PositioningContextSize();
// 0; -1 without a context.
int32_t InitPositioning(NavContext* nav);
// Seeds the position and publishes it; 0, -1 without a context.
int32_t SetStartPosition(NavContext* nav, const StartPosition* start);
// Runs one fix (map coordinates, or the unconverted fix while a position is set directly)
// through the stages; always 1.
int32_t PositioningStep(GpsFix* fix);
// m/h of the newest speed-ring entry; 0 without one.
int32_t GetEstimatedSpeed(NavContext* nav);
// a = class nibble (attribute bits 12..15), b = link kind (bits 8..11); 0, or the reader's
// code with both 65,535.
int32_t GetLinkAttributeNibbles(uint32_t cell, int16_t link, uint16_t* a, uint16_t* b);
void SetMatchThresholds(NavContext* nav, int32_t n);
void ResetMatchThresholds(NavContext* nav);
// Clears the fusion state; GPS in use (flag bits 4-5) = gpsInUse, bit 6 = other.
void SetPositioningSource(int32_t gpsInUse, int32_t other);
// All three or none: any null clears the registration. 0.
int32_t RegisterPositioningLock(void* handle, int32_t (*lock)(void*), int32_t (*unlock)(void*));

// Sensor entries (no sensor source exists in this system). The record has the GpsFix layout:
// its time stamp as a fix clock (hhmmss x 1,000 + milliseconds) in utcTime, the gyro sum
// since the last record in gyroSum (0.01 units), odometer pulses in odometerPulses.
void FeedSensorData(GpsFix* record, int16_t status);
void SetGyroCalibration(double scale, double offset, int32_t a, int32_t b);
void SetRouteFollowEnabled(int32_t on);
// -1 without a context.
int32_t SetPositioningParam(NavContext* nav, int32_t value);
// 1 when the re-plan guard bits 25..26 of VehicleState's flag word equal 1.
int32_t IsReplanBlocked(NavContext* nav);

// The context of the running system (null before the memory plan).
PositioningContext* CurrentPositioning();
