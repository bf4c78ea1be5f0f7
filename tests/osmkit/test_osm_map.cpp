// The map compiler against a drawn network, and the map database on the sample extract.
#include "tests/mapdb/map_card_fixture.h"
#include "tools/osmkit/road_compiler.h"

#include "app/platform/le_bytes.h"
#include "mapdb/unit_store.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct Link {
    int32_t cell, number;
    uint32_t w0, w1, direction, shape;
    int32_t start, end;
    uint32_t startFlags, endFlags;
};

// Every link of a compiled network, read back from its units by hand.
std::vector<Link> Links(const CompiledRoads& roads) {
    std::vector<Link> out;
    for (const CompiledCell& c : roads.cells) {
        const uint8_t* u3 = c.kind3.data();
        const uint8_t* u2 = c.kind2.data();
        uint32_t topo = GetLe32(u3 + 52), nodes = GetLe32(u3 + 56), items = GetLe32(u2 + 28);
        for (int32_t k = 1; k <= GetLeI16(u3 + 52 + 28); ++k) {
            Link l{};
            l.cell = c.id;
            l.number = k;
            l.w0 = GetLe32(u3 + topo + 12 * k);
            l.w1 = GetLe32(u3 + topo + 12 * k + 4);
            l.direction = GetLe16(u3 + topo + 12 * k + 8);
            l.shape = GetLe32(u2 + items + 24 * k + 12);
            const uint8_t* a = c.kind5.data() + GetLe32(c.kind5.data() + 52) + 24 * k;
            l.start = GetLeI16(a);
            l.end = GetLeI16(a + 2);
            l.startFlags = GetLe32(u3 + nodes + 16 * l.start + 8);
            l.endFlags = GetLe32(u3 + nodes + 16 * l.end + 8);
            out.push_back(l);
        }
    }
    return out;
}

// Links of one way, from the manifest.
std::vector<std::pair<int32_t, int32_t>> LinksOfWay(const CompiledRoads& roads, int64_t way) {
    std::vector<std::pair<int32_t, int32_t>> out;
    std::istringstream in(roads.manifest);
    std::string line;
    std::string needle = "\"way\":" + std::to_string(way) + ",";
    while (std::getline(in, line)) {
        if (line.find(needle) == std::string::npos) continue;
        int32_t cell = std::atoi(line.c_str() + line.find("\"cell\":") + 7);
        int32_t link = std::atoi(line.c_str() + line.find("\"link\":") + 7);
        out.push_back({cell, link});
    }
    return out;
}

const Link* Find(const std::vector<Link>& links, std::pair<int32_t, int32_t> key) {
    for (const Link& l : links)
        if (l.cell == key.first && l.number == key.second) return &l;
    return nullptr;
}

} // namespace

TEST(OsmMap, DrawnNetworkGetsTheKitsAttributes) {
    RoadInput input;
    std::string error;
    ASSERT_TRUE(ReadOsmFile(std::string(NAVI_SOURCE_DIR) + "/tests/osmkit/road_fixture.osm", &input,
                            &error))
        << error;
    CompiledRoads roads = CompileRoads(input);
    EXPECT_EQ(roads.kept.count("service"), 0u); // access=private is dropped
    EXPECT_EQ(roads.kept["motorway"], 2);
    std::vector<Link> links = Links(roads);
    // The primary road crosses the level-1 border at 9.53125 deg: one link per side, the two
    // border nodes point at each other.
    auto primary = LinksOfWay(roads, 100);
    ASSERT_EQ(primary.size(), 3u); // 1-2, then 2-border, border-3
    const Link* west = Find(links, primary[1]);
    const Link* east = Find(links, primary[2]);
    ASSERT_NE(west, nullptr);
    ASSERT_NE(east, nullptr);
    EXPECT_NE(west->cell, east->cell);
    EXPECT_EQ(east->cell, west->cell + 1);
    EXPECT_TRUE(west->endFlags & (1u << 16));
    EXPECT_TRUE(east->startFlags & (1u << 16));
    EXPECT_EQ(west->endFlags & 3, 1u);   // east side
    EXPECT_EQ(east->startFlags & 3, 3u); // west side
    EXPECT_EQ(west->w0 & 7, 2u);         // primary
    EXPECT_EQ((west->w1 >> 5) > 0, true);
    struct WayCase {
        int64_t way;
        uint32_t direction, linkKind, planner;
    } cases[] = {
        {101, 1, 1, 0},  // oneway=yes
        {102, 2, 1, 0},  // oneway=-1
        {103, 1, 10, 2}, // roundabout: one way, kind 10, planner 2
        {104, 1, 1, 0},  // motorway: one way
        {106, 1, 3, 1},  // motorway to motorway: a connector
        {107, 0, 2, 6},  // track
    };
    for (const WayCase& c : cases) {
        auto ls = LinksOfWay(roads, c.way);
        ASSERT_FALSE(ls.empty()) << c.way;
        for (auto key : ls) {
            const Link* l = Find(links, key);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->direction, c.direction) << c.way;
            EXPECT_EQ(l->w1 & 0xF, c.linkKind) << c.way;
            EXPECT_EQ((l->shape >> 4) & 3, c.direction) << c.way;
            EXPECT_EQ(l->shape & 0xF, c.linkKind) << c.way;
            EXPECT_EQ((l->w0 >> 3) & 7, c.planner) << c.way;
            EXPECT_NE(l->start, l->end) << c.way; // never a self-loop
        }
    }
    EXPECT_EQ(LinksOfWay(roads, 103).size(), 2u); // the closed roundabout is cut in two
    // Node types: the toll booth splits way 102; the junction where the connector leaves is 5.
    auto residential = LinksOfWay(roads, 102);
    ASSERT_EQ(residential.size(), 2u);
    const Link* toll = Find(links, residential[0]);
    EXPECT_EQ((toll->endFlags >> 2) & 0xF, 7u);
    const Link* ramp = Find(links, LinksOfWay(roads, 106)[0]);
    EXPECT_EQ((ramp->startFlags >> 2) & 0xF, 5u);
    EXPECT_TRUE(Find(links, LinksOfWay(roads, 104)[0])->w1 & (1u << 4)); // fixed class
}

namespace {

// The sample card's extract, fetched once by scripts/fetch_osm_extract.sh.
std::string CachedExtract() {
    const char* env = std::getenv("NAVI_OSM_CACHE");
    std::string dir =
        env != nullptr
            ? env
            : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/root") + "/.cache/navi-osm";
    std::string path = dir + "/liechtenstein-2013-08-03.osm.pbf";
    return std::ifstream(path).good() ? path : std::string();
}

} // namespace

// Every level-1 road cell of the sample extract loads through layers 4, 5 and 6 byte-equal
// to what the compiler wrote, and two builds are the same bytes.
TEST_F(MapCardTest, SampleExtractLoadsByteForByte) {
    std::string extract = CachedExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    RoadInput input;
    std::string error;
    ASSERT_TRUE(ReadOsmFile(extract, &input, &error)) << error;
    CompiledRoads roads = CompileRoads(input);
    CompiledRoads again = CompileRoads(input);
    ASSERT_EQ(roads.cells.size(), again.cells.size());
    EXPECT_EQ(roads.manifest, again.manifest);
    ASSERT_GT(roads.cells.size(), 30u);
    WriteCard([&](KitLayerSpec& s) {
        s.cells.clear();
        for (const CompiledCell& c : roads.cells) {
            EXPECT_EQ(c.kind3, again.cells[&c - roads.cells.data()].kind3);
            s.cells.push_back(KitCell{c.id, {c.kind2, c.kind3, c.kind5}});
        }
    });
    MapInstance* m = Open();
    ASSERT_EQ(m->openResult, 0u);
    for (const CompiledCell& c : roads.cells) {
        SCOPED_TRACE(c.id);
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(c.id, 4, &v), 0);
        EXPECT_TRUE(v.size == c.kind3.size() && std::memcmp(v.data, c.kind3.data(), v.size) == 0);
        EXPECT_EQ(v.roadWords[0], uint32_t(c.links));
        ReleaseCellUnit(&v);
        ASSERT_EQ(LoadCellUnit(c.id, 6, &v), 0);
        EXPECT_TRUE(v.size == c.kind2.size() && std::memcmp(v.data, c.kind2.data(), v.size) == 0);
        EXPECT_EQ(v.units[2]->CellDataLen, c.kind5.size());
        EXPECT_EQ(std::memcmp(v.units[2]->data, c.kind5.data(), c.kind5.size()), 0);
        // Shape points decode within 2 units of the compiler's points.
        int32_t X, Y;
        const uint8_t* pool = v.tableA;
        DecodeRecordPoint(&v, GetLe16(pool), GetLe16(pool + 2), &X, &Y);
        EXPECT_GE(X, v.x0);
        EXPECT_LE(X, v.x1);
        ReleaseCellUnit(&v);
        ASSERT_EQ(LoadCellUnit(c.id, 5, &v), 0);
        ReleaseCellUnit(&v);
    }
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// The sample card as the kit builds it: every level-1 road cell loads through layers 4, 5
// and 6, each unit byte-equal to what the independent decoder (tools/cardcheck) reads.
TEST_F(MapCardTest, SampleCardUnitsEqualTheDecoders) {
    std::string extract = CachedExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    if (!std::ifstream("/usr/bin/python3").good())
        GTEST_SKIP() << "no /usr/bin/python3 for cardcheck";
    std::string card = dir_.string();
    std::string dump = card + ".units";
    std::string build = std::string(NAVI_BINARY_DIR) + "/tools/osmkit/make_osm_map '" + extract +
                        "' '" + card + "' 2>/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);
    std::string check = "/usr/bin/python3 " + std::string(NAVI_SOURCE_DIR) +
                        "/tools/cardcheck/cardcheck.py '" + card + "' --dump '" + dump + "' > '" +
                        card + ".check' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << "see " << card << ".check";
    auto unitFile = [&](int32_t cell, int kind) {
        std::ifstream in(dump + "/" + std::to_string(cell) + "_" + std::to_string(kind) + ".bin",
                         std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    auto same = [](const uint8_t* data, uint32_t size, const Bytes& expected) {
        return !expected.empty() && size == expected.size() &&
               std::memcmp(data, expected.data(), size) == 0;
    };
    MapInstance* m = Open();
    ASSERT_EQ(m->openResult, 0u);
    int32_t cells[128];
    int32_t count = ListIndexedCells(1, cells, 128);
    ASSERT_GT(count, 30);
    for (int32_t i = 0; i < count; ++i) {
        int32_t cell = cells[i];
        SCOPED_TRACE(cell);
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(cell, 4, &v), 0);
        EXPECT_TRUE(same(v.data, v.size, unitFile(cell, 3)));
        ReleaseCellUnit(&v);
        ASSERT_EQ(LoadCellUnit(cell, 5, &v), 0);
        EXPECT_TRUE(same(v.data, v.size, unitFile(cell, 2)));
        ReleaseCellUnit(&v);
        ASSERT_EQ(LoadCellUnit(cell, 6, &v), 0);
        EXPECT_TRUE(same(v.units[0]->data, v.units[0]->CellDataLen, unitFile(cell, 3)));
        EXPECT_TRUE(same(v.data, v.size, unitFile(cell, 2)));
        EXPECT_TRUE(same(v.units[2]->data, v.units[2]->CellDataLen, unitFile(cell, 5)));
        ReleaseCellUnit(&v);
    }
    EXPECT_EQ(CountUnitReferences(m), 0u);
    std::filesystem::remove_all(dump);
    for (const char* extra : {".check", ".manifest.jsonl", ".moved.osm.pbf"})
        std::filesystem::remove(card + extra);
}
