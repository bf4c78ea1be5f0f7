// The main map and the route simulation as a driver sees them, through the real start-up: the
// map's names, north up and heading up, by either way of naming (the label engine's, or the
// names the feature passes place), stay off the controls the screen paints, the car mark and
// the clock, frame after frame of the sample card's drive (the screens reach no bird's-eye view
// until the 3D set-up is built; the placed names drawn there take the same test); and on the
// simulated drive of the drive card, the road-name bar keeps clear of the junction panel's
// distance, bar and name, and on a portrait unit the car and the bar keep clear of the panel.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/near_roads.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test_main_map_view_e2e {

constexpr unsigned kViewModeKey = 115; // F4: the next view mode
constexpr int32_t kPanelFullPicture = 5;

bool Meets(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

int32_t Screen() {
    auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
    intptr_t id = -1;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &id);
    return int32_t(id);
}

template <class Probe>
Probe Read(const char* entry) {
    Probe p{};
    auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), entry);
    EXPECT_NE(fn, nullptr) << entry;
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
    EXPECT_EQ(ok, 1) << entry;
    return p;
}

// The sample card's drive, its map named by the label engine (the sample configuration) or by
// the feature passes' placed names.
class NamesOffTheControls : public HarnessCardTest, public ::testing::WithParamInterface<bool> {
protected:
    // Seconds of the drive, every name shown checked after each; the names checked.
    int32_t Drive(int seconds, int32_t wantedViewMode) {
        int32_t checked = 0;
        for (int s = 0; s < seconds && HarnessRunning(); ++s) {
            HarnessAdvance(1000);
            const auto shown =
                std::make_unique<NaviNamesShown>(Read<NaviNamesShown>("NaviProbeNamesShown"));
            if (shown->viewMode != wantedViewMode) continue;
            for (int32_t n = 0; n < shown->nameCount; ++n) {
                const int32_t* name = shown->name[n];
                if (name[2] < 0 || name[3] < 0 || name[0] >= 800 || name[1] >= 480) continue;
                ++checked;
                for (int32_t c = 0; c < shown->controlCount; ++c)
                    EXPECT_FALSE(Meets(name, shown->control[c]))
                        << "second " << s << ": a name (" << shown->nameKind[n] << ") at "
                        << name[0] << "," << name[1] << " under the control at "
                        << shown->control[c][0] << "," << shown->control[c][1];
                if (shown->clock[2] > 0) {
                    EXPECT_FALSE(Meets(name, shown->clock))
                        << "second " << s << ": a name (" << shown->nameKind[n] << ") at "
                        << name[0] << "," << name[1] << " on the clock";
                }
                if (shown->markShown != 0) {
                    EXPECT_FALSE(Meets(name, shown->mark))
                        << "second " << s << ": a name (" << shown->nameKind[n] << ") at "
                        << name[0] << "," << name[1] << " on the car at " << shown->mark[0] << ","
                        << shown->mark[1];
                }
            }
        }
        return checked;
    }
};

TEST_P(NamesOffTheControls, NorthUpAndHeadingUp) {
    LayStartableCard(card_);
    Without3DSetUp(card_); // north-up and heading-up views, as the name tells
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "LabelEngineNames", GetParam() ? 1 : 0);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    ASSERT_TRUE(StartThroughStartUp());
    HarnessTap(400, 240); // past the start-up notice
    auto watch = LoadedEntry<int32_t (*)(int32_t)>(NaviProbedLibraryPath(), "NaviProbeWatchNames");
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(watch(1)); }));
    EXPECT_GE(Drive(60, 0), 100) << "names in the north-up view";
    HarnessKey(kViewModeKey); // heading up
    EXPECT_GE(Drive(40, 1), 50) << "names in the turned view";
    HarnessOnMain([&] { return intptr_t(watch(0)); });
}

INSTANTIATE_TEST_SUITE_P(LabelEngine, NamesOffTheControls, ::testing::Bool());

// The route simulation opened by the launcher's --simulate on the drive card: the road-name bar
// names the road the simulated car is on, as the extract alone has it (no GPS fix: the bar asks
// the drawn map), and while the junction panel is up the bar lies beside a panel narrower than
// the screen and off the distance, distance bar and name of one across it.
class SimulationBar : public HarnessCardTest {};

TEST_F(SimulationBar, TheBarNamesTheCarsRoadAndKeepsClearOfTheJunctionPanel) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    HarnessOptions options;
    options.card = card_;
    options.simulate = true;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    HarnessTap(400, 240); // past the start-up notice; the question keeps the route
    std::array<std::array<int32_t, 4>, 3> wide{};
    auto place = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                          "NaviProbeSkinPicture");
    ASSERT_NE(place, nullptr);
    const int32_t indexes[3] = {0, 3, 6}; // the wide layout's distance, bar and name
    for (int i = 0; i < 3; ++i) {
        intptr_t ok = 0;
        HarnessOnMain(
            [&] { return intptr_t(place("SKIN_JUNCTION_PLACES", indexes[i], wide[i].data())); },
            &ok);
        ASSERT_EQ(ok, 1);
        wide[i] = {wide[i][0], wide[i][1], wide[i][0] + wide[i][2] - 1,
                   wide[i][1] + wide[i][3] - 1};
    }
    int panels = 0, fullPictures = 0;
    std::vector<std::pair<int32_t, int32_t>> asked;
    std::vector<std::u16string> named;
    for (int step = 0; step < 1200 && HarnessRunning(); ++step) {
        HarnessAdvance(100);
        if (Screen() != 570) continue;
        if (step % 10 == 0) {
            const auto bar = std::make_unique<NaviRoadNameBarProbe>(
                Read<NaviRoadNameBarProbe>("NaviProbeRoadNameBar"));
            const std::u16string name = BarRoadName(bar->name);
            if (!name.empty()) {
                asked.push_back({bar->queryX, bar->queryY});
                named.push_back(name);
            }
        }
        const NaviJunctionPanelProbe panel = Read<NaviJunctionPanelProbe>("NaviProbeJunctionPanel");
        if (panel.panelDrawn == 0 || panel.sidePanelWidth <= 0) continue;
        const auto bar = std::make_unique<NaviRoadNameBarProbe>(
            Read<NaviRoadNameBarProbe>("NaviProbeRoadNameBar"));
        if (bar->name[0] == 0 || bar->rect[2] <= 0) continue;
        const int32_t r[4] = {bar->rect[0], bar->rect[1], bar->rect[0] + bar->rect[2] - 1,
                              bar->rect[1] + bar->rect[3] - 1};
        ++panels;
        if (panel.sidePanelWidth < 800) {
            EXPECT_GE(r[0], panel.sidePanelWidth)
                << "step " << step << ": the bar over a panel " << panel.sidePanelWidth
                << " wide (mode " << panel.panelMode << ")";
        } else {
            fullPictures += panel.panelMode == kPanelFullPicture;
            for (const auto& box : wide)
                EXPECT_FALSE(Meets(r, box.data()))
                    << "step " << step << ": the bar over the panel's box at " << box[0] << ","
                    << box[1];
        }
    }
    EXPECT_GE(panels, 10) << "the simulated drive showed no junction panel";
    EXPECT_GE(fullPictures, 1) << "the simulated drive showed no junction picture";
    ASSERT_GE(asked.size(), 40u);
    const std::vector<NearRoads> near = NearestRoadsInTheExtract(asked, card_);
    ASSERT_EQ(near.size(), asked.size()) << "nearroad.py";
    for (size_t i = 0; i < near.size(); ++i)
        EXPECT_TRUE(NamesTheRoadThere(named[i], near[i]))
            << "second " << i << " at " << asked[i].first << "," << asked[i].second
            << ": the bar names another road (" << near[i].firstMetres << " m to the nearest, "
            << near[i].secondMetres << " m to the next)";
}

// The simulated drive on a portrait unit: a junction panel takes the upper half and its box the
// foot of the screen; the car stands in the map below the picture, clear of it, and the road-name
// bar keeps off the box. The car stood at the picture's lower edge, half under it, and the bar
// lay over the box's top.
TEST_F(SimulationBar, OnAPortraitUnitTheCarAndTheBarKeepClearOfThePanel) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile"))
        fs::copy_file(e.path(), card_ + "/NaviResFile/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing);
    ASSERT_EQ(std::system(
                  (NaviBinaryDir() + "/tools/cfgkit/make_config '" + card_ + "' --edit --portrait")
                      .c_str()),
              0);
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    options.simulate = true;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    HarnessTap(240, 400); // past the start-up notice; the question keeps the route
    std::array<std::array<int32_t, 4>, 2> boxes{};
    auto place = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                          "NaviProbeSkinPicture");
    ASSERT_NE(place, nullptr);
    const int32_t backgrounds[2] = {4, 6}; // the box's backgrounds, narrow and wide
    for (int i = 0; i < 2; ++i) {
        intptr_t ok = 0;
        HarnessOnMain(
            [&] {
                return intptr_t(place("SKIN_JUNCTION_OVERLAY", backgrounds[i], boxes[i].data()));
            },
            &ok);
        ASSERT_EQ(ok, 1);
        boxes[i] = {boxes[i][0], boxes[i][1], boxes[i][0] + boxes[i][2] - 1,
                    boxes[i][1] + boxes[i][3] - 1};
    }
    int panels = 0;
    for (int step = 0; step < 1200 && HarnessRunning(); ++step) {
        HarnessAdvance(100);
        const NaviJunctionPanelProbe panel = Read<NaviJunctionPanelProbe>("NaviProbeJunctionPanel");
        if (Screen() != 570) continue;
        if (panel.panelDrawn == 0) continue;
        ++panels;
        const auto shown =
            std::make_unique<NaviNamesShown>(Read<NaviNamesShown>("NaviProbeNamesShown"));
        EXPECT_EQ(shown->markShown, 1) << "step " << step;
        EXPECT_GE(shown->mark[1], 400) << "step " << step << ": the car under the picture";
        EXPECT_LE(shown->mark[3], 799) << "step " << step;
        for (const auto& box : boxes)
            EXPECT_FALSE(Meets(shown->mark, box.data()))
                << "step " << step << ": the car under the panel's box";
        const auto bar = std::make_unique<NaviRoadNameBarProbe>(
            Read<NaviRoadNameBarProbe>("NaviProbeRoadNameBar"));
        if (bar->name[0] == 0 || bar->rect[2] <= 0) continue;
        const int32_t r[4] = {bar->rect[0], bar->rect[1], bar->rect[0] + bar->rect[2] - 1,
                              bar->rect[1] + bar->rect[3] - 1};
        for (const auto& box : boxes)
            EXPECT_FALSE(Meets(r, box.data()))
                << "step " << step << ": the bar at " << r[0] << "," << r[1]
                << " over the panel's box at " << box[0] << "," << box[1];
    }
    EXPECT_GE(panels, 10) << "the simulated drive showed no junction panel";
}

} // namespace test_main_map_view_e2e
