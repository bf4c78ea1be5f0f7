// Through the real start-up on the sample card: the around search from the map centre (Vaduz)
// lists the nearest fuel stations of the card's POI layer, nearest first, each with its
// direction; the list agrees with the card's POI list by geodesic distance. The start-up's
// defaults give the four default shortcut kinds, and the card's category map is loaded.
#include "port/win_text.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/sample_params.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace test_around_search_e2e {

struct Listed {
    uint32_t kind;
    int32_t x, y;
};

double Metres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double m = 0;
    GeographicLib::Geodesic::WGS84().Inverse(y0 / 3600000.0, x0 / 3600000.0, y1 / 3600000.0,
                                             x1 / 3600000.0, m);
    return m;
}

// The sector of the point's bearing (0 south through east: 9-degree main directions, 81-degree
// diagonals), or -2 within a degree of a border, where rounding may decide.
int32_t Sector(int32_t dx, int32_t dy) {
    double a = std::atan2(double(dy), double(dx)) * 180.0 / M_PI; // counter-clockwise from east
    double v = std::fmod(a + 90.0 + 720.0, 360.0);                // from south
    const double borders[] = {4.5, 85.5, 94.5, 175.5, 184.5, 265.5, 274.5, 355.5};
    for (double b : borders)
        if (std::fabs(v - b) < 1.0) return -2;
    if (v < 4.5 || v >= 355.5) return 0;
    if (v < 85.5) return 1;
    if (v < 94.5) return 2;
    if (v < 175.5) return 3;
    if (v < 184.5) return 4;
    if (v < 265.5) return 5;
    if (v < 274.5) return 6;
    return 7;
}

class AroundSearchEndToEnd : public HarnessCardTest {};

TEST_F(AroundSearchEndToEnd, TheNearestFuelStationsFromTheMapCentreWithDirections) {
    std::vector<Listed> pois;
    std::ifstream list(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(list, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 3)
            pois.push_back({uint32_t(std::stoul(c[0])), std::stoi(c[1]), std::stoi(c[2])});
    }
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    LayStartableCard(card_);
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0)) << "the sample user's settings";
    ASSERT_TRUE(StartThroughStartUp());
    auto probe = LoadedEntry<int32_t (*)(NaviAroundSearchProbe*)>(NaviProbedLibraryPath(),
                                                                  "NaviProbeAroundSearch");
    ASSERT_NE(probe, nullptr);
    NaviAroundSearchProbe p{};
    p.kind = 1920;
    p.capacity = 8;
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(probe(&p)); }, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(p.origin, 0) << "the map centre";
    EXPECT_LT(Metres(p.originX, p.originY, 419475240, 169707600), 5000.0) << "near Vaduz";
    EXPECT_EQ(p.result, 0);
    ASSERT_GE(p.count, 1);
    EXPECT_EQ((std::vector<uint32_t>(p.shortcuts, p.shortcuts + 4)),
              (std::vector<uint32_t>{1401, 2101, 1703, 2407}))
        << "the defaults' shortcuts";
    EXPECT_GT(p.categoryMapCount, 0) << "NAVICS.DLL of the card";

    std::multiset<std::pair<int32_t, int32_t>> listed;
    for (int32_t i = 0; i < p.count; ++i) {
        const NaviAroundSearchRow& r = p.rows[i];
        listed.insert({r.x, r.y});
        const double m = Metres(p.originX, p.originY, r.x, r.y);
        EXPECT_NEAR(r.distance, m, 0.01 * m + 2) << port::Utf16ToUtf8(r.name);
        if (i > 0) {
            EXPECT_GE(r.distance, p.rows[i - 1].distance);
        }
        const int32_t sector = Sector(r.x - p.originX, r.y - p.originY);
        if (sector != -2) {
            EXPECT_EQ(r.sector, sector) << port::Utf16ToUtf8(r.name);
        }
        EXPECT_FALSE(std::u16string(r.name).empty());
    }
    // No fuel station of the card's list lies clearly nearer than the last row and is missing.
    const double last = p.rows[p.count - 1].distance;
    for (const Listed& l : pois) {
        if (l.kind != 1920) continue;
        const double m = Metres(p.originX, p.originY, l.x, l.y);
        if (m < 0.98 * last - 2) {
            EXPECT_EQ(listed.count({l.x, l.y}), 1u) << l.x << "," << l.y;
        }
    }
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace test_around_search_e2e
