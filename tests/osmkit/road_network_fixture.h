// The road queries' tests: the drawn network of road_network.osm compiled by the card kit and
// written as a card, with the manifest telling which links each way became.
#pragma once

#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/osmkit/road_compiler.h"

#include "mapdb/road_records.h"

#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

class RoadNetworkTest : public MapCardTest {
public:
    // Place words for the synthetic names (the sample card takes jieba's).
    inline static const std::vector<std::u16string> kWords = {u"北京", u"上海", u"天津", u"重庆",
                                                              u"广州", u"深圳", u"杭州", u"南京"};
    // Compiles the fixture, lets `edit` damage units, writes and opens the card.
    void Build(const std::function<void(CompiledRoads&)>& edit = nullptr) {
        RoadInput input;
        std::string error;
        ASSERT_TRUE(ReadOsmFile(NaviSourceDir() + "/tests/osmkit/road_network.osm", &input, &error))
            << error;
        roads_ = CompileRoads(input, &kWords);
        if (edit) edit(roads_);
        BuildFrom(roads_);
    }

    // Writes compiled roads (and their objects) as the card and opens it.
    void BuildFrom(const CompiledRoads& roads) {
        roads_ = roads;
        WriteCard(
            [&](KitLayerSpec& s) {
                s.cells.clear();
                for (const CompiledCell& c : roads_.cells)
                    s.cells.push_back(KitCell{c.id, {c.kind2, c.kind3, c.kind5}});
                for (const KitCell& c : roads_.upperCells)
                    s.cells.push_back(c);
            },
            [&](std::vector<KitMapFile>& files) {
                KitLayerSpec objects;
                objects.role = 4;
                objects.subBlocks = 1;
                for (const auto& [cell, unit] : roads_.objectCells)
                    objects.cells.push_back(KitCell{cell, {unit}});
                for (KitMapFile& f : files)
                    if (f.role == 4) f.bytes = BuildLayerFile(objects, nullptr);
            });
        MapInstance* m = Open();
        ASSERT_EQ(m->openResult, 0u);
        InstallRoadCellHooks(&nav_);
    }

    // (cell, link) of a way's links, in the order along the way.
    std::vector<std::pair<int32_t, int32_t>> LinksOfWay(int64_t way) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        std::istringstream in(roads_.manifest);
        std::string line;
        std::string needle = "\"way\":" + std::to_string(way) + ",";
        while (std::getline(in, line)) {
            if (line.find(needle) == std::string::npos) continue;
            out.push_back({std::atoi(line.c_str() + line.find("\"cell\":") + 7),
                           std::atoi(line.c_str() + line.find("\"link\":") + 7)});
        }
        return out;
    }

    // The compiled cell of an id.
    CompiledCell* Cell(int32_t id) {
        for (CompiledCell& c : roads_.cells)
            if (c.id == id) return &c;
        return nullptr;
    }

    CompiledRoads roads_;
};
