// What the list screens of the search menu share (previous destinations 617, address book 618,
// crossroad 619, district browse 620, district name search 621, region POI search 622, and the
// region and around screens that borrow from it): keys and pen through the search screens'
// routine (search_screen_input.h), Back with the backward transition to the screen that opened
// the list, Map with the fade, the point-on-map screen that fits who started the search, the
// "nothing found" box a draw shows once after a search that listed nothing, and the leave
// operations that close a screen's index and hide the writing panel on every way out (the
// global key bindings that jump away run them too, hmi/keybind.cpp).
#pragma once

#include <cstdint>

#include "hmi/screens/search/search_screen_input.h"
#include "search/district_directory.h" // DISTRICT_BROWSE_SCREEN

struct SearchViewState;

constexpr int32_t OLD_DESTINATION_PICK_SCREEN = 617;
constexpr int32_t ADDRESS_BOOK_PICK_SCREEN = 618;
constexpr int32_t CROSSROAD_SEARCH_SCREEN = 619;
constexpr int32_t DISTRICT_NAME_SEARCH_SCREEN = 621;
constexpr int32_t REGION_POI_SEARCH_SCREEN = 622;

// The controls every list screen lays out first.
enum ListScreenControl : int32_t {
    LS_TITLE = 0,
    LS_BACK = 1,
    LS_MAP = 2,
};

// Back: the backward transition, then the screen that opened the list (its Enter runs).
int32_t ListScreenBack(int32_t screen, int32_t owner);
// Map: the fade, then the main map.
int32_t ListScreenToMap();
// Opens screen `id` through its table row's Open(from, param); → id.
int32_t OpenScreenFromList(int32_t id, int32_t from, int32_t param);
// The chosen place (already the selected point) on the point-on-map screen that fits the name
// search's caller: 577 for 594, 605 and 634, 572 for 595, else 573, opened with (screen, row).
int32_t OpenPointScreenByCaller(int32_t screen, int32_t row);

// The no-result flag of a screen with text entry: -1 at rest, the row count after a search.
struct NoResultFlag {
    int32_t rows = -1;
    int32_t boxes = 0; // boxes shown since the screen was opened (read by tests)
};
void NoteSearchRows(NoResultFlag* flag, int32_t rows);
// Run at the end of a draw: when the last search listed nothing, the flag goes back to -1, the
// pop-up layers are painted, the view is kept in `view`, "查找无结果!" shows (the message box
// becomes current) and the screen redraws; 1 then, else 0.
int32_t ShowNoResultOnce(NoResultFlag* flag, SearchViewState* view);

// A leave operation's common part: closes `sources` (keyword_search.h's flags, 0 none) and
// hides the writing panel without destroying it.
void LeaveListScreen(int32_t sources);

// Each list screen's leave operation.
void LeaveCrossroadSearchScreen();
void LeaveDistrictBrowseScreen();
void LeaveDistrictNameSearchScreen();
void LeaveRegionPoiSearchScreen();
