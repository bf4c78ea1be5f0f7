/*
 * Turns a table row into a planned route, or into an opened rotating map, by writing the place
 * into the shared main settings and then calling the planner or the map screen. PlanDemoRoute
 * picks the row, and PlanDemoRouteBetween fills the two end points, runs the planner and files a
 * found route. The forcing functions put the value they replace into three globals, so they have
 * to run before the demonstration's screen opens if that screen is to show the new view.
 */
#include "hmi/screens/menus/demo/demo_routes.h"

#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "guidance/layer_profile.h"
#include "hmi/controls.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/rotating_map_screen.h"
#include "hmi/screens/menus/help/help_screen.h"

#include <cstring>

const DemoRouteRow DemoRouteTable[DEMO_ROUTES] = {
    {u"北京", u"北四环中路", 419247694, 144190896, u"北辰桥", 419347718, 144192454},
    {u"上海", u"延安路高架", 437578127, 112643734, u"富民路", 437552556, 112635396},
    {u"重庆", u"龙腾大道", 383732011, 106520248, u"袁茄路", 383765369, 106517300},
    {u"广州", u"广园快速路", 408263895, 83591399, u"建新五金厂", 408294555, 83598813},
    {u"深圳", u"深南大道", 410458071, 81382380, u"月亮湾大道", 410407405, 81383654},
};

const DemoRouteRow Demo3DRouteTable[DEMO_3D_ROUTES] = {
    {u"北京", u"东三环北路", 419594578, 143953118, u"建国门外大街", 419548561, 143908269},
    {u"上海", u"上海新天哈瓦那大酒店", 437751980, 112707305, u"陆家嘴东路", 437737412, 112695425},
    {u"广州", u"体育西路", 408291690, 83520489, u"天河北路", 408312370, 83546061},
    {u"深圳", u"深南中路", 411102126, 81383993, u"和平路", 411149874, 81371405},
};

// Rows are grouped by city, and kCityFirstPlace and kCityPlaces address them by position.
// Inserting, removing or reordering a row means changing both arrays and ROTATION_PLACES.
const RotationPlace RotationPlaceTable[ROTATION_PLACES] = {
    {419364809, 143908314, 0}, {419419880, 143818299, 0}, {419598124, 143920650, 3},
    {419360913, 144211396, 2}, {437732471, 112701319, 3}, {437754921, 112684397, 3},
    {437624655, 112667409, 3}, {437508997, 112537552, 2}, {408302836, 83547809, 3},
    {408297535, 83460955, 3},  {408606227, 83525393, 2},  {411131880, 81390906, 3},
    {411048953, 81386526, 3},  {410948543, 81395077, 2},  {410815033, 81369841, 3},
};

uint16_t g_DemoSavedViewMode = DEMO_NOTHING_KEPT;
uint16_t g_DemoSavedScaleLevel = DEMO_NOTHING_KEPT;
int32_t g_DemoSavedLayerProfile = -1;

namespace {

constexpr int32_t kDemoRouteScreen = 610;
constexpr int32_t kDemo3DRouteScreen = 650;
constexpr int32_t kFirstCityScreen = 652;
// Each entry is the sum of the counts before it in kCityPlaces: 0, 4, 4+4=8, 8+3=11. The last
// group ends at 11+4=15, which is ROTATION_PLACES.
constexpr int32_t kCityFirstPlace[4] = {0, 4, 8, 11};
constexpr int32_t kCityPlaces[4] = {4, 4, 3, 4};
constexpr uint32_t kRecommended = 1;
constexpr uint32_t kDemoSaveMask = 517; // main settings, the route files, the vehicle state

void SetPoint(RoutePoint& point, int32_t x, int32_t y, const char16_t* name) {
    point.x = x;
    point.y = y;
    SetRoutePointName(&point, name);
    point.valid = 1;
}

} // namespace

// Index 3 gives row 0 and index 7 row 4; index 8 gives i=5, which is out of range and falls back
// to row 4. The reference points into a constant table, so it stays valid.
const DemoRouteRow& DemoRouteRowOf(int32_t index) {
    const int32_t i = index - DEMO_FIRST_INDEX;
    return DemoRouteTable[i >= 0 && i < DEMO_ROUTES ? i : DEMO_ROUTES - 1];
}

const DemoRouteRow& Demo3DRouteRowOf(int32_t index) {
    const int32_t i = index - DEMO_FIRST_INDEX;
    return Demo3DRouteTable[i >= 0 && i < DEMO_3D_ROUTES ? i : DEMO_3D_ROUTES - 1];
}

// The 0 for an unknown screen is also the true start of screen 652, so only RotationCityPlaces,
// which gives 0 places there, tells the two apart.
int32_t RotationCityFirstPlace(int32_t screen) {
    const int32_t c = screen - kFirstCityScreen;
    return c >= 0 && c < 4 ? kCityFirstPlace[c] : 0;
}

int32_t RotationCityPlaces(int32_t screen) {
    const int32_t c = screen - kFirstCityScreen;
    return c >= 0 && c < 4 ? kCityPlaces[c] : 0;
}

int32_t DemoRoutePlanned() {
    const NavContext* nav = GetNavContext();
    return nav != nullptr && nav->route != nullptr && nav->route->present == 1 ? 1 : 0;
}

// A result of 0 says only that the planner ran; callers ask DemoRoutePlanned whether a route came
// out of it. Both points are zeroed before filling, so with a null route no earlier start or
// destination can be planned again.
int32_t PlanDemoRouteBetween(int32_t caller, int32_t param, const DemoRouteRow* route) {
    MainSettings* s = g_MainSettings;
    ResetRoutePoints();
    if (s != nullptr) {
        std::memset(&s->StartPoint, 0, sizeof s->StartPoint);
        std::memset(&s->Destination, 0, sizeof s->Destination);
        if (route != nullptr) {
            SetPoint(s->StartPoint, route->startX, route->startY, route->startName);
            SetPoint(s->Destination, route->destinationX, route->destinationY,
                     route->destinationName);
        }
    }
    if (g_EngineParams != nullptr) {
        g_EngineParams->routeRequest.criterion = kRecommended;
        g_EngineParams->routeRequest.tollFlag = 0;
    }
    // There is no return between here and HideWaitCursor, and a new early exit would leave the
    // wait cursor showing.
    ShowWaitCursor();
    const int32_t result = PlanRouteFromSettings(caller, param, 0);
    if (result == 0 && DemoRoutePlanned() != 0) {
        // Slot 0 of the alternatives holds the demonstration route, as after any plan of one.
        MultiRouteSet* set = g_MultiRouteSet;
        // A non-zero return means the slot was filled; the set is then cut to that single route
        // and selects it. Saving and the redraw request follow whether or not the slot was filled.
        if (KeepRouteInSlot(0) != 0 && set != nullptr) {
            set->count = 1;
            set->selected = 0;
        }
        SaveParamsLogged(kDemoSaveMask);
        if (s != nullptr) s->MapRedrawRequest = 1;
    }
    HideWaitCursor();
    return result;
}

// An unknown caller leaves route null, which clears both end points. The command index itself, not
// the table row, goes on to the planner as its parameter.
int32_t PlanDemoRoute(int32_t from, int32_t row) {
    const DemoRouteRow* route = nullptr;
    if (from == kDemoRouteScreen)
        route = &DemoRouteRowOf(row);
    else if (from == kDemo3DRouteScreen || from == HELP_SCREEN)
        route = &Demo3DRouteRowOf(row);
    return PlanDemoRouteBetween(from, row, route);
}

// When the mode already matches, nothing is recorded. With mode 1 on the map, the first call for 2
// keeps 1, and a second call for 2 returns early and still leaves 1 kept.
void ForceDemoViewMode(uint16_t mode) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || s->MapViewMode == mode) return;
    g_DemoSavedViewMode = s->MapViewMode;
    s->MapViewMode = mode;
}

void ForceDemoScaleLevel(int16_t level) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || s->ScaleLevel == level) return;
    g_DemoSavedScaleLevel = uint16_t(s->ScaleLevel);
    s->ScaleLevel = level;
}

void SwitchDemoLayerProfile() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    // Recorded before the comparison, unlike the mode and scale above, so a profile that was
    // already 1 is kept as 1 rather than left at -1.
    g_DemoSavedLayerProfile = int32_t(s->LayerProfileMode);
    if (s->LayerProfileMode == 1) return;
    s->LayerProfileMode = 1;
    ApplyMapLayerProfile(1);
}

int32_t StartRotationShow(int32_t screen, int32_t place) {
    MainSettings* s = g_MainSettings;
    // Checked before any setting is touched, so a bad place leaves view, scale and centre as they
    // were. The old map centre is not kept here, only the mode and the scale.
    if (place < 0 || place >= ROTATION_PLACES || s == nullptr) return 0;
    const RotationPlace& p = RotationPlaceTable[place];
    ForceDemoViewMode(2);
    ForceDemoScaleLevel(p.scaleLevel);
    s->MapCentreX = p.centreX;
    s->MapCentreY = p.centreY;
    OpenRotatingMapScreen(screen, 0);
    return ROTATING_MAP_SCREEN_ID;
}
