// Card kit: the road levels above the base network. From the level-1 links the compiler made,
// the upper route networks 2 (planner kind below 4), 4 (secondary and above) and 5 (primary and
// above) are chains of the level below between upper nodes: junctions of three or more entries,
// dead ends, nodes on a cell border of the level, nodes with a type, and nodes where the
// attributes a route depends on change (or where a chain would pass 1,000 points). Each level
// writes topology (kind 3, with the turn bans of the level), shapes (kind 2) and, at levels 4
// and 5, the children of each link (kind 4); the level-1 units get their counterparts (TopologyLink
// w0 bits 17..31, LinkAttrRecord +8/+12/+14), node numbers, near nodes and bans. The display
// levels 3, 6 and 7 carry simplified shapes alone. A cell of levels 3 to 7 that its units cannot
// count loses its lowest road class until it fits (CompiledRoads::thinned).
#pragma once

#include "tools/osmkit/road_compiler.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The route attributes of a link; a chain runs only over links that agree in them.
struct LinkClass {
    int w0 = 0, planner = 0, attrLow = 0, linkKind = 1;
    bool toll = false, fixed = false;
    bool keepUpper = false; // carries the upper levels' connectivity: never thinned
    int speedKmh = 0;       // TopologyLink w1 bits 24..31: maxspeed or the class's km/h, 5..250
    // Shape fields.
    int render = 0, structure = 0, elevation = 1;
    std::u16string name, attributes;
};

// A level-1 link as the compiler wrote it.
struct BaseLinkIn {
    int32_t cell, number;
    int32_t startNode, endNode; // numbers in the cell
    int64_t startKey, endKey;   // node identities across cells and levels
    int64_t way;
    std::vector<std::pair<int32_t, int32_t>> points;
    LinkClass attr;
    int direction;    // travel-direction code
    int32_t lengthM;  // as stored
    int headingStart; // 2-degree units
    int headingEnd;
};

struct BaseNetworkIn {
    std::vector<BaseLinkIn> links;   // in cell, number order
    std::map<int64_t, int> nodeType; // key -> RoadNode type, absent 0
    std::vector<OsmRestrictionIn> restrictions;
};

// One link of a kind-2 unit: its points (map units), the attributes its shape record and texts
// carry, and its travel-direction code.
struct ShapeLinkIn {
    const std::vector<std::pair<int32_t, int32_t>>* points;
    const LinkClass* attr;
    int direction;
};
// Kind 2 of one road cell at any level: one record per render class, the shape records with
// their points (simplified by Douglas-Peucker when toleranceM > 0), names and attribute texts.
Bytes WriteLinkShapes(int32_t level, int32_t cell, const std::vector<ShapeLinkIn>& links,
                      double toleranceM);

// Builds the upper and display levels into out->upperCells and completes out->cells.
void BuildRoadLevels(const BaseNetworkIn& base, CompiledRoads* out);

// Douglas-Peucker on map units, tolerance in metres (a local plane at the points' latitude).
std::vector<std::pair<int32_t, int32_t>>
SimplifyShape(const std::vector<std::pair<int32_t, int32_t>>& points, double toleranceM);
