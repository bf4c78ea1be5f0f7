// The road services on a card's map: the sample card's roads (or a drawn network) written as a
// card, the planner set up on it as the start-up does, and the road services installed with an
// expansion cache of the test's. Helpers read the map's own records to judge the services: the
// ends of a link in travel order, its length, the ends of an upper link.
#pragma once

#include "route_net_fixture.h"

#include "tests/osmkit/sample_roads.h"

#include "routeplan/road_levels.h"
#include "routeplan/road_services.h"

#include <cstddef>
#include <memory>
#include <vector>

// The store's route as comparable values: list head, sections (with their record counts) and
// records, leg by leg.
struct StoreImage {
    uint32_t count = 0, criterion = 0, reserved = 0;
    std::vector<std::vector<uint8_t>> sections; // the 68 bytes before the first-record word
    std::vector<std::vector<uint8_t>> records;  // per leg
    bool operator==(const StoreImage&) const = default;
};

// A leg of a plan: from a to b under a criterion.
struct CardLeg {
    RoutePointXY a, b;
    uint32_t criterion;
};
// Long legs across the sample card: south to north under criterion 1, north to south under 8.
inline constexpr CardLeg SAMPLE_LONG_LEGS[] = {
    {{419372255, 169416973}, {419619580, 170103195}, 1},
    {{419621830, 170072557}, {419366824, 169421211}, 8},
};

inline StoreImage Image(const NavContext& nav) {
    StoreImage im;
    const RouteSectionList& list = *nav.route->list;
    if (nav.route->present == 0) return im;
    im.count = list.count;
    im.criterion = list.criterion;
    im.reserved = list.reserved;
    for (uint32_t s = 0; s < list.count; ++s) {
        const auto* p = reinterpret_cast<const uint8_t*>(&list.sections[s]);
        im.sections.emplace_back(p, p + offsetof(RouteSection, firstLink));
        const uint32_t q = RouteSectionLinkCount(list.sections[s]);
        const auto* r =
            reinterpret_cast<const uint8_t*>(RouteSectionLink(list, list.sections[s], 0));
        im.records.emplace_back(r, r + q * sizeof(RouteLinkRecord));
    }
    return im;
}

class RoadCardTest : public RouteNetTest {
public:
    void TearDown() override {
        BindExpansionCache(nullptr);
        RouteNetTest::TearDown();
    }

    // The sample card's roads (moved by lonMoveE7); false (and the test skipped) without the
    // extract.
    bool BuildSample(int64_t lonMoveE7 = LONGITUDE_MOVE_E7) {
        sample_ = SampleRoads(lonMoveE7);
        if (sample_ == nullptr) return false;
        WriteCard([&](KitLayerSpec& s) {
            s.cells.clear();
            for (const CompiledCell& c : sample_->cells)
                s.cells.push_back(KitCell{c.id, {c.kind2, c.kind3, c.kind5}});
            for (const KitCell& c : sample_->upperCells)
                s.cells.push_back(c);
        });
        MapInstance* m = Open(24u << 20);
        EXPECT_EQ(m->openResult, 0u);
        SetUpPlanner();
        InstallServices();
        return true;
    }
    void BuildNet(const std::string& name) {
        Build(name);
        InstallServices();
    }
    void InstallServices() {
        cache_ = std::make_unique<RouteExpansionCache>();
        InstallRoadServices(&nav_, cache_.get());
    }
    const std::vector<KitCell>& UpperCells() const {
        return sample_ != nullptr ? sample_->upperCells : roads_.upperCells;
    }
    const std::vector<CompiledCell>& BaseCells() const {
        return sample_ != nullptr ? sample_->cells : roads_.cells;
    }

    // StartRoutePlan of a request for the leg alone.
    int32_t PlanLeg(const CardLeg& leg) {
        legEnd_ = leg.b;
        request_ = RouteRequest{};
        request_.startX = leg.a.x;
        request_.startY = leg.a.y;
        request_.pointCount = 1;
        request_.points = &legEnd_;
        request_.criterion = leg.criterion;
        return StartRoutePlan(&request_);
    }

    struct Ends {
        int32_t ax, ay, bx, by; // where it starts and ends in travel order
        int32_t lengthM;
        bool ok;
    };
    // A base link's ends in travel order (reversed: from its end node) and its length.
    static Ends BaseEnds(uint32_t cell, int32_t link, uint32_t reversed) {
        Ends e{};
        RoadView v;
        LinkAttrInfo a{};
        RoadNodeInfo s{}, t{};
        TopologyLinkInfo l{};
        if (v.Open(int32_t(cell), 6) != 0 || !ReadLinkAttr(v.u, link, &a) ||
            !ReadRoadNode(v.u, a.startNode, &s) || !ReadRoadNode(v.u, a.endNode, &t) ||
            !ReadTopologyLink(v.u, link, &l))
            return e;
        if (reversed != 0) std::swap(s, t);
        return Ends{s.x, s.y, t.x, t.y, l.lengthM, true};
    }
    // An upper link's ends in its own direction and its length (layer 4).
    static Ends UpperEnds(uint32_t cell, int32_t link) {
        Ends e{};
        NetNode a{}, b{};
        RoadView v;
        NetLink l{};
        if (GetUpperLinkEndNodes(cell, int16_t(link), &a, &b) != 0 ||
            v.Open(int32_t(cell), 4) != 0 || !NetLinkAt(v.u, link, &l))
            return e;
        return Ends{a.x, a.y, b.x, b.y, int32_t(NetLinkLength(l)), true};
    }
    // Checks that a list of base links runs as one chain from (x, y) to (tx, ty); its length.
    static int32_t ExpectChain(const LinkListEntry* list, int32_t n, int32_t x, int32_t y,
                               int32_t tx, int32_t ty, const std::string& what) {
        int32_t length = 0;
        for (int32_t i = 0; i < n; ++i) {
            const Ends e = BaseEnds(list[i].cell, list[i].link, list[i].direction);
            EXPECT_TRUE(e.ok) << what << " part " << i;
            EXPECT_EQ(CellLevel(int32_t(list[i].cell)), 1) << what << " part " << i;
            EXPECT_TRUE(e.ax == x && e.ay == y) << what << ": part " << i << " of " << n
                                                << " does not start where the chain stands";
            x = e.bx;
            y = e.by;
            length += e.lengthM;
        }
        EXPECT_TRUE(x == tx && y == ty) << what << ": the chain ends elsewhere";
        return length;
    }
    // The links of a layer-4 unit.
    static int32_t UpperLinkCount(uint32_t cell) {
        RoadView v;
        return v.Open(int32_t(cell), 4) == 0 ? v.u.linkCount : 0;
    }

    const CompiledRoads* sample_ = nullptr;
    std::unique_ptr<RouteExpansionCache> cache_;
    RoutePointXY legEnd_{};
};
