// Every route of every drawn network plans to the letters (or the code) its fixture expects.
#include "route_net_fixture.h"

#include <gtest/gtest.h>

namespace test_drawn_routes {

class DrawnRoutes : public RouteNetTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DrawnRoutes, PlanAsDrawn) {
    Build(GetParam());
    ASSERT_FALSE(net_.routes.empty());
    for (const NetRoute& r : net_.routes) {
        const int32_t rc = Plan(r);
        EXPECT_EQ(Outcome(rc), r.expect) << GetParam() << ".net line " << r.line;
    }
}

INSTANTIATE_TEST_SUITE_P(Nets, DrawnRoutes,
                         ::testing::Values("crossroads", "oneway_loop", "yfork", "divided",
                                           "roundabout", "motorway", "border_control", "avoid",
                                           "cell_borders", "ladder", "ladder_wide", "island",
                                           "end_junctions", "pocket", "long_link"));

} // namespace test_drawn_routes
