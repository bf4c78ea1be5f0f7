#include "hmi/map_screen_placeholders.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "platform/cusdll.h"

// ---- Map screens and guidance display ----

void SearchAroundPoiCategories(int32_t, int32_t) {
    if (g_MainSettings == nullptr) return;
    for (uint32_t& n : g_MainSettings->AroundPoiSettings.resultCount)
        n = 0;
}
