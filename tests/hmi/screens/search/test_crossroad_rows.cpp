// The crossroad list's row texts: a first road with its district in brackets, a crossing after
// its first road and "_", and the whole text in traditional characters for roads of the
// districts 852xxx and 853xxx only.
#include "hmi/screens/search/crossroad_screen.h"

#include "search/index/poi_search.h"
#include "search/keyword_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace test_crossroad_rows {

void PutRoad(SearchResultRecord* r, const char16_t* name, uint32_t district) {
    std::memset(r, 0, sizeof *r);
    PoiResultFields f{};
    f.kind = 0xFFFFFFFFu;
    f.district = district;
    WriteResultFields(r, f);
    std::memcpy(r->name, name, std::char_traits<char16_t>::length(name) * 2);
}

TEST(CrossroadRows, TextsByStageAndDistrict) {
    struct Case {
        uint32_t district;
        const char16_t* road;
        const char16_t* crossing;
        const char16_t* first;  // stage 0's text (no district file: empty brackets)
        const char16_t* second; // stage 1's
    } cases[] = {
        {440103, u"东风路", u"广场街", u"东风路()", u"东风路()_广场街"},
        {852001, u"东风路", u"广场街", u"東風路()", u"東風路()_廣場街"},
        {853002, u"东风路", u"广场街", u"東風路()", u"東風路()_廣場街"},
        {851000, u"东风路", u"广场街", u"东风路()", u"东风路()_广场街"},
        {854000, u"东风路", u"广场街", u"东风路()", u"东风路()_广场街"},
    };
    for (const Case& c : cases) {
        PutRoad(GetFirstRoadResult(0), c.road, c.district);
        PutRoad(GetSecondRoadResult(0), c.crossing, 0xFFFFFFFFu);
        char16_t text[96];
        FormatCrossroadRow(CROSSROAD_FIRST_ROAD, 0, text, 96);
        EXPECT_EQ(std::u16string(text), c.first) << c.district;
        FormatCrossroadRow(CROSSROAD_CROSSING_ROAD, 0, text, 96);
        EXPECT_EQ(std::u16string(text), c.second) << c.district;
    }
}

TEST(CrossroadRows, ALongNameStaysInsideTheRow) {
    const char16_t* longName = u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一";
    PutRoad(GetFirstRoadResult(0), longName, 440103);
    PutRoad(GetSecondRoadResult(0), longName, 0xFFFFFFFFu);
    char16_t text[20];
    text[19] = u'X';
    FormatCrossroadRow(CROSSROAD_CROSSING_ROAD, 0, text, 19);
    EXPECT_EQ(text[18], 0);
    EXPECT_EQ(text[19], u'X') << "nothing written past the capacity";
    EXPECT_EQ(std::u16string(text), std::u16string(longName).substr(0, 18));
}

} // namespace test_crossroad_rows
