// The upper road levels, turn bans and display levels the card kit builds, read back through the
// road queries on the drawn network.
#include "tests/osmkit/road_network_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"
#include "tests/build_paths.h"
#include "tools/osmkit/road_levels.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace test_road_levels {

struct End {
    int32_t node = 0, x = 0, y = 0;
};

struct UpperLink {
    int32_t cell, link;
    TopologyLinkInfo t;
    End start, end;
};

// The links of a layer-4 cell with their end nodes (from the node-link entries).
std::vector<UpperLink> LinksOfCell(int32_t cell) {
    std::vector<UpperLink> out;
    RoadView hv;
    if (hv.Open(cell, 4) != 0) return out;
    const RoadUnits& u = hv.u;
    out.resize(size_t(u.linkCount));
    for (int32_t k = 1; k <= u.linkCount; ++k) {
        out[size_t(k - 1)].cell = cell;
        out[size_t(k - 1)].link = k;
        ReadTopologyLink(u, k, &out[size_t(k - 1)].t);
    }
    for (int32_t n = 1; n <= u.nodeCount; ++n) {
        RoadNodeInfo node;
        ReadRoadNode(u, n, &node);
        for (int32_t e = node.firstEntry; e < node.firstEntry + node.entryCount; ++e) {
            NodeLinkInfo entry;
            ReadNodeEntry(u, e, &entry);
            End& end =
                entry.atEnd ? out[size_t(entry.link - 1)].end : out[size_t(entry.link - 1)].start;
            end = End{n, node.x, node.y};
        }
    }
    return out;
}

std::vector<UpperLink> LinksAtLevel(const CompiledRoads& r, int32_t level) {
    std::vector<UpperLink> out;
    for (const KitCell& c : r.upperCells)
        if (CellLevel(c.id) == level)
            for (const UpperLink& l : LinksOfCell(c.id))
                out.push_back(l);
    return out;
}

LinkAttrInfo AttrOf(int32_t cell, int32_t link) {
    LinkAttrInfo a{};
    RoadView hv;
    if (hv.Open(cell, 6) == 0) ReadLinkAttr(hv.u, link, &a);
    return a;
}

// A base link's ends as driven (reversed when `direction` is 1).
std::pair<End, End> BaseEnds(int32_t cell, int32_t link, int32_t direction) {
    RoadView hv;
    End a, b;
    if (hv.Open(cell, 6) != 0) return {a, b};
    LinkAttrInfo attr;
    RoadNodeInfo s, e;
    if (!ReadLinkAttr(hv.u, link, &attr) || !ReadRoadNode(hv.u, attr.startNode, &s) ||
        !ReadRoadNode(hv.u, attr.endNode, &e))
        return {a, b};
    a = End{attr.startNode, s.x, s.y};
    b = End{attr.endNode, e.x, e.y};
    return direction ? std::pair{b, a} : std::pair{a, b};
}

// The level-1 links of a level-2 link in driving order: from the base node of its start, each
// next one the link at the reached node whose level-2 counterpart it is.
std::vector<LinkRef> BaseChain(const UpperLink& u) {
    std::vector<LinkRef> chain;
    int32_t cell = 0;
    uint16_t node = 0;
    if (MapUpperLinkToBase(u.cell, u.link, u.start.x, u.start.y, &cell, &node) != 0) return chain;
    std::set<std::pair<int32_t, int32_t>> seen;
    for (int guard = 0; guard < 4096; ++guard) {
        LinkRef at[32];
        int32_t count = 0;
        if (GetLinksAtNode(cell, node, 32, &count, at) != 0) break;
        bool moved = false;
        for (int32_t i = 0; i < count && !moved; ++i) {
            int32_t c = int32_t(at[i].cell), l = at[i].link;
            if (seen.count({c, l}) || ParentCellOf(c) != u.cell || AttrOf(c, l).level2 != u.link)
                continue;
            LinkAttrInfo a = AttrOf(c, l);
            // At a border node the neighbour's links come with the neighbour's node.
            auto [s, e] = BaseEnds(c, l, 0);
            RoadView hv;
            RoadNodeInfo here;
            hv.Open(cell, 6);
            ReadRoadNode(hv.u, node, &here);
            uint8_t reversed = (e.x == here.x && e.y == here.y) ? 1 : 0;
            chain.push_back(LinkRef{uint16_t(l), reversed, 0, uint32_t(c)});
            seen.insert({c, l});
            cell = c;
            node = uint16_t(reversed ? a.startNode : a.endNode);
            moved = true;
        }
        if (!moved) break;
    }
    return chain;
}

int32_t LengthOf(int32_t cell, int32_t link) {
    RoadView hv;
    TopologyLinkInfo t{};
    if (hv.Open(cell, 4) == 0) ReadTopologyLink(hv.u, link, &t);
    return t.lengthM;
}

// Checks that a list of parts is one contiguous chain from the upper link's start to its end
// with the upper link's length.
void ExpectChain(const UpperLink& u, const std::vector<LinkRef>& parts, int32_t level) {
    SCOPED_TRACE("level " + std::to_string(level) + " cell " + std::to_string(u.cell) + " link " +
                 std::to_string(u.link));
    ASSERT_FALSE(parts.empty());
    int32_t length = 0;
    End at = u.start;
    for (const LinkRef& p : parts) {
        End a, b;
        if (level == 2) {
            std::tie(a, b) = BaseEnds(int32_t(p.cell), p.link, p.direction);
        } else {
            for (const UpperLink& l : LinksOfCell(int32_t(p.cell)))
                if (l.link == p.link)
                    std::tie(a, b) =
                        p.direction ? std::pair{l.end, l.start} : std::pair{l.start, l.end};
        }
        EXPECT_EQ(std::pair(a.x, a.y), std::pair(at.x, at.y));
        at = b;
        length += LengthOf(int32_t(p.cell), p.link);
    }
    EXPECT_EQ(std::pair(at.x, at.y), std::pair(u.end.x, u.end.y));
    EXPECT_EQ(length, u.t.lengthM);
}

std::vector<LinkRef> Children(const UpperLink& u) {
    LinkRef out[128];
    int32_t count = 0;
    EXPECT_EQ(GetLinkChildren(u.cell, u.link, out, 128, &count), 0);
    return std::vector<LinkRef>(out, out + count);
}

// Every upper link is a contiguous chain of its parts with their summed length; the level-1
// records name their counterparts at every level.
TEST_F(RoadNetworkTest, UpperLinksChainTheirParts) {
    Build();
    for (int32_t level : {2, 4, 5}) {
        auto links = LinksAtLevel(roads_, level);
        EXPECT_EQ(int32_t(links.size()), roads_.upperLinks[level]);
        ASSERT_FALSE(links.empty()) << level;
        for (const UpperLink& u : links) {
            EXPECT_NE(std::pair(u.start.x, u.start.y), std::pair(u.end.x, u.end.y));
            ExpectChain(u, level == 2 ? BaseChain(u) : Children(u), level);
        }
    }
    // The primary road: 1-2 and 2-3 at levels 2 and 4 (its T junction has three level-2
    // entries, the border between them is no level-2 border); one link at level 5, where the
    // side street is missing.
    auto primary = LinksOfWay(200);
    ASSERT_EQ(primary.size(), 3u);
    LinkAttrInfo a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = AttrOf(primary[size_t(i)].first, primary[size_t(i)].second);
    EXPECT_NE(a[0].level2, a[1].level2);
    EXPECT_EQ(a[1].level2, a[2].level2);
    EXPECT_NE(a[0].level4, a[1].level4);
    EXPECT_EQ(a[1].level4, a[2].level4);
    EXPECT_GT(a[0].level5, 0);
    EXPECT_EQ(a[0].level5, a[2].level5);
    {
        RoadView hv;
        ASSERT_EQ(hv.Open(primary[0].first, 6), 0);
        TopologyLinkInfo t;
        ASSERT_TRUE(ReadTopologyLink(hv.u, primary[0].second, &t));
        EXPECT_EQ(t.upperLink, a[0].level2);
    }
    // The residential side street is on level 2 only.
    LinkAttrInfo side = AttrOf(LinksOfWay(201)[0].first, LinksOfWay(201)[0].second);
    EXPECT_GT(side.level2, 0);
    EXPECT_EQ(side.level4, 0);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// The closed ring road has no node of three entries: at level 2 it is cut in two links, neither
// a loop, and together they are the whole ring.
TEST_F(RoadNetworkTest, RingRoadBecomesTwoUpperLinks) {
    Build();
    std::set<int32_t> upper;
    int32_t length = 0;
    for (auto [cell, link] : LinksOfWay(206)) {
        upper.insert(AttrOf(cell, link).level2);
        length += LengthOf(cell, link);
    }
    ASSERT_EQ(upper.size(), 2u);
    int32_t total = 0;
    for (const UpperLink& u : LinksAtLevel(roads_, 2))
        if (upper.count(u.link) && u.cell == ParentCellOf(LinksOfWay(206)[0].first)) {
            EXPECT_NE(u.start.node, u.end.node);
            total += u.t.lengthM;
        }
    EXPECT_EQ(total, length);
}

// Moved so that the 116th meridian (a border of levels 1 to 5) cuts the primary road between
// nodes 1 and 2: every upper level has a border node there that lists both cells' links.
TEST_F(RoadNetworkTest, LevelBordersCarryTheirContinuations) {
    RoadInput input;
    std::string error;
    ASSERT_TRUE(ReadOsmFile(NaviSourceDir() + "/tests/osmkit/road_network.osm", &input, &error));
    input.lonMoveE7 = 1064750000; // 9.525 degrees lands on 116
    BuildFrom(CompileRoads(input, &kWords));
    const int32_t border = MapUnitsFromE7(1160000000);
    for (int32_t level : {2, 4, 5}) {
        SCOPED_TRACE(level);
        std::map<int32_t, std::vector<UpperLink>> atBorder; // cell -> links ending on it
        for (const UpperLink& u : LinksAtLevel(roads_, level))
            if (u.start.x == border || u.end.x == border) atBorder[u.cell].push_back(u);
        ASSERT_EQ(atBorder.size(), 2u);
        const UpperLink& west = atBorder.begin()->second.front();
        const UpperLink& east = atBorder.rbegin()->second.front();
        int32_t node = west.start.x == border ? west.start.node : west.end.node;
        LinkRef out[8];
        int32_t count = 0;
        ASSERT_EQ(GetLinksAtNode(west.cell, node, 8, &count, out), 0);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(std::pair(int32_t(out[0].cell), int32_t(out[0].link)),
                  std::pair(west.cell, west.link));
        EXPECT_EQ(std::pair(int32_t(out[1].cell), int32_t(out[1].link)),
                  std::pair(east.cell, east.link));
        ExpectChain(west, level == 2 ? BaseChain(west) : Children(west), level);
        ExpectChain(east, level == 2 ? BaseChain(east) : Children(east), level);
    }
    // Level 5: the primary is the two links beside the border: west of it one level-4 link,
    // east of it two (the side street's junction is no level-5 node).
    auto five = LinksAtLevel(roads_, 5);
    ASSERT_EQ(five.size(), 2u);
    EXPECT_EQ(Children(five[0]).size(), 1u);
    EXPECT_EQ(Children(five[1]).size(), 2u);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// Turn restrictions: "only straight on" along the primary at its T junction bans both turns
// into the side street, at level 1 and at level 2 (the side street is not on level 4); the one
// naming a way missing from the extract is dropped.
TEST_F(RoadNetworkTest, TurnRestrictionsBecomeBans) {
    Build();
    EXPECT_EQ(roads_.bans, 4);
    auto primary = LinksOfWay(200);
    auto side = LinksOfWay(201);
    int32_t cell = primary[0].first;
    ASSERT_EQ(side[0].first, cell);
    LinkAttrInfo p0 = AttrOf(cell, primary[0].second), p1 = AttrOf(cell, primary[1].second);
    LinkAttrInfo s = AttrOf(cell, side[0].second);
    int32_t via = p0.endNode;
    ASSERT_EQ(s.startNode, via);
    struct Level {
        int32_t level, cell, via;
        std::set<std::pair<int32_t, int32_t>> bans;
    };
    std::vector<Level> levels{{1, cell, via, {{p0.startNode, s.endNode}, {p1.endNode, s.endNode}}}};
    // Level 2: the side street's link and the primary's two, meeting at the junction.
    std::map<int32_t, UpperLink> two;
    for (const UpperLink& u : LinksAtLevel(roads_, 2))
        if (u.cell == ParentCellOf(cell)) two[u.link] = u;
    ASSERT_TRUE(two.count(s.level2) && two.count(p0.level2) && two.count(p1.level2));
    const UpperLink &S = two[s.level2], &P0 = two[p0.level2], &P1 = two[p1.level2];
    int32_t via2 =
        S.start.node == P0.start.node || S.start.node == P0.end.node ? S.start.node : S.end.node;
    auto other = [](const UpperLink& u, int32_t n) {
        return u.start.node == n ? u.end.node : u.start.node;
    };
    levels.push_back(
        {2, S.cell, via2, {{other(P0, via2), other(S, via2)}, {other(P1, via2), other(S, via2)}}});
    ASSERT_EQ(levels.size(), 2u);
    for (const Level& l : levels) {
        SCOPED_TRACE(l.level);
        RoadView hv;
        ASSERT_EQ(hv.Open(l.cell, 4), 0);
        EXPECT_EQ(hv.u.banCount, 2);
        RoadNodeInfo n;
        ASSERT_TRUE(ReadRoadNode(hv.u, l.via, &n));
        EXPECT_EQ(n.borderIndex, l.via); // the node's own number, for the planner
        int32_t count = int32_t((n.flags >> 11) & 31);
        uint32_t first = GetLe32(hv.u.topo + hv.u.nodeTable + 16 * uint32_t(l.via) + 12) >> 16;
        uint32_t table = GetLe32(hv.u.topo + 52 + 12);
        std::set<std::pair<int32_t, int32_t>> bans;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* b = hv.u.topo + table + 8 * (first + uint32_t(i));
            bans.insert({GetLe16(b), GetLe16(b + 2)});
        }
        EXPECT_EQ(bans, l.bans);
        // Every entry carries its own index and its near node.
        for (int32_t e = n.firstEntry; e < n.firstEntry + n.entryCount; ++e) {
            const uint8_t* r = hv.u.topo + hv.u.entryTable + 8 * uint32_t(e);
            EXPECT_EQ(GetLe16(r), e);
            EXPECT_EQ(GetLe16(r + 4) >> 1, l.via);
        }
    }
}

// Display levels: simplified shapes alone; a straight road keeps its two ends.
TEST(RoadLevels, DouglasPeuckerKeepsTheCorners) {
    using P = std::pair<int32_t, int32_t>;
    // 1 unit is about 2 cm north-south: 36 units about 1.1 m, 3,600 units about 111 m.
    const int32_t y = 169700000;
    struct Case {
        const char* what;
        std::vector<P> in;
        double toleranceM;
        std::vector<P> out;
    } cases[] = {
        {"straight", {{0, y}, {1000, y}, {2000, y}, {3000, y}}, 10, {{0, y}, {3000, y}}},
        {"a 1 m wiggle under 10 m", {{0, y}, {1000, y + 36}, {2000, y}}, 10, {{0, y}, {2000, y}}},
        {"a 111 m corner stays",
         {{0, y}, {1000, y + 3600}, {2000, y}},
         10,
         {{0, y}, {1000, y + 3600}, {2000, y}}},
        {"the same corner under 1,000 m",
         {{0, y}, {1000, y + 3600}, {2000, y}},
         1000,
         {{0, y}, {2000, y}}},
        {"two points", {{0, y}, {5, y}}, 100, {{0, y}, {5, y}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimplifyShape(c.in, c.toleranceM), c.out) << c.what;
}

// Isolated two-point links, `perCell` (at most 192) in every level-2 cell of the given level-4
// cells, of one class; plus three motorways and a connector of that class, which thinning must
// keep.
BaseNetworkIn CrowdedNetwork(const std::vector<int32_t>& level4Cells, int w0, int perCell) {
    BaseNetworkIn in;
    int64_t key = 1;
    auto add = [&](int32_t x, int32_t y, int cls, bool keepUpper) {
        BaseLinkIn l{};
        l.cell = CellIdAtPoint(1, x, y);
        l.number = int32_t(in.links.size()) + 1;
        l.startNode = 1, l.endNode = 2;
        l.startKey = key++, l.endKey = key++;
        l.way = l.number;
        l.points = {{x, y}, {x + 40000, y}};
        l.attr.w0 = cls;
        l.attr.planner = cls <= 1 ? 0 : 2;
        l.attr.render = 60 - cls;
        l.attr.keepUpper = keepUpper;
        l.direction = 0;
        l.lengthM = 700;
        in.links.push_back(l);
    };
    int32_t w2, h2;
    CellSizeAtLevel(2, &w2, &h2);
    for (int32_t c4 : level4Cells) {
        int32_t x0, y0, x1, y1;
        CellRect(c4, &x0, &y0, &x1, &y1);
        for (int32_t cx = x0; cx < x1; cx += w2)
            for (int32_t cy = y0; cy < y1; cy += h2)
                for (int k = 0; k < perCell; ++k)
                    add(cx + 10000 + 50000 * (k % 8), cy + 10000 + 12000 * (k / 8), w0, false);
    }
    int32_t x0, y0, x1, y1;
    CellRect(level4Cells[0], &x0, &y0, &x1, &y1);
    for (int k = 0; k < 3; ++k)
        add(x0 + w2 * (k + 1) + 5000, y0 + 3000, 0, false);
    add(x0 + 5000, y0 + 3000, w0, true);
    return in;
}

// A cell counts links, nodes and node-link entries in signed 16 bits, and a route search marks
// at most 16,383 entries of a cell: a province's roads in one upper cell lose their lowest class
// until the cell fits both, keeping motorways and connectors.
TEST(RoadLevels, OverFullUpperCellsAreThinned) {
    int32_t x5, y5, x, y;
    CellRect(CellIdAtPoint(5, 419400000, 169707600), &x5, &y5, &x, &y);
    int32_t w4, h4;
    CellSizeAtLevel(4, &w4, &h4);
    const int32_t a4 = CellIdAtPoint(4, x5 + 1, y5 + 1), b4 = CellIdAtPoint(4, x5 + w4 + 1, y5 + 1);
    const int32_t c4 = CellIdAtPoint(4, x5 + 1, y5 + h4 + 1);
    const int32_t d4 = CellIdAtPoint(4, x5 + w4 + 1, y5 + h4 + 1);
    const int32_t a5 = CellIdAtPoint(5, x5 + 1, y5 + 1), a6 = CellIdAtPoint(6, x5 + 1, y5 + 1);
    const int32_t a7 = CellIdAtPoint(7, x5 + 1, y5 + 1);
    struct Case {
        const char* what;
        std::vector<int32_t> level4Cells;
        int w0, perCell;
        std::vector<std::array<int32_t, 3>> thinned; // level, cell, class kept
        int32_t checkLevel, checkCell;
    } cases[] = {
        // 20,480 secondary links: 40,960 entries in one level-4 cell.
        {"secondary roads in one level-4 cell", {a4}, 3, 80, {{4, a4, 2}}, 4, a4},
        // 10,240 secondary links: 20,480 entries, which a unit counts but a route search, naming
        // an entry in 14 bits of its marks, cannot search.
        {"secondary roads past a search's marks", {a4}, 3, 40, {{4, a4, 2}}, 4, a4},
        // 6,144 primary links a level-4 cell fit; four of them in one level-5 cell do not, nor
        // in the display cells of levels 6 and 7 that hold it.
        {"primary roads in one level-5 cell",
         {a4, b4, c4, d4},
         2,
         24,
         {{5, a5, 1}, {6, a6, 1}, {7, a7, 1}},
         5,
         a5},
    };
    for (const Case& c : cases) {
        CompiledRoads out;
        BuildRoadLevels(CrowdedNetwork(c.level4Cells, c.w0, c.perCell), &out);
        std::vector<std::array<int32_t, 3>> thinned;
        for (const ThinnedCell& t : out.thinned)
            thinned.push_back({t.level, t.cell, t.keptClass});
        std::sort(thinned.begin(), thinned.end());
        std::vector<std::array<int32_t, 3>> expected = c.thinned;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(thinned, expected) << c.what;
        bool checked = false;
        for (const KitCell& kc : out.upperCells) {
            const int32_t level = CellLevel(kc.id);
            const bool route = level == 2 || level == 4 || level == 5;
            for (size_t i = 0; i < kc.units.size(); ++i) {
                const Bytes& u = kc.units[i];
                const int32_t kind = route ? int32_t(i) + 2 : 2;
                EXPECT_TRUE(CheckRoadUnit(kind, u.data(), uint32_t(u.size())))
                    << c.what << ": level " << level << " cell " << kc.id << " kind " << kind;
            }
            if (kc.id != c.checkCell) continue;
            // What the thinned cell kept, by class: the motorways and the connector.
            const Bytes& u3 = kc.units[1];
            const uint32_t topo = GetLe32(u3.data() + 52);
            std::map<int, int> classes;
            for (uint32_t k = 1; k <= GetLe16(u3.data() + 52 + 28); ++k)
                classes[int(GetLe32(u3.data() + topo + 12 * k) & 7)]++;
            EXPECT_EQ(classes, (std::map<int, int>{{0, 3}, {c.w0, 1}})) << c.what;
            checked = true;
        }
        EXPECT_TRUE(checked) << c.what;
    }
}

} // namespace test_road_levels
