// The demonstration screens' probe of the test twin (navi_probe.h).
#include "tests/harness/navi_probe.h"

#include <cstring>
#include <vector>

#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "guidance/layer_profile.h"
#include "hmi/controls.h"
#include "hmi/message_box.h"
#include "hmi/screens/map/rotating_map_screen.h"
#include "hmi/screens/menus/demo/demo_routes.h"
#include "hmi/screens/menus/demo/demo_screens.h"
#include "hmi/screens/menus/help/map_info.h"
#include "hmi/screens/menus/tools/service_menu_screen.h"
#include "platform/fileio.h"
#include "platform/fileio_runtime.h"
#include "render3d/render3d_setup.h"

namespace {

// The runtime's own read function, stored by action 3 before CountingRead takes its place;
// CountingRead calls through it, so it must be set first.
size_t (*s_RealRead)(void*, size_t, size_t, FILE*) = nullptr;
int32_t s_Reads = 0;

// Hands the request on unchanged and returns the real result, so the caller reads the same bytes
// as without the count.
size_t CountingRead(void* buffer, size_t itemSize, size_t count, FILE* stream) {
    ++s_Reads;
    return s_RealRead(buffer, itemSize, count, stream);
}

} // namespace

// Gives 0 and writes nothing when out is null or the settings do not exist yet, otherwise 1. The
// record is zeroed first, so whatever the program does not have at the moment reads as 0.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeDemoScreens(NaviDemoScreensProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    const MainSettings* s = g_MainSettings;
    out->screen = GetCurrentScreen();
    for (int32_t i = 0; i < 20; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        out->state[i] = c.state;
        out->enabled[i] = c.enabled;
        // The middle of the control in whole pixels: edges 100 and 201 give 150.
        out->centreX[i] = (c.left + c.right) / 2;
        out->centreY[i] = (c.top + c.bottom) / 2;
    }
    out->demoFrom = DemoScreenFrom(out->screen);
    out->demoFocus = DemoScreenFocus(out->screen);
    out->penParity = DemoScreenPenParity(out->screen);
    out->viewMode = s->MapViewMode;
    out->scaleLevel = s->ScaleLevel;
    out->layerProfile = int32_t(s->LayerProfileMode);
    out->centreXMap = s->MapCentreX;
    out->centreYMap = s->MapCentreY;
    out->savedViewMode = g_DemoSavedViewMode;
    out->savedScaleLevel = g_DemoSavedScaleLevel;
    out->savedLayerProfile = g_DemoSavedLayerProfile;
    out->render3D = g_Render3DAvailable;
    const NavContext* nav = GetNavContext();
    // A missing context or route reads the same as a route that is not present.
    out->routePresent = nav != nullptr && nav->route != nullptr ? nav->route->present : 0;
    out->startX = s->StartPoint.x;
    out->startY = s->StartPoint.y;
    out->destinationX = s->Destination.x;
    out->destinationY = s->Destination.y;
    std::memcpy(out->startName, s->StartPoint.name, sizeof s->StartPoint.name);
    std::memcpy(out->destinationName, s->Destination.name, sizeof s->Destination.name);
    // Without a set the three fields stay 0. The distance is that of entry 0, whichever entry is
    // selected.
    if (const MultiRouteSet* set = g_MultiRouteSet) {
        out->alternatives = set->count;
        out->alternativeSelected = set->selected;
        out->alternativeMetres = int32_t(set->distances[0]);
    }
    out->mapInfoLoaded = IsMapInfoLoaded();
    out->mapInfoPage = MapInfoScreenPage();
    out->mapInfoFrom = MapInfoScreenFrom();
    // Texts 4 to 7 go to rows 0 to 3, each cut after 32 units; a null text leaves its row zeroed.
    for (int32_t k = 0; k < 4; ++k)
        if (const char16_t* t = GetMapInfoText(4 + k))
            for (int32_t u = 0; u < 32 && t[u] != 0; ++u)
                out->mapInfoTexts[k][u] = t[u];
    out->rotatingOpener = int32_t(g_RotatingMapState.opener);
    std::memcpy(out->message, g_MessageBoxRequest.text, sizeof out->message);
    // Ends the copied text whatever its length, so a reader cannot run past unit 80.
    out->message[80] = 0;
    out->messageOwner = g_MessageBoxRequest.owner;
    out->serviceFrom = ServiceMenuFrom();
    return 1;
}

// Changes the program's globals without a lock, so it belongs on the main thread, by way of
// HarnessOnMain. Gives 1 for a change made and 0 for an unknown action or missing settings; action
// 3 gives a count of reads, or -1 when it cannot start.
extern "C" __attribute__((visibility("default"))) int32_t
NaviProbeDemoAction(int32_t action, int32_t a, int32_t b) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    switch (action) {
    case 0:
        g_Render3DAvailable = uint16_t(a);
        return 1;
    case 1:
        s->MapViewMode = uint16_t(a);
        s->ScaleLevel = int16_t(b);
        return 1;
    case 2:
        s->LayerProfileMode = uint32_t(a);
        ApplyMapLayerProfile(a);
        return 1;
    case 3: {
        // b is the number of bytes to read and sizes the buffer, so zero and negative values are
        // turned away before the cast to size_t.
        if (a != 0 || b <= 0) return -1;
        Stream* f = FileOpen("ZEBFNT20.PRF", "rb");
        if (f == nullptr) return -1;
        std::vector<uint8_t> bytes(static_cast<size_t>(b));
        // Order matters: the real function is saved before the swap, the count starts at 0, and
        // the function is put back before the file is closed, so that later reads go uncounted.
        s_RealRead = g_FileIoRuntime.Read;
        g_FileIoRuntime.Read = CountingRead;
        s_Reads = 0;
        // With items of one byte, b is the length in bytes; s_Reads then tells how many runtime
        // reads that one request took.
        ThrottledRead(bytes.data(), 1, uint32_t(b), f);
        g_FileIoRuntime.Read = s_RealRead;
        FileClose(f);
        return s_Reads;
    }
    case 4:
        g_DemoSavedViewMode = DEMO_NOTHING_KEPT;
        g_DemoSavedScaleLevel = DEMO_NOTHING_KEPT;
        g_DemoSavedLayerProfile = -1;
        return 1;
    default:
        return 0;
    }
}
