// Track recording: after every GPS fix the car's position is added to the track being
// recorded (inside MainSettings) once it lies 50 m or more from the last point; a full track
// (1,000 points), or one left when recording stops, goes into the history of 15 tracks
// (StoreTrackInHistory). Both are saved in HisTrackParams.pxd. Main thread only.
#pragma once

#include "params/userlists.h"

#include <cstdint>

constexpr int32_t TRACK_POINT_SPACING_M = 50;
constexpr int32_t TRACK_SAVE_EVERY = 100; // points between saves of the track being recorded
constexpr int32_t TRACK_FILE_NAME_UNITS = 40;

// The name prepared for the next stored track, "%d%02d%02d_%02d%02d%02d" of the local date and
// time with the year taken modulo 2000.
extern char16_t g_TrackFileName[TRACK_FILE_NAME_UNITS];

// The track being recorded and the history (null before the settings exist).
HistoryTrack* CurrentTrackRecord();
HistoryTrack* HistoryTracks();

void MakeTrackFileName();
// 1 when the newest history track starts where the track being recorded starts.
int32_t IsCurrentTrackSaved();
// Called by the fix handling after every fix and by the track screens.
void RecordTrackPoint();
// Stores the track being recorded as the newest history track (the oldest goes when 15 are
// kept) under the prepared name, or "未命名n" without GPS time.
void StoreTrackInHistory();
// Saves HisTrackParams.pxd when the tracks changed since it was last written: the points
// recorded since the last of the saves every 100 points would be lost with the program.
void SaveChangedTracks();
