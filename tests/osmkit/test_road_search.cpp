// Nearest-road searches, road walks and road attributes on the kit-compiled drawn network.
#include "tests/osmkit/road_network_fixture.h"

#include "mapdb/corridor.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_store.h"
#include "tests/build_paths.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include <cmath>
#include <fstream>

namespace test_road_search {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using RoadSearchCard = MapCardTest;

using Key = std::pair<int32_t, int32_t>;

Key KeyOf(const LinkRef& r) {
    return {int32_t(r.cell), int32_t(r.link)};
}

// Map units of an unmoved OpenStreetMap position, as the kit places it.
int32_t X(double lon) {
    return MapUnitsFromE7(std::llround(lon * 1e7) + LONGITUDE_MOVE_E7);
}
int32_t Y(double lat) {
    return MapUnitsFromE7(std::llround(lat * 1e7));
}
// Degrees of latitude for metres northwards.
double North(double metres) {
    return metres / 111195.0;
}

TEST(RoadSearchSupport, HeadingsListsAndBranchNumbers) {
    struct {
        int32_t a, b, mean;
    } headings[] = {
        {350, 10, 0},  {10, 350, 0},
        {90, 91, 90},  {91, 90, 90}, // -1/2 rounds towards minus infinity
        {0, 180, 270},               // d = 180 normalises to -180
    };
    for (const auto& h : headings)
        EXPECT_EQ(MeanHeading(h.a, h.b), h.mean) << h.a << " " << h.b;
    struct {
        const char16_t* text;
        int32_t branch;
    } branches[] = {{u"BranchNo=[A12]", 12},
                    {u"RouteNo=[8];BranchNo=[]", 0},
                    {u"RouteNo=[8]", -1},
                    {nullptr, -1}};
    for (const auto& b : branches)
        EXPECT_EQ(GetBranchNumber(b.text), b.branch);
    LinkRef list[2];
    int32_t count = -3;
    EXPECT_EQ(AppendLinkRef(2, list, &count, 7, 1, 1), 1);
    EXPECT_EQ(AppendLinkRef(2, list, &count, 7, 2, 0), 1);
    EXPECT_EQ(AppendLinkRef(2, list, &count, 7, 3, 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[0].code, LINK_CODE_UNKNOWN);
    LinkRef other[1] = {{2, 1, 0, 7}};
    EXPECT_EQ(LinkListsShareLink(list, 2, other, 1), 1);
    other[0].cell = 8;
    EXPECT_EQ(LinkListsShareLink(list, 2, other, 1), 0);
    NearbyObject objects[3]{};
    objects[0].distanceM = 10;
    objects[1].distanceM = 20;
    objects[2].distanceM = 20;
    EXPECT_EQ(InsertPositionByDistance(5, objects, 3), 0);
    EXPECT_EQ(InsertPositionByDistance(15, objects, 3), 1);
    EXPECT_EQ(InsertPositionByDistance(30, objects, 3), 3);
}

TEST_F(RoadNetworkTest, NamesAndRouteNumbers) {
    Build();
    auto primary = LinksOfWay(200);
    const std::u16string name = roads_.names.at("Landstrasse");
    EXPECT_EQ(name.size(), 4u);
    EXPECT_EQ(name.substr(2), u"大街");
    EXPECT_EQ(roads_.names.at("Kirchgasse").substr(2), u"街");
    struct {
        int32_t bytes;
        size_t units;
    } sizes[] = {{40, 4}, {10, 4}, {8, 3}, {2, 0}};
    for (const auto& c : sizes) {
        char16_t dest[20];
        std::fill(std::begin(dest), std::end(dest), u'#');
        ASSERT_EQ(GetLinkName(primary[2].first, primary[2].second, dest, c.bytes), 0);
        EXPECT_EQ(std::u16string(dest), name.substr(0, c.units)) << c.bytes;
    }
    char16_t dest[20];
    EXPECT_EQ(GetLinkName(primary[0].first, LinksOfWay(202)[0].second, dest, 40),
              MAPDB_DATA_ABSENT); // the bridge has no name
    EXPECT_EQ(GetLinkName(primary[0].first, 999, dest, 40), MAPDB_BAD_ARGUMENT);
    // Ref 28 on a primary road is "RouteNo=[S228]": eight bytes of UTF-16.
    struct {
        int32_t capacity, bytes;
    } numbers[] = {{9, 8}, {8, 6}};
    for (const auto& c : numbers) {
        char number[10] = {};
        int32_t size = c.capacity;
        ASSERT_EQ(GetRoadNumber(primary[0].first, primary[0].second, number, &size), 0);
        EXPECT_EQ(size, c.bytes);
        EXPECT_EQ(number[0], 'S');
        EXPECT_EQ(number[2], '2');
        EXPECT_EQ(number[6], c.bytes == 8 ? '8' : 0);
    }
    int32_t size = 8;
    char number[8];
    auto side = LinksOfWay(201);
    EXPECT_EQ(GetRoadNumber(side[0].first, side[0].second, number, &size), MAPDB_DATA_ABSENT);
    EXPECT_EQ(GetLinkBranchNumber(primary[0].first, primary[0].second), -1);
}

// The bridge has structure bits set: 20 m away it is only a secondary hit (quality 1), 8 m
// away an ordinary one.
TEST_F(RoadNetworkTest, NearestLinkQualityAndSnapping) {
    Build();
    auto bridge = LinksOfWay(202);
    struct {
        double metres;
        int32_t quality;
    } cases[] = {{20, 1}, {8, 0}};
    for (const auto& c : cases) {
        int32_t link, cell, quality;
        ASSERT_EQ(FindNearestLink(1, X(9.5075), Y(47.135 + North(c.metres)), 5000, &link, &cell,
                                  &quality),
                  0)
            << c.metres;
        EXPECT_EQ(Key(cell, link), bridge[0]);
        EXPECT_EQ(quality, c.quality) << c.metres;
    }
    int32_t link, cell, quality;
    EXPECT_EQ(FindNearestLink(1, X(9.5075), Y(47.135), -1, &link, &cell, &quality),
              MAPDB_BAD_ARGUMENT);
    // Nothing within 5,000 units of a point in the fields: 1, outputs -1.
    EXPECT_EQ(FindNearestLink(1, X(9.5075), Y(47.1250), 5000, &link, &cell, &quality), 1);
    EXPECT_EQ(link, -1);
    // Snapping a point 5 m off the primary road, with the planner's radius.
    auto primary = LinksOfWay(200);
    int16_t snapped = 0;
    ASSERT_EQ(SnapPointToLink(1, X(9.525), Y(47.14 + North(5)), 175000, &snapped, &cell), 0);
    EXPECT_EQ(Key(cell, snapped), primary[0]);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

TEST_F(RoadNetworkTest, NamedWalksFollowTheStreet) {
    Build();
    auto primary = LinksOfWay(200);
    const std::u16string name = roads_.names.at("Landstrasse");
    int32_t link, cell;
    uint16_t start, end;
    EXPECT_EQ(
        FindNamedRoadNear(1, X(9.525), Y(47.14), 30001, name.c_str(), &link, &cell, &start, &end),
        MAPDB_BAD_ARGUMENT);
    ASSERT_EQ(
        FindNamedRoadNear(1, X(9.525), Y(47.1405), 100, name.c_str(), &link, &cell, &start, &end),
        0);
    EXPECT_EQ(Key(cell, link), primary[0]);
    // From the middle of the street through the T junction and across the border: the whole
    // street from its backward end to its forward end.
    LinkRef out[16];
    int32_t count = 16;
    int32_t x0, y0, x1, y1;
    CellRect(CellIdAtPoint(2, X(9.53), Y(47.14)), &x0, &y0, &x1, &y1);
    ASSERT_EQ(
        TraceNamedRoad(X(9.535), Y(47.14), name.c_str(), x0, y0, x1 + 400000, y1, &count, out), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(KeyOf(out[0]), primary[2]);
    EXPECT_EQ(KeyOf(out[1]), primary[1]);
    EXPECT_EQ(KeyOf(out[2]), primary[0]);
    // The ring road: the walk stops where it meets its own list.
    const std::u16string ring = roads_.names.at("Ringweg");
    auto ringLinks = LinksOfWay(206);
    ASSERT_EQ(ringLinks.size(), 2u);
    count = 16;
    ASSERT_EQ(TraceNamedRoad(X(9.5175), Y(47.13), ring.c_str(), x0, y0, x1, y1, &count, out), 0);
    ASSERT_EQ(count, 2);
    EXPECT_NE(KeyOf(out[0]), KeyOf(out[1]));
    count = 16;
    EXPECT_EQ(TraceNamedRoad(X(9.5175), Y(47.13), u"", x0, y0, x1, y1, &count, out),
              MAPDB_BAD_ARGUMENT);
    // No road of that name within 3,200 m of a point far east of the network.
    count = 16;
    EXPECT_EQ(TraceNamedRoad(X(9.62), Y(47.14), ring.c_str(), x0, y0, x1, y1, &count, out), 1);
}

TEST_F(RoadNetworkTest, StraightWalksAndTheRoundabout) {
    Build();
    // From the unnamed west side road straight on to the named street beyond it.
    auto west = LinksOfWay(204);
    int32_t startNode = 0;
    {
        CellUnitView v;
        ASSERT_EQ(OpenRoadView(west[0].first, 6, &v), 0);
        RoadUnits u;
        ReadRoadUnits(&v, &u);
        LinkAttrInfo a;
        ASSERT_TRUE(ReadLinkAttr(u, west[0].second, &a));
        startNode = a.startNode; // node 24
        ReleaseCellUnit(&v);
    }
    LinkRef out[8];
    int32_t count = 8, nameBytes = 64;
    char16_t name[32];
    EXPECT_EQ(WalkStraightToNamedLink(west[0].first, west[0].second, startNode, 0, 1000, &count,
                                      out, &nameBytes, name),
              1);
    EXPECT_EQ(std::u16string(name, size_t(nameBytes / 2)), roads_.names.at("Westweg"));
    EXPECT_EQ(KeyOf(out[0]), LinksOfWay(207)[0]);
    count = 0;
    EXPECT_EQ(WalkStraightToNamedLink(west[0].first, west[0].second, startNode, 0, 1000, &count,
                                      out, &nameBytes, name),
              MAPDB_BAD_ARGUMENT);
    // Around the roundabout: its two pieces, each with its side road.
    SideRoadRecord roads[8];
    count = 8;
    ASSERT_EQ(ListSideRoadsAlongKind10(X(9.546), Y(47.143), 1000, &count, roads), 0);
    ASSERT_EQ(count, 2);
    std::set<Key> ring{LinksOfWay(203)[0], LinksOfWay(203)[1]};
    std::set<Key> sides;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(ring.count({int32_t(roads[i].cell), roads[i].link}));
        sides.insert({int32_t(roads[i].sideCell), roads[i].sideLink});
        EXPECT_EQ(roads[i].ordinal, i + 1);
    }
    EXPECT_EQ(sides, (std::set<Key>{west[0], LinksOfWay(205)[0]}));
}

// The corridor of the primary road's three links, across the level-1 border.
TEST_F(RoadNetworkTest, LinkCorridorHoldsTheRoad) {
    Build();
    auto primary = LinksOfWay(200);
    LinkRef list[3];
    for (int32_t i = 0; i < 3; ++i)
        list[i] =
            LinkRef{uint16_t(primary[size_t(i)].second), 0, 0, uint32_t(primary[size_t(i)].first)};
    GeoPoint ring[64];
    int32_t count = 64;
    ASSERT_EQ(BuildLinkCorridor(list, 3, 80, &count, ring), 0);
    ASSERT_GE(count, 6);
    std::vector<GeoPoint> closed(ring, ring + count);
    closed.push_back(ring[0]);
    for (double lon : {9.5201, 9.525, 9.53, 9.535, 9.5399})
        EXPECT_NE(PointInPolygon(X(lon), Y(47.14), count + 1, closed.data()), 0) << lon;
    EXPECT_EQ(PointInPolygon(X(9.525), Y(47.14 + North(200)), count + 1, closed.data()), 0);
    count = 3;
    EXPECT_EQ(BuildLinkCorridor(list, 3, 80, &count, ring), MAPDB_OUT_OF_MEMORY);
    count = 64;
    EXPECT_EQ(BuildLinkCorridor(list, 3, 0, &count, ring), MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(BuildLinkCorridor(list, 0, 80, &count, ring), MAPDB_DATA_ABSENT);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// Five cameras 10, 20, 30, 40 and 50 m east of the query point (written 50, 10, 40, 30, 20).
TEST_F(RoadNetworkTest, ObjectsAroundInDistanceOrder) {
    Build();
    EXPECT_EQ(roads_.cameras, 5);
    NearbyObject out[8];
    ASSERT_EQ(CollectObjectsAround(X(9.525), Y(47.14005), 100, out, 3), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].distanceM, 10 * (i + 1), 1) << i;
        EXPECT_EQ(out[i].kind, 2u);
        EXPECT_EQ(out[i].heading, -1);
        EXPECT_EQ(out[i].value, 50); // the road's limit
    }
    ASSERT_EQ(CollectObjectsAround(X(9.525), Y(47.14005), 100, out, 8), 5);
    EXPECT_EQ(out[4].value, 60); // its own limit
    EXPECT_EQ(CollectObjectsAround(X(9.525), Y(47.14005), 25, out, 8), 2);
    EXPECT_EQ(CollectObjectsAround(X(9.525), Y(47.14005), 100, out, 0), 0);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// Metres from a point to a link's shape.
double MetresToLink(int32_t x, int32_t y, int32_t cell, int32_t link) {
    GeoPoint pts[1100];
    int32_t n = 1100;
    GetLinkShapePoints(cell, link, &n, pts);
    double mx, my, best = 1e18;
    MetresPerUnit(x, y, &mx, &my);
    for (int32_t i = 0; i + 1 < n; ++i)
        best =
            std::min(best, PointSegmentDistanceD(0, 0, (pts[i].x - x) * mx, (pts[i].y - y) * my,
                                                 (pts[i + 1].x - x) * mx, (pts[i + 1].y - y) * my));
    return best;
}

// The sample extract as the kit compiles it: Vaduz snaps to its nearest road, a border node
// lists the links of both cells, and every camera is found where it stands.
TEST_F(RoadNetworkTest, SampleCardRoadQueries) {
    std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    std::vector<std::u16string> words;
    std::string error;
    ASSERT_TRUE(LoadPlaceWords(JIEBA_DICTIONARY, &words, &error)) << error;
    EXPECT_GT(words.size(), 5000u);
    RoadInput input;
    ASSERT_TRUE(ReadOsmFile(extract, &input, &error)) << error;
    roads_ = CompileRoads(input, &words);
    EXPECT_EQ(roads_.cameras, 7);
    EXPECT_GT(roads_.names.size(), 100u);
    BuildFrom(roads_);

    int16_t link = 0;
    int32_t cell = 0;
    ASSERT_EQ(SnapPointToLink(1, kVaduzX, kVaduzY, 175000, &link, &cell), 0);
    double snapped = MetresToLink(kVaduzX, kVaduzY, cell, link);
    // No link of the cells around is nearer.
    LinkRef near[256];
    int32_t count = 0;
    FindLinksNearPoint(kVaduzX, kVaduzY, 20000, 256, &count, near);
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_GE(MetresToLink(kVaduzX, kVaduzY, int32_t(near[i].cell), near[i].link) + 0.5,
                  snapped);

    // Every border node: its own entries, then those of its twin with the twin's cell id.
    int32_t borderNodes = 0;
    for (const CompiledCell& c : roads_.cells) {
        CellUnitView v;
        ASSERT_EQ(OpenRoadView(c.id, 4, &v), 0);
        RoadUnits u;
        ReadRoadUnits(&v, &u);
        std::vector<std::pair<int32_t, int32_t>> borders; // node, own entry count
        for (int32_t n = 1; n <= u.nodeCount; ++n) {
            RoadNodeInfo info;
            if (ReadRoadNode(u, n, &info) && info.border) borders.push_back({n, info.entryCount});
        }
        ReleaseCellUnit(&v);
        for (auto [node, own] : borders) {
            LinkRef out[64];
            int32_t got = 0;
            ASSERT_EQ(GetLinksAtNode(c.id, node, 64, &got, out), 0);
            ASSERT_GT(got, own);
            EXPECT_EQ(int32_t(out[0].cell), c.id);
            EXPECT_NE(int32_t(out[got - 1].cell), c.id);
            ++borderNodes;
        }
    }
    EXPECT_GT(borderNodes, 20);

    // Each camera first at its own place; around Vaduz all seven, nearest first.
    std::istringstream in(roads_.manifest);
    std::string line;
    int32_t cameras = 0;
    while (std::getline(in, line)) {
        if (line.find("\"camera\"") == std::string::npos) continue;
        int32_t x = std::atoi(line.c_str() + line.find("\"x\":") + 4);
        int32_t y = std::atoi(line.c_str() + line.find("\"y\":") + 4);
        NearbyObject o[2];
        ASSERT_GE(CollectObjectsAround(x, y, 100, o, 2), 1);
        EXPECT_LE(o[0].distanceM, 1);
        EXPECT_TRUE(o[0].x == x && o[0].y == y);
        ++cameras;
    }
    EXPECT_EQ(cameras, 7);
    NearbyObject all[10];
    ASSERT_EQ(CollectObjectsAround(kVaduzX, kVaduzY, 10000, all, 10), 7);
    for (int32_t i = 1; i < 7; ++i)
        EXPECT_LE(all[i - 1].distanceM, all[i].distanceM);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// The sample card's roads against the moved extract with shapely as the reference: snapping
// seeded points near public ways, and the side of points beside them; and the screens' road and
// place queries against cardcheck's decoder.
TEST_F(RoadSearchCard, SampleCardRoadsAgreeWithShapely) {
    std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    if (!PythonHas("shapely")) GTEST_SKIP() << "no python3-shapely";
    std::string card = dir_.string();
    ASSERT_EQ(LaySampleMap(card), "");
    std::string check = OracleCommand("tools/cardcheck/roadcheck.py") + " '" + card + "' " +
                        NaviBinaryDir() + "/tools/roadprobe/road_probe > '" + card +
                        ".roadcheck' 2>&1";
    int rc = std::system(check.c_str());
    EXPECT_EQ(rc, 0) << "see " << card << ".roadcheck";
    if (rc == 0) std::filesystem::remove(card + ".roadcheck");
    // The screens' road and place queries against the decoder's lines and named points.
    check = OracleCommand("tools/cardcheck/querycheck.py") + " '" + card + "' " + NaviBinaryDir() +
            "/tools/queryprobe/query_probe > '" + card + ".querycheck' 2>&1";
    rc = std::system(check.c_str());
    EXPECT_EQ(rc, 0) << "see " << card << ".querycheck";
    if (rc == 0) std::filesystem::remove(card + ".querycheck");
    for (const char* extra : {".manifest.jsonl", ".moved.osm.pbf", ".names.tsv"})
        std::filesystem::remove(card + extra);
}

} // namespace test_road_search
