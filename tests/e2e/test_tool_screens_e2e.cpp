// The tools menu (584) and the screens behind it through the real start-up on the sample card,
// every tap as the port delivers it: the menu from the map's button and the tools key, its
// forward buttons, help without
// its file, leaving with No, Yes and a customer library that answers for itself; the track list
// (596) switching recording and showing a chosen track after back; the around-POI list (592)
// from the map's around-POI results and planning to a place; the display settings (590, 591);
// the nearby menu (585) and options (587); the engineering screen (586) from its typed code, its
// options reaching the customer stand-in, and the hot spot's screenshots as Pillow reads them.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/portrait_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/screen_keys.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_tool_screens_e2e {

using Probe = NaviToolScreensProbe;

constexpr int32_t kMainMap = 568, kTools = 584, kMessageBox = 613, kNameSearch = 615;
constexpr int32_t kTracks = 596, kAbout = 597, kAroundList = 592, kDisplay = 590;
constexpr int32_t kCategory = 591, kNearbyMenu = 585, kNearbyOptions = 587, kEngineering = 586;
constexpr int32_t kAroundSearch = 624;
constexpr int32_t kDisabled = 3;
constexpr unsigned kSearchKey = 123, kMenuKey = 113, kEnter = 13, kEsc = 27;
constexpr int kToolsButtonX = 211, kToolsButtonY = 448; // the main map's tools button

class ToolScreensEndToEnd : public HarnessCardTest {
protected:
    bool withoutHelp_ = false;
    bool Start(const std::function<void(ConfigWriter*)>& configure = nullptr) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (withoutHelp_) std::filesystem::remove(card_ + "/NaviResFile/NaviHelp.dll");
        if (configure) {
            auto config = std::make_unique<ConfigWriter>();
            ConfigWriterSample800x480(config.get());
            ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
            configure(config.get());
            if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK)
                return false;
        }
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0) || !StartThroughStartUp()) return false;
        if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0);
        return Read().screen == kMainMap;
    }
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeToolScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static void Act(int32_t action, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(
            NaviProbedLibraryPath(), "NaviProbeToolAction");
        ASSERT_NE(fn, nullptr);
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(fn(action, a, b, c)); }, &ok);
        EXPECT_EQ(ok, 1);
    }
    static Probe TapAt(int32_t x, int32_t y, uint32_t ms = 200) {
        HarnessTap(x, y);
        HarnessAdvance(ms);
        return Read();
    }
    static Probe Tap(int32_t index) {
        const Probe p = Read();
        return TapAt(p.centreX[index], p.centreY[index]);
    }
    static Probe Key(unsigned vk) {
        HarnessKey(vk);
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
    static Probe OpenTools() { return TapAt(kToolsButtonX, kToolsButtonY, 500); }
    // The customer stand-in's entries on the card.
    template <class Fn>
    Fn Standin(const char* name) {
        return LoadedEntry<Fn>(card_ + "/naviSCH.DLL", name);
    }
    std::vector<uint32_t> Commands() {
        auto fn = Standin<int32_t (*)(uint32_t*, int32_t)>("CusStandin_Commands");
        EXPECT_NE(fn, nullptr);
        if (fn == nullptr) return {};
        std::vector<uint32_t> pairs(64);
        const int32_t n = fn(pairs.data(), 32);
        pairs.resize(size_t(std::min(n, 32)) * 2);
        return pairs;
    }
};

TEST_F(ToolScreensEndToEnd, MenuFromTheMapAndItsForwardButtons) {
    withoutHelp_ = true; // the unit without its help file
    ASSERT_TRUE(Start());
    Probe p = OpenTools();
    ASSERT_EQ(p.screen, kTools);
    // Help is off without its file; the sample card has neither service: demonstrations show.
    EXPECT_EQ(p.state[8], kDisabled);
    EXPECT_EQ(p.servicesOffered, 0);
    EXPECT_EQ(p.enabled[7], 1);
    EXPECT_EQ(p.enabled[10], 0);
    // A disabled help does nothing.
    EXPECT_EQ(Tap(8).screen, kTools);
    // The forward buttons reach their screens with the menu as caller: the address book, the
    // settings, the cameras and the demonstrations go back to the menu, the others leave by their
    // map button.
    enum Way { kBackToMenu, kByMap };
    const struct {
        int32_t control, screen;
        Way way;
    } forward[] = {{2, 593, kBackToMenu}, {4, 598, kBackToMenu}, {5, 595, kBackToMenu},
                   {7, 649, kBackToMenu}, {6, 634, kByMap},      {3, kTracks, kByMap}};
    for (const auto& f : forward) {
        p = Tap(f.control);
        ASSERT_EQ(p.screen, f.screen) << f.control;
        if (f.way == kBackToMenu) {
            ASSERT_EQ(Tap(0).screen, kTools) << f.control;
            continue;
        }
        ASSERT_EQ(Tap(1).screen, kMainMap) << f.control;
        ASSERT_EQ(OpenTools().screen, kTools) << f.control;
    }
    // Back returns to the map (the opener), the tools key opens it again.
    EXPECT_EQ(Tap(0).screen, kMainMap);
    EXPECT_EQ(Key(kMenuKey).screen, kTools);
    // Enter without a focus focuses back without running it; Esc clears the focus.
    Key(kEsc);
    EXPECT_EQ(Key(kEnter).screen, kTools);
    EXPECT_EQ(Key(kEnter).screen, kMainMap);
    // The about screen stands in the table: its back returns to the caller.
    p = OpenRow(kAbout, kTools, 0);
    ASSERT_EQ(p.screen, kAbout);
    EXPECT_EQ(p.state[0], kDisabled) << "the picture takes no tap";
    // The service line carries the number the card's configuration gives.
    std::u16string number;
    for (const char* c = KIT_SERVICE_PHONE; *c != 0; ++c)
        number.push_back(char16_t(*c));
    EXPECT_EQ(std::u16string(p.servicePhoneLine), u"客服电话: " + number);
    EXPECT_EQ(Tap(1).screen, kTools);
}

TEST_F(ToolScreensEndToEnd, LeavingAsksUnlessTheLibraryAnswers) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(OpenTools().screen, kTools);
    Probe p = Tap(9);
    ASSERT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(std::u16string(p.message), u"您确定要关闭系统吗?");
    EXPECT_EQ(std::u16string(p.messageTitle), u"提示");
    EXPECT_EQ(p.messageOwner, -1);
    p = TapAt(p.noX, p.noY);
    EXPECT_EQ(p.screen, kTools);
    // The library that wants the map instead.
    auto answer = Standin<void (*)(int32_t)>("CusStandin_SetExitAnswer");
    ASSERT_NE(answer, nullptr);
    answer(1);
    EXPECT_EQ(Tap(9).screen, kMainMap);
    answer(0);
    ASSERT_EQ(OpenTools().screen, kTools);
    p = Tap(9);
    ASSERT_EQ(p.screen, kMessageBox);
    HarnessTap(p.yesX, p.yesY);
    for (int i = 0; i < 50 && HarnessRunning(); ++i)
        HarnessAdvance(100);
    EXPECT_FALSE(HarnessRunning()) << "Yes ends the program";
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
}

TEST_F(ToolScreensEndToEnd, TrackListRecordsAndShowsAChosenTrack) {
    ASSERT_TRUE(Start());
    for (int32_t i = 0; i < 3; ++i)
        Act(2, i, 5 + i, 3600);
    ASSERT_EQ(OpenTools().screen, kTools);
    Probe p = Tap(3);
    ASSERT_EQ(p.screen, kTracks);
    EXPECT_EQ(p.listCount, 3);
    // Nothing chosen: the track's buttons are off, delete all is on.
    for (int32_t c : {3, 4, 5, 6})
        EXPECT_EQ(p.state[c], kDisabled) << c;
    EXPECT_NE(p.state[7], kDisabled);
    // Recording on, then off again.
    const int32_t before = p.trackRecording;
    p = Tap(2);
    EXPECT_EQ(p.trackRecording, before == 1 ? 0 : 1);
    p = Tap(2);
    EXPECT_EQ(p.trackRecording, before);
    // A row chosen, then back: the track is shown on the map and the history saved.
    const std::filesystem::path file = card_ + "/NaviParamsFile/HisTrackParams.pxd";
    const auto written = std::filesystem::exists(file) ? std::filesystem::last_write_time(file)
                                                       : std::filesystem::file_time_type{};
    p = TapAt((p.listRow[1][0] + p.listRow[1][2]) / 2, (p.listRow[1][1] + p.listRow[1][3]) / 2);
    EXPECT_EQ(p.trackSelection, 1);
    EXPECT_NE(p.state[3], kDisabled);
    p = Tap(0);
    EXPECT_EQ(p.screen, kTools);
    EXPECT_EQ(p.shownFlag, 1);
    EXPECT_EQ(p.shownPoints, 6);
    EXPECT_EQ(p.shownTrackIndex, 1);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GE(std::filesystem::last_write_time(file), written);
    // The kit reads the saved history back: the three tracks, the chosen one marked shown.
    {
        std::ifstream in(file, std::ios::binary);
        const paramkit::Bytes bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
        paramkit::KitTracks saved;
        ASSERT_TRUE(paramkit::ReadTracksFile(bytes, &saved));
        ASSERT_EQ(saved.tracks.size(), 3u);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(saved.tracks[size_t(i)].shown, i == 1 ? 1 : 0) << i;
            EXPECT_EQ(saved.tracks[size_t(i)].points.size(), size_t(5 + i)) << i;
        }
        EXPECT_EQ(saved.tracks[1].name, u"未命名01");
        EXPECT_EQ(saved.current.shown, uint16_t(p.trackRecording));
    }
    // Delete the chosen track with Yes: two are left and the selection stays in the list.
    p = Tap(3);
    p = TapAt((p.listRow[1][0] + p.listRow[1][2]) / 2, (p.listRow[1][1] + p.listRow[1][3]) / 2);
    p = Tap(6);
    ASSERT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(std::u16string(p.message), u"您确定要删除该轨迹吗?");
    p = TapAt(p.yesX, p.yesY);
    EXPECT_EQ(p.screen, kTracks);
    EXPECT_EQ(p.trackCount, 2);
    EXPECT_EQ(p.listCount, 2);
    EXPECT_EQ(std::u16string(p.trackNames[1]), u"未命名02");
}

// A track of the sample user's (recorded along the sample drive) chosen and shown: the browse
// map draws the line from the car to where the track ends, in the scheme's target-line colour
// (tests/e2e/frames/map-569-track.png).
TEST_F(ToolScreensEndToEnd, TheShownTrackGetsALineFromTheCarToItsEnd) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(OpenTools().screen, kTools);
    Probe p = Tap(3);
    ASSERT_EQ(p.screen, kTracks);
    ASSERT_GE(p.listCount, 1) << "the sample user's tracks";
    p = TapAt((p.listRow[0][0] + p.listRow[0][2]) / 2, (p.listRow[0][1] + p.listRow[0][3]) / 2);
    ASSERT_EQ(p.trackSelection, 0);
    p = Tap(3); // show
    ASSERT_EQ(p.screen, 569);
    ASSERT_EQ(p.shownFlag, 1);
    int w = 0, h = 0;
    const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
    ASSERT_EQ(w, 800);
    ExpectReferenceFrame("map-569-track", frame);
    // The line's own pixels along the segment from the car towards the track's end (which may
    // lie off the screen), where the segment crosses the map clear of the car mark, the buttons
    // at the sides and the bar at the bottom.
    ASSERT_GE(p.carScreenX, 0);
    ASSERT_NE(p.shownEndScreenX, -1);
    const double dx = p.shownEndScreenX - p.carScreenX, dy = p.shownEndScreenY - p.carScreenY;
    const double length = std::hypot(dx, dy);
    ASSERT_GT(length, 60.0) << "the track ends away from the car";
    int32_t along = 0, samples = 0;
    for (double d = 30; d <= length; d += 8) {
        const int x = int(std::lround(p.carScreenX + d / length * dx)),
                  y = int(std::lround(p.carScreenY + d / length * dy));
        if (x < 90 || x > 710 || y < 5 || y > 375) continue;
        ++samples;
        bool found = false;
        for (int oy = -2; oy <= 2 && !found; ++oy)
            for (int ox = -2; ox <= 2 && !found; ++ox)
                found = frame[size_t((y + oy) * w + x + ox)] == p.targetLine565;
        along += found ? 1 : 0;
    }
    ASSERT_GE(samples, 10);
    EXPECT_GE(along, samples - 1) << "the line follows the segment to the track's end";
}

TEST_F(ToolScreensEndToEnd, AroundPoiListPlansToTheChosenPlace) {
    ASSERT_TRUE(Start());
    Act(0, 7);
    Probe p = Read();
    const int32_t total = int32_t(p.aroundCount[0] + p.aroundCount[1] + p.aroundCount[2]);
    if (total == 0) GTEST_SKIP() << "no place of the three categories near the sample car";
    int32_t category = p.aroundCount[0] > 0 ? 0 : p.aroundCount[1] > 0 ? 1 : 2;
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_LE(p.aroundCount[k], 30u);
    p = OpenRow(kAroundList, kMainMap, category);
    ASSERT_EQ(p.screen, kAroundList);
    EXPECT_EQ(p.listCount, int32_t(p.aroundCount[category]));
    // Back returns to the opener; a category switched off lists nothing.
    EXPECT_EQ(Tap(0).screen, kMainMap);
    Act(0, 7 & ~(1 << category));
    p = OpenRow(kAroundList, kMainMap, category);
    EXPECT_EQ(p.listCount, 0);
    Act(0, 7);
    p = OpenRow(kAroundList, kMainMap, category);
    p = TapAt((p.listRow[0][0] + p.listRow[0][2]) / 2, (p.listRow[0][1] + p.listRow[0][3]) / 2,
              3000);
    for (int i = 0; i < 50 && Read().screen != kMainMap; ++i)
        HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.destinationValid, 1);
    EXPECT_EQ(p.startX, p.carX);
    EXPECT_EQ(p.startY, p.carY);
}

// The card's POIs (kind, x, y) from the kit's list beside the sample card.
struct CardPoi {
    uint32_t kind;
    int32_t x, y;
};
std::vector<CardPoi> ReadPois() {
    std::vector<CardPoi> out;
    std::ifstream list(SampleCardTemplate() + ".pois.tsv");
    for (std::string line; std::getline(list, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() >= 3)
            out.push_back({uint32_t(std::stoul(c[0])), std::stoi(c[1]), std::stoi(c[2])});
    }
    return out;
}

double Metres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double m = 0;
    GeographicLib::Geodesic::WGS84().Inverse(y0 / 3600000.0, x0 / 3600000.0, y1 / 3600000.0,
                                             x1 / 3600000.0, m);
    return m;
}

TEST_F(ToolScreensEndToEnd, AroundPoiResultsAreTheNearestThirtyOfEachCategory) {
    const std::vector<CardPoi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no POI list";
    ASSERT_TRUE(Start());
    Act(0, 7);
    const Probe p = Read();
    constexpr double kSlack = 5; // metres: the engine's distance against the geodesic
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::vector<double> near; // the category's POIs within the radius, by the geodesic
        for (const CardPoi& c : pois)
            if (c.kind == p.aroundCategory[k]) near.push_back(Metres(p.carX, p.carY, c.x, c.y));
        std::sort(near.begin(), near.end());
        const auto within = [&](double m) {
            return int32_t(std::upper_bound(near.begin(), near.end(), m) - near.begin());
        };
        const int32_t n = int32_t(p.aroundCount[k]);
        EXPECT_GE(n, std::min(30, within(p.aroundRadius - kSlack)));
        EXPECT_LE(n, std::min(30, within(p.aroundRadius + kSlack)));
        double farthest = 0;
        for (int32_t r = 0; r < n; ++r) {
            const double m = Metres(p.carX, p.carY, p.aroundX[k][r], p.aroundY[k][r]);
            EXPECT_LE(m, p.aroundRadius + kSlack) << r;
            farthest = std::max(farthest, m);
        }
        // None nearer than the farthest kept was left out.
        EXPECT_LE(within(farthest - kSlack), n);
    }
}

// With the display switched on, the map draws each found place's symbol for ten seconds, then
// draws itself afresh without them.
TEST_F(ToolScreensEndToEnd, TheMapShowsTheAroundPlacesForTenSeconds) {
    ASSERT_TRUE(Start());
    Act(0, 7);
    Act(4, 1);
    Probe p = OpenRow(kMainMap, kTools, 0);
    ASSERT_EQ(p.screen, kMainMap);
    ASSERT_EQ(p.aroundShown, 1);
    int w = 0, h = 0;
    const std::vector<uint16_t> shown = HarnessFrame(&w, &h);
    for (int i = 0; i < 60; ++i)
        HarnessAdvance(200);
    const std::vector<uint16_t> later = HarnessFrame(&w, &h);
    p = Read();
    // Each place on the view: the pixels at its point change once the symbols are gone.
    int32_t onView = 0, changed = 0;
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t r = 0; r < int32_t(std::min(p.aroundCount[k], 30u)); ++r) {
            const int32_t x = p.aroundScreenX[k][r], y = p.aroundScreenY[k][r];
            if (x < 8 || y < 60 || x >= w - 8 || y >= h - 60) continue;
            ++onView;
            int32_t differ = 0;
            for (int32_t dy = -3; dy <= 3; ++dy)
                for (int32_t dx = -3; dx <= 3; ++dx) {
                    const size_t at = size_t(y + dy) * size_t(w) + size_t(x + dx);
                    differ += shown[at] != later[at] ? 1 : 0;
                }
            changed += differ > 0 ? 1 : 0;
        }
    if (onView == 0) GTEST_SKIP() << "no around place on the sample car's view";
    EXPECT_GE(changed * 2, onView) << "most places' symbols were drawn, then removed";
}

TEST_F(ToolScreensEndToEnd, DisplaySettingsSaveOnlyOnRequest) {
    ASSERT_TRUE(Start());
    Probe p = OpenRow(kDisplay, kMainMap, 0);
    ASSERT_EQ(p.screen, kDisplay);
    EXPECT_EQ(p.editRadiusIndex, 2);
    // Slot 1 off, the radius up, then back: the settings keep theirs.
    p = Tap(2);
    EXPECT_EQ(p.editEnabled[0], 0);
    p = Tap(13);
    EXPECT_EQ(p.editRadiusIndex, 3);
    EXPECT_EQ(Tap(0).screen, kMainMap);
    p = Read();
    EXPECT_EQ(p.aroundEnabled[0], 1);
    EXPECT_EQ(p.aroundRadius, 2000u);
    // The radius down to its end disables the smaller button.
    p = OpenRow(kDisplay, kMainMap, 0);
    p = Tap(11);
    p = Tap(11);
    EXPECT_EQ(p.editRadiusIndex, 0);
    EXPECT_EQ(p.state[11], kDisabled);
    // Slot 2's category through 591: a group, back to the groups, a group, a kind.
    p = Tap(9);
    ASSERT_EQ(p.screen, kCategory);
    EXPECT_EQ(p.categoryLevel, 0);
    EXPECT_EQ(p.listCount, 13);
    p = TapAt((p.listRow[1][0] + p.listRow[1][2]) / 2, (p.listRow[1][1] + p.listRow[1][3]) / 2);
    EXPECT_EQ(p.categoryLevel, 1);
    p = Tap(0);
    EXPECT_EQ(p.categoryLevel, 0);
    EXPECT_EQ(p.screen, kCategory);
    p = TapAt((p.listRow[1][0] + p.listRow[1][2]) / 2, (p.listRow[1][1] + p.listRow[1][3]) / 2);
    p = TapAt((p.listRow[0][0] + p.listRow[0][2]) / 2, (p.listRow[0][1] + p.listRow[0][3]) / 2);
    ASSERT_EQ(p.screen, kDisplay);
    const uint32_t chosen = p.editCategory[1];
    EXPECT_NE(chosen, 1920u);
    // Save stores all of it at once.
    p = Tap(14);
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.aroundRadius, 500u);
    EXPECT_EQ(p.aroundCategory[1], chosen);
}

TEST_F(ToolScreensEndToEnd, NearbyMenuChoosesWhereTheSearchLooks) {
    ASSERT_TRUE(Start());
    Probe p = OpenRow(kNearbyMenu, kMainMap, 0);
    ASSERT_EQ(p.screen, kNearbyMenu);
    EXPECT_EQ(p.nearbyFromMap, 1);
    EXPECT_EQ(p.state[3], kDisabled) << "no route";
    // The menu switched off, then near the car: saved, and the around search opens.
    p = Tap(5);
    EXPECT_EQ(p.showNearbyMenu, 0);
    p = Tap(4);
    EXPECT_EQ(p.screen, kAroundSearch);
    EXPECT_EQ(p.nearbyOrigin, 0);
    // From the around search the options return to it; Esc goes to the map.
    p = OpenRow(kNearbyOptions, kAroundSearch, 0);
    ASSERT_EQ(p.screen, kNearbyOptions);
    EXPECT_EQ(Tap(4).screen, kAroundSearch);
    OpenRow(kNearbyOptions, kAroundSearch, 0);
    EXPECT_EQ(Key(kEsc).screen, kMainMap);
    EXPECT_EQ(Key(kEsc).screen, kMainMap);
    // Opened from elsewhere, the near entry means the map cursor.
    p = OpenRow(kNearbyMenu, kTools, 0);
    EXPECT_EQ(p.nearbyFromMap, 0);
    EXPECT_EQ(Key(kEsc).screen, kMainMap);
}

TEST_F(ToolScreensEndToEnd, EngineeringCodeOptionsAndScreenshots) {
    ASSERT_TRUE(Start());
    // The built-in code on the symbol keyboard of the name search.
    HarnessKey(kSearchKey);
    HarnessAdvance(200);
    ASSERT_EQ(Read().screen, kNameSearch);
    TapSkin("SKIN_INPUT_FRAME", 6 * 4);
    TapSkin("SKIN_INPUT_METHOD_POPUP", 3 * 4);
    for (int32_t key : {23, 9, 3, 0, 22})
        TapSkin("SKIN_SYMBOL_KEYS", key * 4);
    HarnessAdvance(1000);
    Probe p = Read();
    ASSERT_EQ(p.screen, kEngineering);
    const int32_t log = p.gpsLogMode;
    // Rows: log mode one step, screenshots on, touch counting on; map applies nothing.
    auto row = [&](int32_t r) {
        const Probe q = Read();
        return TapAt((q.listRow[r][0] + q.listRow[r][2]) / 2,
                     (q.listRow[r][1] + q.listRow[r][3]) / 2);
    };
    row(2);
    row(4);
    row(5);
    EXPECT_EQ(Read().engineeringSelection[4], 1);
    EXPECT_EQ(Tap(1).screen, kMainMap);
    EXPECT_EQ(Read().screenshotSwitch, 0);
    // Again, and back applies: the stand-in receives the log mode.
    HarnessKey(kSearchKey);
    HarnessAdvance(200);
    TapSkin("SKIN_INPUT_FRAME", 6 * 4);
    TapSkin("SKIN_INPUT_METHOD_POPUP", 3 * 4);
    for (int32_t key : {23, 9, 3, 0, 22})
        TapSkin("SKIN_SYMBOL_KEYS", key * 4);
    HarnessAdvance(1000);
    ASSERT_EQ(Read().screen, kEngineering);
    row(2);
    row(4);
    row(5);
    p = Tap(0);
    EXPECT_EQ(p.screen, kNameSearch);
    EXPECT_EQ(p.screenshotSwitch, 1);
    EXPECT_EQ(p.touchCounting, 1);
    EXPECT_NE(p.gpsLogMode, log);
    const std::vector<uint32_t> sent = Commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], 0u);
    EXPECT_EQ(int32_t(sent[sent.size() - 1]), p.gpsLogMode);
    // The hot spot: (671, 101) writes 0.bmp, then 1.bmp, and the screen never sees the pen;
    // (670, 100) is outside.
    const std::string shot0 = card_ + "/0.bmp", shot1 = card_ + "/1.bmp";
    p = TapAt(671, 101);
    EXPECT_EQ(p.screen, kNameSearch);
    EXPECT_TRUE(std::filesystem::exists(shot0));
    TapAt(719, 149);
    EXPECT_TRUE(std::filesystem::exists(shot1));
    TapAt(670, 100);
    EXPECT_FALSE(std::filesystem::exists(card_ + "/2.bmp"));
    EXPECT_EQ(Read().screenshotCounter, 2);
    // The file is the frame as Pillow reads it: 800 x 480, the title bar's pixels.
    if (PythonHas("PIL")) {
        FILE* pipe = popen(("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                            "im = Image.open(sys.argv[1]); print(im.size[0], im.size[1], "
                            "im.mode)\" " +
                            shot0)
                               .c_str(),
                           "r");
        ASSERT_NE(pipe, nullptr);
        char line[64] = {};
        ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
        pclose(pipe);
        EXPECT_EQ(std::string(line), "800 480 RGB\n");
    }
    // The touch counters count from the moment they were switched on.
    p = Read();
    EXPECT_GT(p.touchDown, 0);
    EXPECT_GT(p.touchUp, 0);
}

// One key table over the screens, each opened from its caller's row. On 591 and 586 the arrow
// moves the focus into the list's rows; the pen on back takes it back, so Enter runs back.
TEST_F(ToolScreensEndToEnd, KeysOnTheScreens) {
    ASSERT_TRUE(Start());
    const screen_keys::Case cases[] = {
        {kTools, kMainMap, 0, true, -1, 0, kMainMap},
        {kAbout, kTools, 0, true, -1, 1, kTools},
        {kTracks, kTools, 0, true, -1, 0, kTools},
        {kAroundList, kMainMap, 0, true, -1, 0, kMainMap},
        {kDisplay, kMainMap, 0, true, -1, 0, kMainMap},
        {kCategory, kDisplay, 1, true, -1, 0, kDisplay},
        {kNearbyMenu, kMainMap, 0, false, kMainMap, 0, kMainMap},
        {kNearbyOptions, kAroundSearch, 0, false, kMainMap, 0, kAroundSearch},
        {kEngineering, kNameSearch, 0, false, kMainMap, 0, kNameSearch},
    };
    for (const screen_keys::Case& c : cases)
        screen_keys::Check(
            c, [](const screen_keys::Case& k) { return OpenRow(k.screen, k.from, k.param); },
            [] { return Read(); });
}

// The screens' reference frames at 800 x 480 (tests/e2e/frames/tools-*.png).
TEST_F(ToolScreensEndToEnd, ReferenceFrames) {
    ASSERT_TRUE(Start());
    auto frame = [] {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 480);
        return pixels;
    };
    for (int32_t i = 0; i < 3; ++i)
        Act(2, i, 5 + i, 3600);
    ASSERT_EQ(OpenTools().screen, kTools);
    ExpectReferenceFrame("tools-584", frame());
    Probe p = Tap(3);
    ASSERT_EQ(p.screen, kTracks);
    p = TapAt((p.listRow[1][0] + p.listRow[1][2]) / 2, (p.listRow[1][1] + p.listRow[1][3]) / 2);
    const bool recording = p.trackRecording == 1;
    ExpectReferenceFrame(recording ? "tools-596-recording" : "tools-596", frame());
    Tap(2);
    ExpectReferenceFrame(recording ? "tools-596" : "tools-596-recording", frame());
    ASSERT_EQ(OpenRow(kAbout, kTools, 0).screen, kAbout);
    ExpectReferenceFrame("tools-597", frame());
    Act(0, 7);
    p = Read();
    const int32_t category = p.aroundCount[0] > 0 ? 0 : p.aroundCount[1] > 0 ? 1 : 2;
    ASSERT_EQ(OpenRow(kAroundList, kMainMap, category).screen, kAroundList);
    ExpectReferenceFrame("tools-592", frame());
    ASSERT_EQ(OpenRow(kDisplay, kMainMap, 0).screen, kDisplay);
    Tap(2);
    ExpectReferenceFrame("tools-590", frame());
    ASSERT_EQ(Tap(8).screen, kCategory);
    ExpectReferenceFrame("tools-591", frame());
    ASSERT_EQ(OpenRow(kNearbyMenu, kMainMap, 0).screen, kNearbyMenu);
    ExpectReferenceFrame("tools-585", frame());
    ASSERT_EQ(OpenRow(kNearbyOptions, kAroundSearch, 0).screen, kNearbyOptions);
    ExpectReferenceFrame("tools-587", frame());
    p = OpenRow(kEngineering, kNameSearch, 0);
    ASSERT_EQ(p.screen, kEngineering);
    for (int32_t r : {4, 5}) {
        p = Read();
        TapAt((p.listRow[r][0] + p.listRow[r][2]) / 2, (p.listRow[r][1] + p.listRow[r][3]) / 2);
    }
    Tap(0);
    ASSERT_EQ(OpenRow(kEngineering, kNameSearch, 0).screen, kEngineering);
    ExpectReferenceFrame("tools-586", frame());
}

// A unit with a connected service: the menu lays out the services button and the
// demonstrations' button takes no tap (tests/e2e/frames/tools-584-services.png).
TEST_F(ToolScreensEndToEnd, WithAServiceTheMenuOffersItInPlaceOfTheDemonstrations) {
    ASSERT_TRUE(Start([](ConfigWriter* w) { ConfigSetKitTraffic(w); }));
    Probe p = OpenTools();
    ASSERT_EQ(p.screen, kTools);
    EXPECT_EQ(p.servicesOffered, 1);
    EXPECT_EQ(p.enabled[10], 1);
    EXPECT_EQ(p.enabled[7], 0);
    int w = 0, h = 0;
    ExpectReferenceFrame("tools-584-services", HarnessFrame(&w, &h));
    EXPECT_EQ(Tap(7).screen, kTools) << "no demonstrations beside the services";
    EXPECT_EQ(Tap(10).screen, 657);
}

// The menu and the track list on a portrait unit (tests/e2e/frames/tools-*-portrait.png).
TEST_F(ToolScreensEndToEnd, FramesOnAPortraitUnit) {
    LayStartableCardOnTheMap(card_);
    Without3DSetUp(card_);
    ASSERT_TRUE(TurnCardPortrait(card_));
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0));
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0);
    ASSERT_EQ(Read().screen, kMainMap);
    auto frame = [] {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 480);
        EXPECT_EQ(h, 800);
        return pixels;
    };
    for (int32_t i = 0; i < 3; ++i)
        Act(2, i, 5 + i, 3600);
    Probe p = OpenRow(kTools, kMainMap, 0);
    ASSERT_EQ(p.screen, kTools);
    ExpectReferenceFrame("tools-584-portrait", frame(), 480, 800);
    p = Tap(3);
    ASSERT_EQ(p.screen, kTracks);
    p = TapAt((p.listRow[1][0] + p.listRow[1][2]) / 2, (p.listRow[1][1] + p.listRow[1][3]) / 2);
    EXPECT_EQ(p.trackSelection, 1);
    ExpectReferenceFrame("tools-596-portrait", frame(), 480, 800);
}

} // namespace test_tool_screens_e2e
