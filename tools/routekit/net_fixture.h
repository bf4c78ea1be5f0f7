// Card kit: small road networks drawn as letter grids, for the route planner's tests. A fixture
// file holds
//
//   origin LAT LON        the grid's first row and column (before the map's move)
//   step METRES           between two character columns and between two rows
//   border x|y N          a level-1 cell border between columns (rows) N and N+1
//   meridian N            the 116th meridian between columns N and N+1 (the map moved there)
//   grid                  then lines of the drawing: letters are nodes, other characters
//                         decoration
//   ways                  then one way a line: LETTERS HIGHWAY ONEWAY JUNCTION TOLL MAXSPEED NAME
//   KIT
//                         ("-" for none; KIT "nospeed" keeps the link's speed byte 0, "kind5"
//                         gives it the planner's kind 5, KEY=VALUE items joined by "," the
//                         compiler's kit:KEY tags, e.g. link_kind=4,attr_low=1; osm.KEY=VALUE
//                         items plain tags, e.g. osm.destination=Buchs;Sevelen)
//   nodes                 then LETTER KEY=VALUE ...: tags of a node (barrier=toll_booth, ...)
//   restrictions          then TYPE FROM VIA TO (FROM and TO two letters of a link of a way)
//   pictures              then ENTRY EXITS CODE CAPTION: a pictured junction keyed by the link
//                         ENTRY (two letters, driven from the first to the second), listing
//                         the links EXITS (two letters each, joined by ","), its picture code
//                         CODE (hex, "-" the kit's own) and CAPTION ("-" none; "_" a space)
//   routes                then FROM TO VIA CRITERION AVOID OPTIONS EXPECT, where a point is a
//                         letter or A>B:F (the fraction F of the way from A to B), VIA a list of
//                         points joined by "," (or "-"), AVOID "AB:LEVEL[:DIRECTION]" items joined
//                         by ",", OPTIONS "toll" / "nodes" (comma list) and EXPECT the letters
//                         of the nodes at the ends of the links the route drives (the first
//                         link's start too, a link ended on halfway counts whole), legs joined
//                         by "|", or a result code (4, 5, 0x80041104, ...)
//
// "#" starts a comment. The kit writes the network as OpenStreetMap XML for the map compiler,
// with node ids 1.. in letter order and way ids 1.. in line order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct NetWay {
    int64_t id;
    std::string letters;
    std::string highway, oneway, junction, toll, maxspeed, name, kit;
};

struct NetRestriction {
    std::string type;
    std::string from, via, to;
};

struct NetPoint {
    char a = 0, b = 0;   // b = 0: the node a itself
    double fraction = 0; // from a towards b
};

struct NetAvoid {
    std::string link; // two letters
    int32_t level = 7;
    int32_t direction = 2;
};

struct NetRoute {
    int32_t line = 0; // in the fixture file
    NetPoint from, to;
    std::vector<NetPoint> via;
    uint32_t criterion = 1;
    std::vector<NetAvoid> avoid;
    std::vector<std::string> options;
    std::string expect;
    bool HasOption(const std::string& o) const;
};

struct NetLetter {
    char letter;
    int64_t id;
    int32_t column, row;
    int64_t latE7, lonE7; // before the move
    std::vector<std::pair<std::string, std::string>> tags;
};

struct NetPicture {
    std::string entry;
    std::vector<std::string> exits;
    uint32_t code = 0;
    std::string caption; // UTF-8
};

struct NetFixture {
    double originLat = 47.14, originLon = 9.52;
    double stepM = 100;
    std::vector<std::pair<char, int32_t>> borders; // axis 'x' or 'y', after column/row N
    int32_t meridianAfter = -1;
    int64_t lonMoveE7 = 1070000000;
    std::map<char, NetLetter> nodes;
    std::vector<NetWay> ways;
    std::vector<NetRestriction> restrictions;
    std::vector<NetRoute> routes;
    std::vector<NetPicture> pictures;
};

// Parses a fixture; false with a message naming the line on error.
bool ParseNetFixture(const std::string& text, NetFixture* out, std::string* error);
bool LoadNetFixture(const std::string& path, NetFixture* out, std::string* error);
// The network as OpenStreetMap XML (nodes placed, ways and restrictions).
std::string NetFixtureOsmXml(const NetFixture& fixture);
// A point's map coordinates (after the move; fractions interpolate the two nodes).
bool NetPointUnits(const NetFixture& fixture, const NetPoint& point, int32_t* x, int32_t* y);
// The map coordinates of a node.
void NetNodeUnits(const NetFixture& fixture, char letter, int32_t* x, int32_t* y);
struct CompiledRoads;
struct KitPicturedCard;
// The fixture's pictured junctions written into its compiled network (AddPicturedJunctions);
// false with a message when a named link is not in it.
bool NetFixturePictures(const NetFixture& fixture, CompiledRoads* roads, KitPicturedCard* out,
                        std::string* error);
// The way that holds the link between two letters (its id), 0 when none.
int64_t NetWayOfLink(const NetFixture& fixture, char a, char b);
