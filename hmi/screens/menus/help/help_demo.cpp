/*
 * Starts demonstration routes and the rotation show from the help pages, and builds the version
 * text. The route starters pass the planner's result to DriveOrStay, which chooses the message
 * box, the help page or the simulation as the next screen.
 */
#include "hmi/screens/menus/help/help_demo.h"

#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/screens/menus/demo/demo_routes.h"
#include "hmi/screens/menus/help/help_screen.h"
#include "hmi/screens/menus/help/map_info.h"
#include "services/version_text.h"

namespace {

constexpr uint16_t k3DView = 2;
constexpr int16_t k3DScale = 3;
constexpr int32_t kLastPreset = 4;

// After the planner ran: its message box, the page (no route), or the simulation.
int32_t DriveOrStay(int32_t result, int32_t param) {
    if (result != 0) return GetCurrentScreen();
    if (DemoRoutePlanned() == 0) return HELP_SCREEN;
    OpenRouteSimulationScreen(HELP_SCREEN, param);
    // Runs for 2D presets too, so these drive with profile 1 although their view mode and scale
    // are not forced.
    SwitchDemoLayerProfile();
    return ROUTE_SIMULATION_SCREEN_ID;
}

} // namespace

// The limit is capacity - 1 to leave room for the final zero. With capacity 6, "1.02" and "ABC"
// give "1.02-". The program version adds at most 24 units.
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
    return GetMapInfoText(kind);
}

int32_t StartHelpDemoRoute(int32_t preset) {
    if (preset < 0 || preset > kLastPreset) {
        // No such route: the old ends are gone all the same, nothing is planned.
        ResetRoutePoints();
        if (MainSettings* s = g_MainSettings) {
            std::memset(&s->StartPoint, 0, sizeof s->StartPoint);
            std::memset(&s->Destination, 0, sizeof s->Destination);
        }
        return HELP_SCREEN;
    }
    // Preset 2 becomes index 5, the third table row. The simulation gets the preset here, but the
    // table index in the 3D variant.
    const int32_t row = DEMO_FIRST_INDEX + preset;
    return DriveOrStay(PlanDemoRouteBetween(HELP_SCREEN, preset, &DemoRouteRowOf(row)), preset);
}

int32_t StartHelp3DDemoRoute(int32_t preset) {
    ForceDemoViewMode(k3DView);
    ForceDemoScaleLevel(k3DScale);
    // No range check here: a preset outside the table falls back to the last 3D row.
    const int32_t row = preset + DEMO_FIRST_INDEX;
    return DriveOrStay(PlanDemoRoute(HELP_SCREEN, row), row);
}

int32_t StartHelpRotationShow(int32_t place) {
    const int32_t next = StartRotationShow(HELP_SCREEN, place);
    return next != 0 ? next : HELP_SCREEN;
}
