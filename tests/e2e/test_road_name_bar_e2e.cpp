// The road-name bar through the real start-up: the sample card's drive from Vaduz to Schaan
// (no route: the bar names the road under the car from the drawn map), looked at every five
// seconds against the kit's list of the card's road names and route numbers (CARD.names.tsv),
// and against the road the car is on as the OpenStreetMap extract alone has it
// (tools/cardcheck/nearroad.py).
#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/e2e/near_roads.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/card_roads.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "port/win_text.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_road_name_bar_e2e {

// The card's road names and the route numbers the kit gave: by a road's own name (its card
// name here), and every number given by a road's ref.
struct CardRoads {
    std::set<std::u16string> names;
    std::map<std::u16string, std::u16string> numberOfName;
    std::set<std::u16string> refNumbers;
};
CardRoads ReadCardRoads() {
    CardRoads roads;
    std::map<std::string, std::u16string> card;
    std::map<std::string, std::u16string> byName;
    std::ifstream in(SampleCardTemplate() + ".names.tsv");
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab);
        const std::u16string value = NamesUtf16(line.substr(tab + 1));
        if (key.rfind("#route name:", 0) == 0)
            byName[key.substr(12)] = value;
        else if (key.rfind("#route ref:", 0) == 0)
            roads.refNumbers.insert(value);
        else if (key[0] != '#')
            card[key] = value;
    }
    for (const auto& [osm, name] : card) {
        roads.names.insert(name);
        auto number = byName.find(osm);
        if (number != byName.end()) roads.numberOfName[name] = number->second;
    }
    return roads;
}

// The names of the card's POIs (CARD.pois.tsv, fifth column).
std::set<std::u16string> CardPoiNames() {
    std::set<std::u16string> names;
    std::ifstream in(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 5) names.insert(port::Utf8ToUtf16(c[4]).substr(0, 19));
    }
    return names;
}

class RoadNameBarEndToEnd : public HarnessCardTest {};

// Where the car drives a road the kit numbered, the bar gives the number before the name; a
// road without a number stands alone; the district follows in brackets. The place description
// of the same point (a route point's name) is that road text, or a place label nearer than the
// road.
TEST_F(RoadNameBarEndToEnd, TheBarNamesTheCarsRoadWithItsNumber) {
    const CardRoads roads = ReadCardRoads();
    if (roads.numberOfName.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::set<std::u16string> pois = CardPoiNames();
    LayStartableCard(card_);
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int s = 0; s < 7; ++s)
        HarnessAdvance(1000);
    HarnessTap(400, 240); // past the start-up notice
    auto fn = LoadedEntry<int32_t (*)(NaviRoadNameBarProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbeRoadNameBar");
    ASSERT_NE(fn, nullptr);
    int named = 0, numbered = 0, described = 0;
    std::vector<std::pair<int32_t, int32_t>> asked;
    std::vector<std::u16string> shown;
    for (int s = 8; s < 240 && HarnessRunning(); ++s) {
        HarnessAdvance(1000);
        if (s % 5 != 0) continue;
        NaviRoadNameBarProbe probe{};
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok));
        ASSERT_EQ(ok, 1);
        std::u16string bar = probe.name;
        const size_t open = bar.find(u'(');
        if (open != std::u16string::npos) bar.resize(open);
        if (bar.empty()) continue;
        // A number is a letter and digits in front of the name.
        size_t digits = 1;
        while (digits < bar.size() && bar[digits] >= u'0' && bar[digits] <= u'9')
            ++digits;
        const bool hasNumber = (bar[0] == u'S' || bar[0] == u'G') && digits > 1;
        const std::u16string name = hasNumber ? bar.substr(digits) : bar;
        const std::u16string number = hasNumber ? bar.substr(0, digits) : u"";
        ASSERT_EQ(roads.names.count(name), 1u) << "second " << s << ": not a road of the card";
        ++named;
        asked.push_back({probe.queryX, probe.queryY});
        shown.push_back(name);
        const std::u16string place = probe.place;
        EXPECT_EQ(probe.placeResult, 0) << "second " << s;
        EXPECT_FALSE(place.empty()) << "second " << s;
        if (place == bar.substr(0, 19) || pois.count(place) != 0)
            ++described;
        else
            EXPECT_EQ(roads.names.count(place), 0u) << "second " << s << ": another road";
        auto given = roads.numberOfName.find(name);
        if (given != roads.numberOfName.end()) {
            EXPECT_EQ(number, given->second) << "second " << s;
            numbered += number == given->second ? 1 : 0;
        } else if (hasNumber) {
            EXPECT_EQ(roads.refNumbers.count(number), 1u) << "second " << s;
        }
    }
    ASSERT_TRUE(HarnessRunning());
    EXPECT_GE(named, 30);
    // The name is the car's own road: the nearest named road to the point in the extract, or,
    // where two roads meet, the second one when it lies within 5 m of the nearest.
    const std::vector<NearRoads> near = NearestRoadsInTheExtract(asked, card_);
    ASSERT_EQ(near.size(), asked.size()) << "nearroad.py";
    int own = 0;
    for (size_t i = 0; i < near.size(); ++i) {
        const NearRoads& r = near[i];
        ASSERT_GE(r.firstMetres, 0);
        EXPECT_LT(r.firstMetres, 15) << "sample " << i << ": the car is off every named road";
        const bool ownRoad = shown[i] == r.first;
        EXPECT_TRUE(NamesTheRoadThere(shown[i], r))
            << "sample " << i << " at " << asked[i].first << "," << asked[i].second
            << ": the bar names another road (" << r.firstMetres << " m, " << r.secondMetres
            << " m to the next)";
        own += ownRoad ? 1 : 0;
    }
    EXPECT_GE(own * 10, named * 9);
    // The drive runs along Landstrasse for a minute and more.
    EXPECT_GE(numbered, 10);
    EXPECT_GE(described * 2, named);
}

} // namespace test_road_name_bar_e2e
