// The demonstrations, the map information page and the service menu through the real start-up:
// the demonstration menu (649) from the tools menu, its routes (610) and 3D routes (650) planned
// on the demonstration card (the kit's road networks at the routes' places) and driven by the
// simulation (570), the rotation show's cities (651) and places (652..655) turning the map (580)
// and giving the view back, the map information page (623) from the name search's codes, and
// the service menu (657) by the services a card configures.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/portrait_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "port/win_display.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace test_demo_screens_e2e {

using Probe = NaviDemoScreensProbe;

constexpr int32_t kMainMap = 568, kSimulation = 570, kRotating = 580, kTools = 584;
constexpr int32_t kDemoRoutes = 610, kMessageBox = 613, kNameSearch = 615, kMapInfo = 623;
constexpr int32_t kDemoMenu = 649, kDemo3D = 650, kCities = 651, kBeijingPlaces = 652;
constexpr int32_t kServiceMenu = 657;
constexpr int32_t kDisabled = 3;
constexpr unsigned kSearchKey = 123, kEnter = 13, kEsc = 27;
constexpr int kToolsButtonX = 211, kToolsButtonY = 448; // the main map's tools button
constexpr int32_t kToolsDemo = 7, kToolsServices = 10;

struct DemoRoute {
    const char16_t* start;
    int32_t startX, startY;
    const char16_t* destination;
    int32_t destinationX, destinationY;
};
// The routes as the demonstrations name them (copied from the table the user sees in the
// demonstration's description, not from the code).
const DemoRoute k2D[5] = {
    {u"北四环中路", 419247694, 144190896, u"北辰桥", 419347718, 144192454},
    {u"延安路高架", 437578127, 112643734, u"富民路", 437552556, 112635396},
    {u"龙腾大道", 383732011, 106520248, u"袁茄路", 383765369, 106517300},
    {u"广园快速路", 408263895, 83591399, u"建新五金厂", 408294555, 83598813},
    {u"深南大道", 410458071, 81382380, u"月亮湾大道", 410407405, 81383654},
};
const DemoRoute k3D[4] = {
    {u"东三环北路", 419594578, 143953118, u"建国门外大街", 419548561, 143908269},
    {u"上海新天哈瓦那大酒店", 437751980, 112707305, u"陆家嘴东路", 437737412, 112695425},
    {u"体育西路", 408291690, 83520489, u"天河北路", 408312370, 83546061},
    {u"深南中路", 411102126, 81383993, u"和平路", 411149874, 81371405},
};

class DemoScreensEndToEnd : public HarnessCardTest {
protected:
    void TearDown() override {
        HarnessCardTest::TearDown();
        std::filesystem::remove_all(card_ + ".demo");
    }
    // The demonstration card: the sample card with the kit's demonstration map.
    bool LayDemoCard() {
        const std::string out = card_ + ".demo";
        const std::string command = "/usr/bin/python3 " + NaviSourceDir() +
                                    "/tools/demokit/make_demo_map.py " + NaviBinaryDir() +
                                    "/tools '" + out + "' > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        for (const char* file : {"NAVIMAP.PXD", "NAVIBG.PXD", "NAVIROAD.PXD", "NAVIPOI.PXD",
                                 "NAVICODE.PXD", "NAVIPIC.PXD"})
            std::filesystem::copy_file(out + "/map/" + file, card_ + "/" + file,
                                       std::filesystem::copy_options::overwrite_existing);
        return true;
    }
    // The sample card on the map; `portrait` makes it a 480 x 800 unit's (its skin and size).
    bool Start(bool demoCard, const std::function<void(ConfigWriter*)>& configure = nullptr,
               bool portrait = false) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (demoCard && !LayDemoCard()) return false;
        if (portrait && !TurnCardPortrait(card_)) return false;
        if (configure) {
            auto config = std::make_unique<ConfigWriter>();
            ConfigWriterSample800x480(config.get());
            ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
            if (portrait) {
                ConfigSetNumber(config.get(), "ScreenWidth", 480);
                ConfigSetNumber(config.get(), "ScreenHeight", 800);
            }
            configure(config.get());
            if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK)
                return false;
        }
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        if (portrait ? !StartPortraitHarness(card_) : !StartThroughStartUp()) return false;
        if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0);
        return Read().screen == kMainMap;
    }
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeDemoScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static intptr_t Act(int32_t action, int32_t a = 0, int32_t b = 0) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                      "NaviProbeDemoAction");
        EXPECT_NE(fn, nullptr);
        intptr_t r = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, a, b)); }, &r);
        return r;
    }
    static Probe TapAt(int32_t x, int32_t y, uint32_t ms = 200) {
        HarnessTap(x, y);
        HarnessAdvance(ms);
        return Read();
    }
    static Probe Tap(int32_t index, uint32_t ms = 200) {
        const Probe p = Read();
        return TapAt(p.centreX[index], p.centreY[index], ms);
    }
    static Probe Key(unsigned vk) {
        HarnessKey(vk);
        HarnessAdvance(200);
        return Read();
    }
    static void TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture(element, index, r));
        HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        HarnessAdvance(100);
    }
    // The tools menu from the map's button, then its demonstration button.
    static Probe OpenDemoMenu() {
        Probe p = TapAt(kToolsButtonX, kToolsButtonY, 500);
        EXPECT_EQ(p.screen, kTools);
        return Tap(kToolsDemo, 500);
    }
};

TEST_F(DemoScreensEndToEnd, TheMenuFromTheToolsMenuWithoutTheRenderLibrary) {
    ASSERT_TRUE(Start(false));
    Probe p = OpenDemoMenu();
    ASSERT_EQ(p.screen, kDemoMenu);
    EXPECT_EQ(p.demoFrom, kTools);
    EXPECT_EQ(p.demoFocus, 0);
    // Without the render library the 3D routes and the rotation show cannot be chosen.
    EXPECT_EQ(p.render3D, 0);
    EXPECT_EQ(p.state[4], kDisabled);
    EXPECT_EQ(p.state[5], kDisabled);
    EXPECT_EQ(Tap(4).screen, kDemoMenu);
    EXPECT_EQ(Tap(5).screen, kDemoMenu);
    // Back lays the tools menu out again; the demonstrations open once more from it.
    EXPECT_EQ(Tap(0, 500).screen, kTools);
    ASSERT_EQ(Tap(kToolsDemo, 500).screen, kDemoMenu);
    // The routes, and back to the menu that opened them.
    p = Tap(3, 500);
    ASSERT_EQ(p.screen, kDemoRoutes);
    EXPECT_EQ(p.demoFrom, kDemoMenu);
    EXPECT_EQ(p.demoFocus, 1);
    EXPECT_EQ(Tap(1, 500).screen, kDemoMenu);
    // Esc on the menu goes to the map.
    EXPECT_EQ(Key(kEsc).screen, kMainMap);
}

// One key table over the demonstration screens: Enter without a focus, Esc, and an arrow.
TEST_F(DemoScreensEndToEnd, KeysOnTheDemonstrationScreens) {
    ASSERT_TRUE(Start(false));
    Act(0, 1);
    ASSERT_EQ(OpenDemoMenu().screen, kDemoMenu);
    // 610: Esc clears the focus, Enter then focuses the picture (and runs nothing), an arrow
    // moves the focus.
    ASSERT_EQ(Tap(3, 500).screen, kDemoRoutes);
    Probe p = Key(kEsc);
    EXPECT_EQ(p.screen, kDemoRoutes);
    EXPECT_EQ(p.demoFocus, 0xFFFF);
    p = Key(kEnter);
    EXPECT_EQ(p.screen, kDemoRoutes);
    EXPECT_EQ(p.demoFocus, 0);
    ASSERT_EQ(Tap(1, 500).screen, kDemoMenu);
    // 651 and a city's places: Esc goes to the map from each.
    ASSERT_EQ(Tap(5, 500).screen, kCities);
    ASSERT_EQ(Tap(3, 500).screen, kBeijingPlaces);
    EXPECT_EQ(Key(kEsc).screen, kMainMap);
    // 650: Esc to the map too.
    ASSERT_EQ(OpenDemoMenu().screen, kDemoMenu);
    ASSERT_EQ(Tap(4, 500).screen, kDemo3D);
    EXPECT_EQ(Key(kEsc).screen, kMainMap);
}

// Every 2D route plans between its named places on the demonstration card and is driven from
// the screen that chose it; the 3D routes take the 3D view at scale level 3 (kept values noted)
// and layer profile 1, Shenzhen's pair for the last.
TEST_F(DemoScreensEndToEnd, EveryRoutePlansBetweenItsNamedPlacesOnTheDemonstrationCard) {
    ASSERT_TRUE(Start(true));
    ASSERT_EQ(OpenDemoMenu().screen, kDemoMenu);
    ASSERT_EQ(Tap(3, 500).screen, kDemoRoutes);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Probe p = Tap(3 + i, 3000);
        ASSERT_EQ(p.screen, kSimulation);
        EXPECT_EQ(p.routePresent, 1);
        EXPECT_EQ(std::u16string(p.startName), k2D[i].start);
        EXPECT_EQ(std::u16string(p.destinationName), k2D[i].destination);
        EXPECT_EQ(p.startX, k2D[i].startX);
        EXPECT_EQ(p.destinationY, k2D[i].destinationY);
        EXPECT_EQ(p.alternatives, 1);
        EXPECT_EQ(p.alternativeSelected, 0);
        EXPECT_GT(p.alternativeMetres, 0);
        // The simulation's stop comes back to the screen that chose the route.
        TapSkin("SKIN_ROUTE_SIMULATION_PLACES", 4);
        HarnessAdvance(500);
        ASSERT_EQ(Read().screen, kDemoRoutes);
    }
    // The 3D routes with the render library raised; each starts from the 2D view at scale 5 and
    // layer profile 2, which its stop gives back.
    Act(0, 1);
    ASSERT_EQ(Tap(1, 500).screen, kDemoMenu);
    ASSERT_EQ(Tap(4, 500).screen, kDemo3D);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Act(4);
        Act(1, 0, 5);
        Act(2, 2);
        Probe p = Tap(3 + i, 3000);
        ASSERT_EQ(p.screen, kSimulation);
        EXPECT_EQ(std::u16string(p.startName), k3D[i].start);
        EXPECT_EQ(std::u16string(p.destinationName), k3D[i].destination);
        EXPECT_EQ(p.viewMode, 2);
        EXPECT_EQ(p.scaleLevel, 3);
        EXPECT_EQ(p.savedViewMode, 0);
        EXPECT_EQ(p.savedScaleLevel, 5);
        EXPECT_EQ(p.layerProfile, 1);
        EXPECT_EQ(p.savedLayerProfile, 2);
        TapSkin("SKIN_ROUTE_SIMULATION_PLACES", 4);
        HarnessAdvance(500);
        p = Read();
        ASSERT_EQ(p.screen, kDemo3D);
        EXPECT_EQ(p.viewMode, 0);
        EXPECT_EQ(p.scaleLevel, 5);
        EXPECT_EQ(p.layerProfile, 2);
    }
}

// A rotation show: the place's centre and scale in the 3D view; any input ends it and gives the
// kept values back; the pen-up of that tap, arriving at the place screen, runs nothing.
TEST_F(DemoScreensEndToEnd, TheRotationShowTurnsAtItsPlaceAndGivesTheViewBack) {
    ASSERT_TRUE(Start(true));
    Act(0, 1);
    Act(1, 0, 5);
    ASSERT_EQ(OpenDemoMenu().screen, kDemoMenu);
    ASSERT_EQ(Tap(5, 500).screen, kCities);
    ASSERT_EQ(Tap(3, 500).screen, kBeijingPlaces);
    // Place 2 of Beijing (index 5): 419,598,124, 143,920,650 at scale level 3.
    Probe p = Tap(5, 300);
    ASSERT_EQ(p.screen, kRotating);
    EXPECT_EQ(p.rotatingOpener, kBeijingPlaces);
    EXPECT_EQ(p.centreXMap, 419598124);
    EXPECT_EQ(p.centreYMap, 143920650);
    EXPECT_EQ(p.viewMode, 2);
    EXPECT_EQ(p.scaleLevel, 3);
    EXPECT_EQ(p.savedViewMode, 0);
    EXPECT_EQ(p.savedScaleLevel, 5);
    // The pen-down ends the show; its pen-up at the place screen runs nothing (the tap is on a
    // place button: a run would start the show again).
    HarnessPen(port::kPenDown, p.centreX[6], p.centreY[6]);
    HarnessAdvance(200);
    p = Read();
    ASSERT_EQ(p.screen, kBeijingPlaces);
    EXPECT_EQ(p.viewMode, 0);
    EXPECT_EQ(p.scaleLevel, 5);
    EXPECT_EQ(p.penParity, 0);
    HarnessPen(port::kPenUp, p.centreX[6], p.centreY[6]);
    HarnessAdvance(200);
    EXPECT_EQ(Read().screen, kBeijingPlaces);
    // A whole tap on a place of the same scale keeps no scale: Beijing's place 3 (index 6) has
    // level 2; after a show at level 2 only the view mode comes back.
    Act(4);
    Act(1, 0, 2);
    p = Tap(6, 300);
    ASSERT_EQ(p.screen, kRotating);
    EXPECT_EQ(p.savedScaleLevel, 0xFFFF);
    HarnessTap(400, 300);
    HarnessAdvance(300);
    p = Read();
    EXPECT_EQ(p.viewMode, 0);
    EXPECT_EQ(p.scaleLevel, 2);
}

// While the cities' screen is current the file layer reads with the simulation's chunk size.
TEST_F(DemoScreensEndToEnd, TheCitiesScreenReadsWithTheSecondChunkSize) {
    ASSERT_TRUE(Start(false, [](ConfigWriter* c) {
        ConfigSetNumber(c, "ReadChunkSize", 64);
        ConfigSetNumber(c, "ReadChunkSizeSim", 16);
    }));
    Act(0, 1);
    ASSERT_EQ(OpenDemoMenu().screen, kDemoMenu);
    const intptr_t onMenu = Act(3, 0, 200000);
    ASSERT_EQ(Tap(5, 500).screen, kCities);
    const intptr_t onCities = Act(3, 0, 200000);
    EXPECT_EQ(onMenu, 4);    // 64 KiB chunks
    EXPECT_EQ(onCities, 13); // 16 KiB chunks
}

// The name search's codes open the map information page over it; any key or tap closes it.
TEST_F(DemoScreensEndToEnd, TheMapInformationPageFromTheNameSearchCodes) {
    ASSERT_TRUE(Start(false));
    Probe p = Read();
    ASSERT_EQ(p.mapInfoLoaded, 1);
    EXPECT_EQ(std::u16string(p.mapInfoTexts[0]), u"样例数据（非正式地图）");
    EXPECT_EQ(std::u16string(p.mapInfoTexts[2]), u"OpenStreetMap 贡献者（ODbL）");
    for (const char* code : {"TTTTTT", "GGGGGG"}) {
        SCOPED_TRACE(code);
        HarnessKey(kSearchKey);
        HarnessAdvance(300);
        ASSERT_EQ(Read().screen, kNameSearch);
        TapSkin("SKIN_INPUT_FRAME", 6 * 4);
        TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4);
        for (const char* c = code; *c != 0; ++c)
            TapSkin("SKIN_LETTER_KEYS", (*c - 'A') * 4);
        HarnessAdvance(500);
        p = Read();
        ASSERT_EQ(p.screen, kMapInfo);
        EXPECT_EQ(p.mapInfoPage, code[0] == 'T' ? 997 : 998);
        EXPECT_EQ(p.mapInfoFrom, kNameSearch);
        // A pen-down does nothing; its pen-up (anywhere) closes the page.
        HarnessPen(port::kPenDown, 20, 400);
        HarnessAdvance(100);
        EXPECT_EQ(Read().screen, kMapInfo);
        HarnessPen(port::kPenUp, 20, 400);
        HarnessAdvance(300);
        EXPECT_EQ(Read().screen, kNameSearch);
        HarnessKey(kEsc);
        HarnessAdvance(300);
        if (Read().screen != kMainMap) TapAt(750, 30, 500);
    }
}

std::vector<uint16_t> Frame() {
    int w = 0, h = 0;
    std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 480);
    return pixels;
}

// The demonstration screens and the map information pages as the sample skin draws them.
TEST_F(DemoScreensEndToEnd, FramesOfTheDemonstrationScreensAndTheMapInformationPages) {
    ASSERT_TRUE(Start(false));
    Act(0, 1);
    ASSERT_EQ(OpenDemoMenu().screen, kDemoMenu);
    ExpectReferenceFrame("demo-649", Frame());
    ASSERT_EQ(Tap(3, 500).screen, kDemoRoutes);
    ExpectReferenceFrame("demo-610", Frame());
    ASSERT_EQ(Tap(1, 500).screen, kDemoMenu);
    ASSERT_EQ(Tap(4, 500).screen, kDemo3D);
    ExpectReferenceFrame("demo-650", Frame());
    ASSERT_EQ(Tap(0, 500).screen, kDemoMenu);
    ASSERT_EQ(Tap(5, 500).screen, kCities);
    ExpectReferenceFrame("demo-651", Frame());
    ASSERT_EQ(Tap(3, 500).screen, kBeijingPlaces);
    ExpectReferenceFrame("demo-652", Frame());
    EXPECT_EQ(Key(kEsc).screen, kMainMap);
    for (const char* code : {"TTTTTT", "GGGGGG"}) {
        HarnessKey(kSearchKey);
        HarnessAdvance(300);
        ASSERT_EQ(Read().screen, kNameSearch);
        TapSkin("SKIN_INPUT_FRAME", 6 * 4);
        TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4);
        for (const char* c = code; *c != 0; ++c)
            TapSkin("SKIN_LETTER_KEYS", (*c - 'A') * 4);
        HarnessAdvance(500);
        ASSERT_EQ(Read().screen, kMapInfo);
        ExpectReferenceFrame(code[0] == 'T' ? "mapinfo-623-997" : "mapinfo-623-998", Frame());
        HarnessKey(kEsc);
        HarnessAdvance(300);
        ASSERT_EQ(Read().screen, kNameSearch);
        HarnessKey(kEsc);
        HarnessAdvance(300);
        if (Read().screen != kMainMap) TapAt(750, 30, 500);
    }
}

// On a portrait unit the map information page is narrower than a full field: a line too long
// for its box goes on on the box's second line instead of being cut. The kit's file whose
// fields fill their 32 units: the publisher's line is text in two bands of rows.
TEST_F(DemoScreensEndToEnd, OnAPortraitUnitALongLineWrapsInsideThePage) {
    LayStartableCardOnTheMap(card_);
    Without3DSetUp(card_);
    std::filesystem::copy_file(NaviBinaryDir() + "/map-info-fixtures/full_fields.pxd",
                               card_ + "/PXDMAPINF.PXD",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(StartPortraitUnit(card_));
    if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0);
    ASSERT_EQ(Read().screen, kMainMap);
    auto open = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeOpenScreenRow");
    ASSERT_NE(open, nullptr);
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(open(kMapInfo, kMainMap, 997)); }, &ok);
    ASSERT_EQ(ok, 1);
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, kMapInfo);
    int w = 0, h = 0;
    const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 800);
    // Each line's box as the page widens and lowers it from the skin's place.
    auto place = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                          "NaviProbeSkinPicture");
    ASSERT_NE(place, nullptr);
    for (int32_t line = 1; line <= 3; ++line) {
        SCOPED_TRACE(line);
        int32_t r[4] = {};
        HarnessOnMain([&] { return intptr_t(place("SKIN_MAP_INFO_PLACES", line, r)); }, &ok);
        ASSERT_EQ(ok, 1);
        const int32_t left = r[0] - 5, right = r[0] + r[2] + (line == 3 ? 15 : 0);
        const int32_t top = r[1] + 5 * line, bottom = top + r[3];
        // Bands of rows holding dark text pixels over the light page.
        int32_t bands = 0;
        bool inBand = false;
        for (int32_t y = top; y < bottom; ++y) {
            bool dark = false;
            for (int32_t x = std::max(left, 0); x < std::min(right, w) && !dark; ++x) {
                const uint16_t p = frame[size_t(y) * size_t(w) + size_t(x)];
                dark = (p >> 11) < 12 && (p >> 5 & 63) < 24 && (p & 31) < 12;
            }
            bands += dark && !inBand ? 1 : 0;
            inBand = dark;
        }
        EXPECT_EQ(bands, 2);
        // Nothing of the text reaches the page's right edge.
        int32_t page[4] = {};
        HarnessOnMain([&] { return intptr_t(place("SKIN_MAP_INFO", 0, page)); }, &ok);
        ASSERT_EQ(ok, 1);
        int32_t past = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = page[0] + page[2] - 8; x < page[0] + page[2] - 2; ++x) {
                const uint16_t p = frame[size_t(y) * size_t(w) + size_t(x)];
                past += (p >> 11) < 12 && (p >> 5 & 63) < 24 && (p & 31) < 12 ? 1 : 0;
            }
        EXPECT_EQ(past, 0);
    }
    ExpectReferenceFrame("mapinfo-623-997-portrait", frame, 480, 800);
}

// The service menu by the services a card configures, on both units: back, map and the
// configured entries stand at their skin places (the call alone at the traffic entry's), the
// focus on back; back leaves for the tools menu; the one-key enrolment question.
struct ServiceCase {
    const char* name;
    bool traffic, oneKey, portrait;
};

class ServiceMenuEndToEnd : public DemoScreensEndToEnd,
                            public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceMenuEndToEnd, EntriesByConfiguredService) {
    const ServiceCase& c = GetParam();
    ASSERT_TRUE(Start(
        false,
        [&](ConfigWriter* w) {
            if (c.traffic) ConfigSetKitTraffic(w);
            if (c.oneKey) ConfigSetKitVks(w, "KitKeyDemo001", 1);
        },
        c.portrait));
    TapSkin("SKIN_MAIN_MAP_BUTTONS", 0); // the map's tools button
    HarnessAdvance(400);
    Probe p = Read();
    ASSERT_EQ(p.screen, kTools);
    if (!c.traffic && !c.oneKey) {
        EXPECT_EQ(p.enabled[kToolsServices], 0);
        return;
    }
    p = Tap(kToolsServices, 500);
    ASSERT_EQ(p.screen, kServiceMenu);
    EXPECT_EQ(p.serviceFrom, kTools);
    EXPECT_EQ(p.enabled[0], 1);
    EXPECT_EQ(p.enabled[1], 1);
    EXPECT_EQ(p.enabled[2], c.traffic ? 1 : 0);
    EXPECT_EQ(p.enabled[3], c.oneKey ? 1 : 0);
    EXPECT_EQ(p.state[0], 2) << "the focus on back";
    // What the paint showed: exactly the configured controls, each at its skin picture's place.
    const NaviControlsProbe shown = ProbeControls();
    std::vector<int32_t> want = {0, 1};
    if (c.traffic) want.push_back(2);
    if (c.oneKey) want.push_back(3);
    ASSERT_EQ(shown.count, int32_t(want.size()));
    for (int32_t i = 0; i < shown.count; ++i) {
        const int32_t index = shown.index[i];
        EXPECT_EQ(index, want[size_t(i)]);
        // Alone, the call stands where traffic would (the picture after the four runs).
        const int32_t picture = index == 3 && !c.traffic ? 16 : 4 * index;
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture("SKIN_SERVICE_MENU", picture, r));
        EXPECT_EQ(shown.rect[i][0], r[0]) << index;
        EXPECT_EQ(shown.rect[i][1], r[1]) << index;
        EXPECT_EQ(shown.rect[i][2], r[0] + r[2] - 1) << index;
        EXPECT_EQ(shown.rect[i][3], r[1] + r[3] - 1) << index;
        EXPECT_LE(r[0] + r[2], c.portrait ? 480 : 800) << index;
    }
    if (c.traffic && c.oneKey && !c.portrait) ExpectReferenceFrame("service-657", Frame());
    if (c.traffic && !c.oneKey) {
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        ExpectReferenceFrame(c.portrait ? "service-657-traffic-portrait" : "service-657-traffic",
                             frame, w, h);
    }
    if (c.oneKey) {
        // Not enrolled: the question, owned by the menu; No comes back.
        p = Tap(3, 500);
        ASSERT_EQ(p.screen, kMessageBox);
        EXPECT_EQ(std::u16string(p.message), u"使用一键呼叫需要注册手机号码,现在开始注册?");
        EXPECT_EQ(p.messageOwner, kServiceMenu);
        return;
    }
    // Back leaves for the screen the menu came from.
    EXPECT_EQ(Tap(0, 500).screen, kTools);
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceMenuEndToEnd,
                         ::testing::Values(ServiceCase{"Neither", false, false, false},
                                           ServiceCase{"TrafficOnly", true, false, false},
                                           ServiceCase{"TrafficOnlyPortrait", true, false, true},
                                           ServiceCase{"OneKeyOnly", false, true, false},
                                           ServiceCase{"OneKeyOnlyPortrait", false, true, true},
                                           ServiceCase{"Both", true, true, false}),
                         [](const ::testing::TestParamInfo<ServiceCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace test_demo_screens_e2e
