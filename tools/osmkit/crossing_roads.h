// Card kit: the crossroad search's roads from the extract. A first road is one card name in one
// county: the named car ways whose middle node lies in the county, together. Its crossings are
// the other named car ways sharing a node with it, each name once, at the shared node nearest
// the road's middle (the road's node nearest the mean of its nodes). Ways whose middle node lies
// in no county are no first roads, but may cross one.
#pragma once

#include "tools/mapkit/district_writer.h"
#include "tools/osmkit/road_compiler.h"
#include "tools/searchkit/crossing_index_writer.h"

#include <string>
#include <vector>

struct KitCrossingRoads {
    std::vector<KitCrossingRoad> roads; // by county, then name
    // For review: "county<TAB>name<TAB>x<TAB>y<TAB>crossing names joined by |" per road (UTF-8).
    std::string tsv;
};
KitCrossingRoads CompileCrossingRoads(const RoadInput& input, const CompiledRoads& roads,
                                      const std::vector<KitDistrict>& districts);
