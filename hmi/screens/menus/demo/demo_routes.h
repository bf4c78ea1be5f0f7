// The demonstrations' fixed places: the routes the demonstration menus (and the help pages) plan
// and let the simulation drive, in the 2D or the 3D view, and the places the rotation show turns
// the 3D map about; the view values a demonstration changed and the screens that end it give
// back. Main thread.
#pragma once

#include <cstdint>

// One demonstration route: map coordinates (1/3,600,000 degree), names as the route points take
// them (20 characters).
struct DemoRouteRow {
    const char16_t* city;
    const char16_t* startName;
    int32_t startX, startY;
    const char16_t* destinationName;
    int32_t destinationX, destinationY;
};

struct RotationPlace {
    int32_t centreX, centreY;
    int16_t scaleLevel;
};

constexpr int32_t DEMO_ROUTES = 5;    // screen 610, command index 3..7
constexpr int32_t DEMO_3D_ROUTES = 4; // screen 650, command index 3..6
constexpr int32_t ROTATION_PLACES = 15;
constexpr int32_t DEMO_FIRST_INDEX = 3;

extern const DemoRouteRow DemoRouteTable[DEMO_ROUTES];
extern const DemoRouteRow Demo3DRouteTable[DEMO_3D_ROUTES];
extern const RotationPlace RotationPlaceTable[ROTATION_PLACES];

// The row of a command index: 3.. in order, any other index the last row (Shenzhen).
const DemoRouteRow& DemoRouteRowOf(int32_t index);
const DemoRouteRow& Demo3DRouteRowOf(int32_t index);
// The first place of screen 652..655 in RotationPlaceTable and how many it has (0 for others).
int32_t RotationCityFirstPlace(int32_t screen);
int32_t RotationCityPlaces(int32_t screen);

// What a demonstration changed and the stop of a 3D route, the end of a rotation show or the
// help screen give back: 65535 (the profile -1) when nothing is kept.
constexpr uint16_t DEMO_NOTHING_KEPT = 65535;
extern uint16_t g_DemoSavedViewMode;
extern uint16_t g_DemoSavedScaleLevel;
extern int32_t g_DemoSavedLayerProfile;

// Plans the demonstration route of `row` of caller's table between its two named places (610:
// DemoRouteTable; 650 or 609: Demo3DRouteTable; any other caller plans without points, which
// the planner refuses). 0 when the planner ran (the route, when one was found, is the current
// route and slot 0 of the alternatives, saved); non-zero when it refused or failed and its
// message box is open.
int32_t PlanDemoRoute(int32_t from, int32_t row);
// The same between the places of `route` (null: none), for the callers with tables of their
// own: the planner is asked for (caller, param).
int32_t PlanDemoRouteBetween(int32_t caller, int32_t param, const DemoRouteRow* route);
// 1 when a planned route is present.
int32_t DemoRoutePlanned();
// Forces the view mode and scale level a 3D demonstration shows, keeping each old value that
// differs (a later demonstration overwrites what an earlier one kept).
void ForceDemoViewMode(uint16_t mode);
void ForceDemoScaleLevel(int16_t level);
// A demonstration route drives with layer profile 1: the current profile is kept and, unless it
// is 1 already, profile 1 is applied.
void SwitchDemoLayerProfile();
// The rotation show of place 0..14 (others: nothing, 0): 3D view and the place's scale, kept
// as above, the map centred on it and the rotating map opened from `screen`; 580, or 0.
int32_t StartRotationShow(int32_t screen, int32_t place);
