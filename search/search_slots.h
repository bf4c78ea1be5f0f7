// What the search engine asks of the layers above it. Start-up fills the slots
// (app/system_init.cpp InstallLayerSlots); each default answers as if nothing were there.
#pragma once

#include <cstdint>

struct SearchSlots {
    // The name of the road nearest to a point on the map as last drawn (at most chars - 1
    // characters, terminated): its length, 0 when none. Default: no road.
    int32_t (*NearestRoadName)(int32_t x, int32_t y, char16_t* name, int32_t chars);
    // Saves the parameter files of the mask: its result. Default: nothing saved (0).
    int32_t (*SaveParams)(uint32_t mask);
    // The current screen's list control: its rows per page and its row count. Default: 0.
    int32_t (*ListRowsPerPage)();
    int32_t (*ListCount)();
    // The skin's picture of a direction sector 0..7, or of the along-route side marks 8 (right)
    // and 9. Default: 0 (none).
    uint32_t (*DirectionArrow)(int32_t sector);
    // Where guidance's route-link ring has the car's link: 1 with its leg and its index in the
    // leg, 0 when it is not on the route. Default: 0.
    int32_t (*CarRouteLink)(int32_t* section, int32_t* index);
    // Who opened the around search: 1 a map screen, 585 the nearby menu, else 0. Default: 0.
    int32_t (*AroundSearchCallerKind)();
    // 1 when the nearby menu was last opened from a map screen (568 or 569). Default: 0.
    int32_t (*IsNearbyMenuFromMap)();
};
extern SearchSlots g_SearchSlots;
