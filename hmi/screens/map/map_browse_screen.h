// The track browse map (569): the map around the car while a recorded track chosen on the track
// list (596) is shown (g_TrackBrowseActive, read by the fix handler), with a reduced column of
// its own (back to the track list, nearby search, zoom, fold; the tools and route-menu buttons
// shown but greyed) over the shared map buttons. The column folds after 10 s without input.
// Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t MAP_BROWSE_SCREEN_ID = 569;
constexpr int16_t MAP_BROWSE_FIRST_SHARED = 7;
constexpr uint32_t MAP_BROWSE_FOLD_MS = 10000;

enum MapBrowseControl : int32_t {
    MB_TOOLS = 0, // laid out greyed
    MB_BACK = 1,
    MB_ROUTE_MENU = 2, // laid out greyed
    MB_NEARBY = 3,
    MB_FOLD = 4,
    MB_ZOOM_OUT = 5,
    MB_ZOOM_IN = 6,
};
// SKIN_MAP_BROWSE: back (4), nearby (4), the fold control folded (4) at its own place.
constexpr int32_t MBS_BACK = 0, MBS_NEARBY = 4, MBS_FOLDED = 8;

struct MapBrowseState {
    uint32_t opener, openerParam;
    uint16_t collapsed;
};
extern MapBrowseState g_MapBrowseState;

void OpenMapBrowseScreen(int32_t from, int32_t param);
void InitMapBrowseScreen();
void EnterMapBrowseScreen(int32_t from);
void DrawMapBrowseScreen();
void PaintMapBrowseScreen();
int32_t OnMapBrowseInput(InputEvent* event, const ScreenRecord* record);
int32_t HandleMapBrowseCommand(int32_t index);
int32_t HandleMapBrowseKey(InputEvent* event);
void ExpandMapBrowsePanel();
void CollapseMapBrowsePanel();
