// The parts of the point-on-map screens that need no running system: the around-search result
// label's distance formats, the route totals, and the role table every screen is built from.
#include "hmi/screens/map/point_map_screens.h"

#include "core/navcontext.h"
#include "core/planned_route.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace test_point_map_screens {

// Exercises a label formatter, a route summation and a screen-and-role lookup on small hand-made
// data. The label and role tests pass their whole input as arguments. The route test instead works
// through the global g_NavContext, which it points at its own route and restores at the end.
TEST(PointMap574Label, MetresBelowAKilometreElseTruncatedTenths) {
    struct Case {
        int32_t metres;
        const char16_t* text;
    } cases[] = {
        {0, u"店 3/12 约0m"},         {999, u"店 3/12 约999m"},
        {1000, u"店 3/12 约1.0km"},   {1999, u"店 3/12 约1.9km"}, // tenths truncated, not rounded
        {12345, u"店 3/12 约12.3km"},
    };
    for (const Case& c : cases) {
        char16_t out[64] = {};
        // The position is passed counted from 0 and shown counted from 1: 2 of 12 becomes "3/12".
        FormatPointMap574Label(out, 64, u"店", 2, 12, c.metres);
        EXPECT_EQ(std::u16string(out), std::u16string(c.text)) << c.metres;
    }
    // A short buffer is cut and terminated.
    char16_t shortOut[5];
    // Filled with nonzero units so that the end of the string can only come from a terminator the
    // formatter wrote.
    std::memset(shortOut, 0xFF, sizeof shortOut);
    FormatPointMap574Label(shortOut, 5, u"ABCDEFG", 0, 1, 5);
    EXPECT_EQ(std::u16string(shortOut), u"ABCD");
}

// The lengths and times are packed beside other bits that must not leak into the sums. Length sits
// above the low 5 bits of lengthWord, time in the low 16 bits of flags: 100 + 250 + 1000 = 1350
// and 40 + 60 + 7 = 107.
TEST(PointMapRoute, SumsEveryLinkOfEverySectionOrReportsNoRoute) {
    NavContext* saved = g_NavContext;
    static NavContext nav{};
    static PlannedRoute route{};
    static RouteSection sections[2]{};
    static RouteLinkRecord links[3]{};
    nav.route = &route;
    g_NavContext = &nav;
    // Starting at 7 shows that both outputs are set to 0 even when no route is reported.
    uint32_t length = 7, time = 7;
    EXPECT_EQ(SumRouteLengthAndTime(&length, &time), 1) << "no route";
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(time, 0u);
    route.present = 1;
    route.list = &route.sectionList;
    route.sectionList.count = 2;
    route.sectionList.sections = sections;
    route.sectionList.links = links;
    // The link count starts at bit 18; with firstLink it makes this section cover links 0 and 1,
    // and the next one link 2.
    sections[0].marks = 2u << 18 | 5; // two links, a start node number below
    sections[0].firstLink = 0;
    sections[1].marks = 1u << 18;
    sections[1].firstLink = 2;
    links[0].lengthWord = 100u << 5 | 3;
    links[0].flags = 1u << 16 | 40;
    links[1].lengthWord = 250u << 5;
    links[1].flags = 60;
    links[2].lengthWord = 1000u << 5 | 31;
    // With every upper bit set, a sum that failed to mask flags would be far from 107.
    links[2].flags = 0xFFFF0000u | 7;
    EXPECT_EQ(SumRouteLengthAndTime(&length, &time), 0);
    EXPECT_EQ(length, 1350u);
    EXPECT_EQ(time, 107u);
    g_NavContext = saved;
}

// Checks each screen's own control count and that every listed role has a control. The count is
// not simply the number of roles: 571 has 15 controls of its own but 13 roles listed here.
TEST(PointMapRoles, EveryScreenHasItsButtonsOnce) {
    struct Case {
        int32_t screen, own;
        std::set<PointMapRole> roles;
    } cases[] = {
        {571,
         15,
         {PM_TOOLS, PM_NAME_SEARCH, PM_ROUTE_MENU, PM_AROUND, PM_TOGGLE, PM_ZOOM_OUT, PM_ZOOM_IN,
          PM_NAVIGATE, PM_START, PM_OPTIONS, PM_MAIN_MAP, PM_VIA, PM_AVOID}},
        {572,
         9,
         {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_CONFIRM, PM_AROUND,
          PM_PREVIOUS, PM_NEXT}},
        {574,
         13,
         {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_NAVIGATE, PM_START,
          PM_OPTIONS, PM_PREVIOUS, PM_NEXT, PM_AROUND, PM_VIA, PM_AVOID}},
        {576,
         13,
         {PM_TOGGLE, PM_MAIN_MAP, PM_BACK, PM_ZOOM_OUT, PM_ZOOM_IN, PM_NAVIGATE, PM_START,
          PM_OPTIONS, PM_AROUND, PM_PREVIOUS_ROW, PM_NEXT_ROW, PM_VIA, PM_AVOID}},
        {577,
         9,
         {PM_BACK, PM_CONFIRM, PM_MAIN_MAP, PM_TOGGLE, PM_ZOOM_OUT, PM_ZOOM_IN, PM_PREVIOUS,
          PM_NEXT, PM_AROUND}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointMapOwnCount(c.screen), c.own) << c.screen;
        for (PointMapRole r : c.roles)
            EXPECT_GE(PointMapControlOf(c.screen, r), 0) << c.screen << " role " << int(r);
    }
    // The placements the screens' tables fix.
    EXPECT_EQ(PointMapControlOf(573, PM_PREVIOUS), 9);
    EXPECT_EQ(PointMapControlOf(574, PM_PREVIOUS), 8);
    EXPECT_EQ(PointMapControlOf(574, PM_AROUND), 10);
    EXPECT_EQ(PointMapControlOf(577, PM_TOGGLE), 3);
    // A role the screen lacks gives -1, and 570, which has no buttons here, gives a count of 0.
    EXPECT_EQ(PointMapControlOf(571, PM_BACK), -1);
    EXPECT_EQ(PointMapOwnCount(570), 0);
}

} // namespace test_point_map_screens
