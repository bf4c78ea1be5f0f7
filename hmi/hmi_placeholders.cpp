#include "hmi/hmi_placeholders.h"
#include "hmi/screens/search/list_screens.h"

#include "locate/gps/demo_drive.h"
#include "platform/osadapt.h"
#include "hmi/screen_manager.h"
#include "port/win_window.h"

int32_t HandleRouteSimulationCommand(int32_t command) {
    if (command == 3) g_DemoDrivePaused = g_DemoDrivePaused != 0 ? 0 : 1;
    return GetCurrentScreen();
}

// No help resource is loaded: no item exists.
const uint8_t* GetHelpPicture(uint32_t, uint16_t*, uint16_t*, uint32_t*) {
    return nullptr;
}
void DrawScreenshotHotSpot() {}
void DrawTouchCounters() {}

int32_t SaveScreenshotOnHotSpot(const char*, InputEvent*) {
    return 0;
}

void EngineeringShutdown() {}
void AddrBookShutdown() {}
void LoadMapInfoFile() {}
int32_t IsMapInfoLoaded() {
    return 0;
}
void InitEngineeringOptions() {}

uint8_t g_GpsStatusClockPaused;

int16_t g_ShownTrackIndex = 0;
const int32_t* BrowsedTrackPoints(int32_t* count) {
    *count = 0;
    return nullptr;
}
