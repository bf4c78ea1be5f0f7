// Card kit: the large card's OpenStreetMap file. COLS x ROWS copies of an extract, copy (c, r)
// moved east by c and north by r times the extent of the extract's header box so that the
// copies abut, each clipped to its box (a way leaving the box is cut into the parts inside) and
// every id renumbered by copy (copy 0, the south-west one, keeps the extract's ids). The copies
// are joined:
// - at their shared edges: every public road that leaves a copy (a dead end of an unclassified
//   road or above within 300 m of a national border, or a way the box cut) continues by a straight
//   connector of its own class and name into the nearest dead end of a public road in the neighbour
//   across that edge;
// - by a grid of synthetic two-way expressways (highway=motorway, refs N1.. and E51..) along the
//   inner seams between the copies, crossing where the seams cross, with a ramp
//   (motorway_link, two-way) from the seam to the main road of every copy beside it that comes
//   nearest to the seam, at a node tagged as a motorway junction.
// The administrative areas of every copy but the first are renamed with the copy's number, so
// that the districts differ by copy; road and place names repeat in every copy.
#pragma once

#include "tools/osmkit/osm_io.h"

#include <cstdint>
#include <string>
#include <vector>

struct TileGrid {
    int32_t cols = 1, rows = 1;
};
constexpr int32_t TILE_GRID_MAX = 30; // cols or rows; the districts' codes hold 30 x 30
// "COLSxROWS", 1..TILE_GRID_MAX each; false for anything else.
bool ParseTileGrid(const std::string& text, TileGrid* grid);

// Where the copies lie: copy (c, r) is the extract moved by (c * width, r * height), 1e-7
// degrees, before the longitude move of the card.
struct TileLayout {
    TileGrid grid;
    int32_t box[4] = {}; // the extract's extent (x0, y0, x1, y1), 1e-7 degrees, not moved
    int64_t width = 0, height = 0;
};

struct TiledFigures {
    int32_t copies = 0;
    int32_t leavingEnds = 0; // per copy: road ends that leave it
    int32_t connectors = 0;  // edge connectors written (all copies)
    double connectorKm = 0;  // their total length
    double longestConnectorKm = 0;
    int32_t expressways = 0; // seam lines
    double expresswayKm = 0;
    int32_t ramps = 0;
    int64_t nodes = 0, ways = 0, relations = 0;
};

// The layout of an extract's copies: its header box, or without one the box of its nodes.
TileLayout LayoutTiles(const OsmObjects& source, TileGrid grid);
// Writes the tiled file (longitudes moved by lonMoveE7) to path; false with a message.
bool WriteTiledExtract(const OsmObjects& source, const TileLayout& layout, int64_t lonMoveE7,
                       const std::string& path, TiledFigures* figures, std::string* error);
