// The road-name bar at the bottom of the map screens (the car's road, or the road under the map
// centre, with its number and the district when the road lies in one city), the traffic ticker
// it can carry, its FM icon, and the district the car is in with the notice spoken on entering
// another one. Main thread.
#pragma once

#include <cstdint>

struct GeoPoint;
struct SearchListItem;
struct TrafficEvent;

constexpr int32_t ROAD_NAME_BAR_CHARS = 152;
constexpr int32_t DISTRICT_NAME_CHARS = 128;
constexpr int32_t DISTRICT_LABEL_CHARS = 384;
constexpr int32_t DISTRICT_NOTICE_CHARS = 512;
constexpr uint32_t FM_STATION_TEXT_AT = 132; // of a 172-byte station record
// How far from the point the road network's link of a drawn road's name may lie.
constexpr int32_t NAMED_LINK_RADIUS_METRES = 200;

// The bar's pictures in SKIN_ROAD_NAME_BAR.
enum RoadNameBarPicture : int32_t {
    BAR_WIDTH_FIRST = 0, // three widths, narrowest first
    BAR_NARROW = 3,
    BAR_TICKER = 4,
    BAR_FM_STATIONS = 5,
    BAR_FM_NONE = 6,
};

struct RoadNameBarCache {
    char16_t name[ROAD_NAME_BAR_CHARS];
    int32_t x, y;
    int16_t scaleLevel;
    uint8_t valid;
    int32_t offset;
    int32_t tickerTick; // event index x 10 + a step 0..9
    int32_t tickerStep;
};
extern RoadNameBarCache g_RoadNameBarCache;

struct BarRect {
    int32_t x, y, w, h;
};
extern BarRect g_RoadNameBarRect;
extern int32_t g_FmIconState; // 0 no icon, 1 the city has FM stations, 2 it has none
extern int32_t g_CurrentCity; // city-level district code, -1 outside any district
extern int32_t g_FmPanelCity;
extern const uint8_t* g_DistrictFmStation; // the station record chosen on entering a city
extern char16_t g_TickerText[96];          // the ticker's page drawn last, with its suffix

// What the bar and the notice ask of other subsystems; tests put their own in.
struct RoadNameBarLinks {
    int32_t (*DistrictPathAtPoint)(int32_t x, int32_t y, char16_t* province, char16_t* city,
                                   char16_t* district, int32_t* levels);
    int32_t (*DescribeGpsPosition)();
    int32_t (*FindDistrictAtPoint)(int32_t x, int32_t y, int32_t* code);
    int32_t (*GetDistrictRecord)(int32_t code, SearchListItem* item);
    // 0 with the named road nearest the point, -1 when none. A road line of the drawn map comes
    // with its name (20 characters) and the road network's link of that name (0, 0 when there is
    // none): the line's own ids are the map's, not the network's.
    int32_t (*FindRoadNear)(int32_t x, int32_t y, int32_t tolerance, int32_t* cell, int32_t* link,
                            char16_t* name);
    int32_t (*GetLinkName)(int32_t cell, int32_t link, char16_t* dest, int32_t destBytes);
    int32_t (*GetRoadNumber)(int32_t cell, int32_t link, char* dest, int32_t* size);
    int32_t (*GetLinkShapePoints)(int32_t cell, int32_t link, int32_t* count, GeoPoint* out);
    int32_t (*GetTrafficEventCount)();
    int32_t (*GetTrafficEvent)(int32_t index, TrafficEvent* event);
    const uint8_t* (*GetFmFrequency)(uint32_t city);
    uint32_t (*GetFmSelection)(uint32_t city);
    void (*CloseFmPanel)();
};
extern RoadNameBarLinks g_RoadNameBarLinks;
extern const RoadNameBarLinks g_DefaultRoadNameBarLinks;

// Forgets the bar's cache, the district caches and the notice (start of a run, tests).
void ResetRoadNameBar();

void DrawMapInfoPanel(int32_t x, int32_t y, int16_t collapsed, int16_t junctionWanted,
                      int16_t surface);
// 1 when the FM icon is shown for a city with stations and the point lies in the bar.
int32_t IsInRoadNameBar(int32_t x, int32_t y);
// Adds the district in brackets to a road name (ROAD_NAME_BAR_CHARS), or shortens a long one.
void ShortenNameForDisplay(int32_t x, int32_t y, char16_t* name, int32_t useDistrict);
const char16_t* GetDistrictLabelAt(int32_t x, int32_t y, uint32_t* valid);
// Full-width and typographic characters to their ASCII forms, in place.
void ToHalfWidth(char16_t* text);
int32_t FindHalfWidthIndex(char16_t c); // -1 when not in the table
constexpr int32_t HALF_WIDTH_PAIRS = 130;
struct HalfWidthPair {
    char16_t from, to;
};
extern const HalfWidthPair g_HalfWidthTable[HALF_WIDTH_PAIRS];

int32_t SameCityDistrict(int32_t a, int32_t b);
int32_t IsTopLevelCityCode(int32_t code);
int32_t CityOfDistrict(int32_t code);
// The district notice (announce set; *changed 1 when it should be spoken) or the district label;
// null for no text.
const char16_t* UpdateDistrictFmText(int32_t x, int32_t y, int32_t announce, int32_t* changed);
// The district notice composed last ("您已进入" and the names that changed), empty before one.
const char16_t* DistrictNoticeText();
// The station name of an FM record, read within the record (at most the 40 bytes after byte 132).
void FmStationText(const uint8_t* record, char16_t* out, int32_t capacity);
