// The route screens' probe of the test twin (navi_probe.h).
#include "tests/harness/navi_probe.h"
#include "tests/harness/probe_reading.h"

#include <cstring>

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "hmi/controls.h"
#include "hmi/input_field.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/route/route_menu_screen.h"
#include "hmi/screens/menus/route/route_plans_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/screens/menus/tracks/track_recording_switch.h"
#include "params/userlists.h"

namespace {

// Gives a test a view of what the route screens work on, and a way to open a screen by its id. One
// call flattens the edited route, the stored settings, the loaded window of saved plans, the list,
// the message box and the typed text into a plain struct. The other runs a screen's own open
// handler and redraws, so a following snapshot shows what that handler set up.
void Point(const RoutePoint& p, NaviRoutePointProbe* out) {
    out->x = p.x;
    out->y = p.y;
    out->valid = p.valid;
    std::memcpy(out->name, p.name, sizeof p.name);
    // Index 20 is ended by hand, so a name that fills its whole field still reads as a finished
    // string.
    out->name[20] = 0;
}

// Copies a fixed number of units, terminated or not, so `out` needs room for ROUTE_PLAN_NAME_UNITS
// + 1.
void Name40(const char16_t* name, char16_t* out) {
    std::memcpy(out, name, ROUTE_PLAN_NAME_UNITS * sizeof(char16_t));
    out[ROUTE_PLAN_NAME_UNITS] = 0;
}

} // namespace

// Returns 1 with the struct filled, or 0 with `out` untouched while there are no settings to read.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeRouteScreens(NaviRouteScreensProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    // Parts skipped below read as 0 or as empty text, never as leftovers of an earlier call.
    std::memset(out, 0, sizeof *out);
    const MainSettings* s = g_MainSettings;
    out->screen = GetCurrentScreen();
    // Has to come before the yes and no points, which are taken from these centres.
    probe_reading::Controls<int32_t, int32_t>(24, nullptr, out->state, out->enabled, out->centreX,
                                              out->centreY);
    out->controlCount = out->screen == ROUTE_MENU_SCREEN ? RouteMenuControlCount() : 0;
    const RoutePointEdit& e = g_RoutePointEdit;
    // Slots run start, two vias, avoid, destination, in the same order as `settings` below, so a
    // test can compare edit and settings index by index.
    Point(e.start, &out->edit[0]);
    Point(e.via1, &out->edit[1]);
    Point(e.via2, &out->edit[2]);
    Point(e.avoid, &out->edit[3]);
    Point(e.destination, &out->edit[4]);
    out->editViaCount = g_EditViaPointCount;
    out->editAvoidCount = g_EditAvoidPointCount;
    out->editCriterionIndex = e.criterionIndex;
    out->editCriterionValue = e.criterionValue;
    Point(s->StartPoint, &out->settings[0]);
    Point(s->ViaPoints[0], &out->settings[1]);
    Point(s->ViaPoints[1], &out->settings[2]);
    Point(s->AvoidPoints[0], &out->settings[3]);
    Point(s->Destination, &out->settings[4]);
    out->viaCount = s->ViaPointCount;
    out->avoidCount = s->AvoidPointCount;
    // Without engine parameters both fields stay 0, which a reader can't tell from a stored 0.
    if (g_EngineParams != nullptr) {
        out->criterion = g_EngineParams->routeRequest.criterion;
        out->tollFlag = g_EngineParams->routeRequest.tollFlag;
    }
    const PlannedRoute* route = GetNavContext() != nullptr ? GetNavContext()->route : nullptr;
    out->routePresent = route != nullptr ? route->present : 0;
    if (g_MultiRouteSet != nullptr) {
        out->alternativeCount = g_MultiRouteSet->count;
        out->alternativeSelected = g_MultiRouteSet->selected;
    }
    out->trackSwitch = GetTrackRecordingSwitch();
    out->trackRecording = s->TrackRecording;
    out->carX = g_VehicleState.x;
    out->carY = g_VehicleState.y;
    out->gpsFixState = s->GpsFixState;
    out->planCount = g_RoutePlanCount;
    out->windowStart = g_RoutePlanIndex;
    out->windowSize = g_RoutePlanLoadCount;
    out->planSelected = SelectedRoutePlan();
    // Rows count from the start of the loaded window, not of all plans: with two loaded, rows 0
    // and 1 are filled and the later ones stay empty.
    for (int32_t i = 0; i < g_RoutePlanLoadCount && i < ROUTE_PLAN_PAGE && g_RoutePlanRecord; ++i)
        Name40(reinterpret_cast<const RoutePlanEntry*>(g_RoutePlanRecord)[i].name,
               out->windowNames[i]);
    Name40(reinterpret_cast<const RoutePlanEntry*>(g_RoutePlanEditRecord)->name,
           out->editRecordName);
    out->listCount = ListCount();
    out->listFirstRow = ListFirstRow();
    out->listSelected = ListSelected();
    std::memcpy(out->message, g_MessageBoxRequest.text, sizeof out->message);
    out->messageOwner = g_MessageBoxRequest.owner;
    out->messageIcon = g_MessageBoxRequest.icon;
    // Controls 1 and 2 are the answers only while the message box is up; elsewhere these points
    // stay 0.
    if (out->screen == MESSAGE_BOX_SCREEN) {
        out->yesX = out->centreX[1];
        out->yesY = out->centreY[1];
        out->noX = out->centreX[2];
        out->noY = out->centreY[2];
    }
    std::memcpy(out->typed, InputFieldText(), sizeof out->typed);
    std::memcpy(out->initial, NameEditInitialText(), sizeof out->initial);
    return 1;
}

// Returns 0 and changes nothing when the id has no record or the record no open handler.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeOpenScreenRow(int32_t id, int32_t from, int32_t param) {
    const ScreenRecord* r = FindScreenRecord(id);
    if (r == nullptr || r->Open == nullptr) return 0;
    // The handler runs before the id becomes current, and the redraw comes last so that it draws
    // the new screen.
    r->Open(from, param);
    SetCurrentScreen(id);
    SetRedrawMode(1);
    RedrawScreen();
    return 1;
}
