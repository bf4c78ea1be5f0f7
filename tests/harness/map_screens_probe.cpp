// The probe of the gesture, track browse, rotating map, simulation, road-choice and GPS status
// screens (navi_probe.h).
#include "tests/harness/navi_probe.h"

#include <cstring>

#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "hmi/controls.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/gesture_screen.h"
#include "hmi/screens/map/gps_status_screen.h"
#include "hmi/screens/map/map_browse_screen.h"
#include "hmi/screens/map/road_choice_prompt.h"
#include "hmi/screens/map/rotating_map_screen.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "locate/gps/demo_drive.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"
#include "platform/osadapt.h"
#include "render3d/render3d_setup.h"

// Copies what the map, track browse, simulation, road-choice and GPS status screens hold into one
// plain record, and lets a test set the rotation step. The snapshot is a single pass over globals
// and screen getters with no lock, so its figures belong together only while nothing else changes
// them during the call. Parts that may be absent, such as the route, the set of alternatives and
// the engine parameters, are tested first and leave a marker value or zero. An answer of 0 means
// that the record was not touched.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeMapScreens(NaviMapScreensProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    // The clearing comes first because some fields below are written only under a condition: the
    // three fix figures and the sky entries past the count read 0, not what the caller's memory
    // held.
    std::memset(out, 0, sizeof *out);
    const MainSettings* s = g_MainSettings;
    out->screen = GetCurrentScreen();
    for (int32_t i = 0; i < 40; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        out->state[i] = c.state;
        out->enabled[i] = c.enabled;
        // Whole-number halving: a control from 100 to 181 gives 140.
        out->centreX[i] = (c.left + c.right) / 2;
        out->centreY[i] = (c.top + c.bottom) / 2;
    }
    out->scaleLevel = s->ScaleLevel;
    out->volume = int32_t(GetVolume());
    out->voiceMuted = s->VoiceMuted;
    out->viewMode = s->MapViewMode;
    out->mapCentreX = s->MapCentreX;
    out->mapCentreY = s->MapCentreY;
    out->carX = g_VehicleState.x;
    out->carY = g_VehicleState.y;
    out->heading = g_VehicleState.heading;
    out->carFlags = g_VehicleState.flags;
    out->offRouteDistance = g_VehicleState.offRouteDistance;
    out->gestureCode = GetGestureCode();
    out->gestureRoutePending = int32_t(g_GestureState.routePending);
    out->simRunning = RouteSimulationRunning();
    out->simSpeedIndex = RouteSimulationSpeedIndex();
    out->demoSpeed = s->DemoSpeed;
    out->demoPaused = int32_t(g_DemoDrivePaused.load());
    out->simPanelShown = RouteSimulationPanelOn();
    out->simFolded = RouteSimulationFolded();
    out->simOpener = GetSimulationOpener();
    RouteSimulationPausedPosition(&out->pausedX, &out->pausedY);
    out->gpsFixState = s->GpsFixState;
    out->satellitesWithSignal = g_SatellitesWithSignal;
    out->gpsStatusOrigin = GetGpsStatusOrigin();
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(out->gpsLines[i], GpsStatusShownLine(i), 63 * sizeof(char16_t));
    const NavContext* nav = GetNavContext();
    out->routePresent = nav != nullptr && nav->route != nullptr ? nav->route->present : 0;
    // -1 tells that no set exists, while 0 would be a set without routes.
    out->alternativeCount = g_MultiRouteSet != nullptr ? g_MultiRouteSet->count : -1;
    out->alternativeSelected = g_MultiRouteSet != nullptr ? g_MultiRouteSet->selected : -1;
    out->roadChoiceActive = g_RoadChoiceActive;
    out->roadChoiceCountdown = g_RoadChoiceCountdown;
    std::memcpy(out->roadChoiceQuestion, g_RoadChoiceQuestion, sizeof out->roadChoiceQuestion);
    out->trackBrowseActive = g_TrackBrowseActive;
    out->browseCollapsed = g_MapBrowseState.collapsed;
    out->rotatingOpener = int32_t(g_RotatingMapState.opener);
    out->rotatingStep = g_RotatingMapState.step;
    GpsStatusShownSatellite sky[12] = {};
    // The answer may exceed the 12 entries offered, so the copy loop tests both limits.
    out->skyCount = GpsStatusShownSky(sky, 12);
    for (int32_t i = 0; i < out->skyCount && i < 12; ++i) {
        out->skyId[i] = sky[i].id;
        out->skyX[i] = sky[i].x;
        out->skyY[i] = sky[i].y;
        out->skyReceived[i] = sky[i].received;
        out->skyBarHeight[i] = sky[i].barHeight;
    }
    // Without engine parameters the fix figures keep the 0 from the clearing.
    if (g_EngineParams != nullptr) {
        out->fixUtc = int32_t(g_EngineParams->gpsFix.utcTime);
        out->fixSatellites = g_EngineParams->gpsFix.satellites;
        out->fixSpeed = int32_t(g_EngineParams->gpsFix.speed);
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeSetRotationStep(int32_t step) {
    // Both ends are accepted, 0 and 359; 360 or -1 answers 0 and leaves the step as it was.
    if (step < 0 || step > 359) return 0;
    g_3DCfgValue2 = uint16_t(step);
    return 1;
}
