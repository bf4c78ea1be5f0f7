// The district name search (621): POIs of a category in the search district. It starts from
// the category groups, narrows down through their kinds and then lists the POIs of the chosen
// kind whose names hold the typed text, nearest first (kind rows the district file has under
// the kind's code come first). Each level keeps its parent, view and text, so that back and the
// returns from other screens show the listing as it was. Opened by the category search (665)
// with a kind and by the route menu (633). Main thread only; one static instance.
#pragma once

#include <cstdint>

#include "core/frame_state.h"
#include "hmi/input_field.h"
#include "hmi/screens/menus/route/route_menu_screen.h"
#include "hmi/screens/search/category_browser_screen.h"
#include "hmi/screens/search/list_screens.h"

struct ScreenRecord;
struct ControlRecord;

// Levels kept: one entry per level gone down, the last kept for the way to a POI, so that at
// most seven drill-downs stack; a drill-down on a full stack stays.
constexpr int32_t DISTRICT_SEARCH_LEVELS = 8;
constexpr int32_t DISTRICT_SEARCH_TEXT_LIMIT = 8;

enum DistrictNameSearchControl : int32_t {
    DN_BACK = 0,
    DN_MAP = 1,
    DN_KEYBOARD_PLATE = 2,
    DN_REGION_KEYBOARD = 3,
    DN_HANDWRITING_PLATE = 4,
    DN_SEARCH = 5,
    DN_BACK_HANDWRITING = 6,
    DN_REGION_HANDWRITING = 7,
    DISTRICT_NAME_SEARCH_CONTROLS = 8,
};

// The screen-table row.
void OpenDistrictNameSearchScreen(int32_t from, int32_t param);
void CreateDistrictNameSearchScreen();
void EnterDistrictNameSearchScreen(int32_t from);
int32_t HandleDistrictNameSearchScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawDistrictNameSearchScreen();
void PaintDistrictNameSearchScreen();
// The owner of 621 (the search region reads it).
int32_t GetDistrictNameSearchCaller();

// Category rows K followed by POI rows P: K + P, and K.
int32_t GetDistrictSearchRowCount();
int32_t GetDistrictSearchCategoryRows();

// The listing of the current level for the text (see the screen's comment); K + P.
int32_t FillDistrictSearchList(const char16_t* text);
void DistrictNameSearchTextChanged();
void ArrangeDistrictNameSearchControls();
// The same whichever screen is current (the screen's own set-up).
void ArrangeDistrictNameSearchControlsNow();
void PaintDistrictNameSearchRow(int32_t row, ControlRecord* rowControl);
int32_t OnDistrictNameSearchRowChosen(int32_t row);
int32_t RunDistrictNameSearchCommand(int32_t index);

// What tests read of the screen.
struct DistrictNameSearchView {
    int32_t owner, parameter;
    int32_t level, parent, skipped;
    int32_t categoryRows, resultRows, noResult;
    int32_t noResultBoxes;
};
DistrictNameSearchView GetDistrictNameSearchView();
