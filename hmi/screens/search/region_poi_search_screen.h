// The region POI search (622): from two typed characters on, every change of the text searches
// the POI index of the region for names that hold it (on the main thread) and lists the hits
// nearest first, each with its name (the typed text highlighted), its address, a direction arrow
// and its distance; a chosen hit becomes the selected point on a point-on-map screen. Its result
// row is also the POI row of the district name search (621). Main thread only.
#pragma once

#include <cstdint>

#include "core/frame_state.h"
#include "hmi/screens/search/list_screens.h"

struct ScreenRecord;
struct ControlRecord;

constexpr int32_t REGION_POI_TEXT_LIMIT = 8;

enum RegionPoiSearchControl : int32_t {
    RPS_TITLE = 0,
    RPS_BACK = 1,
    RPS_MAP = 2,
    RPS_KEYBOARD_PLATE = 3,
    RPS_HANDWRITING_PLATE = 4,
    RPS_SEARCH = 5, // handwriting
    RPS_REGION_KEYBOARD = 6,
    RPS_REGION_HANDWRITING = 7,
    RPS_BACK_HANDWRITING = 8,
    REGION_POI_SEARCH_CONTROLS = 9,
};

// Places inside a result row (skin SKIN_RESULT_ROW).
enum ResultRowPlace : int32_t {
    RR_NAME = 0,
    RR_ADDRESS = 1,
    RR_ARROW = 2,
    RR_DISTANCE = 3,
    RESULT_ROW_PLACES = 4,
};

// The screen-table row.
void OpenRegionPoiSearchScreen(int32_t from, int32_t param);
void CreateRegionPoiSearchScreen();
void EnterRegionPoiSearchScreen(int32_t from);
int32_t HandleRegionPoiSearchScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawRegionPoiSearchScreen();
void PaintRegionPoiSearchScreen();

// 1 when the POI index is open (g_PoiIndexOpen): opened for region -1 when it was not; 0 when it
// does not open.
int32_t EnsurePoiIndexOpen();
// Result `result` (display order) drawn in the row's rectangle: name with the typed text
// highlighted, address, direction arrow, distance.
void DrawResultRow(int32_t result, ControlRecord* rowControl);

void RegionPoiTextChanged();
void ArrangeRegionPoiSearchControls();
int32_t OnRegionPoiRowChosen(int32_t row);
int32_t RunRegionPoiSearchCommand(int32_t index);

// What tests read of the screen.
struct RegionPoiSearchView {
    int32_t owner, parameter;
    int32_t rows, noResult;
    int32_t indexOpens; // opens of the POI index by EnsurePoiIndexOpen since Open
    int32_t searches;   // keyword searches since Open
    int32_t noResultBoxes;
};
RegionPoiSearchView GetRegionPoiSearchView();
