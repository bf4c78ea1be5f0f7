// The help screen (609) through the real start-up on the sample card, opened from the tools menu
// (584) as a user does, every tap and key as the port delivers it: the card's Chinese help from
// its NaviHelp.dll, pages and their stack, focus restored on the way back, Esc, the description
// panels of the focused button, leaving by back and by the map; and, on a card with the kit's
// chain of 101 pages, the full stack and the description links that lead nowhere.
#include "tests/build_paths.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_help_screens_e2e {

using Probe = NaviHelpProbe;

constexpr int32_t kMainMap = 568, kSimulation = 570, kTools = 584, kHelp = 609;
constexpr int32_t kStartupNotice = 632, kSimulationStop = 4;
constexpr unsigned kEnter = 13, kEsc = 27, kDown = 40, kToolsKey = 113;
constexpr int kToolsButtonX = 211, kToolsButtonY = 448; // the main map's tools button
constexpr int32_t kToolsHelpButton = 8;
// The sample help's contents page: 0 back, 1 map, 2 title, 3..8 the topics, 9..14 their panels.
constexpr int32_t kFirstTopic = 3;

class HelpScreensEndToEnd : public HarnessCardTest {
protected:
    // Starts on the map; `help` replaces the card's NaviHelp.dll with that kit fixture.
    bool Start(const std::string& fixture = "",
               const std::function<void(const std::string&)>& lay = nullptr) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        if (lay) lay(card_);
        if (!fixture.empty()) {
            const std::string dir = card_ + "-fixtures";
            const std::string make =
                "'" + NaviSourceDir() + "/tools/helpkit/make_help.py' --fixtures '" + dir + "'";
            if (std::system(make.c_str()) != 0) {
                ADD_FAILURE() << "the kit made no help fixtures";
                return false;
            }
            std::filesystem::copy_file(dir + "/" + fixture + ".dll",
                                       card_ + "/NaviResFile/NaviHelp.dll",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::remove_all(dir);
        }
        // Each way out says which step failed: a start that fails only on a loaded machine
        // leaves nothing else to go by.
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) {
            ADD_FAILURE() << "the card's settings were not written";
            return false;
        }
        if (!StartThroughStartUp()) {
            ADD_FAILURE() << "the program did not start or ended during its start-up";
            return false;
        }
        if (Read().screen == kStartupNotice) TapSkin("SKIN_STARTUP_NOTICE", 0);
        const int32_t screen = Read().screen;
        if (screen != kMainMap) ADD_FAILURE() << "started on screen " << screen;
        return screen == kMainMap;
    }
    static Probe TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ProbeSkinPicture(element, index, r);
        return TapAt(r[0] + r[2] / 2, r[1] + r[3] / 2);
    }
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeHelp");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static Probe TapAt(int32_t x, int32_t y, uint32_t ms = 300) {
        HarnessTap(x, y);
        HarnessAdvance(ms);
        return Read();
    }
    static Probe Tap(int32_t index, uint32_t ms = 300) {
        const Probe p = Read();
        return TapAt(p.centreX[index], p.centreY[index], ms);
    }
    static Probe Key(unsigned vk) {
        HarnessKey(vk);
        HarnessAdvance(300);
        return Read();
    }
    static Probe OpenHelp() {
        Probe p = TapAt(kToolsButtonX, kToolsButtonY, 500);
        EXPECT_EQ(p.screen, kTools);
        EXPECT_EQ(p.state[kToolsHelpButton], 0) << "help is offered";
        EXPECT_EQ(p.enabled[kToolsHelpButton], 1);
        return Tap(kToolsHelpButton);
    }
    static std::vector<uint16_t> Frame(int width, int height) {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return pixels;
    }
    // The panels' light plate (0xF4F6F8 at alpha 235) over the dark page: red above 24 of 31.
    static bool PanelAt(int32_t x, int32_t y) { return (Pixel(x, y) >> 11) >= 24; }
    static uint16_t Pixel(int32_t x, int32_t y) {
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return frame[size_t(y) * size_t(w) + size_t(x)];
    }
};

TEST_F(HelpScreensEndToEnd, TheCardsHelpOpensFromTheToolsMenuAndItsPagesLeadBack) {
    ASSERT_TRUE(Start());
    Probe p = OpenHelp();
    ASSERT_EQ(p.screen, kHelp);
    EXPECT_EQ(p.loaded, 1);
    EXPECT_EQ(p.opener, kTools);
    EXPECT_EQ(p.depth, 1);
    EXPECT_EQ(p.topPage, 0);
    ASSERT_EQ(p.itemCount, 15);
    EXPECT_GE(p.background, 0);
    // The page opens on its first topic, whose panel shows on the right.
    EXPECT_EQ(p.focus, kFirstTopic);
    EXPECT_EQ(p.state[kFirstTopic], 2);
    EXPECT_EQ(p.enabled[9], 0) << "panels take no tap";
    EXPECT_TRUE(PanelAt(430, 300));
    // The second topic (A: the contents) leads to its page (B) ...
    p = Tap(kFirstTopic + 1);
    ASSERT_EQ(p.screen, kHelp);
    EXPECT_EQ(p.topPage, 2);
    EXPECT_EQ(p.depth, 2);
    EXPECT_EQ(p.focusOf[0], kFirstTopic + 1);
    EXPECT_FALSE(PanelAt(430, 300)) << "a text page has no panel";
    // ... whose back leads to A: the stack is one deep again and A's focus comes back.
    p = Tap(0);
    EXPECT_EQ(p.topPage, 0);
    EXPECT_EQ(p.depth, 1);
    EXPECT_EQ(p.focus, kFirstTopic + 1);
    EXPECT_EQ(p.state[kFirstTopic + 1], 2);
    // Keys: Enter runs the focused topic, Esc runs item 0 (on a text page: back to contents).
    p = Key(kEnter);
    EXPECT_EQ(p.topPage, 2);
    p = Key(kEsc);
    EXPECT_EQ(p.topPage, 0);
    EXPECT_EQ(p.depth, 1);
    // The direction keys move the focus among the topics, and the panel follows it.
    p = Key(kDown);
    EXPECT_EQ(p.screen, kHelp);
    EXPECT_NE(p.focus, kFirstTopic + 1);
    EXPECT_GE(p.focus, kFirstTopic);
    EXPECT_LE(p.focus, kFirstTopic + 5);
    EXPECT_TRUE(PanelAt(430, 300));
    // Esc on the contents leaves the help for the tools menu, the resource unloaded.
    p = Key(kEsc);
    EXPECT_EQ(p.screen, kTools);
    EXPECT_EQ(p.loaded, 0);
    EXPECT_EQ(p.depth, 0);
    // Opened again, it starts on the contents; the map button goes to the map.
    p = Tap(kToolsHelpButton);
    ASSERT_EQ(p.screen, kHelp);
    EXPECT_EQ(p.topPage, 0);
    p = Tap(1);
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.loaded, 0);
    EXPECT_EQ(p.depth, 0);
}

TEST_F(HelpScreensEndToEnd, EveryTopicPageOfTheCardComesBackToTheContents) {
    ASSERT_TRUE(Start());
    Probe p = OpenHelp();
    ASSERT_EQ(p.screen, kHelp);
    // Topics 3..8 go to pages 1..6 (each with its own transition) and back.
    for (int32_t topic = kFirstTopic; topic <= kFirstTopic + 5; ++topic) {
        p = Tap(topic);
        ASSERT_EQ(p.screen, kHelp) << topic;
        EXPECT_EQ(p.topPage, topic - kFirstTopic + 1) << topic;
        EXPECT_EQ(p.depth, 2) << topic;
        EXPECT_GE(p.itemCount, 4) << topic;
        p = Tap(0);
        EXPECT_EQ(p.topPage, 0) << topic;
        // The last topic's focus mark is 2: its focus comes back on the last topic marked 1.
        EXPECT_EQ(p.focus, topic == kFirstTopic + 5 ? topic - 1 : topic);
    }
}

TEST_F(HelpScreensEndToEnd, AFullStackReloadsTheTopAndDeadLinksShowNoPanel) {
    ASSERT_TRUE(Start("chain"));
    Probe p = OpenHelp();
    ASSERT_EQ(p.screen, kHelp);
    ASSERT_EQ(p.itemCount, 6);
    EXPECT_EQ(p.background, -1);
    // Buttons linked to id 200 and to an id no item has show nothing; the one linked to the
    // panel shows its green plate.
    for (int32_t button : {2, 3}) {
        p = Tap(button);
        EXPECT_EQ(p.focus, button);
        EXPECT_NE(Pixel(650, 330), 0x07E0) << button;
    }
    p = Tap(4);
    EXPECT_EQ(p.focus, 4);
    EXPECT_EQ(Pixel(650, 330), 0x07E0);
    // 99 steps fill the stack with pages 0..99; the step to page 100 reloads page 99.
    for (int32_t step = 1; step <= 99; ++step) {
        p = Tap(1);
        ASSERT_EQ(p.topPage, step);
        ASSERT_EQ(p.depth, step + 1);
    }
    p = Tap(1);
    EXPECT_EQ(p.screen, kHelp);
    EXPECT_EQ(p.depth, 100);
    EXPECT_EQ(p.topPage, 99);
    EXPECT_EQ(p.itemCount, 2);
    // Item 0 leaves: the stack empties.
    p = Tap(0);
    EXPECT_EQ(p.screen, kTools);
    EXPECT_EQ(p.depth, 0);
}

// The kit's demonstration card: the sample card with the map of small road networks laid at
// the demonstration routes' places (tools/demokit/make_demo_map.py), made once per run.
const std::string& DemoMapFolder() {
    static const std::string folder = [] {
        const std::string dir = "/tmp/navi-help-demo-" + std::to_string(::getpid());
        const std::string make = "/usr/bin/python3 '" + NaviSourceDir() +
                                 "/tools/demokit/make_demo_map.py' '" + NaviBinaryDir() +
                                 "/tools' '" + dir + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(make.c_str()), 0);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all("/tmp/navi-help-demo-" + std::to_string(::getpid()), error);
        });
        return dir + "/map";
    }();
    return folder;
}

// A help item's demonstration route plans between its named places and drives; its stop comes
// back to the same page with the same focus and the user's layer profile. A 3D route keeps the
// 3D view at scale level 3 when it comes back.
TEST_F(HelpScreensEndToEnd, ADemonstrationComesBackToItsPage) {
    ASSERT_TRUE(Start("", [](const std::string& card) {
        for (const auto& e : std::filesystem::directory_iterator(DemoMapFolder()))
            if (e.is_regular_file())
                std::filesystem::copy_file(e.path(), card + "/" + e.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
    }));
    Probe p = OpenHelp();
    ASSERT_EQ(p.screen, kHelp);
    p = Tap(kFirstTopic + 4);
    ASSERT_EQ(p.topPage, 5);
    const int32_t profile = p.layerProfile;
    // The third route (Chongqing, preset 2): item 5.
    constexpr int32_t kChongqing = kFirstTopic + 2, kBeijing3D = kFirstTopic + 5;
    ASSERT_EQ(p.action[kChongqing], 4);
    p = Tap(kChongqing, 1500);
    ASSERT_EQ(p.screen, kSimulation) << "planned and driving";
    EXPECT_EQ(p.routePresent, 1);
    EXPECT_EQ(p.layerProfile, 1);
    EXPECT_EQ(p.savedLayerProfile, profile);
    HarnessAdvance(2000);
    for (int tries = 0; tries < 3 && p.screen == kSimulation; ++tries)
        p = Tap(kSimulationStop, 1000);
    ASSERT_EQ(p.screen, kHelp);
    EXPECT_EQ(p.topPage, 5);
    EXPECT_EQ(p.depth, 2);
    EXPECT_EQ(p.focus, kChongqing);
    EXPECT_EQ(p.layerProfile, profile) << "the page puts back the user's profile";
    EXPECT_EQ(p.loaded, 1);
    // The first 3D route: view mode 2 at scale level 3, kept when the page comes back.
    ASSERT_EQ(p.action[kBeijing3D], 5);
    p = Tap(kBeijing3D, 1500);
    ASSERT_EQ(p.screen, kSimulation);
    EXPECT_EQ(p.viewMode, 2);
    EXPECT_EQ(p.scaleLevel, 3);
    HarnessAdvance(2000);
    for (int tries = 0; tries < 3 && p.screen == kSimulation; ++tries)
        p = Tap(kSimulationStop, 1000);
    ASSERT_EQ(p.screen, kHelp);
    EXPECT_EQ(p.focus, kBeijing3D);
    EXPECT_EQ(p.viewMode, 2);
    EXPECT_EQ(p.scaleLevel, 3);
}

// The reference frames, each looked at once: the contents with its first topic's panel, a page of
// wrapped text, the demonstrations' page with a panel, and the contents on a portrait unit.
TEST_F(HelpScreensEndToEnd, ReferenceFrames) {
    ASSERT_TRUE(Start());
    Probe p = OpenHelp();
    ASSERT_EQ(p.screen, kHelp);
    ExpectReferenceFrame("help-609-contents", Frame(800, 480));
    p = Tap(kFirstTopic);
    ASSERT_EQ(p.topPage, 1);
    ExpectReferenceFrame("help-609-text", Frame(800, 480));
    Tap(0);
    p = Tap(kFirstTopic + 4);
    ASSERT_EQ(p.topPage, 5);
    p = Key(kDown);
    ExpectReferenceFrame("help-609-panel", Frame(800, 480));
}

TEST_F(HelpScreensEndToEnd, OnAPortraitUnitTheHelpIsLaidOutForIt) {
    namespace fs = std::filesystem;
    LayStartableCardOnTheMap(card_);
    Without3DSetUp(card_);
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
        if (e.path().filename() == "NaviConfig.dll") continue;
        fs::remove(to); // may be a hard link to the shared card's
        fs::copy_file(e.path(), to);
    }
    const std::string help = card_ + "/NaviResFile/NaviHelp.dll";
    fs::remove(help);
    const std::string make = "'" + NaviSourceDir() + "/tools/helpkit/make_help.py' '" +
                             NaviSourceDir() + "/tools/helpkit/sample_help.txt' '" + help +
                             "' --portrait";
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ConfigSetNumber(config.get(), "ScreenWidth", 480);
    ConfigSetNumber(config.get(), "ScreenHeight", 800);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0));
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    if (Read().screen == kStartupNotice) TapSkin("SKIN_STARTUP_NOTICE", 0);
    ASSERT_EQ(Read().screen, kMainMap);
    Probe p = Key(kToolsKey);
    ASSERT_EQ(p.screen, kTools);
    p = Tap(kToolsHelpButton);
    ASSERT_EQ(p.screen, kHelp);
    EXPECT_EQ(p.focus, kFirstTopic);
    // Every item lies on the portrait screen.
    for (int32_t i = 0; i < p.itemCount; ++i) {
        EXPECT_LT(p.centreX[i], 480) << i;
        EXPECT_LT(p.centreY[i], 800) << i;
    }
    ExpectReferenceFrame("help-609-portrait", Frame(480, 800), 480, 800);
    EXPECT_EQ(Tap(kFirstTopic + 1).topPage, 2);
}

} // namespace test_help_screens_e2e
