#include "hmi/map_screen_placeholders.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "platform/cusdll.h"

// ---- Map screens and guidance display ----

void RunPendingGestureRoute() {}
int32_t RouteSimulationOpener() {
    return 0;
}
int32_t RouteSimulationToggleOn() {
    return 0;
}

// ---- Route, places and settings screens ----

int32_t IsMapViewScreen(int32_t id) {
    return id >= 568 && id <= 577 ? 1 : 0;
}
