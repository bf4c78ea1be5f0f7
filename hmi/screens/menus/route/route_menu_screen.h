// The route menu (633), opened from the main map: the route points, the route's details, its
// simulation, deleting it, the frequent destinations, the way back (start and destination
// swapped and planned again) and, when configured, the district name search. A plain button
// screen; commands that need a route are disabled without one. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_MENU_SCREEN = 633;
constexpr int32_t ROUTE_MENU_CONTROLS = 11;
enum RouteMenuControl : int32_t {
    RM_BACK = 0,
    RM_MAP = 1,
    RM_ROUTE_POINTS = 2,
    RM_DETAILS = 3,
    RM_SIMULATION = 4,
    RM_DELETE_ROUTE = 5,
    RM_NONE_6 = 6,
    RM_FREQUENT_PLACES = 7,
    RM_WAY_BACK = 8,
    RM_NONE_9 = 9,
    RM_DISTRICT_SEARCH = 10, // only with NaviConfig.ListOption
};
// Picture of the menu's title bar in SKIN_ROUTE_MENU after the controls' runs.
constexpr int32_t RM_PICTURE_TITLE = 4 * ROUTE_MENU_CONTROLS;

// OpenRouteMenuScreen is declared with the screens the main map opens (hmi/screen_manager.h).
void CreateRouteMenuScreen();
void EnterRouteMenuScreen(int32_t from);
void DrawRouteMenuScreen();
void PaintRouteMenuScreen();
int32_t OnRouteMenuInput(InputEvent* event, const ScreenRecord* record);
// The next screen for a control (633 to stay).
int32_t RouteMenuCommand(int32_t index);
// The controls the group holds: 10, or 11 with the district search.
int32_t RouteMenuControlCount();
