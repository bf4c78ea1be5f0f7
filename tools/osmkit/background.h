// Card kit: the background layer (role 0, "NAVIBG.PXD") from an OpenStreetMap extract.
// Per cell of levels BG_FIRST_LEVEL..BG_LAST_LEVEL (2..7) two units: kind 0 with the areas (item
// kind 1) and lines (item kind 2), kind 1 with the named points (item kind 4). Level-2 cells serve
// level 1 undivided.
// - Areas come from libosmium's area assembler; each outer ring carries its inner rings joined
//   to it by zero-width cuts (one ring per item), clipped to the cell and, where a piece holds
//   more than 2,000 points, cut into quarters of the cell until it holds fewer.
// - Lines are cut at the cell borders.
// - A unit record (sub-unit) per feature id and item kind, in draw order: land use, water,
//   buildings, then lines; feature id = cell level x 100 + class (the classes below); the
//   record's level attribute is 0x03 for buildings (level 2 only), else 0xFF.
// - Named points: one per place node, class code 2250 (city, town, suburb; name + 镇) or 2260
//   (other places; name + 村), the names synthetic (a place word chosen by a stable hash).
// - Levels 3..7 keep water, forest, boundaries and land use of 0.05 km² or more, simplified
//   (Douglas-Peucker) more at each level.
#pragma once

#include "tools/mapkit/background_classes.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"

#include <map>
#include <string>
#include <vector>

constexpr int32_t BG_MAX_ITEM_POINTS = 2000;

struct BackgroundLayer {
    std::vector<KitCell> cells; // units {kind 0, kind 1} per cell of levels 2..7
    // The districts: the country (administrative level 2) that holds the map's default position
    // as the province, the level-6 areas inside it as cities, the level-8 areas inside those as
    // counties; codes 990000, 990100 + 100 i and a city's code + j by their names' order, names
    // synthetic (a place word and 省, 市 or 区); one outline per outer ring, with its holes.
    std::vector<KitDistrict> districts;
    std::string districtsTsv;         // code, parent, level, name, the extract's name
    std::map<int32_t, int32_t> items; // items per feature id
    int32_t places = 0;
};

// The copies of a tiled extract (tiled_extract.h): copy (c, r) lies c widths east and r heights
// north of the first (map units). Each row of copies is one province (codes 990000, 980000, ...),
// each copy's country holding the home position moved as the copy is; the level-6 areas of the
// row's countries are its cities, west to east.
struct BackgroundTiles {
    int32_t cols = 1, rows = 1;
    int32_t width = 0, height = 0;
};

// Reads the extract (a second time: areas need its relations); false with a message.
// Longitudes move by lonMoveE7 (1e-7 degrees) as the roads' do.
bool CompileBackground(const std::string& extract, const std::vector<std::u16string>* placeWords,
                       BackgroundLayer* out, std::string* error, int64_t lonMoveE7 = 1070000000,
                       int32_t homeX = 0, int32_t homeY = 0, BackgroundTiles tiles = {});
