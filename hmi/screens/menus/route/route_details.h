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

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_DETAIL_SCREEN = 636;
constexpr int32_t ROUTE_DETAIL_ROWS = 5; // a page
constexpr int16_t ROUTE_DETAIL_CONTROLS = 22;
enum RouteDetailControl : int32_t {
    RD_BACK = 0,
    RD_MAP = 1,
    RD_SHOW = 2,
    RD_AVOID = 3,
    RD_FIRST_ICON = 4, // 4..8: the rows' icon places, never touched
    RD_PREVIOUS_PAGE = 9,
    RD_NEXT_PAGE = 10,
    RD_PANEL = 11,
    RD_FIRST_ROW = 12,        // 12..16: the rows' backgrounds
    RD_FIRST_ROW_BUTTON = 17, // 17..21: the rows' buttons
};

// Where the pictures sit in SKIN_ROUTE_DETAIL: Back, Map, Show, Avoid, previous and next page
// (four looks each), the panel, the title; the five icon places; the five row backgrounds
// (their places); the row looks normal (4) and selected (4), the row button's looks (4), the
// state marks drawn left of a row button (4); the five row buttons (their places).
constexpr int32_t RDP_PANEL = 24, RDP_TITLE = 25, RDP_FIRST_ICON = 26, RDP_FIRST_ROW = 31,
                  RDP_ROW_LOOKS = 36, RDP_ROW_SELECTED_LOOKS = 40, RDP_ROW_BUTTON_LOOKS = 44,
                  RDP_ROW_STATE_MARKS = 48, RDP_FIRST_ROW_BUTTON = 52;
// SKIN_ROUTE_DETAIL_PLACES: the totals' distance and time boxes, the text margin (its width),
// the traffic mark's column (its x; the mark's size).
constexpr int32_t RDPL_DISTANCE = 0, RDPL_TIME = 1, RDPL_TEXT_MARGIN = 2, RDPL_TRAFFIC_COLUMN = 3;
// SKIN_ROUTE_ITEM_ICONS, as GetRouteItemIcon answers: start, via point, destination; roads of
// sub-types 1..6, the default road; kinds 4, 5 and 6; kind 10 numbered 3, 4 and 5.
constexpr int32_t RI_START = 0, RI_VIA = 1, RI_DESTINATION = 2, RI_FIRST_ROAD = 3,
                  RI_DEFAULT_ROAD = 9, RI_KIND4 = 10, RI_KIND5 = 11, RI_KIND6 = 12,
                  RI_FIRST_KIND10 = 13, RI_NONE = -1;
// SKIN_ROUTE_TRAFFIC_MARKS: levels 0 (congested), 1 (slow) and 2 (free).
constexpr int32_t ROUTE_TRAFFIC_LEVELS = 3;

// Opening from the route menu, the overview and the main map.
void OpenRouteDetailScreen(int32_t from, int32_t param);
// The screen-table row.
void CreateRouteDetailScreen();
void EnterRouteDetailScreen(int32_t from);
void DrawRouteDetailScreen();
void PaintRouteDetailScreen();
int32_t OnRouteDetailInput(InputEvent* event, const ScreenRecord* record);
// The next screen for a control (636 to stay).
int32_t RouteDetailCommand(int32_t index);

// The itinerary of the current route from its start, opened again (the kept one given back
// first); with a route option on, an empty length or time of the selected alternative is filled
// from the route first.
void OpenRouteItineraryView();
// The icon of a row (SKIN_ROUTE_ITEM_ICONS index, RI_NONE for none).
int32_t GetRouteItemIcon(const ItineraryRow& row);
// The selected row's road into the next free avoid slot (slot 0 stays the avoid point's; ten at
// most) as an avoided road: 1, also when the slots are full; 0 without an itinerary or row.
int32_t AvoidSelectedRouteItem();

// The texts: a row's "%d%s %s" / "%d.%d%s %s" (the start its name alone), the totals'
// "总距离:..." and "总时间:%d小时%d分". Cut to capacity units, terminator included.
void FormatRouteItemText(uint32_t metres, const char16_t* name, bool nameAlone, char16_t* out,
                         int32_t capacity);
void FormatRouteTotalDistance(uint32_t metres, char16_t* out, int32_t capacity);
void FormatRouteTotalTime(uint32_t seconds, char16_t* out, int32_t capacity);

// What the screen showed at its last paint, for tests: page start, focus (-1 none), the
// controls' states, each row's text and icon (empty and RI_NONE past the itinerary's end), the
// traffic level marked (-1 none) and the totals' texts.
constexpr int32_t ROUTE_DETAIL_TEXT_UNITS = 96;
struct RouteDetailView {
    int32_t pageStart;
    int32_t focus;
    uint8_t state[ROUTE_DETAIL_CONTROLS];
    char16_t rowText[ROUTE_DETAIL_ROWS][ROUTE_DETAIL_TEXT_UNITS];
    int32_t rowIcon[ROUTE_DETAIL_ROWS];
    int32_t rowTraffic[ROUTE_DETAIL_ROWS];
    char16_t totalDistance[48];
    char16_t totalTime[48];
};
RouteDetailView GetRouteDetailView();
