// The around search: its menu (624) states the origin (the browse cursor, the car, the
// destination or the route ahead) and offers five fixed kinds, the four most used kinds, the
// category browser (627) and the origin options (587); its result list (626) shows the POIs of
// the chosen kind nearest first with direction and distance, filtered by name through the input
// frame, searched again every two minutes while the origin moves with the car or the route, and
// shows a chosen POI on the point screen 574. Main thread only; one static instance.
#pragma once

#include <cstdint>

#include "core/frame_state.h"
#include "port/wintypes.h"

struct ScreenRecord;
struct ControlRecord;

constexpr int32_t AROUND_SEARCH_SCREEN = 624;
constexpr int32_t AROUND_SEARCH_RADIUS = 10099; // metres
constexpr uint32_t AROUND_REFRESH_TIMER = 626;
constexpr uint32_t AROUND_REFRESH_MS = 120000;
constexpr int32_t AROUND_TEXT_LIMIT = 8;
constexpr int32_t AROUND_GROUP_KINDS = 5;
constexpr int32_t AROUND_NEARBY_MENU = 585;

// 624's controls (index = command).
enum AroundSearchControl : int32_t {
    AS_BACK = 0,
    AS_MAP = 1,
    AS_FIXED_FIRST = 2,     // 2..6: 1920, 1921, 1101, 1923, 1302
    AS_SHORTCUT_FIRST = 7,  // 7..10: the four most used kinds
    AS_CATEGORIES = 11,     // opens 627
    AS_ORIGIN_OPTIONS = 12, // opens 587
    AROUND_SEARCH_CONTROLS = 13,
};
// 626's controls.
enum AroundResultControl : int32_t {
    AR_TITLE = 0,
    AR_BACK = 1,
    AR_MAP = 2,
    AR_KEYBOARD_PLATE = 3,
    AR_KIND = 4, // shows the searched kind; no command
    AR_ORIGIN_KEYBOARD = 5,
    AR_SEARCH = 6, // handwriting: runs the search
    AR_ORIGIN_HANDWRITING = 7,
    AR_HANDWRITING_PLATE = 8,
    AR_BACK_KEY = 9, // not laid out: the command acts as Back
    AROUND_RESULT_CONTROLS = 10,
};
// Places inside a result row (skin SKIN_AROUND_RESULT_ROW): name, district, the direction icon,
// the distance box, the car's heading icon (the larger set) and the route's side mark.
enum AroundRowPlace : int32_t {
    ARR_NAME = 0,
    ARR_DISTRICT = 1,
    ARR_ICON = 2,
    ARR_DISTANCE = 3,
    ARR_HEADING_ICON = 4,
    ARR_ROUTE_ICON = 5,
    AROUND_ROW_PLACES = 6,
};

// The kinds group mode (kind 2407) searches and each one's share of the 200 rows.
struct AroundGroupShare {
    uint32_t kind;
    int32_t rows;
};
extern const AroundGroupShare kAroundGroupShares[AROUND_GROUP_KINDS];
// 624's fixed kinds, controls 2..6.
extern const uint32_t kAroundFixedKinds[5];

// 624's screen-table rows.
void OpenAroundSearchScreen(int32_t from, int32_t param);
void CreateAroundSearchScreen();
void EnterAroundSearchScreen(int32_t from);
int32_t HandleAroundSearchScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawAroundSearchScreen();
void PaintAroundSearchScreen();
int32_t RunAroundSearchCommand(int32_t index);
int32_t GetAroundSearchCaller();
// 1 when 624 was opened from the map screens 568 or 569, 585 from the nearby menu, else 0.
int32_t GetAroundSearchCallerKind();
// The kind 626 searches (627 sets it from its chosen row).
void SetAroundSearchKind(uint32_t kind);
uint32_t GetAroundSearchKind();

// 626's screen-table rows.
void OpenAroundResultScreen(int32_t from, int32_t param);
void CreateAroundResultScreen();
void EnterAroundResultScreen(int32_t from);
int32_t HandleAroundResultScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawAroundResultScreen();
void PaintAroundResultScreen();
int32_t RunAroundResultCommand(int32_t index);
// Searches the kind around the origin (along the route for origin 3) with the field's text into
// the result rows and lists them; recordUse counts the kind as used.
void RunAroundSearch(int32_t recordUse);
// Timer 626: while 626 is current, handwriting is not active and the GPS has a valid fix, the
// list is searched again and drawn.
void OnAroundRefreshTimer(win::HWND window, win::UINT message, win::UINT_PTR id, win::DWORD time);
// Every way out of 626 (and the origin options) runs it: view kept, panel hidden, timer stopped.
void LeaveAroundSearch();
void ArrangeAroundResultControls();
void PaintAroundResultRow(int32_t row, ControlRecord* rowControl);
int32_t OnAroundRowChosen(int32_t row);
// The radius label i ("500m" .. "20km") centred in the rectangle {left, top, right, bottom}.
void PaintRadiusRow(int32_t i, const int16_t rectangle[4]);
// The row text of a distance: up to 1,000 m "1000M", beyond "%d.%dKM" cut to 100 m.
void FormatAroundDistance(int32_t metres, char16_t* out, int32_t chars);
// The text of an origin kind (GetSearchOrigin), empty for another value.
const char16_t* AroundOriginText(int32_t originKind);
// Result row i for the point screen 574: 1 with its position and at most 19 characters of its
// name (terminated in name20), 0 outside the list.
int32_t GetAroundResultRow(int32_t index, int32_t* x, int32_t* y, char16_t* name20);

// What tests and the benchmark read of the screens.
struct AroundSearchView {
    int32_t caller, parameter;
    uint32_t shortcuts[4];
    uint32_t kind;
    int32_t groupMode;
    int32_t resultCaller;
    int32_t originSeen;
    int32_t resultStatus;
    int32_t searches; // RunAroundSearch calls since 626 opened
    int32_t noResultBoxes;
    int32_t timerRunning;
    int32_t focus;
};
AroundSearchView GetAroundSearchView();
