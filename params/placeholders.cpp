#include "params/placeholders.h"

#include "platform/cusdll.h"
#include "app/engine_placeholders.h"
#include "render/view/map_view.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"

#include <cstring>

// Files whose formats are not built yet: nothing is read or written, and the caller hears so.
int32_t LoadPluginPoiLayer() {
    return PARAMS_NOT_BUILT;
}

namespace {
uint32_t s_ScreenModeCode = 1;
} // namespace

// The code lives in the first render-options word once the map view exists.
uint32_t GetScreenModeCode() {
    if (g_EngineParams != nullptr && g_EngineParams->renderOptions != nullptr)
        return g_EngineParams->renderOptions->displayFlags & 0xF;
    return s_ScreenModeCode;
}

void SetScreenModeCode(uint32_t code) {
    s_ScreenModeCode = code & 0xF;
    if (g_EngineParams != nullptr && g_EngineParams->renderOptions != nullptr) {
        uint32_t& word = g_EngineParams->renderOptions->displayFlags;
        word = (word & ~0xFu) | (code & 0xF);
    }
}

void ClearDrawParamsHalfwords() {
    if (g_EngineParams == nullptr || g_EngineParams->drawParams == nullptr) return;
    g_EngineParams->drawParams->mapScreenWords[0] = 0;
    g_EngineParams->drawParams->mapScreenWords[1] = 0;
}
// No overlay exists, so there is no index buffer.
int32_t TmcSetTrafficRecords(NavContext*, const void*, int32_t) {
    return 2;
}

RoutePoint g_SavedStartPoint;

void ResetCategoryUsage() {
    if (g_MainSettings != nullptr)
        std::memset(g_MainSettings->CategoryUsage, 0, sizeof g_MainSettings->CategoryUsage);
}

int32_t SetAroundPoiDefaults(AroundPoiSettings* settings) {
    if (settings == nullptr) return 0;
    settings->radius = 2000;
    settings->category[0] = 1921; // car parks
    settings->category[1] = 1920; // petrol stations
    settings->category[2] = 1101; // restaurants
    std::memset(settings->results, 0, sizeof settings->results);
    for (uint8_t& on : settings->enabled)
        on = 1;
    settings->showOnMap = 0;
    return 1;
}

int32_t g_Render3DAvailable = 0;

void TrafficRestoreCostCount() {}
void TrafficStopPolling() {}
int32_t TrafficServiceRequest(int32_t) {
    return 0;
}
int32_t TrafficEntryCount() {
    return 0;
}
