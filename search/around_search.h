// The around search: POIs near an origin (the selected point, the car, the destination) or
// along the route ahead of the car, in one shared result list with a direction sector (around a
// point) or a side of the route (along it) per row, and the category filter that drops kinds
// with nothing around. The route ahead is at most 4,000 shape points and 10,000 m from the
// car's link; the search corridor reaches 80 m each side of it; results beyond 10,100 m of the
// car are dropped.
#pragma once

#include "search/result_selection.h"

#include <cstdint>

struct SearchListItem;
struct SearchResultRecord;

constexpr int32_t ALONG_ROUTE_MAX_POINTS = 4000;
constexpr int32_t ALONG_ROUTE_MAX_METRES = 10000;
constexpr int32_t ALONG_ROUTE_RESULT_METRES = 10100;
constexpr int32_t ALONG_ROUTE_HALF_WIDTH = 80;
constexpr int32_t ALONG_ROUTE_CORRIDOR_WORDS = 6000; // the room the outline is given
constexpr int32_t ALONG_ROUTE_CORRIDOR_BYTES = 48000;
constexpr int32_t AROUND_KIND_LIST = 200;
constexpr int8_t SIDE_RIGHT = 8; // along the route: right of it
constexpr int8_t SIDE_OTHER = 9;

enum SearchOriginKind : int32_t {
    SEARCH_ORIGIN_MAP_CENTRE = 0,
    SEARCH_ORIGIN_CAR = 1,
    SEARCH_ORIGIN_DESTINATION = 2,
    SEARCH_ORIGIN_ALONG_ROUTE = 3,
};

// The rows are result_selection.h's g_SearchResults and g_SearchResultCount.
extern int8_t g_AroundResultDirections[AROUND_RESULT_ROWS];

// The radius of every around search and of the category filter: 10,099 m.
int32_t GetAroundSearchRadius();
// The origin kind; its point in x, y (left alone for the route).
int32_t GetSearchOrigin(int32_t* x, int32_t* y);
// Sector 0..7 an arrow, 8 and 9 the side marks; 0 for anything else or no picture.
uint32_t GetDirectionIcon(int32_t sector);
// Each result's sector from (x, y), relative to the car's heading unless the low 16 bits of
// northUp are set.
void ComputeResultDirections(int32_t x, int32_t y, int32_t northUp);
// mode 1: the POIs of the kind (-1 all; 2407 with hotels, stores, fuel and service areas) and
// keyword (two characters at least, else none) beside the route ahead into g_SearchResults,
// nearest the car first, each marked with its side: their number. Other modes: the kinds
// there into out (*count capacity in, number out): their number. 0 without a route or memory.
int32_t SearchPoiAlongRoute(int32_t kind, const char16_t* keyword, int32_t mode, int32_t* count,
                            uint32_t* out);
// Keeps the category items with a POI around the origin (within the around radius, or along
// the route for origin 3); *count becomes the number kept, in their order.
void FilterCategoriesAround(int32_t originKind, int32_t x, int32_t y, int32_t* count,
                            SearchListItem* items);
