// Where the main map's skin elements sit inside their runs (hmi/skin_map.h names the runs).
#pragma once

#include <cstdint>

// SKIN_MAIN_MAP_BUTTONS: the laid-out controls in this order, four states each.
constexpr int32_t kMainMapLaidOut[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 15};
constexpr int32_t MAIN_MAP_LAID_OUT_COUNT = 12;
// SKIN_MAIN_MAP_ALT_BUTTONS.
constexpr int32_t ALT_FOLDED_TOGGLE = 0; // control 4 while folded, 4 states
constexpr int32_t ALT_HIGHWAY_ROUTES = 4;
constexpr int32_t ALT_SHOW_PANEL = 8;

// SKIN_CAR_MARKS.
constexpr int32_t MARK_CAR_3D = 0, MARK_CURSOR_2D = 1, MARK_CURSOR_3D = 2;

// SKIN_DIGIT_SETS: set s holds digits 10 s .. 10 s + 9.
constexpr int16_t DIGITS_REMAINING = 0, DIGITS_BOX = 1, DIGITS_TIME = 2, DIGITS_CLOCK_DAY = 3,
                  DIGITS_SATELLITES = 4, DIGITS_CLOCK_NIGHT = 5;
constexpr int32_t DIGIT_STYLE_COUNT = 6;

// SKIN_REMAINING_PANEL.
enum RemainingPanelPiece : int32_t {
    RP_BACKGROUND = 0,     // + highway
    RP_DISTANCE_FIELD = 2, // + highway (rectangles)
    RP_TIME_FIELD = 4,     // + highway (rectangles)
    RP_BAR_BACKGROUND = 6, // + highway
    RP_BAR_START = 8,
    RP_BAR_MIDDLE = 9,
    RP_BAR_END = 10,
    RP_BAR_TIP = 11,
    RP_PERCENT_START = 12,
    RP_PERCENT_FILL = 13,
    RP_PERCENT_END = 14,
    RP_POINT = 15,
    RP_K = 16,
    RP_M = 17,
    RP_COLON_TIME = 18,  // style 2
    RP_COLON_DAY = 19,   // style 3
    RP_COLON_NIGHT = 20, // style 5
    RP_DASH = 21,
    RP_CRITERION = 22, // recommended, shortest, least toll, expressway first
};

// SKIN_FACILITY_ROWS: row r's background 3 r, icon cell 3 r + 1, text rectangle 3 r + 2; its
// icons from 9 + 4 r.
constexpr int32_t FACILITY_ICONS = 9;

// SKIN_MANEUVER_BOX.
enum ManeuverBoxPiece : int32_t {
    MB_BACKGROUND = 0,
    MB_TURN_ICONS = 1, // codes 1..6, then the default
    MB_DISTANCE_FIELD = 8,
    MB_POINT = 9,
    MB_K = 10,
    MB_M = 11,
    MB_ROAD_LINE = 12, // three widths, narrowest first
};

// SKIN_ROAD_SHIELDS.
constexpr int32_t SHIELD_PROVINCIAL = 0, SHIELD_NATIONAL = 3; // left cap, letter, right cap
constexpr int32_t SHIELD_COMPASS = 6;                         // W, E, N, S

// SKIN_MAIN_MAP_POINTS.
constexpr int32_t POINT_SATELLITES = 0, POINT_CLOCK = 1, POINT_ROAD_LINE = 2,
                  POINT_FOLDED_MARK_OFFSET = 3, POINT_ANCHOR_LIMIT = 4;
