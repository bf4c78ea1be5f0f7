// The place texts of the running program on the sample card against an outside model: at 1,000
// seeded points (half around the card's POIs, half anywhere over their box) the text a moved
// point or a new route point is named with, and the district path the road-name bar and the
// search titles use, both asked through the real start-up; tools/cardcheck/placecheck.py decides
// from the kit's tables (POIs, the decoded places and road lines, the extract's names, route
// numbers and district boundaries, with shapely) what the rules give there.
#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "port/win_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test_place_texts_e2e {

// The x, y of the card's POIs (CARD.pois.tsv, second and third columns).
std::vector<std::pair<int32_t, int32_t>> CardPois() {
    std::vector<std::pair<int32_t, int32_t>> pois;
    std::ifstream in(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 3) pois.emplace_back(std::stoi(c[1]), std::stoi(c[2]));
    }
    return pois;
}

std::string Text(const char16_t* text) {
    const std::string s = port::Utf16ToUtf8(std::u16string(text));
    return s.empty() ? "-" : s;
}

class PlaceTextsEndToEnd : public HarnessCardTest {};

TEST_F(PlaceTextsEndToEnd, TextsAndDistrictsAtSeededPointsAreTheModels) {
    const auto pois = CardPois();
    if (pois.empty() || !std::filesystem::exists(SampleCardTemplate() + ".moved.osm.pbf"))
        GTEST_SKIP() << "the sample card has no map";
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto& [x, y] : pois)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    std::mt19937 rng(20261217);
    std::vector<int32_t> xy;
    for (int i = 0; i < 1000; ++i) {
        if (i % 2 == 0) {
            // Around a POI: within the POI search's 352 m and a little beyond.
            const auto& [px, py] = pois[rng() % pois.size()];
            xy.push_back(px + std::uniform_int_distribution<int32_t>(-20000, 20000)(rng));
            xy.push_back(py + std::uniform_int_distribution<int32_t>(-14000, 14000)(rng));
        } else {
            xy.push_back(std::uniform_int_distribution<int32_t>(x0, x1)(rng));
            xy.push_back(std::uniform_int_distribution<int32_t>(y0, y1)(rng));
        }
    }

    LayStartableCardOnTheMap(card_);
    ASSERT_TRUE(StartThroughStartUp());
    auto fn = LoadedEntry<int32_t (*)(int32_t, const int32_t*, int32_t, NaviPlaceText*, int32_t*)>(
        NaviProbedLibraryPath(), "NaviProbePlaceTexts");
    ASSERT_NE(fn, nullptr);
    std::vector<NaviPlaceText> texts(xy.size() / 2);
    int32_t upp[3] = {-1, -1, -1};
    intptr_t ok = 0;
    // Scale level 1: the most detailed map a user moves a point on (level-1 roads).
    ASSERT_TRUE(HarnessOnMain(
        [&] { return intptr_t(fn(1, xy.data(), int32_t(texts.size()), texts.data(), upp)); }, &ok));
    ASSERT_EQ(ok, 1);
    ASSERT_GT(upp[0], 0);
    ASSERT_EQ(upp[2], 0) << "not the flat north-up map";

    // The answers stay in the build tree when the check fails.
    std::vector<int32_t> micros;
    for (const NaviPlaceText& t : texts)
        micros.push_back(t.describeMicros);
    std::sort(micros.begin(), micros.end());
    std::printf("DescribePosition: p50 %d us, p99 %d us\n", micros[micros.size() / 2],
                micros[micros.size() * 99 / 100]);
    const std::string answers = NaviBinaryDir() + "/place-texts-answers.tsv";
    {
        std::ofstream out(answers);
        out << "upp " << upp[0] << " " << upp[1] << "\n";
        for (size_t i = 0; i < texts.size(); ++i) {
            const NaviPlaceText& t = texts[i];
            out << xy[2 * i] << "\t" << xy[2 * i + 1] << "\t" << t.unitsPer1024mX << "\t"
                << t.unitsPer1024mY << "\t" << t.described << "\t" << Text(t.text) << "\t"
                << t.district << "\t" << t.levels << "\t" << Text(t.names[0]) << "\t"
                << Text(t.names[1]) << "\t" << Text(t.names[2]) << "\n";
        }
    }
    const std::string report = card_ + "-report.txt";
    const std::string command = OracleCommand("tools/cardcheck/placecheck.py") + " '" +
                                SampleCardTemplate() + "' '" + answers + "' > '" + report +
                                "' 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(report);
    if (rc == 0) std::filesystem::remove(answers);
    EXPECT_EQ(rc, 0) << text << "the answers: " << answers;
    EXPECT_NE(text.find("; 0 failures"), std::string::npos) << text;
    std::printf("%s", text.c_str());
}

} // namespace test_place_texts_e2e
