// The settings menu (598) and its six pages through the real start-up on the sample card, every
// tap as the port delivers it: each page edits, saves on OK (the kit's reader finds the values in
// NaviParams.pxd) and shows them again after a restart; back, cancel and map leave the file as
// it was; the sound page's slider sets the unit's volume and puts it back; the settings key
// opens the menu; the factory reset restores the defaults and keeps the user's own files.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tests/harness/navi_probe.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/navi_params.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"
#include "port/win_debug.h"
#include "port/win_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_settings_screens_e2e {

using Probe = NaviRouteScreensProbe;
using paramkit::Bytes;

constexpr int32_t kMainMap = 568, kMessageBox = 613, kMenu = 598, kMapContent = 599;
constexpr int32_t kVoice = 600, kDayNight = 601, kSound = 602, kSpeed = 604, kRoute = 646;
constexpr int32_t kTools = 584;
constexpr unsigned kSettingsKey = 112; // F1 on the sample card
constexpr int32_t kDisabled = 3;

// Offsets in the saved settings image.
constexpr size_t kSchedule = 6, kVolume = 20, kVoiceStyle = 24, kSpeedAlarm = 36;
constexpr size_t kScheduleOn = 58, kMuted = 61, kContentCount = 18068, kContentIds = 18076;
constexpr size_t kServicePack = 18880, kRouteOptionA = 18884, kNearbyMenu = 18888;
constexpr size_t kCriterion = 21908;

uint16_t U16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

class SettingsScreensEndToEnd : public HarnessCardTest {
protected:
    bool Start(const std::function<void(ConfigWriter*)>& configure = nullptr,
               bool userFiles = false) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 10);
        if (configure) configure(config.get());
        if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
            CFGKIT_OK)
            return false;
        const bool written = userFiles ? paramkit::WriteSampleParams(card_, false)
                                       : paramkit::WriteSampleNaviParams(card_, 0, 0);
        if (!written || !StartThroughStartUp()) return false;
        return Restart();
    }
    static bool Restart() {
        if (Read().screen == 632) TapSkin("SKIN_STARTUP_NOTICE", 0);
        return Read().screen == kMainMap;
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
    // The live settings record's saved part.
    static Bytes Live() {
        auto p = std::make_unique<NaviParamsProbe>();
        auto fn =
            LoadedEntry<int32_t (*)(NaviParamsProbe*)>(NaviProbedLibraryPath(), "NaviProbeParams");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(p.get())); }, &ok);
        EXPECT_EQ(ok, 1);
        return Bytes(p->settings, p->settings + sizeof p->settings);
    }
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
    // The menu as the tools menu opens it (its row with the tools menu as the caller).
    static Probe OpenSettingsMenu() {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                      "NaviProbeOpenScreenRow");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(kMenu, kTools, 0)); }, &ok);
        EXPECT_EQ(ok, 1);
        HarnessAdvance(200);
        return Read();
    }
    Bytes File(const std::string& name) const {
        std::ifstream in(card_ + "/NaviParamsFile/" + name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    Bytes SavedSettings() const {
        Bytes settings;
        EXPECT_TRUE(paramkit::ReadNaviParamsSettings(File("NaviParams.pxd"), &settings));
        return settings;
    }
    static std::vector<uint16_t> Frame(int width = 800, int height = 480) {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return pixels;
    }
    static int VolumeLines(std::vector<int>* levels = nullptr) {
        int n = 0;
        for (const std::string& line : port::DebugOutputLines()) {
            int level = 0;
            if (std::sscanf(line.c_str(), "customer library: volume %d of 65535", &level) == 1) {
                ++n;
                if (levels != nullptr) levels->push_back(level);
            }
        }
        return n;
    }
    // The debug output's lines since the last clear that begin with prefix: the stand-ins' logs
    // ("customer library: ", "speech kit: ") and the program's prompt log ("prompt ").
    static std::vector<std::string> Logged(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : port::DebugOutputLines())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
};

TEST_F(SettingsScreensEndToEnd, EveryPageSavesOnOkAndShowsItAgainAfterARestart) {
    ASSERT_TRUE(Start());
    Probe p = OpenSettingsMenu();
    ASSERT_EQ(p.screen, kMenu);
    EXPECT_EQ(p.state[7], 0);   // the factory reset is offered from the tools menu
    EXPECT_EQ(p.enabled[9], 0); // the stand-in's calibration is not configured
    ExpectReferenceFrame("settings-598", Frame());

    // Over-speed: group 1 from 120 to 125, group 2 off.
    ASSERT_EQ(Tap(5).screen, kSpeed);
    ExpectReferenceFrame("settings-604", Frame());
    Tap(7);
    Tap(15);
    EXPECT_EQ(Read().state[9], kDisabled); // group 2's - and + are off with its switch
    EXPECT_EQ(Read().state[10], kDisabled);
    ExpectReferenceFrame("settings-604-changed", Frame());
    ASSERT_EQ(Tap(17).screen, kMenu);
    Bytes saved = SavedSettings();
    const int16_t speed[6] = {1, 1, 0, 60, 125, 90};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(int16_t(U16(saved, kSpeedAlarm + 2 * i)), speed[i]) << i;

    // Day and night: the day starts half an hour later.
    ASSERT_EQ(Tap(2).screen, kDayNight);
    EXPECT_EQ(Read().enabled[20], 0); // no transitions without the 3D library
    Tap(5);
    ExpectReferenceFrame("settings-601", Frame());
    Tap(10); // night by hand: the schedule goes off and the time buttons with it
    p = Read();
    for (int c : {4, 5, 6, 7})
        EXPECT_EQ(p.state[c], kDisabled) << c;
    ExpectReferenceFrame("settings-601-night", Frame());
    Tap(15); // the schedule on again
    ASSERT_EQ(Tap(12).screen, kMenu);
    saved = SavedSettings();
    EXPECT_EQ(saved[kSchedule], 7);
    EXPECT_EQ(saved[kSchedule + 1], 30);
    EXPECT_EQ(saved[kScheduleOn], 1);

    // Voice: the second voice.
    ASSERT_EQ(Tap(4).screen, kVoice);
    Tap(7);
    ExpectReferenceFrame("settings-600", Frame());
    ASSERT_EQ(Tap(10).screen, kMenu);
    EXPECT_EQ(U16(SavedSettings(), kVoiceStyle), 1);

    // Sound: the track's far right is the highest volume.
    ASSERT_EQ(Tap(3).screen, kSound);
    p = Read();
    TapAt(648, p.centreY[2]);
    ExpectReferenceFrame("settings-602", Frame());
    ASSERT_EQ(Tap(6).screen, kMenu);
    saved = SavedSettings();
    EXPECT_EQ(paramkit::Get32(saved, kVolume), 65535u);
    EXPECT_EQ(saved[kMuted], 0);

    // Route options: one route, expressways first, the around search straight away.
    ASSERT_EQ(Tap(8).screen, kRoute);
    EXPECT_EQ(Read().state[12], kDisabled); // the criterion waits for single-route planning
    Tap(2);
    Tap(13);
    Tap(5);
    ExpectReferenceFrame("settings-646", Frame());
    ASSERT_EQ(Tap(10).screen, kMenu);
    saved = SavedSettings();
    EXPECT_EQ(saved[kRouteOptionA], 1);
    EXPECT_EQ(saved[kNearbyMenu], 0);
    EXPECT_EQ(paramkit::Get32(saved, kCriterion), 2u);

    // Map content: everything off, then the first category alone.
    ASSERT_EQ(Tap(6).screen, kMapContent);
    ExpectReferenceFrame("settings-599", Frame());
    // The sample user's eleven kinds leave some unchecked: check-all ticks every row, a second
    // press clears them all.
    Tap(9);
    ExpectReferenceFrame("settings-599-all", Frame());
    Tap(9);
    Tap(3);
    ASSERT_EQ(Tap(11).screen, kMenu);
    saved = SavedSettings();
    EXPECT_EQ(paramkit::Get32(saved, kContentCount), 1u);
    const uint32_t firstKind = paramkit::Get32(saved, kContentIds);
    EXPECT_NE(firstKind, 0u);

    // The same values after a restart on the card.
    const Bytes before = SavedSettings();
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    ASSERT_TRUE(StartThroughStartUp());
    ASSERT_TRUE(Restart());
    const Bytes live = Live();
    for (size_t at :
         {kSchedule, kSchedule + 1, kScheduleOn, kVoiceStyle, kRouteOptionA, kNearbyMenu})
        EXPECT_EQ(live[at], before[at]) << at;
    for (size_t at = kSpeedAlarm; at < kSpeedAlarm + 12; ++at)
        EXPECT_EQ(live[at], before[at]) << at;
    EXPECT_EQ(paramkit::Get32(live, kVolume), 65535u);
    EXPECT_EQ(paramkit::Get32(live, kContentIds), firstKind);
    OpenSettingsMenu();
    ASSERT_EQ(Tap(5).screen, kSpeed);
    ExpectReferenceFrame("settings-604-restarted", Frame());
}

TEST_F(SettingsScreensEndToEnd, BackCancelAndMapLeaveTheFileAsItWas) {
    ASSERT_TRUE(Start());
    OpenSettingsMenu();
    // Something saved first, so that the file exists.
    ASSERT_EQ(Tap(5).screen, kSpeed);
    ASSERT_EQ(Tap(17).screen, kMenu);
    const Bytes file = File("NaviParams.pxd");
    ASSERT_FALSE(file.empty());
    const struct {
        int32_t menuControl, page, change, leave, to;
    } cases[] = {
        {5, kSpeed, 7, 0, kMenu},      {5, kSpeed, 7, 18, kMenu},
        {2, kDayNight, 5, 13, kMenu},  {2, kDayNight, 10, 1, kMainMap},
        {4, kVoice, 8, 11, kMenu},     {3, kSound, 10, 7, kMenu},
        {3, kSound, 10, 1, kMainMap},  {8, kRoute, 2, 11, kMenu},
        {8, kRoute, 13, 1, kMainMap},  {6, kMapContent, 9, 10, kMenu},
        {6, kMapContent, 9, 0, kMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        if (Read().screen != kMenu) OpenSettingsMenu();
        ASSERT_EQ(Tap(c.menuControl).screen, c.page);
        Tap(c.change);
        EXPECT_EQ(Tap(c.leave).screen, c.to) << c.leave;
        EXPECT_EQ(File("NaviParams.pxd"), file);
    }
}

TEST_F(SettingsScreensEndToEnd, SoundSliderSetsTheVolumeAndPutsItBack) {
    ASSERT_TRUE(Start());
    OpenSettingsMenu();
    ASSERT_EQ(Tap(3).screen, kSound);
    const Probe p = Read();
    const int32_t trackY = p.centreY[2];
    // The pen on the track: 219 and 221 the lowest, 648 and 650 the highest, each heard once.
    const struct {
        int32_t x;
        int level;
    } taps[] = {{650, 65535}, {219, 0}, {648, 65535}, {221, 0}, {650, 65535}, {222, 153}};
    for (const auto& t : taps) {
        std::vector<int> levels;
        const int before = VolumeLines();
        TapAt(t.x, trackY);
        EXPECT_EQ(VolumeLines(&levels), before + 1) << t.x;
        if (!levels.empty()) {
            EXPECT_EQ(levels.back(), t.level) << t.x;
        }
    }
    // The knob now stands at 222: a drag sets the volume once, when the pen lifts.
    const int before = VolumeLines();
    HarnessPen(port::kPenDown, 236, trackY);
    HarnessAdvance(200);
    for (int x = 240; x <= 440; x += 40) {
        HarnessPen(port::kPenMove, x, trackY);
        HarnessAdvance(60);
    }
    HarnessPen(port::kPenUp, 440, trackY);
    HarnessAdvance(300);
    std::vector<int> levels;
    EXPECT_EQ(VolumeLines(&levels), before + 1);
    // The knob's left edge goes where the pen is: x 440 is 219 steps.
    if (!levels.empty()) {
        EXPECT_EQ(levels.back(), 219 * 153);
    }
    // Keys step by an eighth of the range while the knob has the focus.
    const int beforeKey = VolumeLines();
    HarnessKey(39); // right
    HarnessAdvance(200);
    levels.clear();
    EXPECT_EQ(VolumeLines(&levels), beforeKey + 1);
    // Mute: neither the pen nor the keys move the volume.
    Tap(10);
    const int muted = VolumeLines();
    TapAt(650, trackY);
    HarnessKey(37);
    HarnessAdvance(200);
    EXPECT_EQ(VolumeLines(), muted);
    ExpectReferenceFrame("settings-602-muted", Frame());
    // Cancel puts the saved volume back.
    const uint32_t savedVolume = paramkit::Get32(Live(), kVolume);
    ASSERT_EQ(Tap(7).screen, kMenu);
    levels.clear();
    VolumeLines(&levels);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(uint32_t(levels.back()), savedVolume);
    EXPECT_EQ(Live()[kMuted], 0);
}

// A drag of the knob over many frames: the unit's volume is set once, when the pen lifts, to the
// knob's last place, and one sound is played then, the feedback tone (the voice package's clip,
// prompt 1); the speech engine is asked to say nothing, whether the speech voice is on or off.
TEST_F(SettingsScreensEndToEnd, AKnobDragSetsTheVolumeOnceAtPenUpWithOneTone) {
    ASSERT_TRUE(Start());
    for (const int32_t speech : {1, 0}) {
        SCOPED_TRACE(speech);
        auto voice =
            LoadedEntry<int32_t (*)(int32_t)>(NaviProbedLibraryPath(), "NaviProbeSpeechVoice");
        ASSERT_NE(voice, nullptr);
        HarnessOnMain([&] { return intptr_t(voice(speech)); });
        OpenSettingsMenu();
        ASSERT_EQ(Tap(3).screen, kSound);
        const int32_t trackY = Read().centreY[2];
        TapAt(219, trackY); // the knob to the far left: its left edge at 221
        const int32_t knobX = Read().centreX[3];
        port::DebugOutputClear();
        HarnessPen(port::kPenDown, knobX, trackY);
        HarnessAdvance(200);
        for (int x = knobX + 20; x <= knobX + 300; x += 20) {
            HarnessPen(port::kPenMove, x, trackY);
            HarnessAdvance(60);
        }
        EXPECT_TRUE(Logged("customer library: volume").empty()) << "nothing set while dragging";
        EXPECT_TRUE(Logged("customer library: plays").empty()) << "nothing heard while dragging";
        HarnessPen(port::kPenUp, knobX + 300, trackY);
        HarnessAdvance(300);
        std::vector<int> levels;
        EXPECT_EQ(VolumeLines(&levels), 1);
        // The knob's left edge goes where the pen lifts, one step a pixel from 221.
        if (!levels.empty()) {
            EXPECT_EQ(levels.back(), (knobX + 300 - 221) * 153);
        }
        EXPECT_EQ(Logged("customer library: plays").size(), 1u);
        const std::vector<std::string> prompts = Logged("prompt ");
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_NE(prompts[0].find("items=#1"), std::string::npos) << prompts[0];
        EXPECT_TRUE(Logged("speech kit: ").empty()) << Logged("speech kit: ")[0];
        ASSERT_EQ(Tap(7).screen, kMenu);
    }
}

// The voice page: each voice chosen and confirmed sets its speaker in the speech engine (0: 3,
// 1: 15, 2: 14, 3: 22), once, and is saved; OK without a change, also after a choice taken back,
// asks the engine nothing and leaves the file as it was. After a restart the engine starts with
// the saved voice's speaker.
TEST_F(SettingsScreensEndToEnd, TheVoicePageSetsEachStylesSpeakerAndOkWithoutAChangeNothing) {
    ASSERT_TRUE(Start());
    OpenSettingsMenu();
    const struct {
        int16_t style;
        const char* speaker;
    } voices[] = {{1, "speech kit: speaker 15"},
                  {2, "speech kit: speaker 14"},
                  {3, "speech kit: speaker 22"},
                  {0, "speech kit: speaker 3"},
                  {2, "speech kit: speaker 14"}};
    for (const auto& v : voices) {
        SCOPED_TRACE(v.style);
        ASSERT_EQ(Tap(4).screen, kVoice);
        Tap(6 + v.style);
        port::DebugOutputClear();
        ASSERT_EQ(Tap(10).screen, kMenu);
        EXPECT_EQ(Logged("speech kit: "), std::vector<std::string>{v.speaker});
        EXPECT_EQ(U16(SavedSettings(), kVoiceStyle), uint16_t(v.style));
    }
    const Bytes file = File("NaviParams.pxd");
    for (const std::vector<int32_t>& taps : {std::vector<int32_t>{}, {8}, {7, 8}, {3, 4}}) {
        SCOPED_TRACE(taps.size());
        ASSERT_EQ(Tap(4).screen, kVoice);
        for (int32_t c : taps)
            Tap(c);
        port::DebugOutputClear();
        ASSERT_EQ(Tap(10).screen, kMenu);
        EXPECT_TRUE(Logged("speech kit: ").empty());
        EXPECT_EQ(File("NaviParams.pxd"), file);
    }
    int32_t result = 0;
    ASSERT_TRUE(HarnessStop(&result));
    port::DebugOutputClear();
    ASSERT_TRUE(StartThroughStartUp());
    ASSERT_TRUE(Restart());
    const std::vector<std::string> speakers = Logged("speech kit: speaker");
    ASSERT_FALSE(speakers.empty());
    EXPECT_EQ(speakers.back(), "speech kit: speaker 14");
}

TEST_F(SettingsScreensEndToEnd, TheSettingsKeyOpensTheMenuFromTheMap) {
    ASSERT_TRUE(Start([](ConfigWriter* w) { ConfigSetNumber(w, "KeyCode58", kSettingsKey); }));
    HarnessKey(kSettingsKey);
    HarnessAdvance(200);
    Probe p = Read();
    ASSERT_EQ(p.screen, kMenu);
    EXPECT_EQ(p.state[7], 0);
    // Esc clears the focus, Enter without one goes back where the key opened it from.
    HarnessKey(27);
    HarnessAdvance(200);
    EXPECT_EQ(Read().screen, kMenu);
    HarnessKey(13);
    HarnessAdvance(200);
    EXPECT_EQ(Read().screen, kTools);
}

// From the simulation the settings key opens the menu without the factory reset. With the
// demonstration's drive paused there, the menu's back and map buttons return to the simulation,
// the drive still paused.
TEST_F(SettingsScreensEndToEnd, TheSettingsKeyFromThePausedSimulationReturnsThere) {
    std::string points;
    int32_t xy[6] = {};
    const std::string skip = LayDriveCard(card_, &points, xy);
    if (!skip.empty()) GTEST_SKIP() << skip;
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "KeyCode58", kSettingsKey);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    ASSERT_TRUE(StartThroughStartUp());
    PastTheStartUpScreens();
    ASSERT_EQ(Read().screen, kMainMap);
    auto open = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeOpenScreenRow");
    auto sim = LoadedEntry<int32_t (*)(NaviMapScreensProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbeMapScreens");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(sim, nullptr);
    auto simulation = [&] {
        NaviMapScreensProbe m{};
        HarnessOnMain([&] { return intptr_t(sim(&m)); });
        return m;
    };
    // Paused by its button (the junction's panel hidden first where it covers the buttons).
    auto pause = [&] {
        for (int attempt = 0; attempt < 3 && simulation().demoPaused == 0; ++attempt) {
            NaviMapScreensProbe m = simulation();
            if (m.enabled[10] == 1 && m.simPanelShown == 1) {
                HarnessTap(m.centreX[10], m.centreY[10]);
                HarnessAdvance(200);
                m = simulation();
            }
            HarnessTap(m.centreX[3], m.centreY[3]);
            HarnessAdvance(200);
        }
        return simulation().demoPaused == 1;
    };
    for (const int32_t leave : {0, 1}) { // back, map
        SCOPED_TRACE(leave);
        if (Read().screen != 570) {
            HarnessOnMain([&] { return intptr_t(open(570, 633, 0)); });
            HarnessAdvance(200);
        }
        ASSERT_EQ(Read().screen, 570);
        ASSERT_TRUE(pause());
        const NaviMapScreensProbe paused = simulation();
        HarnessKey(kSettingsKey);
        HarnessAdvance(200);
        Probe p = Read();
        ASSERT_EQ(p.screen, kMenu);
        EXPECT_EQ(p.state[7], kDisabled) << "no factory reset over the simulation";
        EXPECT_EQ(Tap(7).screen, kMenu) << "the disabled reset does nothing";
        HarnessAdvance(3000);
        p = Tap(leave);
        EXPECT_EQ(p.screen, 570);
        const NaviMapScreensProbe back = simulation();
        EXPECT_EQ(back.simRunning, 1);
        EXPECT_EQ(back.demoPaused, 1);
        EXPECT_EQ(back.carX, paused.carX) << "the drive waited";
        EXPECT_EQ(back.carY, paused.carY);
        // Resumed for the next round.
        HarnessTap(back.centreX[3], back.centreY[3]);
        HarnessAdvance(200);
    }
}

// From a search screen the settings key leaves the search first; the menu's back goes to the
// tools menu, as from the map.
TEST_F(SettingsScreensEndToEnd, TheSettingsKeyFromASearchScreenLeavesItFirst) {
    ASSERT_TRUE(Start([](ConfigWriter* w) { ConfigSetNumber(w, "KeyCode58", kSettingsKey); }));
    HarnessKey(123); // F12: the name search
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, 615);
    HarnessKey(kSettingsKey);
    HarnessAdvance(200);
    Probe p = Read();
    ASSERT_EQ(p.screen, kMenu);
    EXPECT_EQ(p.state[7], 0) << "the reset is offered";
    p = Tap(0);
    EXPECT_EQ(p.screen, kTools);
}

// A changed criterion re-plans the navigation on OK (one route planned: the map follows), and
// the route is the one the planner's oracle confirms for the route's points under the new
// criterion (tools/routecheck --confirm, the planner in route_probe on the same map).
TEST_F(SettingsScreensEndToEnd, ANewCriterionReplansTheRouteTheOracleConfirms) {
    std::string points;
    int32_t xy[6] = {};
    const std::string skip = LayDriveCard(card_, &points, xy);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    PastTheStartUpScreens();
    ASSERT_EQ(Read().screen, kMainMap);
    auto planner = [] {
        auto probe = std::make_unique<NaviPlannerProbe>();
        auto fn = LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbePlanner");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(probe.get())); }, &ok);
        EXPECT_EQ(ok, 1);
        return probe;
    };
    const auto before = planner();
    ASSERT_EQ(before->present, 1);
    OpenSettingsMenu();
    ASSERT_EQ(Tap(8).screen, kRoute);
    if (Read().state[12] == kDisabled) Tap(2); // one route planned: the criterion is offered
    ASSERT_NE(Read().state[12], kDisabled);
    Tap(13); // the next criterion
    Probe p = Tap(10);
    EXPECT_EQ(p.screen, kMainMap) << "the re-planned route is shown on the map";
    const uint32_t criterion = paramkit::Get32(SavedSettings(), kCriterion);
    EXPECT_NE(criterion, before->criterion);
    const auto after = planner();
    ASSERT_EQ(after->present, 1);
    EXPECT_EQ(after->criterion, criterion);
    ASSERT_GE(after->pointCount, 1);
    std::string planned = std::to_string(after->startX) + " " + std::to_string(after->startY);
    for (int32_t i = 0; i < after->pointCount && i < 11; ++i)
        planned += " " + std::to_string(after->pointXY[2 * i]) + " " +
                   std::to_string(after->pointXY[2 * i + 1]);
    int rc = 0;
    const std::string report =
        RunCommand(OracleCommand("tools/routecheck/routecheck.py") + " '" + SampleCardTemplate() +
                       "' " + NaviBinaryDir() + "/tools/routeprobe/route_probe --confirm " +
                       std::to_string(criterion) + " " + planned,
                   &rc);
    ASSERT_EQ(rc, 0) << report;
    std::vector<std::string> expected, stored;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("rec ", 0) == 0) expected.push_back(line);
    for (int32_t i = 0; i < after->recordCount; ++i) {
        const NaviPlannerRecord& r = after->records[i];
        char b[96];
        std::snprintf(b, sizeof b, "rec %u %u %u %u %d %d", r.cell, r.link, r.direction, r.level,
                      r.x, r.y);
        stored.push_back(b);
    }
    EXPECT_GT(stored.size(), 10u);
    EXPECT_EQ(stored, expected);
}

// The map content list pages by its six check-box rows: page down shows the next six (the first
// page's up button greyed; the last page, the list's last six rows, its down button), and a box
// ticks the row of the page shown: everything cleared and the first box ticked saves another kind
// on page two than on page one.
TEST_F(SettingsScreensEndToEnd, TheMapContentListPagesAndItsBoxesFollowThePage) {
    ASSERT_TRUE(Start());
    OpenSettingsMenu();
    auto list = [] {
        NaviListScreenProbe l{};
        auto fn = LoadedEntry<int32_t (*)(NaviListScreenProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbeListScreen");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&l)); }, &ok);
        EXPECT_EQ(ok, 1);
        return l;
    };
    auto pageDown = [&] {
        const NaviListScreenProbe now = list();
        HarnessTap((now.pageDown[0] + now.pageDown[2]) / 2,
                   (now.pageDown[1] + now.pageDown[3]) / 2);
        HarnessAdvance(200);
        return list();
    };
    uint32_t kinds[2] = {};
    for (int32_t page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(Tap(6).screen, kMapContent);
        NaviListScreenProbe l = list();
        ASSERT_GT(l.listCount, 12) << "at least three pages";
        EXPECT_EQ(l.listFirst, 0);
        EXPECT_EQ(l.listRowsPerPage, 6);
        EXPECT_EQ(l.pageUpState, kDisabled);
        if (page == 1) {
            l = pageDown();
            EXPECT_EQ(l.listFirst, 6);
            EXPECT_NE(l.pageUpState, kDisabled);
        }
        Tap(9); // everything on, then off
        Tap(9);
        Tap(3);
        EXPECT_EQ(list().listFirst, 6 * page) << "a box keeps the page";
        ASSERT_EQ(Tap(11).screen, kMenu);
        const Bytes saved = SavedSettings();
        EXPECT_EQ(paramkit::Get32(saved, kContentCount), 1u);
        kinds[page] = paramkit::Get32(saved, kContentIds);
    }
    EXPECT_NE(kinds[0], 0u);
    EXPECT_NE(kinds[1], 0u);
    EXPECT_NE(kinds[0], kinds[1]) << "page two's first box is another row";
    // Down to the last page: its down button greyed, the rows the list's last.
    ASSERT_EQ(Tap(6).screen, kMapContent);
    NaviListScreenProbe l = list();
    for (int32_t pages = 0; pages < 100 && l.pageDownState != kDisabled; ++pages) {
        const int32_t first = l.listFirst;
        l = pageDown();
        ASSERT_GT(l.listFirst, first);
    }
    EXPECT_EQ(l.listFirst, l.listCount - 6) << "the last page: the list's last six rows";
}

TEST_F(SettingsScreensEndToEnd, FactoryResetRestoresDefaultsAndKeepsTheUsersFiles) {
    ASSERT_TRUE(Start(nullptr, true));
    // The user's files as the program writes them (the kit writes some in another layout).
    auto save = LoadedEntry<int32_t (*)(uint32_t)>(NaviProbedLibraryPath(), "NaviProbeSaveParams");
    ASSERT_NE(save, nullptr);
    HarnessOnMain([&] { return intptr_t(save(0x0008 | 0x0040 | 0x0100 | 0x0400)); });
    const std::vector<std::string> kept = {"AddrParams.pxd", "RPParams.pxd", "HisTrackParams.pxd",
                                           "CustomCamera.pxd"};
    std::vector<Bytes> before;
    for (const std::string& name : kept)
        before.push_back(File(name));
    const Bytes book = [&] {
        std::ifstream in(card_ + "/AddrBooks.pxd", std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    const uint32_t servicePack = paramkit::Get32(Live(), kServicePack);
    // Histories to empty: the sample's previous destinations (their count at 64) and query
    // history (its block from 88).
    auto queryHistoryEmpty = [&] {
        const Bytes q = File("QueryHistory.pxd");
        if (q.size() < 88 + 5040) return false;
        for (size_t i = 88; i < 88 + 5040; ++i)
            if (q[i] != 0) return false;
        return true;
    };
    auto destinations = [&] {
        const Bytes d = File("OldDest.pxd");
        return d.size() >= 68 ? paramkit::Get32(d, 64) : 0xFFFFFFFFu;
    };
    ASSERT_GT(destinations(), 0u);
    ASSERT_NE(destinations(), 0xFFFFFFFFu);
    ASSERT_FALSE(queryHistoryEmpty());
    OpenSettingsMenu();
    // Settings changed first.
    ASSERT_EQ(Tap(5).screen, kSpeed);
    Tap(14);
    ASSERT_EQ(Tap(17).screen, kMenu);
    // No leaves everything.
    Probe p = Tap(7);
    ASSERT_EQ(p.screen, kMessageBox);
    EXPECT_EQ(p.messageOwner, kMenu);
    const Bytes beforeNo = File("NaviParams.pxd");
    p = TapAt(p.noX, p.noY);
    EXPECT_EQ(p.screen, kMenu);
    EXPECT_EQ(File("NaviParams.pxd"), beforeNo);
    // Yes resets and saves every file.
    p = Tap(7);
    ASSERT_EQ(p.screen, kMessageBox);
    p = TapAt(p.yesX, p.yesY);
    EXPECT_EQ(p.screen, kMenu);
    EXPECT_EQ(p.routePresent, 0);
    EXPECT_EQ(p.settings[4].valid, 0u);
    const Bytes saved = SavedSettings();
    const int16_t defaults[6] = {1, 1, 1, 60, 120, 90};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(int16_t(U16(saved, kSpeedAlarm + 2 * i)), defaults[i]) << i;
    EXPECT_EQ(U16(saved, kVoiceStyle), 0);
    EXPECT_EQ(saved[kScheduleOn], 1);
    EXPECT_EQ(paramkit::Get32(saved, kServicePack), servicePack);
    EXPECT_EQ(destinations(), 0u) << "no previous destinations";
    EXPECT_TRUE(queryHistoryEmpty()) << "no query history";
    // The user's own files are written again with the same records.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(File(kept[i]), before[i]) << kept[i];
    EXPECT_EQ(paramkit::ReadRoutePlans(File("RPParams.pxd")).size(),
              paramkit::SampleRoutePlans().size());
    std::ifstream in(card_ + "/AddrBooks.pxd", std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), book);
}

TEST_F(SettingsScreensEndToEnd, OnAPortraitUnitTheMenuAndTheSoundPageAreLaidOut) {
    namespace fs = std::filesystem;
    LayStartableCardOnTheMap(card_);
    Without3DSetUp(card_);
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
        if (e.path().filename() == "NaviConfig.dll") continue;
        fs::remove(to);
        fs::copy_file(e.path(), to);
    }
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
    ASSERT_TRUE(Restart()) << Read().screen;
    ASSERT_EQ(OpenSettingsMenu().screen, kMenu);
    ExpectReferenceFrame("settings-598-portrait", Frame(480, 800), 480, 800);
    ASSERT_EQ(Tap(3).screen, kSound);
    const Probe p = Read();
    // The portrait track's own range: its right end is the highest volume.
    const int before = VolumeLines();
    std::vector<int> levels;
    TapAt(440, p.centreY[2]);
    EXPECT_EQ(VolumeLines(&levels), before + 1);
    if (!levels.empty()) {
        EXPECT_EQ(levels.back(), 65535);
    }
    ExpectReferenceFrame("settings-602-portrait", Frame(480, 800), 480, 800);
}

} // namespace test_settings_screens_e2e
