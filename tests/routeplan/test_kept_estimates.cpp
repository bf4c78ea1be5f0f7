// The estimates a run keeps for the nodes it pushes items at: each is the distance measured from
// its node on the card with the run's own aim and criterion, over seeded plans on the sample
// card that change target and criterion from one plan to the next (a value kept by an earlier
// run and taken for this one's differs), and a plan made again after others takes the items and
// writes the route it took the first time.
#include "road_card_fixture.h"

#include "routeplan/route_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace test_kept_estimates {

using KeptEstimates = RoadCardTest;

TEST_F(KeptEstimates, EveryKeptDistanceIsTheNodesOwnForItsRun) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    std::mt19937 rng(108);
    // Across the sample card's roads (the south-west and north-east corners of its long legs).
    std::uniform_int_distribution<int32_t> x(419372255, 419619580), y(169416973, 170103195);
    const uint32_t criteria[] = {1, 8, 2, 16};
    int32_t kept = 0, planned = 0;
    for (int32_t i = 0; i < 60; ++i) {
        const RoutePointXY a{x(rng), y(rng)}, b{x(rng), y(rng)};
        if (PlanLeg(CardLeg{a, b, criteria[i % 4]}) == 0) ++planned;
        int32_t n = 0;
        EXPECT_EQ(RoutePlan_KeptEstimateMismatches(&nav_, &n), 0) << "plan " << i;
        kept += n;
    }
    EXPECT_GT(planned, 40);
    EXPECT_GT(kept, 10000); // the check saw the runs' values, not an empty table
}

TEST_F(KeptEstimates, APlanAfterOthersTakesTheItemsItTookFirst) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    // Long legs over the same cells, each the other's way and criterion.
    const CardLeg legs[] = {SAMPLE_LONG_LEGS[0],
                            SAMPLE_LONG_LEGS[1],
                            {{419450000, 169500000}, {419600000, 170000000}, 1}};
    struct Outcome {
        int32_t rc;
        uint32_t items;
        StoreImage route;
    };
    auto plan = [&](const CardLeg& leg) {
        const int32_t rc = PlanLeg(leg);
        return Outcome{rc, nav_.routePlan->itemsPopped, Image(nav_)};
    };
    std::vector<Outcome> first;
    for (const CardLeg& leg : legs)
        first.push_back(plan(leg));
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(first[i].rc, 0);
        const Outcome again = plan(legs[i]);
        EXPECT_EQ(again.rc, 0);
        EXPECT_EQ(again.items, first[i].items);
        EXPECT_TRUE(again.route == first[i].route);
    }
}

} // namespace test_kept_estimates
