// Place descriptions: the short text that names a position with no name of its own (a POI right
// there, a place nearby, or the road with its route number), the display names and paths of
// districts, and the district path at a position (province, city and county names, with a
// one-entry cache) and at the last GPS fix.
#pragma once

#include <cstdint>

struct SearchResultRecord;
struct SearchListItem;

// A place text: at most 19 characters and the 0.
constexpr int32_t PLACE_TEXT_CHARS = 20;
constexpr int32_t PLACE_NO_ROAD = 0x7FFFFFFF;   // no named road near
constexpr int32_t PLACE_NOT_FOUND = 0x7F7F7F7F; // the place search's distance without a find
constexpr int32_t PLACE_POI_RANGE = 500;        // map units
constexpr int32_t PLACE_SEARCH_RADIUS = 500;    // of the place labels
constexpr int32_t PLACE_ROAD_TOLERANCE = 50;    // pixels of the drawn map
constexpr int32_t PLACE_ROAD_LINK_RADIUS_METRES = 200;

// What the descriptions ask of the map and the searches (tests script them).
struct PlaceDescriptionLinks {
    // The POI search around a point (search/nearby_search.h); the descriptions ask for any
    // kind, no keyword, nearest first.
    int32_t (*NearbyPoiSearch)(int32_t x, int32_t y, int32_t radius, int32_t kindCount,
                               const uint32_t* kinds, const void* keyword, int32_t keywordMode,
                               int32_t byDistance, int32_t* count, SearchResultRecord* results);
    // 1 with the name (40 bytes; empty for a nameless line) and the distance of the road line
    // of the drawn map nearest the point within the tolerance in pixels, 0 when there is none.
    int32_t (*FindRoadName)(int32_t x, int32_t y, int32_t tolerance, char16_t* name40,
                            int32_t* distance);
    // 0 with the route number (narrow map text, size bytes) of the road network's road of that
    // name near the point; non-zero when none is found.
    int32_t (*RoadNumberOfName)(int32_t x, int32_t y, const char16_t* name, char* number,
                                int32_t size);
    // 0 with the nearest place label within radius (nameChars characters with the 0) and its
    // distance; else non-zero, the distance left at PLACE_NOT_FOUND.
    int32_t (*FindPlace)(int32_t x, int32_t y, int32_t radius, int32_t nameChars, char16_t* name,
                         int32_t* distance);
    int32_t (*GetDistrictRecord)(int32_t code, SearchListItem* item);
    int32_t (*FindDistrictAtPoint)(int32_t x, int32_t y, int32_t* code);
};
extern PlaceDescriptionLinks g_PlaceDescriptionLinks;
extern const PlaceDescriptionLinks g_DefaultPlaceDescriptionLinks;

// The place text of a position into text (PLACE_TEXT_CHARS): 0, or -1 with "...附近" when
// nothing is found.
int32_t DescribePosition(int32_t x, int32_t y, char16_t* text);
// The POI step: distance is the range on entry and the distance found on return; 0, or -1 with
// "...附近" (a single POI found counts as none).
int32_t FindNearestPoiName(int32_t x, int32_t y, char16_t* text, int32_t* distance);
// The road and place step into text (at least PLACE_TEXT_CHARS; 256 for the whole road text):
// 0 with its distance, or -1 with "...附近".
int32_t DescribeNearestPlace(int32_t x, int32_t y, char16_t* text, int32_t textChars,
                             int32_t* distance);
// The display name of a district: its own name, a province's cut to two characters (150000 and
// 230000 have their three). Valid until the next call.
const char16_t* GetDistrictDisplayName(const SearchListItem* item);
// The district path of a code, province first, into dest (maxChars + 2 characters): at most
// three levels; a path longer than maxChars becomes ".." and its last maxChars - 1 characters.
char16_t* BuildDistrictText(char16_t* dest, int32_t maxChars, int32_t code);
// The uncached district path at a point: the code (-1 none) and the names found. levels is the
// mode on entry: -2 stops at the city below a special code and returns the city's code.
int32_t DistrictNamesAtPoint(int32_t x, int32_t y, char16_t* province, char16_t* city,
                             char16_t* district, int32_t* levels);

constexpr int32_t DISTRICT_PATH_NAME_CHARS = 128; // of each name buffer, its 0 included
constexpr int32_t DISTRICT_PATH_CACHE_METRES = 67;

// The district code at the position, or -1; the names (each at most 127 characters and its 0)
// province first, empty where the path has no such level, and the number of levels found.
// Within 67 m of the position asked before, the cached answer.
int32_t DistrictPathAtPoint(int32_t x, int32_t y, char16_t* province, char16_t* city,
                            char16_t* district, int32_t* levels);
// The district code at the last GPS fix, -1 without a usable fix (no source, fewer than 3
// satellites, or the settings' fix state not 0).
int32_t DescribeGpsPosition();
// Forgets the cached path (a map database started anew).
void ResetDistrictPathCache();
