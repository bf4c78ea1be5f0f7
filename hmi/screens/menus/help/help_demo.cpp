#include "hmi/screens/menus/help/help_demo.h"

#include <cstring>

#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "guidance/layer_profile.h"
#include "hmi/controls.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/rotating_map_screen.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/screens/menus/help/help_placeholders.h"
#include "hmi/screens/menus/help/help_screen.h"
#include "params/saveparams.h"
#include "services/version_text.h"

namespace {

constexpr int32_t kDemoLayerProfile = 1;
constexpr uint16_t k3DView = 2;
constexpr int16_t k3DScale = 3;
constexpr int32_t kRotationPlaces = 15;

bool RoutePlanned() {
    const NavContext* nav = GetNavContext();
    return nav != nullptr && nav->route != nullptr && nav->route->present == 1;
}

// The planned route kept as the one alternative, saved, and the map asked to redraw.
void KeepDemoRoute() {
    MultiRouteSet* set = g_MultiRouteSet;
    if (set != nullptr) {
        KeepRouteInSlot(0);
        set->count = 1;
        set->selected = 0;
    }
    SaveParamsLogged(517);
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
}

// The demonstration drives in layer profile 1; the user's profile is kept for the page.
void UseDemoLayerProfile() {
    MainSettings* s = g_MainSettings;
    g_DemoSavedLayerProfile = int32_t(s->LayerProfileMode);
    if (s->LayerProfileMode != kDemoLayerProfile) {
        s->LayerProfileMode = kDemoLayerProfile;
        ApplyMapLayerProfile(kDemoLayerProfile);
    }
}

// The 3D view at `scale`, keeping what differs.
void Force3DView(int16_t scale) {
    MainSettings* s = g_MainSettings;
    if (s->MapViewMode != k3DView) {
        g_DemoSavedViewMode = s->MapViewMode;
        s->MapViewMode = k3DView;
    }
    if (s->ScaleLevel != scale) {
        g_DemoSavedScaleLevel = uint16_t(s->ScaleLevel);
        s->ScaleLevel = scale;
    }
}

void ClearRouteEnds(MainSettings* s) {
    ResetRoutePoints();
    std::memset(&s->StartPoint, 0, sizeof s->StartPoint);
    std::memset(&s->Destination, 0, sizeof s->Destination);
}

void AskRecommendedRoute() {
    if (g_EngineParams == nullptr) return;
    g_EngineParams->routeRequest.criterion = 1;
    g_EngineParams->routeRequest.tollFlag = 0;
}

// Plans between the row's ends; the planner's result (non-zero: its message box is current).
int32_t PlanRow(int32_t row, int32_t in3D, int32_t param) {
    MainSettings* s = g_MainSettings;
    ClearRouteEnds(s);
    if (HelpDemoRouteRowPlaceholder(row, in3D, &s->StartPoint, &s->Destination) == 0) return 0;
    AskRecommendedRoute();
    ShowWaitCursor();
    const int32_t result = PlanRouteFromSettings(HELP_SCREEN, param, 0);
    if (RoutePlanned()) KeepDemoRoute();
    HideWaitCursor();
    return result;
}

int32_t Simulate(int32_t param) {
    OpenRouteSimulationScreen(HELP_SCREEN, param);
    UseDemoLayerProfile();
    return 570;
}

} // namespace

void HelpVersionText(char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    char16_t version[256] = {};
    VersionText(version, 256);
    int32_t n = 0;
    for (int32_t i = 0; n < capacity - 1 && i < 24 && g_ProgramVersionText[i] != 0; ++i)
        out[n++] = char16_t(uint8_t(g_ProgramVersionText[i]));
    if (n < capacity - 1) out[n++] = u'-';
    for (int32_t i = 0; n < capacity - 1 && version[i] != 0; ++i)
        out[n++] = version[i];
    out[n] = 0;
}

const char16_t* HelpMapInfoText(int32_t kind) {
    return GetMapInfoTextPlaceholder(kind);
}

int32_t StartHelpDemoRoute(int32_t preset) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return HELP_SCREEN;
    ClearRouteEnds(s);
    if (preset > 4) return HELP_SCREEN;
    const int32_t result = PlanRow(preset + 3, 0, preset);
    if (result != 0) return GetCurrentScreen();
    if (!RoutePlanned()) return HELP_SCREEN;
    return Simulate(preset);
}

int32_t StartHelp3DDemoRoute(int32_t preset) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return HELP_SCREEN;
    Force3DView(k3DScale);
    const int32_t result = PlanRow(preset + 3, 1, preset + 3);
    if (result != 0) return GetCurrentScreen();
    if (!RoutePlanned()) return HELP_SCREEN;
    return Simulate(preset + 3);
}

int32_t StartHelpRotationShow(int32_t place) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || place < 0 || place >= kRotationPlaces) return HELP_SCREEN;
    int32_t x = 0, y = 0;
    int16_t scale = 0;
    if (HelpRotationPlacePlaceholder(place, &x, &y, &scale) == 0) return HELP_SCREEN;
    Force3DView(scale);
    s->MapCentreX = x;
    s->MapCentreY = y;
    OpenRotatingMapScreen(HELP_SCREEN, 0);
    return ROTATING_MAP_SCREEN_ID;
}
