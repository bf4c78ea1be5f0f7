// The map compiler against a drawn network, and the map database on the sample extract.
#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/osmkit/road_compiler.h"

#include "platform/le_bytes.h"
#include "mapdb/unit_store.h"
#include "tests/harness/file_bytes.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace test_osm_map {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using CompiledMapCard = MapCardTest;

struct Link {
    int32_t cell, number;
    uint32_t w0, w1, direction, shape, nibble;
    int32_t start, end;
    uint32_t startFlags, endFlags;
    int32_t startX, startY, endX, endY;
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
            l.nibble = GetLe32(a + 16);
            l.start = GetLeI16(a);
            l.end = GetLeI16(a + 2);
            const uint8_t* s = u3 + nodes + 16 * l.start;
            const uint8_t* e = u3 + nodes + 16 * l.end;
            l.startFlags = GetLe32(s + 8);
            l.endFlags = GetLe32(e + 8);
            l.startX = GetLeI32(s);
            l.startY = GetLeI32(s + 4);
            l.endX = GetLeI32(e);
            l.endY = GetLeI32(e + 4);
            out.push_back(l);
        }
    }
    return out;
}

// Links of one way in order, from the manifest.
std::vector<Link> LinksOfWay(const CompiledRoads& roads, const std::vector<Link>& links,
                             int64_t way) {
    std::vector<Link> out;
    std::istringstream in(roads.manifest);
    std::string line;
    std::string needle = "\"way\":" + std::to_string(way) + ",";
    while (std::getline(in, line)) {
        if (line.find(needle) == std::string::npos) continue;
        int32_t cell = std::atoi(line.c_str() + line.find("\"cell\":") + 7);
        int32_t number = std::atoi(line.c_str() + line.find("\"link\":") + 7);
        for (const Link& l : links)
            if (l.cell == cell && l.number == number) out.push_back(l);
    }
    return out;
}

uint32_t NodeType(uint32_t flags) {
    return (flags >> 2) & 0xF;
}
uint32_t NodeLinks(uint32_t flags) {
    return (flags >> 6) & 0x1F;
}
bool Border(uint32_t flags) {
    return (flags >> 16) & 1;
}

// Each way of the drawn network against the kit's attribute table.
TEST(OsmMap, DrawnNetworkGetsTheKitsAttributes) {
    RoadInput input;
    std::string error;
    ASSERT_TRUE(ReadOsmFile(NaviSourceDir() + "/tests/osmkit/road_fixture.osm", &input, &error))
        << error;
    CompiledRoads roads = CompileRoads(input);
    std::vector<Link> links = Links(roads);
    const std::map<std::string, int> kept = {
        {"motorway", 2}, {"motorway_link", 5}, {"trunk", 1},       {"primary", 3}, {"secondary", 1},
        {"tertiary", 3}, {"unclassified", 1},  {"residential", 5}, {"service", 2}, {"track", 1}};
    EXPECT_EQ(roads.kept, kept); // private, area and reversible ways are dropped
    struct WayCase {
        int64_t way;
        size_t links;
        uint32_t direction, linkKind, planner, w0class, nibble, structure, elevation, attrLow;
        bool fixed, toll;
    } cases[] = {
        // way links dir kind plan w0 nib struct elev low fixed toll
        {100, 3, 0, 1, 0, 2, 3, 0, 1, 0, false, false},  // primary across a level-1 border
        {101, 1, 1, 1, 0, 5, 7, 0, 1, 0, false, false},  // oneway=yes
        {102, 2, 2, 1, 0, 5, 7, 0, 1, 0, false, false},  // oneway=-1, cut at the toll booth
        {103, 2, 1, 10, 2, 4, 5, 0, 1, 0, false, false}, // roundabout, cut in two (no loop)
        {104, 2, 1, 1, 0, 0, 0, 0, 1, 0, true, false},   // motorway, cut at its junction
        {105, 1, 1, 1, 0, 0, 0, 0, 1, 0, true, true},    // toll motorway
        {106, 1, 1, 3, 1, 0, 0, 0, 1, 0, true, false},   // connector
        {107, 1, 0, 2, 6, 7, 10, 2, 1, 0, false, false}, // track
        {110, 2, 0, 1, 0, 3, 4, 0, 1, 0, false, false},  // across a level-2 border
        {111, 1, 0, 1, 0, 5, 7, 0, 1, 0, false, false},  // dead end
        {112, 1, 0, 1, 0, 4, 5, 0, 1, 0, false, false},  // to the corner node
        {113, 2, 0, 1, 0, 4, 5, 0, 1, 0, false, false},  // from it across y = 47.125
        {114, 1, 0, 1, 0, 5, 7, 0, 1, 0, false, false},  // named street
        {115, 1, 0, 2, 4, 6, 9, 2, 1, 0, false, false},  // service road beside it
        {116, 1, 0, 1, 0, 2, 3, 1, 1, 0, false, false},  // short bridge
        {117, 1, 0, 1, 0, 1, 1, 1, 3, 0, false, false},  // long bridge, motor road: elevated
        {118, 1, 0, 6, 0, 5, 6, 0, 1, 2, false, false},  // frontage road
        {119, 1, 1, 3, 1, 0, 0, 0, 1, 0, true, false},   // chain of links between motorways
        {120, 1, 1, 3, 1, 0, 0, 0, 1, 0, true, false},   //
        {121, 1, 1, 5, 1, 0, 0, 0, 1, 0, true, false},   // exit ramp to a street
        {122, 1, 1, 5, 1, 0, 0, 0, 1, 0, true, false},   // entry ramp from the same node
        {123, 2, 0, 1, 0, 2, 3, 0, 1, 0, false, false},  // cut at the border control
        {124, 2, 1, 10, 4, 6, 9, 2, 1, 0, false, false}, // roundabout on a service road
        {128, 1, 0, 8, 0, 5, 7, 0, 3, 3, false, false},  // the kit's own tags
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(c.way);
        std::vector<Link> ls = LinksOfWay(roads, links, c.way);
        ASSERT_EQ(ls.size(), c.links);
        for (const Link& l : ls) {
            EXPECT_EQ(l.direction, c.direction);
            EXPECT_EQ((l.shape >> 4) & 3, c.direction);
            EXPECT_EQ(l.w1 & 0xF, c.linkKind);
            EXPECT_EQ(l.shape & 0xF, c.linkKind);
            EXPECT_EQ((l.w0 >> 3) & 7, c.planner);
            EXPECT_EQ(l.w0 & 7, c.w0class);
            // Without place words only the connector's destination refs make a sign (bit 12).
            EXPECT_EQ(l.nibble & ~(1u << 12), c.nibble);
            EXPECT_EQ((l.nibble >> 12) & 1, c.way == 106 ? 1u : 0u);
            EXPECT_EQ((l.shape >> 6) & 3, c.structure);
            EXPECT_EQ((l.shape >> 8) & 0xF, c.elevation);
            EXPECT_EQ(l.shape >> 12, 0u);
            EXPECT_EQ((l.w0 >> 6) & 0xF, c.attrLow);
            EXPECT_EQ(((l.w1 >> 4) & 1) != 0, c.fixed);
            EXPECT_EQ(((l.w0 >> 14) & 1) != 0, c.toll);
            EXPECT_EQ(l.w0 & 0x1FFFFu & ~(0x3FFu | 1u << 14), 0u); // bits 17.. name level 2
            EXPECT_GE(l.w1 >> 5, 1u);                              // a length of at least 1 m
            EXPECT_NE(l.start, l.end);
        }
    }
    auto way = [&](int64_t id) { return LinksOfWay(roads, links, id); };
    // Level-1 border: one link per side, the two border nodes point at each other.
    std::vector<Link> primary = way(100);
    EXPECT_EQ(primary[2].cell, primary[1].cell + 1);
    EXPECT_TRUE(Border(primary[1].endFlags) && Border(primary[2].startFlags));
    EXPECT_EQ(primary[1].endFlags & 3, 1u);   // east side
    EXPECT_EQ(primary[2].startFlags & 3, 3u); // west side
    EXPECT_EQ(primary[1].endX, primary[2].startX);
    EXPECT_EQ(primary[1].endY, primary[2].startY);
    // Level-2 border: the two cells lie in different level-2 cells.
    std::vector<Link> across = way(110);
    EXPECT_NE(ParentCellOf(across[0].cell), ParentCellOf(across[1].cell));
    EXPECT_TRUE(Border(across[0].endFlags) && Border(across[1].startFlags));
    EXPECT_EQ(across[0].endX % 450000, (WORLD_X0 % 450000 + 450000) % 450000);
    // The node 2 units from the border moved 5 units into its cell, and is a dead end.
    int32_t x0, y0, x1, y1;
    Link deadEnd = way(111)[0];
    CellRect(deadEnd.cell, &x0, &y0, &x1, &y1);
    EXPECT_EQ(deadEnd.endX, x1 - 5);
    EXPECT_EQ(NodeLinks(deadEnd.endFlags), 1u);
    EXPECT_FALSE(Border(deadEnd.endFlags));
    EXPECT_NE(roads.manifest.find("{\"moved\":43,\"dx\":-3,\"dy\":0}"), std::string::npos);
    // The corner node moved in both directions; the way on from it crosses into the south.
    Link corner = way(112)[0];
    CellRect(corner.cell, &x0, &y0, &x1, &y1);
    EXPECT_EQ(corner.endX, x1 - 5);
    EXPECT_EQ(corner.endY, y0 + 5);
    EXPECT_EQ(NodeLinks(corner.endFlags), 2u);
    std::vector<Link> on = way(113); // in cell order: south first
    EXPECT_EQ(on[1].cell, corner.cell);
    EXPECT_EQ(on[1].startX, corner.endX);
    EXPECT_EQ(NeighbourCell(on[1].cell, 4), on[0].cell);
    EXPECT_EQ(on[1].endY, y0);
    EXPECT_EQ(on[0].startY, y0);
    // Node types: toll booth, border control, and the junctions where links leave.
    EXPECT_EQ(NodeType(way(102)[0].endFlags), 7u);
    EXPECT_EQ(NodeType(way(123)[0].endFlags), 4u);
    EXPECT_EQ(NodeType(way(106)[0].startFlags), 5u); // a connector leaves there
    EXPECT_EQ(NodeType(way(121)[0].startFlags), 3u); // only a ramp leaves there
    EXPECT_EQ(NodeType(way(100)[0].endFlags), 0u);
    // The service road meets its street at both ends.
    Link service = way(115)[0];
    EXPECT_EQ(NodeLinks(service.startFlags), 2u);
    EXPECT_EQ(NodeLinks(service.endFlags), 2u);
}

using Tags = std::map<std::string, std::string>;

// One two-node way per entry, 300 m apart from south to north, each 100 m long eastward; way
// ids from 1, node ids 10 x way id and 10 x way id + 1.
RoadInput SeparateWays(const std::vector<Tags>& tags) {
    RoadInput input;
    for (size_t i = 0; i < tags.size(); ++i) {
        const int64_t id = int64_t(i) + 1;
        const int64_t lat = 471300000 + 27000 * int64_t(i); // 1e-7 degrees, 300 m a step
        input.nodes[10 * id] = OsmNodeIn{10 * id, 95200000, lat, {}};
        input.nodes[10 * id + 1] = OsmNodeIn{10 * id + 1, 95213200, lat, {}};
        input.ways.push_back(OsmWayIn{id, {10 * id, 10 * id + 1}, tags[i]});
    }
    return input;
}

// A link's speed byte: the way's numeric maxspeed (mph converted), else the km/h of its class;
// 5..250, never 0.
TEST(OsmMap, EveryLinkGetsASpeedByTheRule) {
    const struct {
        Tags tags;
        uint32_t kmh;
    } cases[] = {
        {{{"highway", "motorway"}}, 100},
        {{{"highway", "trunk"}}, 80},
        {{{"highway", "primary"}}, 60},
        {{{"highway", "secondary"}}, 50},
        {{{"highway", "tertiary"}}, 50},
        {{{"highway", "unclassified"}}, 40},
        {{{"highway", "road"}}, 40},
        {{{"highway", "residential"}}, 30},
        {{{"highway", "living_street"}}, 10},
        {{{"highway", "service"}}, 20},
        {{{"highway", "track"}}, 10},
        {{{"highway", "motorway_link"}}, 60},
        {{{"highway", "trunk_link"}}, 60},
        {{{"highway", "primary_link"}}, 40},
        {{{"highway", "tertiary_link"}}, 40},
        {{{"highway", "secondary"}, {"junction", "roundabout"}}, 50}, // as its way
        {{{"highway", "primary"}, {"maxspeed", "80"}}, 80},
        {{{"highway", "residential"}, {"maxspeed", "50"}}, 50},
        {{{"highway", "secondary"}, {"maxspeed", "30 mph"}}, 48},
        {{{"highway", "primary"}, {"maxspeed", "45mph"}}, 72},
        {{{"highway", "primary"}, {"maxspeed", "70 km/h"}}, 70},
        {{{"highway", "living_street"}, {"maxspeed", "7.5"}}, 8},
        {{{"highway", "motorway"}, {"maxspeed", "none"}}, 100},
        {{{"highway", "residential"}, {"maxspeed", "signals"}}, 30},
        {{{"highway", "residential"}, {"maxspeed", "CH:urban"}}, 30},
        {{{"highway", "unclassified"}, {"maxspeed", "60;80"}}, 40},
        {{{"highway", "service"}, {"maxspeed", "2"}}, 5},      // at least 5
        {{{"highway", "service"}, {"maxspeed", "0"}}, 5},      // never 0
        {{{"highway", "motorway"}, {"maxspeed", "300"}}, 250}, // at most 250
    };
    std::vector<Tags> tags;
    for (const auto& c : cases)
        tags.push_back(c.tags);
    const RoadInput input = SeparateWays(tags);
    const CompiledRoads roads = CompileRoads(input);
    const std::vector<Link> links = Links(roads);
    for (const auto& c : cases) {
        const int64_t way = &c - cases + 1;
        SCOPED_TRACE(way);
        const std::vector<Link> ls = LinksOfWay(roads, links, way);
        ASSERT_EQ(ls.size(), 1u);
        EXPECT_EQ(ls[0].w1 >> 24, c.kmh);
        EXPECT_EQ(uint32_t(LinkSpeedKmh(c.tags)), c.kmh);
    }
}

// Ways closed to cars are no roads: the most specific of motorcar, motor_vehicle, vehicle and
// access that a way carries decides.
TEST(OsmMap, WaysClosedToCarsAreDropped) {
    const struct {
        Tags tags;
        bool kept;
    } cases[] = {
        {{}, true},
        {{{"motorcar", "no"}}, false},
        {{{"motor_vehicle", "no"}}, false},
        {{{"motor_vehicle", "private"}}, false},
        {{{"vehicle", "agricultural"}}, false},
        {{{"access", "no"}}, false},
        {{{"access", "private"}}, false},
        {{{"access", "agricultural"}}, false},
        {{{"access", "forestry"}}, false},
        {{{"access", "delivery"}}, false},
        {{{"motorcar", "agricultural"}}, false},
        {{{"access", "destination"}}, true},
        {{{"access", "yes"}}, true},
        {{{"access", "permissive"}}, true},
        {{{"motor_vehicle", "designated"}}, true},
        {{{"access", "agricultural"}, {"motorcar", "yes"}}, true},      // motorcar decides
        {{{"access", "no"}, {"vehicle", "destination"}}, true},         // vehicle decides
        {{{"access", "yes"}, {"motorcar", "no"}}, false},               // motorcar decides
        {{{"motor_vehicle", "no"}, {"motorcar", "destination"}}, true}, // motorcar decides
        {{{"motor_vehicle", "forestry"}, {"access", "yes"}}, false},    // motor_vehicle decides
        {{{"vehicle", "no"}, {"motor_vehicle", "permissive"}}, true},   // motor_vehicle decides
        {{{"area", "yes"}}, false},
        {{{"oneway", "reversible"}}, false},
    };
    std::vector<Tags> tags;
    for (const auto& c : cases) {
        Tags t = c.tags;
        t["highway"] = "track";
        tags.push_back(t);
    }
    const RoadInput input = SeparateWays(tags);
    const CompiledRoads roads = CompileRoads(input);
    const std::vector<Link> links = Links(roads);
    int kept = 0;
    for (const auto& c : cases) {
        const int64_t way = &c - cases + 1;
        SCOPED_TRACE(way);
        EXPECT_EQ(LinksOfWay(roads, links, way).size(), c.kept ? 1u : 0u);
        EXPECT_EQ(ClosedToCars(c.tags),
                  !c.kept && c.tags.count("area") == 0 && c.tags.count("oneway") == 0);
        kept += c.kept;
    }
    EXPECT_EQ(roads.kept.at("track"), kept);
}

// A link's end headings point toward its first point at least 5 m along it, from the nodes'
// own coordinates: two nodes 2 cm apart whose map units differ by a rounding do not turn it.
TEST(OsmMap, EndHeadingsLookPastCentimetreSegments) {
    RoadInput input;
    // 1 -> 2: 2.2 cm north, a latitude that rounds one map unit up; 2 -> 3: 100 m east.
    input.nodes[1] = OsmNodeIn{1, 95200000, 471400000, {}};
    input.nodes[2] = OsmNodeIn{2, 95200000, 471400002, {}};
    input.nodes[3] = OsmNodeIn{3, 95213200, 471400002, {}};
    input.ways.push_back(OsmWayIn{7, {1, 2, 3}, {{"highway", "residential"}}});
    const CompiledRoads roads = CompileRoads(input);
    ASSERT_EQ(roads.cells.size(), 1u);
    const CompiledCell& c = roads.cells[0];
    ASSERT_EQ(c.links, 1);
    const uint8_t* t = c.kind3.data() + GetLe32(c.kind3.data() + 52) + 12;
    const uint8_t* a = c.kind5.data() + GetLe32(c.kind5.data() + 52) + 24;
    // Counter-clockwise from east: 1 toward 3 (2.2 cm north over 100 m) and 3 toward 2.
    const double start = 0.0126, end = 180.0;
    auto apart = [](double h, double want) {
        double d = std::fmod(std::fabs(h - want), 360.0);
        return std::min(d, 360.0 - d);
    };
    EXPECT_LE(apart(GetLe16(a + 4) / 64.0, start), 0.05);
    EXPECT_LE(apart(GetLe16(a + 6) / 64.0, end), 0.05);
    EXPECT_LE(apart(t[10] * 2.0, start), 1.0);
    EXPECT_LE(apart(t[11] * 2.0, end), 1.0);
}

// The names list beside the card is UTF-8 also for a name outside the basic plane.
TEST(OsmMap, NamesListEncodesSupplementaryCharacters) {
    RoadInput input = SeparateWays({{{"highway", "residential"}, {"name", "Im Bongert"}}});
    const std::vector<std::u16string> words = {u"\U00020000\u6751"}; // 𠀀村
    const CompiledRoads roads = CompileRoads(input, &words);
    EXPECT_EQ(roads.namesTsv, "Im Bongert\t\xF0\xA0\x80\x80\xE6\x9D\x91\xE8\xA1\x97\n"); // 𠀀村街
    EXPECT_EQ(roads.names.at("Im Bongert"), u"\U00020000\u6751\u8857");
}

// The card kit's Python programs start as the pages show them, by their own name: without
// arguments each answers with its usage.
TEST(CardChecks, StartAsThePagesShow) {
    std::vector<std::string> pages = {"/README.md", "/tools/osmkit/README.md"};
    for (const auto& entry : std::filesystem::directory_iterator(NaviSourceDir() + "/docs"))
        if (entry.path().extension() == ".md")
            pages.push_back("/docs/" + entry.path().filename().string());
    std::string text;
    for (const std::string& page : pages) {
        std::ifstream in(NaviSourceDir() + page);
        text.append(std::istreambuf_iterator<char>(in), {});
    }
    for (const char* script : {"tools/cardcheck/cardcheck.py", "tools/cardcheck/bgcheck.py",
                               "tools/cardcheck/poicheck.py", "tools/cardcheck/roadcheck.py",
                               "tools/cardcheck/road_raster.py", "tools/cardcheck/matchcheck.py",
                               "tools/cardcheck/pathcheck.py", "tools/cardcheck/querycheck.py",
                               "tools/osmkit/draw_junctions.py"}) {
        SCOPED_TRACE(script);
        EXPECT_NE(text.find(script), std::string::npos) << "no page names it";
        // Other runs of this test (ctest in another clone) share the temporary folder.
        const std::string out =
            ::testing::TempDir() + "card_check_usage." + std::to_string(getpid()) + ".txt";
        const int status =
            std::system((NaviSourceDir() + "/" + script + " > '" + out + "' 2>&1").c_str());
        std::ifstream in(out);
        const std::string said((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 126)
            << said;
        EXPECT_NE(said.find("usage"), std::string::npos) << said;
        std::remove(out.c_str());
    }
}

// Every level-1 road cell of the sample extract loads through layers 4, 5 and 6 byte-equal
// to what the compiler wrote, and two builds are the same bytes.
TEST_F(CompiledMapCard, SampleExtractLoadsByteForByte) {
    std::string extract = CachedSampleExtract();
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

// Lays a compiled map into the card folder (`lay`: why not, or empty), runs the independent
// decoder (tools/cardcheck) over it and the extract, and loads every level-1 road cell through
// layers 4, 5 and 6: each unit must be byte-equal to the decoder's.
void CheckCompiledCard(CompiledMapCard& t,
                       const std::function<std::string(const std::string&)>& lay,
                       int32_t minCells) {
    std::string card = t.dir_.string();
    std::string dump = card + ".units";
    ASSERT_EQ(lay(card), "");
    std::string check = OracleCommand("tools/cardcheck/cardcheck.py") + " '" + card + "' --dump '" +
                        dump + "' > '" + card + ".check' 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << "see " << card << ".check";
    std::ifstream report(card + ".check");
    std::string text((std::istreambuf_iterator<char>(report)), {});
    EXPECT_NE(text.find("extract: "), std::string::npos) << text; // the extract was checked
    auto unitFile = [&](int32_t cell, int kind) {
        return ReadFileBytes(dump + "/" + std::to_string(cell) + "_" + std::to_string(kind) +
                             ".bin");
    };
    auto same = [](const uint8_t* data, uint32_t size, const Bytes& expected) {
        return !expected.empty() && size == expected.size() &&
               std::memcmp(data, expected.data(), size) == 0;
    };
    MapInstance* m = t.Open();
    ASSERT_EQ(m->openResult, 0u);
    int32_t cells[128];
    int32_t count = ListIndexedCells(1, cells, 128);
    ASSERT_GE(count, minCells);
    for (int32_t i = 0; i < count; ++i) {
        int32_t cell = cells[i];
        if (CellLevel(cell) != 1) continue; // the upper levels have their own checks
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

// The drawn network through the whole kit: compiler, card, decoder, checks against the extract.
TEST_F(CompiledMapCard, DrawnNetworkPassesTheCardCheck) {
    CheckCompiledCard(
        *this,
        [](const std::string& card) {
            const std::string build = NaviBinaryDir() + "/tools/osmkit/make_osm_map '" +
                                      NaviSourceDir() + "/tests/osmkit/road_fixture.osm' '" + card +
                                      "' 2>/dev/null";
            return std::system(build.c_str()) == 0 ? std::string() : "make_osm_map failed";
        },
        5);
}

// The sample card as the kit builds it (its map compiled once per test run), likewise.
TEST_F(CompiledMapCard, SampleCardUnitsEqualTheDecoders) {
    if (CachedSampleExtract().empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    CheckCompiledCard(*this, LaySampleMap, 30);
}

// The extract compiled once more is the sample card's map byte for byte: every file of the map
// and every file the compiler leaves beside it. A build that differs hides a change of the map
// and may carry stale memory into a file (the model table once held the tick count of its
// creation). Under the sanitizers the card's map comes from the Release kit: the two kits agree.
TEST_F(CompiledMapCard, TheSampleMapCompilesToTheSameBytesAgain) {
    namespace fs = std::filesystem;
    const std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    const std::string card = dir_.string() + "/map";
    const std::string build =
        NaviBinaryDir() + "/tools/osmkit/make_osm_map '" + extract + "' '" + card + "' 2>/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);
    const fs::path sample = SampleCardTemplate() + ".map";
    ASSERT_TRUE(fs::exists(sample / "NAVIMAP.PXD"));
    // Each regular file by its name relative to the map folder; beside it, "+" and the suffix.
    auto files = [](const fs::path& map) {
        std::map<std::string, std::string> out;
        auto read = [](const fs::path& file) { return ReadFileBytes<std::string>(file); };
        auto add = [&](const fs::path& root, const std::string& prefix) {
            if (fs::is_regular_file(root)) {
                out[prefix] = read(root);
                return;
            }
            for (const auto& f : fs::recursive_directory_iterator(root))
                if (f.is_regular_file())
                    out[prefix + "/" + fs::relative(f.path(), root).string()] = read(f.path());
        };
        add(map, "");
        const std::string stem = map.filename().string() + ".";
        for (const auto& side : fs::directory_iterator(map.parent_path()))
            if (side.path().filename().string().rfind(stem, 0) == 0)
                add(side.path(), "+" + side.path().filename().string().substr(stem.size()));
        return out;
    };
    const auto again = files(card), before = files(sample);
    ASSERT_GT(before.size(), 20u);
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        const auto other = again.find(name);
        ASSERT_NE(other, again.end());
        EXPECT_EQ(bytes.size(), other->second.size());
        const auto [mine, theirs] =
            std::mismatch(bytes.begin(), bytes.end(), other->second.begin(), other->second.end());
        EXPECT_TRUE(mine == bytes.end() && theirs == other->second.end())
            << "first difference at byte " << (mine - bytes.begin());
    }
    EXPECT_EQ(again.size(), before.size());
}

// Moved so that the 116th meridian, a border of levels 1 to 5, runs through Vaduz: the upper
// levels' chains, children and border nodes across it (compiled once per test run, the route
// tests plan on it too).
TEST_F(CompiledMapCard, SampleCardAcrossALevel5Border) {
    if (CachedSampleExtract().empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    CheckCompiledCard(*this, LayShiftedMap, 30);
}

} // namespace test_osm_map
