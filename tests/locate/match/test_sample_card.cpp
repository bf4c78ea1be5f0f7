// Map matching on the sample card's roads against the moved extract, with networkx as the
// reference (tools/cardcheck/matchcheck.py through the match probe): LinksConnected for every
// pair of links sharing an end, IsForkAtNode at every node of three to ten links, and rounds at
// 1,000 seeded points on public roads.
#include "tests/build_paths.h"
#include "tests/osmkit/sample_extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

TEST(SampleCardMatching, AgreesWithTheExtractsDirectedGraph) {
    std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    if (std::system("/usr/bin/python3 -c 'import networkx' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3-networkx";
    const std::string card =
        (std::filesystem::temp_directory_path() / ("navi_matchcheck_" + std::to_string(::getpid())))
            .string();
    std::filesystem::remove_all(card);
    std::filesystem::create_directories(card);
    std::string build =
        NaviBinaryDir() + "/tools/osmkit/make_osm_map '" + extract + "' '" + card + "' 2>/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);
    const std::string report = card + ".matchcheck";
    std::string check = NaviSourceDir() + "/tools/cardcheck/matchcheck.py '" + card + "' " +
                        NaviBinaryDir() + "/tools/matchprobe/match_probe > '" + report + "' 2>&1";
    int rc = std::system(check.c_str());
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rc, 0) << text;
    // The share of rounds 10 m off the road that still find it, for the record.
    std::printf("%s", text.c_str());
    // The card and what the kit leaves beside it.
    const std::string stem = std::filesystem::path(card).filename().string();
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (e.path().filename().string().rfind(stem, 0) == 0) std::filesystem::remove_all(e.path());
}
