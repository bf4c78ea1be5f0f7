// The search region (616): where the user chooses the district that scopes the keyword searches
// (MainSettings.SearchDistrict). It lists the districts below a parent (the provinces at the
// top), filters them by a typed name or its initials within the parent, drills down into a
// district and back up, and takes a whole parent through the list's first row. It returns to the
// screen that opened it (the name search, the category search, the crossroad, district name and
// region POI searches). Main thread only; one static instance.
#pragma once

#include <cstdint>

#include "core/frame_state.h"
#include "hmi/input_field.h"
#include "search/district_directory.h"

struct ScreenRecord;
struct ControlRecord;

// Drill-downs kept for Up: the stack has three entries, and the one at the current depth holds
// the view the no-result box leaves, so at most two drill-downs are stacked; a drill-down on a
// full stack takes the district instead.
constexpr int32_t REGION_STACK_ENTRIES = 3;
constexpr int32_t REGION_TEXT_LIMIT = 8;

// 616's controls (index = command); 0, 5 and 8 are not laid out.
enum SearchRegionControl : int32_t {
    SR_NONE = 0,
    SR_BACK = 1,
    SR_MAP = 2,
    SR_KEYBOARD_PLATE = 3,
    SR_UP = 4,  // shows the parent's path; greyed at the top level
    SR_ALL = 5, // the all row's command: the parent itself
    SR_HANDWRITING_PLATE = 6,
    SR_SEARCH = 7,   // handwriting: runs the listing
    SR_BACK_KEY = 8, // acts as Back
    SEARCH_REGION_CONTROLS = 9,
};

struct RegionStackEntry {
    int32_t district;
    SearchViewState view;
};

// The screen-table row.
void OpenSearchRegionScreen(int32_t from, int32_t param);
void CreateSearchRegionScreen();
void EnterSearchRegionScreen(int32_t from);
int32_t HandleSearchRegionScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawSearchRegionScreen();
void PaintSearchRegionScreen();

// Lists the districts below the parent (0: the top level) that the text matches (fewer than 2
// characters: all of them, with the all row in front below a parent); the second argument is
// not used. Returns the number of districts listed.
int32_t ListRegions(const char16_t* text, int32_t ignored, int32_t parent);
// Selects and shows the row of the first listed district with the code; nothing when absent.
void SelectRegionRow(int32_t code);
// The field's text listed again (one character keeps the list).
void RelistRegionsByText();
// 1 when one of the item's ancestors, from its own level up to level 1, is the district.
int32_t IsWithinDistrict(const SearchListItem* item, int32_t district);
// The parent code of the district's record, 0 when it has none or is not in the file.
int32_t GetParentDistrict(int32_t code);
// The all row's text under the parent: 全区 for 853000, else 全 and the last character of the
// parent's name (全部 when the parent cannot be read).
void RegionAllRowText(int32_t parent, char16_t out[3]);

// The text row `row` shows (the all row's, or the district's display name); empty past the list.
void SearchRegionRowText(int32_t row, char16_t out[32]);

void ArrangeSearchRegionControls();
// The same whichever screen is current (the screen's own set-up).
void ArrangeSearchRegionControlsNow();
void OnSearchRegionTextChanged();
void PaintSearchRegionRow(int32_t row, ControlRecord* rowControl);
int32_t OnSearchRegionRowChosen(int32_t row);
int32_t RunSearchRegionCommand(int32_t index);

// What tests read of the screen.
struct SearchRegionView {
    int32_t caller, parameter;
    int32_t parent, depth, allRow, itemCount, resultStatus;
    int32_t stackDistrict[REGION_STACK_ENTRIES];
    int32_t noResultBoxes;
};
SearchRegionView GetSearchRegionView();
