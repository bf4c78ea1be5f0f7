// The large card's tiler on a small extract of its own: two copies side by side, read back from
// the file it writes.
#include "tools/osmkit/osm_io.h"
#include "tools/osmkit/tiled_extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_tiled_extract {

// A 0.1 x 0.1 degree box: a primary road that the box cuts near its east edge (node 3 the last
// inside, node 2 outside), a primary dead end near its west edge (node 4) leading inwards, and an
// administrative area.
OsmObjects SmallExtract() {
    OsmObjects o;
    o.hasBox = true;
    o.box[0] = 94000000;
    o.box[1] = 470000000;
    o.box[2] = 95000000;
    o.box[3] = 471000000;
    o.nodes = {{1, 94400000, 470500000, {}},
               {2, 95100000, 470500000, {}},
               {3, 94990000, 470500000, {}},
               {4, 94010000, 470600000, {}},
               {5, 94300000, 470600000, {}}};
    o.ways = {{10, {1, 3, 2}, {{"highway", "primary"}, {"name", "East Road"}}},
              {11, {4, 5}, {{"highway", "primary"}}}};
    o.relations = {{20,
                    {{'w', 11, "outer"}},
                    {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Town"}}}};
    return o;
}

const std::string* Tag(const OsmTagList& tags, const char* key) {
    for (const auto& [k, v] : tags)
        if (k == key) return &v;
    return nullptr;
}

TEST(TiledExtract, TileGridTakesColumnsByRowsWithinItsLimits) {
    struct Case {
        const char* text;
        bool ok;
        int32_t cols = 0, rows = 0;
    };
    const Case cases[] = {{"2x6", true, 2, 6}, {"10x10", true, 10, 10}, {"30x1", true, 30, 1},
                          {"0x3", false},      {"31x1", false},         {"2x", false},
                          {"x2", false},       {"2*6", false},          {"100x1", false},
                          {"", false},         {"-2x3", false},         {"2x3x4", false}};
    for (const Case& c : cases) {
        TileGrid grid;
        EXPECT_EQ(ParseTileGrid(c.text, &grid), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(grid.cols, c.cols) << c.text;
        EXPECT_EQ(grid.rows, c.rows) << c.text;
    }
}

TEST(TiledExtract, CopiesAbutRenumberedJoinedAcrossTheSeamAndByAnExpresswayWithRamps) {
    const OsmObjects source = SmallExtract();
    const TileLayout layout = LayoutTiles(source, TileGrid{2, 1});
    ASSERT_EQ(layout.width, 1000000);
    ASSERT_EQ(layout.height, 1000000);
    const std::string path = "/tmp/test_tiled_extract-" + std::to_string(::getpid()) + ".osm.pbf";
    const int64_t move = 1070000000;
    TiledFigures figures;
    std::string error;
    ASSERT_TRUE(WriteTiledExtract(source, layout, move, path, &figures, &error)) << error;
    OsmObjects tiled;
    ASSERT_TRUE(ReadOsmObjects(path, &tiled, &error)) << error;
    std::remove(path.c_str());

    // The header's box holds both copies, moved.
    ASSERT_TRUE(tiled.hasBox);
    EXPECT_EQ(tiled.box[0], 94000000 + move);
    EXPECT_EQ(tiled.box[2], 96000000 + move);
    // Node 2 lies outside the box: four nodes a copy, the second's ids one stride (10) up and
    // its points one width east.
    std::map<int64_t, const OsmNodeRecord*> nodes;
    for (const OsmNodeRecord& n : tiled.nodes)
        nodes[n.id] = &n;
    for (int64_t id : {1, 3, 4, 5}) {
        ASSERT_TRUE(nodes.count(id)) << id;
        ASSERT_TRUE(nodes.count(id + 10)) << id;
        EXPECT_EQ(nodes[id + 10]->x, nodes[id]->x + 1000000) << id;
        EXPECT_EQ(nodes[id + 10]->y, nodes[id]->y) << id;
    }
    EXPECT_FALSE(nodes.count(2));
    EXPECT_EQ(nodes[1]->x, 94400000 + move);

    std::vector<const OsmWayRecord*> connectors, ramps, expressways;
    for (const OsmWayRecord& w : tiled.ways) {
        const std::string* kind = Tag(w.tags, "kit:tiled");
        if (kind == nullptr) continue;
        if (*kind == "connector") connectors.push_back(&w);
        if (*kind == "ramp") ramps.push_back(&w);
        if (*kind == "expressway") expressways.push_back(&w);
    }
    // The cut road of the western copy continues, as itself, into the eastern copy's dead end
    // by its western edge; the eastern copy's cut end has no neighbour.
    ASSERT_EQ(connectors.size(), 1u);
    EXPECT_EQ(connectors[0]->nodes, (std::vector<int64_t>{3, 4 + 10}));
    ASSERT_NE(Tag(connectors[0]->tags, "name"), nullptr);
    EXPECT_EQ(*Tag(connectors[0]->tags, "name"), "East Road");
    EXPECT_EQ(*Tag(connectors[0]->tags, "highway"), "primary");
    EXPECT_EQ(figures.connectors, 1);
    // One expressway up the seam, two-way, from the southern corner to the northern, through a
    // junction for each copy's ramp; the ramps reach each copy's main road nearest the seam.
    ASSERT_EQ(expressways.size(), 1u);
    const OsmWayRecord& n1 = *expressways[0];
    EXPECT_EQ(*Tag(n1.tags, "highway"), "motorway");
    EXPECT_EQ(*Tag(n1.tags, "oneway"), "no");
    EXPECT_EQ(*Tag(n1.tags, "ref"), "N1");
    ASSERT_EQ(n1.nodes.size(), 4u);
    for (int64_t id : n1.nodes) {
        ASSERT_TRUE(nodes.count(id)) << id;
        EXPECT_EQ(nodes[id]->x, 95000000 + move) << id;
    }
    EXPECT_EQ(nodes[n1.nodes.front()]->y, 470000000);
    EXPECT_EQ(nodes[n1.nodes.back()]->y, 471000000);
    ASSERT_EQ(ramps.size(), 2u);
    std::vector<int64_t> reached;
    for (const OsmWayRecord* r : ramps) {
        ASSERT_EQ(r->nodes.size(), 2u);
        EXPECT_TRUE(std::find(n1.nodes.begin(), n1.nodes.end(), r->nodes[0]) != n1.nodes.end());
        const std::string* junction = Tag(nodes[r->nodes[0]]->tags, "highway");
        ASSERT_NE(junction, nullptr);
        EXPECT_EQ(*junction, "motorway_junction");
        reached.push_back(r->nodes[1]);
    }
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (std::vector<int64_t>{3, 4 + 10}));
    // The second copy's areas are its own.
    std::vector<std::string> names;
    for (const OsmRelationRecord& r : tiled.relations)
        names.push_back(*Tag(r.tags, "name"));
    EXPECT_EQ(names, (std::vector<std::string>{"Town", "Town 1"}));
}

TEST(TiledExtract, AnExtractWithoutExtentIsRefused) {
    OsmObjects empty;
    const TileLayout layout = LayoutTiles(empty, TileGrid{2, 2});
    std::string error;
    EXPECT_FALSE(
        WriteTiledExtract(empty, layout, 0, "/tmp/never-written.osm.pbf", nullptr, &error));
    EXPECT_NE(error.find("no extent"), std::string::npos) << error;
}

} // namespace test_tiled_extract
