// The history tracks and the track list (596): the user switches recording on and off, chooses
// a track to show on the map or to start from, renames and deletes tracks. The list's choice
// reaches the map through ApplyTrackListSelection, which every way out of the list runs. Main
// thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t TRACK_LIST_SCREEN = 596;
constexpr int32_t TRACK_LIST_CONTROLS = 14;
constexpr int32_t TRACK_LIST_STYLE = 14;

enum TrackListControl : int32_t {
    TL_BACK = 0,
    TL_MAP = 1,
    TL_RECORDING = 2,
    TL_SHOW = 3,
    TL_START_POINT = 4,
    TL_RENAME = 5,
    TL_DELETE = 6,
    TL_DELETE_ALL = 7,
    TL_FIRST_ROW = 8, // 8..13
};
constexpr int32_t TL_ROWS = 6;
// Pictures of SKIN_TRACK_LIST after the controls' runs: recording's on looks, the title bar.
constexpr int32_t TL_PICTURE_RECORDING_ON = 4 * TRACK_LIST_CONTROLS;
constexpr int32_t TL_PICTURE_TITLE = TL_PICTURE_RECORDING_ON + 4;

// The selected history track, -1 none.
extern int16_t g_TrackListSelection;
// The history track shown on the map (its index when it was chosen).
extern int16_t g_ShownTrackIndex;

// Applies the list's choice: the selected track alone carries the shown flag and its copy
// becomes the map's shown track (none without a selection); the recording switch goes into
// the settings; saves the history.
void ApplyTrackListSelection();
// Removes history track `index` (nothing outside the list) and keeps the selection valid.
void DeleteHistoryTrack(int32_t index);
void DeleteAllHistoryTracks();
// The points {x, y} of the shown history track, for the off-track warning; none while no track
// is shown.
const int32_t* BrowsedTrackPoints(int32_t* count);

void OpenTrackListScreen(int32_t from, int32_t param);
void CreateTrackListScreen();
void EnterTrackListScreen(int32_t from);
void DrawTrackListScreen();
void PaintTrackListScreen();
int32_t OnTrackListInput(InputEvent* event, const ScreenRecord* record);
int32_t RunTrackListCommand(int32_t index);
void PaintTrackRow(int32_t row, ControlRecord* rect);
int32_t OnTrackRowChosen(int32_t row);
