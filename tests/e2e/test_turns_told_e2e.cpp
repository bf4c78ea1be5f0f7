// Every turn told before the driver reaches it, judged from the route's shape alone
// (tools/routecheck/turncheck.py: the planned route laid over the card's roads, geodesic angles,
// the kit's prompt words), on drives through the real start-up on the program's clock: the
// launcher's simulated drive (40 km/h) along routes no test was tuned to (seeded routes of 3 to 8
// km on the sample card, tools/routecheck/seedroute.py) and along drawn roads where a turn comes
// close behind another (tests/e2e/nets).
//   NAVI_TURN_SEEDS=1,2,...     the seeds to drive (default 1 and 2)
//   NAVI_KEEP_DRIVE_LOGS=DIR    each drive's log folder kept in DIR (to read or listen to)
#include "tests/e2e/drive_card.h"
#include "tests/e2e/prompt_log.h"
#include "tests/e2e/simulated_drive.h"
#include "tests/harness/card_test.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_turns_told_e2e {

std::vector<int> Seeds() {
    const char* env = std::getenv("NAVI_TURN_SEEDS");
    std::vector<int> out;
    std::istringstream in(env != nullptr && *env != 0 ? env : "1,2");
    for (std::string s; std::getline(in, s, ',');)
        if (!s.empty()) out.push_back(std::atoi(s.c_str()));
    return out;
}

class TurnsTold : public HarnessCardTest {
protected:
    void TearDown() override {
        HarnessCardTest::TearDown();
        for (const std::string& f : beside_)
            std::filesystem::remove_all(f);
    }

    // Drives the card's unfinished navigation to its arrival and has the script judge it on the
    // map in `map` (a card folder with the compiler's files beside it); its output.
    std::string DriveAndCheck(const std::string& map, const std::string& name, int* rc) {
        const std::string logs = card_ + "-log";
        std::filesystem::remove_all(logs);
        EXPECT_TRUE(StartSimulatedDrive(card_, logs)) << "the simulation screen after start-up";
        std::vector<CarSample> track{ProbeCar()};
        std::vector<LoggedPrompt> prompts;
        // 8 km at 40 km/h and the stops: at most 20 minutes of the program's clock.
        const bool arrived = DriveToArrival(logs, 4800, &track, &prompts);
        EXPECT_TRUE(arrived) << name << ": no arrival";
        uint64_t arrival = track.back().tick;
        for (const LoggedPrompt& q : prompts)
            if (Says(q, 174)) {
                arrival = q.tick;
                break;
            }
        WriteDriveFiles(logs, track, arrival);
        int32_t result = -99;
        EXPECT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        const std::string out = RunCommand(OracleCommand("tools/routecheck/turncheck.py") + " '" +
                                               map + "' '" + logs + "' --print 2>&1",
                                           rc);
        KeepDriveLogs(logs, name);
        return out;
    }

    std::vector<std::string> beside_; // files the test made beside the card
};

// The drive card as the kit makes it (its map with the expressway stretch, its unfinished
// navigation through the pictured junction, a via point and past the cameras), driven
// simulated: every turn told whole, the arrival last.
TEST_F(TurnsTold, TheDriveCardsTurnsAreToldWhole) {
    int32_t p[6] = {};
    std::vector<gpskit::LonLat> road;
    const std::string skip = LayDrivingCard(card_, p, &road);
    if (!skip.empty()) GTEST_SKIP() << skip;
    int rc = 0;
    const std::string out = DriveAndCheck(SampleCardTemplate() + ".expressway", "drive-card", &rc);
    EXPECT_EQ(rc, 0) << out;
}

class TurnsToldOnSeededRoutes : public TurnsTold, public ::testing::WithParamInterface<int> {};

// A seeded route on a copy of the sample card, as a user would have it: the kit's configuration
// (every stage of the shipped layer profiles on) and speech.
TEST_P(TurnsToldOnSeededRoutes, EveryTurnIsToldBeforeIt) {
    const int seed = GetParam();
    const std::string& sample = SampleCardTemplate();
    if (!std::ifstream(sample + ".junctions.json").good())
        GTEST_SKIP() << "the sample card has no map (scripts/fetch_osm_extract.sh)";
    if (!PythonHas("networkx")) GTEST_SKIP() << "no python3-networkx";
    LayCardCopy(sample, card_, true);
    ASSERT_FALSE(HasFatalFailure());
    int rc = 0;
    std::string points = RunCommand(OracleCommand("tools/routecheck/seedroute.py") + " '" + sample +
                                        "' " + std::to_string(seed),
                                    &rc);
    ASSERT_EQ(rc, 0) << points;
    while (!points.empty() && points.back() == '\n')
        points.pop_back();
    std::istringstream in(points);
    std::string p[6];
    for (std::string& v : p)
        in >> v;
    ASSERT_EQ(
        std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card_ + "' --route-temp " +
                     p[0] + " " + p[1] + " " + p[2] + " " + p[3] + " " + p[4] + " " + p[5])
                        .c_str()),
        0);
    const std::string out = DriveAndCheck(sample, "seed-" + std::to_string(seed), &rc);
    const size_t summary = out.find("turncheck: ");
    std::printf("seed %d (%s): %s", seed, points.c_str(),
                out.substr(summary == std::string::npos ? 0 : summary).c_str());
    EXPECT_EQ(rc, 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, TurnsToldOnSeededRoutes, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "seed" + std::to_string(i.param);
                         });

struct DrawnCase {
    const char* net;
    bool stagesOff;   // the layer profiles with the near, middle and far stages off
    const char* told; // what the script must have found: "N manoeuvres (0 optional), N told"
};

class TurnsToldOnDrawnRoads : public TurnsTold, public ::testing::WithParamInterface<DrawnCase> {};

// A drawn road where a turn comes 45 m behind another (a second turn, a roundabout): both are
// told, with the kit's layer profiles and with the near, middle and far stages off (only the
// pre-announcement and the final stage of each turn left to take the second along).
TEST_P(TurnsToldOnDrawnRoads, TheTurnCloseBehindAnotherIsToldToo) {
    const DrawnCase& c = GetParam();
    namespace fs = std::filesystem;
    LayCardCopy(SampleCardTemplate(), card_, true);
    ASSERT_FALSE(HasFatalFailure());
    const std::string osm = card_ + ".net.osm", map = card_ + ".net";
    for (const char* f :
         {".net.osm", ".net", ".net.manifest.jsonl", ".net.moved.osm.pbf", ".net.names.tsv",
          ".net.junctions.json", ".net.pois.tsv", ".net.districts.tsv", ".net.views.txt",
          ".net.display", ".net.traffic.tsv", ".net.traffic.records", ".net.pictures"})
        beside_.push_back(card_ + f);
    int rc = 0;
    const std::string letters =
        RunCommand(NaviBinaryDir() + "/tools/routekit/make_net_osm '" + NaviSourceDir() +
                       "/tests/e2e/nets/" + c.net + ".net' '" + osm + "'",
                   &rc);
    ASSERT_EQ(rc, 0) << letters;
    fs::create_directories(map);
    ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/osmkit/make_osm_map '" + osm + "' '" + map +
                           "' > /dev/null 2>&1")
                              .c_str()),
              0);
    // The drawn junction pictures as the sample card's are drawn.
    ASSERT_EQ(
        std::system(("/usr/bin/python3 " + NaviSourceDir() + "/tools/osmkit/draw_junctions.py '" +
                     map + ".junctions.json' '" + map + ".pictures' > /dev/null && " +
                     NaviBinaryDir() + "/tools/mapkit/make_picture_file '" + map +
                     ".pictures/pictures.tsv' '" + card_ + "/RUDIDOV01.PXD' > /dev/null")
                        .c_str()),
        0);
    for (const char* file : {"NAVIMAP.PXD", "NAVIBG.PXD", "NAVIROAD.PXD", "NAVIPOI.PXD",
                             "NAVICODE.PXD", "NAVIPIC.PXD"})
        fs::copy_file(map + "/" + file, card_ + "/" + file, fs::copy_options::overwrite_existing);
    // The navigation from S over V to D.
    std::string at[3];
    std::istringstream in(letters);
    for (std::string line; std::getline(in, line);) {
        const size_t k = std::string("SVD").find(line[0]);
        if (k == std::string::npos || line.size() < 2 || line[1] != ' ') continue;
        std::istringstream f(line.substr(2));
        std::string id, x, y;
        f >> id >> x >> y;
        at[k] = x + " " + y;
    }
    ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card_ +
                           "' --route-temp " + at[0] + " " + at[1] + " " + at[2])
                              .c_str()),
              0);
    if (c.stagesOff) {
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetText(config.get(), "LayerProfile1", "00011111110000011");
        ConfigSetText(config.get(), "LayerProfile2", "00011111110110011");
        ConfigSetText(config.get(), "LayerProfile3", "00011111111111111");
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
    }
    const std::string out =
        DriveAndCheck(map, std::string(c.net) + (c.stagesOff ? "-stages-off" : ""), &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(c.told), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Nets, TurnsToldOnDrawnRoads,
    ::testing::Values(DrawnCase{"close_turns", false, "2 manoeuvres (0 optional), 2 told"},
                      DrawnCase{"close_turns", true, "2 manoeuvres (0 optional), 2 told"},
                      DrawnCase{"turn_roundabout", false, "2 manoeuvres (0 optional), 2 told"},
                      DrawnCase{"turn_roundabout", true, "2 manoeuvres (0 optional), 2 told"}),
    [](const ::testing::TestParamInfo<DrawnCase>& i) {
        return std::string(i.param.net) + (i.param.stagesOff ? "_StagesOff" : "_Shipped");
    });

} // namespace test_turns_told_e2e
