// The sample card's roads (compiled once per program from the cached extract, with the card's
// road names) under the frame fixture's styles and map view, and the kit's test route of two
// legs along named streets of Vaduz.
#pragma once

#include "tests/osmkit/sample_roads.h"
#include "tests/render/frame_fixture.h"
#include "mapdb/road_records.h"
#include "tools/osmkit/road_compiler.h"
#include "routeplan/road_levels.h"
#include "routeplan/road_services.h"
#include "tools/routekit/route_builder.h"

#include <cstdlib>
#include <fstream>
#include <memory>

class RouteCardTest : public FrameTest {
public:
    void SetUp() override {
        FrameTest::SetUp();
        roads_ = SampleRoads();
        if (roads_ == nullptr)
            GTEST_SKIP()
                << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
        for (const CompiledCell& c : roads_->cells) {
            AddUnit(1, c.id, c.kind2, 0);
            AddUnit(1, c.id, c.kind3, 1);
            AddUnit(1, c.id, c.kind5, 2);
        }
        for (const KitCell& c : roads_->upperCells)
            for (size_t i = 0; i < c.units.size() && i < 3; ++i)
                AddUnit(1, c.id, c.units[i], int32_t(i));
        Open(16u << 20);
        InstallRoadCellHooks(&nav_);
    }
    void TearDown() override {
        BindExpansionCache(nullptr);
        FrameTest::TearDown();
    }
    // The road services as the start-up installs them, with an expansion cache of the test's.
    void InstallServices() {
        cache_ = std::make_unique<RouteExpansionCache>();
        InstallRoadServices(&nav_, cache_.get());
    }
    // The card's name of a street of the extract.
    std::u16string Street(const char* name) const { return roads_->names.at(name); }
    // The kit's test route in Vaduz.
    std::string BuildTestRoute(KitRoute* route) const {
        return BuildStreetRoute(Street(KIT_ROUTE_STREETS[0]).c_str(),
                                Street(KIT_ROUTE_STREETS[1]).c_str(), kVaduzX, kVaduzY, route);
    }

    const CompiledRoads* roads_ = nullptr;
    std::unique_ptr<RouteExpansionCache> cache_;
};
