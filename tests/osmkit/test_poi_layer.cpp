// The POI layer the map compiler makes of an extract: its kind rules, the points it takes for
// nodes and closed ways, and on the sample card the layer against osmium's reading of the
// extract (poicheck.py), served by the unit cache at the street scales' cells.
#include "tests/mapdb/map_card_fixture.h"

#include "mapdb/unit_store.h"
#include "tests/build_paths.h"
#include "tools/mapkit/patch_builder.h"
#include "tools/osmkit/poi_layer.h"
#include "tools/osmkit/road_compiler.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace test_poi_layer {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using PoiLayerCard = MapCardTest;

TEST(PoiLayer, KindOfTags) {
    struct Case {
        std::map<std::string, std::string> tags;
        uint32_t code;
    } cases[] = {
        {{{"amenity", "restaurant"}}, 1101},
        {{{"amenity", "pub"}}, 1108},
        {{{"amenity", "doctors"}}, 1702},
        {{{"amenity", "cinema"}}, 1504},
        {{{"tourism", "guest_house"}}, 1201},
        {{{"tourism", "viewpoint"}}, 1601},
        {{{"shop", "car_repair"}}, 1923},
        {{{"shop", "convenience"}}, 1403},
        {{{"leisure", "park"}}, 1602},
        {{{"highway", "bus_stop"}}, 1919},
        // amenity is tried before tourism, tourism before shop
        {{{"tourism", "hotel"}, {"amenity", "cafe"}}, 1106},
        {{{"shop", "supermarket"}, {"tourism", "museum"}}, 1506},
        // an unlisted value of a listed key does not stop the next key
        {{{"amenity", "bench"}, {"shop", "car"}}, 1922},
        {{{"amenity", "bench"}}, 0},
        {{{"highway", "residential"}, {"name", "Aeulestrasse"}}, 0},
        {{{"Amenity", "restaurant"}}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const auto& [k, v] : c.tags)
            what += k + "=" + v + " ";
        EXPECT_EQ(PoiKindOfTags(c.tags), c.code) << what;
    }
}

TEST(PoiLayer, NodesAndClosedWaysBecomePois) {
    RoadInput in;
    auto node = [&](int64_t id, int64_t lon, int64_t lat,
                    std::map<std::string, std::string> tags = {}) {
        in.nodes[id] = OsmNodeIn{id, lon, lat, std::move(tags)};
    };
    const int64_t lon = 95209000, lat = 471410000;
    node(1, lon, lat, {{"amenity", "cafe"}, {"name", "Caf\xC3\xA9 L\xC3\xB6wen"}});
    node(2, lon + 500, lat, {{"amenity", "bench"}});
    node(3, lon + 900, lat + 100, {{"highway", "bus_stop"}, {"name", "Post\tplatz\n2"}});
    // a square and a triangle, the corners untagged
    node(10, lon, lat + 2000);
    node(11, lon + 4000, lat + 2000);
    node(12, lon + 4000, lat + 6000);
    node(13, lon, lat + 6000);
    node(14, lon + 3000, lat - 3000);
    in.ways.push_back({20, {10, 11, 12, 13, 10}, {{"amenity", "parking"}, {"name", "Post"}}});
    in.ways.push_back({21, {10, 11, 14, 10}, {{"leisure", "park"}}});
    in.ways.push_back({22, {10, 11, 12, 13}, {{"amenity", "parking"}}});     // open
    in.ways.push_back({23, {10, 11, 99, 10}, {{"amenity", "parking"}}});     // node not there
    in.ways.push_back({24, {10, 11, 10}, {{"amenity", "parking"}}});         // no area
    in.ways.push_back({25, {10, 11, 12, 10}, {{"highway", "residential"}}}); // no kind
    in.ways.push_back({26, {11, 11, 11, 11}, {{"tourism", "museum"}}});      // a point
    const PoiLayer layer = CompilePois(in);

    auto at = [&](int64_t x, int64_t y) {
        return KitPoint{MapUnitsFromE7(x + in.lonMoveE7), MapUnitsFromE7(y)};
    };
    const KitPoint square{(at(lon, 0).x + at(lon + 4000, 0).x) / 2,
                          (at(0, lat + 2000).y + at(0, lat + 6000).y) / 2};
    // The triangle's centroid: the mean of its corners.
    const KitPoint triangle{
        int32_t(std::lround((at(lon, 0).x + at(lon + 4000, 0).x + at(lon + 3000, 0).x) / 3.0)),
        int32_t(std::lround((2.0 * at(0, lat + 2000).y + at(0, lat - 3000).y) / 3.0))};
    struct Want {
        uint32_t code;
        KitPoint point;
        std::u16string name;
    } want[] = {
        // Synthetic names: without districts, brands or roads the stem 本地 and the kind's word.
        {1106, at(lon, lat), u"本地咖啡馆"},
        {1919, at(lon + 900, lat + 100), u"本地站"},
        {1921, square, u"本地停车场"},
        {1602, triangle, u"本地公园"},
        {1506, at(lon + 4000, lat + 2000), u"本地博物馆"},
    };
    ASSERT_EQ(layer.pois.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const KitPoi& p = layer.pois[i];
        EXPECT_EQ(p.code, want[i].code) << i;
        EXPECT_NEAR(p.point.x, want[i].point.x, 1) << p.code;
        EXPECT_NEAR(p.point.y, want[i].point.y, 1) << p.code;
        EXPECT_TRUE(p.name == want[i].name) << p.code;
    }
    EXPECT_EQ(layer.pois[1].letterKey, "BDZ") << "本 B, 地 D, 站 Z";
    EXPECT_EQ(layer.fromWays, 3);
    EXPECT_EQ(layer.osmIds, (std::vector<std::string>{"n1", "n3", "w20", "w21", "w26"}));
    EXPECT_EQ(layer.count.at(1921), 1);
    // One unit for the one level-2 cell they all lie in.
    ASSERT_EQ(layer.cells.size(), 1u);
    EXPECT_EQ(layer.cells[0].id, CellIdAtPoint(2, at(lon, 0).x, at(0, lat).y));
}

TEST_F(PoiLayerCard, SampleCardPoisAgreeWithOsmium) {
    std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    const std::string card = dir_.string();
    ASSERT_EQ(LaySampleMap(card), "");
    bool passed = false;
    const std::string text = RunCardCheck("poicheck", card, "", &passed);
    EXPECT_TRUE(passed) << text;

    // The layer as the kit stored it: the unit cache gives each level-2 cell's unit to the
    // level-1 cells in it, which the POI pass lists up to 1:50,000.
    RoadInput input;
    std::string error;
    ASSERT_TRUE(ReadOsmFile(extract, &input, &error)) << error;
    const PoiLayer layer = CompilePois(input);
    std::vector<KitCell> stored;
    ASSERT_TRUE(ReadKitLayerCells(card, "NAVIPOI.PXD", &stored, &error)) << error;
    ASSERT_EQ(stored.size(), layer.cells.size());
    Open(16u << 20);
    for (const KitCell& c : stored) {
        ASSERT_EQ(CellLevel(c.id), 2);
        int32_t x0, y0, x1, y1;
        CellRect(c.id, &x0, &y0, &x1, &y1);
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(CellIdAtPoint(1, x1 - 1, y1 - 1), 3, &v), 0) << c.id;
        EXPECT_EQ(v.cell, c.id);
        EXPECT_TRUE(v.size == c.units[0].size() &&
                    std::memcmp(v.data, c.units[0].data(), v.size) == 0);
        ReleaseCellUnit(&v);
    }
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);

    // Around the map's default position (Vaduz), within 1.5 km: the kinds the sample user shows.
    int32_t dx = 0, dy = 0;
    ASSERT_EQ(GetMapDefaultPosition(&dx, &dy), 0);
    const double unitsPerKmY = 3600000.0 / 111.32;
    const double unitsPerKmX = unitsPerKmY / std::cos(47.14 * 3.14159265358979 / 180.0);
    std::map<uint32_t, int32_t> near;
    for (const KitPoi& p : layer.pois)
        if (std::hypot((p.point.x - dx) / unitsPerKmX, (p.point.y - dy) / unitsPerKmY) <= 1.5)
            ++near[p.code];
    const std::set<uint32_t> shown = {1101, 1106, 1201, 1506, 1605, 1701,
                                      1703, 1920, 1921, 2101, 1922, 1923};
    int32_t shownKinds = 0;
    std::string counts;
    for (const auto& [code, n] : near) {
        counts += " " + std::to_string(code) + ":" + std::to_string(n);
        shownKinds += shown.count(code) != 0;
    }
    std::printf("POIs within 1.5 km of the default position by kind:%s\n", counts.c_str());
    EXPECT_GE(shownKinds, 6) << counts;
}

} // namespace test_poi_layer
