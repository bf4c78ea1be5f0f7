// The automatic return to the map: every key and pen input, and the map refresh while
// panning, restart its idle stamp; the heartbeat counts ticks against it and, while the car
// drives on the point-on-map screen the user left alone, goes back to the main map.
#pragma once

#include <cstdint>

extern uint32_t g_AutoReturnTicks;
extern uint32_t g_AutoReturnStamp; // tick count of the last reset
extern int32_t g_AutoReturnScreen;

constexpr int32_t POINT_MAP_SCREEN = 571;
// Point maps opened from these screens (the track list, the traffic points) stay.
constexpr int32_t AUTO_RETURN_KEEP_FROM_A = 647;
constexpr int32_t AUTO_RETURN_KEEP_FROM_B = 596;
constexpr double AUTO_RETURN_MIN_KMH = 5.0;

void ResetAutoReturnTimer();
void SetAutoReturnScreen(int32_t screen);
// The heartbeat's test; resets the stamp whenever a return is not due.
void CheckAutoReturn();
// Opens the main map, makes it current and draws it; returns 568.
int32_t ReturnToMainMap();
