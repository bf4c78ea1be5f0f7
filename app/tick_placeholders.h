// What the heartbeat and the track recorder need of subsystems not built yet, under the names
// those subsystems will have, grouped by owner. Each does the least and reports nothing done
// that it did not do; a group goes away when its owner lands.
#pragma once

#include <cstdint>

// Connected services: the traffic service is not built, so it is off (state 13), its data
// never ages and no zone was announced. The interval is the one the traffic settings hold
// (word 1; 5 minutes without them).
constexpr int32_t TRAFFIC_STATE_OFF = 13;
int32_t IsTrafficOff();
int32_t GetTrafficInterval();
void AgeTrafficData(int32_t seconds);
void SetTrafficState(int32_t state);
int32_t GetTrafficState();
int32_t TrafficEntryZoneId();      // -1: no current entry
uint32_t TrafficAnnouncedZoneId(); // the zone of the last announced traffic data

// Map screens: the screen that opened the point-on-map screen 571 (its Open sets it; -1 until
// then).
extern int32_t g_PointMap571From;
int32_t GetPointMap571Origin();

// Settings screens: the GPS status screen's running clock is paused by its own command.
extern uint8_t g_GpsStatusClockPaused;
