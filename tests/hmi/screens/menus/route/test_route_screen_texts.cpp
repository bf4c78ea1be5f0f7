// What the route screens compute for their texts and rows: a stored plan's name from its two
// ends, the criterion's name and the rows of the criterion screen.
#include "hmi/screens/menus/route/route_criterion_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"

#include "params/userlists.h"

#include <gtest/gtest.h>

#include <string>

namespace test_route_screen_texts {

RoutePoint Named(const std::u16string& name, bool terminated = true) {
    RoutePoint p{};
    for (size_t i = 0; i < name.size() && i < 20; ++i)
        p.name[i] = name[i];
    if (!terminated && name.size() < 20) p.name[name.size()] = u'X';
    p.valid = 1;
    return p;
}

TEST(RoutePlanName, StartAndDestinationJoinedAndCutTo39Characters) {
    const std::u16string nineteen = u"ABCDEFGHIJKLMNOPQRS";
    const std::u16string twenty = u"ABCDEFGHIJKLMNOPQRST"; // fills the field: no terminator
    const struct {
        std::u16string start, destination, name;
    } cases[] = {
        {u"家", u"单位", u"家--单位"},
        {u"", u"单位", u"--单位"},
        {nineteen, u"abcdefghijklmnopqrs", nineteen + u"--abcdefghijklmnopqr"}, // 40 -> 39
        {twenty, twenty, twenty + u"--" + u"ABCDEFGHIJKLMNOPQ"},
    };
    for (const auto& c : cases) {
        char16_t out[ROUTE_PLAN_NAME_UNITS];
        for (char16_t& u : out)
            u = u'#';
        ComposeRoutePlanName(Named(c.start), Named(c.destination), out);
        EXPECT_EQ(std::u16string(out), c.name);
        EXPECT_EQ(out[ROUTE_PLAN_NAME_UNITS - 1], 0); // the rest of the field is cleared
    }
}

TEST(RoutePointField, UnsetShowsNotSetAndANameIsReadWithinItsField) {
    char16_t out[21];
    RoutePoint p = Named(u"瓦杜兹");
    p.valid = 0;
    RoutePointFieldText(&p, out);
    EXPECT_EQ(std::u16string(out), u"未设定");
    RoutePointFieldText(nullptr, out);
    EXPECT_EQ(std::u16string(out), u"未设定");
    p = Named(u"ABCDEFGHIJKLMNOPQRST");
    RoutePointFieldText(&p, out);
    EXPECT_EQ(std::u16string(out), u"ABCDEFGHIJKLMNOPQRST");
    // An avoided road (valid 2) is no point of the screen.
    p.valid = 2;
    RoutePointFieldText(&p, out);
    EXPECT_EQ(std::u16string(out), u"未设定");
}

TEST(RouteCriterionNames, ByIndex) {
    const char16_t* names[] = {u"推荐路径", u"最短路径", u"最少收费", u"高速优先"};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::u16string(RouteCriterionName(i)), names[i]);
    EXPECT_EQ(std::u16string(RouteCriterionName(7)), u"推荐路径");
}

TEST(RouteCriterionRows, ThePairMarksItsRowAndNoOther) {
    const struct {
        uint32_t option, criterion;
        int32_t row;
    } cases[] = {
        {0, 1, 2},  {0, 8, 3},   {0, 2, 4},
        {1, 16, 5}, {0, 16, -1}, // least toll without the option word
        {1, 1, -1}, {0, 4, -1},  {0, 32, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RouteCriterionRowOf(c.option, c.criterion), c.row) << c.option << c.criterion;
}

} // namespace test_route_screen_texts
