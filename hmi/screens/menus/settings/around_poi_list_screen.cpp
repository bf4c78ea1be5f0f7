/*
 * Lists one category's stored search results as rows of name and distance, and turns a chosen row
 * into a route from the car's position. Opening remembers the caller and the category, then
 * creation lays out the controls and hands the list control two callbacks, one that paints a row
 * and one that plans to it. Both callbacks look the record up again by row number in the live
 * settings, so no result is cached here. Planning overwrites the start and destination in the main
 * settings, runs the planner and ends on the map if the planner returns 0.
 */
#include "hmi/screens/menus/settings/around_poi_list_screen.h"

#include <cstdio>
#include <cstring>

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/guidance_updates.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/list_control.h"
#include "hmi/place_descriptions.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/menu_looks.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/settings/around_poi.h"
#include "hmi/button_screen.h"
#include "hmi/skin_map.h"
#include "locate/engine/matched_track.h"
#include "params/saveparams.h"
#include "platform/pinyin.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/result_table.h"

namespace {

constexpr int32_t kAroundPoiListRowFontSize = 2;
constexpr int32_t kRowUnits = 64;
constexpr int32_t kDestinationNameChars = 19;

// State kept between calls. It has to be static because RegisterControlGroup is given the
// addresses of focus and list.
struct AroundPoiListState {
    // Where control 0 leads back to; set anew by each OpenAroundPoiListScreen.
    int32_t opener = MAIN_MAP_SCREEN;
    int32_t category = 0;
    uint16_t focus = 0;
    // Row last planned to, or -1 since the screen was created.
    int32_t selected = -1;
    ControlList list{AROUND_POI_LIST_CONTROLS, g_ControlArray};
};
AroundPoiListState s_AroundPoiList;

// Null exactly when the main settings are missing, so a non-null result also vouches for
// g_MainSettings.
const AroundPoiSettings* AroundPoiListAround() {
    return g_MainSettings != nullptr ? &g_MainSettings->AroundPoiSettings : nullptr;
}

int32_t RowCount() {
    const AroundPoiSettings* a = AroundPoiListAround();
    return a != nullptr ? AroundPoiCount(*a, s_AroundPoiList.category) : 0;
}

// Copies all 32 units and forces the last to zero, so a name that fills the record without a
// terminator is cut to 31 units.
void AroundPoiListNameOf(const SearchResultRecord* r, char16_t (&name)[32]) {
    std::memcpy(name, r->name, sizeof name);
    name[31] = 0;
}

} // namespace

void AroundPoiRowText(const char16_t* name, int32_t metres, char16_t* out, int32_t units) {
    if (out == nullptr || units <= 0) return;
    char distance[32];
    // Above 1,000 m the tenth is cut, not rounded: 1,999 m gives 1999 / 1000 = 1 and 999 / 100 =
    // 9, so "1.9km". Exactly 1,000 m has its own branch and shows no decimal.
    if (metres > 1000)
        std::snprintf(distance, sizeof distance, "(%d.%dkm)", int(metres / 1000),
                      int(metres % 1000 / 100));
    else if (metres == 1000)
        std::snprintf(distance, sizeof distance, "(%dkm)", 1);
    else
        std::snprintf(distance, sizeof distance, "(%dm)", int(metres));
    // The name is written first and one unit is kept back for the terminator, so in a short buffer
    // the distance is what gets cut. A null name gives the distance alone.
    int32_t n = 0;
    for (int32_t i = 0; name != nullptr && name[i] != 0 && n < units - 1; ++i)
        out[n++] = name[i];
    // "约" goes after the opening bracket.
    for (int32_t i = 0; distance[i] != 0 && n < units - 1; ++i) {
        // The distance text is plain ASCII, so each char widens directly to one UTF-16 unit.
        out[n++] = char16_t(distance[i]);
        if (i == 0 && n < units - 1) out[n++] = u'约';
    }
    out[n] = 0;
}

void OpenAroundPoiListScreen(int32_t from, int32_t category) {
    s_AroundPoiList.opener = from;
    // A category outside 0..AROUND_POI_CATEGORIES - 1 falls back to 0, so later lookups can use
    // the stored value unchecked.
    s_AroundPoiList.category = category >= 0 && category < AROUND_POI_CATEGORIES ? category : 0;
    // The list is reset only on opening; EnterAroundPoiListScreen goes straight to creation
    // without it.
    ListReset();
    CreateAroundPoiListScreen();
}

void CreateAroundPoiListScreen() {
    s_AroundPoiList.selected = -1;
    LayMenuControls(SKIN_AROUND_POI_LIST, AROUND_POI_LIST_CONTROLS);
    s_AroundPoiList.list = {AROUND_POI_LIST_CONTROLS, g_ControlArray};
    ResetPopupLayers(AROUND_POI_LIST_SCREEN);
    RegisterControlGroup(&s_AroundPoiList.focus, FOCUS_SCREEN, &s_AroundPoiList.list);
    // The list gets its painter and its choice handler here, before it is given a count.
    ListSetup(AROUND_POI_LIST_SCREEN, AROUND_POI_LIST_STYLE, PaintAroundPoiRow, PlanToAroundPoi);
    s_AroundPoiList.focus = 0;
    // The count is taken once, at creation. If a record is gone later, its row paints nothing and
    // choosing it stays on this screen.
    ListSetCount(RowCount());
}

void EnterAroundPoiListScreen(int32_t) {
    CreateAroundPoiListScreen();
}

void DrawAroundPoiListScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_AROUND_POI_LIST, APL_PICTURE_TITLE);
    // The focus field is unsigned and marks "none" with NO_FOCUS, which is translated to the -1
    // passed here.
    SetFocusControl(&s_AroundPoiList.list,
                    s_AroundPoiList.focus == NO_FOCUS ? -1 : s_AroundPoiList.focus, surface);
    PaintControls(&s_AroundPoiList.list);
}

void PaintAroundPoiListScreen() {
    DrawAroundPoiListScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintAroundPoiRow(int32_t row, ControlRecord* rect) {
    const AroundPoiSettings* a = AroundPoiListAround();
    if (rect == nullptr || a == nullptr) return;
    const SearchResultRecord* r = AroundPoiResult(*a, s_AroundPoiList.category, row);
    if (r == nullptr) return;
    char16_t name[32];
    AroundPoiListNameOf(r, name);
    char16_t text[kRowUnits];
    // A name of at most 31 units plus the longest distance text stays below kRowUnits, so nothing
    // is cut in this call.
    AroundPoiRowText(name, ResultDistance(r), text, kRowUnits);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  text, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, kAroundPoiListRowFontSize,
                  GetDisplaySurface());
}

// Runs when a row is chosen and returns the screen to show next. Everything up to the planner call
// only fills the settings it reads: start from the car, destination from the record, both marked
// valid.
int32_t PlanToAroundPoi(int32_t row) {
    MainSettings* s = g_MainSettings;
    const AroundPoiSettings* a = AroundPoiListAround();
    const SearchResultRecord* r =
        a != nullptr ? AroundPoiResult(*a, s_AroundPoiList.category, row) : nullptr;
    // This check also covers s: a record can only come from settings that exist.
    if (r == nullptr) return AROUND_POI_LIST_SCREEN;
    s_AroundPoiList.selected = row;
    ResetRoutePoints();
    s->StartPoint.name[0] = 0;
    s->Destination.name[0] = 0;
    if (s->StartPoint.x != g_VehicleState.x || s->StartPoint.y != g_VehicleState.y) {
        s->StartPoint.x = g_VehicleState.x;
        s->StartPoint.y = g_VehicleState.y;
    }
    char16_t place[32] = {};
    // The start gets a description of the car's position as its name.
    DescribePosition(s->StartPoint.x, s->StartPoint.y, place);
    // Zeroing the whole field first ends a short name properly and leaves nothing of a longer
    // earlier one; at most kDestinationNameChars units are then copied.
    std::memset(s->StartPoint.name, 0, sizeof s->StartPoint.name);
    for (int32_t i = 0; i < kDestinationNameChars && place[i] != 0; ++i)
        s->StartPoint.name[i] = place[i];
    s->StartPoint.valid = 1;
    s->Destination.x = ResultX(r);
    s->Destination.y = ResultY(r);
    s->Destination.valid = 1;
    char16_t name[32];
    AroundPoiListNameOf(r, name);
    std::memset(s->Destination.name, 0, sizeof s->Destination.name);
    for (int32_t i = 0; i < kDestinationNameChars && name[i] != 0; ++i)
        s->Destination.name[i] = name[i];
    ClearAlternativeRoutes();
    ShowWaitCursor();
    // A nonzero result ends the command on whichever screen is current by then; zero goes on to
    // the check for a route.
    if (PlanRouteFromSettings(AROUND_POI_LIST_SCREEN, 0, 0) != 0) return GetCurrentScreen();
    const NavContext* nav = GetNavContext();
    // Guidance restarts and the route is saved only when a route is really present. Without one
    // the map still opens, with the new start and destination left in the settings.
    if (nav != nullptr && nav->route != nullptr && nav->route->present != 0) {
        s->AroundPoiSettings.showOnMap = 0;
        ResetVehicleFlags();
        RestartGuidance(GetNavContext());
        KeepRouteInSlot(0);
        // Cuts the set to a single route and selects index 0, the slot just passed to
        // KeepRouteInSlot.
        if (MultiRouteSet* set = g_MultiRouteSet; set != nullptr && set->buffers[0] != nullptr) {
            set->count = 1;
            set->selected = 0;
        }
        SaveParamsLogged(SAVE_ROUTE_AND_CAR);
        s->MapRedrawRequest = 1;
    }
    HideWaitCursor();
    OpenMainMapScreen(AROUND_POI_LIST_SCREEN, 0);
    return MAIN_MAP_SCREEN;
}

int32_t AroundPoiListCommand(int32_t index) {
    // Control 0 returns to the opener, control 1 goes to the map, and other indices stay here.
    if (index == 0) return SwitchScreen(AROUND_POI_LIST_SCREEN, s_AroundPoiList.opener);
    if (index == 1) return ReturnToMap();
    return AROUND_POI_LIST_SCREEN;
}

int32_t OnAroundPoiListInput(InputEvent* e, const ScreenRecord*) {
    const ButtonScreen model{AROUND_POI_LIST_SCREEN,
                             &s_AroundPoiList.focus,
                             &s_AroundPoiList.list,
                             AroundPoiListCommand,
                             PaintAroundPoiListScreen,
                             54,
                             nullptr};
    return MenuScreenInput(model, e);
}
