// The result table: display order by distance, direct rows by negative places, distance and
// direction texts, district texts (with the nearest road, in traditional characters in Hong
// Kong and Macao), the selections into the selected point and the lists the point screens step.
#include "search/result_selection.h"
#include "search/result_table.h"
#include "search/search_slots.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "search/index/poi_search.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/district_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test_result_table {

constexpr int32_t X = kVaduzX, Y = kVaduzY;

SearchResultRecord Row(int32_t x, int32_t y, uint32_t district = 0, uint32_t kind = 1101,
                       const std::u16string& name = u"点") {
    SearchResultRecord r{};
    PoiResultFields f{};
    f.kind = kind;
    f.x = x;
    f.y = y;
    f.district = district;
    f.distance = -1;
    WriteResultFields(&r, f);
    for (size_t i = 0; i < name.size() && i < 31; ++i)
        r.name[i] = name[i];
    return r;
}

std::u16string Text(const char16_t* t) {
    return t != nullptr ? std::u16string(t) : u"(null)";
}

int32_t g_Saved = -1;
int32_t SaveSpy(uint32_t mask) {
    g_Saved = int32_t(mask);
    return 1;
}
int32_t RoadNamed(int32_t, int32_t, char16_t* name, int32_t chars) {
    const std::u16string road = u"长安街";
    int32_t n = 0;
    for (; n < int32_t(road.size()) && n < chars - 1; ++n)
        name[n] = road[size_t(n)];
    name[n] = 0;
    return n;
}
uint32_t ArrowOf(int32_t sector) {
    return uint32_t(100 + sector);
}

class ResultTable : public MapCardTest {
public:
    void SetUp() override {
        MapCardTest::SetUp();
        settings_ = std::make_unique<MainSettings>();
        g_MainSettings = settings_.get();
        settings_->MapCentreX = X;
        settings_->MapCentreY = Y;
        g_KeywordResultTable = KeywordResultTable{};
        g_SearchOriginX = g_SearchOriginY = 0;
        g_SearchOriginMode = 0;
        saved_ = g_SearchSlots;
    }
    void TearDown() override {
        g_SearchSlots = saved_;
        g_MainSettings = nullptr;
        g_KeywordResultRows = g_DistrictSearchRows = g_DistrictSearchCategoryRows = 0;
        g_SearchResultCount = 0;
        MapCardTest::TearDown();
    }
    // A map with districts in the mainland and in Hong Kong.
    void LayDistricts() {
        std::vector<KitDistrict> d = {
            {990000, 0, u"深省", 1, {X, Y}, {}},
            {990100, 990000, u"西市", 2, {X + 111, Y + 222}, {}},
            {852000, 0, u"香港", 1, {X, Y}, {}},
            {852001,
             852000,
             u"湾仔区",
             3,
             {X, Y},
             {{{{X - 1000, Y - 1000},
                {X + 1000, Y - 1000},
                {X + 1000, Y + 1000},
                {X - 1000, Y + 1000}}}}},
        };
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            files.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(d), 0});
        });
        Open();
    }
    std::unique_ptr<MainSettings> settings_;
    SearchSlots saved_;
};

TEST_F(ResultTable, DisplayOrderByDistanceAndDirectRows) {
    SearchResultRecord* rows = g_KeywordResultTable.results;
    // Rows 0..3 at 400, 100, 300 and 200 units north of the map centre.
    const int32_t north[] = {400, 100, 300, 200};
    for (int32_t i = 0; i < 4; ++i)
        rows[i] = Row(X, Y + north[i]);
    settings_->SortByDistance = 1;
    EXPECT_EQ(SortResultsByDistance(0, nullptr, 4), -1) << "nothing to sort, no order";
    ASSERT_EQ(SortResultsByDistance(0, rows, 4), 0);
    EXPECT_EQ(settings_->ResultOrderValid, 1);
    struct Case {
        int32_t place;
        int32_t row; // -1: null
    } cases[] = {{0, 1},  {1, 3},      {2, 2},     {3, 0},   {-1, 0},
                 {-2, 2}, {-199, 199}, {-200, -1}, {200, -1}};
    for (const Case& c : cases) {
        const SearchResultRecord* r = GetSearchResult(c.place);
        EXPECT_EQ(r == nullptr ? -1 : int32_t(r - rows), c.row) << "place " << c.place;
        const char16_t* t = GetSearchResultText(c.place);
        EXPECT_EQ(t == nullptr ? -1 : int32_t((t - g_KeywordResultTable.texts[0]) / 64), c.row);
    }
    EXPECT_GT(ResultDistance(&rows[0]), ResultDistance(&rows[1])) << "distances cached";
    EXPECT_EQ(SortResultsByDistance(0, rows, 4), 0) << "a valid order stays";
    // Sorting off, or a stale order: the rows as they stand.
    settings_->SortByDistance = 0;
    EXPECT_EQ(GetSearchResult(0), &rows[0]);
    settings_->SortByDistance = 1;
    InvalidateResultOrder();
    EXPECT_EQ(GetSearchResult(0), &rows[0]);
}

TEST_F(ResultTable, SortingTwoHundredFiftyRowsSortsTheFirstTwoHundred) {
    std::vector<SearchResultRecord> many(250);
    for (int32_t i = 0; i < 250; ++i)
        many[size_t(i)] = Row(X, Y + 1000 + (i * 37) % 250 * 10);
    many[220] = Row(X, Y); // the nearest of all, past the 200
    settings_->SortByDistance = 1;
    ASSERT_EQ(SortResultsByDistance(0, many.data(), 250), 0);
    int32_t previous = -1;
    for (int32_t i = 0; i < 200; ++i) {
        const ResultOrderEntry& e = g_KeywordResultTable.order[i];
        EXPECT_LT(e.row, 200u);
        EXPECT_GE(e.distance, previous);
        previous = e.distance;
    }
    EXPECT_LT(ResultDistance(&many[220]), 0) << "never looked at";
}

TEST_F(ResultTable, DistanceTexts) {
    struct Case {
        int32_t metres;
        std::u16string number, unit;
    } cases[] = {{999, u"999", u"m"},
                 {1000, u"1.0", u"km"},
                 {1999, u"1.9", u"km"},
                 {12345, u"12.3", u"km"},
                 {0, u"0", u"m"}};
    for (const Case& c : cases) {
        SearchResultRecord r = Row(X, Y);
        SetResultDistance(&r, c.metres);
        char16_t number[16] = {}, unit[4] = {};
        EXPECT_EQ(FormatResultDistance(0, &r, number, unit), c.metres);
        EXPECT_EQ(Text(number), c.number);
        EXPECT_EQ(Text(unit), c.unit);
    }
    SearchResultRecord r = Row(X, Y + 60000); // one minute north: about 1.85 km
    char16_t number[16] = {}, unit[4] = {};
    g_VehicleState.x = X;
    g_VehicleState.y = Y + 60000;
    EXPECT_EQ(FormatResultDistance(1, &r, number, unit), 0) << "from the car standing on it";
    SetResultDistance(&r, -1);
    const int32_t d = FormatResultDistance(0, &r, number, unit);
    EXPECT_GT(d, 1800);
    EXPECT_LT(d, 1900);
    EXPECT_EQ(Text(unit), u"km");
    EXPECT_EQ(FormatResultDistance(0, nullptr, number, unit), -1);
    EXPECT_EQ(FormatResultDistance(0, &r, nullptr, unit), -1);
}

TEST_F(ResultTable, DirectionsFromTheOrigin) {
    g_SearchSlots.DirectionArrow = ArrowOf;
    struct Case {
        int32_t dx, dy;
        int32_t sector;
        std::u16string text;
    } cases[] = {{0, 500, 4, u"北"},        {0, -500, 0, u"南"},    {500, 0, 2, u"东"},
                 {-500, 0, 6, u"西"},       {400, 400, 3, u"东北"}, {-400, -400, 7, u"西南"},
                 {0, 0, -1, u"(unchanged)"}};
    for (const Case& c : cases) {
        const SearchResultRecord r = Row(X + c.dx, Y + c.dy);
        char16_t big[16] = u"(unchanged)";
        uint32_t icon = 7;
        EXPECT_EQ(GetResultDirection(ORIGIN_MAP_CENTRE, &r, big), c.sector);
        EXPECT_EQ(Text(big), c.text);
        EXPECT_EQ(GetResultDirectionIcon(ORIGIN_MAP_CENTRE, &r, nullptr, &icon), c.sector);
        EXPECT_EQ(icon, c.sector >= 0 ? uint32_t(100 + c.sector) : 0u);
    }
    // The car's heading turns the sectors: a point east of a car heading north lies behind the
    // car's right (the sector of south, relative to the heading).
    g_VehicleState.x = X;
    g_VehicleState.y = Y;
    g_VehicleState.heading = 90;
    const SearchResultRecord east = Row(X + 500, Y + 10);
    EXPECT_EQ(GetResultDirection(ORIGIN_CAR, &east, nullptr), 2);
    EXPECT_EQ(GetResultDirection(ORIGIN_CAR_HEADING, &east, nullptr), 0);
    EXPECT_EQ(GetResultDirection(ORIGIN_MAP_CENTRE, nullptr, nullptr), -1);
}

TEST_F(ResultTable, DistrictTextsWithTheNearestRoadAndTraditionalCharacters) {
    LayDistricts();
    g_SearchSlots.NearestRoadName = RoadNamed;
    struct Case {
        const char* what;
        SearchResultRecord row;
        std::u16string text;
    } cases[] = {
        {"a district code", Row(X, Y, 990100), u"西市长安街"},
        {"in Hong Kong", Row(X, Y, 852001), u"灣仔區長安街"},
        {"the district at the point", Row(X + 10, Y + 10, 0), u"灣仔區長安街"},
        {"no district anywhere", Row(X + 500000, Y, 0), u"(kept)"},
        {"a code not in the file", Row(X, Y, 990999), u"(kept)"},
    };
    for (Case& c : cases) {
        char16_t text[RESULT_TEXT_CHARS] = u"(kept)";
        GetResultDistrictName(&c.row, text);
        EXPECT_EQ(Text(text), c.text) << c.what;
    }
    // A name of 60 characters leaves room for the road's first three only.
    char16_t full[RESULT_TEXT_CHARS] = {};
    for (int32_t i = 0; i < 60; ++i)
        full[i] = u'字';
    AppendNearestRoadName(X, Y, full, RESULT_TEXT_CHARS);
    EXPECT_EQ(std::u16string(full).size(), 63u);
    g_SearchSlots = saved_;
    char16_t text[RESULT_TEXT_CHARS] = {};
    const SearchResultRecord plain = Row(X, Y, 990100);
    GetResultDistrictName(&plain, text);
    EXPECT_EQ(Text(text), u"西市") << "without a road";

    char16_t out[32] = {};
    const SearchResultRecord hk = Row(X, Y, 852001);
    EXPECT_EQ(Text(LocalizeDistrictName(&hk, nullptr, u"湾仔区", out)), u"灣仔區");
    const int32_t code = 990100;
    const char16_t* same = u"西市";
    EXPECT_EQ(LocalizeDistrictName(nullptr, &code, same, out), same);
    const int32_t macao = 853001;
    EXPECT_EQ(Text(LocalizeDistrictName(nullptr, &macao, u"湾仔区", out)), u"灣仔區");
}

TEST_F(ResultTable, SelectionsMakeTheSelectedPointAndTheMapCentre) {
    LayDistricts();
    std::u16string longName(40, u'名');
    SearchResultRecord r = Row(X + 5, Y + 6, 990100, 1920, longName);
    SetResultDistance(&r, 1234);
    SelectSearchResultPoint(&r);
    EXPECT_EQ(g_SelectedPoint.x, X + 5);
    EXPECT_EQ(settings_->MapCentreY, Y + 6);
    EXPECT_EQ(std::u16string(g_SelectedPoint.name).size(), 31u);
    EXPECT_EQ(g_SelectedPoint.kind, 1920);
    EXPECT_EQ(g_SelectedPoint.districtCode, 1234);

    SearchListItem item{};
    item.code = 990100;
    for (int32_t i = 0; i < 31; ++i)
        item.name[i] = u'区';
    SelectDistrictPoint(&item);
    EXPECT_EQ(g_SelectedPoint.x, X + 111) << "the district's centre";
    EXPECT_EQ(settings_->MapCentreY, Y + 222);
    EXPECT_EQ(g_SelectedPoint.kind, 1920) << "kept";

    AddressEntryHead entry{X + 7, Y + 8, {}, 3};
    for (int32_t i = 0; i < 20; ++i)
        entry.name[i] = char16_t(u'a' + i);
    SelectAddressBookPoint(&entry);
    EXPECT_EQ(std::u16string(g_SelectedPoint.name), u"abcdefghijklmnopqrs") << "19 of 20";
    EXPECT_EQ(g_SelectedPoint.kind, 3);
    EXPECT_EQ(settings_->MapCentreX, X + 7);
    OldDestinationRecord old{1, X + 9, Y + 10, {}};
    for (int32_t i = 0; i < 20; ++i)
        old.name[i] = u'旧';
    SelectOldDestination(&old);
    EXPECT_EQ(std::u16string(g_SelectedPoint.name).size(), 19u);
    EXPECT_EQ(g_SelectedPoint.y, Y + 10);
}

TEST_F(ResultTable, ThePointScreensStepThroughTheSearchLists) {
    for (int32_t i = 0; i < 10; ++i)
        g_KeywordResultTable.results[i] = Row(X + i, Y);
    for (int32_t i = 0; i < 5; ++i)
        g_SearchResults[i] = Row(X, Y + 100 + i);
    g_KeywordResultRows = 6;
    g_DistrictSearchCategoryRows = 3;
    g_DistrictSearchRows = 7;
    g_SearchResultCount = 5;
    struct Case {
        int32_t source, count, first;
        int32_t index, taken;
        int32_t x, y; // the map centre afterwards
    } cases[] = {
        {615, 6, 0, 5, 1, X + 5, Y}, {622, 6, 0, 6, 0, X + 5, Y},   {621, 7, 3, 4, 1, X + 1, Y},
        {621, 7, 3, 2, 0, X + 1, Y}, {626, 5, 0, 4, 1, X, Y + 104}, {619, 0, 0, 0, 0, X, Y + 104},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchListCount(c.source), c.count) << c.source;
        EXPECT_EQ(SearchListFirstRow(c.source), c.first) << c.source;
        g_SelectedPoint.x = -1;
        EXPECT_EQ(SelectSearchListItem(c.source, c.index), c.taken) << c.source;
        EXPECT_EQ(settings_->MapCentreX, c.x) << c.source;
        EXPECT_EQ(settings_->MapCentreY, c.y) << c.source;
        if (c.source == 626) {
            EXPECT_EQ(g_SelectedPoint.x, -1) << "the map centre only";
        }
    }
    g_KeywordResultRows = 5000;
    EXPECT_EQ(SearchListCount(615), 200) << "never past the table";
}

TEST_F(ResultTable, TheSortOptionIsSavedAndTheTextsCleared) {
    g_SearchSlots.SaveParams = SaveSpy;
    g_Saved = -1;
    SetSortByDistance(1);
    EXPECT_EQ(GetSortByDistance(), 1);
    EXPECT_EQ(g_Saved, 512);
    SetSortByDistance(0);
    EXPECT_EQ(GetSortByDistance(), 0);
    g_KeywordResultTable.texts[199][0] = u'x';
    ClearSearchResultTexts();
    EXPECT_EQ(g_KeywordResultTable.texts[199][0], 0);
    settings_->MapCentreX = X + 1;
    SetSearchOriginFromSelection(1);
    EXPECT_EQ(GetSearchOriginMode(), 4);
    EXPECT_EQ(g_SearchOriginX, X + 1);
    SetSearchOriginFromSelection(0);
    EXPECT_EQ(GetSearchOriginMode(), 0);
}

} // namespace test_result_table
