// Legs that end exactly on a node of the sample card's roads where three or more small streets
// meet: the point on the node itself plans wherever a point one unit beside it does.
#include "road_card_fixture.h"

#include "mapdb/road_records.h"
#include "routeplan/route_planner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace test_node_destinations {

// Junction nodes of the base cells whose links the upper levels do not carry.
std::vector<std::pair<int32_t, int32_t>> MinorJunctions(const std::vector<CompiledCell>& cells) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CompiledCell& c : cells) {
        RoadView v;
        if (v.Open(int32_t(c.id), 6) != 0) continue;
        std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, bool>> meets; // links, all minor
        for (int32_t link = 1; link <= v.u.linkCount; ++link) {
            LinkAttrInfo a{};
            if (!ReadLinkAttr(v.u, link, &a)) continue;
            for (int32_t node : {a.startNode, a.endNode}) {
                RoadNodeInfo n{};
                if (!ReadRoadNode(v.u, node, &n) || n.border != 0) continue;
                auto& m = meets[{n.x, n.y}];
                if (m.first == 0) m.second = true;
                ++m.first;
                m.second = m.second && a.level2 <= 0;
            }
        }
        for (const auto& [at, m] : meets)
            if (m.first >= 3 && m.second) out.push_back(at);
    }
    return out;
}

TEST_F(RoadCardTest, ALegEndingExactlyOnAJunctionNodePlans) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    std::vector<std::pair<int32_t, int32_t>> ends = MinorJunctions(BaseCells());
    ends.push_back({419433776, 169771929}); // a node of Schaan's small streets
    ASSERT_GE(ends.size(), 20u) << BaseCells().size() << " cells";
    const RoutePointXY start{419300000, 169600000};
    auto plan = [&](int32_t x, int32_t y) {
        RoutePointXY end{x, y};
        request_ = RouteRequest{};
        request_.startX = start.x;
        request_.startY = start.y;
        request_.pointCount = 1;
        request_.points = &end;
        request_.criterion = 1;
        return StartRoutePlan(&request_);
    };
    int32_t compared = 0, failed = 0;
    for (const auto& [x, y] : ends) {
        // Nodes the planner cannot reach from here at all are not this test's concern.
        if (plan(x + 1, y) != 0) continue;
        ++compared;
        const int32_t rc = plan(x, y);
        EXPECT_EQ(rc, 0) << "to " << x << " " << y;
        EXPECT_EQ(nav_.route->present, rc == 0 ? 1 : 0);
        failed += rc != 0 ? 1 : 0;
    }
    EXPECT_GE(compared, 20);
    EXPECT_EQ(failed, 0) << "of " << ends.size() << " nodes";
}

} // namespace test_node_destinations
