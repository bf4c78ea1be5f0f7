/*
 * Keeps the recording switch in memory; saving it is left to callers.
 */
#include "hmi/screens/menus/tracks/track_recording_switch.h"

int8_t g_TrackRecordingSwitch = 0;

void SetTrackRecordingSwitch(int8_t state) {
    g_TrackRecordingSwitch = state;
}

int8_t GetTrackRecordingSwitch() {
    return g_TrackRecordingSwitch;
}
