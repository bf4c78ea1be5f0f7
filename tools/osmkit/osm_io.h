// Card kit: what the map compilers read from an OpenStreetMap file, as plain records. Only
// osm_io.cpp includes libosmium (minutes of compile time per object that does); the compilers
// work on these.
#pragma once

#include "tools/osmkit/road_compiler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using OsmTags = std::map<std::string, std::string>;

struct OsmPointE7 {
    int32_t x, y; // 1e-7 degrees as read (the longitude not moved)
};

// One outer ring of an assembled area with its inner rings, as the assembler closed them.
struct OsmAreaRingIn {
    std::vector<OsmPointE7> outer;
    std::vector<std::vector<OsmPointE7>> inner;
};

struct OsmAreaIn {
    OsmTags tags;
    std::vector<OsmAreaRingIn> rings;
};

struct OsmLineIn {
    int64_t id;
    OsmTags tags;
    std::vector<OsmPointE7> points; // nodes without a location left out
};

struct OsmPlaceIn {
    int64_t id;
    OsmTags tags;
    OsmPointE7 at;
};

// The background layer's input: the member ways of administrative boundary relations of levels
// 2 and 8 (a way in both gets the lower level), the areas assembled from closed ways and
// multipolygons that carry one of areaKeys (in the assembler's order), the ways that carry a
// waterway, railway or boundary tag or belong to such a relation, and the nodes with a place tag
// and a location (both in file order).
struct OsmBackgroundIn {
    std::map<int64_t, int> adminLevels;
    std::vector<OsmAreaIn> areas;
    std::vector<OsmLineIn> lines;
    std::vector<OsmPlaceIn> places;
};

// Reads the file three times (relations, then areas and ways); false with a message.
bool ReadOsmBackground(const std::string& path, const std::vector<std::string>& areaKeys,
                       OsmBackgroundIn* in, std::string* error);

// Every object of a file as it was read, for the kit's tiler (tiled_extract.h): tags in the
// file's order, coordinates in 1e-7 degrees.
using OsmTagList = std::vector<std::pair<std::string, std::string>>;
struct OsmNodeRecord {
    int64_t id;
    int32_t x, y;
    OsmTagList tags;
};
struct OsmWayRecord {
    int64_t id;
    std::vector<int64_t> nodes;
    OsmTagList tags;
};
struct OsmMemberRecord {
    char type; // 'n', 'w' or 'r'
    int64_t ref;
    std::string role;
};
struct OsmRelationRecord {
    int64_t id;
    std::vector<OsmMemberRecord> members;
    OsmTagList tags;
};
struct OsmObjects {
    std::vector<OsmNodeRecord> nodes; // each kind in the file's order
    std::vector<OsmWayRecord> ways;
    std::vector<OsmRelationRecord> relations;
    bool hasBox = false; // the header's bounding box (1e-7 degrees), when it names one
    int32_t box[4] = {}; // x0, y0, x1, y1
};
bool ReadOsmObjects(const std::string& path, OsmObjects* out, std::string* error);

// Writes objects into a PBF file as they come; the caller hands them over in the order a
// sorted file has them (nodes, ways, relations, each by id). False with a message.
class OsmFileWriter {
public:
    OsmFileWriter();
    ~OsmFileWriter();
    OsmFileWriter(const OsmFileWriter&) = delete;
    OsmFileWriter& operator=(const OsmFileWriter&) = delete;
    bool Open(const std::string& path, const std::string& generator, const int32_t box[4],
              std::string* error);
    void Node(const OsmNodeRecord& node);
    void Way(const OsmWayRecord& way);
    void Relation(const OsmRelationRecord& relation);
    bool Close(std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
