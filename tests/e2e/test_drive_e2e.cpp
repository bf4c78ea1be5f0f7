// The drive card driven through the real start-up: the unfinished navigation is planned again and
// the main map asks whether to resume it (the countdown pop-up), while the stand-in GPS port
// already replays its drive during the start-up's pauses; then the replayed drive is navigated to
// its destination, its frames at checkpoints compared with reviewed references and what it said
// read from the prompt log.
#include "hmi/screens/map/auto_zoom.h"
#include "tests/e2e/card_roads.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/prompt_log.h"
#include "tools/framekit/frame_png.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/svc_server.h"
#include "port/win_display.h"
#include "tools/stylekit/stylekit.h"
#include "tools/tmckit/card_traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace test_drive_e2e {

// Under the thread checker the drive runs its first virtual minute only (the start-up, the
// question and the pictured junction), the rest being slow there and single-threaded alike.
#if defined(__SANITIZE_THREAD__)
constexpr bool kFirstMinuteOnly = true;
#else
constexpr bool kFirstMinuteOnly = false;
#endif

constexpr int32_t MAIN_MAP = 568;
constexpr int32_t COUNTDOWN_POPUP = 582;
constexpr int32_t STARTUP_NOTICE = 632;
// The junction panel's mode that shows the picture across the screen.
constexpr int32_t PANEL_FULL_PICTURE_MODE = 5;

int32_t Screen() {
    auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
    EXPECT_NE(fn, nullptr);
    intptr_t id = -99;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &id);
    return int32_t(id);
}

int32_t RoutePresent() {
    NaviPlannerProbe probe{};
    auto fn =
        LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(), "NaviProbePlanner");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
    EXPECT_EQ(ok, 1);
    return probe.present;
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

// Where two frames differ.
Box Changed(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int w) {
    Box box;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            const int x = int(i % size_t(w)), y = int(i / size_t(w));
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
        }
    return box;
}

class DriveEndToEnd : public HarnessCardTest {
protected:
    // The drive card as the kit makes it (no start-up notice), or with notice the sample card
    // with the navigation alone (its notice kept). Why it cannot be laid (the test skips), else
    // empty.
    std::string Lay(bool notice, bool traffic = false) {
        if (notice) {
            std::string points;
            return LayDriveCard(card_, &points, p_);
        }
        return LayDrivingCard(card_, p_, &road_, traffic);
    }
    // Runs the virtual clock in tenths of a second until the screen is `screen` (at most ms);
    // the milliseconds that took, or -1. Only after the start-up: the probe waits for the
    // message loop.
    int32_t Until(int32_t screen, int32_t ms) {
        for (int32_t t = 0; t <= ms && HarnessRunning(); t += 100) {
            if (Screen() == screen) return t;
            HarnessAdvance(100);
        }
        return -1;
    }
    // On the countdown pop-up: one frame a second until the pop-up has gone. Every tick redraws
    // only the countdown (a box much smaller than the pop-up); within ten the map is back with
    // the route kept. `shown` is how long it has been up already (ms).
    void ExpectCountdownKeepsTheRoute(int32_t shown) {
        int w = 0, h = 0;
        std::vector<uint16_t> before = HarnessFrame(&w, &h);
        int ticks = 0;
        for (int s = 0; s < 12 && Screen() == COUNTDOWN_POPUP; ++s) {
            HarnessAdvance(1000);
            if (Screen() != COUNTDOWN_POPUP) break;
            std::vector<uint16_t> after = HarnessFrame(&w, &h);
            const Box b = Changed(before, after, w);
            if (!b.empty()) {
                ++ticks;
                EXPECT_LT(b.x1 - b.x0, 120) << "tick " << ticks;
                EXPECT_LT(b.y1 - b.y0, 40) << "tick " << ticks;
            }
            before = std::move(after);
        }
        // Ten ticks in all, the last of which closes the pop-up.
        EXPECT_GE(ticks, 8 - shown / 1000);
        EXPECT_LE(ticks, 9);
        EXPECT_EQ(Screen(), MAIN_MAP);
        EXPECT_EQ(RoutePresent(), 1);
    }
    int32_t p_[6] = {};
    std::vector<gpskit::LonLat> road_;
};

// Without the notice the main map is the first screen and asks at once; the replayed fixes that
// arrived during the start-up's pauses had drawn the map before it was laid out, and the first
// screen then dropped the question unseen.
TEST_F(DriveEndToEnd, StartUpAsksToResumeAndTheCountdownKeepsTheRoute) {
    const std::string skip = Lay(false);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    // The start-up's end is not seen from here: the pop-up has been up for at most its pauses.
    EXPECT_EQ(Screen(), COUNTDOWN_POPUP);
    EXPECT_EQ(RoutePresent(), 1);
    ExpectCountdownKeepsTheRoute(7000);
}

// With the notice the question waits for the main map: accepting the notice brings it.
TEST_F(DriveEndToEnd, WithTheNoticeTheQuestionFollowsItsAcceptance) {
    const std::string skip = Lay(true);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    EXPECT_EQ(Screen(), STARTUP_NOTICE);
    HarnessAdvance(3000); // fixes arrive on the notice
    EXPECT_EQ(Screen(), STARTUP_NOTICE);
    HarnessTap(400, 240); // accept
    const int32_t shown = Until(COUNTDOWN_POPUP, 1000);
    ASSERT_GE(shown, 0) << Screen();
    ExpectCountdownKeepsTheRoute(shown);
}

// Made with the traffic service, the drive card keeps it: once the first poll is answered the
// main map shows the kit's traffic colours beside the resumed route. The drive card's own steps
// rewrote the configuration without it.
TEST_F(DriveEndToEnd, MadeWithTrafficTheDriveCardShowsTrafficWithItsRoute) {
    const std::string skip = Lay(false, true);
    if (!skip.empty()) GTEST_SKIP() << skip;
    // The service's replies come from the services' server, as the run command starts it.
    SvcServer server;
    ASSERT_TRUE(server.Start(KitRepliesFolder(SampleCardTemplate())));
    server.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 1000, 2500);
    // The traffic levels' colours of the sample style.
    std::vector<uint32_t> colours;
    const StyleSpec style = SampleStyle();
    for (const ScaleStyle& st : style.scaleStyles)
        if (st.styleId >= 10012 && st.styleId <= 10014)
            colours.push_back(
                As565(
                    style.dayPalette[size_t(style.lineStyles[size_t(st.lineIndex)].colourIndex)]) &
                ~1u);
    ASSERT_FALSE(colours.empty());
    ASSERT_TRUE(StartThroughStartUp());
    ASSERT_EQ(Screen(), COUNTDOWN_POPUP);
    HarnessTap(290, 322); // resume the navigation
    int banded = 0;
    for (int t = 0; t < 40 && banded == 0 && HarnessRunning(); ++t) {
        HarnessAdvance(500);
        int w = 0, h = 0;
        for (uint16_t px : HarnessFrame(&w, &h))
            banded += std::count(colours.begin(), colours.end(), px & ~1u) != 0 ? 1 : 0;
    }
    EXPECT_GT(banded, 0) << "no traffic on the main map";
    EXPECT_EQ(Screen(), MAIN_MAP);
    EXPECT_EQ(RoutePresent(), 1);
}

// One second of the drive, read after the program settled.
struct Second {
    NaviJunctionPanelProbe panel;
    NaviDriveViewProbe view;
};

NaviJunctionPanelProbe Panel() {
    NaviJunctionPanelProbe p{};
    auto fn = LoadedEntry<int32_t (*)(NaviJunctionPanelProbe*)>(NaviProbedLibraryPath(),
                                                                "NaviProbeJunctionPanel");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
    EXPECT_EQ(ok, 1);
    return p;
}

NaviDriveViewProbe View() {
    NaviDriveViewProbe v{};
    auto fn = LoadedEntry<int32_t (*)(NaviDriveViewProbe*)>(NaviProbedLibraryPath(),
                                                            "NaviProbeDriveView");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&v)); }, &ok);
    EXPECT_EQ(ok, 1);
    return v;
}

// The program's skin picture of an element (x, y, width, height); zeros when it has none.
std::array<int32_t, 4> SkinBox(const char* element, int32_t index) {
    std::array<int32_t, 4> box{};
    auto fn = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                       "NaviProbeSkinPicture");
    EXPECT_NE(fn, nullptr);
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(element, index, box.data())); });
    return box;
}

// From the answered question until the junction's picture is up, the car standing 72 m before
// the junction and then driving up to it, every frame tells what comes next: the next-manoeuvre
// box stands in its place (its dark frame at the left edge). The panel's highway layout, which
// has no box, was taken on every road.
TEST_F(DriveEndToEnd, TheNextManeuverBoxShowsUntilThePictureIsThere) {
    const std::string skip = Lay(false);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(StartThroughStartUp());
    const std::array<int32_t, 4> box = SkinBox("SKIN_MANEUVER_BOX", 0);
    ASSERT_GT(box[2], 0);
    const uint16_t frameColour = 0x08C4; // the kit's box frame, 0x0E1A26
    ASSERT_EQ(Screen(), COUNTDOWN_POPUP);
    HarnessTap(290, 322); // resume
    uint32_t last = port::DisplayPresentCount();
    int looked = 0;
    bool picture = false;
    for (int step = 0; step < 600 && !picture && HarnessRunning(); ++step) {
        HarnessAdvance(100);
        if (port::DisplayPresentCount() == last) continue;
        last = port::DisplayPresentCount();
        picture = Panel().panelMode == PANEL_FULL_PICTURE_MODE;
        if (picture || Screen() != MAIN_MAP) continue;
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        int framed = 0;
        for (int y = box[1] + 12; y < box[1] + box[3] - 12; ++y)
            framed += frame[size_t(y) * size_t(w) + size_t(box[0] + 1)] == frameColour;
        ++looked;
        EXPECT_GE(framed, box[3] - 30) << "frame " << last << ": no next-manoeuvre box";
    }
    EXPECT_TRUE(picture) << "the junction's picture never showed";
    EXPECT_GE(looked, 10);
}

// A rectangle of a checkpoint frame left out of its comparison, and why.
struct Unsettled {
    int x0, y0, x1, y1; // inclusive
};

// The drive's frames at its checkpoints, each the frame of the fix that crosses it (after the
// program settled), kept in build/drive-checkpoints and compared with the reviewed references
// (tests/e2e/frames/drive-<name>.png, written again only with NAVI_UPDATE_FRAMES set) outside
// what a paint at the same virtual instant may or may not have redrawn (the frame's `unsettled`
// rectangles).
struct CheckpointFrame {
    int second = -1;
    std::vector<uint16_t> frame;
    std::vector<Unsettled> unsettled;
};

// The shaped mute button's corners show the map as it was when its background was last
// captured, by one of the paints of the same instant.
constexpr Unsettled kMuteButton = {12, 280, 71, 329};
// The junction panel's distance bar starts at the distance of the first paint that shows the
// picture, which the decoding thread reaches in the paint of the picture's request or in the
// next one (both may fall on one instant).
constexpr Unsettled kPictureBar = {8, 427, 179, 434};
// The distance box's progress bar under it starts there too.
constexpr Unsettled kDistanceBar = {8, 468, 187, 479};

void Checkpoint(const std::string& name, std::map<std::string, CheckpointFrame>* taken, int second,
                std::vector<Unsettled> unsettled = {kMuteButton}) {
    if (taken->count(name)) return;
    CheckpointFrame& c = (*taken)[name];
    c.second = second;
    c.unsettled = std::move(unsettled);
    int w = 0, h = 0;
    c.frame = HarnessFrame(&w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 480);
    const std::string folder = NaviBinaryDir() + "/drive-checkpoints";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(WriteFramePng(folder + "/" + name + ".png", c.frame.data(), w, h));
}

// The frame against its reference, the unsettled rectangles taken from the reference.
void ExpectCheckpointFrame(const std::string& name, CheckpointFrame c) {
    std::vector<uint16_t> reference;
    int32_t w = 0, h = 0;
    const std::string path = NaviSourceDir() + "/tests/e2e/frames/drive-" + name + ".png";
    if (std::getenv("NAVI_UPDATE_FRAMES") == nullptr) {
        ASSERT_TRUE(ReadFramePng(path, &reference, &w, &h)) << path;
        ASSERT_EQ(reference.size(), c.frame.size()) << path;
        for (const Unsettled& u : c.unsettled)
            for (int y = u.y0; y <= u.y1; ++y)
                for (int x = u.x0; x <= u.x1; ++x)
                    c.frame[size_t(y) * 800 + size_t(x)] = reference[size_t(y) * 800 + size_t(x)];
    }
    ExpectReferenceFrame("drive-" + name, c.frame);
}

// How much of the planned route a checkpoint frame of the main map (north up, following the car,
// no panel beside the map) shows on the drive's road as an independent projection places it: the
// car at the middle of the screen, the scale of the style's band for the frame's level at the
// display's 180 dpi, a sphere's metres per degree, whole map units to a pixel as the view counts
// them. The fraction of the route's pixels at most 7 pixels (its half width and a little) from
// the projected road.
double RouteOnProjectedRoad(const std::vector<uint16_t>& frame, const Second& at,
                            const std::vector<gpskit::LonLat>& road) {
    const std::vector<int32_t>& bands = SampleStyle().scaleBands2d;
    if (at.view.scaleLevel < 0 || size_t(at.view.scaleLevel) >= bands.size()) return 0;
    const double scale = bands[size_t(at.view.scaleLevel)] + at.view.scaleOffset;
    const double pixelMetres = scale * 0.0254 / 180;
    const double lat = at.panel.carY / 3600000.0 * 3.14159265358979 / 180;
    const double ux = pixelMetres / (111319.49 * std::cos(lat) / 3600000.0);
    const double uy = pixelMetres / (110574.0 / 3600000.0);
    const uint16_t route = uint16_t(As565(SampleStyle().dayPalette[18]));
    // The view rounds its units per pixel to whole units (at the zooms before a manoeuvre, 33 or
    // 34: 1.5 %, some 7 pixels in a corner of the frame); which whole number the map's own
    // metres per unit round to near a half the sphere cannot tell, so both are tried.
    double best = 0;
    for (const double unitsPerPixelX : {std::max(1.0, std::floor(ux)), std::ceil(ux)})
        for (const double unitsPerPixelY : {std::max(1.0, std::floor(uy)), std::ceil(uy)}) {
            // The road's pieces about the screen (the rest is too far to matter): its segments
            // that come near it, a long one from points far beyond it too.
            std::vector<std::vector<std::pair<double, double>>> pieces(1);
            auto pixel = [&](size_t i) {
                return std::pair<double, double>{
                    400 + (road[i].lon * 3600000.0 - at.panel.carX) / unitsPerPixelX,
                    240 - (road[i].lat * 3600000.0 - at.panel.carY) / unitsPerPixelY};
            };
            for (size_t i = 0; i + 1 < road.size(); ++i) {
                const std::pair<double, double> a = pixel(i), b = pixel(i + 1);
                const bool close =
                    std::max(a.first, b.first) > -100 && std::min(a.first, b.first) < 900 &&
                    std::max(a.second, b.second) > -100 && std::min(a.second, b.second) < 580;
                if (!close) {
                    if (!pieces.back().empty()) pieces.emplace_back();
                    continue;
                }
                if (pieces.back().empty()) pieces.back().push_back(a);
                pieces.back().push_back(b);
            }
            int32_t drawn = 0, near = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 800; ++x) {
                    if (frame[size_t(y) * 800 + size_t(x)] != route) continue;
                    ++drawn;
                    double d = 1e9;
                    for (const auto& piece : pieces)
                        if (piece.size() >= 2) d = std::min(d, PixelDistance(piece, x, y));
                    near += d <= 7;
                }
            // The next-manoeuvre box over the map's top covers the far end of a route running
            // up the screen.
            EXPECT_GT(drawn, 1500) << "the route is not drawn: " << drawn << " pixels";
            if (drawn > 0) best = std::max(best, double(near) / drawn);
        }
    return best;
}

// The kit's drive card, its replayed drive through the real start-up to the destination: the
// question whether to resume runs out and keeps the route; the map follows the matched car along
// the route, the next manoeuvre's distance counts down in the panel, auto zoom steps in before a
// manoeuvre on the expressway, the junction picture fills the panel at the pictured junction, the
// speed camera and the user camera show their warning panel; the frames at the checkpoints (start,
// picture, 400 m before a turn, user camera, camera, arrival) equal their references; the turn,
// camera and arrival prompts are said in the drive's order and each reaches the customer library
// as sound.
TEST_F(DriveEndToEnd, TheReplayedDriveIsNavigatedToItsDestination) {
    const std::string skip = Lay(false);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const gpskit::DriveSpec spec = gpskit::DriveCardDrive(road_);
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    ASSERT_EQ(Screen(), COUNTDOWN_POPUP);
    std::map<std::string, CheckpointFrame> taken;
    std::vector<Second> drive;
    const int seconds = kFirstMinuteOnly ? 60 : spec.seconds + 10;
    bool arrived = false;
    int lastPrompts = 0;
    for (int s = 0; s < seconds && HarnessRunning() && !arrived; ++s) {
        HarnessAdvance(1000);
        Second now{Panel(), View()};
        drive.push_back(now);
        // The start: the map with the resumed route under the question whether to resume it.
        if (s == 0 && now.view.screen == COUNTDOWN_POPUP) Checkpoint("start", &taken, s);
        if (now.view.screen != MAIN_MAP) continue;
        // The picture shows from its request's paint or the next one: taken where both agree.
        if (now.panel.viewMode == 4 && now.panel.panelMode == PANEL_FULL_PICTURE_MODE &&
            now.panel.pictureState == 2 && now.panel.nextDistance <= 60)
            Checkpoint("picture", &taken, s, {kMuteButton, kPictureBar, kDistanceBar});
        if (now.view.routeCameraStart > 0) Checkpoint("camera", &taken, s);
        // 400 m before a turn the drive comes to after the junction picture.
        if (taken.count("picture") && now.panel.nextType != 7 && now.panel.nextDistance > 0 &&
            now.panel.nextDistance <= 400 && s > taken["picture"].second + 30)
            Checkpoint("before-turn", &taken, s);
        const std::vector<LoggedPrompt> prompts = LoggedPrompts(logs);
        for (size_t i = size_t(lastPrompts); i < prompts.size(); ++i) {
            arrived |= prompts[i].items.find("本次导航结束") != std::string::npos;
            // The user camera is announced as its panel comes up (the sample's own user camera
            // by the start is warned of before the picture).
            if (prompts[i].slot < 0 && prompts[i].items.find("拍照") != std::string::npos &&
                now.view.userCameraStart > 0 && taken.count("picture"))
                Checkpoint("user-camera", &taken, s);
        }
        lastPrompts = int(prompts.size());
        if (arrived) Checkpoint("arrival", &taken, s);
    }
    HarnessAdvance(3000); // the last prompt plays out
    std::string trace;    // every fifth second
    for (size_t i = 0; i < drive.size(); i += 5) {
        const Second& d = drive[i];
        trace += std::to_string(i) + ":" + std::to_string(d.view.screen) + "/" +
                 std::to_string(d.view.trackFlag) + "/" + std::to_string(d.view.scaleLevel) +
                 std::to_string(d.view.scaleOffset) + "/" + std::to_string(d.panel.viewMode) + "/" +
                 std::to_string(d.panel.nextType) + "@" + std::to_string(d.panel.nextDistance) +
                 " ";
    }
    EXPECT_TRUE(taken.count("start")) << trace;
    EXPECT_TRUE(taken.count("picture")) << trace;
    // The matched car keeps to the route: it is never re-planned from the car.
    {
        std::ifstream in(logs + "/debug_output.log");
        std::string replans;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("route: re-planned from the car", 0) == 0) replans += line + "\n";
        EXPECT_TRUE(replans.empty()) << replans;
    }
    if (kFirstMinuteOnly) {
        int32_t result = -99;
        EXPECT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        return;
    }
    for (const char* name : {"before-turn", "camera", "user-camera", "arrival"})
        EXPECT_TRUE(taken.count(name)) << name << "\n" << trace;
    EXPECT_TRUE(arrived) << trace;
    // The order of the drive: the picture by the start, the user camera halfway, the speed camera
    // before the destination.
    if (taken.size() == 6) {
        EXPECT_LT(taken["picture"].second, taken["user-camera"].second);
        EXPECT_LT(taken["user-camera"].second, taken["camera"].second);
        EXPECT_LE(taken["camera"].second, taken["arrival"].second);
    }
    for (const auto& [name, frame] : taken)
        ExpectCheckpointFrame(name, frame);
    // The route of the main map's checkpoints lies on the drive's road as an independent
    // projection places it, the car at the middle of the map (at the user camera the sign
    // panel takes the left of the screen and the map moves aside).
    for (const char* name : {"before-turn", "camera", "arrival"}) {
        if (!taken.count(name)) continue;
        const CheckpointFrame& c = taken[name];
        EXPECT_GT(RouteOnProjectedRoad(c.frame, drive[size_t(c.second)], road_), 0.95) << name;
    }

    // On the main map the map follows the car, and its panel counts down: while the same
    // manoeuvre is next its distance does not grow (but where the matched car is held at a
    // junction and then jumps on). Auto zoom is for expressways (road class 0, the kit's stretch
    // of the drive): off it the scale stays as the user left it; on it the map holds level 3
    // and, once the manoeuvre at its end is within 500 m, steps in through levels 3, 2 and 1
    // without ever stepping back out; past it the user's level is back.
    const int32_t userLevel = drive.front().view.scaleLevel;
    int expressway = 0;
    bool stepped[4] = {};
    std::pair<int32_t, int32_t> zoomed{1 << 30, 0}; // the last (level, offset) while approaching
    int counted = 0, grown = 0;
    for (size_t i = 1; i < drive.size(); ++i) {
        const Second& a = drive[i - 1];
        const Second& b = drive[i];
        if (b.view.screen != MAIN_MAP) continue;
        EXPECT_EQ(b.view.followsCar, 1) << i;
        if (a.view.screen == MAIN_MAP && a.panel.nextType == b.panel.nextType &&
            a.panel.nextDistance > 0 && b.panel.nextDistance > 0 &&
            b.panel.nextDistance < a.panel.nextDistance + 200) {
            grown += b.panel.nextDistance > a.panel.nextDistance + 5;
            counted += b.panel.nextDistance < a.panel.nextDistance;
        }
        if (b.view.trackFlag != 0) {
            EXPECT_EQ(b.view.autoZoomFlags, 0u) << i;
            EXPECT_EQ(b.view.scaleLevel, userLevel) << i;
            EXPECT_EQ(b.view.scaleOffset, 0) << i;
            continue;
        }
        ++expressway;
        if (b.view.autoZoomFlags == 0) {
            EXPECT_EQ(b.view.scaleLevel, 3) << i;
            EXPECT_EQ(b.view.scaleOffset, 0) << i;
            EXPECT_EQ(zoomed.first, 1 << 30) << i << ": auto zoom let go on the expressway";
            continue;
        }
        EXPECT_EQ(b.view.autoZoomFlags, AUTO_ZOOM_APPROACH) << i;
        const std::pair<int32_t, int32_t> now{b.view.scaleLevel, b.view.scaleOffset};
        EXPECT_LE(now, zoomed) << i << ": stepped out while approaching";
        EXPECT_LE(now.second, 0) << i;
        zoomed = now;
        if (now.first >= 1 && now.first <= 3 && (now.first < 3 || now.second < 0))
            stepped[now.first] = true;
    }
    EXPECT_GT(counted, 300) << trace;
    EXPECT_LE(grown, 2) << trace;
    // The stretch is about 2 km, two minutes at the drive's 60 km/h.
    EXPECT_GT(expressway, 90) << trace;
    EXPECT_TRUE(stepped[3] && stepped[2] && stepped[1]) << trace;

    // What was said, in order: the start sentence, heard whole (the GPS notice waits for it);
    // the turn at the pictured junction 72 m on (131, the word of the last 100 m); the via point
    // just past it, reached ("已到达", 20) although the matched car is put past it in one step;
    // the next turn, the user camera, the speed camera, the arrival.
    const std::vector<LoggedPrompt> prompts = LoggedPrompts(logs);
    std::string all;
    for (const LoggedPrompt& q : prompts)
        all +=
            "{" + std::to_string(q.slot) + " " + std::to_string(q.distance) + " " + q.items + "}\n";
    auto first = [&](auto match) {
        for (size_t i = 0; i < prompts.size(); ++i)
            if (match(prompts[i])) return int(i);
        return -1;
    };
    const std::vector<double> sound = SoundSeconds(logs);
    ASSERT_GE(prompts.size(), 2u) << all;
    ASSERT_GE(sound.size(), 1u) << all;
    EXPECT_TRUE(Says(prompts[0], 178)) << all;
    EXPECT_GE(double(prompts[1].tick - prompts[0].tick), 1000 * sound[0]) << all;
    const int notice = first(
        [](const LoggedPrompt& q) { return q.items.find("GPS信号正常") != std::string::npos; });
    EXPECT_GT(notice, 0) << all;
    const int picture = first(
        [](const LoggedPrompt& q) { return q.slot == 0 && q.distance <= 100 && Says(q, 131); });
    const int via = first([](const LoggedPrompt& q) { return Says(q, 20) && !Says(q, 174); });
    EXPECT_GT(picture, 0) << all;
    EXPECT_GT(via, picture) << all;
    const int turn = first([&](const LoggedPrompt& q) {
        return q.slot >= 0 && q.items.find("进入") != std::string::npos && &q - &prompts[0] > via;
    });
    const int user = first([&](const LoggedPrompt& q) {
        return q.items.find("拍照") != std::string::npos && q.slot < 0 && &q - &prompts[0] > turn;
    });
    const int camera = first([](const LoggedPrompt& q) {
        return q.slot == 4 && q.items.find("限速") != std::string::npos;
    });
    const int arrival = first(
        [](const LoggedPrompt& q) { return q.items.find("本次导航结束") != std::string::npos; });
    EXPECT_GE(turn, 0) << all;
    EXPECT_GT(user, turn) << all;
    EXPECT_GT(camera, user) << all;
    EXPECT_GT(arrival, camera) << all;
    EXPECT_EQ(arrival, int(prompts.size()) - 1) << all;
    // Every prompt became sound.
    const auto heard = std::count_if(sound.begin(), sound.end(), [](double t) { return t > 0.1; });
    EXPECT_GE(size_t(heard), prompts.size()) << all;
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

} // namespace test_drive_e2e
