// The sample card's district lookups against an outside truth: districtcheck.py decides with
// shapely, over the boundaries osmium assembles from the extract in the card's frame, which
// district holds every POI and 10,000 seeded points, and the districts' boxes; districtquery
// answers with the card's district directory.
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace test_district_truth {

TEST(DistrictTruth, TheCardsDistrictsAreTheExtractsBoundaries) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    if (card == nullptr || !std::filesystem::exists(std::string(card) + ".moved.osm.pbf"))
        GTEST_SKIP() << "the sample card has no map";
    const std::string report = std::filesystem::temp_directory_path().string() +
                               "/navi_districtcheck_" + std::to_string(::getpid()) + ".txt";
    const std::string command = OracleCommand("tools/cardcheck/districtcheck.py") + " '" + card +
                                "' '" + NaviBinaryDir() + "/tools/poisearch/districtquery' > '" +
                                report + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(report);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("; 0 failures"), std::string::npos) << text;
}

} // namespace test_district_truth
