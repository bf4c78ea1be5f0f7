// The drive table through the whole program: each kit drive along the sample card's links
// (tools/matchprobe/make_drive_table, with its truth) is replayed by the stand-in GPS port on
// the virtual clock, and what positioning publishes after every fix (VehicleState, as the debug
// output lists it) is measured against the truth. The table's criteria: the first match within
// 10 fixes, no silence over 5 s above 20 km/h, back on the true road within 3 moving fixes after
// an outage (these hold), no published jump and no publish beyond 30 m plus twice the noise
// (held on every drive but the 15 m one), 97 % of the own publishes on the true road (printed
// with the figures, docs/positioning.md), and each drive keeps at least the share of own
// publishes on the true road it reached when the table was last measured, and the pull-away
// drive the fixes it last needed to show the car again after its stands; on its road the car
// carries that link's class nibble. The route drive follows the drive card's navigation, leaves
// it and joins it again (below). A drive of 1,000 fixes takes a few seconds of real time.
#include "port/win_debug.h"
#include "port/win_display.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/gpsd_runner.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/pty.h"
#include "tests/harness/settle_limit.h"
#include "tests/harness/startable_card.h"
#include "tools/matchprobe/drive_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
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

namespace test_drive_table_e2e {

// Under AddressSanitizer a table drive runs with a full-screen window over the program's, and
// the covered-window mode (RepaintOption 1) then paints no frame while positioning goes on: the
// frames were four fifths of a drive's CPU there and nothing here looks at them; what the drive
// checks, positioning's publishes, comes out the same. The Release step paints them.
#if defined(__SANITIZE_ADDRESS__) || NAVI_HAS_FEATURE(address_sanitizer)
constexpr bool kCovered = true;
#else
constexpr bool kCovered = false;
#endif

// A full-screen window over the program's, made on its main thread (which owns the program's
// windows); its handle.
intptr_t CoverTheProgram() {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"DriveTableCover";
    win::RegisterClassW(&wc);
    return intptr_t(win::CreateWindowExW(
        0, u"DriveTableCover", u"", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
        win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN), nullptr,
        nullptr, nullptr, nullptr));
}

std::vector<drivetable::PublishedFix> PublishedFixes() {
    return drivetable::ParsePublishedFixes(port::DebugOutputLines());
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
    bool steady = true;    // no published jump, no publish beyond the limit
    // At most so many fixes in all, after the drive's stands, before the car is shown again (-1:
    // not checked).
    int32_t pullAwayCeiling = -1;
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
    LayStartableCardOnTheMap(card_, kCovered ? 1 : 0);
    const std::string make = SampleCardKit() + "/matchprobe/make_drive_table '" + card_ + "' '" +
                             card_ + "' " + name + " > /dev/null";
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
    intptr_t cover = 0;
    uint32_t presents = 0;
    for (size_t s = 0; s < truth.fixes.size() + 15 && HarnessRunning(); ++s) {
        // Covered once the start-up has reached the main map and takes calls again.
        if (kCovered && s == 10) {
            ASSERT_TRUE(HarnessOnMain(CoverTheProgram, &cover));
            ASSERT_NE(cover, 0);
            presents = port::DisplayPresentCount();
        }
        HarnessAdvance(1000);
    }
    ASSERT_TRUE(HarnessRunning());
    if (kCovered) {
        EXPECT_EQ(port::DisplayPresentCount(), presents) << "frames presented while covered";
        ASSERT_TRUE(
            HarnessOnMain([cover] { return intptr_t(win::DestroyWindow(win::HWND(cover))); }));
    }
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
    std::printf("drive %s: %d of %d own publishes on the true road (%d off road), %d beyond 30 m "
                "plus twice the noise (at most %.0f m), %d jumps (at most %.0f m), longest "
                "silence above 20 km/h %d, back after an outage within %d moving fixes, %d "
                "fixes unshown moving off after %d stands (at most %d)\n",
                name.c_str(), f.ownOnTrueRoad, f.ownCounted, f.ownOffRoad, f.farPublished,
                f.farthestMetres, f.jumps, f.largestJumpMetres, f.longestSilence, f.slowestReturn,
                f.pullAwayWithheld, f.stands, f.slowestPullAway);
    const std::string missed = drivetable::MissedCriteria(f);
    if (!missed.empty()) std::printf("drive %s misses: %s\n", name.c_str(), missed.c_str());
    EXPECT_GE(f.firstMatched, 0);
    EXPECT_LT(f.firstMatched, 10);
    // Of the fixes' own publishes, the share on the true road the drive last reached; never
    // silent over 5 s above 20 km/h; back on the true road within 3 moving fixes after an outage.
    EXPECT_GE(f.ownOnTrueRoad * 100, f.ownCounted * GetParam().onRoadPercent);
    EXPECT_LE(f.longestSilence, 5);
    EXPECT_EQ(f.returnsOver3, 0);
    if (GetParam().steady) {
        EXPECT_EQ(f.jumps, 0);
        EXPECT_EQ(f.farPublished, 0);
    }
    // On its road the car carries that link's class nibble (the kit's from the card).
    EXPECT_GT(f.classChecked, 0);
    EXPECT_EQ(f.classRight, f.classChecked);
    // Standing at the junction, the car stays on its road within 30 m of the stop.
    if (name == "stop") {
        EXPECT_EQ(f.stopFixes, 60);
        EXPECT_EQ(f.stopHeld, f.stopFixes);
    }
    if (name == "uturn") {
        EXPECT_EQ(f.uTurns, 1);
    }
    if (GetParam().pullAwayCeiling >= 0) {
        EXPECT_EQ(f.stands, 7);
        EXPECT_LE(f.pullAwayWithheld, GetParam().pullAwayCeiling);
    }
    // Fixes on both sides of midnight or the hour came through.
    if (name == "clockmidnight") {
        size_t after = 0;
        for (const drivetable::PublishedFix& p : published)
            after += p.timeMs != 0 && p.timeMs < 1000u * 1000u ? 1 : 0;
        EXPECT_GT(after, 100u);
    }
}

std::string DriveName(const ::testing::TestParamInfo<TableDrive>& info) {
    return info.param.name;
}

// Each route once, and on the town route each receiver condition once (drift, outage, canyon,
// white noise, the clock's wrap): the sanitizer step runs these.
INSTANTIATE_TEST_SUITE_P(Drives, DriveTableEndToEnd,
                         ::testing::Values(TableDrive{"town10", 98},
                                           TableDrive{"clockmidnight", 97},
                                           TableDrive{"outages", 98}, TableDrive{"stop", 98},
                                           TableDrive{"uturn", 98}, TableDrive{"parallel", 99},
                                           TableDrive{"white5", 99}, TableDrive{"slowtown", 99},
                                           TableDrive{"outageturn", 99}, TableDrive{"canyon", 97},
                                           TableDrive{"hills", 98}, TableDrive{"north15", 98},
                                           TableDrive{"farnorth15", 90, false}),
                         DriveName);

// The town route and its conditions at other error levels and the clock's other wrap, the drive
// through the bends (its courses turning past the turn test's tolerance) and the one moving off
// from stands into turns (a fix thrown aside as it moves off; the car shown again after its 7
// stands within the 35 fixes in all it last needed): they move the matcher's choices, not the
// code it runs or the map it reads (the Release step runs them).
INSTANTIATE_TEST_SUITE_P(OtherLevels, DriveTableEndToEnd,
                         ::testing::Values(TableDrive{"town0", 99}, TableDrive{"town5", 99},
                                           TableDrive{"town15", 97}, TableDrive{"town10white", 98},
                                           TableDrive{"clockhour", 98}, TableDrive{"white3", 99},
                                           TableDrive{"bends", 98},
                                           TableDrive{"pullaway", 99, true, 35}),
                         DriveName);

// The road choice a map screen offers, put to the running program on the parallel drive: once
// the car follows the drive's road beside the other, both are offered with their card names
// (the extract's names as the card renamed them, tools/cardcheck); choosing the other moves the
// car there and widens the matching thresholds, a second choice does not widen them again, and
// the next fix's positioning step takes them back.
TEST_F(DriveTableEndToEnd, RoadChoiceOnTheParallelDrive) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker runs the drive through gpsd only";
#endif
    if (!std::ifstream(SampleCardTemplate() + ".junctions.json").good())
        GTEST_SKIP() << "the sample card has no map (scripts/fetch_osm_extract.sh)";
    LayStartableCardOnTheMap(card_);
    // "parallel FIXES LINKS JUNCTIONS: link CELL LINK beside CELL LINK over ..."
    FILE* made = ::popen(
        (SampleCardKit() + "/matchprobe/make_drive_table '" + card_ + "' '" + card_ + "' parallel")
            .c_str(),
        "r");
    ASSERT_NE(made, nullptr);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, made) != nullptr;
    ASSERT_EQ(::pclose(made), 0);
    ASSERT_TRUE(read);
    uint32_t roadCell = 0, roadLink = 0, otherCell = 0, otherLink = 0;
    ASSERT_EQ(std::sscanf(line, "parallel %*d %*d %*d: link %u %u beside %u %u", &roadCell,
                          &roadLink, &otherCell, &otherLink),
              4)
        << line;
    // The card's names of both roads' ways (empty for a way without a name).
    auto cardName = [&](uint32_t cell, uint32_t link) {
        const std::string script =
            "import json, sys\n"
            "sys.path.insert(0, '" +
            NaviSourceDir() +
            "/tools/cardcheck')\n"
            "import osmcheck\n"
            "base = '" +
            SampleCardTemplate() +
            "'\n"
            "way = next(m['way'] for m in map(json.loads, open(base + '.manifest.jsonl'))\n"
            "           if m.get('cell') == " +
            std::to_string(cell) + " and m.get('link') == " + std::to_string(link) +
            ")\n"
            "name = osmcheck.read_extract(base + '.moved.osm.pbf')[1][way][1].get('name', '')\n"
            "renamed = dict(l.rstrip('\\n').split('\\t') for l in open(base + '.names.tsv'))\n"
            "print(renamed.get(name, name) if name else '', end='')\n";
        const std::string file = card_ + "-name.py";
        std::ofstream(file) << script;
        FILE* p = ::popen(("/usr/bin/python3 '" + file + "'").c_str(), "r");
        std::string out;
        for (int c; p != nullptr && (c = std::fgetc(p)) != EOF;)
            out += char(c);
        if (p != nullptr) ::pclose(p);
        std::remove(file.c_str());
        return out;
    };
    const std::string roadName = cardName(roadCell, roadLink);
    const std::string otherName = cardName(otherCell, otherLink);

    ::setenv("NAVI_GPS_SOURCE", "FILE:parallel.nmea", 1);
    ASSERT_TRUE(StartThroughStartUp());
    auto choice = LoadedEntry<int32_t (*)(NaviRoadChoiceProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbeRoadChoice");
    ASSERT_NE(choice, nullptr);
    auto ask = [&](int32_t command, int32_t choose = 0) {
        NaviRoadChoiceProbe p{};
        p.command = command;
        p.choose = choose;
        intptr_t ok = 0;
        EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(choice(&p)); }, &ok));
        EXPECT_EQ(ok, 1);
        return p;
    };
    // On along the drive: once the car follows its road, the roads offered at every fix, until
    // the road beside is among them (the choice looks 1,000 units around the car, 21 m east or
    // west, and the two draw within that as the drive goes on).
    NaviRoadChoiceProbe offered{};
    int32_t road = -1, other = -1, followed = 0;
    for (int s = 0; s < 700 && other < 0 && HarnessRunning(); ++s) {
        HarnessAdvance(1000);
        const NaviRoadChoiceProbe p = ask(NAVI_CHOICE_READ);
        if (p.matchState != 8 || p.currentCell != roadCell || uint32_t(p.currentLink) != roadLink)
            continue;
        ++followed;
        offered = ask(NAVI_CHOICE_COLLECT);
        road = other = -1;
        for (int32_t i = 0; i < offered.count; ++i) {
            if (offered.cell[i] == roadCell && uint32_t(offered.link[i]) == roadLink) road = i;
            if (offered.cell[i] == otherCell && uint32_t(offered.link[i]) == otherLink) other = i;
        }
        EXPECT_EQ(road, 0) << "the road the car is on comes first";
    }
    std::printf("the road beside offered after %d fixes on the drive's road\n", followed);
    ASSERT_GT(other, 0) << "the road beside was never offered";
    EXPECT_EQ(offered.result, offered.count);
    auto utf8 = [](const char16_t* text) {
        std::string out;
        for (; *text != 0; ++text) {
            const char32_t c = *text;
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    EXPECT_EQ(utf8(offered.name[road]), roadName);
    EXPECT_EQ(utf8(offered.name[other]), otherName);
    EXPECT_FALSE(otherName.empty());
    // The driver picks the road beside.
    const NaviRoadChoiceProbe chosen = ask(NAVI_CHOICE_CHOOSE, other);
    EXPECT_EQ(chosen.result, 1);
    EXPECT_EQ(chosen.carCell, otherCell) << "on the road chosen";
    EXPECT_EQ(uint32_t(chosen.carLink), otherLink);
    EXPECT_EQ(uint32_t(chosen.currentLink), otherLink);
    EXPECT_EQ(chosen.searchRadius, 2500 * 3 / 2);
    EXPECT_EQ(chosen.maxMatchDistance, 2000 * 3 / 2);
    const NaviRoadChoiceProbe again = ask(NAVI_CHOICE_CHOOSE, other);
    EXPECT_EQ(again.searchRadius, 2500 * 3 / 2);
    EXPECT_EQ(again.maxMatchDistance, 2000 * 3 / 2);
    // The next fix's step takes the widening back (each fix starts from the default limits);
    // the car stays on the road chosen, and the choice counts as made (a further one would not
    // widen again) until the matching passes a junction.
    HarnessAdvance(1000);
    NaviRoadChoiceProbe after = ask(NAVI_CHOICE_READ);
    EXPECT_EQ(after.searchRadius, 2500);
    EXPECT_EQ(after.maxMatchDistance, 2000);
    EXPECT_EQ(after.currentCell, otherCell);
    EXPECT_EQ(uint32_t(after.currentLink), otherLink);
    EXPECT_EQ(uint32_t(after.carLink), otherLink);
    int32_t steps = 1;
    for (; after.candidateChosen != 0 && steps < 60 && HarnessRunning(); ++steps) {
        HarnessAdvance(1000);
        after = ask(NAVI_CHOICE_READ);
    }
    std::printf("the choice counted as made for %d fixes, up to matching state %d\n", steps,
                after.matchState);
    EXPECT_EQ(after.candidateChosen, 0);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

// The drive card's navigation driven through the real start-up: the program plans the saved
// route points at start-up; the kit's route drive (make_drive_table route=FILE, the planner's
// records) follows that route on the card's links at 10 m, leaves it at a junction onto a road
// off it, turns back some 370 m on and joins it again where it left. VehicleState after every
// fix against the kit's truth: on the true road with the link's class nibble; on the route in
// matching state code 2, quality 1 and no off-route alarm; off it the alarm with an off-route
// distance above 2,500 within 10 fixes, and the fix handler re-plans from the car with it; the
// new route is followed (quality 1 while the car is still off the old one); joined again, the
// alarm is gone for the rest of the drive.
TEST_F(DriveTableEndToEnd, TheRouteIsLeftPlannedAgainAndJoinedAgain) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker runs the drive through gpsd only";
#endif
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    auto planned = std::make_unique<NaviPlannerProbe>();
    auto planner =
        LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(), "NaviProbePlanner");
    ASSERT_NE(planner, nullptr);
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(planner(planned.get())); }, &ok));
    ASSERT_EQ(ok, 1);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_EQ(planned->present, 1);
    {
        std::ofstream links(card_ + "/route.links");
        for (int32_t i = 0; i < planned->recordCount; ++i) {
            const NaviPlannerRecord& r = planned->records[i];
            links << r.cell << ' ' << r.link << ' ' << (r.direction == 1 ? 0 : 1) << ' '
                  << unsigned(r.level) << ' ' << r.x << ' ' << r.y << '\n';
        }
    }
    int rc = 0;
    const std::string made = RunCommand(SampleCardKit() + "/matchprobe/make_drive_table '" + card_ +
                                            "' '" + card_ + "' route='" + card_ + "/route.links'",
                                        &rc);
    ASSERT_EQ(rc, 0) << made;
    std::printf("%s", made.c_str());
    drivetable::DriveTruth truth;
    ASSERT_TRUE(drivetable::ParseDriveTruth(ReadText(card_ + "/route.truth"), &truth));

    ::setenv("NAVI_GPS_SOURCE", "FILE:route.nmea", 1);
    port::DebugOutputClear();
    ASSERT_TRUE(StartThroughStartUp());
    HarnessTap(400, 240); // past the start-up notice to the main map, where re-plans are made
    for (size_t s = 0; s < truth.fixes.size() + 10 && HarnessRunning(); ++s)
        HarnessAdvance(1000);
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);

    // Each re-plan goes with the publish before it in the debug output: the fix that asked.
    std::vector<uint32_t> replans;
    uint32_t lastFix = 0;
    for (const std::string& line : port::DebugOutputLines()) {
        uint32_t time = 0;
        int32_t x = 0, y = 0, replanned = -1;
        if (std::sscanf(line.c_str(), "VehicleState %*d %*d %*d %*d %u", &time) == 1)
            lastFix = time;
        else if (std::sscanf(line.c_str(), "route: re-planned from the car at %d %d (%*[^)]): %d",
                             &x, &y, &replanned) == 3 &&
                 replanned == 0)
            replans.push_back(lastFix);
    }
    const std::vector<drivetable::PublishedFix> published = PublishedFixes();
    const drivetable::DriveFigures f = drivetable::EvaluateDrive(truth, published, 47.5, 32.4);
    const drivetable::RouteFigures r = drivetable::EvaluateRoute(truth, published, replans);
    std::printf("route drive: %zu fixes, first match at %d, %d of %d on the true road (class "
                "nibble right at %d of %d), longest run on another road %d; on the route %d of "
                "%d held following a road at quality 1 without the alarm; left at fix %d, the "
                "alarm after %d fixes, re-planned after %d (%d re-plans), the new route "
                "followed after %d; "
                "joined at fix %d, cleared after %d\n",
                truth.fixes.size(), f.firstMatched, f.onTrueRoad, f.counted, f.classRight,
                f.classChecked, f.longestWrongRun, r.held, r.counted, r.leftAt, r.alarmAfter,
                r.replanAfter, r.replans, r.followedAfter, r.joinedAt, r.clearedAfter);
    EXPECT_GE(f.firstMatched, 0);
    EXPECT_LT(f.firstMatched, 10);
    EXPECT_GE(f.onTrueRoad * 100, f.counted * 97);
    EXPECT_GT(f.classChecked, 0);
    EXPECT_EQ(f.classRight, f.classChecked);
    // On the route: quality 1, no alarm, on the true road (the few fixes on a branch as the
    // car passes a junction aside).
    EXPECT_GT(r.counted, 500);
    EXPECT_EQ(r.alarmsOnRoute, 0);
    EXPECT_GE(r.held * 100, r.counted * 97);
    // Off it: the alarm and the re-plan within 10 fixes, the new route taken up.
    ASSERT_GE(r.leftAt, 0);
    EXPECT_GE(r.alarmAfter, 0);
    EXPECT_LT(r.alarmAfter, 10);
    EXPECT_GE(r.replanAfter, 0);
    EXPECT_LT(r.replanAfter, 10);
    EXPECT_GE(r.followedAfter, 0);
    EXPECT_LE(r.followedAfter, 2);
    // Joined again: quality 1 without the alarm within 10 fixes (and no alarm after, above).
    ASSERT_GT(r.joinedAt, r.leftAt);
    EXPECT_GE(r.clearedAfter, 0);
    EXPECT_LT(r.clearedAfter, 10);
}

using Clock = std::chrono::steady_clock;

// The first two minutes of the town drive at 10 m as a receiver sends them, a fix a second into
// a pseudo-terminal that gpsd from Debian reads and serves on a loopback port: published and
// matched as from the replay file (106 of the 120 fixes published there, the rest standing or
// crawling at junctions or just turned; 110 on the true road).
TEST_F(DriveTableEndToEnd, TownDriveThroughGpsdOnALoopbackPort) {
    if (::access("/usr/sbin/gpsd", X_OK) != 0)
        GTEST_SKIP() << "gpsd is not installed (scripts/setup.sh installs it)";
    if (!std::ifstream(SampleCardTemplate() + ".junctions.json").good())
        GTEST_SKIP() << "the sample card has no map (scripts/fetch_osm_extract.sh)";
    LayStartableCardOnTheMap(card_);
    ASSERT_EQ(std::system((SampleCardKit() + "/matchprobe/make_drive_table '" + card_ + "' '" +
                           card_ + "' town10 > /dev/null")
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
    gpsdrun::Gpsd gpsd = gpsdrun::StartGpsd(pty.device);
    gpsdrun::GpsdScope stop{&gpsd};
    ASSERT_GT(gpsd.pid, 0) << "gpsd could not be started on a loopback socket";
    {
        ::setenv("NAVI_GPS_SOURCE", ("GPSD:127.0.0.1:" + std::to_string(gpsd.port)).c_str(), 1);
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
        EXPECT_GE(f.onTrueRoad * 100, f.counted * 85);
    }
}

} // namespace test_drive_table_e2e
