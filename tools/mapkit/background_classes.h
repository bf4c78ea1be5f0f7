// Card kit: the classes of the background layer's areas and lines and the cell levels it is
// written for. The layer's writer and the sample styles both take them from here, so a class
// the map holds always has its own look. Feature id = cell level x 100 + class.
#pragma once

#include <cstdint>

enum BackgroundClass : int32_t {
    BG_RESIDENTIAL = 40, // residential, retail, commercial
    BG_INDUSTRIAL = 41,
    BG_FOREST = 42,
    BG_GRASS = 43, // grass, meadow, park, garden, recreation ground
    BG_FARMLAND = 44,
    BG_WATER = 45,
    BG_CEMETERY = 46,
    BG_BUILDING = 47,
    BG_PITCH = 48,
    BG_RIVER = 30,
    BG_STREAM = 31,
    BG_RAILWAY = 32,
    BG_NATIONAL_BORDER = 33,
    BG_MUNICIPAL_BORDER = 34,
};
constexpr int32_t BG_PLACE_TOWN = 2250, BG_PLACE_VILLAGE = 2260;

// Cell levels the layer holds (level-2 cells also serve level 1).
constexpr int32_t BG_FIRST_LEVEL = 2, BG_LAST_LEVEL = 7;

constexpr BackgroundClass BG_AREA_CLASSES[] = {BG_RESIDENTIAL, BG_INDUSTRIAL, BG_FOREST,
                                               BG_GRASS,       BG_FARMLAND,   BG_WATER,
                                               BG_CEMETERY,    BG_BUILDING,   BG_PITCH};
constexpr BackgroundClass BG_LINE_CLASSES[] = {BG_RIVER, BG_STREAM, BG_RAILWAY, BG_NATIONAL_BORDER,
                                               BG_MUNICIPAL_BORDER};
