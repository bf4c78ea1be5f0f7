// The cost model on hand-made records: link costs per criterion, tolls, avoid levels and the
// saturation of long links, turn costs by angle band and region, the estimate's factors, and
// admissibility by one-way code, options, bans and blocks.
#include "routeplan/route_cost.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_route_cost {

// A link record: road class, kind, length, toll bit and the two end headings (degrees).
NetLink Link(uint32_t roadClass, uint32_t kind, uint32_t lengthM, bool toll = false,
             uint32_t headingStart = 0, uint32_t headingEnd = 0, uint32_t code = 0) {
    return NetLink{roadClass | kind << 3 | (toll ? 1u << 14 : 0u), lengthM << 5, code,
                   headingStart / 2, headingEnd / 2};
}

LinkMark Avoiding(uint32_t level) {
    return LinkMark{0, level << 29};
}

struct Planner {
    RoutePlanContext* plan;
    RouteRequest request{};
    std::vector<uint8_t> memory;
    explicit Planner(uint32_t tollFlag) : memory(sizeof(RoutePlanContext) + 16) {
        plan = reinterpret_cast<RoutePlanContext*>(
            (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15));
        request.tollFlag = tollFlag;
        plan->waypoints = &request;
    }
};

TEST(RouteCost, LinkCostPerCriterionTollAndAvoidLevel) {
    struct Case {
        uint32_t criterion;
        NetLink link;
        uint32_t avoid;
        uint32_t tollFlag;
        uint32_t cost;
    } cases[] = {
        {1, Link(2, 0, 1000), 0, 0, 1000},
        {2, Link(2, 0, 1000), 0, 0, 1000},
        {4, Link(2, 0, 1000), 0, 0, 1000},
        {8, Link(2, 0, 1000), 0, 0, 1000},
        {16, Link(2, 0, 1000), 0, 0, 937},
        {32, Link(2, 0, 1000), 0, 0, 1000},
        {1, Link(2, 0, 1000), 2, 0, 4000}, // avoid level 2: four times the length
        {16, Link(2, 0, 1000), 2, 0, 3750},
        {16, Link(2, 0, 1000, true), 0, 1, 2811}, // least toll triples toll links
        {32, Link(2, 0, 1000, true), 0, 1, 1000}, // but not under criterion 32
        {1, Link(0, 0, 128), 0, 0, 90},           // class 0: 90/128 of the length
        {1, Link(3, 0, 128), 0, 0, 166},
        {8, Link(7, 0, 1000), 0, 0, 2000},  // class 7 twice
        {8, Link(2, 5, 1000), 0, 0, 11000}, // kind 5 eleven times
        {0, Link(0, 0, 128), 0, 0, 90},     // no criterion bit: the first row
        // A long kind-5 link avoided at level 6 overflows 32 bits: it saturates at the mark's
        // limit, as does anything beyond 23 bits.
        {1, Link(0, 5, 500000), 6, 0, MARK_COST_MAX},
        {16, Link(7, 0, 524287), 6, 1, MARK_COST_MAX},
        {8, Link(2, 0, 500000), 5, 0, MARK_COST_MAX},
        {8, Link(2, 0, 500000), 0, 0, 500000},
    };
    for (const Case& c : cases) {
        Planner p(c.tollFlag);
        const LinkMark mark = Avoiding(c.avoid);
        EXPECT_EQ(RoutePlan_LinkCost(p.plan, &c.link, &mark, c.criterion), c.cost)
            << "criterion " << c.criterion << " class " << NetLinkClass(c.link) << " length "
            << NetLinkLength(c.link) << " avoid " << c.avoid;
    }
    EXPECT_EQ(RoutePlan_LinkCost(nullptr, nullptr, nullptr, 1), 0u);
}

TEST(RouteCost, SaturatedSumsStayAtTheMarkLimit) {
    EXPECT_EQ(AddCost(MARK_COST_MAX, 1), MARK_COST_MAX);
    EXPECT_EQ(AddCost(MARK_COST_MAX - 5, 3), MARK_COST_MAX - 2);
    EXPECT_EQ(AddCost(uint64_t(1) << 40, uint64_t(1) << 40), MARK_COST_MAX);
}

TEST(RouteCost, TurnCostByAngleCriterionAndRegion) {
    // Arriving eastwards at the node (the arrival link's end heading points back west, 180°);
    // the departure heading from the node says where the car goes.
    struct Case {
        uint32_t departureHeading; // degrees, counter-clockwise from east
        uint32_t arrivalClass, departureClass, arrivalKind;
        uint32_t criterion;
        int32_t region;
        uint32_t cost;
    } cases[] = {
        {180, 2, 2, 0, 1, 0, 129}, // back onto the arrival link
        {180, 2, 2, 0, 4, 0, 100},   {180, 2, 2, 0, 16, 0, 90},
        {180, 2, 2, 0, 8, 0, 0},     {180, 2, 2, 0, 32, 0, 0},
        {180, 2, 2, 0, 1, 3, 0}, // region mode 3: no turn costs
        {90, 1, 2, 0, 1, 0, 64}, // left turn between a class-1 and a class-2 link
        {90, 1, 1, 0, 1, 0, 0},  // between class-0 or class-1 links: free
        {90, 0, 1, 0, 2, 0, 0},      {90, 2, 2, 0, 4, 0, 50},
        {90, 2, 2, 0, 16, 0, 45},    {90, 2, 2, 5, 1, 0, 5050}, // kind-5 arrival: the ninth column
        {180, 2, 2, 5, 1, 0, 10100}, {180, 2, 2, 5, 4, 0, 1100},
        {270, 2, 2, 0, 1, 0, 0},  // right turns are free where cars drive on the right
        {270, 2, 2, 0, 1, 1, 64}, // and cost in region mode 1
        {90, 2, 2, 0, 1, 1, 0},      {0, 2, 2, 0, 1, 0, 0}, // straight on
        {46, 2, 2, 0, 1, 0, 64},     {45, 2, 2, 0, 1, 0, 0},
        {134, 2, 2, 0, 1, 0, 64},  // headings are stored in 2-degree units
        {136, 2, 2, 0, 1, 0, 129}, // the reversal band begins at 135
        {224, 2, 2, 0, 1, 0, 129},   {226, 2, 2, 0, 1, 1, 64},
    };
    for (const Case& c : cases) {
        Planner p(0);
        // The arrival entry is listed at the node the car comes from (direction bit 0: the link
        // runs to the turn's node); the departure entry at the turn's node (bit 0: it leaves).
        const NetEntry arrival{1, 1, 2, 1, 0, 1};
        const NetEntry departure{2, 2, 3, 2, 0, 2};
        const NetLink in = Link(c.arrivalClass, c.arrivalKind, 100, false, 0, 180);
        const NetLink out = Link(c.departureClass, 0, 100, false, c.departureHeading, 0);
        EXPECT_EQ(
            RoutePlan_TurnCost(p.plan, &arrival, &in, &departure, &out, c.criterion, c.region),
            c.cost)
            << "heading " << c.departureHeading << " criterion " << c.criterion << " region "
            << c.region;
    }
}

TEST(RouteCost, EstimateUsesTheSmallestFactorOfTheRow) {
    // A view with one node 10 km east of the leg's end.
    std::vector<uint8_t> unit(512, 0);
    RoadUnits u{};
    u.topo = unit.data();
    u.topoSize = uint32_t(unit.size());
    u.nodeTable = 128;
    u.nodeCount = 1;
    const int32_t y = 169707600, x0 = 419475240;
    // 10 km along x at Vaduz's latitude.
    const int32_t x1 = x0 + int32_t(10000.0 * 3600000.0 / (111320.0 * 0.6807));
    PutLe32(unit.data() + 128 + 16, uint32_t(x1));
    PutLe32(unit.data() + 128 + 20, uint32_t(y));
    Planner p(0);
    p.plan->target.pointX = x0;
    p.plan->target.pointY = y;
    const NetEntry e{1, 1, 1, 1, 0, 1};
    const uint32_t d = RoutePlan_Estimate(p.plan, u, 1, &e, 8);
    EXPECT_NEAR(double(d), 10000.0, 60.0);
    EXPECT_EQ(RoutePlan_Estimate(p.plan, u, 1, &e, 16), d * 18 >> 5);
    EXPECT_EQ(RoutePlan_Estimate(p.plan, u, 1, &e, 1), d + uint32_t(int32_t(d) * -38 >> 7));
    EXPECT_EQ(RoutePlan_Estimate(p.plan, u, 1, &e, 2), d + uint32_t(-int32_t(d) * 64 >> 7));
    EXPECT_EQ(RoutePlan_Estimate(p.plan, u, 1, &e, 4), d);
    EXPECT_EQ(RoutePlan_Estimate(p.plan, u, 1, nullptr, 1), 0u);
}

TEST(RouteCost, OneWayCodesOpenByDirectionBitAndSearchDirection) {
    struct Case {
        uint32_t code, dir;
        int32_t forward, open;
    } cases[] = {
        {0, 0, 1, 1}, {0, 1, 0, 1}, {3, 0, 1, 0}, {3, 1, 0, 0}, {1, 0, 1, 1}, {1, 1, 1, 0},
        {1, 1, 0, 1}, {1, 0, 0, 0}, {2, 1, 1, 1}, {2, 0, 1, 0}, {2, 0, 0, 1}, {2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const NetEntry e{1, 1, 2, 1, c.dir, 1};
        const NetLink l = Link(2, 0, 100, false, 0, 0, c.code);
        EXPECT_EQ(RoutePlan_DirectionOpen(c.forward, e, l), c.open)
            << "code " << c.code << " dir " << c.dir << " forward " << c.forward;
    }
}

TEST(RouteCost, OptionsAndBlocksBarLinks) {
    const NetLink toll = Link(2, 0, 100, true);
    const NetLink free = Link(2, 0, 100, false);
    NetNode border{0, 0, 4u << 2, 0};
    NetNode plain{0, 0, 0, 0};
    EXPECT_EQ(RoutePlan_AvoidedByOptions(1, toll, nullptr), 1);
    EXPECT_EQ(RoutePlan_AvoidedByOptions(0, toll, nullptr), 0);
    EXPECT_EQ(RoutePlan_AvoidedByOptions(2, free, &border), 1);
    EXPECT_EQ(RoutePlan_AvoidedByOptions(2, free, &plain), 0);
    EXPECT_EQ(RoutePlan_AvoidedByOptions(2, free, nullptr), 0);
    const LinkMark blocked = Avoiding(7), heavy = Avoiding(6);
    EXPECT_EQ(RoutePlan_MarkBlocked(&blocked), 1);
    EXPECT_EQ(RoutePlan_MarkBlocked(&heavy), 0);
    EXPECT_EQ(RoutePlan_MarkBlocked(nullptr), 0);
}

TEST(RouteCost, ScaledPenaltyTakesTheNinthColumnForKind5) {
    EXPECT_EQ(RoutePlan_ScaledPenalty(50, 3, 0, 1), 64);
    EXPECT_EQ(RoutePlan_ScaledPenalty(50, 3, 5, 1), 5050);
    EXPECT_EQ(RoutePlan_ScaledPenalty(100, 3, 0, 16), 36 * 100 >> 5);
    EXPECT_EQ(RoutePlan_ScaledPenalty(100, 3, 0, 8), 100);
}

TEST(RouteCost, CriterionRowsFollowTheLowestSetBit) {
    EXPECT_EQ(RoutePlan_CriterionRow(1), 0);
    EXPECT_EQ(RoutePlan_CriterionRow(2), 1);
    EXPECT_EQ(RoutePlan_CriterionRow(4), 2);
    EXPECT_EQ(RoutePlan_CriterionRow(8), 3);
    EXPECT_EQ(RoutePlan_CriterionRow(16), 4);
    EXPECT_EQ(RoutePlan_CriterionRow(32), 5);
    EXPECT_EQ(RoutePlan_CriterionRow(0), 0);
    EXPECT_EQ(RoutePlan_CriterionRow(64), 0);
    EXPECT_EQ(RoutePlan_CriterionRow(24), 3);
}

} // namespace test_route_cost
