// Card kit: the sample card's 3D landmarks from the extract's building ways near the default
// position: the named ones the kit looks for first, then the largest, at least six. Heights
// from `height`, else `building:levels` x 3 m, else by kind (worship 25 m, museum or public
// 14 m, other 10 m; the extract's buildings carry neither tag, so the card's heights are
// synthetic). Each becomes a mesh, a kind-26 unit and a placement; the textures are one unit
// per kind, shared.
#pragma once

#include "tools/framekit/named_views.h"
#include "tools/mapkit/map_writer.h"
#include "tools/modelkit/model_kit.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitLandmark {
    std::string name; // the OpenStreetMap name, or "way N"
    int64_t way;
    int32_t kind; // 0 worship, 1 museum or public, 2 other
    double height;
    KitPlacement placement;
    std::vector<std::pair<int32_t, int32_t>> footprint; // map units, as modelled
};

struct KitLandmarkSet {
    std::vector<KitLandmark> landmarks;
    std::vector<KitCell> cells;      // layer-17 units by level-2 cell (role 9)
    std::vector<KitModelUnit> units; // kinds 25..27
    std::vector<NamedView> views;    // "landmark-N-lL-rR"
    std::string tsv;                 // one landmark a line, for the tests
};

// From the extract (longitudes moved by moveE7). False with a message.
bool BuildLandmarks(const std::string& extract, int64_t moveE7, int32_t centreX, int32_t centreY,
                    KitLandmarkSet* out, std::string* error);
