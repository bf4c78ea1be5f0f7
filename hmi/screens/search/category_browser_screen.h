// The category browsers: group tabs, six a page over the 13 POI groups, and the kinds of the
// chosen group in a list. 627 serves the around search: only the kinds found around the search
// origin (or along the route), most used first, and a chosen kind opens the around results (626).
// 665 serves the search by category in a district: every kind of the group but the public
// toilets, its district button opens the search region (616), and a chosen kind opens the
// district name search (621). Main thread only; one static instance per screen.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;
struct ControlRecord;
struct SearchListItem;

constexpr int32_t POI_SUB_CATEGORY_SCREEN = 627;
constexpr int32_t CATEGORY_SEARCH_SCREEN = 665;
constexpr int32_t CATEGORY_TABS = 6;
constexpr int32_t CATEGORY_LIST_ITEMS = 200;

// The controls of both (index = command); 665 adds the district button.
enum CategoryBrowserControl : int32_t {
    CB_BACK = 0,
    CB_MAP = 1,
    CB_TAB_FIRST = 2, // 2..7
    CB_PREVIOUS_PAGE = 8,
    CB_NEXT_PAGE = 9,
    CB_DISTRICT = 10, // 665 only
    POI_SUB_CATEGORY_CONTROLS = 10,
    CATEGORY_SEARCH_CONTROLS = 11,
};

// 627's screen-table rows.
void OpenPoiSubCategoryScreen(int32_t from, int32_t param);
void CreatePoiSubCategoryScreen();
void EnterPoiSubCategoryScreen(int32_t from);
int32_t HandlePoiSubCategoryScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawPoiSubCategoryScreen();
void PaintPoiSubCategoryScreen();
int32_t RunPoiSubCategoryCommand(int32_t index);
// 665's.
void OpenCategorySearchScreen(int32_t from, int32_t param);
void CreateCategorySearchScreen();
void EnterCategorySearchScreen(int32_t from);
int32_t HandleCategorySearchScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawCategorySearchScreen();
void PaintCategorySearchScreen();
int32_t RunCategorySearchCommand(int32_t index);

// The kinds of the selected group into the list: 627's found around the origin and ordered by
// use, 665's all but 2407. With NaviConfig.SpecialPoiKind set, "all kinds" starts with it.
void ListAroundKinds();
void ListCategoryKinds();
// The page buttons' and tabs' states of the screen being shown.
void UpdateCategoryTabs();

// What tests read of a browser (627 or 665).
struct CategoryBrowserView {
    int32_t caller, parameter;
    int32_t page, groupCount, group;
    int32_t count, chosenRow;
    int32_t focus;
    uint32_t codes[CATEGORY_LIST_ITEMS];
    uint8_t controlState[CATEGORY_SEARCH_CONTROLS];
};
CategoryBrowserView GetCategoryBrowserView(int32_t screen);
