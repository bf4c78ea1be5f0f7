// The map content page (599): the POI categories of the map data, each with a check box; OK
// stores the checked kinds, switches the map's POI content mode (3 the chosen kinds, 2 none)
// and rebuilds the list the map drawing consults. The category list is built on the first
// opening of the run. Opened by the settings menu. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;
struct SearchListItem;

constexpr int32_t MAP_CONTENT_SCREEN = 599;
constexpr int32_t MAP_CONTENT_CONTROLS = 12;
constexpr int32_t MAP_CONTENT_LIST_STYLE = 7;
constexpr int32_t MAP_CONTENT_CAPACITY = 200;
enum MapContentControl : int32_t {
    MC_BACK = 0,
    MC_MAP = 1,
    MC_UNUSED = 2,
    MC_FIRST_ROW_BOX = 3, // 3..8: the check boxes of the six rows shown
    MC_CHECK_ALL = 9,
    MC_CANCEL = 10,
    MC_OK = 11,
};
// SKIN_MAP_CONTENT: the controls' runs, a row check box's on and off sets, the check-all toggle
// while some category is unchecked and while all are checked, the title bar.
constexpr int32_t MC_PICTURE_CHECK_ON = 4 * MAP_CONTENT_CONTROLS;
constexpr int32_t MC_PICTURE_CHECK_OFF = MC_PICTURE_CHECK_ON + 4;
constexpr int32_t MC_PICTURE_SOME_UNCHECKED = MC_PICTURE_CHECK_OFF + 4;
constexpr int32_t MC_PICTURE_ALL_CHECKED = MC_PICTURE_SOME_UNCHECKED + 4;
constexpr int32_t MC_PICTURE_TITLE = MC_PICTURE_ALL_CHECKED + 4;

// The page's category list from the category kinds in list order: the kinds the map does not
// draw dropped, the last two swapped, and with a "J05" map description the 30th from the end
// dropped. Returns the count left in items.
int32_t TrimContentCategories(SearchListItem* items, int32_t count, const char* mapInfo);

void OpenMapContentScreen(int32_t from, int32_t param);
void CreateMapContentScreen();
void DrawMapContentScreen();
void PaintMapContentScreen();
int32_t OnMapContentInput(InputEvent* event, const ScreenRecord* record);
int32_t MapContentCommand(int32_t index);
// The OK work: the checked kinds saved ascending, the content mode, the display list.
void SaveMapContentSelection();
// The list and the flags as the page holds them (for the probes).
int32_t MapContentCount();
const SearchListItem* MapContentItems();
const uint8_t* MapContentFlags();
// Forget the list so that the next opening builds it again (a new map in tests).
void ForgetMapContentList();
