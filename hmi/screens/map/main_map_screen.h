// The main navigation map (568): the map around the car with the route, the guidance panel,
// the next-manoeuvre box and the junction panel, a column of its own buttons over the shared map
// buttons, gestures on the map, the around-POI status line and the start-up questions; it runs
// guidance's voice step after each paint. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

// The screen's own controls take indexes 0..15; the shared map buttons follow.
constexpr int16_t MAIN_MAP_FIRST_SHARED = 16;
constexpr int32_t MAIN_MAP_OWN_CONTROLS = 16;
// The fold timer: 10 s without input fold the button panel.
constexpr uint32_t MAIN_MAP_FOLD_TIMER = 568;
constexpr uint32_t MAIN_MAP_FOLD_MS = 10000;
// The own controls by role.
enum MainMapControl : int32_t {
    MM_TOOLS = 0,
    MM_NAME_SEARCH = 1,
    MM_ROUTE_MENU = 2,
    MM_REPEAT_PROMPT = 3,
    MM_FOLD = 4,
    MM_FREQUENT_PLACES = 5,
    MM_ZOOM_OUT = 6,
    MM_ZOOM_IN = 7,
    MM_AVOID_AHEAD = 8,
    MM_ALTERNATIVES = 9,
    MM_NEARBY = 10,
    MM_PICTURE_PANEL = 11,
    MM_AROUND_LINE = 12,
    MM_ROADS_LIST = 13,
    MM_LEAVE_AROUND = 14,
    MM_ROUTE_DETAILS = 15,
};

struct MainMapScreenState {
    uint32_t opener, openerParam;
    uint16_t collapsed;
    uint16_t picturePanelShown;
    uint16_t pictureCount; // pictures the last paint drew; a stroke starts a gesture only at 0
    int16_t aroundCategory;
    int32_t aroundIndex;
    int16_t lastSpokenCategory; // 65535 (-1) none
    int32_t lastSpokenIndex;
    uint32_t aroundSearchTick, aroundStepTick;
    int32_t aroundOriginX, aroundOriginY;
};
extern MainMapScreenState g_MainMapState;
// Handed to the route details: cleared on opening, inverted before 636 opens.
extern uint16_t g_RouteDetailToggle;
// 1 while the map follows the car (every opening of the main map sets it).
extern int32_t g_MapFollowsVehicle;

void PaintMainMapScreen();
void DrawMainMapScreen();
int32_t OnMainMapInput(InputEvent* event, const ScreenRecord* record);
void InitMainMapScreen();
void OpenMainMapScreen(int32_t from, int32_t param);
void EnterMainMapScreen(int32_t from);
void LayoutMainMapScreen();
// The next screen id (568 to stay) for a control index; -1 and indexes past the own ones that
// are not shared buttons open the point-on-map screen 571.
int32_t HandleMainMapCommand(int32_t index);
int32_t HandleMainMapKey(InputEvent* event);
void ExpandMainMapPanel();
void CollapseMainMapPanel();
void RelayoutMainMapByPictures(int32_t count, int32_t highway);
void MarkPictureToggleRepaint(int32_t shownCount);
// The around-POI line: search again, step the cursor, draw the line and speak a new entry.
void DrawAroundPoiStatusLine();
// The around places' symbols over the map view centred at the point, for their display time.
void DrawAroundPoiSymbols(int32_t centreX, int32_t centreY);
void ResetAroundPoiCursor();
void StepAroundPoiCursor();
// The resume question's answers.
void KeepResumedRoute();
void DiscardResumedRoute();
// A distance in Chinese number words into out (at least 16 characters): "三百五十米",
// "一点五公里"; a negative distance gives an empty text, 10,000 km and more read as 9,999 km.
void FormatDistanceWords(char16_t* out, int32_t metres);
