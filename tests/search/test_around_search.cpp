// The around search: its origin, the direction sectors of its rows, the category filter over
// the POIs around a point, and the search along a route planned on a drawn 30 km road with POIs
// beside it.
#include "search/around_search.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "mapdb/geom_int.h"
#include "search/category_map.h"
#include "search/direction_sector.h"
#include "search/district_directory.h"
#include "search/index/poi_search.h"
#include "search/search_slots.h"
#include "tests/routeplan/route_net_fixture.h"
#include "tools/mapkit/render_units.h"
#include "tools/searchkit/category_map_writer.h"

#include "port/win_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace test_around_search {

// Metres east and north of a point as map units.
GeoPoint Offset(int32_t x, int32_t y, double east, double north) {
    // The scale is read once at the base point and used for the whole offset, so even a 14 km
    // offset keeps the scale of its start. Rounding goes to the nearest map unit.
    double mx = 0, my = 0;
    MetresPerUnit(x, y, &mx, &my);
    return GeoPoint{x + int32_t(std::lround(east / mx)), y + int32_t(std::lround(north / my))};
}

// Letter key ZUO for the POIs left of the road, YOU for the others.
KitPoi Poi(uint32_t kind, GeoPoint at, const std::string& name) {
    // The key follows the word "left" in the name, not the position: a POI laid north of the road
    // without that word still gets YOU. Renaming a POI can therefore change which rows a letter
    // keyword finds.
    const std::string key = name.find("left") != std::string::npos ? "ZUO" : "YOU";
    return KitPoi{kind, {at.x, at.y}, port::Utf8ToUtf16(name), key, 990101};
}

// Fixture for tests that drive the search through its globals. Each test calls Lay to build the
// card before it plans a route or searches, and what the tests change in the configuration and the
// slots is undone afterwards.
class AroundSearch : public RouteNetTest {
protected:
    void SetUp() override {
        RouteNetTest::SetUp();
        settings_ = std::make_unique<MainSettings>();
        // The global only borrows the object. settings_ owns it, so TearDown clears the pointer
        // before the fixture's members are destroyed.
        g_MainSettings = settings_.get();
        // Both are saved as whole copies because tests overwrite single fields, such as
        // SpecialPoiKind and DirectionArrow, which would otherwise carry over into the next test.
        savedConfig_ = g_NaviConfig;
        savedSlots_ = g_SearchSlots;
    }
    void TearDown() override {
        // A map loaded by one test must not answer for the next, which may expect no mapping.
        FreeCategoryMap();
        g_NaviConfig = savedConfig_;
        g_SearchSlots = savedSlots_;
        g_MainSettings = nullptr;
        RouteNetTest::TearDown();
    }
    // The drawn road with the POIs as the card's POI layer.
    void Lay(const std::vector<KitPoi>& pois) {
        // The hook has to be set before Build. It holds its own copy of the POIs because it is
        // stored in the fixture and must not refer to the caller's vector.
        moreFiles_ = [pois](std::vector<KitMapFile>& files) {
            KitLayerSpec layer;
            layer.role = 2;
            layer.subBlocks = 1;
            layer.cells = KitPoiCells(pois);
            // Only the file with role 2 gets new bytes; the others stay as they were handed in, so
            // the roads remain those of the drawing.
            for (KitMapFile& f : files)
                if (f.role == 2) f.bytes = BuildLayerFile(layer, nullptr);
        };
        // This must name the same drawing that A() loads, since the POI positions are offsets from
        // that drawing's node A.
        Build("../../search/nets/along", 16u << 20);
    }
    void LoadMap(const std::vector<KitCategoryMapping>& entries) {
        const std::string path = Host("NAVICS.DLL");
        const std::vector<uint8_t> bytes = BuildCategoryMapFile(entries);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before LoadCategoryMapFile reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        LoadCategoryMapFile(); // beside the program: the card's root
        ASSERT_EQ(g_CategoryMapCount, int32_t(entries.size()));
    }
    // Node A of the drawing, before the card is built.
    static GeoPoint A() {
        NetFixture net;
        std::string error;
        // The check is an EXPECT because an ASSERT can only be used in a function returning void.
        // The drawing is parsed here separately, as POI positions are needed before Lay can build
        // the card.
        EXPECT_TRUE(LoadNetFixture(NaviSourceDir() + "/tests/search/nets/along.net", &net, &error))
            << error;
        GeoPoint p{};
        NetNodeUnits(net, 'A', &p.x, &p.y);
        return p;
    }
    // Takes the count separately because the filter lowers the count and leaves the vector at its
    // old size; entries from n on are not part of the result.
    static std::vector<uint32_t> Codes(const std::vector<SearchListItem>& items, int32_t n) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < n; ++i)
            out.push_back(items[size_t(i)].code);
        return out;
    }
    std::unique_ptr<MainSettings> settings_;
    NaviConfig savedConfig_{};
    SearchSlots savedSlots_{};
};

TEST_F(AroundSearch, TheOriginFollowsTheSettingsAndTheRoute) {
    Lay({});
    MainSettings& s = *g_MainSettings;
    s.MapCentreX = 111;
    s.MapCentreY = 222;
    s.Destination.x = 333;
    s.Destination.y = 444;
    struct Case {
        const char* what;
        uint8_t origin;
        bool route;
        int32_t kind, x, y;
    };
    const std::vector<Case> cases = {
        {"the map centre", 0, false, SEARCH_ORIGIN_MAP_CENTRE, 111, 222},
        {"near the destination needs a route", 1, false, SEARCH_ORIGIN_MAP_CENTRE, 111, 222},
        {"near the destination", 1, true, SEARCH_ORIGIN_DESTINATION, 333, 444},
        {"along the route leaves the point", 2, true, SEARCH_ORIGIN_ALONG_ROUTE, -1, -1},
        {"the map centre with a route", 0, true, SEARCH_ORIGIN_MAP_CENTRE, 111, 222},
    };
    for (const Case& c : cases) {
        // Clearing first makes the cases independent: one without a route would otherwise see the
        // route planned by the case before it.
        RoutePlan_ClearRoute(&nav_);
        if (c.route) {
            ASSERT_EQ(Plan(net_.routes[0]), 0);
        }
        s.NearbySearchOrigin = c.origin;
        // The -1 values show whether the call wrote a point at all. The along-route case expects
        // them back unchanged.
        int32_t x = -1, y = -1;
        EXPECT_EQ(GetSearchOrigin(&x, &y), c.kind) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST_F(AroundSearch, RowsGetSectorsAndTheIconsComeFromTheSkin) {
    Lay({});
    const int32_t ox = 1000000, oy = 2000000;
    struct Case {
        int32_t dx, dy;
        int16_t heading;
        int32_t northUp;
        int8_t sector;
    };
    // Taken as raw unit differences, 20 over 100 is about 11 degrees off north and already counts
    // as north-east, while 1 over 100 is still north. With northUp 0 the heading is added to the
    // bearing: about 0.6 plus 90 degrees gives east. 0x10000 has a zero low half and so acts like
    // 0.
    const std::vector<Case> cases = {
        {1, 100, 0, 1, SECTOR_NORTH},
        {20, 100, 0, 1, SECTOR_NORTH_EAST},
        {100, 0, 0, 1, SECTOR_EAST},
        {1, 100, 90, 0, SECTOR_EAST},
        {0, 100, 90, 0, SECTOR_NORTH},      // the axis ignores the heading
        {0, 0, 0, 1, -1},                   // the origin itself
        {1, 100, 90, 0x10000, SECTOR_EAST}, // only the low half of northUp counts
    };
    for (const Case& c : cases) {
        g_VehicleState.heading = c.heading;
        g_SearchResultCount = 1;
        WriteResultFields(&g_SearchResults[0],
                          PoiResultFields{1101, ox + c.dx, oy + c.dy, 0, 0, 0, 0, 0});
        // 99 is no sector and not the -1 for "none", so a row the call leaves unwritten fails the
        // check.
        g_AroundResultDirections[0] = 99;
        ComputeResultDirections(ox, oy, c.northUp);
        EXPECT_EQ(g_AroundResultDirections[0], c.sector) << c.dx << "," << c.dy << " " << c.heading;
    }
    g_SearchSlots.DirectionArrow = [](int32_t sector) { return uint32_t(100 + sector); };
    for (int32_t sector : {-1, 0, 7, 8, 9, 10})
        EXPECT_EQ(GetDirectionIcon(sector),
                  sector >= 0 && sector <= 9 ? uint32_t(100 + sector) : 0u)
            << sector;
}

TEST_F(AroundSearch, CategoriesWithNothingAroundAreDropped) {
    const int32_t x = A().x, y = A().y;
    // The dealer at 10,050 m and the repairs at 10,150 m lie about 50 m on either side of the
    // 10,099 m radius, and the bank is far beyond it.
    std::vector<KitPoi> pois = {
        Poi(1920, Offset(x, y, 500, 0), "fuel"), Poi(1101, Offset(x, y, 9000, 100), "food"),
        Poi(1922, Offset(x, y, 10050, 0), "dealer"), Poi(1923, Offset(x, y, 10150, 0), "repairs"),
        Poi(2101, Offset(x, y, 20000, 0), "bank")};
    Lay(pois);
    g_NaviConfig.SpecialPoiKind = 1702;
    g_NaviConfig.CategoryFilterMode = 0;
    struct Case {
        const char* what;
        std::vector<KitCategoryMapping> map;
        std::vector<uint32_t> items, kept;
    };
    // The brand code 1925 depends on the kind listed in the map: 1922 lies inside the radius and
    // keeps it, 1923 lies outside and drops it. The special kind 1702 is kept when mapped to 1101,
    // found at 9 km, and dropped when mapped to 0.
    const std::vector<Case> cases = {
        {"kinds within 10,099 m", {}, {1920, 1101, 2101, 1703}, {1920, 1101}},
        {"nothing around keeps nothing", {}, {1703, 1504}, {}},
        {"a brand within the radius", {{1922, 0}}, {1925, 1920}, {1925, 1920}},
        {"a brand only beyond it", {{1923, 0}}, {1925, 1920}, {1920}},
        {"no map: no brand", {}, {1925}, {}},
        {"the special kind by its mapped kind", {{1702, 1101}}, {1702}, {1702}},
        {"the special kind unmapped", {{1702, 0}}, {1702}, {}},
    };
    for (const Case& c : cases) {
        FreeCategoryMap();
        if (!c.map.empty()) LoadMap(c.map);
        std::vector<SearchListItem> items(c.items.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i].code = c.items[i];
        int32_t n = int32_t(items.size());
        // n goes in as the number of items and comes back as the number kept. The kept items move
        // to the front in their old order.
        FilterCategoriesAround(SEARCH_ORIGIN_MAP_CENTRE, x, y, &n, items.data());
        EXPECT_EQ(Codes(items, n), c.kept) << c.what;
    }
}

// POIs beside the road, the car 300 m behind A: left and right of the road, one outside the
// corridor, and around the 10,100 m cut (the route ahead ends at the node at 9.9 km: the next
// one lies beyond 10 km of route).
TEST_F(AroundSearch, AlongTheRouteAheadWithSides) {
    const int32_t x = A().x, y = A().y;
    std::vector<KitPoi> pois = {
        Poi(1201, Offset(x, y, 1000, 50), "left 1 km"),
        Poi(1920, Offset(x, y, 2000, -50), "right 2 km"),
        Poi(1101, Offset(x, y, 3000, 40), "food left 3 km"),
        Poi(1401, Offset(x, y, 5000, -60), "right 5 km"),
        Poi(1912, Offset(x, y, 7000, 70), "service area left 7 km"),
        Poi(2407, Offset(x, y, 8000, -20), "toilets right 8 km"),
        Poi(1201, Offset(x, y, 4000, 150), "hotel off the corridor"),
        Poi(1201, Offset(x, y, 9750, -30), "hotel 50 m inside the cut"),
        Poi(1201, Offset(x, y, 9850, 0), "hotel 50 m beyond it"),
        Poi(1201, Offset(x, y, 14000, 0), "hotel on the road after 10 km"),
    };
    Lay(pois);
    ASSERT_EQ(Plan(net_.routes[0]), 0);
    // Distances count from the car, so 300 m is added to each offset: the hotel at 9,750 m is
    // 10,050 m away, inside the 10,100 m cut, and the one at 9,850 m is 10,150 m away, beyond it.
    const GeoPoint car = Offset(x, y, -300, 0);
    g_VehicleState.x = car.x;
    g_VehicleState.y = car.y;

    struct Case {
        const char* what;
        int32_t kind;
        std::u16string keyword;
        std::vector<std::pair<std::string, int8_t>> rows; // name and side, nearest first
    };
    // Kind 2407 also brings in 1201, 1401, 1912 and 1920, so only the food POI of kind 1101 is
    // absent from its rows. With kind -1 the keyword ZU alone selects, through the key ZUO.
    const std::vector<Case> cases = {
        {"hotels",
         1201,
         u"",
         {{"left 1 km", SIDE_OTHER}, {"hotel 50 m inside the cut", SIDE_RIGHT}}},
        {"the toilets' five kinds",
         2407,
         u"",
         {{"left 1 km", SIDE_OTHER},
          {"right 2 km", SIDE_RIGHT},
          {"right 5 km", SIDE_RIGHT},
          {"service area left 7 km", SIDE_OTHER},
          {"toilets right 8 km", SIDE_RIGHT},
          {"hotel 50 m inside the cut", SIDE_RIGHT}}},
        {"every kind with a letter keyword",
         -1,
         u"ZU",
         {{"left 1 km", SIDE_OTHER},
          {"food left 3 km", SIDE_OTHER},
          {"service area left 7 km", SIDE_OTHER}}},
        {"a one-letter keyword is not used", 1101, u"Z", {{"food left 3 km", SIDE_OTHER}}},
    };
    for (const Case& c : cases) {
        int32_t n = 0;
        const std::u16string keyword = c.keyword;
        const int32_t found = SearchPoiAlongRoute(
            c.kind, keyword.empty() ? nullptr : keyword.c_str(), 1, &n, nullptr);
        ASSERT_EQ(found, int32_t(c.rows.size())) << c.what;
        EXPECT_EQ(g_SearchResultCount, found);
        // Starting at -1 lets a first row at distance 0 pass; after that each distance must be no
        // smaller than the one before.
        int32_t last = -1;
        for (int32_t i = 0; i < found; ++i) {
            EXPECT_EQ(port::Utf16ToUtf8(g_SearchResults[i].name), c.rows[size_t(i)].first)
                << c.what << " row " << i;
            // The array that holds sectors for a search around a point holds the side of the road
            // here, under the same row index as the result.
            EXPECT_EQ(g_AroundResultDirections[i], c.rows[size_t(i)].second)
                << c.what << " row " << i;
            const PoiResultFields f = ReadResultFields(g_SearchResults[i]);
            EXPECT_GE(f.distance, last);
            EXPECT_LE(f.distance, ALONG_ROUTE_RESULT_METRES);
            last = f.distance;
        }
    }
    // The kinds along the route: ascending, the corridor's only.
    uint32_t kinds[8] = {};
    // n is the room in kinds on entry and the number written on return. Kind 1201 has several POIs
    // in the corridor but is listed once.
    int32_t n = 8;
    EXPECT_EQ(SearchPoiAlongRoute(0, nullptr, 0, &n, kinds), 6);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + n),
              (std::vector<uint32_t>{1101, 1201, 1401, 1912, 1920, 2407}));
    // Along the route, the filter asks the route's kinds.
    std::vector<SearchListItem> items(3);
    items[0].code = 1912;
    items[1].code = 2101;
    items[2].code = 1401;
    n = 3;
    // The point is passed as 0, 0 because this origin works from the route. 2101 goes, as no such
    // POI was laid, and 1912 stays ahead of 1401: input order, not ascending.
    FilterCategoriesAround(SEARCH_ORIGIN_ALONG_ROUTE, 0, 0, &n, items.data());
    EXPECT_EQ(Codes(items, n), (std::vector<uint32_t>{1912, 1401}));

    // Without a route nothing is searched.
    RoutePlan_ClearRoute(&nav_);
    n = 0;
    EXPECT_EQ(SearchPoiAlongRoute(1201, nullptr, 1, &n, nullptr), 0);
}

} // namespace test_around_search
