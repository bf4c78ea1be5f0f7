// The planner on the sample card's map against its oracle (tools/routecheck: networkx on the
// card's tables as cardcheck decodes them, the cost model written again): seeded pairs on public
// roads for every criterion (level-1 runs and level-2 runs exact up to the estimate's
// overshoot; expansions within 2 % or 5 % on the level-1 graph), pairs on service roads, the
// card's named places, ten via points, avoided roads at levels 1..7 and a first leg from the
// car's link; on the card moved across the 116th meridian, the level strategy. The check's
// report stays beside the card when it fails.
#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_sample_card_routes {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using SampleCardRoutes = MapCardTest;

// Lays a compiled map into the test's card (the sample card's map, or the map moved across the
// meridian, each compiled once per test run) and runs routecheck on it with `arguments`; its
// report.
std::string CheckRoutes(const std::string& card, bool shifted, const std::string& arguments,
                        int* rc) {
    const std::string laid = shifted ? LayShiftedMap(card) : LaySampleMap(card);
    if (!laid.empty()) {
        *rc = -1;
        return laid;
    }
    const std::string report = card + ".routecheck";
    const std::string check = OracleCommand("tools/routecheck/routecheck.py") + " '" + card + "' " +
                              NaviBinaryDir() + "/tools/routeprobe/route_probe " + arguments +
                              " > '" + report + "' 2>&1";
    *rc = std::system(check.c_str());
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (*rc == 0) {
        std::filesystem::remove(report);
        for (const char* extra : {".manifest.jsonl", ".moved.osm.pbf", ".names.tsv", ".pois.tsv",
                                  ".junctions.json", ".views.txt", ".places.tsv"})
            std::filesystem::remove(card + extra);
    }
    return text;
}

bool Prerequisites() {
    return !CachedSampleExtract().empty() && PythonHas("networkx");
}

TEST_F(SampleCardRoutes, SampleCardRoutesAgreeWithTheOracle) {
    if (!Prerequisites())
        GTEST_SKIP() << "no cached extract (scripts/fetch_osm_extract.sh) or networkx";
    int rc = 0;
    const std::string report = CheckRoutes(dir_.string(), false, "--pairs 40", &rc);
    EXPECT_EQ(rc, 0) << report;
    std::printf("%s", report.c_str());
}

TEST_F(SampleCardRoutes, LevelStrategyPlansAcrossTheMeridian) {
    if (!Prerequisites())
        GTEST_SKIP() << "no cached extract (scripts/fetch_osm_extract.sh) or networkx";
    int rc = 0;
    const std::string report = CheckRoutes(dir_.string(), true, "--levels --pairs 12", &rc);
    EXPECT_EQ(rc, 0) << report;
    std::printf("%s", report.c_str());
}

} // namespace test_sample_card_routes
