// The name search (615): the user types part of a POI's name, or its pinyin initials, into the
// input frame (hmi/input_frame.h), the hits list below the text while typing (the search runs on
// the name-search worker when one is configured, else on the main thread), and a chosen hit
// becomes the selected point shown on a point-on-map screen picked by who opened the search.
// A few typed codes open hidden pages instead. Beside it the search menu (614), which leads to
// the other ways of searching. Both run on the main thread; their state is one static instance.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;
struct SearchResultRecord;
struct ControlRecord;

constexpr int32_t SEARCH_MENU_SCREEN = 614;
constexpr int32_t NAME_SEARCH_TEXT_LIMIT = 8;
constexpr uint32_t NAME_SEARCH_BUSY_TIMER = 615; // 500 ms, a frame of the busy indicator
constexpr uint32_t NAME_SEARCH_BUSY_MS = 500;
constexpr uint32_t NAME_SEARCH_DELAY_TIMER = 1287; // the typing delay
constexpr char16_t DEFAULT_ENGINEERING_CODE[] = u"*930#";
constexpr char16_t MAP_INFO_PAGE_CODE[] = u"TTTTTT";
constexpr char16_t VERSION_PAGE_CODE[] = u"GGGGGG";

// 615's controls, in the order the skin lays them (index = command).
enum NameSearchControl : int32_t {
    NS_TITLE = 0,
    NS_BACK = 1,
    NS_MAP = 2,
    NS_KEYBOARD_PLATE = 3,
    NS_MORE_KEYBOARD = 4,     // opens 614
    NS_DISTRICT_KEYBOARD = 5, // opens 616, shows the search district
    NS_MORE_HANDWRITING = 6,
    NS_DISTRICT_HANDWRITING = 7,
    NS_HANDWRITING_PLATE = 8,
    NS_SEARCH = 9,    // handwriting: runs the search
    NS_BACK_KEY = 10, // not laid out: the command acts as Back
    NS_BUSY = 11,     // never enabled; its four pictures are the indicator's frames
    NAME_SEARCH_CONTROLS = 12,
};
// 614's controls.
enum SearchMenuControl : int32_t {
    SM_TITLE = 0,
    SM_BACK = 1,
    SM_MAP = 2,
    SM_POINT_ON_MAP = 3,
    SM_ADDRESS_BOOK = 4,
    SM_CROSSROAD = 5,
    SM_CATEGORY = 6,
    SM_OLD_DESTINATIONS = 7,
    SM_UNUSED = 8, // laid out, never enabled
    SM_DISTRICT_BROWSE = 9,
    SM_REGION_POI = 10,
    SEARCH_MENU_CONTROLS = 11,
};

// Row fields of a result line, as places inside the row (skin SKIN_NAME_SEARCH_ROW).
enum NameSearchRowPlace : int32_t {
    NSR_NAME = 0,
    NSR_DISTRICT = 1,
    NSR_ICON = 2,
    NSR_DISTANCE = 3,
    NAME_SEARCH_ROW_PLACES = 4,
};

// The screen-table rows.
void OpenNameSearchScreen(int32_t from, int32_t param);
void CreateNameSearchScreen();
void EnterNameSearchScreen(int32_t from);
int32_t HandleNameSearchScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawNameSearchScreen();
void PaintNameSearchScreen();
// Every way out of 615 runs it first: searches stopped, the view kept, the index closed.
void LeaveNameSearchScreen();

void OpenSearchMenuScreen(int32_t from, int32_t param);
void CreateSearchMenuScreen();
void EnterSearchMenuScreen(int32_t from);
int32_t HandleSearchMenuScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawSearchMenuScreen();
void PaintSearchMenuScreen();
int32_t RunSearchMenuCommand(int32_t index);

// Who opened the search and with what; the point-on-map and route screens return through it.
struct NameSearchReturn {
    int32_t caller;
    int32_t parameter;
};
void GetNameSearchReturn(NameSearchReturn* out);
void SetNameSearchReturn(const NameSearchReturn* in);
int32_t GetNameSearchCaller();
void ClearNameSearchCaller();

// The hidden pages asked for by a typed code; the screen manager serves them at the next redraw.
int32_t GetEngineeringMenuRequest();
void SetEngineeringMenuRequest(int32_t flag);
int32_t GetMapInfoRequestA(); // page 997
void SetMapInfoRequestA(int32_t flag);
int32_t GetMapInfoRequestB(); // page 998
void SetMapInfoRequestB(int32_t flag);

// The configured engineering code (NaviConfig.EngineeringAccessCode), "*930#" when empty.
const char16_t* EngineeringAccessCode();
// 0 for a hidden-page code or the beginning of one (no "nothing found" box for those), else 1.
int32_t IsOrdinaryKeyword(const char16_t* text);

// The search district from the GPS position: the province-level ancestor of the district the car
// is in, stored when one exists.
void SetSearchDistrictFromGps();

// The steps of a search, as the text callback, the timers and the notifications run them.
void OnNameSearchTextChanged();
void StartNameSearch();
// q 0: queued on the worker; -1: no worker. The rows to list now (0 while hits are awaited).
int32_t LaunchNameSearch(const char16_t* text, int32_t q);
int32_t RunNameSearchNow(const char16_t* text);
void StopSearchIndicator();
void StepSearchIndicator();
// The input frame's arrangement hook for 615.
void ArrangeNameSearchControls();
void PaintNameSearchRow(int32_t row, ControlRecord* rowControl);
int32_t OnNameSearchRowChosen(int32_t row);
int32_t RunNameSearchCommand(int32_t index);

// The point-on-map screen a chosen place is shown on, by the name search's caller: 577 for 594,
// 605 and 634, 572 for 595, 573 for any other.
int32_t PointScreenForCaller(int32_t caller);

// What tests and the benchmark read of the screen.
struct NameSearchView {
    int32_t caller, parameter;
    int32_t resultStatus;
    int32_t indicatorRunning, indicatorFrame;
    int32_t focus;
    uint8_t controlState[NAME_SEARCH_CONTROLS];
    uint8_t controlEnabled[NAME_SEARCH_CONTROLS];
    int32_t wakes; // WakeSearchWorker calls since the screen was opened
    int32_t draws; // RedrawScreen calls the notifications made since it was opened
    int32_t noResultBoxes;
};
NameSearchView GetNameSearchView();
