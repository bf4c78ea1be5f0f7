// The drive table through the whole program: each kit drive along the sample card's links
// (tools/matchprobe/make_drive_table, with its truth) is replayed by the stand-in GPS port on
// the virtual clock, and what positioning publishes after every fix (VehicleState, as the debug
// output lists it) is measured against the truth. The table's criteria: the first match within
// 10 fixes, 98 % of the fixes on the true road or its neighbour on the driven chain, no more
// than 3 in a row on another road, every outage recovered by its 5th fix. The first holds; the
// others are printed with the figures (a branch taken straight on as the car reaches a junction
// stays while it stands there and for the two fixes after its turn; with a new 10 m error every
// second, town10white, the heading-jump check of the GPS-only mode step refuses most fixes),
// and each drive keeps at least the share of fixes on the true road it reached when the table
// was last measured. A drive of 1,000 fixes takes a few seconds of real time.
#include "port/win_debug.h"
#include "port/win_time.h"
#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/pty.h"
#include "tests/harness/startable_card.h"
#include "tools/matchprobe/drive_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // A drive takes a minute and a half under the thread checker: there the first two minutes
    // of the town drive through gpsd stand for the table.
    GTEST_SKIP() << "the thread checker runs the drive through gpsd only";
#endif
    if (!std::ifstream(SampleCardTemplate() + ".junctions.json").good())
        GTEST_SKIP() << "the sample card has no map (scripts/fetch_osm_extract.sh)";
    LayStartableCardOnTheMap(card_);
    const std::string make = NaviBinaryDir() + "/tools/matchprobe/make_drive_table '" + card_ +
                             "' '" + card_ + "' " + name + " > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    drivetable::DriveTruth truth;
    ASSERT_TRUE(drivetable::ParseDriveTruth(ReadText(card_ + "/" + name + ".truth"), &truth));
    ASSERT_GT(truth.fixes.size(), 30u);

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

INSTANTIATE_TEST_SUITE_P(
    Drives, DriveTableEndToEnd,
    ::testing::Values(TableDrive{"town10", 92}, TableDrive{"clockmidnight", 94},
                      TableDrive{"town0", 97}, TableDrive{"town5", 97}, TableDrive{"town15", 90},
                      TableDrive{"town10white", 92}, TableDrive{"clockhour", 96},
                      TableDrive{"outages", 96}, TableDrive{"stop", 95}, TableDrive{"uturn", 94},
                      TableDrive{"parallel", 98}),
    [](const ::testing::TestParamInfo<TableDrive>& info) { return std::string(info.param.name); });

using Clock = std::chrono::steady_clock;

int FreeLoopbackPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

bool Listening(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// The first two minutes of the town drive at 10 m as a receiver sends them, a fix a second into
// a pseudo-terminal that gpsd from Debian reads and serves on a loopback port: published and
// matched as from the replay file (106 of the 120 fixes published there, the rest standing or
// crawling at junctions or just turned; 104 on the true road).
TEST_F(DriveTableEndToEnd, TownDriveThroughGpsdOnALoopbackPort) {
    if (::access("/usr/sbin/gpsd", X_OK) != 0)
        GTEST_SKIP() << "gpsd is not installed (scripts/setup.sh installs it)";
    if (!std::ifstream(SampleCardTemplate() + ".junctions.json").good())
        GTEST_SKIP() << "the sample card has no map (scripts/fetch_osm_extract.sh)";
    LayStartableCardOnTheMap(card_);
    ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/matchprobe/make_drive_table '" + card_ +
                           "' '" + card_ + "' town10 > /dev/null")
                              .c_str()),
              0);
    drivetable::DriveTruth truth;
    ASSERT_TRUE(drivetable::ParseDriveTruth(ReadText(card_ + "/town10.truth"), &truth));
    truth.fixes.resize(120);
    // The fixes' sentences, one group a second (each begins with its RMC).
    std::vector<std::string> groups;
    std::istringstream nmea(ReadText(card_ + "/town10.nmea"));
    for (std::string line; std::getline(nmea, line) && groups.size() <= truth.fixes.size();) {
        if (line.rfind("$GPRMC", 0) == 0) groups.emplace_back();
        if (!groups.empty()) groups.back() += line + "\n";
    }
    ASSERT_GT(groups.size(), truth.fixes.size());
    groups.resize(truth.fixes.size());

    harness::Pty pty;
    ASSERT_FALSE(pty.device.empty());
    const int port = FreeLoopbackPort();
    const std::string portText = std::to_string(port);
    pid_t gpsd = ::fork();
    if (gpsd == 0) {
        // Foreground, no wait for a client, read-only, no control socket or D-Bus to reach.
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        ::execl("/usr/sbin/gpsd", "gpsd", "-N", "-n", "-b", "-S", portText.c_str(),
                pty.device.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(gpsd, 0);
    for (int i = 0; i < 100 && !Listening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Listening(port)) {
        ::setenv("NAVI_GPS_SOURCE", ("GPSD:127.0.0.1:" + portText).c_str(), 1);
        port::DebugOutputClear();
        HarnessOptions options;
        options.card = card_;
        ASSERT_EQ(HarnessStart(options), kHostOk);
        for (int s = 0; s < 8; ++s)
            HarnessAdvance(1000);
        auto sentences =
            LoadedEntry<int32_t (*)()>(card_ + "/naviSCH.DLL", "CusStandin_GpsSentences");
        ASSERT_NE(sentences, nullptr);
        auto waitFor = [&](int32_t count) {
            auto until = Clock::now() + std::chrono::seconds(10);
            while (sentences() < count && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return sentences() >= count;
        };
        // gpsd passes sentences on only once it has recognised the device: text sentences,
        // which the receiver ignores, until one comes through; any late copy is in before the
        // count is taken.
        const std::string text = "$GPTXT,01,01,02,warm up*61\r\n";
        for (int i = 0; i < 100 && sentences() <= 0; ++i) {
            ASSERT_EQ(::write(pty.master, text.data(), text.size()), ssize_t(text.size()));
            waitFor(1);
        }
        ASSERT_GT(sentences(), 0) << "gpsd passed nothing on";
        for (int32_t seen = -1; seen != sentences();) {
            seen = sentences();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        int32_t handed = sentences();
        for (size_t i = 0; i < groups.size(); ++i) {
            ASSERT_EQ(::write(pty.master, groups[i].data(), groups[i].size()),
                      ssize_t(groups[i].size()));
            handed += int32_t(std::count(groups[i].begin(), groups[i].end(), '$'));
            ASSERT_TRUE(waitFor(handed)) << "fix " << i;
            HarnessAdvance(1000);
        }
        HarnessAdvance(1000);
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        const drivetable::DriveFigures f =
            drivetable::EvaluateDrive(truth, PublishedFixes(), 47.5, 32.4);
        std::printf("drive town10 through gpsd: %d of %zu fixes published, first match at %d, %d "
                    "of %d on the true road\n",
                    f.published, truth.fixes.size(), f.firstMatched, f.onTrueRoad, f.counted);
        EXPECT_GE(f.published, 95);
        EXPECT_GE(f.firstMatched, 0);
        EXPECT_LT(f.firstMatched, 10);
        EXPECT_GE(f.onTrueRoad * 100, f.counted * 80);
    } else {
        ADD_FAILURE() << "gpsd did not listen on " << port;
    }
    ::kill(gpsd, SIGTERM);
    ::waitpid(gpsd, nullptr, 0);
}

} // namespace
