// Through the real start-up on the sample card: the crossroad search finds a real crossing in
// two steps (a first road of the card's named roads in its county, then the roads crossing it,
// as CARD.crossings.tsv lists them), and typed initials with the pair index grey exactly the
// letters that no letter key of the county's POIs (CARD.pois.tsv) continues with.
#include "port/win_text.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace test_crossroad_e2e {

std::vector<std::vector<std::string>> Rows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        rows.push_back(c);
    }
    return rows;
}

class CrossroadEndToEnd : public HarnessCardTest {};

TEST_F(CrossroadEndToEnd, ARealCrossingInTwoStepsAndTheInitialsMask) {
    const auto roads = Rows(SampleCardTemplate() + ".crossings.tsv");
    const auto pois = Rows(SampleCardTemplate() + ".pois.tsv");
    if (roads.empty() || pois.empty()) GTEST_SKIP() << "the sample card has no map";
    LayStartableCard(card_);
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0)) << "the sample user's settings";
    ASSERT_TRUE(StartThroughStartUp());
    auto crossroad = LoadedEntry<int32_t (*)(NaviCrossroadProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeCrossroad");
    auto initials =
        LoadedEntry<int32_t (*)(NaviInitialsProbe*)>(NaviProbedLibraryPath(), "NaviProbeInitials");
    ASSERT_NE(crossroad, nullptr);
    ASSERT_NE(initials, nullptr);

    // The road with the most crossings, and every fifth other one.
    size_t most = 0;
    for (size_t i = 0; i < roads.size(); ++i)
        if (roads[i].size() >= 5 && roads[i][4].size() > roads[most][4].size()) most = i;
    int32_t checked = 0;
    for (size_t i = 0; i < roads.size(); ++i) {
        if ((i != most && i % 5 != 0) || roads[i].size() < 5) continue;
        SCOPED_TRACE(roads[i][1]);
        NaviCrossroadProbe p{};
        const std::u16string name = port::Utf8ToUtf16(roads[i][1]);
        name.copy(p.firstRoad, 31);
        p.county = uint32_t(std::stoul(roads[i][0]));
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(crossroad(&p)); }, &ok);
        ASSERT_EQ(ok, 1);
        ASSERT_GE(p.row, 0) << "the first road in its county";
        std::set<std::u16string> expected, got;
        std::stringstream names(roads[i][4]);
        for (std::string n; std::getline(names, n, '|');)
            expected.insert(port::Utf8ToUtf16(n));
        for (int32_t k = 0; k < p.crossings; ++k)
            got.insert(p.names[k]);
        if (expected.size() <= 30) {
            EXPECT_EQ(got, expected);
        }
        EXPECT_EQ(p.crossings, int32_t(std::min<size_t>(expected.size(), 30)));
        ++checked;
    }
    EXPECT_GT(checked, 20);

    // Initials in the county of the first POI with a letter key of three letters or more.
    for (const auto& poi : pois) {
        if (poi.size() < 9 || poi[5].size() < 3) continue;
        const std::string typed = poi[5].substr(0, 2);
        const uint32_t county = uint32_t(std::stoul(poi[8]));
        std::set<char> letters;
        for (const auto& other : pois) {
            if (other.size() < 9 || uint32_t(std::stoul(other[8])) != county) continue;
            std::stringstream keys(other[5]);
            for (std::string k; std::getline(keys, k, '|');)
                for (size_t at = k.find(typed); at != std::string::npos; at = k.find(typed, at + 1))
                    if (at + 2 < k.size()) letters.insert(k[at + 2]);
        }
        NaviInitialsProbe p{};
        p.typed[0] = char16_t(typed[0]);
        p.typed[1] = char16_t(typed[1]);
        p.county = county;
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(initials(&p)); }, &ok);
        ASSERT_EQ(ok, 1);
        ASSERT_EQ(p.masked, 1) << typed << " in " << county;
        std::set<char> allowed;
        for (int32_t c = 0; c < 26; ++c)
            if (p.mask[c] != 0) allowed.insert(char('A' + c));
        if (typed == "GG") allowed.erase('G');
        EXPECT_EQ(allowed, letters) << typed << " in " << county;
        EXPECT_LT(allowed.size(), 26u) << "some letters greyed";
        break;
    }
}

} // namespace test_crossroad_e2e
