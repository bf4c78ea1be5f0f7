// The gesture, GPS status and track browse screens through the real start-up on the sample card,
// every stroke and tap as the port delivers it: vertical strokes zoom, circles set the volume or
// ask for home and work; the GPS button opens the receiver's view and back returns; the track
// browse map shows its greyed buttons, its key 13 and its back button.
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include "port/win_window.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_map_screens_e2e {

using Probe = NaviMapScreensProbe;

constexpr int32_t kMainMap = 568, kGesture = 567, kBrowse = 569, kGpsStatus = 589;
constexpr int32_t kMessageBox = 613;
constexpr int32_t kMainMapGps = 16 + 8; // the shared GPS button after the main map's 16

class MapScreensEndToEnd : public HarnessCardTest {
protected:
    bool Start(const std::function<void(ConfigWriter*)>& configure = nullptr) {
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        if (configure) configure(config.get());
        if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
            CFGKIT_OK)
            return false;
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0) || !StartThroughStartUp()) return false;
        HarnessAdvance(500);
        if (Read().screen == 632) Tap(0); // the start-up notice's accept
        const int32_t screen = Read().screen;
        EXPECT_EQ(screen, kMainMap);
        return screen == kMainMap;
    }
    // The portrait skin's files in place of the card's, with a 480 x 800 configuration.
    static void UsePortraitSkin(const std::string& card) {
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
            const std::string to = card + "/NaviResFile/" + e.path().filename().string();
            if (e.path().filename() == "NaviConfig.dll") continue;
            fs::remove(to);
            fs::copy_file(e.path(), to);
        }
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "ScreenWidth", 480);
        ConfigSetNumber(config.get(), "ScreenHeight", 800);
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
    }
    // Started at 480 x 800 past the start-up's screens (a question whether to resume a
    // navigation answered Yes by its focused button); true on the map.
    bool StartPortrait() {
        HarnessOptions options;
        options.card = card_;
        options.width = 480;
        options.height = 800;
        if (HarnessStart(options) != kHostOk) return false;
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        if (Read().screen == 632) {
            HarnessTap(240, 400);
            HarnessAdvance(200);
        }
        if (Read().screen == 582) Tap(2); // resume the navigation: the timed question's Yes
        EXPECT_EQ(Read().screen, kMainMap);
        return Read().screen == kMainMap;
    }
    static Probe Read() {
        Probe p{};
        auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeMapScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static Probe Tap(int32_t index) {
        const Probe p = Read();
        HarnessTap(p.centreX[index], p.centreY[index]);
        HarnessAdvance(200);
        return Read();
    }
    static Probe OpenRow(int32_t id, int32_t from, int32_t param) {
        ProbeOpenScreenRow(id, from, param);
        HarnessAdvance(200);
        return Read();
    }
    // A stroke through the points, pen down at the first and up at the last, then the gesture's
    // pause and the map's return.
    static Probe Stroke(const std::vector<std::pair<int, int>>& points) {
        HarnessPen(port::kPenDown, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i)
            HarnessPen(port::kPenMove, points[i].first, points[i].second);
        HarnessPen(port::kPenUp, points.back().first, points.back().second);
        HarnessAdvance(300);
        return Read();
    }
    static std::vector<std::pair<int, int>> Line(int x0, int y0, int x1, int y1) {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i <= 12; ++i)
            p.push_back({x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * i / 12});
        return p;
    }
    // A full circle around (cx, cy) starting at the top; clockwise on the screen when cw.
    static std::vector<std::pair<int, int>> Circle(int cx, int cy, int r, bool cw) {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i <= 36; ++i) {
            const double a = (cw ? 1 : -1) * i * 2 * M_PI / 36;
            p.push_back(
                {cx + int(std::lround(r * std::sin(a))), cy - int(std::lround(r * std::cos(a)))});
        }
        return p;
    }
};

TEST_F(MapScreensEndToEnd, VerticalStrokesZoomAndTheMapReturns) {
    ASSERT_TRUE(Start());
    const Probe before = Read();
    // A finger never draws a perfectly straight line: the recogniser wants some width.
    Probe p = Stroke(Line(400, 140, 410, 320)); // down: zoom out
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.scaleLevel, before.scaleLevel + 1) << p.gestureCode;
    p = Stroke(Line(410, 320, 400, 140)); // up: zoom in
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.scaleLevel, before.scaleLevel);
    // A scribble too small for a gesture leaves the scale alone.
    p = Stroke(Line(400, 200, 430, 200));
    EXPECT_EQ(p.scaleLevel, before.scaleLevel);
}

TEST_F(MapScreensEndToEnd, CirclesSetTheVolumeUnderOptionZero) {
    ASSERT_TRUE(Start([](ConfigWriter* c) { ConfigSetNumber(c, "GestureScreenOption", 0); }));
    const Probe before = Read();
    // Clockwise (101) is louder under option 0, counter-clockwise (100) quieter.
    Probe p = Stroke(Circle(400, 220, 90, true));
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_GT(p.volume, before.volume);
    const int32_t louder = p.volume;
    p = Stroke(Circle(400, 220, 90, false));
    EXPECT_LT(p.volume, louder);
}

TEST_F(MapScreensEndToEnd, UnderOptionOneACircleWithoutHomeOffersToSetIt) {
    ASSERT_TRUE(Start([](ConfigWriter* c) { ConfigSetNumber(c, "GestureScreenOption", 1); }));
    const Probe before = Read();
    // Counter-clockwise (100) is "home" under option 1; the sample has no home: the question box.
    Probe p = Stroke(Circle(400, 220, 90, false));
    EXPECT_EQ(p.volume, before.volume);
    EXPECT_EQ(p.gestureRoutePending, 0);
    EXPECT_EQ(p.screen, kMessageBox);
}

TEST_F(MapScreensEndToEnd, TheGpsButtonOpensTheStatusScreenAndBackReturns) {
    ASSERT_TRUE(Start());
    Probe p = Read();
    ASSERT_EQ(p.enabled[kMainMapGps], 1);
    p = Tap(kMainMapGps);
    ASSERT_EQ(p.screen, kGpsStatus);
    EXPECT_EQ(p.gpsStatusOrigin, kMainMap);
    EXPECT_EQ(p.trackBrowseActive, 0);
    HarnessAdvance(1000); // one heartbeat: the fast tick repaints
    p = Read();
    const std::u16string code = p.gpsLines[3];
    EXPECT_EQ(code.substr(0, 4), u"Q码: ");
    EXPECT_EQ(code.size(), 4u + 9u) << "nine characters of the car's location code";
    EXPECT_EQ(std::u16string(p.gpsLines[0]).substr(0, 5), u"卫星颗数:");
    EXPECT_EQ(std::u16string(p.gpsLines[1]).substr(0, 2), u"时间");
    p = Tap(0); // back
    EXPECT_EQ(p.screen, kMainMap);
}

TEST_F(MapScreensEndToEnd, TheTrackBrowseMapGreysItsMenusAndBackLeavesBrowsing) {
    ASSERT_TRUE(Start());
    Probe p = OpenRow(kBrowse, 596, 0);
    ASSERT_EQ(p.screen, kBrowse);
    EXPECT_EQ(p.trackBrowseActive, 1);
    EXPECT_EQ(p.state[0], 3) << "tools";
    EXPECT_EQ(p.state[2], 3) << "route menu";
    p = Tap(0);
    EXPECT_EQ(p.screen, kBrowse) << "a greyed button does nothing";
    HarnessAdvance(10500);
    EXPECT_EQ(Read().browseCollapsed, 1) << "folded after 10 s";
    HarnessTap(400, 200); // a tap on the map unfolds
    HarnessAdvance(200);
    EXPECT_EQ(Read().browseCollapsed, 0);
    p = Tap(1);
    EXPECT_EQ(p.trackBrowseActive, 0);
    EXPECT_EQ(p.screen, 596);
}

// The replay held after a given number of fixes for the life of a test: the program then keeps
// that second, so what the status screen shows no longer depends on when, in real time, the
// replay's thread got to hand its sentences on.
class HeldReplay {
public:
    explicit HeldReplay(int fixes) {
        ::setenv("NAVI_GPS_REPLAY_FIXES", std::to_string(fixes).c_str(), 1);
    }
    ~HeldReplay() { ::unsetenv("NAVI_GPS_REPLAY_FIXES"); }
    HeldReplay(const HeldReplay&) = delete;
    HeldReplay& operator=(const HeldReplay&) = delete;
};
// Fixes the replay hands on before it holds, and the time after the start-up that they take.
constexpr int kHeldFixes = 8;
constexpr uint32_t kPastTheHeldFixes = 8000;

// The status screen opened by the map's GPS button and read at its first paint: with the fast
// heartbeat that paint waits for the next tick and takes its clock from the fix; every later tick
// moves the kept clock on by a second. The clock moves on by steps shorter than a tick until the
// screen has drawn its lines.
Probe OpenStatusAtItsFirstPaint() {
    auto fn = LoadedEntry<int32_t (*)(NaviMapScreensProbe*)>(NaviProbedLibraryPath(),
                                                             "NaviProbeMapScreens");
    NaviMapScreensProbe p{};
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
    HarnessPen(port::kPenDown, p.centreX[kMainMapGps], p.centreY[kMainMapGps]);
    HarnessPen(port::kPenUp, p.centreX[kMainMapGps], p.centreY[kMainMapGps]);
    HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
    for (int step = 0; step < 15 && p.screen == kGpsStatus && p.gpsLines[0][0] == 0; ++step) {
        HarnessAdvance(100);
        HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
    }
    EXPECT_EQ(ok, 1);
    EXPECT_NE(p.gpsLines[0][0], 0) << "the status screen was not painted";
    return p;
}

// The GPS status screen against the replay itself: the sample drive written again with nine GPS
// satellites in view of which six are received (the kit's make_gps_drive --received 6), and
// the second the screen shows read from the NMEA file by pynmea2 with the screen's formulas
// (tests/e2e/gps_status_truth.py): the count, the time in UTC + 8 h, the speed, the car's
// location code, and each satellite's mark and bar. The replay holds after its eighth fix, so
// the car the screen codes is the car the probe reads.
TEST_F(MapScreensEndToEnd, TheStatusScreenShowsTheReplaysSatellitesAsTheNmeaFileHasThem) {
    if (!PythonHas("pynmea2")) GTEST_SKIP() << "no python3-nmea2";
    HeldReplay held(kHeldFixes);
    ASSERT_TRUE(Start([this](ConfigWriter*) {
        ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/gpskit/make_gps_drive '" + card_ +
                               "' --received 6 > /dev/null")
                                  .c_str()),
                  0);
    }));
    HarnessAdvance(kPastTheHeldFixes);
    const Probe before = Read();
    HarnessAdvance(2000);
    ASSERT_EQ(Read().fixUtc, before.fixUtc) << "the replay holds";
    ASSERT_EQ(Read().carX, before.carX);
    Probe p = OpenStatusAtItsFirstPaint();
    ASSERT_EQ(p.screen, kGpsStatus);
    ASSERT_EQ(p.gpsFixState, 0) << "the replay gives a fix";
    auto utf8 = [](const char16_t* text) {
        std::string out;
        for (; *text != 0; ++text)
            out += *text < 0x80 ? char(*text) : '#';
        return out;
    };
    int rc = 0;
    const std::string truth = RunCommand(
        OracleCommand("tests/e2e/gps_status_truth.py") + " '" + card_ + "/SAMPLEDRIVE.NMEA' " +
            std::to_string(p.fixUtc) + " " + std::to_string(p.carX) + " " + std::to_string(p.carY),
        &rc);
    ASSERT_EQ(rc, 0) << "the shown second " << p.fixUtc << " is not in the replay";
    std::string clock, speed, code;
    int32_t received = 0;
    std::istringstream in(truth);
    in >> clock >> speed >> code >> received;
    EXPECT_EQ(received, 6);
    EXPECT_EQ(std::u16string(p.gpsLines[0]), u"卫星颗数:6");
    EXPECT_EQ(utf8(p.gpsLines[1]), "##:" + clock);
    EXPECT_EQ(utf8(p.gpsLines[2]), "##:" + speed + "##/##");
    std::string shownCode = utf8(p.gpsLines[3]).substr(4);
    for (char& c : shownCode)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(shownCode, code);
    // The sample skin's bars are 100 pixels for a signal of 50 (tools/skinkit/sample_skin.txt).
    int32_t n = 0;
    for (int32_t id, x, y, got, level; in >> id >> x >> y >> got >> level; ++n) {
        ASSERT_LT(n, p.skyCount) << "satellite " << id << " not drawn";
        EXPECT_EQ(p.skyId[n], id);
        EXPECT_EQ(p.skyX[n], x) << id;
        EXPECT_EQ(p.skyY[n], y) << id;
        EXPECT_EQ(p.skyReceived[n], got) << id;
        EXPECT_EQ(p.skyBarHeight[n], level * 100 / 50) << id;
    }
    EXPECT_EQ(n, 9);
    EXPECT_EQ(p.skyCount, 9);
    EXPECT_EQ(p.satellitesWithSignal, 6);
    // The kept clock goes on a second a heartbeat; the car stays where the held fix put it.
    HarnessAdvance(1000);
    p = Read();
    EXPECT_NE(utf8(p.gpsLines[1]), "##:" + clock);
    std::string codeLater = utf8(p.gpsLines[3]).substr(4);
    for (char& c : codeLater)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(codeLater, code);
}

// GPS status option 1 (configuration entry 109) on a card whose receiver hears five of its nine
// satellites but makes its fix of two: the count is of the satellites in view, and only the
// first two heard keep their signal (mark and bar); the rest are shown as not received.
TEST_F(MapScreensEndToEnd, UnderStatusOptionOneAFixOfTwoShowsTheSatellitesInView) {
    if (!PythonHas("pynmea2")) GTEST_SKIP() << "no python3-nmea2";
    HeldReplay held(kHeldFixes);
    ASSERT_TRUE(Start([this](ConfigWriter* c) {
        ASSERT_EQ(ConfigSetNumber(c, "GpsStatusOption", 1), CFGKIT_OK);
        ASSERT_EQ(std::system((NaviBinaryDir() + "/tools/gpskit/make_gps_drive '" + card_ +
                               "' --received 5/2 > /dev/null")
                                  .c_str()),
                  0);
    }));
    HarnessAdvance(kPastTheHeldFixes);
    Probe p = OpenStatusAtItsFirstPaint();
    ASSERT_EQ(p.screen, kGpsStatus);
    ASSERT_EQ(p.gpsFixState, 0);
    EXPECT_EQ(p.fixSatellites, 2);
    int rc = 0;
    const std::string truth = RunCommand(
        OracleCommand("tests/e2e/gps_status_truth.py") + " '" + card_ + "/SAMPLEDRIVE.NMEA' " +
            std::to_string(p.fixUtc) + " " + std::to_string(p.carX) + " " + std::to_string(p.carY),
        &rc);
    ASSERT_EQ(rc, 0) << "the shown second " << p.fixUtc << " is not in the replay";
    std::istringstream in(truth);
    std::string clock, speed, code;
    int32_t received = 0;
    in >> clock >> speed >> code >> received;
    EXPECT_EQ(received, 5) << "heard, as the file has it";
    EXPECT_EQ(std::u16string(p.gpsLines[0]), u"卫星颗数:9");
    EXPECT_EQ(p.satellitesWithSignal, 9);
    int32_t n = 0, kept = 0;
    for (int32_t id, x, y, got, level; in >> id >> x >> y >> got >> level; ++n) {
        ASSERT_LT(n, p.skyCount);
        EXPECT_EQ(p.skyId[n], id);
        const bool keeps = got == 1 && kept < 2;
        kept += keeps ? 1 : 0;
        EXPECT_EQ(p.skyReceived[n], keeps ? 1 : 0) << id;
        EXPECT_EQ(p.skyBarHeight[n], keeps ? level * 100 / 50 : 0) << id;
    }
    EXPECT_EQ(n, 9);
    EXPECT_EQ(kept, 2);
}

// The screens as the sample skin draws them, compared with their references
// (tests/e2e/frames/map-<screen>-*.png; written again only with NAVI_UPDATE_FRAMES set and
// looked at before they are committed).
std::vector<uint16_t> Frame(int32_t width = 800, int32_t height = 480) {
    int w = 0, h = 0;
    std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return pixels;
}

TEST_F(MapScreensEndToEnd, TheGestureBrowseAndStatusScreensLookAsTheirReferences) {
    ASSERT_TRUE(Start());
    // The gesture's picture stands over the map in the pause after the pen is lifted.
    const std::vector<std::pair<int, int>> down = Line(400, 140, 410, 320);
    HarnessPen(port::kPenDown, down[0].first, down[0].second);
    for (size_t i = 1; i < down.size(); ++i)
        HarnessPen(port::kPenMove, down[i].first, down[i].second);
    HarnessPen(port::kPenUp, down.back().first, down.back().second);
    ExpectReferenceFrame("map-567-zoom-out", Frame());
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, kMainMap);

    // The status screen and back: its frames are taken on a held replay (below).
    Probe p = Tap(kMainMapGps);
    ASSERT_EQ(p.screen, kGpsStatus);
    HarnessAdvance(1000);
    p = Tap(0);
    ASSERT_EQ(p.screen, kMainMap);

    p = OpenRow(kBrowse, 596, 0);
    ASSERT_EQ(p.screen, kBrowse);
    ExpectReferenceFrame("map-569", Frame());
    HarnessAdvance(10500);
    ASSERT_EQ(Read().browseCollapsed, 1);
    ExpectReferenceFrame("map-569-folded", Frame());
}

// The status screen with the sample drive's satellites, held at one second of the replay and
// taken at its first paint (its clock from that fix), in both orientations.
TEST_F(MapScreensEndToEnd, TheStatusScreenLooksAsItsReference) {
    HeldReplay held(kHeldFixes);
    ASSERT_TRUE(Start());
    HarnessAdvance(kPastTheHeldFixes);
    Probe p = OpenStatusAtItsFirstPaint();
    ASSERT_EQ(p.screen, kGpsStatus);
    ExpectReferenceFrame("map-589", Frame());
}

TEST_F(MapScreensEndToEnd, OnAPortraitUnitTheStatusScreenLooksAsItsReference) {
    HeldReplay held(kHeldFixes);
    LayStartableCardOnTheMap(card_);
    Without3DSetUp(card_);
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0));
    UsePortraitSkin(card_);
    ASSERT_TRUE(StartPortrait());
    HarnessAdvance(kPastTheHeldFixes);
    Probe p = OpenStatusAtItsFirstPaint();
    ASSERT_EQ(p.screen, kGpsStatus);
    ExpectReferenceFrame("map-589-portrait", Frame(480, 800), 480, 800);
}

// The keys of the status, track browse and road-choice screens as the sample card binds them,
// one table: Enter with and without focus, Esc, arrows, the keys each forwards to the bindings
// and those it ignores. Each row opens its screen afresh from `from`.
constexpr unsigned kEnter = 13, kEsc = 27, kRight = 39, kZoomIn = 107, kF3Map = 114,
                   kF12Search = 123, kF13 = 124, kLetterA = 65;

struct KeyRow {
    const char* what;
    int32_t screen, from;
    std::vector<unsigned> keys;
    int32_t after;     // the screen after the keys
    int32_t scaleStep; // the scale level's change
};

TEST_F(MapScreensEndToEnd, TheKeysOfTheStatusBrowseAndRoadChoiceScreens) {
    ASSERT_TRUE(Start());
    const std::vector<KeyRow> rows = {
        // 589 opens with its back button focused.
        {"589 Enter with focus: back", kGpsStatus, kMainMap, {kEnter}, kMainMap, 0},
        {"589 Esc, Enter without focus takes it",
         kGpsStatus,
         kMainMap,
         {kEsc, kEnter},
         kGpsStatus,
         0},
        {"589 Esc, Enter, Enter: back", kGpsStatus, kMainMap, {kEsc, kEnter, kEnter}, kMainMap, 0},
        {"589 arrows without focus", kGpsStatus, kMainMap, {kEsc, kRight, kEnter}, kGpsStatus, 0},
        {"589 the map key is forwarded", kGpsStatus, kMainMap, {kF3Map}, kMainMap, 0},
        {"589 zoom, F13, a letter ignored",
         kGpsStatus,
         kMainMap,
         {kZoomIn, kF13, kLetterA},
         kGpsStatus,
         0},
        {"569 Esc, Enter takes focus", kBrowse, 596, {kEsc, kEnter}, kBrowse, 0},
        {"569 Esc, Enter, Enter: back", kBrowse, 596, {kEsc, kEnter, kEnter}, 596, 0},
        {"569 key 13: the tools", kBrowse, 596, {kF13}, 584, 0},
        {"569 zoom forwarded", kBrowse, 596, {kZoomIn}, kBrowse, -1},
        {"569 the map key and search ignored",
         kBrowse,
         596,
         {kF3Map, kF12Search, kLetterA},
         kBrowse,
         0},
        {"581 Esc, Enter takes focus; keys ignored",
         581,
         kMainMap,
         {kEsc, kEnter, kZoomIn, kF3Map, kF12Search},
         581,
         0},
        {"581 Esc, arrows without focus ignored", 581, kMainMap, {kEsc, kRight}, 581, 0},
    };
    for (const KeyRow& r : rows) {
        SCOPED_TRACE(r.what);
        Probe p = OpenRow(r.screen, r.from, 0);
        ASSERT_EQ(p.screen, r.screen);
        const int32_t scale = p.scaleLevel;
        for (unsigned k : r.keys) {
            HarnessKey(k);
            HarnessAdvance(100);
        }
        p = Read();
        EXPECT_EQ(p.screen, r.after);
        EXPECT_EQ(p.scaleLevel - scale, r.scaleStep);
        // Back on the map for the next row: the question asks no more after its ten seconds.
        if (p.screen == 581) HarnessAdvance(11500);
        if (Read().screen != kMainMap) {
            HarnessKey(kF3Map);
            HarnessAdvance(200);
        }
        if (Read().screen != kMainMap) OpenRow(kMainMap, Read().screen, 0);
        ASSERT_EQ(Read().screen, kMainMap);
        if (p.scaleLevel != scale) {
            HarnessKey(r.scaleStep < 0 ? 109 : kZoomIn);
            HarnessAdvance(200);
        }
    }
}

// The road-choice card (tests/e2e/nets/frontage_road.net): a main road with its frontage road
// 20 m beside it. The navigation drives the main road; the car drives the frontage road from F
// (the kit's drive along a given road, 25 km/h). Once the car has been matched off the route long
// enough to be re-planned, the fix handler asks whether it is on the side road; No puts it on the
// main road and re-plans once.
class RoadChoiceCard : public MapScreensEndToEnd {
protected:
    void TearDown() override {
        MapScreensEndToEnd::TearDown();
        for (const char* f :
             {".net.osm", ".net", ".net.manifest.jsonl", ".net.moved.osm.pbf", ".net.names.tsv",
              ".net.junctions.json", ".net.pois.tsv", ".net.districts.tsv", ".net.views.txt",
              ".net.display", ".net.traffic.tsv", ".net.traffic.records", ".net.pictures",
              ".road.txt", ".truth.txt", ".drive.txt"})
            std::filesystem::remove_all(card_ + f);
    }
    // Lays the card; the letters' map units in at (by letter). Why it cannot be laid, or empty.
    std::string LayRoadChoiceCard(std::map<char, std::pair<int32_t, int32_t>>* at) {
        namespace fs = std::filesystem;
        const std::string& sample = SampleCardTemplate();
        if (!fs::exists(sample + "/NaviResFile")) return "no sample card";
        LayCardCopy(sample, card_, true);
        if (HasFatalFailure()) return "the card could not be laid";
        Without3DSetUp(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        EXPECT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
        EXPECT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0));
        const std::string osm = card_ + ".net.osm", map = card_ + ".net";
        int rc = 0;
        const std::string letters =
            RunCommand(NaviBinaryDir() + "/tools/routekit/make_net_osm '" + NaviSourceDir() +
                           "/tests/e2e/nets/frontage_road.net' '" + osm + "'",
                       &rc);
        EXPECT_EQ(rc, 0) << letters;
        fs::create_directories(map);
        EXPECT_EQ(std::system((NaviBinaryDir() + "/tools/osmkit/make_osm_map '" + osm + "' '" +
                               map + "' > /dev/null 2>&1")
                                  .c_str()),
                  0);
        for (const char* file : {"NAVIMAP.PXD", "NAVIBG.PXD", "NAVIROAD.PXD", "NAVIPOI.PXD",
                                 "NAVICODE.PXD", "NAVIPIC.PXD"})
            fs::copy_file(map + "/" + file, card_ + "/" + file,
                          fs::copy_options::overwrite_existing);
        std::istringstream in(letters);
        for (std::string line; std::getline(in, line);) {
            std::istringstream f(line);
            char letter = 0;
            long long id = 0;
            int32_t x = 0, y = 0;
            if (f >> letter >> id >> x >> y) (*at)[letter] = {x, y};
        }
        if (at->size() != 7) return "the card's letters: " + letters;
        auto point = [&](char c) {
            return std::to_string((*at)[c].first) + " " + std::to_string((*at)[c].second);
        };
        EXPECT_EQ(std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card_ +
                               "' --route-temp " + point('S') + " " + point('M') + " " + point('D'))
                                  .c_str()),
                  0);
        // The drive: along the frontage road from F. Coming down the slip road at A instead, the
        // matcher holds the junction state beside the main road until the off-route alarm (4,000
        // units in that state) has re-planned the route, unasked, along the frontage road: the road
        // choice offers roads only while matching follows one.
        std::ofstream road(card_ + ".road.txt");
        road.precision(9);
        for (char c : {'F', 'G'})
            road << (*at)[c].first / 3600000.0 << " " << (*at)[c].second / 3600000.0 << "\n";
        road.close();
        EXPECT_EQ(std::system((NaviBinaryDir() + "/tools/gpskit/make_gps_drive '" + card_ +
                               "' --road '" + card_ + ".road.txt' 180 > /dev/null")
                                  .c_str()),
                  0);
        return "";
    }
    static NaviRoadChoiceProbe Choice() {
        auto fn = LoadedEntry<int32_t (*)(NaviRoadChoiceProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbeRoadChoice");
        NaviRoadChoiceProbe p{};
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static NaviReplanWatch Replans(int32_t on) {
        auto fn = LoadedEntry<int32_t (*)(NaviReplanWatch*)>(NaviProbedLibraryPath(),
                                                             "NaviProbeWatchReplans");
        NaviReplanWatch w{};
        w.on = on;
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&w)); }, &ok);
        EXPECT_EQ(ok, 1);
        return w;
    }
};

// NAVI_ROAD_CHOICE_TRACE=1 prints the drive second by second.
TEST_F(RoadChoiceCard, OnTheFrontageRoadTheFixHandlerAsksAndNoPutsTheCarOnTheMainRoad) {
    std::map<char, std::pair<int32_t, int32_t>> at;
    const std::string skip = LayRoadChoiceCard(&at);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    if (Read().screen == 632) Tap(0); // the start-up notice's accept
    if (Read().screen == 582) Tap(2); // resume the navigation
    ASSERT_EQ(Read().routePresent, 1);
    // Along the drive, a fix a second, until the question opens.
    Probe p = Read();
    int32_t seconds = 0;
    for (; seconds < 180 && p.screen != 581; ++seconds) {
        HarnessAdvance(1000);
        p = Read();
        if (std::getenv("NAVI_ROAD_CHOICE_TRACE") != nullptr) {
            const NaviRoadChoiceProbe c = Choice();
            std::printf("%d s: screen %d car %d,%d link %u/%d state %d flags %x off %d "
                        "replans %d\n",
                        seconds, p.screen, p.carX, p.carY, c.carCell, c.carLink, c.matchState,
                        p.carFlags, p.offRouteDistance, Replans(1).looked);
        }
    }
    ASSERT_EQ(p.screen, 581) << "no question on the frontage road; the car at " << p.carX << ","
                             << p.carY;
    std::printf("the question after %d s of the drive\n", seconds);
    EXPECT_EQ(std::u16string(p.roadChoiceQuestion), u"您是否在辅道上?");
    EXPECT_EQ(p.roadChoiceActive, 1);
    EXPECT_EQ(p.roadChoiceCountdown, 10);
    // The car on the frontage road (F..G, 651 units south of the main road's line).
    const int32_t mainY = at['A'].second, sideY = at['F'].second;
    EXPECT_LT(std::abs(p.carY - sideY), 150) << "the car on the side road";
    Replans(1);
    HarnessAdvance(2000);
    EXPECT_EQ(Read().screen, 581);
    EXPECT_EQ(Read().roadChoiceCountdown, 8);
    // No (control 3).
    HarnessTap(p.centreX[3], p.centreY[3]);
    const Probe answered = Read();
    EXPECT_EQ(answered.screen, kMainMap);
    EXPECT_EQ(answered.roadChoiceActive, 0);
    EXPECT_LT(std::abs(answered.carY - mainY), 150) << "the car put on the main road";
    HarnessAdvance(1000);
    const Probe next = Read();
    EXPECT_LT(std::abs(next.carY - mainY), 150) << "the next published position on the main road";
    // One re-plan: a leg to the via point M and one to D at most, none while the question stood.
    const int32_t legs = Replans(0).looked;
    EXPECT_GE(legs, 1) << "re-planned";
    EXPECT_LE(legs, 2) << "re-planned once";
}

class SimulationEndToEnd : public MapScreensEndToEnd {
protected:
    // A junction's panel covers the buttons while it is shown: hidden first (control 10). A
    // picture decoded between pen-down and pen-up covers them again (the tap is refused): then
    // once more, until the speed or the pause shows the command ran.
    static Probe TapPastThePanel(int32_t control) {
        Probe p = Read();
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (p.enabled[10] == 1 && p.simPanelShown == 1) p = Tap(10);
            const Probe before = p;
            p = Tap(control);
            if (p.demoSpeed != before.demoSpeed || p.demoPaused != before.demoPaused) break;
        }
        return p;
    }
    // The drive card past its start-up screens, the route planned; empty or why it cannot run.
    std::string StartOnTheDriveCard() {
        std::string points;
        int32_t p[6] = {};
        const std::string skip = LayDriveCard(card_, &points, p);
        if (!skip.empty()) return skip;
        EXPECT_TRUE(StartThroughStartUp());
        PastTheStartUpScreens();
        return "";
    }
};

TEST_F(SimulationEndToEnd, TheSpeedStepsGreyAtTheEndsPauseAndStopReturnsTheMap) {
    const std::string skip = StartOnTheDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_EQ(Read().routePresent, 1);
    Probe p = OpenRow(570, 633, 0);
    ASSERT_EQ(p.screen, 570);
    EXPECT_EQ(p.simRunning, 1);
    EXPECT_EQ(p.demoSpeed, 4);
    EXPECT_EQ(p.gpsFixState, 2) << "the demonstration feeds the positions";
    // The drive starts at a junction with a picture: its panel covers the speed buttons until
    // it is hidden (control 10).
    if (p.enabled[10] == 1) {
        EXPECT_EQ(p.enabled[0], 0);
        p = Tap(10);
        EXPECT_EQ(p.simPanelShown, 0);
    }
    // Slower (0) twice, then faster (2) to the top: the speeds and the greyed ends.
    struct Step {
        int32_t control, speed, slowerState, fasterState;
    } steps[] = {{0, 2, 0, 0}, {0, 1, 3, 0}, {0, 1, 3, 0},  {2, 2, 0, 0},
                 {2, 4, 0, 0}, {2, 8, 0, 0}, {2, 16, 0, 3}, {2, 16, 0, 3}};
    for (const Step& s : steps) {
        p = TapPastThePanel(s.control);
        EXPECT_EQ(p.demoSpeed, s.speed) << s.control;
        EXPECT_EQ(p.state[0] == 3 ? 3 : 0, s.slowerState) << s.speed;
        EXPECT_EQ(p.state[2] == 3 ? 3 : 0, s.fasterState) << s.speed;
    }
    // The car moves on at 16; paused it stands and both speed buttons are greyed.
    const Probe moving = Read();
    HarnessAdvance(3000);
    p = Read();
    EXPECT_TRUE(p.carX != moving.carX || p.carY != moving.carY) << "driving at 16";
    p = TapPastThePanel(3);
    EXPECT_EQ(p.demoPaused, 1);
    const Probe paused = p;
    HarnessAdvance(3000);
    p = Read();
    EXPECT_EQ(p.carX, paused.carX);
    EXPECT_EQ(p.carY, paused.carY);
    EXPECT_EQ(p.state[0], 3);
    EXPECT_EQ(p.state[2], 3);
    EXPECT_EQ(p.pausedX, paused.carX) << "the paused view is drawn around the car";
    p = Tap(3);
    EXPECT_EQ(p.demoPaused, 0);
    p = Tap(4);
    EXPECT_EQ(p.screen, kMainMap);
    EXPECT_EQ(p.simRunning, 0);
    EXPECT_NE(p.gpsFixState, 2);
}

TEST_F(SimulationEndToEnd, TheGpsButtonIsNotOfferedOnTheSimulation) {
    const std::string skip = StartOnTheDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Probe p = OpenRow(570, 633, 0);
    ASSERT_EQ(p.screen, 570);
    p = Tap(13 + 8);
    EXPECT_EQ(p.screen, 570);
    p = Tap(4);
    EXPECT_EQ(p.screen, kMainMap);
}

TEST_F(SimulationEndToEnd, TheSimulationLooksAsItsReferences) {
    const std::string skip = StartOnTheDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Probe p = OpenRow(570, 633, 0);
    ASSERT_EQ(p.screen, 570);
    ASSERT_EQ(p.simPanelShown, 1) << "the drive starts at a junction with a picture";
    ExpectReferenceFrame("map-570-panel", Frame());
    p = TapPastThePanel(3);
    ASSERT_EQ(p.demoPaused, 1);
    HarnessAdvance(2000); // the junction's picture decoded
    ExpectReferenceFrame("map-570-paused", Frame());
    p = Tap(3);
    ASSERT_EQ(p.demoPaused, 0);
    // Driving on, the next junction's picture comes from the picture thread in real time: when
    // it is there by this frame, its panel shows (with its hide button), otherwise the map.
    const bool nextPanel = p.enabled[10] == 1 && p.simPanelShown == 1;
    ExpectReferenceFrame(nextPanel ? "map-570-running-panel" : "map-570-running", Frame());
    for (int attempt = 0; attempt < 3 && p.screen == 570; ++attempt) {
        if (p.enabled[10] == 1 && p.simPanelShown == 1) p = Tap(10);
        p = Tap(4); // stop
    }
    ASSERT_EQ(p.screen, kMainMap);
    // As a demonstration (from 650): the reduced set.
    p = OpenRow(570, 650, 0);
    ASSERT_EQ(p.screen, 570);
    ExpectReferenceFrame("map-570-demonstration", Frame());
}

TEST_F(SimulationEndToEnd, OnAPortraitUnitTheSimulationLooksAsItsReference) {
    std::string points;
    int32_t xy[6] = {};
    const std::string skip = LayDriveCard(card_, &points, xy);
    if (!skip.empty()) GTEST_SKIP() << skip;
    UsePortraitSkin(card_);
    ASSERT_TRUE(StartPortrait());
    ASSERT_EQ(Read().routePresent, 1);
    Probe p = OpenRow(570, 633, 0);
    ASSERT_EQ(p.screen, 570);
    p = TapPastThePanel(3);
    ASSERT_EQ(p.demoPaused, 1);
    HarnessAdvance(2000);
    ExpectReferenceFrame("map-570-portrait", Frame(480, 800), 480, 800);
}

// The simulation's keys: running, key 13 slows the drive, Esc keeps the focus, zoom is
// forwarded, the search key ignored; paused, key 13 does nothing and, without focus, an arrow
// pans the paused view.
TEST_F(SimulationEndToEnd, TheSimulationsKeysRunningAndPaused) {
    const std::string skip = StartOnTheDriveCard();
    if (!skip.empty()) GTEST_SKIP() << skip;
    Probe p = OpenRow(570, 633, 0);
    ASSERT_EQ(p.screen, 570);
    ASSERT_EQ(p.demoSpeed, 4);
    auto key = [](unsigned k) {
        HarnessKey(k);
        HarnessAdvance(100);
        return Read();
    };
    p = key(kF13);
    EXPECT_EQ(p.demoSpeed, 2) << "key 13 slows the drive";
    const int32_t scale = p.scaleLevel;
    p = key(kZoomIn);
    EXPECT_EQ(p.scaleLevel, scale - 1) << "zoom is forwarded";
    p = key(kF12Search);
    EXPECT_EQ(p.screen, 570) << "the search key is ignored";
    p = key(kEsc);
    EXPECT_EQ(p.screen, 570);
    p = TapPastThePanel(3);
    ASSERT_EQ(p.demoPaused, 1);
    p = key(kF13);
    EXPECT_EQ(p.demoSpeed, 2) << "paused, key 13 does nothing";
    p = key(kEsc);
    const Probe before = p;
    p = key(kRight);
    EXPECT_EQ(p.screen, 570);
    EXPECT_TRUE(p.pausedX != before.pausedX || p.mapCentreX != before.mapCentreX)
        << "an arrow without focus pans the paused view";
    EXPECT_EQ(p.carX, before.carX) << "the car stands";
}

} // namespace test_map_screens_e2e
