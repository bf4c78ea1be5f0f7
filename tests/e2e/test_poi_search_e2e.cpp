// Through the real start-up on the sample card: the search district the kit's settings give
// (the card's province) names the POI index on the card, and a name and its initials from the
// card's list find that POI in the index the start-up's map database opens.
#include "port/win_text.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace test_poi_search_e2e {

class PoiSearchEndToEnd : public HarnessCardTest {};

TEST_F(PoiSearchEndToEnd, TheSettingsRegionFindsTheCardsPoisByNameAndInitials) {
    std::ifstream list(SampleCardTemplate() + ".pois.tsv");
    std::string line;
    if (!std::getline(list, line)) GTEST_SKIP() << "the sample card has no map";
    // The list's first POI: its name and the first alternative of its letter key.
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');)
        cells.push_back(cell);
    ASSERT_GE(cells.size(), 9u);
    const std::u16string name = port::Utf8ToUtf16(cells[4]);
    const std::string key = cells[5].substr(0, cells[5].find('|'));
    LayStartableCard(card_);
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0)) << "the sample user's settings";
    ASSERT_TRUE(StartThroughStartUp());
    auto probe = LoadedEntry<int32_t (*)(NaviPoiSearchProbe*)>(NaviProbedLibraryPath(),
                                                               "NaviProbePoiSearch");
    ASSERT_NE(probe, nullptr);
    for (bool narrow : {false, true}) {
        NaviPoiSearchProbe p{};
        const std::u16string keyword = narrow ? std::u16string(key.begin(), key.end()) : name;
        std::copy(keyword.begin(), keyword.begin() + long(std::min<size_t>(keyword.size(), 31)),
                  p.keyword);
        p.narrow = narrow ? 1 : 0;
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(probe(&p)); }, &ok);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(p.region, 990000u) << "the kit's search district";
        ASSERT_EQ(p.open, 0);
        ASSERT_GE(p.count, 1) << (narrow ? key : cells[4]);
        bool found = false;
        for (int32_t i = 0; i < std::min(p.count, 8); ++i)
            found = found || std::u16string(p.names[i]) == name;
        EXPECT_TRUE(found) << (narrow ? key : cells[4]);
    }
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace test_poi_search_e2e
