// The route details' texts and row icons, and what its operations do without an itinerary (the
// rows themselves are read from a planned route in tests/e2e/test_route_details_e2e.cpp).
#include "hmi/screens/menus/route/route_details.h"

#include "core/mainsettings.h"
#include "guidance/guidance_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_route_details {

std::u16string Row(uint32_t metres, const char16_t* name, bool alone = false) {
    char16_t out[96];
    FormatRouteItemText(metres, name, alone, out, 96);
    return out;
}

TEST(RouteDetailTexts, EachRowTakesItsOwnUnit) {
    const struct {
        uint32_t metres;
        const char16_t* text;
    } cases[] = {
        // A row of 1,200 m after one of 5 km stays in kilometres, one of 300 m after it in metres.
        {5000, u"5.0km 长安街"},   {1200, u"1.2km 长安街"},   {300, u"300m 长安街"},
        {980, u"980m 长安街"},     {99, u"99.0m 长安街"},     {0, u"0.0m 长安街"},
        {99999, u"99.9km 长安街"}, {100000, u"100km 长安街"}, {123456, u"123km 长安街"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Row(c.metres, u"长安街"), c.text) << c.metres;
    // The start shows its name alone.
    EXPECT_EQ(Row(4321, u"出发地", true), u"出发地");
    // A short buffer is cut, never overrun.
    char16_t small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    FormatRouteItemText(123456, u"长安街", false, small, 5);
    EXPECT_EQ(std::u16string(small), u"123k");
    EXPECT_EQ(small[5], u'x');
}

TEST(RouteDetailTexts, Totals) {
    const struct {
        uint32_t value;
        const char16_t* distance;
        const char16_t* time;
    } cases[] = {
        {980, u"总距离:980m", u"总时间:0小时16分"},
        {3700, u"总距离:3.7km", u"总时间:1小时1分"},
        {12340, u"总距离:12.3km", u"总时间:3小时25分"},
        {123456, u"总距离:123km", u"总时间:34小时17分"},
        {60, u"总距离:60.0m", u"总时间:0小时1分"},
    };
    for (const auto& c : cases) {
        char16_t out[48];
        FormatRouteTotalDistance(c.value, out, 48);
        EXPECT_EQ(std::u16string(out), c.distance) << c.value;
        FormatRouteTotalTime(c.value, out, 48);
        EXPECT_EQ(std::u16string(out), c.time) << c.value;
    }
}

ItineraryRow RowOf(uint32_t type, int32_t pointOrKind) {
    ItineraryRow r{};
    r.type = type;
    r.pointOrKind = pointOrKind;
    return r;
}

TEST(RouteDetailIcons, ByKindSubTypeAndNumber) {
    const struct {
        uint32_t type;
        int32_t pointOrKind;
        int32_t icon;
    } cases[] = {
        {7, -1, RI_START},
        {7, 1, RI_VIA},
        {7, 2, RI_VIA},
        {7, 0, RI_DESTINATION},
        {0, 1, RI_FIRST_ROAD},
        {0, 6, RI_FIRST_ROAD + 5},
        {3, 2 | 6 << 16, RI_FIRST_ROAD + 1}, // the road form above does not change the icon
        {0, 0, RI_DEFAULT_ROAD},
        {0, 7, RI_DEFAULT_ROAD},
        {0, int32_t(0x8001u), RI_FIRST_ROAD}, // the stretch-over-lumps bit is no sub-type
        {4, 3, RI_KIND4},
        {5, 0, RI_KIND5},
        {6, 0, RI_KIND6},
        {10, 3, RI_FIRST_KIND10},
        {10, 0x105, RI_FIRST_KIND10 + 2}, // the number's low byte
        {10, 6, RI_NONE},
        {8, 0, RI_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRouteItemIcon(RowOf(c.type, c.pointOrKind)), c.icon)
            << c.type << " " << c.pointOrKind;
}

TEST(RouteDetailItems, WithoutAnItineraryNothingIsFoundOrAvoided) {
    auto settings = std::make_unique<MainSettings>();
    MainSettings* saved = g_MainSettings;
    g_MainSettings = settings.get();
    ASSERT_EQ(g_RouteItinerary, nullptr);
    char16_t name[ROUTE_ITEM_NAME_UNITS] = {u'x'};
    ItineraryRow row = RowOf(0, 5);
    EXPECT_EQ(GetRouteItemName(0, name, &row), ROUTE_ITEM_MISSING);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(row.type, ROUTE_ITEM_NO_KIND);
    EXPECT_EQ(GetRouteItemName(-1, name, nullptr), ROUTE_ITEM_MISSING);
    g_RouteDetailRow = 3;
    EXPECT_EQ(GetSelectedRouteItemKind(), -1);
    EXPECT_EQ(AvoidSelectedRouteItem(), 0);
    EXPECT_EQ(settings->AvoidPointCount, 0);
    g_RouteDetailRow = -1;
    g_MainSettings = saved;
}

} // namespace test_route_details
