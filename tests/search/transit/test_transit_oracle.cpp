// The sample card's public-transport search against the oracle: transitcheck.py decides with
// networkx and brute force over the network as the kit drew it (CARD.transit.json) and asks
// transitquery, the review command, for the search's answers through the card's ptdata.pxd.
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace test_transit_oracle {

TEST(TransitOracle, TheCardsNetworkAnswersAsTheOracleDecides) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    if (card == nullptr || !std::filesystem::exists(std::string(card) + ".transit.json"))
        GTEST_SKIP() << "the sample card has no map, so no network";
    ASSERT_TRUE(std::filesystem::exists(std::string(card) + "/ptdata.pxd"));
    const std::string report = std::filesystem::temp_directory_path().string() +
                               "/navi_transitcheck_" + std::to_string(::getpid()) + ".txt";
    const std::string command =
        "/usr/bin/python3 " + NaviSourceDir() + "/tools/cardcheck/transitcheck.py '" + card +
        "' '" + NaviBinaryDir() + "/tools/transitkit/transitquery' > '" + report + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(report);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("; 0 failures"), std::string::npos) << text;
}

} // namespace test_transit_oracle
