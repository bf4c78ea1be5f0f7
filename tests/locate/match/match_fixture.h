// Map matching's tests: the drawn shapes of match_fixture.osm compiled by the card kit and
// written as a card, and a positioning context as start-up leaves it, with the units per metre
// of the card's latitude. Ways: 1001 straight; 1002 one bend of 30 degrees; 1003 one bend of 4
// degrees; 1401 and 1402 parallel two-way roads 30 m apart; 1201 and 1202 a ring without a
// fork; 1301..1305 a T whose side road 1303 is one-way against its digitised direction, then a
// fork at node 72; 1501..1503 a feeder 1503 joining 1501/1502; 1601..1606 one-way pairs (a
// chain, head to head, tail to tail); 1607 closed (the fixture closes it: the kit drops ways
// closed to cars) beside 1608 two-way; 1100..1124 25 ways at node 30; 1701 and a 7 m stub 1702
// straight on from it; 1801..1804 a triangle whose two-way side 1803 is reached from node 400
// both ways (1804 a spur); 1811, 1812 and 1814 a one-way ring entered from 1815 at node 410,
// left at node 411 on the two-way 1813; 1901 and 1903 straight north, each with a short road
// 29 m east of its middle, 1902 turned 20 degrees from it, 1904 8 degrees; 2001 east into node
// 601, where 2002 goes on east 525 m and 2003 forks off 6 degrees north of it for 228 m, on to
// 2004, which runs 25 m north of 2002 beside it, joined to it nowhere else; 2101 east into node
// 700, where 2102 goes on east 300 m to node 701 and 2103, a road drawn twice, beside it (0 to
// 3 m north) 30 m further to node 702; 2104 goes north from 701, 2105 on east from 702.
#pragma once

#include "tests/osmkit/road_network_fixture.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "locate/engine/positioning.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/road_links.h"
#include "mapdb/road_topology.h"
#include "platform/le_bytes.h"
#include "tools/osmkit/road_compiler.h"

#include <memory>

class MatchFixtureTest : public RoadNetworkTest {
public:
    void SetUp() override {
        RoadNetworkTest::SetUp();
        RoadInput input;
        std::string error;
        ASSERT_TRUE(
            ReadOsmFile(NaviSourceDir() + "/tests/locate/match/match_fixture.osm", &input, &error))
            << error;
        CompiledRoads roads = CompileRoads(input);
        roads_ = roads;
        Close(&roads, 1607);
        BuildFrom(roads);
        ctx_ = std::make_unique<PositioningContext>();
        nav_.positioning = ctx_.get();
        g_NavContext = &nav_;
        ASSERT_EQ(InitPositioning(&nav_), 0);
        ctx_->unitsPerMetreX = 47;
        ctx_->unitsPerMetreY = 32;
    }
    void TearDown() override {
        g_NavContext = nullptr;
        RoadNetworkTest::TearDown();
    }

    // Direction code 3 on a way's link, in its shape record and its topology record.
    void Close(CompiledRoads* roads, int64_t way) {
        for (auto [cell, link] : LinksOfWay(way))
            for (CompiledCell& c : roads->cells) {
                if (c.id != cell) continue;
                uint8_t* g = c.kind2.data() + GetLe32(c.kind2.data() + 28) + 24 * uint32_t(link);
                g[12] = uint8_t(g[12] | 0x30);
                uint8_t* t = c.kind3.data() + GetLe32(c.kind3.data() + 52) + 12 * uint32_t(link);
                t[8] = 3;
                t[9] = 0;
            }
    }

    // The link a way became (the fixture's ways each make one link).
    LinkSlot Way(int64_t way) const {
        auto links = LinksOfWay(way);
        EXPECT_EQ(links.size(), 1u) << way;
        if (links.empty()) return LinkSlot{};
        LinkSlot s{uint16_t(links[0].second), 0, 0, uint32_t(links[0].first)};
        PositionLinkRecord r;
        if (ReadLinkForPositioning(int16_t(s.link), s.cell, &r, 0, nullptr, nullptr) == 0)
            s.code = uint8_t(LinkDirectionCode(r.attributes));
        return s;
    }
    std::vector<LinkPoint> Shape(int64_t way) const {
        LinkSlot s = Way(way);
        std::vector<LinkPoint> p(LINK_SHAPE_POINTS);
        p.resize(size_t(ReadLinkShape(int16_t(s.link), s.cell, p.data(), LINK_SHAPE_POINTS)));
        return p;
    }
    // nearLinks = the given ways in order.
    void NearLinks(std::initializer_list<int64_t> ways) {
        ctx_->nearLinkCount = 0;
        for (int64_t w : ways)
            ctx_->nearLinks[ctx_->nearLinkCount++] = Way(w);
    }
    // Start and end node of a way's link.
    std::pair<int16_t, int16_t> Nodes(int64_t way) const {
        LinkSlot s = Way(way);
        PositionLinkRecord r;
        ReadLinkForPositioning(int16_t(s.link), s.cell, &r, 0, nullptr, nullptr);
        return {r.startNode, r.endNode};
    }

    std::unique_ptr<PositioningContext> ctx_;
};
