// The sample card's roads, compiled from the cached extract with the card's road names once per
// program and map position (null without the extract).
#pragma once

#include "tests/osmkit/sample_extract.h"
#include "tools/osmkit/road_compiler.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

inline const CompiledRoads* SampleRoads(int64_t lonMoveE7 = LONGITUDE_MOVE_E7) {
    static std::map<int64_t, std::unique_ptr<CompiledRoads>> compiled;
    auto it = compiled.find(lonMoveE7);
    if (it != compiled.end()) return it->second.get();
    const std::string path = CachedSampleExtract();
    if (path.empty()) return nullptr;
    RoadInput input;
    std::string error;
    std::vector<std::u16string> words;
    if (!ReadOsmFile(path, &input, &error) || !LoadPlaceWords(JIEBA_DICTIONARY, &words, &error))
        return nullptr;
    input.lonMoveE7 = lonMoveE7;
    auto roads = std::make_unique<CompiledRoads>(CompileRoads(input, &words));
    return (compiled[lonMoveE7] = std::move(roads)).get();
}
