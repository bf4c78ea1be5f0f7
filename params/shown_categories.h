// The POI categories the map draws: the user's saved choice (`MainSettings.MapContentIds`)
// turned into the ascending code list the map's POI pass searches.
#pragma once

#include <cstdint>

// Room of the display list the system points the map at (`NaviConfig.PoiDisplayList`).
constexpr int32_t SHOWN_CATEGORY_CAPACITY = 512;

// Rebuilds the display list of the map view and its count (`NavContext.poiOrderCount`) from
// the saved choice; the brand car-service code stands for every kind of the category map.
// Codes beyond the list's room are left out.
void RebuildShownCategoryList();
