// The route points screen (634) and the stored route plans (635) share one working copy of the
// route points: the start, two via points (the screen shows the first), the avoid point, the
// destination and the criterion. It reaches the settings only when a route is planned; the
// point-on-map screen sets its fields after a name search. Main thread.
#pragma once

#include <cstdint>

#include "core/mainsettings.h"

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_POINTS_SCREEN = 634;
constexpr int32_t ROUTE_OPTION_LIST_SCREEN = 635;

// The fields of 634 a name search sets (the search's caller parameter).
enum RoutePointField : int32_t {
    RP_FIELD_START = 3,
    RP_FIELD_VIA = 5,
    RP_FIELD_AVOID = 7,
    RP_FIELD_DESTINATION = 9,
};

struct RoutePointEdit {
    RoutePoint start;
    RoutePoint via1;
    RoutePoint via2; // carried through plans and the settings, not shown
    RoutePoint avoid;
    RoutePoint destination;
    uint32_t criterionValue; // 1, 8, 16 or 2 as last loaded
    int16_t criterionIndex;  // 0 recommended, 1 shortest, 2 least toll, 3 expressway first
};
extern RoutePointEdit g_RoutePointEdit;
extern int16_t g_EditViaPointCount;
extern int16_t g_EditAvoidPointCount;

// The settings' points, counts and the request's criterion into the working copy; an unset
// start becomes the car's position first (named after it while the car has a fix).
void LoadRoutePointEdit();
// The working copy back into the settings and the request's criterion.
void StoreRoutePointEdit();

// Which point a set avoid point lies within 50 m of (50 included), checked start, destination,
// then the via points.
enum AvoidPointConflict : int32_t {
    AVOID_CONFLICT_NONE = 0,
    AVOID_NEAR_START = 1,
    AVOID_NEAR_DESTINATION = 2,
    AVOID_NEAR_VIA = 3,
};
int32_t FindAvoidPointConflict();

// The controls of 634 (19 in the group).
constexpr int32_t ROUTE_POINTS_CONTROLS = 19;
enum RoutePointsControl : int32_t {
    RP_BACK = 0,
    RP_MAP = 1,
    RP_LABELS = 2, // 6 and 8 repeat it at the same place
    RP_START = 3,
    RP_NONE_4 = 4,
    RP_VIA = 5,
    RP_LABELS_6 = 6,
    RP_AVOID = 7,
    RP_LABELS_8 = 8,
    RP_DESTINATION = 9,
    RP_DECORATION = 10,
    RP_DELETE_VIA = 11,
    RP_DELETE_AVOID = 12,
    RP_STORE = 13,
    RP_PLAN_LIST = 14,
    RP_CRITERION_NAME = 15,
    RP_PLAN = 16,
    RP_PREVIOUS_CRITERION = 17,
    RP_NEXT_CRITERION = 18,
};
// The title bar's picture in SKIN_ROUTE_POINTS after the controls' runs.
constexpr int32_t RP_PICTURE_TITLE = 4 * ROUTE_POINTS_CONTROLS;
constexpr int32_t RP_FIELD_MARGIN = 15; // a field's text keeps this far from its sides

// The screen-table row of 634.
void OpenRoutePointsScreen(int32_t from, int32_t param);
void CreateRoutePointsScreen();
void EnterRoutePointsScreen(int32_t from);
void DrawRoutePointsScreen();
void PaintRoutePointsScreen();
int32_t OnRoutePointsInput(InputEvent* event, const ScreenRecord* record);
// The next screen for a control (634 to stay).
int32_t RoutePointsCommand(int32_t index);
// The text a field shows: the point's name (an empty one named after its place first), or
// "未设定"; out holds 21 units.
void RoutePointFieldText(RoutePoint* point, char16_t* out);
// The criterion names by index: "推荐路径", "最短路径", "最少收费", "高速优先".
const char16_t* RouteCriterionName(int32_t index);
// The stored plan's name of the working copy: "start--destination", at most 39 characters.
void ComposeRoutePlanName(const RoutePoint& start, const RoutePoint& destination, char16_t* out);

// Criterion values by index and back: 0 -> 1, 1 -> 8, 2 -> 16, 3 -> 2 (others 1); 1 -> 0,
// 8 -> 1, 16 -> 2, anything else 3.
uint32_t RouteCriterionOfIndex(int32_t index);
int16_t RouteCriterionIndexOf(uint32_t criterion);
