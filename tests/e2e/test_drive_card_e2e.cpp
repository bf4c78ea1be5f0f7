// The drive card through the real start-up: the sample card with the user's settings and an
// unfinished navigation (RouteTemp.pxd: the start on the entry link of a junction with a
// picture, a via point just past it, the destination past a speed camera, no route bytes). The
// start-up allocates the planner from its memory plan, the parameter files plan the navigation
// again from the saved points, and the stored route is the one the oracle confirms for those points
// and the user's criterion (tools/routecheck --confirm, the planner in route_probe on the same
// map). Once saved, the route comes back from its bytes at the next start.
#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/picture_drive.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"

#include "port/win_sound.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_drive_card_e2e {

// The panel's modes as the junction panel numbers them.
constexpr int32_t PANEL_FULL_PICTURE_MODE = 5;

class DriveCardEndToEnd : public HarnessCardTest {
protected:
    // The drive card: the sample card, its user's settings kept, and the kit's navigation; its
    // points (start, via point, destination) in points_ and p_. Why it cannot be laid (the test
    // skips), else empty.
    std::string LayDriveCard() { return ::LayDriveCard(card_, &points_, p_); }
    // The planner's state in the running program, read on its main thread.
    std::unique_ptr<NaviPlannerProbe> Planner() {
        auto probe = std::make_unique<NaviPlannerProbe>();
        auto fn = LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbePlanner");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        EXPECT_TRUE(fn != nullptr && HarnessOnMain([&] { return intptr_t(fn(probe.get())); }, &ok));
        EXPECT_EQ(ok, 1);
        return probe;
    }
    // The route files' save (SaveParams with the route bit, on the main thread, as the route
    // commands make it after a plan) writes the planned route's bytes into RouteTemp.pxd, the
    // planner's saved route; after the program has closed, the next start restores that route from
    // them, record for record, and does not plan again: the saved car position, where a new plan
    // would begin, is moved away in between.
    void ExpectRestoredFromSavedBytes(const NaviPlannerProbe* planned) {
        ASSERT_EQ(planned->present, 1);
        ASSERT_GT(planned->recordCount, 10);
        auto save =
            LoadedEntry<int32_t (*)(uint32_t)>(NaviProbedLibraryPath(), "NaviProbeSaveParams");
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(save(4)); }));
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        ExpectSavedBytesRestored(planned);
    }
    std::vector<char> RouteTempFile() const {
        std::ifstream in(card_ + "/NaviParamsFile/RouteTemp.pxd", std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    // After the program has closed: RouteTemp.pxd holds the planned route's bytes, and the next
    // start restores the route from them (see above).
    void ExpectSavedBytesRestored(const NaviPlannerProbe* planned) {
        const std::string path = card_ + "/NaviParamsFile/RouteTemp.pxd";
        std::vector<char> file = RouteTempFile();
        ASSERT_GT(file.size(), 252u);
        uint32_t length = 0;
        std::memcpy(&length, file.data() + 248, 4);
        const uint32_t sections = uint32_t(planned->sections);
        uint32_t expected = 16 + 72 * sections + 4 * sections + 24 * uint32_t(planned->recordCount);
        EXPECT_EQ(length, expected);
        // The saved car position (a re-plan's start) moves to the destination.
        std::memcpy(file.data() + 24, &p_[4], 4);
        std::memcpy(file.data() + 28, &p_[5], 4);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(file.data(), std::streamsize(file.size()));
        }

        ASSERT_TRUE(StartThroughStartUp());
        const auto restored = Planner();
        EXPECT_EQ(restored->present, 1);
        EXPECT_EQ(restored->sections, planned->sections);
        EXPECT_EQ(restored->criterion, planned->criterion);
        ASSERT_EQ(restored->recordCount, planned->recordCount);
        for (int32_t i = 0; i < planned->recordCount; ++i)
            EXPECT_EQ(std::memcmp(&restored->records[i], &planned->records[i],
                                  sizeof planned->records[i]),
                      0)
                << "record " << i;
    }
    std::string points_;
    int32_t p_[6] = {};
};

TEST_F(DriveCardEndToEnd, StartUpPlansTheNavigationAsTheOracleConfirmsAndRestoresItsBytes) {
    const std::string skip = LayDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    const std::string& sample = SampleCardTemplate();
    const std::string& points = points_;
    const int32_t* p = p_;
    int rc = 0;
    ASSERT_TRUE(StartThroughStartUp());
    const auto probe = Planner();
    const NaviPlannerProbe& planner = *probe;
    // The memory plan's planner record, bound to the store, in the card's memory class (7 MiB of
    // map memory: a fifth of it, 1.4 MiB, is memory class 0), its arena given back.
    EXPECT_EQ(planner.boundToStore, 1);
    EXPECT_GT(planner.plannerBytes, 0);
    EXPECT_EQ(planner.mapBytes, 7u << 20);
    EXPECT_EQ(planner.mode, 0);
    EXPECT_EQ(planner.endpointLimit, 32);
    EXPECT_EQ(planner.arenaHeld, 0);
    // The navigation: two legs through the via point; the waypoint table holds the saved points.
    EXPECT_EQ(planner.present, 1);
    EXPECT_EQ(planner.sections, 2);
    EXPECT_EQ(planner.startX, p[0]);
    EXPECT_EQ(planner.startY, p[1]);
    ASSERT_EQ(planner.pointCount, 2);
    EXPECT_EQ(planner.pointXY[0], p[2]);
    EXPECT_EQ(planner.pointXY[3], p[5]);
    EXPECT_EQ(planner.waypointCriterion, planner.criterion);

    // The oracle plans the same points under the same criterion and confirms that route.
    const std::string confirm = OracleCommand("tools/routecheck/routecheck.py") + " '" + sample +
                                "' " + NaviBinaryDir() +
                                "/tools/routeprobe/route_probe --confirm " +
                                std::to_string(planner.criterion) + " " + points;
    const std::string report = RunCommand(confirm, &rc);
    EXPECT_EQ(rc, 0) << report;
    std::vector<std::string> expected;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("rec ", 0) == 0) expected.push_back(line);
    std::vector<std::string> stored;
    for (int32_t i = 0; i < planner.recordCount; ++i) {
        const NaviPlannerRecord& r = planner.records[i];
        char b[96];
        std::snprintf(b, sizeof b, "rec %u %u %u %u %d %d", r.cell, r.link, r.direction, r.level,
                      r.x, r.y);
        stored.push_back(b);
    }
    EXPECT_GT(stored.size(), 10u);
    EXPECT_EQ(stored, expected);

    // Guidance restarted on that route: the car is not on it yet, so the ring begins at the
    // route's start foot; the pictured junction, the via point, the turns after them and the
    // destination are listed as far as the look-ahead reaches, and the screens' copy answers.
    NaviGuidanceProbe guidance{};
    auto gfn =
        LoadedEntry<int32_t (*)(NaviGuidanceProbe*)>(NaviProbedLibraryPath(), "NaviProbeGuidance");
    ASSERT_NE(gfn, nullptr);
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(gfn(&guidance)); }, &ok));
    ASSERT_EQ(ok, 1);
    EXPECT_GT(guidance.ringCount, 1);
    EXPECT_EQ(guidance.firstSection, 0);
    EXPECT_EQ(guidance.sectionStartX, guidance.routeStartX);
    EXPECT_EQ(guidance.sectionStartY, guidance.routeStartY);
    EXPECT_EQ(int32_t(guidance.firstLength), guidance.routeFirstMetres);
    EXPECT_EQ(guidance.firstCell, planner.records[0].cell);
    ASSERT_GE(guidance.listed, 2);
    EXPECT_EQ(guidance.answered[0], 0);
    // The pictured junction first, named by the keys the kit gave it: its cell, its item (the
    // entry link's sign value) and the id of one of its exits.
    EXPECT_EQ(guidance.type[0], 8u);
    EXPECT_EQ(guidance.subtype[0], 1u);
    EXPECT_GE(guidance.pictureSteps[0], 1);
    std::ifstream in(sample + ".junctions.json");
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    bool keyed = false;
    for (size_t at = json.find("{\"junction\":"); at != std::string::npos;
         at = json.find("{\"junction\":", at + 1)) {
        auto field = [&](const char* name) {
            return uint32_t(std::atoll(json.c_str() +
                                       json.find(std::string("\"") + name + "\":", at) +
                                       std::strlen(name) + 3));
        };
        // The exits' ids: their stretches' traffic codes.
        const size_t ids = json.find("\"exitIds\":[", at) + 11;
        const std::string list = json.substr(ids, json.find(']', ids) - ids);
        bool listed = false;
        for (size_t p = 0; p < list.size(); p = list.find(',', p) + 1) {
            listed |= uint32_t(std::atoll(list.c_str() + p)) == guidance.picture[0][2];
            if (list.find(',', p) == std::string::npos) break;
        }
        keyed |= field("cell") == guidance.picture[0][0] &&
                 field("item") == guidance.picture[0][1] && listed;
    }
    EXPECT_TRUE(keyed) << guidance.picture[0][0] << " " << guidance.picture[0][1] << " "
                       << guidance.picture[0][2];
    // The via point just past it, where the planner's foot of it falls (a unit's rounding).
    EXPECT_EQ(guidance.type[1], 7u);
    EXPECT_EQ(guidance.subtype[1], 1u);
    EXPECT_NEAR(guidance.x[1], p[2], 2);
    EXPECT_NEAR(guidance.y[1], p[3], 2);
    EXPECT_GT(guidance.distance[1], guidance.distance[0]);
    // Then the junctions the route turns at and the destination, as far as the table and the
    // look-ahead reach.
    bool destination = false;
    for (int32_t i = 2; i < guidance.listed && i < 3; ++i) {
        EXPECT_EQ(guidance.answered[i], 0);
        EXPECT_GE(guidance.distance[i], guidance.distance[i - 1]);
        if (guidance.type[i] == 7) {
            EXPECT_EQ(guidance.subtype[i], 0u);
            EXPECT_EQ(guidance.distance[i], int32_t(guidance.remainingDistance));
            destination = true;
        }
    }
    if (!destination) {
        EXPECT_TRUE(guidance.listed == 3 || guidance.remainingDistance > 3000u);
    }
    ExpectRestoredFromSavedBytes(probe.get());
}

// With the unit's setting that puts saves off while a sound plays, the route saved while a
// prompt plays is written when the window closes (no heartbeat comes after that to write it):
// the next start restores it from its bytes. It used to be lost with the program.
TEST_F(DriveCardEndToEnd, ARouteSavePutOffWhileASoundPlaysIsWrittenWhenTheWindowCloses) {
    const std::string skip = LayDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ConfigWriter config;
    ConfigWriterSample800x480(&config);
    ASSERT_EQ(ConfigSetNumber(&config, "DeferSaveToHost", 1), CFGKIT_OK);
    ASSERT_EQ(ConfigWriteFile(&config, (card_ + "/NaviResFile/NaviConfig.dll").c_str()), CFGKIT_OK);
    ASSERT_TRUE(StartThroughStartUp());
    const auto planned = Planner();
    ASSERT_EQ(planned->present, 1);
    const std::vector<char> before = RouteTempFile();
    // A clip that plays until it is stopped: 8 kHz, 8-bit mono, a tenth of a second looped.
    std::vector<uint8_t> wave(44 + 800, 0x80);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wave[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    std::memcpy(wave.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
    put32(4, uint32_t(wave.size() - 8));
    put32(16, 16);
    put32(20, 1 | 1u << 16); // PCM, one channel
    put32(24, 8000);
    put32(28, 8000);
    put32(32, 1 | 8u << 16); // one byte a frame, 8 bits
    std::memcpy(wave.data() + 36, "data", 4);
    put32(40, 800);
    auto save = LoadedEntry<int32_t (*)(uint32_t)>(NaviProbedLibraryPath(), "NaviProbeSaveParams");
    ASSERT_NE(save, nullptr);
    intptr_t saved = -99;
    ASSERT_TRUE(HarnessOnMain(
        [&] {
            win::PlaySoundW(reinterpret_cast<const char16_t*>(wave.data()), nullptr,
                            win::SND_MEMORY | win::SND_ASYNC | win::SND_LOOP);
            return intptr_t(save(4));
        },
        &saved));
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(port::SoundIsPlaying());
    EXPECT_EQ(RouteTempFile(), before) << "written while the sound played";
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
    win::PlaySoundW(nullptr, nullptr, 0);
    ExpectSavedBytesRestored(planned.get());
}

// The drive card's replayed drive (tests/e2e/picture_drive.h). Once the car follows the route the
// junction view is the picture: the thread decodes the kit's JPEG and the panel shows it across
// the screen; once the junction is passed, the picture goes.
TEST_F(DriveCardEndToEnd, TheReplayedDriveShowsTheJunctionPictureUntilItIsPassed) {
    const std::string skip = LayDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    gpskit::DriveSpec spec;
    ASSERT_TRUE(WritePictureDrive(card_, &spec));
    ASSERT_TRUE(StartThroughStartUp());
    HarnessTap(400, 240); // past the start-up notice to the main map
    auto fn = LoadedEntry<int32_t (*)(NaviJunctionPanelProbe*)>(NaviProbedLibraryPath(),
                                                                "NaviProbeJunctionPanel");
    ASSERT_NE(fn, nullptr);
    std::vector<NaviJunctionPanelProbe> seen;
    for (int s = 0; s < spec.seconds + 5 && HarnessRunning(); ++s) {
        HarnessAdvance(1000);
        NaviJunctionPanelProbe p{};
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        ASSERT_EQ(ok, 1);
        seen.push_back(p);
    }
    std::string trace;
    for (const NaviJunctionPanelProbe& p : seen)
        trace += std::to_string(p.routeState) + "/" + std::to_string(p.viewMode) + "/" +
                 std::to_string(p.panelMode) + "/" + std::to_string(p.pictureState) + "/" +
                 std::to_string(p.nextType) + "." + std::to_string(p.nextSubtype) + "@" +
                 std::to_string(p.nextDistance) + " ";
    // The picture while the junction is ahead: decoded on the thread, across the screen.
    size_t shown = seen.size();
    for (size_t i = 0; i < seen.size() && shown == seen.size(); ++i)
        if (seen[i].viewMode == 4 && seen[i].panelMode == PANEL_FULL_PICTURE_MODE &&
            seen[i].pictureState == 2 && seen[i].decodedWidth == 800 &&
            seen[i].decodedHeight == 480)
            shown = i;
    ASSERT_LT(shown, seen.size()) << trace;
    EXPECT_EQ(seen[shown].routeState, 1u) << trace;
    EXPECT_EQ(seen[shown].nextType, 8u) << trace;
    EXPECT_EQ(seen[shown].nextSubtype, 1u) << trace;
    // Passed: no picture any more by the drive's end.
    const NaviJunctionPanelProbe& last = seen.back();
    EXPECT_NE(last.viewMode, 4) << trace;
    EXPECT_NE(last.panelMode, PANEL_FULL_PICTURE_MODE) << trace;
    EXPECT_FALSE(last.nextType == 8 && last.nextSubtype == 1) << trace;
}

TEST_F(DriveCardEndToEnd, WithoutRouteGuidanceListsNothing) {
    // The sample card as it is: no navigation to restore.
    LayCardCopy(SampleCardTemplate(), card_, true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartThroughStartUp());
    NaviGuidanceProbe guidance{};
    auto gfn =
        LoadedEntry<int32_t (*)(NaviGuidanceProbe*)>(NaviProbedLibraryPath(), "NaviProbeGuidance");
    ASSERT_NE(gfn, nullptr);
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(gfn(&guidance)); }, &ok));
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(guidance.ringCount, 0);
    EXPECT_EQ(guidance.listed, 0);
    EXPECT_EQ(guidance.remainingDistance, 0u);
}

} // namespace test_drive_card_e2e
