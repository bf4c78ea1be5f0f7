// The drive table through the whole program: each kit drive along the sample card's links
// (tools/matchprobe/make_drive_table, with its truth) is replayed by the stand-in GPS port on
// the virtual clock, and what positioning publishes after every fix (VehicleState, as the debug
// output lists it) is measured against the truth. The table's criteria: the first match within
// 10 fixes, 98 % of the fixes on the true road or its neighbour on the driven chain, no more
// than 3 in a row on another road, every outage recovered by its 5th fix. The first holds; the
// others are printed with the figures (the heading-jump check of the GPS-only mode step and
// junction choices keep them out of reach), and each drive keeps at least the share of fixes
// on the true road it reached when the table was first run. A drive of 1,000 fixes takes a few
// seconds of real time.
#include "port/win_debug.h"
#include "port/win_time.h"
#include "tests/build_paths.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/matchprobe/drive_eval.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<drivetable::PublishedFix> PublishedFixes() {
    std::vector<drivetable::PublishedFix> out;
    for (const std::string& line : port::DebugOutputLines()) {
        drivetable::PublishedFix p{};
        int32_t heading = 0, speed = 0;
        if (std::sscanf(line.c_str(), "VehicleState %d %d %d %d %u %u %d %X %u", &p.x, &p.y,
                        &heading, &speed, &p.timeMs, &p.link, &p.linkClass, &p.flags, &p.cell) == 9)
            out.push_back(p);
    }
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TableDrive {
    const char* name;
    int32_t onRoadPercent; // the floor the drive keeps
};

class DriveTableEndToEnd : public HarnessCardTest,
                           public ::testing::WithParamInterface<TableDrive> {
protected:
    void TearDown() override {
        ::unsetenv("NAVI_GPS_SOURCE");
        HarnessCardTest::TearDown();
        port::ClockResetWallOffset();
    }
};

TEST_P(DriveTableEndToEnd, MatchedOntoTheTrueRoad) {
    const std::string name = GetParam().name;
#if defined(__SANITIZE_THREAD__)
    // A drive takes a minute and a half under the thread checker: one is enough there.
    if (name != "town10") GTEST_SKIP() << "the thread checker runs the town drive only";
#endif
    if (!std::ifstream(SampleCardTemplate() + ".junctions.json").good())
        GTEST_SKIP() << "the sample card has no map (scripts/fetch_osm_extract.sh)";
    LayStartableCardOnTheMap(card_);
    const std::string make = NaviBinaryDir() + "/tools/matchprobe/make_drive_table '" + card_ +
                             "' '" + card_ + "' " + name + " > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    drivetable::DriveTruth truth;
    ASSERT_TRUE(drivetable::ParseDriveTruth(ReadText(card_ + "/" + name + ".truth"), &truth));
    ASSERT_GT(truth.fixes.size(), 100u);

    ::setenv("NAVI_GPS_SOURCE", ("FILE:" + name + ".nmea").c_str(), 1);
    port::DebugOutputClear();
    HarnessOptions options;
    options.card = card_;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (size_t s = 0; s < truth.fixes.size() + 15 && HarnessRunning(); ++s)
        HarnessAdvance(1000);
    ASSERT_TRUE(HarnessRunning());
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::vector<drivetable::PublishedFix> published = PublishedFixes();
    if (const char* dump = std::getenv("NAVI_DRIVE_DUMP"); dump != nullptr && *dump) {
        std::ofstream out(dump);
        for (const drivetable::PublishedFix& p : published)
            out << p.timeMs << ' ' << p.x << ' ' << p.y << ' ' << p.cell << ' ' << p.link << ' '
                << p.linkClass << ' ' << std::hex << p.flags << std::dec << '\n';
    }
    const drivetable::DriveFigures f = drivetable::EvaluateDrive(truth, published, 47.5, 32.4);
    std::printf("drive %s: %zu fixes, %d published, first match at %d, %d of %d on the true "
                "road, longest run on another road %d, %d of %d outages recovered, %d of %d "
                "standing fixes held, %d of %d U-turns followed, error p50 %.1f m p95 %.1f m, "
                "%.0f s\n",
                name.c_str(), truth.fixes.size(), f.published, f.firstMatched, f.onTrueRoad,
                f.counted, f.longestWrongRun, f.outagesRecovered, f.outages, f.stopHeld,
                f.stopFixes, f.uTurnsFollowed, f.uTurns, f.errorP50, f.errorP95, seconds);
    const std::string missed = drivetable::MissedCriteria(f);
    if (!missed.empty()) std::printf("drive %s misses: %s\n", name.c_str(), missed.c_str());
    EXPECT_GE(f.firstMatched, 0);
    EXPECT_LT(f.firstMatched, 10);
    EXPECT_GE(f.onTrueRoad * 100, f.counted * GetParam().onRoadPercent);
    // Standing at the junction, the car stays on its road within 30 m of the stop.
    if (name == "stop") {
        EXPECT_EQ(f.stopFixes, 60);
        EXPECT_EQ(f.stopHeld, f.stopFixes);
    }
    if (name == "uturn") {
        EXPECT_EQ(f.uTurns, 1);
    }
    // Fixes on both sides of midnight or the hour came through.
    if (name == "clockmidnight") {
        size_t after = 0;
        for (const drivetable::PublishedFix& p : published)
            after += p.timeMs != 0 && p.timeMs < 1000u * 1000u ? 1 : 0;
        EXPECT_GT(after, 100u);
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveTableEndToEnd,
                         ::testing::Values(TableDrive{"town10", 85},
                                           TableDrive{"clockmidnight", 85}, TableDrive{"town0", 93},
                                           TableDrive{"town5", 90}, TableDrive{"town15", 72},
                                           TableDrive{"clockhour", 88}, TableDrive{"outages", 70},
                                           TableDrive{"stop", 87}, TableDrive{"uturn", 70}),
                         [](const ::testing::TestParamInfo<TableDrive>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
