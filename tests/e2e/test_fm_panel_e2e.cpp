// The FM panel over the main map and the FM transmitter library's stand-in through the real
// start-up on the sample card (its city, the kit's Oberland, has two stations in RARUDI.PXD;
// the configuration asks for the panel with OK, closing after 8 s). The stand-in
// (host/standins/fm) keeps a simulated transmitter that the tests read through its hook.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/build_paths.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace test_fm_panel_e2e {

namespace fs = std::filesystem;

// The sample skin's landscape panel (tools/skinkit/sample_skin.txt).
constexpr int32_t kSecondEntry[2] = {400, 200}, kOk[2] = {400, 338}, kPanelInside[2] = {200, 90},
                  kOutside[2] = {60, 200}, kNoticeAccept[2] = {400, 240};
constexpr unsigned kEnter = 13;

struct Transmitter {
    int32_t on = -1;
    uint32_t khz = 0, calls = 0;
};

class FmPanelEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        LayStartableCard(card_);
        Without3DSetUp(card_);
        if (!fs::exists(SampleCardTemplate() + ".districts.tsv"))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
    }
    void WriteConfig(int32_t mode, int32_t layoutVariant, int32_t seconds = 8) {
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "FmEnabled", mode);
        ConfigSetNumber(config.get(), "FmPopupSeconds", seconds);
        ConfigSetNumber(config.get(), "LayoutVariant", layoutVariant);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
    }
    void StandinSettings(const std::string& text) {
        std::ofstream(card_ + "/FMSTANDIN.TXT") << text;
    }
    NaviServiceScreensProbe Probe() { return ProbeServiceScreens(); }
    Transmitter Fm() {
        Transmitter t;
        auto fn = LoadedEntry<void (*)(int32_t*, uint32_t*, uint32_t*)>(
            card_ + "/NaviResFile/RaruDI.dll", "FmStandin_State");
        if (fn != nullptr) fn(&t.on, &t.khz, &t.calls);
        return t;
    }
    void Tap(const int32_t at[2]) {
        HarnessTap(at[0], at[1]);
        HarnessAdvance(200);
    }
    // Started, past the notice, on the main map in the sample city with the bar's FM icon.
    void StartOnTheMap() {
        ASSERT_TRUE(StartThroughStartUp());
        if (Probe().screen == 632) Tap(kNoticeAccept);
        for (int i = 0; i < 100 && !(Probe().screen == 568 && Probe().fmIconState == 1); ++i)
            HarnessAdvance(200);
        const NaviServiceScreensProbe p = Probe();
        ASSERT_EQ(p.screen, 568);
        ASSERT_EQ(p.currentCity, int32_t(paramkit::SAMPLE_FM_CITY));
        ASSERT_EQ(p.fmIconState, 1);
    }
    // A tap on the road-name bar, where its FM icon shows.
    void TapTheBar() {
        const NaviServiceScreensProbe p = Probe();
        HarnessTap(p.barRect[0] + p.barRect[2] - 20, p.barRect[1] + p.barRect[3] / 2);
        HarnessAdvance(200);
    }
    std::vector<uint16_t> Frame() {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 480);
        return pixels;
    }
};

// The bar's icon shows the city's two frequencies; OK tunes the transmitter to the chosen one
// (its 0.1 MHz x 100 kHz) and the choice is remembered and preselected the next time; untouched,
// the panel closes after FmPopupSeconds.
TEST_F(FmPanelEndToEnd, TheBarsIconShowsTheStationsAndOkTunesTheChosenOne) {
    StartOnTheMap();
    EXPECT_EQ(Probe().fmLibrary, 1);
    EXPECT_EQ(Probe().remembered, -1);
    TapTheBar();
    NaviServiceScreensProbe p = Probe();
    ASSERT_EQ(p.fmShown, 1);
    EXPECT_EQ(p.fmActive, 1);
    EXPECT_EQ(p.fmKey, paramkit::SAMPLE_FM_CITY);
    EXPECT_EQ(p.fmSecondEnabled, 1);
    EXPECT_EQ(p.fmSelected, 0);
    EXPECT_EQ(p.fmFocus, 7);
    ExpectReferenceFrame("fm-panel-mode2", Frame());

    Tap(kSecondEntry);
    EXPECT_EQ(Probe().fmSelected, 1);
    EXPECT_EQ(Probe().fmShown, 1); // with OK on the panel a frequency does not close it
    Tap(kOk);
    p = Probe();
    EXPECT_EQ(p.fmShown, 0);
    EXPECT_EQ(p.fmActive, 0);
    const Transmitter t = Fm();
    EXPECT_EQ(t.on, 1); // switched on first: the stand-in starts off
    EXPECT_EQ(t.khz, paramkit::SAMPLE_FM_FREQUENCIES[1] * 100);
    EXPECT_EQ(p.remembered, 1);
    EXPECT_TRUE(fs::exists(card_ + "/NaviParamsFile/fmselections.pxd"));

    TapTheBar();
    p = Probe();
    ASSERT_EQ(p.fmShown, 1);
    EXPECT_EQ(p.fmSelected, 1);
    HarnessAdvance(7000);
    EXPECT_EQ(Probe().fmShown, 1);
    HarnessAdvance(1500);
    EXPECT_EQ(Probe().fmShown, 0);
    EXPECT_EQ(Fm().khz, paramkit::SAMPLE_FM_FREQUENCIES[1] * 100);

    // The choice is the user's file: it outlives the program.
    ASSERT_TRUE(HarnessStop(nullptr));
    StartOnTheMap();
    TapTheBar();
    EXPECT_EQ(Probe().fmSelected, 1);
    Tap(kOutside); // a tap off the panel closes it
    EXPECT_EQ(Probe().fmShown, 0);
    EXPECT_EQ(Fm().khz, 0u); // a new run: the stand-in was loaded again, nothing tuned
}

// The simple panel (FmEnabled 1): a tap on a frequency selects it and closes the panel without
// tuning; Enter (the focus starts on OK, not laid out here) tunes and remembers. Any input
// restarts the close timer.
TEST_F(FmPanelEndToEnd, TheSimplePanelClosesOnAFrequencyAndEnterTunes) {
    WriteConfig(1, 0);
    StartOnTheMap();
    TapTheBar();
    ASSERT_EQ(Probe().fmShown, 1);
    ExpectReferenceFrame("fm-panel-mode1", Frame());
    Tap(kSecondEntry);
    NaviServiceScreensProbe p = Probe();
    EXPECT_EQ(p.fmShown, 0);
    EXPECT_EQ(p.fmSelected, 1);
    EXPECT_EQ(Fm().calls, 0u);
    EXPECT_EQ(p.remembered, -1);

    TapTheBar();
    ASSERT_EQ(Probe().fmShown, 1);
    HarnessAdvance(6000);
    Tap(kPanelInside); // the panel's own background: no command, but input
    HarnessAdvance(6000);
    EXPECT_EQ(Probe().fmShown, 1);
    Tap(kOutside);
    ASSERT_EQ(Probe().fmShown, 0);

    TapTheBar();
    ASSERT_EQ(Probe().fmFocus, 7);
    HarnessKey(kEnter);
    p = Probe();
    EXPECT_EQ(p.fmShown, 0);
    EXPECT_EQ(p.remembered, 0);
    EXPECT_EQ(Fm().khz, paramkit::SAMPLE_FM_FREQUENCIES[0] * 100);
}

// Without the library, with one that lacks an entry, and with a transmitter that cannot be
// switched on: nothing is tuned, the panel still works and remembers the choice.
TEST_F(FmPanelEndToEnd, WithoutAWorkingTransmitterNothingIsTunedAndThePanelWorks) {
    const struct {
        const char* name;
        int kind; // 0 no library, 1 one entry missing, 2 OpenFM refused
    } cases[] = {{"no library", 0}, {"an entry missing", 1}, {"OpenFM refused", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(card_);
        LayStartableCard(card_);
        Without3DSetUp(card_);
        const std::string library = card_ + "/NaviResFile/RaruDI.dll";
        fs::remove(library);
        if (c.kind == 1)
            fs::create_symlink(NaviBinaryDir() + "/host/standins/fm/libfmstandin_partial.so",
                               library);
        if (c.kind == 2) {
            fs::create_symlink(NaviBinaryDir() + "/host/standins/fm/libfmstandin.so", library);
            StandinSettings("fm.open=refuse\n");
        }
        StartOnTheMap();
        EXPECT_EQ(Probe().fmLibrary, c.kind == 2 ? 1 : 0);
        TapTheBar();
        ASSERT_EQ(Probe().fmShown, 1);
        Tap(kSecondEntry);
        Tap(kOk);
        const NaviServiceScreensProbe p = Probe();
        EXPECT_EQ(p.fmShown, 0);
        EXPECT_EQ(p.remembered, 1);
        if (c.kind == 2) {
            const Transmitter t = Fm();
            EXPECT_EQ(t.on, 0);
            EXPECT_EQ(t.khz, 0u);
            EXPECT_EQ(t.calls, 2u); // the status and the refused switch-on, no rate
        }
        ASSERT_TRUE(HarnessStop(nullptr));
    }
}

// The panel's texts as each layout variant colours them, in the day and at night.
TEST_F(FmPanelEndToEnd, ThePanelsLooksInBothLayoutVariantsAndAtNight) {
    constexpr unsigned kNight = 122; // F11
    for (int32_t variant : {0, 1}) {
        SCOPED_TRACE(variant);
        WriteConfig(2, variant);
        StartOnTheMap();
        TapTheBar();
        ASSERT_EQ(Probe().fmShown, 1);
        ExpectReferenceFrame("fm-panel-variant" + std::to_string(variant), Frame());
        // The panel takes every key while it is up: the night key, pressed there, does nothing.
        HarnessKey(kNight);
        EXPECT_EQ(ProbeGps().mapColourScheme, 0);
        Tap(kOutside);
        HarnessKey(kNight);
        ASSERT_EQ(ProbeGps().mapColourScheme, 1);
        TapTheBar();
        ASSERT_EQ(Probe().fmShown, 1);
        ExpectReferenceFrame("fm-panel-variant" + std::to_string(variant) + "-night", Frame());
        ASSERT_TRUE(HarnessStop(nullptr));
    }
}

// The two-city card: the sample city with two stations, the kit's second city (Unterland) with
// one, and a drive from Schaan north across the border to Nendeln. Entering the second city shows
// the panel with its one frequency (the second disabled); with auto-tune the transmitter is tuned
// without a panel; with the panel off nothing happens.
TEST_F(FmPanelEndToEnd, CrossingIntoTheSecondCityShowsItsStationOrTunesIt) {
    const struct {
        const char* name;
        int32_t autoTune, panelOff;
    } cases[] = {{"the panel", 0, 0}, {"auto-tune", 1, 0}, {"panel off", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(card_);
        LayStartableCard(card_);
        Without3DSetUp(card_);
        ASSERT_TRUE(paramkit::WriteFile(card_ + "/RARUDI.PXD", paramkit::TwoCityRarudi()));
        gpskit::DriveSpec drive = gpskit::SampleCardDrive();
        constexpr double kShift = 107.0; // the card's longitudes (tools/gpskit/sample_drive.cpp)
        drive.polyline = {{9.5097 + kShift, 47.1652},
                          {9.5230 + kShift, 47.1760},
                          {9.5350 + kShift, 47.1880},
                          {9.5430 + kShift, 47.1980}};
        drive.speedProfile = {{20, 0}, {600, 50}};
        drive.seconds = 420;
        drive.invalid.clear();
        drive.outsideWindow.clear();
        {
            std::ofstream out(card_ + "/CROSS.NMEA", std::ios::binary | std::ios::trunc);
            out << gpskit::DriveNmea(gpskit::MakeDrive(drive), drive);
        }
        fs::remove(card_ + "/GPSPORT.TXT");
        std::ofstream(card_ + "/GPSPORT.TXT") << "COMMPORT=FILE:CROSS.NMEA\r\nBAUDRATE=4800\r\n";
        StartOnTheMap();
        auto set = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                              "NaviProbeFmSwitches");
        ASSERT_NE(set, nullptr);
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(set(c.autoTune, c.panelOff)); }, &ok));
        EXPECT_EQ(Probe().fmShown, 0);
        bool crossed = false;
        for (int i = 0; i < 500 && !crossed; ++i) {
            HarnessAdvance(1000);
            crossed = Probe().currentCity == int32_t(paramkit::SECOND_FM_CITY);
        }
        ASSERT_TRUE(crossed) << "the drive never reached the second city";
        HarnessAdvance(1500); // the next full draw serves the city's station
        const NaviServiceScreensProbe p = Probe();
        const Transmitter t = Fm();
        if (c.autoTune == 0 && c.panelOff == 0) {
            EXPECT_EQ(p.fmShown, 1);
            EXPECT_EQ(p.fmKey, paramkit::SECOND_FM_CITY);
            EXPECT_EQ(p.fmSecondEnabled, 0);
            EXPECT_EQ(t.calls, 0u);
            ExpectReferenceFrame("fm-panel-one-station", Frame());
        } else if (c.autoTune == 1) {
            EXPECT_EQ(p.fmShown, 0);
            EXPECT_EQ(t.khz, paramkit::SECOND_FM_FREQUENCY * 100);
        } else {
            EXPECT_EQ(p.fmShown, 0);
            EXPECT_EQ(t.calls, 0u);
        }
        ASSERT_TRUE(HarnessStop(nullptr));
    }
}

// On a portrait unit the panel lies in the portrait skin's place and OK tunes as on a landscape.
TEST_F(FmPanelEndToEnd, OnAPortraitUnitThePanelWorks) {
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
    ConfigSetNumber(config.get(), "FmEnabled", 2);
    ConfigSetNumber(config.get(), "FmPopupSeconds", 8);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    if (Probe().screen == 632) {
        HarnessTap(240, 400);
        HarnessAdvance(200);
    }
    for (int i = 0; i < 100 && Probe().fmIconState != 1; ++i)
        HarnessAdvance(200);
    ASSERT_EQ(Probe().fmIconState, 1);
    TapTheBar();
    ASSERT_EQ(Probe().fmShown, 1);
    int w = 0, h = 0;
    const std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
    ASSERT_EQ(w, 480);
    ExpectReferenceFrame("fm-panel-portrait", pixels, 480, 800);
    HarnessTap(240, 320); // the second frequency
    HarnessAdvance(200);
    HarnessTap(240, 458); // OK
    HarnessAdvance(200);
    EXPECT_EQ(Probe().fmShown, 0);
    EXPECT_EQ(Fm().khz, paramkit::SAMPLE_FM_FREQUENCIES[1] * 100);
}

} // namespace test_fm_panel_e2e
