// The point-on-map screens through the real start-up on the sample card, every tap and key as
// the port delivers it: a POI typed on the name search shows on 573, navigate here plans from
// the car to it and opens the alternatives, start, via and avoid ask before replacing, a point
// moved on the map is named from the map, the panel folds after 10 s of the virtual clock and a
// tap on the folded map only unfolds it; 571 opens from a pen held on the main map; the chooser
// 577 writes the route points' working copy; the partner's dealers show on the detailed map.
#include "hmi/shaped_button_shape.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/sample_pois.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_point_map_e2e {

constexpr unsigned kSearchKey = 123, kEnter = 13, kRight = 39;

using sample_pois::AloneByInitials;
using sample_pois::Poi;
using sample_pois::ReadPois;

using Probe = NaviPointMapProbe;

class PointMapEndToEnd : public HarnessCardTest {
protected:
    bool Start() {
        LayStartableCardOnTheMap(card_);
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        if (!StartThroughStartUp()) return false;
        if (Screen() == 632) {
            HarnessTap(400, 240);
            HarnessAdvance(200);
        }
        return Screen() == 568;
    }
    // The sample card on the map of a portrait unit (the portrait skin).
    bool StartPortrait() {
        namespace fs = std::filesystem;
        LayStartableCardOnTheMap(card_);
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
            const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
            if (e.path().filename() == "NaviConfig.dll") continue;
            fs::remove(to);
            fs::copy_file(e.path(), to);
        }
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "ScreenWidth", 480);
        ConfigSetNumber(config.get(), "ScreenHeight", 800);
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
            CFGKIT_OK)
            return false;
        HarnessOptions options;
        options.card = card_;
        options.width = 480;
        options.height = 800;
        if (HarnessStart(options) != kHostOk) return false;
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        if (Screen() == 632) {
            HarnessTap(240, 400);
            HarnessAdvance(200);
        }
        return Screen() == 568;
    }
    static int32_t Screen() {
        auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
        intptr_t r = -1;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &r);
        return int32_t(r);
    }
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbePointMap");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static NaviSearchScreensProbe Search() {
        NaviSearchScreensProbe p{};
        auto fn = LoadedEntry<int32_t (*)(NaviSearchScreensProbe*)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeSearchScreens");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        return p;
    }
    static int32_t Act(int32_t action, int32_t a, int32_t b, int32_t c) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(
            NaviProbedLibraryPath(), "NaviProbePointMapAction");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, a, b, c)); }, &ok);
        return int32_t(ok);
    }
    static void TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture(element, index, r));
        HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        HarnessAdvance(100);
    }
    // The control's own rectangle tapped (press and release in it).
    static void TapControl(int32_t i) {
        const Probe p = Read();
        ASSERT_LT(i, p.ownCount);
        HarnessTap((p.control[i][0] + p.control[i][2]) / 2,
                   (p.control[i][1] + p.control[i][3]) / 2);
        HarnessAdvance(100);
    }
    // The search key, the letter keyboard, the letters, the only row: 573 from the main map.
    const Poi* OpenFoundPoi() {
        pois_ = ReadPois();
        std::string letters;
        const Poi* poi = AloneByInitials(pois_, &letters);
        if (poi == nullptr) return nullptr;
        HarnessKey(kSearchKey);
        HarnessAdvance(100);
        if (Search().inputMethod != 0) {
            TapSkin("SKIN_INPUT_FRAME", 6 * 4);
            TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4);
        }
        for (char c : letters)
            TapSkin("SKIN_LETTER_KEYS", (c - 'A') * 4);
        const auto start = std::chrono::steady_clock::now();
        NaviSearchScreensProbe s = Search();
        for (int t = 0; s.listCount == 0 && s.screen == 615; t += 100) {
            if (t > 5000 && std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
                break;
            HarnessAdvance(100);
            s = Search();
        }
        if (s.listCount != 1) return nullptr;
        HarnessTap((s.listRow[0][0] + s.listRow[0][2]) / 2,
                   (s.listRow[0][1] + s.listRow[0][3]) / 2);
        HarnessAdvance(200);
        return poi;
    }
    // A tap on open map, away from every button of the sample skin.
    static void TapMap() {
        HarnessTap(400, 200);
        HarnessAdvance(100);
    }
    std::vector<Poi> pois_;
};

std::u16string Text(const char16_t* t) {
    return std::u16string(t);
}

TEST_F(PointMapEndToEnd, AFoundPoiShowsOn573AndNavigateHerePlansToIt) {
    ASSERT_TRUE(Start());
    const Poi* poi = OpenFoundPoi();
    if (pois_.empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_NE(poi, nullptr);
    Probe p = Read();
    ASSERT_EQ(p.screen, 573);
    EXPECT_EQ(p.opener, 615u);
    EXPECT_EQ(p.moved, 0);
    EXPECT_EQ(p.panelHidden, 0);
    EXPECT_EQ(p.centreX, poi->x);
    EXPECT_EQ(p.centreY, poi->y);
    EXPECT_EQ(Text(p.item), poi->name.substr(0, 19)) << "named by the search result";
    EXPECT_EQ(p.controlState[9], 3) << "a list of one: previous greyed";
    EXPECT_EQ(p.controlState[10], 3) << "and next";
    EXPECT_EQ(p.controlEnabled[11], 0) << "no route: no via button";
    EXPECT_EQ(p.controlEnabled[12], 0) << "nor avoid";

    TapControl(5); // navigate here
    HarnessAdvance(500);
    p = Read();
    EXPECT_EQ(p.screen, 578) << "the alternatives";
    EXPECT_EQ(p.destination.x, poi->x);
    EXPECT_EQ(p.destination.y, poi->y);
    EXPECT_EQ(p.destination.valid, 1u);
    EXPECT_EQ(Text(p.destination.name), poi->name.substr(0, 19));
}

TEST_F(PointMapEndToEnd, StartAsksBeforeReplanningToTheDestination) {
    ASSERT_TRUE(Start());
    const Poi* poi = OpenFoundPoi();
    if (pois_.empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_NE(poi, nullptr);
    TapControl(5);
    HarnessAdvance(500);
    ASSERT_EQ(Read().screen, 578);
    TapSkin("SKIN_ROUTE_ALTERNATIVES", 12); // the first alternative: the route is taken
    HarnessAdvance(500);
    ASSERT_EQ(Read().routePresent, 1);
    // Back on a point with a route: another POI of the card, well away from the destination.
    const Poi* other = nullptr;
    for (const Poi& q : pois_)
        if (std::abs(q.x - poi->x) + std::abs(q.y - poi->y) > 20000 &&
            std::abs(q.x - poi->x) + std::abs(q.y - poi->y) < 80000)
            other = &q;
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Act(3, other->x, other->y, 0), 1);
    ASSERT_EQ(Act(0, 573, 615, 0), 1);
    HarnessAdvance(200);
    Probe p = Read();
    ASSERT_EQ(p.screen, 573);
    EXPECT_NE(p.pointRouteState, 2) << "a route exists";
    EXPECT_EQ(p.controlEnabled[11], 1) << "via is offered with a route";
    TapControl(6); // set as start: a destination exists
    p = Read();
    ASSERT_EQ(p.screen, 613);
    EXPECT_EQ(Text(p.messageText), u"当前存在目的地,您是否要重新计算路径?");
    HarnessKey(27);
    HarnessAdvance(200);
    if (Read().screen == 613) TapSkin("SKIN_MSGBOX_NO", 0);
    EXPECT_NE(Read().screen, 613) << "no keeps the start";
}

// With a route, via on 573 plans through the shown point and the route keeps it; a second via
// asks before it replaces the first, and yes plans through the new one.
TEST_F(PointMapEndToEnd, ViaOn573PlansThroughThePointAndAsksBeforeReplacingIt) {
    ASSERT_TRUE(Start());
    const Poi* poi = OpenFoundPoi();
    if (pois_.empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_NE(poi, nullptr);
    TapControl(5);
    HarnessAdvance(500);
    ASSERT_EQ(Read().screen, 578);
    TapSkin("SKIN_ROUTE_ALTERNATIVES", 12);
    HarnessAdvance(500);
    ASSERT_EQ(Read().routePresent, 1);
    // Two other POIs of the card, apart from the destination and from each other.
    auto apart = [](const Poi& a, const Poi& b) {
        const int32_t d = std::abs(a.x - b.x) + std::abs(a.y - b.y);
        return d > 20000 && d < 80000;
    };
    const Poi* first = nullptr;
    const Poi* second = nullptr;
    for (const Poi& q : pois_) {
        if (first == nullptr && apart(q, *poi)) {
            first = &q;
        } else if (first != nullptr && second == nullptr && apart(q, *poi) && apart(q, *first)) {
            second = &q;
        }
    }
    ASSERT_NE(second, nullptr);
    auto chooseAlternative = [&] {
        if (Read().screen == 578) {
            TapSkin("SKIN_ROUTE_ALTERNATIVES", 12);
            HarnessAdvance(500);
        }
    };

    ASSERT_EQ(Act(3, first->x, first->y, 0), 1);
    ASSERT_EQ(Act(0, 573, 615, 0), 1);
    HarnessAdvance(200);
    Probe p = Read();
    ASSERT_EQ(p.screen, 573);
    ASSERT_EQ(p.controlEnabled[11], 1) << "via is offered with a route";
    TapControl(11);
    HarnessAdvance(500);
    p = Read();
    EXPECT_TRUE(p.screen == 578 || p.screen == 579) << p.screen;
    EXPECT_EQ(p.via.valid, 1u);
    EXPECT_EQ(p.via.x, first->x);
    EXPECT_EQ(p.via.y, first->y);
    EXPECT_EQ(p.viaCount, 1);
    chooseAlternative();
    p = Read();
    EXPECT_EQ(p.routePresent, 1);
    EXPECT_EQ(p.via.valid, 1u) << "the chosen route keeps its via point";
    EXPECT_EQ(p.via.x, first->x);
    EXPECT_EQ(p.destination.x, poi->x);

    ASSERT_EQ(Act(3, second->x, second->y, 0), 1);
    ASSERT_EQ(Act(0, 573, 615, 0), 1);
    HarnessAdvance(200);
    TapControl(11);
    p = Read();
    ASSERT_EQ(p.screen, 613);
    EXPECT_EQ(Text(p.messageText), u"当前存在经由地,您是否要重新计算路径?");
    TapSkin("SKIN_MSGBOX_YES", 0);
    HarnessAdvance(500);
    chooseAlternative();
    p = Read();
    EXPECT_EQ(p.routePresent, 1);
    EXPECT_EQ(p.via.valid, 1u);
    EXPECT_EQ(p.via.x, second->x) << "the new via point replaces the first";
    EXPECT_EQ(p.viaCount, 1);
    EXPECT_EQ(p.destination.x, poi->x);
}

TEST_F(PointMapEndToEnd, AMovedPointIsNamedFromTheMapAndThePanelFolds) {
    ASSERT_TRUE(Start());
    const Poi* poi = OpenFoundPoi();
    if (pois_.empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_NE(poi, nullptr);
    ASSERT_EQ(Read().screen, 573);
    // Ten seconds without input fold the panel once.
    HarnessAdvance(9500);
    EXPECT_EQ(Read().panelHidden, 0);
    HarnessAdvance(700);
    Probe p = Read();
    EXPECT_EQ(p.panelHidden, 1);
    for (int32_t c : {1, 2, 8, 9, 10})
        EXPECT_EQ(p.controlEnabled[c], 0) << c;
    EXPECT_EQ(p.controlEnabled[5], 1) << "navigate here stays";
    // A tap on the folded map only unfolds: the point stays, it is not moved.
    TapMap();
    p = Read();
    EXPECT_EQ(p.panelHidden, 0);
    EXPECT_EQ(p.moved, 0);
    EXPECT_EQ(p.centreX, poi->x);
    EXPECT_EQ(Text(p.item), poi->name.substr(0, 19));
    // A press with the panel shown moves the point away from its item, even a short one.
    TapMap();
    p = Read();
    EXPECT_EQ(p.moved, 1);
    EXPECT_FALSE(Text(p.item).empty());
    EXPECT_LE(Text(p.item).size(), 19u);
    EXPECT_NE(p.centreX, poi->x) << "the tap centred the map on the pen";
    // A timer left by another screen does nothing here: the main map's fold timer is not ours.
    HarnessKey(kEnter); // focus the default control (back)
    p = Read();
    EXPECT_EQ(p.focus, 2);
    HarnessKey(kRight);
    EXPECT_EQ(Read().screen, 573);
}

TEST_F(PointMapEndToEnd, APenHeldOnTheMainMapOpens571AtTheCar) {
    ASSERT_TRUE(Start());
    HarnessPen(1, 400, 200);
    HarnessAdvance(400);
    HarnessPen(2, 400, 200);
    HarnessAdvance(200);
    Probe p = Read();
    ASSERT_EQ(p.screen, 571);
    EXPECT_EQ(p.opener, 568u);
    EXPECT_EQ(p.controlEnabled[0], 0) << "never laid out";
    EXPECT_EQ(p.controlEnabled[1], 0);
    TapControl(12); // main map
    EXPECT_EQ(Read().screen, 568);
}

TEST_F(PointMapEndToEnd, TheChooserSetsTheRoutePointsWorkingCopy) {
    ASSERT_TRUE(Start());
    struct Case {
        int32_t field;
        bool via, avoid;
    } cases[] = {{3, false, false}, {5, true, false}, {7, false, true}, {9, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The route points screen (634) started the search for its field; the hit
        // opens 577 with a long name.
        ASSERT_EQ(Act(1, 634, c.field, 0), 1);
        ASSERT_EQ(Act(3, 419390702, 169808653, 30), 1);
        ASSERT_EQ(Act(0, 577, 615, 0), 1);
        Probe p = Read();
        ASSERT_EQ(p.screen, 577);
        TapControl(1); // confirm
        p = Read();
        EXPECT_EQ(p.screen, 634);
        const NaviPointMapProbe::Point& set = c.field == 3   ? p.editStart
                                              : c.field == 5 ? p.editVia
                                              : c.field == 7 ? p.editAvoid
                                                             : p.editDestination;
        EXPECT_EQ(set.x, 419390702);
        EXPECT_EQ(set.valid, 1u);
        EXPECT_EQ(Text(set.name), u"PROBEabcdefghijklmn") << "19 characters";
        if (c.via) {
            EXPECT_EQ(p.editViaCount, 1);
        }
        if (c.avoid) {
            EXPECT_EQ(p.editAvoidCount, 1);
        }
    }
}

TEST_F(PointMapEndToEnd, ThePartnersDealersShowOnTheDetailedMap) {
    ASSERT_TRUE(Start());
    Probe p = Read();
    EXPECT_GE(p.pluginIndex, 0) << "the province of the map position is in the file";
    EXPECT_GE(p.pluginLoaded, 10) << "the sample card's partner network";
}

// Reference frames of the screens on the sample skin at a dealer of the sample card
// (NAVI_UPDATE_FRAMES=1 writes them again; look at each one that changed).
TEST_F(PointMapEndToEnd, FramesOfTheScreens) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* name;
        int32_t screen, from, param;
    } cases[] = {
        {"point-571", 571, 647, 0}, {"point-572", 572, 615, 0}, {"point-573", 573, 615, 0},
        {"point-574", 574, 626, 0}, {"point-575", 575, 594, 0}, {"point-576", 576, 636, 0},
        {"point-577", 577, 615, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Act(3, 419390702, 169808653, 0), 1);
        ASSERT_EQ(Act(0, c.screen, c.from, c.param), 1);
        HarnessAdvance(300);
        ASSERT_EQ(Read().screen, c.screen);
        int w = 0, h = 0;
        ExpectReferenceFrame(c.name, HarnessFrame(&w, &h));
    }
    // 573 folded, then at night (the night key).
    ASSERT_EQ(Act(3, 419390702, 169808653, 0), 1);
    ASSERT_EQ(Act(0, 573, 615, 0), 1);
    HarnessAdvance(10200);
    ASSERT_EQ(Read().panelHidden, 1);
    int w = 0, h = 0;
    ExpectReferenceFrame("point-573-folded", HarnessFrame(&w, &h));
}

// 573 at night (the night key on the map before), shown and folded; 573 and 577 on a portrait
// unit (NAVI_UPDATE_FRAMES=1 writes them again; look at each one that changed).
TEST_F(PointMapEndToEnd, FramesAtNightAndOnAPortraitUnit) {
    constexpr unsigned kNight = 122; // F11
    ASSERT_TRUE(Start());
    HarnessKey(kNight);
    HarnessAdvance(200);
    ASSERT_EQ(Act(3, 419390702, 169808653, 0), 1);
    ASSERT_EQ(Act(0, 573, 615, 0), 1);
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, 573);
    int w = 0, h = 0;
    ExpectReferenceFrame("point-573-night", HarnessFrame(&w, &h));
    HarnessAdvance(10200);
    ASSERT_EQ(Read().panelHidden, 1);
    ExpectReferenceFrame("point-573-folded-night", HarnessFrame(&w, &h));
    ASSERT_TRUE(HarnessStop(nullptr));

    ASSERT_TRUE(StartPortrait());
    for (int32_t screen : {573, 577}) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(Act(3, 419390702, 169808653, 0), 1);
        ASSERT_EQ(Act(0, screen, 615, 0), 1);
        HarnessAdvance(300);
        const Probe p = Read();
        ASSERT_EQ(p.screen, screen);
        for (int32_t i = 0; i < p.ownCount && i < 15; ++i) {
            if (p.controlEnabled[i] == 0) continue;
            EXPECT_GE(p.control[i][0], 0) << i;
            EXPECT_LE(p.control[i][2], 479) << i;
            EXPECT_LE(p.control[i][3], 799) << i;
        }
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        ASSERT_EQ(w, 480);
        ASSERT_EQ(h, 800);
        ExpectReferenceFrame("point-" + std::to_string(screen) + "-portrait", frame, 480, 800);
    }
    ASSERT_TRUE(HarnessStop(nullptr));
}

// Two rectangles (left, top, right, bottom, inclusive) that share a pixel.
bool Meet(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// The 3D point view of 573 (a POI found by its initials), 575 (as the address book opens it)
// and 571 (the arrow key on the main map: the car's road), on both units: the shaped map button
// stands at its 3D place, clear of the road-name bar (drawn at x 160 in its first width) and of
// every other control the screen paints; each of its six zones carries a mark; a tap on a wing
// opens the rotation screen.
TEST_F(PointMapEndToEnd, TheShapedButtonKeepsOffTheRoadNameBarInThe3DView) {
    constexpr unsigned kDown = 40, kMapKey = 114;
    for (const bool portrait : {false, true}) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        ASSERT_TRUE(portrait ? StartPortrait() : Start());
        int32_t place[4] = {}, first[4] = {};
        ASSERT_TRUE(ProbeSkinPicture("SKIN_MAP_3D_PLACES", 1, place));
        ASSERT_TRUE(ProbeSkinPicture("SKIN_ROAD_NAME_BAR", 0, first));
        const int32_t shaped[4] = {place[0], place[1], place[0] + place[2] - 1,
                                   place[1] + place[3] - 1};
        const int32_t barRect[4] = {160, first[1], 160 + first[2] - 1, first[1] + first[3] - 1};
        EXPECT_FALSE(Meet(shaped, barRect));
        auto barFn = LoadedEntry<int32_t (*)(NaviRoadNameBarProbe*)>(NaviProbedLibraryPath(),
                                                                     "NaviProbeRoadNameBar");
        ASSERT_NE(barFn, nullptr);

        for (const int32_t screen : {573, 575, 571}) {
            SCOPED_TRACE(screen);
            if (screen == 573) {
                if (OpenFoundPoi() == nullptr) GTEST_SKIP() << "no POI alone by its initials";
            } else if (screen == 575) {
                ASSERT_EQ(Act(0, 575, 594, 0), 1);
            } else {
                HarnessKey(kMapKey); // F3: back to the map
                HarnessAdvance(300);
                ASSERT_EQ(Screen(), 568);
                HarnessKey(kDown);
            }
            HarnessAdvance(300);
            ASSERT_EQ(Read().screen, screen);
            const NaviControlsProbe shown = ProbeControls();
            int32_t button = -1;
            for (int32_t i = 0; i < shown.count; ++i)
                if (std::equal(shown.rect[i], shown.rect[i] + 4, shaped)) button = i;
            ASSERT_GE(button, 0) << "the shaped button at its 3D place";
            for (int32_t i = 0; i < shown.count; ++i) {
                if (i != button) {
                    EXPECT_FALSE(Meet(shown.rect[i], shaped))
                        << "control " << shown.index[i] << " under the shaped button";
                }
            }
            EXPECT_LE(shaped[2], portrait ? 479 : 799);
            EXPECT_LE(shaped[3], portrait ? 799 : 479);
            NaviRoadNameBarProbe bar{};
            intptr_t ok = 0;
            HarnessOnMain([&] { return intptr_t(barFn(&bar)); }, &ok);
            if (screen == 571) {
                ASSERT_NE(bar.name[0], 0) << "571 at the car names its road";
            }
            if (bar.name[0] != 0) {
                EXPECT_EQ(bar.rect[0], 160);
                EXPECT_EQ(bar.rect[1], first[1]);
                EXPECT_EQ(bar.rect[2], first[2]);
                EXPECT_EQ(bar.rect[3], first[3]);
            }
            // Every zone of the mask carries a mark: white pixels of the picture inside it.
            int w = 0, h = 0;
            const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
            int32_t marked[7] = {};
            for (int32_t y = 0; y < SHAPED_BUTTON_HEIGHT; ++y)
                for (int32_t x = 0; x < SHAPED_BUTTON_WIDTH; ++x) {
                    const int32_t zone = ShapedButtonZoneAt(x + 0.5f, y + 0.5f);
                    const size_t at = size_t(shaped[1] + y) * size_t(w) + size_t(shaped[0] + x);
                    if (zone > 0 && frame[at] == 0xFFFF) ++marked[zone];
                }
            for (int32_t zone = 1; zone <= 6; ++zone)
                EXPECT_GE(marked[zone], 40) << "zone " << zone << " has its mark";
        }
        // The left wing opens the rotation screen.
        HarnessTap(shaped[0] + 31, shaped[1] + 62);
        HarnessAdvance(300);
        EXPECT_EQ(Screen(), 580);
        ASSERT_TRUE(HarnessStop(nullptr));
    }
}

} // namespace test_point_map_e2e
