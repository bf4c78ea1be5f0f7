// The route details screen (636): the current route's itinerary, five rows a page, each a route
// point or a road entered with its distance, traffic mark and icon, with the route's total
// distance and time below; a row can be shown on the map (576) or, for a road, avoided, which
// plans again at once with the route kept in the backup to fall back on. Opened by the route
// menu, the route overview and the main map; main thread.
#pragma once

#include <cstdint>

struct ItineraryIterator;
struct ItineraryRow;

// The itinerary the screen pages over (null while none is open) and the selected row, an
// itinerary index (-1 none); the point-on-map screen 576 reads both.
extern ItineraryIterator* g_RouteItinerary;
extern int32_t g_RouteDetailRow;

constexpr int32_t ROUTE_ITEM_MISSING = -10;
// The units a row name needs: a road's map name of 40 bytes, terminator included.
constexpr int32_t ROUTE_ITEM_NAME_UNITS = 48;
// Marks an item GetRouteItemName found no row for.
constexpr uint32_t ROUTE_ITEM_NO_KIND = 0xFFFFFFFFu;

// Row i's name into out (capacity units, terminator included, cut to fit): a route point's name
// from the settings ("出发地", "经由地1", "经由地2", "目的地" when unnamed), a road's map name
// ("岔路口" when unnamed). item (may be null) gets the row. 0, or ROUTE_ITEM_MISSING with out
// empty and item's type ROUTE_ITEM_NO_KIND when the itinerary has no row i.
int32_t GetRouteItemName(int32_t i, char16_t* out, ItineraryRow* item,
                         int32_t capacity = ROUTE_ITEM_NAME_UNITS);
// The selected row: 1 the destination, 0 another row, -1 no such row (or no itinerary).
int32_t GetSelectedRouteItemKind();
