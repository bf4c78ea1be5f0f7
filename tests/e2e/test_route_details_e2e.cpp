// The route details (636) in the running program on the drive card, reached by taps from the
// map as a driver reaches it: the rows of the planned route and the totals, the selection that
// turns Show and Avoid on, a road avoided (a re-plan with the route backed up in RouteBak.pxd,
// which the kit's own reader reads back), and the backup's restore from damaged files.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_route_details_e2e {

namespace fs = std::filesystem;

// The sample skin's places of the landscape screen.
constexpr int32_t kDetailsButtonX = 667, kDetailsButtonY = 448; // the main map's
constexpr int32_t kRowX = 300, kFirstRowY = 92, kRowPitch = 64;
constexpr int32_t kPreviousX = 722, kPreviousY = 110, kNextX = 722, kNextY = 274;
constexpr int32_t kShowX = 722, kShowY = 352, kAvoidX = 722, kAvoidY = 402;
constexpr int32_t kBackX = 53, kBackY = 28;
// Controls of the screen (its own enum, repeated: the test reads states by index).
enum { kShow = 2, kAvoid = 3, kPrevious = 9, kNext = 10, kFirstRow = 12, kFirstButton = 17 };
constexpr uint8_t kDisabled = 3;
// Row icons: start, via point, destination, the roads 3..9.
constexpr int32_t kStartIcon = 0, kViaIcon = 1, kDestinationIcon = 2;

std::u16string Text(const char16_t* t) {
    return t;
}

// The totals as the screen writes them, modelled here apart from the program.
std::u16string TotalDistance(uint32_t metres) {
    char text[32];
    if (metres >= 1000 && metres / 1000 >= 100)
        std::snprintf(text, sizeof text, "%ukm", unsigned(metres / 1000));
    else if (metres >= 1000)
        std::snprintf(text, sizeof text, "%u.%ukm", unsigned(metres / 1000),
                      unsigned(metres % 1000 / 100));
    else if (metres >= 100)
        std::snprintf(text, sizeof text, "%um", unsigned(metres));
    else
        std::snprintf(text, sizeof text, "%u.0m", unsigned(metres));
    std::u16string out = u"总距离:";
    for (const char* c = text; *c != 0; ++c)
        out += char16_t(*c);
    return out;
}

class RouteDetailsEndToEnd : public HarnessCardTest {
protected:
    bool Start() {
        skip_ = LayDriveCard(card_, &points_, p_);
        if (!skip_.empty()) return false;
        EXPECT_TRUE(StartThroughStartUp());
        PastTheStartUpScreens();
        return true;
    }
    NaviRouteCommandProbe Run(int32_t command, int32_t screen = 568, uint32_t lookCell = 0,
                              uint16_t lookLink = 0) {
        NaviRouteCommandProbe p{};
        p.command = command;
        p.screen = screen;
        p.lookCell = lookCell;
        p.lookLink = lookLink;
        auto fn = LoadedEntry<int32_t (*)(NaviRouteCommandProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeRouteCommand");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) {
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        }
        EXPECT_EQ(ok, 1);
        return p;
    }
    NaviRouteDetailProbe Detail() {
        NaviRouteDetailProbe p{};
        auto fn = LoadedEntry<int32_t (*)(NaviRouteDetailProbe*)>(NaviProbedLibraryPath(),
                                                                  "NaviProbeRouteDetail");
        EXPECT_NE(fn, nullptr);
        if (fn != nullptr) {
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }));
        }
        return p;
    }
    void Tap(int32_t x, int32_t y) {
        HarnessTap(x, y);
        HarnessAdvance(100);
    }
    void TapRow(int32_t k) { Tap(kRowX, kFirstRowY + kRowPitch * k); }
    // The details from the map's button.
    NaviRouteDetailProbe OpenFromMap() {
        EXPECT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 568);
        Tap(kDetailsButtonX, kDetailsButtonY);
        return Detail();
    }
    // The kit's reader on RouteBak.pxd: "SECTIONS RECORDS DIGEST" or "damaged ...".
    std::string ReadBackupWithKit() {
        int rc = 0;
        return RunCommand(OracleCommand("tools/routekit/savedroute.py") + " --read '" + card_ +
                              "/NaviParamsFile/RouteBak.pxd'",
                          &rc);
    }
    std::string skip_, points_;
    int32_t p_[6] = {};
};

TEST_F(RouteDetailsEndToEnd, TheRowsWalkTheRouteFromStartToDestinationWithItsTotals) {
    if (!Start()) GTEST_SKIP() << skip_;
    const NaviRouteCommandProbe route = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(route.present, 1);
    NaviRouteDetailProbe d = OpenFromMap();
    ASSERT_EQ(d.currentScreen, 636);
    EXPECT_EQ(d.itineraryOpen, 1);
    EXPECT_EQ(d.pageStart, 0);
    EXPECT_EQ(d.selectedRow, -1);
    // Nothing selected: neither Show nor Avoid; no page before the first.
    EXPECT_EQ(d.state[kShow], kDisabled);
    EXPECT_EQ(d.state[kAvoid], kDisabled);
    EXPECT_EQ(d.state[kPrevious], kDisabled);
    // The start shows its name alone, the rows after it a distance first.
    EXPECT_EQ(d.rowIcon[0], kStartIcon);
    ASSERT_NE(d.rowText[0][0], 0);
    EXPECT_FALSE(d.rowText[0][0] >= u'0' && d.rowText[0][0] <= u'9') << "the start's name alone";
    // The route resumed at start-up is in no alternative slot: its totals are its own.
    EXPECT_EQ(Text(d.totalDistance).rfind(u"总距离:", 0), 0u);
    EXPECT_NE(Text(d.totalDistance), u"总距离:0.0m");
    EXPECT_EQ(Text(d.totalTime).rfind(u"总时间:", 0), 0u);
    // Page on to the end: the drive card's route has its via point and its destination, each
    // row's distance from the start no smaller than the last.
    std::vector<std::u16string> rows;
    std::vector<int32_t> icons;
    for (int32_t page = 0; page < 40; ++page) {
        for (int32_t k = 0; k < 5; ++k) {
            const bool exists = d.state[kFirstRow + k] != kDisabled;
            EXPECT_EQ(exists, d.rowText[k][0] != 0) << "row " << d.pageStart + k;
            EXPECT_EQ(exists, d.state[kFirstButton + k] != kDisabled);
            if (!exists) continue;
            rows.push_back(d.rowText[k]);
            icons.push_back(d.rowIcon[k]);
        }
        if (d.state[kNext] == kDisabled) break;
        Tap(kNextX, kNextY);
        const NaviRouteDetailProbe next = Detail();
        EXPECT_EQ(next.pageStart, d.pageStart + 5);
        EXPECT_NE(next.state[kPrevious], kDisabled);
        d = next;
    }
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(icons.back(), kDestinationIcon);
    EXPECT_EQ(std::count(icons.begin(), icons.end(), kViaIcon), 1);
    EXPECT_EQ(std::count(icons.begin(), icons.end(), kStartIcon), 1);
    // A full last page has no next page; a short one leaves its empty rows disabled (checked
    // above). Back to the first page.
    while (d.pageStart > 0) {
        Tap(kPreviousX, kPreviousY);
        const NaviRouteDetailProbe before = Detail();
        EXPECT_EQ(before.pageStart, d.pageStart - 5);
        d = before;
    }
    EXPECT_EQ(d.state[kPrevious], kDisabled);
    // Back returns to the map, the itinerary given back.
    Tap(kBackX, kBackY);
    const NaviRouteDetailProbe after = Detail();
    EXPECT_EQ(after.currentScreen, 568);
    EXPECT_EQ(after.itineraryOpen, 0);
    // A route chosen among the alternatives: the totals are its slot's.
    ASSERT_EQ(Run(NAVI_ROUTE_FROM_SCREEN, 568).currentScreen, 578);
    Tap(186, 72 + 78 + 35); // the shortest: the overview
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 579);
    Tap(186, 195); // its route details
    const NaviRouteCommandProbe chosen = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(chosen.currentScreen, 636);
    ASSERT_EQ(chosen.selected, 1);
    EXPECT_EQ(Text(Detail().totalDistance), TotalDistance(chosen.slotDistance[1]));
    Tap(kBackX, kBackY);
    EXPECT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 579);
}

TEST_F(RouteDetailsEndToEnd, ARoutePointRowShowsButCannotBeAvoided) {
    if (!Start()) GTEST_SKIP() << skip_;
    ASSERT_EQ(OpenFromMap().currentScreen, 636);
    TapRow(0);
    NaviRouteDetailProbe d = Detail();
    EXPECT_EQ(d.selectedRow, 0);
    EXPECT_EQ(d.selectedKind, 0);
    EXPECT_NE(d.state[kShow], kDisabled);
    EXPECT_EQ(d.state[kAvoid], kDisabled);
    // The disabled Avoid does nothing.
    Tap(kAvoidX, kAvoidY);
    EXPECT_EQ(Detail().currentScreen, 636);
    EXPECT_EQ(Detail().avoidCount, d.avoidCount);
    // A road row turns Avoid on.
    for (int32_t k = 1; k < 5; ++k) {
        if (d.rowIcon[k] < 3) continue;
        TapRow(k);
        d = Detail();
        EXPECT_EQ(d.selectedRow, k);
        EXPECT_NE(d.state[kAvoid], kDisabled);
        break;
    }
    // Show hands the row to the point-on-map screen.
    Tap(kShowX, kShowY);
    EXPECT_EQ(Detail().currentScreen, 576);
}

// The keys: down from Back reaches the first row, Enter selects it, Esc clears the focus and the
// screen stays; Enter without a focus runs Back.
TEST_F(RouteDetailsEndToEnd, TheKeysMoveTheFocusSelectARowAndGoBack) {
    if (!Start()) GTEST_SKIP() << skip_;
    ASSERT_EQ(OpenFromMap().currentScreen, 636);
    EXPECT_EQ(Detail().focus, 0);
    HarnessKey(40); // down
    HarnessAdvance(100);
    const int32_t focus = Detail().focus;
    ASSERT_TRUE((focus >= kFirstRow && focus < kFirstRow + 5) ||
                (focus >= kFirstButton && focus < kFirstButton + 5))
        << focus;
    HarnessKey(13); // Enter
    HarnessAdvance(100);
    NaviRouteDetailProbe d = Detail();
    EXPECT_EQ(d.currentScreen, 636);
    EXPECT_EQ(d.selectedRow, focus >= kFirstButton ? focus - kFirstButton : focus - kFirstRow);
    HarnessKey(27); // Esc
    HarnessAdvance(100);
    d = Detail();
    EXPECT_EQ(d.focus, -1);
    EXPECT_EQ(d.currentScreen, 636);
    HarnessKey(13);
    HarnessAdvance(100);
    EXPECT_EQ(Detail().currentScreen, 568);
}

// The planner's route as the probe reads it: its records as the oracle prints them, and the
// waypoint table it was planned from (start, then the points) and its criterion.
struct PlannedRoute {
    std::vector<std::string> records;
    std::vector<int32_t> xy;
    uint32_t criterion = 0;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> levelOf; // of each record's link
};
PlannedRoute ReadPlanner() {
    PlannedRoute out;
    auto planner = std::make_unique<NaviPlannerProbe>();
    auto fn =
        LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(), "NaviProbePlanner");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(planner.get())); }, &ok);
    EXPECT_EQ(ok, 1);
    for (int32_t i = 0; i < planner->recordCount; ++i) {
        const NaviPlannerRecord& r = planner->records[i];
        char b[96];
        std::snprintf(b, sizeof b, "rec %u %u %u %u %d %d", r.cell, r.link, r.direction, r.level,
                      r.x, r.y);
        out.records.push_back(b);
        out.levelOf[{r.cell, r.link}] = r.level;
    }
    out.xy = {planner->startX, planner->startY};
    for (int32_t i = 0; i < planner->pointCount; ++i) {
        out.xy.push_back(planner->pointXY[2 * i]);
        out.xy.push_back(planner->pointXY[2 * i + 1]);
    }
    out.criterion = planner->criterion;
    return out;
}

// The route planner's oracle (tools/routecheck: networkx over the card's tables, the cost model
// written again) planning the points under the criterion with the level-1 link blocked both
// ways, each leg judged: its records, empty when it does not confirm them.
std::vector<std::string> OracleRecordsAvoiding(uint32_t criterion, const std::vector<int32_t>& xy,
                                               uint32_t cell, uint32_t link) {
    std::string command = OracleCommand("tools/routecheck/routecheck.py") + " '" +
                          SampleCardTemplate() + "' " + NaviBinaryDir() +
                          "/tools/routeprobe/route_probe --confirm " + std::to_string(criterion);
    for (int32_t v : xy)
        command += " " + std::to_string(v);
    command += " --avoid " + std::to_string(cell) + " " + std::to_string(link);
    int rc = 0;
    const std::string text = RunCommand(command + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << text;
    std::vector<std::string> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("rec ", 0) == 0) records.push_back(line);
    return rc == 0 ? records : std::vector<std::string>{};
}

// Avoiding a road plans again without it: the old route is in RouteBak.pxd (read back by the
// kit's reader, sharing no code with the planner), the road in avoid slot 1 (slot 0 stays the
// avoid point's), and the new route does not drive it: it is the route the planner's oracle
// plans and confirms for the same points with that road blocked.
TEST_F(RouteDetailsEndToEnd, AnAvoidedRoadIsPlannedAroundWithTheOldRouteBackedUp) {
    if (!PythonHas("networkx")) GTEST_SKIP() << "no python3-networkx";
    if (!Start()) GTEST_SKIP() << skip_;
    const PlannedRoute old = ReadPlanner();
    const NaviRouteCommandProbe before = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(before.present, 1);
    ASSERT_EQ(before.avoidCount, 0);
    NaviRouteDetailProbe d = OpenFromMap();
    ASSERT_EQ(d.currentScreen, 636);
    // A road row of a level-1 link (the oracle blocks those), the second road row first: the
    // first can be the start's own road.
    std::vector<int32_t> roadRows;
    for (int32_t k = 0; k < 5; ++k)
        if (d.rowIcon[k] >= 3) roadRows.push_back(k);
    ASSERT_FALSE(roadRows.empty()) << "no road on the first page";
    if (roadRows.size() > 1) std::swap(roadRows[0], roadRows[1]);
    bool levelOne = false;
    for (size_t i = 0; i < roadRows.size() && !levelOne; ++i) {
        TapRow(roadRows[i]);
        d = Detail();
        const auto level = old.levelOf.find({d.selectedCell, d.selectedLink});
        levelOne = level != old.levelOf.end() && level->second == 1;
    }
    ASSERT_TRUE(levelOne) << "no level-1 road on the first page";
    ASSERT_NE(d.selectedCell, 0xFFFFFFFFu);
    const uint32_t cell = d.selectedCell, link = d.selectedLink;
    EXPECT_EQ(Run(NAVI_ROUTE_READ, 568, cell, uint16_t(link)).routeHasRecord, 1);
    Tap(kAvoidX, kAvoidY);
    const NaviRouteCommandProbe after = Run(NAVI_ROUTE_READ, 568, cell, uint16_t(link));
    const NaviRouteDetailProbe kept = Detail();
    ASSERT_EQ(after.currentScreen, 568) << "the plan without the road failed";
    EXPECT_EQ(after.present, 1);
    EXPECT_NE(after.routeDigest, before.routeDigest);
    EXPECT_EQ(after.routeHasRecord, 0);
    EXPECT_EQ(after.routeUsesLink, 0);
    EXPECT_EQ(after.routes, 1);
    EXPECT_EQ(after.selected, 0);
    EXPECT_EQ(kept.avoidCount, 2);
    EXPECT_EQ(kept.avoidValid[1], 2);
    EXPECT_EQ(uint32_t(kept.avoidX[1]), cell);
    EXPECT_EQ(uint32_t(kept.avoidY[1]), link);
    EXPECT_EQ(kept.backupValid, 1);
    EXPECT_EQ(kept.backupStartX, before.startX);
    EXPECT_EQ(kept.backupDestinationX, before.destinationX);
    EXPECT_EQ(kept.itineraryOpen, 0);
    // The backup holds the route from before the avoid, record for record.
    std::istringstream kit(ReadBackupWithKit());
    int32_t sections = 0, records = 0;
    uint32_t digest = 0;
    ASSERT_TRUE(kit >> sections >> records >> digest) << kit.str();
    EXPECT_EQ(records, before.recordCount);
    EXPECT_EQ(digest, before.routeDigest);
    // The oracle blocks level-1 links (the map's most detailed roads, which the rows name here).
    ASSERT_EQ(old.levelOf.count({cell, link}), 1u);
    ASSERT_EQ(old.levelOf.at({cell, link}), 1) << "the avoided road is not a level-1 link";
    const PlannedRoute planned = ReadPlanner();
    EXPECT_EQ(planned.xy, old.xy) << "planned again from the same points";
    ASSERT_GT(planned.records.size(), 3u);
    for (const std::string& r : planned.records)
        EXPECT_NE(r.rfind("rec " + std::to_string(cell) + " " + std::to_string(link) + " ", 0), 0u)
            << r;
    EXPECT_EQ(planned.records, OracleRecordsAvoiding(planned.criterion, planned.xy, cell, link));
    EXPECT_NE(planned.records, old.records);
}

// Restoring the backup from a file the kit damaged: the route points come back, the route does
// not, and nothing reads past the file. A suite of its own: the sanitizer step runs it, not the
// rest of the details' suite.
class RouteBackupEndToEnd : public RouteDetailsEndToEnd {};

TEST_F(RouteBackupEndToEnd, ADamagedBackupGivesThePointsAndNoRoute) {
    if (!Start()) GTEST_SKIP() << skip_;
    const std::string kit = card_ + ".kit";
    ASSERT_EQ(
        std::system(
            (OracleCommand("tools/routekit/savedroute.py") + " '" + kit + "' > /dev/null").c_str()),
        0);
    const NaviRouteCommandProbe before = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(before.present, 1);
    const std::string file = card_ + "/NaviParamsFile/RouteBak.pxd";
    const struct {
        const char* fixture;
        const char* why;
    } cases[] = {
        {"short.route", "cut inside its records"},
        {"overcount.route", "a record count beyond the store's room"},
        {"sections12.route", "more sections than the store holds"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(NAVI_ROUTE_BACKUP_SAVE).result, 1) << c.why;
        Run(NAVI_ROUTE_CLEAR);
        fs::copy_file(kit + "/" + c.fixture, file, fs::copy_options::overwrite_existing);
        const NaviRouteCommandProbe back = Run(NAVI_ROUTE_BACKUP_RESTORE);
        EXPECT_EQ(back.result, 0) << c.why;
        EXPECT_EQ(back.present, 0) << c.why;
        EXPECT_EQ(back.routeDigest, 0u) << c.why;
        EXPECT_EQ(back.startX, before.startX) << c.why;
        EXPECT_EQ(back.destinationX, before.destinationX) << c.why;
        EXPECT_EQ(back.viaX, before.viaX) << c.why;
        fs::remove(file);
        EXPECT_EQ(Run(NAVI_ROUTE_BACKUP_RESTORE).result, 0) << "no file, nothing happens";
        // Plan again from the points for the next case.
        ASSERT_EQ(Run(NAVI_ROUTE_FROM_SCREEN, 568).currentScreen, 578) << c.why;
        Tap(186, 72 + 35); // the first alternative, then the overview's start
        Tap(186, 115);
        ASSERT_EQ(Run(NAVI_ROUTE_READ).present, 1) << c.why;
    }
    fs::remove_all(kit);
}

// With the overview's skip option ticked, a choice among the alternatives makes it the route with
// its criterion and goes straight to the map.
TEST_F(RouteDetailsEndToEnd, WithTheSkipOverviewOptionAChoiceGoesStraightToTheMap) {
    if (!Start()) GTEST_SKIP() << skip_;
    ASSERT_EQ(Run(NAVI_ROUTE_FROM_SCREEN, 568).currentScreen, 578);
    Tap(186, 72 + 35); // the recommended route: the overview
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 579);
    EXPECT_EQ(Run(NAVI_ROUTE_READ).skipOverview, 0);
    Tap(32, 432);  // its skip-overview box
    Tap(186, 115); // start guidance
    const NaviRouteCommandProbe guided = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(guided.currentScreen, 568);
    EXPECT_EQ(guided.skipOverview, 1) << "kept when the overview was left";
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_FROM_SCREEN, 568);
    ASSERT_EQ(planned.currentScreen, 578);
    ASSERT_EQ(planned.routes, 4);
    Tap(186, 72 + 2 * 78 + 35); // least toll
    const NaviRouteCommandProbe chosen = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(chosen.currentScreen, 568);
    EXPECT_EQ(chosen.present, 1);
    EXPECT_EQ(chosen.selected, 2);
    EXPECT_EQ(chosen.requestCriterion, 16u);
    EXPECT_EQ(chosen.routeDigest, planned.slotDigest[2]);
}

// The destination's row shown on its point screen (576): navigate here offers the four
// alternatives, and the third, through its overview, becomes the route: selected 2 of 4, also in
// MutiRoutes.pxd (selected and count at 48 and 50 of the file, as the kit writes it).
TEST_F(RouteDetailsEndToEnd, TheDestinationRowsPointScreenPlansAndTheThirdAlternativeIsKept) {
    if (!Start()) GTEST_SKIP() << skip_;
    NaviRouteDetailProbe d = OpenFromMap();
    ASSERT_EQ(d.currentScreen, 636);
    int32_t row = -1;
    for (int page = 0; page < 60 && row < 0; ++page) {
        for (int32_t k = 0; k < 5 && row < 0; ++k)
            if (d.rowIcon[k] == kDestinationIcon) row = k;
        if (row < 0) {
            Tap(kNextX, kNextY);
            d = Detail();
        }
    }
    ASSERT_GE(row, 0) << "no destination row";
    TapRow(row);
    Tap(kShowX, kShowY);
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 576);
    NaviPointMapProbe m{};
    auto fn =
        LoadedEntry<int32_t (*)(NaviPointMapProbe*)>(NaviProbedLibraryPath(), "NaviProbePointMap");
    ASSERT_NE(fn, nullptr);
    HarnessOnMain([&] { return intptr_t(fn(&m)); });
    EXPECT_EQ(m.centreX, p_[4]) << "the destination shown";
    EXPECT_EQ(m.centreY, p_[5]);
    Tap((m.control[5][0] + m.control[5][2]) / 2, (m.control[5][1] + m.control[5][3]) / 2);
    HarnessAdvance(400);
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_READ);
    ASSERT_EQ(planned.currentScreen, 578);
    ASSERT_EQ(planned.routes, 4);
    Tap(186, 72 + 2 * 78 + 35); // the third: least toll
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 579);
    Tap(186, 115); // start guidance
    const NaviRouteCommandProbe chosen = Run(NAVI_ROUTE_READ);
    EXPECT_EQ(chosen.currentScreen, 568);
    EXPECT_EQ(chosen.present, 1);
    EXPECT_EQ(chosen.routes, 4);
    EXPECT_EQ(chosen.selected, 2);
    EXPECT_EQ(chosen.routeDigest, planned.slotDigest[2]);
    std::ifstream in(card_ + "/NaviParamsFile/MutiRoutes.pxd", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 52u);
    EXPECT_EQ(file[48] | file[49] << 8, 2) << "selected";
    EXPECT_EQ(file[50] | file[51] << 8, 4) << "count";
}

// The route screens' frames on the drive card, compared with their references
// (tests/e2e/frames/route-*.png), made again only on purpose:
//     NAVI_UPDATE_FRAMES=1 build/tests/e2e/e2e_tests --gtest_filter='RouteDetailsEndToEnd.*Frames*'
// and looked at as pictures before they are committed.
TEST_F(RouteDetailsEndToEnd, FramesOfTheAlternativesTheOverviewAndTheDetails) {
    if (!Start()) GTEST_SKIP() << skip_;
    auto frame = [] {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 480);
        return pixels;
    };
    // Planned from the route points: the four alternatives with their lengths and times.
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_FROM_SCREEN, 568);
    ASSERT_EQ(planned.currentScreen, 578);
    ASSERT_EQ(planned.routes, 4);
    ExpectReferenceFrame("route-578-four", frame());
    Tap(186, 72 + 78 + 35); // the shortest: the overview
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 579);
    ExpectReferenceFrame("route-579", frame());
    Tap(186, 195); // route details
    NaviRouteDetailProbe d = Detail();
    ASSERT_EQ(d.currentScreen, 636);
    // A road selected: its row's selected look, Show and Avoid on.
    for (int32_t k = 1; k < 5; ++k)
        if (d.rowIcon[k] >= 3) {
            TapRow(k);
            break;
        }
    ExpectReferenceFrame("route-636", frame());
}

// The alternatives, the overview and the details at night (the night key on the map first).
TEST_F(RouteDetailsEndToEnd, FramesAtNight) {
    if (!Start()) GTEST_SKIP() << skip_;
    constexpr unsigned kNight = 122; // F11
    HarnessKey(kNight);
    HarnessAdvance(200);
    auto frame = [] {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 480);
        return pixels;
    };
    const NaviRouteCommandProbe planned = Run(NAVI_ROUTE_FROM_SCREEN, 568);
    ASSERT_EQ(planned.currentScreen, 578);
    ASSERT_EQ(planned.routes, 4);
    ExpectReferenceFrame("route-578-four-night", frame());
    Tap(186, 72 + 78 + 35); // the shortest: the overview
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 579);
    ExpectReferenceFrame("route-579-night", frame());
    Tap(186, 195); // route details
    ASSERT_EQ(Detail().currentScreen, 636);
    ExpectReferenceFrame("route-636-night", frame());
}

TEST_F(RouteDetailsEndToEnd, FramesOnAPortraitUnit) {
    skip_ = LayDriveCard(card_, &points_, p_);
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
        if (e.path().filename() == "NaviConfig.dll") continue;
        fs::remove(to); // may be a hard link to the shared card's
        fs::copy_file(e.path(), to);
    }
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "ScreenWidth", 480);
    ConfigSetNumber(config.get(), "ScreenHeight", 800);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    if (Run(NAVI_ROUTE_READ).currentScreen == 632) Tap(240, 400);
    if (Run(NAVI_ROUTE_READ).currentScreen == 582) Tap(150, 482); // resume the navigation: Yes
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 568);
    auto frame = [] {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 480);
        EXPECT_EQ(h, 800);
        return pixels;
    };
    ASSERT_EQ(Run(NAVI_ROUTE_FROM_SCREEN, 568).currentScreen, 578);
    ExpectReferenceFrame("route-578-portrait", frame(), 480, 800);
    Tap(34, 32); // Back: the map with the route
    ASSERT_EQ(Run(NAVI_ROUTE_READ).currentScreen, 568);
    Tap(438, 760); // the map's details button
    const NaviRouteDetailProbe d = Detail();
    ASSERT_EQ(d.currentScreen, 636);
    EXPECT_NE(d.rowText[0][0], 0);
    ExpectReferenceFrame("route-636-portrait", frame(), 480, 800);
    // The portrait places: the second row and the next page.
    Tap(270, 156 + 39);
    EXPECT_EQ(Detail().selectedRow, 1);
    if (d.state[kNext] != kDisabled) {
        Tap(70, 750);
        EXPECT_EQ(Detail().pageStart, 5);
    }
}

} // namespace test_route_details_e2e
