// The track recording switch as the track list and the route menu show it: taken from the
// settings when either opens, written back by the track list. Main thread.
#pragma once

#include <cstdint>

extern int8_t g_TrackRecordingSwitch; // 1 on, 0 off

void SetTrackRecordingSwitch(int8_t state);
int8_t GetTrackRecordingSwitch();
