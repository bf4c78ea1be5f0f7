// The around search's menu (624) and results (626) and the category browsers (627, 665) through
// the real start-up on the sample card: the map opens the menu with the car as origin and the
// default shortcuts; a fixed kind lists the card's fuel stations nearest first with their
// distance texts, searched again every two minutes while the GPS has a fix, and a chosen row
// opens the point screen 574 on it; a kind with nothing around tells so once per search; the
// category search from the search menu pages its thirteen groups, never offers the public
// toilets and selects its chosen row again on return; the around search's browser lists only
// the kinds found around the car, the most used first.
#include "port/win_text.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/sample_params.h"
#include "tools/searchkit/category_map_writer.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_around_screens_e2e {

namespace fs = std::filesystem;

constexpr unsigned kSearchKey = 123, kEsc = 27;
constexpr int32_t kRadius = 10099;

using Probe = NaviAroundScreensProbe;

double Metres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double m = 0;
    GeographicLib::Geodesic::WGS84().Inverse(y0 / 3600000.0, x0 / 3600000.0, y1 / 3600000.0,
                                             x1 / 3600000.0, m);
    return m;
}

struct CardPoi {
    uint32_t kind;
    int32_t x, y;
};

std::vector<CardPoi> ReadPois() {
    std::vector<CardPoi> out;
    std::ifstream list(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(list, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 3)
            out.push_back({uint32_t(std::stoul(c[0])), std::stoi(c[1]), std::stoi(c[2])});
    }
    return out;
}

// The distance text a row must show, written here from the rule: metres up to 1,000, else
// kilometres with the tenth cut down.
std::u16string DistanceText(int32_t d) {
    std::string s = d <= 1000
                        ? std::to_string(d) + "M"
                        : std::to_string(d / 1000) + "." + std::to_string(d % 1000 / 100) + "KM";
    return std::u16string(s.begin(), s.end());
}

class AroundScreensEndToEnd : public HarnessCardTest {
protected:
    // The sample card on the map, its configuration changed by `configure` first.
    bool Start(const std::function<void(ConfigWriter*)>& configure = nullptr) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (configure) {
            auto config = std::make_unique<ConfigWriter>();
            ConfigWriterSample800x480(config.get());
            ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
            configure(config.get());
            if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK)
                return false;
        }
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        if (!StartThroughStartUp()) return false;
        if (Read().screen == 632) {
            HarnessTap(400, 240);
            HarnessAdvance(200);
        }
        Act(5, 0); // the map's nearby button opens the around search itself
        return Read().screen == 568;
    }
    static Probe Read() {
        Probe p{};
        auto fn =
            LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeAroundScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static void Act(int32_t action, int32_t value) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                             "NaviProbeAroundAction");
        ASSERT_NE(fn, nullptr);
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(fn(action, value)); }, &ok);
        EXPECT_EQ(ok, 1) << action;
        HarnessAdvance(100);
    }
    static void TapControl(const Probe& p, int32_t i) {
        HarnessTap((p.control[i][0] + p.control[i][2]) / 2,
                   (p.control[i][1] + p.control[i][3]) / 2);
        HarnessAdvance(150);
    }
    static void TapRow(const Probe& p, int32_t row) {
        const int32_t h = p.listRow[1][1] - p.listRow[0][1];
        HarnessTap((p.listRow[0][0] + p.listRow[0][2]) / 2,
                   (p.listRow[0][1] + p.listRow[0][3]) / 2 + h * row);
        HarnessAdvance(150);
    }
    static std::vector<uint16_t> Frame() {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 480);
        return pixels;
    }
    // The sample card on the map of a portrait unit (the portrait skin).
    bool StartPortrait() {
        const std::string& card = card_;
        LayStartableCardOnTheMap(card);
        Without3DSetUp(card);
        if (!paramkit::WriteSampleNaviParams(card, 0, 0)) return false;
        for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
            const std::string to = card + "/NaviResFile/" + e.path().filename().string();
            if (e.path().filename() == "NaviConfig.dll") continue;
            fs::remove(to);
            fs::copy_file(e.path(), to);
        }
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "ScreenWidth", 480);
        ConfigSetNumber(config.get(), "ScreenHeight", 800);
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        if (ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()) !=
            CFGKIT_OK)
            return false;
        HarnessOptions options;
        options.card = card;
        options.width = 480;
        options.height = 800;
        if (HarnessStart(options) != kHostOk) return false;
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        if (Read().screen == 632) {
            HarnessTap(240, 400);
            HarnessAdvance(200);
        }
        return Read().screen == 568;
    }

    static std::vector<uint16_t> PortraitFrame() {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 480);
        EXPECT_EQ(h, 800);
        return pixels;
    }
    // The menu opened from the main map, then the fuel stations (the first fixed kind).
    static Probe FuelStations() {
        Act(0, 568);
        Probe p = Read();
        EXPECT_EQ(p.screen, 624);
        TapControl(p, 2);
        return Read();
    }
};

TEST_F(AroundScreensEndToEnd, TheMenuOpensTheFuelStationsNearestFirstAndARowOnThePointScreen) {
    ASSERT_TRUE(Start());
    Act(0, 568);
    Probe menu = Read();
    ASSERT_EQ(menu.screen, 624);
    EXPECT_EQ(menu.caller, 568);
    EXPECT_EQ(menu.callerKind, 1) << "opened from the main map";
    EXPECT_EQ((std::vector<uint32_t>(menu.shortcuts, menu.shortcuts + 4)),
              (std::vector<uint32_t>{1401, 2101, 1703, 2407}))
        << "the defaults' shortcuts";
    ExpectReferenceFrame("around-624", Frame());

    TapControl(menu, 2);
    const Probe p = Read();
    ASSERT_EQ(p.screen, 626);
    EXPECT_EQ(p.kind, 1920u);
    EXPECT_EQ(p.groupMode, 0);
    EXPECT_EQ(p.resultCaller, 624);
    EXPECT_EQ(p.originSeen, 1) << "the car";
    EXPECT_EQ(p.timerRunning, 1);
    ASSERT_GE(p.resultCount, 2);
    EXPECT_EQ(p.listCount, p.resultCount);
    EXPECT_EQ(p.noResultBoxes, 0);
    for (int32_t i = 0; i < p.resultCount && i < 16; ++i) {
        EXPECT_EQ(p.rows[i].kind, 1920u);
        EXPECT_LE(p.rows[i].distance, kRadius + 20);
        if (i > 0) {
            EXPECT_GE(p.rows[i].distance, p.rows[i - 1].distance);
        }
        EXPECT_EQ(std::u16string(p.rows[i].distanceText), DistanceText(p.rows[i].distance))
            << port::Utf16ToUtf8(p.rows[i].name);
    }
    ExpectReferenceFrame("around-626-fuel", Frame());

    // Every two minutes a search again while the GPS has a fix (without one: the module test).
    Act(1, 0);
    const int32_t before = Read().searches;
    for (int32_t t = 0; t < 60000; t += 1000)
        HarnessAdvance(1000);
    EXPECT_EQ(Read().searches, before) << "not before two minutes";
    for (int32_t t = 0; t < 61000; t += 1000)
        HarnessAdvance(1000);
    EXPECT_EQ(Read().searches, before + 1) << "a fix: searched again";
    EXPECT_EQ(Read().screen, 626);

    // The second row on the point screen (the rows as the refresh left them).
    const Probe listed = Read();
    ASSERT_GE(listed.resultCount, 2);
    TapRow(listed, 1);
    const Probe chosen = Read();
    EXPECT_EQ(chosen.screen, 574);
    EXPECT_EQ(chosen.pointFrom, 626);
    EXPECT_EQ(chosen.pointParam, 1);
    EXPECT_EQ(chosen.pointX, listed.rows[1].x);
    EXPECT_EQ(chosen.pointY, listed.rows[1].y);
    EXPECT_EQ(chosen.timerRunning, 0) << "leaving stops the refresh";
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

TEST_F(AroundScreensEndToEnd, NothingAroundTellsOnceAndAnEmptiedFieldTellsNothing) {
    const std::vector<CardPoi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    // 1302 (the fifth fixed kind) is not on the sample card.
    for (const CardPoi& c : pois)
        ASSERT_NE(c.kind, 1302u);
    ASSERT_TRUE(Start());
    Act(0, 568);
    TapControl(Read(), 6);
    Probe p = Read();
    EXPECT_EQ(p.screen, 613) << "the box over 626";
    EXPECT_EQ(p.kind, 1302u);
    EXPECT_EQ(p.noResultBoxes, 1);
    HarnessKey(13);
    HarnessAdvance(200);
    p = Read();
    ASSERT_EQ(p.screen, 626);
    Act(3, u'A');
    p = Read();
    EXPECT_EQ(p.screen, 613) << "a filter without a match";
    EXPECT_EQ(p.noResultBoxes, 2);
    HarnessKey(13);
    HarnessAdvance(200);
    ASSERT_EQ(Read().screen, 626);
    auto clear = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                            "NaviProbeSearchAction");
    ASSERT_NE(clear, nullptr);
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(clear(2, 0)); }, &ok);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, 626);
    EXPECT_EQ(p.noResultBoxes, 2) << "emptied with nothing found: no box";
    EXPECT_EQ(p.resultStatus, -1);
    ASSERT_TRUE(HarnessStop(nullptr));
}

TEST_F(AroundScreensEndToEnd, TheCategorySearchPagesItsGroupsAndKeepsItsChosenRow) {
    ASSERT_TRUE(Start());
    HarnessKey(kSearchKey);
    HarnessAdvance(200);
    ASSERT_EQ(Read().screen, 615);
    TapControl(Read(), 4); // more search methods
    ASSERT_EQ(Read().screen, 614);
    TapControl(Read(), 6); // category search
    Probe p = Read();
    ASSERT_EQ(p.screen, 665);
    EXPECT_EQ(p.browserPage, 0);
    EXPECT_EQ(p.browserGroupCount, 13);
    EXPECT_EQ(p.browserGroup, 0);
    EXPECT_EQ(p.controlState[8], 3) << "no previous page";
    EXPECT_NE(p.controlState[9], 3);
    for (int32_t t = 2; t <= 7; ++t)
        EXPECT_NE(p.controlState[t], 3) << t;
    ASSERT_GT(p.browserCount, 100);
    const std::vector<uint32_t> all(p.browserCodes, p.browserCodes + p.browserCount);
    EXPECT_EQ(std::count(all.begin(), all.end(), 2407u), 0) << "no public toilets";
    EXPECT_EQ(p.listSelected, 0);
    ExpectReferenceFrame("category-665-page0", Frame());

    TapControl(p, 9);
    p = Read();
    EXPECT_EQ(p.browserPage, 1);
    for (int32_t t = 2; t <= 7; ++t)
        EXPECT_NE(p.controlState[t], 3) << t;
    EXPECT_NE(p.controlState[9], 3) << "12 < 13";
    TapControl(p, 9);
    p = Read();
    EXPECT_EQ(p.browserPage, 2);
    EXPECT_NE(p.controlState[2], 3) << "其它";
    for (int32_t t = 3; t <= 7; ++t)
        EXPECT_EQ(p.controlState[t], 3) << t;
    EXPECT_EQ(p.controlState[9], 3);
    EXPECT_NE(p.controlState[8], 3);
    ExpectReferenceFrame("category-665-page2", Frame());
    TapControl(p, 2);
    p = Read();
    EXPECT_EQ(p.browserGroup, 12);
    EXPECT_GT(p.browserCount, 0);
    EXPECT_LT(p.browserCount, int32_t(all.size()));

    // Back to all kinds, row 7 chosen: the district name search opens for its kind; coming back
    // selects it again.
    TapControl(p, 8);
    TapControl(Read(), 8);
    p = Read();
    ASSERT_EQ(p.browserPage, 0);
    TapControl(p, 2);
    p = Read();
    ASSERT_EQ(p.browserGroup, 0);
    ASSERT_EQ(p.listFirst, 0);
    ASSERT_GT(p.browserCount, 2 * p.listRowsPerPage);
    HarnessTap((p.pageDown[0] + p.pageDown[2]) / 2, (p.pageDown[1] + p.pageDown[3]) / 2);
    HarnessAdvance(150);
    p = Read();
    ASSERT_GT(p.listFirst, 0);
    ASSERT_LE(p.listFirst, 7);
    ASSERT_GT(p.listFirst + p.listRowsPerPage, 7);
    TapRow(p, 7 - p.listFirst);
    EXPECT_EQ(Read().screen, 621);
    Act(4, 665);
    p = Read();
    ASSERT_EQ(p.screen, 665);
    EXPECT_EQ(p.browserChosenRow, 7);
    EXPECT_EQ(p.listSelected, 7);
    EXPECT_EQ(p.browserFocus, 2) << "the tab of the group shown";

    HarnessKey(kEsc);
    HarnessAdvance(200);
    EXPECT_EQ(Read().screen, 568) << "Esc goes to the map";
    ASSERT_TRUE(HarnessStop(nullptr));
}

TEST_F(AroundScreensEndToEnd, TheAroundBrowserListsTheKindsAroundTheCarMostUsedFirst) {
    const std::vector<CardPoi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_TRUE(Start());
    Act(0, 568);
    TapControl(Read(), 11);
    Probe p = Read();
    ASSERT_EQ(p.screen, 627);
    ASSERT_GT(p.browserCount, 1);
    const Probe car = p;
    EXPECT_EQ(car.originKind, 1) << "the car";
    std::set<uint32_t> listed(car.browserCodes, car.browserCodes + car.browserCount);
    EXPECT_EQ(listed.size(), size_t(car.browserCount)) << "each kind once";
    for (uint32_t code : listed) {
        if (code == 1925) continue; // the category map's kinds stand for it
        bool near = false;
        for (const CardPoi& c : pois)
            near = near ||
                   (c.kind == code && Metres(car.originX, car.originY, c.x, c.y) <= kRadius * 1.01);
        EXPECT_TRUE(near) << code;
    }
    for (const CardPoi& c : pois)
        if (c.kind == 2407 && Metres(car.originX, car.originY, c.x, c.y) < kRadius * 0.99) {
            EXPECT_TRUE(listed.count(2407)) << "the public toilets are offered around";
            break;
        }

    // A kind chosen once comes first next time, and is selected on return.
    const int32_t row = std::min(car.browserCount, car.listRowsPerPage) - 1;
    const uint32_t chosen = car.browserCodes[row];
    TapRow(car, row);
    p = Read();
    ASSERT_EQ(p.screen, 626);
    EXPECT_EQ(p.kind, chosen);
    EXPECT_EQ(p.resultCaller, 627);
    Act(4, 627);
    p = Read();
    ASSERT_EQ(p.screen, 627);
    EXPECT_EQ(p.browserCodes[0], chosen) << "most used first";
    EXPECT_EQ(p.listSelected, 0) << "the around search's kind selected";
    ASSERT_TRUE(HarnessStop(nullptr));
}

// The partner's dealers as the plug-in layer beside the sample card lists them: province code,
// match name.
struct PartnerPoint {
    int32_t province;
    std::u16string match;
};
std::vector<PartnerPoint> ReadPartnerPoints() {
    std::vector<PartnerPoint> out;
    std::ifstream in(SampleCardTemplate() + ".plugin.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 5) out.push_back({std::stoi(c[0]), port::Utf8ToUtf16(c[3])});
    }
    return out;
}

// The card's POIs with their names.
struct NamedPoi {
    uint32_t kind;
    int32_t x, y;
    std::u16string name;
};
std::vector<NamedPoi> ReadNamedPois() {
    std::vector<NamedPoi> out;
    std::ifstream list(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(list, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 5)
            out.push_back({uint32_t(std::stoul(c[0])), std::stoi(c[1]), std::stoi(c[2]),
                           port::Utf8ToUtf16(c[4])});
    }
    return out;
}

// Whether a result of this name stays under the partner's filter: one of the match names
// within its first 19 characters.
bool HoldsAMatchName(const std::u16string& name, const std::vector<PartnerPoint>& partners) {
    const std::u16string head = name.substr(0, 19);
    for (const PartnerPoint& p : partners)
        if (!p.match.empty() && head.find(p.match) != std::u16string::npos) return true;
    return false;
}

// With the partner's kind (the dealers, 1922) as the special kind, "all kinds" starts with it
// under its configured name (the names after it have room for 199) and the groups do not; its
// around search (the kind and the kind the category map gives it) keeps only the POIs whose names
// hold a partner's match name: on the sample card the partner network's dealers and repairers
// around the car.
TEST_F(AroundScreensEndToEnd, TheSpecialKindLeadsAllKindsAndListsThePartnersDealers) {
    const std::vector<PartnerPoint> partners = ReadPartnerPoints();
    const std::vector<NamedPoi> pois = ReadNamedPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_FALSE(partners.empty()) << "the sample card's plug-in layer";
    ASSERT_TRUE(Start([](ConfigWriter* c) {
        ConfigSetNumber(c, "SpecialPoiKind", 1922);
        ConfigSetText(c, "SpecialPoiKindName", "\xCC\xD8\xD4\xBC\xBE\xAD\xCF\xFA"); // 特约经销
    }));
    HarnessKey(kSearchKey);
    HarnessAdvance(200);
    TapControl(Read(), 4);
    TapControl(Read(), 6);
    Probe p = Read();
    ASSERT_EQ(p.screen, 665);
    ASSERT_GT(p.browserCount, 100);
    EXPECT_LE(p.browserCount, 200);
    EXPECT_EQ(p.browserCodes[0], 1922u) << "the special kind first";
    EXPECT_EQ(std::count(p.browserCodes, p.browserCodes + p.browserCount, 1922u), 2)
        << "and its own row among the names";
    ExpectReferenceFrame("category-665-special", Frame());
    TapControl(p, 3); // the first group
    p = Read();
    EXPECT_EQ(p.browserGroup, 1);
    EXPECT_NE(p.browserCodes[0], 1922u);

    // The around search's browser offers it where dealers are around the car.
    Act(0, 568);
    TapControl(Read(), 11);
    p = Read();
    ASSERT_EQ(p.screen, 627);
    // The special kind is searched with the kind the category map gives it (the car repairers).
    std::set<uint32_t> kinds{1922};
    for (const KitCategoryMapping& m : SampleCategoryMap())
        if (m.kind == 1922 && m.mapped != 0) kinds.insert(m.mapped);
    std::vector<std::u16string> expected;
    for (const NamedPoi& c : pois) {
        if (kinds.count(c.kind) == 0) continue;
        const double d = Metres(p.originX, p.originY, c.x, c.y);
        if (d > kRadius * 0.99 && d < kRadius * 1.01) GTEST_SKIP() << "a dealer on the radius";
        if (d <= kRadius && HoldsAMatchName(c.name, partners)) expected.push_back(c.name);
    }
    ASSERT_FALSE(expected.empty()) << "the sample card has partner dealers around the car";
    int32_t at = -1;
    for (int32_t i = 0; i < p.browserCount && at < 0; ++i)
        if (p.browserCodes[i] == 1922u) at = i;
    ASSERT_GE(at, 0) << "dealers are around the car";
    for (int i = 0; i < 20 && at >= p.listFirst + p.listRowsPerPage; ++i) {
        HarnessTap((p.pageDown[0] + p.pageDown[2]) / 2, (p.pageDown[1] + p.pageDown[3]) / 2);
        HarnessAdvance(150);
        p = Read();
    }
    ASSERT_GE(at, p.listFirst);
    TapRow(p, at - p.listFirst);
    p = Read();
    ASSERT_EQ(p.screen, 626);
    EXPECT_EQ(p.kind, 1922u);
    ASSERT_EQ(p.resultCount, int32_t(expected.size()));
    std::vector<std::u16string> listed;
    for (int32_t i = 0; i < p.resultCount && i < 16; ++i)
        listed.emplace_back(p.rows[i].name);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(p.noResultBoxes, 0);
    ASSERT_TRUE(HarnessStop(nullptr));
}

// With a kind no partner's name matches as the special kind (the fuel stations under a partner
// name), the filter empties its list: nothing found, told once.
TEST_F(AroundScreensEndToEnd, ASpecialKindWithoutPartnerNamesFindsNothing) {
    const std::vector<PartnerPoint> partners = ReadPartnerPoints();
    const std::vector<NamedPoi> pois = ReadNamedPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    size_t fuel = 0;
    for (const NamedPoi& c : pois)
        if (c.kind == 1920) {
            ++fuel;
            ASSERT_FALSE(HoldsAMatchName(c.name, partners)) << port::Utf16ToUtf8(c.name);
        }
    ASSERT_GT(fuel, 0u);
    ASSERT_TRUE(Start([](ConfigWriter* c) {
        ConfigSetNumber(c, "SpecialPoiKind", 1920);
        ConfigSetText(c, "SpecialPoiKindName", "\xCC\xD8\xD4\xBC\xBC\xD3\xD3\xCD"); // 特约加油
    }));
    Act(0, 568);
    TapControl(Read(), 2); // fuel, the special kind
    Probe p = Read();
    EXPECT_EQ(p.screen, 613) << "the box over 626";
    EXPECT_EQ(p.kind, 1920u);
    EXPECT_EQ(p.resultCount, 0);
    EXPECT_EQ(p.noResultBoxes, 1);
    ASSERT_TRUE(HarnessStop(nullptr));
}

// On a portrait unit the list lies in the portrait skin's places.
TEST_F(AroundScreensEndToEnd, OnAPortraitUnitTheFuelStationsList) {
    ASSERT_TRUE(StartPortrait());
    Act(5, 0);
    const Probe p = FuelStations();
    ASSERT_EQ(p.screen, 626);
    ASSERT_GE(p.resultCount, 2);
    EXPECT_LE(p.listRow[0][2], 479);
    ExpectReferenceFrame("around-626-portrait", PortraitFrame(), 480, 800);
    ASSERT_TRUE(HarnessStop(nullptr));
}

// On a portrait unit the category search's six tabs stand in two rows, each wide enough for a
// group name of four characters in the list font beside its 5-pixel insets (the reference frame
// shows them whole), all of them on the screen and below the list.
TEST_F(AroundScreensEndToEnd, OnAPortraitUnitTheCategoryTabsHoldTheirNames) {
    ASSERT_TRUE(StartPortrait());
    HarnessKey(kSearchKey);
    HarnessAdvance(200);
    TapControl(Read(), 4);
    TapControl(Read(), 6);
    const Probe p = Read();
    ASSERT_EQ(p.screen, 665);
    int32_t listBottom = p.listRow[0][3];
    for (int32_t r = 0; r < p.listRowsPerPage; ++r)
        listBottom =
            std::max(listBottom, p.listRow[0][3] + r * (p.listRow[1][1] - p.listRow[0][1]));
    for (int32_t t = 2; t <= 7; ++t) {
        SCOPED_TRACE(t);
        const int32_t* c = p.control[t];
        EXPECT_GE(c[2] - c[0] + 1, 112) << "at least as wide as the landscape tabs";
        EXPECT_GE(c[0], 0);
        EXPECT_LE(c[2], 479);
        EXPECT_LE(c[3], 799);
        EXPECT_GT(c[1], listBottom) << "below the list";
        for (int32_t u = 2; u < t; ++u) {
            const int32_t* o = p.control[u];
            EXPECT_TRUE(c[0] > o[2] || c[2] < o[0] || c[1] > o[3] || c[3] < o[1]) << u;
        }
    }
    ExpectReferenceFrame("category-665-portrait", PortraitFrame(), 480, 800);
    ASSERT_TRUE(HarnessStop(nullptr));
}

} // namespace test_around_screens_e2e
