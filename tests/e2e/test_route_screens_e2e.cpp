// The route menu (633), the route points (634) with the stored plans (635), the criterion
// screen (606) and the name editor (628) through the real start-up on the sample card, every tap
// as the port delivers it: commands that need a route are off without one; the route points
// plan a route onto the overview; the way back swaps the ends and plans again, or leaves the
// route deleted when the planner refuses; a route is deleted; an avoid point too near the start
// is refused; the sample user's plans are used, stored again through the name editor (a
// duplicate refused), renamed with the keyboard, deleted, and kept over a restart.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_route_screens_e2e {

using Probe = NaviRouteScreensProbe;
using paramkit::Bytes;

constexpr int32_t kMainMap = 568, kMessageBox = 613, kNameSearch = 615, kNameEdit = 628;
constexpr int32_t kDistrictSearch = 621, kFuel = 1920;
constexpr int32_t kMenu = 633, kPoints = 634, kPlans = 635, kOverview = 579, kCriterion = 606;
constexpr int32_t kMainMapRouteMenu = 2; // the main map's control of the route menu
constexpr int32_t kDisabled = 3;

// Metres between two map positions near the card (equirectangular, well within a metre at
// these distances).
double Metres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const double lat = (y0 + y1) / 2.0 / 3600000.0 * M_PI / 180.0;
    const double dx = (x1 - x0) / 3600000.0 * M_PI / 180.0 * 6378137.0 * std::cos(lat);
    const double dy = (y1 - y0) / 3600000.0 * M_PI / 180.0 * 6378137.0;
    return std::hypot(dx, dy);
}

paramkit::KitRoutePoint SamplePoint(size_t plan, size_t offset) {
    return paramkit::RoutePlanPoint(paramkit::SampleRoutePlans()[plan], offset);
}

class RouteScreensEndToEnd : public HarnessCardTest {
protected:
    // The sample card on the map with the settings' route points (start, destination, avoid
    // points as x, y pairs; none: the sample settings), the configuration changed by configure.
    bool Start(const std::vector<int32_t>& points = {},
               const std::function<void(ConfigWriter*)>& configure = nullptr) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (configure) {
            auto config = std::make_unique<ConfigWriter>();
            ConfigWriterSample800x480(config.get());
            ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
            configure(config.get());
            if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK)
                return false;
        }
        const bool written = points.empty()
                                 ? paramkit::WriteSampleNaviParams(card_, 0, 0)
                                 : paramkit::WriteSampleNaviParamsWithPoints(card_, points);
        if (!written || !StartThroughStartUp()) return false;
        return Restart();
    }
    // After a start: past the notice when it shows (its accept button).
    static bool Restart() {
        if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0);
        return Read().screen == kMainMap;
    }
    static NaviRegionScreensProbe Region() {
        NaviRegionScreensProbe p{};
        auto fn = LoadedEntry<int32_t (*)(NaviRegionScreensProbe*)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeRegionScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static Probe Read() {
        Probe p{};
        auto fn =
            LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeRouteScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    // Taps control `index` of the current screen at its centre and lets `ms` pass (a command
    // that shows its pressed button for a while needs the clock to move on).
    static Probe Tap(int32_t index, uint32_t ms = 200) {
        const Probe p = Read();
        HarnessTap(p.centreX[index], p.centreY[index]);
        HarnessAdvance(ms);
        return Read();
    }
    static Probe TapAt(int32_t x, int32_t y) {
        HarnessTap(x, y);
        HarnessAdvance(200);
        return Read();
    }
    static Probe TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ProbeSkinPicture(element, index, r);
        return TapAt(r[0] + r[2] / 2, r[1] + r[3] / 2);
    }
    static Probe OpenRow(int32_t id, int32_t from, int32_t param) {
        ProbeOpenScreenRow(id, from, param);
        HarnessAdvance(200);
        return Read();
    }
    // The main map's route menu key.
    static Probe OpenMenu() {
        Probe p = Read();
        EXPECT_EQ(p.screen, kMainMap);
        p = Tap(kMainMapRouteMenu);
        EXPECT_EQ(p.screen, kMenu);
        return p;
    }
    static std::vector<uint16_t> Frame(int width = 800, int height = 480) {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return pixels;
    }
    static std::u16string Text(const char16_t* t) { return std::u16string(t); }
    std::vector<std::u16string> StoredPlans() const {
        std::ifstream in(card_ + "/NaviParamsFile/RPParams.pxd", std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::u16string> names;
        for (const Bytes& plan : paramkit::ReadRoutePlans(file))
            names.push_back(paramkit::RoutePlanName(plan));
        return names;
    }
    // The letter keyboard on the name editor (the sample user writes by hand).
    static void ChooseLetters() {
        TapSkin("SKIN_INPUT_FRAME", 6 * 4);
        TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4);
    }
    static void TypeLetters(const std::string& letters) {
        for (char c : letters)
            TapSkin("SKIN_LETTER_KEYS", (c - 'A') * 4);
    }
    // Taps the editor's Delete until the field is empty.
    static void ClearField() {
        for (int i = 0; i < 20 && Read().typed[0] != 0; ++i)
            TapSkin("SKIN_INPUT_FRAME_PLACES", 2);
    }
};

// Without a route the menu's route commands are off; the district search is there only with
// `ListOption`, and opens the district name search at that kind (the fuel stations).
TEST_F(RouteScreensEndToEnd, WithoutARouteItsCommandsAreOffAndTheDistrictSearchIsConfigured) {
    for (int32_t listOption : {0, kFuel}) {
        SCOPED_TRACE(listOption);
        ASSERT_TRUE(
            Start({}, [&](ConfigWriter* w) { ConfigSetNumber(w, "ListOption", listOption); }));
        Probe p = OpenMenu();
        EXPECT_EQ(p.routePresent, 0);
        for (int32_t c : {3, 4, 5})
            EXPECT_EQ(p.state[c], kDisabled) << c;
        EXPECT_EQ(p.state[2], 0);
        EXPECT_EQ(p.state[7], 0);
        // The sample settings hold no destination: no way back.
        EXPECT_EQ(p.settings[4].valid, 0u);
        EXPECT_EQ(p.state[8], kDisabled);
        EXPECT_EQ(p.controlCount, listOption != 0 ? 11 : 10);
        EXPECT_EQ(p.enabled[6], 0);
        EXPECT_EQ(p.enabled[9], 0);
        EXPECT_EQ(p.enabled[10], listOption != 0 ? 1 : 0);
        if (listOption == 0) ExpectReferenceFrame("route-633-no-route", Frame());
        // Neither the pen nor Enter on them reaches a disabled command.
        for (int32_t c : {3, 4, 5, 8})
            EXPECT_EQ(Tap(c).screen, kMenu) << c;
        if (listOption != 0) {
            EXPECT_EQ(Tap(10).screen, kDistrictSearch);
            EXPECT_EQ(Region().nameParent, kFuel);
        } else {
            EXPECT_EQ(Tap(7).screen, 603);
        }
        int32_t result = 0;
        ASSERT_TRUE(HarnessStop(&result));
    }
}

// The district search of the route menu lists the configured kind's POIs of the car's district,
// climbed to its city, at once under its own title; Back goes straight back to the menu. A kind
// the district has none of says so once.
TEST_F(RouteScreensEndToEnd, TheDistrictSearchListsTheConfiguredKindOfTheCarsCity) {
    ASSERT_TRUE(Start({}, [&](ConfigWriter* w) { ConfigSetNumber(w, "ListOption", kFuel); }));
    OpenMenu();
    ASSERT_EQ(Tap(10).screen, kDistrictSearch);
    NaviRegionScreensProbe r = Region();
    EXPECT_EQ(r.nameOwner, kMenu);
    EXPECT_EQ(r.nameLevel, 2);
    EXPECT_EQ(r.nameParent, kFuel);
    EXPECT_EQ(r.nameCategoryRows, 0);
    EXPECT_GT(r.nameResultRows, 0) << "the card's fuel stations";
    EXPECT_EQ(r.nameBoxes, 0);
    EXPECT_EQ(r.searchDistrict % 100, 0) << "no county: the district climbed to its city";
    ExpectReferenceFrame("route-633-district-search", Frame());
    EXPECT_EQ(Tap(0).screen, kMenu) << "back from the direct entry";

    // The fifth fixed kind of the around search is not on the sample card.
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_TRUE(Start({}, [&](ConfigWriter* w) { ConfigSetNumber(w, "ListOption", 1302); }));
    OpenMenu();
    EXPECT_EQ(Tap(10).screen, kMessageBox) << "nothing found, told over the list";
    r = Region();
    EXPECT_EQ(r.nameResultRows, 0);
    EXPECT_EQ(r.nameBoxes, 1);
    HarnessKey(13);
    HarnessAdvance(200);
    EXPECT_EQ(Read().screen, kDistrictSearch);
    EXPECT_EQ(Region().nameBoxes, 1) << "once";
    ASSERT_TRUE(HarnessStop(&result));
}

TEST_F(RouteScreensEndToEnd, PlannedFromThePointsThenWayBackThenDeleted) {
    const auto castle = SamplePoint(0, 604), station = SamplePoint(0, 656);
    ASSERT_TRUE(Start({castle.x, castle.y, station.x, station.y}));
    OpenMenu();
    Probe p = Tap(2);
    ASSERT_EQ(p.screen, kPoints);
    EXPECT_EQ(p.edit[0].x, castle.x);
    EXPECT_EQ(p.edit[4].x, station.x);
    EXPECT_EQ(p.edit[4].valid, 1u);
    // A destination without a name is named after its place on the first paint.
    EXPECT_NE(p.edit[4].name[0], 0);
    EXPECT_EQ(p.state[13], 0); // store and plan on with a destination
    EXPECT_EQ(p.state[16], 0);
    EXPECT_EQ(p.state[11], kDisabled); // no via or avoid point to delete
    EXPECT_EQ(p.state[12], kDisabled);
    ExpectReferenceFrame("route-634", Frame());

    p = Tap(16);
    ASSERT_EQ(p.screen, kOverview);
    EXPECT_EQ(p.routePresent, 1);
    EXPECT_EQ(p.alternativeCount, 1);
    EXPECT_EQ(p.alternativeSelected, 0);
    EXPECT_EQ(p.settings[4].x, station.x); // stored into the settings
    EXPECT_EQ(Tap(0).screen, kPoints);     // the overview's back
    EXPECT_EQ(Tap(0).screen, kMenu);
    p = Read();
    for (int32_t c : {3, 4, 5, 8})
        EXPECT_EQ(p.state[c], 0) << c;
    ExpectReferenceFrame("route-633-route", Frame());

    // The way back: the ends swapped and planned again, the map shown.
    p = Tap(8);
    ASSERT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.routePresent, 1);
    EXPECT_EQ(p.settings[0].x, station.x);
    EXPECT_EQ(p.settings[4].x, castle.x);
    EXPECT_EQ(p.alternativeCount, 1);

    // Deleted: no route, no ends; the menu has nothing to do with it any more.
    OpenMenu();
    p = Tap(5, 1000); // the pressed button stays 500 ms
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.routePresent, 0);
    EXPECT_EQ(p.settings[0].valid, 0u);
    EXPECT_EQ(p.settings[4].valid, 0u);
    p = OpenMenu();
    for (int32_t c : {3, 4, 5, 8})
        EXPECT_EQ(p.state[c], kDisabled) << c;
}

// The planner's route as the probe reads it, one "rec CELL LINK DIRECTION LEVEL X Y" a record.
std::vector<std::string> PlannedRecords(NaviPlannerProbe* planner) {
    auto fn =
        LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(), "NaviProbePlanner");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(planner)); }, &ok);
    EXPECT_EQ(ok, 1);
    std::vector<std::string> planned;
    for (int32_t i = 0; i < planner->recordCount; ++i) {
        const NaviPlannerRecord& r = planner->records[i];
        char b[96];
        std::snprintf(b, sizeof b, "rec %u %u %u %u %d %d", r.cell, r.link, r.direction, r.level,
                      r.x, r.y);
        planned.push_back(b);
    }
    return planned;
}

// The oracle's confirmation of the planner's route for the points (x, y pairs) under the
// criterion: its records, empty when it does not confirm.
std::vector<std::string> OracleRecords(uint32_t criterion, const std::vector<int32_t>& xy) {
    std::string command = OracleCommand("tools/routecheck/routecheck.py") + " '" +
                          SampleCardTemplate() + "' " + NaviBinaryDir() +
                          "/tools/routeprobe/route_probe --confirm " + std::to_string(criterion);
    for (int32_t v : xy)
        command += " " + std::to_string(v);
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string text;
    if (pipe != nullptr) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
    }
    const int rc = pipe != nullptr ? pclose(pipe) : -1;
    EXPECT_EQ(rc, 0) << text;
    std::vector<std::string> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("rec ", 0) == 0) records.push_back(line);
    return rc == 0 ? records : std::vector<std::string>{};
}

// Planned from the route points onto the overview: the route is the planner's own for those
// points and that criterion (route_probe plans them with StartRoutePlan on the same card), and
// the oracle confirms it. After a restart the card's stored plan of the same points, used from
// the plans' list, fills the route points again and plans the same route.
TEST_F(RouteScreensEndToEnd, TheOverviewsRouteIsThePlannersForThePointsAndTheOracleConfirmsIt) {
    if (!PythonHas("networkx")) GTEST_SKIP() << "no python3-networkx";
    const auto castle = SamplePoint(0, 604), station = SamplePoint(0, 656);
    const std::vector<int32_t> xy{castle.x, castle.y, station.x, station.y};
    ASSERT_TRUE(Start(xy));
    OpenMenu();
    ASSERT_EQ(Tap(2).screen, kPoints);
    ASSERT_EQ(Tap(16).screen, kOverview);
    auto planner = std::make_unique<NaviPlannerProbe>();
    const std::vector<std::string> planned = PlannedRecords(planner.get());
    ASSERT_EQ(planner->present, 1);
    EXPECT_EQ(planner->startX, castle.x);
    EXPECT_EQ(planner->startY, castle.y);
    ASSERT_EQ(planner->pointCount, 1);
    EXPECT_EQ(planner->pointXY[0], station.x);
    EXPECT_EQ(planner->pointXY[1], station.y);
    EXPECT_GT(planned.size(), 3u);
    EXPECT_EQ(planned, OracleRecords(planner->criterion, xy));
    const uint32_t criterion = planner->criterion;
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));

    // Restarted with the sample user's settings (no route points): the plans' list, its first
    // plan (the castle to the station) used, planned again.
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0));
    ASSERT_TRUE(StartThroughStartUp());
    Restart();
    // The navigation of the last run offered again (the timed question 582): resumed, its
    // Yes at the sample skin's place; the plan used below replaces it.
    Probe p = Read();
    if (p.screen == 582) p = TapAt(290, 322);
    ASSERT_EQ(p.screen, kMainMap) << Read().screen;
    OpenMenu();
    ASSERT_EQ(Tap(2).screen, kPoints);
    p = Tap(14);
    ASSERT_EQ(p.screen, kPlans);
    ASSERT_GE(p.planCount, 1);
    EXPECT_EQ(Text(p.windowNames[0]), u"城堡--火车站");
    Tap(6);
    p = Tap(2); // use
    ASSERT_EQ(p.screen, kPoints);
    EXPECT_EQ(p.edit[0].x, castle.x);
    EXPECT_EQ(p.edit[4].x, station.x);
    ASSERT_EQ(Tap(16).screen, kOverview);
    const std::vector<std::string> again = PlannedRecords(planner.get());
    if (planner->criterion == criterion) {
        EXPECT_EQ(again, planned) << "the same route as before the restart";
    } else {
        EXPECT_EQ(again, OracleRecords(planner->criterion, xy)) << "the plan's own criterion";
    }
}

TEST_F(RouteScreensEndToEnd, AWayBackThePlannerRefusesLeavesTheRouteDeletedAndTheEndsSwapped) {
    const auto castle = SamplePoint(0, 604);
    // A destination about 30 m north of the start: the planner refuses ends this close.
    const int32_t near = castle.y + 1000;
    ASSERT_LT(Metres(castle.x, castle.y, castle.x, near), 50.0);
    ASSERT_TRUE(Start({castle.x, castle.y, castle.x, near}));
    Probe p = OpenMenu();
    ASSERT_EQ(p.state[8], 0);
    p = Tap(8);
    EXPECT_EQ(p.screen, kMessageBox);
    EXPECT_NE(Text(p.message).find(u"太近!"), std::u16string::npos);
    EXPECT_EQ(p.routePresent, 0);
    EXPECT_EQ(p.settings[0].y, near);
    EXPECT_EQ(p.settings[4].y, castle.y);
}

TEST_F(RouteScreensEndToEnd, TheRoutePointsScreensFieldsCriterionAndAvoidPoint) {
    const auto castle = SamplePoint(0, 604), station = SamplePoint(0, 656);
    // An avoid point about 40 m east of the start.
    const int32_t avoidX = castle.x + 1900;
    const double metres = Metres(castle.x, castle.y, avoidX, castle.y);
    ASSERT_GT(metres, 30.0);
    ASSERT_LT(metres, 50.0);
    ASSERT_TRUE(Start({castle.x, castle.y, station.x, station.y, avoidX, castle.y}));
    OpenMenu();
    Probe p = Tap(2);
    ASSERT_EQ(p.screen, kPoints);
    EXPECT_EQ(p.edit[3].valid, 1u);
    EXPECT_EQ(p.state[12], 0);
    p = Tap(16);
    EXPECT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(Text(p.message), u"出发地与回避地太近!");
    EXPECT_EQ(p.messageOwner, kPoints);
    EXPECT_EQ(p.messageIcon, 2);
    EXPECT_EQ(p.routePresent, 0);
    p = TapAt(p.yesX, p.yesY);
    ASSERT_EQ(p.screen, kPoints);
    // Deleting the avoid point lets the plan go.
    p = Tap(12);
    EXPECT_EQ(p.edit[3].valid, 0u);
    EXPECT_EQ(p.editAvoidCount, 0);
    EXPECT_EQ(p.state[12], kDisabled);

    // The criterion steps round; a name search and back shows the stored criterion again.
    const struct {
        int32_t control;
        int32_t index;
    } steps[] = {{17, 3}, {17, 2}, {18, 3}, {18, 0}, {18, 1}};
    ASSERT_EQ(p.editCriterionIndex, 0);
    for (const auto& s : steps)
        EXPECT_EQ(Tap(s.control).editCriterionIndex, s.index) << s.control;
    p = Tap(9);
    ASSERT_EQ(p.screen, kNameSearch);
    p = TapSkin("SKIN_NAME_SEARCH", 4);
    ASSERT_EQ(p.screen, kPoints);
    EXPECT_EQ(p.editCriterionIndex, 0);
    EXPECT_EQ(p.edit[4].x, station.x); // the working copy is kept

    // Planned with the shortest criterion.
    Tap(18);
    p = Tap(16);
    ASSERT_EQ(p.screen, kOverview);
    EXPECT_EQ(p.criterion, 8u);
    EXPECT_EQ(p.routePresent, 1);
    EXPECT_EQ(p.avoidCount, 0);
}

TEST_F(RouteScreensEndToEnd, AnUnsetStartIsTheCarNamedWhenTheScreenFirstPaints) {
    const auto station = SamplePoint(0, 656);
    ASSERT_TRUE(Start({0, 0, station.x, station.y}));
    Probe p = OpenMenu();
    ASSERT_EQ(p.settings[0].valid, 0u);
    p = Tap(2);
    ASSERT_EQ(p.screen, kPoints);
    EXPECT_EQ(p.settings[0].valid, 1u);
    EXPECT_EQ(p.settings[0].x, p.carX);
    EXPECT_EQ(p.settings[0].y, p.carY);
    // Named at once after a fix; without one (the demonstration's positions) the settings keep
    // it nameless and the first paint names the working copy's start.
    if (p.gpsFixState != 0)
        EXPECT_EQ(p.settings[0].name[0], 0);
    else
        EXPECT_NE(p.settings[0].name[0], 0);
    EXPECT_NE(p.edit[0].name[0], 0);
}

TEST_F(RouteScreensEndToEnd, TheSampleUsersPlansAreUsedStoredRenamedDeletedAndKept) {
    ASSERT_TRUE(Start());
    OpenMenu();
    Probe p = Tap(2);
    ASSERT_EQ(p.screen, kPoints);
    ASSERT_EQ(p.state[14], 0); // the card holds plans
    p = Tap(14);
    ASSERT_EQ(p.screen, kPlans);
    EXPECT_EQ(p.planCount, 3);
    EXPECT_EQ(p.listCount, 3);
    EXPECT_EQ(Text(p.windowNames[1]), u"教堂经市政厅到埃申");
    for (int32_t c : {2, 3, 4})
        EXPECT_EQ(p.state[c], kDisabled) << c; // nothing selected
    EXPECT_EQ(p.state[5], 0);
    ExpectReferenceFrame("route-635", Frame());

    // The second plan used: its points and criterion in the working copy.
    p = Tap(7);
    EXPECT_EQ(p.planSelected, 1);
    EXPECT_EQ(p.state[2], 0);
    p = Tap(2);
    ASSERT_EQ(p.screen, kPoints);
    const auto church = SamplePoint(1, 604), townHall = SamplePoint(1, 80);
    EXPECT_EQ(p.edit[0].x, church.x);
    EXPECT_EQ(Text(p.edit[1].name), townHall.name);
    EXPECT_EQ(p.editViaCount, 1);
    EXPECT_EQ(p.editCriterionIndex, 1);

    // Stored again: the editor proposes "start--destination"; OK inserts it first.
    p = Tap(13);
    ASSERT_EQ(p.screen, kNameEdit);
    EXPECT_EQ(Text(p.initial), u"特里森教堂--埃申");
    ExpectReferenceFrame("route-628-handwriting", Frame());
    p = Tap(3);
    ASSERT_EQ(p.screen, kPlans);
    EXPECT_EQ(p.planCount, 4);
    EXPECT_EQ(Text(p.windowNames[0]), u"特里森教堂--埃申");
    EXPECT_EQ(StoredPlans().front(), u"特里森教堂--埃申");

    // The same again is refused and nothing is stored; back keeps the list as it was.
    p = Tap(0);
    ASSERT_EQ(p.screen, kPoints);
    p = Tap(13);
    ASSERT_EQ(p.screen, kNameEdit);
    p = Tap(3);
    ASSERT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(Text(p.message), u"该名称已经存在,请重新输入!");
    p = TapAt(p.yesX, p.yesY);
    ASSERT_EQ(p.screen, kNameEdit);
    EXPECT_EQ(Text(p.typed), u"特里森教堂--埃申"); // the typed text comes back
    p = Tap(0);
    EXPECT_EQ(p.screen, kPoints);
    EXPECT_EQ(StoredPlans().size(), 4u);

    // Renamed with the letter keyboard.
    p = Tap(14);
    ASSERT_EQ(p.screen, kPlans);
    Tap(6);
    p = Tap(4);
    ASSERT_EQ(p.screen, kNameEdit);
    ChooseLetters();
    ExpectReferenceFrame("route-628-letters", Frame());
    ClearField();
    TypeLetters("HOME");
    EXPECT_EQ(Text(Read().typed), u"HOME");
    p = Tap(3);
    ASSERT_EQ(p.screen, kPlans);
    EXPECT_EQ(Text(p.windowNames[0]), u"HOME");
    EXPECT_EQ(StoredPlans(),
              (std::vector<std::u16string>{u"HOME", u"城堡--火车站", u"教堂经市政厅到埃申",
                                           u"巴尔采斯--鲁格尔"}));

    // The last row deleted: the row above it is selected.
    Tap(9);
    EXPECT_EQ(Read().planSelected, 3);
    p = Tap(3);
    ASSERT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(Text(p.message), u"您确定要删除该行程吗?");
    p = TapAt(p.yesX, p.yesY);
    ASSERT_EQ(p.screen, kPlans);
    EXPECT_EQ(p.planCount, 3);
    EXPECT_EQ(p.planSelected, 2);
    EXPECT_EQ(p.listSelected, 2);
    EXPECT_EQ(StoredPlans().size(), 3u);

    // Kept over a restart.
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_TRUE(StartThroughStartUp());
    ASSERT_TRUE(Restart());
    OpenMenu();
    Tap(2);
    p = Tap(14);
    ASSERT_EQ(p.screen, kPlans);
    EXPECT_EQ(p.planCount, 3);
    EXPECT_EQ(Text(p.windowNames[0]), u"HOME");

    // All deleted.
    p = Tap(5);
    ASSERT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(Text(p.message), u"您确定要删除所有行程吗?");
    p = TapAt(p.yesX, p.yesY);
    EXPECT_EQ(p.screen, kPlans);
    EXPECT_EQ(p.listCount, 0);
    EXPECT_EQ(p.state[5], kDisabled);
    EXPECT_TRUE(StoredPlans().empty());
}

TEST_F(RouteScreensEndToEnd, TheCriterionScreenByItsRow) {
    ASSERT_TRUE(Start());
    Probe p = OpenRow(kCriterion, kMainMap, 0);
    ASSERT_EQ(p.screen, kCriterion);
    const uint32_t before = p.criterion;
    ASSERT_EQ(before, 1u);
    ExpectReferenceFrame("route-606", Frame());
    // Another row, then cancel: the request is as it was.
    Tap(3);
    p = Tap(11);
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.criterion, before);
    // Least toll by its label, then OK: the request takes it with its option word and the route
    // points follow.
    OpenRow(kCriterion, kMainMap, 0);
    Tap(9);
    p = Tap(10);
    EXPECT_EQ(p.screen, kPoints);
    EXPECT_EQ(p.criterion, 16u);
    EXPECT_EQ(p.tollFlag, 1u);
    EXPECT_EQ(p.editCriterionIndex, 2);
}

TEST_F(RouteScreensEndToEnd, OnAPortraitUnitTheScreensAreLaidOut) {
    namespace fs = std::filesystem;
    LayStartableCardOnTheMap(card_);
    Without3DSetUp(card_);
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
        if (e.path().filename() == "NaviConfig.dll") continue;
        fs::remove(to); // may be a hard link to the shared card's
        fs::copy_file(e.path(), to);
    }
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ConfigSetNumber(config.get(), "ScreenWidth", 480);
    ConfigSetNumber(config.get(), "ScreenHeight", 800);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    const auto castle = SamplePoint(0, 604), station = SamplePoint(0, 656);
    ASSERT_TRUE(paramkit::WriteSampleNaviParamsWithPoints(
        card_, {castle.x, castle.y, station.x, station.y}));
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    ASSERT_TRUE(Restart()) << Read().screen;
    OpenMenu();
    Probe p = Tap(2);
    ASSERT_EQ(p.screen, kPoints);
    ExpectReferenceFrame("route-634-portrait", Frame(480, 800), 480, 800);
    p = Tap(14);
    ASSERT_EQ(p.screen, kPlans);
    EXPECT_EQ(p.listCount, 3);
    ExpectReferenceFrame("route-635-portrait", Frame(480, 800), 480, 800);
    // The list's row under the first row control is the first plan.
    p = Tap(6);
    EXPECT_EQ(p.planSelected, 0);
}

} // namespace test_route_screens_e2e
