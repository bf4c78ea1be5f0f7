// The idle stamp of the automatic return to the map: every key and pen input, and the map
// refresh while panning, restart it; the heartbeat counts ticks against it.
#pragma once

#include <cstdint>

extern uint32_t g_AutoReturnTicks;
extern uint32_t g_AutoReturnStamp; // tick count of the last reset
extern int32_t g_AutoReturnScreen;

void ResetAutoReturnTimer();
void SetAutoReturnScreen(int32_t screen);
