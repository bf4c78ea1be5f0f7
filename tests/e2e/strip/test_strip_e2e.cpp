// The large card's strip (2 x 6 tiled copies of the extract joined by connectors and seam
// expressways, make_sample_card --tiles 2x6) through the real start-up:
// - routes across the strip, between seeded points on primary roads in its southern and
//   northern fifths, as the route oracle (tools/routecheck/routecheck.py --across) judges them:
//   the start-up plans a saved navigation through the level strategy its distance class
//   chooses (levels 2 and 4), the level strategy with top level 5 plans the same pair in the
//   running program, and both are the routes route_probe plans, each within the oracle's bound
//   for its top level;
// - twenty minutes of a replayed drive along such a route at a long-distance speed, matched and
//   guided on the smallest map memory a unit is configured with, the driver looking over the
//   province twice and asking for the alternatives from the car once, while the cell cache
//   evicts units and loads them again, with the map pool balanced at the end;
// - a frame at every scale level over the crossing of two seam expressways, which shows them
//   wherever the renderer draws roads;
// - re-plans of a whole leg some 100 km up the strip (one level-2 run) from a guided car that has
//   left the road, on the smallest map memory, while the map redraws at every fix and a name search
//   typed before runs in the worker: the runs hold at most a quarter of the pool, no unit or block
//   finds the pool without room, and the search's answer is the one it gives alone.
#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/prompt_log.h"
#include "tests/e2e/run_log.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/stylekit/stylekit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "port/win_display.h"
#include "search/search_worker.h"

namespace test_strip_e2e {

// The crossing of the seams between the four south-western copies: the extract's header box
// (9.471078 E, 47.04774 N) moved by +107 degrees and by one copy's extent (0.165139 by 0.22354
// degrees), in 1e-7 degrees, and in map units as the map compiler rounds them.
constexpr int64_t kCopyWidthE7 = 1651390, kCopyHeightE7 = 2235400;
constexpr int64_t kCrossingXE7 = 94710780 + 1070000000 + kCopyWidthE7;
constexpr int64_t kCrossingYE7 = 470477400 + kCopyHeightE7;
constexpr int32_t MapUnits(int64_t e7) {
    return int32_t((e7 * 9 + 12) / 25);
}
constexpr double kDriveKm = 36;        // of the route: twenty minutes at kDriveKmh after the start
constexpr double kDriveKmh = 110;      // the long-distance speed of a route up the levels
constexpr unsigned kZoomOutKey = 0x6D; // the keypad's minus and plus (the map's zoom keys)
constexpr unsigned kZoomInKey = 0x6B;
// The renderer draws no road at a scale coarser than its widest band (the two widest scale
// levels, 1:50,000,000 and 1:204,800,000, show the background alone).
constexpr int32_t kWidestRoadScale = 39135758;

// What the route oracle said of the pairs across the strip: its exit status and report, the
// pairs, and per pair and plan ("N class", "N top4", "N top5") the route's records as the
// planner probe prints them; the first kDriveKm kilometres of pair 0's route as a drive road.
struct Across {
    int rc = -1;
    std::string report;
    std::vector<std::array<int32_t, 4>> pairs;
    std::map<std::string, std::vector<std::string>> records;
    std::vector<gpskit::LonLat> road;
};

// What decides the oracle's answer: the path, time and size of every file of the strip card,
// of the oracle's scripts and of the planner it asks, as one text.
std::string AcrossInputs() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths = {NaviBinaryDir() + "/tools/routeprobe/route_probe"};
    for (const std::string& folder : {StripCardTemplate(), NaviSourceDir() + "/tools/routecheck",
                                      NaviSourceDir() + "/tools/cardcheck"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const fs::path& path : paths) {
        std::error_code error;
        const auto size = fs::file_size(path, error);
        const auto time = fs::last_write_time(path, error).time_since_epoch().count();
        text += path.string() + " " + std::to_string(size) + " " + std::to_string(time) + "\n";
    }
    return text;
}

// Run once for the strip card: the oracle builds its graphs of the whole strip for a while, and
// each test is a process of its own. The first test keeps the answer beside the card
// (STRIP.across/, which the card's build empties), under a name from AcrossInputs(), and the
// other reads it: a changed card, oracle or planner asks the oracle afresh.
const Across& AcrossTheStrip() {
    static const Across across = [] {
        Across a;
        const std::string road = "/tmp/navi-strip-road-" + std::to_string(::getpid()) + ".txt";
        const std::string kept = StripCardTemplate() + ".across/" +
                                 std::to_string(std::hash<std::string>{}(AcrossInputs())) + "-" +
                                 std::to_string(kDriveKm);
        {
            std::ifstream in(kept + ".rc");
            std::ifstream report(kept + ".report"), roadIn(kept + ".road");
            if (in >> a.rc && report && roadIn) {
                a.report.assign(std::istreambuf_iterator<char>(report), {});
                std::ofstream(road) << roadIn.rdbuf();
            } else {
                a.rc = -1;
            }
        }
        if (a.rc != 0) {
            a.report = RunCommand(OracleCommand("tools/routecheck/routecheck.py") + " '" +
                                      StripCardTemplate() + "' " + NaviBinaryDir() +
                                      "/tools/routeprobe/route_probe --across --pairs 2 --road '" +
                                      road + "' " + std::to_string(kDriveKm),
                                  &a.rc);
            // Only an answer the tests can go on with is kept, whole or not at all.
            std::error_code error;
            std::filesystem::create_directories(StripCardTemplate() + ".across", error);
            const std::string part = kept + "." + std::to_string(::getpid());
            std::ofstream(part + ".report") << a.report;
            std::filesystem::copy_file(road, part + ".road",
                                       std::filesystem::copy_options::overwrite_existing, error);
            std::ofstream(part + ".rc") << a.rc;
            if (a.rc == 0 && !error) {
                for (const char* what : {".report", ".road", ".rc"})
                    std::filesystem::rename(part + what, kept + what, error);
            }
            for (const char* what : {".report", ".road", ".rc"})
                std::filesystem::remove(part + what, error);
        }
        std::istringstream lines(a.report);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "pair") {
                int n = 0;
                std::array<int32_t, 4> p{};
                in >> n >> p[0] >> p[1] >> p[2] >> p[3];
                a.pairs.push_back(p);
            } else if (word == "rec") {
                std::string n, plan, rest;
                in >> n >> plan;
                std::getline(in, rest);
                a.records[n + " " + plan].push_back("rec" + rest);
            }
        }
        std::ifstream in(road);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        gpskit::ParseDriveRoad(text, &a.road);
        std::remove(road.c_str());
        return a;
    }();
    return across;
}

class StripEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        if (StripCardTemplate().empty())
            GTEST_SKIP() << "no strip card (no OpenStreetMap extract, or NAVI_STRIP_CARD unset)";
        if (!PythonHas("networkx")) GTEST_SKIP() << "no python3-networkx";
        // With the sample user's settings, which a saved navigation is planned again with.
        LayCardCopy(StripCardTemplate(), card_, true);
    }
    // The card's navigation: from a to b, the car at a.
    void SaveNavigation(const std::array<int32_t, 4>& p) {
        std::string command =
            NaviBinaryDir() + "/tools/paramkit/make_params '" + card_ + "' --route-temp";
        for (int32_t v : p)
            command += " " + std::to_string(v);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    template <class Probe>
    Probe Read(const char* entry) {
        Probe probe{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), entry);
        EXPECT_NE(fn, nullptr) << entry;
        intptr_t ok = 0;
        EXPECT_TRUE(fn != nullptr && HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok));
        EXPECT_EQ(ok, 1) << entry;
        return probe;
    }
    // The stored route's records as routecheck prints them, and the levels they lie on.
    std::vector<std::string> StoredRecords(std::set<int>* levels) {
        auto planner = std::make_unique<NaviPlannerProbe>();
        auto fn = LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbePlanner");
        intptr_t ok = 0;
        EXPECT_TRUE(fn != nullptr &&
                    HarnessOnMain([&] { return intptr_t(fn(planner.get())); }, &ok));
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(planner->present, 1);
        EXPECT_EQ(planner->sections, 1);
        std::vector<std::string> out;
        for (int32_t i = 0; i < planner->recordCount; ++i) {
            const NaviPlannerRecord& r = planner->records[i];
            char b[96];
            std::snprintf(b, sizeof b, "rec %u %u %u %u %d %d", r.cell, r.link, r.direction,
                          r.level, r.x, r.y);
            out.push_back(b);
            levels->insert(r.level);
        }
        return out;
    }
    int32_t CurrentScreen() {
        auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
        intptr_t screen = -1;
        EXPECT_TRUE(fn != nullptr && HarnessOnMain([&] { return intptr_t(fn()); }, &screen));
        return int32_t(screen);
    }
    uint32_t VehicleFlags() {
        auto params = std::make_unique<NaviParamsProbe>();
        auto fn =
            LoadedEntry<int32_t (*)(NaviParamsProbe*)>(NaviProbedLibraryPath(), "NaviProbeParams");
        intptr_t ok = 0;
        EXPECT_TRUE(fn != nullptr &&
                    HarnessOnMain([&] { return intptr_t(fn(params.get())); }, &ok));
        uint32_t flags = 0;
        std::memcpy(&flags, params->vehicle + 88, 4); // VehicleState.flags
        return flags;
    }
};

TEST_F(StripEndToEnd, RoutesAcrossTheStripClimbToLevelsFourAndFiveWithinTheOraclesBound) {
    const Across& across = AcrossTheStrip();
    // Every plan of every pair, by its distance class and by the level strategy with top level
    // 4 and 5, lies within the oracle's bound for its top level.
    ASSERT_EQ(across.rc, 0) << across.report;
    ASSERT_EQ(across.pairs.size(), 2u) << across.report;
    for (size_t n = 0; n < across.pairs.size(); ++n) {
        const std::array<int32_t, 4>& p = across.pairs[n];
        SCOPED_TRACE("pair " + std::to_string(n));
        SaveNavigation(p);
        ASSERT_TRUE(StartThroughStartUp());
        // The start-up planned the saved navigation: over 100 km, so the level strategy up to
        // level 4, the oracle's route.
        std::set<int> levels;
        EXPECT_EQ(StoredRecords(&levels), across.records.at(std::to_string(n) + " class"));
        EXPECT_EQ(levels, (std::set<int>{2, 4}));
        // The level strategy with top level 5, in the running program.
        auto levelsProbe = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t)>(
            NaviProbedLibraryPath(), "NaviProbePlanLevels");
        ASSERT_NE(levelsProbe, nullptr);
        intptr_t rc = -1;
        ASSERT_TRUE(
            HarnessOnMain([&] { return intptr_t(levelsProbe(5, p[0], p[1], p[2], p[3])); }, &rc));
        EXPECT_EQ(rc, 0);
        levels.clear();
        EXPECT_EQ(StoredRecords(&levels), across.records.at(std::to_string(n) + " top5"));
        EXPECT_TRUE(levels.count(5) && levels.count(4)) << "levels of the records";
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
    }
}

TEST_F(StripEndToEnd, TwentyMinutesAlongTheRouteAreMatchedAndGuidedAsTheCacheEvictsAndReloads) {
    const Across& across = AcrossTheStrip();
    ASSERT_EQ(across.rc, 0) << across.report;
    ASSERT_FALSE(across.pairs.empty());
    ASSERT_GE(across.road.size(), 2u);
    SaveNavigation(across.pairs[0]);
    // The drive: standing while the start-up asks, through the first junction, then along the
    // route at kDriveKmh.
    gpskit::DriveSpec spec = gpskit::DriveCardDrive(across.road);
    for (gpskit::SpeedStep& step : spec.speedProfile)
        if (step.kmh == gpskit::DRIVE_CARD_KMH) step.kmh = kDriveKmh;
    // Its time: the standing, the junction's 40 s and the 30 s at the end as they were, the
    // rest of the road at the new speed.
    const int fixed = gpskit::DRIVE_CARD_STAND_SECONDS + 40 + 30;
    spec.seconds = fixed + int(double(spec.seconds - fixed) * gpskit::DRIVE_CARD_KMH / kDriveKmh);
    {
        std::ofstream nmea(card_ + "/" + gpskit::SAMPLE_DRIVE_FILE, std::ios::binary);
        nmea << gpskit::DriveNmea(gpskit::MakeDrive(spec), spec);
        ASSERT_TRUE(nmea.good());
    }
    ASSERT_GE(spec.seconds, 20 * 60);
    // The smallest map memory a head unit is configured with (4 MiB), as a 64 MB-class unit.
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "MapMemorySize", 4);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    PastTheStartUpScreens();
    const NaviMapPoolProbe before = Read<NaviMapPoolProbe>("NaviProbeMapPool");
    ASSERT_LT(before.poolBytes, 4u << 20);
    const int32_t remainingAtStart = Read<NaviGuidanceProbe>("NaviProbeGuidance").toDestination;
    int32_t moving = 0, matched = 0, following = 0;
    // The driver looks over the province twice on the way: seven scale levels out (1:1,000,000
    // from the drive's 1:5,000), a minute, and back in.
    std::set<int32_t> zoomOut, zoomIn;
    for (int32_t k = 0; k < 7; ++k) {
        zoomOut.insert({480 + k, 840 + k});
        zoomIn.insert({540 + k, 900 + k});
    }
    // At twelve minutes the driver asks for the alternatives from the car (the map's button:
    // four plans over the levels, each with its search memory from the map pool) and takes the
    // quickest again.
    constexpr int32_t kAlternativesAt = 720;
    for (int32_t s = 0; s < spec.seconds && HarnessRunning(); ++s) {
        if (zoomOut.count(s)) HarnessKey(kZoomOutKey);
        if (zoomIn.count(s)) HarnessKey(kZoomInKey);
        if (s == kAlternativesAt) {
            NaviRouteCommandProbe c{};
            c.command = NAVI_ROUTE_SELECT;
            c.screen = 568;
            auto fn = LoadedEntry<int32_t (*)(NaviRouteCommandProbe*)>(NaviProbedLibraryPath(),
                                                                       "NaviProbeRouteCommand");
            intptr_t ok = 0;
            EXPECT_TRUE(fn != nullptr && HarnessOnMain([&] { return intptr_t(fn(&c)); }, &ok));
            EXPECT_EQ(c.routes, 4);
            EXPECT_EQ(c.currentScreen, 578);
            HarnessTap(186, 72 + 35); // the first, the quickest
            HarnessAdvance(100);
            EXPECT_EQ(CurrentScreen(), 568);
        }
        HarnessAdvance(1000);
        if (s < gpskit::DRIVE_CARD_STAND_SECONDS + 60 || s % 5 != 0) continue;
        const uint32_t flags = VehicleFlags();
        ++moving;
        matched += ((flags >> 27) & 3) == 2;
        following += ((flags >> 25) & 3) == 1;
    }
    ASSERT_TRUE(HarnessRunning());
    const NaviMapPoolProbe after = Read<NaviMapPoolProbe>("NaviProbeMapPool");
    const NaviGuidanceProbe guidance = Read<NaviGuidanceProbe>("NaviProbeGuidance");
    // Matched to the road and following the route, fix after fix.
    EXPECT_GE(matched, moving * 95 / 100) << matched << " of " << moving;
    EXPECT_GE(following, moving * 95 / 100) << following << " of " << moving;
    // Guided: the remaining distance went down by what was driven, and manoeuvres were told.
    EXPECT_LE(guidance.toDestination + int32_t(kDriveKm * 1000 * 0.9), remainingAtStart)
        << remainingAtStart << " m at the start, " << guidance.toDestination << " m now";
    // The cache made room for the drive's cells and loaded some of those it evicted again.
    std::printf("cell cache: %u loaded, %u again after eviction, %u found, %u evicted, peak %u "
                "units (%u bytes); pool %u bytes: engines %d blocks (%u bytes), units %d blocks "
                "(%u bytes), gap %d\n",
                after.loaded, after.reloaded, after.found, after.evicted, after.peakUnits,
                after.peakBytes, after.poolBytes, after.engineBlocks, after.engineBytes,
                after.unitBlocks, after.unitBytes, after.gapBytes);
    EXPECT_GT(after.evicted, 0u);
    EXPECT_GT(after.reloaded, 0u);
    // Balanced: no view holds a unit between frames, and the engines hold what they held
    // before the drive.
    EXPECT_EQ(after.references, 0u);
    EXPECT_EQ(after.engineBlocks, before.engineBlocks);
    EXPECT_EQ(after.engineBytes, before.engineBytes);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
    // The figures in the log, none of the units still held.
    const std::string cacheLine = CellCacheLogLine(logs);
    EXPECT_NE(cacheLine.find(std::to_string(after.evicted) + " evicted"), std::string::npos)
        << cacheLine;
    EXPECT_NE(cacheLine.find(", 0 references held at the end"), std::string::npos) << cacheLine;
    const std::vector<LoggedPrompt> prompts = LoggedPrompts(logs);
    int32_t told = 0;
    for (const LoggedPrompt& q : prompts)
        told += q.slot >= 0;
    EXPECT_GE(told, 5) << "manoeuvre prompts in " << prompts.size();
}

TEST_F(StripEndToEnd, EveryScaleLevelDrawsTheSeamExpresswaysWhereTheyCross) {
    ASSERT_TRUE(StartThroughStartUp());
    auto draw =
        LoadedEntry<int32_t (*)(NaviMapDrawProbe*)>(NaviProbedLibraryPath(), "NaviProbeMapDraw");
    ASSERT_NE(draw, nullptr);
    // The motorway's line and casing, as the frame holds them (RGB565).
    auto rgb565 = [](uint32_t rgb) {
        return uint16_t(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 |
                        ((rgb >> 3) & 0x1F));
    };
    const std::set<uint16_t> motorway = {rgb565(0xE892A2), rgb565(0xDC2A67)};
    // The seams' crossing between the four south-western copies.
    const NamedView view{"crossing", MapUnits(kCrossingXE7), MapUnits(kCrossingYE7), 0, 0, 0, 0,
                         60};
    const StyleSpec style = SampleStyle();
    std::vector<uint16_t> pixels;
    int32_t blocks = -1;
    for (int32_t level = 0; level < 15; ++level) {
        NamedView v = view;
        v.scale = style.scaleBands2d[size_t(level == 14 ? 15 : level)];
        // Without names and shields, which cover the lines here and there.
        const NaviMapDrawProbe p = DrawNamedView(draw, v, 1, &pixels, 0, true);
        SCOPED_TRACE("scale level " + std::to_string(level) + ", 1:" + std::to_string(v.scale));
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.frameDrawn, 1);
        if (blocks < 0) blocks = p.engineBlocks;
        EXPECT_EQ(p.engineBlocks, blocks) << "the frame's buffers went back";
        // The north-south expressway runs up the frame's middle column and the east-west one
        // along its middle row (the request's anchor): motorway pixels within three pixels of
        // each, over most of the length the seam has in the frame (one copy south of the
        // crossing and five north, one copy west and one east).
        const int32_t cx = p.width / 2, cy = p.height / 2;
        int32_t column = 0, row = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t dx = -3; dx <= 3; ++dx)
                if (motorway.count(pixels[size_t(y * p.width + cx + dx)])) {
                    ++column;
                    break;
                }
        for (int32_t x = 0; x < p.width; ++x)
            for (int32_t dy = -3; dy <= 3; ++dy)
                if (motorway.count(pixels[size_t((cy + dy) * p.width + x)])) {
                    ++row;
                    break;
                }
        if (v.scale > kWidestRoadScale) continue;
        ASSERT_GT(p.unitsPerPixelX, 0);
        ASSERT_GT(p.unitsPerPixelY, 0);
        const int64_t copyW = MapUnits(kCopyWidthE7) / p.unitsPerPixelX;
        const int64_t copyH = MapUnits(kCopyHeightE7) / p.unitsPerPixelY;
        const int64_t seamColumn = std::min<int64_t>(cy, copyH) + std::min<int64_t>(cy, 5 * copyH);
        const int64_t seamRow = 2 * std::min<int64_t>(cx, copyW);
        // (Less two pixels for the rounded ends when the whole strip is a few pixels wide.)
        EXPECT_GE(column, seamColumn * 6 / 10 - 2);
        EXPECT_GE(row, seamRow * 6 / 10 - 2);
    }
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

// Letters of the strip's POI keys that find between lo and hi POIs (every copy's), or "".
std::string StripLetters(size_t lo, size_t hi) {
    std::vector<std::string> keys;
    std::ifstream in(StripCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 9 && c[0] != "2407") keys.push_back("|" + c[5] + "|");
    }
    std::map<std::string, size_t> counts;
    for (const std::string& k : keys)
        for (size_t at = 1; at + 3 < k.size(); ++at)
            if (k[at] != '|' && k[at + 1] != '|') ++counts[k.substr(at, 2)];
    for (const auto& count : counts) {
        if (count.second < lo) continue;
        const std::string& letters = count.first;
        const size_t found =
            size_t(std::count_if(keys.begin(), keys.end(), [&](const std::string& k) {
                return k.find(letters) != std::string::npos;
            }));
        if (found >= lo && found <= hi) return letters;
    }
    return "";
}

TEST_F(StripEndToEnd, ReplansAcrossTheStripLeaveTheSearchAndTheMapTheirPool) {
    const Across& across = AcrossTheStrip();
    ASSERT_EQ(across.rc, 0) << across.report;
    ASSERT_FALSE(across.pairs.empty());
    ASSERT_GE(across.road.size(), 2u);
    const std::string letters = StripLetters(24, 180);
    ASSERT_FALSE(letters.empty()) << "letters of some POI keys";
    // The navigation: from pair 0's start to the farthest point of its route that still lies
    // below the distance classes' medium limit (3,000,000 x 1.25 map units), less a margin for
    // the car's way off the road: the whole leg is one level-2 run up the strip, the run that
    // holds the most cells.
    const std::array<int32_t, 4>& pair = across.pairs[0];
    std::array<int32_t, 4> navigation = pair;
    int64_t farthest = 0;
    for (const std::string& rec : across.records.at("0 class")) {
        uint32_t cell = 0, link = 0, direction = 0, level = 0;
        int32_t x = 0, y = 0;
        if (std::sscanf(rec.c_str(), "rec %u %u %u %u %d %d", &cell, &link, &direction, &level, &x,
                        &y) != 6)
            continue;
        const int64_t d = int64_t(std::hypot(double(x - pair[0]), double(y - pair[1])));
        if (d < 3700000 && d > farthest) {
            farthest = d;
            navigation[2] = x;
            navigation[3] = y;
        }
    }
    ASSERT_GT(farthest, 3600000) << "a point of the route some 100 km up the strip";
    SaveNavigation(navigation);
    // The drive: along the route for kOnRoadKm, then off the road to the west, where every fix
    // finds the car off its route and re-plans from it (every fourth time the whole leg, some
    // 100 km up the strip as the crow flies).
    constexpr double kOnRoadKm = 2.5, kOffRoadKm = 6;
    std::vector<gpskit::LonLat> road;
    double km = 0;
    road.push_back(across.road.front());
    for (size_t i = 1; i < across.road.size() && km < kOnRoadKm; ++i) {
        const gpskit::LonLat& a = across.road[i - 1];
        const gpskit::LonLat& b = across.road[i];
        km += std::hypot((b.lon - a.lon) * 111.32 * std::cos(a.lat * M_PI / 180),
                         (b.lat - a.lat) * 110.54);
        road.push_back(b);
    }
    const gpskit::LonLat leave = road.back();
    road.push_back(
        {leave.lon - kOffRoadKm / (111.32 * std::cos(leave.lat * M_PI / 180)), leave.lat});
    const gpskit::DriveSpec spec = gpskit::DriveCardDrive(road);
    // When the car leaves the road: the standing, the junction's 40 s at 25 km/h, the rest at
    // the drive's speed.
    const int32_t leaveAt = gpskit::DRIVE_CARD_STAND_SECONDS + 40 +
                            int32_t((km - 40 * 25 / 3600.0) * 3600 / gpskit::DRIVE_CARD_KMH);
    {
        std::ofstream nmea(card_ + "/" + gpskit::SAMPLE_DRIVE_FILE, std::ios::binary);
        nmea << gpskit::DriveNmea(gpskit::MakeDrive(spec), spec);
        ASSERT_TRUE(nmea.good());
    }
    // The smallest map memory a unit is configured with (4 MiB), and the worker's search slowed
    // by 400 ms between index groups, so that it runs through the re-plans.
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "MapMemorySize", 4);
    ConfigSetNumber(config.get(), "SearchOptions", 400111);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    PastTheStartUpScreens();
    int32_t second = 0;
    auto drive = [&](int32_t seconds) {
        for (int32_t i = 0; i < seconds && HarnessRunning(); ++i, ++second)
            HarnessAdvance(1000);
    };
    auto presents = [] {
        intptr_t n = 0;
        EXPECT_TRUE(HarnessOnMain([] { return intptr_t(port::DisplayPresentCount()); }, &n));
        return uint32_t(n);
    };

    auto name = LoadedEntry<int32_t (*)(NaviNameSearchProbe*)>(NaviProbedLibraryPath(),
                                                               "NaviProbeNameSearch");
    ASSERT_NE(name, nullptr);
    auto p = std::make_unique<NaviNameSearchProbe>();
    auto run = [&](int32_t command, int32_t value = 0, int32_t screen = 0) {
        p->command = command;
        p->value = value;
        p->screen = screen;
        if (command == NAVI_NAME_READ) return name(p.get()) == 1;
        intptr_t ok = 0;
        return HarnessOnMain([&] { return intptr_t(name(p.get())); }, &ok) && ok == 1;
    };
    auto type = [&](const std::u16string& script) {
        std::fill(std::begin(p->script), std::end(p->script), 0);
        script.copy(p->script, script.size());
        p->intervalMs = 100;
        return run(NAVI_NAME_TYPE);
    };
    // The name screen's events since `from` once `ends` searches ended there (up to limit
    // seconds).
    auto until = [&](int32_t from, int32_t ends, int32_t limit) {
        for (int32_t t = 0; t < limit * 10 && HarnessRunning(); ++t) {
            EXPECT_TRUE(run(NAVI_NAME_READ));
            int32_t done = 0;
            for (int32_t i = from; i < p->eventCount; ++i)
                done += p->events[i].screen == 615 && p->events[i].key == 1;
            if (p->scriptLeft == 0 && done >= ends) break;
            HarnessAdvance(100);
        }
        return std::vector<NaviNameSearchProbe::Event>(p->events + from, p->events + p->eventCount);
    };
    auto rows = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (int32_t i = 0; i < p->rowCount; ++i)
            out.push_back({p->rows[i].page, p->rows[i].index});
        return out;
    };
    const std::u16string wide(letters.begin(), letters.end());

    // Guided on the map, which draws at every fix, until the car leaves the road; then the
    // letters typed on the name screen (the search's first scan of the index, slowed), and the
    // map's screen back at once.
    drive(leaveAt);
    ASSERT_TRUE(run(NAVI_NAME_INSTALL));
    ASSERT_EQ(p->workerRuns, 1);
    ASSERT_TRUE(type(wide));
    for (int32_t t = 0;
         t < 50 && p->workerState != WORKER_TAKEN && p->workerState != WORKER_REPORTED; ++t) {
        HarnessAdvance(100);
        ASSERT_TRUE(run(NAVI_NAME_READ));
    }
    ASSERT_TRUE(p->workerState == WORKER_TAKEN || p->workerState == WORKER_REPORTED);
    ASSERT_TRUE(run(NAVI_NAME_SCREEN, 0, 568));
    const uint32_t presentsOffRoad = presents();
    const int32_t offRoadAt = second;
    // Until the whole leg is re-planned from the car, the search still running.
    size_t wholeLegs = 0;
    int32_t stateAtWhole = -9;
    for (int32_t t = 0; t < 90 && wholeLegs == 0 && HarnessRunning(); ++t) {
        drive(1);
        for (const Reroute& r : Reroutes(logs))
            wholeLegs += r.whole && r.result == 0;
        if (wholeLegs > 0) {
            ASSERT_TRUE(run(NAVI_NAME_READ));
            stateAtWhole = p->workerState;
        }
    }
    ASSERT_GT(wholeLegs, 0u) << "no whole-leg re-plan from the car";
    EXPECT_TRUE(stateAtWhole == WORKER_TAKEN || stateAtWhole == WORKER_REPORTED)
        << "the search had ended (state " << stateAtWhole << ") before the whole leg was planned";
    const uint32_t framesOffRoad = presents() - presentsOffRoad;
    EXPECT_GE(framesOffRoad, uint32_t(second - offRoadAt)) << "a frame at every fix at least";
    const int32_t toDestination = Read<NaviGuidanceProbe>("NaviProbeGuidance").toDestination;
    EXPECT_GT(toDestination, 80000) << "metres from the car after the re-plan";
    std::printf("whole leg re-planned at second %d (left the road at %d): %d m to go; %u frames "
                "presented meanwhile\n",
                second, leaveAt, toDestination, framesOffRoad);

    // The search ran to its end; its hits, fetched as the name screen fetches them when the
    // count is announced again (up to 200), are those it finds alone afterwards, on the name
    // screen, where no re-plan runs.
    ASSERT_TRUE(run(NAVI_NAME_SCREEN, 0, 615));
    for (int32_t t = 0; t < 3000 && p->workerState != WORKER_FINISHED; ++t) {
        HarnessAdvance(100);
        ASSERT_TRUE(run(NAVI_NAME_READ));
    }
    ASSERT_EQ(p->workerState, WORKER_FINISHED);
    int32_t from = p->eventCount;
    ASSERT_TRUE(run(NAVI_NAME_POST, 201 + 200));
    std::vector<NaviNameSearchProbe::Event> events = until(from, 1, 5);
    ASSERT_EQ(events.size(), 2u);
    const int32_t during = events[0].fetched;
    const auto duringRows = rows();
    from = p->eventCount;
    ASSERT_TRUE(type(u"\n" + wide));
    events = until(from, 1, 300);
    ASSERT_FALSE(events.empty());
    const int32_t alone = events.back().value;
    std::printf("search %s: %d hits beside the re-plans, %d alone\n", letters.c_str(), during,
                alone);
    EXPECT_GE(alone, 8) << letters;
    EXPECT_EQ(during, std::min(alone, 200));
    EXPECT_EQ(duringRows, rows());
    ASSERT_TRUE(run(NAVI_NAME_REMOVE));
    drive(30); // on along the new route, the map drawn at every fix

    const NaviMapPoolProbe pool = Read<NaviMapPoolProbe>("NaviProbeMapPool");
    std::printf("route runs: at most %llu bytes held of the %u-byte pool, %u cells given back, "
                "%u opened again; cache: %u loaded, %u evicted; no room for %u units, %u blocks\n",
                static_cast<unsigned long long>(pool.routeHeldPeak), pool.poolBytes,
                pool.routeGivenBack, pool.routeOpenedAgain, pool.loaded, pool.evicted,
                pool.refusedUnits, pool.refusedBlocks);
    EXPECT_LT(pool.poolBytes, 4u << 20);
    EXPECT_LE(pool.routeHeldPeak, pool.poolBytes / 4);
    EXPECT_GT(pool.routeGivenBack, 0u) << "the runs across the strip pass a quarter of the pool";
    // Every frame drawn whole and every search block given: nothing found the pool full.
    EXPECT_EQ(pool.refusedUnits, 0u);
    EXPECT_EQ(pool.refusedBlocks, 0u);
    EXPECT_EQ(pool.references, 0u);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
    const std::string cacheLine = CellCacheLogLine(logs);
    EXPECT_NE(cacheLine.find("; no room for 0 units and 0 blocks"), std::string::npos) << cacheLine;
}

} // namespace test_strip_e2e
