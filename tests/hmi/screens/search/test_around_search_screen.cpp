// The around results' search over a card's POI layer: the public-toilet kind searches five kinds
// with their shares of the rows, merged nearest first; a typed name filters; the category map's
// kinds stand for 1925 and join 1923; a row's distance text; the rows the point screen 574 reads.
#include "hmi/screens/search/around_search_screen.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/screen_manager.h"
#include "mapdb/geom_int.h"
#include "search/around_search.h"
#include "search/category_map.h"
#include "search/index/poi_search.h"
#include "search/poi_categories.h"
#include "search/result_selection.h"
#include "tests/routeplan/route_net_fixture.h"
#include "tools/mapkit/render_units.h"
#include "tools/searchkit/category_map_writer.h"

#include "port/win_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

namespace test_around_search_screen {

// Moves a point by metres east and north, using the map scale at the starting point and rounding
// to the nearest unit. The result is therefore close to, but not exactly at, the distance asked
// for.
GeoPoint Offset(int32_t x, int32_t y, double east, double north) {
    double mx = 0, my = 0;
    MetresPerUnit(x, y, &mx, &my);
    return GeoPoint{x + int32_t(std::lround(east / mx)), y + int32_t(std::lround(north / my))};
}

// Runs the real search over a built map. A test takes the point A, lays its POIs with Lay, then
// calls SearchAround, which leaves the rows in g_SearchResults. Settings, configuration, the input
// field and the category usage are globals, so each test sets them up anew.
class AroundResults : public RouteNetTest {
protected:
    void SetUp() override {
        RouteNetTest::SetUp();
        settings_ = std::make_unique<MainSettings>();
        g_MainSettings = settings_.get();
        savedConfig_ = g_NaviConfig;
        InitCategoryNames();
        // Usage counts outlive a test; without the reset the most used category could come from an
        // earlier one.
        ResetCategoryUsage();
        InputFieldInit(AROUND_TEXT_LIMIT, nullptr);
        InputFieldSetText(nullptr);
    }
    void TearDown() override {
        FreeCategoryMap();
        g_NaviConfig = savedConfig_;
        // The global points into settings_, which is destroyed with the fixture, so it is cleared
        // first.
        g_MainSettings = nullptr;
        g_SearchResultCount = 0;
        RouteNetTest::TearDown();
    }
    void Lay(const std::vector<KitPoi>& pois) {
        // The hook has to be in place before Build, which produces the map files. It holds its own
        // copy of the POIs because it stays in the member after the argument is gone.
        moreFiles_ = [pois](std::vector<KitMapFile>& files) {
            KitLayerSpec layer;
            layer.role = 2;
            layer.subBlocks = 1;
            layer.cells = KitPoiCells(pois);
            // Only the bytes of the role 2 file are replaced; the other files of the net stay as
            // built.
            for (KitMapFile& f : files)
                if (f.role == 2) f.bytes = BuildLayerFile(layer, nullptr);
        };
        Build("../../search/nets/along", 16u << 20);
    }
    // Reads the node's position straight from the net's source, so that POIs can be placed around
    // it before the map is built.
    static GeoPoint A() {
        NetFixture net;
        std::string error;
        EXPECT_TRUE(LoadNetFixture(NaviSourceDir() + "/tests/search/nets/along.net", &net, &error))
            << error;
        GeoPoint p{};
        NetNodeUnits(net, 'A', &p.x, &p.y);
        return p;
    }
    // Searches the kind around the map centre at a.
    void SearchAround(GeoPoint a, uint32_t kind, const char16_t* text = nullptr) {
        g_MainSettings->MapCentreX = a.x;
        g_MainSettings->MapCentreY = a.y;
        // Origin 0 is the browse mark, which is why the map centre set above decides where the
        // search runs.
        g_MainSettings->NearbySearchOrigin = 0;
        // The text has to be set before the search runs, and a null one clears the filter left by
        // an earlier call.
        InputFieldSetText(text);
        SetAroundSearchKind(kind);
        RunAroundSearch(1);
    }
    std::unique_ptr<MainSettings> settings_;
    NaviConfig savedConfig_{};
};

// The fixture of the group search: more of every kind than its share, around one point, each
// kind at its own distances (metres north-east of the point), so that the shares and the merge
// order are known.
struct GroupKind {
    uint32_t kind;
    // laid is how many POIs the map holds and share how many of them the group search may list.
    // laid is the larger, so the cut shows.
    int32_t laid, share;
    double first, step; // metres
    const char* word;
};
// The shares add up to 60 + 40 + 40 + 40 + 10 = 190 of the 217 laid.
const GroupKind kGroup[] = {{2407, 70, 60, 35, 97, "公厕"},
                            {1201, 45, 40, 20, 131, "宾馆"},
                            {1401, 45, 40, 55, 113, "商场"},
                            {1920, 45, 40, 80, 89, "加油站"},
                            {1912, 12, 10, 300, 503, "服务区"}};

std::vector<KitPoi> GroupPois(GeoPoint a) {
    std::vector<KitPoi> pois;
    for (const GroupKind& g : kGroup)
        for (int32_t i = 0; i < g.laid; ++i) {
            const double d = g.first + g.step * i;
            // 0.6 and 0.8 form a unit vector (0.36 + 0.64 = 1), so the point lies d metres away.
            const GeoPoint p = Offset(a.x, a.y, d * 0.6, d * 0.8);
            pois.push_back(KitPoi{g.kind,
                                  {p.x, p.y},
                                  port::Utf8ToUtf16(std::string(g.word) + std::to_string(i)),
                                  "ABC",
                                  990101});
        }
    // Another kind beside them that no group search lists.
    const GeoPoint p = Offset(a.x, a.y, 10, 10);
    // At about 14 m this is nearer than every other POI, so it would head the list if the kind
    // were let in.
    pois.push_back(KitPoi{1101, {p.x, p.y}, u"饭店", "FD", 990101});
    return pois;
}

TEST_F(AroundResults, ToiletsSearchFiveKindsWithTheirSharesNearestFirst) {
    const GeoPoint a = A();
    Lay(GroupPois(a));
    SearchAround(a, CATEGORY_TOILETS);
    EXPECT_EQ(GetAroundSearchView().groupMode, 1);
    // The sum of the shares. The loop below indexes the results by this count, so a wrong one
    // stops the test.
    ASSERT_EQ(g_SearchResultCount, 190);
    EXPECT_EQ(ListCount(), 190);
    std::map<uint32_t, int32_t> perKind;
    std::map<uint32_t, int32_t> farthest;
    // Starts below zero so that a first row at distance 0 would pass.
    int32_t previous = -1;
    for (int32_t i = 0; i < g_SearchResultCount; ++i) {
        const PoiResultFields f = ReadResultFields(g_SearchResults[i]);
        ++perKind[f.kind];
        farthest[f.kind] = std::max(farthest[f.kind], f.distance);
        EXPECT_GE(f.distance, previous) << "row " << i;
        previous = f.distance;
    }
    for (const GroupKind& g : kGroup) {
        EXPECT_EQ(perKind[g.kind], g.share) << g.kind;
        // Each kind's share is its nearest: the last listed lies where the share's last was laid.
        const double last = g.first + g.step * (g.share - 1);
        // The tolerance covers rounding and scale but stays below each kind's step, so one row too
        // many or too few is noticed. For 2407 the last is 35 + 97 * 59 = 5758 m, with about 60 m
        // allowed against a step of 97.
        EXPECT_NEAR(farthest[g.kind], last, 0.01 * last + 2) << g.kind;
    }
    EXPECT_EQ(perKind.count(1101), 0u);
    // The kind counts as used.
    int32_t top[4] = {};
    GetTopUsedCategories(top);
    EXPECT_EQ(GetCategoryKindCode(top[0]), CATEGORY_TOILETS);
}

TEST_F(AroundResults, ATypedNameKeepsTheRowsThatHoldIt) {
    const GeoPoint a = A();
    Lay(GroupPois(a));
    struct Case {
        uint32_t kind;
        const char16_t* text;
        int32_t rows;
        uint32_t onlyKind;
    };
    // The first case matches 45 names but is cut to the share of 40. The last lists all 12
    // although the group's share is 10, because shares do not apply to a kind searched alone. The
    // third finds nothing since the POI of that name is of kind 1101.
    const Case cases[] = {
        {CATEGORY_TOILETS, u"宾馆", 40, 1201}, // the group keeps each kind's share
        {1920, u"加油站1", 11, 1920},          // 1, 10..19
        {1920, u"饭店", 0, 0},
        {1912, nullptr, 12, 1912},
    };
    for (const Case& c : cases) {
        SearchAround(a, c.kind, c.text);
        EXPECT_EQ(g_SearchResultCount, c.rows) << c.kind;
        EXPECT_EQ(GetAroundSearchView().resultStatus, c.rows) << c.kind;
        for (int32_t i = 0; i < g_SearchResultCount; ++i)
            EXPECT_EQ(ReadResultFields(g_SearchResults[i]).kind, c.onlyKind);
    }
}

TEST_F(AroundResults, TheCategoryMapStandsForTheBrandKindAndJoinsRepairShops) {
    const GeoPoint a = A();
    const GeoPoint near = Offset(a.x, a.y, 100, 0);
    // Laid at growing distances, so the expected lists below have a fixed order.
    Lay({KitPoi{1922, {near.x, near.y}, u"车行", "CH", 990101},
         KitPoi{1923, {near.x + 50, near.y}, u"修理厂", "XLC", 990101},
         KitPoi{1403, {near.x + 90, near.y}, u"超市", "CS", 990101}});
    const std::string path = Host("NAVICS.DLL");
    const std::vector<uint8_t> bytes = BuildCategoryMapFile({{1922, 0}});
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    LoadCategoryMapFile();
    ASSERT_EQ(g_CategoryMapCount, 1);
    struct Case {
        uint32_t kind;
        std::vector<uint32_t> kinds;
    };
    // Kind 1923 gets the mapped 1922 as well, which comes first because it is nearer. 1403 shows
    // that other kinds are left alone by the map.
    const Case cases[] = {
        {CATEGORY_BRAND_SERVICE, {1922}},
        {1923, {1922, 1923}},
        {1403, {1403}},
    };
    for (const Case& c : cases) {
        SearchAround(a, c.kind);
        std::vector<uint32_t> found;
        for (int32_t i = 0; i < g_SearchResultCount; ++i)
            found.push_back(ReadResultFields(g_SearchResults[i]).kind);
        EXPECT_EQ(found, c.kinds) << c.kind;
    }
}

TEST_F(AroundResults, NothingAroundListsNothing) {
    const GeoPoint a = A();
    Lay({});
    SearchAround(a, 1920);
    EXPECT_EQ(g_SearchResultCount, 0);
    EXPECT_EQ(GetAroundSearchView().resultStatus, 0) << "the next draw tells nothing was found";
    int32_t x = 0, y = 0;
    // With no rows even index 0 is refused.
    EXPECT_EQ(GetAroundResultRow(0, &x, &y, nullptr), 0);
}

TEST_F(AroundResults, ThePointScreenReadsTheRowsPositionAndNineteenCharacters) {
    const GeoPoint a = A();
    const GeoPoint p = Offset(a.x, a.y, 300, 400);
    // The name has 22 characters, three more than the reader hands out.
    Lay({KitPoi{1920, {p.x, p.y}, u"一二三四五六七八九十一二三四五六七八九十一二", "Y", 990101}});
    SearchAround(a, 1920);
    ASSERT_EQ(g_SearchResultCount, 1);
    int32_t x = 0, y = 0;
    char16_t name[20];
    // The filler makes a missing terminator visible: 19 characters and the zero use up all 20
    // units.
    std::fill(std::begin(name), std::end(name), u'x');
    ASSERT_EQ(GetAroundResultRow(0, &x, &y, name), 1);
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
    EXPECT_EQ(std::u16string(name), u"一二三四五六七八九十一二三四五六七八九");
    // One row is listed, so 1 is the first index past the end; negative indexes are refused too.
    EXPECT_EQ(GetAroundResultRow(1, &x, &y, name), 0);
    EXPECT_EQ(GetAroundResultRow(-1, &x, &y, name), 0);
}

int32_t g_Paints;
void CountPaint() {
    ++g_Paints;
}
// Both callbacks count, so a repaint is noticed whichever of them it goes through.
const ScreenRecord kStubRows[] = {{AROUND_RESULT_SCREEN, CountPaint, CountPaint, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr}};

// The two-minute refresh searches again only on 626, only with a valid fix.
TEST_F(AroundResults, TheRefreshSearchesAgainOnlyWithAFix) {
    const GeoPoint a = A();
    Lay(GroupPois(a));
    SearchAround(a, 1920);
    UseScreenTable(kStubRows, 1);
    struct Case {
        int32_t screen;
        uint16_t fix;
        bool searched;
    };
    // Fix state 0 is the one that lets the search run; the last case has it too, but on another
    // screen.
    const Case cases[] = {
        {AROUND_RESULT_SCREEN, 0, true},
        {AROUND_RESULT_SCREEN, 1, false},
        {AROUND_RESULT_SCREEN, 2, false},
        {AROUND_SEARCH_SCREEN, 0, false},
    };
    for (const Case& c : cases) {
        SetCurrentScreen(c.screen);
        g_MainSettings->GpsFixState = c.fix;
        // The counter runs on over the cases, so each is measured against its own starting value.
        const int32_t before = GetAroundSearchView().searches;
        g_Paints = 0;
        OnAroundRefreshTimer(nullptr, 0, AROUND_REFRESH_TIMER, 0);
        EXPECT_EQ(GetAroundSearchView().searches, before + (c.searched ? 1 : 0))
            << c.screen << " " << c.fix;
        EXPECT_EQ(g_Paints > 0, c.searched) << c.screen << " " << c.fix;
        // Holds for both outcomes: a repeated search replaces the rows instead of adding to them,
        // and a skipped one leaves them.
        EXPECT_EQ(g_SearchResultCount, 45);
    }
    // The stub table knows a single screen, so the real one is put back for later tests.
    SetCurrentScreen(0);
    UseScreenTable(ScreenTable, ScreenTableRows);
}

TEST(AroundDistanceText, MetresUpToAKilometreThenTenthsCutDown) {
    struct Case {
        int32_t metres;
        const char16_t* text;
    };
    // 1000 still reads in metres; kilometres begin at 1001. Tenths are cut, so 1099 gives 1.0KM
    // and 20999 gives 20.9KM.
    const Case cases[] = {{0, u"0M"},        {999, u"999M"},     {1000, u"1000M"},
                          {1001, u"1.0KM"},  {1050, u"1.0KM"},   {1099, u"1.0KM"},
                          {1100, u"1.1KM"},  {12345, u"12.3KM"}, {10099, u"10.0KM"},
                          {20999, u"20.9KM"}};
    for (const Case& c : cases) {
        char16_t text[16] = {};
        FormatAroundDistance(c.metres, text, 16);
        EXPECT_EQ(std::u16string(text), c.text) << c.metres;
    }
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // Three characters and the terminator fill the four units, so the unit is lost along with the
    // last digit.
    FormatAroundDistance(12345, small, 4);
    EXPECT_EQ(std::u16string(small), u"12.") << "cut to the room given, terminated";
}

TEST(AroundOrigin, EachOriginKindHasItsText) {
    EXPECT_EQ(std::u16string(AroundOriginText(0)), u"在浏览标附近搜索");
    EXPECT_EQ(std::u16string(AroundOriginText(1)), u"在车标附近搜索");
    EXPECT_EQ(std::u16string(AroundOriginText(2)), u"在目的地附近搜索");
    EXPECT_EQ(std::u16string(AroundOriginText(3)), u"沿导航路径搜索");
    // An unknown origin yields an empty text, not a null pointer, which the string constructor
    // could not take.
    EXPECT_EQ(std::u16string(AroundOriginText(4)), u"");
}

} // namespace test_around_search_screen
