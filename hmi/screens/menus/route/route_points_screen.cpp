/*
 * Runs the screen on which the user sets start, via, avoid point, destination and criterion, then
 * plans a route or stores the points as a plan. OpenRoutePointsScreen loads the settings into the
 * working copy g_RoutePointEdit. The commands and the name search change that copy, and drawing
 * reads it and fills in missing place names. PlanRoute writes it back through StoreRoutePointEdit
 * before planning. EnterRoutePointsScreen lays the controls out again without reloading, so edits
 * survive a trip to another screen, while a fresh open replaces them. Commands return the number
 * of the screen to show next.
 */
#include "hmi/screens/menus/route/route_points_screen.h"

#include <cstring>

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_frame.h"
#include "hmi/marquee.h"
#include "hmi/message_box.h"
#include "hmi/place_descriptions.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/route/route_menu_screen.h"
#include "hmi/screens/menus/route/route_plans_screen.h"
#include "hmi/screens/route/route_alternatives.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "mapdb/geom_double.h"
#include "params/saveparams.h"
#include "params/userlists.h"
#include "platform/strutil.h"
#include "port/win_window.h"
#include "render3d/transitions/screen_transitions.h"

// The working copy and its two counts belong together: code that sets or clears a via or avoid
// point here must keep the matching count in step, since both go into the settings and into stored
// plans.
RoutePointEdit g_RoutePointEdit;
int16_t g_EditViaPointCount = 0;
int16_t g_EditAvoidPointCount = 0;

namespace {

// A point counts as set at exactly 1; any other value of valid is treated as unset.
bool RoutePointsIsSet(const RoutePoint& p) {
    return p.valid == 1;
}

bool RoutePointsNear(const RoutePoint& a, const RoutePoint& b) {
    return PlaneDistanceMetres(a.x, a.y, b.x, b.y) <= ROUTE_POINT_MIN_METRES;
}

// Names fill at most 20 units and a full one has no terminator, so local buffers take
// kRoutePointsNameUnits + 1.
constexpr int32_t kRoutePointsNameUnits = 20;
// One unit of the plan name is kept back for the terminating zero.
constexpr int32_t kPlanNameChars = ROUTE_PLAN_NAME_UNITS - 1;

// What the screen keeps between calls: where Back leads, the focused control and the control list.
// RegisterControlGroup is given pointers to focus and list, so this must outlive the call, which a
// file-level object does.
struct RoutePointsState {
    int32_t opener = ROUTE_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{ROUTE_POINTS_CONTROLS, g_ControlArray};
};
RoutePointsState s_Points;

// Checked from the outside in, so a missing context or route counts as no route.
bool RoutePointsRouteExists() {
    const NavContext* nav = GetNavContext();
    return nav != nullptr && nav->route != nullptr && nav->route->present != 0;
}

// A route point's name within its 20-unit field, terminated.
void RoutePointsNameOf(const RoutePoint& p, char16_t out[kRoutePointsNameUnits + 1]) {
    int32_t i = 0;
    // The length test comes before the read, so a name using all 20 units stops the loop at i = 20
    // and the zero goes into out[20], the last element.
    for (; i < kRoutePointsNameUnits && p.name[i] != 0; ++i)
        out[i] = p.name[i];
    out[i] = 0;
}

// Clears the flag and the name but leaves x and y as they were, so coordinates mean something only
// while valid is 1. The caller lowers the matching count.
void Unset(RoutePoint* p) {
    p->valid = 0;
    std::memset(p->name, 0, sizeof p->name);
}

int32_t ShowPointsMessage(const char16_t* text) {
    return ShowMessageBoxEx(2, MB_BUTTONS_OK, nullptr, 0, text, ROUTE_POINTS_SCREEN);
}

// Pen messages queued while the route was planned are not meant for the next screen.
void DropQueuedPenMessages() {
    win::MSG msg;
    // Removes mouse messages of the main window one at a time until none is queued; messages
    // outside the mouse range stay in the queue.
    while (win::PeekMessageW(&msg, g_MainWindow, win::WM_MOUSEMOVE, win::WM_MOUSELAST,
                             win::PM_REMOVE) != 0) {}
}

// Lays out the shared g_ControlArray for this screen. The adjustments after LayMenuControls work
// on the records it has just laid out, so they have to follow it.
void LayOutRoutePoints() {
    LayMenuControls(SKIN_ROUTE_POINTS, ROUTE_POINTS_CONTROLS);
    for (int32_t still : {RP_LABELS, RP_LABELS_6, RP_LABELS_8, RP_DECORATION, RP_CRITERION_NAME})
        MakeMenuPicture(still);
    g_ControlArray[RP_NONE_4] = ControlRecord{};
    // The name field shows its text on every paint: its picture goes under the text each time.
    g_ControlArray[RP_CRITERION_NAME].alwaysPaint = 1;
    // These four fields need the same treatment, because DrawFieldText writes over their pictures
    // and a name may be scrolling.
    for (int32_t field : {RP_START, RP_VIA, RP_AVOID, RP_DESTINATION})
        g_ControlArray[field].alwaysPaint = 1;
    s_Points.list = {ROUTE_POINTS_CONTROLS, g_ControlArray};
}

// Draws one point's text over its field. Only a set point in the focused field scrolls; the
// placeholder of an unset point stands still even with the focus. Drawing may also name the point,
// which is why it takes a non-const pointer.
void DrawFieldText(int32_t index, RoutePoint* point) {
    const ControlRecord& c = g_ControlArray[index];
    if (c.enabled == 0) return;
    char16_t text[kRoutePointsNameUnits + 1];
    RoutePointFieldText(point, text);
    const bool scroll = point->valid == 1 && s_Points.focus == uint16_t(index);
    DrawTextOrMarquee(scroll ? 1 : 0, kAlignCentreX | kAlignCentreY, c.left + RP_FIELD_MARGIN,
                      c.top, c.right - RP_FIELD_MARGIN, c.bottom, text,
                      g_UiColors[UI_COLOR_INPUT_TEXT], 0xFFFFFFFFu, g_SkinFontStyle,
                      GetDisplaySurface());
}

// Builds a plan from the working copy and opens the name editor on it, with "start--destination"
// as the proposed name. The settings are not touched.
int32_t StoreAsRoutePlan() {
    const RoutePointEdit& e = g_RoutePointEdit;
    // Zeroed first, so whatever is not assigned below is copied into the edit record as zero
    // rather than as stack contents.
    RoutePlanEntry plan{};
    plan.start = e.start;
    plan.destination = e.destination;
    plan.via[0] = e.via1;
    plan.via[1] = e.via2;
    plan.avoid[0] = e.avoid;
    plan.viaCount = g_EditViaPointCount;
    plan.avoidCount = g_EditAvoidPointCount;
    // Taken from the index, which the arrow buttons change, and not from criterionValue, which
    // they leave alone. Index 2 is stored as 16.
    plan.criterion = RouteCriterionOfIndex(e.criterionIndex);
    ComposeRoutePlanName(e.start, e.destination, plan.name);
    // The edit record must be complete before the name editor opens.
    std::memcpy(g_RoutePlanEditRecord, &plan, sizeof plan);
    SetMenuControlEnabled(RP_PLAN_LIST, true);
    OpenNameEditScreen(ROUTE_POINTS_SCREEN, 0);
    return NAME_EDIT_SCREEN;
}

// Checks the points, writes them to the settings, plans, and picks the next screen: a message box
// when a check fails, the current screen when planning reports an error, this screen when no route
// came out, otherwise the map or the route overview.
int32_t PlanRoute() {
    RoutePointEdit& e = g_RoutePointEdit;
    if (e.destination.valid != 1) return ShowPointsMessage(u"请设置目的地");
    // Runs before anything is stored, so a rejected set of points leaves the settings and the
    // existing alternatives as they were.
    switch (FindAvoidPointConflict()) {
    case AVOID_NEAR_START:
        return ShowPointsMessage(u"出发地与回避地太近!");
    case AVOID_NEAR_DESTINATION:
        return ShowPointsMessage(u"目的地与回避地太近!");
    case AVOID_NEAR_VIA:
        return ShowPointsMessage(u"经由地与回避地太近!");
    default:
        break;
    }
    // Planning works from the settings, so the working copy has to be there before
    // PlanRouteFromSettings is called.
    StoreRoutePointEdit();
    ClearAvoidedLinks();
    g_VehicleState.heading = 0;
    ClearAlternativeRoutes();
    // StoreRoutePointEdit has just written criterionValue, which the arrow buttons do not change;
    // the user's present choice is the index, so it is applied after the store.
    SetRouteCriterionByIndex(e.criterionIndex);
    // A non-zero result means failure. The screen returned is whichever one is current after the
    // call, not necessarily this one.
    if (PlanRouteFromSettings(ROUTE_POINTS_SCREEN, 0, 0) != 0) {
        HideWaitCursor();
        return GetCurrentScreen();
    }
    if (!RoutePointsRouteExists()) return ROUTE_POINTS_SCREEN;
    MultiRouteSet* set = g_MultiRouteSet;
    KeepRouteInSlot(0);
    // The fresh route is the sole alternative and the selected one; the set is marked so only when
    // slot 0 really has a buffer.
    if (set != nullptr && set->buffers[0] != nullptr) {
        set->count = 1;
        set->selected = 0;
    }
    DropQueuedPenMessages();
    MainSettings* s = g_MainSettings;
    // With RouteOptionB set, the route and car state are saved and the main map opens at once;
    // otherwise the route is fitted into the view and the overview is shown.
    if (s != nullptr && s->RouteOptionB != 0) {
        SaveParamsLogged(SAVE_ROUTE_AND_CAR);
        OpenMainMapScreen(ROUTE_POINTS_SCREEN, 0);
        return MAIN_MAP_SCREEN;
    }
    FitRouteIntoView();
    if (s != nullptr) s->MapRedrawRequest = 1;
    HideWaitCursor();
    OpenRouteOverviewScreen(ROUTE_POINTS_SCREEN, 0);
    return ROUTE_OVERVIEW_SCREEN;
}

} // namespace

// For indices 0 to 3 this and RouteCriterionIndexOf undo each other: 3 gives 2, and 2 comes back
// as 3 through the final else. A new criterion needs an entry in both, and in RouteCriterionName.
uint32_t RouteCriterionOfIndex(int32_t index) {
    static constexpr uint32_t kCriteria[4] = {1, 8, 16, 2};
    return index >= 0 && index < 4 ? kCriteria[index] : 1;
}

int16_t RouteCriterionIndexOf(uint32_t criterion) {
    return criterion == 1 ? 0 : criterion == 8 ? 1 : criterion == 16 ? 2 : 3;
}

void LoadRoutePointEdit() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    // The car's position goes into the settings themselves and not just into the working copy, so
    // the start stays set there even if the user leaves without planning.
    if (!RoutePointsIsSet(s->StartPoint)) {
        s->StartPoint.x = g_VehicleState.x;
        s->StartPoint.y = g_VehicleState.y;
        s->StartPoint.valid = 1;
        std::memset(s->StartPoint.name, 0, sizeof s->StartPoint.name);
        // Without a fix the car's place is not worth a name yet: the first paint names it.
        if (s->GpsFixState == 0) {
            char16_t text[PLACE_TEXT_CHARS + 1] = {};
            DescribePosition(s->StartPoint.x, s->StartPoint.y, text);
            SetRoutePointName(&s->StartPoint, text);
        }
    }
    RoutePointEdit& e = g_RoutePointEdit;
    e.start = s->StartPoint;
    e.via1 = s->ViaPoints[0];
    e.via2 = s->ViaPoints[1];
    e.avoid = s->AvoidPoints[0];
    e.destination = s->Destination;
    g_EditViaPointCount = s->ViaPointCount;
    g_EditAvoidPointCount = s->AvoidPointCount;
    // Only the value is loaded here; CreateRoutePointsScreen derives the index from it. Without
    // engine parameters it falls back to 1, the recommended route.
    e.criterionValue = g_EngineParams != nullptr ? g_EngineParams->routeRequest.criterion : 1;
}

void StoreRoutePointEdit() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    const RoutePointEdit& e = g_RoutePointEdit;
    s->StartPoint = e.start;
    s->ViaPoints[0] = e.via1;
    s->ViaPoints[1] = e.via2;
    s->AvoidPoints[0] = e.avoid;
    s->Destination = e.destination;
    s->ViaPointCount = g_EditViaPointCount;
    s->AvoidPointCount = g_EditAvoidPointCount;
    if (g_EngineParams != nullptr) g_EngineParams->routeRequest.criterion = e.criterionValue;
}

// The first match wins: an avoid point 30 m from both start and destination gives
// AVOID_NEAR_START. Unset points are skipped, since Unset leaves their old coordinates behind.
int32_t FindAvoidPointConflict() {
    const RoutePointEdit& e = g_RoutePointEdit;
    if (!RoutePointsIsSet(e.avoid)) return AVOID_CONFLICT_NONE;
    if (RoutePointsIsSet(e.start) && RoutePointsNear(e.avoid, e.start)) return AVOID_NEAR_START;
    if (RoutePointsIsSet(e.destination) && RoutePointsNear(e.avoid, e.destination))
        return AVOID_NEAR_DESTINATION;
    if ((RoutePointsIsSet(e.via1) && RoutePointsNear(e.avoid, e.via1)) ||
        (RoutePointsIsSet(e.via2) && RoutePointsNear(e.avoid, e.via2)))
        return AVOID_NEAR_VIA;
    return AVOID_CONFLICT_NONE;
}

const char16_t* RouteCriterionName(int32_t index) {
    static const char16_t* const kNames[4] = {u"推荐路径", u"最短路径", u"最少收费", u"高速优先"};
    return index >= 0 && index < 4 ? kNames[index] : kNames[0];
}

// Gives the text for a field and, for a set point without a name, looks the place up and keeps the
// result in the point, so that later paints need not ask again. out must hold 21 units.
void RoutePointFieldText(RoutePoint* point, char16_t* out) {
    if (point == nullptr || point->valid != 1) {
        CopyWideN(out, u"未设定", kRoutePointsNameUnits + 1);
        return;
    }
    if (point->name[0] == 0) {
        char16_t text[PLACE_TEXT_CHARS + 1] = {};
        DescribePosition(point->x, point->y, text);
        SetRoutePointName(point, text);
    }
    RoutePointsNameOf(*point, out);
}

void ComposeRoutePlanName(const RoutePoint& start, const RoutePoint& destination, char16_t* out) {
    char16_t a[kRoutePointsNameUnits + 1], b[kRoutePointsNameUnits + 1];
    RoutePointsNameOf(start, a);
    RoutePointsNameOf(destination, b);
    int32_t n = 0;
    // The casts give all three parts the same pointer type, without which the braced list has no
    // single element type.
    for (const char16_t* part :
         {static_cast<const char16_t*>(a), u"--", static_cast<const char16_t*>(b)})
        for (int32_t i = 0; part[i] != 0 && n < kPlanNameChars; ++i)
            out[n++] = part[i];
    // Fills the rest with zeros, which also terminates the name. "A" and "B" give "A--B" with n =
    // 4 and zeros from out[4] on; a longer text is cut at kPlanNameChars.
    for (; n < ROUTE_PLAN_NAME_UNITS; ++n)
        out[n] = 0;
}

void OpenRoutePointsScreen(int32_t from, int32_t param) {
    s_Points.opener = from;
    s_Points.param = param;
    s_Points.focus = RP_BACK;
    LoadRoutePointEdit();
    CreateRoutePointsScreen();
}

// Builds the controls without reloading the points, so it also serves a return from another
// screen. The list button is enabled only when there are stored plans.
void CreateRoutePointsScreen() {
    LayOutRoutePoints();
    ResetPopupLayers(ROUTE_POINTS_SCREEN);
    RegisterControlGroup(&s_Points.focus, FOCUS_SCREEN, &s_Points.list);
    g_RoutePointEdit.criterionIndex = RouteCriterionIndexOf(g_RoutePointEdit.criterionValue);
    SetMenuControlEnabled(RP_PLAN_LIST, g_RoutePlanCount != 0);
}

void EnterRoutePointsScreen(int32_t) {
    CreateRoutePointsScreen();
}

void DrawRoutePointsScreen() {
    const int16_t surface = GetDisplaySurface();
    RoutePointEdit& e = g_RoutePointEdit;
    DrawMenuBackground(SKIN_ROUTE_POINTS, RP_PICTURE_TITLE);
    // The enabled states follow the working copy and are set before PaintControls, so that the
    // buttons are drawn in their present state.
    SetMenuControlEnabled(RP_DELETE_VIA, e.via1.valid == 1);
    SetMenuControlEnabled(RP_DELETE_AVOID, e.avoid.valid == 1);
    SetMenuControlEnabled(RP_STORE, e.destination.valid == 1);
    SetMenuControlEnabled(RP_PLAN, e.destination.valid == 1);
    DrawBottomBar(surface);
    SetFocusControl(&s_Points.list, s_Points.focus == NO_FOCUS ? -1 : s_Points.focus, surface);
    PaintControls(&s_Points.list);
    // The texts come after PaintControls, which would otherwise paint the field pictures over
    // them.
    DrawFieldText(RP_START, &e.start);
    DrawFieldText(RP_VIA, &e.via1);
    DrawFieldText(RP_AVOID, &e.avoid);
    DrawFieldText(RP_DESTINATION, &e.destination);
    const ControlRecord& name = g_ControlArray[RP_CRITERION_NAME];
    if (name.enabled != 0)
        DrawTextInBox(kAlignCentreX | kAlignCentreY, name.left, name.top, name.right, name.bottom,
                      RouteCriterionName(e.criterionIndex), g_UiColors[UI_COLOR_INPUT_TEXT],
                      0xFFFFFFFFu, g_SkinFontStyle, surface);
}

void PaintRoutePointsScreen() {
    DrawRoutePointsScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RoutePointsCommand(int32_t index) {
    const int32_t screen = ROUTE_POINTS_SCREEN;
    RoutePointEdit& e = g_RoutePointEdit;
    switch (index) {
    case RP_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        return SwitchScreen(screen, s_Points.opener);
    case RP_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case RP_START:
    case RP_VIA:
    case RP_AVOID:
    case RP_DESTINATION:
        // The control index goes along as the search's parameter and tells which point the result
        // is for.
        OpenNameSearchScreen(screen, index);
        return NAME_SEARCH_SCREEN;
    case RP_DELETE_VIA:
        SetMenuControlEnabled(RP_DELETE_VIA, false);
        // The flag and the count are both checked, so a repeated press cannot take the count below
        // zero. The second via point is left as it is.
        if (g_EditViaPointCount >= 1 && e.via1.valid == 1) {
            Unset(&e.via1);
            --g_EditViaPointCount;
        }
        return screen;
    case RP_DELETE_AVOID:
        SetMenuControlEnabled(RP_DELETE_AVOID, false);
        if (g_EditAvoidPointCount >= 1) {
            Unset(&e.avoid);
            --g_EditAvoidPointCount;
        }
        return screen;
    case RP_STORE:
        // Checked again here, so the command does nothing without a destination even if it arrives
        // while the button is disabled.
        if (e.destination.valid != 1) return screen;
        return StoreAsRoutePlan();
    case RP_PLAN_LIST:
        if (IsMenuControlDisabled(RP_PLAN_LIST)) return screen;
        OpenRouteOptionListScreen(screen, 0);
        return ROUTE_OPTION_LIST_SCREEN;
    case RP_PLAN:
        return PlanRoute();
    case RP_PREVIOUS_CRITERION:
        // The criterion wraps round: back from 0 goes to 3, and forward from 3 goes to 0.
        e.criterionIndex = int16_t(e.criterionIndex - 1 < 0 ? 3 : e.criterionIndex - 1);
        return screen;
    case RP_NEXT_CRITERION:
        e.criterionIndex = int16_t(e.criterionIndex + 1 > 3 ? 0 : e.criterionIndex + 1);
        return screen;
    default:
        return screen;
    }
}

int32_t OnRoutePointsInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_POINTS_SCREEN;
    const ButtonScreen model{ROUTE_POINTS_SCREEN,
                             &s_Points.focus,
                             &s_Points.list,
                             RoutePointsCommand,
                             PaintRoutePointsScreen,
                             54,
                             nullptr};
    return ButtonScreenInput(model, e);
}
