// Place descriptions on scripted searches: the choice between a POI, a place label and the road
// with its number, the texts cut and defaulted, and the district texts of scripted records.
#include "hmi/place_descriptions.h"
#include "search/district_directory.h"
#include "search/index/poi_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace test_place_descriptions {

// The name is a fixed array so that Pois can copy it whole into a result record; Poi fills at most
// 31 of the 32 characters, which leaves the last one as terminator.
struct PoiFound {
    int32_t x, y;
    char16_t name[32];
};

// The point every test asks about. The scripted searches ignore the position they are given, so a
// POI's distance comes only from its offset to this point.
constexpr int32_t X = 1000000, Y = 2000000;

// What the scripted searches answer. An empty road, number or place makes that search report
// nothing found. poiRadius runs the other way: Pois writes it and the tests read it, and -1 means
// that no POI search was made.
struct Scripted {
    std::vector<PoiFound> pois; // nearest first
    int32_t poiRadius = -1;     // the radius the POI search was asked for
    std::u16string road;        // empty: no road near
    int32_t roadDistance = 0;
    std::string number; // the road's number, empty none
    std::u16string place;
    int32_t placeDistance = 0;
    std::map<int32_t, SearchListItem> districts;
    int32_t districtAtPoint = -1;
};
// The scripted searches are free functions with no context parameter, so their script has to be
// global; SetUp clears it before each test.
Scripted g_S;

// The descriptions ask for any kind, no keyword, nearest first.
int32_t Pois(int32_t, int32_t, int32_t radius, int32_t kindCount, const uint32_t*,
             const void* keyword, int32_t, int32_t byDistance, int32_t* count,
             SearchResultRecord* out) {
    EXPECT_LE(kindCount, 0);
    EXPECT_EQ(keyword, nullptr);
    EXPECT_EQ(byDistance, 1);
    g_S.poiRadius = radius;
    int32_t n = 0;
    // count carries the room in out on entry and the number of records written on return, so a
    // longer script is cut to the caller's room.
    for (; n < *count && n < int32_t(g_S.pois.size()); ++n) {
        const PoiFound& p = g_S.pois[size_t(n)];
        std::memset(&out[n], 0, sizeof out[n]);
        WriteResultFields(&out[n], PoiResultFields{1101, p.x, p.y, 0, 0, 0, 0, 0});
        std::memcpy(out[n].name, p.name, sizeof p.name);
    }
    *count = n;
    return 0;
}
// Success is 1 here, while Number, Place and Record return 0 for success. With no road, name and
// distance stay as the caller left them.
int32_t RoadName(int32_t, int32_t, int32_t, char16_t* name40, int32_t* distance) {
    if (g_S.road.empty()) return 0;
    // The 40 counts bytes, so the name has room for 20 UTF-16 characters; the loop stops at 19 and
    // the last stays zero.
    std::memset(name40, 0, 40);
    for (size_t i = 0; i < g_S.road.size() && i < 19; ++i)
        name40[i] = g_S.road[i];
    *distance = g_S.roadDistance;
    return 1;
}
// The number as map text (UTF-16 on these maps).
int32_t Number(int32_t, int32_t, const char16_t*, char* number, int32_t size) {
    if (g_S.number.empty()) return -1;
    std::memset(number, 0, size_t(size));
    // Each character takes two bytes, low byte first, the high byte being left zero by the memset.
    // The bound keeps two more bytes for the terminator: a size of 8 takes three characters, the
    // last at i = 2 because 2 * 2 + 3 = 7 is below 8.
    for (size_t i = 0; i < g_S.number.size() && 2 * i + 3 < size_t(size); ++i)
        number[2 * i] = g_S.number[i];
    return 0;
}
// The distance is set to PLACE_NOT_FOUND before the script is looked at, so a failed search
// overwrites the caller's distance too. chars includes the terminator, so at most chars - 1
// characters are written.
int32_t Place(int32_t, int32_t, int32_t, int32_t chars, char16_t* name, int32_t* distance) {
    *distance = PLACE_NOT_FOUND;
    if (g_S.place.empty()) return 1;
    int32_t i = 0;
    for (; i + 1 < chars && i < int32_t(g_S.place.size()); ++i)
        name[i] = g_S.place[size_t(i)];
    name[i] = 0;
    *distance = g_S.placeDistance;
    return 0;
}
// The item is blanked even when the code is unknown, so a caller never sees the fields of an
// earlier record.
int32_t Record(int32_t code, SearchListItem* item) {
    *item = SearchListItem{};
    auto it = g_S.districts.find(code);
    if (it == g_S.districts.end()) return 1;
    *item = it->second;
    return 0;
}
// The search succeeds even with no district at the point; only the code of -1 tells the caller so.
int32_t At(int32_t, int32_t, int32_t* code) {
    *code = g_S.districtAtPoint;
    return 0;
}

// dx and dy are offsets from X and Y, picked to give round distances: 30, 40 lies 50 away and 300,
// 400 lies 500 away.
PoiFound Poi(const std::u16string& name, int32_t dx, int32_t dy) {
    PoiFound p{X + dx, Y + dy, {}};
    for (size_t i = 0; i < name.size() && i < 31; ++i)
        p.name[i] = name[i];
    return p;
}
// A parent of 0 marks the top of a chain in these tests; the other records name the code one level
// up.
SearchListItem District(uint32_t code, uint32_t parent, const std::u16string& name) {
    SearchListItem item{};
    item.code = code;
    item.parentCode = parent;
    for (size_t i = 0; i < name.size() && i < 31; ++i)
        item.name[i] = name[i];
    return item;
}

class PlaceDescriptions : public ::testing::Test {
protected:
    void SetUp() override {
        g_S = Scripted{};
        // The order has to match the order of the members in the links structure, as they are
        // filled by position.
        g_PlaceDescriptionLinks = {Pois, RoadName, Number, Place, Record, At};
    }
    // The links are global, so without this later tests in the same program would still search the
    // script.
    void TearDown() override { g_PlaceDescriptionLinks = g_DefaultPlaceDescriptionLinks; }
    // The fill is not zero, so the text ends properly only if DescribePosition writes its
    // terminator. The four extra characters keep the guard element inside the array.
    static std::pair<int32_t, std::u16string> Describe() {
        char16_t text[PLACE_TEXT_CHARS + 4];
        std::memset(text, 0x55, sizeof text);
        const int32_t rc = DescribePosition(X, Y, text);
        EXPECT_EQ(text[PLACE_TEXT_CHARS + 1], 0x5555) << "written past the place text";
        return {rc, std::u16string(text)};
    }
};

TEST_F(PlaceDescriptions, ThePoiThePlaceOrTheRoadIsChosenByDistance) {
    struct Case {
        const char* what;
        std::vector<PoiFound> pois;
        std::u16string road;
        int32_t roadDistance;
        std::string number;
        std::u16string place;
        int32_t placeDistance;
        int32_t result;
        std::u16string text;
    };
    // Equal distances go against the place label: a POI at 60, 80 is 100 away and wins over a
    // place at 100, and so does a road at 100. A lone POI is not used even at 50, but two beat a
    // road at distance 0 when no place is found.
    const std::vector<Case> cases = {
        {"one POI alone counts as none",
         {Poi(u"加油站", 30, 40)},
         u"",
         0,
         "",
         u"",
         0,
         -1,
         u"...附近"},
        {"nothing near", {}, u"", 0, "", u"", 0, -1, u"...附近"},
        {"two POIs beat a road with no place near",
         {Poi(u"加油站", 30, 40), Poi(u"饭店", 60, 80)},
         u"长安街",
         0,
         "",
         u"",
         0,
         0,
         u"加油站"},
        {"a place nearer than the road and the POI",
         {Poi(u"加油站", 300, 400), Poi(u"饭店", 600, 800)},
         u"长安街",
         200,
         "",
         u"西单",
         100,
         0,
         u"西单"},
        {"a POI as far as the place label wins",
         {Poi(u"加油站", 60, 80), Poi(u"饭店", 600, 800)},
         u"",
         0,
         "",
         u"西单",
         100,
         0,
         u"加油站"},
        {"the road nearer than the place, with its S number",
         {},
         u"长安街",
         50,
         "S228",
         u"西单",
         100,
         0,
         u"S228长安街"},
        {"a G number the name already holds gives its letter",
         {},
         u"15号国道",
         50,
         "G15",
         u"",
         0,
         0,
         u"G15号国道"},
        {"another number is dropped", {}, u"长安街", 50, "X123", u"", 0, 0, u"长安街"},
        {"the place when the road is as near", {}, u"长安街", 100, "", u"西单", 100, 0, u"长安街"},
        {"a long place name is cut to 19 characters",
         {},
         u"",
         0,
         "",
         u"一二三四五六七八九十一二三四五六七八九十一二",
         10,
         0,
         u"一二三四五六七八九十一二三四五六七八九"},
    };
    for (const Case& c : cases) {
        // A fresh script also puts poiRadius back to -1, so the radius check cannot pass on the
        // value of the previous case.
        g_S = Scripted{};
        g_S.pois = c.pois;
        g_S.road = c.road;
        g_S.roadDistance = c.roadDistance;
        g_S.number = c.number;
        g_S.place = c.place;
        g_S.placeDistance = c.placeDistance;
        const auto [rc, text] = Describe();
        EXPECT_EQ(rc, c.result) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        // The POI range of 500 becomes the search's radius of 352.
        EXPECT_EQ(g_S.poiRadius, 352) << c.what;
    }
}

TEST_F(PlaceDescriptions, TheNearestPoiGivesItsDistanceAndCutName) {
    g_S.pois = {Poi(u"一二三四五六七八九十一二三四五六七八九十一二", 300, 400),
                Poi(u"饭店", 600, 800)};
    char16_t text[PLACE_TEXT_CHARS] = {};
    // Range on entry, distance found on return: 1000 goes in, and the POI at 300, 400 brings back
    // 500.
    int32_t distance = 1000;
    EXPECT_EQ(FindNearestPoiName(X, Y, text, &distance), 0);
    EXPECT_EQ(distance, 500);
    // The same ratio as in the descriptions: 1000 becomes 704 as 500 becomes 352.
    EXPECT_EQ(g_S.poiRadius, 704);
    EXPECT_EQ(std::u16string(text), u"一二三四五六七八九十一二三四五六七八九");
}

// The text is the road's but the distance is not: the road lies at 10, yet the caller gets
// PLACE_NOT_FOUND from the failed place search. So the distance cannot be read as that of the
// named road.
TEST_F(PlaceDescriptions, ARoadWithNoPlaceNearLeavesThePlaceSearchsDistance) {
    g_S.road = u"长安街";
    g_S.roadDistance = 10;
    char16_t text[256] = {};
    int32_t distance = 0;
    EXPECT_EQ(DescribeNearestPlace(X, Y, text, 256, &distance), 0);
    EXPECT_EQ(std::u16string(text), u"长安街");
    EXPECT_EQ(distance, PLACE_NOT_FOUND);
}

TEST_F(PlaceDescriptions, DistrictTextsWalkUpTheParents) {
    g_S.districts = {{110000, District(110000, 0, u"北京市")},
                     {110100, District(110100, 110000, u"市辖区")},
                     {110105, District(110105, 110100, u"朝阳区")},
                     {150000, District(150000, 0, u"内蒙古自治区")},
                     {150100, District(150100, 150000, u"呼和浩特市")},
                     {320000, District(320000, 0, u"江苏省")},
                     {320100, District(320100, 320000, u"南京市")},
                     {320102, District(320102, 320100, u"玄武区")}};
    struct Case {
        int32_t code, maxChars;
        std::u16string text;
    };
    // The province loses its suffix while city and district keep theirs. The full text of 320102
    // has 8 characters and fits a maxChars of 8; with 6, two dots and the last 5 characters make
    // 7. An unknown code gives an empty text.
    const std::vector<Case> cases = {
        {320102, 20, u"江苏南京市玄武区"},
        {150100, 20, u"内蒙古呼和浩特市"},
        {320000, 20, u"江苏"},
        // Stops at the city: ".." and the last maxChars - 1 characters, maxChars + 1 in all.
        {320102, 4, u"..玄武区"},
        {320102, 6, u"..京市玄武区"},
        {320102, 8, u"江苏南京市玄武区"},
        {110105, 1, u".."},
        {999999, 10, u""},
    };
    for (const Case& c : cases) {
        // The longest text is maxChars + 1 characters plus a terminator, so element maxChars + 2
        // is the first that must keep the fill. The 8 more catch a small overrun inside the
        // buffer.
        std::vector<char16_t> dest(size_t(c.maxChars) + 2 + 8, 0x5555);
        BuildDistrictText(dest.data(), c.maxChars, c.code);
        EXPECT_EQ(std::u16string(dest.data()), c.text) << c.code << " in " << c.maxChars;
        EXPECT_EQ(dest[size_t(c.maxChars) + 2], 0x5555) << c.code << ": written past its room";
    }
    // Only the province's name is shortened; the county's comes back whole.
    SearchListItem province = District(230000, 0, u"黑龙江省");
    EXPECT_EQ(std::u16string(GetDistrictDisplayName(&province)), u"黑龙江");
    SearchListItem county = District(320102, 320100, u"玄武区");
    EXPECT_EQ(std::u16string(GetDistrictDisplayName(&county)), u"玄武区");
}

TEST_F(PlaceDescriptions, DistrictNamesAtAPointStopBelowTheSpecialCodes) {
    g_S.districts = {{10000, District(10000, 0, u"北京")},
                     {10100, District(10100, 10000, u"东城")},
                     {320000, District(320000, 0, u"江苏省")},
                     {320100, District(320100, 320000, u"南京市")},
                     {320102, District(320102, 320100, u"玄武区")}};
    struct Case {
        int32_t at, mode;
        int32_t code, levels;
        std::u16string province, city, district;
    };
    // Mode 0 returns the code at the point and mode -2 its parent's, with one level less and the
    // topmost name left empty. The chain of 10100 has just two records, yet mode 0 reports 3
    // levels: its names go to city and district, and the province stays empty.
    const std::vector<Case> cases = {
        {320102, 0, 320102, 3, u"江苏省", u"南京市", u"玄武区"},
        {320102, -2, 320100, 2, u"", u"南京市", u"玄武区"},
        {10100, 0, 10100, 3, u"", u"北京", u"东城"},
        {10100, -2, 10000, 2, u"", u"", u"东城"},
        {-1, 0, -1, 0, u"", u"", u""},
    };
    for (const Case& c : cases) {
        g_S.districtAtPoint = c.at;
        char16_t names[3][DISTRICT_PATH_NAME_CHARS] = {};
        // The mode goes in and the number of levels comes out through the same variable, so it is
        // set anew for each case.
        int32_t levels = c.mode;
        EXPECT_EQ(DistrictNamesAtPoint(X, Y, names[0], names[1], names[2], &levels), c.code)
            << c.at << " mode " << c.mode;
        EXPECT_EQ(levels, c.levels) << c.at << " mode " << c.mode;
        EXPECT_EQ(std::u16string(names[0]), c.province) << c.at;
        EXPECT_EQ(std::u16string(names[1]), c.city) << c.at;
        EXPECT_EQ(std::u16string(names[2]), c.district) << c.at;
    }
}

} // namespace test_place_descriptions
