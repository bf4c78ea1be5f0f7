// The district browse (620): the user walks the district tree (provinces, their cities and
// counties) or finds a district by typing part of its name, and the chosen district's centre is
// shown on a point-on-map screen, which can step through the listed districts. Each level keeps
// its view, so that Up and the return from other screens show the listing as it was. Main
// thread only; one static instance.
#pragma once

#include <cstdint>

#include "core/frame_state.h"
#include "hmi/input_field.h"
#include "hmi/screens/search/list_screens.h"
#include "search/district_directory.h"

struct ScreenRecord;
struct ControlRecord;

// The levels a user can go down: the chosen path has one district per level. A district whose
// children lie deeper than that is shown on the map instead of entered.
constexpr int32_t DISTRICT_BROWSE_LEVELS = 8;
constexpr int32_t DISTRICT_BROWSE_TEXT_LIMIT = 8;

enum DistrictBrowseControl : int32_t {
    DB_BACK = 0,
    DB_MAP = 1,
    DB_UP = 2, // one level back; shows the path
    DB_KEYBOARD_PLATE = 3,
    DB_HANDWRITING_PLATE = 4,
    DB_SEARCH = 5, // handwriting: lists the text
    DISTRICT_BROWSE_CONTROLS = 6,
};

// The screen-table row.
void OpenDistrictBrowseScreen(int32_t from, int32_t param);
void CreateDistrictBrowseScreen();
void EnterDistrictBrowseScreen(int32_t from);
int32_t HandleDistrictBrowseScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawDistrictBrowseScreen();
void PaintDistrictBrowseScreen();

// The number of list rows of the last listing.
extern int32_t g_DistrictBrowseCount;

// 0 when the item's level is above the parent's; else the item's ancestor at the parent's
// level, climbed one level at a time, compared with the parent.
int32_t IsItemBelowParent(const SearchListItem* item, const SearchListItem* parent);
// The listing of the current level for the text (see the screen's comment); the rows.
int32_t FillDistrictBrowseList(const char16_t* text);
void DistrictBrowseTextChanged();
// The display name row `row` shows (the self row's district's first); empty past the list.
void DistrictBrowseRowText(int32_t row, char16_t out[32]);
void ArrangeDistrictBrowseControls();
void PaintDistrictBrowseRow(int32_t row, ControlRecord* rowControl);
int32_t OnDistrictBrowseRowChosen(int32_t row);
int32_t RunDistrictBrowseCommand(int32_t index);

// What tests read of the screen.
struct DistrictBrowseView {
    int32_t owner, parameter;
    int32_t level, textMode, selfRow, rows, noResult;
    int32_t path[DISTRICT_BROWSE_LEVELS];
    int32_t pointCount, chosenPoint;
    int32_t noResultBoxes;
};
DistrictBrowseView GetDistrictBrowseView();
