// Road records and topology queries on the kit-compiled drawn network.
#include "tests/osmkit/road_network_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_store.h"

#include <climits>
#include <set>

namespace test_road_topology {

using Key = std::pair<int32_t, int32_t>;

Key KeyOf(const LinkRef& r) {
    return {int32_t(r.cell), int32_t(r.link)};
}

// The end node of a link, read from its unit.
int32_t EndNode(int32_t cell, int32_t link, bool atEnd) {
    CellUnitView v;
    if (OpenRoadView(cell, 6, &v) != 0) return 0;
    RoadUnits u;
    ReadRoadUnits(&v, &u);
    LinkAttrInfo a{};
    ReadLinkAttr(u, link, &a);
    ReleaseCellUnit(&v);
    return atEnd ? a.endNode : a.startNode;
}

struct Wanted {
    std::set<Key> links;
};

int32_t TakeWanted(const CellUnitView* view, const uint8_t*, const uint8_t* candidate,
                   const uint8_t*, void* context) {
    const Wanted* w = static_cast<const Wanted*>(context);
    return w->links.count({view->cell, GetLeI16(candidate)}) ? 1 : 0;
}

int32_t RefuseAll(const CellUnitView*, const uint8_t*, const uint8_t*, const uint8_t*, void*) {
    return 0;
}

TEST(RoadRecords, LevelMasksAndRecordSizes) {
    EXPECT_EQ(ExpandLevelAttribute(0x81), 0x3007u);
    EXPECT_EQ(PackLevelMask(0x3007), 1u); // mask bits above 7 are ignored
    EXPECT_EQ(PackLevelMask(0xF8), 0x3Eu);
    struct {
        int32_t layer, itemKind, size;
    } cases[] = {{4, 6, 16},  {4, 5, 0},   {6, 6, 0},    {6, 5, 24},
                 {12, 5, 24}, {9, 10, 16}, {13, 12, 24}, {3, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoadRecordSize(c.layer, c.itemKind, nullptr), c.size)
            << c.layer << "/" << c.itemKind;
}

// The primary road crosses the level-1 border: at the border node the links of both cells.
TEST_F(RoadNetworkTest, LinksAtABorderNodeComeFromBothCells) {
    Build();
    auto primary = LinksOfWay(200);
    ASSERT_EQ(primary.size(), 3u); // 1-2, 2-border, border-3
    int32_t west = primary[1].first, east = primary[2].first;
    ASSERT_NE(west, east);
    int32_t border = EndNode(west, primary[1].second, true);
    LinkRef out[8];
    int32_t count = 0;
    ASSERT_EQ(GetLinksAtNode(west, border, 8, &count, out), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(KeyOf(out[0]), primary[1]);
    EXPECT_EQ(KeyOf(out[1]), primary[2]); // with the neighbour's cell id
    // The T junction at node 2: the primary's two links and the side street.
    int32_t junction = EndNode(west, primary[0].second, true);
    ASSERT_EQ(GetLinksAtNode(west, junction, 8, &count, out), 0);
    std::set<Key> at;
    for (int32_t i = 0; i < count; ++i)
        at.insert(KeyOf(out[i]));
    EXPECT_EQ(at, (std::set<Key>{primary[0], primary[1], LinksOfWay(201)[0]}));
    EXPECT_EQ(GetLinksAtNode(west, 0, 8, &count, out), MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(GetLinksAtNode(west, 999, 8, &count, out), MAPDB_BAD_ARGUMENT);
    int32_t nextCell = 0;
    uint16_t nextNode = 0;
    CellUnitView v;
    ASSERT_EQ(OpenRoadView(west, 4, &v), 0);
    RoadUnits u;
    ReadRoadUnits(&v, &u);
    RoadNodeInfo n;
    ASSERT_TRUE(ReadRoadNode(u, border, &n));
    ReleaseCellUnit(&v);
    EXPECT_EQ(n.side, 1); // east
    ASSERT_EQ(GetBorderContinuation(west, n.side, border, &nextCell, &nextNode), 0);
    EXPECT_EQ(nextCell, east);
    EXPECT_EQ(nextNode, EndNode(east, primary[2].second, false));
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

TEST_F(RoadNetworkTest, TraceCrossesTheBorder) {
    Build();
    auto primary = LinksOfWay(200);
    int32_t west = primary[0].first;
    Wanted w{{primary[1], primary[2]}};
    LinkRef out[8];
    int32_t count = -1;
    int32_t junction = EndNode(west, primary[0].second, true);
    ASSERT_EQ(TraceLinks(west, primary[0].second, junction, TakeWanted, 8, &count, out, &w), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(KeyOf(out[0]), primary[1]);
    EXPECT_EQ(KeyOf(out[1]), primary[2]);
    EXPECT_EQ(out[1].direction, 0);
    ASSERT_EQ(TraceLinks(west, primary[0].second, junction, RefuseAll, 8, &count, out, nullptr), 0);
    EXPECT_EQ(count, 0);
    // The link must arrive at the node.
    EXPECT_EQ(
        TraceLinks(west, LinksOfWay(206)[0].second, junction, RefuseAll, 8, &count, out, nullptr),
        MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// Link code 501 runs along the primary road through both cells.
TEST_F(RoadNetworkTest, LinkCodesWalkAcrossTheBorder) {
    Build();
    auto primary = LinksOfWay(200);
    LinkRef out[8];
    int32_t count = 8;
    ASSERT_EQ(FindLinksByCode(primary[0].first, 501, &count, out), 0);
    ASSERT_EQ(count, 3);
    // Found first, walked forward to the east end, reversed (directions flipped), then walked
    // backward from the first link's start: a dead end.
    EXPECT_EQ(KeyOf(out[0]), primary[2]);
    EXPECT_EQ(KeyOf(out[1]), primary[1]);
    EXPECT_EQ(KeyOf(out[2]), primary[0]);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].direction, 1);
        EXPECT_EQ(out[i].code, LINK_CODE_UNKNOWN);
    }
    count = 2;
    EXPECT_EQ(FindLinksByCode(primary[0].first, 501, &count, out), MAPDB_OUT_OF_MEMORY);
    count = 8;
    EXPECT_EQ(FindLinksByCode(primary[0].first, 777, &count, out), 1);
    count = 0;
    EXPECT_EQ(FindLinksByCode(primary[0].first, 501, &count, out), MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(GetLinkTrafficCode(primary[1].first, primary[1].second), 501);
    EXPECT_EQ(GetLinkTrafficCode(primary[1].first, 999), -1);
}

TEST_F(RoadNetworkTest, NearPointShapesAndUpperMapping) {
    Build();
    LinkRef out[64];
    int32_t count = -1;
    EXPECT_EQ(FindLinksNearPoint(kVaduzX, kVaduzY, 1000, 0, &count, out), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetMapInstance()->unitCount, 0u); // nothing loaded
    // Node 2 of the fixture: the three links that touch it have boxes that hold it.
    auto primary = LinksOfWay(200);
    CellUnitView v;
    ASSERT_EQ(OpenRoadView(primary[0].first, 6, &v), 0);
    RoadUnits u;
    ReadRoadUnits(&v, &u);
    RoadNodeInfo n;
    ASSERT_TRUE(ReadRoadNode(u, EndNode(primary[0].first, primary[0].second, true), &n));
    // The kit's shape records carry level attribute 0xFF: every mask bit 0..13.
    ASSERT_EQ(SeekCellUnitRecord(0, &v), 0);
    EXPECT_EQ(v.cursor.maskWord, 0x3FFFu);
    ReleaseCellUnit(&v);
    ASSERT_EQ(FindLinksNearPoint(n.x, n.y, 2, 64, &count, out), 0);
    std::set<Key> near;
    for (int32_t i = 0; i < count; ++i)
        near.insert(KeyOf(out[i]));
    EXPECT_EQ(near, (std::set<Key>{primary[0], primary[1], LinksOfWay(201)[0]}));
    // At the field's edges (damaged coordinates) nothing is near and the box stays inside.
    for (int32_t edge : {INT32_MIN + 100, INT32_MAX - 100}) {
        ASSERT_EQ(FindLinksNearPoint(edge, edge, 2500, 64, &count, out), 0);
        EXPECT_EQ(count, 0);
    }
    // Shapes: the first link runs from node 1 to node 2; the list shape reverses a link
    // walked from its end.
    GeoPoint pts[16];
    int32_t capacity = 16;
    ASSERT_EQ(GetLinkShapePoints(primary[0].first, primary[0].second, &capacity, pts), 2);
    EXPECT_NEAR(pts[1].x, n.x, 2);
    EXPECT_NEAR(pts[1].y, n.y, 2);
    LinkRef list[2] = {{uint16_t(primary[0].second), 1, 0, uint32_t(primary[0].first)},
                       {uint16_t(primary[1].second), 0, 0, uint32_t(primary[1].first)}};
    EXPECT_EQ(GetLinkListShape(list, 2, nullptr, nullptr), 4);
    capacity = 3;
    ASSERT_EQ(GetLinkListShape(list, 2, &capacity, pts), 3);
    EXPECT_NEAR(pts[0].x, n.x, 2); // reversed: starts at node 2
    // A level-1 link is its own upper link: found at its end node exactly, not one unit off.
    int32_t baseCell = 0;
    uint16_t baseNode = 0;
    ASSERT_EQ(
        MapUpperLinkToBase(primary[0].first, primary[0].second, n.x, n.y, &baseCell, &baseNode), 0);
    EXPECT_EQ(baseCell, primary[0].first);
    EXPECT_EQ(baseNode, EndNode(primary[0].first, primary[0].second, true));
    EXPECT_EQ(
        MapUpperLinkToBase(primary[0].first, primary[0].second, n.x + 1, n.y, &baseCell, &baseNode),
        1);
    EXPECT_EQ(MapUpperLinkToBase(CellIdAtPoint(3, n.x, n.y), 1, n.x, n.y, &baseCell, &baseNode),
              MAPDB_BAD_ARGUMENT);
    // Road data under the cells: the topology units' stored sizes.
    int32_t bytes = 0, cells = 0, expected = 0;
    for (const CompiledCell& c : roads_.cells)
        expected += GetCellUnitSize(c.id, 3);
    int32_t x0, y0, x1, y1;
    CellRect(CellIdAtPoint(2, n.x, n.y), &x0, &y0, &x1, &y1);
    ASSERT_EQ(SumCellDataInRect(1, x0, y0, x1, y1, &bytes, &cells), 0);
    EXPECT_EQ(cells, int32_t(roads_.cells.size()));
    EXPECT_EQ(bytes, expected);
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(SumCellDataInRect(3, x0, y0, x1, y1, &bytes, &cells), MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// A damaged road unit is absent for every query, and nothing reads outside it.
TEST_F(RoadNetworkTest, DamagedRoadUnitsAreAbsent) {
    struct Damage {
        const char* what;
        int kind;
        std::function<void(Bytes&)> apply;
    };
    auto ext = [](Bytes& u, uint32_t at) { return u.data() + 52 + at; };
    const Damage damages[] = {
        {"link count beyond the unit", 3, [&](Bytes& u) { PutLe16(ext(u, 28), 0x7FFF); }},
        {"node entries beyond the unit", 3,
         [&](Bytes& u) {
             uint32_t nodes = GetLe32(ext(u, 4));
             PutLe16(u.data() + nodes + 16 + 12, 0xFFF0);
         }},
        {"entry naming a missing link", 3,
         [&](Bytes& u) { PutLe16(u.data() + GetLe32(ext(u, 8)) + 8 + 6, 0x7000); }},
        {"entry naming a missing mark slot", 3,
         [&](Bytes& u) { PutLe16(u.data() + GetLe32(ext(u, 8)) + 8, GetLe16(ext(u, 32)) + 1); }},
        {"entry naming a missing near node", 3,
         [&](Bytes& u) { PutLe16(u.data() + GetLe32(ext(u, 8)) + 8 + 4, 0x7FFE); }},
        {"negative ban count", 3, [&](Bytes& u) { PutLe16(ext(u, 34), 0x8000); }},
        {"node bans beyond the ban count", 3,
         [&](Bytes& u) {
             uint8_t* node = u.data() + GetLe32(ext(u, 4)) + 16;
             PutLe32(node + 8, GetLe32(node + 8) | (3u << 11));
             PutLe32(node + 12,
                     (GetLe32(node + 12) & 0xFFFF) | (uint32_t(GetLe16(ext(u, 34)) + 1) << 16));
         }},
        {"shape points beyond the pool", 2,
         [&](Bytes& u) { PutLe32(u.data() + GetLe32(u.data() + 28) + 24 + 16, 0x00FFFFFF); }},
        {"name offset without terminator", 2,
         [&](Bytes& u) {
             uint32_t text = GetLe32(u.data() + 36);
             for (size_t i = text; i < u.size(); ++i)
                 u[i] = 'x';
             PutLe16(u.data() + GetLe32(u.data() + 28) + 24 + 20, 0);
         }},
        {"attribute table beyond the unit", 5, [&](Bytes& u) { PutLe16(ext(u, 28), 0x4000); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        TearDown();
        SetUp();
        int32_t target = 0;
        Build([&](CompiledRoads& r) {
            CompiledCell& c = r.cells.front();
            target = c.id;
            d.apply(d.kind == 3 ? c.kind3 : d.kind == 2 ? c.kind2 : c.kind5);
        });
        CellUnitView v;
        EXPECT_EQ(OpenRoadView(target, 6, &v), MAPDB_DATA_ABSENT);
        LinkRef out[8];
        int32_t count = 0;
        int32_t rc = GetLinksAtNode(target, 1, 8, &count, out);
        EXPECT_EQ(rc, d.kind == 3 ? MAPDB_DATA_ABSENT : 0);
        count = 8;
        EXPECT_NE(FindLinksByCode(target, 501, &count, out), 0);
        EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
    }
}

} // namespace test_road_topology
