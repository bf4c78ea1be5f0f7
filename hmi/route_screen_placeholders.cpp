/*
 * Answers two point-screen calls with nothing: one clears 40 bytes, 20 UTF-16 characters, the
 * other leaves everything unchanged.
 */
#include "hmi/route_screen_placeholders.h"

#include <cstring>

#include "core/frame_state.h"
#include "core/navcontext.h"
#include "hmi/screen_manager.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_plan.h"

void FillPointMapItem(char16_t* name40) {
    if (name40 != nullptr) std::memset(name40, 0, 40);
}

void StorePointMap574Destination() {}
