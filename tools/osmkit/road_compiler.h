// Card kit: the map compiler's road network. OpenStreetMap ways become level-1 road units of
// kinds 2 (link shapes), 3 (topology) and 5 (link attributes), one set per level-1 cell.
// Frame: longitudes move by +107 degrees so the map lies where the system expects one; map
// units come from the 1e-7 degree integers exactly (x 9/25, rounded). The attribute rules
// are the kit's own table (README of tools/osmkit).
#pragma once

#include "tools/mapkit/map_writer.h"
#include "tools/tmckit/card_traffic.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Map units from 1e-7 degrees (longitude already moved).
int32_t MapUnitsFromE7(int64_t e7);
constexpr int64_t LONGITUDE_MOVE_E7 = 1070000000; // +107 degrees

struct OsmNodeIn {
    int64_t id;
    int64_t lonE7; // as read (not moved)
    int64_t latE7;
    std::map<std::string, std::string> tags;
};

struct OsmWayIn {
    int64_t id;
    std::vector<int64_t> nodes;
    std::map<std::string, std::string> tags;
};

// A turn restriction relation: from a way through a node onto a way.
struct OsmRestrictionIn {
    int64_t id;
    std::string type; // "no_left_turn", "only_straight_on", ...
    int64_t from = 0, via = 0, to = 0;
};

struct RoadInput {
    std::map<int64_t, OsmNodeIn> nodes;
    std::vector<OsmWayIn> ways; // in id order
    std::vector<OsmRestrictionIn> restrictions;
    int64_t lonMoveE7 = LONGITUDE_MOVE_E7; // a test card may move the map elsewhere
};

// Traffic codes of the public roads' stretches (LinkAttrRecord +20) count from here; the detail
// class of a highway value: 1 motorway to primary, 2 secondary, 3 tertiary, 4 other public
// roads, 0 none (service roads, tracks).
constexpr uint32_t KIT_FIRST_TRAFFIC_CODE = 1000001;
int32_t TrafficDetailClassOf(const std::string& highway);

// What the compiler made, per level-1 cell; the manifest for the outside checks.
struct CompiledCell {
    int32_t id;
    Bytes kind2, kind3, kind5;
    int32_t links = 0;
    int32_t nodes = 0;
};

// An upper cell that held more links than its unit can count, kept to classes up to keptClass
// (w0; -1: nothing left to drop, the cell is still too full).
struct ThinnedCell {
    int32_t level, cell, keptClass;
};

struct CompiledRoads {
    std::vector<CompiledCell> cells; // in id order
    std::string manifest;            // JSON lines: one per link, and one per moved point
    std::map<std::string, int> kept; // kept ways per highway value
    std::map<std::string, std::u16string> names; // OpenStreetMap name -> the card's road name
    // "osm name<TAB>card name" lines (UTF-8), for review, then "#route ref:REF<TAB>S228" (or
    // "#route name:NAME" for a primary road without a ref) for every route number given.
    // Then "#place NAME<TAB>WORD" for every place named on a sign or at a junction node.
    std::string namesTsv;
    std::map<std::string, std::u16string> places; // OpenStreetMap place name -> the card's
    // Objects beside the roads (speed cameras): one kind-8 unit per level-2 cell, in id order.
    std::vector<std::pair<int32_t, Bytes>> objectCells;
    int32_t cameras = 0;
    // The upper road levels 2, 4, 5 and the display levels 3, 6, 7 (road_levels.h), in id order:
    // level 2 {kind 2, kind 3}, levels 4 and 5 {kind 2, kind 3, kind 4}, others {kind 2}.
    std::vector<KitCell> upperCells;
    int32_t upperLinks[8] = {};
    int32_t bans = 0;                         // turn bans written at every level
    std::vector<ThinnedCell> thinned;         // levels 4, 5, 3, 6, 7; cells in id order
    std::vector<KitTrafficLink> trafficLinks; // in cell, then link order
};

// Road names are synthetic Chinese names: a two-character place word chosen one-to-one by a
// stable hash of the OpenStreetMap name, and a suffix by road class. The words come from the
// place-name entries (tag "ns") of jieba's dictionary that GB2312 can encode.
constexpr const char* JIEBA_DICTIONARY = "/usr/lib/python3/dist-packages/jieba/dict.txt";
bool LoadPlaceWords(const std::string& path, std::vector<std::u16string>* words,
                    std::string* error);

// A `maxspeed` value in km/h ("50", "30 mph" x 1.609, rounded); -1 for a value that names no
// number of km/h or mph ("none", "signals", "CH:urban", "50;80").
int MaxspeedKmh(const std::string& maxspeed);
// A link's speed byte: the way's maxspeed, else its highway class's speed, within 5..250 km/h.
int LinkSpeedKmh(const std::map<std::string, std::string>& tags);
// A way closed to cars: the most specific of motorcar, motor_vehicle, vehicle and access that it
// carries is no, private, agricultural, forestry or delivery.
bool ClosedToCars(const std::map<std::string, std::string>& tags);

// A way's row of the kit's highway table: false when the compiler leaves it out (no car road,
// closed to cars, an area, reversible); else its class (w0: 0 motorway .. 7 track) and planner
// kind (below 4 on the public roads of level 2).
bool CarWayClass(const std::map<std::string, std::string>& tags, int* w0, int* planner);

// Reads ways and nodes from an .osm, .osm.pbf or .osm.xml file; false with a message on error.
bool ReadOsmFile(const std::string& path, RoadInput* input, std::string* error);
// Without place words the roads carry no names.
CompiledRoads CompileRoads(const RoadInput& input,
                           const std::vector<std::u16string>* placeWords = nullptr);
// Writes the input with longitudes moved (by default +107 degrees; for the outside tools).
bool WriteMovedOsm(const std::string& inPath, const std::string& outPath, std::string* error,
                   int64_t lonMoveE7 = LONGITUDE_MOVE_E7);
